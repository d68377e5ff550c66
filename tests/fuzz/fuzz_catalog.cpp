// Fuzz target of the catalog member reader: the input is a member file as the catalogs keep
// it ("KELCAT 1", then each record's type and length line and its bytes). Its first byte
// picks the member it stands for in the scratch directory's catalogs: the Courier AFM member
// (PS and PDF read it), its PCL metrics member (PCL), or the default image (every printer
// shows it for the style's missing image). The member is removed after the run, so the next
// kernel ships its own again.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "tests/fuzz/job_scratch.h"

namespace {

constexpr char job[] = R"({
  "options": {"GENERIC": true}, "catalogs": "catalogs", "styles": ["images.json"],
  "titles": ["Fuzzed member"],
  "destinations": [{"name": "PS", "file": "out.ps", "style": "Images"},
                   {"name": "PDF", "file": "out.pdf", "style": "Images"},
                   {"name": "PCL", "file": "out.pcl", "style": "Images"}],
  "procedures": [{"name": "PRINT", "output": [
    {"kind": "table", "name": "Print", "columns": [{"header": "Name"}],
     "rows": [["Alfred"]]}]}]})";

constexpr const char* members[] = {"kelhelp/coreprn/courier.psl", "kelhelp/coreprn/courier.pcl",
                                   "kelhelp/c0c0c/msgquest.image"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const auto& scratch = fuzz_support::scratch();
  const std::string path = scratch.file("catalogs/") + members[data[0] % 3];
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  fuzz_support::write(path, std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  scratch.run(job);
  std::error_code ec;
  std::filesystem::remove(path, ec);
  return 0;
}
