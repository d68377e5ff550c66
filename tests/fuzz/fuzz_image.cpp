// Fuzz target of the image file readers: the input is an image file (PNG, JPEG, GIF or
// anything else), named by the system title's and the table's style images, printed through
// PS, PDF and PCL, embedded by RTF and referred to by the HTML file set.
#include <cstdint>
#include <string>
#include <string_view>

#include "tests/fuzz/job_scratch.h"

namespace {

constexpr char job[] = R"({
  "options": {"GENERIC": true}, "styles": ["images.json"],
  "titles": ["Fuzzed image"],
  "destinations": [{"name": "PS", "file": "out.ps", "style": "Fuzzed"},
                   {"name": "PDF", "file": "out.pdf", "style": "Fuzzed"},
                   {"name": "PCL", "file": "out.pcl", "style": "Fuzzed"},
                   {"name": "RTF", "file": "out.rtf", "style": "Fuzzed"},
                   {"name": "HTMLSET", "file": "body.html", "style": "Fuzzed"}],
  "procedures": [{"name": "PRINT", "output": [
    {"kind": "table", "name": "Print", "columns": [{"header": "Name"}],
     "rows": [["Alfred"]]}]}]})";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto& scratch = fuzz_support::scratch();
  fuzz_support::write(scratch.file("fuzzed.img"),
                      std::string_view(reinterpret_cast<const char*>(data), size));
  scratch.run(job);
  return 0;
}
