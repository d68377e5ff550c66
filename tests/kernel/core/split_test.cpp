// Text splitting (ztxany, ztxnext) and the decimal reader wzrlchr through the service stubs:
// segments at the ends and between adjacent split characters, the state that ends a walk,
// and the numbers, blanks and failures of the reader.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/services.h"
#include "kernel/core/kernel.h"
#include "kernel/core/log.h"

namespace {

class Splitting : public ::testing::Test {
 protected:
  Splitting() {
    k.log().set_stream(nullptr);
    v_global_gcb_anchor = k.gcb();
  }
  // Every segment of a walk, as ztxnext hands them out.
  std::vector<std::string> segments(int32_t split, const std::string& text) {
    std::vector<std::string> out;
    int32_t state = 0;
    do {
      int32_t offset = -1, length = -1;
      EXPECT_EQ(ztxnext(split, text.data(), static_cast<int32_t>(text.size()), 0, &state, &offset, &length), 0);
      out.push_back(text.substr(static_cast<size_t>(offset), static_cast<size_t>(length)));
      if (out.size() > text.size() + 1) break;  // a walk that never ends
    } while (state >= 0);
    return out;
  }
  kernel::Kernel k;
};

TEST_F(Splitting, AnyFindsTheSplitCharacterOnlyWhenItNamesAByte) {
  struct Case {
    int32_t split;
    const char* text;
    int32_t expected;
  };
  const Case cases[] = {
      {'/', "a/b", 1},      {'/', "ab", 0},        {'/', "", 0},
      {0x20000, "a/b", 0},  // no split character
      {-1, "a\xff", 1},     // -1 is the byte 0xFF
      {0xE9, "caf\xe9", 1}, {-129, "a/b", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ztxany(c.split, c.text, static_cast<int32_t>(std::string(c.text).size())) != 0,
              c.expected != 0)
        << c.text << " " << c.split;
  }
}

TEST_F(Splitting, NextWalksTheSegments) {
  struct Case {
    int32_t split;
    std::string text;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {'/', "a/b/c", {"a", "b", "c"}},
      {'/', "abc", {"abc"}},
      {'/', "/a/b", {"a", "b"}},        // a leading split character opens no empty segment
      {'/', "a/b/", {"a", "b"}},        // nor does a closing one
      {'/', "a//b", {"a", "", "b"}},    // two in the middle enclose an empty one
      {'/', "", {""}},
      {'/', "/", {""}},
      {';', "/&lt;/&gt;", {"/&lt", "/&gt"}},
      {0x20000, "a/b", {"a/b"}},
  };
  for (const Case& c : cases) EXPECT_EQ(segments(c.split, c.text), c.expected) << c.text;
}

TEST_F(Splitting, ALeadingSplitCharacterGivesASegmentOneShorterThanTheText) {
  const char text[] = "/one two";
  int32_t state = 0, offset = 0, length = 0;
  ASSERT_EQ(ztxnext('/', text, 8, 0, &state, &offset, &length), 0);
  EXPECT_EQ(offset, 1);
  EXPECT_EQ(length, 7);
  EXPECT_LT(state, 0);
}

TEST_F(Splitting, NextAfterTheLastSegmentIsRefused) {
  int32_t state = -1, offset = 5, length = 5;
  EXPECT_LT(ztxnext('/', "a/b", 3, 0, &state, &offset, &length), 0);
  EXPECT_EQ(offset, 0);
  EXPECT_EQ(length, 0);
}

TEST_F(Splitting, DecimalReaderReadsAfterBlanksAndCountsWhatItUsed) {
  struct Case {
    const char* text;
    int32_t length;
    bool ok;
    int32_t value;
    int32_t used;
  };
  const Case cases[] = {
      {"123", 3, true, 123, 3},
      {"  255", 5, true, 255, 5},        // a field of 5 with leading blanks
      {"12 45", 5, true, 12, 2},         // stops at the first non-digit
      {"-7px", 4, true, -7, 2},
      {"+42", 3, true, 42, 3},
      {"123", 2, true, 12, 2},           // never past the length
      {"", 0, false, 0, 0},
      {"   ", 3, false, 0, 0},
      {"-", 1, false, 0, 0},
      {"x1", 2, false, 0, 0},
      {"2147483647", 10, true, 2147483647, 10},
      {"-2147483648", 11, true, INT32_MIN, 11},
      {"2147483648", 10, false, 0, 0},   // overflow
      {"99999999999999999999", 20, false, 0, 0},
  };
  for (const Case& c : cases) {
    int32_t value = 99, used = 99;
    host::Status status = wzrlchr(c.text, c.length, &value, &used);
    EXPECT_EQ(!host::failed(status), c.ok) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
    EXPECT_EQ(used, c.used) << c.text;
  }
}

}  // namespace
