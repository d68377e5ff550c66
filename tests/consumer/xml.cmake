# XML: the shipped tagsets.xml checked by xmllint and read back by Python's xml.etree.
kel_tagset_consumer(consumer_xml check_xml.py ${CMAKE_CURRENT_SOURCE_DIR}/data/xml_job.json
  ${CMAKE_CURRENT_SOURCE_DIR}/data/xml_report.xml ${CMAKE_CURRENT_SOURCE_DIR}/data/xml_contents.xml)
