// The fuzz targets as plain programs: each argument is an input file, or a directory whose
// files are inputs, and each input is run once through the target. The test build replays
// the corpus kept beside each target this way, so an input that once crashed a reader stays
// a regression test without a fuzzing compiler.
//
//   fuzz_TARGET [--readers] [--verdicts] [--again] INPUT...
//
// --readers: the targets that hand their input to a reader before they run a job read it
// only. --verdicts: each input is followed by a line of what its reader made of it. --again:
// once every input has run, each runs again, in the opposite order, so that a reader that
// keeps state between inputs meets each input after all the others.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/fuzz/replay.h"

namespace fuzz_replay {
bool readers_only = false;
std::string verdict;
}  // namespace fuzz_replay

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

int main(int argc, char** argv) {
  if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
  std::vector<std::filesystem::path> inputs;
  bool verdicts = false;
  bool again = false;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--readers" || option == "--verdicts" || option == "--again") {
      (option == "--readers" ? fuzz_replay::readers_only : option == "--verdicts" ? verdicts : again) = true;
      continue;
    }
    // Absolute: a target may work in a directory of its own.
    const std::filesystem::path arg = std::filesystem::absolute(argv[i]);
    if (!std::filesystem::is_directory(arg)) {
      inputs.push_back(arg);
      continue;
    }
    for (const auto& entry : std::filesystem::directory_iterator(arg))
      if (entry.is_regular_file()) inputs.push_back(entry.path());
  }
  if (inputs.empty()) {
    std::fprintf(stderr, "replay: no inputs\n");
    return 2;
  }
  // In the order of the names, so that a run repeats.
  std::sort(inputs.begin(), inputs.end());
  if (again) {
    const std::vector<std::filesystem::path> once = inputs;
    inputs.insert(inputs.end(), once.rbegin(), once.rend());
  }
  for (const auto& path : inputs) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "replay: %s cannot be read\n", path.c_str());
      return 2;
    }
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                     std::istreambuf_iterator<char>()};
    std::fprintf(stderr, "replay: %s\n", path.c_str());
    fuzz_replay::verdict.clear();
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    if (verdicts) std::printf("verdict: %s %s\n", path.c_str(), fuzz_replay::verdict.c_str());
  }
  std::fprintf(stderr, "replay: %zu inputs\n", inputs.size());
  return 0;
}
