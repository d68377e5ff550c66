// The name services: zunext splits a name into stem, number and suffix so that the three
// side by side give the name again; znamdiv splits dotted names into parts, the last part
// going to the last output.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host/services.h"
#include "kernel/core/kernel.h"
#include "kernel/core/log.h"

namespace {

// Names go through zunext and znamdiv, and the pieces that come back are compared with tables of
// expected splits. zunext answers with pointers into the caller's name plus a number, while
// znamdiv writes into a work area the caller supplies and points its parts there. Both are reached
// through the global anchor, which the fixture sets to its own kernel before a test runs.
class NamesTest : public ::testing::Test {
 protected:
  NamesTest() {
    v_global_gcb_anchor = k.gcb();
    k.log().set_stream(nullptr);
  }
  kernel::Kernel k;
};

TEST_F(NamesTest, ZunextSplitsStemNumberAndSuffix) {
  struct Case {
    int32_t mode;
    const char* name;
    const char* stem;
    int32_t number;
    const char* suffix;
  };
  // The number is the run of digits that ends the stem, less whatever would not survive being
  // printed again. In "out007" the zeros stay in the stem, giving "out00" and 7, while the lone
  // zero of "file0" is the number 0. Of the ten digits in "x1234567890" only the last nine are
  // taken, so the stem keeps "x1". A number of -1 means there is none.
  const Case cases[] = {
      {0, "/tmp/out12.html", "/tmp/out", 12, ".html"},
      {0, "report.html", "report", -1, ".html"},
      {0, "out007.html", "out00", 7, ".html"},
      {0, "file0", "file", 0, ""},
      {0, "dir.v2/body", "dir.v2/body", -1, ""},
      {0, "/a/.profile", "/a/.profile", -1, ""},
      {0, "x1234567890.txt", "x1", 234567890, ".txt"},
      {0, "", "", -1, ""},
      {1, "http://h/p/page3.html?x=1.2", "http://h/p/page", 3, ".html?x=1.2"},
      {1, "http://h/p/page3#a.b", "http://h/p/page", 3, "#a.b"},
      {2, "OUT5", "OUT", 5, ""},
      {2, "OUT", "OUT", -1, ""},
      {2, "IDX12A", "IDX", 12, "A"},
      {3, "work.cat.body2.html", "work.cat.body", 2, ".html"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int32_t length = static_cast<int32_t>(std::strlen(c.name));
    int32_t number = -5, stem_length = -1, suffix_length = -1;
    const char* stem = nullptr;
    const char* suffix = nullptr;
    ASSERT_EQ(zunext(c.mode, c.name, length, &number, &stem, &stem_length, &suffix, &suffix_length), 0);
    EXPECT_EQ(std::string(stem, stem_length), c.stem);
    EXPECT_EQ(number, c.number);
    EXPECT_EQ(std::string(suffix, suffix_length), c.suffix);
    EXPECT_EQ(stem, c.name) << "the stem points into the name";
    // Only a number of 0 or more is printed, so the -1 of "report.html" adds nothing between stem
    // and suffix.
    std::string again = std::string(stem, stem_length) + (number >= 0 ? std::to_string(number) : "") +
                        std::string(suffix, suffix_length);
    EXPECT_EQ(again, c.name);
  }
  int32_t number, stem_length, suffix_length;
  const char *stem, *suffix;
  EXPECT_EQ(zunext(4, "a", 1, &number, &stem, &stem_length, &suffix, &suffix_length), host::status::not_supported);
}

TEST_F(NamesTest, ZnamdivPutsTheLastPartLast) {
  struct Case {
    int32_t most;
    const char* text;
    int32_t count;
    int32_t parts;
    const char* expected[3];
  };
  // Missing parts are the leading ones: "cat.entry" with three outputs leaves the first empty and
  // fills the last two. The expected part count is 0 for an empty text but 2 for "body.", whose
  // last part is present and empty.
  const Case cases[] = {
      {2, "lib.cat", 2, 2, {"lib", "cat"}},
      {2, "cat", 2, 1, {"", "cat"}},
      {3, "lib.cat.entry", 3, 3, {"lib", "cat", "entry"}},
      {3, "cat.entry", 3, 2, {"", "cat", "entry"}},
      {2, " lib . cat ", 2, 2, {"lib", "cat"}},
      {2, "body.", 2, 2, {"body", ""}},
      {2, "", 2, 0, {"", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    char work[64];
    host::NamePart parts[3] = {};
    int32_t length = static_cast<int32_t>(std::strlen(c.text));
    // The count before the outputs must equal the number of part pointers that follow it, hence
    // one call for each count.
    host::Status s = c.count == 3 ? znamdiv(c.most, c.text, length, work, 3, &parts[0], &parts[1], &parts[2])
                                  : znamdiv(c.most, c.text, length, work, 2, &parts[0], &parts[1]);
    // On success the status is the number of parts found, not zero.
    ASSERT_EQ(s, c.parts);
    for (int i = 0; i < c.count; ++i) {
      EXPECT_EQ(std::string(parts[i].text, parts[i].length), c.expected[i]) << i;
      EXPECT_TRUE(parts[i].text >= work && parts[i].text <= work + sizeof work) << "parts lie in the work area";
    }
  }
  char work[16];
  host::NamePart first{}, second{};
  // Three parts do not fit a limit of two; the call fails and leaves both outputs with length 0.
  EXPECT_EQ(znamdiv(2, "a.b.c", 5, work, 2, &first, &second), host::status::bad_catalog_request);
  EXPECT_EQ(first.length, 0);
  EXPECT_EQ(second.length, 0);
}

}  // namespace
