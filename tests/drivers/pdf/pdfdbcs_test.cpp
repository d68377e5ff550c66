// A double-byte font in the PDF driver: in a double-byte session its texts are drawn in a face
// of the system's for the double-byte set's language (a Type 0 font with a ToUnicode map) and
// measured with that face's widths (text extent and text box; the character entry keeps the
// fixed metrics); the font takes one object number more, which the cross-reference table
// lists as free; outside such a session it is a font like any other.
#include <cmath>
#include <string>
#include <vector>

#include "kernel/core/text.h"
#include "tests/drivers/common/metrics_members.h"
#include "tests/drivers/pdf/pdf_fixture.h"

namespace pdf_tests {
namespace {

// A typeface "Mincho" of the printer DBCS, whose metrics are the member MINCHO.
constexpr char mincho_typeface[] = R"(
[CORE\PRINTING\PRINTERS\DBCS\PRINTER SETUP\FONTS\Mincho]
"Type" = 0
"Family" = 1
"Width" = 2
[CORE\PRINTING\PRINTERS\DBCS\PRINTER SETUP\FONTS\Mincho\WEIGHTS]
"Normal" = 4
[CORE\PRINTING\PRINTERS\DBCS\PRINTER SETUP\FONTS\Mincho\STYLES]
"Regular" = 1
[CORE\PRINTING\PRINTERS\DBCS\PRINTER SETUP\FONTS\Mincho\CHARACTER SETS\Western]
"ID" = 1
"Code" = "ISOLatin1"
[CORE\PRINTING\PRINTERS\DBCS\PRINTER SETUP\FONTS\Mincho\CODE\104]
"Metrics" = "MINCHO"
)";

// The metrics of a double-byte font: not a base font, its double-byte characters by "CH"
// codes; its one-byte characters 400 wide, so that the width table gives other widths than
// the fixed metrics.
std::vector<std::string> mincho_metrics() {
  std::vector<std::string> r = {"StartFontMetrics 4.1",  "FontName KelMincho-Light", "FamilyName KelMincho",
                                "IsBaseFont false",       "IsFixedPitch true",        "FontBBox -80 -147 1000 853",
                                "CapHeight 700",          "Ascender 853",             "Descender -147",
                                "StartCharMetrics 98"};
  for (int c = 32; c <= 126; ++c)
    r.push_back("C " + std::to_string(c) + " ; WX 400 ; N c" + std::to_string(c) + " ; B 0 0 400 700 ;");
  r.push_back("CH <8140> ; WX 1000 ; N ideographicspace ; B 0 0 0 0 ;");
  r.push_back("CH <889F> ; WX 1000 ; N a889f ; B 0 -120 1000 840 ;");
  r.push_back("EndCharMetrics");
  r.push_back("EndFontMetrics");
  return r;
}

// "売上" in UTF-8, and in Shift_JIS; "表" in UTF-8, whose Shift_JIS second byte is a backslash.
constexpr char sales[] = "\xE5\xA3\xB2\xE4\xB8\x8A";
constexpr char sales_sjis[] = "\x94\x84\x8F\xE3";
constexpr char table_utf8[] = "\xE8\xA1\xA8";

class DoubleByteFont : public PdfPrinter {
 protected:
  DoubleByteFont() {
    driver_tests::write_member("KELHELP", "coreprn", "MINCHO", mincho_metrics());
    copy_printer("DBCS");
    EXPECT_EQ(k.registry().load_text(mincho_typeface, "mincho"), 0);
    file = output_of("DBCS", "\"Compression Level\" = 0\n");
  }
  ~DoubleByteFont() override { k.text().set_double_byte(0); }
  // A UTF-8 session printing its double-byte fonts in Shift_JIS.
  void shift_jis_session() {
    k.text().set_encoding_id(20);
    k.text().set_double_byte(50);
  }
  int32_t mincho(void* h, int32_t size) {
    host::FontRequest request{};
    request.typeface = "Mincho";
    request.font.family = -1;
    request.font.charset = 1;
    request.font.size = size;
    request.font.style = 1;
    request.font.weight = 4;
    int32_t id = 0;
    EXPECT_EQ(yugdgtf(h, &id, &request), 0);
    return id;
  }
  const pdf::FontRecord* record(void* h, int32_t id) {
    const host::Easel* easel = static_cast<host::EaselHandle*>(h)->easel;
    for (const ::FontRecord* f = pdf::driver_block(easel)->default_font; f; f = f->next)
      if (f->id == id) return static_cast<const pdf::FontRecord*>(f);
    return nullptr;
  }
  std::string file;
};

TEST_F(DoubleByteFont, TextsMeasureWithTheWidthsOfTheFaceThatDrawsThem) {
  shift_jis_session();
  document("DBCS", file, [&](void* h) {
    const int32_t id = mincho(h, 100);  // 10 points at 300 dpi: an em is 41.67 dots
    const pdf::FontRecord* font = record(h, id);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->metrics.double_byte, 1);
    auto width = [&](const std::string& text) {
      host::TextExtents e{};
      EXPECT_EQ(yugdtxs(h, id, text.data(), static_cast<int32_t>(text.size()), &e), 0) << text;
      return e.width;
    };
    // Ideographs are an em wide in the face; Latin letters are as wide as the face makes
    // them, not the 500 units a byte of the fixed metrics (83 for four).
    EXPECT_EQ(width(sales), 83) << "two ideographs, an em each";
    const int32_t latin = width("ABCD");
    EXPECT_GT(latin, 0);
    EXPECT_NE(latin, 83) << "ABCD measured with the fixed metrics";
    EXPECT_NEAR(width(std::string(sales) + "ABCD"), 83 + latin, 1) << "a text is as wide as its parts";
    EXPECT_EQ(width(""), 0);
    int16_t corners[8] = {};
    ASSERT_EQ(yugqtbp(h, id, reinterpret_cast<intptr_t>(sales), 6, reinterpret_cast<intptr_t>(corners)), 0);
    int16_t low = corners[0], high = corners[0];
    for (int i = 0; i < 8; i += 2) {
      low = std::min(low, corners[i]);
      high = std::max(high, corners[i]);
    }
    EXPECT_EQ(high - low, 83) << "the text box is as wide as the extent";
    host::CharacterMetrics m{};
    ASSERT_EQ(yugdqch(h, id, "A", &m), 0);
    EXPECT_EQ(m.left, 1);
    EXPECT_EQ(m.cell_width, 1);
    EXPECT_EQ(m.advance_width, 20) << "500 x s";
    EXPECT_EQ(m.ascent, 35);
    EXPECT_EQ(m.descent, 6);
    // A font that is not double-byte keeps its width table in the session: Courier's 600.
    host::TextExtents courier{};
    ASSERT_EQ(yugdtxs(h, pdf::driver_block(static_cast<host::EaselHandle*>(h)->easel)->default_font->id, "ABCD", 4,
                      &courier),
              0);
    EXPECT_EQ(courier.width, 120) << "4 x 600 units of 12-point Courier";
  });
  EXPECT_EQ(closed, 0);
}

TEST_F(DoubleByteFont, TextsAreDrawnInAnEmbeddedFaceAndTheExtraNumberIsFree) {
  shift_jis_session();
  const std::string text = document("DBCS", file, [&](void* h) {
    const int32_t id = mincho(h, 100);
    const pdf::FontRecord* font = record(h, id);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->object.object_number, 7);
    EXPECT_EQ(font->descriptor_number, 8);
    EXPECT_EQ(doc(static_cast<host::EaselHandle*>(h)->easel).next_object, 10) << "number 9 taken and not filled";
    yugfont(h, id);
    yugtext(h, 100, 200, sales, 6);
    yugtext(h, 100, 300, table_utf8, 3);
  });
  const std::string content = stream(text);
  EXPECT_EQ(content.find(")Tj"), std::string::npos) << "no text left as bytes of a one-byte font: " << content;
  EXPECT_NE(content.find("/FB1 10 Tf 24 "), std::string::npos) << content;
  EXPECT_NE(content.find("[<00010002>] TJ "), std::string::npos) << "each ideograph a CID of its own: " << content;
  EXPECT_NE(content.find("[<0003>] TJ "), std::string::npos) << content;
  EXPECT_NE(text.find("/Subtype /Type0"), std::string::npos);
  EXPECT_NE(text.find("/Encoding /Identity-H"), std::string::npos);
  EXPECT_EQ(text.find("/BaseFont /KelMincho-Light"), std::string::npos) << "nothing is drawn in the Type 1 font";
  // The ToUnicode map gives each CID its character: 売 上 表.
  for (const char* entry : {"<0001> <58F2>", "<0002> <4E0A>", "<0003> <8868>"})
    EXPECT_NE(text.find(entry), std::string::npos) << entry;
  const size_t xref = text.find("xref\r\n");
  ASSERT_NE(xref, std::string::npos);
  // Entries 7 to 9: 20 bytes each after the header line and entries 0-6.
  const size_t entries = text.find("\r\n", xref + 6) + 2;
  for (int k = 7; k <= 9; ++k)
    EXPECT_EQ(text.substr(entries + k * 20, 20), "0000000000 00000 f\r\n") << "the Type 1 font's number " << k;
  EXPECT_EQ(closed, 0);
}

TEST_F(DoubleByteFont, OutsideADoubleByteSessionItIsAFontLikeAnyOther) {
  const std::string text = document("DBCS", file, [&](void* h) {
    const int32_t id = mincho(h, 100);
    host::TextExtents e{};
    ASSERT_EQ(yugdtxs(h, id, "ABCD", 4, &e), 0);
    EXPECT_EQ(e.width, 66) << "4 x 400 units of its width table";
    EXPECT_EQ(doc(static_cast<host::EaselHandle*>(h)->easel).next_object, 9) << "no extra number";
    yugfont(h, id);
    yugtext(h, 100, 200, sales_sjis, 4);
  });
  EXPECT_NE(stream(text).find("(\\224\\204\\217\\343)Tj "), std::string::npos) << "the bytes as given";
}

}  // namespace
}  // namespace pdf_tests
