// A fallback run's glyphs as a reader takes them back: each cluster's characters shared out
// over its glyphs in the order drawn (turned round in a right-to-left run), and the glyphs
// marked with their text, widened until a mark starts on a glyph on the baseline that
// advances and ends on one that advances.
#include "drivers/common/yugpclus.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace driver_tests {
namespace {

using fallback::RunText;
using fallback::Share;

// A glyph of a hand-made run: its cluster's text (in the line's text) when it is the
// cluster's first glyph, its advance and its rise.
struct Drawn {
  int32_t text_start;
  int32_t text_length;
  int32_t advance;
  int32_t y_offset = 0;
};

struct Mark {
  int32_t first;
  int32_t count;
  std::string text;
  bool operator==(const Mark&) const = default;
};

struct Case {
  const char* what;
  std::string text;  // the line's text, in the text's order
  bool right_to_left;
  std::vector<Drawn> glyphs;  // in the order drawn
  Share share;
  std::vector<std::string> pieces;
  std::vector<Mark> marks;
};

const std::string alpha = "\xCE\xB1", beta = "\xCE\xB2";
const std::string sa = "\xE0\xA4\xB8", vowel_i = "\xE0\xA4\xBF";                 // स ि
const std::string ka = "\xE0\xA4\x95", virama = "\xE0\xA5\x8D", ssa = "\xE0\xA4\xB7";  // क ् ष
const std::string macron = "\xCC\x84", acute = "\xCC\x81";
const std::string ya = "\xD9\x8A", fathatan = "\xD9\x8B", alef = "\xD8\xA7";      // ي ً ا
const std::string bengali_ka = "\xE0\xA6\x95", bengali_o = "\xE0\xA7\x8B";        // ক ো

TEST(ReadBack, EachGlyphStandsForItsPieceOfItsClusterInTheOrderDrawn) {
  const Case cases[] = {
      {"a glyph a character", alpha + beta, false, {{0, 2, 500}, {2, 2, 500}}, Share::every_glyph,
       {alpha, beta}, {}},
      {"a conjunct: one glyph of three characters", ka + virama + ssa, false, {{0, 9, 700}}, Share::every_glyph,
       {ka + virama + ssa}, {}},
      {"a vowel sign drawn before its consonant", sa + vowel_i, false, {{0, 6, 300}, {0, 0, 600}},
       Share::every_glyph, {sa, vowel_i}, {{0, 2, sa + vowel_i}}},
      // The macron has no advance: its mark reaches over the next cluster, whose glyph ends
      // where the word's letters end.
      {"a letter with a mark, every glyph", "x" + macron + "y", false, {{0, 3, 600}, {0, 0, 0}, {3, 1, 600}},
       Share::every_glyph, {"x", macron, "y"}, {{0, 3, "x" + macron + "y"}}},
      {"a letter with a mark, the advancing glyphs", "x" + macron + "y", false,
       {{0, 3, 600}, {0, 0, 0}, {3, 1, 600}}, Share::advancing_glyphs, {"x" + macron, "", "y"},
       {{0, 3, "x" + macron + "y"}}},
      {"a mark at the run's end reaches no further", "e" + acute, false, {{0, 3, 550}, {0, 0, 0}},
       Share::every_glyph, {"e", acute}, {{0, 2, "e" + acute}}},
      // Drawn left to right: alef, then the fathatan raised over the yeh, then the yeh. The
      // cluster's mark starts back at the alef, on the baseline.
      {"a right-to-left cluster, turned round", ya + fathatan + alef, true,
       {{4, 2, 300}, {0, 4, 0, 150}, {0, 0, 500}}, Share::every_glyph, {alef, fathatan, ya},
       {{0, 3, alef + fathatan + ya}}},
      {"a right-to-left cluster, the advancing glyphs", ya + fathatan + alef, true,
       {{4, 2, 300}, {0, 4, 0, 150}, {0, 0, 500}}, Share::advancing_glyphs, {alef, "", fathatan + ya},
       {{0, 3, alef + fathatan + ya}}},
      {"more glyphs than characters: a two-part vowel", bengali_ka + bengali_o, false,
       {{0, 6, 400}, {0, 0, 500}, {0, 0, 300}}, Share::every_glyph, {bengali_ka, bengali_o, ""},
       {{0, 3, bengali_ka + bengali_o}}},
      {"a mark alone keeps its text", acute, false, {{0, 2, 0}}, Share::advancing_glyphs, {acute}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fallback::Line line;
    line.text = c.text;
    for (const Drawn& d : c.glyphs)
      line.glyphs.push_back({7, d.advance, 0, d.y_offset, d.text_start, d.text_length});
    fallback::Run run{fallback::Run::fallback, c.right_to_left};
    run.glyph_count = static_cast<int32_t>(c.glyphs.size());
    RunText read;
    fallback::read_back(line, run, c.share, &read);
    std::vector<std::string> pieces;
    for (int32_t i = 0; i < run.glyph_count; ++i) pieces.emplace_back(read.of_glyph(i));
    EXPECT_EQ(pieces, c.pieces);
    std::vector<Mark> marks;
    for (const RunText::Marked& m : read.marked) marks.push_back({m.first, m.count, std::string(read.of(m.text))});
    EXPECT_EQ(marks, c.marks);
  }
}

TEST(ReadBack, MarksThatReachOverOneAnotherBecomeOne) {
  // Three Arabic letters each with a raised mark drawn before it, right to left: each mark
  // starts back at the letter before it, so the three make one.
  const std::string damma = "\xD9\x8F", fatha = "\xD9\x8E", meem = "\xD9\x85", hah = "\xD8\xAD";
  fallback::Line line;
  line.text = meem + damma + hah + fatha + meem + fatha;  // logical: three clusters of four bytes
  for (int32_t cluster : {8, 4, 0})
    for (const Drawn& d : {Drawn{cluster, 4, 0, 120}, Drawn{0, 0, 450}})
      line.glyphs.push_back({7, d.advance, 0, d.y_offset, d.text_start, d.text_length});
  fallback::Run run{fallback::Run::fallback, true};
  run.glyph_count = 6;
  RunText read;
  fallback::read_back(line, run, Share::every_glyph, &read);
  ASSERT_EQ(read.marked.size(), 1u);
  EXPECT_EQ(read.marked[0].first, 0);
  EXPECT_EQ(read.marked[0].count, 6);
  EXPECT_EQ(read.of(read.marked[0].text), fatha + meem + fatha + hah + damma + meem) << "the run turned round";
}

}  // namespace
}  // namespace driver_tests
