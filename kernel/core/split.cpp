// Text splitting (ztxany, ztxnext) and decimal reading (wzrlchr). A split character is a
// byte given as -128..255; any other value (0x20000 among them) names no character.
// Segments lie between split characters; a split character that opens or closes the text
// gives no empty segment there, so "/a/b" and "a/b/" both split into a and b, while two
// adjacent ones in the middle enclose an empty segment.
#include "kernel/core/split.h"

#include <cstdarg>
#include <cstring>

#include "host/services.h"
#include "kernel/core/services.h"

namespace kernel {

namespace {

bool split_byte(int32_t split, char* byte) {
  if (split < -128 || split > 255) return false;
  *byte = static_cast<char>(split);
  return true;
}

int32_t text_length(const char* text, int32_t length) {
  if (!text) return 0;
  return length < 0 ? static_cast<int32_t>(std::strlen(text)) : length;
}

int32_t k_ztxany(int32_t split, const char* text, int32_t length) {
  char c;
  length = text_length(text, length);
  if (!split_byte(split, &c) || length == 0) return 0;
  return std::memchr(text, c, static_cast<size_t>(length)) ? 1 : 0;
}

int32_t k_ztxnext(int32_t split, const char* text, int32_t length, int32_t, int32_t* state,
                  int32_t* offset, int32_t* segment_length, va_list) {
  if (!state || !offset || !segment_length) return host::status::bad_request;
  *offset = 0;
  *segment_length = 0;
  if (*state < 0) return host::status::bad_request;
  length = text_length(text, length);
  char c = 0;
  const bool has_split = split_byte(split, &c);
  int32_t start = *state;
  if (start > length) return host::status::bad_request;
  if (start == 0 && has_split && length > 0 && text[0] == c) start = 1;
  int32_t end = start;
  while (end < length && !(has_split && text[end] == c)) ++end;
  *offset = start;
  *segment_length = end - start;
  // The state is where the next segment starts; a split character that ends the text opens
  // no further segment.
  *state = end + 1 < length ? end + 1 : -1;
  return host::status::ok;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

host::Status k_wzrlchr(const char* text, int32_t length, int32_t* value, int32_t* used) {
  if (value) *value = 0;
  if (used) *used = 0;
  if (!text || !value || !used) return host::status::bad_request;
  length = text_length(text, length);
  int32_t i = 0;
  while (i < length && is_blank(text[i])) ++i;
  bool negative = false;
  if (i < length && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  const int32_t first_digit = i;
  int64_t n = 0;
  while (i < length && text[i] >= '0' && text[i] <= '9') {
    n = n * 10 + (text[i] - '0');
    if (n > int64_t{INT32_MAX} + 1) return host::status::bad_request;
    ++i;
  }
  if (i == first_digit) return host::status::bad_request;
  if (negative) n = -n;
  if (n > INT32_MAX) return host::status::bad_request;
  *value = static_cast<int32_t>(n);
  *used = i;
  return host::status::ok;
}

}  // namespace

void install_splitting(ServiceTable& table) {
  KERNEL_INSTALL(table, ztxany, &k_ztxany);
  KERNEL_INSTALL(table, ztxnext, &k_ztxnext);
  KERNEL_INSTALL(table, wzrlchr, &k_wzrlchr);
}

}  // namespace kernel
