// Reading, checking and running a job file.
#include "kernel/job/job.h"

#include <strings.h>
#include <sys/stat.h>

#include <cctype>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>
#include <fstream>
#include <new>
#include <map>
#include <sstream>
#include <tuple>

#include "kernel/files/catalogs.h"
#include "kernel/files/files.h"
#include "kernel/core/dbcs.h"
#include "kernel/core/encodings.h"
#include "kernel/graphics/graphics.h"
#include "kernel/job/job_names.h"
#include "kernel/job/job_options.h"
#include "kernel/job/job_run.h"
#include "kernel/core/kernel.h"
#include "kernel/core/log.h"
#include "kernel/core/macros.h"
#include "kernel/core/memory.h"
#include "kernel/objects/modules.h"
#include "kernel/core/options.h"
#include "kernel/core/shipped_files.h"
#include "kernel/files/registry.h"
#include "kernel/styles/style_store.h"
#include "kernel/tagsets/tagset_compiler.h"
#include "kernel/tagsets/tagset_store.h"
#include "kernel/objects/templates.h"
#include "kernel/titles/titles.h"
#include "kernel/core/log.h"

namespace kernel {

using host::Status;
using nlohmann::json;

std::string JobWarning::line() const {
  return visible_text(file + ": " + (place.empty() ? "/" : place) + ": warning: " + text);
}

namespace {
// A key made of digits alone names an option by its number (0 for any other key).
int32_t option_number(const std::string& key) {
  if (key.empty() || key.size() > 9) return 0;
  for (char c : key)
    if (c < '0' || c > '9') return 0;
  return std::stoi(key);
}

// A module name: 1 to 32 ASCII letters and digits.
bool letters_and_digits(const std::string& name) {
  if (name.empty() || name.size() > 32) return false;
  for (char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

bool fail(JobError& e, const std::string& file, const std::string& place, const std::string& what) {
  e = {file, place, what};
  return false;
}

// Keys a job may hold at its top level, with the JSON type each must have.
struct TopKey {
  const char* name;
  json::value_t type;
  const char* expected;
};
constexpr TopKey top_keys[] = {
    {"options", json::value_t::object, "an object of option names and values"},
    {"registry", json::value_t::object, "an object of registry keys"},
    {"catalogs", json::value_t::string, "the path of the catalog root directory"},
    {"styles", json::value_t::array, "an array of style file paths"},
    {"titles", json::value_t::array, "an array of title texts"},
    {"footnotes", json::value_t::array, "an array of footnote texts"},
    {"notes", json::value_t::array, "an array of note texts"},
    {"macros", json::value_t::object, "an object of macro variable names and texts"},
    {"tagsets", json::value_t::array, "an array of tagset file paths"},
    {"modules", json::value_t::object, "an object of namespaces and the modules that define them"},
    {"libraries", json::value_t::object, "an object of librefs and their database files"},
    {"destinations", json::value_t::array, "an array of destinations"},
    {"procedures", json::value_t::array, "an array of procedures"},
};
}  // namespace

std::string job_relative_path(const std::string& job_file, const std::string& path) {
  const std::filesystem::path given(path);
  if (given.is_absolute()) return path;
  return (std::filesystem::path(job_file).parent_path() / given).string();
}

namespace {
// A destination's style names a template of the default style or of the job's style files,
// as given or under "Styles." (any case), as the destinations look it up.
bool styles_named(const json& job, const std::string& file, const std::vector<std::string>& templates,
                  JobError& error) {
  if (!job.contains("destinations")) return true;
  // Whole texts compared, so that a NUL does not end a name early ("Default\0x" is no
  // "Default").
  const auto same = [](std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
             return std::tolower(static_cast<unsigned char>(x)) ==
                    std::tolower(static_cast<unsigned char>(y));
           });
  };
  const auto known = [&](const std::string& name) {
    for (const std::string& t : templates)
      if (same(t, name) || same(t, "Styles." + name)) return true;
    return false;
  };
  for (size_t i = 0; i < job["destinations"].size(); ++i) {
    const json& d = job["destinations"][i];
    if (!d.contains("style")) continue;
    const std::string name = d["style"].get<std::string>();
    if (known(name)) continue;
    // Suggested as a destination would take it: without the "Styles." every template has.
    std::vector<std::string> short_names;
    std::string list;
    for (const std::string& t : templates) {
      const bool prefixed = t.size() > 7 && strncasecmp(t.c_str(), "Styles.", 7) == 0;
      short_names.push_back(prefixed ? t.substr(7) : t);
      list += (list.empty() ? "" : ", ") + t;
    }
    return fail(error, file, "/destinations/" + std::to_string(i) + "/style",
                "a style template of the default style or the job's styles (" + list +
                    "), not \"" + name + "\"" + did_you_mean(name, short_names));
  }
  return true;
}
}  // namespace

bool validate_job(const json& job, const std::string& file, JobError& error,
                  const FileRowsMap* file_rows, std::vector<JobWarning>* warnings) {
  if (!job.is_object()) return fail(error, file, "", "a JSON object");
  for (const auto& [key, value] : job.items()) {
    const TopKey* known = nullptr;
    for (const auto& k : top_keys)
      if (key == k.name) known = &k;
    if (!known) {
      std::vector<std::string> names;
      for (const auto& k : top_keys) names.emplace_back(k.name);
      return fail(error, file, "/" + key,
                  "one of options, registry, catalogs, styles, tagsets, titles, footnotes, notes, "
                  "macros, modules, libraries, destinations, procedures" +
                      did_you_mean(key, names));
    }
    if (value.type() != known->type) return fail(error, file, "/" + key, known->expected);
  }
  if (job.contains("options") && !check_job_options(job["options"], file, error)) return false;
  if (job.contains("registry")) {
    std::string place, expected;
    if (!Registry::check_job(job["registry"], place, expected))
      return fail(error, file, "/registry" + place, expected);
  }
  // The style templates a destination may name: the shipped default style's and the job's.
  std::vector<std::string> templates;
  StyleStore::CheckedTemplates earlier;  // a file's parent templates may be an earlier file's
  if (!StyleStore::check_file(shipped_files().styles, error, &earlier, &templates)) return false;
  if (job.contains("styles")) {
    int i = 0;
    for (const auto& path : job["styles"]) {
      const std::string place = "/styles/" + std::to_string(i++);
      if (!path.is_string()) return fail(error, file, place, "the path of a style file");
      const std::string found = job_relative_path(file, path.get<std::string>());
      std::error_code ec;
      if (!std::filesystem::exists(found, ec))
        return fail(error, file, place,
                    "a style file, looked for as " + std::filesystem::absolute(found, ec).string() +
                        " (a relative path is read from the job file's directory)");
      if (!StyleStore::check_file(found, error, &earlier, &templates)) return false;
    }
  }
  for (const char* list : {"titles", "footnotes", "notes", "tagsets"}) {
    if (!job.contains(list)) continue;
    int i = 0;
    for (const auto& t : job[list]) {
      if (!t.is_string())
        return fail(error, file, std::string("/") + list + "/" + std::to_string(i), "a text");
      ++i;
    }
  }
  for (const char* map : {"macros", "modules"}) {
    if (!job.contains(map)) continue;
    for (const auto& [name, value] : job[map].items()) {
      if (!value.is_string())
        return fail(error, file, std::string("/") + map + "/" + name,
                    std::string(map) == "macros" ? "a text" : "a module name");
      // A module name is a file name in the module directories: letters and digits only,
      // so that no name reaches a library elsewhere on disk.
      if (std::string(map) == "modules" && !letters_and_digits(value.get<std::string>()))
        return fail(error, file, "/modules/" + name,
                    "a module name of 1 to 32 letters and digits, not \"" +
                        visible_text(value.get<std::string>()) + "\"");
    }
  }
  if (job.contains("tagsets")) {
    int i = 0;
    for (const auto& path : job["tagsets"]) {
      const std::string found = job_relative_path(file, path.get<std::string>());
      std::error_code ec;
      if (!std::ifstream(found))
        return fail(error, file, "/tagsets/" + std::to_string(i),
                    "a readable tagset file, looked for as " +
                        std::filesystem::absolute(found, ec).string() +
                        " (a relative path is read from the job file's directory)");
      ++i;
    }
  }
  if (!validate_run(job, file, error, file_rows, warnings)) return false;
  return styles_named(job, file, templates, error);
}

namespace {
// A file by its device and inode, the names it has aside.
using FileIdentity = Files::FileIdentity;
bool identity_of(const std::string& path, FileIdentity& identity) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  identity = {st.st_dev, st.st_ino};
  return true;
}

// The files a run reads, by identity, each with the name the refusal gives it.
std::map<FileIdentity, OutputFiles::Input> run_inputs(const json& job, const std::string& file) {
  std::map<FileIdentity, OutputFiles::Input> inputs;
  const auto add = [&](const std::string& path, const std::string& what) {
    FileIdentity identity;
    if (identity_of(path, identity))
      inputs.emplace(identity, OutputFiles::Input{what + " " + visible_text(path),
                                                  OutputFiles::key(path)});
  };
  add(file, "the job file");
  const ShippedFiles& shipped = shipped_files();
  add(shipped.registry, "the registry");
  add(shipped.styles, "the default style");
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator(shipped.tagsets, ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
    if (it->path().extension() == ".tpl") add(it->path().string(), "the shipped tagset");
  // A module's code is mapped from its file while it runs.
  ec.clear();
  for (auto it = std::filesystem::directory_iterator(shipped.modules, ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
    if (it->path().extension() == ".so") add(it->path().string(), "the module");
  for (const char* list : {"styles", "tagsets"}) {
    if (!job.contains(list)) continue;
    int i = 0;
    for (const auto& path : job[list])
      add(job_relative_path(file, path.get<std::string>()),
          std::string(list) == "styles" ? "the style file /styles/" + std::to_string(i++)
                                        : "the tagset file /tagsets/" + std::to_string(i++));
  }
  return inputs;
}
}  // namespace

bool check_outputs_not_inputs(const json& job, const std::string& file, const std::string& out_dir,
                              JobError& error) {
  const std::map<FileIdentity, OutputFiles::Input> inputs = run_inputs(job, file);
  const std::filesystem::path directory(out_dir);
  // An output that is not there yet is none of them.
  const auto refused = [&](const std::filesystem::path& output, const std::string& place) {
    FileIdentity identity;
    if (!identity_of((directory / output).string(), identity)) return false;
    const auto it = inputs.find(identity);
    if (it == inputs.end()) return false;
    fail(error, file, place, "an output file that is not an input of the run (" +
                                 visible_text(output.string()) + " is " + it->second.what + ")");
    return true;
  };
  if (job.contains("libraries"))
    for (const auto& [libref, path] : job["libraries"].items())
      if (refused(path.get<std::string>(), "/libraries/" + libref)) return false;
  if (!job.contains("destinations")) return true;
  const json& list = job["destinations"];
  for (size_t i = 0; i < list.size(); ++i) {
    const std::string at = "/destinations/" + std::to_string(i);
    const std::filesystem::path folder(list[i].value("path", ""));
    for (const char* key : output_file_keys)
      if (list[i].contains(key) && refused(folder / list[i][key].get<std::string>(), at + "/" + key))
        return false;
    if (!list[i].contains("requests")) continue;
    for (size_t r = 0; r < list[i]["requests"].size(); ++r) {
      const json& request = list[i]["requests"][r];
      if (request.contains("path") &&
          refused(request["path"].get<std::string>(),
                  at + "/requests/" + std::to_string(r) + "/path"))
        return false;
    }
  }
  return true;
}

bool apply_job(Kernel& kernel, const json& job, const std::string& file, JobError* error) {
  // Modules of the job's own are looked for first in the directories of KEL_MODULE_PATH.
  if (job.contains("modules")) {
    std::vector<std::string> directories;
    if (const char* path = std::getenv("KEL_MODULE_PATH")) {
      std::stringstream list(path);
      for (std::string d; std::getline(list, d, ':');)
        if (!d.empty()) directories.push_back(std::filesystem::absolute(d).string());
    }
    for (const std::string& d : kernel.modules().directories()) directories.push_back(d);
    kernel.modules().set_directories(std::move(directories));
    for (const auto& [name_space, module] : job["modules"].items())
      kernel.modules().add_namespace(name_space, module.get<std::string>());
  }
  if (job.contains("registry")) kernel.registry().apply_job(job["registry"]);
  // A paper or printer an option names is one of the registry's as the job leaves it.
  if (job.contains("options")) {
    JobError refused;
    if (!check_registry_options(job["options"], kernel.registry(), file, refused)) {
      if (error) *error = refused;
      return false;
    }
  }
  // Absolute, because the run works in the output directory.
  if (job.contains("catalogs"))
    kernel.catalogs().set_root(
        std::filesystem::absolute(job["catalogs"].get<std::string>()).string());
  // Checked by validate_job; later files replace templates of the same names. What stops
  // them loading now (memory) stops the run: a destination would fall back to no style.
  {
    StyleStore& styles = kernel.templates().styles();
    Status status = styles.load_default();
    std::string place;
    for (size_t i = 0; !host::failed(status) && job.contains("styles") && i < job["styles"].size();
         ++i) {
      status = styles.load_file(job_relative_path(file, job["styles"][i].get<std::string>()));
      place = "/styles/" + std::to_string(i);
    }
    if (host::failed(status)) {
      if (!host::same_status(status, host::status::quiet_failure)) kernel.log().status(status);
      if (error)
        *error = {file, place, "style files that load (" + Log::status_text(status) + ")"};
      return false;
    }
  }
  // Title and footnote texts are lines 1, 2, ...; an empty text leaves its line out.
  for (const auto& [name, list] : {std::pair{"titles", Titles::List::title},
                                   {"footnotes", Titles::List::footnote},
                                   {"notes", Titles::List::note}}) {
    if (!job.contains(name)) continue;
    int32_t number = 0;
    for (const auto& text : job[name])
      kernel.titles().set_line(list, ++number, text.get<std::string>());
  }
  if (job.contains("macros")) {
    for (const auto& [name, value] : job["macros"].items())
      kernel.macros().set(name, value.get<std::string>());
  }
  {
    CompileError compile_error;
    if (host::failed(kernel.templates().tagsets().load_shipped(&compile_error))) {
      if (error) *error = {file, "", "shipped tagsets that compile (" + compile_error.text() + ")"};
      return false;
    }
  }
  if (job.contains("tagsets")) {
    int i = 0;
    for (const auto& path : job["tagsets"]) {
      CompileError compile_error;
      if (host::failed(
              kernel.templates().tagsets().compile_file(job_relative_path(file, path.get<std::string>()),
                                                        &compile_error))) {
        if (error)
          *error = {file, "/tagsets/" + std::to_string(i),
                    "a tagset file that compiles (" + compile_error.text() + ")"};
        return false;
      }
      ++i;
    }
  }
  // A tagset a destination names must be in the store: the agent's fall-back to
  // tagsets.default is for a document made without a name, not for a name the job gave.
  if (job.contains("destinations")) {
    const TagsetStore& tagsets = kernel.templates().tagsets();
    for (size_t i = 0; i < job["destinations"].size(); ++i) {
      const json& d = job["destinations"][i];
      DestinationClass found;
      if (!find_destination(d["name"].get<std::string>(), job, found) || found.name_space != "xml")
        continue;
      const bool given = d.contains("tagset");
      const std::string name = given ? d["tagset"].get<std::string>() : found.tagset;
      if (tagsets.compiled(name) || tagsets.compiled("tagsets." + name)) continue;
      if (error)
        *error = {file, "/destinations/" + std::to_string(i) + (given ? "/tagset" : "/name"),
                  "a tagset that is shipped or compiled from the job's tagsets, not \"" + name +
                      "\""};
      return false;
    }
  }
  // A job is JSON, so its texts reach the destinations as UTF-8 unless the job says
  // otherwise: the session encoding names what they are.
  kernel.options().set_character("ENCODING", "utf-8");
  if (job.contains("options")) {
    for (const auto& [name, value] : job["options"].items()) {
      // An option without a name is set by its number.
      const int32_t number = option_number(name);
      if (value.is_boolean()) {
        kernel.options().set_boolean(name, value.get<bool>(), number);
      } else if (value.is_string()) {
        kernel.options().set_character(name, option_text(name, value.get<std::string>()), number);
      } else {
        kernel.options().set_numeric(name, value.get<double>(), number);
      }
    }
  }
  sync_session_encoding(kernel);
  sync_double_byte(kernel);
  return true;
}

namespace {
// The job is read and checked with the standard library's containers, whose allocations
// throw when memory runs out: the run stops there, before anything is written, and says so.
int job_out_of_memory(const std::string& path, const char* step) {
  std::fprintf(stderr, "kelhost: %s: memory ran out while the job was %s; nothing was written\n",
               visible_text(path).c_str(), step);
  return 2;
}
}  // namespace

int run_job_file(const std::string& path, const std::string& out_dir) {
  // The files kelhost ships are all there (an installed kelhost reads its own prefix's alone).
  {
    const ShippedFiles& shipped = shipped_files();
    std::error_code ec;
    for (const auto& [place, what, folder] :
         {std::tuple{&shipped.registry, "the default registry", false},
          {&shipped.styles, "the default style", false},
          {&shipped.tagsets, "the folder of the shipped tagsets", true},
          {&shipped.modules, "the folder of the modules", true}}) {
      if (folder ? std::filesystem::is_directory(*place, ec)
                 : std::filesystem::is_regular_file(*place, ec))
        continue;
      std::fprintf(stderr, "kelhost: %s %s is missing: kelhost is not installed whole\n", what,
                   visible_text(*place).c_str());
      return 2;
    }
  }
  // A directory opens as a stream on some systems but reads as nothing a parser can take.
  // Kept open through the run: the tables' rows are read from it as each destination asks.
  std::error_code ec;
  std::ifstream in;
  if (std::filesystem::is_regular_file(path, ec)) in.open(path, std::ios::binary);
  if (!in.is_open()) {
    std::fprintf(stderr, "kelhost: %s: cannot open the job file (a readable regular file)\n",
                 visible_text(path).c_str());
    return 2;
  }
  json job;
  FileRowsMap tables;
  try {
    read_job(in, job, tables);
  } catch (const json::parse_error& e) {
    std::fprintf(stderr, "kelhost: %s: byte %zu: expected valid JSON (%s)\n",
                 visible_text(path).c_str(), static_cast<size_t>(e.byte),
                 visible_text(e.what()).c_str());
    return 2;
  } catch (const json::exception& e) {
    // A number beyond a double's range (1e999) is read to its end before it is refused.
    std::fprintf(stderr, "kelhost: %s: expected valid JSON (%s)\n", path.c_str(), e.what());
    return 2;
  } catch (const std::bad_alloc&) {
    return job_out_of_memory(path, "read");
  }
  JobError error;
  std::vector<JobWarning> warnings;
  bool valid = false;
  try {
    valid = validate_job(job, path, error, &tables, &warnings);
  } catch (const std::bad_alloc&) {
    return job_out_of_memory(path, "checked");
  }
  if (!valid) {
    std::fprintf(stderr, "kelhost: %s\n", error.text().c_str());
    return 2;
  }
  if (!check_outputs_not_inputs(job, path, out_dir, error)) {
    std::fprintf(stderr, "kelhost: %s\n", error.text().c_str());
    return 2;
  }
  for (const JobWarning& w : warnings) std::fprintf(stderr, "kelhost: %s\n", w.line().c_str());
  Kernel kernel;
  // Names made during the run (a new body file's) are checked as the job's were.
  kernel.files().protect_inputs(run_inputs(job, path));
  // A test aid: KEL_FAIL_ALLOCATION=N makes the N-th pool allocation of the job fail (0:
  // none), and the run ends by saying how many allocations it made, so that a test can reach
  // every out-of-memory path of a job in turn.
  const char* fail_allocation = std::getenv("KEL_FAIL_ALLOCATION");
  if (fail_allocation) kernel.memory().fail_nth(std::strtoll(fail_allocation, nullptr, 10));
  // Another: KEL_FULL_DEVICE=NAME makes every write to the output file NAME fail as on a full
  // device (no output is written into a device node, so a test cannot put /dev/full there).
  if (const char* full = std::getenv("KEL_FULL_DEVICE")) kernel.files().fail_writes_to(full);
  // Another: KEL_LARGEST_FREE=N makes N bytes the largest block the machine has (ympools), so
  // that the printer drivers cut their pages into bands.
  if (const char* largest = std::getenv("KEL_LARGEST_FREE"))
    kernel.memory().set_largest_free(static_cast<size_t>(std::max(0LL, std::strtoll(largest, nullptr, 10))));
  const int64_t allocations_before = kernel.memory().allocation_count();
  int status = 2;
  if (!apply_job(kernel, job, path, &error)) {
    std::fprintf(stderr, "kelhost: %s\n", error.text().c_str());
  } else if (host::same_status(kernel.graphics().open_devices(), host::status::no_memory)) {
    // No destination is open yet: the run stops here. (Devices that cannot be read otherwise
    // leave the graphs that need them to say so.)
    std::fprintf(stderr, "kelhost: the graph devices cannot be opened: memory ran out\n");
  } else {
    status = run_job(kernel, job, out_dir, JobFileRows{path, &in, &tables});
  }
  // Every failure should have reached the status already; should one have been lost on
  // the way, the run still does not claim to have written everything.
  if (status == 0 && kernel.memory().failure_count() > 0) {
    std::fprintf(stderr, "kelhost: memory ran out during the run; its output may be incomplete\n");
    status = 1;
  }
  // An ERROR line never ends a run with status 0, wherever it was logged (as the graph
  // devices are written into a catalog before any destination opens, say).
  if (status == 0 && kernel.log().errors() > 0) status = 1;
  if (fail_allocation)
    std::fprintf(stderr, "kelhost: %lld allocations\n",
                 static_cast<long long>(kernel.memory().allocation_count() - allocations_before));
  return status;
}

}  // namespace kernel
