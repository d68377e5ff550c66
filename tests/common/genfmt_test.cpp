// Text measuring and line breaking against the recording fake easel: the pieces of a gen
// string's internal forms, break scores, line finding with its worked cases, measuring and
// drawing lines, rectangles, colours, styles and font variants.
#include "common/genfmt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "common/attrs.h"
#include "common/handles.h"
#include "common/styleslots.h"
#include "common/utf8.h"
#include "kernel/core/text.h"
#include "tests/common/easel_context.h"

namespace {

using host::AttributeItem;
using kel::FontRecord;
using kel::LineMetrics;
using kel::PrintContext;
namespace pf = kel::piece_flag;
namespace bf = kel::break_flag;

const std::string esc(1, '\x03');

// One piece as get_piece gave it.
struct Piece {
  std::string text;
  int32_t blanks;
  int32_t flags;
  bool image;
};

class TextLines : public testing_support::EaselContext {
 protected:
  TextLines() {
    c->escape_character = '^';
    c->default_font = &font;
    // The fake measures every character 25 wide, 30 up and 10 down.
    font.device_font_id = 9;
    font.line_height = 48;
    font.ascent = 30;
    font.descent = 10;
    font.blank_width = 20;
    other.device_font_id = 12;
    other.blank_width = 15;
    style_items(plain, &font);
    style_items(bold, &other);
  }
  static void style_items(AttributeItem* items, FontRecord* f) {
    for (int32_t i = 0; i < host::style::slot_items; ++i) items[i] = {};
    items[kel::slot::font] = kel::address_item(626, f);
  }
  // The style switch form naming resolved items.
  std::string switch_to(AttributeItem* items) {
    const uint32_t handle = kel::handle_of(&c->handles, items);
    std::string form = esc + "S:";
    form.append(reinterpret_cast<const char*>(&handle), sizeof handle);
    return form;
  }
  std::string image_escape(kel::ImagePlacement* image) {
    const uint32_t handle = kel::handle_of(&c->handles, image);
    std::string form = esc + "I:";
    form.append(reinterpret_cast<const char*>(&handle), sizeof handle);
    return form;
  }

  std::vector<Piece> pieces(const std::string& text, int32_t flags = 0) {
    std::vector<Piece> out;
    const char* end = text.data() + text.size();
    int32_t length, blanks;
    const char* piece;
    kel::ImagePlacement* image;
    for (const char* p = text.data();
         (p = get_piece(c.get(), p, end, &length, &blanks, &flags, &piece, &image));) {
      out.push_back({piece ? std::string(piece, length) : std::string(), blanks,
                     flags & ~pf::one_escape, image != nullptr});
    }
    return out;
  }

  int32_t score(const std::string& text, size_t at, int32_t flags = 0, int32_t* advance = nullptr) {
    int32_t a = 0;
    last_break_flags = flags;
    const int32_t s = ok_break(c.get(), text.data(), text.data() + at, text.data() + text.size(),
                               &a, &last_break_flags);
    if (advance) *advance = a;
    return s;
  }

  LineMetrics measure(const std::string& text, AttributeItem* style = nullptr) {
    LineMetrics m{};
    last_status = measure_line(c.get(), text.data(), static_cast<int32_t>(text.size()), style, &m);
    return m;
  }

  // Every line of the text in the width, as next_line finds them.
  std::vector<std::string> lines(const std::string& text, int32_t width, int32_t flags = 0) {
    kel::GenString s{static_cast<int32_t>(text.size()),
                     static_cast<int32_t>(text.size()),
                     const_cast<char*>(text.data()),
                     {}};
    std::vector<std::string> out;
    int32_t position = 0;
    while (position < s.length) {
      const int32_t before = position;
      int32_t skipped = 0;
      int32_t f = flags;
      const int32_t n = next_line(c.get(), &s, width, nullptr, &position, &skipped, &metrics, &f);
      out.push_back(
          text.substr(static_cast<size_t>(before + skipped), static_cast<size_t>(n < 0 ? -n : n)));
      last_counts.push_back(n);
      if (position == before) break;
    }
    return out;
  }
  int32_t one_line(const std::string& text, int32_t width, int32_t* position, int32_t* flags,
                   AttributeItem* style = nullptr) {
    line_text = text;
    kel::GenString s{static_cast<int32_t>(line_text.size()),
                     static_cast<int32_t>(line_text.size()),
                     line_text.data(),
                     {}};
    int32_t skipped = 0;
    return next_line(c.get(), &s, width, style, position, &skipped, &metrics, flags);
  }

  FontRecord font{};
  FontRecord other{};
  AttributeItem plain[host::style::slot_items];
  AttributeItem bold[host::style::slot_items];
  int32_t last_break_flags = 0;
  host::Status last_status = 0;
  LineMetrics metrics{};
  std::vector<int32_t> last_counts;
  std::string line_text;
};

// ---- get_piece

TEST_F(TextLines, PiecesOfTextAndEscapes) {
  struct Case {
    std::string text;
    std::vector<Piece> expected;
  };
  const Case cases[] = {
      {"abc", {{"abc", 0, 0, false}}},
      // Protected blanks and the riding marks stay with the text before them.
      {"ab" + esc + "_" + esc + "_cd", {{"ab", 2, 0, false}, {"cd", 0, 0, false}}},
      {"ab" + esc + "m" + esc + "a" + esc + "hcd",
       {{"ab", 0, pf::margin_mark | pf::apply_style | pf::escape_h, false}, {"cd", 0, 0, false}}},
      {"ab" + esc + "wcd", {{"ab", 0, 0, false}, {"cd", 0, 0, false}}},
      // An escape that changes state is a piece of its own.
      {"ab" + esc + "nCD",
       {{"ab", 0, 0, false}, {"", 0, pf::line_break, false}, {"CD", 0, 0, false}}},
      {esc + "-2n", {{"", 0, 0, false}}},
      {esc + "z" + "x", {{" ", 0, pf::margin_mark, false}, {"x", 0, 0, false}}},
      {"a" + esc + "5Rhello!",
       {{"a", 0, 0, false}, {"hello", 0, pf::raw, false}, {"!", 0, 0, false}}},
      {esc + "%", {{"%", 0, 0, false}}},
      // The escape character itself, or byte 3 doubled, is the escape character.
      {"x" + esc + "^y", {{"x", 0, 0, false}, {"^", 0, 0, false}, {"y", 0, 0, false}}},
      {esc + esc, {{"^", 0, 0, false}}},
      // Anything malformed is the escape character, and reading goes on after the byte 3.
      {esc + "Qx", {{"^", 0, 0, false}, {"Qx", 0, 0, false}}},
      {esc + "-x", {{"^", 0, 0, false}, {"-x", 0, 0, false}}},
      {esc + "3_", {{"^", 0, 0, false}, {"3_", 0, 0, false}}},
      {esc + "9Rab", {{"^", 0, 0, false}, {"9Rab", 0, 0, false}}},
      {esc + "S:ab", {{"^", 0, 0, false}, {"S:ab", 0, 0, false}}},
      // Font variants: P holds until P0; a larger number is ignored and rides along.
      {esc + "1Pab" + esc + "0Pcd",
       {{"", 0, pf::symbol, false},
        {"ab", 0, pf::symbol, false},
        {"", 0, 0, false},
        {"cd", 0, 0, false}}},
      {"ab" + esc + "9Pcd", {{"ab", 0, 0, false}, {"cd", 0, 0, false}}},
      {esc + "2Pa" + esc + "3Pb",
       {{"", 0, pf::variant_20, false},
        {"a", 0, pf::variant_20, false},
        {"", 0, pf::variant_40, false},
        {"b", 0, pf::variant_40, false}}},
  };
  for (const Case& t : cases) {
    const std::vector<Piece> got = pieces(t.text);
    ASSERT_EQ(got.size(), t.expected.size()) << t.text;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].text, t.expected[i].text) << t.text << " piece " << i;
      EXPECT_EQ(got[i].blanks, t.expected[i].blanks) << t.text << " piece " << i;
      EXPECT_EQ(got[i].flags, t.expected[i].flags) << t.text << " piece " << i;
    }
  }
}

TEST_F(TextLines, SignsDrawInTheSymbolVariantForTheirPieceOnly) {
  const std::vector<Piece> got = pieces(
      "a\x01"
      "b\x02\x04");
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got[0].text, "a");
  EXPECT_EQ(got[1].text, "\xD3");  // (c)
  EXPECT_EQ(got[1].flags & pf::variants, pf::symbol);
  EXPECT_EQ(got[2].text, "b");
  EXPECT_EQ(got[2].flags & pf::variants, 0);
  EXPECT_EQ(got[3].text, "\xE2");  // (R)
  EXPECT_EQ(got[4].text, "\xE4");  // TM
  // A variant chosen by P comes back after a sign.
  const std::vector<Piece> held = pieces(esc +
                                         "2P\x01"
                                         "b");
  ASSERT_EQ(held.size(), 3u);
  EXPECT_EQ(held[1].flags & pf::variants, pf::symbol);
  EXPECT_EQ(held[2].flags & pf::variants, pf::variant_20);
}

TEST_F(TextLines, EscapesChangeTheContextsState) {
  struct Case {
    std::string text;
    double line_count;
  };
  const Case counts[] = {{esc + "2n", 2.0},     {esc + "1.5n", 1.5}, {esc + "2.n", 2.0},
                         {esc + "1.25n", 1.25}, {esc + "n", 7.0},    {esc + "-2n", 7.0}};
  for (const Case& t : counts) {
    c->line_count = 7.0;
    pieces(t.text);
    EXPECT_DOUBLE_EQ(c->line_count, t.line_count) << t.text;
  }
  pieces(esc + "12x" + esc + "-3x" + esc + "4y");
  EXPECT_EQ(c->x_shift, 9);
  EXPECT_EQ(c->y_shift, 4);
  const std::vector<Piece> got = pieces("a" + switch_to(bold) + "b");
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[1].flags, pf::style_switch);
  EXPECT_EQ(c->pending_style, bold);
}

TEST_F(TextLines, InlineImageRidesWithItsPiece) {
  kel::ImagePlacement image{};
  image.width = 40;
  const std::vector<Piece> got = pieces("ab" + image_escape(&image) + "cd");
  ASSERT_EQ(got.size(), 2u);
  EXPECT_TRUE(got[0].image);
  EXPECT_FALSE(got[1].image);
  // Two images in a row are two pieces: a piece carries one.
  kel::ImagePlacement second{};
  const std::vector<Piece> both = pieces(image_escape(&image) + image_escape(&second));
  ASSERT_EQ(both.size(), 2u);
  EXPECT_TRUE(both[0].image);
  EXPECT_TRUE(both[1].image);
}

TEST_F(TextLines, OneEscapeFlagReadsOneEscape) {
  const std::vector<Piece> limited = pieces(esc + "_" + esc + "_" + esc + "_", pf::one_escape);
  ASSERT_EQ(limited.size(), 3u);
  EXPECT_EQ(limited[0].blanks, 1);
  EXPECT_EQ(pieces(esc + "_" + esc + "_" + esc + "_").front().blanks, 3);
}

TEST_F(TextLines, EndOfTextAnswersNull) {
  int32_t length = -1, blanks = -1, flags = 0;
  const char* text = "x";
  kel::ImagePlacement* image = nullptr;
  EXPECT_EQ(get_piece(c.get(), text, text, &length, &blanks, &flags, &text, &image), nullptr);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(blanks, 0);
  EXPECT_EQ(text, nullptr);
}

// ---- ok_break

TEST_F(TextLines, BreakScores) {
  struct Case {
    std::string text;
    size_t at;
    int32_t flags;
    int32_t score;
    int32_t advance;
  };
  const std::string style = switch_to(bold);
  const Case cases[] = {
      {"foo bar", 3, 0, 5, 1},
      {"foo  bar", 3, 0, 5, 2},
      {"foo (bar", 3, 0, 7, 1},  // a blank before an opening bracket
      {"foo, bar", 4, 0, 6, 1},  // after punctuation, at a blank
      {"foo, bar", 4, bf::blanks_five, 5, 1},
      {"a,b", 2, 0, 1, 0},
      {"a.5", 2, 0, 0, 0},      // before a digit
      {"a.,", 2, 0, 0, 0},      // before punctuation
      {"bar-baz", 4, 0, 0, 0},  // after '-' only at a blank
      {"a$b", 2, 0, 0, 0},
      {"a- b", 2, 0, 6, 1},
      {"foo(bar", 3, 0, 1, 0},
      {"((a", 1, 0, 0, 0},
      {"(a", 1, 0, 0, 0},  // after an opening bracket
      {"fooBar", 3, 0, 1, 0},
      {"FOOBAR", 3, 0, 0, 0},
      {"Foo", 0, 0, 1, 0},
      {"a - b", 1, 0, 0, 0},  // blanks around a lone sign hold together
      {"a - b", 3, 0, 1, 1},
      {"a,b", 2, bf::no_soft, 0, 0},
      {"a" + esc + "_" + esc + "_b", 1, 0, 3, 4},
      {"ab" + esc + "wcd", 2, 0, 100, 2},
      {"ab" + esc + "wcd", 3, 0, 0, 0},  // inside the escape
      {"ab" + esc + "n  cd", 2, 0, 1000, 4},
      {"ab" + esc + "n  cd", 2, bf::no_soft, 1000, 2},
      {"ab" + esc + "12.5n", 4, 0, 0, 0},
      {"ab", 2, 0, 1000, 0},               // the end of the text
      {"a" + esc + "3Rx yz", 5, 0, 0, 0},  // the blank inside raw text
      {"a" + style + " b", 5, 0, 0, 0},
      {"a" + style + " b", 8, 0, 5, 1},
  };
  for (const Case& t : cases) {
    int32_t advance = -1;
    EXPECT_EQ(score(t.text, t.at, t.flags, &advance), t.score) << t.text << " at " << t.at;
    EXPECT_EQ(advance, t.advance) << t.text << " at " << t.at;
  }
}

// A walk that carries its escape search forward scores every position as a fresh search from
// the text's start does.
TEST_F(TextLines, BreakScoresOfAWalkMatchFreshSearches) {
  const std::string style = switch_to(bold);
  const std::string texts[] = {
      "plain words, no Escapes (at all)",
      esc + "wab cd" + esc + "n",                  // escapes at both ends
      "ab cd" + esc,                               // the escape byte last, unterminated
      esc,                                         // nothing else
      esc + esc + esc + "w x",                     // escape bytes in a row
      "a" + esc + "12.5" + " b " + esc + "-3n c",  // numbers, a malformed sign
      "a" + esc + "+x b" + esc + "12",             // a sign without digits, digits at the end
      "x" + esc + "5Ra" + esc + "w b yz" + esc + "3R",  // raw text holding an escape; too short
      "a" + esc + "_" + esc + "_b" + esc + "^ c" + esc + "q d",  // the escape character, unknown
      "a" + style + " b" + style + "Cd " + esc + "S:",           // style switches, a cut one
      "\xc3\xa9t\xc3\xa9 " + esc + "w\xe2\x82\xac " + esc + "n\xc3\x89",  // UTF-8
      "  " + esc + esc + "P2 " + esc + "2Pz" + esc + "m" + esc + "z A",
  };
  for (const std::string& text : texts) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    for (const int32_t flags : {0, bf::no_soft, bf::blanks_five}) {
      kel::EscapeScan scan;
      for (size_t at = 0; at <= text.size(); ++at) {
        int32_t fresh_advance = -1, walk_advance = -1;
        int32_t fresh_flags = flags, walk_flags = flags;
        const int32_t fresh = ok_break(c.get(), begin, begin + at, end, &fresh_advance, &fresh_flags);
        const int32_t walk =
            ok_break(c.get(), begin, begin + at, end, &walk_advance, &walk_flags, &scan);
        EXPECT_EQ(walk, fresh) << testing::PrintToString(text) << " at " << at;
        EXPECT_EQ(walk_advance, fresh_advance) << testing::PrintToString(text) << " at " << at;
        EXPECT_EQ(walk_flags, fresh_flags) << testing::PrintToString(text) << " at " << at;
      }
    }
  }
}

// A walk record asked out of order, in another text or under another escape character starts
// its search over rather than answer from what it read before.
TEST_F(TextLines, BreakScanStartsOverWhenTheWalkChanges) {
  const std::string first = "ab" + esc + "wcd ef";
  const std::string second = "abcDefgh";
  int32_t advance = 0, flags = 0;
  kel::EscapeScan scan;
  auto walk = [&](const std::string& t, size_t at) {
    flags = 0;
    return ok_break(c.get(), t.data(), t.data() + at, t.data() + t.size(), &advance, &flags,
                    &scan);
  };
  EXPECT_EQ(walk(first, 3), 0);  // inside the wrap point
  EXPECT_EQ(walk(first, 6), 5);
  EXPECT_EQ(walk(first, 2), 100);  // back before the escape
  EXPECT_EQ(walk(first, 3), 0);
  // Another text: the escape read in the first is not in it.
  EXPECT_EQ(walk(second, 3), 1);
  EXPECT_EQ(scan.last, nullptr);
  // As the escape character, "(" is an escape letter; without one the escape is malformed and
  // ends at the byte 3, so the bracket after it is a break again.
  const std::string bracket = "a" + esc + "(b";
  c->escape_character = '(';
  EXPECT_EQ(walk(bracket, 2), 0);
  c->escape_character = -1;
  EXPECT_EQ(walk(bracket, 2), 1);
}

TEST_F(TextLines, StyleSwitchWhoseHandleHoldsByteThreeIsOneEscape) {
  // Handles are dense from 1; make one whose bytes include 3.
  std::vector<int> filler(0x0303);
  for (int& f : filler) kel::handle_of(&c->handles, &f);
  const std::string form = switch_to(bold);
  ASSERT_NE(form.substr(3).find('\x03'), std::string::npos);
  const std::string text = "a" + form + "b";
  for (size_t at = 2; at < 8; ++at) EXPECT_EQ(score(text, at), 0) << at;
}

TEST_F(TextLines, LineBreakResetsTheMarginUnlessNumberedMinusTwo) {
  score("a" + esc + "n", 1);
  EXPECT_EQ(last_break_flags & bf::resets_margin, bf::resets_margin);
  score("a" + esc + "2n", 1);
  EXPECT_EQ(last_break_flags & bf::resets_margin, bf::resets_margin);
  score("a" + esc + "-2n", 1);
  EXPECT_EQ(last_break_flags & bf::resets_margin, 0);
}

// ---- measure_line

TEST_F(TextLines, MeasuresPiecesInTheStylesFont) {
  LineMetrics m = measure("foo", plain);
  EXPECT_EQ(m.width, 75);
  EXPECT_EQ(m.ascent, 30);
  EXPECT_EQ(m.descent, 10);
  EXPECT_EQ(easel.calls_of("yugdtxs"), std::vector<std::string>{"yugdtxs #1 9 foo"});

  // A style switch measures what follows in its font; without style the default font.
  easel.calls.clear();
  m = measure("ab" + switch_to(bold) + "c");
  EXPECT_EQ(m.width, 75);
  EXPECT_EQ(easel.calls_of("yugdtxs"),
            (std::vector<std::string>{"yugdtxs #1 9 ab", "yugdtxs #1 12 c"}));
}

TEST_F(TextLines, MeasuresBlanksShiftsImagesAndRawText) {
  kel::ImagePlacement image{};
  image.width = 40;
  image.height = 55;
  struct Case {
    std::string text;
    int32_t width, ascent, descent;
  };
  const Case cases[] = {
      {"ab" + esc + "_" + esc + "_", 90, 30, 10},  // two blanks of the font
      {esc + "7x" + "ab", 57, 30, 10},
      {esc + "5y" + "ab", 50, 25, 15},    // moved down
      {"a" + esc + "3Rxyz", 25, 30, 10},  // raw text is not measured
      {"a" + image_escape(&image), 65, 55, 10},
  };
  for (const Case& t : cases) {
    const LineMetrics m = measure(t.text);
    EXPECT_EQ(m.width, t.width) << t.text;
    EXPECT_EQ(m.ascent, t.ascent) << t.text;
    EXPECT_EQ(m.descent, t.descent) << t.text;
  }
}

TEST_F(TextLines, MarginMarksSetTheMeasuringMargin) {
  c->margin_x_measuring = 30;
  EXPECT_EQ(measure("ab" + esc + "mcd").width, 130);  // starts at the margin
  EXPECT_EQ(c->margin_x_measuring, 80);
  measure("ab" + esc + "n");
  EXPECT_EQ(c->margin_x_measuring, 0);
}

TEST_F(TextLines, ScalesRoundExtentsToDeviceUnits) {
  c->x_scale = 0.5;
  c->y_scale = 0.25;
  const LineMetrics m = measure("abc");  // 75 wide, 30 up, 10 down
  EXPECT_EQ(m.width, 38);
  EXPECT_EQ(m.ascent, 8);
  EXPECT_EQ(m.descent, 3);
}

TEST_F(TextLines, MeasuringStopsAtADeviceFailure) {
  easel.settings.measure_status = host::make_status(0x80004801);
  measure("ab" + switch_to(bold) + "cd");
  EXPECT_EQ(last_status, host::make_status(0x80004801));
  EXPECT_EQ(easel.calls_of("yugdtxs").size(), 1u);
}

// A text of plain bytes (no escapes or signs) is one piece: measured once, whole, from the
// measuring margin, with the RTF reader's pixel where RTF measures; a device failure leaves the
// margin as its width. Either way the shifts are those of a fresh line.
TEST_F(TextLines, APlainTextIsMeasuredWholeFromTheMargin) {
  struct Case {
    const char* name;
    int32_t margin;
    double x_scale;
    bool rtf;
    bool failing;
    int32_t width, ascent, descent;
  };
  const Case cases[] = {
      {"from no margin", 0, 1.0, false, false, 75, 30, 10},
      {"from a margin", 30, 1.0, false, false, 105, 30, 10},
      {"scaled, RTF", 0, 0.5, true, false, 39, 30, 10},
      {"a device failure", 30, 1.0, false, true, 30, 0, 0},
  };
  for (const Case& t : cases) {
    c->margin_x_measuring = t.margin;
    c->x_scale = t.x_scale;
    c->flags = t.rtf ? kel::print_flags::rtf_measuring : 0;
    easel.settings.measure_status = t.failing ? host::make_status(0x80004801) : 0;
    c->x_shift = c->y_shift = 7;
    easel.calls.clear();
    const LineMetrics m = measure("abc", plain);
    EXPECT_EQ(host::failed(last_status), t.failing) << t.name;
    EXPECT_EQ(std::tuple(m.width, m.ascent, m.descent), std::tuple(t.width, t.ascent, t.descent)) << t.name;
    EXPECT_EQ(easel.calls_of("yugdtxs").size(), 1u) << t.name;
    EXPECT_EQ(std::pair(c->x_shift, c->y_shift), std::pair(0, 0)) << t.name;
    EXPECT_EQ(c->margin_x_measuring, t.margin) << t.name;
  }
  c->flags = 0;
  c->x_scale = 1.0;
  c->margin_x_measuring = 0;
  easel.settings.measure_status = 0;
}

// ---- next_line

TEST_F(TextLines, BreaksAfterTheBlankRatherThanInsideTheWord) {
  // "foo bar-baz" (275) fits 300; the whole text does not. After the blank is taken, the
  // soft break before '(' scores too little, and '-' followed by a letter scores nothing.
  int32_t position = 0, flags = 0;
  EXPECT_EQ(one_line("foo bar-baz(qux)", 300, &position, &flags), 3);
  EXPECT_EQ(position, 4);
  EXPECT_EQ(metrics.width, 75);
  EXPECT_EQ(lines("foo bar-baz(qux)", 300), (std::vector<std::string>{"foo", "bar-baz(qux)"}));
  // Without the blank the bracket is the only break.
  EXPECT_EQ(lines("foobar-baz(qux)", 300), (std::vector<std::string>{"foobar-baz", "(qux)"}));
}

// A line breaks before a small letter after punctuation and before a capital after a small
// letter; a digit after punctuation, or a small letter or digit after a letter, is no break,
// and a word without one is cut where it stops fitting (five characters in 130).
TEST_F(TextLines, SoftBreaksBeforeLettersFollowPunctuationAndCase) {
  struct Case {
    const char* text;
    int32_t flags;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"abc,def", 0, {"abc,", "def"}},
      {"ab)cdefg", 0, {"ab)", "cdefg"}},
      {"fooBar", 0, {"foo", "Bar"}},
      {"abc;9ef", 0, {"abc;9", "ef"}},
      {"abc9def", 0, {"abc9d", "ef"}},
      {"abc,def", bf::no_soft, {"abc,d", "ef"}},
  };
  for (const Case& t : cases) EXPECT_EQ(lines(t.text, 130, t.flags), t.lines) << t.text;
}

TEST_F(TextLines, WrapPointWinsOverEarlierBlanks) {
  const std::string text = "foo abcdefgh" + esc + "wijklmnop";
  int32_t position = 0, flags = 0;
  EXPECT_EQ(one_line(text, 300, &position, &flags), 12);
  EXPECT_EQ(position, 14);  // the wrap escape is swallowed
}

TEST_F(TextLines, LongWordIsCutWhereItStopsFitting) {
  EXPECT_EQ(lines("abcdefghij", 130), (std::vector<std::string>{"abcde", "fghij"}));
  int32_t position = 0, flags = bf::negate_cut;
  EXPECT_EQ(one_line("abcdefghij", 130, &position, &flags), -5);
  EXPECT_EQ(position, 5);
  position = 0;
  EXPECT_EQ(one_line("abcdefghij", 10, &position, &flags), -1);  // at least one character
  // A cut never falls inside an escape.
  position = 0;
  flags = 0;
  EXPECT_EQ(one_line("a" + esc + "3Rxyzbcd", 30, &position, &flags), 7);
}

TEST_F(TextLines, LineBreaksSetTheLineCountAndMargin) {
  struct Case {
    std::string number;
    double line_count;
    int32_t resets;
  };
  const Case cases[] = {{"2", 2.0, bf::resets_margin},
                        {"1.5", 1.5, bf::resets_margin},
                        {"", 7.0, bf::resets_margin},
                        {"-2", 7.0, 0}};
  for (const Case& t : cases) {
    c->line_count = 7.0;
    int32_t position = 0, flags = 0;
    EXPECT_EQ(one_line("ab" + esc + t.number + "ncd", 0, &position, &flags), 2) << t.number;
    EXPECT_EQ(position, static_cast<int32_t>(4 + t.number.size())) << t.number;
    EXPECT_DOUBLE_EQ(c->line_count, t.line_count) << t.number;
    EXPECT_EQ(flags & bf::resets_margin, t.resets) << t.number;
  }
  EXPECT_EQ(lines("ab" + esc + "n" + esc + "ncd", 0), (std::vector<std::string>{"ab", "", "cd"}));
}

TEST_F(TextLines, SkipsLeadingBlanksAndReportsThem) {
  const std::string text = "  " + esc + "_ab";
  kel::GenString s{static_cast<int32_t>(text.size()),
                   static_cast<int32_t>(text.size()),
                   const_cast<char*>(text.data()),
                   {}};
  int32_t position = 0, skipped = 0, flags = 0;
  EXPECT_EQ(next_line(c.get(), &s, 0, nullptr, &position, &skipped, &metrics, &flags), 2);
  EXPECT_EQ(skipped, 4);
  EXPECT_EQ(position, 6);
  position = 0;
  flags = bf::no_soft;
  EXPECT_EQ(next_line(c.get(), &s, 0, nullptr, &position, &skipped, &metrics, &flags), 6);
  EXPECT_EQ(skipped, 0);
}

// A line's fit is the widest of the lines up to the breaks chosen on the way to it: broken
// again at that width, or at any wider one, the text gives the same line; one unit narrower,
// a shorter one. Without a width it is measured only when asked for (else unknown); a line
// that ended before a break too wide, or was cut inside a word, is known to fit no other
// width.
TEST_F(TextLines, ALineBreaksTheSameAtAnyWidthFromItsFit) {
  struct Case {
    std::string text;
    int32_t flags;
    int32_t fit;
  };
  const Case cases[] = {{"foo bar-baz(qux)", 0, 16 * 25},
                        {"Name 000001", bf::blanks_five, 11 * 25},
                        {"  ab cd", 0, 5 * 25},
                        {"a.b c", bf::no_soft, 5 * 25},
                        {"abc" + esc + "wdef gh", 0, 9 * 25},
                        {"xy", 0, 2 * 25}};
  const auto line = [&](const Case& t, int32_t width, int32_t extra) {
    int32_t position = 0, flags = t.flags | extra;
    const int32_t n = one_line(t.text, width, &position, &flags);
    return std::tuple{n, position, metrics.width, metrics.fit};
  };
  constexpr int32_t unknown = std::numeric_limits<int32_t>::max();
  for (const Case& t : cases) {
    const auto [n, position, width, fit] = line(t, 0, bf::report_fit);
    EXPECT_EQ(position, static_cast<int32_t>(t.text.size())) << t.text;
    EXPECT_EQ(fit, t.fit) << t.text;
    EXPECT_EQ(line(t, 0, 0), std::tuple(n, position, width, unknown)) << t.text << ": not asked for";
    for (const int32_t at : {t.fit, t.fit + 1, 10 * t.fit})
      EXPECT_EQ(line(t, at, 0), std::tuple(n, position, width, t.fit)) << t.text << " at " << at;
    const auto narrower = line(t, t.fit - 1, 0);
    EXPECT_LT(std::get<1>(narrower), position) << t.text;
    EXPECT_EQ(std::get<3>(narrower), unknown) << t.text;
  }
}

TEST_F(TextLines, MetricsGiveTheWidestSegmentAndTheFontsHeight) {
  font.ascent = 35;
  font.descent = 5;
  int32_t position = 0, flags = 0;
  EXPECT_EQ(one_line("aa bbbb c", 0, &position, &flags, plain), 9);
  EXPECT_EQ(metrics.width, 225);
  EXPECT_EQ(metrics.widest, 100);
  EXPECT_EQ(metrics.ascent, 35);
  EXPECT_EQ(metrics.descent, 10);
  EXPECT_EQ(metrics.ascent_2, 35);
  EXPECT_EQ(metrics.ascent_3, 35);
}

TEST_F(TextLines, AMeasurementAskedForAgainAtOnceIsTakenFromTheLast) {
  // "foo bar" from no margin: the segment "foo" is the line up to the blank, and the whole
  // line, the last candidate, is the chosen line: each is measured once.
  int32_t position = 0, flags = 0;
  easel.calls.clear();
  EXPECT_EQ(one_line("foo bar", 0, &position, &flags), 7);
  EXPECT_EQ(easel.calls_of("yugdtxs"),
            (std::vector<std::string>{"yugdtxs #1 9 foo", "yugdtxs #1 9 bar",
                                      "yugdtxs #1 9 foo bar"}));
  EXPECT_EQ(metrics.width, 175);
  EXPECT_EQ(metrics.widest, 75);
  // From a margin the line up to the blank is not the segment (which starts from none); with
  // no width it is not measured either: only the chosen line is.
  c->margin_x_measuring = 50;
  position = 0;
  easel.calls.clear();
  EXPECT_EQ(one_line("foo bar", 0, &position, &flags), 7);
  EXPECT_EQ(easel.calls_of("yugdtxs"),
            (std::vector<std::string>{"yugdtxs #1 9 foo", "yugdtxs #1 9 bar",
                                      "yugdtxs #1 9 foo bar"}));
  EXPECT_EQ(metrics.width, 50 + 175);
  EXPECT_EQ(c->margin_x_measuring, 50);
  // A chosen line that is not the last candidate measured is measured again.
  c->margin_x_measuring = 0;
  position = 0;
  easel.calls.clear();
  EXPECT_EQ(one_line("foo barbaz", 200, &position, &flags), 3);
  EXPECT_EQ(metrics.width, 75);
  EXPECT_EQ(easel.calls_of("yugdtxs").back(), "yugdtxs #1 9 foo");
}

// What breaking a text into lines measures costs about the text's length: the bytes of every
// measuring call, added up.
TEST_F(TextLines, BreakingMeasuresAboutTheTextOnce) {
  const auto measured = [&] {
    size_t bytes = 0;
    for (const std::string& call : easel.calls_of("yugdtxs"))
      bytes += call.size() - std::string("yugdtxs #1 9 ").size();
    return bytes;
  };
  std::string words;
  for (int i = 0; i < 400; ++i) words += "word ";
  const std::string run(4000, 'x');
  const std::string tail = "ab " + run + " cd";
  struct Case {
    const char* what;
    const std::string& text;
    int32_t width;
    int32_t flags;
    size_t lines;
    size_t most;  // bytes measured at most
  };
  const Case cases[] = {
      // Without a width every candidate fits: the line is measured once, with its segments.
      {"words, no width", words, 0, 0, 1, 2 * words.size()},
      {"run, no width", run, 0, 0, 1, 2 * run.size()},
      // A run without breaks is looked at until it is wider than the line, not to its end.
      {"run, cut", run, 130, bf::no_widest, 800, 40 * run.size()},
      {"words around a run, cut", tail, 130, bf::no_widest, 802, 40 * tail.size()},
  };
  for (const Case& t : cases) {
    easel.calls.clear();
    last_counts.clear();
    const std::vector<std::string> got = lines(t.text, t.width, t.flags);
    EXPECT_EQ(got.size(), t.lines) << t.what;
    EXPECT_LE(measured(), t.most) << t.what;
    // Cutting looked at less gives the lines the full search gives.
    if (t.flags & bf::no_widest) {
      EXPECT_EQ(got, lines(t.text, t.width)) << t.what;
    }
  }
}

// A run without breaks cut into many lines costs a few times its length in measuring, when
// the widest segment is read (each line after the first starts inside the run already
// measured: the caller says so, as the cell's lines do) and when it is not; in a UTF-8
// session the lines are cut between characters. The lines and the widest are those of the
// whole search.
TEST_F(TextLines, ARunWithoutBreaksIsMeasuredAboutOnceAndCutBetweenCharacters) {
  k.text().set_encoding_id(20);
  const auto measured = [&] {
    size_t bytes = 0;
    for (const std::string& call : easel.calls_of("yugdtxs"))
      bytes += call.size() - std::string("yugdtxs #1 9 ").size();
    return bytes;
  };
  const auto repeated = [](const std::string& piece, size_t bytes) {
    std::string out;
    while (out.size() + piece.size() <= bytes) out += piece;
    return out;
  };
  const std::string ascii(7200, 'x');
  const std::string two = repeated("\xD0\x96", 7200);        // a Cyrillic letter
  const std::string three = repeated("\xE6\xBC\xA2", 7200);  // a CJK character
  const std::string words = "ab " + ascii + " cd";
  struct Case {
    const char* what;
    const std::string& text;
    int32_t flags;
    int32_t widest;  // the widest segment, when it is read
  };
  const Case cases[] = {
      {"ASCII, widest read", ascii, 0, 25 * 7200},
      {"ASCII, not read", ascii, bf::no_widest, 0},
      {"two bytes, widest read", two, 0, 25 * 7200},
      {"two bytes, not read", two, bf::no_widest, 0},
      {"three bytes, widest read", three, 0, 25 * 7200},
      {"three bytes, not read", three, bf::no_widest, 0},
      {"words around a run, widest read", words, 0, 25 * 7200},
  };
  constexpr int32_t width = 2490;  // 99 bytes, not a whole number of characters of 2 or 3
  for (const Case& t : cases) {
    easel.calls.clear();
    kel::GenString s{static_cast<int32_t>(t.text.size()), static_cast<int32_t>(t.text.size()),
                     const_cast<char*>(t.text.data()), {}};
    std::vector<std::string> got;
    int32_t widest = 0;
    int32_t position = 0;
    bool inside = false;
    while (position < s.length) {
      const int32_t before = position;
      int32_t skipped = 0;
      int32_t flags = t.flags | (inside ? bf::rest_of_segment : 0);
      const int32_t n = next_line(c.get(), &s, width, nullptr, &position, &skipped, &metrics, &flags);
      ASSERT_GE(n, 0) << t.what;
      got.push_back(t.text.substr(static_cast<size_t>(before + skipped), static_cast<size_t>(n)));
      widest = std::max(widest, metrics.widest);
      inside = (flags & bf::ends_in_segment) != 0;
      if (position == before) break;
    }
    EXPECT_LE(measured(), 16 * t.text.size()) << t.what;
    EXPECT_EQ(got, lines(t.text, width)) << t.what;
    if (!(t.flags & bf::no_widest)) {
      EXPECT_EQ(widest, t.widest) << t.what;
    }
    std::string joined;
    size_t short_lines = 0;  // the run's last, and the words around it
    for (const std::string& line : got) {
      if (line.size() < 90) ++short_lines;
      for (size_t at = 0; at < line.size();) {
        const kel::Utf8Char ch = kel::decode_utf8(reinterpret_cast<const uint8_t*>(line.data() + at),
                                                  line.size() - at);
        ASSERT_EQ(ch.kind, kel::Utf8Char::Kind::character) << t.what << ": cut inside a character";
        at += static_cast<size_t>(ch.length);
      }
      joined += line;
    }
    EXPECT_LE(short_lines, 3u) << t.what;
    // Every character once: the lines hold all but blanks that ended a line.
    const auto unblank = [](std::string text) {
      text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
      return text;
    };
    EXPECT_EQ(unblank(joined), unblank(t.text)) << t.what;
  }
}

TEST_F(TextLines, TheLineStartsFromTheMarginAndLeavesPendingStyleOfItsOwnText) {
  // Measuring ahead passes a style switch beyond the line; only the line's own switches stay.
  c->margin_x_measuring = 50;
  int32_t position = 0, flags = 0;
  EXPECT_EQ(one_line("ab cd " + switch_to(bold) + "ef", 200, &position, &flags), 5);
  EXPECT_EQ(metrics.width, 50 + 125);
  EXPECT_EQ(c->pending_style, nullptr);
  EXPECT_EQ(c->margin_x_measuring, 50);
  position = 0;
  EXPECT_EQ(one_line("ab" + switch_to(bold) + "cd ef", 200, &position, &flags), 11);
  EXPECT_EQ(c->pending_style, bold);
}

TEST_F(TextLines, DeviceFailureEndsTheLineNegated) {
  // "ab" is taken; measuring on to "cd" fails.
  easel.settings.measure_status = host::make_status(0x80004801);
  easel.settings.measure_failing = "cd";
  int32_t position = 0, flags = 0;
  EXPECT_EQ(one_line("ab cd", 0, &position, &flags), -2);
  EXPECT_EQ(position, 3);
}

TEST_F(TextLines, DeviceFailureBeforeAnyCharacterIsTold) {
  // Nothing can be chosen, so the count is 0 either way: the status word tells the failure
  // from an empty line.
  easel.settings.measure_status = host::make_status(0x80004801);
  easel.settings.measure_failing = "ab";
  int32_t position = 0, flags = 0;
  EXPECT_EQ(one_line("ab", 0, &position, &flags), 0);
  EXPECT_TRUE(host::failed(metrics.status));
  easel.settings.measure_failing = "zz";
  position = 0;
  EXPECT_EQ(one_line("", 0, &position, &flags), 0);
  EXPECT_FALSE(host::failed(metrics.status));
}

// ---- put_line

TEST_F(TextLines, DrawsEachPieceAtThePageOrigin) {
  c->page_x_origin = 10;
  c->page_y_origin = 20;
  c->panel_x_offset = 5;
  EXPECT_EQ(put_line(c.get(), "ab", 2, 100, 200, plain), 0);
  EXPECT_EQ(easel.calls, (std::vector<std::string>{"yugfont #1 9", "yugtext #1 115 220 ab"}));
  easel.calls.clear();
  const std::string text = "ab" + esc + "_" + switch_to(bold) + esc + "3y" + "c";
  EXPECT_EQ(put_line(c.get(), text.data(), static_cast<int32_t>(text.size()), 100, 200, plain), 0);
  EXPECT_EQ(easel.calls_of("yugtext"),
            (std::vector<std::string>{"yugtext #1 115 220 ab", "yugtext #1 185 223 c"}));
  EXPECT_EQ(easel.calls_of("yugfont"), (std::vector<std::string>{"yugfont #1 9", "yugfont #1 12"}));
}

// A piece's width places what follows it and the margin a mark sets; the line's last piece,
// with no mark, has nothing after it to place, and the device does not measure it again.
TEST_F(TextLines, APieceIsMeasuredOnlyWhereSomethingFollowsOrAMarkTakesItsEnd) {
  struct Case {
    std::string text;
    std::vector<std::string> measured;
    std::vector<std::string> drawn;
    int32_t margin;
  };
  const Case cases[] = {
      {"ab", {}, {"yugtext #1 0 0 ab"}, 0},
      {"ab" + esc + "m", {"yugdtxs #1 9 ab"}, {"yugtext #1 0 0 ab"}, 50},
      {"ab" + switch_to(bold) + "cd", {"yugdtxs #1 9 ab"}, {"yugtext #1 0 0 ab", "yugtext #1 50 0 cd"}, 0},
      {"ab" + esc + "mcd" + switch_to(bold) + "ef",
       {"yugdtxs #1 9 ab", "yugdtxs #1 9 cd"},
       {"yugtext #1 0 0 ab", "yugtext #1 50 0 cd", "yugtext #1 100 0 ef"},
       50},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    easel.calls.clear();
    c->margin_x_drawing = 0;
    EXPECT_EQ(put_line(c.get(), k.text.data(), static_cast<int32_t>(k.text.size()), 0, 0, plain), 0);
    EXPECT_EQ(easel.calls_of("yugdtxs"), k.measured);
    EXPECT_EQ(easel.calls_of("yugtext"), k.drawn);
    EXPECT_EQ(c->margin_x_drawing, k.margin);
  }
}

TEST_F(TextLines, ContinuationLinesStartAtTheMarginMark) {
  const std::string text = "ab" + esc + "mcd";
  EXPECT_EQ(put_line(c.get(), text.data(), static_cast<int32_t>(text.size()), 100, 0, plain), 0);
  EXPECT_EQ(c->margin_x_drawing, 150);
  easel.calls.clear();
  EXPECT_EQ(put_line(c.get(), "ef", 2, 0, 60, plain), 0);
  EXPECT_EQ(easel.calls_of("yugtext"), std::vector<std::string>{"yugtext #1 150 60 ef"});
}

TEST_F(TextLines, RawTextGoesOutAsDeviceText) {
  const std::string text = "a" + esc + "8R%%Page:1b";
  EXPECT_EQ(put_line(c.get(), text.data(), static_cast<int32_t>(text.size()), 0, 0, plain), 0);
  EXPECT_EQ(easel.calls_of("yugtext"),
            (std::vector<std::string>{"yugtext #1 0 0 a", "yugtext #1 25 0 <raw>%%Page:1",
                                      "yugtext #1 25 0 b"}));
  // One byte carries a blank: a length of -1 would read as a pdfmark request.
  easel.calls.clear();
  const std::string one = esc + "1R%";
  EXPECT_EQ(put_line(c.get(), one.data(), static_cast<int32_t>(one.size()), 0, 0, plain), 0);
  EXPECT_EQ(easel.calls_of("yugtext"), std::vector<std::string>{"yugtext #1 0 0 <raw>% "});
}

TEST_F(TextLines, SignsDrawInTheSymbolFont) {
  EXPECT_EQ(put_line(c.get(), "\x01", 1, 0, 0, plain), 0);
  EXPECT_EQ(easel.calls,
            (std::vector<std::string>{"yugdqft #1 9", "yugdgtf #1 family=4 size=100",
                                      "yugfont #1 1", "yugtext #1 0 0 \xD3"}));
}

TEST_F(TextLines, AFittedLineDrawsInAFontAskedToFitTheFontsLine) {
  // The font's line is what its measure text reaches: the fake's 30 up and 10 down.
  EXPECT_EQ(put_line(c.get(), "ab", 2, 0, 0, plain, true), 0);
  EXPECT_EQ(easel.calls, (std::vector<std::string>{"yugdqft #1 9", "yugdtxs #1 9 (/hAg",
                                                   "yugdgtf #1 family=3 size=100", "yugfont #1 1",
                                                   "yugtext #1 0 0 ab"}));
  ASSERT_EQ(easel.fonts().size(), 1u);
  const host::FontAttributes& asked = easel.fonts()[0].font;
  EXPECT_EQ(asked.words_12_14[0], host::fits_line_word);
  EXPECT_EQ(asked.words_12_14[1], 30);
  EXPECT_EQ(asked.words_12_14[2], 10);
  // Made once; a piece in a variant draws in the variant's font; a line not fitted in the
  // plain font.
  easel.calls.clear();
  host::Status status = 0;
  EXPECT_EQ(get_fitted_font(c.get(), &font, 0, &status), 1);
  EXPECT_TRUE(easel.calls.empty());
  EXPECT_EQ(get_fitted_font(c.get(), &font, pf::symbol, &status), get_spcl_font(c.get(), &font, pf::symbol));
  EXPECT_EQ(status, 0);
  easel.calls.clear();
  EXPECT_EQ(put_line(c.get(), "ab", 2, 0, 0, plain), 0);
  EXPECT_EQ(easel.calls_of("yugfont"), std::vector<std::string>{"yugfont #1 9"});
  // A device that cannot measure the line (its memory ran out) stops the line with its status.
  easel.settings.measure_failing = "(/hAg";
  easel.settings.measure_status = host::status::no_memory;
  easel.calls.clear();
  EXPECT_EQ(put_line(c.get(), "ab", 2, 0, 0, bold, true), host::status::no_memory);
  EXPECT_TRUE(easel.calls_of("yugtext").empty());
}

TEST_F(TextLines, TextColourIsSetOnlyWhenItChanges) {
  int32_t red[6] = {7};
  int32_t black[6] = {1};
  AttributeItem coloured[host::style::slot_items];
  style_items(coloured, &font);
  coloured[kel::slot::foreground] = kel::address_item(666, red);
  c->default_text_colour = black;
  c->colour_on = 1;
  const std::string text = "ab" + switch_to(coloured) + "cd" + switch_to(plain) + "ef";
  EXPECT_EQ(put_line(c.get(), text.data(), static_cast<int32_t>(text.size()), 0, 0, plain), 0);
  EXPECT_EQ(easel.calls_of("yugsclr"),
            (std::vector<std::string>{"yugsclr #1 1", "yugsclr #1 7"}));  // plain keeps red
  easel.calls.clear();
  c->grey_shade_mode = 1;
  c->current_colour = nullptr;
  EXPECT_EQ(put_line(c.get(), text.data(), static_cast<int32_t>(text.size()), 0, 0, plain), 0);
  EXPECT_TRUE(easel.calls_of("yugsclr").empty());
}

TEST_F(TextLines, DrawingStopsAtADeviceFailure) {
  easel.settings.text_status = host::make_status(0x80004801);
  const std::string text = "ab" + switch_to(bold) + "cd";
  EXPECT_EQ(put_line(c.get(), text.data(), static_cast<int32_t>(text.size()), 0, 0, plain),
            host::make_status(0x80004801));
  EXPECT_EQ(easel.calls_of("yugtext").size(), 1u);
}

// ---- put_rect, set_color, styles and fonts

TEST_F(TextLines, RectanglesFillInTheColourOrItsShade) {
  int32_t grey[6] = {4, 0, 0, 50};
  int32_t black[6] = {1};
  c->default_text_colour = black;
  c->page_x_origin = 10;
  c->page_y_origin = 20;
  c->panel_x_offset = 5;
  c->colour_on = 1;
  EXPECT_EQ(put_rect(c.get(), 100, 200, 0, 30, grey), 0);
  EXPECT_EQ(put_rect(c.get(), 100, 200, 30, 0, grey), 0);
  EXPECT_TRUE(easel.calls.empty());
  EXPECT_EQ(put_rect(c.get(), 100, 200, 30, 40, grey), 0);
  EXPECT_EQ(put_rect(c.get(), 100, 200, 30, 40, grey), 0);
  EXPECT_EQ(put_rect(c.get(), 0, 0, 1, 1, nullptr), 0);
  EXPECT_EQ(easel.calls, (std::vector<std::string>{"yugsclr #1 4", "yugrect #1 115 220 30 40 1",
                                                   "yugrect #1 115 220 30 40 1", "yugsclr #1 1",
                                                   "yugrect #1 15 20 1 1 1"}));
  easel.calls.clear();
  c->grey_shade_mode = 1;
  c->x_resolution = 32;  // a sixteenth of an inch is 2 dots
  EXPECT_EQ(put_rect(c.get(), 0, 0, 2, 2, grey), 0);
  EXPECT_EQ(put_rect(c.get(), 0, 0, 2, 2, nullptr), 0);
  // A rule thinner than a sixteenth of an inch is solid, not dotted by the shade's pattern.
  EXPECT_EQ(put_rect(c.get(), 0, 0, 30, 1, grey), 0);
  EXPECT_EQ(easel.calls, (std::vector<std::string>{"yugrect #1 15 20 2 2 50", "yugrect #1 15 20 2 2 1",
                                                   "yugrect #1 15 20 30 1 1"}));
}

TEST_F(TextLines, SetColorMakesTheColourCurrent) {
  int32_t blue[6] = {3};
  EXPECT_EQ(set_color(c.get(), blue), 0);
  EXPECT_EQ(c->current_colour, blue);
  EXPECT_EQ(easel.calls, std::vector<std::string>{"yugsclr #1 3"});
}

TEST_F(TextLines, StyleSlotsGiveFontColourAndJustification) {
  int32_t red[6] = {7};
  int32_t keep[6] = {2};
  AttributeItem items[host::style::slot_items];
  style_items(items, &other);
  items[kel::slot::foreground] = kel::address_item(666, red);
  items[kel::slot::justification] = kel::char_item(273, 'R');
  FontRecord* f = nullptr;
  int32_t* colour = keep;
  char justification = 'L';
  set_style_(c.get(), items, &f, &colour, &justification);
  EXPECT_EQ(f, &other);
  EXPECT_EQ(colour, red);
  EXPECT_EQ(justification, 'R');

  // Slots without values leave colour and justification; no font slot is the default font.
  AttributeItem empty[host::style::slot_items] = {};
  empty[kel::slot::foreground] = kel::address_item(666, red);
  empty[kel::slot::foreground].word = 0x8038;  // a colour without device record
  colour = keep;
  set_style_(c.get(), empty, &f, &colour, &justification);
  EXPECT_EQ(f, &font);
  EXPECT_EQ(colour, keep);
  EXPECT_EQ(justification, 'R');
  set_style_(c.get(), nullptr, &f, &colour, &justification);
  EXPECT_EQ(f, &font);
}

TEST_F(TextLines, UpdateStyleTakesThePendingStyle) {
  AttributeItem* style = plain;
  FontRecord* f = nullptr;
  int32_t* colour = nullptr;
  char justification = 0;
  update_style(c.get(), &style, &f, &colour, &justification, 0);
  EXPECT_EQ(style, plain);
  EXPECT_EQ(f, &font);
  c->pending_style = bold;
  update_style(c.get(), &style, &f, &colour, &justification, 0);
  EXPECT_EQ(style, bold);
  EXPECT_EQ(f, &other);
  EXPECT_EQ(c->pending_style, bold);
  style = plain;
  update_style(c.get(), &style, &f, &colour, &justification, 1);
  EXPECT_EQ(style, bold);
  EXPECT_EQ(c->pending_style, nullptr);
}

TEST_F(TextLines, VariantFontsAreMadeOnceFromThePlainFont) {
  struct Case {
    int32_t flags;
    std::string request;
  };
  const Case cases[] = {{pf::symbol, "yugdgtf #1 family=4 size=100"},
                        {pf::variant_40, "yugdgtf #1 family=3 size=1"},
                        {pf::variant_20, "yugdgtf #1 family=3 size=43"}};
  for (const Case& t : cases) {
    easel.calls.clear();
    const int32_t id = get_spcl_font(c.get(), &font, t.flags);
    EXPECT_NE(id, font.device_font_id);
    EXPECT_EQ(easel.calls, (std::vector<std::string>{"yugdqft #1 9", t.request}));
    easel.calls.clear();
    EXPECT_EQ(get_spcl_font(c.get(), &font, t.flags), id);
    EXPECT_TRUE(easel.calls.empty());
  }
  EXPECT_EQ(get_spcl_font(c.get(), &font, 0), 9);
  // A font the device cannot describe keeps the plain font for the variant.
  FontRecord unknown{};
  unknown.device_font_id = -1;
  EXPECT_EQ(get_spcl_font(c.get(), &unknown, pf::symbol), -1);
  EXPECT_EQ(unknown.variant_font_ids[0], -1);
}

}  // namespace
