// wzifmn reads a decimal number, with an optional sign, decimals and exponent, from a text
// of a given width; blanks around it are allowed. A text of blanks, or a lone period, reads
// as the missing value; anything else is refused. wzfmif and wzfmff write the digits of a
// double's integer part and of its fraction, exactly as the double holds them.
#include "kernel/core/numread.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/fracdigits.h"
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

// A double's integer part has at most 309 digits; the fraction of one has at most 1074
// significant digits, so that many digits print it exactly.
constexpr int integer_digits = 309;
constexpr int exact_fraction_digits = 1074;

// A whole part below 2^64 is written from the integer it is; a larger one as printf's
// "%.0f" would write it (to_chars with a precision writes the same).
constexpr double two_to_64 = 18446744073709551616.0;

// The fraction digits of f (0 < f < 1) as printf's "%.*f" with a precision of digits + 20
// writes them, cut to digits, without printf's big numbers: f is m / 2^e exactly, and while
// 10 * 2^e fits in 128 bits each digit is one multiplication. The rounding of the last
// printed digit reaches the kept ones only through twenty nines after them; then, and for an
// f of more than 124 binary places, answers -1 and printf's way decides. Else the digits
// written (trailing zeros kept).
template <typename Word>
int32_t fraction_digits(Word r, int e, int32_t digits, char* out) {
  const Word mask = (Word{1} << e) - 1;
  int32_t written = 0;
  for (; written < digits && r; ++written) {
    r *= 10;
    out[written] = static_cast<char>('0' + static_cast<int>(r >> e));
    r &= mask;
  }
  std::memset(out + written, '0', static_cast<size_t>(digits - written));
  for (int i = 0; i < 20 && r; ++i) {
    r *= 10;
    if ((r >> e) != 9) return digits;
    r &= mask;
  }
  return r ? -1 : digits;
}

// A positive fraction f as m / 2^e in its fewest bits (m odd, or e 0); false for zero. A
// subnormal has no hidden bit and the least exponent.
bool binary_fraction(double f, uint64_t& m, int& e) {
  const auto bits = std::bit_cast<uint64_t>(f);
  const auto biased = static_cast<int>(bits >> 52);  // f is positive: no sign bit
  const uint64_t stored = bits & ((uint64_t{1} << 52) - 1);
  m = biased ? stored | (uint64_t{1} << 52) : stored;
  e = biased ? 1075 - biased : 1074;
  if (!m) return false;
  const int zeros = std::min(__builtin_ctzll(m), e);
  m >>= zeros;
  e -= zeros;
  return true;
}

int32_t exact_fraction(double f, int32_t digits, char* out) {
  uint64_t m;
  int e;
  if (!binary_fraction(f, m, e) || e < 1 || e > 124) return -1;
  // While 10 * 2^e fits in 64 bits the digits need no wider words.
  if (e <= 60) return fraction_digits<uint64_t>(m, e, digits, out);
  return fraction_digits<unsigned __int128>(m, e, digits, out);
}

// The n last decimal digits of v into out[0..n), two at a time, zeros before them.
void write_digits(uint64_t v, int32_t n, char* out) {
  static constexpr char pairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  int32_t i = n;
  while (i >= 2) {
    const auto pair = static_cast<size_t>(v % 100) * 2;
    v /= 100;
    out[--i] = pairs[pair + 1];
    out[--i] = pairs[pair];
  }
  if (i == 1) out[0] = static_cast<char>('0' + v % 10);
}

int32_t k_wzfmif(double value, char* buffer, int32_t room) {
  if (!buffer || room <= 0) return 0;
  if (!std::isfinite(value) || value < 1) {
    buffer[0] = '0';
    return 1;
  }
  if (value < 4294967296.0) {
    // The common whole part, written straight into the buffer.
    const auto whole = static_cast<uint32_t>(value);
    int32_t n = 1;
    for (uint32_t bound = 10; n < 10 && whole >= bound; bound *= 10) ++n;
    if (n > room) return 0;
    write_digits(whole, n, buffer);
    return n;
  }
  char digits[integer_digits + 8];
  const double whole = std::trunc(value);
  const auto made = whole < two_to_64
                        ? std::to_chars(digits, digits + sizeof digits, static_cast<uint64_t>(whole))
                        : std::to_chars(digits, digits + sizeof digits, whole,
                                        std::chars_format::fixed, 0);
  if (made.ec != std::errc{}) return 0;
  const auto n = static_cast<int32_t>(made.ptr - digits);
  if (n <= 0 || n > room) return 0;
  std::memcpy(buffer, digits, static_cast<size_t>(n));
  return n;
}

int32_t k_wzfmff(double value, char* buffer, int32_t digits) {
  if (!buffer || digits <= 0 || !std::isfinite(value)) return 0;
  const double fraction = std::fabs(value - std::trunc(value));
  // Printed with twenty digits more than asked (all of them once that reaches the exact
  // length) and cut: the rounding of the last printed digit reaches the kept ones only
  // when the twenty between are all nines.
  const int shown = std::min(digits, exact_fraction_digits) + 20;
  char text[exact_fraction_digits + 8];
  if (fraction == 0) return 0;
  if (const int32_t got = kel::fraction_digits(fraction, digits, buffer); got >= 0) return got;
  if (shown <= exact_fraction_digits) {
    if (const int32_t got = exact_fraction(fraction, digits, text); got >= 0) {
      int32_t kept = got;
      while (kept > 0 && text[kept - 1] == '0') --kept;
      std::memcpy(buffer, text, static_cast<size_t>(kept));
      return kept;
    }
  }
  // As printf's "%.*f" writes it ("0." then the digits).
  const auto made = std::to_chars(text, text + sizeof text, fraction, std::chars_format::fixed,
                                  std::min(shown, exact_fraction_digits));
  if (made.ec != std::errc{}) return 0;
  const auto n = static_cast<int32_t>(made.ptr - text);
  if (n < 2 || text[0] != '0') return 0;
  int32_t kept = std::min<int32_t>(digits, n - 2);
  while (kept > 0 && text[static_cast<size_t>(kept) + 1] == '0') --kept;
  std::memcpy(buffer, text + 2, static_cast<size_t>(kept));
  return kept;
}

}  // namespace

void install_numeric_reading(ServiceTable& table) {
  KERNEL_INSTALL(table, wzifmn, &k_wzifmn);
  KERNEL_INSTALL(table, wzfmif, &k_wzfmif);
  KERNEL_INSTALL(table, wzfmff, &k_wzfmff);
}

}  // namespace kernel
