# WML: the shipped tagsets.wml checked by xmllint (no DTD fetched) and read back by xml.etree.
kel_tagset_consumer(consumer_wml check_wml.py ${CMAKE_CURRENT_SOURCE_DIR}/data/wml_job.json
  ${CMAKE_CURRENT_SOURCE_DIR}/data/wml_report.wml ${CMAKE_CURRENT_SOURCE_DIR}/data/wml_contents.wml)
