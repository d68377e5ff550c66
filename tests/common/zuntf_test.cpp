// Title and footnote lists: lines and their records read from the kernel's title store
// (ggtitle), turned into rows of justified cells with the defaults of the graphics options
// block (zungettf), and freed (zunfretf); the colour value and colour lookup (rgb_color,
// ggclrst, ggclrst2).
#include "common/zuntf.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/ggdvget.h"
#include "common/ggzutil.h"
#include "kernel/core/encodings.h"
#include "kernel/core/kernel.h"
#include "kernel/core/log.h"
#include "kernel/core/options.h"
#include "kernel/core/memory.h"
#include "kernel/core/tasks.h"
#include "kernel/titles/titles.h"

namespace {

namespace rec = kernel::title_records;
using List = kernel::Titles::List;
using kel::TitleSegment;

// What a test expects of one segment of the list.
struct Seg {
  // The bytes are copied by the segment's text_length, so a comparison covers exactly what the
  // list says the segment holds.
  std::string text;
  // In the expectations below, 2 marks the first segment of a row, 3 a further cell in that row,
  // and 1 a segment that continues the cell before it.
  int32_t state;
  int32_t line;
  // Rows are numbered from 1 over the whole list, so the row drifts from the line number when a
  // line is missing or splits into several rows.
  int32_t row;
  char justification;
  bool operator==(const Seg&) const = default;
};

// gtest calls this when a comparison fails. A justification of zero is printed as '0', so that no
// NUL byte lands in the message.
std::ostream& operator<<(std::ostream& out, const Seg& s) {
  return out << "{\"" << s.text << "\", state " << s.state << ", line " << s.line << ", row " << s.row << ", "
             << (s.justification ? s.justification : '0') << "}";
}

class Zuntf : public ::testing::Test {
 protected:
  // The services called by the tests take no kernel argument, so the global anchor must point at
  // this test's kernel before the first call.
  Zuntf() {
    v_global_gcb_anchor = k.gcb();
    k.log().set_stream(nullptr);
  }
  // The body of a destructor runs before the members are destroyed, so the list goes back to its
  // pool while the kernel that owns the pool still exists.
  ~Zuntf() override {
    if (list) kel::zunfretf(&list, nullptr);
  }
  host::TaskContext* task() { return k.tasks().task_context(); }
  kernel::Titles& titles() { return k.titles(); }
  // A line of text runs with a justification record before each.
  void justified(List which, int32_t number, const std::vector<std::pair<char, std::string>>& runs) {
    std::string text;
    std::vector<kernel::Titles::Record> records;
    // Each text record refers to its run by offset and length, and the offset is read before the
    // run is appended. For {L, "one"}, {R, "two"} the line is "onetwo" with the records L, (0, 3),
    // R, (3, 3).
    for (const auto& [letter, run] : runs) {
      records.push_back(rec::justify(letter));
      records.push_back(rec::text(static_cast<int32_t>(text.size()), static_cast<int32_t>(run.size())));
      text += run;
    }
    titles().set_line(which, number, text, records);
  }
  // Builds titles for 0 and footnotes for 1. The list of an earlier build is freed first, so a
  // test can build repeatedly without leaking or counting old blocks. References obtained from
  // segment() are dead after the next build.
  int32_t build(int32_t which, char justification = 'C') {
    if (list) kel::zunfretf(&list, nullptr);
    return kel::zungettf(which, &list, nullptr, justification, nullptr);
  }
  std::vector<Seg> segments() const {
    std::vector<Seg> out;
    // Follows the next links in list order, which is the order of the laid-out cells and not
    // always that of the records. A null list gives an empty vector.
    for (TitleSegment* s = list ? list->first : nullptr; s; s = s->next)
      out.push_back({std::string(s->text, s->text_length), s->state, s->line, s->row, s->justification});
    return out;
  }
  // There is no bounds check: the list must exist and hold more than index segments.
  const TitleSegment& segment(size_t index) const {
    TitleSegment* s = list->first;
    for (size_t i = 0; i < index; ++i) s = s->next;
    return *s;
  }
  // Adds up two pools because the build uses both: the segments and the head live in the task's
  // pool, while ggtitle hands out its copies from the control block's task pool.
  size_t live() { return k.memory().live_blocks(task()->pool) + k.memory().live_blocks(k.gcb()->task_pool); }

  kernel::Kernel k;
  // Null whenever there is nothing to show. build() and the destructor rely on that to know
  // whether anything needs freeing.
  kel::TitleList* list = nullptr;
};

TEST_F(Zuntf, GgtitleCountsAndCopiesLines) {
  titles().set_line(List::title, 1, "First");
  titles().set_line(List::title, 3, "Third");
  titles().set_line(List::note, 7, "a note");
  titles().set_line(List::note, 9, "another");
  // The lengths start at -1 and number at 0. number is both input and output: 0 asks for a count,
  // any other value used here picks a line. It must be reset to 0 before each count, since the
  // answer overwrites it.
  int32_t number = 0, text_length = -1, record_length = -1;
  char* text = nullptr;
  uint8_t* records = nullptr;
  EXPECT_EQ(kel::ggtitle('T', &number, &text_length, &text, &record_length, &records), 0);
  EXPECT_EQ(number, 3) << "the highest line number";
  number = 0;
  EXPECT_EQ(kel::ggtitle('N', &number, &text_length, &text, &record_length, &records), 0);
  EXPECT_EQ(number, 2) << "notes are counted, whatever their numbers";
  number = 0;
  EXPECT_EQ(kel::ggtitle('F', &number, &text_length, &text, &record_length, &records), 0);
  EXPECT_EQ(number, 0);

  // With a line number the call returns copies that the caller owns. The line was stored without
  // records, yet one 12-byte record of type 'T' comes back for its text.
  number = 3;
  ASSERT_EQ(kel::ggtitle('T', &number, &text_length, &text, &record_length, &records), 0);
  EXPECT_EQ(std::string(text, text_length), "Third");
  EXPECT_EQ(record_length, 12);
  EXPECT_EQ(records[0], 'T');
  // Both copies must go back to the control block's task pool, the one they were taken from.
  host::PoolObject* pool = k.gcb()->task_pool;
  pool->release(pool, text, -1, 0);
  pool->release(pool, records, -1, 0);

  // Notes are fetched by position and not by their stored number: the notes are 7 and 9, so 2
  // finds note 9. Titles are fetched by line number.
  number = 2;  // the second note
  ASSERT_EQ(kel::ggtitle('N', &number, &text_length, &text, &record_length, &records), 0);
  EXPECT_EQ(std::string(text, text_length), "another");
  pool->release(pool, text, -1, 0);
  pool->release(pool, records, -1, 0);

  // A gap in the titles is no error. The status is 0, both pointers are set to null and both
  // lengths to 0, so there is nothing to release.
  number = 2;  // no TITLE2
  ASSERT_EQ(kel::ggtitle('T', &number, &text_length, &text, &record_length, &records), 0);
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(records, nullptr);
  EXPECT_EQ(text_length, 0);
  EXPECT_EQ(record_length, 0);
}

TEST_F(Zuntf, GgtitleWithoutAStoreOrWithoutMemory) {
  titles().set_line(List::title, 1, "First");
  int32_t number = 1, text_length = 0, record_length = 0;
  char* text = nullptr;
  uint8_t* records = nullptr;
  // The text is copied first and the records second. Failing allocation 1 therefore leaves nothing
  // to undo, while failing allocation 2 must release the text copy already made.
  k.memory().fail_nth(1);
  EXPECT_EQ(kel::ggtitle('T', &number, &text_length, &text, &record_length, &records), 1016);
  EXPECT_EQ(text, nullptr);
  k.memory().fail_nth(2);
  const size_t before = live();
  EXPECT_EQ(kel::ggtitle('T', &number, &text_length, &text, &record_length, &records), 1016);
  EXPECT_EQ(live(), before) << "the text copy is given back";

  // Without the session's graphics pointer a count answers 0 with status 0, and the build then
  // succeeds with a null list, just as it does when no lines are set.
  k.tasks().session_context()->graphics = nullptr;
  number = 0;
  EXPECT_EQ(kel::ggtitle('T', &number, &text_length, &text, &record_length, &records), 0);
  EXPECT_EQ(number, 0);
  EXPECT_EQ(build(0), 0);
  EXPECT_EQ(list, nullptr);
}

TEST_F(Zuntf, MissingLinesGiveNoRows) {
  titles().set_line(List::title, 1, "One");
  titles().set_line(List::title, 3, "Three");
  ASSERT_EQ(build(0), 0);
  EXPECT_EQ(segments(), (std::vector<Seg>{{"One", 2, 1, 1, 'C'}, {"Three", 2, 3, 2, 'C'}}));
  EXPECT_EQ(list->rows, 2);
  // most_cells is the largest number of cells in one row, while centre_cells counts the centred
  // cells of the whole list: one per row here, two in total.
  EXPECT_EQ(list->most_cells, 1);
  EXPECT_EQ(list->centre_cells, 2);
  EXPECT_EQ(build(1), 0);
  EXPECT_EQ(list, nullptr) << "no footnotes, no list";
}

TEST_F(Zuntf, TitlesAreTopAlignedAndFootnotesBottomAligned) {
  // A row has one place for each justification. "one" and "two" share a row as left and right, and
  // "three" opens a second row because the left place is already taken.
  justified(List::title, 1, {{'L', "one"}, {'R', "two"}, {'L', "three"}});
  justified(List::footnote, 1, {{'L', "one"}, {'R', "two"}, {'L', "three"}});
  ASSERT_EQ(build(0), 0);
  EXPECT_EQ(segments(), (std::vector<Seg>{{"one", 2, 1, 1, 'L'}, {"two", 3, 1, 1, 'R'}, {"three", 2, 1, 2, 'L'}}));
  EXPECT_EQ(list->rows, 2);
  EXPECT_EQ(list->most_cells, 2);
  EXPECT_EQ(list->left_cells, 2);
  EXPECT_EQ(list->right_cells, 1);
  ASSERT_EQ(build(1), 0);
  // The line splits into the same rows as the title, but they are listed in reverse: "three"
  // becomes row 1 and the pair becomes row 2, so the row filled first ends up at the bottom.
  EXPECT_EQ(segments(), (std::vector<Seg>{{"three", 2, 1, 1, 'L'}, {"one", 2, 1, 2, 'L'}, {"two", 3, 1, 2, 'R'}}));
}

TEST_F(Zuntf, RowsContinueAcrossLines) {
  justified(List::title, 1, {{'C', "a"}, {'C', "b"}});
  justified(List::title, 2, {{'R', "c"}});
  ASSERT_EQ(build(0), 0);
  // A new line opens a new row even when the previous one has room. "c" is right-justified and row
  // 2 holds only a centred cell, yet it goes to row 3.
  EXPECT_EQ(segments(), (std::vector<Seg>{{"a", 2, 1, 1, 'C'}, {"b", 2, 1, 2, 'C'}, {"c", 2, 2, 3, 'R'}}));
  EXPECT_EQ(list->rows, 3);
}

TEST_F(Zuntf, TextWithoutAttributesJoinsThePreviousSegment) {
  // Colour, text, text: one cell; O (background) alone does not start a segment either.
  titles().set_line(List::title, 1, "abcdef",
                    {rec::colour("RED"), rec::text(0, 2), rec::text(2, 2), rec::background("BLUE"), rec::text(4, 2)});
  ASSERT_EQ(build(0), 0);
  EXPECT_EQ(segments(), (std::vector<Seg>{{"abcdef", 2, 1, 1, 'C'}}));
  EXPECT_EQ(segment(0).colour_set, 1);
  EXPECT_EQ(std::string(segment(0).colour.text, 7), "#FF0000");
  // The background arrived after the segment had begun and started no new one, so no segment
  // carries it, although the text that followed was joined on.
  EXPECT_EQ(segment(0).background_set, 0);
}

TEST_F(Zuntf, AnAttributeWithoutJustificationContinuesTheCell) {
  // The bold record between the two texts forces a second segment, because one segment has one set
  // of attributes. With no justification record in between, "more" stays in the cell of "left",
  // with state 1 and the same row.
  titles().set_line(List::title, 1, "leftmore", {rec::justify('L'), rec::text(0, 4), rec::bold(), rec::text(4, 4)});
  ASSERT_EQ(build(0), 0);
  EXPECT_EQ(segments(), (std::vector<Seg>{{"left", 2, 1, 1, 'L'}, {"more", 1, 1, 1, 'L'}}));
  EXPECT_EQ(segment(1).bold, 1);
  EXPECT_EQ(list->left_cells, 1) << "a continuation is not counted";
  EXPECT_EQ(list->most_cells, 1);
}

TEST_F(Zuntf, RecordsSetTheSegmentsAttributes) {
  const std::string text = "TimesRomanhttp://x/bodyrest";
  // Font name, link and visible text are all slices of the one line: bytes 0 to 9 are the font, 10
  // to 22 the link and 23 to 26 the text "rest". The last record reuses bytes 0 to 4 as the text
  // "Times".
  titles().set_line(List::title, 1, text,
                    {rec::font(0, 10), rec::link(10, 13), rec::bold(), rec::italic(), rec::u_value(3),
                     rec::colour("CX00FF00"), rec::background("BLUE"), rec::height(12.5), rec::justify('R'),
                     rec::text(23, 4), rec::letter('Z'), rec::justify('R'), rec::text(0, 5)});
  ASSERT_EQ(build(0), 0);
  const TitleSegment& s = segment(0);
  EXPECT_EQ(std::string(s.font, s.font_length), "TimesRoman");
  EXPECT_EQ(std::string(s.link, s.link_length), "http://x/body");
  EXPECT_EQ(s.bold, 1);
  EXPECT_EQ(s.italic, 1);
  EXPECT_EQ(s.u_value, 3);
  EXPECT_EQ(std::string(s.colour.text, 7), "#00FF00");
  EXPECT_EQ(s.background.blue, 255);
  EXPECT_EQ(s.background_set, 1);
  EXPECT_EQ(s.height.value, 12.5);
  // A height record alone leaves the unit at none; a separate unit record is what sets it.
  EXPECT_EQ(s.height.unit, kel::size_unit::none);
  EXPECT_EQ(s.height_set, 1);
  // Tells a height given by the segment's own records (0) from one carried over from earlier in
  // the line or taken from the options block (1).
  EXPECT_EQ(s.height_inherited, 0);
  EXPECT_EQ(s.justification, 'R');
  // The next segment takes the line's font, colour and height, but not the link or flags.
  const TitleSegment& t = segment(1);
  EXPECT_EQ(std::string(t.text, t.text_length), "Times");
  EXPECT_EQ(std::string(t.font, t.font_length), "TimesRoman");
  EXPECT_EQ(t.link_length, 0);
  EXPECT_EQ(t.bold, 0);
  EXPECT_EQ(std::string(t.colour.text, 7), "#00FF00");
  EXPECT_EQ(t.background_set, 0);
  EXPECT_EQ(t.height.value, 12.5);
  EXPECT_EQ(t.height_inherited, 1);
}

TEST_F(Zuntf, NamesAreClampedTo256Bytes) {
  const std::string name(300, 'n');
  // The font and link ask for 300 bytes and get 256, while the text at offset 300 is still found.
  // The clamp shortens the copy and does not shift later offsets.
  titles().set_line(List::title, 1, name + "x", {rec::font(0, 300), rec::link(0, 300), rec::text(300, 1)});
  ASSERT_EQ(build(0), 0);
  EXPECT_EQ(segment(0).font_length, 256);
  EXPECT_EQ(segment(0).link_length, 256);
  // A reference past the text block copies what lies inside it only.
  titles().set_line(List::title, 1, "abc", {rec::font(1, 300), rec::text(2, 100), rec::justify('L'), rec::text(7, 2)});
  ASSERT_EQ(build(0), 0);
  // font(1, 300) yields "bc" and text(2, 100) yields "c". text(7, 2) starts past the end and
  // yields an empty cell, which still takes its place. The left cell is listed before the centred
  // one although its record came later, and so it has state 2.
  EXPECT_EQ(segments(), (std::vector<Seg>{{"", 2, 1, 1, 'L'}, {"c", 3, 1, 1, 'C'}}));
  EXPECT_EQ(std::string(segment(1).font, segment(1).font_length), "bc");
}

TEST_F(Zuntf, SkipRecordsHideTheTwoThatFollow) {
  // 'D' swallows the justification and the first text, so "a" disappears and 'R' has no effect:
  // "b" gets the caller's default 'C'.
  titles().set_line(List::title, 1, "ab", {rec::letter('D'), rec::justify('R'), rec::text(0, 1), rec::text(1, 1)});
  ASSERT_EQ(build(0), 0);
  EXPECT_EQ(segments(), (std::vector<Seg>{{"b", 2, 1, 1, 'C'}}));
}

TEST_F(Zuntf, HeightUnitLettersGiveSizeUnits) {
  struct Case {
    char letter;
    int32_t unit;
  };
  const Case cases[] = {
      {'P', kel::size_unit::percent}, {'C', kel::size_unit::centimetre}, {'I', kel::size_unit::inch},
      {'L', kel::size_unit::font_relative}, {'D', kel::size_unit::none}, {'T', kel::size_unit::point},
      {'A', kel::size_unit::none},
      {' ', kel::size_unit::font_relative},  // blank: the default height unit, "L"
      {'Q', kel::size_unit::none},           // outside the table: the line's unit stays
  };
  for (const Case& c : cases) {
    // The unit record follows the height record and changes only the unit, so the value must stay
    // 2 for each letter.
    titles().set_line(List::title, 1, "x", {rec::height(2), rec::unit(c.letter), rec::text(0, 1)});
    ASSERT_EQ(build(0), 0);
    EXPECT_EQ(segment(0).height.unit, c.unit) << c.letter;
    EXPECT_EQ(segment(0).height.value, 2) << c.letter;
  }
  // An unknown letter keeps the unit an earlier letter set.
  titles().set_line(List::title, 1, "x", {rec::unit('C'), rec::unit('Q'), rec::text(0, 1)});
  ASSERT_EQ(build(0), 0);
  EXPECT_EQ(segment(0).height.unit, kel::size_unit::centimetre);
  // A unit without a height record leaves the value at 0.
  EXPECT_EQ(segment(0).height.value, 0);
}

TEST_F(Zuntf, DefaultsComeFromTheGraphicsOptionsBlock) {
  host::GraphicsOptions* block = kel::ggzge_t(nullptr, nullptr);
  ASSERT_NE(block, nullptr);
  // The name fields are eight bytes, padded with blanks and without a terminator, hence the copies
  // of exactly 8 bytes. The blanks are trimmed on the way out: "Bold    " arrives as "Bold".
  std::memcpy(block->title_colour, "BLUE    ", 8);
  std::memcpy(block->title_font, "Bold    ", 8);
  std::memcpy(block->text_font, "Plain   ", 8);
  block->title_height = 18;
  // The block holds the unit as a number and not as a letter: 6 comes out as points and 2 as
  // centimetres.
  block->title_height_unit = 6;  // "T"
  block->text_height = 10;
  block->text_height_unit = 2;  // "C"
  titles().set_line(List::title, 1, "one");
  titles().set_line(List::title, 2, "two");
  titles().set_line(List::footnote, 1, "foot");
  ASSERT_EQ(build(0, 'L'), 0);
  const TitleSegment& one = segment(0);
  EXPECT_EQ(std::string(one.font, one.font_length), "Bold");
  EXPECT_EQ(one.height.value, 18);
  EXPECT_EQ(one.height.unit, kel::size_unit::point);
  EXPECT_EQ(one.height_inherited, 1);
  EXPECT_EQ(std::string(one.colour.text, 7), "#0000FF");
  EXPECT_EQ(one.justification, 'L') << "the caller's default justification";
  // Only the first title takes the title font and height. The second title and the footnotes take
  // those of the text.
  const TitleSegment& two = segment(1);
  EXPECT_EQ(std::string(two.font, two.font_length), "Plain");
  EXPECT_EQ(two.height.value, 10);
  EXPECT_EQ(two.height.unit, kel::size_unit::centimetre);
  ASSERT_EQ(build(1), 0);
  EXPECT_EQ(std::string(segment(0).font, segment(0).font_length), "Plain");
  EXPECT_EQ(segment(0).height.value, 10);

  // A negative title height falls back to the text height; a text height that is not
  // positive gives none; the text colour stands in for a blank title colour.
  block->title_height = -1;
  block->text_height = 0;
  std::memcpy(block->title_colour, "        ", 8);
  std::memcpy(block->text_colour, "RED     ", 8);
  std::memcpy(block->title_font, "        ", 8);
  ASSERT_EQ(build(0), 0);
  EXPECT_EQ(segment(0).height_set, 0);
  EXPECT_EQ(std::string(segment(0).colour.text, 7), "#FF0000");
  EXPECT_EQ(std::string(segment(0).font, segment(0).font_length), "Plain");
}

TEST_F(Zuntf, WithoutAGraphicsStateTheBlocksDefaultsApply) {
  // Losing the graphics state must not make the build fail. The segment is made, but with no
  // colour, font or height set.
  k.tasks().remove(task(), host::graphics_slot::state);
  titles().set_line(List::title, 1, "x");
  ASSERT_EQ(build(0), 0);
  EXPECT_EQ(segment(0).colour_set, 0);
  EXPECT_EQ(segment(0).font_length, 0);
  EXPECT_EQ(segment(0).height_set, 0);
}

TEST_F(Zuntf, ByGroupValuesAreSubstitutedWithinTheSegment) {
  titles().set_line(List::title, 1, "Group #BYVAL1 of #BYVAR1");
  ASSERT_EQ(build(0), 0);
  EXPECT_EQ(segments()[0].text, "Group #BYVAL1 of #BYVAR1") << "no by-group, no substitution";
  titles().set_by_group({{"Sex", "F"}});
  ASSERT_EQ(build(0), 0);
  EXPECT_EQ(segments()[0].text, "Group F of Sex");
  // Substitution stays within the segment's 1024 bytes.
  const std::string filler(1015, 'x');
  titles().set_by_group({{"Long", std::string(40, 'v')}});
  titles().set_line(List::title, 1, filler + "#BYVAL1");
  ASSERT_EQ(build(0), 0);
  EXPECT_EQ(segment(0).text_length, 1024);
  EXPECT_EQ(segments()[0].text, filler + std::string(9, 'v'));
}

// A line longer than the segment's 1024 bytes is cut before the character that does not fit
// whole, in the session's encoding; a text that fits, or ends on a boundary, keeps every byte.
TEST_F(Zuntf, ALongLineIsCutAtACharacterBoundary) {
  const std::string euro = "\xe2\x82\xac", smile = "\xf0\x9f\x98\x80", e_acute = "\xc3\xa9";
  const std::string kanji = "\x93\xfa";  // Shift_JIS: two bytes, the second in the ASCII range
  const struct {
    const char* encoding;
    std::vector<std::string> runs;  // text records of one cell
    // The number of leading bytes that survive. 1022 + 2 = 1024 fits exactly; 1023 + 2 does not,
    // so the whole character goes and 1023 remain. After such a cut nothing more is taken, even if
    // it would fit, as with "tail". In latin1 the same two bytes are two characters, so the first
    // one still fits and 1024 are kept.
    size_t kept;
  } cases[] = {
      {"utf-8", {std::string(1022, 'x') + e_acute}, 1024},
      {"utf-8", {std::string(1023, 'x') + e_acute}, 1023},
      {"utf-8", {std::string(1022, 'x') + euro}, 1022},
      {"utf-8", {std::string(1023, 'x') + euro + "tail"}, 1023},
      {"utf-8", {std::string(1021, 'x') + smile}, 1021},
      {"utf-8", {std::string(1020, 'x') + smile + smile}, 1024},
      {"utf-8", {std::string(1000, 'x'), std::string(23, 'y') + euro}, 1023},
      {"utf-8", {std::string(1010, 'x') + euro, euro + euro + euro + euro}, 1022},
      {"latin1", {std::string(1023, 'x') + e_acute}, 1024},
      {"shift_jis", {std::string(1023, 'x') + kanji}, 1023},
      {"shift_jis", {std::string(1022, 'x') + kanji + kanji}, 1024},
  };
  for (const auto& c : cases) {
    // The option has to be set before the sync, which brings the session's encoding into line with
    // it; the cut depends on the session's encoding.
    k.options().set_character("ENCODING", c.encoding);
    kernel::sync_session_encoding(k);
    std::string text;
    std::vector<kernel::Titles::Record> records;
    for (const std::string& run : c.runs) {
      // No justification record is added, so the runs join into one segment and the limit applies
      // to their sum: 1010 + 3 + 3 * 3 = 1022, and one more euro sign would make 1025.
      records.push_back(rec::text(static_cast<int32_t>(text.size()), static_cast<int32_t>(run.size())));
      text += run;
    }
    titles().set_line(List::title, 1, text, records);
    ASSERT_EQ(build(0), 0);
    EXPECT_EQ(segments()[0].text, text.substr(0, c.kept)) << c.encoding << " " << text.size();
  }
}

TEST_F(Zuntf, RunningOutOfMemoryGivesNoListAndLeaksNothing) {
  justified(List::title, 1, {{'L', "one"}, {'R', "two"}, {'L', "three"}});
  titles().set_line(List::title, 2, "ab", {rec::colour("RED"), rec::text(0, 1), rec::bold(), rec::text(1, 1)});
  kel::ggzge_t(nullptr, nullptr);  // the options block is made once, outside the count
  const size_t before = live();
  int failures = 0;
  // Fails the first allocation, then the second, and so on, until n is larger than the number of
  // allocations the build makes and it succeeds. Each failed round must leave the list null and
  // the block count as it was.
  for (int n = 1; n < 40; ++n) {
    k.memory().fail_nth(n);
    int32_t status = kel::zungettf(0, &list, nullptr, 'C', nullptr);
    // In the round that succeeds the failure is still armed, and it would otherwise strike some
    // later allocation.
    k.memory().clear_failures();
    if (status == 0) {
      ASSERT_NE(list, nullptr);
      kel::zunfretf(&list, nullptr);
      EXPECT_EQ(live(), before);
      break;
    }
    ++failures;
    EXPECT_EQ(status, host::status::no_memory) << n;
    EXPECT_EQ(list, nullptr) << n;
    EXPECT_EQ(live(), before) << n;
  }
  EXPECT_GE(failures, 6) << "every allocation of the build was made to fail once";
}

TEST_F(Zuntf, ZunfretfFreesEverySegmentAndTheHead) {
  justified(List::title, 1, {{'L', "one"}, {'R', "two"}});
  // Creates the options block before the baseline is taken, so that it is not counted as part of
  // the list.
  kel::ggzge_t(nullptr, nullptr);
  const size_t before = k.memory().live_blocks(task()->pool);
  ASSERT_EQ(build(0), 0);
  // Two segments and the head make three blocks. The copies of the line's text and records do not
  // show up here.
  EXPECT_EQ(k.memory().live_blocks(task()->pool), before + 3);
  EXPECT_EQ(kel::zunfretf(&list, nullptr), 0);
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(k.memory().live_blocks(task()->pool), before);
}

TEST_F(Zuntf, ColourValuesAndNotationCodes) {
  kel::ColourValue v{};
  // The six digits after CX are three hexadecimal pairs: 1A is red 26, 2B is green 43 and 3C is
  // blue 60.
  kel::rgb_color("CX1A2B3C", &v);
  EXPECT_EQ(v.name_handle, 0);
  EXPECT_EQ(v.red, 0x1A);
  EXPECT_EQ(v.green, 0x2B);
  EXPECT_EQ(v.blue, 0x3C);
  EXPECT_EQ(v.kind, 0);
  EXPECT_EQ(std::string(v.text, 7), "#1A2B3C");
  // An unknown name is not reported; the value simply becomes black.
  kel::rgb_color("NOCOLOUR", &v);
  EXPECT_EQ(std::string(v.text, 7), "#000000");
  EXPECT_EQ(v.red + v.green + v.blue, 0);

  struct Case {
    const char* name;
    // The code tells which notation the name was written in. Plain colour names give -1 and an
    // unrecognised name gives 4. GRAY80 gives 3, with hexadecimal 80, that is 128, as its red.
    int32_t code;
    int red;
  };
  const Case cases[] = {
      {"CXFF0000", 1, 255}, {"#FF0000 ", 1, 255}, {"H07880FF", 2, 255}, {"GRAY80  ", 3, 128},
      {"XYZZY   ", 4, 0},   {"00FF00FF", 5, 0},   {"V00080FF", 6, 255}, {"DMRED   ", 0, 255},
      {"RED     ", -1, 255}, {"VPAV    ", -1, 203}, {"VIVIDRED", -1, 255},
  };
  for (const Case& c : cases) {
    kel::ColourLookup result{};
    // Filled with 'x' so that the blanks expected in the name below can only come from the call
    // itself.
    std::memset(&result, 'x', sizeof result);
    EXPECT_EQ(kel::ggclrst(c.name, &result), c.code) << c.name;
    EXPECT_EQ(std::string(result.name, 8), "        ") << c.name;
    EXPECT_EQ(result.red, c.red) << c.name;
  }
}

TEST_F(Zuntf, TheSubLibraryReplacesNamesAndMayRefuseThem) {
  // The sub-library has to be loaded before ggxget can hand out its record.
  ASSERT_EQ(kel::ggsload(nullptr, 1), 0);
  host::GraphicsSubLibrary* sub = kel::ggxget(nullptr);
  ASSERT_NE(sub, nullptr);
  host::ColourReplacement entries[] = {{{'M', 'Y', 'R', 'E', 'D', ' ', ' ', ' '}, {'R', 'E', 'D', ' ', ' ', ' ', ' ', ' '}}};
  host::ColourTable table{1, entries};
  // The table and its entries live on this test's stack, so the pointer may only stay in the
  // record until the end of the test.
  sub->colours = &table;
  char name[8];
  // The name must be a writable array of eight bytes, since the lookup overwrites it with the
  // replacement.
  std::memcpy(name, "MYRED   ", 8);
  kel::ColourRequest request{};
  // The model chooses the form of the answer; with rgb_bytes the components are read from
  // request.rgb.
  request.model = kel::colour_model::rgb_bytes;
  EXPECT_EQ(kel::ggclrst2(name, &request), kel::colour_kind::basic);
  EXPECT_EQ(std::string(name, 8), "RED     ") << "the replacement is written back";
  EXPECT_EQ(request.rgb[0], 255);

  // An open device (counter above 0) whose record allows no colour names.
  host::DeviceRecord device{0};
  sub->device = &device;
  sub->control->device_counter = 1;
  std::memcpy(name, "BLUE    ", 8);
  EXPECT_EQ(kel::ggclrst2(name, &request), kel::colour_kind::unknown);
  kel::ColourLookup result{};
  // ggclrst reports a name refused by the device with the same code, 4, as a name it does not
  // know.
  EXPECT_EQ(kel::ggclrst("BLUE    ", &result), 4);
  // Either flag on its own is enough for names to be accepted.
  for (uint32_t flags : {host::device_flags::colour_device, host::device_flags::colour_names}) {
    device.flags = flags;
    EXPECT_EQ(kel::ggclrst2(name, &request), kel::colour_kind::basic) << flags;
  }
  device.flags = 0;
  // With the counter at 0 the flags are not consulted: the device record is still attached and
  // allows nothing, yet the name is accepted.
  sub->control->device_counter = 0;
  EXPECT_EQ(kel::ggclrst2(name, &request), kel::colour_kind::basic);
  // Detaches the two stack objects before they go out of scope, because the record outlives them.
  sub->colours = nullptr;
  sub->device = nullptr;
}

}  // namespace
