// The band rasteriser: band geometry, the pixel layouts of 1, 4 and 8 bits, spans, dashes,
// circles, clipping, and a drawing that comes out the same in one band and in several.
#include "drivers/pcl/pclband.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

// A band raster over a buffer of its own.
struct Raster {
  // lazy: with the rows' flags of the driver's own raster, so that a clear leaves the bytes.
  Raster(int32_t width, int32_t height, int32_t bits, int32_t buffer_rows, int16_t dpi = 300, bool lazy = false) {
    record.geometry = &geometry;
    record.rows = &rows;
    record.state = &state;
    record.raster_width = width;
    record.page_height = height;
    record.resolution = dpi;
    pcl::set_pixel_layout(&record, bits);
    const int32_t row_bytes = (width * (bits == 4 || bits == 8 ? bits : 1) + 7) / 8;
    const int32_t aligned = bits == 4 ? (row_bytes + 3) / 4 * 4 : row_bytes;
    buffer.assign(static_cast<size_t>(aligned) * buffer_rows + 1, 0xEE);  // a guard byte
    record.bitmap = buffer.data();
    record.buffer_length = aligned * buffer_rows;
    if (lazy) {
      ready.assign(static_cast<size_t>(pcl::ready_rows_for(record.buffer_length, width)), 0);
      record.row_ready = ready.data();
      record.ready_rows = static_cast<int32_t>(ready.size());
    }
    status = pcl::yugprin(&record);
  }
  // A byte of a band row as drawn (a row never drawn into since the last clear is blank).
  uint8_t at(int32_t row, int32_t byte) const {
    const uint8_t* bytes = pcl::drawn_row(&record, row);
    return bytes ? bytes[byte] : 0;
  }
  // The page's pixels (1 bit a pixel) drawn by draw, band after band.
  std::vector<std::vector<int>> page(const std::function<void()>& draw) {
    std::vector<std::vector<int>> out;
    for (geometry.current_band = 1; geometry.current_band <= geometry.band_count; ++geometry.current_band) {
      pcl::yugprop(&record);
      draw();
      for (int32_t y = geometry.first_row; y <= geometry.last_row && y < record.page_height; ++y) {
        std::vector<int> row;
        for (int32_t x = 0; x < record.raster_width; ++x)
          row.push_back((at(y - geometry.first_row, x / 8) >> (7 - x % 8)) & 1);
        out.push_back(row);
      }
    }
    EXPECT_EQ(buffer.back(), 0xEE) << "written past the band buffer";
    return out;
  }

  pcl::BandGeometry geometry{};
  pcl::RowBuffers rows{};
  pcl::DrawingState state{};
  pcl::BandRaster record{};
  std::vector<uint8_t> buffer;
  std::vector<uint8_t> ready;
  host::Status status;
};

TEST(BandRaster, ThePageIsCutIntoBandsOfTheBuffersRows) {
  Raster r(80, 2400, 1, 1000);
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.geometry.band_count, 3);
  EXPECT_EQ(r.geometry.rows_per_band, 1000);
  EXPECT_EQ(r.geometry.last_band_rows, 400);
  EXPECT_EQ(r.geometry.last_band_short, 1);
  r.geometry.current_band = 3;
  r.geometry.last_row = 1999;
  pcl::yugprop(&r.record);
  EXPECT_EQ(r.geometry.first_row, 2000);
  EXPECT_EQ(r.geometry.last_row, 2399);
  Raster tiny(80, 100, 1, 0);
  EXPECT_EQ(tiny.status, pcl::band_buffer_too_small);
  // Row layouts: 4 bits a pixel align rows to 4 bytes.
  Raster four(10, 10, 4, 10);
  EXPECT_EQ(four.rows.row_bytes, 8);
  EXPECT_EQ(four.state.dash_unit, 3);
}

TEST(BandRaster, SpansAndDotsWriteTheirPixelsOnly) {
  Raster one(32, 10, 1, 10);
  one.buffer[0] = 0x0A;
  pcl::yugpdhl(&one.record, -5, 3, 0);
  EXPECT_EQ(one.at(0, 0), 0xFA) << "pixels 0-3, the others kept";
  pcl::yugpdhl(&one.record, 3, 12, 1);
  EXPECT_EQ(one.at(1, 0), 0x1F);
  EXPECT_EQ(one.at(1, 1), 0xF8);
  pcl::yugpdhl(&one.record, 30, 100, 2);
  EXPECT_EQ(one.at(2, 3), 0x03) << "cut at the last column";
  Raster four(10, 10, 4, 10);
  pcl::set_pen(&four.record, 3);
  pcl::yugpddt(&four.record, 5, 0);
  EXPECT_EQ(four.at(0, 2), 0x03) << "the low nibble of byte 2";
  pcl::yugpdhl(&four.record, 1, 4, 1);
  EXPECT_EQ(four.at(1, 0), 0x03);
  EXPECT_EQ(four.at(1, 1), 0x33);
  EXPECT_EQ(four.at(1, 2), 0x30);
  Raster eight(10, 10, 8, 10);
  pcl::set_pen(&eight.record, 200);
  pcl::yugpdrf(&eight.record, 8, 1, 30, 2);
  EXPECT_EQ(eight.at(1, 7), 0);
  EXPECT_EQ(eight.at(2, 9), 200);
  EXPECT_EQ(eight.buffer.back(), 0xEE) << "columns past the row are not written";
}

TEST(BandRaster, DashesCirclesAndClipping) {
  Raster r(16, 20, 1, 20);
  r.state.line_type = 2;
  pcl::yugpdvl(&r.record, 0, 11, 0);
  std::vector<int> column;
  for (int y = 0; y < 12; ++y) column.push_back(r.at(y, 0) >> 7);
  EXPECT_EQ(column, (std::vector<int>{1, 1, 1, 0, 0, 0, 1, 1, 1, 0, 0, 0}));
  Raster c(16, 20, 1, 20);
  pcl::yugpcir(&c.record, 4, 4, 0);
  EXPECT_EQ(c.at(4, 0), 0x08);
  int32_t x1 = -5, y1 = 5, x2 = 5, y2 = 5;
  EXPECT_TRUE(pcl::yugpclp(&x1, &y1, &x2, &y2, 0, 10, 0, 10));
  EXPECT_EQ((std::vector<int32_t>{x1, y1, x2, y2}), (std::vector<int32_t>{0, 5, 5, 5}));
  x1 = -5, y1 = -5, x2 = -1, y2 = 20;
  EXPECT_FALSE(pcl::yugpclp(&x1, &y1, &x2, &y2, 0, 10, 0, 10));
}

TEST(BandRaster, ADrawingInBandsIsTheDrawingInOne) {
  auto draw = [](Raster& r) {
    return [&r] {
      pcl::yugpdxl(&r.record, 0, 3, 60, 40);
      pcl::yugpdyl(&r.record, 50, 0, 10, 47);
      pcl::yugpdrf(&r.record, 5, 20, 30, 33);
      pcl::yugpcir(&r.record, 32, 24, 20);
      r.state.line_type = 1;
      pcl::yugpdvl(&r.record, 2, 45, 62);
      pcl::yugpdxl(&r.record, 0, 44, 63, 30);
      r.state.line_type = 0;
    };
  };
  Raster whole(64, 48, 1, 48);
  Raster banded(64, 48, 1, 7);
  Raster lazy_whole(64, 48, 1, 48, 300, true);
  Raster lazy_banded(64, 48, 1, 7, 300, true);
  ASSERT_EQ(banded.geometry.band_count, 7);
  const auto expected = whole.page(draw(whole));
  EXPECT_EQ(banded.page(draw(banded)), expected);
  EXPECT_EQ(lazy_whole.page(draw(lazy_whole)), expected);
  EXPECT_EQ(lazy_banded.page(draw(lazy_banded)), expected);
  int ink = 0;
  for (const auto& row : expected)
    for (int p : row) ink += p;
  EXPECT_GT(ink, 500);
}

// With the rows' flags, a clear touches no byte of the buffer: a row drawn into is cleared
// first and then holds what a cleared buffer would, a row not drawn into keeps its old bytes
// and reads blank, in 1, 4 and 8 bits a pixel and for every writer. A fill of another value
// than 0 writes every row.
TEST(BandRaster, ALazilyClearedBufferDrawsAsACleared) {
  const uint8_t image[2][3] = {{0x81, 0x7E, 0xFF}, {0x18, 0x00, 0x42}};
  for (const int32_t bits : {1, 4, 8}) {
    Raster cleared(40, 30, bits, 30), lazy(40, 30, bits, 30, 300, true);
    std::fill(lazy.buffer.begin(), lazy.buffer.end() - 1, 0xA5);  // what a clear leaves
    for (Raster* r : {&cleared, &lazy}) {
      pcl::set_pen(&r->record, 5);
      pcl::yugpdhl(&r->record, 3, 17, 2);
      pcl::yugpddt(&r->record, 9, 4);
      pcl::yugpdrf(&r->record, 2, 8, 30, 10);
      pcl::yugpdvl(&r->record, 14, 16, 39);
      pcl::yugpdxl(&r->record, 0, 18, 20, 19);
      pcl::yugpcir(&r->record, 20, 24, 3);
      pcl::copy_rows(&r->record, 1, 28, 2, 3, &image[0][0]);
    }
    for (int32_t row = 0; row < 30; ++row) {
      for (int32_t byte = 0; byte < cleared.rows.row_bytes; ++byte)
        ASSERT_EQ(lazy.at(row, byte), cleared.at(row, byte)) << bits << " bits, row " << row << ", byte " << byte;
      const bool drawn = pcl::drawn_row(&lazy.record, row) != nullptr;
      const bool written = row == 2 || row == 4 || (row >= 8 && row <= 10) || (row >= 14 && row <= 16) ||
                           row == 18 || row == 19 || row >= 21;
      EXPECT_EQ(drawn, written) << bits << " bits, row " << row;
      if (!drawn) {
        EXPECT_EQ(lazy.buffer[static_cast<size_t>(row * lazy.rows.row_bytes)], 0xA5) << "row " << row;
      }
    }
    pcl::fill_buffer(&lazy.record, 0);
    for (int32_t row = 0; row < 30; ++row) EXPECT_EQ(pcl::drawn_row(&lazy.record, row), nullptr) << row;
    EXPECT_EQ(lazy.buffer[static_cast<size_t>(2 * lazy.rows.row_bytes + 1)], cleared.at(2, 1)) << "left as it was";
    pcl::fill_buffer(&lazy.record, 0x33);
    for (int32_t row = 0; row < 30; ++row) EXPECT_EQ(lazy.at(row, 0), 0x33) << row;
  }
}

// A fill in the pen 0 (a rectangle clearing the raster under it) clears the rows drawn into and
// leaves the rows not drawn into since the clear as they are: not drawn, their bytes
// untouched. Its pixels are those of the same fill on a cleared buffer, in every layout.
TEST(BandRaster, AClearingFillLeavesRowsNotDrawnInto) {
  for (const int32_t bits : {1, 4, 8}) {
    Raster cleared(40, 30, bits, 30), lazy(40, 30, bits, 30, 300, true);
    std::fill(lazy.buffer.begin(), lazy.buffer.end() - 1, 0xA5);  // what a clear leaves
    for (Raster* r : {&cleared, &lazy}) {
      pcl::set_pen(&r->record, 5);
      pcl::yugpdhl(&r->record, 0, 39, 5);
      pcl::yugpdrf(&r->record, 0, 12, 39, 12);
      pcl::set_pen(&r->record, 0);
      pcl::yugpdrf(&r->record, 8, 3, 30, 8);
      pcl::yugpdrf(&r->record, 0, 20, 39, 24);  // over no row drawn into
    }
    for (int32_t row = 0; row < 30; ++row) {
      for (int32_t byte = 0; byte < cleared.rows.row_bytes; ++byte)
        ASSERT_EQ(lazy.at(row, byte), cleared.at(row, byte)) << bits << " bits, row " << row << ", byte " << byte;
      const bool drawn = pcl::drawn_row(&lazy.record, row) != nullptr;
      EXPECT_EQ(drawn, row == 5 || row == 12) << bits << " bits, row " << row;
      if (!drawn) {
        EXPECT_EQ(lazy.buffer[static_cast<size_t>(row * lazy.rows.row_bytes)], 0xA5) << "row " << row;
      }
    }
    EXPECT_NE(lazy.at(5, 0), 0) << "left of the fill";
    EXPECT_EQ(lazy.at(5, 20 * bits / 8), 0) << "under the fill, at pixel 20";
  }
}

}  // namespace

// A filled rectangle sets the pixels a dot at each of them sets, no other: narrow ones within
// a byte, ones over whole bytes, ones cut at the edges of the page and of the band, in 1, 4
// and 8 bits a pixel.
TEST(BandRaster, AFilledRectangleIsItsDots) {
  struct Box {
    int32_t x1, y1, x2, y2;
  };
  const Box boxes[] = {{3, 0, 3, 9},   {1, 2, 6, 4},    {6, 1, 9, 12},  {0, 0, 39, 0},  {5, 3, 34, 5},
                       {-4, 6, 2, 30}, {37, -3, 60, 2}, {8, 8, 15, 15}, {17, 4, 17, 4}, {12, 9, 11, 9}};
  for (const int32_t bits : {1, 4, 8}) {
    for (const Box& b : boxes) {
      for (const int32_t buffer_rows : {20, 7}) {
        Raster filled(40, 20, bits, buffer_rows), dotted(40, 20, bits, buffer_rows);
        for (Raster* r : {&filled, &dotted}) {
          pcl::set_pen(&r->record, 5);
          std::fill(r->buffer.begin(), r->buffer.end() - 1, 0x5A);
        }
        for (int32_t band = 1; band <= filled.geometry.band_count; ++band) {
          filled.geometry.current_band = dotted.geometry.current_band = band;
          pcl::yugprop(&filled.record);
          pcl::yugprop(&dotted.record);
          std::fill(filled.buffer.begin(), filled.buffer.end() - 1, 0x5A);
          std::fill(dotted.buffer.begin(), dotted.buffer.end() - 1, 0x5A);
          pcl::yugpdrf(&filled.record, b.x1, b.y1, b.x2, b.y2);
          for (int32_t y = b.y1; y <= b.y2; ++y)
            for (int32_t x = b.x1; x <= b.x2; ++x) pcl::yugpddt(&dotted.record, x, y);
          ASSERT_EQ(filled.buffer, dotted.buffer) << bits << " bits, box " << b.x1 << "," << b.y1 << " to "
                                                  << b.x2 << "," << b.y2 << ", band " << band << " of "
                                                  << filled.geometry.band_count;
        }
      }
    }
  }
}
