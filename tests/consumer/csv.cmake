# CSV: the shipped tagsets.csv read back by Python's csv module.
kel_tagset_consumer(consumer_csv check_csv.py ${CMAKE_CURRENT_SOURCE_DIR}/data/csv_job.json
  ${CMAKE_CURRENT_SOURCE_DIR}/data/csv_report.csv ${CMAKE_CURRENT_SOURCE_DIR}/data/csv_contents.csv)
