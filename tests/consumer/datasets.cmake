# Data sets written through the host's data-set services alone, read back by the sqlite3
# shell.
add_executable(dataset_consumer ${CMAKE_CURRENT_SOURCE_DIR}/dataset_consumer.cpp)
target_link_libraries(dataset_consumer PRIVATE kelkernel kelcommon GTest::gtest GTest::gtest_main)
add_test(NAME dataset_sqlite3_consumer COMMAND dataset_consumer --gtest_brief=1)
set_tests_properties(dataset_sqlite3_consumer PROPERTIES LABELS consumer)
# The sample job's data sets (DS, then the same requests through FIXED_OUTPUT), read back by
# the sqlite3 shell.
add_test(NAME consumer_sample_data_sets
  COMMAND Python3::Interpreter -B ${CMAKE_CURRENT_SOURCE_DIR}/check_datasets.py $<TARGET_FILE:kelhost>
          ${CMAKE_SOURCE_DIR}/examples/sample.json ${CMAKE_CURRENT_BINARY_DIR}/sample_data_sets)
set_tests_properties(consumer_sample_data_sets PROPERTIES LABELS consumer)
# The texts a user gives a data set kept: repeated headers as unique names with the headers as
# labels, the tree's label, a long text kept whole.
kel_tagset_consumer(consumer_ds_texts check_ds_texts.py
                    ${CMAKE_CURRENT_SOURCE_DIR}/data/ds_texts_job.json)
