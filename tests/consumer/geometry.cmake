# Printed table geometry: where the texts and rules of a table land in PDF, in PS made a PDF
# by ps2pdf, and in PCL read by the tests' decoder; a demographics table with headers spanning
# three levels (its head's row-spanning cells also under styles that put header texts in the
# middle and at the bottom of their cells), and the sample job's table.
kel_tagset_consumer(consumer_geometry_demographics check_table_geometry.py demographics)
kel_tagset_consumer(consumer_geometry_sample check_table_geometry.py sample ${PROJECT_SOURCE_DIR}/examples/sample.json)
kel_tagset_consumer(consumer_geometry_vjust check_table_geometry.py vjust)
kel_tagset_consumer(consumer_geometry_unbroken check_table_geometry.py unbroken)
