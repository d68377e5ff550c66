// Control characters in a markup page: XML allows none but tab, line feed and carriage
// return, not even as a character reference, and HTML takes DEL for a control character too.
// The XML, WML and HTML documents write each such byte as "?" and say so once a document, so
// that what they write stays well-formed and a reader sees where a character was.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kel::markup {

// Replaces each control character of the length bytes at data but tab, line feed and carriage
// return (and DEL, when del is set) by "?"; answers whether there was one. Bytes below 0x20
// and 0x7F are never part of a longer character in the session encodings, so the text is
// mended byte by byte.
inline bool replace_controls(char* data, size_t length, bool del) {
  bool replaced = false;
  const auto mend = [&](char& c) {
    const auto byte = static_cast<uint8_t>(c);
    if ((byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') || (del && byte == 0x7F)) {
      c = '?';
      replaced = true;
    }
  };
  // Eight bytes at a time: a word with no byte below 0x20 and none of 0x7F or above (an exact
  // test) is passed over, and only one that has such a byte, mostly a line end, is looked at
  // byte by byte.
  constexpr uint64_t ones = 0x0101010101010101ull, high_bits = 0x8080808080808080ull;
  size_t i = 0;
  for (; i + 8 <= length; i += 8) {
    uint64_t word;
    std::memcpy(&word, data + i, sizeof word);
    if ((((word - ones * 0x20) & ~word) | (word + ones)) & high_bits)
      for (size_t j = i; j < i + 8; ++j) mend(data[j]);
  }
  for (; i < length; ++i) mend(data[i]);
  return replaced;
}

}  // namespace kel::markup
