// Fuzz target of the printers' registry entries: the input is a job's "registry" value (keys
// and values over the default registry: paper sizes, margins, resolutions, buffer sizes,
// fonts of the printers), and a small table with a listing and a graph is printed through
// PRINTER, PS, PDF and PCL.
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "tests/fuzz/job_scratch.h"

namespace {

constexpr char job[] = R"({
  "options": {"GENERIC": true}, "titles": ["Fuzzed printer"], "footnotes": ["Foot"],
  "destinations": [{"name": "PRINTER", "file": "out.prn"},
                   {"name": "PS", "file": "out.ps", "pdfmark": true, "printed_contents": true},
                   {"name": "PDF", "file": "out.pdf"},
                   {"name": "PCL", "file": "out.pcl"}],
  "procedures": [{"name": "PRINT", "output": [
    {"kind": "table", "name": "Print",
     "columns": [{"header": "Name"}, {"header": "Height", "type": "numeric", "format": "5.1"}],
     "rows": [["Alfred", 69], ["Alice, a longer name that wraps in a narrow column", 56.5]]},
    {"kind": "listing", "lines": [{"text": "A listing line"}]}]}]})";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto registry =
      nlohmann::json::parse(reinterpret_cast<const char*>(data), reinterpret_cast<const char*>(data) + size,
                            nullptr, false);
  if (!registry.is_object()) return 0;
  auto text = nlohmann::json::parse(job);
  text["registry"] = registry;
  fuzz_support::scratch().run(text.dump());
  return 0;
}
