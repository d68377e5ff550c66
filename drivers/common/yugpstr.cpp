// Text routines of the font metrics readers.
#include "drivers/common/yugpstr.h"

#include <cstring>

// Prepares metrics text for parsing: one routine trims a line in place, the other turns a run of
// hexadecimal digits into a number and tells where it stopped.
int32_t getstr(char* buffer, int32_t* length) {
  int32_t first = 0, last = *length - 1;
  while (first < *length && buffer[first] == ' ') ++first;
  while (last >= first && buffer[last] == ' ') --last;
  if (first >= last) return 1;
  int32_t n = last - first + 1;
  std::memmove(buffer, buffer + first, static_cast<size_t>(n));
  // Dropped after the blanks are trimmed, so blanks before the carriage return stay: "AB \r"
  // becomes "AB " with length 3.
  if (buffer[n - 1] == '\r') --n;
  *length = n;
  return 0;
}

int32_t zhtoi(const char* text, int32_t length, int32_t* used, int32_t* value) {
  constexpr int64_t largest = 2147483647;
  const bool to_nul = length < 0;
  int32_t state = 1, i = 0;
  int64_t v = 0;
  for (; to_nul ? text[i] != '\0' : i < length; ++i) {
    const char c = text[i];
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      break;
    }
    if (state == 3) continue;
    state = 0;
    v = v * 16 + digit;
    // "7FFFFFFF" still fits, "80000000" does not; the 64-bit v holds the one step too far.
    if (v > largest) {
      v = 0;
      state = 3;
    }
  }
  *used = i;
  *value = static_cast<int32_t>(v);
  return state;
}
