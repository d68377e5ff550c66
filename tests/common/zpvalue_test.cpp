// zpvalue: the lower bound "<.0...1", the widths and decimals it corrects, special missing
// values (a code outside the missing-value list leaves the field blank), and the host
// format for every other value, written into exactly the field.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/zpvalue.h"
#include "host/formats.h"
#include "kernel/core/kernel.h"
#include "kernel/core/log.h"

namespace {

class PValue : public ::testing::Test {
 protected:
  PValue() {
    k.log().set_stream(nullptr);
    v_global_gcb_anchor = k.gcb();
  }
  kernel::Kernel k;
};

struct Field {
  int32_t result;
  std::string text;
};

// The field as zpvalue leaves a buffer of '#', up to the last byte it touched.
Field format(double value, int32_t width, int32_t decimals) {
  char buffer[64];
  std::memset(buffer, '#', sizeof buffer);
  int32_t result = zpvalue(value, width, decimals, buffer);
  size_t end = sizeof buffer;
  while (end > 0 && buffer[end - 1] == '#') --end;
  return {result, std::string(buffer, end)};
}

TEST_F(PValue, Fields) {
  struct Case {
    const char* what;
    double value;
    int32_t width, decimals;
    int32_t result;
    std::string expected;
  };
  const Case cases[] = {
      {"below the bound", 0.00003, 6, 4, 0, "<.0001"},
      {"a negative value counts as 0", -0.5, 6, 4, 0, "<.0001"},
      {"decimals 0 become width - 2", 0.01, 3, 0, 0, "<.1"},
      {"width 2", 0.5, 2, 0, 1, "**"},
      {"width 1", 0.5, 1, 0, 1, "*"},
      {"width 0 and decimals 0: 6 and 4", 0.00001, 0, 0, 0, "<.0001"},
      {"decimals above width - 2", 0.0005, 5, 9, 0, "<.001"},
      {"on the bound: the host format", 0.0001, 6, 4, 0, "0.0001"},
      {"above the bound", 0.0432, 6, 4, 0, "0.0432"},
      {"a wide field keeps blanks before <", 0.00001, 8, 4, 0, "  <.0001"},
      {"one", 1.0, 6, 4, 0, "1.0000"},
  };
  for (const Case& c : cases) {
    Field f = format(c.value, c.width, c.decimals);
    EXPECT_EQ(f.result, c.result) << c.what;
    EXPECT_EQ(f.text, c.expected) << c.what;
  }
}

TEST_F(PValue, WidthAbove32BlanksAllAndFormatsIntoTheFirst32) {
  Field f = format(0.5, 40, 4);
  EXPECT_EQ(f.result, 0);
  ASSERT_EQ(f.text.size(), 40u);
  EXPECT_EQ(f.text.substr(0, 32), std::string(26, ' ') + "0.5000");
  EXPECT_EQ(f.text.substr(32), std::string(8, ' '));
  // Below the bound, the same 32-character field.
  f = format(0.0, 40, 4);
  EXPECT_EQ(f.text, std::string(26, ' ') + "<.0001" + std::string(8, ' '));
}

TEST_F(PValue, SpecialMissingValuesShowTheirCharacterWhereThePointStands) {
  struct Case {
    int32_t code;
    std::string expected;
  };
  const Case cases[] = {
      {-2, " .    "},  // the host's ordinary missing value
      {-3, " A    "},
      {-1, " _    "},
      {-28, " Z    "},
      {0, "      "},
      {-29, "      "},  // past the end of the list: nothing is read from outside it
      {-128, "      "},
      {5, "      "},    // positive codes name no character either
  };
  for (const Case& c : cases) {
    Field f = format(host::make_missing(c.code), 6, 4);
    EXPECT_EQ(f.result, 0) << c.code;
    EXPECT_EQ(f.text, c.expected) << c.code;
  }
  EXPECT_EQ(format(k.gcb()->missing->numeric, 6, 4).text, " .    ");
}

}  // namespace
