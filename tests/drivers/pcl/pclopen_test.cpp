// The PCL driver through the device manager: easels opened on the shipped PCL5 printer and
// on copies of it with ADVANCED values; what the open sets and writes, the pages drawn and
// read back by the tests' decoder, the colour list's pen indexes, a query-only open, and a
// failing output, each leaving nothing allocated.
#include <gtest/gtest.h>

#include <string>

#include "drivers/pcl/pcldraw.h"
#include "drivers/pcl/pclopen.h"
#include "kernel/files/files.h"
#include "tests/drivers/pcl/pcl_printer_fixture.h"

namespace driver_tests {
namespace {

TEST_F(PclPrinter, TheShippedPrinterWritesAJobThatDecodes) {
  const std::string file = output_of("PCL5");
  host::Easel* easel = open("PCL5");
  ASSERT_NE(easel, nullptr);
  EXPECT_EQ(easel->info.device_class, 4);
  EXPECT_EQ(easel->info.page_width, 2400);  // Letter less quarter-inch margins at 300 dpi
  EXPECT_EQ(easel->info.page_height, 3149);
  EXPECT_EQ(easel->info.colour_count, 2);
  pcl::PclDevice& d = device(easel);
  EXPECT_EQ(d.resolution, 300);
  EXPECT_EQ(d.unit_factor, 1);
  EXPECT_EQ(d.level, 50);
  EXPECT_EQ(d.compression, pcl::compression::run_length);
  EXPECT_EQ(d.paper_size, 2) << "Letter's Code";
  EXPECT_EQ(d.top_offset, 75);
  EXPECT_EQ(d.left_offset, 0) << "the quarter inch is the printer's own margin";
  EXPECT_EQ(d.page_blank, 1);
  EXPECT_EQ(d.raster->geometry->band_count, 1);
  EXPECT_EQ(yugline(h(easel), 100, 200, 299, 200), 0);
  EXPECT_EQ(yugtext(h(easel), 300, 600, "Hello", 5), 0);
  EXPECT_EQ(yugflsh(h(easel)), 0);
  EXPECT_EQ(yugline(h(easel), 10, 40, 10, 41), 0);
  EXPECT_EQ(yugtext(h(easel), 30, 90, "Page two", 8), 0);
  EXPECT_EQ(yugfesl(h(easel)), 0);
  EXPECT_EQ(live_blocks(), baseline) << "the close frees what the open made";
  const std::string bytes = file_text(file);
  EXPECT_EQ(bytes.substr(0, 9), "\x1B%-12345X");
  EXPECT_EQ(bytes.substr(bytes.size() - 11), "\x1B" "E" "\x1B%-12345X")
      << "the printer reset before the universal exit";
  EXPECT_NE(bytes.find("\x1B&l2A"), std::string::npos) << "the paper size";
  const std::string summary = decoded(file);
  // Two pages, each with its text at its cursor position and its ink (a pixel a byte, rows
  // from the top of the printable page): a line of pixels 100-299 on row 200 of the first,
  // pixel 10 on rows 40 and 41 of the second.
  EXPECT_NE(summary.find(R"x("texts": [[300, 675, "Hello"]])x"), std::string::npos) << summary;
  EXPECT_NE(summary.find(R"x("texts": [[30, 165, "Page two"]])x"), std::string::npos) << summary;
  std::string line;
  for (int x = 0; x < 300; ++x) line += x < 100 ? "00" : "01";
  EXPECT_NE(summary.find("[[275, 0, \"" + line + "\"]]"), std::string::npos) << summary;
  const std::string dot = std::string(20, '0') + "01";
  EXPECT_NE(summary.find("[[115, 0, \"" + dot + "\"], [116, 0, \"" + dot + "\"]]"), std::string::npos) << summary;
  EXPECT_EQ(summary.find("\"texts\"", summary.find("\"texts\"", summary.find("\"texts\"") + 1) + 1),
            std::string::npos)
      << "two pages";
}

// The same drawing under each compression, on the monochrome printer and on a colour one
// (PCL 5c, 8 bits a pixel), decodes to the same texts and raster.
TEST_F(PclPrinter, EveryCompressionAndTheColourPrinterDecodeAlike) {
  struct Case {
    const char* printer;
    const char* advanced;
    int32_t compression;
    int32_t level;
    int32_t depth;
  };
  const Case cases[] = {
      {"PCLRLE", "\"Compression\" = \"Run Length\"\n", 0, 50, 1},
      {"PCLPACK", "\"Compression\" = \"Pack\"\n", 1, 50, 1},
      {"PCLDELTA", "\"Compression\" = \"Delta\"\n", 2, 50, 1},
      {"PCLNONE", "\"Compression\" = \"Unencoded\"\n", 3, 50, 1},
      {"PCLCOLOUR", "\"Language Revision\" = \"c\"\n\"Color Depth\" = 8\n\"Color Space\" = \"RGB\"\n"
                    "\"Compression\" = \"Delta Row\"\n", 2, 52, 8},
  };
  std::string first;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.printer);
    const std::string file = output_of(c.printer, c.advanced);
    host::Easel* easel = open(c.printer);
    ASSERT_NE(easel, nullptr);
    EXPECT_EQ(device(easel).compression, c.compression);
    EXPECT_EQ(device(easel).level, c.level);
    EXPECT_EQ(device(easel).colour_depth, c.depth);
    for (int32_t y = 0; y < 40; ++y) yugline(h(easel), 3 * y, 100 + y, 600 - 5 * y, 100 + y);
    yugline(h(easel), 50, 10, 50, 300);
    yugtext(h(easel), 120, 400, "Row one", 7);
    yugtext(h(easel), 120, 460, "Row two", 7);
    EXPECT_EQ(yugfesl(h(easel)), 0);
    EXPECT_EQ(live_blocks(), baseline);
    const std::string summary = decoded(file);
    const std::string pages = summary.substr(summary.find("\"pages\""));
    EXPECT_NE(pages.find(R"x([[120, 475, "Row one"], [120, 535, "Row two"]])x"), std::string::npos) << pages;
    if (first.empty()) first = pages;
    EXPECT_EQ(pages, first);
  }
}

// The colour entries: on a device without colour white draws pen 0 and every other colour
// black with pen 255 (approximated); on a colour device each new colour's pen is its palette
// index, its handle's low byte (white is BACKGRND's, handle 0).
TEST_F(PclPrinter, ColoursGetTheirPenIndexes) {
  struct Case {
    const char* printer;
    const char* advanced;
    uint8_t red_pen, red_status, white_pen;
  };
  const Case cases[] = {
      {"PCL5", "", 255, 1, 0},
      {"PCLCOLOUR", "\"Language Revision\" = \"c\"\n\"Color Depth\" = 8\n\"Color Space\" = \"RGB\"\n", 2, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.printer);
    output_of(c.printer, c.advanced);
    host::Easel* easel = open(c.printer);
    ASSERT_NE(easel, nullptr);
    host::DeviceColourRequest requests[2] = {{0, 65535, 0, 0, 0, 0}, {0, 65535, 65535, 65535, 0, 0}};
    EXPECT_EQ(yugdlcl(h(easel), requests, 2), 0);
    EXPECT_EQ(requests[0].status, c.red_status);
    auto pen = [&](int32_t handle) {
      return static_cast<const pcl::ColourRecord*>(
                 yugprsget(static_cast<pcl::PrinterBlock*>(easel->driver_block)->document.colours, handle))
          ->pen_index;
    };
    EXPECT_EQ(pen(requests[0].handle), c.red_pen);
    EXPECT_EQ(pen(requests[1].handle), c.white_pen);
    EXPECT_EQ(yugfesl(h(easel)), 0);
    EXPECT_EQ(live_blocks(), baseline);
  }
}

// The shipped PCL5's typefaces have tagged metrics made from the core fonts' AFM files: the
// default font (Courier 12 points, 600 of 1000 units wide, ascender 629, descender -157) at
// 300 dpi scales by 12 / 72 x 300 / 1000 = 0.05.
TEST_F(PclPrinter, TheDefaultFontAndMatchedFontsHaveTheShippedMetrics) {
  const std::string file = output_of("PCL5");
  host::Easel* easel = open("PCL5");
  ASSERT_NE(easel, nullptr);
  const pcl::PclDevice& d = device(easel);
  EXPECT_EQ(d.default_width, 30);
  // The line's ascent and descent come from the font box, as the PostScript and PDF drivers
  // take them, so that 10-point type stands on a 10-point line.
  EXPECT_EQ(d.default_ascent, 41);
  EXPECT_EQ(d.default_descent, 10);
  EXPECT_EQ(easel->info.text_columns, 2400 / 30);
  EXPECT_EQ(easel->info.text_rows, 3149 / 51);
  // The shared attribute entry: items 8, 11, 12 and 13 are the scaled tags 419 (the average
  // width), 422 (ascender less descender), 420 (the widest) and the line height.
  host::FontAttributeItem items[4] = {{8}, {11}, {12}, {13}};
  ASSERT_EQ(yugqfat(h(easel), 1, items, 4), 0);
  EXPECT_EQ(items[0].value, 30);
  EXPECT_EQ(items[1].value, 53);  // the font box's height, scaled
  EXPECT_EQ(items[2].value, 30);
  EXPECT_EQ(items[3].value, 51);

  // Helvetica bold, 10 points: a record of its own (a request that names no typeface matches
  // no installed record, so a second one makes another), freed by its last use; a rotation
  // between quarter turns is refused.
  host::FontRequest request{};
  request.font = {};
  request.font.family = -1;
  request.font.charset = 1;
  request.font.family_name = "Helvetica";
  request.font.size = 100;
  request.font.style = 1;
  request.font.weight = 9;
  request.font.width = 2;
  const size_t before = live_blocks();
  int32_t id = 0, again = 0;
  ASSERT_EQ(yugdgtf(h(easel), &id, &request), 0);
  EXPECT_GT(id, 1);
  ASSERT_EQ(yugdgtf(h(easel), &again, &request), 0);
  EXPECT_EQ(again, id + 1);
  host::TextExtents extents{};
  ASSERT_EQ(yugdtxs(h(easel), id, "Hi", 2, &extents), 0);
  // Helvetica-Bold: H 722 and i 278 units; 10 / 72 x 300 / 1000 = 1 / 24.
  EXPECT_EQ(extents.width, 30 + 12);
  yugfont(h(easel), id);
  yugtext(h(easel), 100, 200, "Hi", 2);
  request.font.baseline_angle = 45 * 64;
  int32_t refused = -1;
  EXPECT_EQ(yugdgtf(h(easel), &refused, &request), 2);
  EXPECT_EQ(refused, 0);
  yugdfrf(h(easel), id);
  EXPECT_GT(live_blocks(), before) << "the second record stays";
  yugdfrf(h(easel), again);
  EXPECT_EQ(live_blocks(), before) << "each record goes with its last use";
  yugdfrf(h(easel), 1);
  yugdfrf(h(easel), again);
  EXPECT_EQ(live_blocks(), before) << "the default font stays, an unknown id is left alone";
  EXPECT_EQ(yugfesl(h(easel)), 0);
  EXPECT_EQ(live_blocks(), baseline);
  const std::string bytes = file_text(file);
  EXPECT_NE(bytes.find("\x1B(19U\x1B(s0p10.0h12.0v0s0b4099T"), std::string::npos) << "Courier, 10 a inch, 12 points";
  EXPECT_NE(bytes.find("\x1B(19U\x1B(s1p10.0v0s3b24580T"), std::string::npos) << "Helvetica bold, proportional";
}

TEST_F(PclPrinter, AQueryOnlyOpenWritesNothingAndAFailingOutputReachesTheCaller) {
  const std::string file = output_of("PCL5");
  host::Easel* easel = open("PCL5", host::easel_open::query_only);
  ASSERT_NE(easel, nullptr);
  EXPECT_EQ(device(easel).output, nullptr);
  EXPECT_EQ(yugline(h(easel), 0, 0, 300, 300), 0) << "nothing to write to";
  EXPECT_EQ(yugfesl(h(easel)), 0);
  EXPECT_EQ(file_text(file), "<no file>");
  EXPECT_EQ(live_blocks(), baseline);

  easel = open("PCL5");
  ASSERT_NE(easel, nullptr);
  yugline(h(easel), 0, 0, 300, 300);
  k.files().fail_write_nth(1);
  EXPECT_LT(yugfesl(h(easel)), 0);
  k.files().fail_write_nth(0);
  EXPECT_EQ(live_blocks(), baseline);
}

}  // namespace
}  // namespace driver_tests
