# Hostile texts: injected attributes and control characters, read back by Chromium and xmllint.
kel_tagset_consumer(consumer_hostile check_hostile.py ${CMAKE_CURRENT_SOURCE_DIR}/data/hostile_job.json
                    ${CMAKE_CURRENT_SOURCE_DIR}/data/hostile_style.json)
# Script in titles, footnotes, the document title and image-map links through HTML and
# HTMLSET, read back by Chromium; the author's markup when the job asks for it.
kel_tagset_consumer(consumer_hostile_html check_hostile_html.py)
# Libraries that are no sound database, and an output file that cannot be opened.
kel_tagset_consumer(consumer_hostile_files check_hostile_files.py)

# Texts at their edges: a title cut at 1024 bytes inside a character (HTMLSET, RTF, PS, PDF),
# control characters in HTML and HTMLSET pages, and line ends in cells, titles and by-lines
# through HTML, HTMLSET, LaTeX, RTF (LibreOffice) and PDF.
kel_tagset_consumer(consumer_text_edges check_text_edges.py)
set_tests_properties(consumer_text_edges PROPERTIES TIMEOUT 900)

# Script through a style file: a face, a background image and folder images that try to close
# the STYLE or SCRIPT round them, through HTML, a job's tagset made from HTML's and HTMLSET, read
# back by an HTML parser and Chromium; a class name of the same text refuses the job.
kel_tagset_consumer(consumer_hostile_styles check_hostile_styles.py)
