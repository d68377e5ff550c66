// PRINTER.DOCUMENT's life and the method tail its routines share.
#include <cstring>

#include "common/ggzutil.h"
#include "host/graphics.h"
#include "printer/psodoc.h"
#include "tests/printer/printer_fixture.h"

namespace printer_tests {
namespace {

namespace pr = kel::printer;

// The rows split into passed and failed statuses. 0 and 7 come back unchanged, and 0x8005 becomes
// 0. The last four rows answer rc_quiet and set the failed flag, whatever their value, but only
// the host status made from 0x80000803 is logged: -1, rc_quiet and rc_reported add no message.
TEST_F(PrinterTest, TheMethodTailLogsAFailureOnceAndAnswersQuietly) {
  struct Case {
    Status status;
    Status answer;
    int logged;
    int32_t flag;
  };
  const Case cases[] = {
      {0, 0, 0, 0},
      {7, 7, 0, 0},
      {0x8005, 0, 0, 0},  // benign
      {-1, pr::rc_quiet, 0, 1},
      {host::make_status(0x80000803), pr::rc_quiet, 1, 1},
      {pr::rc_quiet, pr::rc_quiet, 0, 1},
      {pr::rc_reported, pr::rc_quiet, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    // The rows share one log. Without the clear, the message logged for 0x80000803 would still be
    // counted in the two rows after it, which expect 0.
    k.log().clear();
    // Zeroed for each row, so a flag of 1 can only come from this call.
    kel::gendoc::DocumentFields fields{};
    EXPECT_EQ(pr::method_tail(fields, c.status), c.answer);
    EXPECT_EQ(status_logs(), c.logged);
    EXPECT_EQ(fields.failed, c.flag);
  }
}

TEST_F(PrinterTest, AFailedDocumentAnswersEveryLaterEventQuietly) {
  Object* d = document();
  ASSERT_NE(d, nullptr);
  // The flag is set by hand, with no real failure behind it, so the log must still be empty after
  // all the selectors.
  doc(d).failed = 1;
  for (int32_t selector : {805, 816, 817, 819, 1047, 1704, 355, 2164, 820}) {
    SCOPED_TRACE(selector);
    EXPECT_EQ(send(d, selector), pr::rc_quiet);
  }
  EXPECT_EQ(status_logs(), 0);
  // A failed document can still be destroyed with status 0.
  EXPECT_EQ(k.objects().destroy(d), 0);
}

TEST_F(PrinterTest, TheFirstPageNumberFollowsOption4256) {
  struct Case {
    bool set;
    double value;
    int32_t first;
  };
  // The unset case has to come first: the option stays set for the rest of the loop, so a later
  // unset case would see 7 or 5 instead of the default 1.
  for (const Case& c : {Case{false, 0, 1}, Case{true, 7, 7}, Case{true, 5, 5}}) {
    SCOPED_TRACE(c.first);
    if (c.set) k.options().set_numeric("4256", c.value, 4256);
    Object* d = document();
    ASSERT_NE(d, nullptr);
    kel::PrintContext* p = context(d);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->page.next_page_number, c.first);
    // Sheets count from 1 even when the page number starts at 7.
    EXPECT_EQ(p->page.next_sheet_number, 1);
    EXPECT_EQ(send(d, 805), 0);
    // Placing a paragraph opens the page, which takes over the two next numbers checked above.
    ASSERT_EQ(paragraph(d, "One line"), 0) << k.log().all_text();
    ASSERT_NE(p->page.page, nullptr);
    EXPECT_EQ(p->page.page->page_number, c.first);
    EXPECT_EQ(p->page.page->sheet_number, 1);
    EXPECT_EQ(send(d, 806), 0);
    EXPECT_EQ(k.objects().destroy(d), 0);
  }
}

TEST_F(PrinterTest, TheDocumentNamesThePrinterGraphDeviceWhileItLives) {
  struct Case {
    const char* device;
    bool replaced;
  };
  for (const Case& c : {Case{"", true}, Case{"PNG", true}, Case{"KELPRTC", false}}) {
    SCOPED_TRACE(c.device);
    k.options().set_character("DEVICE", c.device);
    host::GraphicsOptions* options = kel::gzcomget();
    ASSERT_NE(options, nullptr);
    // The device fields are 8 bytes, padded with blanks and not terminated. "PNG" leaves five
    // blanks, "" leaves eight, and a name over 8 characters would overrun the field.
    std::memset(options->device, ' ', 8);
    std::memcpy(options->device, c.device, std::strlen(c.device));
    std::memset(options->graph_device, ' ', 8);
    Object* d = document();
    ASSERT_NE(d, nullptr);
    kel::PrintContext* p = context(d);
    // Grey mode is tested first, so it wins even if colour is on.
    const std::string expected = p->grey_shade_mode ? "kelPrtM " : p->colour_on ? "kelPrtC " : "kelPrtG ";
    EXPECT_EQ(std::string(options->graph_device, 8), c.replaced ? expected : std::string(8, ' '));
    // The flag is set in all three cases, including KELPRTC, where the graph device name is left
    // blank.
    EXPECT_TRUE(options->flags_652 & host::options_flags::printer_document);
    EXPECT_EQ(k.objects().destroy(d), 0);
    // Destroying the document undoes both changes to the shared options: the name is blank again
    // and the flag is off.
    EXPECT_EQ(std::string(options->graph_device, 8), std::string(8, ' '));
    EXPECT_FALSE(options->flags_652 & host::options_flags::printer_document);
  }
}

TEST_F(PrinterTest, DocStartKeepsAQuarterInchOfMarginOnEverySide) {
  easel.settings.margins = {{8, 0.0}, {9, 0.0}, {10, 0.0}, {11, 0.0},
                            {19, 0.0}, {20, 0.0}, {21, 0.0}, {22, 0.0}};
  Object* d = document();
  ASSERT_NE(d, nullptr);
  kel::PrintContext* p = context(d);
  // Read before the start event, which shrinks both sizes.
  const int32_t width = p->page_width, height = p->page_height;
  ASSERT_EQ(send(d, 805), 0) << k.log().all_text();
  // With a resolution of 300 the quarter is 75, so width and height each lose 150.
  const int32_t quarter = p->size_resolution / 4;
  EXPECT_EQ(p->page_width, width - 2 * quarter);
  EXPECT_EQ(p->page_height, height - 2 * quarter);
  EXPECT_EQ(p->page.available_width, p->page_width);
  EXPECT_EQ(k.objects().destroy(d), 0);
}

TEST_F(PrinterTest, TheFileNameIsTheDocumentsOwnText) {
  Object* d = document();
  ASSERT_NE(d, nullptr);
  ItemList set{kel::string_item(527, "other.ps")};
  ASSERT_EQ(kel::set_attributes(d, set), 0);
  ItemList get{kel::result_item(527, host::type::string)};
  ASSERT_EQ(kel::get_attributes(d, get), 0);
  EXPECT_EQ(kel::item_text(get[0]), "other.ps");
  EXPECT_EQ(k.objects().destroy(d), 0);
}

// Inline functions: super and sub raise or lower their argument in a smaller font and come
// back; dagger and sigma are symbol escapes; an unknown name comes out in braces as it came.
TEST_F(PrinterTest, InlineFunctionsBecomeEscapesAndUnknownOnesStayInBraces) {
  Object* d = document();
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(send(d, 805), 0);
  const kel::FontRecord* font = context(d)->default_font;
  ASSERT_NE(font, nullptr);
  const std::string e(1, '\x03');
  // Multiplied before dividing, because the integer division truncates: an ascent of 30 gives 90 /
  // 4 = 22, whereas 3 * (30 / 4) would give 21.
  const std::string up = std::to_string(3 * font->ascent / 4);
  const std::string down = std::to_string(2 * font->half_ascent / 3);
  // In the expected text a negative y move raises and a positive one lowers. The second move
  // cancels the first, and the empty S={} closes the font change. "Super" shows that names are
  // case-sensitive.
  struct Case {
    const char* name;
    std::string expected;
  } cases[] = {
      {"super", e + "S={font_size=0.67fs}" + e + "-" + up + "y" + "2" + e + up + "y" + e + "S={}"},
      {"sub", e + "S={font_size=0.67fs}" + e + down + "y" + "2" + e + "-" + down + "y" + e + "S={}"},
      {"Super", "{Super 2}"},
      {"unknown", "{unknown 2}"},
  };
  for (const Case& c : cases) {
    kel::GenString result{};
    ASSERT_EQ(send(d, 2696, {kel::string_item(112, c.name), kel::string_item(2697, "2"),
                             kel::address_item(2698, &result)}),
              0);
    // Built from the length, so the check doesn't rely on a terminator.
    EXPECT_EQ(std::string(result.data, static_cast<size_t>(result.length)), c.expected) << c.name;
  }
  EXPECT_EQ(k.objects().destroy(d), 0);
}

}  // namespace
}  // namespace printer_tests
