# HTML: the Htmlcss tagset with its style sheet and contents file, and the plain default
# tagset, which a destination may name and which the tagset destination falls back to when it
# is given no tagset.
kel_tagset_consumer(consumer_html check_html.py ${CMAKE_CURRENT_SOURCE_DIR}/data/html_job.json
                    ${CMAKE_CURRENT_SOURCE_DIR}/data/html_expect.json)
kel_tagset_consumer(consumer_html_default check_html.py
                    ${CMAKE_CURRENT_SOURCE_DIR}/data/html_default_job.json
                    ${CMAKE_CURRENT_SOURCE_DIR}/data/html_default_expect.json)
# Without a style sheet file the Htmlcss page carries the style's classes in its head;
# Chromium reports the table's computed frame, rules, shading, padding and centring.
kel_tagset_consumer(consumer_html_embedded check_html_embedded.py
                    ${CMAKE_CURRENT_SOURCE_DIR}/data/html_embedded_job.json)
