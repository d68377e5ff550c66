// Small byte-run helpers of the markup modules: the all-equal test and the in-place
// character translation.
#pragma once
#include <cstdint>

// 1 when each of the count bytes of data equals character (also when count is 0), else 0.
int32_t vzatl(char character, const void* data, int32_t count);

// Each byte of text that equals one of the from characters becomes the to character at the
// same position; the first match wins and other bytes stay.
void wzstrns(char* text, int32_t count, const char* to, const char* from, int32_t from_length);
