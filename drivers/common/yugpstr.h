// Two text routines of the font metrics readers: trimming a line read from a metrics member,
// and reading a hexadecimal number.
#pragma once
#include <cstdint>

// Moves the buffer's span from its first to its last non-blank byte to the start, drops a
// final carriage return and stores the new length: 0. A buffer with no such span, or a span
// of a single byte, leaves nothing: 1.
int32_t getstr(char* buffer, int32_t* length);

// Reads hexadecimal digits (either case) from the start of the text (a negative length: up to
// a NUL). The state is 0 when a digit was read, 1 when none, 3 when the value passed
// 2147483647 (the value is then 0 and further digits are consumed without effect); used
// counts the characters consumed.
int32_t zhtoi(const char* text, int32_t length, int32_t* used, int32_t* value);
