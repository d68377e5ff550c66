// Reading UTF-8 one character at a time, well-formed as Unicode's table of byte sequences has
// it: the first byte gives the length and the range of the second byte (which rules out
// overlong forms, surrogates and codes past U+10FFFF); every later byte is 80..BF. The
// callers decide what a byte that begins no character becomes: RTF writes it as "\'hh",
// LaTeX brackets it, kelhost's job reader refuses the text. Header only, so that the kernel
// reads job texts by the same rules as the modules.
#pragma once
#include <cstddef>
#include <cstdint>

namespace kel {

struct Utf8Char {
  enum class Kind {
    character,   // code is the character, length its bytes (1 to 4)
    malformed,   // the first byte begins no character here: length is 1
    incomplete,  // the bytes given begin a character that more bytes could finish
  } kind;
  uint32_t code;   // the character (character only)
  int32_t length;  // the bytes it takes (for incomplete: all that were given)
};

// The character the size bytes at text begin with (size at least 1).
constexpr Utf8Char decode_utf8(const uint8_t* text, size_t size) {
  struct Lead {
    uint8_t first_low, first_high;    // the first bytes of the row
    int32_t length;                   // the sequence's bytes
    uint8_t second_low, second_high;  // the range of its second byte
  };
  constexpr Lead leads[] = {
      {0xC2, 0xDF, 2, 0x80, 0xBF}, {0xE0, 0xE0, 3, 0xA0, 0xBF}, {0xE1, 0xEC, 3, 0x80, 0xBF},
      {0xED, 0xED, 3, 0x80, 0x9F}, {0xEE, 0xEF, 3, 0x80, 0xBF}, {0xF0, 0xF0, 4, 0x90, 0xBF},
      {0xF1, 0xF3, 4, 0x80, 0xBF}, {0xF4, 0xF4, 4, 0x80, 0x8F},
  };
  const uint8_t first = text[0];
  if (first < 0x80) return {Utf8Char::Kind::character, first, 1};
  const Lead* lead = nullptr;
  for (const Lead& l : leads)
    if (first >= l.first_low && first <= l.first_high) lead = &l;
  if (!lead) return {Utf8Char::Kind::malformed, 0, 1};
  uint32_t code = first & (0x7Fu >> lead->length);
  for (int32_t i = 1; i < lead->length; ++i) {
    if (static_cast<size_t>(i) == size)
      return {Utf8Char::Kind::incomplete, 0, static_cast<int32_t>(size)};
    const uint8_t next = text[i];
    const uint8_t low = i == 1 ? lead->second_low : 0x80;
    const uint8_t high = i == 1 ? lead->second_high : 0xBF;
    if (next < low || next > high) return {Utf8Char::Kind::malformed, 0, 1};
    code = (code << 6) | (next & 0x3Fu);
  }
  return {Utf8Char::Kind::character, code, lead->length};
}

}  // namespace kel
