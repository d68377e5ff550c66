# PDF: the PDF destination's documents read back by qpdf (its check and its JSON: outline,
# name tree, links), pdfinfo, pdftotext and ghostscript. The sample job; a job whose style
# makes links and notes of cells and titles; and 5,000-byte texts in a title, a note and a
# web address.
kel_tagset_consumer(consumer_pdf_sample check_pdf.py ${PROJECT_SOURCE_DIR}/examples/sample.json)
kel_tagset_consumer(consumer_pdf_links check_pdf.py ${PROJECT_SOURCE_DIR}/tests/e2e/pdf_links.json links)
kel_tagset_consumer(consumer_pdf_long_texts check_pdf.py ${PROJECT_SOURCE_DIR}/tests/e2e/pdf_links.json long)
