# The mixed-script job (Latin, symbols, Greek, Cyrillic, combining marks, CJK, Arabic) through
# PDF: qpdf, pdffonts and pdftotext read it back, each cell in its cell, right-justified
# columns ending at their edge.
kel_tagset_consumer(consumer_mixed_pdf check_mixed_pdf.py ${PROJECT_SOURCE_DIR}/tests/e2e/jobs/mixed_scripts.json)
