// GENDOC.TROW through a generic table: measuring a row from its cells aligned on the row's
// baselines, a row without cells, edges passed to the stub cells only, and cell replacement
// replayed from its undo lists. Glyphs are the fake easel's: 25 wide, 30 up, 10 down.
#include "gendoc/gentrow.h"

#include <algorithm>
#include <array>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "common/genpanel.h"
#include "kernel/core/memory.h"
#include "tests/gendoc/table_fixture.h"

namespace gendoc_tests {
namespace {

namespace rs = g::row_selector;
namespace ra = g::row_attr;

class Rows : public TableTest {
 protected:
  Rows() {
    t = table(true);
    columns(t, 3);
    keep_rows(t);
    EXPECT_EQ(send(t, ts::body_start), 0);
  }
  ~Rows() override {
    send(t, ts::table_end);
    send(t, host::selector::delete_object);
  }
  // The row's measure in a layout pass, after the columns are laid out.
  const kel::MeasureRecord& measure(Object* r) {
    EXPECT_EQ(send(t, ts::calculate_colwidths), 0);
    EXPECT_EQ(send(r, rs::measure, {kel::result_item(ra::size_record, host::type::address),
                                    kel::int_item(ra::fit_mode, 1)}),
              0);
    return *static_cast<const kel::MeasureRecord*>(kel::item_object(last[0]));
  }
  // The widths a column pass of the row gives the table's columns, from none (as a row held
  // for a later page is measured again).
  std::vector<int32_t> column_pass(Object* r) {
    std::vector<int32_t> widths;
    for (g::ColumnLayout* c = table_fields(t).columns.first_column; c; c = c->next_in_table)
      c->natural_width = c->minimum_width = 0;
    EXPECT_EQ(send(r, rs::measure, {kel::result_item(ra::size_record, host::type::address),
                                    kel::int_item(ra::column_pass, 1),
                                    kel::int_item(ra::fit_mode, -3)}),
              0);
    for (g::ColumnLayout* c = table_fields(t).columns.first_column; c; c = c->next_in_table)
      widths.push_back(c->natural_width);
    return widths;
  }
  std::vector<Object*> cells_of(Object* r) {
    const kel::ObjectList& cells = row_fields(r).cells;
    return {reinterpret_cast<Object**>(cells.items),
            reinterpret_cast<Object**>(cells.items) + cells.count};
  }
  // The table's columns laid out, the first two in the panel and the others outside, as
  // set_panel marks them.
  void first_two_in_the_panel(Object* table) {
    ASSERT_EQ(send(table, ts::calculate_colwidths), 0);
    int32_t index = 0;
    for (g::ColumnLayout* col = table_fields(table).columns.first_column; col;
         col = col->next_in_table, ++index)
      col->excluded = index < 2 ? 0 : 1;
    ++context->columns_written;
  }
  Object* t = nullptr;
};

TEST_F(Rows, RowWithNoCellsHasHeight0) {
  Object* r = row(t);
  EXPECT_EQ(send(t, ts::row_end), 0);
  const kel::MeasureRecord& size = measure(r);
  EXPECT_EQ(&size, &row_fields(r).size);
  EXPECT_EQ(size.ascent + size.descent, 0);
  EXPECT_EQ(size.width, 0);
}

// Cells of one, two and three lines ("/" splits them); the tallest is 30 + 2 x (10 + 10 +
// 30) + 10 = 140 high, its last baseline 130 from the top.
TEST_F(Rows, CellsAlignOnTheRowsBaselines) {
  struct Case {
    char letter;
    int32_t above;  // every cell's height above once positioned
  };
  // Bottom-justified cells put their last lines on one baseline, top-justified cells their
  // first lines: each is the cell's height above once the row has positioned it.
  constexpr Case cases[] = {{'B', 130}, {'T', 30}};
  for (const Case& c : cases) {
    AttributeItem slots[st::slot_items]{};
    slots[51] = kel::char_item(274, c.letter);
    Object* r = row(t);
    for (const char* text : {"x", "a/b", "p/q/r"})
      cell(t, text,
           {kel::list_item(ta::resolved_slots, slots, st::slot_items), kel::int_item(396, '/')});
    EXPECT_EQ(send(t, ts::row_end), 0);
    const kel::MeasureRecord& size = measure(r);
    EXPECT_EQ(size.ascent + size.descent, 140) << c.letter;
    EXPECT_EQ(size.width, 3 * advance) << c.letter;
    for (Object* cell : cells_of(r)) {
      const g::CellFields& f = cell_fields(cell);
      EXPECT_EQ(f.size.height_above, c.above) << c.letter;
      EXPECT_EQ(f.size.height_above + f.size.height_below, 140) << c.letter;
      EXPECT_EQ(f.positioned, 1);
    }
  }
}

// A row measured again (as a row held for a later page is, once a batch) answers as it did,
// and a cell's text grown in between is measured afresh: a bottom-justified row of 1, 2 and 3
// lines is 140 high; with the first cell grown to 4 lines, 190.
TEST_F(Rows, MeasuredAgainTheRowFollowsItsCells) {
  AttributeItem slots[st::slot_items]{};
  slots[51] = kel::char_item(274, 'B');
  Object* r = row(t);
  for (const char* text : {"x", "a/b", "p/q/r"})
    cell(t, text, {kel::list_item(ta::resolved_slots, slots, st::slot_items), kel::int_item(396, '/')});
  EXPECT_EQ(send(t, ts::row_end), 0);
  const auto again = [&](int32_t fit_mode) {
    EXPECT_EQ(send(r, rs::measure, {kel::result_item(ra::size_record, host::type::address),
                                    kel::int_item(ra::fit_mode, fit_mode)}),
              0);
    const auto& size = *static_cast<const kel::MeasureRecord*>(kel::item_object(last[0]));
    std::vector<int32_t> aboves;
    for (Object* cell : cells_of(r)) aboves.push_back(cell_fields(cell).size.height_above);
    return std::pair{size.ascent + size.descent, aboves};
  };
  EXPECT_EQ(measure(r).ascent + measure(r).descent, 140);
  const std::pair first{140, std::vector<int32_t>{130, 130, 130}};
  for (const int32_t fit_mode : {-2, -2, -1, -3}) EXPECT_EQ(again(fit_mode), first) << fit_mode;
  const Object* grown = cells_of(r)[0];
  EXPECT_EQ(send(const_cast<Object*>(grown), g::cell_selector::put_string,
                 {kel::string_item(0, "/y/z/w"), kel::int_item(396, '/')}),
            0);
  const std::pair taller{190, std::vector<int32_t>{180, 180, 180}};
  EXPECT_EQ(again(-2), taller);
  EXPECT_EQ(again(-2), taller);
}

// A row's measure and its cells' heights and widths.
struct Measured {
  int32_t height, width;
  std::vector<std::array<int32_t, 3>> cells;  // above, below, width
  bool operator==(const Measured&) const = default;
  friend std::ostream& operator<<(std::ostream& out, const Measured& m) {
    out << m.height << " high, " << m.width << " wide:";
    for (const auto& c : m.cells) out << " (" << c[0] << ", " << c[1] << ", " << c[2] << ")";
    return out;
  }
};

// A row measured again in the layout with nothing changed answers as it did; whatever its
// measure reads that changed in between (a text rewritten in place, a slot of a shared slot
// array, the print context, a column's width) is measured afresh: the row then measures as a
// row made after the change and measured as often does, and differs from what it was.
TEST_F(Rows, MeasuredAgainInTheLayoutTheRowFollowsWhatChangedSince) {
  const auto again = [&](Object* r) {
    EXPECT_EQ(send(r, rs::measure, {kel::result_item(ra::size_record, host::type::address),
                                    kel::int_item(ra::fit_mode, -2)}),
              0);
    const auto& size = *static_cast<const kel::MeasureRecord*>(kel::item_object(last[0]));
    Measured m{size.ascent + size.descent, size.width, {}};
    for (Object* cell : cells_of(r)) {
      const g::CellFields& f = cell_fields(cell);
      m.cells.push_back({f.size.height_above, f.size.height_below, f.size.width});
    }
    return m;
  };
  struct Case {
    const char* name;
    const char* first_text;  // of the first cell, before the change
    const char* made_text;   // of the row made after it
    int32_t first_width;     // the first column's
    bool changes;
    std::function<void(Object* first_cell, AttributeItem* slots)> change;
  };
  const Case cases[] = {
      {"nothing", "abc", "abc", 200, false, [](Object*, AttributeItem*) {}},
      {"text rewritten in place", "abc", "a c", 60, true,
       [](Object* c, AttributeItem*) { cell_fields(c).text.data[1] = ' '; }},
      {"vertical slot of the shared slots", "abc", "abc", 200, true,
       [](Object*, AttributeItem* slots) { slots[51] = kel::char_item(274, 'T'); }},
      {"padding slot of the shared slots", "abc", "abc", 200, true,
       [](Object*, AttributeItem* slots) { slots[kel::slot::cell_padding] = kel::int_item(0, 7); }},
      {"print context's size percentage", "abc", "abc", 200, true,
       [this](Object*, AttributeItem*) { context->size_percentage = 20; }},
      {"column narrowed", "a c", "a c", 200, true,
       [this](Object*, AttributeItem*) {
         table_fields(t).columns.first_column->total_width = 60;
       }},
  };
  EXPECT_EQ(send(t, ts::calculate_colwidths), 0);
  for (const Case& c : cases) {
    context->size_percentage = 0;
    g::ColumnLayout* column = table_fields(t).columns.first_column;
    for (const int32_t width : {c.first_width, 60, 60}) {
      column->total_width = width;
      column = column->next_in_table;
    }
    AttributeItem slots[st::slot_items]{};
    slots[51] = kel::char_item(274, 'B');
    // Plain texts, wrapped by their columns: lines a row keeps for its cells.
    const auto make_row = [&](const char* first) {
      Object* r = row(t);
      for (const char* text : {first, "a b", "p q r"})
        cell(t, text, {kel::list_item(ta::resolved_slots, slots, st::slot_items)});
      EXPECT_EQ(send(t, ts::row_end), 0);
      return r;
    };
    Object* held = make_row(c.first_text);
    again(held);
    const Measured before = again(held);
    EXPECT_EQ(again(held), before) << c.name;
    c.change(cells_of(held)[0], slots);
    Object* made = make_row(c.made_text);
    again(made);
    again(made);
    const Measured expected = again(made);
    const Measured after = again(held);
    EXPECT_EQ(after, expected) << c.name;
    EXPECT_EQ(after == before, !c.changes) << c.name;
  }
}

// The same for a row measured again as a column pass (as a row held for a later page is):
// the widths it gives its columns follow a shared slot and the print context changed since,
// as those a row measured afresh gives. A flyover text widens a cell by the mark; one given
// without a length (ended by its NUL) counts by its bytes as they stand, so that emptied in
// place it no longer does.
TEST_F(Rows, MeasuredAgainAsAColumnPassTheRowWidensItsColumnsAsChanged) {
  char tip[] = "tip";
  struct Case {
    const char* name;
    bool changes;
    std::function<void(AttributeItem* slots)> change;
    const char* flyover = nullptr;  // the shared slots' flyover text from the start (length -1)
  };
  const Case cases[] = {
      {"nothing", false, [](AttributeItem*) {}},
      {"cell width slot of the shared slots", true,
       [](AttributeItem* slots) { slots[25] = kel::int_item(0, 300); }},
      {"flyover slot of the shared slots", true,
       [](AttributeItem* slots) { slots[15] = kel::string_item(0, "more"); }},
      {"flyover text without a length given", true,
       [](AttributeItem* slots) { slots[15] = kel::string_item(0, "more", -1); }},
      {"flyover text without a length emptied in place", true,
       [&tip](AttributeItem*) { tip[0] = '\0'; }, tip},
      {"flyover text without a length rewritten in place", false,
       [&tip](AttributeItem*) { tip[0] = 'T'; }, tip},
      {"print context's size percentage", true,
       [this](AttributeItem*) { context->size_percentage = 20; }},
  };
  context->flyover_mark_width = 10;
  for (const Case& c : cases) {
    context->size_percentage = 0;
    tip[0] = 't';
    AttributeItem slots[st::slot_items]{};
    if (c.flyover) slots[15] = kel::string_item(0, c.flyover, -1);
    const auto make_row = [&] {
      Object* r = row(t);
      for (const char* text : {"abc", "a b", "p q r"})
        cell(t, text, {kel::list_item(ta::resolved_slots, slots, st::slot_items)});
      EXPECT_EQ(send(t, ts::row_end), 0);
      return r;
    };
    // Both rows first: a row made after another changes that one's edges.
    Object* held = make_row();
    Object* made = make_row();
    column_pass(held);
    const std::vector<int32_t> before = column_pass(held);
    EXPECT_EQ(column_pass(held), before) << c.name;
    c.change(slots);
    column_pass(made);
    column_pass(made);
    const std::vector<int32_t> expected = column_pass(made);
    const std::vector<int32_t> after = column_pass(held);
    EXPECT_EQ(after, expected) << c.name;
    EXPECT_EQ(after == before, !c.changes) << c.name;
  }
}

// A hidden row's measure measures none of its cells: measured again, it widens no column,
// however its cells widened them when it was shown.
// A table of six columns cut into three panels (columns 0-1, 2-3, 4-5), its row measured in
// one panel after another: the row sends its measure to the cells standing in the panel only
// (a cell spanning columns 1 and 2 stands in the first two), and is as high as those cells;
// a cell outside the panel is left as its own measure and position leave it there: no width,
// placed on the row's first baseline, below it the rest of the row. One line is 40 high, two
// 90, three 140.
TEST_F(Rows, ARowMeasuredInAPanelSendsItsMeasureToThatPanelsCellsOnly) {
  Object* wide = table(true);
  columns(wide, 6);
  keep_rows(wide);
  ASSERT_EQ(send(wide, ts::body_start), 0);
  AttributeItem slots[st::slot_items]{};
  const auto lines = [&](const char* text, int32_t span) {
    return cell(wide, text, {kel::list_item(ta::resolved_slots, slots, st::slot_items),
                             kel::int_item(396, '/'), kel::int_item(ta::column_span, span)});
  };
  Object* r = row(wide);
  lines("a/b", 1);
  lines("s", 2);
  lines("p/q/r", 1);
  lines("y", 1);
  lines("z", 1);
  ASSERT_EQ(send(wide, ts::row_end), 0);
  ASSERT_EQ(send(wide, ts::calculate_colwidths), 0);
  const std::vector<Object*> cells = cells_of(r);
  ASSERT_EQ(cells.size(), 5u);
  struct Case {
    int32_t panel;
    std::vector<size_t> standing;  // the cells in the panel
    int32_t height;
  };
  const Case cases[] = {{0, {0, 1}, 90}, {1, {1, 2}, 140}, {2, {3, 4}, 40}, {0, {0, 1}, 90}};
  g::ColumnTable& table = table_fields(wide).columns;
  int32_t index = 0;
  for (g::ColumnLayout* col = table.all_columns; col; col = col->next_in_table, ++index)
    col->panel = index / 2;
  table.panel_count = 3;
  // Measured twice in each panel: the second finds nothing changed since the first.
  for (const Case& c : cases) {
    ASSERT_EQ(set_panel(context.get(), &table, nullptr, c.panel, 0, nullptr), 0);
    for (int again = 0; again < 2; ++again) {
      const uint32_t before = row_fields(r).measures_sent;
      ASSERT_EQ(send(r, rs::measure, {kel::result_item(ra::size_record, host::type::address),
                                      kel::int_item(ra::fit_mode, -1)}),
                0);
      EXPECT_EQ(row_fields(r).measures_sent - before, c.standing.size()) << "panel " << c.panel;
      const auto& size = *static_cast<const kel::MeasureRecord*>(kel::item_object(last[0]));
      EXPECT_EQ(size.ascent + size.descent, c.height) << "panel " << c.panel;
      for (size_t i = 0; i < cells.size(); ++i) {
        const g::CellFields& f = cell_fields(cells[i]);
        const bool standing =
            std::find(c.standing.begin(), c.standing.end(), i) != c.standing.end();
        EXPECT_EQ(f.size.width > 0, standing) << "panel " << c.panel << ", cell " << i;
        EXPECT_EQ(f.positioned, 1) << "panel " << c.panel << ", cell " << i;
        EXPECT_EQ(f.size.height_above + f.size.height_below, c.height)
            << "panel " << c.panel << ", cell " << i;
        if (!standing) {
          EXPECT_EQ(f.size.height_above, 30) << "panel " << c.panel << ", cell " << i;
        }
      }
    }
  }
  send(wide, ts::table_end);
  send(wide, host::selector::delete_object);
}

// A row measured again in a panel leaves out the set_rules of its cells outside the panel
// where nothing that set_rules reads changed since it last sent it: whatever did change (the
// edges the row passes down, the table's rules, a column's edge marks, the padding, the page
// width, a cell's border) leaves each cell as its own set_rules, sent afresh, leaves it.
TEST_F(Rows, ARowMeasuredAgainInAPanelFollowsWhatChangedOutsideIt) {
  // Of each cell: rules, edges, wrap width, left decoration.
  using Rules = std::vector<std::array<int32_t, 4>>;
  constexpr uint32_t changed_mark = 0x10000;
  const auto rules_of = [&](Object* r) {
    Rules seen;
    for (Object* cell : cells_of(r)) {
      const g::CellFields& f = cell_fields(cell);
      seen.push_back({static_cast<int32_t>(f.size.rules),
                      static_cast<int32_t>(f.edge_bits & ~changed_mark), f.size.wrap_width,
                      f.left_decoration});
    }
    return seen;
  };
  const auto measure_in_first_panel = [&](Object* r) {
    EXPECT_EQ(send(r, rs::measure, {kel::result_item(ra::size_record, host::type::address),
                                    kel::int_item(ra::fit_mode, -1)}),
              0);
    return rules_of(r);
  };
  // What each cell's own set_rules gives, sent as the row sends it.
  const auto sent_afresh = [&](Object* r) {
    for (Object* cell : cells_of(r))
      EXPECT_EQ(send(cell, g::cell_selector::set_rules,
                     {kel::int_item(ra::rules_value, 0), kel::int_item(ra::row_set, 1),
                      kel::int_item(ra::column_pass, 0)}),
                0);
    return rules_of(r);
  };
  struct Case {
    const char* name;
    bool changes;
    // Given the table, the shared slots and the row.
    std::function<void(Object* table, AttributeItem* slots, Object* row)> change;
  };
  const Case cases[] = {
      {"nothing", false, [](Object*, AttributeItem*, Object*) {}},
      {"edges passed down by the row", true,
       [this](Object*, AttributeItem*, Object* r) {
         EXPECT_EQ(send(r, rs::set_edges, {kel::int_item(0, 0x8)}), 0);
       }},
      {"table's rules slot", true,
       [](Object*, AttributeItem* slots, Object*) {
         slots[kel::slot::rules] = kel::int_item(0, 0);
       }},
      {"last column's left edge mark", true,
       [this](Object* table, AttributeItem*, Object*) {
         g::ColumnLayout* c = table_fields(table).columns.first_column;
         while (c->next_in_table) c = c->next_in_table;
         c->flags |= kel::gendoc::column_flag::first;
         ++context->columns_written;  // as a writer of the marks does
       }},
      // The columns' marks are shared by the table's rows: one row's cell writes them for all.
      {"last column's left edge mark by another row's cell", true,
       [this](Object* table, AttributeItem*, Object*) {
         EXPECT_NE(row(table), nullptr);
         Object* last_cell = nullptr;
         for (const char* text : {"g", "h", "i", "j", "k", "l"}) last_cell = cell(table, text);
         EXPECT_EQ(send(table, ts::row_end), 0);
         EXPECT_EQ(send(last_cell, g::cell_selector::set_edges, {kel::int_item(0, 0x1)}), 0);
       }},
      {"padding slot", true,
       [](Object*, AttributeItem* slots, Object*) {
         slots[kel::slot::cell_padding] = kel::int_item(0, 7);
       }},
      {"print context's page width", true,
       [this](Object*, AttributeItem*, Object*) { context->page_width_drawing = 1500; }},
      {"border of the last cell", true,
       [this](Object*, AttributeItem*, Object* r) {
         g::CellFields& f = cell_fields(cells_of(r).back());
         f.border_override = 9;
         g::mark_cell_watched(f);  // as the set of its maker would
       }},
      // The row's own measure sends its set_rules afresh, as the rules it was sent elsewhere
      // (the cell's record made again) are not the row's.
      {"the last cell's set_rules sent with other rules", false,
       [this](Object*, AttributeItem*, Object* r) {
         EXPECT_EQ(send(cells_of(r).back(), g::cell_selector::set_rules,
                        {kel::int_item(ra::rules_value, 0xA), kel::int_item(ra::row_set, 1),
                         kel::int_item(ra::column_pass, 0)}),
                   0);
       }},
      {"slots of the last cell set anew", true,
       [this](Object*, AttributeItem* slots, Object* r) {
         static AttributeItem own[st::slot_items];
         std::copy(slots, slots + st::slot_items, own);
         own[kel::slot::rules] = kel::int_item(0, 0);
         own[kel::slot::cell_padding] = kel::int_item(0, 5);
         kel::ItemList items{kel::address_item(g::cell_attr::resolved_slots, own)};
         EXPECT_EQ(kel::set_attributes(cells_of(r).back(), items), 0);
       }},
  };
  for (const Case& c : cases) {
    context->page_width_drawing = 2000;
    Object* wide = table(true);
    columns(wide, 6);
    keep_rows(wide);
    ASSERT_EQ(send(wide, ts::body_start), 0);
    AttributeItem slots[st::slot_items]{};
    slots[kel::slot::rules] = kel::int_item(0, 0xF);  // rules on every side
    Object* r = row(wide);
    for (const char* text : {"a", "b", "c", "d", "e", "f"})
      cell(wide, text, {kel::list_item(ta::resolved_slots, slots, st::slot_items)});
    ASSERT_EQ(send(wide, ts::row_end), 0);
    first_two_in_the_panel(wide);
    measure_in_first_panel(r);
    const Rules before = measure_in_first_panel(r);
    EXPECT_EQ(measure_in_first_panel(r), before) << c.name;
    c.change(wide, slots, r);
    const Rules after = measure_in_first_panel(r);
    EXPECT_EQ(after, sent_afresh(r)) << c.name;
    EXPECT_EQ(after == before, !c.changes) << c.name;
    send(wide, ts::table_end);
    send(wide, host::selector::delete_object);
  }
}

// A row measured again in a panel takes its cells outside the panel as its last measure
// cleared and placed them, and takes the sum of their baselines again while they are the same
// cells as they were: whatever changed of them since (their baselines or vertical
// justification, as their own measure in their panel writes them; the row's repeat mark, which
// they take; which cells stand outside) leaves the row and every cell as a row measured there
// for the first time after the change leaves them.
TEST_F(Rows, ARowMeasuredAgainInAPanelTakesWhatChangedOfItsCellsOutsideIt) {
  // The row's table's column of that index.
  const auto column_of = [](Object* r, int32_t index) -> g::ColumnLayout& {
    g::ColumnLayout* col = table_fields(row_fields(r).table).columns.first_column;
    while (index-- > 0) col = col->next_in_table;
    return *col;
  };
  struct Case {
    const char* name;
    std::function<void(Object* row)> change;
  };
  // The last cell, outside the panel, written as a writer of the cell writes it.
  const auto outside_cell = [this](Object* r) -> g::CellFields& {
    g::CellFields& f = cell_fields(cells_of(r).back());
    g::mark_cell_written(f);
    return f;
  };
  const Case cases[] = {
      {"nothing", [](Object*) {}},
      {"baselines of a cell outside the panel",
       [&](Object* r) {
         g::CellFields& f = outside_cell(r);
         f.size.first_baseline = 70;
         f.size.last_baseline = -50;
       }},
      {"vertical justification of a cell outside the panel",
       [&](Object* r) {
         g::CellFields& f = outside_cell(r);
         f.size.first_baseline = 30;
         f.size.last_baseline = -40;
         f.size.vertical_just = 'B';
       }},
      {"the row's repeat mark", [](Object* r) { row_fields(r).repeat = 1; }},
      // The panel's marks moved: the cells outside it are no longer those last summed up.
      {"a cell of the panel left out of it",
       [&](Object* r) {
         column_of(r, 1).excluded = 1;
         ++context->columns_written;
       }},
      {"a cell outside the panel brought into it",
       [&](Object* r) {
         column_of(r, 3).excluded = 0;
         ++context->columns_written;
       }},
      // The last: the others keep their places in the row.
      {"a cell outside the panel gone from the row",
       [this](Object* r) {
         kel::ObjectList& cells = row_fields(r).cells;
         auto* gone = static_cast<Object*>(cells.items[--cells.count]);
         g::mark_cell_watched(cell_fields(gone));
         EXPECT_EQ(send(gone, host::selector::release), 0);
       }},
  };
  // Of the row: its size; of each cell: its size, placing and marks.
  using Seen = std::vector<std::vector<int32_t>>;
  const auto seen_of = [&](Object* r) {
    const g::RowFields& rf = row_fields(r);
    Seen seen{{rf.size.width, rf.size.ascent, rf.size.descent, rf.size.top,
               rf.size.baseline_offset}};
    for (Object* each : cells_of(r)) {
      if (!each) {
        seen.emplace_back();
        continue;
      }
      const g::CellFields& f = cell_fields(each);
      seen.push_back({f.size.width, f.size.height_above, f.size.height_below, f.size.y_offset,
                      f.size.first_baseline, f.size.last_baseline, f.positioned, f.repeat,
                      f.row_set});
    }
    return seen;
  };
  const auto measure_in_first_panel = [&](Object* r) {
    EXPECT_EQ(send(r, rs::measure, {kel::result_item(ra::size_record, host::type::address),
                                    kel::int_item(ra::fit_mode, -1)}),
              0);
  };
  // A table of six columns in three panels of two, its row measured in each panel and then
  // again in the first some times before the change and once after.
  const auto measured = [&](const Case& c, int32_t before) {
    Object* wide = table(true);
    columns(wide, 6);
    keep_rows(wide);
    EXPECT_EQ(send(wide, ts::body_start), 0);
    AttributeItem slots[st::slot_items]{};
    Object* r = row(wide);
    for (const char* text : {"a/b", "c/d/e/f", "d", "e/f/g", "h", "e/f/g/h/i"})
      cell(wide, text, {kel::list_item(ta::resolved_slots, slots, st::slot_items),
                        kel::int_item(396, '/')});
    EXPECT_EQ(send(wide, ts::row_end), 0);
    EXPECT_EQ(send(wide, ts::calculate_colwidths), 0);
    // Every cell measured in its own panel first, the first panel's before the others.
    bool first = true;
    for (int32_t panel : {0, 1, 2, 0}) {
      int32_t index = 0;
      for (g::ColumnLayout* col = table_fields(wide).columns.first_column; col;
           col = col->next_in_table, ++index)
        col->excluded = index / 2 == panel ? 0 : 1;
      ++context->columns_written;
      if (panel != 0 || first) measure_in_first_panel(r);
      first = false;
    }
    for (int32_t i = 0; i < before; ++i) measure_in_first_panel(r);
    c.change(r);
    measure_in_first_panel(r);
    const Seen seen = seen_of(r);
    send(wide, ts::table_end);
    send(wide, host::selector::delete_object);
    return seen;
  };
  for (const Case& c : cases) {
    const Seen first = measured(c, 0);
    EXPECT_EQ(measured(c, 3), first) << c.name;
  }
}

// A row turned to the next panel by set_panel alone asks only the cells of the panel it left
// and of the one it enters, and takes what the others give it outside their panels as kept
// for each panel: at each step it stands as a row that asks every cell (which a column mark
// written after set_panel makes it do), through the panels and a new layout of them.
TEST_F(Rows, ARowTurnedToTheNextPanelStandsAsOneThatAsksEveryCell) {
  using Seen = std::vector<std::vector<int32_t>>;
  const auto seen_of = [&](Object* r) {
    const g::RowFields& rf = row_fields(r);
    Seen seen{{rf.size.width, rf.size.ascent, rf.size.descent, rf.size.top,
               rf.size.baseline_offset, static_cast<int32_t>(rf.edge_bits)}};
    for (Object* each : cells_of(r)) {
      const g::CellFields& f = cell_fields(each);
      seen.push_back({f.size.width, f.size.height_above, f.size.height_below, f.size.y_offset,
                      f.size.first_baseline, f.size.last_baseline, f.positioned,
                      static_cast<int32_t>(f.size.rules)});
    }
    return seen;
  };
  // Eight columns in panels of `per` columns; each step a panel chosen and the row measured
  // twice in it, then where one is given a cell of the panel left with another last baseline
  // (as its measure there could have left it: the cells of a panel give the row what they
  // were last measured to once they stand outside it again). With walk set, a column mark is
  // written after each set_panel.
  // A column of another panel may be marked as the table's left edge besides (as a cell's
  // edges mark it), which the cell there takes into its rules; or the cell of a column
  // replaced (modify_row), which puts the new one last among the row's cells.
  struct Step {
    int32_t panel;
    int32_t per;
    int32_t cell = -1;
    int32_t last_baseline = 0;
    int32_t marked = -1;
    int32_t replaced = -1;
  };
  const std::vector<Step> steps = {{0, 2},          {1, 2},           {2, 2},
                                   {3, 2},          {0, 2},           {1, 2, 2, -200},
                                   {3, 2, -1, 0, -1, 0}, {2, 2},      {0, 2, 1, -150},
                                   {1, 2, -1, 0, 6}, {2, 2},          {0, 3},
                                   {1, 3, 4, -20},  {2, 3, -1, 0, 3}, {0, 3},
                                   {2, 2},          {3, 2}};
  const auto run = [&](bool walk) {
    std::vector<Seen> seen;
    Object* wide = table(true);
    columns(wide, 8);
    keep_rows(wide);
    EXPECT_EQ(send(wide, ts::body_start), 0);
    AttributeItem slots[st::slot_items]{};
    Object* r = row(wide);
    for (const char* text : {"a", "b/c", "d/e/f/g", "h", "i/j", "k/l/m", "n", "o/p/q/r/s"})
      cell(wide, text, {kel::list_item(ta::resolved_slots, slots, st::slot_items),
                        kel::int_item(396, '/')});
    EXPECT_EQ(send(wide, ts::row_end), 0);
    EXPECT_EQ(send(wide, ts::calculate_colwidths), 0);
    g::ColumnTable& table = table_fields(wide).columns;
    int32_t per = 0;
    for (const Step& s : steps) {
      if (s.per != per) {
        // The panels laid out anew, as the table's layout numbers them.
        per = s.per;
        int32_t index = 0;
        for (g::ColumnLayout* col = table.all_columns; col; col = col->next_in_table, ++index)
          col->panel = index / per;
        table.panel_count = (8 + per - 1) / per;
        ++table.panels_numbered;
      }
      EXPECT_EQ(set_panel(context.get(), &table, nullptr, s.panel, 0, nullptr), 0);
      if (walk) ++context->columns_written;
      for (int again = 0; again < 2; ++again) {
        EXPECT_EQ(send(r, rs::measure, {kel::result_item(ra::size_record, host::type::address),
                                        kel::int_item(ra::fit_mode, -1)}),
                  0);
        seen.push_back(seen_of(r));
      }
      if (s.cell >= 0)
        cell_fields(cells_of(r)[static_cast<size_t>(s.cell)]).size.last_baseline = s.last_baseline;
      if (s.marked >= 0) {
        g::ColumnLayout* col = table.all_columns;
        for (int32_t i = 0; i < s.marked; ++i) col = col->next_in_table;
        col->flags |= g::column_flag::first;
        ++context->columns_written;
      }
      if (s.replaced >= 0) {
        g::ColumnLayout* col = table.all_columns;
        for (int32_t i = 0; i < s.replaced; ++i) col = col->next_in_table;
        Object* replacement =
            make("gendoc", "tcell", {kel::address_item(host::attr::print_context, context.get())});
        EXPECT_EQ(send(replacement, host::selector::cell_start,
                       {kel::result_item(host::attr::created_object, host::type::object),
                        kel::address_item(ra::first_column, col), kel::int_item(ra::span, 1)}),
                  0);
        EXPECT_EQ(send(r, rs::modify_row, {kel::object_item(ra::new_cell, replacement),
                                           kel::int_item(ra::no_record, 1)}),
                  0);
        EXPECT_EQ(send(replacement, host::selector::release), 0);
      }
    }
    send(wide, ts::table_end);
    send(wide, host::selector::delete_object);
    return seen;
  };
  const std::vector<Seen> walked = run(true);
  const std::vector<Seen> turned = run(false);
  ASSERT_EQ(turned.size(), walked.size());
  for (size_t i = 0; i < walked.size(); ++i)
    EXPECT_EQ(turned[i], walked[i]) << "panel " << steps[i / 2].panel << " of step " << i / 2;
}

// A repeated row (a heading row drawn again in each panel) has each of its cells' sizes
// cleared at the end of the printer's pass in each panel, after some measures in it. Turned to
// the next panel, it stands at each measure as a row that asks every cell, its cells outside
// the panel placed and marked repeated again where anything cleared them since (an end of a
// pass of all of them, or of one only) and as they stand where nothing did; and the cells
// outside both the panel it left and the one it enters are not measured again (their clear
// moved no word the row watches). So too where one of its cells is watched by another row
// (whose count of clears the end of its pass moves).
TEST_F(Rows, ARepeatedRowClearedAtEachPassEndTurnsAsOneThatAsksEveryCell) {
  using Seen = std::vector<std::vector<int32_t>>;
  const auto seen_of = [&](Object* r) {
    const g::RowFields& rf = row_fields(r);
    Seen seen{{rf.size.width, rf.size.ascent, rf.size.descent, rf.size.top,
               rf.size.baseline_offset}};
    for (Object* each : cells_of(r)) {
      const g::CellFields& f = cell_fields(each);
      seen.push_back({f.size.width, f.size.minimum_width, f.size.height_above,
                      f.size.height_below, f.size.y_offset, f.size.first_baseline,
                      f.size.last_baseline, f.positioned, f.repeat});
    }
    return seen;
  };
  constexpr int32_t per = 2;
  // Each panel in turn, with what is done in it: m a measure, c the end of a pass of the
  // row's last cell alone (where it stands outside the panel), C the end of a pass of all.
  struct Visit {
    int32_t panel;
    const char* plan;
  };
  const Visit visits[] = {{0, "mC"},  {1, "mmC"}, {2, "mcmC"},  {3, "mmmC"},
                          {0, "mcm"}, {2, "mCm"}, {1, "mmcmC"}, {3, "mC"}};
  // Of each measure and each end of a pass: what the row and cells show; and the measures of
  // the cells outside both panels of a turn. With walk, a column mark is written after each
  // set_panel; with foreign, the row's sixth cell is watched by another row throughout.
  const auto run = [&](bool walk, bool foreign, uint32_t* measured_aside) {
    std::vector<Seen> seen;
    Object* wide = table(true);
    columns(wide, 8);
    keep_rows(wide);
    EXPECT_EQ(send(wide, ts::body_start), 0);
    AttributeItem slots[st::slot_items]{};
    Object* r = row(wide);
    // Panels of two and of three lines: a turn between two of the same finds the row's
    // height where it was.
    for (const char* text : {"a", "b/c", "d/e", "f", "g/h/i", "j", "k", "l/m/n"})
      cell(wide, text, {kel::list_item(ta::resolved_slots, slots, st::slot_items),
                        kel::int_item(396, '/')});
    EXPECT_EQ(send(wide, ts::row_end), 0);
    EXPECT_EQ(send(wide, ts::calculate_colwidths), 0);
    row_fields(r).repeat = 1;
    g::CellWatch other;
    if (foreign) cell_fields(cells_of(r)[5]).watch = &other;
    g::ColumnTable& table = table_fields(wide).columns;
    int32_t index = 0;
    for (g::ColumnLayout* col = table.all_columns; col; col = col->next_in_table, ++index)
      col->panel = index / per;
    table.panel_count = 8 / per;
    ++table.panels_numbered;
    int32_t left = -1;
    for (const Visit& v : visits) {
      EXPECT_EQ(set_panel(context.get(), &table, nullptr, v.panel, 0, nullptr), 0);
      if (walk) ++context->columns_written;
      // The cells of neither panel, and their measures so far.
      std::vector<uint32_t> before;
      const std::vector<Object*> cells = cells_of(r);
      const auto aside = [&](size_t i) {
        const int32_t p = static_cast<int32_t>(i) / per;
        return left >= 0 && p != left && p != v.panel;
      };
      for (size_t i = 0; i < cells.size(); ++i)
        before.push_back(cell_fields(cells[i]).measures);
      for (const char* step = v.plan; *step; ++step) {
        if (*step == 'm') {
          EXPECT_EQ(send(r, rs::measure, {kel::result_item(ra::size_record, host::type::address),
                                          kel::int_item(ra::fit_mode, -1)}),
                    0);
          seen.push_back(seen_of(r));
          continue;
        }
        // The end of the printer's pass; with walk, each cell written besides, as any writer
        // of a cell writes it (the row then asks every cell).
        for (size_t i = *step == 'c' ? cells.size() - 1 : 0; i < cells.size(); ++i) {
          g::CellFields& f = cell_fields(cells[i]);
          if (!f.repeat) continue;
          if (walk) g::mark_cell_written(f);
          g::clear_repeated_size(f);
        }
        seen.push_back(seen_of(r));
      }
      for (size_t i = 0; i < cells.size(); ++i)
        if (aside(i)) *measured_aside += cell_fields(cells[i]).measures - before[i];
      left = v.panel;
    }
    if (foreign) cell_fields(cells_of(r)[5]).watch = nullptr;
    send(wide, ts::table_end);
    send(wide, host::selector::delete_object);
    return seen;
  };
  for (const bool foreign : {false, true}) {
    uint32_t walked_aside = 0;
    uint32_t turned_aside = 0;
    const std::vector<Seen> walked = run(true, foreign, &walked_aside);
    const std::vector<Seen> turned = run(false, foreign, &turned_aside);
    ASSERT_EQ(turned.size(), walked.size());
    size_t at = 0;
    for (const Visit& v : visits)
      for (const char* step = v.plan; *step && at < walked.size(); ++step, ++at)
        EXPECT_EQ(turned[at], walked[at]) << (foreign ? "foreign, " : "") << "panel " << v.panel
                                          << ", " << (step - v.plan + 1) << " of " << v.plan;
    EXPECT_GT(walked_aside, 0u);
    if (!foreign) {
      EXPECT_EQ(turned_aside, 0u);
    }
  }
}

TEST_F(Rows, AHiddenRowMeasuredAgainWidensNoColumn) {
  Object* r = row(t);
  for (const char* text : {"abc", "a b", "p q r"}) cell(t, text);
  EXPECT_EQ(send(t, ts::row_end), 0);
  column_pass(r);
  column_pass(r);
  EXPECT_EQ(column_pass(r), (std::vector<int32_t>{3 * advance, 3 * advance, 5 * advance}));
  constexpr uint32_t hidden = 0x10000000;
  EXPECT_EQ(send(r, rs::set_edges, {kel::int_item(0, hidden)}), 0);
  const std::vector<int32_t> none{0, 0, 0};
  for (int pass = 0; pass < 3; ++pass) EXPECT_EQ(column_pass(r), none) << pass;
}

TEST_F(Rows, SetEdgesWithStubsOnlyReachesTheStubCells) {
  Object* r = row(t);
  for (const char* text : {"a", "b", "c"}) cell(t, text);
  EXPECT_EQ(send(t, ts::row_end), 0);
  const std::vector<Object*> cells = cells_of(r);
  ASSERT_EQ(cells.size(), 3u);
  constexpr uint32_t bit = 0x20;
  EXPECT_EQ(send(r, rs::set_edges,
                 {kel::int_item(0, bit), kel::int_item(ra::stubs_only, 1),
                  kel::result_item(ra::within_limit, host::type::int32),
                  kel::result_item(ra::all_answered, host::type::int32)}),
            0);
  EXPECT_EQ(kel::item_int(last[2]), 0);  // three cells, one stub
  EXPECT_EQ(kel::item_int(last[3]), 1);
  EXPECT_EQ(cell_fields(cells[0]).edge_bits & bit, bit);
  EXPECT_EQ(cell_fields(cells[1]).edge_bits & bit, 0u);
  EXPECT_EQ(row_fields(r).edge_bits & bit, 0u);
  EXPECT_EQ(send(r, rs::set_edges,
                 {kel::int_item(0, bit), kel::result_item(ra::within_limit, host::type::int32)}),
            0);
  EXPECT_EQ(kel::item_int(last[1]), 1);
  for (Object* cell : cells) EXPECT_EQ(cell_fields(cell).edge_bits & bit, bit);
  EXPECT_EQ(row_fields(r).edge_bits & bit, bit);
  // Clearing takes the bit away again.
  EXPECT_EQ(send(r, rs::set_edges, {kel::int_item(0, bit), kel::int_item(ra::clear, 1)}), 0);
  for (Object* cell : cells) EXPECT_EQ(cell_fields(cell).edge_bits & bit, 0u);
}

// Edges sent again as they stand write nothing: the row's and its cells' write stamps stay,
// so what was kept of them stands; each change moves the stamp of what it changed.
TEST_F(Rows, SetEdgesMovesTheWriteStampsOnlyOfWhatItChanges) {
  Object* r = row(t);
  for (const char* text : {"a", "b", "c"}) cell(t, text);
  EXPECT_EQ(send(t, ts::row_end), 0);
  const std::vector<Object*> cells = cells_of(r);
  ASSERT_EQ(cells.size(), 3u);
  constexpr uint32_t bit = 0x20;
  struct Case {
    const char* name;
    uint32_t bits;
    bool clear;
    bool stubs_only;
    bool row_moves;
    std::vector<bool> cells_move;
  };
  const Case cases[] = {
      {"set", bit, false, false, true, {true, true, true}},
      {"set again", bit, false, false, false, {false, false, false}},
      {"cleared", bit, true, false, true, {true, true, true}},
      {"cleared again", bit, true, false, false, {false, false, false}},
      {"the stub only", bit, false, true, false, {true, false, false}},
      {"every cell, the stub's as it stands", bit, false, false, true, {false, true, true}},
      {"another bit besides", bit | 0x40, false, false, true, {true, true, true}},
  };
  for (const Case& c : cases) {
    const uint32_t row_stamp = row_fields(r).write_stamp;
    std::vector<uint32_t> stamps;
    for (Object* cell : cells) stamps.push_back(cell_fields(cell).write_stamp);
    kel::ItemList items{kel::int_item(0, static_cast<int32_t>(c.bits))};
    if (c.clear) items.add(kel::int_item(ra::clear, 1));
    if (c.stubs_only) items.add(kel::int_item(ra::stubs_only, 1));
    EXPECT_EQ(send(r, rs::set_edges, items), 0) << c.name;
    EXPECT_EQ(row_fields(r).write_stamp != row_stamp, c.row_moves) << c.name;
    EXPECT_EQ((row_fields(r).edge_bits & bit) != 0, !c.clear && !c.stubs_only) << c.name;
    for (size_t i = 0; i < cells.size(); ++i) {
      EXPECT_EQ(cell_fields(cells[i]).write_stamp != stamps[i], c.cells_move[i])
          << c.name << ", cell " << i;
      EXPECT_EQ((cell_fields(cells[i]).edge_bits & bit) != 0, !c.clear && (i == 0 || !c.stubs_only))
          << c.name << ", cell " << i;
    }
  }
}

// A row passes its set_edges to cells of the generic cell's own in place, its items read once
// for all: each kind of request leaves every cell's edges and write stamp, and the marks on
// its columns, as the same items sent to each cell itself do.
// A cell of a class with a set_edges of its own, which counts what it is sent.
int edges_sent = 0;
Status counted_edges(void*, void*, int32_t, int32_t, AttributeItem*) {
  ++edges_sent;
  return host::status::ok;
}

// A row passes its cells no edges where none is left to pass once it knows every cell is of
// GENDOC.TCELL's own set_edges (they would change nothing); a cell of another class put in
// one's place is sent each request again.
TEST_F(Rows, SetEdgesWithNothingToPassStillReachesACellOfAnotherClass) {
  using M = kernel::ObjectSystem::HostMethod;
  static constexpr M methods[] = {{g::cell_selector::set_edges, &counted_edges}};
  ASSERT_EQ(
      k.objects().define_host_class({"GTEST", "EDGE_CELL", "GENDOC.TCELL", 0, methods, {}, {}}),
      0);
  Object* r = row(t);
  for (const char* text : {"a", "b", "c"}) cell(t, text);
  ASSERT_EQ(send(t, ts::row_end), 0);
  // Measured in a panel, the row keeps what it learns; an edge passed down to every cell.
  first_two_in_the_panel(t);
  ASSERT_EQ(send(r, rs::measure, {kel::result_item(ra::size_record, host::type::address),
                                  kel::int_item(ra::fit_mode, -1)}),
            0);
  ASSERT_EQ(send(r, rs::set_edges, {kel::int_item(0, 0x40)}), 0);
  g::ColumnLayout* third = table_fields(t).columns.first_column->next_in_table->next_in_table;
  Object* other =
      make("gtest", "edge_cell", {kel::address_item(host::attr::print_context, context.get())});
  ASSERT_NE(other, nullptr);
  ASSERT_EQ(send(other, host::selector::cell_start,
                 {kel::result_item(host::attr::created_object, host::type::object),
                  kel::address_item(ra::first_column, third), kel::int_item(ra::span, 1)}),
            0);
  ASSERT_EQ(send(r, rs::modify_row,
                 {kel::object_item(ra::new_cell, other), kel::int_item(ra::no_record, 1)}),
            0);
  ASSERT_EQ(cells_of(r).back(), other);
  edges_sent = 0;
  for (int i = 1; i <= 2; ++i) {
    ASSERT_EQ(send(r, rs::set_edges, {kel::int_item(0, 0)}), 0);
    EXPECT_EQ(edges_sent, i);
  }
  EXPECT_EQ(send(other, host::selector::release), 0);
}

TEST_F(Rows, SetEdgesPassedDownLeavesTheCellsAsEachCellsOwnSetEdges) {
  Object* r = row(t);
  for (const char* text : {"a", "b", "c"}) cell(t, text);
  EXPECT_EQ(send(t, ts::row_end), 0);
  const std::vector<Object*> cells = cells_of(r);
  ASSERT_EQ(cells.size(), 3u);
  namespace ca = g::cell_attr;
  constexpr uint32_t left = 0x1, right = 0x2, top = 0x4, bottom = 0x8;
  constexpr uint32_t page_top = 0x400000, page_bottom = 0x800000;
  // Where the cells start from: the second at the top already, the third at a page's top and
  // bottom with the bottom rule.
  const uint32_t start[] = {0x20, top, page_top | page_bottom | bottom};
  struct Case {
    const char* name;
    uint32_t bits;
    std::vector<std::pair<int16_t, int32_t>> more;
  };
  const Case cases[] = {
      {"a bit set", 0x40, {}},
      {"the left and right edges, marked on the columns", left | right, {}},
      {"a page's top where the cell has its top", page_top | top, {}},
      {"a page's bottom where the cell has its bottom", page_bottom | bottom, {}},
      {"cleared", top | 0x20, {{ra::clear, 1}}},
      {"cleared where they are a page's", top | bottom, {{ra::clear, 1}, {ra::page_edge_test, 1}}},
      {"ended at once", 0x40, {{ca::end_at_once, 1}}},
  };
  struct State {
    std::vector<uint32_t> edges, stamps, columns;
    bool operator==(const State&) const = default;
  };
  std::vector<g::ColumnLayout*> columns;
  for (Object* cell : cells) columns.push_back(cell_fields(cell).first_column);
  const auto reset = [&] {
    for (size_t i = 0; i < cells.size(); ++i) {
      cell_fields(cells[i]).edge_bits = start[i];
      if (columns[i]) columns[i]->flags &= ~(g::column_flag::first | g::column_flag::last);
    }
    // The row's own edges take nothing from what it passes down.
    row_fields(r).edge_bits = page_top | page_bottom;
  };
  const auto state = [&] {
    State s;
    for (size_t i = 0; i < cells.size(); ++i) {
      s.edges.push_back(cell_fields(cells[i]).edge_bits);
      s.stamps.push_back(cell_fields(cells[i]).write_stamp);
      s.columns.push_back(columns[i] ? columns[i]->flags : 0);
    }
    return s;
  };
  for (const Case& c : cases) {
    const auto items = [&] {
      kel::ItemList list{kel::int_item(0, static_cast<int32_t>(c.bits))};
      for (const auto& [code, value] : c.more) list.add(kel::int_item(code, value));
      return list;
    };
    reset();
    State before = state();
    EXPECT_EQ(send(r, rs::set_edges, items()), 0) << c.name;
    State passed = state();
    reset();
    for (size_t i = 0; i < cells.size(); ++i)
      cell_fields(cells[i]).write_stamp = before.stamps[i];
    for (Object* cell : cells) EXPECT_EQ(send(cell, rs::set_edges, items()), 0) << c.name;
    const State sent = state();
    EXPECT_EQ(passed.edges, sent.edges) << c.name;
    EXPECT_EQ(passed.stamps, sent.stamps) << c.name;
    EXPECT_EQ(passed.columns, sent.columns) << c.name;
    // Each request above changes something, but for the one ended at once.
    EXPECT_EQ(passed == before, c.more.size() == 1 && c.more[0].first == ca::end_at_once) << c.name;
  }
}

// A cell started through a row takes the row's edges as the row's set_edges of them sent to
// the cell would give them: the row's bits added, a page's top or bottom dropped where the
// cell has that side already from its place.
TEST_F(Rows, ACellStartedThroughTheRowTakesTheRowsEdges) {
  constexpr uint32_t top = 0x4, bottom = 0x8, page_top = 0x400000, page_bottom = 0x800000;
  struct Case {
    const char* name;
    uint32_t row_bits;
  };
  const Case cases[] = {
      {"none", 0},
      {"a bit of its own", 0x40},
      {"a page's top and bottom", page_top | top | page_bottom | bottom},
      {"a page's top with another bit", page_top | top | 0x40},
  };
  // The middle cell of a row after the first, started with its row's edges at the bits given.
  const auto middle = [&](uint32_t row_bits) {
    Object* r = row(t);
    row_fields(r).edge_bits = 0;
    cell(t, "a");
    row_fields(r).edge_bits = row_bits;
    Object* c = cell(t, "b");
    row_fields(r).edge_bits = 0;
    cell(t, "c");
    EXPECT_EQ(send(t, ts::row_end), 0);
    return c;
  };
  middle(0);
  for (const Case& c : cases) {
    // Where the cell's place in the table leaves its edges, and what the start gave them.
    Object* plain = middle(0);
    Object* started = middle(c.row_bits);
    ASSERT_NE(plain, nullptr) << c.name;
    ASSERT_NE(started, nullptr) << c.name;
    g::CellFields& f = cell_fields(started);
    const uint32_t taken = f.edge_bits;
    // The same bits sent to the cell as it stood before them.
    f.edge_bits = cell_fields(plain).edge_bits;
    EXPECT_EQ(send(started, g::cell_selector::set_edges,
                   {kel::int_item(0, static_cast<int32_t>(c.row_bits))}),
              0)
        << c.name;
    EXPECT_EQ(taken, f.edge_bits) << c.name;
    EXPECT_EQ((taken & c.row_bits) != 0, c.row_bits != 0) << c.name;
  }
}

// The row reads the items a table sends it, its own ahead of its caller's, from the pick the
// table made of them as it read its caller's: the last item of a code wins wherever it stands,
// and every item that takes the cell is answered. A cell start sent to the row by another
// than its table is read by the row's own walk, the same way.
TEST_F(Rows, TheRowReadsTheTablesItemsAndItsCallersTheLastWinning) {
  namespace ca = g::cell_attr;
  constexpr uint32_t own_edge = 0x20;
  struct Case {
    const char* name;
    bool caller_edges;  // the caller's edges item, after the table's own
    bool through_table;
  };
  const Case cases[] = {
      {"the table's edges", false, true},
      {"the caller's edges after the table's", true, true},
      {"sent to the row itself", true, false},
  };
  for (const Case& c : cases) {
    Object* r = row(t);
    row_fields(r).edge_bits = 0;
    kel::ItemList items;
    if (c.caller_edges) items.add(kel::int_item(ca::edges, static_cast<int32_t>(own_edge)));
    items.add(kel::result_item(ra::created, host::type::object));
    items.add(kel::string_item(host::attr::text, "a"));
    Object* started = nullptr;
    const auto created = static_cast<size_t>(items.count() - 2);
    Object* answered = nullptr;
    if (c.through_table) {
      EXPECT_EQ(send(t, ts::cell_start, items), 0) << c.name;
      started = table_fields(t).current_cell;
      answered = static_cast<Object*>(kel::item_object(last[created]));
    } else {
      kel::ItemList sent{kel::result_item(ra::created, host::type::object),
                         kel::continuation_item(items.data(), items.count())};
      EXPECT_EQ(send(r, ts::cell_start, sent), 0) << c.name;
      started = static_cast<Object*>(kel::item_object(last[0]));
      answered = static_cast<Object*>(kel::item_object(items[created]));
    }
    ASSERT_NE(started, nullptr) << c.name;
    // The caller's created item is answered with the cell.
    EXPECT_EQ(answered, started) << c.name;
    const uint32_t edges = cell_fields(started).edge_bits;
    EXPECT_EQ(edges & own_edge, c.caller_edges ? own_edge : 0u) << c.name;
    // The table's own edges item marks the row's first cell; the caller's replaces it.
    if (c.through_table) {
      EXPECT_EQ((edges & g::edge_bit::row_first) != 0, !c.caller_edges) << c.name;
    }
    EXPECT_EQ(send(t, ts::cell_end), 0) << c.name;
    EXPECT_EQ(send(t, ts::row_end), 0) << c.name;
  }
}

// A kept table's column holds the last cell started in it, besides the row holding each of
// its own: a cell is held twice until the next row's cell in its column takes the column's
// hold, then once, by its row.
TEST_F(Rows, AColumnHoldsTheLastCellStartedInItOnly) {
  const auto held = [](const std::vector<Object*>& cells) {
    std::vector<int32_t> counts;
    for (Object* c : cells) counts.push_back(cell_fields(c).reference_count);
    return counts;
  };
  std::vector<Object*> rows;
  for (int i = 0; i < 3; ++i) {
    rows.push_back(row(t));
    for (const char* text : {"a", "b", "c"}) cell(t, text);
    EXPECT_EQ(send(t, ts::row_end), 0);
    EXPECT_EQ(held(cells_of(rows.back())), (std::vector<int32_t>{2, 2, 2})) << i;
    if (i > 0) {
      EXPECT_EQ(held(cells_of(rows[rows.size() - 2])), (std::vector<int32_t>{1, 1, 1})) << i;
    }
  }
}

// A row watches its cells outside the panel through a word in its own pool: the watch ends
// where the tie does, so that no later set of a cell that lives on writes into a row that has
// gone. A cell cut from the row (its head rows cut, the row deleted; the cell replaced in it
// unrecorded) is watched no more; a cell made in another pool than the row's cells (named by
// 118, or another owner) is never watched, as that pool may outlive the row's with no delete
// of the row at all.
TEST_F(Rows, ACellOutsideThePanelIsWatchedOnlyWhileItsRowHoldsIt) {
  // A pool of the test's, left to the kernel's end: a cell made there outlives the test body.
  host::PoolObject* elsewhere = k.memory().create_pool(nullptr, nullptr);
  enum class End { row_deleted, cell_replaced, row_pool_freed };
  struct Case {
    const char* name;
    int16_t owner_code;  // an owner item the last cell's start adds, or 0
    End end;
  };
  const Case cases[] = {
      {"the row cut from the kept head rows", 0, End::row_deleted},
      {"the cell replaced in the row, unrecorded", 0, End::cell_replaced},
      {"the row's pool freed, the cell made in a pool named by 118", host::attr::owner_pool,
       End::row_pool_freed},
      {"the row's pool freed, the cell made for another owner", host::attr::owner_context,
       End::row_pool_freed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host::PoolObject* made_in = k.memory().create_pool(nullptr, nullptr);
    Object* wide = table(true, {kel::pointer_item(host::attr::owner_context, made_in)});
    columns(wide, 6);
    keep_rows(wide);
    ASSERT_EQ(send(wide, ts::head_start), 0);
    Object* r = row(wide);
    Object* last_cell = nullptr;
    for (const char* text : {"a", "b", "c", "d", "e", "f"}) {
      ItemList items;
      if (*text == 'f' && c.owner_code) items.add(kel::pointer_item(c.owner_code, elsewhere));
      last_cell = cell(wide, text, std::move(items));
    }
    ASSERT_EQ(send(wide, ts::row_end), 0);
    first_two_in_the_panel(wide);
    for (int i = 0; i < 2; ++i)
      ASSERT_EQ(send(r, rs::measure, {kel::result_item(ra::size_record, host::type::address),
                                      kel::int_item(ra::fit_mode, -1)}),
                0);
    g::CellFields& f = cell_fields(last_cell);
    // Watched by its row while it stands outside the panel, where it was made with the others.
    EXPECT_EQ(f.watch != nullptr, c.end != End::row_pool_freed);
    ASSERT_EQ(send(last_cell, host::selector::bind), 0);
    switch (c.end) {
      case End::row_deleted:
        ASSERT_EQ(send(wide, ts::head_start, {kel::int_item(ta::head_rows, 0)}), 0);
        EXPECT_FALSE(k.objects().is_object(r));
        break;
      case End::cell_replaced: {
        g::ColumnLayout* sixth = table_fields(wide).columns.first_column;
        while (sixth->next_in_table) sixth = sixth->next_in_table;
        Object* replacement =
            make("gendoc", "tcell", {kel::address_item(host::attr::print_context, context.get())});
        ASSERT_NE(replacement, nullptr);
        ASSERT_EQ(send(replacement, host::selector::cell_start,
                       {kel::result_item(host::attr::created_object, host::type::object),
                        kel::address_item(ra::first_column, sixth), kel::int_item(ra::span, 1)}),
                  0);
        ASSERT_EQ(send(r, rs::modify_row,
                       {kel::object_item(ra::new_cell, replacement), kel::int_item(ra::no_record, 1)}),
                  0);
        EXPECT_EQ(cells_of(r).back(), replacement);
        EXPECT_EQ(send(replacement, host::selector::release), 0);
        EXPECT_EQ(f.watch, nullptr);
        // The row goes after: the cell it let go is no longer among its cells.
        ASSERT_EQ(send(wide, ts::head_start, {kel::int_item(ta::head_rows, 0)}), 0);
        EXPECT_FALSE(k.objects().is_object(r));
        break;
      }
      case End::row_pool_freed:
        // The table, its rows and the cells made with them go with their pool, no delete sent.
        k.memory().delete_pool(made_in);
        break;
    }
    EXPECT_EQ(f.watch, nullptr);
    // A set through the host: the cell's write stamp moves, and no word of a row that has gone.
    const uint32_t stamp = f.write_stamp;
    kel::ItemList border{kel::int_item(g::cell_attr::border_override, 9)};
    EXPECT_EQ(kel::set_attributes(last_cell, border), 0);
    EXPECT_NE(f.write_stamp, stamp);
    if (c.end == End::row_pool_freed) continue;  // the cell holds the table that has gone
    EXPECT_EQ(send(last_cell, host::selector::release), 0);
    EXPECT_EQ(send(wide, ts::table_end), 0);
    EXPECT_EQ(send(wide, host::selector::delete_object), 0);
  }
}

TEST_F(Rows, ReplayingTheAddedListAfterTheRemovedListRestoresTheModifiedRow) {
  Object* r = row(t);
  for (const char* text : {"a", "b", "c"}) cell(t, text);
  EXPECT_EQ(send(t, ts::row_end), 0);
  const std::vector<Object*> original = cells_of(r);
  ASSERT_EQ(original.size(), 3u);
  // A new cell for the second column.
  g::ColumnLayout* second = table_fields(t).columns.first_column->next;
  Object* replacement =
      make("gendoc", "tcell", {kel::address_item(host::attr::print_context, context.get())});
  ASSERT_NE(replacement, nullptr);
  EXPECT_EQ(send(replacement, host::selector::cell_start,
                 {kel::result_item(host::attr::created_object, host::type::object),
                  kel::address_item(ra::first_column, second), kel::int_item(ra::span, 1)}),
            0);

  EXPECT_EQ(send(r, rs::modify_row, {kel::object_item(ra::new_cell, replacement)}), 0);
  const std::vector<Object*> modified{original[0], original[2], replacement};
  EXPECT_EQ(cells_of(r), modified);
  ASSERT_EQ(row_fields(r).removed.count, 1);
  EXPECT_EQ(row_fields(r).removed.items[0], original[1]);
  ASSERT_EQ(row_fields(r).added.count, 1);
  EXPECT_EQ(row_fields(r).added.items[0], replacement);

  EXPECT_EQ(send(r, rs::do_mods, {kel::int_item(ra::replay_removed, 1)}), 0);
  EXPECT_EQ(cells_of(r), (std::vector<Object*>{original[0], original[2], original[1]}));
  EXPECT_EQ(send(r, rs::do_mods), 0);
  EXPECT_EQ(cells_of(r), modified);
  // Replays are not recorded again.
  EXPECT_EQ(row_fields(r).removed.count, 1);
  EXPECT_EQ(row_fields(r).added.count, 1);
  EXPECT_EQ(send(replacement, host::selector::release), 0);
}

}  // namespace
}  // namespace gendoc_tests
