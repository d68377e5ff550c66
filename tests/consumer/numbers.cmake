# Numbers in w.d formats through the CSV destination, read back by Python's csv module.
kel_tagset_consumer(consumer_numbers check_numbers.py ${CMAKE_CURRENT_SOURCE_DIR}/data/numbers_job.json)
