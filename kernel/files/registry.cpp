// The registry and its services (xaaopen, xaaqkey, xaaqval, xaasval, xaaclos).
//
// Registry files hold one item per line:
//   # a comment (also ";"); blank lines are skipped
//   [CORE\PRINTING\PRINTERS\PDF]    a key, by its path from the root ("[]" is the root); the
//                                   keys on the way are made when absent
//   "Default Printer" = "PDF"       a text: \\ \" \n \r \t and \xHH escape bytes
//   "Messages" = 1                  a 32-bit integer: decimal digits with an optional sign
//   "Scale" = 1.5                   a double: any other number ("300.0", "1e-3", "inf")
//   "Mask" = bytes:0A 1B FF         bytes: pairs of hexadecimal digits, blanks between pairs
// A value belongs to the key above it. Names compare without regard to case; a value given
// twice keeps the last one. A file with a malformed line adds nothing.
#include "kernel/files/registry.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string_view>

#include <nlohmann/json.hpp>

#include "host/files.h"
#include "kernel/core/kernel.h"
#include "kernel/core/log.h"
#include "kernel/core/services.h"
#include "kernel/files/source_file.h"

namespace kernel {

namespace {
// Messages of set 990 the registry logs.
constexpr int32_t message_set = 990;
constexpr int32_t unreadable_file = 1;  // (path, reason)
constexpr int32_t malformed_line = 2;   // (path, line, what was expected)
constexpr int32_t unwritable_file = 3;  // (path, reason)

// Folds the ASCII letters alone, whatever the locale: 'P' (80) becomes 'p' (112). Other bytes,
// such as those of accented letters in UTF-8, must match exactly.
bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

// Calls f on each backslash-separated name of a path, skipping empty ones.
template <typename F>
bool each_name(std::string_view path, F f) {
  // For "\CORE\\PDF" f gets CORE and then PDF. An f that returns false ends the walk and makes the
  // result false; an empty path calls nothing and gives true.
  while (!path.empty()) {
    size_t slash = path.find('\\');
    std::string_view name = path.substr(0, slash);
    if (!name.empty() && !f(name)) return false;
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return true;
}

// Integers and doubles must have exactly the size of their C++ type. Registry::set asks this
// before it stores anything, and value_text relies on it when it copies 4 or 8 bytes out of the
// data without looking at the size.
bool valid_value(int32_t type, size_t size) {
  switch (type) {
    case host::registry_type::text:
    case host::registry_type::bytes: return true;
    case host::registry_type::integer: return size == sizeof(int32_t);
    case host::registry_type::real: return size == sizeof(double);
    default: return false;
  }
}

// Numbers are kept as their bytes in the machine's own order, as the services pass them. The file
// format writes them as digits, so that order does not reach a saved file.
std::string integer_data(int32_t v) { return std::string(reinterpret_cast<const char*>(&v), sizeof v); }
std::string real_data(double v) { return std::string(reinterpret_cast<const char*>(&v), sizeof v); }

// ---- the file format

struct Item {
  std::string key;  // the key's path
  // False for a [key] line, which carries just the path so that the key is made even with no
  // values under it; true for a value line.
  bool value = false;
  std::string name;
  int32_t type = 0;
  std::string data;
};

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A quoted text at line[at], which is '"'; at ends after the closing quote.
bool parse_quoted(std::string_view line, size_t& at, std::string& out) {
  for (++at; at < line.size(); ++at) {
    char c = line[at];
    if (c == '"') {
      ++at;
      return true;
    }
    if (c != '\\') {
      out += c;
      continue;
    }
    // A backslash as the last character has nothing to escape, so the text is malformed.
    if (++at >= line.size()) return false;
    switch (line[at]) {
      case '\\': out += '\\'; break;
      case '"': out += '"'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'x': {
        // Exactly two digits must follow: \x41 gives 4 * 16 + 1 = 65, an 'A'. Here at stands on
        // the x, is moved to the second digit, and the loop's own step then passes it.
        if (at + 2 >= line.size()) return false;
        int hi = hex_digit(line[at + 1]), lo = hex_digit(line[at + 2]);
        if (hi < 0 || lo < 0) return false;
        out += static_cast<char>(hi * 16 + lo);
        at += 2;
        break;
      }
      default: return false;
    }
  }
  return false;
}

// The carriage return goes from the end too, so files with CR LF line ends read the same as those
// with LF.
std::string_view strip(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// The value after '='; what is wrong goes into error.
bool parse_value(std::string_view text, Item& item, std::string& error) {
  text = strip(text);
  if (!text.empty() && text.front() == '"') {
    size_t at = 0;
    item.type = host::registry_type::text;
    // parse_quoted leaves at behind the closing quote; just blanks may follow it, so "PDF" x is
    // refused.
    if (!parse_quoted(text, at, item.data) || !strip(text.substr(at)).empty()) {
      error = "a text in double quotes";
      return false;
    }
    return true;
  }
  if (text.substr(0, 6) == "bytes:") {
    item.type = host::registry_type::bytes;
    std::string_view hex = text.substr(6);
    // Blanks may stand between pairs but not inside one: "0A1B" and "0A 1B" both give two bytes,
    // while "0 A" and a single digit at the end are errors. Nothing after bytes: gives an empty
    // value.
    for (size_t i = 0; i < hex.size();) {
      if (hex[i] == ' ' || hex[i] == '\t') {
        ++i;
        continue;
      }
      int hi = hex_digit(hex[i]), lo = i + 1 < hex.size() ? hex_digit(hex[i + 1]) : -1;
      if (hi < 0 || lo < 0) {
        error = "pairs of hexadecimal digits after bytes:";
        return false;
      }
      item.data += static_cast<char>(hi * 16 + lo);
      i += 2;
    }
    return true;
  }
  // The comparison gives 0 or 1, which is the number of sign characters to skip. With digits alone
  // after it the text has to be an integer; a point or an exponent sends it on to the double
  // below.
  std::string_view digits = text.substr(!text.empty() && (text[0] == '-' || text[0] == '+'));
  if (!digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos) {
    int32_t n = 0;
    // from_chars takes a minus sign but no plus, so a plus is stepped over first. 2147483648 does
    // not fit and is an error here; it does not turn into a double.
    auto [end, ec] = std::from_chars(text.data() + (text[0] == '+'), text.data() + text.size(), n);
    if (ec != std::errc() || end != text.data() + text.size()) {
      error = "a 32-bit integer";
      return false;
    }
    item.type = host::registry_type::integer;
    item.data = integer_data(n);
    return true;
  }
  std::string number(text);
  char* stop = nullptr;
  // The whole text must be used up by strtod: "1.5x" stops at the x and is refused. A missing
  // value is caught by its emptiness, in which case stop stays null and is not read.
  double d = number.empty() ? 0 : std::strtod(number.c_str(), &stop);
  if (number.empty() || *stop != '\0') {
    error = "a text, a 32-bit integer, a number or bytes:";
    return false;
  }
  item.type = host::registry_type::real;
  item.data = real_data(d);
  return true;
}

// Reads one line into at most one item. The caller keeps key and have_key from line to line, since
// a value line takes its key from the last [key] line before it; blank lines and comments change
// neither.
bool parse_line(std::string_view line, std::string& key, bool& have_key, std::vector<Item>& items,
                std::string& error) {
  line = strip(line);
  if (line.empty() || line.front() == '#' || line.front() == ';') return true;
  if (line.front() == '[') {
    // The last bracket closes the path, so a name may itself contain one. For "[]" close is 1 and
    // the path is empty, which means the root.
    size_t close = line.rfind(']');
    if (close == std::string_view::npos || !strip(line.substr(close + 1)).empty()) {
      error = "a key path ending in ]";
      return false;
    }
    key = std::string(line.substr(1, close - 1));
    have_key = true;
    // Queued even though it holds no value, so that load_text makes the key when no value lines
    // follow.
    items.push_back(Item{key});
    return true;
  }
  if (line.front() != '"') {
    error = "a [key], a \"value\" = line or a comment";
    return false;
  }
  if (!have_key) {
    error = "a [key] before the first value";
    return false;
  }
  Item item{key, true};
  size_t at = 0;
  if (!parse_quoted(line, at, item.name)) {
    error = "a value name in double quotes";
    return false;
  }
  std::string_view rest = strip(line.substr(at));
  if (rest.empty() || rest.front() != '=') {
    error = "= after the value name";
    return false;
  }
  if (!parse_value(rest.substr(1), item, error)) return false;
  items.push_back(std::move(item));
  return true;
}

// The counterpart of parse_quoted: what this writes, that reads back to the same bytes. Line
// breaks are escaped, so a value stays on one line of the file.
std::string quote_text(std::string_view bytes) {
  std::string out = "\"";
  for (unsigned char c : bytes) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        // Whatever is not printable ASCII goes out as \xHH, byte by byte. c is unsigned so that a
        // byte such as 0xC3 is compared as 195 and not as a negative number; the four characters
        // and the terminator fill hex.
        if (c < 0x20 || c >= 0x7F) {
          char hex[5];
          std::snprintf(hex, sizeof hex, "\\x%02X", c);
          out += hex;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

std::string value_text(const Registry::Value& v) {
  switch (v.type) {
    case host::registry_type::integer: {
      int32_t n;
      // Copied rather than read through a cast pointer, because the string's bytes need not be
      // aligned for the number.
      std::memcpy(&n, v.data.data(), sizeof n);
      return std::to_string(n);
    }
    case host::registry_type::real: {
      double d;
      std::memcpy(&d, v.data.data(), sizeof d);
      char buf[40];
      // 17 significant digits are enough to read the same double back. 300 prints as "300", which
      // parse_value would take for an integer, so it becomes "300.0"; "1e+20" and "inf" already
      // read as doubles.
      std::snprintf(buf, sizeof buf, "%.17g", d);
      std::string s = buf;
      // Keep it a double when read back.
      if (std::isfinite(d) && s.find_first_of(".e") == std::string::npos) s += ".0";
      return s;
    }
    case host::registry_type::bytes: {
      std::string s = "bytes:";
      for (size_t i = 0; i < v.data.size(); ++i) {
        char hex[4];
        // The blank goes before each pair but the first, which gives "bytes:0A 1B FF".
        std::snprintf(hex, sizeof hex, i ? " %02X" : "%02X", static_cast<unsigned char>(v.data[i]));
        s += hex;
      }
      return s;
    }
    default: return quote_text(v.data);
  }
}

void write_key(const Registry::Key& key, const std::string& path, std::string& out) {
  // The root has no parent and gets its "[]" line just when it has values. Other keys are written
  // even when empty, or loading the file would lose them.
  if (key.parent || !key.values.empty()) {
    out += "[" + path + "]\n";
    for (const auto& v : key.values) out += quote_text(v.name) + " = " + value_text(v) + "\n";
    out += "\n";
  }
  // Children come after the key's own values, since a value line belongs to the nearest [key] line
  // above it.
  for (const auto& child : key.keys)
    write_key(*child, path.empty() ? child->name : path + "\\" + child->name, out);
}

// ---- services

std::string_view text_of(const char* text, int32_t length) {
  // A negative length marks a text that ends with a zero byte; otherwise length counts the bytes.
  // A null text is the empty name or path.
  if (!text) return {};
  return length < 0 ? std::string_view(text) : std::string_view(text, length);
}

Registry& registry() { return current().registry(); }

host::Status k_xaaopen(void*, void* parent, const char* path, int32_t length, void** key) {
  // Checked here because Registry::open writes through the pointer at once.
  if (!key) return host::status::registry_bad_handle;
  return registry().open(parent, text_of(path, length), key);
}

host::Status k_xaaclos(void*, void* key) { return registry().close(key); }

// Answers the counts and the longest sizes, with which a caller can provide room before it reads
// the keys and values one by one. Sizes are in bytes without a terminator, and each answer may be
// left out by a null pointer.
host::Status k_xaaqkey(void*, void* handle, int32_t* subkeys, int32_t* longest_subkey, int32_t* values,
                       int32_t* longest_value_name, int32_t* longest_value, int32_t, int32_t) {
  Registry::Key* key = registry().key_of(handle);
  if (!key) return host::status::registry_bad_handle;
  size_t subkey_name = 0, value_name = 0, value = 0;
  for (const auto& k : key->keys) subkey_name = std::max(subkey_name, k->name.size());
  for (const auto& v : key->values) {
    value_name = std::max(value_name, v.name.size());
    value = std::max(value, v.data.size());
  }
  if (subkeys) *subkeys = static_cast<int32_t>(key->keys.size());
  if (longest_subkey) *longest_subkey = static_cast<int32_t>(subkey_name);
  if (values) *values = static_cast<int32_t>(key->values.size());
  if (longest_value_name) *longest_value_name = static_cast<int32_t>(value_name);
  if (longest_value) *longest_value = static_cast<int32_t>(value);
  return 0;
}

host::Status k_xaaqval(void*, void* handle, const char* name, int32_t name_length, int32_t* type,
                       void* buffer, int32_t* length, int32_t, int32_t) {
  if (!length) return host::status::registry_bad_value;
  // length works both ways: on entry the room in the buffer, on return the size of the value. The
  // room is saved before the field is cleared, so an absent value or a bad handle answers 0.
  int32_t room = *length;
  *length = 0;
  Registry::Key* key = registry().key_of(handle);
  if (!key) return host::status::registry_bad_handle;
  const Registry::Value* v = registry().value(key, text_of(name, name_length));
  if (!v) return host::status::registry_no_value;
  // Type and size are set before the room is checked, so a call that fails for lack of room still
  // tells what to provide.
  if (type) *type = v->type;
  *length = static_cast<int32_t>(v->data.size());
  // A value of 3 bytes with room for 2, or with no buffer, answers length 3 and copies nothing. A
  // negative room counts as none, as the cast would otherwise make it a huge size.
  if (v->data.size() > static_cast<size_t>(std::max(room, 0)) || (!buffer && !v->data.empty()))
    return host::status::value_too_long;
  if (!v->data.empty()) std::memcpy(buffer, v->data.data(), v->data.size());
  return 0;
}

host::Status k_xaasval(void*, void* handle, const char* name, int32_t name_length, int32_t type,
                       const void* buffer, int32_t length, int32_t, int32_t) {
  Registry::Key* key = registry().key_of(handle);
  if (!key) return host::status::registry_bad_handle;
  // An empty value may come with a null buffer; a null buffer with a length may not.
  if (length < 0 || (!buffer && length > 0)) return host::status::registry_bad_value;
  std::string data(static_cast<const char*>(buffer), buffer ? length : 0);
  return registry().set(key, text_of(name, name_length), type, std::move(data));
}
// A name into the caller's room: the need with value_too_long when it does not fit.
host::Status answer_name(const std::string& name, char* buffer, int32_t* length) {
  // Read before length is overwritten with the need. No terminator is added, so the caller must go
  // by the length.
  const int32_t room = *length;
  *length = static_cast<int32_t>(name.size());
  if (name.size() > static_cast<size_t>(std::max(room, 0)) || (!buffer && !name.empty()))
    return host::status::value_too_long;
  if (!name.empty()) std::memcpy(buffer, name.data(), name.size());
  return 0;
}

host::Status k_yaaekey(void*, void* handle, int32_t index, char* name, int32_t* length) {
  if (!length) return host::status::registry_bad_value;
  Registry::Key* key = registry().key_of(handle);
  if (!key) return host::status::registry_bad_handle;
  // Callers count index up from 0 until registry_no_more. The order is that in which the keys were
  // made.
  if (index < 0 || static_cast<size_t>(index) >= key->keys.size()) {
    *length = 0;
    return host::status::registry_no_more;
  }
  return answer_name(key->keys[static_cast<size_t>(index)]->name, name, length);
}

host::Status k_yaaeval(void*, void* handle, int32_t index, char* name, int32_t* name_length,
                       int32_t* type, void* buffer, int32_t* length) {
  if (!name_length || !length) return host::status::registry_bad_value;
  Registry::Key* key = registry().key_of(handle);
  if (!key) return host::status::registry_bad_handle;
  if (index < 0 || static_cast<size_t>(index) >= key->values.size()) {
    *name_length = *length = 0;
    return host::status::registry_no_more;
  }
  const Registry::Value& v = key->values[static_cast<size_t>(index)];
  if (type) *type = v.type;
  // Both parts are answered before either status is returned, so one call gives both needs when
  // neither fits. The name's failure is reported first.
  const host::Status named = answer_name(v.name, name, name_length);
  const host::Status valued = answer_name(v.data, static_cast<char*>(buffer), length);
  return named != 0 ? named : valued;
}
}  // namespace

Registry::Registry() = default;
Registry::~Registry() = default;

// Walks down from from, one name at a time, and gives null as soon as a name is absent. An empty
// path finds from itself.
Registry::Key* Registry::find(Key* from, std::string_view path) {
  Key* at = from;
  bool found = each_name(path, [&](std::string_view name) {
    for (const auto& k : at->keys) {
      if (!same_name(k->name, name)) continue;
      at = k.get();
      return true;
    }
    return false;
  });
  return found ? at : nullptr;
}

// As find, but adds each absent name on the way, so it does not answer null. An existing key keeps
// the spelling it was first made with.
Registry::Key* Registry::make(Key* from, std::string_view path) {
  Key* at = from;
  each_name(path, [&](std::string_view name) {
    for (const auto& k : at->keys) {
      if (!same_name(k->name, name)) continue;
      at = k.get();
      return true;
    }
    auto key = std::make_unique<Key>();
    key->name = std::string(name);
    key->parent = at;
    // The list owns keys through pointers, so a key's address stays the same while the list grows;
    // at, the parent pointers and the open handles rely on that.
    at->keys.push_back(std::move(key));
    at = at->keys.back().get();
    return true;
  });
  return at;
}

Registry::Value* Registry::value(Key* key, std::string_view name) {
  for (auto& v : key->values)
    if (same_name(v.name, name)) return &v;
  return nullptr;
}

// The one way values are stored from files, jobs and services, and so the place where type and
// size are checked against each other.
host::Status Registry::set(Key* key, std::string_view name, int32_t type, std::string data) {
  if (!valid_value(type, data.size())) return host::status::registry_bad_value;
  // An existing value is changed in place: it keeps its position in the enumeration and its first
  // spelling, and may change its type.
  if (Value* v = value(key, name)) {
    v->type = type;
    v->data = std::move(data);
    return 0;
  }
  key->values.push_back(Value{std::string(name), type, std::move(data)});
  return 0;
}

host::Status Registry::load(const std::string& path) {
  std::string text, reason;
  if (!read_source_file(path, text, reason)) {
    current().log().message(message_set, unreadable_file, path.c_str(), reason.c_str());
    return host::status::registry_bad_file;
  }
  return load_text(text, path);
}

// Works in two passes: all lines are parsed into items first, and the tree is touched after the
// last one has passed. A bad line therefore returns before anything was added.
host::Status Registry::load_text(std::string_view text, const std::string& source) {
  std::vector<Item> items;
  std::string key, error;
  bool have_key = false;
  int32_t line_number = 0;
  while (!text.empty()) {
    // A last line without a line break gives npos; substr then takes the rest and the loop ends
    // after it.
    size_t end = text.find('\n');
    ++line_number;
    if (!parse_line(text.substr(0, end), key, have_key, items, error)) {
      current().log().message(message_set, malformed_line, source.c_str(), line_number, error.c_str());
      return host::status::registry_bad_file;
    }
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  // A key's values follow its line: the key made for the one before serves them.
  const std::string* made_path = nullptr;
  Key* made = nullptr;
  for (auto& item : items) {
    // Compares exact spelling, which just saves a walk: "[core]" after "[CORE]" calls make again
    // and gets the same key. made_path may point into items because the vector no longer changes.
    if (!made_path || item.key != *made_path) {
      made = make(&root_, item.key);
      made_path = &item.key;
    }
    // The status is not needed, since parse_value gives integers and doubles data of the right
    // size.
    if (item.value) set(made, item.name, item.type, std::move(item.data));
  }
  return 0;
}

std::string Registry::text() const {
  // The heading starts with #, so parse_line skips it when the file is loaded.
  std::string out = "# Registry\n\n";
  write_key(root_, "", out);
  return out;
}

host::Status Registry::save(const std::string& path) const {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::string body = text();
  if (out) out.write(body.data(), static_cast<std::streamsize>(body.size()));
  // Closed before the last check because buffered bytes may reach the disk just then, and a
  // failure of that must count as a failed save.
  if (out) out.close();
  if (!out) {
    current().log().message(message_set, unwritable_file, path.c_str(), std::strerror(errno));
    return host::status::registry_bad_file;
  }
  return 0;
}

host::Status Registry::open(void* parent, std::string_view path, void** handle) {
  *handle = nullptr;
  Key* from = key_of(parent);
  if (!from) return host::status::registry_bad_handle;
  Key* key = find(from, path);
  if (!key) return host::status::registry_no_key;
  // Each open gets an object of its own whose address is the handle, so two opens of one key are
  // closed independently.
  auto open = std::make_unique<OpenKey>(OpenKey{key});
  *handle = open.get();
  open_.emplace(open.get(), std::move(open));
  return 0;
}

// Ends the handle and leaves the key in the tree. Null, though it stands for the root elsewhere,
// was not opened and is a bad handle here.
host::Status Registry::close(void* handle) {
  return open_.erase(handle) ? 0 : host::status::registry_bad_handle;
}

Registry::Key* Registry::key_of(void* handle) {
  // Null stands for the root, which needs no open. Other handles are looked up by address and not
  // followed, so one already closed gives null.
  if (!handle) return &root_;
  auto it = open_.find(handle);
  return it == open_.end() ? nullptr : it->second->key;
}

namespace {
constexpr std::string_view preferences_path = "ZUN\\PREFERENCES\\";

// The path's letters are raised to upper case and the prefix is taken as it stands, so the prefix
// must be given in upper case.
bool same_key_prefix(std::string_view path, std::string_view prefix) {
  if (path.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(path[i])) != prefix[i]) return false;
  return true;
}
}  // namespace

// Checks a job's section without changing the registry. On false, place points to the offending
// entry and expected says what belongs there; on true both may hold leftovers from the entries
// passed.
bool Registry::check_job(const nlohmann::json& section, std::string& place, std::string& expected) {
  for (const auto& [path, values] : section.items()) {
    place = "/" + path;
    // write_key puts the path into its [key] line without escapes, so a line break in it would
    // split that line.
    for (unsigned char c : path) {
      if (c >= 0x20) continue;
      expected = "a key path without control characters";
      return false;
    }
    if (!values.is_object()) {
      expected = "an object of value names and values";
      return false;
    }
    // Preferences (ZUN\PREFERENCES\NAMESPACE) are texts that destinations write as they stand.
    const bool preferences = same_key_prefix(path, preferences_path);
    for (const auto& [name, v] : values.items()) {
      place = "/" + path + "/" + name;
      if (preferences && !v.is_string()) {
        expected = "a text: the values of " + path + " are preferences, which are texts";
        return false;
      }
      // Set ahead of the checks, since all the refusals below give the same text.
      expected = "a text, a 32-bit integer, a number or an array of bytes (0-255)";
      if (v.is_string() || v.is_number_float()) continue;
      if (v.is_number_integer()) {
        // Unsigned numbers are compared as unsigned, so that a very large one is not turned
        // negative first: 2147483647 passes and 2147483648 is refused.
        if (v.is_number_unsigned() ? v.get<uint64_t>() <= INT32_MAX
                                   : v.get<int64_t>() >= INT32_MIN && v.get<int64_t>() <= INT32_MAX)
          continue;
        return false;
      }
      if (!v.is_array()) return false;
      for (const auto& b : v)
        if (!b.is_number_unsigned() || b.get<uint64_t>() > 255) return false;
    }
  }
  return true;
}

// Expects a section that check_job has passed: integers are narrowed to 32 bits unchecked, and
// whatever is neither text nor number is taken for an array of bytes. Values already present under
// the same names are replaced.
void Registry::apply_job(const nlohmann::json& section) {
  for (const auto& [path, values] : section.items()) {
    Key* key = make(&root_, path);
    for (const auto& [name, v] : values.items()) {
      if (v.is_string()) {
        set(key, name, host::registry_type::text, v.get<std::string>());
      } else if (v.is_number_integer()) {
        set(key, name, host::registry_type::integer, integer_data(v.get<int32_t>()));
      } else if (v.is_number_float()) {
        set(key, name, host::registry_type::real, real_data(v.get<double>()));
      } else {
        std::string bytes;
        // The array [10, 27, 255] becomes the three bytes 0A 1B FF.
        for (const auto& b : v) bytes += static_cast<char>(b.get<int>());
        set(key, name, host::registry_type::bytes, std::move(bytes));
      }
    }
  }
}

void Registry::install(ServiceTable& table) {
  KERNEL_INSTALL(table, xaaopen, &k_xaaopen);
  KERNEL_INSTALL(table, xaaclos, &k_xaaclos);
  // The close and the value query each answer under two service names, so a change to either
  // function affects both.
  KERNEL_INSTALL(table, yaaclos, &k_xaaclos);
  KERNEL_INSTALL(table, xaaqkey, &k_xaaqkey);
  KERNEL_INSTALL(table, xaaqval, &k_xaaqval);
  KERNEL_INSTALL(table, yaaqval, &k_xaaqval);
  KERNEL_INSTALL(table, xaasval, &k_xaasval);
  KERNEL_INSTALL(table, yaaekey, &k_yaaekey);
  KERNEL_INSTALL(table, yaaeval, &k_yaaeval);
}

}  // namespace kernel
