// XML.TABLE, XML.TROW and XML.TCELL through a tagset document: the position texts of cells,
// raw values and missing characters of numeric cells, empty cells, the column block's groups
// of stub columns, and a table without body rows.
#include <cstring>
#include <string>

#include "common/classarg.h"
#include "common/wobmth.h"
#include "gendoc/gendoc.h"
#include "gendoc/gentbl.h"
#include "gendoc/gentcell.h"
#include "gendoc/gentrow.h"
#include "tagsets/xmldoc.h"
#include "tests/tagsets/xmldoc_fixture.h"

namespace xmldoc_tests {
namespace {

namespace ts = kel::gendoc::table_selector;

constexpr int16_t text_code = 153;
constexpr int16_t header = 922;
constexpr int16_t span = 860;
constexpr int16_t value_type = 103;
constexpr int16_t raw_value = 2539;
constexpr int16_t raw_width = 2543;

class Cells : public XmlDocumentTest {
 protected:
  Cells() {
    d = document("Tagsets.Tabletest");
    EXPECT_EQ(last_status, 0) << k.log().all_text();
  }

  // A table of the given column count (stubs first), head rows only when asked.
  void start_table(int32_t columns, int32_t stubs) {
    ASSERT_EQ(send(d, ts::table_start), 0) << k.log().all_text();
    ASSERT_EQ(send(d, ts::colspec_start, {kel::int_item(1612, stubs)}), 0);
    for (int32_t i = 0; i < columns; ++i)
      ASSERT_EQ(send(d, ts::colspec, {kel::int_item(0, 4), kel::string_item(0, "R"), kel::int_item(0, 5)}), 0);
    ASSERT_EQ(send(d, ts::colspec_end), 0);
  }
  Status cell(std::string_view text, ItemList more = {}) {
    ItemList items{kel::string_item(text_code, text)};
    for (int32_t i = 0; i < more.count(); ++i) items.add(more[static_cast<size_t>(i)]);
    if (Status s = send(d, ts::cell_start, std::move(items)); host::failed(s)) return s;
    return send(d, ts::cell_end);
  }
  // The document's output from its body row on.
  std::string body_output() {
    const std::string out = written(d);
    const size_t at = out.find("<row body>");
    return at == std::string::npos ? out : out.substr(at);
  }

  Object* d = nullptr;
};

TEST_F(Cells, PositionTextsNameTheColumnsACellCovers) {
  start_table(4, 0);
  ASSERT_EQ(send(d, ts::body_start), 0);
  ASSERT_EQ(send(d, ts::row_start), 0);
  ASSERT_EQ(cell("one", {kel::int_item(header, 1)}), 0);
  ASSERT_EQ(cell("wide", {kel::int_item(header, 1), kel::int_item(span, 3)}), 0);
  ASSERT_EQ(send(d, ts::row_end), 0);
  ASSERT_EQ(send(d, ts::body_end), 0);
  ASSERT_EQ(send(d, ts::table_end), 0);
  // A single column: no last column and no span; columns 2 to 4: "2-4" and span 3, and a
  // fill for each further column.
  EXPECT_EQ(body_output(),
            "<row body><h 1:1>one</h><h 1:2-4 span=3>wide</h><fill/><fill/></row>\n"
            "  </body>\n"
            "</table>\n");
}

// A head cell spanning two rows covers its column in the next head row: that row gets the
// column's description in the section and its fill in the row itself, before its first cell
// and after its last, so every head row accounts for every column.
TEST_F(Cells, ColumnsCoveredFromTheRowAboveAreFilledInTheHeadRows) {
  constexpr int16_t row_span = 843;
  start_table(3, 0);
  ASSERT_EQ(send(d, ts::head_start), 0);
  ASSERT_EQ(send(d, ts::row_start), 0);
  ASSERT_EQ(cell("Name", {kel::int_item(header, 1), kel::int_item(row_span, 2)}), 0);
  ASSERT_EQ(cell("Measures", {kel::int_item(header, 1)}), 0);
  ASSERT_EQ(cell("Note", {kel::int_item(header, 1), kel::int_item(row_span, 2)}), 0);
  ASSERT_EQ(send(d, ts::row_end), 0);
  ASSERT_EQ(send(d, ts::row_start), 0);
  ASSERT_EQ(cell("Height", {kel::int_item(header, 1)}), 0);
  ASSERT_EQ(send(d, ts::row_end), 0);
  ASSERT_EQ(send(d, ts::head_end), 0);
  ASSERT_EQ(send(d, ts::body_start), 0);
  ASSERT_EQ(send(d, ts::body_end), 0);
  ASSERT_EQ(send(d, ts::table_end), 0);
  const std::string out = written(d);
  EXPECT_NE(out.find("<rowspec>><cellspec 2>>"), std::string::npos) << out;
  EXPECT_NE(out.find("<row head><rowfill 1><h 2:2>Height</h>  <rowfill 1></row>"), std::string::npos)
      << out;
}

// A listing's table gets its column from its first row's cell, after the row started: that
// row's description ends only if it began.
TEST_F(Cells, ARowStartedWithoutColumnsEndsNoRowDescription) {
  ASSERT_EQ(send(d, ts::table_start), 0) << k.log().all_text();
  ASSERT_EQ(send(d, ts::row_start), 0);
  ASSERT_EQ(cell("first line"), 0);
  ASSERT_EQ(send(d, ts::row_end), 0);
  ASSERT_EQ(send(d, ts::row_start), 0);
  ASSERT_EQ(cell("second line"), 0);
  ASSERT_EQ(send(d, ts::row_end), 0);
  ASSERT_EQ(send(d, ts::table_end), 0);
  const std::string out = written(d);
  auto count = [&](std::string_view what) {
    size_t n = 0;
    for (size_t at = out.find(what); at != std::string::npos; at = out.find(what, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("<rowspec>"), 1u) << out;
  EXPECT_EQ(count("</rowspec>"), 1u) << out;
}

TEST_F(Cells, AnEmptyTextIsSentAsABlankAndTheCellIsEmpty) {
  start_table(2, 0);
  ASSERT_EQ(send(d, ts::body_start), 0);
  ASSERT_EQ(send(d, ts::row_start), 0);
  ASSERT_EQ(cell("", {kel::int_item(header, 1)}), 0);
  ASSERT_EQ(cell("x"), 0);
  ASSERT_EQ(send(d, ts::row_end), 0);
  ASSERT_EQ(send(d, ts::table_end), 0);
  EXPECT_EQ(body_output().substr(0, 45), "<row body><h 1:1> (empty)</h><d 1:2>x</d></ro");
}

TEST_F(Cells, NumericCellsSendTheirExchangeFormOrTheirMissingCharacter) {
  auto bits = [](uint64_t b) {
    double v;
    std::memcpy(&v, &b, sizeof v);
    return v;
  };
  struct Case {
    const char* name;
    double value;
    int32_t width;
    const char* expected;  // the data event's attributes
  };
  const Case cases[] = {
      {"one", 1.0, 8, " raw=P/AAAAAAAAA="},
      {"minus 2.5", -2.5, 8, " raw=wAQAAAAAAAA="},
      {"one in 4 bytes", 1.0, 4, " raw=P/AAAAAAAAA="},
      {"ordinary missing", bits(0xFFFFFE0000000000ull), 8, " missing=."},
      {"underscore", bits(0xFFFFFF0000000000ull), 8, " missing=_"},
      {"letter A", bits(0xFFFFFD0000000000ull), 8, " missing=A"},
  };
  start_table(1, 0);
  ASSERT_EQ(send(d, ts::body_start), 0);
  std::string expected;
  int32_t row = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A narrower raw value holds the double's most significant bytes in the host's order.
    uint8_t raw[8];
    std::memcpy(raw, &c.value, sizeof raw);
    const uint8_t* given = c.width == 8 ? raw : raw + (8 - c.width);
    ASSERT_EQ(send(d, ts::row_start), 0);
    ASSERT_EQ(cell("v", {kel::int_item(value_type, 5),
                         kel::address_item(raw_value, const_cast<uint8_t*>(given)),
                         kel::int_item(raw_width, c.width)}),
              0)
        << k.log().all_text();
    ASSERT_EQ(send(d, ts::row_end), 0);
    const std::string prefix = row == 0 ? "<row body>" : "  <row body>";
    ++row;
    expected += prefix + "<d " + std::to_string(row) + ":1" + c.expected + ">v</d></row>\n";
  }
  ASSERT_EQ(send(d, ts::body_end), 0);
  ASSERT_EQ(send(d, ts::table_end), 0);
  EXPECT_EQ(body_output(), expected + "  </body>\n</table>\n");
}

TEST_F(Cells, TwoStubColumnsFormTheFirstColumnGroup) {
  start_table(3, 2);
  ASSERT_EQ(send(d, ts::body_start), 0);
  ASSERT_EQ(send(d, ts::body_end), 0);
  ASSERT_EQ(send(d, ts::table_end), 0);
  EXPECT_EQ(written(d),
            "<table>\n"
            "  <cols count=3>\n"
            "  <group>\n"
            "  <col 1 type=double width=4>\n"
            "  <col 2 type=double width=4>\n"
            "  </group>\n"
            "  <group>\n"
            "  <col 3 type=double width=4>\n"
            "  </group>\n"
            "  </cols>\n"
            "  <body>\n"
            "  </body>\n"
            "</table>\n");
}

TEST_F(Cells, WithoutBodyRowsTheColumnBlockIsWrittenAtTableEnd) {
  start_table(1, 0);
  ASSERT_EQ(send(d, ts::table_end), 0);
  EXPECT_EQ(written(d),
            "<table>\n"
            "  <cols count=1>\n"
            "  <group>\n"
            "  <col 1 type=double width=4>\n"
            "  </group>\n"
            "  </cols>\n"
            "</table>\n");
}

// Each cell's SECTION is the row set its table is in when the cell starts: head, body, foot.
TEST_F(Cells, ACellsSectionIsItsTablesRowSet) {
  compile(R"tpl(
define tagset Tagsets.Sections;
   parent = Tagsets.Tabletest;
   define event header;
      start:
         put "[" section ":" value "]";
   end;
   define event data;
      start:
         put "[" section ":" value "]";
   end;
end;
)tpl");
  ASSERT_EQ(k.objects().destroy(d), 0);
  d = document("Tagsets.Sections");
  ASSERT_EQ(last_status, 0) << k.log().all_text();
  start_table(1, 0);
  const struct Part {
    int32_t start, end;
    const char* text;
  } parts[] = {
      {ts::head_start, ts::head_end, "h"},
      {ts::body_start, ts::body_end, "b1"},
      {ts::foot_start, ts::foot_end, "f"},
  };
  for (const Part& p : parts) {
    ASSERT_EQ(send(d, p.start), 0) << p.text;
    ASSERT_EQ(send(d, ts::row_start), 0);
    ASSERT_EQ(cell(p.text, {kel::int_item(header, p.start == ts::head_start ? 1 : 0)}), 0);
    ASSERT_EQ(send(d, ts::row_end), 0);
    ASSERT_EQ(send(d, p.end), 0);
  }
  ASSERT_EQ(send(d, ts::table_end), 0);
  const std::string out = written(d);
  size_t at = 0;
  for (const char* expected : {"[head:h]", "[body:b1]", "[foot:f]"}) {
    at = out.find(expected, at);
    EXPECT_NE(at, std::string::npos) << expected << " in\n" << out;
  }
}

// A tagset cell started directly, not through its table, reads the first item of its list
// as well (the generic cell's start passes over it), and a first item that continues the list
// elsewhere hides the items after it.
TEST_F(Cells, ACellStartedDirectlyReadsItsFirstItemAndWhereItContinues) {
  start_table(1, 0);
  ASSERT_EQ(send(d, ts::body_start), 0);
  ASSERT_EQ(send(d, ts::row_start), 0);
  ASSERT_EQ(cell("table"), 0);
  auto* doc = kel::chain_part<kel::gendoc::DocumentFields>(d, "GENDOC", "DOCUMENT");
  ASSERT_NE(doc, nullptr);
  auto* table = kel::chain_part<kel::gendoc::TableFields>(doc->current_table, "GENDOC", "TABLE");
  ASSERT_NE(table, nullptr);
  auto* row = kel::chain_part<kel::gendoc::RowFields>(table->current_row, "GENDOC", "TROW");
  ASSERT_NE(row, nullptr);
  Object* c = row->current_cell;
  ASSERT_NE(c, nullptr);
  AttributeItem tail[] = {kel::int_item(header, 1), kel::string_item(text_code, "tail")};
  AttributeItem first_only[] = {kel::string_item(text_code, "first")};
  AttributeItem first_then[] = {kel::string_item(text_code, "first"), kel::int_item(header, 1),
                                kel::string_item(text_code, "later")};
  AttributeItem header_first[] = {kel::int_item(header, 1), kel::string_item(text_code, "after")};
  AttributeItem continues[] = {kel::continuation_item(tail, 2), kel::string_item(text_code, "hidden")};
  const struct {
    AttributeItem* list;
    int32_t count;
  } starts[] = {{first_only, 1}, {first_then, 3}, {header_first, 2}, {continues, 2}};
  for (const auto& start : starts) {
    ASSERT_EQ(wobmth(c, nullptr, kel::gendoc::cell_selector::cell_start, start.count, start.list),
              0);
    ASSERT_EQ(wobmth(c, nullptr, kel::gendoc::cell_selector::cell_end, 0, nullptr), 0);
  }
  ASSERT_EQ(send(d, ts::row_end), 0);
  // No row or column comes with them: their position texts are 0.
  EXPECT_EQ(body_output(),
            "<row body><d 1:1>table</d><d 0:0>first</d><h 0:0>later</h><h 0:0>after</h>"
            "<h 0:0>tail</h></row>\n");
}

}  // namespace
}  // namespace xmldoc_tests
