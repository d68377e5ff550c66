// Fuzz target of kelhost's job reader: the input is a job file, read, checked and run as
// kelhost runs it, into an output directory of the target's own that is emptied after each
// input. The run works in the target's scratch directory, so a job may name its style file
// "images.json" (templates Styles.Images and Styles.Fuzzed), whose elements carry the scratch
// directory's images, a missing image and a directory. Jobs that name places outside that
// directory (a catalog root, module directories, files given by path) are left out, so that
// a run writes nowhere else.
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "tests/fuzz/job_scratch.h"

namespace {

bool leaves_directory(const nlohmann::json& value) {
  if (!value.is_string()) return false;
  const std::string& s = value.get_ref<const std::string&>();
  return s.find('/') != std::string::npos || s.find('\\') != std::string::npos ||
         s.find("..") != std::string::npos;
}

// The files a job names by path: its style and tagset files, its libraries and each
// destination's files.
bool names_a_place(const nlohmann::json& job) {
  if (job.contains("catalogs") || job.contains("modules")) return true;
  for (const char* list : {"styles", "tagsets"}) {
    if (!job.contains(list) || !job[list].is_array()) continue;
    for (const auto& path : job[list])
      if (leaves_directory(path)) return true;
  }
  if (job.contains("libraries") && job["libraries"].is_object())
    for (const auto& [libref, path] : job["libraries"].items())
      if (leaves_directory(path)) return true;
  if (!job.contains("destinations") || !job["destinations"].is_array()) return false;
  for (const auto& d : job["destinations"]) {
    if (!d.is_object()) continue;
    for (const char* key : {"file", "path", "contents", "pages", "frame", "stylesheet", "code", "graph_path"})
      if (d.contains(key) && leaves_directory(d[key])) return true;
    if (d.contains("requests") && d["requests"].is_array())
      for (const auto& r : d["requests"])
        if (r.is_object() && r.contains("path") && leaves_directory(r["path"])) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto& scratch = fuzz_support::scratch();
  const std::string text(reinterpret_cast<const char*>(data), size);
  const auto job = nlohmann::json::parse(text, nullptr, false);
  if (job.is_object() && names_a_place(job)) return 0;
  scratch.run(text);
  return 0;
}
