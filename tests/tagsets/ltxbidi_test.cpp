// The order of right-to-left runs in cleaned LaTeX text: which texts need it, and the groups
// that a paragraph's runs are wrapped in, with the tagset map's replacements counting as the
// characters they replace and the markup's braces and line breaks bounding the runs.
#include "tagsets/ltxbidi.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using kel::latex::has_right_to_left;
using kel::latex::order_runs;
using kel::latex::Replacement;

// Some of tagsets.latex's replacements.
constexpr Replacement replacements[] = {
    {"\\%", '%'},
    {"\\&", '&'},
    {"-{}", '-'},
    {"\\leavevmode\\\\{}", '\n'},
    {"\\texttt{\\char36}", '$'},
};

TEST(LatexBidi, ATextNeedsOrderingWhenARunRisesAboveLeftToRight) {
  const struct {
    const char* text;
    bool right_to_left;
  } cases[] = {
      {"", false},
      {"plain 1, 2 \\{x\\}", false},
      {"Caf\xc3\xa9 \xce\xb1\xce\xb2 \xd0\x96 \xe4\xb8\xad", false},
      {"x \xd7\x90", true},              // Hebrew alef
      {"\xd8\xb9", true},                // Arabic ain
      {"x \xd9\xa1", true},              // an Arabic-Indic digit
      {"x\xe2\x80\x8fy", true},          // a right-to-left mark
      {"\xef\xbb\xbf\xef\xba\x8d", true},  // an Arabic presentation form after a BOM
  };
  for (const auto& c : cases) EXPECT_EQ(has_right_to_left(c.text), c.right_to_left) << c.text;
}

TEST(LatexBidi, RunsAreWrappedAsTheAlgorithmLevelsThem) {
  const struct {
    const char* text;
    const char* ordered;
  } cases[] = {
      // A right-to-left paragraph (its first letter is Hebrew) whose numbers are runs of their
      // own, left to right inside it; the comma and the blanks between them stay in the
      // paragraph's run.
      {"\xd7\x9b\xd7\x90\xd7\x91 \xd7\xa8\xd7\x90\xd7\xa9 3 "
       "\xd7\xa4\xd7\xa2\xd7\x9e\xd7\x99\xd7\x9d \xd7\x91\xd7\x99\xd7\x95\xd7\x9d, 250 "
       "\xd7\x9e\xd7\xb4\xd7\x92",
       "\\kelrtl{\xd7\x9b\xd7\x90\xd7\x91 \xd7\xa8\xd7\x90\xd7\xa9 \\kelltr{3} "
       "\xd7\xa4\xd7\xa2\xd7\x9e\xd7\x99\xd7\x9d \xd7\x91\xd7\x99\xd7\x95\xd7\x9d, "
       "\\kelltr{250} \xd7\x9e\xd7\xb4\xd7\x92}"},
      // A left-to-right paragraph: the Hebrew word and the number after it make one run, the
      // number left to right within it; the blank after the Latin stays at the paragraph's
      // level.
      {"Dose \xd7\x91\xd7\x99\xd7\x95\xd7\x9d 3",
       "Dose \\kelrtl{\xd7\x91\xd7\x99\xd7\x95\xd7\x9d \\kelltr{3}}"},
      {"a \xd8\xb9\xd8\xb1\xd8\xa8 b", "a \\kelrtl{\xd8\xb9\xd8\xb1\xd8\xa8} b"},
      // Arabic-Indic digits in a left-to-right paragraph stand two levels up.
      {"x \xd9\xa1\xd9\xa2", "x \\kelrtl{\\kelltr{\xd9\xa1\xd9\xa2}}"},
      // A replacement counts as the character it replaces: the percent sign joins the number
      // before it, which a command of no character would not.
      {"\xd7\xa9 50\\% \xd7\x90", "\\kelrtl{\xd7\xa9 \\kelltr{50\\%} \xd7\x90}"},
      {"\xd7\xa9 \\texttt{\\char36}5", "\\kelrtl{\xd7\xa9 \\kelltr{\\texttt{\\char36}5}}"},
      // Each line is a paragraph of its own, with its own direction.
      {"abc\\leavevmode\\\\{}\xd7\x90\xd7\x91 1",
       "abc\\leavevmode\\\\{}\\kelrtl{\xd7\x90\xd7\x91 \\kelltr{1}}"},
      {"\xd7\x90 1\\leavevmode\\\\{}x 1", "\\kelrtl{\xd7\x90 \\kelltr{1}}\\leavevmode\\\\{}x 1"},
      // A brace of other markup bounds the runs, so that every group closes where it opened;
      // a command word and its blank stay whole.
      {"\xd7\x90{\\bf \xd7\x91}\xd7\x92",
       "\\kelrtl{\xd7\x90}{\\kelrtl{\\bf \xd7\x91}}\\kelrtl{\xd7\x92}"},
  };
  for (const auto& c : cases) {
    std::string out = "kept";
    EXPECT_TRUE(order_runs(c.text, replacements, out)) << c.text;
    EXPECT_EQ(out, std::string("kept") + c.ordered) << c.text;
  }
}

TEST(LatexBidi, ATextAllLeftToRightIsLeftAsItIs) {
  for (const char* text : {"plain -{}-{} 50\\%", "\xce\xb1 1\\leavevmode\\\\{}2", ""}) {
    std::string out;
    EXPECT_FALSE(order_runs(text, replacements, out)) << text;
    EXPECT_EQ(out, "") << text;
  }
}

}  // namespace
