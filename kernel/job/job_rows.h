// A job's table rows kept in its file: the job is read with every table's "rows" left out of
// the tree, checked as they pass, and read again, a row at a time, as each destination runs
// the table. A long table is thus never held whole.
#pragma once
#include <cstddef>
#include <functional>
#include <istream>
#include <limits>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace kernel {

// What the checks of a table's rows need of them, gathered a row at a time, before the
// table's columns may be known: for each rule the columns can set, the first row breaking it.
class RowsCheck {
 public:
  enum class Value { null, number, text, other };
  // A row that is not an array has no values.
  void begin_row(bool array);
  void value(Value v) {
    const size_t column = size_++;
    if (v == Value::null) return;
    if (column >= not_number_.size()) widen(column + 1);
    if (v != Value::number && not_number_[column] == none) not_number_[column] = rows_;
    if (v != Value::text && not_text_[column] == none) not_text_[column] = rows_;
  }
  void end_row();
  // The first fault of the rows against columns (true for a numeric one): the place below
  // the rows (as "/3" or "/3/1") and what was expected there. False when the rows fit.
  bool fault(const std::vector<bool>& numeric, std::string& place, std::string& expected) const;

 private:
  static constexpr size_t none = std::numeric_limits<size_t>::max();
  void widen(size_t columns);
  size_t rows_ = 0;
  size_t size_ = 0;  // of the row being read
  size_t not_array_ = none;
  std::vector<std::pair<size_t, size_t>> widest_;  // (row, values): rows wider than all before
  std::vector<size_t> not_number_, not_text_;      // by column: the first row whose value is not
};

// A table whose rows stay in the job file: where the array of rows starts, and its check.
struct FileRows {
  std::streamoff start = 0;
  RowsCheck check;
};
// By the table's object in the job's tree.
using FileRowsMap = std::map<const nlohmann::json::object_t*, FileRows>;
const FileRows* find_file_rows(const FileRowsMap* tables, const nlohmann::json& table);

// Reads a job from in as nlohmann::json::parse would (throwing its exceptions), except that
// the rows of each procedure's tables (by-groups' included) are an empty array in job, with
// what the run needs of them in tables.
void read_job(std::istream& in, nlohmann::json& job, FileRowsMap& tables);

// Hands the rows of the array starting at start to put, one at a time, until put answers
// false. False when the file no longer holds rows there.
bool read_rows(std::istream& in, std::streamoff start,
               const std::function<bool(const nlohmann::json& row)>& put);

// A value of a row read again, without a JSON value made for it: a number as the double
// nlohmann::json's get<double>() gives for it, a text until the next row is read.
struct RowValue {
  enum class Kind : unsigned char { null, number, text };
  Kind kind = Kind::null;
  double number = 0;
  std::string_view text;
};
using RowValues = std::span<const RowValue>;

// read_rows with each row as such values.
bool read_row_values(std::istream& in, std::streamoff start,
                     const std::function<bool(RowValues row)>& put);

}  // namespace kernel
