// CSS text: how a value that a style or a job gives is written into a style sheet. A class
// name is an identifier as it stands; a font family, a link and any other free text go in as
// CSS strings, whose escapes keep them inside their declaration, their rule and the STYLE
// element round a sheet in a page's head. Header only, so that the kernel checks a style's
// values by the same rules as the modules write them.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kel::css {

namespace detail {

constexpr bool letter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool digit(unsigned char c) { return c >= '0' && c <= '9'; }
// A byte past ASCII belongs to a character that an identifier may hold.
constexpr bool name_start(unsigned char c) { return letter(c) || c == '_' || c >= 0x80; }
constexpr bool name_character(unsigned char c) { return name_start(c) || digit(c) || c == '-'; }

constexpr bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

constexpr std::string_view trimmed(std::string_view text) {
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

constexpr bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
    if (lower(x) != lower(y)) return false;
  }
  return true;
}

// The family keywords of CSS Fonts: written bare, a quoted one would name a face of that name.
constexpr std::array<std::string_view, 13> generic_families = {
    "serif",     "sans-serif", "monospace",     "cursive",      "fantasy",
    "system-ui", "ui-serif",   "ui-sans-serif", "ui-monospace", "ui-rounded",
    "math",      "emoji",      "fangsong"};

}  // namespace detail

// Whether text is an identifier that a class selector can name without escapes: letters,
// digits, '-', '_' and characters past ASCII, not empty, not starting with a digit nor with
// '-' and a digit.
constexpr bool identifier(std::string_view text) {
  using namespace detail;
  if (text.empty()) return false;
  const auto first = static_cast<unsigned char>(text[0]);
  if (first == '-') {
    if (text.size() < 2) return false;
    const auto second = static_cast<unsigned char>(text[1]);
    if (!name_start(second) && second != '-') return false;
  } else if (!name_start(first)) {
    return false;
  }
  for (char c : text)
    if (!name_character(static_cast<unsigned char>(c))) return false;
  return true;
}

// text as a CSS string in double quotes. The quote and the backslash are escaped; control
// characters, '<', '>' and '&' are written as hexadecimal escapes (NUL as U+FFFD, which is
// what CSS reads it as), so that the string neither ends early nor holds "</style" or a line
// end.
inline void append_string(std::string& out, std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  out += '"';
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (b == 0) {
      out += "\\fffd ";
    } else if (b < 0x20 || b == 0x7f || c == '<' || c == '>' || c == '&') {
      out += '\\';
      if (b >= 0x10) out += hex[b >> 4];
      out += hex[b & 0xf];
      out += ' ';  // ends the escape: a hexadecimal digit after it would join it
    } else {
      out += c;
    }
  }
  out += '"';
}

inline std::string string(std::string_view text) {
  std::string out;
  append_string(out, text);
  return out;
}

// A list of font families (names separated by commas, a name perhaps in quotes of its own)
// as the value of font-family: each name a CSS string, a generic family given without quotes
// a keyword as it stands. Blanks round a name and empty entries are dropped.
inline std::string family_list(std::string_view text) {
  std::string out;
  size_t at = 0;
  while (at <= text.size()) {
    // The entry up to the next comma outside quotes.
    char quote = 0;
    size_t end = at;
    for (; end < text.size(); ++end) {
      const char c = text[end];
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == ',') {
        break;
      }
    }
    std::string_view entry = detail::trimmed(text.substr(at, end - at));
    at = end + 1;
    bool quoted = false;
    if (entry.size() >= 2 && (entry.front() == '"' || entry.front() == '\'') &&
        entry.back() == entry.front()) {
      entry = detail::trimmed(entry.substr(1, entry.size() - 2));
      quoted = true;
    }
    if (entry.empty()) continue;
    if (!out.empty()) out += ", ";
    bool generic = false;
    for (std::string_view g : detail::generic_families)
      generic = generic || (!quoted && detail::equal_ignoring_case(entry, g));
    if (generic) {
      out += entry;
    } else {
      append_string(out, entry);
    }
  }
  return out;
}

// A link as a CSS url(): the link a string inside it.
inline std::string url(std::string_view link) {
  std::string out = "url(";
  append_string(out, link);
  out += ')';
  return out;
}

// Whether free text that a style gives as declarations (HTMLSTYLE) stays inside the rule or
// the style attribute it is written into: no brace, which would end the rule or open
// another, no '<', which could end the STYLE element round a sheet in a page's head, and no
// control character.
constexpr bool declarations(std::string_view text) {
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '{' || c == '}' || c == '<' || b < 0x20 || b == 0x7f) return false;
  }
  return true;
}

}  // namespace kel::css
