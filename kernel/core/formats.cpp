// The format services: zfmt, xffmt, xfxpn, xfrname, xfrshow and yfubfmt over the kernel's
// format records. Fields are at most 32 characters wide, with fewer decimals than places.
#include "kernel/core/formats.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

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

std::string printed(const char* format, int32_t digits, double value) {
  char buffer[400];
  std::snprintf(buffer, sizeof buffer, format, digits, value);
  return buffer;
}

// "-0.00" shows as "0.00": a value that rounds to zero has no sign.
std::string fixed_text(double value, int32_t decimals) {
  std::string s = printed("%.*f", decimals, value);
  if (s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
  return s;
}

// 1.5E+07 shows as 1.5E7, 2.5E-05 as 2.5E-5.
std::string exponent_text(double value, int32_t digits) {
  std::string s = printed("%.*E", digits, value);
  size_t e = s.find('E');
  std::string mantissa = s.substr(0, e);
  int exponent = std::atoi(s.c_str() + e + 1);
  return mantissa + "E" + std::to_string(exponent);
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

std::string fixed_field(double value, int32_t width, int32_t decimals) {
  if (host::is_special_missing(value)) {
    char c = host::missing_character(host::missing_code(value));
    return std::string(static_cast<size_t>(width) - 1, ' ') + (c ? c : ' ');
  }
  if (std::isnan(value)) return right_aligned(".", width);
  if (std::isinf(value)) return std::string(static_cast<size_t>(width), '*');
  for (int32_t d = decimals; d >= 0; --d) {
    std::string s = fixed_text(value, d);
    if (static_cast<int32_t>(s.size()) <= width) return right_aligned(s, width);
    // A leading zero before the point is the first thing to give up.
    size_t zero = s[0] == '-' ? 1 : 0;
    if (d > 0 && s.compare(zero, 2, "0.") == 0 && static_cast<int32_t>(s.size()) - 1 <= width) {
      return right_aligned(s.erase(zero, 1), width);
    }
  }
  for (int32_t digits = width; digits >= 0; --digits) {
    std::string s = exponent_text(value, digits);
    if (static_cast<int32_t>(s.size()) <= width) return right_aligned(s, width);
  }
  return std::string(static_cast<size_t>(width), '*');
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
  if (field.empty()) field = fixed_field(value, width, request->decimals);
  std::memcpy(request->buffer, field.data(), static_cast<size_t>(width));
  return host::status::ok;
}

}  // namespace kernel
