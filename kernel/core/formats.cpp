// The format services: zfmt, xffmt, xfxpn, xfrname, xfrshow and yfubfmt over the kernel's
// format records. Fields are at most 32 characters wide, with fewer decimals than places.
#include "kernel/core/formats.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "host/services.h"
#include "kernel/core/kernel.h"
#include "kernel/core/services.h"
#include "kernel/core/sysinfo.h"
#include "kernel/core/encodings.h"

namespace kernel {

namespace {

constexpr int32_t widest_field = 32;

std::string right_aligned(const std::string& text, int32_t width) {
  return std::string(static_cast<size_t>(width) - text.size(), ' ') + text;
}

// A finite value's magnitude as decimal digits: value = 0.d1d2...dn x 10^point; no digits
// is zero. Rounding starts from the shortest form, the fewest digits that read back as the
// same double, so that 2.675 rounds as the 2.675 a reader sees and not as the binary
// 2.67499999... below it. Past the fifteenth significant digit a double's digits are noise
// (1234567.891 is 1234567.89100000005... in binary): a field shows at most fifteen, padded
// with zeros, though a whole part keeps every digit of its shortest form.
constexpr int32_t shortest_digits = 17;  // the most a double's shortest form has
// Up to this many significant digits a decimal reads back as itself through a double.
constexpr int32_t shortest_is_exact = 15;

struct Decimal {
  char digits[shortest_digits + 1] = {};
  int32_t count = 0;
  int32_t point = 0;

  char digit(int32_t place) const { return place >= 0 && place < count ? digits[place] : '0'; }
  bool zero() const { return count == 0; }
};

Decimal decimal_of(double magnitude) {
  char text[shortest_digits + 16];
  const auto [end, error] =
      std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific);
  Decimal d;
  if (error != std::errc()) return d;
  const char* p = text;
  for (; p < end && *p != 'e'; ++p)
    if (*p != '.' && d.count < shortest_digits) d.digits[d.count++] = *p;
  // "d.ddde+XX": the exponent has its sign, which from_chars would not take.
  int32_t exponent = 0;
  const bool below = p + 1 < end && p[1] == '-';
  std::from_chars(p + 2, end, exponent);
  d.point = (below ? -exponent : exponent) + 1;
  while (d.count > 0 && d.digits[d.count - 1] == '0') --d.count;
  return d;
}

// The shortest form of a positive value that a field of decimals places shows in full, found
// without writing the value out: n, the value times 10^decimals, reads back as the value, and
// n has no more than shortest_is_exact digits. Two forms of that many digits that both read
// back as the same double are the same number, so n's digits are the shortest form's. False
// when the value is not such a one.
bool whole_in_field(double magnitude, int32_t decimals, Decimal& d) {
  constexpr double powers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7,
                               1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  static_assert(std::size(powers) == shortest_is_exact + 1);
  if (decimals < 0 || decimals > shortest_is_exact || !(magnitude > 0)) return false;
  const double power = powers[decimals];
  const double scaled = std::nearbyint(magnitude * power);
  if (!(scaled >= 1 && scaled < powers[shortest_is_exact]) || scaled / power != magnitude)
    return false;
  char text[24];
  const char* end = std::to_chars(text, text + sizeof text, static_cast<uint64_t>(scaled)).ptr;
  d = Decimal{};
  for (const char* p = text; p < end; ++p) d.digits[d.count++] = *p;
  d.point = d.count - decimals;
  while (d.count > 0 && d.digits[d.count - 1] == '0') --d.count;
  return true;
}

// The first keep digits, the rest rounded half away from zero into them (keep may be 0 or
// less: the value rounds to zero or to one unit at that place).
Decimal rounded(const Decimal& d, int32_t keep) {
  if (keep >= d.count) return d;
  Decimal r = d;
  r.count = std::max(keep, 0);
  if (keep >= 0 && d.digits[keep] >= '5') {
    int32_t i = keep - 1;
    while (i >= 0 && r.digits[i] == '9') --i;
    if (i < 0) {
      r.digits[0] = '1';
      r.count = 1;
      ++r.point;
    } else {
      ++r.digits[i];
      r.count = i + 1;
    }
  }
  while (r.count > 0 && r.digits[r.count - 1] == '0') --r.count;
  return r;
}

// Blanks the field before a text of length characters and answers where the text goes.
char* right_of_blanks(char* field, int32_t width, int32_t length) {
  const size_t blanks = static_cast<size_t>(width - length);
  std::memset(field, ' ', blanks);
  return field + blanks;
}

// The value in a fixed form with decimals places, or false when it takes more than width
// characters. A zero before the point is the first thing to give up; a value that rounds to
// zero has no sign.
bool fixed_form(const Decimal& magnitude, bool negative, int32_t width, int32_t decimals,
                char* field) {
  const Decimal r = rounded(magnitude, magnitude.point + decimals);
  const bool sign = negative && !r.zero();
  const bool zero_whole = r.zero() || r.point <= 0;
  int32_t length = (sign ? 1 : 0) + (zero_whole ? 1 : r.point) + (decimals > 0 ? decimals + 1 : 0);
  bool leading_zero = true;
  if (length > width) {
    if (decimals == 0 || !zero_whole || length - 1 > width) return false;
    leading_zero = false;
    --length;
  }
  char* out = right_of_blanks(field, width, length);
  if (sign) *out++ = '-';
  if (zero_whole) {
    if (leading_zero) *out++ = '0';
  } else {
    for (int32_t i = 0; i < r.point; ++i) *out++ = r.digit(i);
  }
  if (decimals > 0) {
    *out++ = '.';
    for (int32_t i = 0; i < decimals; ++i) *out++ = r.digit(r.point + i);
  }
  return true;
}

// The value as a mantissa and a power of ten, 1.5E7 or 2.5E-5, with as many of its digits as
// fit, fifteen at most; false when not even one does.
bool exponent_form(const Decimal& magnitude, bool negative, int32_t width, char* field) {
  for (int32_t more = std::min({magnitude.count - 1, width, shortest_is_exact - 1}); more >= 0;
       --more) {
    const Decimal r = rounded(magnitude, more + 1);
    char power[8];
    const char* power_end = std::to_chars(power, power + sizeof power, r.point - 1).ptr;
    const int32_t length = (negative ? 1 : 0) + 1 + (more > 0 ? more + 1 : 0) + 1 +
                           static_cast<int32_t>(power_end - power);
    if (length > width) continue;
    char* out = right_of_blanks(field, width, length);
    if (negative) *out++ = '-';
    *out++ = r.digit(0);
    if (more > 0) {
      *out++ = '.';
      for (int32_t i = 1; i <= more; ++i) *out++ = r.digit(i);
    }
    *out++ = 'E';
    for (const char* c = power; c < power_end; ++c) *out++ = *c;
    return true;
  }
  return false;
}

bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
         });
}

host::Status check(const host::FormatRequest* r) {
  if (!r || !r->value || !r->buffer || r->value_size != 8) return host::status::bad_format_request;
  if (r->width < 1 || r->width > widest_field || r->buffer_length < r->width) {
    return host::status::bad_format_request;
  }
  if (r->decimals < 0 || r->decimals >= r->width) return host::status::bad_format_request;
  return host::status::ok;
}

host::Status k_zfmt(host::FormatRequest* request) {
  return current().formats().format(request, nullptr);
}

host::Status k_xffmt(host::FormatRequest* request, void* format) {
  const Formats& formats = current().formats();
  if (format && !formats.is_format(format)) return host::status::bad_format_request;
  return formats.format(request, static_cast<const Formats::Format*>(format));
}

void* k_xfrshow(host::TaskContext*, void* format, int32_t, int32_t) {
  return current().formats().is_format(format) ? format : nullptr;
}

// The name may come blank-padded. The width is the room of the caller's format information,
// which the kernel's format records do not need.
int32_t k_xfrname(const char* name, int32_t name_length, int32_t, void** format) {
  if (!name || !format || name_length < 0) return host::status::bad_request;
  std::string_view text(name, static_cast<size_t>(name_length));
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  const Formats::Format* found = current().formats().find(text);
  *format = const_cast<Formats::Format*>(found);
  return found ? host::status::ok : host::status::bad_format_request;
}

// The value by the format in exactly width characters, without decimals.
int32_t k_xfxpn(void* format, const double* value, char* buffer, int32_t width) {
  const Formats& formats = current().formats();
  if (!formats.is_format(format)) return host::status::bad_format_request;
  host::FormatRequest request{width, 0, value, 8, buffer, width, 0, 0, nullptr, 0};
  return formats.format(&request, static_cast<const Formats::Format*>(format));
}

host::Status k_yfubfmt(void*, void* information) {
  const Formats& formats = current().formats();
  if (!formats.is_format(information)) return host::status::bad_format_request;
  return static_cast<const Formats::Format*>(information)->user ? host::status::user_format
                                                                 : host::status::ok;
}

}  // namespace

std::string iso_datetime(double datetime) {
  const CivilTime t = civil_time(datetime);
  char text[64];
  std::snprintf(text, sizeof text, "%04lld-%02d-%02dT%02d:%02d:%02d",
                static_cast<long long>(t.year), t.month, t.day, t.hour, t.minute, t.second);
  return text;
}

namespace {

// The common field, written without the value's decimal form: the value times 10^decimals is
// below 2^31 and, rounded, its digits are the field's. The shortest form, the binary value and
// their product by 10^decimals lie within 2^-22 of one another there, so when the product is
// not within 10^-5 of a half they all round to the same whole number. False (nothing written)
// for any other value, or one whose fixed form does not fit.
bool plain_fixed(double value, int32_t width, int32_t decimals, char* field) {
  constexpr double powers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
  constexpr uint32_t whole_powers[] = {1,      10,      100,      1000,      10000,
                                       100000, 1000000, 10000000, 100000000, 1000000000};
  if (decimals < 0 || decimals > 9) return false;
  const double scaled = std::fabs(value) * powers[decimals];
  if (!(scaled < 2147483648.0)) return false;  // a NaN too
  const double below = std::floor(scaled);
  const double part = scaled - below;
  if (std::fabs(part - 0.5) < 1e-5) return false;
  const auto n = static_cast<uint32_t>(below) + (part > 0.5 ? 1u : 0u);
  const uint32_t whole = n / whole_powers[decimals];
  uint32_t fraction = n % whole_powers[decimals];
  char digits[12];
  const char* digits_end = std::to_chars(digits, digits + sizeof digits, whole).ptr;
  const auto whole_length = static_cast<int32_t>(digits_end - digits);
  const bool sign = std::signbit(value) && n != 0;
  const int32_t length = (sign ? 1 : 0) + whole_length + (decimals > 0 ? decimals + 1 : 0);
  if (length > width) return false;
  char* out = right_of_blanks(field, width, length);
  if (sign) *out++ = '-';
  std::memcpy(out, digits, static_cast<size_t>(whole_length));
  out += whole_length;
  if (decimals > 0) {
    *out++ = '.';
    for (int32_t i = decimals - 1; i >= 0; --i) {
      out[i] = static_cast<char>('0' + fraction % 10);
      fraction /= 10;
    }
  }
  return true;
}

}  // namespace

void fixed_field(double value, int32_t width, int32_t decimals, char* field) {
  if (plain_fixed(value, width, decimals, field)) return;
  const auto fill = [&](char c) { std::memset(field, c, static_cast<size_t>(width)); };
  if (host::is_special_missing(value)) {
    const char c = host::missing_character(host::missing_code(value));
    fill(' ');
    field[width - 1] = c ? c : ' ';
    return;
  }
  if (std::isnan(value)) {
    fill(' ');
    field[width - 1] = '.';
    return;
  }
  if (std::isinf(value)) return fill('*');
  Decimal magnitude;
  if (!whole_in_field(std::fabs(value), decimals, magnitude))
    magnitude = decimal_of(std::fabs(value));
  const bool negative = std::signbit(value);
  // Rounded once, at the field's last place or at the last digit a field may show.
  const int32_t most = std::max(shortest_is_exact, magnitude.point);
  const Decimal limited = rounded(magnitude, most);
  for (int32_t d = std::max(decimals, 0); d >= 0; --d) {
    // A whole part wider than the field rules out the fixed form at once.
    if (magnitude.point > width) break;
    if (fixed_form(magnitude.point + d > most ? limited : magnitude, negative, width, d, field))
      return;
  }
  if (exponent_form(magnitude, negative, width, field)) return;
  fill('*');
}

Formats::Formats() {
  formats_.push_back({"F", false, {}});
  formats_.push_back({"IS8601DT", false, {}, true});
}

void Formats::install(ServiceTable& table) {
  KERNEL_INSTALL(table, zfmt, &k_zfmt);
  KERNEL_INSTALL(table, xffmt, &k_xffmt);
  KERNEL_INSTALL(table, xfrshow, &k_xfrshow);
  KERNEL_INSTALL(table, xfrname, &k_xfrname);
  KERNEL_INSTALL(table, xfxpn, &k_xfxpn);
  KERNEL_INSTALL(table, yfubfmt, &k_yfubfmt);
}

const Formats::Format* Formats::find(std::string_view name) const {
  for (const Format& f : formats_)
    if (same_name(f.name, name)) return &f;
  return nullptr;
}

const Formats::Format* Formats::define_user(std::string_view name, std::vector<Label> labels) {
  for (Format& f : formats_) {
    if (f.user && same_name(f.name, name)) {
      f.labels = std::move(labels);
      return &f;
    }
  }
  formats_.push_back({std::string(name), true, std::move(labels)});
  return &formats_.back();
}

bool Formats::is_format(const void* handle) const {
  if (!handle) return false;
  for (const Format& f : formats_)
    if (&f == handle) return true;
  return false;
}

host::Status Formats::format(const host::FormatRequest* request, const Format* format) const {
  if (host::Status s = check(request); host::failed(s)) return s;
  const double value = *request->value;
  const int32_t width = request->width;
  std::string field;
  if (format && format->user) {
    const bool missing = host::is_special_missing(value);
    for (const Label& label : format->labels) {
      const bool match = label.missing ? missing && host::missing_code(value) == label.missing_code
                                       : !missing && label.value == value;
      if (!match) continue;
      field = label.text.substr(0, character_cut(label.text, static_cast<size_t>(width)));
      field.resize(static_cast<size_t>(width), ' ');
      break;
    }
  }
  if (field.empty() && format && format->datetime && std::isfinite(value)) {
    // A date-time too wide for the field shows as asterisks, as a number would.
    field = iso_datetime(value);
    field = static_cast<int32_t>(field.size()) <= width ? right_aligned(field, width)
                                                        : std::string(static_cast<size_t>(width), '*');
  }
  if (field.empty()) {
    fixed_field(value, width, request->decimals, request->buffer);
    return host::status::ok;
  }
  std::memcpy(request->buffer, field.data(), static_cast<size_t>(width));
  return host::status::ok;
}

}  // namespace kernel
