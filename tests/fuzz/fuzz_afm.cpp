// Fuzz target of the AFM metrics reader: the input is the text of an AFM file, a record per
// line, which becomes the metrics member of the text faces in the scratch directory's
// catalogs (KELHELP.coreprn); a small table is then printed through PS and PDF, whose
// drivers read the members.
#include <cstdint>
#include <string>
#include <string_view>

#include "tests/fuzz/job_scratch.h"

namespace {

constexpr char job[] = R"({
  "options": {"GENERIC": true}, "catalogs": "catalogs", "styles": ["images.json"],
  "titles": ["Fuzzed metrics"], "footnotes": ["A footnote"],
  "destinations": [{"name": "PS", "file": "out.ps", "pdfmark": true},
                   {"name": "PDF", "file": "out.pdf", "style": "Images"}],
  "procedures": [{"name": "PRINT", "label": "The PRINT Procedure", "output": [
    {"kind": "table", "name": "Print",
     "columns": [{"header": "Name"}, {"header": "Height", "type": "numeric", "format": "5.1"}],
     "rows": [["Alfred \u00c4\u00df ~{}()\\", 69], ["Alice & <Bob>", null]]}]}]})";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto& scratch = fuzz_support::scratch();
  const std::string member =
      fuzz_support::member_file(std::string_view(reinterpret_cast<const char*>(data), size));
  const std::string dir = scratch.file("catalogs/kelhelp/coreprn");
  std::filesystem::create_directories(dir);
  for (const char* font : {"courier", "courier-bold", "times-roman", "times-bold", "helvetica",
                           "helvetica-bold"})
    fuzz_support::write(dir + "/" + font + ".psl", member);
  scratch.run(job);
  return 0;
}
