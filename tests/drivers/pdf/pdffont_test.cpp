// The PDF driver's fonts through the device manager: records that share one font object,
// resource names and object numbers, the standard fonts named only, a font of the tests'
// own with its widths and descriptor, the printer's "Font" name escaped.
#include "tests/drivers/common/metrics_members.h"
#include "tests/drivers/pdf/pdf_fixture.h"

namespace pdf_tests {
namespace {

// A typeface "Test" of the printer FONTY, whose metrics are the member TESTAFM.
constexpr char test_typeface[] = R"(
[CORE\PRINTING\PRINTERS\FONTY\PRINTER SETUP\FONTS\Test]
"Type" = 0
"Family" = 1
"Width" = 2
[CORE\PRINTING\PRINTERS\FONTY\PRINTER SETUP\FONTS\Test\WEIGHTS]
"Normal" = 4
[CORE\PRINTING\PRINTERS\FONTY\PRINTER SETUP\FONTS\Test\STYLES]
"Regular" = 1
[CORE\PRINTING\PRINTERS\FONTY\PRINTER SETUP\FONTS\Test\CHARACTER SETS\Western]
"ID" = 1
"Code" = "ISOLatin1"
[CORE\PRINTING\PRINTERS\FONTY\PRINTER SETUP\FONTS\Test\CODE\104]
"Metrics" = "TESTAFM"
)";

// Builds the metrics member line by line. The character count of 20 must match the lines that
// follow: code 32 and codes 34 to 52, which are 1 + 19. Widths run in step with the codes, 366 +
// 34 = 400 up to 366 + 52 = 418, so a width written under the wrong code shows at once in the
// expected /Widths array.
std::vector<std::string> test_metrics() {
  std::vector<std::string> r = {"StartFontMetrics 4.1",   "FontName Test-Roman",    "FamilyName Test",
                                "ItalicAngle -12.5",      "IsFixedPitch false",     "EncodingScheme AdobeStandardEncoding",
                                "FontBBox -10 -200 900 800", "CapHeight 700",       "XHeight 500",
                                "Ascender 750",           "Descender -250",         "StartCharMetrics 20",
                                "C 32 ; WX 250 ; N space ; B 0 0 0 0 ;"};
  // Code 33 is missing: its width is 0.
  for (int c = 34; c <= 52; ++c)
    r.push_back("C " + std::to_string(c) + " ; WX " + std::to_string(366 + c) + " ; N n" + std::to_string(c) +
                " ; B 0 0 100 700 ;");
  r.push_back("EndCharMetrics");
  r.push_back("EndFontMetrics");
  return r;
}

// The size is in tenths of a point: 120 is written as "12 Tf". Weight 4 and style 1 are the
// "Normal" and "Regular" values that the test typeface above declares; the bold case passes 9 as
// the weight.
host::FontRequest named(const char* typeface, int32_t size, int32_t weight = 4) {
  host::FontRequest r{};
  r.typeface = typeface;
  r.font.family = -1;
  r.font.charset = 1;
  r.font.size = size;
  r.font.style = 1;
  r.font.weight = weight;
  return r;
}

class Fonts : public PdfPrinter {
 protected:
  // Asks the device manager for a font and returns its id. A refused request is reported without
  // stopping the test, and the id then stays 0.
  int32_t font(void* h, const char* typeface, int32_t size, int32_t weight = 4) {
    host::FontRequest request = named(typeface, size, weight);
    int32_t id = 0;
    EXPECT_EQ(yugdgtf(h, &id, &request), 0) << typeface;
    return id;
  }
  // Walks the driver's own list, which starts at the default font, until the id matches. The
  // downcast holds because the PDF driver makes its records as pdf::FontRecord. An id that is not
  // in the list gives a null pointer, so callers assert before they read through it.
  const pdf::FontRecord* record(void* h, int32_t id) {
    const host::Easel* easel = static_cast<host::EaselHandle*>(h)->easel;
    for (const ::FontRecord* f = pdf::driver_block(easel)->default_font; f; f = f->next)
      if (f->id == id) return static_cast<const pdf::FontRecord*>(f);
    return nullptr;
  }
  static std::string name(const pdf::FontRecord* f) { return std::string(counted_text(f->object.resource_name)); }
};

// Two sizes of Times need two records, since the size belongs to the record, but one PDF font
// object, since the object holds no size. The first request takes /F2 and number 7, the second
// repeats both and is flagged as shared, and Helvetica then goes on with /F3 and 8.
TEST_F(Fonts, EqualTypefacesShareOneObjectAndStandardFontsTakeOneNumber) {
  const std::string file = plain_printer();
  const std::string text = document("PLAIN", file, [&](void* h) {
    const pdf::FontRecord* times12 = record(h, font(h, "Times", 120));
    const pdf::FontRecord* times10 = record(h, font(h, "Times", 100));
    const pdf::FontRecord* bold = record(h, font(h, "Helvetica", 120, 9));
    // A failed assertion leaves just this lambda, not the test, so the checks after the document
    // still run.
    ASSERT_TRUE(times12 && times10 && bold);
    EXPECT_NE(times12, times10) << "two records";
    EXPECT_EQ(name(times12), "/F2");
    EXPECT_EQ(name(times10), "/F2");
    EXPECT_EQ(times10->object.object_number, times12->object.object_number);
    EXPECT_EQ(times10->shared_object, 1);
    EXPECT_EQ(name(bold), "/F3");
    EXPECT_EQ(times12->object.object_number, 7) << "after the first page's 5 and 6";
    EXPECT_EQ(bold->object.object_number, 8) << "a standard font takes no descriptor number";
    yugfont(h, times10->id);
    yugtext(h, 0, 0, "x", 1);
    yugfont(h, bold->id);
    yugtext(h, 0, 0, "y", 1);
  });
  EXPECT_NE(text.find("/Font << /F2 7 0 R /F3 8 0 R >>"), std::string::npos) << text;
  // The text was drawn with the 100 record, so the shared name /F2 must come with size 10 and not
  // with the 12 of the record made first.
  EXPECT_NE(stream(text).find("BT\r/F2 10 Tf "), std::string::npos);
  EXPECT_EQ(object(text, 7),
            "7 0 obj\r<<\r/Type /Font\r/Subtype /Type1\r/Name /F2\r/BaseFont /Times-Roman\r"
            "/Encoding /WinAnsiEncoding\r>>\r\nendobj");
  EXPECT_NE(text.find("/BaseFont /Helvetica-Bold\r"), std::string::npos);
}

// Each text object names its own font's size, whichever size the text before it had.
TEST_F(Fonts, EachTextSetsItsOwnFontsSize) {
  const std::string file = plain_printer();
  const std::string text = document("PLAIN", file, [&](void* h) {
    // Tenths of a point again. The repeated 95 would catch a size that is left out because it did
    // not change, the return to 120 a stale one, and 1 is the smallest step, written 0.1.
    const int32_t sizes[] = {120, 95, 95, 120, 1};
    for (const int32_t size : sizes) {
      yugfont(h, font(h, "Times", size));
      yugtext(h, 100, 200, "x", 1);
    }
  });
  const std::string drawn = stream(text);
  std::string sizes;
  const std::string start = "BT\r/F2 ";
  // Collects what stands between "BT\r/F2 " and " Tf " in each text object, in drawing order.
  // Moving on by the length of the match keeps the search from finding the same object again.
  for (size_t at = 0; (at = drawn.find(start, at)) != std::string::npos; at += start.size())
    sizes += drawn.substr(at + start.size(), drawn.find(" Tf ", at) - at - start.size()) + ";";
  EXPECT_EQ(sizes, "12;9.5;9.5;12;0.1;") << drawn;
}

// A turned text's object is wrapped in its own save and restore, after its end; an unturned
// one after it ends with its string.
TEST_F(Fonts, ATurnedTextIsSavedAndRestoredAroundItsObject) {
  const std::string file = plain_printer();
  const std::string text = document("PLAIN", file, [&](void* h) {
    host::FontRequest turned = named("Times", 120);
    // Angles are in 64ths of a degree, so 90 * 64 is a quarter turn. Its cosine 0 and sine 1 give
    // the matrix "0 1 -1 0" expected below.
    turned.font.baseline_angle = 90 * 64;
    int32_t id = 0;
    ASSERT_EQ(yugdgtf(h, &id, &turned), 0);
    yugfont(h, id);
    yugtext(h, 100, 200, "a", 1);
    yugfont(h, font(h, "Times", 120));
    yugtext(h, 100, 200, "b", 1);
  });
  // Both texts are placed at 100, 200: 100 * 0.24 = 24 points across and (3224 - 200) * 0.24 =
  // 725.76 points up from the page base. The matrix repeats the position because Tm replaces the
  // one that Td set.
  EXPECT_NE(stream(text).find("q\r\nBT\r/F2 12 Tf 24 725.76 Td 0 1 -1 0 24 725.76  Tm\r(a)Tj ET\rQ\r\n"
                              "BT\r/F2 12 Tf 24 725.76 Td (b)Tj ET\rQ"),
            std::string::npos)
      << stream(text);
}

// The printer's default font (Courier, /F1) is made at open to measure with; it is declared,
// as every other font, only when a text is shown in it. A font object nobody shows a text in
// is not written, and its number is a free entry of the cross-reference table.
TEST_F(Fonts, OnlyTheFontsATextIsShownInAreDeclared) {
  struct Case {
    const char* name;
    bool in_default, in_times;
    const char* resources;
  };
  const Case cases[] = {
      {"a rule only", false, false, "/Font << >>"},
      {"the default font", true, false, "/Font << /F1 4 0 R >>"},
      {"Times only", false, true, "/Font << /F2 7 0 R >>"},
      {"both", true, true, "/Font << /F1 4 0 R /F2 7 0 R >>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = plain_printer();
    const std::string text = document("PLAIN", file, [&](void* h) {
      // Times is requested in all four cases, used or not, so number 7 is taken each time and what
      // changes is whether its object gets written.
      const int32_t times = font(h, "Times", 120);
      yugrect(h, 100, 100, 200, 4, 0);
      // No font has been selected yet at this point, so the text falls to the default font.
      // Drawing it after the yugfont call below would show it in Times instead.
      if (c.in_default) yugtext(h, 0, 0, "d", 1);
      if (c.in_times) {
        yugfont(h, times);
        yugtext(h, 0, 0, "t", 1);
      }
    });
    EXPECT_NE(text.find(c.resources), std::string::npos) << text;
    EXPECT_EQ(text.find("/BaseFont /Courier\r") != std::string::npos, c.in_default);
    EXPECT_EQ(text.find("/BaseFont /Times-Roman\r") != std::string::npos, c.in_times);
    // Entries 4 (the default font) and 7 (Times) of the cross-reference table.
    const size_t xref = text.find("xref\r\n");
    ASSERT_NE(xref, std::string::npos);
    // The search starts 6 bytes on, past "xref\r\n", and so finds the end of the subsection line;
    // the entries begin 2 bytes after that.
    const size_t first = text.find("\r\n", xref + 6) + 2;  // past "0 N"; each entry is 20 bytes
    const auto entry = [&](int k) { return text.substr(first + 20 * static_cast<size_t>(k), 20); };
    // An entry is a 10-digit offset, a space, a 5-digit generation and a space, which makes 17
    // bytes, so the byte at index 17 is the letter: n for an object in use, f for a free one.
    EXPECT_EQ(entry(4).substr(17, 1), c.in_default ? "n" : "f") << entry(4);
    EXPECT_EQ(entry(7).substr(17, 1), c.in_times ? "n" : "f") << entry(7);
    EXPECT_EQ(closed, 0);
  }
}

// A font outside the standard set takes two numbers, 7 for the font and 8 for its descriptor, so
// the next free one is 9. Its metrics come from the member written here, which the typeface's
// "Metrics" value names.
TEST_F(Fonts, AnotherFontCarriesItsWidthsAndDescriptor) {
  k.catalogs().set_root(root.path());
  driver_tests::write_member("KELHELP", "coreprn", "TESTAFM", test_metrics());
  copy_printer("FONTY");
  ASSERT_EQ(k.registry().load_text(test_typeface, "test typeface"), 0);
  const std::string file = output_of("FONTY", "\"Compression Level\" = 0\n");
  const std::string text = document("FONTY", file, [&](void* h) {
    const pdf::FontRecord* test = record(h, font(h, "Test", 120));
    ASSERT_NE(test, nullptr);
    EXPECT_EQ(test->metrics.standard, 0);
    EXPECT_EQ(test->object.object_number, 7);
    EXPECT_EQ(test->descriptor_number, 8);
    EXPECT_EQ(doc(static_cast<host::EaselHandle*>(h)->easel).next_object, 9);
    yugfont(h, test->id);
    yugtext(h, 0, 0, "\"", 1);
  });
  // Codes 32 to 52 need 21 widths: 250, the 0 of the missing code 33, then 400 to 418. The line
  // breaks after the sixteenth width, 413.
  EXPECT_EQ(object(text, 7),
            "7 0 obj\r<<\r/Type /Font\r/Subtype /Type1\r/Name /F2\r/BaseFont /Test-Roman\r"
            "/Encoding /WinAnsiEncoding\r/FirstChar 32\r/LastChar 52\r/Widths [250 0 400 401 402 403 404 405 406 "
            "407 408 409 410 411 412 413 \r414 415 416 417 418 ]\r/FontDescriptor 8 0 R\r>>\r\nendobj");
  // Serif from the start, Italic from the angle, Nonsymbolic from the encoding scheme.
  EXPECT_EQ(object(text, 8),
            "8 0 obj\r<<\r/Type /FontDescriptor \r/Ascent 750 \r/Descent -250 \r/CapHeight 700 \r/Flags 98 \r"
            "/FontBBox [-10 -200 900 800] \r/FontName /Test-Roman \r/ItalicAngle -12 \r/XHeight 500 \r"
            "/StemV 81\r>>\r\nendobj");
}

TEST_F(Fonts, CharactersWithoutAFontMeasureWithTheDefaultFont) {
  output_of("PDF");
  host::Easel* easel = open("PDF");
  ASSERT_NE(easel, nullptr);
  host::CharacterMetrics none{}, courier{};
  ASSERT_EQ(yugdqch(h(easel), 0, "W", &none), 0);
  ASSERT_EQ(yugdqch(h(easel), pdf::driver_block(easel)->default_font->id, "W", &courier), 0);
  EXPECT_EQ(none.advance_width, 30) << "600 units of 12-point Courier at 300 dpi";
  EXPECT_EQ(none.ascent, courier.ascent);
  EXPECT_NE(none.ascent, doc(easel).default_ascent) << "the character's box, not the font's";
  EXPECT_EQ(yugfesl(h(easel)), 0);
}

// A space or a parenthesis would end a PDF name early, so each is written as # and its two hex
// digits: 20 for the space, 28 and 29 for the parentheses. The font is still requested as Times;
// the registry value changes the written /BaseFont.
TEST_F(Fonts, ThePrintersFontNameIsWrittenAsAPdfName) {
  copy_printer("NAMED");
  ASSERT_EQ(k.registry().load_text("[CORE\\PRINTING\\PRINTERS\\NAMED\\PRINTER SETUP\\FONTS\\Times\\CODE\\104]\n"
                                   "\"Font\" = \"My Times(1)\"\n",
                                   "font name"),
            0);
  const std::string file = output_of("NAMED", "\"Compression Level\" = 0\n");
  const std::string text = document("NAMED", file, [&](void* h) {
    yugfont(h, font(h, "Times", 120));
    yugtext(h, 0, 0, "x", 1);
  });
  EXPECT_NE(text.find("/BaseFont /My#20Times#281#29\r"), std::string::npos) << object(text, 7);
}

}  // namespace
}  // namespace pdf_tests
