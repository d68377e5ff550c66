// GENDOC.TABLE through kelmrk: column specifications building the column layout records, the
// stub count, and the table's x offset from its justification.
#include "gendoc/gentbl.h"

#include <string>
#include <vector>

#include "tests/gendoc/gendoc_fixture.h"

namespace gendoc_tests {
namespace {

namespace ts = g::table_selector;
namespace ta = g::table_attr;

g::TableFields& table_fields(void* table) {
  const host::ClassNode* node = kernel::current().objects().find_class("GENDOC", "TABLE");
  return *reinterpret_cast<g::TableFields*>(static_cast<uint8_t*>(table) +
                                            node->info->instance_offset);
}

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

}  // namespace
}  // namespace gendoc_tests
