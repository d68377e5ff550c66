// MARKUP.TABLE_VIEW as the host drives it: setup, a format_row per data row and delete, with
// the document events a recording document receives. The header grid's own cases are in
// mrkgrid_test.cpp.
#include <string>
#include <vector>

#include "tests/markup/view_fixture.h"

namespace view_tests {
namespace {

using Cells = std::vector<std::vector<std::string>>;

class TableView : public ViewTest {
 protected:
  TableView() { load_styles(); }

  Object* table() {
    Object* v = view("table_view");
    host::TableViewPart* h = kernel::table_view_part(v);
    EXPECT_NE(h, nullptr);
    if (h) {
      h->table.style = style("TableStyle");
      name(&h->table, "&table");
      name(&h->table.options, "&options");
    }
    return v;
  }
  host::ColumnRecord* column(Object* v, const std::string& header, int32_t kind = 1,
                             char letter = 'L', bool hidden = false) {
    host::ColumnRecord* c = kernel::add_table_column(v, header, hidden);
    EXPECT_NE(c, nullptr);
    name(c, "&" + (header.empty() ? std::string("col") : header));
    c->kind = kind;
    c->justification = letter;
    c->data_style = style("Data." + header);
    c->header_style = style("Hdr." + header);
    return c;
  }
  Status row(Object* v, const Cells& cells, kel::ItemList items = {}) {
    EXPECT_EQ(kernel::set_table_row(v, cells), 0);
    return send(v, vs::format_row, std::move(items));
  }
  // The lines of one data row, from its row_start to its row_end.
  static std::vector<std::string> rows_only(const std::vector<std::string>& lines) {
    std::vector<std::string> kept;
    bool inside = false;
    for (const std::string& line : lines) {
      if (line.rfind("row_start 600=", 0) == 0) inside = true;
      if (inside) kept.push_back(line);
      if (line == "row_end") inside = false;
    }
    return kept;
  }
  static std::vector<std::string> starting(const std::vector<std::string>& lines,
                                           const std::string& prefix) {
    std::vector<std::string> kept;
    for (const std::string& line : lines)
      if (line.rfind(prefix, 0) == 0) kept.push_back(line);
    return kept;
  }
};

// A table with a two-level spanning header, a hidden column and a spanning footer: the whole
// road from setup to delete.
TEST_F(TableView, WritesTheWholeTableInTheDocumentsOrder) {
  agent_fields().skip = 3;
  agent_fields().keep = 4;
  Object* v = table();
  host::ColumnRecord* name_column = column(v, "Name", 1, 'L');
  column(v, "Secret", 1, 'L', true);
  host::ColumnRecord* height = column(v, "Height", 2, 'C');
  host::ColumnRecord* weight = column(v, "Weight", 2, 'R');
  name_column->width_a = 8;
  height->width_b = 6;
  height->width_c = 9;
  height->width_d = 2;
  weight->width_a = 7;
  ASSERT_NE(kernel::add_spanning_text(v, kernel::SpanPlace::head, "Measures", height, weight),
            nullptr);
  host::SpanRecord* all =
      kernel::add_spanning_text(v, kernel::SpanPlace::head, "Class data", name_column, weight);
  ASSERT_NE(all, nullptr);
  all->row_flags = host::span_bits::marks_head_row;
  all->justification = 'L';
  host::SpanRecord* foot =
      kernel::add_spanning_text(v, kernel::SpanPlace::foot, "Source: test", name_column, weight);
  ASSERT_NE(foot, nullptr);
  foot->row_flags = host::span_bits::marks_foot_row;

  ASSERT_EQ(send(v, vs::setup), 0);
  ASSERT_EQ(row(v, {{"Alfred"}, {"x"}, {"69.0"}, {"112.5"}}), 0);
  ASSERT_EQ(row(v, {{"Alice"}, {"y"}, {"56.5"}, {"84.0"}}), 0);
  kernel::end_table_rows(v);
  EXPECT_EQ(send(v, vs::format_row), 0);  // no current row: nothing
  EXPECT_EQ(destroy(v), 0);
  EXPECT_EQ(joined(take_lines()), joined(expected_lines("table_view.txt")));
  // startup took the agent's two values and left 0 in their place.
  EXPECT_EQ(agent_fields().skip, 0);
  EXPECT_EQ(agent_fields().keep, 0);
}

TEST_F(TableView, ATableWithoutRowsSendsOnlyFlushBuf) {
  Object* v = table();
  column(v, "A");
  kernel::add_spanning_text(v, kernel::SpanPlace::foot, "F", kernel::table_view_part(v)->table.first_column,
                            kernel::table_view_part(v)->table.first_column);
  ASSERT_EQ(send(v, vs::setup), 0);
  ASSERT_EQ(send(v, vs::format_row), 0);  // the host has no current row
  EXPECT_EQ(destroy(v), 0);
  EXPECT_EQ(take_lines(), std::vector<std::string>{"flush_buf"});
}

TEST_F(TableView, ATableWithoutShownColumnsWritesNoRows) {
  Object* v = table();
  column(v, "Gone", 1, 'L', true);
  ASSERT_EQ(send(v, vs::setup), 0);
  EXPECT_EQ(row(v, {{"a"}}), 0);
  EXPECT_EQ(destroy(v), 0);
  EXPECT_EQ(take_lines(), std::vector<std::string>{"flush_buf"});
}

TEST_F(TableView, SetupFindsTheDocumentAndMarksWord73) {
  Object* v = table();
  column(v, "A");
  ASSERT_EQ(send(v, vs::setup), 0);
  EXPECT_EQ(kernel::table_view_part(v)->table.setup_mark, 396);
  // A view whose agent holds another document sends there after the next setup.
  Object* other = make("VTEST", "document");
  name(other, "other");
  agent_fields().document = other;
  ASSERT_EQ(send(v, vs::setup), 0);
  ASSERT_EQ(row(v, {{"1"}}), 0);
  const std::vector<std::string> lines = take_lines();
  ASSERT_FALSE(lines.empty());
  for (const std::string& line : lines) EXPECT_EQ(line.rfind("other:", 0), 0u) << line;
  // Setup clears startup: a second setup starts the table again at its next row.
  ASSERT_EQ(send(v, vs::setup), 0);
  ASSERT_EQ(row(v, {{"2"}}), 0);
  EXPECT_EQ(take_lines().front().rfind("other:table_start", 0), 0u);
}

// Numeric kinds 2 to 5 justified "C" go right, in the column's colspec and in every cell, unless
// the column or the table keeps them centred.
TEST_F(TableView, CentredNumericColumnsGoRightUnlessKept) {
  struct Case {
    int32_t kind;
    char letter;
    bool column_keeps;
    bool table_keeps;
    char expected;
  };
  const Case cases[] = {
      {2, 'C', false, false, 'R'}, {5, 'C', false, false, 'R'}, {3, 'C', true, false, 'C'},
      {4, 'C', false, true, 'C'},  {1, 'C', false, false, 'C'}, {6, 'C', false, false, 'C'},
      {2, 'L', false, false, 'L'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "kind " << c.kind << " letter " << c.letter);
    Object* v = table();
    host::ColumnRecord* col = column(v, "N", c.kind, c.letter);
    if (c.column_keeps) col->centre_flags = host::column_bits::keep_centred;
    if (c.table_keeps) kernel::table_view_part(v)->table.options = host::table_options::keep_centred;
    ASSERT_EQ(send(v, vs::setup), 0);
    ASSERT_EQ(row(v, {{"1"}}), 0);
    const std::vector<std::string> lines = take_lines();
    const std::string letter = std::string("'") + c.expected + "'";
    ASSERT_EQ(starting(lines, "colspec ").size(), 1u);
    EXPECT_NE(starting(lines, "colspec ")[0].find(" 0=" + letter + " "), std::string::npos)
        << starting(lines, "colspec ")[0];
    ASSERT_EQ(starting(lines, "cell_start").size(), 1u);
    EXPECT_NE(starting(lines, "cell_start")[0].find(" 273=" + letter), std::string::npos)
        << starting(lines, "cell_start")[0];
    EXPECT_EQ(col->justification, c.expected);
    EXPECT_EQ(destroy(v), 0);
  }
}

TEST_F(TableView, ValuesLoseTheirBlanksUnlessTheColumnKeepsThem) {
  struct Case {
    const char* value;
    bool keep;
    const char* cell;
  };
  const Case cases[] = {
      {"  12 ", false, "cell_start 153=\"12\" 2796=\"  12\" 380=Data.V 273='L'"},
      {"  12 ", true, "cell_start 153=\"  12 \" 2796=\"  12 \" 1779=-1 380=Data.V 273='L'"},
      {"", false, "cell_start 153=\"\" 2796=\"\" 380=Data.V 273='L'"},
      {"   ", false, "cell_start 153=\"\" 2796=\"\" 380=Data.V 273='L'"},
      {"a b", false, "cell_start 153=\"a b\" 2796=\"a b\" 380=Data.V 273='L'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    Object* v = table();
    host::ColumnRecord* col = column(v, "V");
    if (c.keep) col->blank_flags = host::column_bits::keep_blanks;
    ASSERT_EQ(send(v, vs::setup), 0);
    ASSERT_EQ(row(v, {{c.value}}), 0);
    EXPECT_EQ(starting(take_lines(), "cell_start"), std::vector<std::string>{c.cell});
    EXPECT_EQ(destroy(v), 0);
  }
}

TEST_F(TableView, CellItemsFollowTheColumnRecord) {
  Object* v = table();
  host::ColumnRecord* c = column(v, "V");
  Object* parent = style("DataParent");
  struct Case {
    const char* what;
    void (*change)(host::ColumnRecord&, Object*);
    const char* cell;
  };
  const Case cases[] = {
      {"plain", [](host::ColumnRecord&, Object*) {}, "cell_start 153=\"v\" 2796=\"v\" 380=Data.V 273='L'"},
      {"default letter",
       [](host::ColumnRecord& r, Object*) { r.letter_flags = host::column_bits::letter_default; },
       "cell_start 153=\"v\" 2796=\"v\" 380=Data.V 2343='L'"},
      {"parent style", [](host::ColumnRecord& r, Object* p) { r.data_parent_style = p; },
       "cell_start 153=\"v\" 2796=\"v\" 380=Data.V 273='L' 1830=DataParent"},
      {"parent style as 2348",
       [](host::ColumnRecord& r, Object* p) {
         r.data_parent_style = p;
         r.data_parent_as_2348 = 1;
       },
       "cell_start 153=\"v\" 2796=\"v\" 380=Data.V 273='L' 2348=DataParent"},
      {"data value", [](host::ColumnRecord& r, Object*) { r.data_value = 7; },
       "cell_start 153=\"v\" 2796=\"v\" 380=Data.V 273='L' 396=7"},
      {"922 and vertical",
       [](host::ColumnRecord& r, Object*) {
         r.cell_flags |= host::column_bits::cell_922;
         r.vertical_justification = 'M';
       },
       "cell_start 153=\"v\" 2796=\"v\" 380=Data.V 273='L' 922=1 274='M'"},
      {"2196", [](host::ColumnRecord& r, Object*) { r.value_2196 = 5; },
       "cell_start 153=\"v\" 2796=\"v\" 380=Data.V 273='L' 2196=5"},
  };
  ASSERT_EQ(send(v, vs::setup), 0);
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.what);
    host::ColumnRecord saved = *c;
    cs.change(*c, parent);
    take_lines();
    ASSERT_EQ(row(v, {{"v"}}), 0);
    const std::vector<std::string> lines = take_lines();
    EXPECT_EQ(starting(lines, "cell_start"), std::vector<std::string>{cs.cell});
    const std::string end = (c->cell_flags & host::column_bits::cell_922) ? "cell_end 922=1"
                                                                          : "cell_end 922=0";
    EXPECT_EQ(starting(lines, "cell_end"), std::vector<std::string>{end});
    const auto* value = c->value_text;
    *c = saved;
    c->value_text = value;
  }
}

// A cell of several pieces: break_line between them; later pieces go as put_string with the
// texts only, or as format_text with the full items when the row asks for them (2467).
TEST_F(TableView, ContinuationPiecesOfACell) {
  Object* v = table();
  host::ColumnRecord* c = column(v, "V");
  c->cell_flags |= host::column_bits::cell_922;
  column(v, "W");
  ASSERT_EQ(send(v, vs::setup), 0);
  ASSERT_EQ(row(v, {{"one", " two", "three "}, {"w"}}), 0);
  const std::vector<std::string> plain = {
      "row_start 600=''",
      "cell_start 153=\"one\" 2796=\"one\" 380=Data.V 273='L' 922=1",
      "break_line",
      "put_string 153=\"two\" 2796=\" two\"",
      "break_line",
      "put_string 153=\"three\" 2796=\"three\"",
      "cell_end 922=1",
      "cell_start 153=\"w\" 2796=\"w\" 380=Data.W 273='L'",
      "cell_end 922=0",
      "row_end",
  };
  const std::vector<std::string> first_lines = take_lines();
  EXPECT_EQ(rows_only(first_lines), plain);
  // The column flagged for 922 is the first of two.
  EXPECT_EQ(starting(first_lines, "colspec_start"),
            std::vector<std::string>{"colspec_start 1612=1"});
  ASSERT_EQ(row(v, {{"a", "b"}, {"w"}}, {kel::int_item(va::full_pieces, 1)}), 0);
  const std::vector<std::string> full = {
      "row_start 600=''",
      "cell_start 153=\"a\" 2796=\"a\" 380=Data.V 273='L' 922=1",
      "break_line",
      "format_text 153=\"b\" 2796=\"b\" 380=Data.V 273='L' 922=1",
      "cell_end 922=1",
      "cell_start 153=\"w\" 2796=\"w\" 380=Data.W 273='L'",
      "cell_end 922=0",
      "row_end",
  };
  EXPECT_EQ(rows_only(take_lines()), full);
  // Item 2467 given as 0 is no request; a continuation list is followed to find it.
  kel::ItemList more{kel::int_item(va::full_pieces, 0)};
  ASSERT_EQ(row(v, {{"a", "b"}, {}}, {kel::continuation_item(more.data(), more.count())}), 0);
  EXPECT_EQ(starting(take_lines(), "put_string"),
            std::vector<std::string>{"put_string 153=\"b\" 2796=\"b\""});
}

TEST_F(TableView, TheRowControlCharacterIsTheCurrentRowsOne) {
  Object* v = table();
  column(v, "V");
  ASSERT_EQ(kernel::set_row_control(v, "AB"), 0);
  ASSERT_EQ(send(v, vs::setup), 0);
  for (const char* expected : {"row_start 600='A'", "row_start 600='B'", "row_start 600=''"}) {
    ASSERT_EQ(row(v, {{"v"}}), 0);
    EXPECT_EQ(starting(take_lines(), "row_start 600"), std::vector<std::string>{expected});
  }
}

// With data attributes wanted (as XML.TABLE_VIEW sets them), each piece's three texts are
// formatted once and kept for later rows.
TEST_F(TableView, DataAttributesAreFormattedOncePerPiece) {
  Object* v = table();
  host::ColumnRecord* c = column(v, "V", 3, 'R');
  c->text_references[0] = k.host_classes().intern("name");
  c->text_references[1] = k.host_classes().intern("label");
  c->text_references[2] = k.host_classes().intern("type");
  c->data_pointer = token("ptr");
  c->value_2543 = 9;
  host::TableViewPart* h = kernel::table_view_part(v);
  h->formatter = make("VTEST", "formatter");
  ASSERT_EQ(send(v, vs::setup), 0);
  // The table view's own fields follow its host part; data attributes is their sixth.
  auto& own = *reinterpret_cast<kel::markup::TableViewFields*>(
      reinterpret_cast<uint8_t*>(v) + k.objects().find_class("MARKUP", "TABLE_VIEW")->info->instance_offset);
  own.data_attributes = 1;
  const std::string cell =
      "cell_start 153=\"7\" 2796=\"7\" 380=Data.V 273='R' 138=\"F:name\" 268=\"F:type\" "
      "296=\"F:label\" 103=3 2539=ptr 2543=9";
  ASSERT_EQ(row(v, {{"7"}}), 0);
  EXPECT_EQ(starting(take_lines(), "cell_start"), std::vector<std::string>{cell});
  ASSERT_EQ(row(v, {{"7"}}), 0);
  EXPECT_EQ(starting(take_lines(), "cell_start"), std::vector<std::string>{cell});
  EXPECT_EQ(state.formats, 1);
  // A view without a formatter object sends the texts empty.
  h->formatter = nullptr;
  c->formatted[0] = {};
  ASSERT_EQ(row(v, {{"7"}}), 0);
  EXPECT_NE(starting(take_lines(), "cell_start")[0].find("138=\"\" 268=\"F:type\""),
            std::string::npos);
}

// A view that never had a document (its setup was not sent, or failed before the agent named
// one) has nothing to flush: its delete succeeds and writes nothing. A failed flush of a view
// that has its document is still the delete's failure (the case table below).
TEST_F(TableView, ADeleteWithoutADocumentIsNoFailure) {
  const struct {
    const char* name;
    bool set_up;
  } cases[] = {{"never set up", false}, {"set up by an agent without a document", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    agent_fields().document = nullptr;
    Object* v = table();
    column(v, "A");
    if (c.set_up) send(v, vs::setup);
    EXPECT_EQ(destroy(v), 0);
    EXPECT_FALSE(k.objects().is_object(v));
    EXPECT_EQ(take_lines(), std::vector<std::string>{});
  }
}

// A failing document event ends the routine with its status; delete still deletes the view.
TEST_F(TableView, AFailingEventEndsTheRoutineAndDeleteStillDeletes) {
  struct Case {
    int32_t selector;
    int nth;
    Status row_status;     // of the first format_row
    Status delete_status;
    const char* last_line;  // what the document saw last
  };
  const Case cases[] = {
      {ev::table_start, 1, host::status::no_memory, 0, "flush_buf"},
      {ev::cell_start, 2, host::status::no_memory, 0, "flush_buf"},
      {ev::row_end, 1, host::status::no_memory, 0, "flush_buf"},
      {ev::body_end, 1, 0, host::status::no_memory, "body_end"},
      {ev::format_cell, 3, 0, host::status::no_memory, "format_cell 153=\"Foot\" 380=null "
                                                       "1830=null 396=0 840=1 841=2 843=1 1779=0 "
                                                       "2634='B' 2343='c' 845=1 922=1"},
      {ev::flush_buf, 1, 0, host::status::no_memory, "flush_buf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.last_line);
    Object* v = table();
    host::ColumnRecord* a = column(v, "A");
    host::ColumnRecord* b = column(v, "B");
    kernel::add_spanning_text(v, kernel::SpanPlace::foot, "Foot", a, b);
    ASSERT_EQ(send(v, vs::setup), 0);
    fail_at(c.selector, c.nth);
    EXPECT_EQ(row(v, {{"1"}, {"2"}}), c.row_status);
    EXPECT_EQ(destroy(v), c.delete_status);
    EXPECT_FALSE(k.objects().is_object(v));
    EXPECT_EQ(take_lines().back(), c.last_line);
    fail_at(0);
  }
}

TEST_F(TableView, TraceLinesWhileTheSwitchIsOn) {
  Object* v = table();
  column(v, "A");
  k.host_classes().trace_switch() = 1;
  ASSERT_EQ(send(v, vs::setup), 0);
  ASSERT_EQ(row(v, {{"1"}}), 0);
  k.host_classes().trace_switch() = 0;
  ASSERT_EQ(row(v, {{"2"}}), 0);
  // setup, format_row, startup, colspecs and the five grid steps: each entered and left once.
  EXPECT_EQ(trace_lines("Entered."), 9);
  EXPECT_EQ(trace_lines("Exited."), 9);
  EXPECT_EQ(trace_lines("selector 767: Entered."), 1);
  EXPECT_EQ(destroy(v), 0);
}

}  // namespace
}  // namespace view_tests
