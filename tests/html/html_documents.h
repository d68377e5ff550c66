// The HTML files the pinned-output tests compare byte for byte and the consumer test hands
// to xmllint, node and Python's HTML parser: a body file with a table (head and body rows,
// spans, a nowrap cell, centring) and associations with "T" and "L" captions, the frame file
// in each CONTENTPOSITION layout, a contents file with nested lists and its inline outline
// script, the style-sheet file and the code file. Each builder writes its file through the
// test agent and answers the file's text.
#pragma once
#include <string>
#include <string_view>

#include "gendoc/gentbl.h"
#include "tests/html/html_fixture.h"

namespace html_tests {

namespace ts = host::table_event;

// Styles of the pinned files, besides the fixture's.
constexpr std::string_view document_style = R"({"templates": {"Styles.Htmpinned": {
  "Body": {"font_face": "Arial", "foreground": "#000000", "background": "#FFFFFF",
           "leftmargin": "8px", "topmargin": "8px"},
  "Table": {"cellspacing": "1", "cellpadding": "4", "borderwidth": "1",
            "bordercolor": "#C1C1C1", "background": "#FAFBFE", "just": "center"},
  "Header": {"font_face": "Arial", "font_weight": "bold", "foreground": "#112277",
             "background": "#EDF2F9", "just": "center", "vjust": "bottom"},
  "Data": {"font_face": "Arial", "foreground": "#000000", "background": "#FFFFFF",
           "just": "right", "vjust": "top"},
  "Caption": {"font_style": "italic", "just": "left"},
  "Association": {},
  "Frame": {},
  "FrameL": {"contentposition": "left"},
  "FrameR": {"contentposition": "right"},
  "FrameT": {"contentposition": "top", "contentsize": "30%"},
  "FrameB": {"contentposition": "bottom", "bodysize": "70%"},
  "Contents": {"font_face": "Arial", "bullet": "decimal"},
  "ContentProcName": {"bullet": "disc"},
  "ContentItem": {"bullet": "circle"},
  "ContentFolder": {"font_weight": "bold"},
  "FolderAction": {"foreground": "#FF0000", "font_face": "Arial",
                   "preimage": "folder.gif", "postimage": "open.gif"}
}}})";

class PinnedHtml : public HtmlTest {
 protected:
  PinnedHtml() {
    EXPECT_EQ(k.templates().styles().load(document_style, "pinned.json"), 0) << k.log().all_text();
    style = zungstl(k.templates().store(), nullptr, 0, "Styles.Htmpinned", 16);
    EXPECT_NE(style, nullptr);
  }

  Status cell(Object* d, std::string_view element, std::string_view text, ItemList more = {}) {
    ItemList items{kel::string_item(at::style, element), kel::string_item(at::text, text)};
    for (int32_t i = 0; i < more.count(); ++i) items.add(more[static_cast<size_t>(i)]);
    return send(d, sel::format_cell, std::move(items));
  }

  // The table: a head row with a heading over two columns and one over two rows, a second
  // head row, and body rows with a nowrap value and a negative number.
  void table(Object* d) {
    constexpr int16_t column_span = 842, row_span = 843;
    ASSERT_EQ(send(d, ts::table_start, {kel::string_item(at::style, "Table")}), 0)
        << k.log().all_text();
    ASSERT_EQ(send(d, ts::colspec_start), 0);
    for (int i = 0; i < 3; ++i)
      ASSERT_EQ(send(d, ts::colspec, {kel::int_item(0, 8), kel::string_item(0, "R"), kel::int_item(0, 1)}), 0);
    ASSERT_EQ(send(d, ts::colspec_end), 0);
    ASSERT_EQ(send(d, ts::head_start), 0);
    ASSERT_EQ(send(d, ts::row_start), 0);
    ASSERT_EQ(cell(d, "Header", "Name", {kel::int_item(row_span, 2)}), 0) << k.log().all_text();
    ASSERT_EQ(cell(d, "Header", "Measures", {kel::int_item(column_span, 2)}), 0);
    ASSERT_EQ(send(d, ts::row_end), 0);
    ASSERT_EQ(send(d, ts::row_start), 0);
    ASSERT_EQ(cell(d, "Header", "Low"), 0);
    ASSERT_EQ(cell(d, "Header", "High"), 0);
    ASSERT_EQ(send(d, ts::row_end), 0);
    ASSERT_EQ(send(d, ts::head_end), 0);
    ASSERT_EQ(send(d, ts::body_start), 0);
    ASSERT_EQ(send(d, ts::row_start), 0);
    ASSERT_EQ(cell(d, "Data", "Alfred"), 0);
    ASSERT_EQ(cell(d, "Data", "-1.5"), 0);
    ASSERT_EQ(cell(d, "Data", "12 to 15", {kel::int_item(at::nowrap, 1)}), 0);
    ASSERT_EQ(send(d, ts::row_end), 0);
    ASSERT_EQ(send(d, ts::row_start), 0);
    ASSERT_EQ(cell(d, "Data", "Barbara"), 0);
    ASSERT_EQ(cell(d, "Data", ""), 0);
    ASSERT_EQ(cell(d, "Data", "3"), 0);
    ASSERT_EQ(send(d, ts::row_end), 0);
    ASSERT_EQ(send(d, ts::body_end), 0);
    ASSERT_EQ(send(d, ts::table_end), 0) << k.log().all_text();
  }

  // An association: its caption at the position given, then the object's own text.
  void association(Object* d, std::string_view position, std::string_view caption) {
    constexpr int16_t caption_position = 1628;
    ASSERT_EQ(send(d, sel::association_start, {kel::string_item(at::style, "Association")}), 0)
        << k.log().all_text();
    ASSERT_EQ(send(d, sel::caption_start,
                   {kel::string_item(at::style, "Caption"), kel::string_item(caption_position, position),
                    kel::string_item(at::text, caption)}),
              0)
        << k.log().all_text();
    ASSERT_EQ(send(d, sel::caption_end, {kel::string_item(at::style, "Data"), kel::string_item(at::text, "object")}), 0)
        << k.log().all_text();
    ASSERT_EQ(send(d, sel::association_end), 0) << k.log().all_text();
  }

  // The body file, with the style-sheet mode as asked.
  std::string body_file(bool style_sheet, const std::string& file = "body.html") {
    style_sheet_mode(style_sheet);
    Object* d = document(file, {kel::string_item(at::title, "Pinned body"),
                                kel::string_item(at::url, file)});
    EXPECT_NE(d, nullptr) << k.log().all_text();
    if (!d) return {};
    set_body(d);
    EXPECT_EQ(send(d, sel::doc_start, {kel::string_item(at::style, "Body")}), 0) << k.log().all_text();
    table(d);
    association(d, "T", "Caption above");
    association(d, "L", "Caption beside");
    EXPECT_EQ(send(d, sel::doc_end), 0) << k.log().all_text();
    return written(d, file);
  }

  // The frame file of one layout element, with body, contents and pages documents.
  std::string frame_file(std::string_view element, const std::string& file) {
    Object* body = document("fbody.html", {kel::string_item(at::url, "body.html")});
    Object* contents = document("fcontents.html", {kel::string_item(at::url, "contents.html")});
    Object* pages = document("fpages.html", {kel::string_item(at::url, "pages.html")});
    Object* frame = document(file, {kel::string_item(at::title, "")});
    EXPECT_TRUE(body && contents && pages && frame) << k.log().all_text();
    if (!frame) return {};
    EXPECT_EQ(send(frame, sel::top_page,
                   {kel::string_item(0, "body.html"), kel::string_item(0, "contents.html"),
                    kel::string_item(0, "pages.html"), kel::object_item(0, body),
                    kel::object_item(0, contents), kel::object_item(0, pages),
                    kel::string_item(at::style, element)}),
              0)
        << k.log().all_text();
    EXPECT_EQ(send(frame, sel::doc_end), 0);
    return written(frame, file);
  }

  // A contents file: a list of procedures, each with a nested list of its output objects.
  std::string contents_file(const std::string& file = "contents.html") {
    style_sheet_mode(false);
    Object* d = document(file, {kel::string_item(at::title, "")});
    EXPECT_NE(d, nullptr) << k.log().all_text();
    if (!d) return {};
    EXPECT_EQ(send(d, sel::contents_start, {kel::string_item(at::style, "Contents")}), 0)
        << k.log().all_text();
    EXPECT_EQ(send(d, sel::list_start, {kel::string_item(at::style, "ContentProcName")}), 0);
    for (std::string_view procedure : {"Means", "Frequencies"}) {
      EXPECT_EQ(send(d, sel::list_entry,
                     {kel::string_item(0, procedure), kel::int_item(at::link_switch, 0),
                      kel::string_item(at::style, "ContentProcName")}),
                0)
          << k.log().all_text();
      EXPECT_EQ(send(d, sel::list_start, {kel::string_item(at::style, "ContentItem")}), 0);
      EXPECT_EQ(send(d, sel::list_entry,
                     {kel::string_item(0, "Summary statistics"), kel::int_item(at::link_switch, 1),
                      kel::string_item(at::entry_url, "body.html"),
                      kel::string_item(at::entry_anchor, "IDX1"), kel::string_item(at::target, "body"),
                      kel::string_item(at::style, "ContentItem")}),
                0)
          << k.log().all_text();
      EXPECT_EQ(send(d, sel::list_end), 0);
    }
    EXPECT_EQ(send(d, sel::list_end), 0);
    EXPECT_EQ(send(d, sel::doc_end), 0) << k.log().all_text();
    return written(d, file);
  }

  // The style-sheet file.
  std::string sheet_file(const std::string& file = "style.css") {
    Object* d = document(file);
    EXPECT_NE(d, nullptr);
    if (!d) return {};
    EXPECT_EQ(send(d, sel::write_styles, {kel::int_item(0, 0)}), 0) << k.log().all_text();
    EXPECT_EQ(send(d, sel::doc_end), 0);
    return written(d, file);
  }

  // The code file.
  std::string code_file(const std::string& file = "code.js") {
    Object* d = document(file);
    EXPECT_NE(d, nullptr);
    if (!d) return {};
    EXPECT_EQ(send(d, sel::code_start, {kel::string_item(at::style, "Contents")}), 0)
        << k.log().all_text();
    EXPECT_EQ(send(d, sel::doc_end), 0);
    return written(d, file);
  }
};

}  // namespace html_tests
