// LaTeX's visible characters: what passes as it stands, the forms of the rest (a character
// pdflatex prints through a LaTeX command, a character for the preamble to show, an ideograph
// after which a line may break, the bracketed controls and stray bytes), and a character split
// between two writes.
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

TEST(LatexCharacters, OthersTakeTheirFormsAndTheFirstIsAnswered) {
  const struct {
    const char* text;
    const char* written;
    uint32_t first;
  } cases[] = {
      {"plain \\{x\\} 50\\%", "plain \\{x\\} 50\\%", 0},
      {"Caf\xc3\xa9 \xe2\x80\x93 \xe2\x80\x9cq\xe2\x80\x9d", "Caf\xc3\xa9 \xe2\x80\x93 \xe2\x80\x9cq\xe2\x80\x9d", 0},
      // Characters LaTeX has a command for: pdflatex prints them, so none is answered.
      {"a\xce\xb1\xce\xb2 b",
       "a\\kels{03B1}{\\ensuremath{\\alpha}}{\xce\xb1}\\kels{03B2}{\\ensuremath{\\beta}}{\xce\xb2} b",
       0},
      {"\xe2\x89\xa5 65 \xc2\xb1 1 \xc2\xb5g \xe2\x82\xac",
       "\\kels{2265}{\\ensuremath{\\geq}}{\xe2\x89\xa5} 65 \\kels{00B1}{\\textpm}{\xc2\xb1} 1 "
       "\\kels{00B5}{\\textmu}{\xc2\xb5}g \\kels{20AC}{\\texteuro}{\xe2\x82\xac}",
       0},
      {"1\xe2\x88\x92" "2", "1\\kels{2212}{\\ensuremath{-}}{\xe2\x88\x92}2", 0},
      {"\xc3\xb0\xc4\x85", "\\kels{00F0}{\\dh}{\xc3\xb0}\\kels{0105}{\\k{a}}{\xc4\x85}", 0},
      // The first character pdflatex prints as its code is answered, past those it prints.
      {"\xce\xb1\xf0\x9f\x98\x80!\xce\x86",
       "\\kels{03B1}{\\ensuremath{\\alpha}}{\xce\xb1}\\kelu{1F600}{\xf0\x9f\x98\x80}!"
       "\\kelu{0386}{\xce\x86}",
       0x1F600},
      {"\xce\xac", "\\kels{03AC}{\\ensuremath{\\acute{\\alpha}}}{\xce\xac}", 0},
      // A combining mark follows its letter.
      {"e\xcc\x81", "e\\kelu{0301}{\xcc\x81}", 0x301},
      // Ideographs, kana, hangul and full-width forms: a line may break after each.
      {"\xe4\xb8\xad\xe6\x96\x87", "\\kelw{4E2D}{\xe4\xb8\xad}\\kelw{6587}{\xe6\x96\x87}", 0x4E2D},
      {"\xe3\x81\x8b\xea\xb0\x80\xef\xbc\xa1",
       "\\kelw{304B}{\xe3\x81\x8b}\\kelw{AC00}{\xea\xb0\x80}\\kelw{FF21}{\xef\xbc\xa1}", 0x304B},
      {"\xf0\xa0\x80\x80", "\\kelw{20000}{\xf0\xa0\x80\x80}", 0x20000},
      // Right-to-left letters take the form of any other character; their order is set when
      // their text is cleaned.
      {"L \xd8\xb9\xd8\xb1 x",
       "L \\kelu{0639}{\xd8\xb9}\\kelu{0631}{\xd8\xb1} x", 0x639},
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
      {"\xd8\xb9\xff", "\\kelu{0639}{\xd8\xb9}\\texttt{[0xFF]}\\allowbreak{}", 0x639},
      {"line\r\n\ttab", "line\r\n\ttab", 0},
      // Control characters other than tabs and line ends stop pdflatex and draw nothing in
      // the other engines: bracketed in every one.
      {"a\x01" "b\x0b\x1f\x7f" "c\xc2\x85",
       "a\\texttt{[U+0001]}\\allowbreak{}b\\texttt{[U+000B]}\\allowbreak{}"
       "\\texttt{[U+001F]}\\allowbreak{}\\texttt{[U+007F]}\\allowbreak{}c\\texttt{[U+0085]}\\allowbreak{}",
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
  EXPECT_EQ(out, "a\\kelu{1F600}{\xf0\x9f\x98\x80}b\xc3\xa9");
  EXPECT_EQ(carry.length, 0);
}

}  // namespace
