// Colour names through the device manager: the host's 302 named colours read from its
// resource text, the display's colours winning over them, the "CX" form, and the tables
// built once, completely or not at all.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "kernel/core/colour_names.h"
#include "tests/printing/devmgr_fixture.h"
#include "tests/support/fake_display.h"

namespace printing_tests {
namespace {

struct Line {
  std::string name;
  host::RgbRecord rgb;
};

// The resource line as a reader independent of the device manager sees it.
Line line(int32_t n) {
  const std::string text = kernel::colour_line(n);
  return {text.substr(0, 8),
          {static_cast<uint16_t>(std::stoi(text.substr(13, 5))),
           static_cast<uint16_t>(std::stoi(text.substr(19, 5))),
           static_cast<uint16_t>(std::stoi(text.substr(25, 5)))}};
}

bool operator==(const host::RgbRecord& a, const host::RgbRecord& b) {
  return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

class ColourNames : public DeviceManager {
 protected:
  size_t colour_blocks() { return k.memory().live_blocks(k.gcb()->session_pool); }
  std::string r2c(host::RgbRecord rgb, host::Status* result = nullptr) {
    char name[9] = {};
    const host::Status status = yugr2c(&rgb, name);
    if (result) *result = status;
    return name;
  }
};

TEST_F(ColourNames, EveryTableNameGivesAValueThatNamesItBack) {
  host::ColourName* names = nullptr;
  host::RgbRecord* values = nullptr;
  ASSERT_EQ(yurgclr(0, &names, &values), 0);
  ASSERT_NE(names, nullptr);
  ASSERT_NE(values, nullptr);
  for (int32_t n = 1; n <= kernel::colour_line_count; ++n) {
    const Line expected = line(n);
    EXPECT_EQ(std::string(names[n - 1], 8), expected.name) << "line " << n;
    host::RgbRecord rgb{};
    ASSERT_EQ(yugc2r(expected.name.c_str(), &rgb), 0) << expected.name;
    EXPECT_TRUE(rgb == expected.rgb) << expected.name;
    host::Status result = -1;
    EXPECT_EQ(r2c(rgb, &result), expected.name);
    EXPECT_EQ(result, 0);
  }
  // Only the high bytes count: low bytes of any value still find the name.
  const Line first = line(3);
  host::RgbRecord near = first.rgb;
  near.red = static_cast<uint16_t>((near.red & 0xFF00) | 0x12);
  EXPECT_EQ(r2c(near), first.name);
  // "P " stands for entry 5.
  host::RgbRecord p{};
  EXPECT_EQ(yugc2r("P       ", &p), 0);
  EXPECT_TRUE(p == line(6).rgb);
  // The tables are built once and handed out again.
  host::ColourName* again = nullptr;
  host::RgbRecord* again_values = nullptr;
  EXPECT_EQ(yurgclr(0, &again, &again_values), 0);
  EXPECT_EQ(again, names);
  EXPECT_EQ(again_values, values);
  EXPECT_EQ(yurfclr(), 0);
}

TEST_F(ColourNames, TheCxFormReadsAndWritesUpperCaseDigits) {
  host::Status result = 0;
  // No table value has these high bytes together.
  EXPECT_EQ(r2c({0x12FF, 0x3400, 0xAB01}, &result), "CX1234AB");
  EXPECT_EQ(result, 1);
  struct Case {
    const char* name;
    host::Status result;
    host::RgbRecord rgb;  // from {1, 2, 3}
  };
  const Case cases[] = {
      {"CX1234AB", 0, {0x1200, 0x3400, 0xAB00}},
      {"CX12ab00", 1, {0x1200, 2, 3}},       // lower-case digits are not hexadecimal here
      {"CX1234ZZ", 1, {0x1200, 0x3400, 3}},  // the first two pairs stay written
      {"CXG00000", 1, {1, 2, 3}},
      {"        ", 1, {1, 2, 3}},
      {"NOSUCHCL", 1, {1, 2, 3}},
  };
  for (const Case& c : cases) {
    host::RgbRecord rgb{1, 2, 3};
    EXPECT_EQ(yugc2r(c.name, &rgb), c.result) << c.name;
    EXPECT_TRUE(rgb == c.rgb) << c.name;
  }
}

TEST_F(ColourNames, TheDisplaysColoursWinOverTableEntries) {
  testing_support::FakeDisplay screen;
  screen.display_colours[7] = {255, 255, 255};  // WHITE: the table's WHITE has this value too
  screen.display_colours[1] = {0, 0, 200};      // BLUE
  screen.display_colours[13] = {1, 2, 3};       // SYSBACK: names no table entry
  const Line white = line(2), blue = line(5);
  ASSERT_EQ(white.name, "WHITE   ");
  ASSERT_EQ(blue.name, "BLUE    ");

  EXPECT_EQ(r2c(white.rgb), "WHITE   ");
  host::RgbRecord rgb{};
  ASSERT_EQ(yugc2r("BLUE    ", &rgb), 0);
  EXPECT_TRUE(rgb == (host::RgbRecord{0, 0, 200 * 257}));
  ASSERT_EQ(yugc2r("sysback ", &rgb), 0) << "the display's names are found in any case";
  EXPECT_TRUE(rgb == (host::RgbRecord{257, 2 * 257, 3 * 257}));
  EXPECT_EQ(r2c({257, 514, 771}), "SYSBACK ");
  // The table entries of those display colours are renamed after their own values.
  host::ColourName* names = nullptr;
  host::RgbRecord* values = nullptr;
  ASSERT_EQ(yurgclr(0, &names, &values), 0);
  EXPECT_EQ(std::string(names[1], 8), "CXFFFFFF");
  EXPECT_EQ(std::string(names[4], 8), "CX0000FF");
  EXPECT_EQ(std::string(names[2], 8), line(3).name) << "RED was not answered by the display";
  // The table's own blue is now named by its CX form.
  EXPECT_EQ(r2c(blue.rgb), "CX0000FF");
}

// A failure anywhere in the build frees what it took, and the next call builds again.
TEST_F(ColourNames, AFailedBuildLeavesNothingAndTheNextCallBuildsAgain) {
  ASSERT_EQ(use_printer("TESTP"), 0);  // the device manager is loaded before counting
  const size_t live = colour_blocks();
  for (int64_t n = 1; n <= 2; ++n) {
    host::ColourName* names = reinterpret_cast<host::ColourName*>(1);
    host::RgbRecord* values = reinterpret_cast<host::RgbRecord*>(1);
    k.memory().fail_nth(n);
    EXPECT_EQ(yurgclr(0, &names, &values), host::status::no_memory) << n;
    k.memory().clear_failures();
    EXPECT_EQ(names, nullptr);
    EXPECT_EQ(values, nullptr);
    EXPECT_EQ(colour_blocks(), live) << n;
  }
  k.memory().fail_above(0);
  host::RgbRecord rgb{};
  EXPECT_EQ(yugc2r("CX010203", &rgb), 0) << "CX names need no table";
  EXPECT_EQ(yugc2r("BLACK   ", &rgb), 1) << "no table, no name";
  k.memory().clear_failures();
  EXPECT_EQ(colour_blocks(), live);
  // The display colour table fails after the tables were handed out: conversions go on
  // without display colours.
  testing_support::FakeDisplay screen;
  screen.display_colours[7] = {255, 255, 255};
  host::ColourName* names = nullptr;
  host::RgbRecord* values = nullptr;
  k.memory().fail_nth(3);
  EXPECT_EQ(yurgclr(0, &names, &values), host::status::no_memory);
  k.memory().clear_failures();
  ASSERT_NE(values, nullptr);
  EXPECT_EQ(std::string(names[301], 8), line(302).name);
  EXPECT_EQ(r2c(line(2).rgb), "WHITE   ");
  EXPECT_EQ(std::string(names[1], 8), "WHITE   ") << "no display colour renamed it";
  EXPECT_EQ(yurgclr(0, &names, &values), 0);
}

TEST_F(ColourNames, TheResourceTextHas302LinesOfDistinctValues) {
  const char* text = nullptr;
  int32_t length = 0;
  std::set<uint32_t> seen;
  std::set<std::string> names;
  for (int32_t n = 1; n <= 302; ++n) {
    ASSERT_EQ(wkread(host::colour_names_text, n, &text, &length), 0);
    ASSERT_EQ(length, 30) << n;
    const Line l = line(n);
    seen.insert(uint32_t(l.rgb.red >> 8) << 16 | uint32_t(l.rgb.green >> 8) << 8 | (l.rgb.blue >> 8));
    names.insert(l.name);
  }
  EXPECT_EQ(seen.size(), 302u);
  EXPECT_EQ(names.size(), 302u);
  EXPECT_TRUE(host::failed(wkread(host::colour_names_text, 303, &text, &length)));
}

}  // namespace
}  // namespace printing_tests
