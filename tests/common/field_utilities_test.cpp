// The integer field writer, the all-equal test, the in-place character translation and the
// two translation switches.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "common/vzatl.h"
#include "common/wzclchr.h"
#include "common/wztxdotr.h"

namespace {

// On overflow the whole width is filled with stars, so no cut-off number can be taken for a real
// one. INT_MIN needs 11 places and has no positive counterpart in 32 bits, which makes it the case
// to keep when the sign handling changes.
TEST(Wzclchr, WritesRightJustifiedOrFillsWithStars) {
  struct Case {
    int32_t value;
    int32_t width;
    std::string field;
    host::Status status;
  } cases[] = {
      {-5, 3, " -5", host::status::ok},
      {1234, 3, "***", host::status::field_overflow},
      {0, 2, " 0", host::status::ok},
      {123, 3, "123", host::status::ok},  // a positive number that fills the field fits
      {-123, 3, "***", host::status::field_overflow},  // the minus needs a place too
      {-123, 4, "-123", host::status::ok},
      {INT_MIN, 11, "-2147483648", host::status::ok},
      {INT_MIN, 10, "**********", host::status::field_overflow},
      {INT_MAX, 12, "  2147483647", host::status::ok},
      {7, 0, "", host::status::field_overflow},
  };
  for (const Case& c : cases) {
    // One extra '#' stands behind the field: a terminator or digit written past the width would
    // replace it. With width 0 it must be the one character left.
    std::string field(static_cast<size_t>(c.width) + 1, '#');
    EXPECT_EQ(wzclchr(c.value, field.data(), c.width), c.status) << c.value;
    EXPECT_EQ(field, c.field + "#") << c.value << " in " << c.width;
  }
}

// A count of zero answers 1 whatever the text holds, as no byte contradicts it.
TEST(Vzatl, TellsWhetherEveryByteIsTheCharacter) {
  EXPECT_EQ(vzatl(' ', "", 0), 1);
  EXPECT_EQ(vzatl(' ', "x", 0), 1);
  EXPECT_EQ(vzatl(' ', "   ", 3), 1);
  EXPECT_EQ(vzatl(' ', "  x", 3), 0);
  EXPECT_EQ(vzatl('x', "  x", 3), 0);
  EXPECT_EQ(vzatl(' ', "  x", 2), 1) << "only count bytes are looked at";
}

// The replacements come before the characters sought, and the two strings pair up by position: '-'
// and '_' both turn into a blank here.
TEST(Wzstrns, TranslatesEachByteByItsFirstMatch) {
  std::string text = "a-b_c d";
  wzstrns(text.data(), 7, "  ", "-_", 2);
  EXPECT_EQ(text, "a b c d");

  text = "aab";
  // Both entries seek 'a', so the second one, with 'y', is never reached.
  wzstrns(text.data(), 3, "xy", "aa", 2);
  EXPECT_EQ(text, "xxb") << "the first match wins";

  text = "abc";
  wzstrns(text.data(), 2, "Z", "c", 1);
  EXPECT_EQ(text, "abc") << "bytes past the count stay";
}

TEST(TranslationSwitches, AskForNoTranslation) {
  EXPECT_EQ(wztxdotr(), 0);
  EXPECT_EQ(wztxdods(), 0);
}

}  // namespace
