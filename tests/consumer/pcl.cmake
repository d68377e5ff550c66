# PCL: the PCL destination's jobs read back by the tests' PCL decoder: the sample job, and a
# long table with titles, footnotes, a graph and a picture under every compression, on the
# monochrome printer and a colour one, in one band and cut into bands; the shared mixed-script
# job (symbols, Greek, Cyrillic, combining marks, CJK and Arabic), its soft-font characters
# told by their glyphs' bitmaps; a title too large for a PCL character left out with a warning.
kel_tagset_consumer(consumer_pcl_sample check_pcl.py sample ${PROJECT_SOURCE_DIR}/examples/sample.json)
kel_tagset_consumer(consumer_pcl_long_table check_pcl.py long)
kel_tagset_consumer(consumer_pcl_scripts check_pcl.py scripts ${PROJECT_SOURCE_DIR}/tests/e2e/jobs/mixed_scripts.json
                    $<TARGET_FILE:pcl_glyph_bitmaps>)
kel_tagset_consumer(consumer_pcl_large check_pcl.py large $<TARGET_FILE:pcl_glyph_bitmaps>)
