// The PCL font entries on a font of the tests' own: the selection command, text at its
// cursor position with control bytes as transparent data, rotation, raw device text,
// clipping by characters, and measuring with the symbol set's substitute character.
#include "drivers/pcl/pclfont.h"

#include <string>
#include <vector>

#include "drivers/common/yugpgda.h"
#include "drivers/pcl/pcldraw.h"
#include "tests/drivers/pcl/pcl_fixture.h"

namespace driver_tests {
namespace {

const std::string E = "\x1B";

// The font record holds plain pointers into scaled and map. Both vectors get their size in the
// constructor and must not be resized later, or those pointers dangle.
class PclText : public PclOutput {
 protected:
  PclText() {
    // 106 characters 30 dots wide, but character 1 (40) and character 105 (50); every code
    // maps to character 0 but 'Z', which the symbol set lacks, and 105, which maps to 1.
    scaled.assign(106 * pcl::metric_values, 0);
    // Value 4 is the height above the baseline and value 5 the depth below it, negative: measuring
    // reports them as ascent 40 and descent 10.
    for (int c = 0; c < 106; ++c) {
      int16_t* v = &scaled[static_cast<size_t>(c * pcl::metric_values)];
      v[0] = static_cast<int16_t>(c == 1 ? 40 : c == 105 ? 50 : 30);
      v[3] = v[0];
      v[4] = 40;
      v[5] = -10;
    }
    map.assign(256, 0);
    map['Z'] = pcl::no_character;
    // The widths tell two lookups apart: going through map[105] gives character 1, 40 dots, while
    // taking character 105 directly gives 50.
    map[105] = 1;
    font.id = 7;
    font.reference_count = -1;
    font.point_size = 120;
    pcl::FontMetrics& m = font.metrics;
    std::strcpy(m.symbol_set, "0N");
    std::strcpy(m.typeface, "Courier");
    // Tenths of a point: 120 is 12 point, sent as 12.0v. A pitch of 600 in 1000 units is then 7.2
    // points, a tenth of an inch, sent as 10.0h.
    m.size = 120;
    m.pitch_412 = 600;
    m.units_408 = 1000;
    m.scale_406 = 1.0 / 72;
    m.structure_410 = 8;
    m.posture_413 = 1;
    m.width_414 = 100;
    m.weight_411 = 137;
    m.map = map.data();
    m.map_length = 256;
    m.scaled = scaled.data();
    m.character_count = 106;
    block.default_font = &font;
  }
  void open_page() {
    open_output(600, 300);
    easel->driver_block = &block;
    easel->info.page_width = 600;
    easel->info.page_height = 300;
    easel->status.text_colour = 1;
  }
  void* h() { return &easel->handle; }
  // The block is the fixture's own member, so it is taken off the easel before finish returns the
  // bytes written.
  std::string close_page() {
    easel->driver_block = nullptr;
    return finish();
  }

  pcl::PclFontRecord font{};
  std::vector<int16_t> scaled;
  std::vector<int32_t> map;
};

TEST_F(PclText, TheFontSelectionCommand) {
  open_page();
  // Font 0 selects the block's default font, so the easel ends up with that font's id.
  EXPECT_EQ(pcl::yugfont(h(), 0), 0);
  EXPECT_EQ(easel->status.font_id, 7);
  EXPECT_EQ(pcl::yugfont(h(), 7), 0) << "the current font again writes nothing";
  EXPECT_EQ(close_page(), E + "(0N" + E + "(s0p10.0h12.0v37s1bCourierT");
  // The classes sit on both sides of a step (17 and 18, 136 and 137, 238 and 239) and at the two
  // ends of the byte's range.
  struct Case {
    uint8_t weight_class;
    int32_t weight;
  } weights[] = {{0, -7}, {17, -7}, {18, -6}, {120, 0}, {136, 0}, {137, 1}, {238, 6}, {239, 7}, {255, 7}};
  for (const Case& c : weights) EXPECT_EQ(pcl::pcl_weight(c.weight_class), c.weight) << int(c.weight_class);
  EXPECT_EQ(pcl::pcl_width_code(20), 16);
  EXPECT_EQ(pcl::pcl_width_code(183), 24);
}

TEST_F(PclText, TextsAtTheirPositionsWithControlBytesAsTransparentData) {
  open_page();
  // The literals are split because a hex escape takes every hex digit after it: a b straight after
  // \x0C would become part of the number.
  const std::string cell = std::string("a") + "\x1B\x0C" + "b";
  EXPECT_EQ(pcl::yugtext(h(), 30, 60, cell.data(), static_cast<int32_t>(cell.size())), 0);
  // Angles are in 64ths of a degree. The turn is sent after the cursor move and undone after the
  // text, so the next text starts unrotated.
  font.request.font.baseline_angle = 90 * 64;
  EXPECT_EQ(pcl::yugtext(h(), 90, 150, "Up", 2), 0);
  font.request.font.baseline_angle = 0;
  // A negative length marks raw device text of that many bytes: the five go out unchanged, with no
  // cursor move.
  EXPECT_EQ(pcl::yugtext(h(), 0, 0, "\x1B&l1X", -5), 0);
  EXPECT_EQ(device().page_blank, 0);
  EXPECT_EQ(close_page(), E + "*p30x60Ya" + E + "&p2X\x1B\x0C" "b" + E + "*p90x150Y" + E + "&a90PUp" + E + "&a0P" +
                              E + "&l1X");
}

TEST_F(PclText, ClippedTextKeepsTheCharactersInside) {
  open_page();
  const int16_t clip[4] = {100, 0, 220, 299};
  ASSERT_EQ(pcl::yugclip(h(), clip, 1), 0);
  // Ten characters of 30 dots from x = 40: the third (100-130) passes the left edge and is
  // placed there; from 100 four characters fit before 220.
  EXPECT_EQ(pcl::yugtext(h(), 40, 100, "0123456789", 10), 0);
  // The baseline at 10 less the ascent of 40 puts the top at -30, outside the clip's top of 0.
  EXPECT_EQ(pcl::yugtext(h(), 40, 10, "0123", 4), 0) << "above the top of the clip";
  EXPECT_EQ(pcl::yugtext(h(), 0, 100, "01", 2), 0) << "ends before the left edge";
  pcl::yugclip(h(), nullptr, 0);
  // The two dropped texts leave nothing behind, not even a cursor move.
  EXPECT_EQ(close_page(), E + "*p100x100Y2345");
}

TEST_F(PclText, MeasuringTakesTheSubstituteForAMissingCharacter) {
  open_page();
  host::TextExtents e{};
  EXPECT_EQ(pcl::yugdtxs(h(), 7, "aZ", 2, &e), 0);
  EXPECT_EQ(e.width, 70) << "Z is measured as map[105], character 1";
  EXPECT_EQ(e.ascent, 40);
  EXPECT_EQ(e.descent, 10);
  host::CharacterMetrics c{};
  EXPECT_EQ(pcl::yugdqch(h(), 7, "Z", &c), 0);
  EXPECT_EQ(c.advance_width, 50) << "the character query takes character 105 itself";
  int16_t corners[8] = {};
  EXPECT_EQ(pcl::yugqtbp(h(), 0, reinterpret_cast<intptr_t>("ab"), 2, reinterpret_cast<intptr_t>(corners)), 0);
  int16_t expected[8] = {};
  // Ascent, descent and width, the last being two characters of 30 dots.
  const int32_t extent[3] = {40, 10, 60};
  yugptxq(extent, 0, expected);
  EXPECT_EQ(std::vector<int16_t>(corners, corners + 8), std::vector<int16_t>(expected, expected + 8));
  device().default_width = 25;
  device().default_ascent = 30;
  // Unlike yugfont, measuring with font 0 does not turn to the block's default font: three
  // characters at the device's 25 dots make 75.
  EXPECT_EQ(pcl::yugdtxs(h(), 0, "abc", 3, &e), 0);
  EXPECT_EQ(e.width, 75) << "no font: the default width a character";
  EXPECT_EQ(e.ascent, 30);
  close_page();
}

TEST_F(PclText, TheDecoderReadsTheTextsBack) {
  open_page();
  pcl::pcl_init(easel.get(), &device());
  pcl::yugfont(h(), 0);
  // Sent as commands, ESC E would reset the printer and the form feed would eject the page, so
  // this text shows whether both travel as data.
  const std::string cell = std::string("Total ") + "\x1B" + "E\x0C" + " (all)";
  pcl::yugtext(h(), 30, 60, cell.data(), static_cast<int32_t>(cell.size()));
  pcl::yugtext(h(), 30, 120, "Second line", 11);
  pcl::yugflsh(h());
  yugppack(device().output, "\x1B%-12345X", 9, nullptr);
  close_page();
  const std::string summary = decoded();
  // The raw strings need the delimiter x because the text itself contains a parenthesis followed
  // by a quote, which would end a plain one.
  EXPECT_NE(summary.find(R"x([30, 60, "Total \u001bE\f (all)"])x"), std::string::npos) << summary;
  EXPECT_NE(summary.find(R"x([30, 120, "Second line"])x"), std::string::npos) << summary;
  EXPECT_EQ(summary.find("\"texts\"", summary.find("\"texts\"") + 1), std::string::npos) << "one page";
}

}  // namespace
}  // namespace driver_tests
