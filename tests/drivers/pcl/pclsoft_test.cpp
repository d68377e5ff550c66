// Text beyond the PCL printer font's symbol set in a UTF-8 session, on the shipped PCL5
// printer: a text the symbol set holds is sent as ever; any other is measured as its runs and
// printed with its glyphs downloaded once a document into bitmap soft fonts, selected by id,
// placed at the cursor, turned with the text, left out outside the clip, and the printer font
// selected again after them.
#include <functional>
#include <regex>
#include <string>

#include "drivers/pcl/pclfont.h"
#include "drivers/pcl/pclsoft.h"
#include "kernel/core/text.h"
#include "tests/drivers/pcl/pcl_printer_fixture.h"

namespace driver_tests {
namespace {

constexpr char at_least[] = "\xE2\x89\xA5";  // U+2265
constexpr char alpha[] = "\xCE\xB1";         // U+03B1
const std::string E = "\x1B";

class SoftFontText : public PclPrinter {
 protected:
  SoftFontText() { k.text().set_encoding_id(20); }
  // The file the drawing made on the shipped printer, from its job header to its close.
  std::string drawn(const std::function<void(host::Easel*)>& draw) {
    const std::string file = output_of("PCL5");
    host::Easel* easel = open("PCL5");
    EXPECT_NE(easel, nullptr);
    if (!easel) return {};
    draw(easel);
    EXPECT_EQ(yugfesl(h(easel)), 0);
    EXPECT_EQ(live_blocks(), baseline) << "the close frees the faces and the soft fonts' records";
    return file_text(file);
  }
  static pcl::PclFontRecord* current_font(host::Easel* easel) {
    return pcl::font_of(&easel->handle, easel->status.font_id);
  }
  static int32_t width(host::Easel* easel, const std::string& text) {
    host::TextExtents e{};
    EXPECT_EQ(yugdtxs(&easel->handle, easel->status.font_id, text.data(), static_cast<int32_t>(text.size()), &e), 0);
    return e.width;
  }
  static void text(host::Easel* easel, int32_t x, int32_t y, const std::string& t) {
    EXPECT_EQ(yugtext(&easel->handle, x, y, t.data(), static_cast<int32_t>(t.size())), 0);
  }
  static size_t count(const std::string& s, const std::string& part) {
    size_t n = 0;
    for (size_t at = s.find(part); at != std::string::npos; at = s.find(part, at + 1)) ++n;
    return n;
  }
};

TEST_F(SoftFontText, TextTheSymbolSetHoldsIsSentAsEver) {
  const std::string bytes = drawn([](host::Easel* easel) { text(easel, 300, 600, "caf\xC3\xA9 \xC2\xB5 \xC2\xB1"); });
  EXPECT_NE(bytes.find("T" + E + "*p300x675Ycaf\xE9 \xB5 \xB1" + E + "*p0x75Y" + E + "*r1A"), std::string::npos)
      << "after the font selection, before the page's raster: " << bytes;
  EXPECT_EQ(bytes.find(E + ")s"), std::string::npos) << "no soft font";
}

TEST_F(SoftFontText, RunsAreMeasuredAsDrawnAndEachGlyphDownloadedOnce) {
  int32_t a = 0, sign = 0, whole = 0;
  const std::string mixed = std::string("a") + at_least + "b";
  const std::string bytes = drawn([&](host::Easel* easel) {
    a = width(easel, "a");
    sign = width(easel, at_least);
    whole = width(easel, mixed);
    text(easel, 300, 600, mixed);
    text(easel, 300, 700, std::string(at_least) + at_least);
    EXPECT_EQ(yugflsh(h(easel)), 0);
    text(easel, 300, 600, at_least);
  });
  EXPECT_GT(a, 0);
  EXPECT_GT(sign, 0);
  EXPECT_NEAR(whole, a + sign + a, 1) << "the text is as wide as its runs";
  // The header once, the glyph once, for three texts over two pages.
  EXPECT_EQ(count(bytes, E + ")s"), 1u) << bytes;
  EXPECT_EQ(count(bytes, E + "(s") - count(bytes, E + "(s1p") - count(bytes, E + "(s0p"), 1u) << bytes;
  std::smatch m;
  const std::regex first("\\x1B\\*p300x675Ya\\x1B\\*c30000D\\x1B\\)s64W[\\s\\S]{64}\\x1B\\*c33E\\x1B\\(s(\\d+)W[\\s\\S]*?"
                         "\\x1B\\*p(\\d+)x675Y\\x1B\\(30000X!\\x1B\\(19U\\x1B\\(s[^T]*T\\x1B\\*p(\\d+)x675Yb");
  ASSERT_TRUE(std::regex_search(bytes, m, first)) << bytes;
  EXPECT_EQ(std::stoi(m[2]), 300 + a) << "the sign's run starts where a's width ends";
  EXPECT_NEAR(std::stoi(m[3]), 300 + a + sign, 1) << "b starts where the sign's run ends";
  EXPECT_NE(bytes.find(E + "(30000X!!"), std::string::npos) << "two signs: one code twice";
}

TEST_F(SoftFontText, TurnedAndClippedText) {
  const std::string mixed = std::string(alpha) + "x" + alpha;
  const std::string bytes = drawn([&](host::Easel* easel) {
    const int32_t first = width(easel, alpha);
    const int16_t clip[4] = {0, 0, static_cast<int16_t>(300 + first + 10), 3000};
    ASSERT_EQ(yugclip(h(easel), clip, 1), 0);
    text(easel, 300, 600, mixed);  // the second alpha is past the clip's right edge
    ASSERT_EQ(yugclip(h(easel), nullptr, 0), 0);
    current_font(easel)->request.font.baseline_angle = 90 * 64;
    text(easel, 300, 900, alpha);
    current_font(easel)->request.font.baseline_angle = 0;
  });
  EXPECT_EQ(count(bytes, E + "(30000X"), 2u) << "the second alpha of the clipped text is left out: " << bytes;
  EXPECT_EQ(count(bytes, E + "*c33E"), 1u) << "one glyph downloaded: " << bytes;
  // The turned text: its place, the print direction, the glyph, the direction back and the
  // printer font again.
  const std::regex turned("\\x1B\\*p\\d+x975Y\\x1B&a90P\\x1B\\(30000X!\\x1B&a0P\\x1B\\(19U\\x1B\\(s[^T]*T");
  EXPECT_TRUE(std::regex_search(bytes, turned)) << bytes;
}

// A text the driver could not draw (memory ran out for its working copy, which a text too
// long to be worked on the stack takes from the pool) stops the document: the page would
// otherwise come out without it. The draw answers that it was reported, the close answers the
// failure and writes no file, and the failure is logged once, however many draws fail after it.
TEST_F(SoftFontText, ATextThatCannotBeDrawnStopsTheDocument) {
  const std::string long_start(pcl::short_area / 4, 'x');
  for (const std::string& t : {long_start + "Hello", long_start + "Age " + at_least + " 65"}) {
    SCOPED_TRACE(t);
    int32_t failed_runs = 0;
    for (int64_t n = 1; n <= 4; ++n) {
      SCOPED_TRACE(n);
      const std::string file = output_of("PCL5");
      host::Easel* easel = open("PCL5");
      ASSERT_NE(easel, nullptr);
      const size_t mark = k.log().records().size();
      k.memory().fail_nth(n);
      const host::Status drawn = yugtext(h(easel), 300, 600, t.data(), static_cast<int32_t>(t.size()));
      k.memory().clear_failures();
      if (host::failed(drawn)) {
        k.memory().fail_above(0);
        EXPECT_TRUE(host::same_status(yugtext(h(easel), 300, 700, t.data(), static_cast<int32_t>(t.size())),
                                      host::status::already_reported));
        k.memory().clear_failures();
      }
      const host::Status closed = yugfesl(h(easel));
      EXPECT_EQ(live_blocks(), baseline);
      if (!host::failed(drawn)) {
        EXPECT_EQ(closed, 0);
        EXPECT_NE(file_text(file).find("300x675Y" + t.substr(0, 3)), std::string::npos) << file_text(file);
        continue;
      }
      ++failed_runs;
      expect_stopped_once(drawn, closed, file_text(file), mark);
    }
    EXPECT_EQ(failed_runs, 1) << "the text's working copy";
  }
}

// A text whose working area fits on the stack (four bytes a byte and 16 more) is drawn with no
// memory to be had from the pool, whole; one a byte longer needs the pool and stops the
// document.
TEST_F(SoftFontText, AShortTextIsDrawnWithoutMemoryFromThePool) {
  const int32_t longest = (pcl::short_area - 16) / 4;
  struct Case {
    int32_t length;
    bool drawn;
  };
  for (const Case& c : {Case{1, true}, Case{longest, true}, Case{longest + 1, false}}) {
    SCOPED_TRACE(c.length);
    std::string t;
    for (int32_t i = 0; i < c.length; ++i) t += static_cast<char>('a' + i % 26);
    const std::string file = output_of("PCL5");
    host::Easel* easel = open("PCL5");
    ASSERT_NE(easel, nullptr);
    k.memory().fail_above(0);
    const host::Status s = yugtext(h(easel), 300, 600, t.data(), static_cast<int32_t>(t.size()));
    k.memory().clear_failures();
    const host::Status closed = yugfesl(h(easel));
    EXPECT_EQ(live_blocks(), baseline);
    if (!c.drawn) {
      EXPECT_TRUE(host::same_status(s, host::status::already_reported));
      EXPECT_TRUE(host::failed(closed));
      continue;
    }
    EXPECT_EQ(s, 0);
    EXPECT_EQ(closed, 0);
    EXPECT_NE(file_text(file).find("300x675Y" + t), std::string::npos) << file_text(file);
  }
}

// A text is measured in the printer font's symbol set, converted on the stack where it is short
// and beyond it where it is not: each character counts once, as it converts.
TEST_F(SoftFontText, ATextMeasuresAsItsConvertedCharactersOnEitherSideOfTheStacksRoom) {
  const std::string e_acute = "\xC3\xA9";  // one byte in the symbol set
  const std::string file = output_of("PCL5");
  host::Easel* easel = open("PCL5");
  ASSERT_NE(easel, nullptr);
  const int32_t a = width(easel, "a"), e = width(easel, e_acute);
  ASSERT_GT(a, 0);
  ASSERT_GT(e, 0);
  const int32_t longest = (pcl::short_area - 16) / 4;
  for (int32_t bytes : {longest - 1, longest, longest + 1, 3 * longest}) {
    SCOPED_TRACE(bytes);
    std::string t = bytes % 2 ? "a" : "";
    for (int32_t i = 0; i < bytes / 2; ++i) t += e_acute;
    EXPECT_EQ(width(easel, t), (bytes % 2) * a + bytes / 2 * e);
  }
  EXPECT_EQ(yugfesl(h(easel)), 0);
}

}  // namespace
}  // namespace driver_tests
