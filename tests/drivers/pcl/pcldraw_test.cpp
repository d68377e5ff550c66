// The PCL driver's drawing entries on an easel of the tests' own: rectangles as PCL
// rectangle commands in the unit of measure with their bitmap area cleared, outlines,
// clipping, lines in the bitmap, and the page end's raster block and page side command.
#include "drivers/pcl/pcldraw.h"

#include <cstring>
#include <string>
#include <vector>

#include "drivers/pcl/pclagg.h"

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
      // One ESC*c sequence: each value but the last in its lower-case letter.
      {"a filled rectangle", 300, 1, E + "*p30x15Y" + E + "*c60a30b0P"},
      {"at 150 dpi", 150, 1, E + "*p60x30Y" + E + "*c120a60b0P"},
      {"at 200 dpi", 200, 1, E + "*p45x23Y" + E + "*c90a45b0P"},
      {"shaded", 300, 50, E + "*p30x15Y" + E + "*c60a30b50g2P"},
      // Top, then left from the cursor the top left, then right of the size the left left.
      {"an outline", 300, 0,
       E + "*p30x15Y" + E + "*c60a1b0P" + E + "*c1a30b0P" + E + "*p90x15Y" + E + "*c0P" + E + "*p30x45Y" + E +
           "*c60a1b0P"},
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

// A fill leaves the cursor where it stands and the printer keeps the rectangle's size, so a
// fill written straight after another leaves out a corner or a size it shares; anything
// written between them (a move) has the next fill say all.
TEST_F(DrawingEntries, AFillStraightAfterAFillLeavesOutWhatItShares) {
  struct Fill {
    int32_t x, y, width, height, style;
  };
  struct Case {
    const char* name;
    Fill first, second;
    void (*between)(pcl::PclDevice*);
    std::string bytes;
  } cases[] = {
      {"one corner", {30, 15, 60, 1, 1}, {30, 15, 1, 30, 1}, nullptr, E + "*p30x15Y" + E + "*c60a1b0P" + E + "*c1a30b0P"},
      {"one size", {30, 15, 1, 30, 1}, {90, 15, 1, 30, 1}, nullptr, E + "*p30x15Y" + E + "*c1a30b0P" + E + "*p90x15Y" + E + "*c0P"},
      {"one width", {30, 15, 60, 1, 1}, {30, 45, 60, 2, 1}, nullptr, E + "*p30x15Y" + E + "*c60a1b0P" + E + "*p30x45Y" + E + "*c2b0P"},
      {"a shade over a fill", {30, 15, 60, 30, 1}, {30, 15, 60, 30, 50}, nullptr, E + "*p30x15Y" + E + "*c60a30b0P" + E + "*c50g2P"},
      {"a move between", {30, 15, 60, 1, 1}, {30, 15, 1, 30, 1},
       [](pcl::PclDevice* d) { pcl::pcl_cmv(d, 0, 0, pcl::cursor::absolute); },
       E + "*p30x15Y" + E + "*c60a1b0P" + E + "*p0x0Y" + E + "*p30x15Y" + E + "*c1a30b0P"},
      // The records are the transport's: the printer reads on across their ends.
      {"a record ended between", {30, 15, 60, 1, 1}, {30, 15, 60, 1, 1}, [](pcl::PclDevice* d) { yugpwrt(d->output); },
       E + "*p30x15Y" + E + "*c60a1b0P" + E + "*c0P"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open_page();
    pcl::yugrect(h(), c.first.x, c.first.y, c.first.width, c.first.height, c.first.style);
    if (c.between) c.between(&device());
    pcl::yugrect(h(), c.second.x, c.second.y, c.second.width, c.second.height, c.second.style);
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
  EXPECT_EQ(finish(), E + "*p50x20Y" + E + "*c10a10b0P");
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

TEST_F(DrawingEntries, CopiesAreNotSupportedAndImagesAreMarked) {
  open_page();
  device().page_blank = 1;
  EXPECT_EQ(pcl::yugpblt(nullptr, 0, 0, h(), 0, 0, 0, 0), 2059);
  EXPECT_EQ(device().page_blank, 0);
  host::ImageRecord image{};
  EXPECT_EQ(pcl::yugbime(h(), &image), 0);
  EXPECT_EQ(image.driver_link, &image);
  EXPECT_EQ(image.easel_handle, h());
  EXPECT_EQ(image.easel_kind, 2);
  easel->driver_block = nullptr;
  finish();
}

TEST_F(DrawingEntries, PolygonsPiesAndCircles) {
  open_page();
  raster.easel_handle = h();
  // A triangle fills the rows below its upper vertex.
  const int16_t triangle[6] = {0, 0, 10, 10, 0, 10};
  EXPECT_EQ(pcl::yugpdpf(&raster, 3, triangle), 0);
  EXPECT_FALSE(ink(0, 0));
  EXPECT_TRUE(ink(0, 1));
  EXPECT_TRUE(ink(5, 10));
  EXPECT_FALSE(ink(9, 5));
  // A pie's inside is filled; a full circle is an outline.
  EXPECT_EQ(pcl::yugpie(h(), 100, 60, 40, 40, 0, 90 * 64), 1);
  EXPECT_TRUE(ink(120, 40)) << "inside the quarter";
  EXPECT_FALSE(ink(80, 80)) << "outside it";
  EXPECT_EQ(pcl::yugarc(h(), 200, 60, 20, 20, 0, -360 * 64, 0), 0);
  EXPECT_TRUE(ink(220, 60));
  EXPECT_FALSE(ink(200, 60)) << "the centre of a circle";
}

TEST_F(DrawingEntries, AggregatesByKindAndStyle) {
  constexpr char tag[8] = {'Y', 'U', 'G', 'P', 'A', 'G', 'G', 'T'};
  struct Case {
    const char* name;
    int32_t kind, style;
    std::vector<int16_t> elements;
    host::Status status;
    int32_t x, y;  // a pixel with ink afterwards
  } cases[] = {
      {"points 1", aggregate_kind::points, 1, {10, 10, 50, 10}, 0, 30, 10},
      {"points 4", aggregate_kind::points, 4, {7, 7}, 0, 7, 7},
      {"points 5", aggregate_kind::points, 5, {10, 10, 60, 10, 60, 60}, 0, 50, 30},
      {"segments", aggregate_kind::segments, 9, {10, 90, 100, 90}, 0, 50, 90},
      {"arcs 1", aggregate_kind::arcs, 1, {60, 60, 30, 30, 0, 180 * 64}, 0, 90, 60},
      {"arcs 5", aggregate_kind::arcs, 5, {60, 60, 30, 30, 0, 180 * 64}, 0, 60, 50},
      {"boxes 3", aggregate_kind::boxes, 3, {0, 0, 1, 1}, host::make_status(0x80004819), -1, -1},
      {"points 2", aggregate_kind::points, 2, {0, 0}, host::make_status(0x80004819), -1, -1},
      {"kind 4", 4, 1, {0, 0}, host::make_status(0x80004819), -1, -1},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    open_page();
    raster.easel_handle = h();
    GeometricAggregate a{};
    std::memcpy(a.eye_catcher, tag, 8);
    a.kind = c.kind;
    a.elements = c.elements.data();
    a.count = static_cast<int32_t>(c.elements.size()) /
              (c.kind == aggregate_kind::points ? 2 : c.kind == aggregate_kind::arcs ? 6 : 4);
    host::AggregateRecord record{};
    record.driver_aggregate = &a;
    EXPECT_EQ(pcl::yugdagg(h(), 0, 0, &record, c.style), c.status);
    if (c.x >= 0) {
      EXPECT_TRUE(ink(c.x, c.y));
    }
    easel->driver_block = nullptr;
    finish();
  }
}

}  // namespace
}  // namespace driver_tests
