// The PCL driver's drawing entries on an easel of the tests' own: rectangles as PCL
// rectangle commands in the unit of measure with their bitmap area cleared, outlines,
// clipping, lines in the bitmap, and the page end's raster block and page side command.
#include "drivers/pcl/pcldraw.h"

#include <string>

#include "tests/drivers/pcl/pcl_fixture.h"

namespace driver_tests {
namespace {

const std::string E = "\x1B";

class DrawingEntries : public PclOutput {
 protected:
  void* h() { return &easel->handle; }
  void open_page(int32_t dpi = 300) {
    open_output(240, 120, dpi);
    easel->driver_block = &block;
    easel->info.page_width = 240;
    easel->info.page_height = 120;
    easel->status.text_colour = 1;
    easel->status.background_colour = 0;
  }
  bool ink(int32_t x, int32_t y) { return (bitmap[static_cast<size_t>(y * rows.row_bytes + x / 8)] >> (7 - x % 8)) & 1; }
};

TEST_F(DrawingEntries, RectanglesAreRectangleCommandsInTheUnitOfMeasure) {
  struct Case {
    const char* name;
    int32_t dpi, style;
    std::string bytes;
  } cases[] = {
      {"a filled rectangle", 300, 1, E + "*p30x15Y" + E + "*c60A" + E + "*c30B" + E + "*c0P"},
      {"at 150 dpi", 150, 1, E + "*p60x30Y" + E + "*c120A" + E + "*c60B" + E + "*c0P"},
      {"at 200 dpi", 200, 1, E + "*p45x23Y" + E + "*c90A" + E + "*c45B" + E + "*c0P"},
      {"shaded", 300, 50, E + "*p30x15Y" + E + "*c60A" + E + "*c30B" + E + "*c50G" + E + "*c2P"},
      {"an outline", 300, 0,
       E + "*p30x15Y" + E + "*c60A" + E + "*c1B" + E + "*c0P" + E + "*p90x15Y" + E + "*c1A" + E + "*c30B" + E +
           "*c0P" + E + "*p30x45Y" + E + "*c60A" + E + "*c1B" + E + "*c0P" + E + "*p30x15Y" + E + "*c1A" + E +
           "*c30B" + E + "*c0P"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open_page(c.dpi);
    state.pen = 0xFF;
    bitmap.assign(bitmap.size(), 0xFF);
    EXPECT_EQ(pcl::yugrect(h(), 30, 15, 60, 30, c.style), 0);
    EXPECT_FALSE(ink(30, 15)) << "the area is cleared in the bitmap";
    EXPECT_FALSE(ink(90, 45));
    EXPECT_TRUE(ink(91, 46));
    EXPECT_EQ(device().page_blank, 0);
    easel->driver_block = nullptr;
    EXPECT_EQ(finish(), c.bytes);
  }
}

TEST_F(DrawingEntries, ClippingCutsAndSkips) {
  open_page();
  const int16_t clip[4] = {50, 20, 100, 60};
  ASSERT_EQ(pcl::yugclip(h(), clip, 1), 0);
  pcl::yugrect(h(), 150, 80, 20, 20, 1);  // wholly outside
  pcl::yugrect(h(), 40, 10, 20, 20, 1);   // its top left corner outside
  pcl::yugline(h(), 0, 40, 239, 40);
  ASSERT_EQ(pcl::yugclip(h(), nullptr, 0), 0);
  EXPECT_EQ(device().clip_rectangles, nullptr);
  pcl::yugline(h(), 0, 100, 239, 100);
  EXPECT_FALSE(ink(49, 40));
  EXPECT_TRUE(ink(50, 40));
  EXPECT_TRUE(ink(100, 40));
  EXPECT_FALSE(ink(101, 40));
  EXPECT_TRUE(ink(0, 100)) << "no clipping after a count of 0";
  easel->driver_block = nullptr;
  EXPECT_EQ(finish(), E + "*p50x20Y" + E + "*c10A" + E + "*c10B" + E + "*c0P");
}

TEST_F(DrawingEntries, ThePageEndSendsTheRasterAndTurnsThePage) {
  open_page();
  pcl::pcl_init(easel.get(), &device());
  pcl::yugline(h(), 10, 10, 100, 50);
  pcl::yugflsh(h());
  pcl::yugline(h(), 5, 5, 5, 100);
  pcl::yugflsh(h());
  easel->driver_block = nullptr;
  const std::string bytes = finish();
  EXPECT_NE(bytes.find(E + "&l0L" + E + "*p0x0Y" + E + "*r1A"), std::string::npos) << "the raster after the header";
  EXPECT_NE(bytes.find(E + "*rC" + E + "&a0G"), std::string::npos);
  const std::string summary = decoded();
  EXPECT_NE(summary.find("\"raster_rows\": 41"), std::string::npos) << summary;
  EXPECT_NE(summary.find("\"raster_rows\": 96"), std::string::npos) << summary;
}

}  // namespace
}  // namespace driver_tests
