// The table the job benchmarks run: 10 columns (two numbers with formats, three without,
// five texts), every 97th row with missing values and every 89th with a text of the
// characters the destination must escape, so that runs take the paths real tables take.
#ifndef KEL_BENCH_BENCH_TABLE_H
#define KEL_BENCH_BENCH_TABLE_H

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace bench {

struct Column {
  const char* header;
  const char* type;
  const char* format;  // "" for none
};
inline constexpr Column columns[] = {
    {"Id", "numeric", "8"},           {"Name", "character", ""},
    {"Region", "character", ""},      {"Code", "character", ""},
    {"Note", "character", ""},        {"Height", "numeric", "6.1"},
    {"Weight", "numeric", "7.2"},     {"Ratio", "numeric", "8.4"},
    {"Count", "numeric", ""},         {"Score", "numeric", "5.1"},
};
inline constexpr const char* regions[] = {"North", "South", "East", "West", "Centre"};

// A job's table of the columns above, with no rows.
inline nlohmann::json table_job(const char* name) {
  nlohmann::json table = {{"kind", "table"}, {"name", name}, {"columns", nlohmann::json::array()}};
  for (const Column& c : columns) {
    nlohmann::json column = {{"header", c.header}, {"type", c.type}};
    if (*c.format) column["format"] = c.format;
    table["columns"].push_back(column);
  }
  return table;
}

// Row i; `escaped` is the note of every 89th row.
inline void make_row(size_t i, nlohmann::json& row, const char* escaped) {
  using nlohmann::json;
  char name[32], code[16];
  std::snprintf(name, sizeof name, "Name %06zu", i);
  std::snprintf(code, sizeof code, "C%04zu", i % 10'000);
  const bool missing = i % 97 == 0;
  row = json::array({static_cast<double>(i), name, regions[i % 5], code,
                     i % 89 == 0 ? escaped : "plain text",
                     missing ? json() : json(150.0 + static_cast<double>(i % 400) / 10),
                     missing ? json() : json(40.0 + static_cast<double>(i % 9000) / 100),
                     static_cast<double>(i % 1000) / 997, static_cast<double>(i % 50),
                     static_cast<double>(i % 1000) / 10});
}

// Row i as the columns' formats show it ("." for a missing value): the text a reader of the
// output finds, and what the peers are given to lay out.
inline std::vector<std::string> shown_row(size_t i, const char* escaped) {
  char name[32], code[16], number[8][32];
  std::snprintf(name, sizeof name, "Name %06zu", i);
  std::snprintf(code, sizeof code, "C%04zu", i % 10'000);
  const bool missing = i % 97 == 0;
  std::snprintf(number[0], sizeof number[0], "%zu", i);
  std::snprintf(number[1], sizeof number[1], "%.1f", 150.0 + static_cast<double>(i % 400) / 10);
  std::snprintf(number[2], sizeof number[2], "%.2f", 40.0 + static_cast<double>(i % 9000) / 100);
  std::snprintf(number[3], sizeof number[3], "%.4f", static_cast<double>(i % 1000) / 997);
  std::snprintf(number[4], sizeof number[4], "%zu", i % 50);
  std::snprintf(number[5], sizeof number[5], "%.1f", static_cast<double>(i % 1000) / 10);
  return {number[0], name, regions[i % 5], code, i % 89 == 0 ? escaped : "plain text",
          missing ? "." : number[1], missing ? "." : number[2], number[3], number[4], number[5]};
}

// Writes job, whose first table has an empty "rows" array, with the table's rows made by
// make_row(i, row) for i below rows; rows are written as they are made, so that the
// benchmark's own memory stays small.
template <class MakeRow>
bool write_job_file(const std::filesystem::path& path, const nlohmann::json& job, size_t rows, MakeRow make_row) {
  const std::string text = job.dump();
  const std::string empty_rows = "\"rows\":[]";
  const size_t at = text.find(empty_rows);
  std::ofstream out(path, std::ios::binary);
  if (at == std::string::npos || !out) return false;
  out << text.substr(0, at + empty_rows.size() - 1) << '\n';
  nlohmann::json row = nlohmann::json::array();
  for (size_t i = 0; i < rows; ++i) {
    make_row(i, row);
    out << (i ? ",\n" : "") << row.dump();
  }
  out << text.substr(at + empty_rows.size() - 1) << '\n';
  return static_cast<bool>(out.flush());
}

// The same table as CSV, a header line of the column names first, for the peers that read
// CSV; a missing value is an empty field.
template <class MakeRow>
bool write_csv_file(const std::filesystem::path& path, size_t rows, MakeRow make_row) {
  std::ofstream out(path, std::ios::binary);
  for (size_t c = 0; c < std::size(columns); ++c) out << (c ? "," : "") << columns[c].header;
  out << '\n';
  nlohmann::json row;
  for (size_t i = 0; i < rows; ++i) {
    make_row(i, row);
    for (size_t c = 0; c < row.size(); ++c) {
      if (c) out << ',';
      if (row[c].is_string()) {
        std::string text = row[c].get<std::string>();
        for (size_t q = 0; (q = text.find('"', q)) != std::string::npos; q += 2) text.insert(q, 1, '"');
        out << '"' << text << '"';
      } else if (!row[c].is_null()) {
        out << row[c].dump();
      }
    }
    out << '\n';
  }
  return static_cast<bool>(out.flush());
}

// The items of a comma-separated option value, empty items left out.
inline std::vector<std::string> split_list(const std::string& list) {
  std::vector<std::string> items;
  for (size_t at = 0; at <= list.size();) {
    size_t end = list.find(',', at);
    if (end == std::string::npos) end = list.size();
    if (end > at) items.push_back(list.substr(at, end - at));
    at = end + 1;
  }
  return items;
}

}  // namespace bench

#endif
