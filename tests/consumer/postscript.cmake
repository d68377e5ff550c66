# PostScript: the PS destination's pages read back by ghostscript (text, rendering, and the
# outline of the PDF that pdfwrite makes of it, listed by qpdf).
kel_tagset_consumer(consumer_ps_sample check_postscript.py sample ${PROJECT_SOURCE_DIR}/examples/sample.json)
kel_tagset_consumer(consumer_ps_panels check_postscript.py panels)
kel_tagset_consumer(consumer_ps_long_table check_postscript.py long)
