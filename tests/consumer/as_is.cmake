# A style's asis keeps a cell's leading blanks: an indented stub read back through PDF
# (pdftotext), RTF (LibreOffice), HTMLSET (an HTML parser) and CSV (Python's csv), and the
# same job with the default style read flush.
kel_tagset_consumer(consumer_as_is check_as_is.py ${CMAKE_CURRENT_SOURCE_DIR}/data/as_is_job.json)
set_tests_properties(consumer_as_is PROPERTIES TIMEOUT 600)
