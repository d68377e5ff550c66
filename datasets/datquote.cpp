// quote_me and wzstcsp: the agent's echo writes member names as name literals with them.
#include "datasets/datquote.h"

#include <cstring>
#include <string>

namespace kel::dataset {

int32_t wzstcsp(const char* text, int32_t length, const char* set, int32_t set_length) {
  if (!text || !set) return -1;
  // A zero or negative length never enters the loop and gives -1; a set_length of zero or less
  // makes memchr search no bytes, so nothing matches.
  for (int32_t i = 0; i < length; ++i) {
    if (std::memchr(set, text[i], static_cast<size_t>(set_length > 0 ? set_length : 0))) return i;
  }
  return -1;
}

int32_t quote_me(char* buffer, int32_t length, int32_t kind, int32_t quoted) {
  if (!buffer || length < 0) return 0;
  const int32_t part = quoted == 0 || quoted >= length ? length : quoted;
  // Both parts are copied out first because the result is written back over the same buffer.
  const std::string inner(buffer, static_cast<size_t>(part));
  const std::string rest(buffer + part, static_cast<size_t>(length - part));
  std::string out;
  if (kind == quote_double) {
    // With & or % in the text the double-quoted string is wrapped in %nrstr: a&b becomes
    // %nrstr("a&b"), 13 characters from 3, which is the fixed growth of 10. Each %, parenthesis or
    // double quote inside adds one more.
    const bool macro_characters = wzstcsp(inner.data(), part, "&%", 2) >= 0;
    out = macro_characters ? "%nrstr(\"" : "\"";
    for (char c : inner) {
      if (macro_characters && (c == '%' || c == '(' || c == ')')) out += '%';
      out += c;
      if (c == '"') out += '"';
    }
    out += '"';
    if (macro_characters) out += ')';
  } else {
    out = "'";
    for (char c : inner) {
      out += c;
      if (c == '\'') out += '\'';
    }
    out += '\'';
    if (kind == quote_name_literal) out += 'n';
  }
  const auto quoted_length = static_cast<int32_t>(out.size());
  out += rest;
  // No terminating null is written; the caller goes by the returned length, which leaves out the
  // rest.
  std::memcpy(buffer, out.data(), out.size());
  return quoted_length;
}

}  // namespace kel::dataset
