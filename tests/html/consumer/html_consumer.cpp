// Writes the HTML files the consumer test reads with xmllint, node and Python's HTML parser
// into the directory named by KEL_HTML_CONSUMER_DIR: the pinned files of the unit tests, and
// a body file in each style mode whose cells hold the characters HTML reserves.
#include <cstdlib>

#include "tests/html/html_documents.h"

namespace html_tests {
namespace {

// The text each cell of texts*.html holds, as Python must read it back.
constexpr std::string_view reserved_text = "a < b > c & d \"e\" &lt; f";

class ConsumerFiles : public PinnedHtml {
 protected:
  void save(const std::string& text, const std::string& name) {
    const char* out = std::getenv("KEL_HTML_CONSUMER_DIR");
    ASSERT_NE(out, nullptr) << "KEL_HTML_CONSUMER_DIR names the output directory";
    std::ofstream(std::filesystem::path(out) / name, std::ios::binary) << text;
  }

  std::string texts_file(bool style_sheet, const std::string& file) {
    style_sheet_mode(style_sheet);
    Object* d = document(file, {kel::string_item(at::title, "Texts")});
    EXPECT_NE(d, nullptr) << k.log().all_text();
    if (!d) return {};
    set_body(d);
    EXPECT_EQ(send(d, sel::doc_start, {kel::string_item(at::style, "Body")}), 0) << k.log().all_text();
    EXPECT_EQ(send(d, ts::table_start, {kel::string_item(at::style, "Table")}), 0);
    EXPECT_EQ(send(d, ts::colspec_start), 0);
    // Wide enough that the cleaner breaks no line of the text.
    EXPECT_EQ(send(d, ts::colspec, {kel::int_item(0, 40), kel::string_item(0, "L"), kel::int_item(0, 2)}), 0);
    EXPECT_EQ(send(d, ts::colspec_end), 0);
    EXPECT_EQ(send(d, ts::body_start), 0);
    for (std::string_view element : {"Header", "Data"}) {
      EXPECT_EQ(send(d, ts::row_start), 0);
      EXPECT_EQ(cell(d, element, reserved_text), 0) << k.log().all_text();
      EXPECT_EQ(send(d, ts::row_end), 0);
    }
    EXPECT_EQ(send(d, ts::body_end), 0);
    EXPECT_EQ(send(d, ts::table_end), 0);
    EXPECT_EQ(send(d, sel::doc_end), 0) << k.log().all_text();
    return written(d, file);
  }
};

TEST_F(ConsumerFiles, Write) {
  save(body_file(false), "body.html");
  save(body_file(true, "body_css.html"), "body_css.html");
  for (std::string_view element : {"FrameL", "FrameR", "FrameT", "FrameB"}) {
    const std::string name = "frame_" + std::string(element.substr(5)) + ".html";
    save(frame_file(element, name), name);
  }
  save(contents_file(), "contents.html");
  save(sheet_file(), "style.css");
  save(code_file(), "code.js");
  save(texts_file(false, "texts.html"), "texts.html");
  save(texts_file(true, "texts_css.html"), "texts_css.html");
}

}  // namespace
}  // namespace html_tests
