// Fuzz target of the catalog member reader: the input is a member file as the catalogs keep
// it ("KELCAT 1", then each record's type and length line and its bytes). Its first byte
// picks the member it stands for in the scratch directory's catalogs: the Courier AFM member
// (PS and PDF read it), its PCL metrics member (PCL), or the default image (every printer
// shows it for the style's missing image). The member is read through the catalogs by the
// reader its printers hand it to, as they open it; only a member that reader takes is
// printed with (while fuzzing, one in sixteen of them: fuzz_support::printed), in a small
// table through one of those printers (chosen by the input's length). The member is removed
// after the run, so the next kernel ships its own again.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "kernel/core/kernel.h"
#include "kernel/core/tasks.h"
#include "kernel/printhost/image_files.h"
#include "tests/fuzz/job_scratch.h"
#include "tests/fuzz/metrics_reads.h"

namespace {

// The job: {} stands for the destinations.
constexpr std::string_view job = R"({
  "options": {"GENERIC": true}, "catalogs": "catalogs", "styles": ["images.json"],
  "titles": ["Fuzzed member"],
  "destinations": [{}],
  "procedures": [{"name": "PRINT", "output": [
    {"kind": "table", "name": "Print", "columns": [{"header": "Name"}],
     "rows": [["Alfred"]]}]}]})";

// The style's images show the default image (its header names a missing file); a metrics
// member's jobs leave them out.
constexpr std::string_view ps = R"({"name": "PS", "file": "out.ps"})";
constexpr std::string_view pdf = R"({"name": "PDF", "file": "out.pdf"})";
constexpr std::string_view pcl = R"({"name": "PCL", "file": "out.pcl"})";
constexpr std::string_view ps_image = R"({"name": "PS", "file": "out.ps", "style": "Images"})";
constexpr std::string_view pdf_image = R"({"name": "PDF", "file": "out.pdf", "style": "Images"})";
constexpr std::string_view pcl_image = R"({"name": "PCL", "file": "out.pcl", "style": "Images"})";
// What each input's job ran through before its reader was called directly.
constexpr std::string_view every = R"({"name": "PS", "file": "out.ps", "style": "Images"},
                   {"name": "PDF", "file": "out.pdf", "style": "Images"},
                   {"name": "PCL", "file": "out.pcl", "style": "Images"})";

std::string job_with(std::string_view destinations) {
  return fuzz_support::job_with(job, destinations);
}

// The default image as the printers' image services have it: the catalog entry's bytes
// copied into a file of the run's temporary directory, read as an image file.
bool default_image_read(kernel::Kernel& k) {
  const char* texts[1] = {"KELHELP.C0C0C.MSGQUEST"};
  int32_t length = 0;
  host::PoolObject* pool = k.gcb()->task_pool;
  char* name = zlnammk(nullptr, pool, 5, 1, texts, &length);
  if (!name) return false;
  const std::string path(name, static_cast<size_t>(length));
  pool->release(pool, name, -1, 0);
  kernel::RgbImage image;
  return kernel::read_image_file(path, image);
}

struct Member {
  const char* path;  // under the catalogs' root
  bool (*read)(kernel::Kernel&);
  std::string_view destinations[3];  // by the input's length, in turn
};
const Member members[] = {
    {"kelhelp/coreprn/courier.psl", &fuzz_support::afm_member_read, {ps, pdf, ps}},
    {"kelhelp/coreprn/courier.pcl", &fuzz_support::pcl_member_read, {pcl, pcl, pcl}},
    {"kelhelp/c0c0c/msgquest.image", &default_image_read, {ps_image, pdf_image, pcl_image}},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const auto& scratch = fuzz_support::scratch();
  const Member& member = members[data[0] % 3];
  const std::string path = scratch.file("catalogs/") + member.path;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  fuzz_support::write(path, std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  const bool read = member.read(fuzz_support::reader_kernel());
  fuzz_support::reader_verdict(std::string(member.path) + (read ? " took" : " refused"));
  if (read && fuzz_support::printed(data, size, 16))
    scratch.run(job_with(member.destinations[size % 3]));
  if (fuzz_support::replaying()) scratch.run(job_with(every));
  std::error_code ec;
  std::filesystem::remove(path, ec);
  return 0;
}
