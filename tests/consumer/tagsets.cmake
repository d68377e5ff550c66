# Every shipped tagset: a table with headings three rows deep read back by each format's
# reader (xmllint and xml.etree, Python's csv, headless Chromium, pdflatex and pdftotext),
# every row covering each column once; carriage returns in values come back as written.
kel_tagset_consumer(consumer_grid check_grid.py ${CMAKE_CURRENT_SOURCE_DIR}/data/grid_job.json)
# A destination that names only an encoding: the files declare the encoding their bytes are
# in, so xmllint and Chromium read the accented letters back.
kel_tagset_consumer(consumer_charset check_charset.py
                    ${CMAKE_CURRENT_SOURCE_DIR}/data/charset_job.json)
# Texts that look like markup: the author's titles and footnotes may be markup, data never is.
kel_tagset_consumer(consumer_markup check_markup.py
                    ${CMAKE_CURRENT_SOURCE_DIR}/data/markup_job.json)
