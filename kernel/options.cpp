// Host options and the option services.
#include "kernel/options.h"

#include <strings.h>

#include "kernel/kernel.h"
#include "kernel/services.h"

namespace kernel {

namespace {
// Keeps the session's options in one list, where an entry is found by its name, ignoring case, or
// by a nonzero number. The constructor fills the list from a table whose rows carry their defaults
// as text, converted by kind. The setters go through define, which reuses a matching entry or
// appends one, and then write the value field that fits their kind.
struct DefaultOption {
  const char* name;
  int32_t number;
  Options::Kind kind;
  const char* text;  // character value, or "1"/"0", or a number
};

// The options modules read, with the session defaults.
constexpr DefaultOption defaults[] = {
    {"GENERIC", 0, Options::Kind::boolean, "0"},
    {"BYLINE", 0, Options::Kind::boolean, "1"},
    {"LABEL", 0, Options::Kind::boolean, "1"},
    {"DATE", 0, Options::Kind::boolean, "1"},
    {"CENTER", 0, Options::Kind::boolean, "1"},
    {"NUMBER", 0, Options::Kind::boolean, "1"},
    {"DEVICE", 0, Options::Kind::character, ""},
    {"APPLETLOC", 0, Options::Kind::character, ""},
    {"TRANTAB", 0, Options::Kind::character, ""},
    {"ENCODING", 0, Options::Kind::character, "latin1"},
    {"CPRINTMENUSWITCH", 0, Options::Kind::numeric, "0"},
    {"LINESIZE", 0, Options::Kind::numeric, "96"},
    {"PAGESIZE", 0, Options::Kind::numeric, "60"},
    {"PAPERSIZE", 4260, Options::Kind::character, "LETTER"},
    {"PRINTERPATH", 4265, Options::Kind::character, ""},
    {"PRINTMODE", 4340, Options::Kind::numeric, "0"},
};
}  // namespace

Options::Options() {
  for (const auto& d : defaults) {
    Option& o = define(d.name, d.number, d.kind);
    switch (d.kind) {
      case Kind::boolean: o.flag = d.text[0] == '1'; break;
      case Kind::character: o.text = d.text; break;
      // std::stod throws on text that is not a number, so a numeric row needs digits here: "96"
      // becomes 96.0.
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
  // Zero marks an option without a number; searching for it would return the first such entry,
  // GENERIC.
  if (number == 0) return nullptr;
  for (auto& o : options_)
    if (o.number == number) return &o;
  return nullptr;
}

Options::Option& Options::define(const std::string& name, int32_t number, Kind kind) {
  Option* o = find(name);
  // The name wins over the number. An unknown name given with 4260 lands on PAPERSIZE, which keeps
  // its name.
  if (!o && number) o = find(number);
  if (!o) {
    options_.push_back(Option{name, number, kind});
    o = &options_.back();
  }
  // A call with number 0 leaves a number set earlier in place.
  if (number) o->number = number;
  // The latest call decides the kind; values held in the other kinds' fields stay as they were.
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

void Options::install(ServiceTable& table) {}

}  // namespace kernel
