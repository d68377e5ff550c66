// What the data-set tests share: a kernel with a library in a directory of the test's own,
// descriptors and variables built as the destination builds them, and the tables read back
// through SQLite.
#pragma once
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/services.h"
#include "kernel/core/kernel.h"
#include "kernel/core/log.h"
#include "kernel/datasets/dataset_store.h"
#include "tests/kernel/temp_dir.h"

namespace dataset_test {

// Builds a descriptor with blank-padded name fields; names too long for their field are cut. An
// empty libref or member leaves the field all blanks, which is how tests ask for an automatic
// member name.
inline host::DataSetDescriptor descriptor(std::string_view libref, std::string_view member,
                                          std::string_view label = {}) {
  host::DataSetDescriptor d{};
  std::memset(d.libref, ' ', sizeof d.libref);
  // A default string_view has a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (!libref.empty()) std::memcpy(d.libref, libref.data(), std::min(libref.size(), sizeof d.libref));
  std::memset(d.member, ' ', sizeof d.member);
  if (!member.empty()) std::memcpy(d.member, member.data(), std::min(member.size(), sizeof d.member));
  d.member_length = static_cast<int16_t>(std::min<size_t>(member.size(), 32));
  std::memset(d.blank_field, ' ', sizeof d.blank_field);
  std::memset(d.type, ' ', sizeof d.type);
  d.word_2 = 2;
  d.word_minus_1 = -1;
  d.label_length = static_cast<int16_t>(label.size());
  if (!label.empty()) std::memcpy(d.label, label.data(), label.size());
  return d;
}

// The name and label are borrowed, not copied, so their characters must outlive the descriptor's
// use; the format is copied into it.
inline host::VariableDescriptor variable(std::string_view name, int32_t type, int32_t length,
                                         std::string_view label = {},
                                         std::string_view format = {}, int32_t width = 0,
                                         int32_t decimals = 0) {
  host::VariableDescriptor v{};
  // Runs before the fields are set, so that it cannot undo them. The store records this call too,
  // so tests that check recorded calls must count one for each variable built.
  xvnamei(&v);
  v.type = type;
  v.length = length;
  v.name = name.data();
  v.name_length = static_cast<int32_t>(name.size());
  v.label = label.data();
  v.label_length = static_cast<int32_t>(label.size());
  if (!format.empty()) std::memcpy(v.format, format.data(), std::min(format.size(), sizeof v.format));
  v.format_width = width;
  v.format_decimals = decimals;
  return v;
}

// The host's numeric missing value.
inline double missing() { return v_global_gcb_anchor->missing->numeric; }

// Rows of a query, each value as SQLite's typeof and its text: "real:1.5", "text:abc", "null".
inline std::vector<std::vector<std::string>> query(const std::string& path, const std::string& sql) {
  std::vector<std::vector<std::string>> rows;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    // SQLite usually hands out a connection even when opening fails, and it must still be closed.
    sqlite3_close(db);
    ADD_FAILURE() << "cannot open " << path;
    return rows;
  }
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db);
  }
  // A statement that failed to prepare is null: the loop is skipped, and finalizing null does
  // nothing.
  while (s && sqlite3_step(s) == SQLITE_ROW) {
    std::vector<std::string> row;
    for (int i = 0; i < sqlite3_column_count(s); ++i) {
      // The type is read before the text, because sqlite3_column_text may convert the value and
      // make a later type answer unreliable.
      const int type = sqlite3_column_type(s, i);
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
      const std::string value = text ? text : "";
      switch (type) {
        case SQLITE_NULL: row.push_back("null"); break;
        case SQLITE_INTEGER: row.push_back("integer:" + value); break;
        case SQLITE_FLOAT: row.push_back("real:" + value); break;
        default: row.push_back("text:" + value);
      }
    }
    rows.push_back(std::move(row));
  }
  // The statement goes first; sqlite3_close refuses a connection that still has one.
  sqlite3_finalize(s);
  sqlite3_close(db);
  return rows;
}

using Rows = std::vector<std::vector<std::string>>;

// Tests write through the kernel's store as mylib and check the result by opening the file at
// library with query.
class DataSets : public ::testing::Test {
 protected:
  DataSets() {
    v_global_gcb_anchor = k.gcb();
    k.log().set_stream(nullptr);
    library = dir.file("lib.sqlite");
    EXPECT_EQ(k.data_sets().assign_library("mylib", library), 0);
  }
  // Declared before the kernel and so destroyed after it: the directory is still there while the
  // kernel shuts down and closes its library.
  testing_support::TempDir dir;
  kernel::Kernel k;
  std::string library;
};

}  // namespace dataset_test
