# Hostile texts: injected attributes and control characters, read back by Chromium and xmllint.
kel_tagset_consumer(consumer_hostile check_hostile.py ${CMAKE_CURRENT_SOURCE_DIR}/data/hostile_job.json
                    ${CMAKE_CURRENT_SOURCE_DIR}/data/hostile_style.json)
