// GENDOC.TABLE through kelmrk: column specifications building the column layout records, the
// stub count, the table's x offset from its justification; the row-set, row and cell events
// with the rows and cells they make and keep, the edges and keep values rows get, what the
// table releases, and its measure, page edges and row queries.
#include "gendoc/gentbl.h"

#include <string>
#include <vector>

#include "host/views.h"
#include "tests/gendoc/table_fixture.h"

namespace gendoc_tests {
namespace {

class Table : public GendocTest {
 protected:
  Object* table(ItemList items = {}) {
    Object* t = make("gendoc", "table", std::move(items));
    EXPECT_EQ(last_status, 0);
    return t;
  }
};

TEST_F(Table, ColumnSpecificationsBuildTheColumnChain) {
  Object* t = table({kel::int_item(ta::column_count, 0)});
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(table_fields(t).columns.stub_count, 1);  // the default
  EXPECT_EQ(send(t, ts::colspec_start, {kel::int_item(ta::stub_count, 2)}), 0);
  EXPECT_EQ(send(t, ts::colspec,
                 {kel::int_item(0, 12), kel::string_item(0, "R"), kel::int_item(0, 1),
                  kel::int_item(ta::break_level, 3), kel::int_item(ta::width, 8)}),
            0);
  EXPECT_EQ(send(t, ts::colspec, {kel::string_item(0, "25mm"), kel::string_item(0, "L"),
                                  kel::int_item(0, 20), kel::int_item(ta::break_level, -1)}),
            0);
  EXPECT_EQ(send(t, ts::colspec_end), 0);

  const g::TableFields& f = table_fields(t);
  EXPECT_EQ(f.columns.stub_count, 2);
  EXPECT_EQ(f.columns.column_count, 2);
  EXPECT_EQ(f.columns.force_panels, 1);  // the negative break level
  const g::ColumnLayout* a = f.columns.first_column;
  ASSERT_NE(a, nullptr);
  const g::ColumnLayout* b = a->next;
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->next, nullptr);
  EXPECT_EQ(a->next_in_table, b);
  EXPECT_EQ(b->previous, a);
  EXPECT_EQ(a->number, 1);
  EXPECT_EQ(a->specified_width, 12);
  EXPECT_EQ(a->display_width, 8);
  EXPECT_EQ(a->justification, 'R');
  EXPECT_EQ(a->break_level, 3);
  EXPECT_EQ(a->width_text, nullptr);
  EXPECT_EQ(a->flags, g::column_flag::first);
  EXPECT_EQ(b->number, 2);
  EXPECT_EQ(b->specified_width, 25);  // the integer the size text starts with
  EXPECT_EQ(b->display_width, 25);
  EXPECT_EQ(std::string(b->width_text, static_cast<size_t>(b->width_text_length)), "25mm");
  EXPECT_EQ(b->value_type, 20);
  EXPECT_EQ(b->flags, g::column_flag::last);
  EXPECT_EQ(send(t, host::selector::delete_object), 0);
}

class Placing : public Table {
 protected:
  Placing() {
    t = table();
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(send(t, ts::colspec, {kel::int_item(0, 10), kel::string_item(0, "L")}), 0);
    EXPECT_EQ(send(t, ts::colspec_end), 0);
  }
  ~Placing() override { send(t, host::selector::delete_object); }
  g::TableFields& f() { return table_fields(t); }
  g::CellPlace place(int32_t first, int32_t last, int32_t span, int32_t rows) {
    g::CellPlace p{};
    EXPECT_EQ(g::place_cell(f().columns, first, last, span, rows, &p), 0);
    return p;
  }
  Object* t = nullptr;
};

TEST_F(Placing, FirstColumnNumberSkipsTheColumnsBefore) {
  g::start_row_columns(f().columns);
  const g::CellPlace p = place(3, 0, 0, 0);
  EXPECT_EQ(p.first->number, 3);
  EXPECT_EQ(p.skipped, 2);
  EXPECT_EQ(p.skipped_from->number, 1);
  EXPECT_EQ(p.column_span, 1);
  EXPECT_EQ(p.row_span, 1);
  EXPECT_EQ(p.edge_bits, g::column_flag::last);
  EXPECT_EQ(p.after, nullptr);
  EXPECT_EQ(f().columns.cursor, nullptr);
}

TEST_F(Placing, SpanBeyondTheLastColumnAppendsColumns) {
  g::start_row_columns(f().columns);
  place(0, 0, 1, 1);
  const g::CellPlace p = place(0, 0, 4, 1);
  EXPECT_EQ(p.first->number, 2);
  EXPECT_EQ(p.skipped_from, nullptr);
  EXPECT_EQ(f().columns.column_count, 5);
  EXPECT_EQ(p.after, nullptr);
  // Spanned columns are glued for panelling, all but the last.
  std::vector<int32_t> levels;
  for (const g::ColumnLayout* c = f().columns.all_columns; c; c = c->next_in_table)
    levels.push_back(c->break_level);
  EXPECT_EQ(levels, (std::vector<int32_t>{0, 1, 1, 1, 0}));
  // Column numbers 2 to 3 given as first and last give the span.
  g::start_row_columns(f().columns);
  EXPECT_EQ(place(2, 3, 0, 1).column_span, 2);
  g::start_row_columns(f().columns);
  EXPECT_EQ(place(0, 0, -1, 1).column_span, 5);  // all columns
  // Appended again from a later row, past the end the last append left: one chain in order.
  g::start_row_columns(f().columns);
  place(0, 0, 7, 1);
  place(0, 0, 1, 1);
  EXPECT_EQ(f().columns.column_count, 8);
  int32_t number = 0;
  const g::ColumnLayout* before = nullptr;
  for (const g::ColumnLayout* c = f().columns.all_columns; c; c = c->next_in_table) {
    EXPECT_EQ(c->number, ++number);
    EXPECT_EQ(c->previous, before) << number;
    if (before) {
      EXPECT_EQ(before->next, c) << number;
    }
    before = c;
  }
  EXPECT_EQ(number, 8);
}

TEST_F(Placing, RowSpanSkipsTheColumnInTheNextTwoRows) {
  EXPECT_EQ(g::start_row_columns(f().columns), 0);
  EXPECT_EQ(place(0, 0, 1, 3).first->number, 1);
  place(0, 0, 1, 1);
  place(0, 0, 1, 1);
  for (int row = 2; row <= 3; ++row) {
    EXPECT_EQ(g::start_row_columns(f().columns), row == 2 ? 1 : 0) << row;
    const g::CellPlace p = place(0, 0, 1, 1);
    EXPECT_EQ(p.first->number, 2) << row;
    EXPECT_EQ(p.skipped, 1) << row;
    EXPECT_EQ(p.skipped_from->number, 1) << row;
  }
  g::start_row_columns(f().columns);
  EXPECT_EQ(place(0, 0, 1, 1).first->number, 1);
}

TEST_F(Table, SetXFollowsTheJustification) {
  kel::PrintContext context{};
  context.page_width_drawing = 1000;
  struct Case {
    char just;
    int32_t x;
  };
  constexpr Case cases[] = {{'C', 200}, {'R', 400}, {'L', 0}, {0, 0}};
  for (const Case& c : cases) {
    AttributeItem slots[st::slot_items]{};
    if (c.just) slots[49] = kel::char_item(0, c.just);
    Object* t = table({kel::address_item(host::attr::print_context, &context),
                       kel::list_item(ta::resolved_slots, slots, st::slot_items)});
    ASSERT_NE(t, nullptr);
    table_fields(t).columns.table_width = 600;
    EXPECT_EQ(send(t, ts::set_x), 0);
    EXPECT_EQ(table_fields(t).x_offset, c.x) << c.just;
    EXPECT_EQ(send(t, host::selector::delete_object), 0);
  }
}

TEST_F(Table, FlagsFromTheViewsTableRecord) {
  struct Case {
    bool record;
    int32_t options, flags;
    int32_t given;
    uint32_t table_flags;
  };
  constexpr Case cases[] = {
      {false, 0, 0, 0x10, 0x10},           // as given
      {false, 0, 0, 0, 0x20},              // none of 0x01, 0x10, 0x20, 0x80: 0x20
      {true, 0, 0, 0, 0x2C},               // options lack 0x400000 (0x04) and 0x200000 (0x08)
      {true, 0x600000, 0x800, 0, 0x84},    // equal panels bring 0x04
      {true, 0x600000, 0x80000, 0, 0x120},
  };
  for (const Case& c : cases) {
    host::TableRecord view{};
    view.options = c.options;
    view.flags = c.flags;
    ItemList items{kel::int_item(ta::table_flags, c.given)};
    if (c.record) items.add(kel::address_item(ta::view_table, &view));
    Object* t = table(std::move(items));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(table_fields(t).columns.table_flags, c.table_flags) << std::hex << c.options << " " << c.flags;
    EXPECT_EQ(send(t, host::selector::delete_object), 0);
  }
}

// ---- rows and cells through the table's events

class TableRows : public TableTest {
 protected:
  bool alive(const void* object) { return k.objects().is_object(object); }
  static uint32_t edges(Object* row) { return row_fields(row).edge_bits & ~g::edge_bit::changed; }
  static int32_t keep(Object* row) { return row_fields(row).keep; }
};

TEST_F(TableRows, MarkupTablesReuseOneRowAndOneCellAndReleaseThemAtTheEnd) {
  Object* t = table(false);
  columns(t, 2);
  Object* first = row(t);
  ASSERT_NE(first, nullptr);
  Object* a = cell(t, "a");
  Object* b = cell(t, "b");
  EXPECT_EQ(a, b);
  EXPECT_EQ(send(t, ts::row_end), 0);
  EXPECT_EQ(row(t), first);
  EXPECT_EQ(send(t, ts::row_end), 0);
  EXPECT_EQ(row_fields(first).cells.count, 0);
  EXPECT_EQ(send(t, ts::table_end), 0);
  EXPECT_FALSE(alive(first));
  EXPECT_FALSE(alive(a));
  EXPECT_EQ(send(t, host::selector::release), 0);
  EXPECT_FALSE(alive(t));
}

TEST_F(TableRows, WithoutAPrintContextTableEndReleasesAllKeptRowsAndCells) {
  Object* t = table(false);
  columns(t, 2);
  keep_rows(t);
  std::vector<Object*> objects;
  for (int32_t start : {ts::head_start, ts::body_start}) {
    EXPECT_EQ(send(t, start), 0);
    for (int r = 0; r < 2; ++r) {
      objects.push_back(row(t));
      objects.push_back(cell(t, "x"));
      objects.push_back(cell(t, "y"));
      EXPECT_EQ(send(t, ts::row_end), 0);
    }
    EXPECT_EQ(send(t, start + 1), 0);
  }
  const g::TableFields& f = table_fields(t);
  EXPECT_EQ(f.rows[kel::row_set::head].count, 2);
  EXPECT_EQ(f.rows[kel::row_set::body].count, 2);
  EXPECT_EQ(row_fields(objects[0]).cells.count, 2);
  EXPECT_NE(objects[1], objects[2]);  // a new cell each time
  for (Object* o : objects) EXPECT_TRUE(alive(o));
  EXPECT_EQ(send(t, ts::table_end), 0);
  for (Object* o : objects) EXPECT_FALSE(alive(o));
  EXPECT_EQ(send(t, host::selector::delete_object), 0);
}

TEST_F(TableRows, CellsLandInTheColumnsTheirNumbersAndSpansName) {
  Object* t = table(false);
  columns(t, 3);
  keep_rows(t);
  EXPECT_EQ(send(t, ts::body_start), 0);
  row(t);
  // Column 3 asked for while the cursor stands on column 1: columns 1 and 2 are skipped.
  Object* third = cell(t, "c", {kel::int_item(ta::first_number, 3)});
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(cell_fields(third).first_column->number, 3);
  EXPECT_EQ(cell_fields(third).skipped, 2);
  EXPECT_EQ(cell_fields(third).skipped_from->number, 1);
  EXPECT_EQ(send(t, ts::row_end), 0);
  // A row span of 3 in column 1 covers it for the next two rows.
  Object* spanning = row(t);
  Object* tall = cell(t, "a", {kel::int_item(ta::row_span, 3)});
  EXPECT_EQ(cell_fields(tall).skipped_from, nullptr);
  EXPECT_EQ(cell_fields(tall).row_span, 3);
  EXPECT_EQ(keep(spanning), 2);  // one more for the span
  EXPECT_EQ(row_fields(spanning).largest_row_span, 3);
  EXPECT_EQ(send(t, ts::row_end), 0);
  for (int r = 0; r < 2; ++r) {
    Object* next = row(t);
    Object* c = cell(t, "b");
    EXPECT_EQ(cell_fields(c).first_column->number, 2) << r;
    EXPECT_EQ(cell_fields(c).skipped, 1) << r;
    EXPECT_EQ(row_fields(next).cells.count, 1);
    EXPECT_EQ(send(t, ts::row_end), 0);
  }
  row(t);
  EXPECT_EQ(cell_fields(cell(t, "d")).first_column->number, 1);
  // A span beyond the last column appends columns.
  Object* wide = cell(t, "e", {kel::int_item(ta::column_span, 4)});
  EXPECT_EQ(cell_fields(wide).first_column->number, 2);
  EXPECT_EQ(cell_fields(wide).column_span, 4);
  EXPECT_EQ(table_fields(t).columns.column_count, 5);
  EXPECT_EQ(send(t, ts::row_end), 0);
  EXPECT_EQ(send(t, ts::table_end), 0);
  EXPECT_EQ(send(t, host::selector::delete_object), 0);
}

TEST_F(TableRows, RowSetChangesGiveRowsTheirEdgesAndKeepValues) {
  Object* t = table(false);
  columns(t, 1);
  keep_rows(t);
  const auto rows_of = [&](int32_t start, int n) {
    std::vector<Object*> made;
    EXPECT_EQ(send(t, start), 0);
    EXPECT_EQ(table_fields(t).row_set_flags & g::row_set_flag::kept, g::row_set_flag::kept);
    for (int i = 0; i < n; ++i) {
      made.push_back(row(t));
      cell(t, "x");
      EXPECT_EQ(send(t, ts::row_end), 0);
    }
    EXPECT_EQ(send(t, start + 1), 0);
    EXPECT_EQ(table_fields(t).row_set_flags & g::row_set_flag::kept, 0u);
    return made;
  };
  const std::vector<Object*> head = rows_of(ts::head_start, 2);
  const std::vector<Object*> body = rows_of(ts::body_start, 2);
  const std::vector<Object*> foot = rows_of(ts::foot_start, 1);
  // Held here, so that they outlive the end of the table.
  for (Object* r : {head[0], head[1], body[0], body[1], foot[0]})
    EXPECT_EQ(send(r, host::selector::bind), 0);
  EXPECT_EQ(send(t, ts::table_end), 0);

  struct Expected {
    Object* row;
    uint32_t edges;
    int32_t keep;
  };
  const Expected expected[] = {
      {head[0], 0x404, 1001},  // the table's top: first of the head
      {head[1], 0x800, 2001},  // the last head row stays with the body
      {body[0], 0x400, 1},     // the head above has the table's top
      {body[1], 0x800, 2},     // its bottom went to the foot; the row before the last
      {foot[0], 0xC08, 0},     // the last row of the table
  };
  for (const Expected& e : expected) {
    EXPECT_EQ(edges(e.row), e.edges) << std::hex << edges(e.row);
    EXPECT_EQ(keep(e.row), e.keep);
  }
  for (const Expected& e : expected) EXPECT_EQ(send(e.row, host::selector::release), 0);
  for (const Expected& e : expected) EXPECT_FALSE(k.objects().is_object(e.row));
  EXPECT_EQ(send(t, host::selector::delete_object), 0);
}

TEST_F(TableRows, ControlDigitKeepsTheSpaceBetweenTwoRows) {
  Object* t = table(false);
  columns(t, 1);
  keep_rows(t);
  EXPECT_EQ(send(t, ts::body_start), 0);
  Object* first = row(t);
  EXPECT_EQ(send(t, ts::row_end), 0);
  Object* second = row(t, {kel::char_item(ta::control, '2')});
  EXPECT_EQ(send(t, ts::row_end), 0);
  EXPECT_EQ(edges(first) & 0x200008, 0x200008u);
  EXPECT_EQ(edges(second) & 0x200004, 0x200004u);
  EXPECT_EQ(row_fields(second).control, '2');
  EXPECT_EQ(send(t, host::selector::delete_object), 0);
}

// Cutting the kept head rows to the first n: the rows the table owns go with the cut, a row
// another owner holds stays alive.
TEST_F(TableRows, CuttingTheHeadRowsReleasesTheRowsTheTableOwns) {
  Object* t = table(false);
  columns(t, 1);
  keep_rows(t);
  EXPECT_EQ(send(t, ts::head_start), 0);
  std::vector<Object*> head;
  for (int i = 0; i < 3; ++i) {
    head.push_back(row(t));
    cell(t, "h");
    EXPECT_EQ(send(t, ts::row_end), 0);
  }
  EXPECT_EQ(send(t, ts::head_end), 0);
  g::TableFields& f = table_fields(t);
  // The third row belongs to someone else.
  f.owned[kel::row_set::head].items[2] = head[2];

  EXPECT_EQ(send(t, ts::head_start, {kel::int_item(ta::head_rows, 1)}), 0);
  EXPECT_EQ(f.rows[kel::row_set::head].count, 1);
  EXPECT_EQ(f.owned[kel::row_set::head].count, 1);
  EXPECT_TRUE(k.objects().is_object(head[0]));
  EXPECT_FALSE(k.objects().is_object(head[1]));
  EXPECT_TRUE(k.objects().is_object(head[2]));
  // A cut past the set's end is refused.
  EXPECT_EQ(send(t, ts::head_start, {kel::int_item(ta::head_rows, 4)}), 0);
  EXPECT_EQ(f.rows[kel::row_set::head].count, 1);
  EXPECT_EQ(send(head[2], host::selector::release), 0);
  EXPECT_FALSE(k.objects().is_object(head[2]));
  EXPECT_EQ(send(t, ts::table_end), 0);
  EXPECT_EQ(send(t, host::selector::delete_object), 0);
}

// Two body rows of one cell "abc" each: 75 wide; each row 30 above and 10 below its
// baseline, with 50 - 10 - 30 = 10 of leading between them.
TEST_F(TableRows, MeasureTakesTheRowsOfAllSetsThroughTheSectionMeasure) {
  Object* t = table(true);
  columns(t, 1);
  keep_rows(t);
  EXPECT_EQ(send(t, ts::body_start), 0);
  for (int i = 0; i < 2; ++i) {
    row(t);
    cell(t, "abc");
    EXPECT_EQ(send(t, ts::row_end), 0);
  }
  EXPECT_EQ(send(t, ts::body_end), 0);
  const g::ColumnLayout* column = table_fields(t).columns.first_column;
  EXPECT_EQ(column->natural_width, 3 * advance);  // the rows' column pass at row_end
  EXPECT_EQ(send(t, ts::calculate_colwidths), 0);
  EXPECT_EQ(table_fields(t).columns.table_width, 3 * advance);
  EXPECT_EQ(send(t, ts::measure, {kel::result_item(ta::size_record, host::type::address),
                                  kel::int_item(ta::fit_mode, 1)}),
            0);
  const auto* size = static_cast<const g::TableSize*>(kel::item_object(last[0]));
  ASSERT_EQ(size, &table_fields(t).size);
  EXPECT_EQ(size->width, 75);
  EXPECT_EQ(size->minimum_width, 75);
  EXPECT_EQ(size->height_above, 30);
  EXPECT_EQ(size->height_below, 10 + 10 + 30 + 10);
  EXPECT_EQ(send(t, ts::table_end), 0);
  EXPECT_EQ(send(t, host::selector::delete_object), 0);
}

TEST_F(TableRows, PageEdgesGoToRowsWhereTheTableHasNoHeadOrFootRows) {
  struct Case {
    bool head_rows;
    uint32_t asked;
    uint32_t added;
  };
  constexpr Case cases[] = {
      {false, 0x4, 0x400004}, {false, 0x8, 0x800008}, {false, 0xC, 0xC0000C},
      {true, 0x4, 0},         {true, 0xC, 0x800008},
  };
  for (const Case& c : cases) {
    Object* t = table(false);
    columns(t, 1);
    keep_rows(t);
    if (c.head_rows) {
      EXPECT_EQ(send(t, ts::head_start), 0);
      row(t);
      EXPECT_EQ(send(t, ts::row_end), 0);
      EXPECT_EQ(send(t, ts::head_end), 0);
    }
    EXPECT_EQ(send(t, ts::body_start), 0);
    row(t);  // the first body row may have the table's top already
    EXPECT_EQ(send(t, ts::row_end), 0);
    Object* r = row(t);
    EXPECT_EQ(send(t, ts::row_end), 0);
    const uint32_t before = edges(r);
    EXPECT_EQ(send(t, ts::page_edge,
                   {kel::object_item(0, r), kel::int_item(0, static_cast<int32_t>(c.asked))}),
              0);
    EXPECT_EQ(edges(r) & ~before, c.added & ~before) << c.asked << " " << c.head_rows;
    EXPECT_EQ(edges(r) & c.added, c.added);
    EXPECT_EQ(send(t, host::selector::delete_object), 0);
  }
}

TEST_F(TableRows, FindRowCountsRowsFromTheStartRow) {
  Object* t = table(false);
  columns(t, 1);
  keep_rows(t);
  EXPECT_EQ(send(t, ts::body_start), 0);
  std::vector<Object*> rows;
  for (int i = 0; i < 5; ++i) {
    rows.push_back(row(t));
    EXPECT_EQ(send(t, ts::row_end), 0);
  }
  struct Case {
    int start, wanted, counted, last;
  };
  constexpr Case cases[] = {{1, 3, 3, 3}, {1, 10, 4, 4}, {0, 1, 1, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(send(t, ts::find_row,
                   {kel::int_item(ta::row_count, c.wanted), kel::object_item(ta::start_row, rows[c.start]),
                    kel::result_item(host::attr::created_object, host::type::object),
                    kel::result_item(ta::last_looked_at, host::type::object),
                    kel::result_item(ta::counted, host::type::int32)}),
              0);
    EXPECT_EQ(kel::item_int(last[4]), c.counted);
    EXPECT_EQ(kel::item_object(last[2]), rows[c.last]);
    EXPECT_EQ(kel::item_object(last[3]), rows[c.last]);
  }
  EXPECT_EQ(send(t, host::selector::delete_object), 0);
}

TEST_F(TableRows, ContinuationLengthensTheCellAbove) {
  Object* t = table(false);
  columns(t, 2);
  keep_rows(t);
  EXPECT_EQ(send(t, ts::body_start), 0);
  row(t);
  Object* above = cell(t, "a");
  cell(t, "b");
  EXPECT_EQ(send(t, ts::row_end), 0);
  Object* second = row(t);
  EXPECT_EQ(send(t, ts::cell_start, {kel::int_item(ta::continued, 1)}), 0);
  EXPECT_EQ(table_fields(t).current_cell, nullptr);
  EXPECT_EQ(send(t, ts::cell_end), 0);
  Object* next = cell(t, "c");
  EXPECT_EQ(send(t, ts::row_end), 0);
  EXPECT_EQ(cell_fields(above).row_span, 2);
  const g::ColumnLayout* first = table_fields(t).columns.all_columns;
  EXPECT_EQ(first->row_span, 2);
  EXPECT_EQ(cell_fields(next).first_column->number, 2);
  EXPECT_EQ(row_fields(second).cells.count, 1);
  EXPECT_EQ(send(t, ts::table_end), 0);
  EXPECT_EQ(send(t, host::selector::delete_object), 0);
}

TEST_F(TableRows, ModifyRowGoesToTheNamedRowWithTheCurrentRow) {
  Object* t = table(false);
  columns(t, 1);
  keep_rows(t);
  EXPECT_EQ(send(t, ts::body_start), 0);
  row(t);
  cell(t, "a");
  EXPECT_EQ(send(t, ts::row_end), 0);
  Object* kept = row(t);
  Object* old = cell(t, "b");
  EXPECT_EQ(send(t, ts::row_end), 0);
  row(t);  // the table's current row
  Object* replacement = make("gendoc", "tcell");
  EXPECT_EQ(send(replacement, host::selector::cell_start,
                 {kel::result_item(host::attr::created_object, host::type::object),
                  kel::address_item(ta::first_column, table_fields(t).columns.all_columns),
                  kel::int_item(ta::span, 1)}),
            0);
  EXPECT_EQ(send(t, ts::modify_row, {kel::object_item(ta::modifier, kept),
                                     kel::object_item(g::row_attr::new_cell, replacement)}),
            0);
  EXPECT_EQ(table_fields(t).modified, 1);
  const g::RowFields& r = row_fields(kept);
  ASSERT_EQ(r.cells.count, 1);
  EXPECT_EQ(r.cells.items[0], replacement);
  // The undo record is kept by the last row kept before the current one: the named row.
  ASSERT_EQ(r.removed.count, 1);
  EXPECT_EQ(r.removed.items[0], old);
  EXPECT_EQ(r.owner_row, kept);
  EXPECT_EQ(send(t, ts::row_end), 0);
  EXPECT_EQ(send(replacement, host::selector::release), 0);
  EXPECT_EQ(send(t, ts::table_end), 0);
  EXPECT_EQ(send(t, host::selector::delete_object), 0);
}

// Six columns of 20-character texts (500 each) on a 2000-wide page: too wide in every fit
// mode, so the table is cut into panels, its first column repeated as the stub.
TEST_F(TableRows, TooWideATableIsCutIntoPanelsThroughThePrintContext) {
  Object* t = table(true);
  columns(t, 6);
  keep_rows(t);
  EXPECT_EQ(send(t, ts::body_start), 0);
  row(t);
  for (int i = 0; i < 6; ++i) cell(t, std::string(20, static_cast<char>('a' + i)));
  EXPECT_EQ(send(t, ts::row_end), 0);
  EXPECT_EQ(send(t, ts::calculate_colwidths), 0);
  const g::TableFields& f = table_fields(t);
  EXPECT_GE(f.columns.panel_count, 2);
  EXPECT_EQ(context->panelled, 1);
  EXPECT_EQ(f.columns.all_columns->panel, -1);
  // Panels follow the column order; the selection ends with every column chained.
  int32_t chained = 0;
  int32_t panel = 0;
  for (const g::ColumnLayout* c = f.columns.first_column; c; c = c->next, ++chained) {
    if (c == f.columns.all_columns) continue;
    EXPECT_GE(c->panel, panel) << c->number;
    EXPECT_LT(c->panel, f.columns.panel_count) << c->number;
    panel = c->panel;
  }
  EXPECT_EQ(chained, 6);
  EXPECT_EQ(panel, f.columns.panel_count - 1);
  EXPECT_EQ(send(t, ts::table_end), 0);
  EXPECT_EQ(send(t, host::selector::delete_object), 0);
}

// A row that cannot be measured again at a page edge keeps the edge; the table answers 0.
// (The cell's text is two lines, which the layout breaks again: one line that the column
// pass measured and that fits would be taken as it was.)
TEST_F(TableRows, PageEdgeIgnoresAFailedMeasure) {
  Object* t = table(true);
  columns(t, 1);
  keep_rows(t);
  EXPECT_EQ(send(t, ts::body_start), 0);
  row(t);
  EXPECT_EQ(send(t, ts::row_end), 0);
  Object* r = row(t);
  cell(t, "ok\x03nboom");
  EXPECT_EQ(send(t, ts::row_end), 0);
  EXPECT_EQ(send(t, ts::calculate_colwidths), 0);
  easel.settings.measure_failing = "boom";
  easel.settings.measure_status = host::status::bad_request;
  row_fields(r).edge_bits |= g::edge_bit::changed;
  EXPECT_LT(send(r, ts::measure, {kel::int_item(ta::fit_mode, -1)}), 0);
  EXPECT_EQ(send(t, ts::page_edge, {kel::object_item(0, r), kel::int_item(0, 0x8)}), 0);
  EXPECT_EQ(edges(r) & 0x800008, 0x800008u);
  easel.settings.measure_status = 0;
  EXPECT_EQ(send(t, ts::table_end), 0);
  EXPECT_EQ(send(t, host::selector::delete_object), 0);
}

}  // namespace
}  // namespace gendoc_tests
