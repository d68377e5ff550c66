// Fuzz target of the AFM metrics reader: the input is the text of an AFM file, a record per
// line, which becomes the metrics member of the text faces in the scratch directory's
// catalogs (KELHELP.coreprn). The reader reads Courier's member as the PostScript and the PDF
// drivers read it; only a member both readings take, with character metrics, is printed with
// (while fuzzing, one in 48 of them: fuzz_support::printed), in a small table through
// one of those drivers (PS for an input of even length, PDF for an odd one), whose layout and
// font dictionaries then rest on its metrics.
#include <cstdint>
#include <string>
#include <string_view>

#include "tests/fuzz/job_scratch.h"
#include "tests/fuzz/metrics_reads.h"

namespace {

// The job: {} stands for the destination.
constexpr std::string_view job = R"({
  "options": {"GENERIC": true}, "catalogs": "catalogs", "styles": ["images.json"],
  "titles": ["Fuzzed metrics"], "footnotes": ["A footnote"],
  "destinations": [{}],
  "procedures": [{"name": "PRINT", "label": "The PRINT Procedure", "output": [
    {"kind": "table", "name": "Print",
     "columns": [{"header": "Name"}, {"header": "Height", "type": "numeric", "format": "5.1"}],
     "rows": [["Alfred \u00c4\u00df ~{}()\\", 69], ["Alice & <Bob>", null]]}]}]})";

// The style's images have nothing to do with the metrics: the jobs that print with a member
// the reader took leave them out.
constexpr std::string_view ps = R"({"name": "PS", "file": "out.ps", "pdfmark": true})";
constexpr std::string_view pdf = R"({"name": "PDF", "file": "out.pdf"})";
// What each input's job ran through before its reader was called directly.
constexpr std::string_view both = R"({"name": "PS", "file": "out.ps", "pdfmark": true},
                   {"name": "PDF", "file": "out.pdf", "style": "Images"})";

std::string job_with(std::string_view destinations) {
  return fuzz_support::job_with(job, destinations);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto& scratch = fuzz_support::scratch();
  const std::string member =
      fuzz_support::member_file(std::string_view(reinterpret_cast<const char*>(data), size));
  const std::string dir = scratch.file("catalogs/kelhelp/coreprn");
  std::filesystem::create_directories(dir);
  // The reader reads Courier's member; the other faces' are written only for a job.
  fuzz_support::write(dir + "/courier.psl", member);
  const bool read = fuzz_support::afm_member_read(fuzz_support::reader_kernel());
  fuzz_support::reader_verdict(read ? "took" : "refused");
  const bool print = read && fuzz_support::printed(data, size, 48);
  if (!print && !fuzz_support::replaying()) return 0;
  for (const char* font : {"courier-bold", "times-roman", "times-bold", "helvetica", "helvetica-bold"})
    fuzz_support::write(dir + "/" + font + ".psl", member);
  if (print) scratch.run(job_with(size % 2 ? pdf : ps));
  if (fuzz_support::replaying()) scratch.run(job_with(both));
  return 0;
}
