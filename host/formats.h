// Records of the host's numeric format services: the 40-byte format request that zfmt and
// xffmt fill a field from, the special missing values of a double, and the answer of
// yfubfmt for a format of the user's own.
#pragma once
#include <cstdint>
#include <cstring>

#include "host/gcb.h"
#include "host/status.h"

namespace host {

// Handed to zfmt (the default numeric format, w.d) or xffmt (a format by its handle). The
// field is written whole: exactly `buffer_length` characters, not terminated.
struct FormatRequest {
  int32_t width;
  int32_t decimals;
  const double* value;
  int32_t value_size;  // 8
  char* buffer;
  int32_t buffer_length;  // the field width
  int32_t reserved_24;
  int32_t reserved_28;
  TaskContext* context;
  int32_t reserved_36;
};

// Arguments of xfrshow that ask for a format's information record.
namespace format_show {
constexpr int32_t item = 8;
constexpr int32_t length = 70;
}  // namespace format_show

namespace status {
// yfubfmt: the format is one of the user's own, which may give special missing values a
// text of their own.
constexpr Status user_format = make_status(0x8001D831);
constexpr Status bad_format_request = make_status(0x8001D801);
}  // namespace status

// A special missing value: a double whose top 16 bits are all ones. Its missing code is
// byte 5 of the eight bytes, a small negative number naming a character of
// missing_characters at position -code (0 blank, -1 "_", -2 ".", -3 "A" ...).
inline bool is_special_missing(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return (bits >> 48) == 0xFFFF;
}

inline int32_t missing_code(double value) {
  unsigned char bytes[8];
  std::memcpy(bytes, &value, sizeof bytes);
  return static_cast<signed char>(bytes[5]);
}

constexpr char missing_characters[] = " _.ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr int32_t missing_character_count = sizeof missing_characters - 1;

// The character a missing code names, or 0 when the code lies outside the list.
inline char missing_character(int32_t code) {
  if (code > 0 || -code >= missing_character_count) return 0;
  return missing_characters[-code];
}

// The special missing value with the given code (0 to -28).
inline double make_missing(int32_t code) {
  uint64_t bits = 0xFFFF000000000000ull |
                  (static_cast<uint64_t>(static_cast<uint8_t>(static_cast<int8_t>(code))) << 40);
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

}  // namespace host
