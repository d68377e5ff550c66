// wzifmn reads a decimal number, with an optional sign, decimals and exponent, from a text
// of a given width; blanks around it are allowed. A text of blanks, or a lone period, reads
// as the missing value; anything else is refused.
#include "kernel/core/numread.h"

#include <cstdlib>
#include <string>

#include "kernel/core/kernel.h"
#include "kernel/core/services.h"

namespace kernel {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// [+-] digits [. digits] [(e|E) [+-] digits], at least one digit before the exponent.
bool is_number(const std::string& s) {
  size_t i = 0, digits = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  for (; i < s.size() && is_digit(s[i]); ++i) ++digits;
  if (i < s.size() && s[i] == '.')
    for (++i; i < s.size() && is_digit(s[i]); ++i) ++digits;
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t exponent = 0;
    for (; i < s.size() && is_digit(s[i]); ++i) ++exponent;
    if (exponent == 0) return false;
  }
  return i == s.size();
}

host::Status k_wzifmn(const char* text, int32_t width, double* value) {
  if (!value || width < 0 || (!text && width > 0)) return host::status::bad_request;
  std::string s(text ? text : "", text ? static_cast<size_t>(width) : 0);
  size_t first = s.find_first_not_of(' ');
  size_t last = s.find_last_not_of(' ');
  s = first == std::string::npos ? std::string() : s.substr(first, last - first + 1);
  if (s.empty() || s == ".") {
    *value = current().gcb()->missing->numeric;
    return host::status::ok;
  }
  if (!is_number(s)) return host::status::bad_request;
  *value = std::strtod(s.c_str(), nullptr);
  return host::status::ok;
}

}  // namespace

void install_numeric_reading(ServiceTable& table) { KERNEL_INSTALL(table, wzifmn, &k_wzifmn); }

}  // namespace kernel
