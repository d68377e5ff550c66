// CSS text: which class names are identifiers, how a text becomes a CSS string and a family
// list, and which inline declarations stay inside their rule.
#include <gtest/gtest.h>

#include <string>

#include "common/csstext.h"

namespace {

// Bytes above 0x7f count as letters even in first place, so "\xc3\xa9t\xc3\xa9" passes. A digit
// may not come first, nor straight after a single leading hyphen, and a hyphen alone is no name.
TEST(CssText, IdentifiersAreWhatAClassSelectorNamesWithoutEscapes) {
  struct Case {
    std::string text;
    bool identifier;
  };
  const Case cases[] = {
      {"Data", true},          {"_x", true},          {"a-b_c9", true},
      {"-x", true},            {"--x", true},         {"caf\xc3\xa9", true},
      {"\xc3\xa9t\xc3\xa9", true},
      {"", false},             {"9a", false},         {"-9", false},
      {"-", false},            {"a b", false},        {"a.b", false},
      {"a\"b", false},         {"a<b", false},        {"a{", false},
      {"</style><script>x</script><style>", false},   {"a\nb", false},
  };
  for (const Case& c : cases) EXPECT_EQ(kel::css::identifier(c.text), c.identifier) << c.text;
}

// Control characters, angle brackets and the ampersand become a backslash, the hex code and a
// space. The space ends the escape: without it the "b" of "a&b" would be read as one more hex
// digit, giving \26b. Quotes and backslashes take a plain backslash, and UTF-8 bytes pass
// unchanged.
TEST(CssText, AStringKeepsItsQuotesAndHoldsNothingThatEndsTheStyleElement) {
  struct Case {
    std::string text;
    std::string written;
  };
  // The text with a NUL needs its length of 5 spelled out, since a conversion from the bare
  // literal would stop after "nul". CSS has no escape for NUL, so U+FFFD is written.
  const Case cases[] = {
      {"Arial", "\"Arial\""},
      {"", "\"\""},
      {"Times New Roman", "\"Times New Roman\""},
      {"a\"b", "\"a\\\"b\""},
      {"a\\b", "\"a\\\\b\""},
      {"</style>", "\"\\3c /style\\3e \""},
      {"a&b", "\"a\\26 b\""},
      {"line\nend", "\"line\\a end\""},
      {std::string("nul\0x", 5), "\"nul\\fffd x\""},
      {"\x7f", "\"\\7f \""},
      {"\x1f", "\"\\1f \""},
      {"Ming\xe6\x98\x8e", "\"Ming\xe6\x98\x8e\""},
  };
  for (const Case& c : cases) EXPECT_EQ(kel::css::string(c.text), c.written) << c.text;
  // Inside quotes the space and the closing parenthesis need no escape; unquoted, the parenthesis
  // would end the url early.
  EXPECT_EQ(kel::css::url("a b).png"), "url(\"a b).png\")");
}

// The list is split at commas outside quotes, blanks around a face are trimmed and empty entries
// dropped, so "a,,b," gives two faces. Generic names are recognized in either case but written as
// given.
TEST(CssText, AFamilyListQuotesEachFaceAndLeavesTheGenericFamilies) {
  struct Case {
    std::string given;
    std::string written;
  };
  const Case cases[] = {
      {"Arial, Helvetica, sans-serif", "\"Arial\", \"Helvetica\", sans-serif"},
      {"Courier New, Courier, monospace", "\"Courier New\", \"Courier\", monospace"},
      {"  Times ,serif  ", "\"Times\", serif"},
      {"SERIF", "SERIF"},
      // A face quoted by the author keeps its comma; a quoted generic name is a face.
      {"\"Foo, Bar\", 'serif', cursive", "\"Foo, Bar\", \"serif\", cursive"},
      {"a,,b,", "\"a\", \"b\""},
      {"", ""},
      {"</style><script>document.title='PWNED'</script><style>",
       "\"\\3c /style\\3e \\3c script\\3e document.title='PWNED'\\3c /script\\3e \\3c style\\3e \""},
      {"x; color: red } body { display: none", "\"x; color: red } body { display: none\""},
  };
  for (const Case& c : cases) EXPECT_EQ(kel::css::family_list(c.given), c.written) << c.given;
}

// The text is accepted or refused whole, never repaired. Quotes and semicolons are fine; a brace
// of either kind, a tag or a line feed refuses it.
TEST(CssText, DeclarationsStayInsideTheirRule) {
  struct Case {
    std::string text;
    bool fits;
  };
  const Case cases[] = {
      {"color: red; margin: 0", true},
      {"background: url(\"a.png\")", true},
      {"", true},
      {"color: red } body { display: none", false},
      {"x { y", false},
      {"</style><script>x</script>", false},
      {"color: red\n", false},
  };
  for (const Case& c : cases) EXPECT_EQ(kel::css::declarations(c.text), c.fits) << c.text;
}

}  // namespace
