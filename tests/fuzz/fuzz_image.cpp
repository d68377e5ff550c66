// Fuzz target of the image file readers: the input is an image file (PNG, JPEG, GIF or
// anything else), read by the image services' reader as the printers' image services read a
// style's image. Only an image it takes is printed (while fuzzing, one in 32 of them:
// fuzz_support::printed), named by the system title's and the table's style images, through
// one of the printers that read it (PS, PDF or PCL by the input's length), whose image code
// then works on its pixels (while fuzzing, only an image of at most 65,536 pixels); an image
// it refuses is shown by every printer as the same default image.
#include <cstdint>
#include <string>
#include <string_view>

#include "kernel/printhost/image_files.h"
#include "tests/fuzz/job_scratch.h"

namespace {

// The job: {} stands for the destinations. Its catalogs are the scratch directory's, into
// which the graph devices are shipped once, rather than each run's own temporary ones.
constexpr std::string_view job = R"({
  "options": {"GENERIC": true}, "catalogs": "catalogs", "styles": ["images.json"],
  "titles": ["Fuzzed image"],
  "destinations": [{}],
  "procedures": [{"name": "PRINT", "output": [
    {"kind": "table", "name": "Print", "columns": [{"header": "Name"}],
     "rows": [["Alfred"]]}]}]})";

constexpr std::string_view printers[] = {
    R"({"name": "PS", "file": "out.ps", "style": "Fuzzed"})",
    R"({"name": "PDF", "file": "out.pdf", "style": "Fuzzed"})",
    R"({"name": "PCL", "file": "out.pcl", "style": "Fuzzed"})"};
// What each input's job ran through before its reader was called directly: RTF embeds a
// JPEG file's bytes as they are and the HTML file set names the file.
constexpr std::string_view every = R"({"name": "PS", "file": "out.ps", "style": "Fuzzed"},
                   {"name": "PDF", "file": "out.pdf", "style": "Fuzzed"},
                   {"name": "PCL", "file": "out.pcl", "style": "Fuzzed"},
                   {"name": "RTF", "file": "out.rtf", "style": "Fuzzed"},
                   {"name": "HTMLSET", "file": "body.html", "style": "Fuzzed"})";

std::string job_with(std::string_view destinations) {
  return fuzz_support::job_with(job, destinations);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto& scratch = fuzz_support::scratch();
  const std::string path = scratch.file("fuzzed.img");
  fuzz_support::write(path, std::string_view(reinterpret_cast<const char*>(data), size));
  fuzz_support::reader_kernel();
  kernel::RgbImage image;
  const bool read = kernel::read_image_file(path, image);
#ifndef KEL_FUZZER
  uint32_t hash = 2166136261u;  // FNV-1a of the pixels
  for (const uint8_t sample : image.samples) hash = (hash ^ sample) * 16777619u;
  fuzz_support::reader_verdict(read ? "took " + std::to_string(image.width) + "x" +
                                          std::to_string(image.height) + " " + std::to_string(hash)
                                    : "refused");
#endif
  // A printer's work on an image grows with its pixels, the same work for each: under the
  // sanitizers a JPEG of a few hundred bytes that declares some six million pixels takes a
  // printer longer than a fuzzer's timeout, and one of 250,000 pixels most of a second, though
  // all they would try is what a small image tries.
  const bool small = static_cast<uint64_t>(image.width) * static_cast<uint64_t>(image.height) <= 65'536;
  if (read && (small || fuzz_support::replaying()) && fuzz_support::printed(data, size, 32))
    scratch.run(job_with(printers[size % 3]));
  if (fuzz_support::replaying()) scratch.run(job_with(every));
  return 0;
}
