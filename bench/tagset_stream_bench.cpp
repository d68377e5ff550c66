// Streaming a long table through the tagset destination: 10,000 and 100,000 rows of 10
// columns through HTML and CSV, each run in a child process of its own so that its peak
// resident size is its own. The table is streamed, so the peak must not grow with the rows.
#include <sys/resource.h>
#include <sys/wait.h>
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

#include "kernel/job.h"
#include "kernel/job_run.h"
#include "kernel/graphics.h"
#include "kernel/kernel.h"
#include "kernel/tagset_store.h"
#include "kernel/templates.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

struct BenchDestination {
  const char* name;      // as a job names it
  const char* tagset;    // the shipped tagset it runs
  const char* stand_in;  // this benchmark's own, for when that one is not shipped
  const char* file;
};
constexpr BenchDestination destinations[] = {
    {"HTML", "Htmlcss", "Tagsets.BenchHtml", "stream.html"},
    {"CSV", "tagsets.csv", "Tagsets.BenchCsv", "stream.csv"},
};
constexpr size_t row_counts[] = {10'000, 100'000};

// The 100,000-row peak may exceed the 10,000-row one by the smaller of these before the
// table counts as held rather than streamed: a few dozen bytes kept per row already pass it.
constexpr double growth_allowed = 0.20;
constexpr long growth_allowed_kib = 8 * 1024;

struct Column {
  const char* header;
  const char* type;
  const char* format;  // "" for none
};
constexpr Column columns[] = {
    {"Id", "numeric", "8"},           {"Name", "character", ""},
    {"Region", "character", ""},      {"Code", "character", ""},
    {"Note", "character", ""},        {"Height", "numeric", "6.1"},
    {"Weight", "numeric", "7.2"},     {"Ratio", "numeric", "8.4"},
    {"Count", "numeric", ""},         {"Score", "numeric", "5.1"},
};
constexpr const char* regions[] = {"North", "South", "East", "West", "Centre"};

json make_job(const BenchDestination& d, bool stand_in) {
  json table = {{"kind", "table"}, {"name", "Stream"}, {"columns", json::array()}};
  for (const Column& c : columns) {
    json column = {{"header", c.header}, {"type", c.type}};
    if (*c.format) column["format"] = c.format;
    table["columns"].push_back(column);
  }
  json destination = {{"name", d.name}, {"file", d.file}};
  if (stand_in) destination["tagset"] = d.stand_in;
  return {{"options", {{"GENERIC", true}}},
          {"titles", {"Streaming benchmark"}},
          {"destinations", {destination}},
          {"procedures", {{{"name", "BENCH"}, {"output", {table}}}}}};
}

// Row i, made on demand; every 97th row has missing values and every 89th a text with
// characters the markup must replace, so the run takes the paths real tables take.
void make_row(size_t i, json& row) {
  char name[32], code[16];
  std::snprintf(name, sizeof name, "Name %06zu", i);
  std::snprintf(code, sizeof code, "C%04zu", i % 10'000);
  const bool missing = i % 97 == 0;
  row = json::array({static_cast<double>(i), name, regions[i % 5], code,
                     i % 89 == 0 ? "a<b & \"c\"" : "plain text",
                     missing ? json() : json(150.0 + static_cast<double>(i % 400) / 10),
                     missing ? json() : json(40.0 + static_cast<double>(i % 9000) / 100),
                     static_cast<double>(i % 1000) / 997, static_cast<double>(i % 50),
                     static_cast<double>(i % 1000) / 10});
}

// The child's part: one destination, one row count. Prints "result ROWS SECONDS BYTES TAGSET".
int run_child(const BenchDestination& d, size_t rows, const std::string& out_dir) {
  kernel::Kernel kernel;
  const json plain_job = make_job(d, false);
  kernel::JobError error;
  if (!kernel::apply_job(kernel, plain_job, "bench", &error)) {
    std::fprintf(stderr, "%s\n", error.text().c_str());
    return 2;
  }
  kernel::TagsetStore& store = kernel.templates().tagsets();
  const bool stand_in = !store.compiled(d.tagset);
  if (stand_in && host::failed(store.compile_file(KEL_BENCH_TAGSETS))) return 2;
  const json job = make_job(d, stand_in);
  kernel.graphics().open_devices();

  const auto start = std::chrono::steady_clock::now();
  const int status = kernel::run_job(kernel, job, out_dir, [rows](size_t index, json& row) {
    if (index >= rows) return false;
    make_row(index, row);
    return true;
  });
  const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
  if (status != 0) return status;
  std::error_code ec;
  const uintmax_t bytes = fs::file_size(fs::path(out_dir) / d.file, ec);
  std::printf("result %zu %.6f %ju %s\n", rows, seconds.count(), ec ? uintmax_t{0} : bytes,
              stand_in ? d.stand_in : d.tagset);
  return 0;
}

struct RunResult {
  bool ok = false;
  double seconds = 0;
  uintmax_t bytes = 0;
  long peak_kib = 0;
  std::string tagset;
};

// A fresh process per run: the child's rusage at its end is that run's peak alone.
RunResult run_fresh(const char* self, size_t destination, size_t rows, const fs::path& out) {
  RunResult result;
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return result;
  const pid_t child = fork();
  if (child < 0) return result;
  if (child == 0) {
    dup2(pipe_ends[1], STDOUT_FILENO);
    // The destination's notes would drown the report; they are shown when the run fails.
    if (FILE* log = std::fopen((out / "log.txt").c_str(), "w")) dup2(fileno(log), STDERR_FILENO);
    close(pipe_ends[0]);
    close(pipe_ends[1]);
    const std::string d = std::to_string(destination), n = std::to_string(rows);
    execl(self, self, "--run", d.c_str(), n.c_str(), out.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(pipe_ends[1]);
  std::string output;
  char buffer[4096];
  for (ssize_t got; (got = read(pipe_ends[0], buffer, sizeof buffer)) > 0;)
    output.append(buffer, static_cast<size_t>(got));
  close(pipe_ends[0]);
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child) return result;
  result.peak_kib = usage.ru_maxrss;
  const size_t at = output.rfind("result ");
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || at == std::string::npos) return result;
  size_t counted = 0;
  char tagset[128] = {};
  if (std::sscanf(output.c_str() + at, "result %zu %lf %ju %127s", &counted, &result.seconds,
                  &result.bytes, tagset) != 4 ||
      counted != rows)
    return result;
  result.tagset = tagset;
  result.ok = true;
  return result;
}

int run_all(const char* self) {
  std::error_code ec;
  const fs::path root = fs::temp_directory_path(ec) / ("kel-stream-bench-" + std::to_string(getpid()));
  bool flat = true, all_ran = true;
  for (size_t d = 0; d < std::size(destinations); ++d) {
    std::vector<RunResult> results;
    for (size_t rows : row_counts) {
      const fs::path out = root / (std::string(destinations[d].name) + "-" + std::to_string(rows));
      fs::create_directories(out, ec);
      RunResult r = run_fresh(self, d, rows, out);
      if (!r.ok) {
        std::printf("%-5s %7zu rows: FAILED (peak %.1f MiB); its log:\n", destinations[d].name,
                    rows, r.peak_kib / 1024.0);
        std::ifstream log(out / "log.txt");
        std::cout << log.rdbuf() << std::flush;
        all_ran = false;
      } else {
        std::printf("%-5s %7zu rows: %10.0f rows/s  %7.3f s  peak %7.1f MiB  output %8.1f MiB  (%s)\n",
                    destinations[d].name, rows, rows / r.seconds, r.seconds, r.peak_kib / 1024.0,
                    r.bytes / 1048576.0, r.tagset.c_str());
      }
      results.push_back(r);
      fs::remove_all(out, ec);
    }
    if (!results.front().ok || !results.back().ok) continue;
    // A fast, flat run that wrote a fraction of its rows would prove nothing.
    const double row_ratio = static_cast<double>(row_counts[1]) / row_counts[0];
    if (results.back().bytes < 0.9 * row_ratio * results.front().bytes) {
      std::printf("%-5s the %zu-row file is not %.0f times the %zu-row one: rows went missing\n",
                  destinations[d].name, row_counts[1], row_ratio, row_counts[0]);
      all_ran = false;
      continue;
    }
    const long small = results.front().peak_kib, large = results.back().peak_kib;
    const long allowed =
        std::min(static_cast<long>(small * growth_allowed), growth_allowed_kib);
    const bool held = large - small > allowed;
    std::printf("%-5s peak grows by %+.1f MiB from %zu to %zu rows (allowed %.1f MiB): %s\n",
                destinations[d].name, (large - small) / 1024.0, row_counts[0], row_counts[1],
                allowed / 1024.0, held ? "ROWS ARE HELD" : "streamed");
    flat = flat && !held;
  }
  fs::remove_all(root, ec);
  if (!all_ran) {
    std::printf("verdict: a run failed or lost rows\n");
    return 2;
  }
  std::printf("verdict: %s\n", flat ? "memory flat, the tables are streamed"
                                    : "memory grows with the rows");
  return flat ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && !std::strcmp(argv[1], "--run")) {
    const size_t d = std::strtoul(argv[2], nullptr, 10);
    if (d >= std::size(destinations)) return 2;
    return run_child(destinations[d], std::strtoul(argv[3], nullptr, 10), argv[4]);
  }
  if (argc != 1) {
    std::fprintf(stderr, "usage: %s\n  Streams 10,000 and 100,000 rows through HTML and CSV and "
                         "checks that peak memory stays flat.\n", argv[0]);
    return 2;
  }
  // The children are this program again; /proc/self/exe finds it whatever argv[0] says.
  return run_all("/proc/self/exe");
}
