// The HTML files compared byte for byte with GENERIC on: the body file with its table and
// associations with and without the style-sheet mode, the frame file in each layout, a
// contents file, the style-sheet file and the code file (tests/html/data).
#include <cstdlib>

#include "kel_source_dir.h"
#include "tests/html/html_documents.h"

namespace html_tests {
namespace {

std::filesystem::path data_file(std::string_view name) {
  return std::filesystem::path(KEL_SOURCE_DIR "/tests/html/data") / name;
}

// KEL_HTML_PIN set: the files are written afresh instead of compared.
void compare(const std::string& text, std::string_view name) {
  if (std::getenv("KEL_HTML_PIN")) {
    std::ofstream(data_file(name), std::ios::binary) << text;
    return;
  }
  EXPECT_EQ(text, read_file(data_file(name))) << name;
}

TEST_F(PinnedHtml, BodyFileWithoutStyleSheet) { compare(body_file(false), "body.html"); }

TEST_F(PinnedHtml, BodyFileInStyleSheetMode) { compare(body_file(true), "body_css.html"); }

TEST_F(PinnedHtml, FrameFileInEachLayout) {
  for (std::string_view element : {"Frame", "FrameL", "FrameR", "FrameT", "FrameB"}) {
    const std::string name = "frame_" + std::string(element.substr(5)) + ".html";
    compare(frame_file(element, name), name == "frame_.html" ? "frame.html" : name);
  }
}

TEST_F(PinnedHtml, ContentsFileWithNestedListsAndItsScript) {
  compare(contents_file(), "contents.html");
}

TEST_F(PinnedHtml, StyleSheetFile) { compare(sheet_file(), "style.css"); }

TEST_F(PinnedHtml, CodeFile) { compare(code_file(), "code.js"); }

}  // namespace
}  // namespace html_tests
