# Double-byte PDF text: a job in a double-byte session with a double-byte font of its own,
# read back by qpdf, pdffonts and pdftotext, its text objects' bytes and positions compared.
kel_tagset_consumer(consumer_dbcs check_dbcs.py)
