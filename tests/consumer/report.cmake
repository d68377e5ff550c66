# Reports: the sample job's cross-tabulation report read back from HTML (xmllint, Chromium),
# XML and WML (xmllint), CSV (Python's csv), LaTeX (pdflatex, pdftotext), and the printed
# PostScript (ghostscript) and PDF (pdftotext).
kel_tagset_consumer(consumer_report check_report.py ${CMAKE_SOURCE_DIR}/examples/sample.json)
# A report whose job asks for stacked rows: its nested row classes read back stacked from HTML,
# RTF, PostScript and PDF; rows without a class print as they do unstacked.
kel_tagset_consumer(consumer_report_stacked check_report_stacked.py
  ${CMAKE_CURRENT_SOURCE_DIR}/data/report_stacked.json)
