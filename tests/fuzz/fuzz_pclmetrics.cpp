// Fuzz target of the PCL metrics reader: the input is a tagged PCL metrics member's bytes, in
// records of 1024 bytes, which becomes the PCL member of the text faces in the scratch
// directory's catalogs (KELHELP.coreprn). The reader reads Courier's member as the PCL driver
// reads it; only a member it takes is printed with (while fuzzing, one in 64 of them:
// fuzz_support::printed), in a small table through PCL.
#include <cstdint>
#include <string>
#include <string_view>

#include "tests/fuzz/job_scratch.h"
#include "tests/fuzz/metrics_reads.h"

namespace {

constexpr char job[] = R"({
  "options": {"GENERIC": true}, "catalogs": "catalogs",
  "titles": ["Fuzzed metrics"], "footnotes": ["A footnote"],
  "destinations": [{"name": "PCL", "file": "out.pcl"}],
  "procedures": [{"name": "PRINT", "label": "The PRINT Procedure", "output": [
    {"kind": "table", "name": "Print",
     "columns": [{"header": "Name"}, {"header": "Height", "type": "numeric", "format": "5.1"}],
     "rows": [["Alfred \u00c4\u00df ~{}", 69], ["Alice & <Bob>", null]]}]}]})";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto& scratch = fuzz_support::scratch();
  const std::string member =
      fuzz_support::member_file(std::string_view(reinterpret_cast<const char*>(data), size), 1024);
  const std::string dir = scratch.file("catalogs/kelhelp/coreprn");
  std::filesystem::create_directories(dir);
  // The reader reads Courier's member; the other faces' are written only for the job, the one
  // every input ran before its reader was called directly.
  fuzz_support::write(dir + "/courier.pcl", member);
  const bool read = fuzz_support::pcl_member_read(fuzz_support::reader_kernel());
  fuzz_support::reader_verdict(read ? "took" : "refused");
  if (!(read && fuzz_support::printed(data, size, 64)) && !fuzz_support::replaying()) return 0;
  for (const char* font : {"courier-bold", "times-roman", "times-bold", "helvetica", "helvetica-bold"})
    fuzz_support::write(dir + "/" + font + ".pcl", member);
  scratch.run(job);
  return 0;
}
