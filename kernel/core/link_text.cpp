#include "kernel/core/link_text.h"

#include <array>
#include <cctype>

namespace kernel {

namespace {
constexpr std::array<std::string_view, 5> allowed = {"http", "https", "mailto", "ftp", "file"};

bool scheme_character(char c, bool first) {
  const auto u = static_cast<unsigned char>(c);
  if (std::isalpha(u)) return true;
  return !first && (std::isdigit(u) || c == '+' || c == '-' || c == '.');
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}
}  // namespace

std::string link_fault(std::string_view link) {
  // A browser drops blanks and control characters around a link, and tabs and line ends
  // inside its scheme ("java\tscript:"): a link holds none, so what is read here is what a
  // reader follows.
  for (const char c : link) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) return "a link without control characters";
  }
  while (!link.empty() && link.front() == ' ') link.remove_prefix(1);
  // The scheme is what stands before the first ':' that comes before any '/', '?' or '#';
  // without one the link is a relative reference or a fragment.
  const size_t end = link.find_first_of(":/?#");
  if (end == std::string_view::npos || link[end] != ':') return {};
  const std::string_view scheme = link.substr(0, end);
  bool syntax = !scheme.empty();
  for (size_t i = 0; syntax && i < scheme.size(); ++i) syntax = scheme_character(scheme[i], i == 0);
  const std::string name = lower(scheme);
  if (syntax) {
    for (const std::string_view a : allowed)
      if (name == a) return {};
  }
  return std::string("a link of ") + allowed_link_schemes + ", not one of the scheme \"" +
         std::string(scheme.substr(0, 32)) + ":\"";
}

std::string area_attributes(std::string_view link) {
  std::string text = "HREF=\"";
  for (const char c : link) {
    switch (c) {
      case '&': text += "&amp;"; break;
      case '"': text += "&quot;"; break;
      case '<': text += "&lt;"; break;
      case '>': text += "&gt;"; break;
      default: text += c;
    }
  }
  return text + "\"";
}

}  // namespace kernel
