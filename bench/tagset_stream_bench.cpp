// Streaming a long table through the tagset destination: 10,000 and 100,000 rows of 10
// columns, each run in a child process of its own so that its peak resident size is its own.
// First through HTML and CSV from a source that makes rows as the run asks for them; then
// through HTML, CSV, tagsets.xml, tagsets.latex, PS and PDF by kelhost itself, reading a job
// file that lists every row (the printed ones report their pages too). Either way the table
// is streamed, so the peak must not grow with the rows.
#include <unistd.h>

#include <algorithm>
#include <chrono>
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
#include "kernel/job/job.h"
#include "kernel/job/job_run.h"
#include "kernel/graphics/graphics.h"
#include "bench/bench_table.h"
#include "kernel/core/kernel.h"
#include "kernel/tagsets/tagset_store.h"
#include "kernel/objects/templates.h"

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

// The destinations kelhost runs from a job file: name as the job gives it, and its file.
struct JobDestination {
  const char* name;
  const char* file;
};
constexpr JobDestination job_destinations[] = {
    {"HTML", "job.html"},
    {"CSV", "job.csv"},
    {"tagsets.xml", "job.xml"},
    {"tagsets.latex", "job.tex"},
    {"PS", "job.ps"},
    {"PDF", "job.pdf"},
};
// What each may take for 10,000 rows, in seconds of processor time (printed pages: groff
// with tbl takes 0.99 s for the same table on this machine; ReportLab, a Python PDF
// library, 4.85 s for it as PDF).
constexpr double job_budget[] = {0.10, 0.10, 0.12, 0.12, 0.50, 0.25};
// And the most any job run may hold at its peak.
constexpr long job_peak_allowed_kib = 30 * 1024;
// A timed run (the first row count) is made this many times, and the least processor time
// is the one judged: on a shared machine one run may take half again as long as the next.
constexpr int timed_runs = 5;

// The 100,000-row peak may exceed the 10,000-row one by the smaller of these before the
// table counts as held rather than streamed: a few dozen bytes kept per row already pass it.
constexpr double growth_allowed = 0.20;
constexpr long growth_allowed_kib = 8 * 1024;

using bench::columns;

// The job: a title and the benchmark table, through one destination (with a
// tagset of its own when tagset is not null).
json make_job(const char* name, const char* file, const char* tagset) {
  json table = bench::table_job("Stream");
  json destination = {{"name", name}, {"file", file}};
  if (tagset) destination["tagset"] = tagset;
  return {{"options", {{"GENERIC", true}}},
          {"titles", {"Streaming benchmark"}},
          {"destinations", {destination}},
          {"procedures", {{{"name", "BENCH"}, {"output", {table}}}}}};
}

// Row i, made on demand, its every 89th note with characters this destination escapes.
void make_row(size_t i, json& row) { bench::make_row(i, row, "a<b & \"c\""); }

// The child's part: one destination, one row count. Prints "result ROWS SECONDS BYTES TAGSET".
int run_child(const BenchDestination& d, size_t rows, const std::string& out_dir) {
  kernel::Kernel kernel;
  const json plain_job = make_job(d.name, d.file, nullptr);
  kernel::JobError error;
  if (!kernel::apply_job(kernel, plain_job, "bench", &error)) {
    std::fprintf(stderr, "%s\n", error.text().c_str());
    return 2;
  }
  kernel::TagsetStore& store = kernel.templates().tagsets();
  const bool stand_in = !store.compiled(d.tagset);
  if (stand_in && host::failed(store.compile_file(KEL_BENCH_TAGSETS))) return 2;
  const json job = make_job(d.name, d.file, stand_in ? d.stand_in : nullptr);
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
  double seconds = 0;      // wall time
  double cpu_seconds = 0;  // user and system time: what an idle machine would take
  uintmax_t bytes = 0;
  long peak_kib = 0;
  std::string tagset;
};

using bench::ChildRun;

RunResult run_fresh(const char* self, size_t destination, size_t rows, const fs::path& out) {
  RunResult result;
  const ChildRun run = bench::run_child(
      {self, "--run", std::to_string(destination), std::to_string(rows), out.string()},
      out / "log.txt");
  result.peak_kib = run.peak_kib;
  result.cpu_seconds = run.cpu;
  const std::string& output = run.output;
  const size_t at = output.rfind("result ");
  if (!run.exited_ok || at == std::string::npos) return result;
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

void print_run(const char* name, size_t rows, const RunResult& r, const char* note) {
  std::printf("%-13s %7zu rows: %6.2f us/row  %9.0f rows/s  cpu %7.3f s  wall %7.3f s  "
              "peak %6.1f MiB  output %6.1f MiB%s\n",
              name, rows, r.cpu_seconds / rows * 1e6, rows / r.cpu_seconds, r.cpu_seconds,
              r.seconds, r.peak_kib / 1024.0, r.bytes / 1048576.0, note);
}

// A fast, flat run that wrote a fraction of its rows would prove nothing: false when the
// large run's file is not about as many times longer as it has rows. Else reports whether the
// peak grew with the rows, and clears flat when it did.
bool grew_as_it_should(const char* name, const RunResult& small_run, const RunResult& large_run,
                       bool& flat) {
  const double row_ratio = static_cast<double>(row_counts[1]) / row_counts[0];
  if (large_run.bytes < 0.9 * row_ratio * small_run.bytes) {
    std::printf("%-13s the %zu-row file is not %.0f times the %zu-row one: rows went missing\n",
                name, row_counts[1], row_ratio, row_counts[0]);
    return false;
  }
  const long small = small_run.peak_kib, large = large_run.peak_kib;
  const long allowed = std::min(static_cast<long>(small * growth_allowed), growth_allowed_kib);
  const bool held = large - small > allowed;
  std::printf("%-13s peak grows by %+.1f MiB from %zu to %zu rows (allowed %.1f MiB): %s\n", name,
              (large - small) / 1024.0, row_counts[0], row_counts[1], allowed / 1024.0,
              held ? "ROWS ARE HELD" : "streamed");
  flat = flat && !held;
  return true;
}

// The synthetic source's runs; false when a run failed or its rows went missing, and flat
// false when memory grew with the rows.
bool run_synthetic(const char* self, const fs::path& root, bool& flat) {
  std::error_code ec;
  bool all_ran = true;
  std::printf("Rows made as the run asks for them, through the kernel's job run (times are "
              "processor time of the whole process; wall the run's own):\n");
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
        print_run(destinations[d].name, rows, r, ("  (" + r.tagset + ")").c_str());
      }
      results.push_back(r);
      fs::remove_all(out, ec);
    }
    if (!results.front().ok || !results.back().ok) continue;
    if (!grew_as_it_should(destinations[d].name, results.front(), results.back(), flat))
      all_ran = false;
  }
  return all_ran;
}

// Writes the job file of a table of rows through one destination.
bool write_job_file(const fs::path& path, const JobDestination& d, size_t rows) {
  json job = make_job(d.name, d.file, nullptr);
  job["procedures"][0]["output"][0]["rows"] = json::array();
  return bench::write_job_file(path, job, rows, make_row);
}

// The pages of a printed file: PostScript's %%Pages comment, or a PDF's page objects
// (written uncompressed at the close); 0 for other files.
long printed_pages(const fs::path& path) {
  const bool ps = path.extension() == ".ps";
  if (!ps && path.extension() != ".pdf") return 0;
  std::ifstream in(path, std::ios::binary);
  // PostScript gives its count in the trailer: only the file's end is read.
  std::error_code ec;
  const uintmax_t size = fs::file_size(path, ec);
  if (ps && !ec && size > 65536) in.seekg(static_cast<std::streamoff>(size - 65536));
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (ps) {
    const size_t at = text.rfind("%%Pages: ");
    return at == std::string::npos ? 0 : std::strtol(text.c_str() + at + 9, nullptr, 10);
  }
  long pages = 0;
  for (size_t at = 0; (at = text.find("/Type /Page\r", at)) != std::string::npos; ++at) ++pages;
  return pages;
}

// kelhost's own runs of job files; false when a run failed or its rows went missing, flat
// false when memory grew with the rows or passed the ceiling, fast false when a 10,000-row run
// took longer than its budget.
bool run_job_files(const fs::path& root, bool& flat, bool& fast) {
  std::error_code ec;
  bool all_ran = true;
  std::printf("\nkelhost reading a job file that lists every row (times are processor time; a "
              "%zu-row run is made %d times and its least time shown):\n",
              row_counts[0], timed_runs);
  for (size_t d = 0; d < std::size(job_destinations); ++d) {
    const JobDestination& destination = job_destinations[d];
    std::vector<RunResult> results;
    for (size_t rows : row_counts) {
      const fs::path out = root / ("job-" + std::to_string(d) + "-" + std::to_string(rows));
      fs::create_directories(out, ec);
      const fs::path job = out / "job.json";
      RunResult r;
      double slowest = 0;
      const int runs = rows == row_counts[0] ? timed_runs : 1;
      if (write_job_file(job, destination, rows)) {
        r.ok = true;
        for (int i = 0; i < runs && r.ok; ++i) {
          const ChildRun run = bench::run_child(
              {KEL_BENCH_KELHOST, job.string(), "-o", out.string()}, out / "log.txt");
          r.ok = run.exited_ok;
          if (i == 0 || run.cpu < r.cpu_seconds) {
            r.seconds = run.wall;
            r.cpu_seconds = run.cpu;
          }
          slowest = std::max(slowest, run.cpu);
          r.peak_kib = std::max(r.peak_kib, run.peak_kib);
        }
        r.bytes = fs::file_size(out / destination.file, ec);
        if (ec) r.ok = false;
      }
      if (!r.ok) {
        std::printf("%-13s %7zu rows: FAILED; its log:\n", destination.name, rows);
        std::ifstream log(out / "log.txt");
        std::cout << log.rdbuf() << std::flush;
        all_ran = false;
      } else {
        const bool over = rows == row_counts[0] && r.cpu_seconds > job_budget[d];
        char note[128] = "";
        const long pages = printed_pages(out / destination.file);
        int n = pages ? std::snprintf(note, sizeof note, "  %ld pages", pages) : 0;
        if (runs > 1)
          n += std::snprintf(note + n, sizeof note - n, "  least of %d runs (most %.3f s)", runs,
                             slowest);
        if (over) std::snprintf(note + n, sizeof note - n, "  OVER its %.2f s", job_budget[d]);
        print_run(destination.name, rows, r, note);
        fast = fast && !over;
        if (r.peak_kib > job_peak_allowed_kib) {
          std::printf("%-13s peak passes %ld MiB\n", destination.name, job_peak_allowed_kib / 1024);
          flat = false;
        }
      }
      results.push_back(r);
      fs::remove_all(out, ec);
    }
    if (!results.front().ok || !results.back().ok) continue;
    if (!grew_as_it_should(destination.name, results.front(), results.back(), flat))
      all_ran = false;
  }
  return all_ran;
}

// pandoc, where installed, on the same table (read as CSV) for comparison.
void run_pandoc(const fs::path& root) {
  if (std::system("command -v pandoc >/dev/null 2>&1") != 0) {
    std::printf("\npandoc is not installed: no comparison\n");
    return;
  }
  std::error_code ec;
  const size_t rows = row_counts[0];
  const fs::path out = root / "pandoc";
  fs::create_directories(out, ec);
  const fs::path csv = out / "table.csv";
  if (!bench::write_csv_file(csv, rows, make_row)) return;
  std::printf("\npandoc reading the same table as CSV:\n");
  for (const char* to : {"html", "latex"}) {
    const fs::path result = out / (std::string("table.") + to);
    const ChildRun run = bench::run_child(
        {"pandoc", "-f", "csv", "-t", to, "-o", result.string(), csv.string()}, out / "log.txt");
    RunResult r;
    r.seconds = run.wall;
    r.cpu_seconds = run.cpu;
    r.peak_kib = run.peak_kib;
    r.bytes = fs::file_size(result, ec);
    if (!run.exited_ok || ec) {
      std::printf("pandoc %-6s %7zu rows: FAILED\n", to, rows);
      continue;
    }
    print_run((std::string("pandoc ") + to).c_str(), rows, r, "");
  }
  fs::remove_all(out, ec);
}

int run_all(const char* self) {
  std::error_code ec;
  const fs::path root = fs::temp_directory_path(ec) / ("kel-stream-bench-" + std::to_string(getpid()));
  bool flat = true, fast = true;
  bool all_ran = run_synthetic(self, root, flat);
  all_ran = run_job_files(root, flat, fast) && all_ran;
  run_pandoc(root);
  fs::remove_all(root, ec);
  if (!all_ran) {
    std::printf("verdict: a run failed or lost rows\n");
    return 2;
  }
  std::printf("verdict: %s; %s\n",
              flat ? "memory flat, the tables are streamed" : "memory grows with the rows",
              fast ? "every job run within its time" : "a job run is over its time");
  return flat && fast ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && !std::strcmp(argv[1], "--run")) {
    const size_t d = std::strtoul(argv[2], nullptr, 10);
    if (d >= std::size(destinations)) return 2;
    return run_child(destinations[d], std::strtoul(argv[3], nullptr, 10), argv[4]);
  }
  // The job file of one kelhost run, kept for profiling kelhost on its own.
  if (argc == 5 && !std::strcmp(argv[1], "--write-job")) {
    const size_t d = std::strtoul(argv[2], nullptr, 10);
    if (d >= std::size(job_destinations)) return 2;
    return write_job_file(argv[4], job_destinations[d], std::strtoul(argv[3], nullptr, 10)) ? 0 : 2;
  }
  if (argc != 1) {
    std::fprintf(stderr,
                 "usage: %s\n  Streams 10,000 and 100,000 rows through HTML and CSV, then has "
                 "kelhost run them from job files\n  through HTML, CSV, tagsets.xml and "
                 "tagsets.latex; checks that peak memory stays flat\n  and that each job run "
                 "keeps within its time.\n", argv[0]);
    return 2;
  }
  bench::start_launcher();
  // The children are this program again; /proc/self/exe finds it whatever argv[0] says.
  return run_all("/proc/self/exe");
}
