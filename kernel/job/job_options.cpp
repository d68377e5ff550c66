// The options a job may set, and their check. docs/kelhost-jobs.md lists the same options
// with their defaults and effects; a test holds the two together.
#include "kernel/job/job_options.h"

#include <strings.h>

#include <cctype>
#include <cstdint>
#include <string_view>
#include <vector>

#include "kernel/core/dbcs.h"
#include "kernel/core/printing.h"
#include "kernel/files/files.h"
#include "kernel/files/registry.h"
#include "kernel/graphics/graphics.h"
#include "kernel/job/job_names.h"

namespace kernel {

namespace {

using Form = JobOption::Form;
using Value = JobOption::Value;

constexpr JobOption options[] = {
    {"GENERIC", 4184, Form::boolean, nullptr},
    {"BYLINE", 4110, Form::boolean, nullptr},
    {"LABEL", 0, Form::boolean, nullptr},
    {"DATE", 4140, Form::boolean, nullptr},
    {"CENTER", 4117, Form::boolean, nullptr},
    {"NUMBER", 4246, Form::boolean, nullptr},
    {"MARKUP_TITLES", 0, Form::boolean, nullptr},
    {"COLORPRINTING", 0, Form::boolean, nullptr},
    {"LINESIZE", 4210, Form::integer, nullptr},
    {"PAGESIZE", 0, Form::integer, nullptr},
    {"PRINTMODE", 4340, Form::integer, nullptr},
    {"CPRINTMENUSWITCH", 0, Form::integer, nullptr},
    // Known by their numbers alone: the first page number of printed pages, the keep count of
    // their line-printer lines, and the printer destination's debug switches.
    {"4256", 4256, Form::integer, nullptr, Value::first_page},
    {"4257", 4257, Form::integer, nullptr},
    {"4142", 4142, Form::text, nullptr},
    {"ORIENTATION", 4254, Form::text, "PORTRAIT|LANDSCAPE|REVERSEPORTRAIT|REVERSELANDSCAPE"},
    {"PAPERSIZE", 4260, Form::text, nullptr, Value::paper},
    {"PRINTERPATH", 4265, Form::text, nullptr, Value::printer},
    {"DEVICE", 0, Form::text, nullptr, Value::device},
    {"APPLETLOC", 0, Form::text, nullptr},
    {"TRANTAB", 0, Form::text, nullptr, Value::path},
    // The session encoding is the encoding of the job's texts, and those are JSON: UTF-8.
    // Another name would have the destinations declare it over UTF-8 bytes; a file in
    // another encoding is a destination's "encoding", which transcodes.
    {"ENCODING", 0, Form::text, "utf-8|utf8"},
    // A double-byte session: the double-byte encoding its double-byte fonts print in, by any
    // name the encoding table gives it, as a destination's "encoding" takes it.
    {"DOUBLE_BYTE", 0, Form::text, nullptr, Value::double_byte},
};

// The option a job's key names: by name (any case) or by the digits of its number.
const JobOption* find_option(const std::string& key) {
  const bool digits = !key.empty() && key.size() <= 9 &&
                      key.find_first_not_of("0123456789") == std::string::npos;
  for (const JobOption& o : options) {
    if (strcasecmp(o.name, key.c_str()) == 0) return &o;
    if (digits && o.number != 0 && std::stol(key) == o.number) return &o;
  }
  return nullptr;
}

bool is_int32(const nlohmann::json& value) {
  if (value.is_number_unsigned()) return value.get<uint64_t>() <= INT32_MAX;
  if (!value.is_number_integer()) return false;
  const int64_t n = value.get<int64_t>();
  return n >= INT32_MIN && n <= INT32_MAX;
}

std::vector<std::string_view> texts_of(const char* values) {
  std::vector<std::string_view> texts;
  std::string_view rest(values);
  for (size_t bar = rest.find('|'); bar != std::string_view::npos; bar = rest.find('|')) {
    texts.push_back(rest.substr(0, bar));
    rest.remove_prefix(bar + 1);
  }
  texts.push_back(rest);
  return texts;
}

bool one_of(const char* values, const std::string& text) {
  for (std::string_view value : texts_of(values))
    if (value.size() == text.size() && strncasecmp(value.data(), text.data(), text.size()) == 0)
      return true;
  return false;
}

std::string expected_value(const JobOption& o) {
  if (o.form == Form::boolean) return "true or false";
  if (o.form == Form::integer) return "an integer";
  if (!o.values) return "a text";
  const std::vector<std::string_view> texts = texts_of(o.values);
  std::string shown;
  for (size_t i = 0; i < texts.size(); ++i)
    shown += (i == 0 ? "" : i + 1 == texts.size() ? " or " : ", ") + std::string(texts[i]);
  return "one of the texts " + shown;
}

std::vector<std::string> device_names() {
  size_t count = 0;
  const Graphics::ShippedDevice* devices = Graphics::shipped_devices(&count);
  std::vector<std::string> names;
  for (size_t i = 0; i < count; ++i) names.emplace_back(devices[i].name);
  return names;
}

// A refused value as a message quotes it: whole when short, else its first characters and
// its length, so that a value of many kilobytes does not fill the log.
std::string quoted(const std::string& text) {
  constexpr size_t most = 64;
  if (text.size() <= most) return "\"" + text + "\"";
  size_t cut = most;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return "\"" + text.substr(0, cut) + "...\" (a text of " + std::to_string(text.size()) + " bytes)";
}

std::string listed(const std::vector<std::string>& names) {
  std::string list;
  for (const std::string& name : names) list += (list.empty() ? "" : ", ") + name;
  return list;
}

const std::string* named(const std::vector<std::string>& names, const std::string& text) {
  for (const std::string& name : names)
    if (strcasecmp(name.c_str(), text.c_str()) == 0) return &name;
  return nullptr;
}

// What the value of an option of the right form must be besides; empty when it is that.
std::string value_fault(const JobOption& o, const nlohmann::json& value) {
  if (o.value == Value::first_page && value.get<int64_t>() > most_first_page)
    return "a first page number of at most " + std::to_string(most_first_page) +
           ", so that the run's page numbers stay in an integer's range";
  if (o.form != Form::text) return "";
  const std::string& text = value.get_ref<const std::string&>();
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7f) return "a text without control characters";
  switch (o.value) {
    case Value::path:
    case Value::printer: {
      // The printer's file is a name under the output directory, as a destination's is.
      const std::string& name = o.value == Value::path ? text : parse_printer_path(text).fileref;
      return file_name_fault(name);
    }
    case Value::device: {
      const std::vector<std::string> names = device_names();
      if (text.empty() || named(names, text)) return "";
      return "a graph device (" + listed(names) + "), not " + quoted(text) +
             did_you_mean(text, names);
    }
    case Value::double_byte: {
      if (double_byte_encoding(text) != 0) return "";
      const std::vector<std::string> names = double_byte_names();
      return "a double-byte encoding (" + listed(names) + ", in any case, '-', '_' and '.' aside), not " +
             quoted(text) + did_you_mean(text, names);
    }
    default:
      return "";
  }
}

// The names of the subkeys of a registry key.
std::vector<std::string> subkey_names(Registry& registry, std::string_view path) {
  std::vector<std::string> names;
  if (Registry::Key* key = registry.find(registry.root(), path))
    for (const auto& sub : key->keys) names.push_back(sub->name);
  return names;
}

}  // namespace

std::span<const JobOption> job_options() { return options; }

std::string option_text(const std::string& key, const std::string& value) {
  const JobOption* o = find_option(key);
  if (!o || o->value != Value::device) return value;
  std::string upper = value;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

bool check_registry_options(const nlohmann::json& given, Registry& registry,
                            const std::string& file, JobError& error) {
  for (const auto& [key, value] : given.items()) {
    const JobOption* o = find_option(key);
    if (!o || (o->value != Value::paper && o->value != Value::printer)) continue;
    const bool paper = o->value == Value::paper;
    const std::string text =
        paper ? value.get<std::string>() : parse_printer_path(value.get<std::string>()).printer;
    // A printer path without a printer leaves the registry's default printer.
    if (!paper && text.empty()) continue;
    const std::vector<std::string> names =
        subkey_names(registry, paper ? "CORE\\PRINTING\\PAPER SIZES" : "CORE\\PRINTING\\PRINTERS");
    if (named(names, text)) continue;
    error = {file, "/options/" + key,
             std::string(paper ? "a paper size of the registry (" : "a printer of the registry (") +
                 listed(names) + "), not " + quoted(text) +
                 did_you_mean(text, names) + " (the option " + o->name + ")"};
    return false;
  }
  return true;
}

bool check_job_options(const nlohmann::json& given, const std::string& file, JobError& error) {
  for (const auto& [key, value] : given.items()) {
    const std::string place = "/options/" + key;
    const JobOption* o = find_option(key);
    if (!o) {
      std::vector<std::string> names;
      std::string list;
      for (const JobOption& known : options) {
        if (known.name[0] >= '0' && known.name[0] <= '9') continue;
        names.emplace_back(known.name);
        list += (list.empty() ? "" : ", ") + names.back();
      }
      error = {file, place, "an option kelhost sets (" + list + "), not \"" + key + "\"" +
                                did_you_mean(key, names)};
      return false;
    }
    bool fits = false;
    switch (o->form) {
      case Form::boolean: fits = value.is_boolean(); break;
      case Form::integer: fits = is_int32(value); break;
      case Form::text:
        fits = value.is_string() && (!o->values || one_of(o->values, value.get<std::string>()));
        break;
    }
    if (fits) {
      const std::string fault = value_fault(*o, value);
      if (fault.empty()) continue;
      error = {file, place, fault + " (the option " + o->name + ")"};
      return false;
    }
    std::string what = expected_value(*o);
    if (std::string_view(o->name) == "ENCODING")
      what = "utf-8, the encoding of a job's texts (a destination's \"encoding\" writes its file "
             "in another)";
    error = {file, place, what + " (the option " + o->name + ")"};
    return false;
  }
  return true;
}

}  // namespace kernel
