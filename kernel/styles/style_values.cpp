// Reading a style setting's text in the form of its slot. Sizes are a number and a unit as
// the size values of the paged support take them; colours are "#rrggbb", "CXrrggbb" or one
// of the sixteen colour names of HTML; index slots take their keywords or an index in range;
// the texts that the markup destinations write into CSS as they stand are checked as CSS.
#include "kernel/styles/style_values.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <string>
#include <vector>

#include "common/csstext.h"
#include "host/codes.h"
#include "kernel/core/nearest.h"

namespace kernel {

namespace {

using host::style::Form;

// Case, blanks, '_' and '-' do not count in keywords.
std::string folded(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '_' || c == '-' || c == ' ') continue;
    out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return out;
}

// Index keywords of the slots whose integer is an index into a list of names.
struct IndexNames {
  int16_t code;
  const char* names[8];
  int32_t count;
};
constexpr IndexNames index_names[] = {
    {874,
     {"NORMAL", "EXTRALIGHT", "LIGHT", "DEMILIGHT", "DEMIBOLD", "BOLD", "EXTRABOLD", "BLACK"},
     8},
    {875, {"ROMAN", "ITALIC", "SLANT"}, 3},
    {873, {"NORMAL", "EXTRACOMPRESSED", "COMPRESSED", "NARROW", "WIDE", "EXPANDED"}, 6},
    {681, {"AUTO", "NO", "YES"}, 3},
    {685, {"AUTO", "NO", "YES"}, 3},
    {687, {"AUTO", "NO", "YES"}, 3},
};

// Switch words of the other integer slots.
struct SwitchWord {
  const char* word;
  int32_t value;
};
constexpr SwitchWord switch_words[] = {{"ON", 1},  {"YES", 1}, {"TRUE", 1},
                                       {"OFF", 0}, {"NO", 0},  {"FALSE", 0}};

struct NamedColour {
  const char* name;
  uint8_t red, green, blue;
};
constexpr NamedColour colour_names[] = {
    {"BLACK", 0x00, 0x00, 0x00},  {"SILVER", 0xC0, 0xC0, 0xC0}, {"GRAY", 0x80, 0x80, 0x80},
    {"GREY", 0x80, 0x80, 0x80},   {"WHITE", 0xFF, 0xFF, 0xFF},  {"MAROON", 0x80, 0x00, 0x00},
    {"RED", 0xFF, 0x00, 0x00},    {"PURPLE", 0x80, 0x00, 0x80}, {"FUCHSIA", 0xFF, 0x00, 0xFF},
    {"GREEN", 0x00, 0x80, 0x00},  {"LIME", 0x00, 0xFF, 0x00},   {"OLIVE", 0x80, 0x80, 0x00},
    {"YELLOW", 0xFF, 0xFF, 0x00}, {"NAVY", 0x00, 0x00, 0x80},   {"BLUE", 0x00, 0x00, 0xFF},
    {"TEAL", 0x00, 0x80, 0x80},   {"AQUA", 0x00, 0xFF, 0xFF},
};

// Unit texts after the number, any case; any other text is no unit.
struct UnitText {
  const char* text;
  int32_t unit;
};
constexpr UnitText unit_texts[] = {
    {"pt", kel::size_unit::point},      {"in", kel::size_unit::inch},
    {"cm", kel::size_unit::centimetre}, {"px", kel::size_unit::pixel},
    {"%", kel::size_unit::percent},     {"pct", kel::size_unit::percent},
    {"mm", kel::size_unit::millimetre}, {"spx", kel::size_unit::scaled_pixel},
};

std::string_view trimmed(std::string_view text) {
  const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// The length of the number that opens the text (sign, digits, point, exponent), 0 for none.
size_t number_length(std::string_view text) {
  size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  size_t digits = 0;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++digits;
  }
  if (digits == 0) return 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    const size_t exponent_start = j;
    while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) ++j;
    if (j > exponent_start) i = j;
  }
  return i;
}

constexpr int16_t font_size_code = 872;

// Texts that the markup destinations write into CSS as they stand: a class name and a list
// bullet are identifiers there (a class name may be left empty, for the element's own name),
// an inline style is declarations that stay inside their rule.
constexpr int16_t html_class_code = 1859;
constexpr int16_t bullet_code = 984;
constexpr int16_t html_style_code = 1861;

bool css_text_fits(int16_t code, std::string_view text) {
  switch (code) {
    case html_class_code: return text.empty() || kel::css::identifier(text);
    case bullet_code: return kel::css::identifier(text);
    case html_style_code: return kel::css::declarations(text);
    default: return true;
  }
}

// Sizes and numbers of settings lie within +-most_style_number: the destinations turn them
// into whole device units (twips, thousandths of a point ...) that must fit an int.
constexpr double most_style_number = 10000;

bool read_double(std::string_view text, double& value) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() &&
         value >= -most_style_number && value <= most_style_number;
}

bool read_int(std::string_view text, int32_t& value) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

bool hex_byte(const char* text, uint8_t& value) {
  unsigned int v = 0;
  const auto [end, error] = std::from_chars(text, text + 2, v, 16);
  if (error != std::errc() || end != text + 2) return false;
  value = static_cast<uint8_t>(v);
  return true;
}

bool read_size(std::string_view text, kel::SizeValue& size) {
  text = trimmed(text);
  const size_t n = number_length(text);
  if (n == 0 || !read_double(text.substr(0, n), size.value)) return false;
  const std::string unit = folded(text.substr(n));
  size.unit = kel::size_unit::none;
  size.text_handle = 0;
  for (const UnitText& u : unit_texts) {
    if (unit == folded(u.text)) size.unit = u.unit;
  }
  return true;
}

bool read_colour(std::string_view text, kel::ColourValue& colour) {
  text = trimmed(text);
  std::string_view digits;
  if (text.size() == 7 && text[0] == '#') digits = text.substr(1);
  if (text.size() == 8 && (text[0] == 'c' || text[0] == 'C') && (text[1] == 'x' || text[1] == 'X'))
    digits = text.substr(2);
  colour = {};
  if (!digits.empty()) {
    if (!hex_byte(digits.data(), colour.red) || !hex_byte(digits.data() + 2, colour.green) ||
        !hex_byte(digits.data() + 4, colour.blue)) {
      return false;
    }
  } else {
    const std::string name = folded(text);
    const NamedColour* found = nullptr;
    for (const NamedColour& c : colour_names) {
      if (name == c.name) found = &c;
    }
    if (!found) return false;
    colour.red = found->red;
    colour.green = found->green;
    colour.blue = found->blue;
  }
  static constexpr char hex[] = "0123456789ABCDEF";
  const uint8_t bytes[] = {colour.red, colour.green, colour.blue};
  colour.text[0] = '#';
  for (int i = 0; i < 3; ++i) {
    colour.text[1 + 2 * i] = hex[bytes[i] >> 4];
    colour.text[2 + 2 * i] = hex[bytes[i] & 0xF];
  }
  return true;
}

bool read_integer(int16_t code, std::string_view text, int32_t& value) {
  text = trimmed(text);
  const std::string word = folded(text);
  for (const IndexNames& index : index_names) {
    if (index.code != code) continue;
    for (int32_t i = 0; i < index.count; ++i) {
      if (word == index.names[i]) {
        value = i;
        return true;
      }
    }
    return read_int(text, value) && value >= 0 && value < index.count;
  }
  for (const SwitchWord& s : switch_words) {
    if (word == s.word) {
      value = s.value;
      return true;
    }
  }
  return read_int(text, value);
}

// A parenthesised list becomes its items, unquoted, joined by ", ".
std::string text_value(std::string_view text) {
  if (text.size() < 2 || text.front() != '(' || text.back() != ')') return std::string(text);
  std::string out;
  std::string_view rest = text.substr(1, text.size() - 2);
  while (!rest.empty()) {
    const size_t comma = rest.find(',');
    std::string_view entry = trimmed(rest.substr(0, comma));
    if (entry.size() >= 2 && (entry.front() == '\'' || entry.front() == '"') &&
        entry.back() == entry.front()) {
      entry = entry.substr(1, entry.size() - 2);
    }
    if (!out.empty()) out += ", ";
    out += entry;
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return out;
}

// The words of the keywords whose values a style file takes from a set: the alignments as a
// word or its first letter (the letter is what a destination keeps), and the frame and
// rules names the destinations draw.
struct WordSet {
  int16_t code;
  std::vector<std::string> words;
};
const std::vector<WordSet>& word_sets() {
  static const std::vector<WordSet> sets = {
      {273, {"left", "center", "right", "decimal", "auto", "l", "c", "r", "d", "a"}},
      {274, {"top", "middle", "center", "bottom", "t", "m", "c", "b"}},
      {702, {"left", "right", "top", "bottom", "l", "r", "t", "b"}},
      {676, {"box", "border", "void", "above", "below", "hsides", "vsides", "lhs", "rhs"}},
      {679, {"all", "rows", "cols", "groups", "none"}},
  };
  return sets;
}

template <typename T>
T* pool_new(host::PoolObject* pool, const T& value) {
  auto* block = static_cast<T*>(pool->allocate(pool, sizeof(T), host::pool_flags::zero_fill));
  if (block) *block = value;
  return block;
}

}  // namespace

bool read_style_value(int16_t code, std::string_view text, StyleValue& value) {
  const int32_t slot = host::style::slot_of(code);
  if (slot == 0) return false;
  StyleValue read;
  read.form = host::style::slots[slot].form;
  switch (read.form) {
    case Form::text:
      read.text = text_value(text);
      if (!css_text_fits(code, read.text)) return false;
      break;
    case Form::size:
      if (!read_size(text, read.size)) return false;
      // A font has a size: no destination draws text of size 0 or less. A number without a
      // unit is a step of the HTML font scale, where 0 is the smallest step.
      if (code == font_size_code && !(read.size.value > 0) &&
          !(read.size.unit == kel::size_unit::none && read.size.value == 0))
        return false;
      break;
    case Form::colour:
      if (!read_colour(text, read.colour)) return false;
      break;
    case Form::real:
      if (!read_double(trimmed(text), read.real)) return false;
      break;
    case Form::character:
      if (trimmed(text).empty()) return false;
      read.character = trimmed(text).front();
      break;
    case Form::integer:
      if (!read_integer(code, text, read.integer)) return false;
      break;
    case Form::destination:
    case Form::font:
      return false;
  }
  value = std::move(read);
  return true;
}

std::string style_value_expected(int16_t code) {
  const int32_t slot = host::style::slot_of(code);
  if (slot == 0) return "a style keyword";
  for (const WordSet& set : word_sets()) {
    if (set.code != code) continue;
    std::string words;
    for (const std::string& w : set.words) words += (words.empty() ? "" : ", ") + w;
    return "one of " + words;
  }
  for (const IndexNames& index : index_names) {
    if (index.code != code) continue;
    std::string names;
    for (int32_t i = 0; i < index.count; ++i) names += std::string(index.names[i]) + ", ";
    return "one of " + names + "or an index from 0 to " + std::to_string(index.count - 1);
  }
  if (code == html_class_code)
    return "a class name as CSS names one: letters, digits, '-' and '_' (or characters past ASCII), "
           "not starting with a digit or with '-' and a digit; or nothing, for the element's name";
  if (code == bullet_code)
    return "a list style as CSS names one (none, disc, circle, square, decimal ...): letters, "
           "digits, '-' and '_', not starting with a digit";
  if (code == html_style_code)
    return "CSS declarations (\"color: red; margin: 0\") without '{', '}', '<' or control "
           "characters";
  if (code == font_size_code)
    return "a font size: a number above 0 and at most 10000 and a unit (pt, in, cm, px, %, mm, spx)";
  switch (host::style::slots[slot].form) {
    case Form::text: return "a text";
    case Form::size:
      return "a size: a number from -10000 to 10000 and a unit (pt, in, cm, px, %, mm, spx)";
    case Form::colour: return "a colour: #rrggbb, CXrrggbb or one of the HTML colour names";
    case Form::real: return "a number from -10000 to 10000";
    case Form::character: return "a character";
    case Form::integer: return "on, off or a whole number";
    case Form::destination:
    case Form::font: break;
  }
  return "no setting: the destination sets this slot";
}

bool style_word_allowed(int16_t code, std::string_view text, std::string* nearest) {
  for (const WordSet& set : word_sets()) {
    if (set.code != code) continue;
    std::string word(trimmed(text));
    for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (std::find(set.words.begin(), set.words.end(), word) != set.words.end()) return true;
    // A single letter is no misspelling of a word: suggest words only.
    std::vector<std::string> words;
    for (const std::string& w : set.words)
      if (w.size() > 1) words.push_back(w);
    if (nearest) *nearest = nearest_name(word, words);
    return false;
  }
  return true;
}

host::Status make_style_value(host::PoolObject* pool, int16_t code, std::string_view text,
                              host::AttributeItem& item) {
  StyleValue value;
  if (!pool || !read_style_value(code, text, value)) return host::status::bad_request;
  host::AttributeItem made{};
  made.code = code;
  switch (value.form) {
    case Form::text: {
      auto* copy = static_cast<char*>(pool->allocate(pool, value.text.size() + 1, 0));
      if (!copy) return host::status::no_memory;
      std::memcpy(copy, value.text.c_str(), value.text.size() + 1);
      made.type = host::type::string;
      made.length = static_cast<int32_t>(value.text.size());
      made.pointer = copy;
      break;
    }
    case Form::size:
      made.type = host::type::address;
      made.value.address = pool_new(pool, value.size);
      if (!made.value.address) return host::status::no_memory;
      break;
    case Form::colour:
      made.type = host::type::address;
      made.value.address = pool_new(pool, value.colour);
      if (!made.value.address) return host::status::no_memory;
      break;
    case Form::real:
      made.type = host::type::real;
      made.value.real = value.real;
      break;
    case Form::character:
      made.type = host::type::character;
      made.value.integer = static_cast<uint8_t>(value.character);
      break;
    case Form::integer:
      made.type = host::type::int32;
      made.value.integer = value.integer;
      break;
    case Form::destination:
    case Form::font:
      return host::status::bad_request;
  }
  item = made;
  return host::status::ok;
}

}  // namespace kernel
