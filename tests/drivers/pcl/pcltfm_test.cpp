// Tagged PCL metrics on small hand-made members in both byte orders: the values scaled to
// the size and resolution, the symbol set chosen by the Code (or the last one, with its own
// name), and members whose entries, offsets, counts or map entries reach outside them.
#include "drivers/pcl/pcltfm.h"

#include <string>
#include <vector>

#include "tests/drivers/common/driver_fixture.h"
#include "tests/drivers/pcl/metrics_member.h"

namespace driver_tests {
namespace {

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
      // The em's units, a rational at 348: 1/100000 makes a character billions of dots wide.
      {"a scale past any page", [&](std::vector<uint8_t>& b) { at32(348, 1)(b), at32(352, 100000)(b); }},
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
