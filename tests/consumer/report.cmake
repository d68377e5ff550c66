# Reports: the sample job's cross-tabulation report read back from HTML (xmllint, Chromium),
# XML and WML (xmllint), CSV (Python's csv), LaTeX (pdflatex, pdftotext), and the printed
# PostScript (ghostscript) and PDF (pdftotext).
kel_tagset_consumer(consumer_report check_report.py ${CMAKE_SOURCE_DIR}/examples/sample.json)
