// znamdiv and zunext. Both answer pieces of the caller's text: znamdiv copies the name into
// the caller's work area and points the parts into it; zunext points into the name itself.
#include "kernel/core/names.h"

#include <cstring>
#include <string_view>
#include <vector>

#include "host/files.h"
#include "kernel/core/services.h"

namespace kernel {

namespace {
// A number longer than this many digits keeps its leading digits in the stem.
constexpr size_t most_digits = 9;

bool digit(char c) { return c >= '0' && c <= '9'; }

host::Status k_znamdiv(int32_t most_parts, const char* text, int32_t length, char* work_area,
                       int32_t count, va_list args) {
  std::vector<host::NamePart*> outputs;
  for (int32_t i = 0; i < count; ++i) outputs.push_back(va_arg(args, host::NamePart*));
  for (host::NamePart* part : outputs)
    if (part) *part = host::NamePart{work_area, 0};
  if (count <= 0 || most_parts <= 0 || (!text && length != 0) || !work_area)
    return host::status::bad_catalog_request;
  size_t size = length < 0 ? std::strlen(text) : static_cast<size_t>(length);
  if (size) std::memcpy(work_area, text, size);
  std::string_view name(work_area, size);

  std::vector<host::NamePart> parts;
  while (!name.empty() || !parts.empty()) {
    size_t dot = name.find('.');
    std::string_view part = name.substr(0, dot);
    while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
    while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
    parts.push_back({part.data(), static_cast<int32_t>(part.size())});
    if (dot == std::string_view::npos) break;
    name.remove_prefix(dot + 1);
  }
  int32_t n = static_cast<int32_t>(parts.size());
  if (n > most_parts || n > count) return host::status::bad_catalog_request;
  // The last part goes to the last output: "catalog.entry" and "library.catalog.entry"
  // both end in the entry.
  for (int32_t i = 0; i < n; ++i)
    if (host::NamePart* out = outputs[count - n + i]) *out = parts[i];
  return n;
}

host::Status k_zunext(int32_t mode, const char* text, int32_t length, int32_t* number, const char** stem,
                      int32_t* stem_length, const char** suffix, int32_t* suffix_length) {
  if (!number || !stem || !stem_length || !suffix || !suffix_length) return host::status::bad_file_request;
  if (mode < 0 || mode > 3) return host::status::not_supported;
  std::string_view name;
  if (text) name = length < 0 ? std::string_view(text) : std::string_view(text, length);

  // Where the number ends: before the extension, or after the last digit of a member name.
  size_t digits_end = name.size();
  if (mode == 2) {
    while (digits_end > 0 && !digit(name[digits_end - 1])) --digits_end;
    if (digits_end == 0) digits_end = name.size();  // no number: all of it is the stem
  } else {
    size_t end = mode == 1 ? std::min(name.find_first_of("?#"), name.size()) : name.size();
    size_t start = 0;
    if (mode != 3) {
      size_t slash = name.substr(0, end).rfind('/');
      start = slash == std::string_view::npos ? 0 : slash + 1;
    }
    size_t dot = name.substr(0, end).rfind('.');
    // A name that begins with its only dot has no extension.
    digits_end = dot != std::string_view::npos && dot > start ? dot : end;
  }
  size_t digits_begin = digits_end;
  while (digits_begin > 0 && digit(name[digits_begin - 1])) --digits_begin;
  if (digits_end - digits_begin > most_digits) digits_begin = digits_end - most_digits;
  // Leading zeros stay in the stem, so that stem and number give the name again.
  while (digits_end - digits_begin > 1 && name[digits_begin] == '0') ++digits_begin;

  int32_t value = -1;
  if (digits_begin < digits_end) {
    value = 0;
    for (size_t i = digits_begin; i < digits_end; ++i) value = value * 10 + (name[i] - '0');
  }
  *number = value;
  *stem = text;
  *stem_length = static_cast<int32_t>(digits_begin);
  *suffix = text ? text + digits_end : text;
  *suffix_length = static_cast<int32_t>(name.size() - digits_end);
  return 0;
}
}  // namespace

void install_names(ServiceTable& table) {
  KERNEL_INSTALL(table, znamdiv, &k_znamdiv);
  KERNEL_INSTALL(table, zunext, &k_zunext);
}

}  // namespace kernel
