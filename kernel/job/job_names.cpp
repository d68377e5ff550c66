// Names a job gives from a known list: the destinations by name, the list a refusal shows and
// the nearest name suggested for a misspelt one.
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

char fold(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

// Letters changed, added, dropped or swapped with their neighbour to make b of a (the
// optimal string alignment distance), case aside.
size_t distance(std::string_view a, std::string_view b) {
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i)
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t cost = fold(a[i - 1]) == fold(b[j - 1]) ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      if (i > 1 && j > 1 && fold(a[i - 1]) == fold(b[j - 2]) && fold(a[i - 2]) == fold(b[j - 1]))
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  return d[a.size()][b.size()];
}

}  // namespace

std::string nearest_name(std::string_view given, const std::vector<std::string>& known) {
  // Names longer than any known one by far are no misspelling; the bound keeps the table
  // small whatever a job holds.
  constexpr size_t longest = 64;
  if (given.empty() || given.size() > longest) return {};
  const size_t allowed = std::max<size_t>(1, given.size() / 3);
  std::string best;
  size_t best_distance = allowed + 1;
  for (const std::string& name : known) {
    if (name.size() > longest) continue;
    const size_t d = distance(given, name);
    if (d < best_distance) {
      best = name;
      best_distance = d;
    }
  }
  return best;
}

std::string did_you_mean(std::string_view given, const std::vector<std::string>& known) {
  const std::string nearest = nearest_name(given, known);
  return nearest.empty() ? std::string() : " (did you mean " + nearest + "?)";
}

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
