// Text beyond the PDF driver's code page in a UTF-8 session: a text WinAnsi holds is drawn as
// ever; any other is one text object of runs, the code page's in the record's font and the
// others' glyphs in a Type 0 font of a system face, each run placed where the runs before it
// were measured to end; the face is embedded at the close as a subset with its widths and a
// ToUnicode map; a character no face has stays a "?", counted for the channel's note.
#include <regex>
#include <string>

#include "drivers/common/yugpio.h"
#include "kernel/core/text.h"
#include "tests/drivers/pdf/pdf_fixture.h"

namespace pdf_tests {
namespace {

constexpr char at_least[] = "\xE2\x89\xA5";  // U+2265
constexpr char unassigned[] = "\xCD\xB8";    // U+0378, in no face

class FallbackText : public PdfPrinter {
 protected:
  FallbackText() { k.text().set_encoding_id(20); }
  // The first page's text objects of what draw drew, and the document.
  std::string drawn(const std::function<void(void*)>& draw, std::string* document_text = nullptr) {
    const std::string file = plain_printer();
    const std::string text = document("PLAIN", file, draw);
    if (document_text) *document_text = text;
    const std::string s = stream(text);
    const size_t begin = s.find("BT\r");
    return begin == std::string::npos ? "<no text: " + s + ">" : s.substr(begin, s.rfind("ET\r") + 3 - begin);
  }
  // The extents in device units of a text in the default font, and its width.
  static host::TextExtents extents(void* h, const std::string& text) {
    host::TextExtents e{};
    EXPECT_EQ(yugdtxs(h, 1, text.data(), static_cast<int32_t>(text.size()), &e), 0);
    return e;
  }
  static int32_t width(void* h, const std::string& text) { return extents(h, text).width; }
};

TEST_F(FallbackText, TextTheCodePageHoldsIsDrawnAsEver) {
  const std::string text = "caf\xC3\xA9 \xC2\xB5 \xC2\xB1";  // café µ ±
  std::string document_text;
  EXPECT_EQ(drawn([&](void* h) { yugtext(h, 100, 200, text.data(), static_cast<int32_t>(text.size())); },
                  &document_text),
            "BT\r/F1 12 Tf 24 725.76 Td (caf\\351 \\265 \\261)Tj ET\r");
  EXPECT_EQ(document_text.find("/FB"), std::string::npos);
  EXPECT_EQ(document_text.find("Type0"), std::string::npos);
}

TEST_F(FallbackText, RunsStandWhereTheMeasureOfTheRunsBeforeThemEnds) {
  const std::string text = std::string("a") + at_least + "b";
  int32_t a = 0, sign = 0, whole = 0;
  host::TextExtents sign_extents{}, question_extents{};
  std::string document_text;
  const std::string objects = drawn(
      [&](void* h) {
        a = width(h, "a");
        sign = width(h, at_least);
        whole = width(h, text);
        sign_extents = extents(h, at_least);
        question_extents = extents(h, "?");
        yugtext(h, 100, 200, text.data(), static_cast<int32_t>(text.size()));
      },
      &document_text);
  EXPECT_EQ(a, 30) << "Courier's 600 units at 12 points, 300 dpi";
  EXPECT_GT(sign, 0);
  // The sign alone measures as its run in the system's face, not as the code page's "?" in
  // the record's font.
  EXPECT_TRUE(sign_extents.ascent != question_extents.ascent || sign_extents.descent != question_extents.descent)
      << sign_extents.ascent << " " << sign_extents.descent;
  EXPECT_NEAR(whole, a + sign + a, 1) << "the text is as wide as its runs";
  std::smatch m;
  const std::regex runs("BT\r/F1 12 Tf 24 725\\.76 Td \\(a\\)Tj 7\\.2 0 Td /FB1 12 Tf \\[<0001>\\] TJ "
                        "([0-9.]+) 0 Td /F1 12 Tf \\(b\\)Tj ET\r");
  ASSERT_TRUE(std::regex_match(objects, m, runs))
      << objects;
  EXPECT_NEAR(std::stod(m[1]), sign * 0.24, 0.25) << "the sign's run is as wide as it measures";

  // The face: a Type 0 font of a subset, its CID's width and character, named in the page's
  // fonts.
  std::smatch type0;
  const std::regex font("(\\d+) 0 obj\r<</Type /Font /Subtype /Type0 /BaseFont /[A-Z]{6}\\+[\\w-]+ "
                        "/Encoding /Identity-H /DescendantFonts \\[\\d+ 0 R\\] /ToUnicode \\d+ 0 R>>");
  ASSERT_TRUE(std::regex_search(document_text, type0, font))
      << document_text;
  EXPECT_NE(document_text.find("/FB1 " + type0[1].str() + " 0 R >>"), std::string::npos);
  const std::regex widths("/Subtype /CIDFontType2 [^>]*>> [^\\r]*\\r/W \\[1 \\[\\d+\\]\\]");
  EXPECT_TRUE(std::regex_search(document_text, widths));
  EXPECT_TRUE(std::regex_search(document_text, std::regex("/FontFile2 \\d+ 0 R")));
  EXPECT_TRUE(std::regex_search(document_text, std::regex("/Length \\d+ /Length1 \\d+>>\rstream\r\n")));
  EXPECT_NE(document_text.find("1 beginbfchar\n<0001> <2265>\nendbfchar"), std::string::npos);
  EXPECT_EQ(closed, 0);
}

TEST_F(FallbackText, ACharacterNoFaceHasStaysAQuestionMarkAndIsCounted) {
  const std::string text = std::string("x") + unassigned + at_least;
  int32_t replaced = -1;
  const std::string objects = drawn([&](void* h) {
    yugtext(h, 100, 200, text.data(), static_cast<int32_t>(text.size()));
    replaced = doc(static_cast<host::EaselHandle*>(h)->easel).output->replaced;
  });
  EXPECT_EQ(replaced, 1);
  EXPECT_TRUE(std::regex_match(objects, std::regex("BT\r/F1 12 Tf 24 725\\.76 Td \\(x\\?\\)Tj [0-9.]+ 0 Td /FB1 12 Tf "
                                                   "\\[<0001>\\] TJ ET\r")))
      << objects;
}

TEST_F(FallbackText, ATurnedTextsRunsFollowItsBaseline) {
  const std::string text = std::string("a") + at_least;
  const std::string objects = drawn([&](void* h) {
    host::FontRequest request{};
    request.typeface = "Courier";
    request.font.family = -1;
    request.font.charset = 1;
    request.font.size = 120;
    request.font.style = 1;
    request.font.weight = 4;
    request.font.baseline_angle = 90 * 64;
    int32_t id = 0;
    ASSERT_EQ(yugdgtf(h, &id, &request), 0);
    yugfont(h, id);
    yugtext(h, 100, 200, text.data(), static_cast<int32_t>(text.size()));
  });
  // The matrix turns the text space: a run's move along x is a move along the baseline.
  EXPECT_TRUE(std::regex_match(objects, std::regex("BT\r/F\\d+ 12 Tf 24 725\\.76 Td 0 1 -1 0 24 725\\.76  Tm\r"
                                                   "\\(a\\)Tj 7\\.2 0 Td /FB1 12 Tf \\[<0001>\\] TJ ET\r")))
      << objects;
}

// A text the driver could not draw (memory ran out for its copy or its runs) stops the
// document: the page would otherwise come out without it. The draw answers that it was
// reported, the close answers the failure and writes no file, and the failure is logged once,
// however many draws fail after it.
TEST_F(FallbackText, ATextThatCannotBeDrawnStopsTheDocument) {
  const std::string file = plain_printer();
  // A short text is copied on the stack: the first text is long enough to take its copy
  // from the pool.
  for (const std::string& text : {std::string(300, 'H'), std::string("Age ") + at_least + " 65"}) {
    SCOPED_TRACE(text);
    int32_t failed_runs = 0;
    for (int64_t n = 1; n <= 12; ++n) {
      SCOPED_TRACE(n);
      std::remove(file.c_str());
      host::Easel* easel = open("PLAIN");
      ASSERT_NE(easel, nullptr);
      const size_t mark = k.log().records().size();
      k.memory().fail_nth(n);
      const host::Status drawn = yugtext(h(easel), 300, 600, text.data(), static_cast<int32_t>(text.size()));
      k.memory().clear_failures();
      if (host::failed(drawn)) {
        k.memory().fail_above(0);
        EXPECT_TRUE(host::same_status(yugtext(h(easel), 300, 700, text.data(), static_cast<int32_t>(text.size())),
                                      host::status::already_reported));
        k.memory().clear_failures();
      }
      const host::Status closed = yugfesl(h(easel));
      EXPECT_EQ(live_blocks(), baseline);
      if (!host::failed(drawn)) {
        EXPECT_EQ(closed, 0);
        EXPECT_NE(file_text(file).find("Tj"), std::string::npos);
        continue;
      }
      ++failed_runs;
      expect_stopped_once(drawn, closed, file_text(file), mark);
    }
    EXPECT_GT(failed_runs, 0);
  }
}

}  // namespace
}  // namespace pdf_tests
