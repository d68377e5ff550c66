# RTF: the RTF job of the e2e tests in new-file modes 0, 1, 2 and 5, read back by LibreOffice
# (text and PDF exports, the PDF read by pdftotext and pdfinfo) and by unrtf.
kel_tagset_consumer(consumer_rtf_libreoffice check_rtf.py ${PROJECT_SOURCE_DIR}/tests/e2e/rtf_job.json)
set_tests_properties(consumer_rtf_libreoffice PROPERTIES TIMEOUT 900)
# The details a reader of an RTF table sees (padding, whole words, further lines, line ends,
# the graph's page, the document information), through LibreOffice.
kel_tagset_consumer(consumer_rtf_details check_rtf_details.py ${PROJECT_SOURCE_DIR}/examples/sample.json
                    ${PROJECT_SOURCE_DIR}/kernel/styles/default.json)
set_tests_properties(consumer_rtf_details PROPERTIES TIMEOUT 300)
