// The table the job benchmarks run: 10 columns (two numbers with formats, three without,
// five texts), every 97th row with missing values and every 89th with a text of the
// characters the destination must escape, so that runs take the paths real tables take.
#ifndef KEL_BENCH_BENCH_TABLE_H
#define KEL_BENCH_BENCH_TABLE_H

#include <cstdio>
#include <string>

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

}  // namespace bench

#endif
