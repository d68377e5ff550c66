// A long table through kelhost to the HTML destination's file set (HTMLSET: body, contents,
// pages, frame, style-sheet and code files): 10,000 and 100,000 rows of 10 columns, each run
// kelhost in a process of its own reading a job file that lists every row, so that its time
// and peak resident size are its own. The target is under 0.1 s of processor time for 10,000
// rows (the wall time of a shared machine says more about its load than about the run); the
// peak at 100,000 rows must stay within the smaller of 20% and 8 MiB of the peak at 10,000.
// Exit status: 0 when both hold, 1 when one does not, 2 when a run failed or lost rows.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/bench_table.h"
#include "bench/child_run.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr size_t row_counts[] = {10'000, 100'000};
constexpr size_t columns = 10;
constexpr double target_seconds = 0.1;
constexpr double growth_allowed = 0.20;
constexpr long growth_allowed_kib = 8 * 1024;

// The job: one procedure, one table of ten columns (texts and numbers), the whole file set.
json make_job() {
  json table = {{"kind", "table"}, {"name", "Long"}, {"columns", json::array()}};
  for (size_t c = 0; c < columns; ++c) {
    json column = {{"header", "C" + std::to_string(c + 1)}};
    if (c % 2) column["type"] = "numeric", column["format"] = "10.2";
    table["columns"].push_back(column);
  }
  table["rows"] = json::array();
  return {{"options", {{"GENERIC", true}}},
          {"destinations",
           {{{"name", "HTMLSET"}, {"file", "body.html"}, {"contents", "contents.html"},
             {"pages", "pages.html"}, {"frame", "frame.html"}, {"stylesheet", "style.css"},
             {"code", "code.js"}}}},
          {"procedures", {{{"name", "PRINT"}, {"output", {table}}}}}};
}

// Row i: texts in the even columns, numbers in the odd ones.
void make_row(size_t i, json& row) {
  row.clear();
  for (size_t c = 0; c < columns; ++c) {
    if (c % 2)
      row.push_back(static_cast<double>(i * 7 + c) / 4);
    else
      row.push_back("r" + std::to_string(i) + "c" + std::to_string(c));
  }
}

bool write_job_file(const fs::path& path, size_t rows) { return bench::write_job_file(path, make_job(), rows, make_row); }

struct Run {
  bool ok = false;
  double wall = 0, cpu = 0;
  long peak_kib = 0;
  uintmax_t bytes = 0;
};

Run run_kelhost(const fs::path& job, const fs::path& out, const fs::path& log) {
  // kelhost's notes and messages both go to the log.
  const bench::ChildRun child =
      bench::run_child({KEL_BENCH_KELHOST, job.string(), "-o", out.string()}, log, log);
  Run run;
  run.ok = child.exited_ok;
  run.wall = child.wall;
  run.cpu = child.cpu;
  run.peak_kib = child.peak_kib;
  std::error_code ec;
  run.bytes = fs::file_size(out / "body.html", ec);
  if (ec) run.ok = false;
  return run;
}

}  // namespace

int main() {
  bench::start_launcher();
  std::error_code ec;
  const fs::path root = fs::temp_directory_path() / ("htmlset_bench_" + std::to_string(getpid()));
  fs::create_directories(root, ec);
  std::vector<Run> runs;
  std::printf("A table of %zu columns through kelhost to the HTML file set (HTMLSET):\n", columns);
  for (size_t rows : row_counts) {
    const fs::path job = root / ("job-" + std::to_string(rows) + ".json");
    const fs::path out = root / ("out-" + std::to_string(rows));
    const fs::path log = root / ("log-" + std::to_string(rows) + ".txt");
    fs::create_directories(out, ec);
    if (!write_job_file(job, rows)) {
      std::printf("%7zu rows: the job file cannot be written\n", rows);
      return 2;
    }
    const Run r = run_kelhost(job, out, log);
    if (!r.ok) {
      std::printf("%7zu rows: FAILED; its log:\n", rows);
      std::ifstream in(log);
      std::string line;
      while (std::getline(in, line)) std::printf("  %s\n", line.c_str());
      return 2;
    }
    std::printf("%7zu rows: wall %7.3f s  cpu %7.3f s  %9.0f rows/s  peak %6.1f MiB  body %6.1f MiB\n",
                rows, r.wall, r.cpu, rows / r.wall, r.peak_kib / 1024.0, r.bytes / 1048576.0);
    runs.push_back(r);
  }
  fs::remove_all(root, ec);
  const double ratio = static_cast<double>(row_counts[1]) / row_counts[0];
  if (runs[1].bytes < 0.9 * ratio * runs[0].bytes) {
    std::printf("the %zu-row body is not %.0f times the %zu-row one: rows went missing\n",
                row_counts[1], ratio, row_counts[0]);
    return 2;
  }
  const long grown = runs[1].peak_kib - runs[0].peak_kib;
  const long allowed = std::min(static_cast<long>(runs[0].peak_kib * growth_allowed), growth_allowed_kib);
  const bool flat = grown <= allowed;
  const bool fast = runs[0].cpu < target_seconds;
  std::printf("peak grows by %+.1f MiB from %zu to %zu rows (allowed %.1f MiB): %s\n",
              grown / 1024.0, row_counts[0], row_counts[1], allowed / 1024.0,
              flat ? "flat" : "ROWS ARE HELD");
  std::printf("%zu rows in %.3f s of processor time (target %.1f s): %s\n", row_counts[0],
              runs[0].cpu, target_seconds, fast ? "met" : "MISSED");
  return flat && fast ? 0 : 1;
}
