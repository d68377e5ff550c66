# Contents folders from an object's path: the CSV contents read by Python's csv module, the
# WML decks by xmllint and xml.etree, each contents link landing on a card of the body.
kel_tagset_consumer(consumer_folders check_folders.py ${CMAKE_CURRENT_SOURCE_DIR}/data/folders_job.json)
