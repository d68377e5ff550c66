# Greek, Cyrillic, CJK, Arabic and emoji texts through RTF (read back by LibreOffice) and DS
# (read back by the sqlite3 shell).
kel_tagset_consumer(consumer_scripts check_scripts.py ${CMAKE_CURRENT_SOURCE_DIR}/data/scripts_job.json)
set_tests_properties(consumer_scripts PROPERTIES TIMEOUT 900)
