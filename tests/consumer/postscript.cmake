# PostScript: the PS destination's pages read back by ghostscript (text, rendering, and the
# outline of the PDF that pdfwrite makes of it, listed by qpdf).
kel_tagset_consumer(consumer_ps_sample check_postscript.py sample ${PROJECT_SOURCE_DIR}/examples/sample.json)
kel_tagset_consumer(consumer_ps_panels check_postscript.py panels)
kel_tagset_consumer(consumer_ps_long_table check_postscript.py long)
# The mixed-script job (symbols, Greek, Cyrillic, combining marks, CJK and Arabic) through PS:
# ghostscript prints it, and ps2pdf then pdftotext reads every cell back in its place.
kel_tagset_consumer(consumer_ps_mixed_scripts check_mixed_scripts.py ${PROJECT_SOURCE_DIR}/tests/e2e/jobs/mixed_scripts.json)
