// Host options and the option services.
#include "kernel/core/options.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kernel/core/kernel.h"
#include "kernel/core/printing.h"
#include "kernel/core/services.h"

namespace kernel {

namespace {
// Keeps the host options in one list, seeded from a table of defaults, and answers the option
// services from it. Setters go through one find-or-append step, which also stamps the kind, and
// then write the field that kind selects. The services look an option up in the current kernel's
// list by name or number and switch on its kind to choose the field. Entries are changed in place,
// so a pointer handed to a module stays tied to its option.
struct DefaultOption {
  const char* name;
  int32_t number;
  Options::Kind kind;
  const char* text;  // character value, or "1"/"0", or a number
};

// The options modules read, with the session defaults.
constexpr DefaultOption defaults[] = {
    {"GENERIC", 4184, Options::Kind::boolean, "0"},
    {"BYLINE", 4110, Options::Kind::boolean, "1"},
    {"LABEL", 0, Options::Kind::boolean, "1"},
    {"DATE", 4140, Options::Kind::boolean, "1"},
    {"CENTER", 4117, Options::Kind::boolean, "1"},
    {"NUMBER", 4246, Options::Kind::boolean, "1"},
    {"DEVICE", 0, Options::Kind::character, ""},
    {"APPLETLOC", 0, Options::Kind::character, ""},
    {"TRANTAB", 0, Options::Kind::character, ""},
    {"ENCODING", 0, Options::Kind::character, "latin1"},
    // A double-byte session: the double-byte encoding its double-byte fonts print in.
    {"DOUBLE_BYTE", 0, Options::Kind::character, ""},
    {"CPRINTMENUSWITCH", 0, Options::Kind::numeric, "1"},
    {"LINESIZE", 4210, Options::Kind::numeric, "96"},
    {"PAGESIZE", 0, Options::Kind::numeric, "60"},
    {"PAPERSIZE", 4260, Options::Kind::character, "LETTER"},
    {"PRINTERPATH", 4265, Options::Kind::character, ""},
    {"ORIENTATION", 4254, Options::Kind::character, "PORTRAIT"},
    {"PRINTMODE", 4340, Options::Kind::numeric, "1"},
    // Off: every text of a job is cleaned, titles and footnotes too. On: a title, footnote
    // or note that looks like markup (starts with '<' and ends with '>') is written as it
    // stands by the markup destinations.
    {"MARKUP_TITLES", 0, Options::Kind::boolean, "0"},
    // Known by its number alone: the keep count of line-printer lines on printed pages.
    {"4257", 4257, Options::Kind::numeric, "0"},
};
}  // namespace

// Only the first character of a boolean default counts. A numeric default must hold a readable
// number, since std::stod throws on any other text.
Options::Options() {
  for (const auto& d : defaults) {
    Option& o = define(d.name, d.number, d.kind);
    switch (d.kind) {
      case Kind::boolean: o.flag = d.text[0] == '1'; break;
      case Kind::character: o.text = d.text; break;
      case Kind::numeric: o.value = std::stod(d.text); break;
    }
  }
}

Options::Option* Options::find(const std::string& name) {
  for (auto& o : options_)
    if (strcasecmp(o.name.c_str(), name.c_str()) == 0) return &o;
  return nullptr;
}

Options::Option* Options::find(int32_t number) {
  // Zero marks an option without a number and several share it. Without this test a search for 0
  // would answer LABEL, the first such entry.
  if (number == 0) return nullptr;
  for (auto& o : options_)
    if (o.number == number) return &o;
  return nullptr;
}

Options::Option& Options::define(const std::string& name, int32_t number, Kind kind) {
  // The name wins over the number. An unknown name with a known number changes the existing entry,
  // which keeps its own name: "LS" with 4210 would change LINESIZE.
  Option* o = find(name);
  if (!o && number) o = find(number);
  if (!o) {
    options_.push_back(Option{name, number, kind});
    o = &options_.back();
  }
  // Zero leaves a known number in place, so setting LINESIZE by name alone keeps 4210.
  if (number) o->number = number;
  // A change of kind does not clear the other fields; the value of the former kind just stops
  // being read.
  o->kind = kind;
  return *o;
}

void Options::set_boolean(const std::string& name, bool value, int32_t number) {
  define(name, number, Kind::boolean).flag = value;
}
void Options::set_character(const std::string& name, const std::string& value, int32_t number) {
  define(name, number, Kind::character).text = value;
}
void Options::set_numeric(const std::string& name, double value, int32_t number) {
  define(name, number, Kind::numeric).value = value;
}

std::string Options::text_of(const Option& o) {
  switch (o.kind) {
    case Kind::boolean: return o.flag ? "1" : "0";
    case Kind::character: return o.text;
    case Kind::numeric: {
      char buf[32];
      // Fifteen digits print 96 as "96" and 0.1 as "0.1". The longest result, such as
      // -1.23456789012345e-308, takes 22 characters and fits the buffer.
      std::snprintf(buf, sizeof buf, "%.15g", o.value);
      return buf;
    }
  }
  return {};
}

namespace {
// Setting the printer path also sets the task's printer items (kernel/printing.h).
constexpr int32_t printer_path_option = 4265;

// A nonzero number decides alone: the name is not tried even when the number is unknown. A
// negative name_length means the name ends at its NUL. Trailing blanks are dropped, so a padded
// "DATE    " still finds DATE.
Options::Option* lookup(int32_t number, const char* name, int32_t name_length) {
  Options& options = current().options();
  if (number) return options.find(number);
  if (!name) return nullptr;
  std::string key = name_length < 0 ? std::string(name) : std::string(name, name_length);
  while (!key.empty() && key.back() == ' ') key.pop_back();
  return options.find(key);
}

host::Status k_xoptbgt(const char* name, int32_t* value) {
  Options::Option* o = lookup(0, name, -1);
  if (!o) return host::status::no_such_option;
  // A character option is refused with *value untouched. A numeric one answers 1 for any nonzero
  // value, so 0.5 gives 1.
  if (o->kind == Options::Kind::character) return host::status::wrong_option_kind;
  *value = o->kind == Options::Kind::boolean ? o->flag : o->value != 0;
  return 0;
}

const char* k_xoptcgt(const char* name, int32_t* length) {
  Options::Option* o = lookup(0, name, -1);
  if (!o) {
    if (length) *length = 0;
    return nullptr;
  }
  // The caller gets a pointer, so a number or boolean is first written into the option's own text
  // field, where it outlives this call. The pointer holds until that text is next assigned.
  if (o->kind != Options::Kind::character) o->text = Options::text_of(*o);
  if (length) *length = static_cast<int32_t>(o->text.size());
  return o->text.c_str();
}

host::Status k_xyrcset(int32_t number, const char* value, int32_t length, uint32_t,
                       host::TaskContext* context) {
  // Only an option already in the list can be set here; unlike the set_ methods, this never
  // defines one.
  Options::Option* o = current().options().find(number);
  if (!o) return host::status::no_such_option;
  std::string text = value ? (length < 0 ? std::string(value) : std::string(value, length)) : "";
  switch (o->kind) {
    case Options::Kind::character: o->text = text; break;
    // Just an empty text or exactly "0" turns the option off; "00" or "NO" turns it on.
    case Options::Kind::boolean: o->flag = !text.empty() && text != "0"; break;
    // strtod reads the leading number and gives 0 when there is none, so "80 X" sets 80.
    case Options::Kind::numeric: o->value = std::strtod(text.c_str(), nullptr); break;
  }
  // The option already holds its new text here, so a failure reported for the printer items does
  // not undo the setting.
  if (number == printer_path_option) return current().printing().printer_path_set(context, o->text);
  return 0;
}

// Length in: the buffer's capacity; out: the whole value's length (the copy stops at capacity).
host::Status k_xyrcgef(int32_t number, const char* name, int32_t name_length, char* buffer,
                       int32_t* length, uint32_t, host::TaskContext*) {
  Options::Option* o = lookup(number, name, name_length);
  if (!o) {
    *length = 0;
    return host::status::no_such_option;
  }
  std::string text = Options::text_of(*o);
  // A capacity of zero or less copies nothing, and no NUL is added. With LETTER and a capacity of
  // 3, the buffer gets LET and *length becomes 6, which tells the caller that the value was cut.
  size_t n = std::min<size_t>(text.size(), *length > 0 ? *length : 0);
  if (buffer && n) std::memcpy(buffer, text.data(), n);
  *length = static_cast<int32_t>(text.size());
  return 0;
}

host::Status k_xyrngef(int32_t number, const char* name, int32_t name_length, double* value,
                       uint32_t, host::TaskContext*) {
  Options::Option* o = lookup(number, name, name_length);
  if (!o) return host::status::no_such_option;
  // A boolean reads as 0 or 1; a character option is refused and *value stays as it was, even if
  // its text is a number.
  switch (o->kind) {
    case Options::Kind::numeric: *value = o->value; break;
    case Options::Kind::boolean: *value = o->flag; break;
    case Options::Kind::character: return host::status::wrong_option_kind;
  }
  return 0;
}
}  // namespace

void Options::install(ServiceTable& table) {
  KERNEL_INSTALL(table, xoptbgt, &k_xoptbgt);
  KERNEL_INSTALL(table, xoptcgt, &k_xoptcgt);
  KERNEL_INSTALL(table, xyrcset, &k_xyrcset);
  KERNEL_INSTALL(table, xyrcgef, &k_xyrcgef);
  KERNEL_INSTALL(table, xyrngef, &k_xyrngef);
}

}  // namespace kernel
