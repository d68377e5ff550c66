// Printer cells as they draw: backgrounds inside their rules, the four rules, lines clipped
// at the box's bottom, justified lines, the rules beside lines, and rows.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "common/sizevalue.h"
#include "common/zuntf.h"
#include "common/genutil.h"
#include "gendoc/gentcell.h"
#include "gendoc/gentrow.h"
#include "printer/psorowpnl.h"
#include "tests/printer/printer_fixture.h"

namespace printer_tests {
namespace {

class CellDrawing : public PrinterTest {
 protected:
  CellDrawing() {
    k.options().set_boolean("GENERIC", true);
    easel.settings.colour_count = 256;
    easel.settings.colour_depth = 8;
  }
  // The drawing calls of a colour document with one paragraph of the given style items.
  std::vector<std::string> paragraph_calls(std::string_view text, ItemList style) {
    easel.calls.clear();
    Object* d = document({kel::int_item(627, 1)});
    EXPECT_NE(d, nullptr);
    if (!d) return {};
    EXPECT_EQ(send(d, 805), 0) << k.log().all_text();
    ItemList items{kel::string_item(153, text)};
    for (int32_t i = 0; i < style.count(); ++i) items.add(style[static_cast<size_t>(i)]);
    EXPECT_EQ(send(d, 816, std::move(items)), 0) << k.log().all_text();
    EXPECT_EQ(send(d, 812, {kel::int_item(381, 4)}), 0) << k.log().all_text();
    EXPECT_EQ(send(d, 806), 0) << k.log().all_text();
    EXPECT_EQ(k.objects().destroy(d), 0);
    return drawing_calls();
  }
};

kel::SizeValue units(double n) { return {n, kel::size_unit::pixel, nullptr}; }
kel::ColourValue rgb(uint8_t r, uint8_t g, uint8_t b) {
  kel::ColourValue c{};
  c.red = r;
  c.green = g;
  c.blue = b;
  return c;
}

// A paragraph's background fills its box in pass 1; a rule of size 4 below it is a bar of 4
// across the page in the default colour.
TEST_F(CellDrawing, AParagraphsBackgroundAndARule) {
  kel::SizeValue ten = units(10);
  kel::ColourValue red = rgb(255, 0, 0);
  const std::vector<std::string> calls =
      paragraph_calls("Filled", {kel::address_item(674, &ten), kel::address_item(427, &red)});
  std::string text;
  for (const std::string& call : calls) text += call + "\n";
  const auto red_at = std::find(calls.begin(), calls.end(), "yugsclr #1 103");
  ASSERT_NE(red_at, calls.end()) << text;
  ASSERT_NE(red_at + 1, calls.end());
  int x, y, w, h;
  ASSERT_EQ(std::sscanf((red_at + 1)->c_str(), "yugrect #1 %d %d %d %d", &x, &y, &w, &h), 4) << text;
  EXPECT_GT(w, 0);
  bool rule = false;
  for (const std::string& call : calls) {
    int rx, ry, rw, rh;
    if (std::sscanf(call.c_str(), "yugrect #1 %d %d %d %d", &rx, &ry, &rw, &rh) == 4 && rh == 4 && rw > 2000)
      rule = ry > y + h;
  }
  EXPECT_TRUE(rule) << text;
}

// A cell made in the printer namespace and drawn by itself: its resolved slots are the
// test's, its box and rule bits are set after it has measured.
// Four columns 100 wide, in two panels of two; the first panel shown.
void two_panels_of_two(kel::gendoc::ColumnLayout (&columns)[4]) {
  for (size_t i = 0; i < 4; ++i) {
    columns[i].number = static_cast<int32_t>(i) + 1;
    columns[i].panel = i < 2 ? 0 : 1;
    columns[i].excluded = i < 2 ? 0 : 1;
    columns[i].x = static_cast<int32_t>(i) * 100;
    columns[i].total_width = 100;
    if (i + 1 < 4) columns[i].next_in_table = &columns[i + 1];
  }
}

class DrawnCell : public CellDrawing {
 protected:
  DrawnCell() {
    d = document({kel::int_item(627, 1)});
    EXPECT_NE(d, nullptr);
    if (d) {
      EXPECT_EQ(send(d, 805), 0);
    }
  }
  ~DrawnCell() override {
    if (cell) send(cell, host::selector::release);
    if (d) k.objects().destroy(d);
  }
  static kel::gendoc::CellFields& fields(Object* cell) {
    const host::ClassNode* node = kernel::current().objects().find_class("GENDOC", "TCELL");
    return *reinterpret_cast<kel::gendoc::CellFields*>(reinterpret_cast<uint8_t*>(cell) + node->info->instance_offset);
  }
  // The cell of the text with the slots; its box is width x (ascent + descent) with the
  // baseline at y = ascent, and its rule bits the given ones.
  // owner: where the cell is made (139), as a row makes its cells where it was made; null: the
  // task's pool.
  void make_cell(std::string_view text, int32_t width, int32_t ascent, int32_t descent,
                 uint32_t rules, void* owner = nullptr) {
    ItemList made{kel::address_item(host::attr::print_context, context(d))};
    if (owner) made.add(kel::pointer_item(host::attr::owner_context, owner));
    cell = make("printer", "tcell", std::move(made));
    ASSERT_NE(cell, nullptr);
    ASSERT_EQ(send(cell, 846, {kel::result_item(host::attr::created_object, host::type::object),
                               kel::string_item(153, text), kel::list_item(852, slots, 75),
                               kel::list_item(1823, slots, 75), kel::int_item(396, '/')}),
              0) << k.log().all_text();
    ASSERT_EQ(send(cell, 847), 0);
    ASSERT_EQ(send(cell, 1054, {kel::int_item(1060, 1)}), 0);
    kel::gendoc::CellFields& g = fields(cell);
    g.size.width = width;
    g.size.height_above = ascent;
    g.size.height_below = descent;
    g.size.rules = rules;
    g.size.specified_above = ascent;
    g.size.specified_below = descent;
  }
  // The drawing calls of one render pass at (0, ascent).
  std::vector<std::string> render(int32_t pass, uint32_t edges = 0) {
    context(d)->page.render_pass = pass;
    fields(cell).edge_bits |= edges;
    easel.calls.clear();
    EXPECT_EQ(send(cell, 788, {kel::int_item(1050, 0), kel::int_item(1051, fields(cell).size.height_above)}), 0)
        << k.log().all_text();
    std::vector<std::string> out;
    for (const std::string& call : easel.calls)
      if (call.rfind("yugrect", 0) == 0 || call.rfind("yugtext", 0) == 0 || call.rfind("yugsclr", 0) == 0)
        out.push_back(call);
    return out;
  }
  void size_slot(int32_t slot, int16_t code, int32_t value) { slots[slot] = kel::int_item(code, value); }

  Object* d = nullptr;
  Object* cell = nullptr;
  AttributeItem slots[75]{};
  int32_t red[4] = {103, 0, 0, 1};
  int32_t blue[4] = {102, 0, 0, 1};
};

// Rules of 3 (BORDERWIDTH: the cell lies on the table's border on every side) around a box
// of 100 x 50; the background fills the inside of the rules in pass 1.
TEST_F(DrawnCell, TheBackgroundFillsTheInsideOfTheFourRules) {
  size_slot(24, 667, 3);
  size_slot(27, 673, 1);
  slots[44] = kel::address_item(427, red);
  slots[46] = kel::address_item(668, blue);
  make_cell("Ruled", 100, 40, 10, 0xF);
  EXPECT_EQ(render(1, 0xF), (std::vector<std::string>{"yugsclr #1 103", "yugrect #1 3 3 94 44 1"}));
  const std::vector<std::string> rules = render(2, 0xF);
  ASSERT_GE(rules.size(), 5u);
  EXPECT_EQ(rules[0], "yugsclr #1 102");
  EXPECT_EQ(std::vector<std::string>(rules.begin() + 1, rules.begin() + 5),
            (std::vector<std::string>{"yugrect #1 0 0 100 3 1", "yugrect #1 0 47 100 3 1",
                                      "yugrect #1 0 0 3 50 1", "yugrect #1 97 0 3 50 1"}));
  // The top and bottom rules once more, short of the right rule.
  EXPECT_EQ(std::vector<std::string>(rules.begin() + 5, rules.begin() + 7),
            (std::vector<std::string>{"yugrect #1 0 0 97 3 1", "yugrect #1 0 47 97 3 1"}));
}

// A cell without a background of its own takes the table's, which the first pass draws as it
// draws the cell's own; the page's background is not drawn again.
TEST_F(DrawnCell, TheFirstPassDrawsTheTablesBackgroundBehindACellWithoutItsOwn) {
  size_slot(24, 667, 3);
  AttributeItem table_slots[75]{};
  table_slots[24] = kel::int_item(667, 3);
  table_slots[44] = kel::address_item(427, red);
  make_cell("Table's", 100, 40, 10, 0xF);
  fields(cell).environment_slots = table_slots;
  EXPECT_EQ(render(1, 0xF), (std::vector<std::string>{"yugsclr #1 103", "yugrect #1 3 3 94 44 1"}));
  context(d)->page.page_background = red;
  EXPECT_EQ(render(1, 0xF), std::vector<std::string>{});
}

// The first pass measures a cell (as the second does) where its size does not stand as it is:
// its edges changed since its last measure (the mark is cleared), or the print context
// measures every cell afresh (its width is its text's again).
TEST_F(DrawnCell, TheFirstPassMeasuresACellWhoseSizeDoesNotStand) {
  make_cell("Measured", 100, 40, 10, 0);
  fields(cell).edge_bits |= kel::gendoc::cell_edge::changed;
  EXPECT_EQ(render(1), std::vector<std::string>{});
  EXPECT_EQ(fields(cell).edge_bits & kel::gendoc::cell_edge::changed, 0u);
  EXPECT_EQ(fields(cell).size.width, 100);
  context(d)->remeasure = 1;
  render(1);
  context(d)->remeasure = 0;
  EXPECT_NE(fields(cell).size.width, 100);
  EXPECT_GT(fields(cell).size.width, 0);
}

// Without the edge bits the rules take CELLSPACING; a frame edge is the spacing in the
// table's (here the page's) background; the cell's own rule width comes before both.
TEST_F(DrawnCell, SideWidthsFollowTheRuleFrameAndEdgeBits) {
  size_slot(24, 667, 3);
  size_slot(27, 673, 2);
  slots[46] = kel::address_item(668, blue);
  make_cell("Sides", 100, 40, 10, 0x1 | 0x20 | 0x4);
  const std::vector<std::string> calls = render(2);
  EXPECT_NE(std::find(calls.begin(), calls.end(), "yugrect #1 0 0 100 2 1"), calls.end()) << "top rule: spacing";
  EXPECT_NE(std::find(calls.begin(), calls.end(), "yugrect #1 0 0 2 50 1"), calls.end()) << "left rule: spacing";
  EXPECT_NE(std::find(calls.begin(), calls.end(), "yugrect #1 98 0 2 50 1"), calls.end()) << "right frame edge";
  fields(cell).border_override = 5;
  const std::vector<std::string> own = render(2);
  EXPECT_NE(std::find(own.begin(), own.end(), "yugrect #1 0 0 5 50 1"), own.end()) << "left: the cell's own width";
  EXPECT_NE(std::find(own.begin(), own.end(), "yugrect #1 98 0 2 50 1"), own.end()) << "a frame edge stays spacing";
}

// Five lines in a box that holds three: the lines whose bottom is more than 5 units below the
// box are not drawn. A stub cell marked 0x10000000 draws its rules but no text.
TEST_F(DrawnCell, LinesBelowTheBoxAndHiddenTextAreNotDrawn) {
  slots[63] = kel::int_item(1779, 1);
  make_cell("one/two/three/four/five", 400, 30, 0, 0);
  // The fake font: 30 up, 10 down, lines 50 apart; the box is 30 + 2 x 50 + 5 deep.
  fields(cell).size.height_below = 2 * 50 + 5;
  int texts = 0;
  for (const std::string& call : render(2)) texts += call.rfind("yugtext", 0) == 0;
  EXPECT_EQ(texts, 3);
  fields(cell).size.height_below = 2 * 50 + 4;
  texts = 0;
  for (const std::string& call : render(2)) texts += call.rfind("yugtext", 0) == 0;
  EXPECT_EQ(texts, 2) << "the third line's bottom is 6 units below";
  texts = 0;
  for (const std::string& call : render(2, 0x10000000)) texts += call.rfind("yugtext", 0) == 0;
  EXPECT_EQ(texts, 0);
  EXPECT_EQ(fields(cell).edge_bits & 0x1F000000u, 0u) << "pass 2 takes the transient marks away";
}

TEST_F(DrawnCell, ACentredLineStartsHalfItsFreeSpaceIn) {
  slots[49] = kel::char_item(273, 'C');
  size_slot(28, 674, 40);
  make_cell("M", 1000, 30, 10, 0);
  int x = -1;
  for (const std::string& call : render(2))
    if (call.rfind("yugtext", 0) == 0) std::sscanf(call.c_str(), "yugtext #1 %d", &x);
  // The box is centred in the available width; the line, one glyph wide, starts
  // 40 + (1000 - 80 - 25) / 2 from the box's left.
  const int32_t box = (context(d)->page.available_width - 1000) / 2;
  EXPECT_EQ(x, box + 40 + (1000 - 80 - 25) / 2);
}

// A line-height factor carried by a line break ("\x03" "2n") makes that line twice the font's
// height: it keeps its ascent and takes the rest as descent, so the next line moves down by
// 80 instead of 50.
TEST_F(DrawnCell, ALineHeightFactorDeepensItsLine) {
  const auto gaps = [&](const std::string& text) {
    make_cell(text, 400, 30, 200, 0);
    std::vector<int> ys;
    for (const std::string& call : render(2)) {
      int x = 0, y = 0;
      if (std::sscanf(call.c_str(), "yugtext #1 %d %d", &x, &y) == 2) ys.push_back(y);
    }
    send(cell, host::selector::release);
    cell = nullptr;
    return ys.size() == 2 ? ys[1] - ys[0] : -1;
  };
  EXPECT_EQ(gaps("one/two"), 50);
  EXPECT_EQ(gaps("one\x03" "2ntwo"), 80);
}

// A text its column pass broke into one line no wider than the cell's text area is drawn as
// that line without being broken again: the same calls, and fewer measures. In a narrower
// area the text is broken again and drawn in two lines, as it is without the kept line.
TEST_F(DrawnCell, ALineKeptByTheColumnPassIsDrawnWhereItFits) {
  namespace gc = kel::gendoc;
  struct Case {
    const char* text;
    int32_t width;
    size_t lines;
    bool taken;
  };
  // (A blank of this cell's text is a protected one, an escape: commas break these.)
  constexpr Case cases[] = {{"one,two", 400, 1, true}, {"one,two", 175, 1, true},
                            {"one,two", 174, 2, false},
                            // A text of 64 bytes or more is broken again all the same.
                            {"one,two,three,four,five,six,seven,eight,nine,ten,eleven,twelve,13", 2000, 1, false}};
  for (const Case& t : cases) {
    make_cell(t.text, t.width, 30, 200, 0);
    render(2);  // the first sets the text's colour on the easel
    const std::vector<std::string> drawn = render(2);
    const size_t measures = easel.calls_of("yugdtxs").size();
    ASSERT_EQ(send(cell, gc::cell_selector::measure,
                   {kel::int_item(gc::cell_attr::column_pass, 1), kel::int_item(gc::cell_attr::row_set, kel::row_set::body),
                    kel::int_item(gc::cell_attr::remeasure, 0)}),
              0) << k.log().all_text();
    ASSERT_TRUE(fields(cell).kept_lines[0].kept) << t.text;
    EXPECT_EQ(render(2), drawn) << t.text << " in " << t.width;
    EXPECT_EQ(std::count_if(drawn.begin(), drawn.end(), [](const std::string& call) { return call.rfind("yugtext", 0) == 0; }),
              static_cast<std::ptrdiff_t>(t.lines)) << t.text << " in " << t.width;
    if (t.taken) {
      EXPECT_LT(easel.calls_of("yugdtxs").size(), measures) << t.text << " in " << t.width;
    } else {
      EXPECT_EQ(easel.calls_of("yugdtxs").size(), measures) << t.text << " in " << t.width;
    }
    send(cell, host::selector::release);
    cell = nullptr;
  }
}

// A cell in columns is drawn only in a panel that shows one of its columns, moved right by
// that column's x and as wide as its shown columns; its text starts there too.
TEST_F(DrawnCell, ACellInColumnsIsDrawnOnlyWhereItsColumnIsShown) {
  slots[44] = kel::address_item(427, red);
  make_cell("Column", 200, 30, 10, 0);
  kel::gendoc::ColumnLayout first{}, second{};
  first.excluded = 1;
  first.next_in_table = &second;
  first.total_width = 500;
  second.x = 300;
  second.total_width = 200;
  kel::gendoc::CellFields& g = fields(cell);
  g.first_column = &first;
  g.column_span = 1;
  EXPECT_TRUE(render(1).empty());
  EXPECT_TRUE(render(2).empty());
  g.column_span = 2;
  EXPECT_EQ(render(1), (std::vector<std::string>{"yugsclr #1 103", "yugrect #1 300 0 200 40 1"}));
  int x = -1;
  for (const std::string& call : render(2))
    if (call.rfind("yugtext", 0) == 0) std::sscanf(call.c_str(), "yugtext #1 %d", &x);
  EXPECT_EQ(x, 300);
  g.first_column = nullptr;
}

// Slot 41: rules of its thickness in the FOREGROUND colour beside the text, a space away.
TEST_F(DrawnCell, RulesBesideTheLineFillItsFreeSpace) {
  slots[41] = kel::int_item(0, 2);
  slots[45] = kel::address_item(666, red);
  slots[49] = kel::char_item(273, 'C');
  make_cell("M", 400, 30, 10, 0);
  std::vector<std::string> rects;
  for (const std::string& call : render(2))
    if (call.rfind("yugrect", 0) == 0) rects.push_back(call);
  ASSERT_EQ(rects.size(), 2u);
  int lx, ly, lw, lh, rx, ry, rw, rh;
  ASSERT_EQ(std::sscanf(rects[0].c_str(), "yugrect #1 %d %d %d %d", &lx, &ly, &lw, &lh), 4);
  ASSERT_EQ(std::sscanf(rects[1].c_str(), "yugrect #1 %d %d %d %d", &rx, &ry, &rw, &rh), 4);
  const int32_t box = (context(d)->page.available_width - 400) / 2;
  EXPECT_EQ(lx, box);
  EXPECT_EQ(lh, 2);
  EXPECT_EQ(rh, 2);
  EXPECT_EQ(ly, ry);
  EXPECT_EQ(rx + rw, box + 400);
  EXPECT_LE(std::abs(lw - rw), 1) << "a centred line has as much rule on either side";
  EXPECT_GT(lw, 100);
}

// Rows made in the printer namespace: a "-" row draws a rule of BORDERWIDTH above its top
// and hands each cell the table, the row, its section and edge bits; pass 2 sends do_mods once
// when the row has recorded modifications; a head row's title-of is its table.
TEST_F(DrawnCell, ARowRendersItsRuleAndItsCells) {
  size_slot(24, 667, 4);
  slots[46] = kel::address_item(668, blue);
  make_cell("Inside", 200, 30, 10, 0);
  Object* row = make("printer", "trow", {kel::address_item(host::attr::print_context, context(d))});
  ASSERT_NE(row, nullptr);
  ASSERT_EQ(send(row, 835, {kel::char_item(600, '-'), kel::int_item(858, 1), kel::object_item(662, d)}), 0)
      << k.log().all_text();
  const host::ClassNode* node = k.objects().find_class("GENDOC", "TROW");
  auto& r = *reinterpret_cast<kel::gendoc::RowFields*>(reinterpret_cast<uint8_t*>(row) + node->info->instance_offset);
  r.slots = slots;
  ASSERT_GE(add_gen_obj(&r.cells, cell), 0);
  ASSERT_EQ(send(cell, 489), 0);
  context(d)->page.render_pass = 2;
  easel.calls.clear();
  ASSERT_EQ(send(row, 788, {kel::int_item(1050, 100), kel::int_item(1051, 500)}), 0) << k.log().all_text();
  std::vector<std::string> rects;
  for (const std::string& call : easel.calls)
    if (call.rfind("yugrect", 0) == 0) rects.push_back(call);
  ASSERT_FALSE(rects.empty());
  char expected[64];
  std::snprintf(expected, sizeof expected, "yugrect #1 100 %d %d 4 1", 500 - r.size.ascent - 4, r.size.width);
  EXPECT_EQ(rects[0], expected);
  EXPECT_EQ(easel.calls_of("yugtext").size(), 1u) << "the cell draws its text";
  // Title-of: a body row has none; a head row answers its table.
  ItemList title{kel::result_item(2166, host::type::object)};
  ASSERT_EQ(kel::get_attributes(row, title), 0);
  EXPECT_EQ(kel::item_object(title[0]), nullptr);
  r.row_set = 0;
  ASSERT_EQ(kel::get_attributes(row, title), 0);
  EXPECT_EQ(kel::item_object(title[0]), d);
  send(row, 855);
}

// A row of a table cut into panels, rendered in one panel, sends its render to the cells of
// that panel only (the stub column's cell stands in every panel): only they draw. A cell
// outside the panel still ends the pass as its own render ends it: in pass 2 its wrapped
// marks go and a page edge's rule bit with them.
TEST_F(DrawnCell, ARowInAPanelRendersOnlyThatPanelsCells) {
  Object* row = make("printer", "trow", {kel::address_item(host::attr::print_context, context(d))});
  ASSERT_NE(row, nullptr);
  ASSERT_EQ(send(row, 835, {kel::int_item(858, 1), kel::object_item(662, d)}), 0)
      << k.log().all_text();
  const host::ClassNode* node = k.objects().find_class("GENDOC", "TROW");
  auto& r = *reinterpret_cast<kel::gendoc::RowFields*>(reinterpret_cast<uint8_t*>(row) +
                                                        node->info->instance_offset);
  r.slots = slots;
  // A stub column and two panels of two columns.
  constexpr int32_t panels[] = {-1, 0, 0, 1, 1};
  constexpr size_t count = std::size(panels);
  kel::gendoc::ColumnLayout columns[count]{};
  std::vector<Object*> cells;
  for (size_t i = 0; i < count; ++i) {
    columns[i].number = static_cast<int32_t>(i) + 1;
    columns[i].panel = panels[i];
    columns[i].x = static_cast<int32_t>(i) * 100;
    columns[i].total_width = 100;
    if (i + 1 < count) columns[i].next_in_table = &columns[i + 1];
    make_cell("c" + std::to_string(i), 100, 30, 10, 0);
    fields(cell).first_column = &columns[i];
    fields(cell).column_span = 1;
    ASSERT_GE(add_gen_obj(&r.cells, cell), 0);
    cells.push_back(cell);
    cell = nullptr;
  }
  struct Case {
    int32_t panel;
    std::vector<size_t> shown;  // the cells in the panel
  };
  const Case cases[] = {{0, {0, 1, 2}}, {1, {0, 3, 4}}, {0, {0, 1, 2}}};
  for (const Case& c : cases) {
    for (size_t i = 0; i < count; ++i)
      columns[i].excluded = panels[i] < 0 || panels[i] == c.panel ? 0 : 1;
    ++context(d)->columns_written;  // as set_panel marks the columns
    constexpr uint32_t wrapped_mark = 0x04000000;  // no top rule of its own
    constexpr uint32_t page_bottom = 0x800000;
    for (Object* each : cells) fields(each).edge_bits |= wrapped_mark | page_bottom | 0x8;
    for (int32_t pass : {1, 2}) {
      context(d)->page.render_pass = pass;
      easel.calls.clear();
      const uint32_t before = r.renders_sent;
      ASSERT_EQ(send(row, 788, {kel::int_item(1050, 0), kel::int_item(1051, 100)}), 0)
          << k.log().all_text();
      EXPECT_EQ(r.renders_sent - before, c.shown.size()) << "panel " << c.panel << ", pass " << pass;
      if (pass == 2) {
        EXPECT_EQ(easel.calls_of("yugtext").size(), c.shown.size()) << "panel " << c.panel;
      }
    }
    for (size_t i = 0; i < count; ++i) {
      const uint32_t edges = fields(cells[i]).edge_bits;
      EXPECT_EQ(edges & (wrapped_mark | 0x8), 0u) << "panel " << c.panel << ", cell " << i;
      EXPECT_EQ(edges & page_bottom, page_bottom) << "panel " << c.panel << ", cell " << i;
    }
  }
  for (Object* each : cells) fields(each).first_column = nullptr;
  send(row, 855);
}

// A row rendered in the panels of a production, its cells taken from the production's panel
// cells, does what a row that asks each cell whether it stands outside the panel does: the same
// cells get their render in each pass, and each cell outside the panel stands as its own end
// of the pass leaves it, for each mark that end clears (the marks put on every cell and its
// column before each panel's render). A cell spans two panels, one has no column, one no span;
// a cell replaced in the row between panels is met as the new one.
TEST_F(DrawnCell, ARowRenderedFromThePanelCellsDoesWhatAWalkOfEveryCellDoes) {
  namespace g = kel::gendoc;
  constexpr uint32_t top = 0x4;
  constexpr uint32_t bottom = 0x8;
  constexpr uint32_t page_top = 0x400000;
  constexpr uint32_t page_bottom = 0x800000;
  constexpr uint32_t no_top = 0x04000000;  // a wrapped row's mark; on a column, its drop mark
  struct Mark {
    const char* name;
    void (*put)(g::CellFields& f);
  };
  const Mark marks[] = {
      {"none", [](g::CellFields&) {}},
      {"a page bottom with its rule", [](g::CellFields& f) { f.edge_bits |= page_bottom | bottom; }},
      {"a page top with its rule", [](g::CellFields& f) { f.edge_bits |= page_top | top; }},
      {"a page bottom without its rule", [](g::CellFields& f) { f.edge_bits |= page_bottom; }},
      {"a wrapped row's mark", [](g::CellFields& f) { f.edge_bits |= no_top; }},
      {"a repeated size",
       [](g::CellFields& f) {
         f.repeat = 1;
         f.size.width = 70;
       }},
      {"the transient mark", [](g::CellFields& f) { f.attribute_2550 = 2; }},
      {"a drop mark on its column",
       [](g::CellFields& f) {
         if (f.first_column) f.first_column->flags |= no_top;
       }},
  };
  const auto row_of = [&](Object* row) -> g::RowFields& {
    const host::ClassNode* node = k.objects().find_class("GENDOC", "TROW");
    return *reinterpret_cast<g::RowFields*>(reinterpret_cast<uint8_t*>(row) +
                                            node->info->instance_offset);
  };
  // A stub column and three panels; the third cell spans the first two panels.
  constexpr int32_t panels[] = {-1, 0, 0, 1, 1, 2};
  constexpr size_t column_count = std::size(panels);
  struct Placing {
    int32_t column;  // -1: none
    int32_t span;
  };
  constexpr Placing placings[] = {{0, 1}, {1, 1}, {2, 2}, {4, 1}, {5, 1}, {-1, 1}, {3, 0}};
  // Of each step (a panel's render): the renders sent in each pass, the texts drawn, and of
  // each cell its edges, repeat mark, width, transient mark, write stamp and column's marks.
  using Seen = std::vector<std::vector<uint32_t>>;
  // The panels chosen in turn (one choice with every column).
  const std::pair<int32_t, int32_t> choices[] = {
      {0, 0}, {1, 0}, {0, kel::panel_flag::all_panels}, {2, 0}, {1, 0}};
  const auto rendered = [&](const Mark& mark, bool indexed) {
    Seen seen;
    g::ColumnLayout columns[column_count]{};
    g::ColumnTable table{};
    for (size_t i = 0; i < column_count; ++i) {
      columns[i].number = static_cast<int32_t>(i) + 1;
      columns[i].panel = panels[i];
      columns[i].x = static_cast<int32_t>(i) * 100;
      columns[i].total_width = 100;
      if (i + 1 < column_count) columns[i].next_in_table = &columns[i + 1];
    }
    table.all_columns = &columns[0];
    table.panel_count = 3;
    Object* row =
        make("printer", "trow", {kel::address_item(host::attr::print_context, context(d))});
    EXPECT_NE(row, nullptr);
    if (!row) return seen;
    EXPECT_EQ(send(row, 835, {kel::int_item(858, 1), kel::object_item(662, d)}), 0);
    g::RowFields& r = row_of(row);
    r.slots = slots;
    std::vector<Object*> cells;
    const auto place = [&](const Placing& at, const std::string& text) {
      make_cell(text, 100, 30, 10, 0);
      if (at.column >= 0) fields(cell).first_column = &columns[at.column];
      fields(cell).column_span = at.span;
      cells.push_back(cell);
      Object* made = cell;
      cell = nullptr;
      return made;
    };
    for (size_t i = 0; i < std::size(placings); ++i)
      EXPECT_GE(add_gen_obj(&r.cells, place(placings[i], "c" + std::to_string(i))), 0);
    std::optional<kel::printer::PanelCells> production;
    // The row's cells are all the module's own PRINTER.TCELL: each with a column is one the
    // row finishes outside the panel.
    const auto finished_by_row = [](Object* each) -> g::CellFields* {
      g::CellFields& f = fields(each);
      return f.first_column ? &f : nullptr;
    };
    if (indexed) production.emplace(context(d), &table, d, finished_by_row);
    int step = 0;
    for (auto [panel, flags] : choices) {
      // Between panels the row's fourth cell is replaced by one in the same column.
      if (++step == 4) r.cells.items[3] = place(placings[3], "new");
      EXPECT_EQ(set_panel(context(d), &table, nullptr, panel, flags, nullptr,
                          production ? production->columns() : nullptr),
                0);
      for (Object* each : cells) mark.put(fields(each));
      std::vector<uint32_t> step_seen;
      for (int32_t pass : {1, 2}) {
        context(d)->page.render_pass = pass;
        easel.calls.clear();
        const uint32_t before = r.renders_sent;
        EXPECT_EQ(send(row, 788, {kel::int_item(1050, 0), kel::int_item(1051, 100)}), 0)
            << k.log().all_text();
        step_seen.push_back(r.renders_sent - before);
        step_seen.push_back(static_cast<uint32_t>(easel.calls_of("yugtext").size()));
      }
      for (Object* each : cells) {
        const g::CellFields& f = fields(each);
        step_seen.insert(step_seen.end(),
                         {f.edge_bits, static_cast<uint32_t>(f.repeat),
                          static_cast<uint32_t>(f.size.width), static_cast<uint32_t>(f.attribute_2550),
                          f.write_stamp, f.first_column ? f.first_column->flags : 0u});
      }
      seen.push_back(step_seen);
    }
    production.reset();
    for (Object* each : cells) fields(each).first_column = nullptr;
    // The replaced cell is no longer the row's.
    send(cells[3], host::selector::release);
    send(row, 855);
    return seen;
  };
  for (const Mark& mark : marks) {
    const Seen walked = rendered(mark, false);
    ASSERT_EQ(walked.size(), std::size(choices)) << mark.name;
    EXPECT_EQ(rendered(mark, true), walked) << mark.name;
  }
}

// The panel cells of a production go with it: a production within another puts the outer
// one's back as it ends, and a row rendered after the last has ended asks each cell again
// (AddressSanitizer reports the ended production's cells read otherwise).
TEST_F(DrawnCell, APanelProductionsCellsGoWithIt) {
  namespace g = kel::gendoc;
  Object* row = make("printer", "trow", {kel::address_item(host::attr::print_context, context(d))});
  ASSERT_NE(row, nullptr);
  ASSERT_EQ(send(row, 835, {kel::int_item(858, 1), kel::object_item(662, d)}), 0);
  const host::ClassNode* node = k.objects().find_class("GENDOC", "TROW");
  auto& r = *reinterpret_cast<g::RowFields*>(reinterpret_cast<uint8_t*>(row) + node->info->instance_offset);
  r.slots = slots;
  constexpr size_t count = 4;
  g::ColumnLayout columns[count]{};
  two_panels_of_two(columns);
  g::ColumnTable table{};
  table.all_columns = &columns[0];
  table.panel_count = 2;
  std::vector<Object*> cells;
  for (size_t i = 0; i < count; ++i) {
    make_cell("c" + std::to_string(i), 100, 30, 10, 0);
    fields(cell).first_column = &columns[i];
    fields(cell).column_span = 1;
    ASSERT_GE(add_gen_obj(&r.cells, cell), 0);
    cells.push_back(cell);
    cell = nullptr;
  }
  const auto finished_by_row = [](Object* each) -> g::CellFields* { return &fields(each); };
  const auto render = [&](int32_t panel) {
    EXPECT_EQ(set_panel(context(d), &table, nullptr, panel, 0, nullptr), 0);
    context(d)->page.render_pass = 1;
    const uint32_t before = r.renders_sent;
    EXPECT_EQ(send(row, 788, {kel::int_item(1050, 0), kel::int_item(1051, 100)}), 0);
    return r.renders_sent - before;
  };
  {
    kel::printer::PanelCells outer(context(d), &table, d, finished_by_row);
    {
      kel::printer::PanelCells inner(context(d), &table, d, finished_by_row);
      EXPECT_EQ(context(d)->panel_cells, &inner);
      EXPECT_EQ(render(1), 2u);
    }
    EXPECT_EQ(context(d)->panel_cells, &outer);
    EXPECT_EQ(render(0), 2u);
  }
  EXPECT_EQ(context(d)->panel_cells, nullptr);
  EXPECT_EQ(render(1), 2u);
  for (Object* each : cells) fields(each).first_column = nullptr;
  send(row, 855);
}

// A repeated row's cell outside the panel has its size cleared again as the render's second
// pass ends: the row's next measure in the panel clears and places it again with the repeat
// mark, as its first there did. The cells are made where the row was, as its own cell starts
// make them, so that the row watches those outside the panel.
TEST_F(DrawnCell, ARepeatedRowPlacesItsCellsOutsideThePanelAgainAfterItsRender) {
  Object* row = make("printer", "trow", {kel::address_item(host::attr::print_context, context(d))});
  ASSERT_NE(row, nullptr);
  ASSERT_EQ(send(row, 835, {kel::int_item(858, 1), kel::object_item(662, d)}), 0)
      << k.log().all_text();
  const host::ClassNode* node = k.objects().find_class("GENDOC", "TROW");
  auto& r = *reinterpret_cast<kel::gendoc::RowFields*>(reinterpret_cast<uint8_t*>(row) +
                                                        node->info->instance_offset);
  r.slots = slots;
  // Two panels of two columns; the first shown.
  constexpr size_t count = 4;
  kel::gendoc::ColumnLayout columns[count]{};
  two_panels_of_two(columns);
  std::vector<Object*> cells;
  for (size_t i = 0; i < count; ++i) {
    make_cell("c" + std::to_string(i), 100, 30, 10, 0, row->pool);
    fields(cell).first_column = &columns[i];
    fields(cell).column_span = 1;
    ASSERT_GE(add_gen_obj(&r.cells, cell), 0);
    cells.push_back(cell);
    cell = nullptr;
  }
  r.repeat = 1;
  const auto measure = [&](const char* when) {
    ASSERT_EQ(send(row, 1054, {kel::int_item(2046, -1)}), 0) << k.log().all_text();
    const int32_t height = r.size.ascent + r.size.descent;
    EXPECT_GT(height, 0) << when;
    for (size_t i = 2; i < count; ++i) {
      const kel::gendoc::CellFields& g = fields(cells[i]);
      EXPECT_EQ(g.repeat, 1) << when << ", cell " << i;
      EXPECT_EQ(g.size.height_above + g.size.height_below, height) << when << ", cell " << i;
    }
  };
  measure("first measure");
  measure("measured again");
  context(d)->page.render_pass = 2;
  ASSERT_EQ(send(row, 788, {kel::int_item(1050, 0), kel::int_item(1051, 100)}), 0)
      << k.log().all_text();
  for (size_t i = 2; i < count; ++i) {
    EXPECT_EQ(fields(cells[i]).repeat, 0) << "rendered, cell " << i;
    EXPECT_EQ(fields(cells[i]).size.height_above, 0) << "rendered, cell " << i;
  }
  measure("measured after the render");
  for (Object* each : cells) fields(each).first_column = nullptr;
  send(row, 855);
}

// What the end of a render's second pass writes of a cell outside the panel, its edges (the
// page rule bits go) and its column's drop marks (another row's wrapped cell in that column),
// reaches the row's next measure in the panel however often the row was measured there before
// the render: each cell of the row stands as after a row measured there once before it.
TEST_F(DrawnCell, ARowMeasuredAfterARenderTakesWhatTheEndOfThePassWroteOutsideThePanel) {
  constexpr uint32_t bottom = 0x8;
  constexpr uint32_t page_bottom = 0x800000;
  constexpr uint32_t wrapped_first = 0x08000000;  // the row's first cell wrapped from above
  struct Case {
    const char* name;
    uint32_t outside_edges;  // of the row's last cell, outside the panel
    uint32_t other_edges;    // of the other row's cell in the same column
  };
  const Case cases[] = {
      {"the page rule bits of a cell outside the panel", page_bottom | bottom, 0},
      {"a drop mark of its column from another row's cell", 0, wrapped_first},
  };
  const auto row_of = [&](Object* row) -> kel::gendoc::RowFields& {
    const host::ClassNode* node = k.objects().find_class("GENDOC", "TROW");
    return *reinterpret_cast<kel::gendoc::RowFields*>(reinterpret_cast<uint8_t*>(row) +
                                                      node->info->instance_offset);
  };
  // Of each cell of the row: its rules, edges, height above and below.
  using Seen = std::vector<std::array<uint32_t, 4>>;
  const auto measured = [&](const Case& c, int before) {
    Seen seen;
    // Two panels of two columns; the first shown.
    constexpr size_t count = 4;
    kel::gendoc::ColumnLayout columns[count]{};
    two_panels_of_two(columns);
    ++context(d)->columns_written;
    std::vector<Object*> rows;
    std::vector<Object*> cells;  // the row's, then the other row's
    for (size_t n : {count, size_t{1}}) {
      Object* row =
          make("printer", "trow", {kel::address_item(host::attr::print_context, context(d))});
      EXPECT_NE(row, nullptr);
      if (!row) return seen;
      EXPECT_EQ(send(row, 835, {kel::int_item(858, 1), kel::object_item(662, d)}), 0);
      row_of(row).slots = slots;
      for (size_t i = count - n; i < count; ++i) {
        make_cell("c" + std::to_string(i), 100, 30, 10, 0, row->pool);
        fields(cell).first_column = &columns[i];
        fields(cell).column_span = 1;
        EXPECT_GE(add_gen_obj(&row_of(row).cells, cell), 0);
        cells.push_back(cell);
        cell = nullptr;
      }
      rows.push_back(row);
    }
    // The edges written as their writers write them.
    for (auto [at, edges] :
         {std::pair{count - 1, c.outside_edges}, std::pair{count, c.other_edges}}) {
      ItemList set{kel::int_item(kel::gendoc::cell_attr::edges, static_cast<int32_t>(edges))};
      EXPECT_EQ(kel::set_attributes(cells[at], set), 0);
    }
    const auto measure = [&] {
      EXPECT_EQ(send(rows[0], 1054, {kel::int_item(2046, -1)}), 0) << k.log().all_text();
    };
    measure();
    for (int i = 0; i < before; ++i) measure();
    context(d)->page.render_pass = 2;
    for (Object* row : rows)
      EXPECT_EQ(send(row, 788, {kel::int_item(1050, 0), kel::int_item(1051, 100)}), 0)
          << k.log().all_text();
    measure();
    for (size_t i = 0; i < count; ++i) {
      const kel::gendoc::CellFields& g = fields(cells[i]);
      seen.push_back({g.size.rules, g.edge_bits, static_cast<uint32_t>(g.size.height_above),
                      static_cast<uint32_t>(g.size.height_below)});
    }
    for (Object* each : cells) fields(each).first_column = nullptr;
    for (Object* row : rows) send(row, 855);
    return seen;
  };
  for (const Case& c : cases) {
    const Seen once = measured(c, 0);
    EXPECT_EQ(measured(c, 2), once) << c.name;
  }
}


// A row of a table cut into panels, rendered panel after panel in a production, meets in its
// second pass outside the panel only the cells of the panel of its last one and those of no
// panel, while nothing else was written: each cell and column stands after each panel as in a
// row that meets every cell, whatever is written between panels, and where, by a write the
// row sees (a set of a cell's edges, a cell put in its place) or one it does not watch (a cell
// of the panel just left, one of no panel, another row's drop mark on a column, the row's
// repeat mark). The cells are made where the row was, as its own cell starts make them, so
// that the row watches those outside the panel.
TEST_F(DrawnCell, ARowsSecondPassMeetsTheCellsWrittenSinceItsLastOne) {
  namespace g = kel::gendoc;
  constexpr uint32_t bottom = 0x8;
  constexpr uint32_t page_bottom = 0x800000;
  constexpr uint32_t first_wrapped = 0x08000000;
  const auto row_of = [&](Object* row) -> g::RowFields& {
    const host::ClassNode* node = k.objects().find_class("GENDOC", "TROW");
    return *reinterpret_cast<g::RowFields*>(reinterpret_cast<uint8_t*>(row) +
                                            node->info->instance_offset);
  };
  // A stub column and four panels of two columns; a last cell without a span in column 5.
  constexpr int32_t panels[] = {-1, 0, 0, 1, 1, 2, 2, 3, 3};
  constexpr size_t column_count = std::size(panels);
  constexpr int32_t order[] = {0, 1, 2, 3, 1, 0, 2};
  // When a write is made in a step (a panel's render): before set_panel, after it, or
  // between the two passes.
  enum When { before_panel, after_panel, between_passes };
  struct World {
    Object* row_object;
    g::RowFields& row;
    std::vector<Object*>& cells;
    std::vector<Object*>& made;  // every cell of the two rows
    Object* other_row;
    Object* other_cell;
    std::function<Object*(int32_t column, int32_t span)> place;
  };
  struct Case {
    const char* name;
    int step;
    When when;
    std::function<void(World&)> write;
    bool made_elsewhere = false;  // the cell in column 7 made where the row was not: not watched
    int32_t detour = -1;  // a panel the row is measured in before the step's, the write made there
  };
  const auto set_edges = [](Object* cell, uint32_t edges) {
    ItemList set{kel::int_item(g::cell_attr::edges, static_cast<int32_t>(fields(cell).edge_bits | edges))};
    EXPECT_EQ(kel::set_attributes(cell, set), 0);
  };
  // The cells: one of no panel (a span of none, in column 5), then one in each column.
  const Case cases[] = {
      {"nothing", 0, before_panel, [](World&) {}},
      {"a page rule set on a cell outside both panels, between them", 2, before_panel,
       [&](World& w) { set_edges(w.cells[8], page_bottom | bottom); }},
      {"a page rule set on a cell outside both panels, in the new one", 2, after_panel,
       [&](World& w) { set_edges(w.cells[2], page_bottom | bottom); }},
      {"a page rule set on a cell of the panel left", 2, before_panel,
       [&](World& w) { set_edges(w.cells[4], page_bottom | bottom); }},
      {"a page rule set on a cell outside both panels that the row does not watch", 2, before_panel,
       [&](World& w) { set_edges(w.cells[8], page_bottom | bottom); }, true},
      {"a page rule set on a cell of a third panel, the row measured there between", 2,
       before_panel, [&](World& w) { set_edges(w.cells[8], page_bottom | bottom); }, false, 3},
      {"a wrapped mark set on a cell outside the panel, which drops its column's rule", 1,
       between_passes, [&](World& w) { set_edges(w.cells[8], first_wrapped); }},
      {"a page rule set on the cell of no panel, its column's shown", 2, between_passes,
       [&](World& w) { set_edges(w.cells[0], page_bottom | bottom); }},
      {"another row's wrapped cell drops a column's rule", 1, between_passes,
       [&](World& w) { set_edges(w.other_cell, first_wrapped); }},
      {"the row repeated", 2, before_panel, [](World& w) { w.row.repeat = 1; }},
      {"a cell with a page rule put in the place of the last", 2, before_panel,
       [&](World& w) {
         Object* made = w.place(8, 1);
         set_edges(made, page_bottom | bottom);
         // The row's last cell goes (its only reference was the row's), the new one is bound.
         w.made.erase(std::find(w.made.begin(), w.made.end(), w.cells[9]));
         EXPECT_EQ(send(w.row_object, g::row_selector::modify_row,
                        {kel::object_item(g::row_attr::new_cell, made), kel::int_item(g::row_attr::no_record, 1)}),
                   0)
             << k.log().all_text();
         send(made, host::selector::release);
       }},
  };
  // Of each step: the renders sent in each pass, and of each cell its edges, repeat mark,
  // size, transient mark, write stamp and column's marks.
  using Seen = std::vector<std::vector<uint32_t>>;
  const auto rendered = [&](const Case& c, bool produced) {
    Seen seen;
    g::ColumnLayout columns[column_count]{};
    g::ColumnTable table{};
    for (size_t i = 0; i < column_count; ++i) {
      columns[i].number = static_cast<int32_t>(i) + 1;
      columns[i].panel = panels[i];
      columns[i].x = static_cast<int32_t>(i) * 100;
      columns[i].total_width = 100;
      if (i + 1 < column_count) columns[i].next_in_table = &columns[i + 1];
    }
    table.all_columns = &columns[0];
    table.panel_count = 4;
    std::vector<Object*> rows;
    for (int n = 0; n < 2; ++n) {
      Object* row =
          make("printer", "trow", {kel::address_item(host::attr::print_context, context(d))});
      EXPECT_NE(row, nullptr);
      if (!row) return seen;
      EXPECT_EQ(send(row, 835, {kel::int_item(858, 1), kel::object_item(662, d)}), 0);
      row_of(row).slots = slots;
      rows.push_back(row);
    }
    g::RowFields& r = row_of(rows[0]);
    std::vector<Object*> cells;
    std::vector<Object*> made;
    const auto place = [&](int32_t column, int32_t span, Object* row) {
      make_cell("c" + std::to_string(made.size()), 100, 30, 10, 0,
                c.made_elsewhere && column == 7 ? nullptr : row->pool);
      fields(cell).first_column = &columns[column];
      fields(cell).column_span = span;
      made.push_back(cell);
      Object* each = cell;
      cell = nullptr;
      return each;
    };
    cells.push_back(place(5, 0, rows[0]));
    for (size_t i = 0; i < column_count; ++i) cells.push_back(place(static_cast<int32_t>(i), 1, rows[0]));
    for (Object* each : cells) EXPECT_GE(add_gen_obj(&r.cells, each), 0);
    Object* other = place(1, 1, rows[1]);
    EXPECT_GE(add_gen_obj(&row_of(rows[1]).cells, other), 0);
    World world{rows[0], r, cells, made, rows[1], other, [&](int32_t column, int32_t span) { return place(column, span, rows[0]); }};
    std::optional<kel::printer::PanelCells> production;
    const auto finished_by_row = [](Object* each) -> g::CellFields* {
      g::CellFields& f = fields(each);
      return f.first_column ? &f : nullptr;
    };
    if (produced) production.emplace(context(d), &table, d, finished_by_row);
    const auto render = [&](Object* row, int32_t pass) {
      context(d)->page.render_pass = pass;
      const uint32_t before = row_of(row).renders_sent;
      EXPECT_EQ(send(row, 788, {kel::int_item(1050, 0), kel::int_item(1051, 100)}), 0)
          << k.log().all_text();
      return row_of(row).renders_sent - before;
    };
    for (int step = 0; step < static_cast<int>(std::size(order)); ++step) {
      const bool now = step == c.step;
      if (now && c.detour >= 0) {
        EXPECT_EQ(set_panel(context(d), &table, nullptr, c.detour, 0, nullptr,
                            production ? production->columns() : nullptr),
                  0);
        EXPECT_EQ(send(rows[0], 1054, {kel::int_item(2046, -1)}), 0) << k.log().all_text();
      }
      if (now && c.when == before_panel) c.write(world);
      EXPECT_EQ(set_panel(context(d), &table, nullptr, order[step], 0, nullptr,
                          production ? production->columns() : nullptr),
                0);
      if (now && c.when == after_panel) c.write(world);
      std::vector<uint32_t> step_seen;
      step_seen.push_back(render(rows[0], 1));
      if (now && c.when == between_passes) c.write(world);
      step_seen.push_back(render(rows[0], 2));
      render(rows[1], 1);
      render(rows[1], 2);
      for (Object* each : made) {
        const g::CellFields& f = fields(each);
        step_seen.insert(step_seen.end(),
                         {f.edge_bits, static_cast<uint32_t>(f.repeat), static_cast<uint32_t>(f.size.width),
                          static_cast<uint32_t>(f.size.height_above), static_cast<uint32_t>(f.attribute_2550),
                          f.write_stamp, f.first_column ? f.first_column->flags : 0u});
      }
      seen.push_back(step_seen);
    }
    production.reset();
    for (Object* each : made) fields(each).first_column = nullptr;
    for (Object* row : rows) send(row, 855);
    return seen;
  };
  for (const Case& c : cases) {
    const Seen walked = rendered(c, false);
    ASSERT_EQ(walked.size(), std::size(order)) << c.name;
    EXPECT_EQ(rendered(c, true), walked) << c.name;
  }
  // The transient mark put in place on a cell outside both panels, with no write, is left as
  // it is by a second pass that meets only the cells written since, cleared by one that meets
  // every cell.
  const Case put_in_place{"a mark put in place", 3, before_panel,
                          [&](World& w) { fields(w.cells[2]).attribute_2550 = 2; }};
  constexpr size_t mark = 2 + 2 * 7 + 4;  // the step's two render counts, then the third cell's
  EXPECT_EQ(rendered(put_in_place, false)[3][mark], 0u);
  EXPECT_EQ(rendered(put_in_place, true)[3][mark], 2u);
}

}  // namespace
}  // namespace printer_tests

namespace printer_tests {
namespace {

// A printed cell's start reads its own items (575 same line, 1587 bottom up) and the generic
// cell's (860 span) from one walk of the items after the first, offering the generic start its
// part: the last item of each code counts, continuations followed; the first item is read
// where no later one has its code; a first item that continues the list is followed as the
// list is, by both.
TEST_F(DrawnCell, AStartReadsItsOwnAndTheGenericItemsAsTheListGivesThem) {
  cell = make("printer", "tcell", {kel::address_item(host::attr::print_context, context(d))});
  ASSERT_NE(cell, nullptr);
  const auto created = [] { return kel::result_item(host::attr::created_object, host::type::object); };
  struct Case {
    const char* what;
    std::vector<AttributeItem> list;
    std::vector<AttributeItem> continued;
    int32_t same_line, bottom_up, span;
  };
  const Case cases[] = {
      {"one list",
       {created(), kel::int_item(860, 2), kel::int_item(575, 1), kel::int_item(1587, 2)},
       {}, 1, 2, 2},
      {"the later of two items",
       {created(), kel::int_item(575, 1), kel::int_item(860, 2), kel::int_item(1587, 4)},
       {kel::int_item(575, 5), kel::int_item(860, 3)}, 5, 4, 3},
      {"the first item, where no later one has its code",
       {kel::int_item(575, 3), kel::int_item(860, 2), kel::int_item(1587, 4)}, {}, 3, 4, 2},
      {"a first item that continues the list",
       {kel::int_item(host::attr::continuation, 0), kel::int_item(1587, 9), kel::int_item(860, 4)},
       {kel::int_item(575, 6), kel::int_item(1587, 7)}, 6, 7, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<AttributeItem> list = c.list;
    std::vector<AttributeItem> continued = c.continued;
    if (!continued.empty()) {
      AttributeItem more = kel::continuation_item(continued.data(), static_cast<int32_t>(continued.size()));
      if (list[0].code == host::attr::continuation) list[0] = more;
      else list.push_back(more);
    }
    ASSERT_EQ(wobmth(cell, nullptr, 846, static_cast<int32_t>(list.size()), list.data()), 0)
        << k.log().all_text();
    ItemList read{kel::result_item(575, host::type::int32), kel::result_item(1587, host::type::int32)};
    ASSERT_EQ(kel::get_attributes(cell, read), 0);
    EXPECT_EQ(kel::item_int(read[0]), c.same_line);
    EXPECT_EQ(kel::item_int(read[1]), c.bottom_up);
    EXPECT_EQ(fields(cell).column_span, c.span);
    EXPECT_EQ(fields(cell).offered.signature, 0u);
    ASSERT_EQ(send(cell, 847), 0);
  }
}

// A cell a table's row starts is offered the pick the row made in its walk of the items, with
// the items of the codes the generic cell does not read kept apart: the printed cell finds its
// own (575 same line, 1587 bottom up) among those, the last of each counting, and walks the
// list itself where more of them were given than the row keeps (here some twenty of a code
// no one reads, before its own).
TEST_F(DrawnCell, ACellStartedByARowFindsItsOwnItemsInTheRowsPick) {
  namespace ds = kel::gendoc::doc_selector;
  ASSERT_EQ(send(d, ds::table_start), 0) << k.log().all_text();
  ASSERT_EQ(send(d, ds::colspec_start), 0);
  ASSERT_EQ(send(d, ds::colspec, {kel::int_item(0, 0), kel::string_item(0, "L")}), 0);
  ASSERT_EQ(send(d, ds::colspec_end), 0);
  ASSERT_EQ(send(d, ds::body_start), 0);
  struct Case {
    const char* what;
    std::vector<AttributeItem> list;
    int32_t same_line, bottom_up, border;
  };
  std::vector<AttributeItem> many;
  for (int i = 0; i < 20; ++i) many.push_back(kel::int_item(3999, i));
  many.push_back(kel::int_item(575, 7));
  many.push_back(kel::int_item(1059, 2));
  const Case cases[] = {
      {"its own among few others",
       {kel::string_item(153, "a"), kel::int_item(575, 1), kel::int_item(1587, 2),
        kel::int_item(1059, 3)},
       1, 2, 3},
      {"the later of two items",
       {kel::int_item(575, 1), kel::int_item(1059, 3), kel::int_item(575, 5),
        kel::int_item(1587, 4), kel::int_item(1587, 6)},
       5, 6, 3},
      {"more others than the row keeps", many, 7, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(send(d, ds::row_start), 0) << k.log().all_text();
    std::vector<AttributeItem> list = c.list;
    ASSERT_EQ(kel::send_attributes(d, ds::cell_start, static_cast<int32_t>(list.size()),
                                   list.data()),
              0)
        << k.log().all_text();
    Object* started = doc(d).current_cell;
    ASSERT_NE(started, nullptr);
    ItemList read{kel::result_item(575, host::type::int32),
                  kel::result_item(1587, host::type::int32)};
    ASSERT_EQ(kel::get_attributes(started, read), 0);
    EXPECT_EQ(kel::item_int(read[0]), c.same_line);
    EXPECT_EQ(kel::item_int(read[1]), c.bottom_up);
    EXPECT_EQ(fields(started).border_override, c.border);
    EXPECT_EQ(fields(started).offered.signature, 0u);
    ASSERT_EQ(send(d, ds::cell_end), 0);
    ASSERT_EQ(send(d, ds::row_end), 0) << k.log().all_text();
  }
  ASSERT_EQ(send(d, ds::body_end), 0);
  ASSERT_EQ(send(d, ds::table_end), 0) << k.log().all_text();
}

}  // namespace
}  // namespace printer_tests
