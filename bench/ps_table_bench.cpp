// Drawing a long table through the device manager and the PostScript driver (or the driver
// of the printer "--printer NAME" names, such as PDF): 10 columns of 10-point Courier, 53
// rows a page under a header row and a rule, each page ended with yugflsh and the file
// closed with yugfesl. "--rows N --out FILE" runs once and keeps FILE; without them 1,000
// and 10,000 rows run each in a child process of its own, and the run reports rows, pages,
// seconds, pages per second, peak resident size and file bytes.
// Exit status: 0, 1 when the peak grows with the pages, 2 when a run failed.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/child_run.h"
#include "host/printing.h"
#include "host/services.h"
#include "kernel/core/kernel.h"
#include "kernel/core/log.h"
#include "kernel/core/tasks.h"
#include "kernel/files/catalogs.h"
#include "kernel/files/registry.h"

namespace {

namespace fs = std::filesystem;

constexpr int32_t columns = 10;
constexpr int32_t rows_per_page = 53;
constexpr int32_t column_width = 240;  // dots at 300 dpi
constexpr int32_t row_height = 50;     // 10 points and their leading
constexpr size_t row_counts[] = {1'000, 10'000};
// The 10,000-row peak may exceed the 1,000-row one by the smaller of these.
constexpr double growth_allowed = 0.20;
constexpr long growth_allowed_kib = 8 * 1024;

// The printer the table is drawn on.
std::string printer_name = "POSTSCRIPT";

void text(void* handle, int32_t x, int32_t y, const std::string& s) {
  yugtext(handle, x, y, s.data(), static_cast<int32_t>(s.size()));
}

// One run in this process: prints "result ROWS PAGES SECONDS BYTES".
int run_once(size_t rows, const std::string& out) {
  kernel::Kernel k;
  k.log().set_stream(nullptr);
  v_global_gcb_anchor = k.gcb();
  const fs::path file = fs::absolute(out);
  const fs::path catalogs = file.parent_path() / (file.filename().string() + ".catalogs");
  std::error_code ec;
  fs::create_directories(catalogs, ec);
  k.catalogs().set_root(catalogs.string());
  // The printer writes in the run's directory: the file's own.
  fs::current_path(file.parent_path(), ec);
  const std::string output = "[CORE\\PRINTING\\PRINTERS\\" + printer_name + "\\PRINTER SETUP\\OUTPUT]\n"
                             "\"Device Type\" = \"disk\"\n\"Destination\" = \"" +
                             file.filename().string() + "\"\n";
  if (k.registry().load_text(output, "bench") != 0) return 2;
  host::TaskContext* task = k.tasks().task_context();
  const auto start = std::chrono::steady_clock::now();
  host::PrinterOptionItem printer{};
  printer.code = host::printer_option::printer_name;
  printer.length = static_cast<int32_t>(printer_name.size());
  printer.buffer = printer_name.data();
  if (yugspop(task, &printer, 1) != 0) return 2;
  void* handle = nullptr;
  if (yuggpre(&handle, -1, -1, -1, -1, 0, task) != 0 || !handle) return 2;
  host::FontRequest request{};
  request.font.family = request.font.charset = request.font.style = request.font.weight = -1;
  request.font.width = -1;
  request.font.size = 100;
  request.typeface = "Courier";
  int32_t font = 0;
  if (host::failed(yugdgtf(handle, &font, &request)) || host::failed(yugfont(handle, font))) return 2;
  size_t pages = 0;
  char number[32];
  for (size_t row = 0; row < rows;) {
    ++pages;
    for (int32_t c = 0; c < columns; ++c) text(handle, c * column_width, 40, "Column " + std::to_string(c + 1));
    yugline(handle, 0, 60, columns * column_width, 60);
    for (int32_t r = 0; r < rows_per_page && row < rows; ++r, ++row) {
      const int32_t y = 60 + (r + 1) * row_height;
      std::snprintf(number, sizeof number, "%zu", row + 1);
      text(handle, 0, y, number);
      for (int32_t c = 1; c < columns; ++c) {
        if (c % 2)
          std::snprintf(number, sizeof number, "%.2f", static_cast<double>((row * 7 + c) % 10'000) / 7);
        else
          std::snprintf(number, sizeof number, "Item %c%zu", 'A' + c, row % 997);
        text(handle, c * column_width, y, number);
      }
    }
    yugflsh(handle);
  }
  if (yugfesl(handle) != 0) return 2;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  fs::remove_all(catalogs, ec);
  const uintmax_t bytes = fs::file_size(file, ec);
  std::printf("result %zu %zu %.6f %ju\n", rows, pages, seconds, ec ? uintmax_t{0} : bytes);
  return ec ? 2 : 0;
}

struct Run {
  bool ok = false;
  size_t pages = 0;
  double seconds = 0;
  uintmax_t bytes = 0;
  long peak_kib = 0;
};

// This program again in a fresh process: its peak resident size is that run's alone.
Run run_child(const char* self, size_t rows, const fs::path& out) {
  Run run;
  const bench::ChildRun child = bench::run_child(
      {self, "--printer", printer_name, "--rows", std::to_string(rows), "--out", out.string()},
      "");
  if (!child.exited_ok) return run;
  run.peak_kib = child.peak_kib;
  size_t counted = 0;
  const std::string& output = child.output;
  const size_t at = output.rfind("result ");
  run.ok = at != std::string::npos &&
           std::sscanf(output.c_str() + at, "result %zu %zu %lf %ju", &counted, &run.pages, &run.seconds,
                       &run.bytes) == 4 &&
           counted == rows;
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  const char* self = argv[0];
  if (argc >= 3 && std::strcmp(argv[1], "--printer") == 0) {
    printer_name = argv[2];
    argc -= 2;
    argv += 2;
  }
  if (argc == 5 && std::strcmp(argv[1], "--rows") == 0 && std::strcmp(argv[3], "--out") == 0)
    return run_once(std::strtoull(argv[2], nullptr, 10), argv[4]);
  if (argc != 1) {
    std::fprintf(stderr, "usage: ps_table_bench [--printer NAME] [--rows N --out FILE]\n");
    return 2;
  }
  bench::start_launcher();
  std::error_code ec;
  const fs::path root = fs::temp_directory_path() / ("ps_table_bench." + std::to_string(getpid()));
  fs::create_directories(root, ec);
  std::vector<Run> runs;
  for (size_t rows : row_counts) {
    const Run r = run_child(self, rows, root / ("table-" + std::to_string(rows) + (printer_name == "PDF" ? ".pdf" : ".ps")));
    if (!r.ok) {
      std::printf("%6zu rows: FAILED\n", rows);
      fs::remove_all(root, ec);
      return 2;
    }
    std::printf("%6zu rows  %4zu pages  %7.3f s  %8.1f pages/s  peak %7ld KiB  %10ju bytes\n", rows, r.pages,
                r.seconds, r.pages / r.seconds, r.peak_kib, r.bytes);
    runs.push_back(r);
  }
  fs::remove_all(root, ec);
  const long allowed = std::min(static_cast<long>(runs[0].peak_kib * growth_allowed), growth_allowed_kib);
  const long growth = runs[1].peak_kib - runs[0].peak_kib;
  std::printf("peak grows by %ld KiB from %zu to %zu rows (allowed %ld KiB): %s\n", growth, row_counts[0],
              row_counts[1], allowed, growth > allowed ? "MEMORY GROWS WITH THE PAGES" : "flat");
  return growth > allowed ? 1 : 0;
}
