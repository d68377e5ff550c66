// The header grid of MARKUP.TABLE_VIEW: spanning texts stacked into the lowest free row, lone
// cells grown upward, the rows written top first; and the two single-row header writers.
#include <string>
#include <vector>

#include "host/hostclasses.h"
#include "tests/markup/view_fixture.h"

namespace view_tests {
namespace {

namespace coll = host::collection;

// A head span over the columns from first to last (from 1, in column order).
struct SpanSpec {
  const char* text;
  int first;
  int last;
};

class HeaderGrid : public ViewTest {
 protected:
  HeaderGrid() { load_styles(); }

  // A table view whose columns have these headings ("" for a heading not shown), and these
  // head and foot texts in stacking order.
  Object* table(const std::vector<std::string>& headings, const std::vector<SpanSpec>& head,
                const std::vector<SpanSpec>& foot = {}) {
    Object* v = view("table_view");
    columns.clear();
    for (const std::string& heading : headings) {
      host::ColumnRecord* c = kernel::add_table_column(v, heading);
      name(c, heading.empty() ? "&col" : "&" + heading);
      c->justification = 'L';
      c->header_style = style(heading.empty() ? "Hdr" : heading);
      columns.push_back(c);
    }
    const auto add = [&](const std::vector<SpanSpec>& spans, kernel::SpanPlace place) {
      for (const SpanSpec& s : spans) {
        host::SpanRecord* r = kernel::add_spanning_text(v, place, s.text, columns[s.first - 1],
                                                        columns[s.last - 1]);
        r->style = style(s.text);
        r->justification = 'C';
        records.push_back(r);
      }
    };
    add(head, kernel::SpanPlace::head);
    add(foot, kernel::SpanPlace::foot);
    return v;
  }

  // The head (kind 1) or foot (kind 2) rows the table writes, without the section events.
  std::vector<std::string> section(Object* v, int kind) {
    EXPECT_EQ(send(v, vs::setup), 0);
    std::vector<std::vector<std::string>> cells(columns.size(), {"x"});
    EXPECT_EQ(kernel::set_table_row(v, cells), 0);
    EXPECT_EQ(send(v, vs::format_row), 0);
    EXPECT_EQ(destroy(v), 0);
    const std::string start = kind == 1 ? "head_start" : "foot_start";
    const std::string end = kind == 1 ? "head_end" : "foot_end";
    std::vector<std::string> kept;
    bool inside = false;
    for (const std::string& line : take_lines()) {
      if (line == end) inside = false;
      if (inside) kept.push_back(line);
      if (line == start) inside = true;
    }
    return kept;
  }

  // Lines cut down to what the grid decides: the event, and for a cell its text or style and
  // its column and row numbers.
  static std::vector<std::string> shape(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const std::string& line : lines) {
      if (line.rfind("format_cell", 0) != 0) {
        out.push_back(line);
        continue;
      }
      std::string cell = "cell";
      for (const char* code : {" 153=", " 380=", " 840=", " 841=", " 842=", " 843="}) {
        const size_t at = line.find(code);
        if (at == std::string::npos) continue;
        const size_t end = line.find(' ', at + 1);
        std::string item = line.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (std::string(code) == " 380=" && line.find(" 153=") != std::string::npos) continue;
        cell += item;
      }
      out.push_back(cell);
    }
    return out;
  }

  std::vector<host::ColumnRecord*> columns;
  std::vector<host::SpanRecord*> records;
};

TEST_F(HeaderGrid, ALoneHeadingGrowsIntoTheEmptyCellAboveIt) {
  Object* v = table({"X", "Y", "Z"}, {{"T", 1, 2}});
  const std::vector<std::string> expected = {
      "row_start 2275=0",
      "cell 153=\"T\" 840=1 841=2 843=1",
      "cell 153=\"Z\" 843=2",
      "row_end",
      "row_start 2275=0",
      "cell 153=\"X\" 843=1",
      "cell 153=\"Y\" 843=1",
      "row_end",
  };
  EXPECT_EQ(shape(section(v, 1)), expected);
}

// The first heading is not shown: its empty cell stays in the first pair of rows (no node
// before it), and climbs in the second (the node before it is Q, from the pair before).
TEST_F(HeaderGrid, AnEmptyCellClimbsOnlyAfterANode) {
  Object* v = table({"", "P", "Q"}, {{"S1", 2, 3}, {"S2", 2, 2}});
  const std::vector<std::string> expected = {
      "row_start 2275=0",
      "cell 380=HeaderEmpty 842=1 843=2",
      "cell 153=\"S2\" 840=2 841=2 843=1",
      "cell 380=HeaderEmpty 842=1 843=1",
      "row_end",
      "row_start 2275=0",
      "cell 153=\"S1\" 840=2 841=3 843=1",
      "row_end",
      "row_start 2275=0",
      "cell 380=HeaderEmpty 842=1 843=1",
      "cell 153=\"P\" 843=1",
      "cell 153=\"Q\" 843=1",
      "row_end",
  };
  EXPECT_EQ(shape(section(v, 1)), expected);
}

// T1 and T2 over the same columns take two rows; T3 over other columns sinks past the top row
// into T1's, the lowest whose cells are free.
TEST_F(HeaderGrid, SpanningTextsSinkIntoTheLowestFreeRow) {
  Object* v = table({"A", "B", "C", "D"}, {{"T1", 1, 2}, {"T2", 1, 2}, {"T3", 3, 4}});
  const std::vector<std::string> expected = {
      "row_start 2275=0",
      "cell 153=\"T2\" 840=1 841=2 843=1",
      "cell 380=HeaderEmpty 842=2 843=1",
      "row_end",
      "row_start 2275=0",
      "cell 153=\"T1\" 840=1 841=2 843=1",
      "cell 153=\"T3\" 840=3 841=4 843=1",
      "row_end",
      "row_start 2275=0",
      "cell 153=\"A\" 843=1",
      "cell 153=\"B\" 843=1",
      "cell 153=\"C\" 843=1",
      "cell 153=\"D\" 843=1",
      "row_end",
  };
  EXPECT_EQ(shape(section(v, 1)), expected);
}

// A row that opens with two empty runs of different heights starts with a row_start without
// items; a row that opens with one run and then a heading starts with {2275 0} and writes the
// run after it.
TEST_F(HeaderGrid, EmptyRunsOpenTheirRows) {
  Object* v = table({"", "P", "Q", "R"}, {{"S1", 2, 4}, {"S2", 3, 4}});
  const std::vector<std::string> expected = {
      "row_start",
      "cell 380=HeaderEmpty 842=1 843=2",
      "cell 380=HeaderEmpty 842=1 843=1",
      "cell 153=\"S2\" 840=3 841=4 843=1",
      "row_end",
      "row_start 2275=0",
      "cell 153=\"S1\" 840=2 841=4 843=1",
      "row_end",
      "row_start 2275=0",
      "cell 380=HeaderEmpty 842=1 843=1",
      "cell 153=\"P\" 843=1",
      "cell 153=\"Q\" 843=1",
      "cell 153=\"R\" 843=1",
      "row_end",
  };
  EXPECT_EQ(shape(section(v, 1)), expected);
}

TEST_F(HeaderGrid, RowsOfEmptyCellsOnlyWriteNothing) {
  // No heading shown and no spanning text: no head section at all.
  Object* v = table({"", ""}, {});
  EXPECT_EQ(send(v, vs::setup), 0);
  ASSERT_EQ(kernel::set_table_row(v, std::vector<std::vector<std::string>>{{"a"}, {"b"}}), 0);
  EXPECT_EQ(send(v, vs::format_row), 0);
  EXPECT_EQ(destroy(v), 0);
  for (const std::string& line : take_lines()) {
    EXPECT_NE(line, "head_start");
    EXPECT_NE(line, "foot_start");
    EXPECT_EQ(line.find("HeaderEmpty"), std::string::npos) << line;
  }
}

TEST_F(HeaderGrid, FooterTextsMakeFootRows) {
  Object* v = table({"A", "B", "C"}, {}, {{"F1", 1, 3}, {"F2", 2, 3}});
  records[0]->row_flags = host::span_bits::marks_foot_row;
  const std::vector<std::string> expected = {
      "row_start 2275=0",
      "cell 380=HeaderEmpty 842=1 843=1",
      "cell 153=\"F2\" 840=2 841=3 843=1",
      "row_end",
      "row_start 2275=2",
      "cell 153=\"F1\" 840=1 841=3 843=1",
      "row_end",
  };
  EXPECT_EQ(shape(section(v, 2)), expected);
}

TEST_F(HeaderGrid, TheRowMarkNeedsAllColumnsAndTheSectionsBit) {
  struct Case {
    uint8_t flags;
    int last;
    const char* row;
  };
  const Case cases[] = {
      {host::span_bits::marks_head_row, 2, "row_start 2275=1"},
      {host::span_bits::marks_head_row, 1, "row_start 2275=0"},
      {host::span_bits::marks_foot_row, 2, "row_start 2275=0"},
      {0, 2, "row_start 2275=0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    Object* v = table({"A", "B"}, {{"T", 1, c.last}});
    records.back()->row_flags = c.flags;
    EXPECT_EQ(section(v, 1).front(), c.row);
  }
}

// The letters and vertical justification of headings and spanning texts, as full lines.
TEST_F(HeaderGrid, JustificationItemsOfHeadingsAndSpanningTexts) {
  Object* v = table({"A", "B", "C", "D"}, {{"T", 1, 2}, {"U", 3, 4}});
  columns[0]->header_justification = 'R';
  columns[1]->justification = 'C';
  columns[1]->letter_flags = host::column_bits::letter_default;
  columns[1]->header_object = header_object('M');
  columns[2]->justification = 0;
  columns[2]->header_object = header_object(0);
  columns[3]->header_justification = 'L';
  columns[3]->header_letter_flags = host::column_bits::header_letter_default;
  columns[3]->header_value = 12;
  columns[3]->header_flags = host::column_bits::header_blank_kept;
  columns[3]->header_parent_style = style("HdrParent");
  columns[3]->header_parent_as_2348 = 1;
  records[0]->justification = 0;
  records[0]->justification_object = header_object('T');
  records[1]->value = 5;
  records[1]->blank_flags = host::span_bits::blank_kept;
  records[1]->parent_style = style("SpanParent");
  const std::vector<std::string> expected = {
      "row_start 2275=0",
      "format_cell 153=\"T\" 380=T 1830=null 396=0 840=1 841=2 843=1 1779=0 274='T' 2343='c' "
      "845=1 922=1",
      "format_cell 153=\"U\" 380=U 1830=SpanParent 396=5 840=3 841=4 843=1 1779=-1 2634='B' "
      "273='C' 845=1 922=1",
      "row_end",
      "row_start 2275=0",
      "format_cell 153=\"A\" 380=A 1830=null 843=1 396=0 1779=0 273='R' 2634='B' 922=1",
      "format_cell 153=\"B\" 380=B 1830=null 843=1 396=0 1779=0 2343='C' 274='M' 922=1",
      "format_cell 153=\"C\" 380=C 1830=null 843=1 396=0 1779=0 2343='C' 2634='B' 922=1",
      "format_cell 153=\"D\" 380=D 2348=HdrParent 843=1 396=12 1779=-1 2343='L' 2634='B' 922=1",
      "row_end",
  };
  EXPECT_EQ(section(v, 1), expected);
}

// A heading whose 396 is suppressed goes out with 0.
TEST_F(HeaderGrid, ASuppressedHeaderValueIsZero) {
  Object* v = table({"A"}, {});
  columns[0]->header_value = 7;
  columns[0]->header_value_zero = 1;
  EXPECT_NE(section(v, 1)[1].find(" 396=0 "), std::string::npos);
}

// Spanning texts whose edge column is hidden have no cells to take and are left out.
TEST_F(HeaderGrid, ASpanningTextOverAHiddenEdgeIsLeftOut) {
  Object* v = view("table_view");
  host::ColumnRecord* a = kernel::add_table_column(v, "A");
  host::ColumnRecord* hidden = kernel::add_table_column(v, "H", true);
  host::ColumnRecord* b = kernel::add_table_column(v, "B");
  name(a, "&A");
  name(b, "&B");
  kernel::add_spanning_text(v, kernel::SpanPlace::head, "Over", a, hidden);
  kernel::add_spanning_text(v, kernel::SpanPlace::head, "Both", a, b);
  columns = {a, b};
  const std::vector<std::string> expected = {
      "row_start 2275=0", "cell 153=\"Both\" 840=1 841=2 843=1", "row_end",
      "row_start 2275=0", "cell 153=\"A\" 843=1", "cell 153=\"B\" 843=1", "row_end",
  };
  EXPECT_EQ(shape(section(v, 1)), expected);
}

// The grid steps driven one by one, with fill_holes in mark mode: a marked hole above a lone
// heading takes the heading's style, and the heading keeps its own cell below it.
TEST_F(HeaderGrid, MarkedHolesTakeTheStyleOfTheCellBelow) {
  Object* v = table({"X", "Y", "Z"}, {{"T", 1, 2}});
  ASSERT_EQ(send(v, vs::setup), 0);
  Object* grid = make("collection", "List");
  Object* first = make("collection", "List");
  ASSERT_EQ(send(grid, coll::add_item, {kel::object_item(0, first)}), 0);
  ASSERT_EQ(send(v, vs::stack_col_titles, {kel::object_item(0, first)}), 0);
  ASSERT_EQ(send(v, vs::stack_span_text,
                 {kel::object_item(0, grid), kel::pointer_item(0, records[0])}),
            0);
  ASSERT_EQ(send(v, vs::fill_holes, {kel::object_item(0, grid), kel::int_item(0, 1)}), 0);
  ASSERT_EQ(send(v, vs::print_titles, {kel::object_item(0, grid)}), 0);
  const std::vector<std::string> expected = {
      "head_start",
      "row_start 2275=0",
      "format_cell 153=\"T\" 380=T 1830=null 396=0 840=1 841=2 843=1 1779=0 2634='B' 273='C' "
      "845=1 922=1",
      "format_cell 845=1 380=Z 842=1 2378=134217728",
      "row_end",
      "row_start 2275=0",
      "format_cell 153=\"X\" 380=X 1830=null 843=1 396=0 1779=0 273='L' 2634='B' 922=1",
      "format_cell 153=\"Y\" 380=Y 1830=null 843=1 396=0 1779=0 273='L' 2634='B' 922=1",
      "format_cell 153=\"Z\" 380=Z 1830=null 843=1 396=0 1779=0 273='L' 2634='B' 922=1",
      "row_end",
      "head_end",
  };
  EXPECT_EQ(take_lines(), expected);
}

TEST_F(HeaderGrid, OutOfMemoryForACellIsLoggedAndEndsTheStep) {
  Object* v = table({"A", "B"}, {});
  ASSERT_EQ(send(v, vs::setup), 0);
  Object* row = make("collection", "List");
  k.memory().fail_nth(1);  // the first cell
  EXPECT_EQ(send(v, vs::stack_col_titles, {kel::object_item(0, row)}), host::status::no_memory);
  k.memory().clear_failures();
  int logged = 0;
  for (const auto& r : k.log().records())
    logged += r.kind == kernel::LogRecord::Kind::literal &&
              r.text.find(": out of memory") != std::string::npos;
  EXPECT_EQ(logged, 1);
  int32_t cells = -1;
  kel::ItemList count{kel::result_item(coll::item_count, host::type::int32)};
  ASSERT_EQ(kel::get_attributes(row, count), 0);
  cells = kel::item_int(count[0]);
  EXPECT_EQ(cells, 0);
}

// The single-row writers that no part of this system sends.
TEST_F(HeaderGrid, ColumnTitlesWritesOneRowOfHeadings) {
  Object* v = table({"", "B", "", "D", ""}, {});
  columns[1]->header_justification = 'R';
  columns[3]->header_object = header_object('M');
  ASSERT_EQ(send(v, vs::setup), 0);
  take_lines();
  ASSERT_EQ(send(v, vs::column_titles), 0);
  const std::vector<std::string> expected = {
      "row_start",
      "format_cell 380=Hdr 1830=null 2343='C' 845=1",
      "format_cell 153=\"B\" 380=B 1830=null 396=0 1779=0 273='R' 2634='B'",
      "format_cell 380=Hdr 1830=null 2343='C' 845=1",
      "format_cell 153=\"D\" 380=D 1830=null 396=0 1779=0 2343='c' 274='M'",
      "format_cell 380=Hdr 1830=null 2343='C' 845=1",
      "row_end",
  };
  EXPECT_EQ(take_lines(), expected);
  // Without a shown heading nothing is written.
  Object* none = table({"", ""}, {});
  ASSERT_EQ(send(none, vs::setup), 0);
  ASSERT_EQ(send(none, vs::column_titles), 0);
  EXPECT_TRUE(take_lines().empty());
}

TEST_F(HeaderGrid, SpanTextWritesSpanListsAsRows) {
  Object* v = table({"A", "B", "C", "D"}, {{"T1", 2, 3}, {"T2", 1, 1}, {"T3", 4, 4}},
                    {{"F1", 1, 2}});
  ASSERT_EQ(send(v, vs::setup), 0);
  ASSERT_EQ(send(v, vs::span_text, {kel::int_item(0, 1)}), 0);
  const std::vector<std::string> head = {
      "row_start",
      "format_cell 380=HeaderEmpty 840=1 841=1 845=1",
      "format_cell 153=\"T1\" 380=T1 1830=null 396=0 840=2 841=3 1779=0 2634='B' 2343=''",
      "format_cell 380=HeaderEmpty 840=4 841=4 843=1 845=1",
      "row_end",
      "row_start",
      "format_cell 153=\"T2\" 380=T2 1830=null 396=0 840=1 841=1 1779=0 2634='B' 2343=''",
      "format_cell 380=HeaderEmpty 840=2 841=3 845=1",
      "format_cell 153=\"T3\" 380=T3 1830=null 396=0 840=4 841=4 1779=0 2634='B' 2343=''",
      "row_end",
  };
  EXPECT_EQ(take_lines(), head);
  ASSERT_EQ(send(v, vs::span_text, {kel::int_item(0, 2)}), 0);
  const std::vector<std::string> foot = {
      "foot_start",
      "row_start",
      "format_cell 153=\"F1\" 380=F1 1830=null 396=0 840=1 841=2 1779=0 2634='T' 2343=''",
      "format_cell 380=HeaderEmpty 840=3 841=4 843=1 845=1",
      "row_end",
      "foot_end",
  };
  EXPECT_EQ(take_lines(), foot);
}

}  // namespace
}  // namespace view_tests
