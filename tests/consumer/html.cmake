# HTML: the Htmlcss tagset with its style sheet and contents file, and the plain default
# tagset, which a destination may name and which the tagset destination falls back to when it
# is given no tagset.
kel_tagset_consumer(consumer_html check_html.py ${CMAKE_CURRENT_SOURCE_DIR}/data/html_job.json
                    ${CMAKE_CURRENT_SOURCE_DIR}/data/html_expect.json)
kel_tagset_consumer(consumer_html_default check_html.py
                    ${CMAKE_CURRENT_SOURCE_DIR}/data/html_default_job.json
                    ${CMAKE_CURRENT_SOURCE_DIR}/data/html_default_expect.json)
