// RTF.DOCUMENT's text events and graphs: the small answers (split and space escapes, special
// characters, inline functions as escapes), text with no cell open, and graphs as pictures:
// hexadecimal lines of 128 digits, the devices that make them, and the graphs that cannot be
// drawn, which are logged and leave the rest of the document whole.
#include <gtest/gtest.h>

#include <string>

#include "common/genstr.h"
#include "kernel/files/catalogs.h"
#include "kernel/files/files.h"
#include "kernel/graphics/graphics.h"
#include "markup/mrkdoc.h"
#include "tests/rtf/rtf_fixture.h"
#include "tests/support/graph_fixture.h"

namespace rtf_tests {
namespace {

using namespace std::string_literals;

// Cuts away everything up to the last page setup word, which is 9 characters long. The document's
// closing "}\n" stays in the answer, so the expected bodies end with it. If the word is absent the
// whole file comes back, and a failing comparison then shows it.
std::string body_of(const std::string& file) {
  const size_t at = file.find("\\margb567");
  return at == std::string::npos ? file : file.substr(at + 9);
}

TEST_F(RtfTest, SplitAndSpaceAreLineBreakAndProtectedBlankEscapes) {
  Object* d = document();
  for (const auto& [selector, expected] : {std::pair{848, "\x03n"s}, std::pair{849, "\x03_"s}}) {
    ASSERT_EQ(send(d, selector, {kel::result_item(0, host::type::string)}), 0);
    EXPECT_EQ(std::string(kel::item_text(last[0])), expected) << selector;
  }
  // The count of 3 and the non-null pointer are there to be overwritten. The address is no real
  // storage, so the answer must replace it without reading through it.
  kel::markup::SpecialCharacters special{3, reinterpret_cast<char*>(1), nullptr};
  ASSERT_EQ(send(d, 925, {kel::address_item(0, &special)}), 0);
  EXPECT_EQ(special.count, 0);
  EXPECT_EQ(special.characters, nullptr);
  finish(d);
}

TEST_F(RtfTest, InlineFunctionsBecomeEscapesOfTheGenString) {
  Object* d = document();
  struct Case {
    const char* name;
    std::string expected;
  };
  // The argument "2" is passed in every case but appears just after the SUPER and SUB escapes; the
  // symbols ignore it. Names match by exact case, so "Super" is no function and comes back as
  // plain text without its argument.
  const Case cases[] = {
      {"super", "\x03SUPER" "2 \x03SUPERSUBOFF"},
      {"sub", "\x03SUB" "2 \x03SUPERSUBOFF"},
      {"dagger", "\x03SYM_DAGGER"},
      {"sigma", "\x03SYM_SIGMA"},
      {"Super", "Super"},
  };
  for (const Case& c : cases) {
    kel::GenString out{};
    ASSERT_EQ(send(d, 2696, {kel::string_item(112, c.name), kel::string_item(2697, "2"),
                             kel::address_item(2698, &out)}),
              0);
    EXPECT_EQ(std::string(out.data, static_cast<size_t>(out.length)), c.expected) << c.name;
    // The text's storage belongs to the pool of the document's print context, so it is given back
    // before finish() ends the document.
    free_gen_string(generic(d).print_context->pool, &out);
  }
  finish(d);
}

TEST_F(RtfTest, TextWithNoCellOpenGoesIntoTheBody) {
  Object* d = document();
  ASSERT_EQ(send(d, 805), 0);
  ASSERT_EQ(paragraph(d, ""), 0);
  ASSERT_EQ(send(d, 838, {kel::string_item(153, "styled {text}")}), 0);
  // With 821 = 1 the braces and the control word pass through unescaped, while the braces of the
  // 838 text above are written as "\{" and "\}".
  ASSERT_EQ(send(d, 820, {kel::string_item(0, "{\\b raw}"), kel::int_item(821, 1)}), 0);
  EXPECT_EQ(body_of(finish(d)), "styled \\{text\\}{\\b raw}\n}\n")
      << "an empty paragraph writes nothing";
}

class Graphs : public RtfTest {
 protected:
  // The catalog root must be set before the graph is written, so that it lands in the test's own
  // directory. EXPECT is used because the fatal ASSERT macros cannot stand in a constructor.
  Graphs() {
    k.catalogs().set_root(dir.path());
    EXPECT_EQ(k.graphics().open_devices(), 0);
    EXPECT_EQ(testing_support::write_fixture_graph(k.catalogs()), 0);
  }
  // A document with a graph between two paragraphs; answers its body.
  std::string graph_document(const char* device, const char* entry = "GPLOT") {
    // A null device leaves the option as it is, while an empty string sets it to blank.
    if (device) k.options().set_character("DEVICE", device);
    Object* d = document();
    EXPECT_EQ(send(d, 805), 0);
    EXPECT_EQ(paragraph(d, "Before."), 0);
    EXPECT_EQ(send(d, 1786, {kel::string_item(1787, entry)}), 0);
    EXPECT_EQ(paragraph(d, "After."), 0);
    EXPECT_EQ(generic(d).failed, 0) << "the document goes on writing";
    // Checked before finish(), so the fileref must be released once the graph is dealt with, not
    // merely when the document closes.
    EXPECT_EQ(k.files().find("_#ZUNTMP"), nullptr) << "the temporary fileref is deassigned";
    return body_of(finish(d));
  }
  int literal_lines(const std::string& text) {
    int n = 0;
    for (const auto& r : k.log().records())
      n += r.kind == kernel::LogRecord::Kind::literal && r.text.find(text) != std::string::npos;
    return n;
  }
};

TEST_F(Graphs, APngGraphIsAPictureOfHexadecimalLines) {
  for (const char* device : {"PNG", ""}) {
    SCOPED_TRACE(device);
    const std::string body = graph_document(device);
    const std::string opener = "Before.\\pard\\plain\\qc{{\\*\\shppict{\\pict\\pngblip\n";
    const size_t at = body.find(opener);
    ASSERT_NE(at, std::string::npos) << body << k.log().all_text();
    const size_t end = body.find("}}}\n", at);
    ASSERT_NE(end, std::string::npos);
    // The slice stops just before the closing braces and so keeps the last line's newline; the
    // loop below relies on every line ending in one.
    const std::string hex = body.substr(at + opener.size(), end - at - opener.size());
    ASSERT_FALSE(hex.empty());
    EXPECT_EQ(hex.substr(0, 16), "89504E470D0A1A0A") << "the PNG signature";
    size_t line_start = 0;
    while (line_start < hex.size()) {
      const size_t line_end = hex.find('\n', line_start);
      ASSERT_NE(line_end, std::string::npos);
      const size_t length = line_end - line_start;
      // A line holds 64 bytes as 128 digits, and a shorter one is accepted if no newline follows
      // it, which makes it the last. An image of 100 bytes, 200 digits, would give lines of 128
      // and 72.
      EXPECT_TRUE(length == 128 || hex.find('\n', line_end + 1) == std::string::npos) << length;
      EXPECT_LE(length, 128u);
      line_start = line_end + 1;
    }
    EXPECT_NE(body.find("}}}\n{\\line}{\\line}\nAfter."), std::string::npos);
  }
}

TEST_F(Graphs, AGraphThatCannotBeDrawnLeavesTheDocumentWhole) {
  const std::string missing = graph_document("PNG", "NOSUCH");
  EXPECT_EQ(missing.find("shppict"), std::string::npos);
  // The exact body shows that the failed graph leaves nothing between the paragraphs, neither an
  // opened group nor extra blank lines.
  EXPECT_EQ(missing, "{\\line}{\\line}\nBefore.{\\line}{\\line}\nAfter.}\n");

  const std::string emf = graph_document("GIF");
  EXPECT_EQ(emf, "{\\line}{\\line}\nBefore.{\\line}{\\line}\nAfter.}\n");
  // The log covers both documents of this test. The first one asked for NOSUCH, so the line naming
  // GPLOT comes from the GIF attempt.
  EXPECT_EQ(literal_lines("GPLOT is left out"), 1) << k.log().all_text();
}

}  // namespace
}  // namespace rtf_tests
