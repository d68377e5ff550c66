// LaTeX's visible characters: what passes as it stands, the bracketed form of the rest, and a
// character split between two writes.
#include "tagsets/ltxchar.h"

#include <gtest/gtest.h>

namespace {

using kel::latex::base_fonts_show;
using kel::latex::CharacterCarry;
using kel::latex::show_characters;

TEST(LatexCharacters, TheBaseFontsShowLatinLettersQuotesAndDashesOnly) {
  const struct {
    uint32_t code_point;
    bool shown;
  } cases[] = {
      {'A', true},     {'~', true},     {0x7F, false},   {0xA0, true},    {0xA2, false},
      {0xB0, false},   {0xC0, true},    {0xD0, false},   {0xD1, true},    {0xD7, false},
      {0xDF, true},    {0xF0, false},   {0xF7, false},   {0xFE, false},   {0xFF, true},
      {0x104, false},  {0x107, true},   {0x123, false},  {0x142, true},   {0x17E, true},
      {0x17F, false},  {0x3B1, false},  {0x2013, true},  {0x2015, false}, {0x201D, true},
      {0x2212, false}, {0x200B, false}, {0x1F600, false},
  };
  for (const auto& c : cases) EXPECT_EQ(base_fonts_show(c.code_point), c.shown) << std::hex << c.code_point;
}

TEST(LatexCharacters, OthersTakeTheirBracketedFormAndTheFirstIsAnswered) {
  const struct {
    const char* text;
    const char* written;
    uint32_t first;
  } cases[] = {
      {"plain \\{x\\} 50\\%", "plain \\{x\\} 50\\%", 0},
      {"Caf\xc3\xa9 \xe2\x80\x93 \xe2\x80\x9cq\xe2\x80\x9d", "Caf\xc3\xa9 \xe2\x80\x93 \xe2\x80\x9cq\xe2\x80\x9d", 0},
      {"a\xce\xb1\xce\xb2 b", "a\\texttt{[U+03B1]}\\allowbreak{}\\texttt{[U+03B2]}\\allowbreak{} b", 0x3B1},
      {"\xf0\x9f\x98\x80!", "\\texttt{[U+1F600]}\\allowbreak{}!", 0x1F600},
      {"1\xe2\x88\x92" "2", "1\\texttt{[U+2212]}\\allowbreak{}2", 0x2212},
      // Bytes that begin no character, overlong forms and surrogates, byte by byte.
      {"x\xffy", "x\\texttt{[0xFF]}\\allowbreak{}y", 0xFF},
      {"\xc0\x80", "\\texttt{[0xC0]}\\allowbreak{}\\texttt{[0x80]}\\allowbreak{}", 0xC0},
      {"\xed\xa0\x80", "\\texttt{[0xED]}\\allowbreak{}\\texttt{[0xA0]}\\allowbreak{}\\texttt{[0x80]}\\allowbreak{}", 0xED},
      {"\xce" "x", "\\texttt{[0xCE]}\\allowbreak{}x", 0xCE},
      {"\xf4\x90\x80\x80!",
       "\\texttt{[0xF4]}\\allowbreak{}\\texttt{[0x90]}\\allowbreak{}\\texttt{[0x80]}\\allowbreak{}"
       "\\texttt{[0x80]}\\allowbreak{}!",
       0xF4},
      {"\xe0\x80\xaf", "\\texttt{[0xE0]}\\allowbreak{}\\texttt{[0x80]}\\allowbreak{}\\texttt{[0xAF]}\\allowbreak{}", 0xE0},
      {"line\r\n\ttab", "line\r\n\ttab", 0},
      // Control characters other than tabs and line ends stop pdflatex: bracketed too.
      {"a\x01" "b\x0b\x1f\x7f" "c",
       "a\\texttt{[U+0001]}\\allowbreak{}b\\texttt{[U+000B]}\\allowbreak{}"
       "\\texttt{[U+001F]}\\allowbreak{}\\texttt{[U+007F]}\\allowbreak{}c",
       0x01},
  };
  for (const auto& c : cases) {
    CharacterCarry carry{};
    std::string out;
    EXPECT_EQ(show_characters(c.text, carry, out), c.first) << c.text;
    EXPECT_EQ(out, c.written) << c.text;
    EXPECT_EQ(carry.length, 0) << c.text;
  }
}

TEST(LatexCharacters, ACharacterSplitBetweenWritesIsKeptForTheNext) {
  CharacterCarry carry{};
  std::string out;
  EXPECT_EQ(show_characters("a\xf0\x9f", carry, out), 0u);
  EXPECT_EQ(out, "a");
  EXPECT_EQ(carry.length, 2);
  EXPECT_EQ(show_characters("\x98\x80" "b\xc3", carry, out), 0x1F600u);
  EXPECT_EQ(show_characters("\xa9", carry, out), 0u);
  EXPECT_EQ(out, "a\\texttt{[U+1F600]}\\allowbreak{}b\xc3\xa9");
  EXPECT_EQ(carry.length, 0);
}

}  // namespace
