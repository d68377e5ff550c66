// Fuzz target of the printers' registry entries: the input is a job's "registry" value (keys
// and values over the default registry: paper sizes, margins, resolutions, buffer sizes,
// fonts of the printers), and a small table with a listing and a graph is printed. The
// entries are read by the printers' own set-up, so a job is the reader; it runs only for a
// value the job's check takes (while fuzzing, one in four of them: fuzz_support::printed;
// most values a fuzzer makes are no JSON object or fail the check), and only through the
// destinations whose printer the keys may change: a key below
// CORE\PRINTING\PRINTERS\<printer> changes that printer alone (POSTSCRIPT serves PRINTER and
// PS, PDF serves PDF, PCL5 serves PCL), any other key (a paper size, the default printer,
// another printer's) every printer.
#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "kernel/files/registry.h"
#include "tests/fuzz/job_scratch.h"

namespace {

// The job's catalogs are the scratch directory's, into which the graph devices are shipped
// once, rather than each run's own temporary ones.
constexpr char job[] = R"({
  "options": {"GENERIC": true}, "catalogs": "catalogs", "titles": ["Fuzzed printer"], "footnotes": ["Foot"],
  "destinations": [],
  "procedures": [{"name": "PRINT", "output": [
    {"kind": "table", "name": "Print",
     "columns": [{"header": "Name"}, {"header": "Height", "type": "numeric", "format": "5.1"}],
     "rows": [["Alfred", 69], ["Alice, a longer name that wraps in a narrow column", 56.5]]},
    {"kind": "listing", "lines": [{"text": "A listing line"}]}]}]})";

struct Destination {
  const char* printer;  // the registry's name of the printer it prints on
  const char* json;
};
constexpr Destination destinations[] = {
    {"POSTSCRIPT", R"({"name": "PRINTER", "file": "out.prn"})"},
    {"POSTSCRIPT", R"({"name": "PS", "file": "out.ps", "pdfmark": true, "printed_contents": true})"},
    {"PDF", R"({"name": "PDF", "file": "out.pdf"})"},
    {"PCL5", R"({"name": "PCL", "file": "out.pcl"})"},
};

// The printer a key path is below (its names upper-cased, empty names passed over as the
// registry passes them); empty for a key of every printer's.
std::string printer_of(std::string_view path) {
  std::vector<std::string> names;
  for (size_t at = 0; at <= path.size();) {
    size_t end = path.find('\\', at);
    if (end == std::string_view::npos) end = path.size();
    std::string name(path.substr(at, end - at));
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (!name.empty()) names.push_back(std::move(name));
    at = end + 1;
  }
  if (names.size() < 4 || names[0] != "CORE" || names[1] != "PRINTING" || names[2] != "PRINTERS")
    return {};
  return names[3];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto registry =
      nlohmann::json::parse(reinterpret_cast<const char*>(data), reinterpret_cast<const char*>(data) + size,
                            nullptr, false);
  if (!registry.is_object()) return 0;
  std::string place, expected;
  if (!kernel::Registry::check_job(registry, place, expected) || !fuzz_support::printed(data, size, 4))
    return 0;
  bool printed[std::size(destinations)] = {};
  for (const auto& [path, values] : registry.items()) {
    const std::string printer = printer_of(path);
    bool known = false;
    for (size_t i = 0; i < std::size(destinations); ++i)
      if (printer == destinations[i].printer) printed[i] = known = true;
    if (!known)
      for (bool& p : printed) p = true;
  }
  auto text = nlohmann::json::parse(job);
  text["registry"] = registry;
  for (size_t i = 0; i < std::size(destinations); ++i)
    if (printed[i] || fuzz_support::replaying())
      text["destinations"].push_back(nlohmann::json::parse(destinations[i].json));
  if (!text["destinations"].empty()) fuzz_support::scratch().run(text.dump());
  return 0;
}
