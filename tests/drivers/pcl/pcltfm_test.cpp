// Tagged PCL metrics on small hand-made members in both byte orders: the values scaled to
// the size and resolution, the symbol set chosen by the Code (or the last one, with its own
// name), and members whose entries, offsets, counts or map entries reach outside them.
#include "drivers/pcl/pcltfm.h"

#include <functional>
#include <string>
#include <vector>

#include "tests/drivers/common/driver_fixture.h"

namespace driver_tests {
namespace {

// A member of three characters and two symbol sets, "0N" and "8U", laid out in the order
// asked. change edits the bytes before they are read.
std::vector<uint8_t> member(bool big, const std::function<void(std::vector<uint8_t>&)>& change = {}) {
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

class TaggedMetrics : public DriverKernel {
 protected:
  host::Status read(const std::vector<uint8_t>& bytes, const std::string& code, pcl::FontMetrics* m) {
    m->context = task();
    m->size = 120;
    return pcl::readtfm(m, bytes.data(), static_cast<int32_t>(bytes.size()), 300, code.data(),
                        static_cast<int32_t>(code.size()));
  }
};

TEST_F(TaggedMetrics, BothByteOrdersGiveTheSameScaledValues) {
  for (const bool big : {false, true}) {
    SCOPED_TRACE(big ? "MM" : "II");
    const size_t live = live_blocks();
    pcl::FontMetrics m{};
    ASSERT_EQ(read(member(big), "0N", &m), 0);
    // 12 points at 300 dpi: 50 dots an em.
    EXPECT_EQ(m.character_count, 3);
    EXPECT_EQ(m.scaled[0 * pcl::metric_values + 0], 30);
    EXPECT_EQ(m.scaled[2 * pcl::metric_values + 0], 50);
    EXPECT_EQ(m.scaled[0 * pcl::metric_values + 2], -1) << "-0.5 rounds away from zero";
    EXPECT_EQ(m.scaled[2 * pcl::metric_values + 5], -10);
    EXPECT_EQ(m.ascent, 41);   // |R(40 + 0.5)|
    EXPECT_EQ(m.descent, 10);  // |R(-10 + 0.5)|, -9.5 rounding away from zero
    EXPECT_EQ(m.line_height, 51);
    EXPECT_EQ(m.width_419, 25);
    EXPECT_EQ(m.width_420, 30);
    EXPECT_EQ(m.value_422, 50);
    EXPECT_EQ(m.weight_411, 137);
    EXPECT_EQ(m.pitch_412, 600);
    EXPECT_EQ(m.posture_413, 1);
    EXPECT_STREQ(m.typeface, "Courier");
    EXPECT_STREQ(m.symbol_set, "0N");
    EXPECT_EQ((std::vector<int32_t>(m.map, m.map + 4)), (std::vector<int32_t>{0, 1, 2, 0xFFFF}));
    EXPECT_EQ(m.word_4, 4);
    pcl::free_metrics(&m);
    EXPECT_EQ(live_blocks(), live);
  }
}

TEST_F(TaggedMetrics, TheCodeChoosesTheSymbolSet) {
  pcl::FontMetrics m{};
  ASSERT_EQ(read(member(false), "8U", &m), 0);
  EXPECT_STREQ(m.symbol_set, "8U");
  EXPECT_EQ(m.map[0], 2);
  pcl::free_metrics(&m);
  // No entry matches: the last entry's map goes with its own name, never an empty one.
  ASSERT_EQ(read(member(false), "19U", &m), 0);
  EXPECT_STREQ(m.symbol_set, "8U");
  EXPECT_EQ(m.map[0], 2);
  pcl::free_metrics(&m);
}

TEST_F(TaggedMetrics, AMemberReachingOutsideItselfIsRefused) {
  auto at32 = [](size_t at, uint32_t v) {
    return [at, v](std::vector<uint8_t>& b) {
      for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
    };
  };
  // Entry i's count is at 14 + 12 i, its value at 18 + 12 i (little-endian).
  const struct {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> change;
  } cases[] = {
      {"more entries than the member holds", [](std::vector<uint8_t>& b) { b[8] = 0xFF, b[9] = 0x7F; }},
      {"symbol sets past the end", at32(18, 500)},
      {"a symbol-set name past the end", at32(304, 5000)},
      {"a map past the end", at32(308, 510)},
      {"a rational past the end", at32(18 + 12, 508)},
      {"an array past the end", at32(14 + 12 * 13, 200)},
      {"a typeface without its end", [](std::vector<uint8_t>& b) { std::fill(b.begin() + 394, b.end(), 'x'); }},
      {"a map entry past the characters", [](std::vector<uint8_t>& b) { b[420] = 3; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t live = live_blocks();
    pcl::FontMetrics m{};
    EXPECT_EQ(read(member(false, c.change), "0N", &m), host::status::no_entry);
    pcl::free_metrics(&m);
    EXPECT_EQ(live_blocks(), live);
  }
  pcl::FontMetrics m{};
  EXPECT_EQ(read(std::vector<uint8_t>(6, 'I'), "0N", &m), host::status::no_entry) << "shorter than its head";
}

}  // namespace
}  // namespace driver_tests
