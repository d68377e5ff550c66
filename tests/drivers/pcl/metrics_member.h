// A small hand-made tagged PCL metrics member in either byte order, for the metrics reader's
// and the font entries' tests.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

namespace driver_tests {

// A member of three characters and two symbol sets, "0N" and "8U", laid out in the order
// asked. change edits the bytes before they are read.
inline std::vector<uint8_t> member(bool big, const std::function<void(std::vector<uint8_t>&)>& change = {}) {
  std::vector<uint8_t> b(512, 0);
  auto u16 = [&](size_t at, uint32_t v) {
    b[at + (big ? 0 : 1)] = static_cast<uint8_t>(v >> 8);
    b[at + (big ? 1 : 0)] = static_cast<uint8_t>(v);
  };
  auto u32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(big ? i : 3 - i)] = static_cast<uint8_t>(v >> (24 - 8 * i));
  };
  b[0] = b[1] = big ? 'M' : 'I';
  struct Tag {
    uint16_t tag;
    uint32_t count, value;
  };
  // Data from 300 on: rationals, arrays, names, maps, the typeface.
  const std::vector<Tag> tags = {
      {404, 28, 300}, {406, 1, 340}, {408, 1, 348}, {410, 1, 8}, {411, 1, 137}, {412, 1, 600},
      {413, 1, 1},    {414, 1, 100}, {419, 1, 356}, {420, 1, 600}, {422, 1, 1000}, {425, 1, 800},
      {426, 1, 0xFF38 /* -200 */}, {433, 3, 364}, {435, 3, 370}, {436, 3, 376}, {437, 3, 382}, {438, 3, 388},
      {442, 8, 394}, {999, 1, 0}};
  u16(8, static_cast<uint32_t>(tags.size()));
  for (size_t i = 0; i < tags.size(); ++i) {
    u16(10 + 12 * i, tags[i].tag);
    u32(10 + 12 * i + 4, tags[i].count);
    u32(10 + 12 * i + 8, tags[i].value);
  }
  // Symbol sets: names at 410 and 413, maps at 420 and 440.
  u32(300 + 4, 410), u32(300 + 8, 420), u16(300 + 12, 4);
  u32(314 + 4, 413), u32(314 + 8, 440), u16(314 + 12, 4);
  std::memcpy(&b[410], "0N", 3);
  std::memcpy(&b[413], "8U", 3);
  for (uint32_t i = 0; i < 4; ++i) u16(420 + 2 * i, i < 3 ? i : 0xFFFF), u16(440 + 2 * i, 2 - std::min(i, 2u));
  u32(340, 1), u32(344, 72);     // 1/72 inch a point
  u32(348, 1000), u32(352, 1);   // 1000 units an em
  u32(356, 500), u32(360, 1);    // tag 419
  const int16_t widths[3] = {600, 300, 1000}, lefts[3] = {-10, 0, 5}, rights[3] = {590, 290, 990};
  const int16_t tops[3] = {700, 500, 800}, bottoms[3] = {-150, 0, -200};
  for (int i = 0; i < 3; ++i) {
    u16(364 + 2 * i, static_cast<uint16_t>(widths[i]));
    u16(370 + 2 * i, static_cast<uint16_t>(lefts[i]));
    u16(376 + 2 * i, static_cast<uint16_t>(rights[i]));
    u16(382 + 2 * i, static_cast<uint16_t>(tops[i]));
    u16(388 + 2 * i, static_cast<uint16_t>(bottoms[i]));
  }
  std::memcpy(&b[394], "Courier", 8);
  if (change) change(b);
  return b;
}

}  // namespace driver_tests
