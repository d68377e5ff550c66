# Fonts and characters of the printed destinations: a style's font list against pdffonts and
# the PostScript and PCL font selections; typographic characters, characters no font shows
# and the document information and bookmark texts read back by pdftotext, ghostscript's
# pdfwrite, pdfinfo, qpdf and the PCL decoder.
kel_tagset_consumer(consumer_fonts check_fonts.py $<TARGET_FILE:pcl_glyph_bitmaps>)
