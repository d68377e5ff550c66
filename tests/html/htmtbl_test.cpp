// HTML.TABLE, HTML.TROW and HTML.TCELL: the no-wrap rule, spans, alignment texts, the cell
// caches, data values cleaned whatever they ask, links in cells, bottom captions, and the
// environment's resolve answering its parent's failure.
#include "kernel/core/memory.h"
#include "tests/html/html_fixture.h"

namespace html_tests {
namespace {

namespace ts = host::table_event;

class Cells : public HtmlTest {
 protected:
  Cells() {
    use_style(R"({"T": {}, "C": {"font_face": "Arial", "just": "right", "vjust": "top"},
                  "M": {"just": "c", "vjust": "middle"},
                  "Linked": {"url": "a.html", "hreftarget": "body", "posttext": "!",
                             "font_weight": "bold"},
                  "Capt": {}})");
  }
  // A document with a table of `columns` columns started.
  Object* table(int32_t columns = 1) {
    Object* d = document();
    EXPECT_NE(d, nullptr) << k.log().all_text();
    EXPECT_EQ(send(d, ts::table_start, {kel::string_item(at::style, "T")}), 0) << k.log().all_text();
    EXPECT_EQ(send(d, ts::colspec_start), 0);
    for (int32_t i = 0; i < columns; ++i)
      EXPECT_EQ(send(d, ts::colspec, {kel::int_item(0, 8), kel::string_item(0, "R"), kel::int_item(0, 1)}), 0);
    EXPECT_EQ(send(d, ts::colspec_end), 0);
    EXPECT_EQ(send(d, ts::row_start), 0);
    return d;
  }
  Status cell(Object* d, std::string_view element, std::string_view text, ItemList more = {}) {
    ItemList items{kel::string_item(at::style, element), kel::string_item(at::text, text)};
    for (int32_t i = 0; i < more.count(); ++i) items.add(more[static_cast<size_t>(i)]);
    return send(d, sel::format_cell, std::move(items));
  }
  // The TD elements the document wrote.
  std::string cells(Object* d) {
    EXPECT_EQ(send(d, ts::row_end), 0);
    EXPECT_EQ(send(d, ts::table_end), 0) << k.log().all_text();
    const std::string out = written(d);
    const size_t first = out.find(" <TD");
    const size_t last = out.rfind("</TD>\n");
    return first == std::string::npos ? out : out.substr(first, last + 6 - first);
  }
};

TEST_F(Cells, MinusSignsThatKeepANumberTogether) {
  struct Case {
    std::string_view text;
    bool nowrap;
  };
  const Case cases[] = {{"-5", true},       {"  -5", true},  {"(-5)", true},   {"USD-5", true},
                        {"1.5E-5", true},   {"x- 5", true},  {"abcd-5", false}, {"ab -5", false},
                        {"-x", false},      {"5", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    Object* d = table();
    ASSERT_EQ(cell(d, "C", c.text), 0) << k.log().all_text();
    EXPECT_EQ(cells(d).find(" nowrap>") != std::string::npos, c.nowrap);
  }
  Object* d = table();
  ASSERT_EQ(cell(d, "C", "words", {kel::int_item(at::nowrap, 1)}), 0);
  EXPECT_NE(cells(d).find(" nowrap>"), std::string::npos);
}

TEST_F(Cells, SpansAndAlignment) {
  Object* d = table(12);
  ASSERT_EQ(cell(d, "M", "wide", {kel::int_item(842, 12)}), 0) << k.log().all_text();
  // VJUST "m" has no VALIGN text; JUST "c" is CENTER; a span of 1 writes nothing.
  EXPECT_EQ(cells(d), " <TD COLSPAN=12 ALIGN=CENTER>wide</TD>\n");
}

TEST_F(Cells, ACellWithoutTextIsAHardSpace) {
  Object* d = table();
  ASSERT_EQ(send(d, sel::format_cell, {kel::string_item(at::style, "T")}), 0);
  EXPECT_EQ(cells(d), " <TD ALIGN=CENTER>&nbsp;</TD>\n");
}

// The font a cell of an environment writes is kept in the environment for the next cell.
TEST_F(Cells, CellsOfOneEnvironmentShareTheirFontText) {
  Object* d = table(2);
  ASSERT_EQ(cell(d, "C", "1"), 0);
  ASSERT_EQ(cell(d, "C", "2"), 0);
  ItemList ask{kel::string_item(at::style, "C"), kel::int_item(at::event_selector, sel::cell_start),
               kel::result_item(852, host::type::item_list)};
  ASSERT_EQ(send(d, sel::env_start, std::move(ask)), 0);
  const AttributeItem* slots = kel::item_items(last[2]);
  ASSERT_NE(slots, nullptr);
  EXPECT_EQ(kel::item_text(slots[kel::html::slot::cell_style_cache]), "<font  face=\"Arial\">");
  EXPECT_EQ(kel::item_text(slots[kel::html::slot::cell_font_end_cache]), "</font>");
  ASSERT_EQ(send(d, sel::env_end), 0);
  // Only the table's own entry is on the font stack: the cached cell pushed nothing.
  EXPECT_EQ(own(d).font_depth, 1);
  EXPECT_EQ(cells(d),
            " <TD ALIGN=RIGHT VALIGN=TOP><font  face=\"Arial\">1</font></TD>\n"
            " <TD ALIGN=RIGHT VALIGN=TOP><font  face=\"Arial\">2</font></TD>\n");
}

// A data value is cleaned whatever it asks; the author's own texts may pass as they stand.
TEST_F(Cells, DataValuesAreAlwaysCleaned) {
  for (bool author : {false, true}) {
    SCOPED_TRACE(author ? "author" : "data");
    author_text(author);
    Object* d = table();
    ASSERT_EQ(cell(d, "T", "<script>x</script>", {kel::int_item(at::no_cleaning, 1)}), 0);
    EXPECT_EQ(cells(d), author ? " <TD ALIGN=CENTER><script>x</script></TD>\n"
                               : " <TD ALIGN=CENTER>&lt;script&gt;x&lt;/script&gt;</TD>\n");
  }
  author_text(false);
  Object* d = table();
  ASSERT_EQ(cell(d, "T", "<b>bold</b>"), 0);
  EXPECT_EQ(cells(d), " <TD ALIGN=CENTER>&lt;b&gt;bold&lt;/b&gt;</TD>\n");
}

TEST_F(Cells, ALinkedCellClosesItsLinkBeforeTheFont) {
  Object* d = table();
  ASSERT_EQ(cell(d, "Linked", "go"), 0);
  EXPECT_EQ(cells(d), " <TD ALIGN=CENTER><b><a href=\"a.html\" Target=\"body\">go!</a></b></TD>\n");
}

TEST_F(Cells, ABottomCaptionOpensNoCell) {
  Object* d = document();
  ASSERT_EQ(send(d, sel::association_start, {kel::string_item(at::style, "T")}), 0);
  ASSERT_EQ(send(d, sel::caption_start, {kel::string_item(at::style, "Capt"), kel::string_item(1628, "B")}), 0);
  ASSERT_EQ(send(d, sel::caption_end), 0);
  EXPECT_EQ(markup(d).generic.after_caption, 0);
  ASSERT_EQ(send(d, sel::association_end), 0) << k.log().all_text();
  const std::string out = written(d);
  EXPECT_EQ(out.find("<TD"), std::string::npos);
  EXPECT_NE(out.find("<TR>\n</TR>\n</TABLE>\n"), std::string::npos) << out;
}

// An environment whose parent could not resolve it says so.
TEST_F(HtmlTest, ResolveAnswersTheParentsFailure) {
  use_style(R"({"X": {"font_size": "3", "borderwidth": "2"}})");
  Object* d = document();
  ASSERT_EQ(send(d, sel::env_start, {kel::string_item(at::style, "X"), kel::int_item(at::no_defaults, 1),
                                     kel::result_item(853, host::type::object)}),
            0);
  auto* environment = static_cast<Object*>(kel::item_object(last[2]));
  ASSERT_NE(environment, nullptr);
  ItemList none;
  EXPECT_EQ(kel::send_attributes(environment, 878, none), 0);
  k.memory().fail_above(0);
  EXPECT_TRUE(host::failed(kel::send_attributes(environment, 878, none)));
  k.memory().clear_failures();
}

}  // namespace
}  // namespace html_tests
