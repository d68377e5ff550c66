// Fuzz target of kelhost's job reader: the input is a job file, read, checked and run as
// kelhost runs it, into an output directory of the target's own that is emptied after each
// input. Jobs that name places outside that directory (a catalog root, module directories,
// files given by path) are left out, so that a run writes nowhere else.
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "kernel/job/job.h"
#include "tests/kernel/temp_dir.h"

namespace {

bool leaves_directory(const nlohmann::json& value) {
  if (!value.is_string()) return false;
  const std::string& s = value.get_ref<const std::string&>();
  return s.find('/') != std::string::npos || s.find('\\') != std::string::npos ||
         s.find("..") != std::string::npos;
}

// The files a job names by path: its style and tagset files, and each destination's files.
bool names_a_place(const nlohmann::json& job) {
  if (job.contains("catalogs") || job.contains("modules")) return true;
  for (const char* list : {"styles", "tagsets"}) {
    if (!job.contains(list) || !job[list].is_array()) continue;
    for (const auto& path : job[list])
      if (leaves_directory(path)) return true;
  }
  if (!job.contains("destinations") || !job["destinations"].is_array()) return false;
  for (const auto& d : job["destinations"]) {
    if (!d.is_object()) continue;
    for (const char* key : {"file", "path", "contents", "frame", "stylesheet", "code"})
      if (d.contains(key) && leaves_directory(d[key])) return true;
  }
  return false;
}

// Each run's kernel closes the modules it opened. The fuzzer goes on reading the coverage
// counters of every module it has seen, so under the fuzzer each module is held open once for
// the program's life: the kernel's opens find it loaded, and no close unmaps it.
bool hold_modules() {
#ifdef KEL_FUZZER
  for (const auto& entry : std::filesystem::directory_iterator(KEL_MODULE_DIR))
    if (entry.path().extension() == ".so")
      dlopen(entry.path().c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
#endif
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool held = hold_modules();
  (void)held;
  static testing_support::TempDir work;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const auto job = nlohmann::json::parse(text, nullptr, false);
  if (job.is_object() && names_a_place(job)) return 0;
  const std::string path = work.file("job.json");
  const std::string out = work.file("out");
  {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(text.data(), static_cast<std::streamsize>(text.size()));
  }
  std::filesystem::create_directories(out);
  kernel::run_job_file(path, out);
  std::error_code ec;
  std::filesystem::remove_all(out, ec);
  return 0;
}
