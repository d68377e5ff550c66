// The PCL driver's band rasteriser: the page bitmap of 1, 4 or 8 bits a pixel, cut into
// horizontal bands when the whole page does not fit in the band buffer, and the pixel
// writers (dots, spans, rectangles, vertical lines, lines, circles) that keep only the rows
// of the current band. Every write stays inside the bitmap: columns are clamped to the last
// column and rows to the band.
#pragma once
#include <cstdint>

#include "host/printing.h"

namespace pcl {

// Which rows of the page the bitmap holds now, and how the page is cut.
struct BandGeometry {
  int32_t first_row;         // page rows of the current band
  int32_t last_row;
  int32_t last_column;       // raster width - 1
  int32_t units_per_band;    // rows per band in row units
  int32_t last_band_units;   // rows of the last band in row units
  int32_t last_band_units_kept;
  int32_t current_band;      // from 1
  int32_t band_count;
  int32_t bytes_per_band;
  int32_t rows_per_band;
  int32_t last_band_rows;    // the remainder
  int32_t last_band_short;
};

// The bitmap's row layout and the raster writer's buffers.
struct RowBuffers {
  uint8_t* scan;             // one plane row
  uint8_t* compressed;       // one compressed row (unless unencoded)
  uint8_t* seed;             // the delta-row seed rows, one a plane (delta row only)
  uint8_t first_pixel_mask;  // 0x80 at 1 bit, 0xF0 at 4, 0xFF at 8 bits a pixel
  int32_t row_bytes;         // the bitmap's row stride
  int32_t rows_per_unit;     // 1
  int32_t bytes_per_unit;
  int32_t blank_rows;        // blank rows not yet sent
  int32_t colour_count;
  int32_t row_alignment;
  uint8_t pixels_per_byte;   // 8, 2 or 1
  int32_t announced_mode;    // the compression mode the printer is in (-1: none announced)
};

// The writers' state: band rows, pen, dash pattern and the pixel layout's shifts.
struct DrawingState {
  int32_t first_relative_row;  // 0
  int32_t last_relative_row;   // rows per band - 1
  int32_t dash_left;           // pixels left in the current pattern bit
  int32_t dash_unit;           // pixels a pattern bit covers
  int32_t dash_continue;       // a writer takes the pattern on where the last one left it
  int32_t line_type;           // 0 solid, 1 0xF0, 2 0xAA, other dotted throughout
  uint8_t pen;                 // the pixel value replicated over a byte
  uint8_t pen_flag;
  uint8_t last_pixel;          // pixels a byte - 1
  uint8_t byte_shift;          // 3 at 1 bit, 1 at 4 bits, 0 at 8 bits a pixel
  uint8_t index_shift;         // 0, 2, 0
  uint8_t pixel_step;          // 1, 4, 0
  uint8_t dash_bit;            // the current pattern bit
};

struct BandRaster {
  void* easel_handle;
  BandGeometry* geometry;
  RowBuffers* rows;
  DrawingState* state;
  uint8_t* bitmap;
  int16_t resolution;       // dots an inch
  int32_t raster_width;     // pixels
  int32_t buffer_length;    // bytes
  int32_t page_height;      // pixels: the device information's
  int16_t bits_per_pixel;   // 1, 4 or 8 (any other depth is laid out as 1)
  // One flag a row of the buffer, set once the row's bytes hold what was drawn: a row
  // without it is blank whatever its bytes, and is cleared when first drawn into. So a
  // clear costs a flag a row, and rows never drawn into are never touched. Null: every
  // row's bytes are its pixels, and a clear clears them all.
  uint8_t* row_ready;
  int32_t ready_rows;       // flags in row_ready
};

constexpr host::Status band_buffer_too_small = host::make_status(0x80000000);

// Sets the row layout of the bits per pixel (1, 4, 8; any other laid out as 1).
void set_pixel_layout(BandRaster* record, int32_t bits_per_pixel);
// The pen value of a palette index: the index replicated over a byte.
void set_pen(BandRaster* record, uint8_t index);

host::Status yugprin(BandRaster* record);
void yugprop(BandRaster* record);
// The rows a row_ready array must have for a buffer of that length at that raster width,
// whatever the pixel layout.
int32_t ready_rows_for(int32_t buffer_length, int32_t raster_width);
// Every pixel of the buffer takes the value (a clear, at 0, is lazy where rows have flags).
void fill_buffer(BandRaster* record, uint8_t value);
// The bytes of a band row as drawn, or null for a blank row that was never drawn into.
const uint8_t* drawn_row(const BandRaster* record, int32_t row);

void yugpddt(BandRaster* record, int32_t x, int32_t y);
void yugpdhl(BandRaster* record, int32_t x1, int32_t x2, int32_t y);
void yugpdrf(BandRaster* record, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void yugpdvl(BandRaster* record, int32_t y1, int32_t y2, int32_t x);
void yugpdxl(BandRaster* record, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void yugpdyl(BandRaster* record, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void yugpcir(BandRaster* record, int32_t cx, int32_t cy, int32_t r);
// Rows of bytes into the bitmap from byte column x_byte: the page rows first_row onwards,
// each only when it lies in the current band, cut at the row's end.
void copy_rows(BandRaster* record, int32_t x_byte, int32_t first_row, int32_t count, int32_t bytes,
               const uint8_t* data);
// Dash patterns run on from writer to writer (on), or start afresh in each (off); turning it
// on starts the pattern at its beginning.
void set_dash_continue(BandRaster* record, bool on);
// Cohen-Sutherland: moves the end points onto the rectangle; false when the line misses it.
bool yugpclp(int32_t* x1, int32_t* y1, int32_t* x2, int32_t* y2, int32_t xmin, int32_t xmax, int32_t ymin,
             int32_t ymax);

}  // namespace pcl

namespace pcl {

// Fills the polygon of count (x, y) points, even-odd, all subpaths together: each scan span
// goes to the easel's line entry, so that it is clipped and recorded as a line is. Answers 1
// when the edge table cannot be had, else 0.
int32_t yugpdpf(BandRaster* record, int32_t count, const int16_t* points);

}  // namespace pcl
