// One generated table (bench/bench_table.h: 10 columns, every 97th row with missing values,
// every 89th with characters to escape) through kelhost to PS, PDF, PCL, RTF and the HTML
// file set (HTMLSET), at 1,000, 10,000 and 100,000 rows; each run is kelhost in a process of
// its own reading a job file that lists every row. A line per run gives its processor time
// (user and system), µs a row, rows a second, peak resident size and the bytes written.
//
// Every output is then read back whole by its consumer (bench/read_back.py: pdftotext,
// ps2pdf and pdftotext, the tests' PCL decoder, a text read-back of the RTF, an HTML parse),
// outside the timed run, and each cell of the table must be found: a run that failed fast is
// not a fast run.
//
// With --peers the same table, as the cells show it, is laid out by the programs a user would
// pick instead, where installed: groff with tbl to PostScript (-Tps) and to PCL (-Tlj4),
// pandoc from CSV to RTF, ReportLab to PDF; their outputs are read back the same way (groff's
// PCL with soft fonts is not, the decoder reads text only).
//
//   destinations_bench [--rows N,N..] [--dest D,D..] [--repeat R] [--peers] [--paired] [--keep DIR]
//
// --repeat R runs each kelhost run R times and shows the median processor time (the least and
// the most beside it). --paired (with --peers) then runs each destination and its peer in
// turn, R pairs, and shows the peer's time over kelhost's: of the two least times, and the
// median of the pairs' own ratios. A machine whose speed drifts from minute to minute moves
// both runs of a pair alike, where runs of one program first and the other's later need not.
// Exit status: 0 when every run ended well and read back whole, 2 when one did not.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// The note of every 89th row: each destination's own escapes are needed.
constexpr const char* escaped = "a<b> & {c} \\ (d) % \"e\"";

struct Destination {
  const char* name;
  const char* file;
};
constexpr Destination destinations[] = {
    {"PS", "table.ps"}, {"PDF", "table.pdf"}, {"PCL", "table.pcl"}, {"RTF", "table.rtf"}, {"HTMLSET", "body.html"},
};

struct Options {
  std::vector<size_t> rows{1'000, 10'000, 100'000};
  std::vector<std::string> destinations;
  int repeat = 1;
  bool peers = false;
  bool paired = false;
  fs::path keep;
};

json make_job(const Destination& d) {
  json table = bench::table_job("Rows");
  table["rows"] = json::array();
  return {{"options", {{"GENERIC", true}}},
          {"titles", {"Destination benchmark"}},
          {"destinations", {{{"name", d.name}, {"file", d.file}}}},
          {"procedures", {{{"name", "BENCH"}, {"output", {table}}}}}};
}

void make_row(size_t i, json& row) { bench::make_row(i, row, escaped); }

struct Result {
  bool ran = false;
  double cpu = 0, least = 0, most = 0;
  long peak_kib = 0;
  uintmax_t bytes = 0;
  std::string read_back;  // the reader's verdict
  bool whole = false;     // every cell read back
};

// Runs argv repeat times; the median processor time, the largest peak.
Result run_timed(const std::vector<std::string>& argv, const fs::path& log, const fs::path& stdout_path, int repeat) {
  Result r;
  std::vector<double> times;
  for (int n = 0; n < repeat; ++n) {
    const bench::ChildRun run = bench::run_child(argv, log.string(), stdout_path.empty() ? log.string() : stdout_path.string());
    if (!run.exited_ok) return r;
    times.push_back(run.cpu);
    r.peak_kib = std::max(r.peak_kib, run.peak_kib);
  }
  std::sort(times.begin(), times.end());
  r.ran = true;
  r.cpu = times[times.size() / 2];
  r.least = times.front();
  r.most = times.back();
  return r;
}

// The reader's verdict on an output of rows.
void read_back(const char* reader, const fs::path& file, size_t rows, Result& r) {
  std::error_code ec;
  r.bytes = fs::file_size(file, ec);
  const bench::ChildRun check = bench::run_child(
      {"python3", KEL_BENCH_SOURCE "/read_back.py", reader, file.string(), std::to_string(rows), escaped}, {});
  r.read_back = check.output;
  while (!r.read_back.empty() && r.read_back.back() == '\n') r.read_back.pop_back();
  r.whole = check.exited_ok;
}

void print(const char* who, size_t rows, const Result& r, int repeat) {
  if (!r.ran) {
    std::printf("%-16s %7zu rows  FAILED\n", who, rows);
    return;
  }
  std::printf("%-16s %7zu rows  cpu %8.3f s  %7.1f us/row  %9.0f rows/s  peak %7.1f MiB  %8.2f MiB", who, rows, r.cpu,
              r.cpu * 1e6 / static_cast<double>(rows), static_cast<double>(rows) / r.cpu, r.peak_kib / 1024.0,
              static_cast<double>(r.bytes) / 1048576.0);
  if (repeat > 1) std::printf("  (cpu %.3f-%.3f)", r.least, r.most);
  const size_t first_line = r.read_back.find('\n');
  std::printf("  read back: %s\n", r.whole ? r.read_back.c_str() : ("FAILED " + r.read_back.substr(0, first_line)).c_str());
  std::fflush(stdout);
}

fs::path kelhost_dir(const char* destination, size_t rows, const fs::path& root) {
  return root / (std::string(destination) + "-" + std::to_string(rows));
}

bool kelhost_run(const Destination& d, size_t rows, const fs::path& root, int repeat) {
  const fs::path dir = kelhost_dir(d.name, rows, root);
  std::error_code ec;
  fs::create_directories(dir / "out", ec);
  const fs::path job = dir / "job.json";
  if (!bench::write_job_file(job, make_job(d), rows, make_row)) {
    std::printf("%-16s %7zu rows  the job file cannot be written\n", d.name, rows);
    return false;
  }
  Result r = run_timed({KEL_BENCH_KELHOST, job.string(), "-o", (dir / "out").string()}, dir / "log.txt", {}, repeat);
  if (r.ran) read_back(d.name, dir / "out" / d.file, rows, r);
  print(d.name, rows, r, repeat);
  if (!r.ran) {
    std::ifstream log(dir / "log.txt");
    std::string line;
    for (int n = 0; n < 20 && std::getline(log, line); ++n) std::printf("    %s\n", line.c_str());
  }
  return r.ran && r.whole;
}

bool installed(const char* command) {
  return std::system(("command -v " + std::string(command) + " >/dev/null 2>&1").c_str()) == 0;
}

// The table as tbl input, for groff's ms macros: its header row repeated on each page.
bool write_tbl_file(const fs::path& path, size_t rows) {
  std::ofstream out(path, std::ios::binary);
  // The header row centred; then numbers right, texts left.
  out << ".TS H\nbox tab(\t);\nc c c c c c c c c c\nr l l l l r r r r r.\n";
  for (size_t c = 0; c < std::size(bench::columns); ++c) out << (c ? "\t" : "") << bench::columns[c].header;
  out << "\n_\n.TH\n";
  for (size_t i = 0; i < rows; ++i) {
    const std::vector<std::string> cells = bench::shown_row(i, escaped);
    for (size_t c = 0; c < cells.size(); ++c) {
      std::string text;
      for (char ch : cells[c]) text += ch == '\\' ? std::string("\\e") : std::string(1, ch);
      if (!text.empty() && (text[0] == '.' || text[0] == '\'')) text.insert(0, "\\&");
      out << (c ? "\t" : "") << text;
    }
    out << '\n';
  }
  out << ".TE\n";
  return static_cast<bool>(out.flush());
}

void shown_csv_row(size_t i, json& row) {
  row = json::array();
  for (const std::string& cell : bench::shown_row(i, escaped)) row.push_back(cell);
}

struct Peer {
  const char* name;
  const char* program;
  std::vector<std::string> argv;
  fs::path output;
  bool to_stdout;
  const char* reader;   // null: not read back
  const char* against;  // the destination it stands beside
};

// The peers' runs of the table of rows, their inputs written into dir.
std::vector<Peer> peer_list(size_t rows, const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  const fs::path tbl = dir / "table.tbl", csv = dir / "table.csv";
  if (!write_tbl_file(tbl, rows) || !bench::write_csv_file(csv, rows, shown_csv_row)) return {};
  return {
      {"groff+tbl -Tps", "groff", {"groff", "-t", "-ms", "-Tps", tbl.string()}, dir / "groff.ps", true, "PS", "PS"},
      {"groff+tbl -Tlj4", "groff", {"groff", "-t", "-ms", "-Tlj4", tbl.string()}, dir / "groff.pcl", true, nullptr, "PCL"},
      {"pandoc RTF", "pandoc", {"pandoc", "-f", "csv", "-t", "rtf", "-s", "-o", (dir / "pandoc.rtf").string(), csv.string()},
       dir / "pandoc.rtf", false, "RTF", "RTF"},
      {"ReportLab PDF", "/usr/bin/python3",
       {"/usr/bin/python3", KEL_BENCH_SOURCE "/reportlab_table.py", csv.string(), (dir / "reportlab.pdf").string()},
       dir / "reportlab.pdf", false, "PDF", "PDF"},
  };
}

bool peer_runs(size_t rows, const fs::path& root, int repeat) {
  const fs::path dir = root / ("peers-" + std::to_string(rows));
  const std::vector<Peer> peers = peer_list(rows, dir);
  if (peers.empty()) return false;
  std::error_code ec;
  bool all = true;
  for (const Peer& p : peers) {
    if (!installed(p.program)) {
      std::printf("%-16s %7zu rows  not installed\n", p.name, rows);
      continue;
    }
    Result r = run_timed(p.argv, dir / "log.txt", p.to_stdout ? p.output : fs::path(), repeat);
    if (r.ran && p.reader) read_back(p.reader, p.output, rows, r);
    if (r.ran && !p.reader) {
      r.bytes = fs::file_size(p.output, ec);
      r.whole = true;
      r.read_back = "not read (no reader)";
    }
    print(p.name, rows, r, repeat);
    all = all && r.ran;
  }
  return all;
}

// Each chosen destination and its peer run in turn, repeat pairs; their outputs were read back
// by the runs before.
bool paired_runs(size_t rows, const fs::path& root, int repeat, const std::vector<std::string>& chosen) {
  const fs::path dir = root / ("peers-" + std::to_string(rows));
  bool all = true;
  for (const Peer& p : peer_list(rows, dir)) {
    if (!chosen.empty() && std::find(chosen.begin(), chosen.end(), p.against) == chosen.end()) continue;
    if (!installed(p.program)) continue;
    const fs::path own = kelhost_dir(p.against, rows, root);
    const std::vector<std::string> kelhost = {KEL_BENCH_KELHOST, (own / "job.json").string(), "-o", (own / "out").string()};
    std::vector<double> ours, theirs, ratios;
    for (int n = 0; n < repeat; ++n) {
      const bench::ChildRun a = bench::run_child(kelhost, (own / "log.txt").string(), (own / "log.txt").string());
      const bench::ChildRun b = bench::run_child(p.argv, (dir / "log.txt").string(),
                                                 p.to_stdout ? p.output.string() : (dir / "log.txt").string());
      if (!a.exited_ok || !b.exited_ok || a.cpu <= 0) {
        std::printf("%-4s against %-16s %7zu rows  FAILED\n", p.against, p.name, rows);
        all = false;
        break;
      }
      ours.push_back(a.cpu);
      theirs.push_back(b.cpu);
      ratios.push_back(b.cpu / a.cpu);
    }
    if (ratios.size() != static_cast<size_t>(repeat)) continue;
    std::sort(ours.begin(), ours.end());
    std::sort(theirs.begin(), theirs.end());
    std::sort(ratios.begin(), ratios.end());
    std::printf("%-4s against %-16s %7zu rows  least cpu %.3f s / %.3f s: %5.1f times  median of %d pairs %5.1f times"
                " (%.1f-%.1f)\n",
                p.against, p.name, rows, ours.front(), theirs.front(), theirs.front() / ours.front(), repeat,
                ratios[ratios.size() / 2], ratios.front(), ratios.back());
    std::fflush(stdout);
  }
  return all;
}

bool parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool has_value = i + 1 < argc;
    if (a == "--peers") {
      o.peers = true;
    } else if (a == "--paired") {
      o.paired = true;
    } else if (a == "--rows" && has_value) {
      o.rows.clear();
      for (const std::string& n : bench::split_list(argv[++i])) o.rows.push_back(std::strtoul(n.c_str(), nullptr, 10));
    } else if (a == "--dest" && has_value) {
      o.destinations = bench::split_list(argv[++i]);
    } else if (a == "--repeat" && has_value) {
      o.repeat = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--keep" && has_value) {
      o.keep = argv[++i];
    } else {
      return false;
    }
  }
  return !o.rows.empty() && (!o.paired || o.peers);
}

}  // namespace

int main(int argc, char** argv) {
  bench::start_launcher();
  Options o;
  if (!parse(argc, argv, o)) {
    std::fprintf(stderr, "usage: destinations_bench [--rows N,N..] [--dest D,D..] [--repeat R] [--peers] [--paired] [--keep DIR]\n");
    return 2;
  }
  std::error_code ec;
  const fs::path root = o.keep.empty() ? fs::temp_directory_path() / ("destinations_bench_" + std::to_string(getpid())) : o.keep;
  fs::create_directories(root, ec);
  std::printf("A table of 10 columns through kelhost, each run a process of its own (cpu: user and system "
              "time; peak: resident size; then the bytes written and what the reader found):\n");
  bool all = true;
  for (const Destination& d : destinations) {
    if (!o.destinations.empty() && std::find(o.destinations.begin(), o.destinations.end(), d.name) == o.destinations.end())
      continue;
    for (size_t rows : o.rows) all = kelhost_run(d, rows, root, o.repeat) && all;
  }
  if (o.peers) {
    std::printf("\nThe same table, as its cells show, through the peers:\n");
    for (size_t rows : o.rows) all = peer_runs(rows, root, o.repeat) && all;
  }
  if (o.paired) {
    std::printf("\nEach destination and its peer in turn (processor time; the peer's over kelhost's):\n");
    for (size_t rows : o.rows) all = paired_runs(rows, root, o.repeat, o.destinations) && all;
  }
  if (o.keep.empty()) fs::remove_all(root, ec);
  return all ? 0 : 2;
}
