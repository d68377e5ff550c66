// A table's values as its cells take them: a column's number format, and a value's text from
// a JSON row (the job's own, or rows made as the run asks) or from the rows' reader.
#pragma once
#include <charconv>
#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "kernel/core/formats.h"
#include "kernel/job/job.h"
#include "kernel/job/job_rows.h"

namespace kernel::job_values {

using nlohmann::json;

// How a column's cells are written, worked out once a table: numbers in their column's format
// ("w.d"; width 0 for none or one that does not parse: as few digits as they need).
struct CellForm {
  bool numeric = false;
  int width = 0;
  int decimals = 0;
};

inline CellForm cell_form(const json& column) {
  CellForm form;
  form.numeric = column.value("type", "character") == "numeric";
  if (column.contains("format") &&
      !parse_format(column["format"].get<std::string>(), form.width, form.decimals))
    form.width = form.decimals = 0;
  return form;
}

// A row's values as a table takes them, from a JSON array (the job's tree, rows made as the
// run asks) or from the rows' reader.
inline bool is_null(const json& v) { return v.is_null(); }
inline bool is_null(const RowValue& v) { return v.kind == RowValue::Kind::null; }
inline bool is_number(const json& v) { return v.is_number(); }
inline bool is_number(const RowValue& v) { return v.kind == RowValue::Kind::number; }
inline bool is_text(const json& v) { return v.is_string(); }
inline bool is_text(const RowValue& v) { return v.kind == RowValue::Kind::text; }
inline double number_of(const json& v) { return v.get<double>(); }
inline double number_of(const RowValue& v) { return v.number; }
inline std::string_view text_of(const json& v) { return v.get_ref<const json::string_t&>(); }
inline std::string_view text_of(const RowValue& v) { return v.text; }
// The value at column c, missing (null) past the row's end.
inline const json& value_at(const json& row, size_t c) {
  static const json missing;
  return c < row.size() ? row[c] : missing;
}
inline const RowValue& value_at(RowValues row, size_t c) {
  static const RowValue missing;
  return c < row.size() ? row[c] : missing;
}

// A cell's text: a text as the value holds it, a number's written into number (whose room is
// kept from row to row); missing values are "." for numbers and nothing for texts.
template <class Value>
inline std::string_view cell_text(const Value& value, const CellForm& form, std::string& number) {
  if (is_null(value)) return form.numeric ? "." : "";
  if (!form.numeric) return text_of(value);
  const double n = number_of(value);
  if (form.width > 0) {
    // The field writes every one of its characters over the last row's.
    number.resize(static_cast<size_t>(form.width));
    fixed_field(n, form.width, form.decimals, number.data());
    return number;
  }
  // The shortest text that reads back as the same double; a zero has no sign.
  char digits[64];
  const auto end = std::to_chars(digits, digits + sizeof digits, n + 0.0).ptr;
  number.assign(digits, end);
  return number;
}

}  // namespace kernel::job_values
