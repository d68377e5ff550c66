// Writing a long table into a data set: 10,000 and 100,000 rows of 10 columns, each run in a
// child process of its own so that its peak resident size is its own. First through the
// kernel's data-set services alone (open, define, one put and add a row, close), then through
// kelhost's job runner with the data-set destination, rows made as the run asks for them.
// After each run the data set is read back with SQLite: it must hold every row, the last one
// as it was made. The rows go to the database as they come, so the peak must not grow with
// them.
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/child_run.h"
#include "host/datasets.h"
#include "host/services.h"
#include "kernel/core/kernel.h"
#include "kernel/datasets/dataset_store.h"
#include "kernel/graphics/graphics.h"
#include "kernel/job/job.h"
#include "kernel/job/job_run.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr size_t row_counts[] = {10'000, 100'000};

// The 100,000-row peak may exceed the 10,000-row one by the smaller of these before the
// rows count as held rather than written as they come (the tagset benchmark's rule).
constexpr double growth_allowed = 0.20;
constexpr long growth_allowed_kib = 8 * 1024;

constexpr const char* libref = "BENCH";
constexpr const char* member = "STREAM";
constexpr const char* database = "bench.sqlite";

struct Column {
  const char* name;
  bool numeric;
  int32_t length;  // of a character variable
};
constexpr Column columns[] = {
    {"Id", true, 8},        {"Name", false, 16},   {"Region", false, 8}, {"Code", false, 8},
    {"Note", false, 16},    {"Height", true, 8},   {"Weight", true, 8},  {"Ratio", true, 8},
    {"Count", true, 8},     {"Score", true, 8},
};
constexpr const char* regions[] = {"North", "South", "East", "West", "Centre"};

// Row i: every 97th with two missing values, every 89th with a text of quotes and markup.
struct Row {
  double id, height, weight, ratio, count, score;
  bool missing;
  char name[32], code[16];
  const char* region;
  const char* note;
};

Row make_row(size_t i) {
  Row r{};
  std::snprintf(r.name, sizeof r.name, "Name %06zu", i);
  std::snprintf(r.code, sizeof r.code, "C%04zu", i % 10'000);
  r.id = static_cast<double>(i);
  r.region = regions[i % 5];
  r.note = i % 89 == 0 ? "a<b & \"c\"" : "plain text";
  r.missing = i % 97 == 0;
  r.height = 150.0 + static_cast<double>(i % 400) / 10;
  r.weight = 40.0 + static_cast<double>(i % 9000) / 100;
  r.ratio = static_cast<double>(i % 1000) / 997;
  r.count = static_cast<double>(i % 50);
  r.score = static_cast<double>(i % 1000) / 10;
  return r;
}

// ---- the children

// The host's missing value: a NaN whose top 16 bits are all set.
double missing_value() {
  const uint64_t bits = 0xFFFF'FF00'0000'0000ull;
  double value = 0;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// The data-set services alone: each variable read from its own buffer at every put.
int run_store(size_t rows, const fs::path& out) {
  kernel::Kernel kernel;
  v_global_gcb_anchor = kernel.gcb();
  if (host::failed(kernel.data_sets().assign_library(libref, (out / database).string()))) return 2;
  host::DataSetDescriptor d{};
  std::memset(d.libref, ' ', sizeof d.libref);
  std::memcpy(d.libref, libref, std::strlen(libref));
  d.member_length = static_cast<int16_t>(std::strlen(member));
  std::memcpy(d.member, member, std::strlen(member));
  std::memset(d.type, ' ', sizeof d.type);

  const auto start = std::chrono::steady_clock::now();
  void* handle = nullptr;
  void* list = nullptr;
  if (host::failed(xoxopn(&handle, &d, nullptr)) ||
      host::failed(xvxpcnt(handle, static_cast<int32_t>(std::size(columns)), 0, &list)))
    return 2;
  double numbers[std::size(columns)] = {};
  char texts[std::size(columns)][32] = {};
  for (size_t c = 0; c < std::size(columns); ++c) {
    host::VariableDescriptor v{};
    xvnamei(&v);
    v.type = columns[c].numeric ? host::variable_type::numeric : host::variable_type::character;
    v.length = columns[c].length;
    v.name = columns[c].name;
    v.name_length = static_cast<int32_t>(std::strlen(columns[c].name));
    const void* value = columns[c].numeric ? static_cast<const void*>(&numbers[c]) : texts[c];
    if (host::failed(xvxputd(handle, &list, &v, 0, value, columns[c].length, 0))) return 2;
  }
  for (size_t i = 0; i < rows; ++i) {
    const Row r = make_row(i);
    const double missing = missing_value();
    const double values[] = {r.id, 0, 0, 0, 0, r.missing ? missing : r.height,
                             r.missing ? missing : r.weight, r.ratio, r.count, r.score};
    const char* strings[] = {nullptr, r.name, r.region, r.code, r.note};
    for (size_t c = 0; c < std::size(columns); ++c) {
      if (columns[c].numeric) {
        numbers[c] = values[c];
      } else {
        // Blank-padded to the variable's length, as the views fill their buffers.
        std::memset(texts[c], ' ', sizeof texts[c]);
        const size_t n = std::min(std::strlen(strings[c]), static_cast<size_t>(columns[c].length));
        std::memcpy(texts[c], strings[c], n);
      }
    }
    void* copy = nullptr;
    if (host::failed(xvxput(handle, list, nullptr)) || host::failed(xoxadd(handle, &copy))) return 2;
  }
  if (host::failed(xoxclos(handle, host::dataset_flags::close_mode, 0))) return 2;
  const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
  std::printf("result %zu %.6f\n", rows, seconds.count());
  return 0;
}

// The job: one table of the columns above through the data-set destination into BENCH.
json make_job() {
  json table = {{"kind", "table"}, {"name", "Stream"}, {"columns", json::array()}};
  for (const Column& c : columns) {
    table["columns"].push_back({{"header", c.name}, {"type", c.numeric ? "numeric" : "character"}});
  }
  json request = {{"select", {"Stream"}}, {"library", libref}, {"member", member}};
  return {{"options", {{"GENERIC", true}}},
          {"libraries", {{libref, database}}},
          {"destinations", {{{"name", "DS"}, {"requests", {request}}}}},
          {"procedures", {{{"name", "BENCH"}, {"output", {table}}}}}};
}

void make_job_row(size_t i, json& row) {
  const Row r = make_row(i);
  row = json::array({r.id, r.name, r.region, r.code, r.note, r.missing ? json() : json(r.height),
                     r.missing ? json() : json(r.weight), r.ratio, r.count, r.score});
}

int run_job_rows(size_t rows, const fs::path& out) {
  kernel::Kernel kernel;
  const json job = make_job();
  kernel::JobError error;
  if (!kernel::apply_job(kernel, job, "bench", &error)) {
    std::fprintf(stderr, "%s\n", error.text().c_str());
    return 2;
  }
  kernel.graphics().open_devices();
  const auto start = std::chrono::steady_clock::now();
  const int status = kernel::run_job(kernel, job, out.string(), [rows](size_t index, json& row) {
    if (index >= rows) return false;
    make_job_row(index, row);
    return true;
  });
  const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
  if (status != 0) return status;
  std::printf("result %zu %.6f\n", rows, seconds.count());
  return 0;
}

// ---- the parent

struct RunResult {
  bool ok = false;
  double seconds = 0;      // the run's own wall time
  double cpu_seconds = 0;  // user and system time of the whole process
  long peak_kib = 0;
  std::string check;       // what the read-back found wrong, empty when all is well
};

using bench::ChildRun;

// The data set read back: as many rows as were made, and the last row's cells as made
// (a missing value as NULL). Empty when all is well, else what is wrong.
std::string check_data_set(const fs::path& file, size_t rows) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return "the database cannot be opened";
  }
  std::string wrong;
  sqlite3_stmt* s = nullptr;
  const std::string sql = std::string("SELECT count(*), max(\"Id\") FROM \"") + member + "\"";
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK || sqlite3_step(s) != SQLITE_ROW) {
    wrong = std::string("no table: ") + sqlite3_errmsg(db);
  } else if (static_cast<size_t>(sqlite3_column_int64(s, 0)) != rows ||
             sqlite3_column_double(s, 1) != static_cast<double>(rows - 1)) {
    wrong = "it holds " + std::to_string(sqlite3_column_int64(s, 0)) + " rows";
  }
  sqlite3_finalize(s);
  // The row of a missing value and of markup: 0 is both.
  for (size_t i : {rows - 1, size_t{0}}) {
    if (!wrong.empty()) break;
    const Row r = make_row(i);
    const std::string row_sql = std::string("SELECT \"Name\", \"Region\", \"Code\", \"Note\", \"Height\", "
                                            "\"Score\" FROM \"") + member + "\" WHERE \"Id\" = ?";
    if (sqlite3_prepare_v2(db, row_sql.c_str(), -1, &s, nullptr) != SQLITE_OK) break;
    sqlite3_bind_double(s, 1, r.id);
    auto text = [&](int c) {
      const auto* t = sqlite3_column_text(s, c);
      return t ? std::string(reinterpret_cast<const char*>(t)) : std::string("(null)");
    };
    if (sqlite3_step(s) != SQLITE_ROW) {
      wrong = "row " + std::to_string(i) + " is missing";
    } else if (text(0) != r.name || text(1) != r.region || text(2) != r.code || text(3) != r.note ||
               (r.missing ? sqlite3_column_type(s, 4) != SQLITE_NULL
                          : sqlite3_column_double(s, 4) != r.height) ||
               sqlite3_column_double(s, 5) != r.score) {
      wrong = "row " + std::to_string(i) + " reads back as " + text(0) + "|" + text(1) + "|" +
              text(2) + "|" + text(3) + "|" + text(4) + "|" + text(5);
    }
    sqlite3_finalize(s);
  }
  sqlite3_close(db);
  return wrong;
}

RunResult run_fresh(const char* mode, size_t rows, const fs::path& out) {
  RunResult result;
  const ChildRun run = bench::run_child(
      {"/proc/self/exe", mode, std::to_string(rows), out.string()}, out / "log.txt");
  result.peak_kib = run.peak_kib;
  result.cpu_seconds = run.cpu;
  const size_t at = run.output.rfind("result ");
  size_t counted = 0;
  if (!run.exited_ok || at == std::string::npos ||
      std::sscanf(run.output.c_str() + at, "result %zu %lf", &counted, &result.seconds) != 2 ||
      counted != rows)
    return result;
  result.check = check_data_set(out / database, rows);
  result.ok = result.check.empty();
  return result;
}

void print_run(const char* name, size_t rows, const RunResult& r) {
  std::printf("%-9s %7zu rows: %6.2f us/row  %9.0f rows/s  cpu %7.3f s  wall %7.3f s  "
              "peak %6.1f MiB\n",
              name, rows, r.cpu_seconds / rows * 1e6, rows / r.cpu_seconds, r.cpu_seconds,
              r.seconds, r.peak_kib / 1024.0);
}

// A section: both row counts; false when a run failed or lost rows, flat false when the peak
// grew with the rows.
bool run_section(const char* name, const char* mode, const fs::path& root, bool& flat) {
  std::error_code ec;
  std::vector<RunResult> results;
  for (size_t rows : row_counts) {
    const fs::path out = root / (std::string(name) + "-" + std::to_string(rows));
    fs::create_directories(out, ec);
    RunResult r = run_fresh(mode, rows, out);
    if (!r.ok) {
      std::printf("%-9s %7zu rows: FAILED%s%s; its log:\n", name, rows,
                  r.check.empty() ? "" : ": ", r.check.c_str());
      std::ifstream log(out / "log.txt");
      std::cout << log.rdbuf() << std::flush;
    } else {
      print_run(name, rows, r);
    }
    results.push_back(r);
    fs::remove_all(out, ec);
  }
  if (!results.front().ok || !results.back().ok) return false;
  const long small = results.front().peak_kib, large = results.back().peak_kib;
  const long allowed = std::min(static_cast<long>(small * growth_allowed), growth_allowed_kib);
  const bool held = large - small > allowed;
  std::printf("%-9s peak grows by %+.1f MiB from %zu to %zu rows (allowed %.1f MiB): %s\n", name,
              (large - small) / 1024.0, row_counts[0], row_counts[1], allowed / 1024.0,
              held ? "ROWS ARE HELD" : "flat");
  flat = flat && !held;
  return true;
}

int run_all() {
  std::error_code ec;
  const fs::path root = fs::temp_directory_path(ec) / ("kel-dataset-bench-" + std::to_string(getpid()));
  bool flat = true;
  std::printf("A table of 10 columns (6 numeric, 4 character) into a data set; times are "
              "processor time of the whole process, wall the run's own:\n");
  bool all_ran = run_section("services", "--run-store", root, flat);
  all_ran = run_section("kelhost", "--run-job", root, flat) && all_ran;
  fs::remove_all(root, ec);
  if (!all_ran) {
    std::printf("verdict: a run failed or lost rows\n");
    return 2;
  }
  std::printf("verdict: %s\n", flat ? "memory flat, every row in the data set"
                                    : "memory grows with the rows");
  return flat ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && !std::strcmp(argv[1], "--run-store"))
    return run_store(std::strtoul(argv[2], nullptr, 10), argv[3]);
  if (argc == 4 && !std::strcmp(argv[1], "--run-job"))
    return run_job_rows(std::strtoul(argv[2], nullptr, 10), argv[3]);
  if (argc != 1) {
    std::fprintf(stderr,
                 "usage: %s\n  Writes 10,000 and 100,000 rows into a data set through the "
                 "data-set services and through\n  kelhost's job runner; checks that every row "
                 "is there and that peak memory stays flat.\n", argv[0]);
    return 2;
  }
  bench::start_launcher();
  return run_all();
}
