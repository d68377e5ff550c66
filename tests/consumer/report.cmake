# Reports: the sample job's cross-tabulation report read back from HTML (xmllint, Chromium),
# XML and WML (xmllint), CSV (Python's csv), LaTeX (pdflatex, pdftotext), and the printed
# PostScript (ghostscript) and PDF (pdftotext).
kel_tagset_consumer(consumer_report check_report.py ${CMAKE_SOURCE_DIR}/examples/sample.json)
# A report whose job asks for stacked rows: its nested row classes read back stacked from HTML,
# RTF, PostScript and PDF; rows without a class print as they do unstacked.
kel_tagset_consumer(consumer_report_stacked check_report_stacked.py
  ${CMAKE_CURRENT_SOURCE_DIR}/data/report_stacked.json)
# A report whose row and column crossings hold groups (nested in the columns): the headings
# the crossings of a group share stand once over all their cells, a short alternative's first
# heading spans the head rows the longer one takes, and every cell reads back under its own
# headings from HTML (xmllint and the table's grid), RTF, PostScript (ghostscript) and PDF
# (pdftotext word boxes).
kel_tagset_consumer(consumer_report_groups check_report_groups.py
  ${CMAKE_CURRENT_SOURCE_DIR}/data/report_groups.json)
