// The integer field writer. The magnitude is taken as unsigned so that the most negative
// int32 is written as itself.
#include "common/wzclchr.h"

host::Status wzclchr(int32_t value, char* field, int32_t width) {
  if (!field || width < 0) return host::status::field_overflow;
  const bool negative = value < 0;
  uint32_t magnitude = negative ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  int32_t digits = 0;
  for (uint32_t rest = magnitude; digits == 0 || rest != 0; rest /= 10) ++digits;
  if (digits + (negative ? 1 : 0) > width) {
    for (int32_t i = 0; i < width; ++i) field[i] = '*';
    return host::status::field_overflow;
  }
  int32_t position = width;
  do {
    field[--position] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (negative) field[--position] = '-';
  while (position > 0) field[--position] = ' ';
  return host::status::ok;
}
