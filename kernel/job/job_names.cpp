// Names a job gives from a known list: the destinations by name and the list a refusal shows.
#include "kernel/job/job_names.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <vector>

#include "kernel/job/job_run.h"

namespace kernel {

using nlohmann::json;

namespace {

struct ShippedDestination {
  const char* name;
  const char* name_space;
  const char* tagset;
  int16_t printer_kind;
  const char* refused;
};
// Destinations by the name a job gives them (any case). HTML and CSV are tagsets of the
// tagset destination; PRINTER prints PostScript on the registry's default printer, PS on the
// PostScript printer, PDF on the PDF printer (with its bookmarks, links and information), PCL
// on the PCL printer (PCL5). The factory gives the name HTML to the tagset destination, so the
// HTML destination's own agent and views ("html") answer to a name of kelhost's: HTMLSET.
constexpr ShippedDestination shipped_destinations[] = {
    {"HTML", "xml", "Htmlcss", 0, nullptr},
    {"HTMLSET", "html", "", 0, nullptr},
    {"CSV", "xml", "tagsets.csv", 0, nullptr},
    {"RTF", "rtf", "", 0, nullptr},
    {"PRINTER", "printer", "", 2741, nullptr},
    {"PDF", "printer", "", 2262, nullptr},
    {"PS", "printer", "", 2334, nullptr},
    {"PCL", "printer", "", 2261, nullptr},
    {"DISPLAY", "printer", "", 0, "DISPLAY needs a display, and the kernel has none"},
    {"DS", "ds", "", 0, nullptr},
    {"FIXED_OUTPUT", "fixed_output", "", 0, nullptr},
};
constexpr std::string_view tagset_prefix = "tagsets.";

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

std::vector<std::string> shipped_destination_names() {
  std::vector<std::string> names;
  for (const ShippedDestination& d : shipped_destinations)
    if (!d.refused) names.emplace_back(d.name);
  for (const char* tagset : {"tagsets.xml", "tagsets.latex", "tagsets.wml", "tagsets.csv",
                             "tagsets.default"})
    names.emplace_back(tagset);
  return names;
}

bool find_destination(std::string_view name, const json& job, DestinationClass& found) {
  const std::string key = lower(name);
  for (const ShippedDestination& d : shipped_destinations) {
    if (key != lower(d.name)) continue;
    found = {d.name_space, d.tagset, d.printer_kind, d.refused};
    return true;
  }
  if (key.size() > tagset_prefix.size() &&
      key.compare(0, tagset_prefix.size(), tagset_prefix) == 0) {
    found = {"xml", std::string(name), 0, nullptr};
    return true;
  }
  if (!job.is_object() || !job.contains("modules") || !job["modules"].is_object()) return false;
  for (const auto& [name_space, module] : job["modules"].items()) {
    if (lower(name_space) != key) continue;
    found = {key, "", 0, nullptr};
    return true;
  }
  return false;
}

std::vector<std::string> destination_names(const nlohmann::json& job) {
  std::vector<std::string> names = shipped_destination_names();
  if (job.is_object() && job.contains("modules") && job["modules"].is_object())
    for (const auto& [name_space, module] : job["modules"].items()) names.push_back(name_space);
  return names;
}

}  // namespace kernel
