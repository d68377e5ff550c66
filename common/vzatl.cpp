// The all-equal test and the in-place character translation.
#include "common/vzatl.h"

// Two independent byte loops with no shared state; a negative count acts like zero.
int32_t vzatl(char character, const void* data, int32_t count) {
  const auto* bytes = static_cast<const char*>(data);
  for (int32_t i = 0; i < count; ++i) {
    if (bytes[i] != character) return 0;
  }
  return 1;
}

void wzstrns(char* text, int32_t count, const char* to, const char* from, int32_t from_length) {
  if (!text || !to || !from) return;
  for (int32_t i = 0; i < count; ++i) {
    for (int32_t k = 0; k < from_length; ++k) {
      if (text[i] != from[k]) continue;
      text[i] = to[k];
      // Stopping here keeps a new byte from matching again: from "ab" to "bc" turns a into b, not
      // c.
      break;
    }
  }
}
