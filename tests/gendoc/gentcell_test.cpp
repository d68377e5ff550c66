// GENDOC.TCELL on columns of the tests' own: its text trimmed and framed by the style's texts,
// the heights of empty cells, the widths it reports to its columns (head labels cut to the
// column's display width, spans shared out), the edges a selector takes in, the protected
// blanks of overfull lines, and its nested table. Glyphs are the fake easel's: 25 wide, 30
// up, 10 down; the font's line height is 50.
#include "gendoc/gentcell.h"

#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "common/wobmth.h"
#include "gendoc/gentcline.h"
#include "tests/gendoc/table_fixture.h"

namespace gendoc_tests {
namespace {

namespace cs = g::cell_selector;
namespace ca = g::cell_attr;

class Cells : public TableTest {
 protected:
  Cells() { slots[0] = {}; }
  ~Cells() override {
    for (Object* c : made) send(c, host::selector::release);
  }
  // Columns of the given display width, laid out 200 wide each.
  void add_columns(int n, int32_t display_width = 0) {
    for (int i = 0; i < n; ++i) {
      g::ColumnLayout& c = store.emplace_back();
      c.number = static_cast<int32_t>(store.size());
      c.display_width = display_width;
      c.total_width = c.content_width = 200;
      if (store.size() > 1) store[store.size() - 2].next = store[store.size() - 2].next_in_table = &c;
    }
  }
  Object* new_cell(const std::string& text, ItemList items = {}, int32_t span = 1) {
    Object* c = make("gendoc", "tcell", {kel::address_item(host::attr::print_context, context.get())});
    EXPECT_NE(c, nullptr);
    made.push_back(c);
    ItemList start{kel::result_item(host::attr::created_object, host::type::object),
                   kel::address_item(ca::first_column, store.empty() ? nullptr : &store[0]),
                   kel::int_item(ca::span, span),
                   kel::list_item(ca::resolved_slots, slots, st::slot_items),
                   kel::string_item(ca::text, text)};
    for (int32_t i = 0; i < items.count(); ++i) start.add(items[static_cast<size_t>(i)]);
    EXPECT_EQ(send(c, cs::cell_start, std::move(start)), 0);
    EXPECT_EQ(send(c, cs::cell_end), 0);
    return c;
  }
  static std::string text(Object* c) {
    const kel::GenString& s = cell_fields(c).text;
    return s.data ? std::string(s.data, static_cast<size_t>(s.length)) : std::string();
  }
  // A layout measure in the body; the size record comes back.
  const g::CellSize& measure(Object* c, int32_t set = kel::row_set::body) {
    EXPECT_EQ(send(c, cs::measure, {kel::result_item(ca::size_record, host::type::address),
                                    kel::int_item(ca::fit_mode, 1), kel::int_item(ca::row_set, set)}),
              0);
    return *static_cast<const g::CellSize*>(kel::item_object(last[0]));
  }
  void column_pass(Object* c, int32_t set) {
    EXPECT_EQ(send(c, cs::measure, {kel::int_item(ca::column_pass, 1), kel::int_item(ca::row_set, set),
                                    kel::int_item(ca::remeasure, 0)}),
              0);
  }

  AttributeItem slots[st::slot_items]{};
  std::deque<g::ColumnLayout> store;
  std::vector<Object*> made;
};

TEST_F(Cells, TextIsTrimmedUnlessLaidOutAsIs) {
  struct Case {
    const char* text;
    bool as_is;
    const char* kept;
  };
  constexpr Case cases[] = {
      {"   ", false, ""}, {"   ", true, "   "}, {"  ab c  ", false, "ab c"}, {" x", true, " x"}};
  for (const Case& c : cases) {
    slots[63] = c.as_is ? kel::int_item(1779, 1) : AttributeItem{};
    EXPECT_EQ(text(new_cell(c.text)), c.kept) << '"' << c.text << '"';
  }
}

// The text as given beside the trimmed one is what a cell laid out as is measures: where its
// slots lay it out as is, or where its text opens with a style switch to slots that do (taken
// at its end). A cell of neither keeps no copy of it and measures the trimmed text. Glyphs
// (blanks too) are 25 wide.
TEST_F(Cells, ACellLaidOutAsIsMeasuresTheTextAsGiven) {
  AttributeItem inline_style[st::slot_items]{};
  inline_style[63] = kel::int_item(1779, 1);
  const uint32_t handle = kel::handle_of(&context->handles, inline_style);
  std::string opening = "\x03S:";
  opening.append(reinterpret_cast<const char*>(&handle), sizeof handle);
  struct Case {
    const char* name;
    bool as_is_slots;
    bool opening_switch;
    int32_t width;  // in glyphs
    bool copy_kept;
  };
  constexpr Case cases[] = {
      {"slots as is", true, false, 4, true},
      {"opening switch to slots as is", false, true, 4, true},
      {"neither", false, false, 2, false},
  };
  add_columns(1);
  for (const Case& c : cases) {
    slots[63] = c.as_is_slots ? kel::int_item(1779, 1) : AttributeItem{};
    const std::string prefix = c.opening_switch ? opening : "";
    Object* cell = new_cell(prefix + "ab", {kel::string_item(ca::as_is_text, prefix + "  ab")});
    const g::CellFields& f = cell_fields(cell);
    EXPECT_EQ(f.as_is_text.length > 0, c.copy_kept) << c.name;
    EXPECT_EQ(measure(cell).width, c.width * advance) << c.name;
  }
}

TEST_F(Cells, StyleTextsFrameTheText) {
  slots[1] = kel::string_item(694, "<");
  slots[2] = kel::string_item(695, ">");
  EXPECT_EQ(text(new_cell(" ab ")), "<ab>");
}

TEST_F(Cells, PutStringAppendsWithLineEnds) {
  add_columns(1);
  Object* c = new_cell("");
  EXPECT_EQ(send(c, cs::put_string, {kel::string_item(0, "ab"), kel::int_item(ca::line_end, 1)}), 0);
  EXPECT_EQ(send(c, cs::put_string, {kel::string_item(0, "cd")}), 0);
  EXPECT_EQ(text(c), "ab\x03ncd");
  const g::CellSize& size = measure(c);
  EXPECT_EQ(size.width, 2 * advance);
  // Two lines: 30 + 10, then 10 of leading and 30 + 10.
  EXPECT_EQ(size.height_above, 30);
  EXPECT_EQ(size.height_below, 10 + 10 + 30 + 10);
  EXPECT_EQ(size.first_baseline, 30);
  EXPECT_EQ(size.last_baseline, 30 + 10 + 10 + 30);
}

// A cell measured again keeps the lines of its last measure only while what they were made
// from stays: a new wrap width, a longer text or a column pass in between each give lines of
// their own. "abcd efgh ij" is 300 wide; at 200 it breaks after "abcd".
TEST_F(Cells, MeasuredAgainFollowsItsWidthAndText) {
  add_columns(1);
  Object* c = new_cell("abcd efgh ij");
  const auto again = [&](int32_t column_width) {
    store[0].total_width = column_width;
    EXPECT_EQ(send(c, cs::measure, {kel::result_item(ca::size_record, host::type::address),
                                    kel::int_item(ca::fit_mode, -2)}),
              0);
    const auto& size = *static_cast<const g::CellSize*>(kel::item_object(last[0]));
    return std::pair{size.width, size.height_above + size.height_below};
  };
  const std::pair two_lines{7 * advance, ascent + descent + 10 + ascent + descent};
  const std::pair one_line{12 * advance, ascent + descent};
  struct Step {
    int32_t column_width;
    std::pair<int32_t, int32_t> size;
  };
  for (const Step& step : {Step{200, two_lines}, Step{200, two_lines}, Step{400, one_line},
                           Step{400, one_line}, Step{200, two_lines}}) {
    EXPECT_EQ(again(step.column_width), step.size) << step.column_width;
  }
  // The column pass measures without a wrap width, and the layout after it is as before.
  store[0].natural_width = 0;
  column_pass(c, kel::row_set::body);
  EXPECT_EQ(store[0].natural_width, 12 * advance);
  EXPECT_EQ(again(200), two_lines);
  // A longer text is measured afresh.
  EXPECT_EQ(send(c, cs::put_string, {kel::string_item(0, "klmnopqrstu")}), 0);
  EXPECT_EQ(again(400), (std::pair{13 * advance, ascent + descent + 10 + ascent + descent}));
  EXPECT_EQ(again(1000), (std::pair{23 * advance, ascent + descent}));
}

// The layout takes the line the column pass broke where the text was one line no wider than
// the wrap width: it measures nothing, and its sizes are those of a cell laid out without a
// column pass. A narrower wrap, or a text too long for the column pass to measure its line's
// fit, is broken afresh.
TEST_F(Cells, TheLayoutTakesTheColumnPassLineWhereItFits) {
  add_columns(1);
  const auto layout = [&](Object* c, int32_t column_width) {
    store[0].total_width = column_width;
    EXPECT_EQ(send(c, cs::measure, {kel::result_item(ca::size_record, host::type::address),
                                    kel::int_item(ca::fit_mode, -2), kel::int_item(ca::row_set, kel::row_set::body)}),
              0);
    const auto& s = *static_cast<const g::CellSize*>(kel::item_object(last[0]));
    return std::tuple{s.width, s.minimum_width, s.height_above, s.height_below, s.first_baseline,
                      s.last_baseline};
  };
  struct Case {
    std::string text;
    int32_t column_width;
    bool taken;
  };
  std::string long_text;
  for (int i = 0; i < 100; ++i) long_text += "ab ";
  const Case cases[] = {{"abcd efgh ij", 400, true}, {"abcd efgh ij", 1000, true},
                        {"abcd efgh ij", 200, false}, {"a b c", 200, true},
                        {"abcdefghijkl", 100, false},
                        // The column pass does not measure a long text's line for its fit.
                        {long_text, 10000, false}};
  for (const Case& t : cases) {
    const auto fresh = layout(new_cell(t.text), t.column_width);
    Object* c = new_cell(t.text);
    column_pass(c, kel::row_set::body);
    easel.calls.clear();
    EXPECT_EQ(layout(c, t.column_width), fresh) << t.text << " at " << t.column_width;
    EXPECT_EQ(easel.calls_of("yugdtxs").empty(), t.taken) << t.text << " at " << t.column_width;
    // Taken, it is the layout's own line from then on.
    easel.calls.clear();
    EXPECT_EQ(layout(c, t.column_width), fresh) << t.text << " at " << t.column_width;
    EXPECT_TRUE(easel.calls_of("yugdtxs").empty()) << t.text << " at " << t.column_width;
  }
}

// A text longer than a page of lines, without breaks, is broken into lines once at a width:
// measured again (as a row kept for the page is, batch after batch) it takes the lines it
// kept and the easel measures nothing; the same text with other bytes is broken afresh.
TEST_F(Cells, ALongTextIsBrokenOnceAtAWidth) {
  add_columns(1);
  Object* c = new_cell(std::string(5000, 'x'));
  const auto again = [&] {
    EXPECT_EQ(send(c, cs::measure, {kel::result_item(ca::size_record, host::type::address),
                                    kel::int_item(ca::fit_mode, -2)}),
              0);
    const auto& size = *static_cast<const g::CellSize*>(kel::item_object(last[0]));
    return std::tuple{size.width, size.minimum_width, size.height_above + size.height_below};
  };
  easel.calls.clear();
  const auto first = again();
  EXPECT_FALSE(easel.calls_of("yugdtxs").empty());
  // Lines of 8 characters, down to the page's height; the widest piece is the whole text.
  EXPECT_EQ(std::get<0>(first), 8 * advance);
  EXPECT_EQ(std::get<1>(first), 5000 * advance);
  easel.calls.clear();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(again(), first) << i;
  EXPECT_TRUE(easel.calls_of("yugdtxs").empty());
  cell_fields(c).text.data[4000] = 'y';
  EXPECT_EQ(again(), first);
  EXPECT_FALSE(easel.calls_of("yugdtxs").empty());
}

// A cell's column pass takes the lines another cell's column pass broke from the same text
// with the same font and print context state, and the easel measures nothing; a text whose
// lines would come out otherwise is broken afresh. Taken or broken, the cell keeps the lines a
// cell breaking the text with nothing kept for the context would.
TEST_F(Cells, AColumnPassTakesTheLinesAnotherCellBrokeFromTheSame) {
  add_columns(1);
  kel::FontRecord tall_font = font;
  tall_font.device_font_id = 2;
  tall_font.ascent = 45;
  struct Case {
    const char* name;
    const char* text;
    std::function<void()> before;  // for both cells
    std::function<void()> change;  // for the second one only
    bool fixed_pitch;
    bool taken;
    int32_t set = kel::row_set::body;
  };
  const auto none = [] {};
  const Case cases[] = {
      {"the same", "abcd efgh", none, none, false, true},
      {"a longer text", "abcd efgh ij", none, none, false, false},
      {"a taller font", "abcd efgh", none, [&] { slots[kel::slot::font] = kel::address_item(0, &tall_font); }, false, false},
      {"a fixed pitch below the glyphs", "abcd efgh", [&] { font.ascent = 20; }, none, true, false},
      {"a measuring margin", "abcd efgh", none, [&] { context->margin_x_measuring = 50; }, false, false},
      {"an x scale", "abcd efgh", none, [&] { context->x_scale = 2; }, false, false},
      {"a y scale", "abcd efgh", none, [&] { context->y_scale = 2; }, false, false},
      // (in a heading: an RTF body value of plain characters keeps no lines)
      {"RTF measuring", "abcd efgh", none, [&] { context->flags |= kel::print_flags::rtf_measuring; }, false, false,
       kel::row_set::head},
  };
  const auto restore = [&] {
    slots[kel::slot::font] = AttributeItem{};
    font.ascent = ascent;
    context->margin_x_measuring = 0;
    context->x_scale = context->y_scale = 1.0;
    context->flags &= ~kel::print_flags::rtf_measuring;
  };
  const auto lines_of = [](Object* c) {
    const g::KeptLines& k = cell_fields(c).kept_lines[0];
    return std::tuple{k.kept, std::vector<int32_t>(std::begin(k.lines), std::end(k.lines)),
                      k.one_line, k.line_skipped, k.line_length, k.fit, k.break_mode,
                      k.justification, k.vertical_just, k.font, k.font_id, k.margin,
                      k.page_height, k.x_scale, k.y_scale, k.easel};
  };
  const auto cell = [&](const Case& t) {
    return new_cell(t.text, t.fixed_pitch ? ItemList{kel::int_item(ca::fixed_pitch, 1)} : ItemList{});
  };
  for (const Case& t : cases) {
    // The lines a cell breaks with nothing kept for the context.
    t.before();
    t.change();
    g::forget_memo_lines(context.get());
    Object* fresh = cell(t);
    column_pass(fresh, t.set);
    restore();
    // A cell breaks "abcd efgh" in the case's rows; then the case's cell comes.
    t.before();
    g::forget_memo_lines(context.get());
    column_pass(new_cell("abcd efgh"), t.set);
    t.change();
    Object* c = cell(t);
    easel.calls.clear();
    column_pass(c, t.set);
    EXPECT_EQ(easel.calls_of("yugdtxs").empty(), t.taken) << t.name;
    EXPECT_EQ(lines_of(c), lines_of(fresh)) << t.name;
    EXPECT_TRUE(cell_fields(c).kept_lines[0].kept) << t.name;
    restore();
  }
  // Once the lines kept for the context are given up (a font let go), nothing is taken.
  column_pass(new_cell("abcd efgh"), kel::row_set::body);
  g::forget_memo_lines(context.get());
  easel.calls.clear();
  column_pass(new_cell("abcd efgh"), kel::row_set::body);
  EXPECT_FALSE(easel.calls_of("yugdtxs").empty());
}

TEST_F(Cells, EmptyCellHeights) {
  struct Case {
    double scale;
    bool hidden;
    int32_t height;
  };
  constexpr Case cases[] = {
      {0, false, ascent + descent},  // one font high
      {0.5, false, line_height / 2}, // the line height times the scale
      {0, true, 0},
  };
  add_columns(1);
  for (const Case& c : cases) {
    ItemList items{kel::double_item(ca::empty_scale, c.scale)};
    if (c.hidden) items.add(kel::int_item(ca::edges, g::cell_edge::hidden));
    const g::CellSize& size = measure(new_cell("", std::move(items)));
    EXPECT_EQ(size.height_above + size.height_below, c.height) << c.scale << " " << c.hidden;
  }
}

// "Average rent paid by the owner" has 30 characters, 750 wide unwrapped; its first line of
// at most 8 characters is "Average", 175 wide.
TEST_F(Cells, TextsWrapToTheirColumnsDisplayWidth) {
  struct Case {
    int32_t set;
    int32_t display_width;
    int32_t natural;
  };
  constexpr Case cases[] = {
      {kel::row_set::head, 8, 175},
      {kel::row_set::foot, 8, 175},
      {kel::row_set::body, 8, 175},   // a value longer than its width wraps as a label does
      {kel::row_set::body, 0, 750},   // a column of automatic width takes its values whole
      {kel::row_set::head, 40, 750},  // the label fits the display width
      {kel::row_set::head, 2, 0},     // too narrow a display width: no width at all
  };
  for (const Case& c : cases) {
    store.clear();
    add_columns(1, c.display_width);
    column_pass(new_cell("Average rent paid by the owner"), c.set);
    EXPECT_EQ(store[0].natural_width, c.natural) << c.set << " " << c.display_width;
  }
}

TEST_F(Cells, SpanningCellSharesItsWidthsAmongItsColumns) {
  add_columns(4);
  column_pass(new_cell("abcdefghi", {}, 3), kel::row_set::body);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(store[static_cast<size_t>(i)].natural_width, 75) << i;
    EXPECT_EQ(store[static_cast<size_t>(i)].minimum_width, 75) << i;
  }
  EXPECT_EQ(store[3].natural_width, 0);
}

// A body value is as narrow as its column may be: the column is not shrunk below it (a table
// too wide for its values is cut into panels). A heading may still wrap at its blanks.
TEST_F(Cells, BodyValuesSetTheirColumnsMinimumWhole) {
  struct Case {
    int32_t set;
    int32_t minimum;
  };
  constexpr Case cases[] = {{kel::row_set::body, 9}, {kel::row_set::head, 4}};
  for (const Case& c : cases) {
    store.clear();
    add_columns(1, 40);
    column_pass(new_cell("abcd efgh"), c.set);
    EXPECT_EQ(store[0].natural_width, 9 * advance) << c.set;
    EXPECT_EQ(store[0].minimum_width, c.minimum * advance) << c.set;
  }
}

// Measuring for RTF, a body value of printable characters that its column may take whole is
// measured once, as one line: its width (the glyphs' and the pixel the reader gets) is its
// column's minimum too. Other values and other rows break their lines as ever.
TEST_F(Cells, AnRtfColumnPassMeasuresABodyValueAsOneLine) {
  struct Case {
    const char* name;
    const char* text;
    int32_t set;
    int32_t display_width;
    std::function<void()> change;
    int32_t natural;
    int32_t minimum;
    bool once;  // one measure of the text
  };
  const auto none = [] {};
  const auto as_is = [&] { slots[63] = kel::int_item(1779, 1); };
  const Case cases[] = {
      {"two words", "abcd efgh", kel::row_set::body, 0, none, 9 * advance + 1, 9 * advance + 1, true},
      {"a value within its display width", "150.25 kg", kel::row_set::body, 9, none,
       9 * advance + 1, 9 * advance + 1, true},
      {"as is, its leading blanks measured", "ab c", kel::row_set::body, 0, as_is,
       6 * advance + 1, 6 * advance + 1, true},
      {"from a measuring margin", "ab cd", kel::row_set::body, 0,
       [&] { context->margin_x_measuring = 50; }, 50 + 5 * advance + 1, 50 + 5 * advance + 1, true},
      // (its pieces, measured from no margin, may be wider than the line)
      {"from a measuring margin below 0", "ab cd", kel::row_set::body, 0,
       [&] { context->margin_x_measuring = -100; }, 5 * advance + 1 - 100, 2 * advance + 1, false},
      {"at an x scale", "ab cd", kel::row_set::body, 0, [&] { context->x_scale = 2; },
       10 * advance + 2, 10 * advance + 2, true},
      {"longer than its display width", "abcd efgh", kel::row_set::body, 6, none, 4 * advance + 1,
       4 * advance + 1, false},
      {"a heading", "abcd efgh", kel::row_set::head, 40, none, 9 * advance + 1, 4 * advance + 1,
       false},
      {"two lines", "abcd\x03nefg", kel::row_set::body, 0, none, 4 * advance + 1,
       4 * advance + 1, false},
      {"beyond ASCII", "ab \xC3\xA9", kel::row_set::body, 0, none, 5 * advance + 1,
       5 * advance + 1, false},
  };
  for (const Case& c : cases) {
    store.clear();
    add_columns(1, c.display_width);
    context->flags |= kel::print_flags::rtf_measuring;
    c.change();
    g::forget_memo_lines(context.get());
    const std::string leading = slots[63].type ? "  " : "";
    Object* cell = new_cell(c.text, {kel::string_item(ca::as_is_text, leading + c.text)});
    easel.calls.clear();
    column_pass(cell, c.set);
    EXPECT_EQ(store[0].natural_width, c.natural) << c.name;
    EXPECT_EQ(store[0].minimum_width, c.minimum) << c.name;
    EXPECT_EQ(easel.calls_of("yugdtxs").size() == 1, c.once) << c.name;
    slots[63] = AttributeItem{};
    context->margin_x_measuring = 0;
    context->x_scale = 1.0;
    context->flags &= ~kel::print_flags::rtf_measuring;
  }
}

TEST_F(Cells, LaidOutAsIsRaisesTheColumnsFloor) {
  add_columns(1);
  slots[63] = kel::int_item(1779, 1);
  column_pass(new_cell("abcd efgh"), kel::row_set::body);
  EXPECT_EQ(store[0].natural_width, 9 * advance);
  EXPECT_EQ(store[0].floor_width, store[0].minimum_width);
  EXPECT_GT(store[0].floor_width, 0);
}

TEST_F(Cells, EdgeSelectorsTakeInTheCellsTheyName) {
  struct Case {
    int32_t selector;
    int32_t span;
    char letter;
    bool applies;
  };
  constexpr Case cases[] = {
      {0, 3, 0, true},     {2, 1, 0, true},      {2, 2, 0, false},    {'C', 1, 'M', true},
      {'T', 1, 0, true},   {'T', 1, 'B', false}, {'B', 1, 'B', true}, {'C', 1, 'T', false},
  };
  add_columns(3);
  constexpr uint32_t bit = 0x80;
  for (const Case& c : cases) {
    slots[51] = c.letter ? kel::char_item(274, c.letter) : AttributeItem{};
    Object* cell = new_cell("x", {}, c.span);
    EXPECT_EQ(send(cell, cs::set_edges, {kel::int_item(0, bit), kel::int_item(ca::selector_test, c.selector)}),
              0);
    EXPECT_EQ((cell_fields(cell).edge_bits & bit) != 0, c.applies)
        << c.selector << " " << c.span << " " << c.letter;
  }
}

TEST_F(Cells, RightEdgeMarksTheLastSpannedColumnAsLast) {
  add_columns(3);
  Object* cell = new_cell("x", {}, 2);
  EXPECT_EQ(send(cell, cs::set_edges, {kel::int_item(0, 0x3)}), 0);
  EXPECT_EQ(store[0].flags, g::column_flag::first);
  EXPECT_EQ(store[1].flags, g::column_flag::last);
  EXPECT_EQ(store[2].flags, 0u);
}

// A cell sent set_rules again with nothing it reads changed leaves it out (its write stamp
// stays); whatever changed in between (the items, its edges and border, what it wrote, its
// columns' marks and widths, the page's width, the reader's slack, the shared style words)
// gives what the whole set_rules gives: the same cell with its record forgotten is the
// reference.
TEST_F(Cells, SetRulesSentAgainWritesWhatItWouldAfresh) {
  struct Sent {
    int32_t rules_value = 0, row_set = kel::row_set::body, column_pass = 0;
  };
  struct Written {
    uint32_t rules, edges;
    int32_t wrap, left, right, row_set;
    bool operator==(const Written&) const = default;
  };
  const auto set_rules = [&](Object* c, const Sent& sent) {
    EXPECT_EQ(send(c, cs::set_rules,
                   {kel::int_item(ca::rules_value, sent.rules_value),
                    kel::int_item(ca::row_set, sent.row_set),
                    kel::int_item(ca::column_pass, sent.column_pass),
                    kel::result_item(ca::left_decoration, host::type::int32),
                    kel::result_item(ca::right_decoration, host::type::int32)}),
              0);
    const g::CellFields& f = cell_fields(c);
    return Written{f.size.rules,          f.edge_bits,           f.size.wrap_width,
                   kel::item_int(last[3]), kel::item_int(last[4]), f.row_set};
  };
  struct Case {
    const char* name;
    bool differs;  // from what the first set_rules wrote
    Sent again;
    std::function<void(g::CellFields& f)> change;
    // A column pass writes a part of what the same set_rules outside one writes: with nothing
    // else changed it stands on the record of either, and only on those.
    bool stands = false;
    Sent first = {};
  };
  const Case cases[] = {
      {"rules value", true, {.rules_value = 8}, [](g::CellFields&) {}},
      {"a column pass after one outside", true, {.column_pass = 1}, [](g::CellFields&) {}, true},
      {"a pass outside after a column pass", true, {}, [](g::CellFields&) {}, false,
       {.column_pass = 1}},
      {"row set", true, {.row_set = kel::row_set::head}, [](g::CellFields&) {}},
      {"edges", true, {}, [](g::CellFields& f) { f.edge_bits |= 0x1; }},
      {"rules written in place", false, {}, [](g::CellFields& f) { f.size.rules = 0; }},
      {"wrap width written in place", false, {}, [](g::CellFields& f) { f.size.wrap_width = 7; }},
      {"border", true, {}, [](g::CellFields& f) { f.border_override = 9; }},
      {"column's first mark", true, {},
       [this](g::CellFields&) { store[0].flags |= g::column_flag::first; }},
      {"column's width", true, {}, [this](g::CellFields&) { store[0].total_width = 150; }},
      {"column left out of the panel", true, {}, [this](g::CellFields&) { store[0].excluded = 1; }},
      {"page width, the column out of the panel", true, {},
       [this](g::CellFields&) {
         store[0].excluded = 1;
         context->page_width_drawing = 1500;
       }},
      {"reader's slack", true, {},
       [this](g::CellFields&) { context->flags |= kel::print_flags::rtf_measuring; }},
      {"padding of the shared slots", true, {},
       [this](g::CellFields&) { slots[kel::slot::cell_padding] = kel::int_item(0, 7); }},
      {"rules of the shared slots", true, {},
       [this](g::CellFields&) { slots[kel::slot::rules] = kel::int_item(0, 0); }},
      {"cell width of the shared slots", true, {},
       [this](g::CellFields&) { slots[25] = kel::int_item(0, 120); }},
      // The words are the slots' values, whatever their items' forms.
      {"padding of the shared slots, the same as a double", false, {},
       [this](g::CellFields&) { slots[kel::slot::cell_padding] = kel::double_item(0, 3.0); }, true},
      {"padding of the shared slots as a short", true, {},
       [this](g::CellFields&) { slots[kel::slot::cell_padding] = kel::short_item(0, 7); }},
      {"cell width of the shared slots as a character", true, {},
       [this](g::CellFields&) { slots[25] = kel::char_item(0, static_cast<char>(150)); }},
  };
  add_columns(1);
  const int32_t page_width = context->page_width_drawing;
  const uint32_t flags = context->flags;
  for (const Case& c : cases) {
    store[0] = g::ColumnLayout{.number = 1, .content_width = 200, .total_width = 200};
    context->page_width_drawing = page_width;
    context->flags = flags;
    slots[kel::slot::rules] = kel::int_item(0, 0x600F);  // the frame, rules between rows and columns
    slots[kel::slot::cell_padding] = kel::int_item(0, 3);
    slots[kel::slot::border_width] = kel::int_item(0, 2);
    slots[25] = {};
    Object* cell = new_cell("x");
    Object* reference = new_cell("x");
    const Written before = set_rules(cell, c.first);
    set_rules(reference, c.first);
    const uint32_t stamp = cell_fields(cell).write_stamp;
    EXPECT_EQ(set_rules(cell, c.first), before) << c.name;
    EXPECT_EQ(cell_fields(cell).write_stamp, stamp) << c.name << ": sent again";
    c.change(cell_fields(cell));
    c.change(cell_fields(reference));
    cell_fields(reference).rules_record.kept = false;
    const Written after = set_rules(cell, c.again);
    EXPECT_EQ(after, set_rules(reference, c.again)) << c.name;
    EXPECT_EQ(after == before, !c.differs) << c.name;
    EXPECT_EQ(cell_fields(cell).write_stamp == stamp, c.stands) << c.name;
  }
}

// The decorations set_rules answers take the table's padding, border width and spacing each in
// its place: the border on a ruled side at the table's edge, the spacing on a ruled side within
// it and on a side given spacing besides, the padding on every side.
TEST_F(Cells, SetRulesDecorationsTakeEachStyleWordInItsPlace) {
  namespace rb = kel::rule_bit;
  add_columns(1);
  store[0] = g::ColumnLayout{.number = 1, .content_width = 200, .total_width = 200};
  slots[kel::slot::rules] = kel::int_item(0, 0x600F);  // the frame, rules between rows and columns
  slots[kel::slot::cell_padding] = kel::int_item(0, 3);
  slots[kel::slot::border_width] = kel::int_item(0, 2);
  slots[kel::slot::cell_spacing] = kel::int_item(0, 5);
  bool at_edge = false, within = false;
  for (const uint32_t edges : {0u, 0x1u, 0x2u, 0x3u}) {
    Object* cell = new_cell("x");
    cell_fields(cell).edge_bits |= edges;
    ASSERT_EQ(send(cell, cs::set_rules,
                   {kel::int_item(ca::rules_value, 0), kel::int_item(ca::row_set, kel::row_set::body),
                    kel::result_item(ca::left_decoration, host::type::int32),
                    kel::result_item(ca::right_decoration, host::type::int32)}),
              0);
    const int32_t left = kel::item_int(last[2]);
    const int32_t right = kel::item_int(last[3]);
    const g::CellFields& f = cell_fields(cell);
    const uint32_t r = f.size.rules;
    const auto side = [&](uint32_t rule, uint32_t edge, uint32_t besides) {
      if (r & rule) (f.edge_bits & edge ? at_edge : within) = true;
      return 3 + (r & rule ? (f.edge_bits & edge ? 2 : 5) : 0) + (r & besides ? 5 : 0);
    };
    EXPECT_EQ(left, side(rb::left, 0x1, rb::no_left)) << edges;
    EXPECT_EQ(right, side(rb::right, 0x2, rb::no_right)) << edges;
  }
  EXPECT_TRUE(at_edge) << "no ruled side at the table's edge";
  EXPECT_TRUE(within) << "no ruled side within the table";
}

TEST_F(Cells, OverfullLinesGiveUpTheirProtectedBlanks) {
  struct Case {
    int32_t wrap;
    const char* after;
  };
  const Case cases[] = {
      {100, "aaaaaa bb cc"},             // "aaaaaa" does not fit 4 characters: it may break
      {200, "aaaaaa\x03_bb\x03_cc"},    // "aaaaaa" fits 8 characters: nothing is cut
      {1000, "aaaaaa\x03_bb\x03_cc"},
  };
  for (const Case& c : cases) {
    Object* cell = new_cell("aaaaaa bb cc", {kel::int_item(ca::no_break_blanks, 1)});
    EXPECT_EQ(text(cell), "aaaaaa\x03_bb\x03_cc");
    cell_fields(cell).size.wrap_width = c.wrap;
    EXPECT_EQ(send(cell, cs::handle_overfull), 0);
    EXPECT_EQ(text(cell), c.after) << c.wrap;
  }
}

TEST_F(Cells, PositionSetsTheHeightsTheRowGives) {
  Object* cell = new_cell("x");
  EXPECT_EQ(send(cell, cs::position, {kel::int_item(ca::height_above, 70),
                                      kel::int_item(ca::height_below, 20)}),
            0);
  const g::CellFields& f = cell_fields(cell);
  EXPECT_EQ(f.size.height_above, 70);
  EXPECT_EQ(f.size.height_below, 20);
  EXPECT_EQ(f.size.y_offset, 70);
  EXPECT_EQ(f.positioned, 1);
}

TEST_F(Cells, NestedTableIsMarkedNestedAndEndedWithTheCell) {
  Object* nested = make("gendoc", "table");
  ASSERT_NE(nested, nullptr);
  Object* cell = new_cell("x");
  ItemList set{kel::object_item(ca::nested_table, nested)};
  EXPECT_EQ(kel::set_attributes(cell, set), 0);
  EXPECT_EQ(table_fields(nested).columns.nested, 1);
  EXPECT_EQ(table_fields(nested).reference_count, 2);
  ItemList get{kel::result_item(ca::nested_table, host::type::object)};
  EXPECT_EQ(kel::get_attributes(cell, get), 0);
  EXPECT_EQ(kel::item_object(get[0]), nested);
  made.clear();
  EXPECT_EQ(send(cell, host::selector::release), 0);
  EXPECT_FALSE(k.objects().is_object(cell));
  EXPECT_EQ(table_fields(nested).reference_count, 1);
  EXPECT_EQ(send(nested, host::selector::release), 0);
  EXPECT_FALSE(k.objects().is_object(nested));
}

// A cell holds its style and its environment once each while it lives: the holds stay across
// starts that name the same objects and move at a start that names others.
TEST_F(Cells, HoldsItsStyleAndEnvironmentOnceEach) {
  Object* owner = string_manager();
  auto environment = [&] {
    return make("GTEST", "environment",
                {kel::object_item(g::env_attr::owner, owner), kel::int_item(g::env_attr::no_resolve, 1)});
  };
  Object* a = environment();
  Object* b = environment();
  Object* e = environment();
  ASSERT_TRUE(a && b && e);
  auto holds = [](Object* o) { return environment_fields(o).reference_count; };
  Object* cell = new_cell("x", {kel::object_item(ca::style, a), kel::object_item(ca::environment, e)});
  const struct {
    const char* what;
    Object* style;
    Object* environment;
    int32_t a, b, e;
  } starts[] = {
      {"the same two again", a, e, 2, 1, 2},
      {"the style, which is its environment too", a, nullptr, 3, 1, 1},
      {"another style, the environment again", b, e, 1, 2, 2},
      {"the environment as the style", e, nullptr, 1, 1, 3},
      {"neither", nullptr, nullptr, 1, 1, 1},
      {"both again", a, e, 2, 1, 2},
  };
  for (const auto& c : starts) {
    ItemList items{kel::result_item(host::attr::created_object, host::type::object),
                   kel::list_item(ca::resolved_slots, slots, st::slot_items)};
    if (c.style) items.add(kel::object_item(ca::style, c.style));
    if (c.environment) items.add(kel::object_item(ca::environment, c.environment));
    EXPECT_EQ(send(cell, cs::cell_start, std::move(items)), 0) << c.what;
    EXPECT_EQ(holds(a), c.a) << c.what;
    EXPECT_EQ(holds(b), c.b) << c.what;
    EXPECT_EQ(holds(e), c.e) << c.what;
  }
  made.clear();
  EXPECT_EQ(send(cell, host::selector::release), 0);
  EXPECT_EQ(holds(a), 1);
  EXPECT_EQ(holds(e), 1);
  for (Object* o : {a, b, e}) EXPECT_EQ(send(o, host::selector::release), 0);
}

// A subclass that read a start's items may offer its pick of them: the start reads through it
// only when it is a pick of its own codes made of the very items after the first it is given,
// and takes it away either way, so that no later start meets it.
constexpr int16_t subclass_codes[] = {g::cell_attr::text, 9001};
constexpr auto offering_codes = kel::joined_codes<g::cell_start_codes, subclass_codes>();

TEST_F(Cells, AStartReadsAnOfferedPickOfItsOwnItemsOnly) {
  add_columns(2);
  using Maker = kel::ItemPick<offering_codes>;
  AttributeItem other[] = {kel::int_item(ca::span, 2)};
  struct Case {
    const char* what;
    bool same_list;   // the offer is of the items after the first of this start
    bool same_count;
    bool own_codes;   // offered to a reader of this class's codes
    int32_t span;     // what the start reads: 0, as cleared, where it walks its items
  };
  const Case cases[] = {
      {"offered for these items", true, true, true, 2},
      {"offered for other items", false, true, true, 0},
      {"offered for fewer of them", true, false, true, 0},
      {"offered to a reader of other codes", true, true, false, 0},
  };
  Object* c = make("gendoc", "tcell", {kel::address_item(host::attr::print_context, context.get())});
  ASSERT_NE(c, nullptr);
  made.push_back(c);
  for (const Case& t : cases) {
    SCOPED_TRACE(t.what);
    AttributeItem start[] = {kel::result_item(host::attr::created_object, host::type::object),
                             kel::address_item(ca::first_column, &store[0]),
                             kel::int_item(ca::span, 2),
                             kel::list_item(ca::resolved_slots, slots, st::slot_items),
                             kel::string_item(ca::text, "x")};
    const Maker maker(start + 1, 4);
    // The span item given a code the walk does not read: only a pick made before sees it.
    start[2].code = 9002;
    kel::OfferedPick offer = t.own_codes ? maker.offer<g::cell_start_codes>(start + 1, 4)
                                         : maker.offer<offering_codes>(start + 1, 4);
    if (!t.same_list) offer.list = other;
    if (!t.same_count) offer.count = 3;
    cell_fields(c).offered = offer;
    ASSERT_EQ(wobmth(c, nullptr, cs::cell_start, 5, start), 0);
    EXPECT_EQ(cell_fields(c).column_span, t.span);
    EXPECT_EQ(cell_fields(c).offered.signature, 0u);
    EXPECT_EQ(send(c, cs::cell_end), 0);
  }
}

TEST_F(Cells, AFailedLineBreakEndsTheMeasure) {
  add_columns(1);
  Object* c = new_cell("fine boom");
  easel.settings.measure_failing = "boom";
  easel.settings.measure_status = host::status::bad_request;
  EXPECT_EQ(send(c, cs::measure, {kel::int_item(ca::fit_mode, 1)}), -1);
  const Status column_pass_status = send(c, cs::measure, {kel::int_item(ca::column_pass, 1)});
  EXPECT_EQ(column_pass_status, -1);
  easel.settings.measure_status = 0;
  EXPECT_EQ(send(c, cs::measure, {kel::int_item(ca::fit_mode, 2)}), 0);
}

// "abcd" is 100 wide, 30 above its baseline and 10 below.
TEST_F(Cells, LayoutSizesFollowTheStyleAndThePrintContext) {
  struct Case {
    const char* name;
    int32_t cell_width, cell_height;
    char letter;
    int32_t percentage;
    int32_t specified_above, specified_below;
    int32_t width, above, below;
  };
  constexpr Case cases[] = {
      {"as measured", 0, 0, 0, 0, 0, 0, 100, 30, 10},
      {"size percentage", 0, 0, 0, 10, 0, 0, 110, 33, 11},
      {"CELLWIDTH", 300, 0, 0, 0, 0, 0, 300, 30, 10},
      {"CELLHEIGHT, top", 0, 100, 'T', 0, 0, 0, 100, 30, 70},
      {"CELLHEIGHT, middle", 0, 100, 'M', 0, 0, 0, 100, 60, 40},
      {"CELLHEIGHT, bottom", 0, 100, 'B', 0, 0, 0, 100, 90, 10},
      {"CELLHEIGHT cuts below", 0, 35, 'T', 0, 0, 0, 100, 30, 5},
      {"specified heights cap", 0, 0, 0, 0, 20, 5, 100, 25, 0},
  };
  add_columns(1);
  for (const Case& c : cases) {
    slots[25] = c.cell_width ? kel::int_item(671, c.cell_width) : AttributeItem{};
    slots[26] = c.cell_height ? kel::int_item(672, c.cell_height) : AttributeItem{};
    slots[51] = c.letter ? kel::char_item(274, c.letter) : AttributeItem{};
    context->size_percentage = c.percentage;
    ItemList items;
    if (c.specified_above) items.add(kel::int_item(ca::height_above, c.specified_above));
    if (c.specified_below) items.add(kel::int_item(ca::height_below, c.specified_below));
    const g::CellSize& size = measure(new_cell("abcd", std::move(items)));
    EXPECT_EQ(size.width, c.width) << c.name;
    EXPECT_EQ(size.height_above, c.above) << c.name;
    EXPECT_EQ(size.height_below, c.below) << c.name;
  }
  context->size_percentage = 0;
}

// A repeated cell keeps its own record for the body; what it gets elsewhere goes to every set.
TEST_F(Cells, PerSetCopiesKeepTheRepeatedBodysRecordApart) {
  add_columns(1);
  Object* c = new_cell("abcd");
  ItemList per_set{kel::int_item(ca::per_set, 1), kel::int_item(ca::repeat, 1)};
  EXPECT_EQ(kel::set_attributes(c, per_set), 0);
  const auto position = [&](int32_t set, int32_t above) {
    EXPECT_EQ(send(c, cs::position,
                   {kel::int_item(ca::height_above, above), kel::int_item(ca::row_set, set)}),
              0);
  };
  position(kel::row_set::head, 70);
  position(kel::row_set::body, 40);
  const g::CellFields& f = cell_fields(c);
  EXPECT_EQ(f.saved[kel::row_set::head].height_above, 70);
  EXPECT_EQ(f.saved[kel::row_set::body].height_above, 40);
  EXPECT_EQ(f.saved[kel::row_set::foot].height_above, 70);
  EXPECT_EQ(send(c, cs::position, {kel::int_item(ca::row_set, kel::row_set::foot)}), 0);
  EXPECT_EQ(f.size.height_above, 70);  // the foot's record loaded again
  // In the body a repeated cell draws no rules of its own.
  EXPECT_EQ(send(c, cs::set_rules, {kel::int_item(ca::row_set, kel::row_set::body)}), 0);
  EXPECT_EQ(f.edge_bits & g::cell_edge::repeated, g::cell_edge::repeated);
  EXPECT_EQ(f.attribute_2550, 2);
}

// An inline style that opens the text becomes the cell's style and still opens the text once
// the style's text is put in front.
TEST_F(Cells, OpeningStyleSwitchStaysInFront) {
  AttributeItem inline_style[st::slot_items]{};
  inline_style[1] = kel::string_item(694, "<");
  const uint32_t handle = kel::handle_of(&context->handles, inline_style);
  std::string opening = "\x03S:";
  opening.append(reinterpret_cast<const char*>(&handle), sizeof handle);
  Object* c = new_cell("");
  g::CellFields& f = cell_fields(c);
  const std::string raw = opening + "  ab ";
  ASSERT_EQ(set_gen_string(nullptr, c->pool, &f.text, raw.data(), static_cast<int32_t>(raw.size()),
                           kel::gen::no_split, kel::gen::raw_append),
            0);
  EXPECT_EQ(send(c, cs::cell_end), 0);
  EXPECT_EQ(f.slots, inline_style);
  EXPECT_EQ(text(c), opening + "<ab");
}

// A column pass gives the cell's style the width it reports as the host's set would: an
// environment class of this system that takes no set itself has the field written; a class
// that takes the set, one whose accessor serves the width, and a class that took the set after
// the field was written once for it, each see the set.
struct WidthSets {
  static inline int sets = 0;
  static inline int accessed = 0;
  static inline int32_t accessor_width = 0;
};

Status counting_set(void* object, void* class_argument, int32_t selector, int32_t count,
                    AttributeItem* list) {
  ++WidthSets::sets;
  const auto* request = static_cast<const host::ClassLoadRequest*>(class_argument);
  return host::call_slot(request->parent_class->set_slot, object, selector, count, list);
}

Status width_accessor(void*, void*, int32_t op, int32_t, AttributeItem* item) {
  ++WidthSets::accessed;
  if (op == host::selector::get) {
    item->value.integer = WidthSets::accessor_width;
  } else {
    WidthSets::accessor_width = kel::item_int(*item);
  }
  return host::status::ok;
}

TEST_F(Cells, AColumnPassGivesItsStyleItsWidthAsTheHostWouldSetIt) {
  using M = kernel::ObjectSystem::HostMethod;
  static constexpr M taking_set[] = {{host::selector::set, &counting_set}};
  static constexpr M width_served[] = {{ca::width, &width_accessor, host::registration::accessor}};
  kernel::ObjectSystem& o = k.objects();
  host::ClassLoadRequest* plain_request = nullptr;
  ASSERT_EQ(o.define_host_class({"PRINTER", "ENVIRONMENT", "GENDOC.ENVIRONMENT", 0, {}, {}, {}},
                                &plain_request),
            0);
  ASSERT_EQ(o.define_host_class(
                {"HTML", "ENVIRONMENT", "GENDOC.ENVIRONMENT", 0, taking_set, {}, {}}),
            0);
  ASSERT_EQ(o.define_host_class(
                {"GTEST", "WIDTH_ENV", "GENDOC.ENVIRONMENT", 0, width_served, {}, {}}),
            0);
  Object* owner = string_manager();
  add_columns(1);
  // The width reported for a text of n glyphs, the field it leaves, and the sets seen.
  const auto pass = [&](Object* style, const std::string& text) {
    WidthSets::sets = WidthSets::accessed = 0;
    Object* c = new_cell(text, {kel::object_item(ca::style, style)});
    column_pass(c, kel::row_set::body);
    return std::tuple{environment_fields(style).percent_base, WidthSets::sets, WidthSets::accessed};
  };
  const auto style = [&](std::string_view name_space, std::string_view name) {
    Object* e = make(name_space, name, {kel::object_item(g::env_attr::owner, owner),
                                        kel::int_item(g::env_attr::no_resolve, 1)});
    EXPECT_NE(e, nullptr) << name_space;
    made.push_back(e);
    return e;
  };
  const int32_t four = 4 * advance;
  const int32_t six = 6 * advance;
  Object* plain = style("PRINTER", "environment");
  EXPECT_EQ(pass(plain, "abcd"), (std::tuple{four, 0, 0}));
  // The plain class takes the set itself from now on: what was found of it no longer holds.
  host::RoutineRecord handle{reinterpret_cast<host::RoutineCode>(&counting_set), nullptr,
                             host::selector::set};
  ASSERT_EQ(o.assign(plain_request, host::selector::set, &handle,
                     host::registration::instance_method),
            0);
  EXPECT_EQ(pass(plain, "abcdef"), (std::tuple{six, 1, 0}));
  Object* taking = style("HTML", "environment");
  EXPECT_EQ(pass(taking, "abcd"), (std::tuple{four, 1, 0}));
  Object* served = style("GTEST", "width_env");
  EXPECT_EQ(pass(served, "abcd"), (std::tuple{0, 0, 1}));
  EXPECT_EQ(WidthSets::accessor_width, four);
  // An RTF environment (below the markup one) takes the width as the plain class does, until
  // its class takes the set itself.
  host::ClassLoadRequest* rtf_request = nullptr;
  ASSERT_EQ(o.define_host_class({"MARKUP", "ENVIRONMENT", "GENDOC.ENVIRONMENT", 0, {}, {}, {}}), 0);
  ASSERT_EQ(o.define_host_class({"RTF", "ENVIRONMENT", "MARKUP.ENVIRONMENT", 0, {}, {}, {}},
                                &rtf_request),
            0);
  Object* rtf = style("RTF", "environment");
  EXPECT_EQ(pass(rtf, "abcd"), (std::tuple{four, 0, 0}));
  ASSERT_EQ(o.assign(rtf_request, host::selector::set, &handle, host::registration::instance_method),
            0);
  EXPECT_EQ(pass(rtf, "abcdef"), (std::tuple{six, 1, 0}));
}

// A measure done in place, where the cell's size stands, leaves the cell, the word of the row
// watching it and its style as the measure sent would (from the same state, byte for byte);
// where the size does not stand it does nothing and answers so.
TEST_F(Cells, AMeasureInPlaceLeavesWhatTheSentMeasureLeaves) {
  ASSERT_EQ(k.objects().define_host_class({"PRINTER", "ENVIRONMENT", "GENDOC.ENVIRONMENT", 0, {}, {}, {}}),
            0);
  Object* owner = string_manager();
  Object* style = make("PRINTER", "environment", {kel::object_item(g::env_attr::owner, owner),
                                                  kel::int_item(g::env_attr::no_resolve, 1)});
  ASSERT_NE(style, nullptr);
  made.push_back(style);
  add_columns(1);
  struct Case {
    const char* what;
    std::function<void(g::CellFields&)> change;
    bool stands;
  };
  const Case cases[] = {
      {"as measured", [](g::CellFields&) {}, true},
      {"its style holding another width", [&](g::CellFields&) { environment_fields(style).percent_base = 1; },
       true},
      {"in the head", [](g::CellFields& f) { f.row_set = kel::row_set::head; }, true},
      {"an edge changed", [](g::CellFields& f) { f.edge_bits |= g::cell_edge::changed; }, false},
      {"measured afresh", [&](g::CellFields&) { context->remeasure = 1; }, false},
      {"no width", [](g::CellFields& f) { f.size.width = 0; }, false},
      {"no height", [](g::CellFields& f) { f.size.height_above = f.size.height_below = 0; }, false},
      {"per set", [](g::CellFields& f) { f.per_set = 1; }, false},
      {"outside the panel", [&](g::CellFields&) { store[0].excluded = 1; }, false},
  };
  const auto bytes = [](const g::CellFields& f) {
    const auto* p = reinterpret_cast<const unsigned char*>(&f);
    return std::vector<unsigned char>(p, p + sizeof f);
  };
  for (const Case& t : cases) {
    Object* c = new_cell("abcd", {kel::object_item(ca::style, style)});
    measure(c);
    g::CellFields& f = cell_fields(c);
    g::CellWatch watch{.writes = 7};
    f.watch = &watch;
    t.change(f);
    const std::vector<unsigned char> before = bytes(f);
    const int32_t style_before = environment_fields(style).percent_base;
    Status status = -1;
    const bool in_place = g::measured_as_is(f, kel::row_set::body, &status);
    EXPECT_EQ(in_place, t.stands) << t.what;
    if (in_place != t.stands) {
    } else if (!t.stands) {
      EXPECT_TRUE(bytes(f) == before) << t.what << ": written";
      EXPECT_EQ(watch.writes, 7u) << t.what;
    } else {
      EXPECT_EQ(status, 0) << t.what;
      const std::vector<unsigned char> after = bytes(f);
      const int32_t style_after = environment_fields(style).percent_base;
      const uint32_t watch_after = watch.writes;
      std::memcpy(static_cast<void*>(&f), before.data(), sizeof f);
      watch.writes = 7;
      environment_fields(style).percent_base = style_before;
      EXPECT_EQ(send(c, cs::measure, {kel::int_item(ca::remeasure, 0), kel::int_item(ca::row_set, kel::row_set::body)}),
                0);
      EXPECT_TRUE(bytes(f) == after) << t.what;
      EXPECT_EQ(environment_fields(style).percent_base, style_after) << t.what;
      EXPECT_EQ(watch.writes, watch_after) << t.what;
      EXPECT_NE(watch.writes, 7u) << t.what;
    }
    f.watch = nullptr;
    context->remeasure = 0;
    store[0].excluded = 0;
  }
}

}  // namespace
}  // namespace gendoc_tests
