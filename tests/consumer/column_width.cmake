# A column's width from the job, in characters: the printed column (PDF, and PS through
# ps2pdf), the RTF cell edges and the HTMLSET wrapping; the sample's HTMLSET aligned as its
# PDF and RTF.
kel_tagset_consumer(consumer_column_width check_column_width.py ${PROJECT_SOURCE_DIR}/examples/sample.json)
