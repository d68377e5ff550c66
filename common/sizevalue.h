// The size value: a number with its unit, as style attributes, cell sizes and title heights
// carry it. Its reading from text and its conversion to device units come with the paged
// support; the record and the unit codes stand here so that every part can hold one.
#pragma once
#include <cstdint>

namespace kel {

namespace size_unit {
constexpr int32_t none = 0;
constexpr int32_t point = 1;         // 1/72.27 inch
constexpr int32_t inch = 2;
constexpr int32_t centimetre = 3;
constexpr int32_t pixel = 4;         // device unit
constexpr int32_t percent = 5;
constexpr int32_t millimetre = 6;
constexpr int32_t scaled_pixel = 7;  // 1/150 inch
constexpr int32_t font_relative = 8; // times the current font size
}  // namespace size_unit

struct SizeValue {
  double value;
  int32_t unit;         // size_unit
  // Host text reference of the number's text (zunstxt); null when not asked for. A pointer
  // here where the original record had a 32-bit word: readers hand it to zunsraw as type 66.
  void* text_handle;
};

}  // namespace kel
