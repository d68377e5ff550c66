// "zun"."data", the host's table template: the table-building functions of the data-set
// module create one through the class factory and send it columns, column formats, cells,
// tagged values and matrices. It keeps what it is given, so that get_item answers what
// add_item stored (a table's parent is the value it holds under "^P_S_T^"), and records every
// call with its items for the tests.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "host/records.h"
#include "host/status.h"

namespace kernel {

class ObjectSystem;

// One item of a recorded call. Texts (types 20 and 66) are kept as text; an item list
// (type 28) keeps the items it points at.
struct DataTableItem {
  int16_t code = 0;
  int16_t type = 0;
  int64_t integer = 0;
  double real = 0;
  void* address = nullptr;
  int32_t length = 0;
  void* pointer = nullptr;
  std::string text;
  std::vector<DataTableItem> items;
};

struct DataTableCall {
  int32_t selector = 0;
  std::vector<DataTableItem> items;
  host::Status result = 0;
};

struct DataTableColumn {
  std::string name;
  std::string reference;
  std::string format;  // from the format item of add_column or set_column_format
  int32_t width = 0;
  int32_t format_hint = 0;
  int32_t flags = 0;
  int32_t type = 0;
  void* data = nullptr;
};

// A value held under a key: the item as given (an item list still points at the caller's
// item), with its text copied when it is a type 20 text, and a cell's length and format.
struct DataTableValue {
  host::AttributeItem item{};
  std::string text;
  int32_t length = 0;
  std::string format;
};

struct DataTableMatrix {
  std::string name;
  std::string reference;
  std::string label;                  // 339
  int32_t rows = 0;
  int32_t columns = 0;
  std::vector<double> values;         // rows times columns, row by row
  std::vector<std::string> row_labels;     // from 409
  std::vector<std::string> column_labels;  // from 399
};

struct DataTable {
  std::string name;
  std::string reference;
  int32_t create_word = 0;
  bool initialized = false;
  std::vector<DataTableColumn> columns;
  std::map<std::string, DataTableValue, std::less<>> values;
  std::vector<DataTableMatrix> matrices;
  std::vector<DataTableCall> calls;  // create first
};

host::Status define_data_tables(ObjectSystem& objects);
// The table of a "zun"."data" object; null for anything else.
DataTable* data_table(const void* object);
// The next call of the selector to any table (147: the next creation) fails with the status,
// recorded, before it changes anything.
void fail_next_data_table_call(int32_t selector, host::Status status);

}  // namespace kernel
