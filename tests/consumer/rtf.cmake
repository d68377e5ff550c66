# RTF: the RTF job of the e2e tests in new-file modes 0, 1, 2 and 5, read back by LibreOffice
# (text and PDF exports, the PDF read by pdftotext and pdfinfo) and by unrtf.
kel_tagset_consumer(consumer_rtf_libreoffice check_rtf.py ${PROJECT_SOURCE_DIR}/tests/e2e/rtf_job.json)
set_tests_properties(consumer_rtf_libreoffice PROPERTIES TIMEOUT 900)
