// quote_me and wzstcsp: names and texts quoted for the host's statement and macro language.
#include <gtest/gtest.h>

#include <string>

#include "datasets/datquote.h"

namespace {

using kel::dataset::quote_me;
using kel::dataset::wzstcsp;

TEST(QuoteMe, QuotesByKind) {
  const struct {
    std::string text;
    int32_t kind;
    int32_t quoted;
    std::string expected;  // the buffer's text after the call
    int32_t length;
  } cases[] = {
      {"my name", 3, 0, "'my name'n", 10},
      {"it's", 3, 0, "'it''s'n", 8},
      {"abc", 1, 0, "\"abc\"", 5},
      {"a&b", 1, 0, "%nrstr(\"a&b\")", 13},
      {"50%", 1, 0, "%nrstr(\"50%%\")", 14},
      {"f(x)%", 1, 0, "%nrstr(\"f%(x%)%%\")", 18},
      {"say \"hi\"", 1, 0, "\"say \"\"hi\"\"\"", 12},
      {"abcdef", 2, 3, "'abc'def", 5},
      {"abc", 2, 3, "'abc'", 5},
  };
  for (const auto& c : cases) {
    std::string buffer = c.text + std::string(c.text.size() + 10, '\0');
    const int32_t n = quote_me(buffer.data(), static_cast<int32_t>(c.text.size()), c.kind, c.quoted);
    EXPECT_EQ(n, c.length) << c.text;
    EXPECT_EQ(buffer.substr(0, c.expected.size()), c.expected) << c.text;
  }
}

TEST(QuoteMe, WzstcspFindsTheFirstCharacterOfTheSet) {
  EXPECT_EQ(wzstcsp("a&b%", 4, "%&", 2), 1);
  EXPECT_EQ(wzstcsp("abc", 3, "%&", 2), -1);
  EXPECT_EQ(wzstcsp("a&b", 1, "&", 1), -1);  // only the text's length is searched
  EXPECT_EQ(wzstcsp(nullptr, 3, "&", 1), -1);
  EXPECT_EQ(wzstcsp("a&b", 3, nullptr, 1), -1);
}

}  // namespace
