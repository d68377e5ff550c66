// What a short job costs: the generated table of 10 rows (bench/bench_table.h) through kelhost
// to each destination, each run kelhost in a process of its own, run many times. A line per
// destination gives the median processor time (user and system) of its runs, the least and
// the most, and the peak resident size; each median must stay under 0.05 s.
//
// Every output is checked after the timed runs: PS, PRINTER, PDF, PCL, RTF and HTMLSET are
// read back by their consumers (bench/read_back.py), HTML, CSV and tagsets.xml must hold each
// row's name, and DS's data set must hold the 10 rows (sqlite3): a run that failed fast is
// not a fast run.
//
//   startup_bench [--repeat R] [--rows N] [--dest D,D..] [--keep DIR]
//
// Exit status: 0 when every destination kept to the target, 1 when one did not, 2 when a run
// failed or its output was not whole.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/bench_table.h"
#include "bench/child_run.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr double target_seconds = 0.05;
constexpr const char* escaped = "a<b> & {c} \\ (d) % \"e\"";

enum class Check { reader, names, data_set };

struct Destination {
  const char* name;
  const char* file;  // the output the check reads (DS: the database)
  Check check;
  const char* reader;  // read_back.py's DEST
};
constexpr Destination destinations[] = {
    {"PS", "table.ps", Check::reader, "PS"},          {"PRINTER", "table.ps", Check::reader, "PS"},
    {"PDF", "table.pdf", Check::reader, "PDF"},       {"PCL", "table.pcl", Check::reader, "PCL"},
    {"RTF", "table.rtf", Check::reader, "RTF"},       {"HTMLSET", "body.html", Check::reader, "HTMLSET"},
    {"HTML", "table.html", Check::names, nullptr},    {"CSV", "table.csv", Check::names, nullptr},
    {"tagsets.xml", "table.xml", Check::names, nullptr}, {"DS", "bench.db", Check::data_set, nullptr},
};

json make_job(const Destination& d) {
  json table = bench::table_job("Rows");
  table["rows"] = json::array();
  json destination = {{"name", d.name}};
  json job = {{"options", {{"GENERIC", true}}},
              {"titles", {"Start-up benchmark"}},
              {"procedures", {{{"name", "BENCH"}, {"output", {table}}}}}};
  if (d.check == Check::data_set) {
    job["libraries"] = {{"BENCH", d.file}};  // under the output directory
    destination["requests"] = {{{"select", {"Rows"}}, {"library", "BENCH"}, {"member", "rows"}}};
  } else {
    destination["file"] = d.file;
  }
  job["destinations"] = {destination};
  return job;
}

// What the check found: empty when the output is whole.
std::string check_output(const Destination& d, const fs::path& file, size_t rows) {
  if (d.check == Check::reader) {
    const bench::ChildRun check = bench::run_child(
        {"python3", KEL_BENCH_SOURCE "/read_back.py", d.reader, file.string(), std::to_string(rows), escaped}, {});
    return check.exited_ok ? std::string() : "read back: " + check.output.substr(0, check.output.find('\n'));
  }
  if (d.check == Check::data_set) {
    const bench::ChildRun count = bench::run_child({"sqlite3", file.string(), "select count(*) from \"rows\";"}, {});
    const std::string wanted = std::to_string(rows) + "\n";
    return count.exited_ok && count.output == wanted ? std::string() : "the data set holds " + count.output;
  }
  std::ifstream in(file, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (size_t i = 0; i < rows; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "Name %06zu", i);
    if (text.find(name) == std::string::npos) return std::string("no ") + name + " in " + file.string();
  }
  return {};
}

struct Options {
  int repeat = 21;
  size_t rows = 10;
  std::vector<std::string> destinations;
  fs::path keep;
};

bool parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (i + 1 >= argc) return false;
    if (a == "--repeat") {
      o.repeat = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--rows") {
      o.rows = std::strtoul(argv[++i], nullptr, 10);
    } else if (a == "--dest") {
      o.destinations = bench::split_list(argv[++i]);
    } else if (a == "--keep") {
      o.keep = argv[++i];
    } else {
      return false;
    }
  }
  return o.rows > 0;
}

// 0 within the target, 1 over it, 2 failed.
int run(const Destination& d, const Options& o, const fs::path& root) {
  const fs::path dir = root / d.name;
  const fs::path job = dir / "job.json";
  std::error_code ec;
  fs::create_directories(dir, ec);
  std::vector<double> times;
  long peak_kib = 0;
  fs::path out;
  for (int n = 0; n < o.repeat; ++n) {
    // A fresh output directory each run: a data set or a graph file already there would
    // change what the run does.
    out = dir / ("out" + std::to_string(n % 2));
    fs::remove_all(out, ec);
    fs::create_directories(out, ec);
    if (!bench::write_job_file(job, make_job(d), o.rows,
                               [](size_t i, json& row) { bench::make_row(i, row, escaped); })) {
      std::printf("%-12s the job file cannot be written\n", d.name);
      return 2;
    }
    const bench::ChildRun r = bench::run_child({KEL_BENCH_KELHOST, job.string(), "-o", out.string()},
                                               (dir / "log.txt").string(), (dir / "log.txt").string());
    if (!r.exited_ok) {
      std::printf("%-12s FAILED (see %s)\n", d.name, (dir / "log.txt").string().c_str());
      return 2;
    }
    times.push_back(r.cpu);
    peak_kib = std::max(peak_kib, r.peak_kib);
  }
  std::sort(times.begin(), times.end());
  const double median = times[times.size() / 2];
  const std::string problem = check_output(d, out / d.file, o.rows);
  std::printf("%-12s %3zu rows  cpu median %6.3f s  (least %.3f, most %.3f)  peak %5.1f MiB  %s%s\n", d.name, o.rows,
              median, times.front(), times.back(), peak_kib / 1024.0,
              problem.empty() ? "whole" : problem.c_str(), median < target_seconds ? "" : "  OVER THE TARGET");
  std::fflush(stdout);
  if (!problem.empty()) return 2;
  return median < target_seconds ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  bench::start_launcher();
  Options o;
  if (!parse(argc, argv, o)) {
    std::fprintf(stderr, "usage: startup_bench [--repeat R] [--rows N] [--dest D,D..] [--keep DIR]\n");
    return 2;
  }
  const fs::path root = o.keep.empty() ? fs::temp_directory_path() / ("startup_bench_" + std::to_string(getpid())) : o.keep;
  std::error_code ec;
  fs::create_directories(root, ec);
  std::printf("A %zu-row table through kelhost, %d runs a destination, each a process of its own (cpu: user and "
              "system time; target: a median under %.2f s):\n",
              o.rows, o.repeat, target_seconds);
  int worst = 0;
  for (const Destination& d : destinations) {
    if (!o.destinations.empty() && std::find(o.destinations.begin(), o.destinations.end(), d.name) == o.destinations.end())
      continue;
    worst = std::max(worst, run(d, o, root));
  }
  if (o.keep.empty()) fs::remove_all(root, ec);
  return worst;
}
