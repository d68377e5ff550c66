# The HTML destination's file set (kelhost's HTMLSET) in the new-file modes 0, 1, 2 and 5 and
# without a style sheet: Chromium, xmllint, PIL and node read what it wrote.
kel_tagset_consumer(consumer_htmlset check_htmlset.py
                    ${CMAKE_SOURCE_DIR}/tests/e2e/htmlset/htmlset.json)
