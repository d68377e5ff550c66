# The emoji job (an emoji only a colour face of bitmaps has, a joiner sequence, emoji that
# faces with outlines have, and characters that show nothing) through PDF, PS and PCL, read
# back by poppler, MuPDF, ghostscript and the tests' PCL decoder.
kel_tagset_consumer(consumer_emoji check_emoji.py ${PROJECT_SOURCE_DIR}/tests/e2e/jobs/emoji.json
                    $<TARGET_FILE:pcl_glyph_bitmaps>)
