# Reports: the sample job's cross-tabulation report read back from HTML (xmllint, Chromium),
# XML and WML (xmllint), CSV (Python's csv) and LaTeX (pdflatex, pdftotext).
kel_tagset_consumer(consumer_report check_report.py ${CMAKE_SOURCE_DIR}/examples/sample.json)
