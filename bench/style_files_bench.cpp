// What style files cost as they grow: kelhost checks and loads a style file of three shapes,
// each at four sizes that double, and writes one table through HTML with the largest
// template, each run a process of its own. The shapes are those a large style file takes:
//   templates       N templates, each with parent Styles.Default and its own Data;
//   element chain   one template whose N elements each start from the one before;
//   template chain  N templates, each the parent of the next, each with its own Data.
// A line per run gives processor time (user and system) and peak resident size. Both must
// grow no faster than the file: over a run without a style file, a run of 8N may take at most
// 12 times the processor time N took (a quadratic cost would take 64), and its peak may grow
// by at most 12 times what N's grew by.
//
//   style_files_bench [--keep DIR]
//
// Exit status: 0 when every shape grows linearly, 1 when one does not, 2 when a run failed.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/child_run.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

constexpr double growth_allowed = 12;  // from N to 8N; linear is 8, quadratic 64

enum class Shape { templates, element_chain, template_chain };
struct ShapeRun {
  Shape shape;
  const char* name;
  size_t sizes[4];
};
constexpr ShapeRun shapes[] = {
    {Shape::templates, "templates", {1'000, 2'000, 4'000, 8'000}},
    {Shape::element_chain, "element chain", {5'000, 10'000, 20'000, 40'000}},
    {Shape::template_chain, "template chain", {5'000, 10'000, 20'000, 40'000}},
};

ordered_json data_element(size_t i) {
  return {{"parent", "Cell"}, {"font_size", std::to_string(8 + i % 5) + "pt"}};
}

// The style file, and the template the job's destination takes.
std::string write_style(Shape shape, size_t n, const fs::path& file) {
  ordered_json templates = ordered_json::object();
  std::string last = "Styles.Default";
  switch (shape) {
    case Shape::templates:
      for (size_t i = 0; i < n; ++i) {
        last = "Styles.T" + std::to_string(i);
        templates[last] = {{"parent", "Styles.Default"}, {"Data", data_element(i)}};
      }
      break;
    case Shape::element_chain: {
      ordered_json elements = {{"parent", "Styles.Default"}};
      std::string parent = "Cell";
      for (size_t i = 0; i < n; ++i) {
        const std::string name = "Step" + std::to_string(i);
        elements[name] = {{"parent", parent}, {"cellpadding", std::to_string(i % 7) + "pt"}};
        parent = name;
      }
      elements["Data"] = {{"parent", parent}, {"just", "right"}};
      last = "Styles.Chain";
      templates[last] = std::move(elements);
      break;
    }
    case Shape::template_chain:
      for (size_t i = 0; i < n; ++i) {
        const std::string name = "Styles.T" + std::to_string(i);
        templates[name] = {{"parent", last}, {"Data", data_element(i)}};
        last = name;
      }
      break;
  }
  std::ofstream(file) << ordered_json{{"templates", templates}}.dump();
  return last;
}

void write_job(const fs::path& dir, const std::string& style, bool with_styles) {
  ordered_json table = {{"kind", "table"}, {"name", "Rows"}};
  table["columns"] = ordered_json::array(
      {{{"header", "Name"}}, {{"header", "Value"}, {"type", "numeric"}}});
  table["rows"] = ordered_json::array(
      {ordered_json::array({"Alfred", 1}), ordered_json::array({"Alice", 2})});
  ordered_json procedure = {{"name", "PRINT"}};
  procedure["output"] = ordered_json::array({table});
  ordered_json destination = {{"name", "HTML"}, {"file", "table.html"}, {"style", style}};
  ordered_json job = {{"options", {{"GENERIC", true}}}};
  if (with_styles) job["styles"] = ordered_json::array({"styles.json"});
  job["destinations"] = ordered_json::array({destination});
  job["procedures"] = ordered_json::array({procedure});
  std::ofstream(dir / "job.json") << job.dump(1);
}

struct Result {
  bool ok = false;
  double cpu = 0;
  long peak_kib = 0;
};

Result run(const fs::path& dir) {
  const bench::ChildRun child = bench::run_child(
      {KEL_BENCH_KELHOST, (dir / "job.json").string(), "-o", (dir / "out").string()},
      (dir / "log.txt").string(), (dir / "stdout.txt").string());
  std::ifstream html(dir / "out" / "table.html");
  const std::string text((std::istreambuf_iterator<char>(html)), std::istreambuf_iterator<char>());
  return {child.exited_ok && text.find("Alice") != std::string::npos, child.cpu, child.peak_kib};
}

}  // namespace

int main(int argc, char** argv) {
  bench::start_launcher();
  std::error_code ec;
  fs::path root = fs::temp_directory_path() / ("style_files_bench." + std::to_string(getpid()));
  const bool keep = argc == 3 && std::strcmp(argv[1], "--keep") == 0;
  if (keep) root = fs::absolute(argv[2]);
  fs::create_directories(root / "out", ec);
  const auto cleanup = [&] {
    if (!keep) fs::remove_all(root, ec);
  };

  write_job(root, "Styles.Default", false);
  const Result empty = run(root);
  if (!empty.ok) {
    std::printf("the run without a style file failed (log in %s)\n", root.c_str());
    return 2;
  }
  std::printf("%-15s %7s: cpu %7.3f s  peak %7.1f MiB\n", "no style file", "", empty.cpu,
              empty.peak_kib / 1024.0);
  int status = 0;
  for (const ShapeRun& s : shapes) {
    std::vector<Result> results;
    for (size_t n : s.sizes) {
      write_job(root, write_style(s.shape, n, root / "styles.json"), true);
      const Result r = run(root);
      if (!r.ok) {
        std::printf("%s of %zu: the run failed (log in %s)\n", s.name, n, root.c_str());
        keep ? void() : cleanup();
        return 2;
      }
      std::printf("%-15s %7zu: cpu %7.3f s  peak %7.1f MiB\n", s.name, n, r.cpu,
                  r.peak_kib / 1024.0);
      results.push_back(r);
    }
    const Result& small = results.front();
    const Result& large = results.back();
    const double time_growth = (large.cpu - empty.cpu) / std::max(small.cpu - empty.cpu, 0.001);
    const double memory_growth = static_cast<double>(large.peak_kib - empty.peak_kib) /
                                 static_cast<double>(std::max(small.peak_kib - empty.peak_kib, 1L));
    const bool linear = time_growth <= growth_allowed && memory_growth <= growth_allowed;
    std::printf("%s, 8 times the size: %.1f times the time, %.1f times the memory: %s\n", s.name,
                time_growth, memory_growth, linear ? "linear" : "FASTER THAN LINEAR");
    if (!linear) status = 1;
  }
  cleanup();
  return status;
}
