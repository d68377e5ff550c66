// The printer's cells as they draw links and notes, and the printer's colours.
#include "common/zuntf.h"
#include "printer/psoenv.h"
#include "tests/printer/printer_fixture.h"

namespace printer_tests {
namespace {

// Checks the PostScript pdfmark text that a paragraph's link and note styles produce, then the
// shade worked out for a colour and the life of a colour object on the easel. The link and note
// tests share one helper, which prints a one-paragraph document on the recording easel, destroys
// it and returns the raw text written, so each test only searches a string. The two colour tests
// use the plain printer fixture, since they need neither the helper nor the option set here.
class Cells : public PrinterTest {
 protected:
  Cells() { k.options().set_boolean("GENERIC", true); }

  // The pdfmark text of a one-paragraph document whose paragraph has the style items.
  std::string pdfmarks_of(ItemList style) {
    // The link test calls this once per case on the same easel, so marks left from an earlier
    // document would otherwise satisfy a later search.
    easel.calls.clear();
    Object* d = document({kel::int_item(2263, 1)});
    EXPECT_NE(d, nullptr);
    // The ASSERT macros return void and cannot be used in a function that returns a string, hence
    // EXPECT and an explicit return.
    if (!d) return {};
    EXPECT_EQ(send(d, 805), 0);
    ItemList items{kel::string_item(153, "Linked text")};
    for (int32_t i = 0; i < style.count(); ++i) items.add(style[static_cast<size_t>(i)]);
    EXPECT_EQ(send(d, 816, std::move(items)), 0) << k.log().all_text();
    EXPECT_EQ(send(d, 806), 0) << k.log().all_text();
    EXPECT_EQ(k.objects().destroy(d), 0);
    std::string text;
    for (const std::string& call : easel.calls_of("yugtext")) {
      // Keeps raw output only, and drops the prologue lines that test for pdfmark or the language
      // level, as they would be there without any link.
      const size_t at = call.find("<raw>");
      if (at == std::string::npos || call.find("/pdfmark where") != std::string::npos ||
          call.find("/languagelevel") != std::string::npos)
        continue;
      // Skips the five characters of "<raw>" itself; pieces are joined without a separator, so a
      // mark split over several calls can still be found whole.
      text += call.substr(at + 5);
    }
    return text;
  }
};

TEST_F(Cells, ALinkCarriesItsWholeUrlSafely) {
  struct Case {
    const char* url;
    std::vector<std::string> present;
  };
  // The doubled backslashes are C++ escapes: the first URL ends in a(b)c\d and must come out as
  // a\(b\)c\\d, because parentheses and backslashes are special in a PostScript string.
  const Case cases[] = {
      {"http://host/a(b)c\\d", {"/Action<< /S /URI /URI (http://host/a\\(b\\)c\\\\d)>>", "/Subtype /Link"}},
      {"http://host/page#part", {"/URI (http://host/page#part)>>"}},
      {"#two words", {"/Dest(two words) cvn", "/Border[ 2 2 2 ]"}},
      {"#plain", {"/Dest/plain"}},
      {"file:other.pdf#sect", {"/Action/GoToR", "/File(other.pdf)", "/Dest/sect"}},
      {"other.pdf", {"/Action/GoToR", "/File(other.pdf)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    const std::string text = pdfmarks_of({kel::string_item(551, c.url)});
    for (const std::string& piece : c.present)
      EXPECT_NE(text.find(piece), std::string::npos) << piece << " in " << text;
    EXPECT_NE(text.find("/ANN pdfmark"), std::string::npos) << text;
  }
}

TEST_F(Cells, AFlyoverNoteIsAnAnnotationWithItsText) {
  const std::string text = pdfmarks_of({kel::string_item(1827, "A note (with brackets)")});
  EXPECT_NE(text.find("/Title(Flyover)"), std::string::npos) << text;
  EXPECT_NE(text.find("/Contents(A note \\(with brackets\\))"), std::string::npos) << text;
  // A link writes "/Subtype /Link", so its absence tells the note from a link.
  EXPECT_EQ(text.find("/Subtype"), std::string::npos) << text;
}

TEST_F(PrinterTest, AColoursShadeFollowsItsBrightness) {
  struct Case {
    int32_t red, green, blue, shade;
    int16_t near_white;
  };
  const Case cases[] = {
      {255, 255, 255, 0, 1}, {0, 0, 0, 1, 0}, {128, 128, 128, 50, 0},
      {255, 0, 0, 75, 0},    {0, 255, 0, 50, 0}, {200, 200, 200, 25, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.red) + " " + std::to_string(c.green) + " " + std::to_string(c.blue));
    // Neither expected value is -1, so a call that leaves the flag unwritten fails.
    int16_t near_white = -1;
    EXPECT_EQ(kel::printer::colour_shade(c.red, c.green, c.blue, &near_white), c.shade);
    EXPECT_EQ(near_white, c.near_white);
  }
}

// PRINTER.COLOR: a raw colour (kind "c") answers no device colour; in grey-shade mode a colour
// is not defined on the easel and its delete releases nothing; otherwise both happen.
TEST_F(PrinterTest, ColoursAreDefinedOnTheEaselOnlyInColour) {
  easel.settings.colour_count = 256;
  easel.settings.colour_depth = 8;
  Object* d = document({kel::int_item(627, 1)});
  ASSERT_NE(d, nullptr);
  kel::PrintContext* c = context(d);
  struct Case {
    char kind;
    int16_t grey;
    bool defined;
    bool answers;
  } cases[] = {{0, 0, true, true}, {0, 1, false, true}, {'c', 0, false, false}};
  for (const Case& t : cases) {
    // A kind of 0 would put a NUL character in the trace, so it is shown as a dash.
    SCOPED_TRACE(std::string(1, t.kind ? t.kind : '-') + std::to_string(t.grey));
    c->grey_shade_mode = t.grey;
    kel::ColourValue value{};
    value.red = 10;
    value.green = 20;
    value.blue = 30;
    value.kind = t.kind;
    // Both counts below then belong to this case's colour alone.
    easel.calls.clear();
    Object* colour = make("printer", "color", {kel::address_item(1816, &value), kel::address_item(host::attr::print_context, c)});
    ASSERT_NE(colour, nullptr) << k.log().all_text();
    EXPECT_EQ(easel.calls_of("yugdlcl").size(), t.defined ? 1u : 0u);
    ItemList record{kel::result_item(627, host::type::address)};
    ASSERT_EQ(kel::get_attributes(colour, record), 0);
    EXPECT_EQ(kel::item_object(record[0]) != nullptr, t.answers);
    EXPECT_EQ(k.objects().destroy(colour), 0);
    EXPECT_EQ(easel.calls_of("yugdrcl").size(), t.defined ? 1u : 0u);
  }
  c->grey_shade_mode = 0;
  EXPECT_EQ(k.objects().destroy(d), 0);
}

}  // namespace
}  // namespace printer_tests
