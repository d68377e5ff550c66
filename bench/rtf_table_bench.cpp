// A long table through the RTF destination by the kernel's job run: 10,000 rows of 10
// columns, timed, then 100,000 rows in two shapes for their peak memory. An RTF table is
// held, rows and cells, until its end (it is written whole, panel by panel), but nothing
// written is held: as 100 tables of 1,000 rows the peak stays flat, and as one table of
// 100,000 rows it grows by the bytes a held row costs. Each run is a process of its own, so
// that its peak resident size is its own. Rows are made as the run asks for them.
//
//   rtf_table_bench                         every run; status 0, 1 (over the time target or
//                                           memory grows with the tables), 2 (a run failed)
//   rtf_table_bench --rows N [--tables T] [--out FILE]   one run of T tables of N rows each
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/child_run.h"
#include "bench/bench_table.h"
#include "kernel/core/kernel.h"
#include "kernel/graphics/graphics.h"
#include "kernel/job/job.h"
#include "kernel/job/job_run.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Seconds of processor time 10,000 rows may take (pandoc takes 6.3 s for the same table,
// from CSV to RTF, on this machine).
constexpr double time_target = 0.2;
// The 100-table peak may exceed the 10-table one by the smaller of these.
constexpr double growth_allowed = 0.20;
constexpr long growth_allowed_kib = 8 * 1024;

json make_job(size_t tables, const std::string& file) {
  json table = bench::table_job("Rows");
  json output = json::array();
  for (size_t t = 0; t < tables; ++t) output.push_back(table);
  return {{"options", {{"GENERIC", true}}},
          {"titles", {"RTF table benchmark"}},
          {"destinations", {{{"name", "RTF"}, {"file", file}}}},
          {"procedures", {{{"name", "BENCH"}, {"output", output}}}}};
}

// Row i, made on demand, its every 89th note with characters this destination escapes.
void make_row(size_t i, json& row) { bench::make_row(i, row, "a{b} \\ c"); }

// The child: prints "result SECONDS BYTES".
int run_child(size_t rows, size_t tables, const fs::path& file) {
  kernel::Kernel kernel;
  const json job = make_job(tables, file.filename().string());
  kernel::JobError error;
  if (!kernel::apply_job(kernel, job, "bench", &error)) {
    std::fprintf(stderr, "%s\n", error.text().c_str());
    return 2;
  }
  kernel.graphics().open_devices();
  const auto start = std::chrono::steady_clock::now();
  const int status = kernel::run_job(kernel, job, file.parent_path().string(),
                                     [rows](size_t index, json& row) {
                                       if (index >= rows) return false;
                                       make_row(index, row);
                                       return true;
                                     });
  const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
  if (status != 0) return status;
  std::error_code ec;
  const uintmax_t bytes = fs::file_size(file, ec);
  std::printf("result %.6f %ju\n", seconds.count(), ec ? uintmax_t{0} : bytes);
  return 0;
}

struct RunResult {
  bool ok = false;
  double seconds = 0;  // the run's own wall time
  double cpu = 0;      // the process's user and system time
  long peak_kib = 0;
  uintmax_t bytes = 0;
};

RunResult run_fresh(const char* self, size_t rows, size_t tables, const fs::path& out) {
  RunResult r;
  const bench::ChildRun child = bench::run_child(
      {self, "--child", std::to_string(rows), std::to_string(tables), out.string()},
      out.parent_path() / "log.txt");
  r.cpu = child.cpu;
  r.peak_kib = child.peak_kib;
  const std::string& output = child.output;
  const size_t at = output.rfind("result ");
  r.ok = child.exited_ok && at != std::string::npos &&
         std::sscanf(output.c_str() + at, "result %lf %ju", &r.seconds, &r.bytes) == 2;
  return r;
}

void print_run(const char* shape, size_t rows, size_t tables, const RunResult& r) {
  std::printf("%-22s %7zu rows in %3zu table%s: run %7.3f s  cpu %7.3f s  %9.0f rows/s  "
              "peak %7.1f MiB  file %6.1f MiB\n",
              shape, rows * tables, tables, tables == 1 ? " " : "s", r.seconds, r.cpu,
              static_cast<double>(rows * tables) / r.seconds, r.peak_kib / 1024.0,
              static_cast<double>(r.bytes) / 1048576.0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "--child") == 0)
    return run_child(std::stoul(argv[2]), std::stoul(argv[3]), argv[4]);
  bench::start_launcher();
  std::error_code ec;
  const fs::path root = fs::temp_directory_path() / ("rtf_table_bench." + std::to_string(getpid()));
  fs::create_directories(root, ec);
  const auto cleanup = [&] { fs::remove_all(root, ec); };

  // One run, as asked.
  if (argc >= 3 && std::strcmp(argv[1], "--rows") == 0) {
    size_t rows = std::stoul(argv[2]), tables = 1;
    fs::path out = root / "table.rtf";
    for (int i = 3; i + 1 < argc; i += 2) {
      if (std::strcmp(argv[i], "--tables") == 0) tables = std::stoul(argv[i + 1]);
      if (std::strcmp(argv[i], "--out") == 0) out = fs::absolute(argv[i + 1]);
    }
    const RunResult r = run_fresh(argv[0], rows, tables, out);
    if (!r.ok) {
      std::ifstream log(out.parent_path() / "log.txt");
      std::cout << "the run failed; its log:\n" << log.rdbuf();
      cleanup();
      return 2;
    }
    print_run("one run", rows, tables, r);
    cleanup();
    return 0;
  }

  struct Shape {
    const char* name;
    size_t rows, tables;
  };
  const Shape shapes[] = {
      {"timed", 10'000, 1},           {"one table (10,000)", 10'000, 1},
      {"one table (100,000)", 100'000, 1}, {"10 tables of 1,000", 1'000, 10},
      {"100 tables of 1,000", 1'000, 100},
  };
  std::vector<RunResult> results;
  int status = 0;
  for (const Shape& s : shapes) {
    RunResult r = run_fresh(argv[0], s.rows, s.tables, root / "table.rtf");
    if (!r.ok) {
      std::ifstream log(root / "log.txt");
      std::cout << s.name << ": the run failed; its log:\n" << log.rdbuf();
      cleanup();
      return 2;
    }
    print_run(s.name, s.rows, s.tables, r);
    results.push_back(r);
  }
  const RunResult& timed = results[0];
  // Processor time: on a shared machine the wall time of one run varies threefold.
  std::printf("10,000 rows: %.3f s of processor time against a target of %.3f s: %s\n", timed.cpu,
              time_target, timed.cpu < time_target ? "met" : "MISSED");
  if (timed.cpu >= time_target) status = 1;
  const double held_per_row = (results[2].peak_kib - results[1].peak_kib) * 1024.0 / 90'000;
  std::printf("one table holds about %.0f bytes a row until its end\n", held_per_row);
  const long small = results[3].peak_kib, large = results[4].peak_kib;
  const long allowed = std::min(static_cast<long>(small * growth_allowed), growth_allowed_kib);
  const bool flat = large - small <= allowed;
  std::printf("100 tables against 10: the peak grows by %+.1f MiB (allowed %.1f MiB): %s\n",
              (large - small) / 1024.0, allowed / 1024.0,
              flat ? "flat, nothing written is held" : "MEMORY GROWS WITH THE TABLES");
  if (!flat) status = 1;
  if (results[4].bytes < 9 * results[3].bytes) {
    std::printf("the 100-table file is not ten times the 10-table one: rows went missing\n");
    status = 2;
  }
  cleanup();
  return status;
}
