// The band rasteriser. Lines are walked from their first end whatever band is open, and only
// the pixels on the band's rows are written, so that a page drawn in several bands gets the
// pixels it gets in one.
#include "drivers/pcl/pclband.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace pcl {
namespace {

// The dash patterns of the line types: 1 long dashes, 2 short ones, any other every pixel.
uint8_t dash_pattern(int32_t line_type) {
  if (line_type == 1) return 0xF0;
  if (line_type == 2) return 0xAA;
  return 0xFF;
}

// A dash pattern walked a pixel at a time, from where the last writer left it when the
// drawing state says so.
class Dash {
 public:
  explicit Dash(DrawingState* s) : state_(s), pattern_(dash_pattern(s->line_type)) {
    if (s->dash_continue && s->dash_bit) {
      bit_ = s->dash_bit;
      left_ = s->dash_left;
    } else {
      left_ = s->dash_unit;
    }
  }
  ~Dash() {
    state_->dash_bit = bit_;
    state_->dash_left = left_;
  }
  bool next() {
    if (left_ <= 0) {
      bit_ = bit_ == 1 ? 0x80 : static_cast<uint8_t>(bit_ >> 1);
      left_ = state_->dash_unit;
    }
    --left_;
    return (pattern_ & bit_) != 0;
  }

 private:
  DrawingState* state_;
  uint8_t pattern_;
  uint8_t bit_ = 0x80;
  int32_t left_;
};

int32_t band_rows(const BandRaster* r) { return r->state->last_relative_row + 1; }

// The bytes of a band row about to be drawn into: a row not drawn into since the buffer was
// last cleared is cleared first.
uint8_t* ready_row(BandRaster* r, int32_t row) {
  const int64_t start = int64_t{row} * r->rows->row_bytes;
  uint8_t* bytes = r->bitmap + start;
  if (r->row_ready && row < r->ready_rows && !r->row_ready[row]) {
    const int64_t length = std::min<int64_t>(r->rows->row_bytes, r->buffer_length - start);
    if (length > 0) std::memset(bytes, 0, static_cast<size_t>(length));
    r->row_ready[row] = 1;
  }
  return bytes;
}

// The pixel at (x, band row) takes the value; nothing outside the bitmap is touched.
void put(BandRaster* r, int32_t x, int32_t row, uint8_t value) {
  const DrawingState* s = r->state;
  if (x < 0 || x > r->geometry->last_column || row < 0 || row >= band_rows(r)) return;
  const int64_t at = int64_t{row} * r->rows->row_bytes + (x >> s->byte_shift);
  if (at >= r->buffer_length) return;
  uint8_t mask = 0xFF;
  if (s->byte_shift == 3) mask = static_cast<uint8_t>(0x80 >> (x & 7));
  if (s->byte_shift == 1) mask = (x & 1) ? 0x0F : 0xF0;
  uint8_t& byte = ready_row(r, row)[x >> s->byte_shift];
  byte = static_cast<uint8_t>((mask & value) | (~mask & byte));
}

// The mask of the pixels x1..x2 of one byte, as put's masks of each of them together.
uint8_t byte_mask(const DrawingState* s, int32_t x1, int32_t x2) {
  if (s->byte_shift == 3) return static_cast<uint8_t>((0xFF >> (x1 & 7)) & (0xFF << (7 - (x2 & 7))));
  if (s->byte_shift == 1) return static_cast<uint8_t>(((x1 & 1) ? 0x0F : 0xFF) & ((x2 & 1) ? 0xFF : 0xF0));
  return 0xFF;
}

// The pixels of the mask in the byte at that column of a band row take the value (as put
// gives each).
void put_byte(BandRaster* r, int32_t row, int32_t column, uint8_t mask, uint8_t value) {
  if (int64_t{row} * r->rows->row_bytes + column >= r->buffer_length) return;
  uint8_t& byte = ready_row(r, row)[column];
  byte = static_cast<uint8_t>((mask & value) | (~mask & byte));
}

// The band-relative row of a page row, or -1 outside the band.
int32_t relative(const BandRaster* r, int32_t y) {
  const int32_t row = y - r->geometry->first_row;
  return row < 0 || row >= band_rows(r) || y > r->geometry->last_row ? -1 : row;
}

// The pixels x1..x2 of a band row: whole bytes at once, the partial ones pixel by pixel.
void span(BandRaster* r, int32_t x1, int32_t x2, int32_t row, bool dashed) {
  x1 = std::max(x1, 0);
  x2 = std::min(x2, r->geometry->last_column);
  if (x1 > x2 || row < 0 || row >= band_rows(r)) return;
  const DrawingState* s = r->state;
  if (dashed) {
    Dash dash(r->state);
    for (int32_t x = x1; x <= x2; ++x) put(r, x, row, dash.next() ? s->pen : 0);
    return;
  }
  const int32_t per_byte = s->last_pixel + 1;
  int32_t x = x1;
  // The pixels before the first whole byte, then those after the last, a byte at a time.
  if (x % per_byte != 0) {
    const int32_t end = std::min(x2, x - x % per_byte + per_byte - 1);
    put_byte(r, row, x >> s->byte_shift, byte_mask(s, x, end), s->pen);
    x = end + 1;
  }
  const int32_t whole_end = x2 + 1 - (x2 + 1) % per_byte;  // first pixel after the whole bytes
  if (whole_end > x) {
    uint8_t* at = ready_row(r, row) + (x >> s->byte_shift);
    std::memset(at, s->pen, static_cast<size_t>((whole_end - x) >> s->byte_shift));
    x = whole_end;
  }
  if (x <= x2) put_byte(r, row, x >> s->byte_shift, byte_mask(s, x, x2), s->pen);
}

bool dashed_lines(const BandRaster* r) { return r->state->line_type != 0 && r->state->byte_shift == 3; }

}  // namespace

void set_pixel_layout(BandRaster* record, int32_t bits_per_pixel) {
  DrawingState* s = record->state;
  RowBuffers* rows = record->rows;
  record->bits_per_pixel = static_cast<int16_t>(bits_per_pixel);
  struct Layout {
    uint8_t pixels_per_byte, alignment, first_mask, byte_shift, index_shift, pixel_step;
  };
  constexpr Layout four{2, 4, 0xF0, 1, 2, 4}, eight{1, 1, 0xFF, 0, 0, 0}, one{8, 1, 0x80, 3, 0, 1};
  const Layout& l = bits_per_pixel == 4 ? four : bits_per_pixel == 8 ? eight : one;
  rows->pixels_per_byte = l.pixels_per_byte;
  rows->row_alignment = l.alignment;
  rows->first_pixel_mask = l.first_mask;
  rows->rows_per_unit = 1;
  s->byte_shift = l.byte_shift;
  s->index_shift = l.index_shift;
  s->pixel_step = l.pixel_step;
  s->last_pixel = static_cast<uint8_t>(l.pixels_per_byte - 1);
  s->pen = 255;
}

void copy_rows(BandRaster* r, int32_t x_byte, int32_t first_row, int32_t count, int32_t bytes,
               const uint8_t* data) {
  const int32_t row_bytes = r->rows->row_bytes;
  if (x_byte < 0 || x_byte >= row_bytes || bytes <= 0) return;
  const int32_t n = std::min(bytes, row_bytes - x_byte);
  for (int32_t i = 0; i < count; ++i) {
    const int32_t row = relative(r, first_row + i);
    if (row < 0) continue;
    if (int64_t{row} * row_bytes + x_byte + n > r->buffer_length) continue;
    std::memcpy(ready_row(r, row) + x_byte, data + int64_t{i} * bytes, static_cast<size_t>(n));
  }
}

void set_dash_continue(BandRaster* r, bool on) {
  DrawingState* s = r->state;
  s->dash_continue = on ? 1 : 0;
  if (!on) return;
  s->dash_bit = 0x80;
  s->dash_left = s->dash_unit;
}

void set_pen(BandRaster* record, uint8_t index) {
  DrawingState* s = record->state;
  if (s->byte_shift == 3) s->pen = index ? 0xFF : 0;
  else if (s->byte_shift == 1) s->pen = static_cast<uint8_t>((index & 0x0F) * 0x11);
  else s->pen = index;
}

host::Status yugprin(BandRaster* record) {
  BandGeometry* g = record->geometry;
  RowBuffers* rows = record->rows;
  // 1.
  g->first_row = 0;
  g->last_column = record->raster_width - 1;
  rows->row_bytes = (record->raster_width + rows->pixels_per_byte - 1) / rows->pixels_per_byte;
  rows->row_bytes = (rows->row_bytes + rows->row_alignment - 1) / rows->row_alignment * rows->row_alignment;
  rows->bytes_per_unit = rows->row_bytes * rows->rows_per_unit;
  record->state->dash_unit = std::max(record->resolution / 100, 1);
  // 2.
  if (rows->bytes_per_unit <= 0 || record->buffer_length < rows->bytes_per_unit) return band_buffer_too_small;
  // 3.
  g->units_per_band = record->buffer_length / rows->bytes_per_unit;
  g->rows_per_band = g->units_per_band * rows->rows_per_unit;
  g->last_row = g->rows_per_band - 1;
  g->bytes_per_band = rows->row_bytes * g->rows_per_band;
  // 4.
  g->band_count = record->page_height / g->rows_per_band;
  g->last_band_rows = record->page_height % g->rows_per_band;
  g->last_band_short = 0;
  if (g->last_band_rows) {
    ++g->band_count;
    g->last_band_short = 1;
    g->last_band_units = (g->last_band_rows + rows->rows_per_unit - 1) / rows->rows_per_unit;
    g->last_band_units_kept = g->last_band_units;
  }
  // 5.
  g->current_band = 1;
  yugprop(record);
  return 0;
}

int32_t ready_rows_for(int32_t buffer_length, int32_t raster_width) {
  // No layout has a row shorter than a bit a pixel's.
  const int32_t shortest = std::max((raster_width + 7) / 8, 1);
  return std::max(buffer_length, 0) / shortest + 1;
}

void fill_buffer(BandRaster* record, uint8_t value) {
  if (record->row_ready && value == 0) {
    std::memset(record->row_ready, 0, static_cast<size_t>(record->ready_rows));
    return;
  }
  std::memset(record->bitmap, value, static_cast<size_t>(record->buffer_length));
  if (record->row_ready) std::memset(record->row_ready, 1, static_cast<size_t>(record->ready_rows));
}

const uint8_t* drawn_row(const BandRaster* record, int32_t row) {
  if (record->row_ready && row < record->ready_rows && !record->row_ready[row]) return nullptr;
  return record->bitmap + int64_t{row} * record->rows->row_bytes;
}

void yugprop(BandRaster* record) {
  BandGeometry* g = record->geometry;
  fill_buffer(record, 0);
  if (g->current_band == 1) {
    g->first_row = 0;
    g->last_row = g->rows_per_band - 1;
    record->state->first_relative_row = 0;
    record->state->last_relative_row = g->rows_per_band - 1;
    return;
  }
  if (g->current_band > g->band_count) return;
  g->first_row = g->last_row + 1;
  g->last_row += g->current_band == g->band_count && g->last_band_short ? g->last_band_rows : g->rows_per_band;
}

void yugpddt(BandRaster* record, int32_t x, int32_t y) {
  const int32_t row = relative(record, y);
  if (row >= 0) put(record, x, row, record->state->pen);
}

void yugpdhl(BandRaster* record, int32_t x1, int32_t x2, int32_t y) {
  const int32_t row = relative(record, y);
  if (row < 0 || x2 < 0) return;
  span(record, x1, x2, row, dashed_lines(record));
}

void yugpdrf(BandRaster* record, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  const BandGeometry* g = record->geometry;
  const DrawingState* s = record->state;
  // Each row of the band the rectangle covers gets the span of x1..x2: its partial first and
  // last bytes and its whole bytes between are worked out once.
  const int32_t first = std::max(y1, g->first_row) - g->first_row;
  const int32_t last = std::min({y2, g->last_row, g->first_row + band_rows(record) - 1}) - g->first_row;
  x1 = std::max(x1, 0);
  x2 = std::min(x2, g->last_column);
  if (x1 > x2 || first < 0 || first > last) return;
  // A fill in the pen 0 (a rectangle clearing what the raster holds under it) leaves a row
  // not drawn into since the last clear as it is: blank.
  const bool clearing = s->pen == 0;
  if (clearing && record->row_ready && last < record->ready_rows &&
      !std::memchr(record->row_ready + first, 1, static_cast<size_t>(last - first + 1)))
    return;
  const int32_t per_byte = s->last_pixel + 1;
  int32_t x = x1;
  int32_t lead_byte = -1, tail_byte = -1;
  uint8_t lead_mask = 0, tail_mask = 0;
  if (x % per_byte != 0) {
    const int32_t end = std::min(x2, x - x % per_byte + per_byte - 1);
    lead_byte = x >> s->byte_shift;
    lead_mask = byte_mask(s, x, end);
    x = end + 1;
  }
  const int32_t whole_end = x2 + 1 - (x2 + 1) % per_byte;
  const int32_t whole_byte = x >> s->byte_shift;
  const int32_t whole_bytes = whole_end > x ? (whole_end - x) >> s->byte_shift : 0;
  if (whole_end > x) x = whole_end;
  if (x <= x2) {
    tail_byte = x >> s->byte_shift;
    tail_mask = byte_mask(s, x, x2);
  }
  for (int32_t row = first; row <= last; ++row) {
    if (clearing && !drawn_row(record, row)) continue;
    if (lead_byte >= 0) put_byte(record, row, lead_byte, lead_mask, s->pen);
    if (whole_bytes > 0) std::memset(ready_row(record, row) + whole_byte, s->pen, static_cast<size_t>(whole_bytes));
    if (tail_byte >= 0) put_byte(record, row, tail_byte, tail_mask, s->pen);
  }
}

void yugpdvl(BandRaster* record, int32_t y1, int32_t y2, int32_t x) {
  if (x > record->geometry->last_column || x < 0) return;
  const bool dashed = record->state->line_type != 0;
  Dash dash(record->state);
  for (int32_t y = y1; y <= y2; ++y) {
    // The pattern runs from the line's first end, whatever band is open.
    const bool on = !dashed || dash.next();
    const int32_t row = relative(record, y);
    if (row >= 0 && on) put(record, x, row, record->state->pen);
  }
}

namespace {

// Bresenham from (x1, y1) to (x2, y2), major along x when x_major.
void line(BandRaster* r, int32_t x1, int32_t y1, int32_t x2, int32_t y2, bool x_major) {
  const bool dashed = dashed_lines(r);
  Dash dash(r->state);
  const int32_t major = x_major ? x2 - x1 : y2 - y1;
  const int32_t minor = x_major ? std::abs(y2 - y1) : std::abs(x2 - x1);
  const int32_t direction = x_major ? (y1 < y2 ? 1 : -1) : (x1 < x2 ? 1 : -1);
  int32_t error = major / 2;
  int32_t x = x1, y = y1;
  for (int32_t i = 0; i <= major; ++i) {
    const bool on = !dashed || dash.next();
    const int32_t row = relative(r, y);
    if (on && row >= 0) put(r, x, row, r->state->pen);
    if (x_major) ++x; else ++y;
    error += minor;
    if (error >= major && major > 0) {
      if (x_major) y += direction; else x += direction;
      error -= major;
    }
  }
}

}  // namespace

void yugpdxl(BandRaster* record, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  line(record, x1, y1, x2, y2, true);
}

void yugpdyl(BandRaster* record, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  line(record, x1, y1, x2, y2, false);
}

void yugpcir(BandRaster* record, int32_t cx, int32_t cy, int32_t r) {
  auto plot = [&](int32_t x, int32_t y) {
    yugpddt(record, cx + x, cy + y);
    yugpddt(record, cx + y, cy - x);
    yugpddt(record, cx - x, cy - y);
    yugpddt(record, cx - y, cy + x);
    if (x != y) {
      yugpddt(record, cx + y, cy + x);
      yugpddt(record, cx + x, cy - y);
      yugpddt(record, cx - y, cy - x);
      yugpddt(record, cx - x, cy + y);
    }
  };
  int32_t x = 0, y = r, d = 1 - r, east = 3, south_east = 5 - 2 * r;
  plot(x, y);
  while (y > x) {
    if (d < 0) {
      d += east;
      east += 2;
      south_east += 2;
    } else {
      d += south_east;
      east += 2;
      south_east += 4;
      --y;
    }
    ++x;
    plot(x, y);
  }
}

namespace {

int32_t compcode(int32_t x, int32_t y, int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax) {
  int32_t code = 0;
  if (y > ymax) code |= 4;
  else if (y < ymin) code |= 8;
  if (x > xmax) code |= 2;
  else if (x < xmin) code |= 1;
  return code;
}

}  // namespace

bool yugpclp(int32_t* x1, int32_t* y1, int32_t* x2, int32_t* y2, int32_t xmin, int32_t xmax, int32_t ymin,
             int32_t ymax) {
  int32_t c1 = compcode(*x1, *y1, xmin, xmax, ymin, ymax);
  int32_t c2 = compcode(*x2, *y2, xmin, xmax, ymin, ymax);
  for (;;) {
    if (!(c1 | c2)) return true;
    if (c1 & c2) return false;
    const bool first = c1 != 0;
    const int32_t code = first ? c1 : c2;
    const int64_t dx = int64_t{*x2} - *x1, dy = int64_t{*y2} - *y1;
    int64_t x, y;
    if (code & (8 | 4)) {
      y = (code & 8) ? ymin : ymax;
      x = *x1 + dx * (y - *y1) / dy;
    } else {
      x = (code & 2) ? xmax : xmin;
      y = *y1 + dy * (x - *x1) / dx;
    }
    if (first) {
      *x1 = static_cast<int32_t>(x);
      *y1 = static_cast<int32_t>(y);
      c1 = compcode(*x1, *y1, xmin, xmax, ymin, ymax);
    } else {
      *x2 = static_cast<int32_t>(x);
      *y2 = static_cast<int32_t>(y);
      c2 = compcode(*x2, *y2, xmin, xmax, ymin, ymax);
    }
  }
}

}  // namespace pcl

// The polygon filler.
#include <vector>

#include "drivers/pcl/pcldraw.h"

namespace pcl {
namespace {

struct Edge {
  int32_t upper;  // the larger y
  int32_t lower;
  double x;       // at the upper end
  double step;    // x per row, from the start point towards the end point
};

}  // namespace

int32_t yugpdpf(BandRaster* record, int32_t count, const int16_t* points) {
  if (count < 2 || !points) return 0;
  // 1, 2. The edges, ordered by upper y, largest first.
  std::vector<Edge> edges;
  edges.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    const int32_t j = (i + 1) % count;
    const int32_t x1 = points[2 * i], y1 = points[2 * i + 1], x2 = points[2 * j], y2 = points[2 * j + 1];
    if (y1 == y2) continue;
    Edge e;
    e.step = static_cast<double>(x2 - x1) / (y2 - y1);
    if (y1 > y2) {
      e = {y1, y2, static_cast<double>(x1), e.step};
    } else {
      e = {y2, y1, static_cast<double>(x2), e.step};
    }
    const auto at = std::find_if(edges.begin(), edges.end(), [&](const Edge& o) { return o.upper < e.upper; });
    edges.insert(at, e);
  }
  // 3-5.
  if (edges.size() < 2) return 0;
  size_t next = 0;             // the first edge not yet active
  std::vector<Edge> active;    // ordered by x
  for (int32_t y = edges.front().upper; next < edges.size() || !active.empty(); --y) {
    for (; next < edges.size() && edges[next].upper >= y; ++next) {
      Edge e = edges[next];
      e.x += (y + 1 - e.upper) * e.step;
      e.step = -e.step;
      active.push_back(e);
    }
    std::vector<Edge> kept;
    for (Edge& e : active) {
      if (e.lower >= y) continue;
      e.x += e.step;
      kept.push_back(e);
    }
    std::stable_sort(kept.begin(), kept.end(), [](const Edge& a, const Edge& b) { return a.x < b.x; });
    active.swap(kept);
    for (size_t i = 0; i + 1 < active.size(); i += 2) {
      const auto x1 = static_cast<int32_t>(active[i].x + 0.5), x2 = static_cast<int32_t>(active[i + 1].x + 0.5);
      pcl::yugline(record->easel_handle, x1, y, x2, y);
    }
    if (next >= edges.size() && active.empty()) break;
  }
  return 0;
}

}  // namespace pcl
