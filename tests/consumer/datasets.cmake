# Data sets written through the host's data-set services alone, read back by the sqlite3
# shell.
add_executable(dataset_consumer ${CMAKE_CURRENT_SOURCE_DIR}/dataset_consumer.cpp)
target_link_libraries(dataset_consumer PRIVATE kelkernel kelcommon GTest::gtest GTest::gtest_main)
add_test(NAME dataset_sqlite3_consumer COMMAND dataset_consumer --gtest_brief=1)
set_tests_properties(dataset_sqlite3_consumer PROPERTIES LABELS consumer)
