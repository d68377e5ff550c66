# Texts without blanks longer than a line or a page (a cell, an object title, a column header,
# characters the fonts cannot show) read back whole from PDF and from PS through ps2pdf.
kel_tagset_consumer(consumer_long_runs check_long_runs.py)
