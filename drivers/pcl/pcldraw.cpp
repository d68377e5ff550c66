// The PCL driver's page control and drawing entries. Coordinates arrive in page dots and
// lose the drawing origin first; the clip rectangles are in the same origin-relative dots.
// PCL positions and sizes are written in the job's unit of measure (pcl_units); the bitmap
// stays in dots.
#include "drivers/pcl/pcldraw.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "common/wzstr.h"
#include "drivers/pcl/pcljournal.h"
#include "drivers/pcl/pclout.h"
#include "host/services.h"

namespace pcl {
namespace {

host::Easel* easel_of(void* handle) { return handle ? static_cast<host::EaselHandle*>(handle)->easel : nullptr; }

// The device record of an easel that writes (its channel is open), or null.
PclDevice* writing(void* handle) {
  PrinterBlock* block = printer_block_of(handle);
  return block && block->device.output && block->device.raster ? &block->device : nullptr;
}

bool band_one(const PclDevice* d) { return d->raster->geometry->current_band == 1; }

// Calls draw once for each clip rectangle (x0, y0, x1, y1), or once with the page when none
// is set.
template <typename Draw>
void each_clip(const PclDevice* d, Draw draw) {
  if (!d->clip_rectangles || d->clip_count <= 0) {
    draw(0, 0, d->raster_width - 1, d->raster_height - 1);
    return;
  }
  for (int32_t i = 0; i < d->clip_count; ++i) {
    const int16_t* c = d->clip_rectangles + 4 * i;
    draw(c[0], c[1], c[2], c[3]);
  }
}

// A line in origin-relative dots through the writer its slope asks for.
void draw_line(BandRaster* r, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  if (x1 == x2) {
    yugpdvl(r, std::min(y1, y2), std::max(y1, y2), x1);
  } else if (y1 == y2) {
    yugpdhl(r, std::min(x1, x2), std::max(x1, x2), y1);
  } else if (std::abs(x2 - x1) > std::abs(y2 - y1)) {
    if (x1 > x2) std::swap(x1, x2), std::swap(y1, y2);
    yugpdxl(r, x1, y1, x2, y2);
  } else {
    if (y1 > y2) std::swap(x1, x2), std::swap(y1, y2);
    yugpdyl(r, x1, y1, x2, y2);
  }
}

void clipped_line(PclDevice* d, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  each_clip(d, [&](int32_t cx0, int32_t cy0, int32_t cx1, int32_t cy1) {
    int32_t a = x1, b = y1, c = x2, e = y2;
    if (yugpclp(&a, &b, &c, &e, cx0, cx1, cy0, cy1)) draw_line(d->raster, a, b, c, e);
  });
}

}  // namespace

PrinterBlock* printer_block_of(void* handle) {
  host::Easel* easel = easel_of(handle);
  auto* block = easel ? static_cast<PrinterBlock*>(easel->driver_block) : nullptr;
  return block && std::memcmp(block->eye_catcher, printer_block_tag, 8) == 0 ? block : nullptr;
}

host::Status yuggeom(void*, int32_t, int32_t, int32_t, int32_t) { return 0; }

host::Status yugorgn(void* handle, int32_t x, int32_t y) {
  if (host::Easel* easel = easel_of(handle)) {
    easel->status.origin_x = x;
    easel->status.origin_y = y;
  }
  if (PclDevice* d = writing(handle)) journal(d, journal_op::origin, {x, y});
  return 0;
}

host::Status yugmode(void* handle, int32_t mode) {
  if (host::Easel* easel = easel_of(handle)) easel->status.drawing_mode = mode;
  return 0;
}

host::Status yugstyl(void* handle, int32_t width, int32_t type, int32_t cap, int32_t join) {
  host::Easel* easel = easel_of(handle);
  if (!easel) return 0;
  easel->status.line_width = width;
  easel->status.dash_style = type;
  easel->status.line_cap = cap;
  easel->status.line_join = join;
  if (PclDevice* d = writing(handle)) {
    journal(d, journal_op::line_type, {type});
    d->raster->state->line_type = type;
  }
  return 0;
}

host::Status yugsclr(void* handle, int32_t colour) {
  host::Easel* easel = easel_of(handle);
  PclDevice* d = writing(handle);
  if (!easel || !d) return 0;
  if (const auto* record = static_cast<const ColourRecord*>(yugprsget(d->printer->document.colours, colour))) {
    if (colour != d->raster_colour) {
      d->raster_colour = colour;
      set_pen(d->raster, record->pen_index);
      if (easel->options.colour && band_one(d)) pcl_sclr(d, colour);
    }
  }
  easel->status.text_colour = colour;
  journal_pen(d);
  return 0;
}

host::Status set_clip(PclDevice* d, const int16_t* rectangles, int32_t count) {
  host::PoolObject* pool = d->easel->context->pool;
  if (d->clip_rectangles) vmfree_handler(pool, d->clip_rectangles, 0, 4);
  d->clip_rectangles = nullptr;
  d->clip_count = 0;
  if (!rectangles || count <= 0) return 0;
  const size_t bytes = sizeof(int16_t) * 4 * static_cast<size_t>(count);
  d->clip_rectangles = static_cast<int16_t*>(vmalcp_handler(pool, bytes, 6));
  if (!d->clip_rectangles) return host::status::no_memory;
  std::memcpy(d->clip_rectangles, rectangles, bytes);
  d->clip_count = count;
  return 0;
}

host::Status yugclip(void* handle, const int16_t* rectangles, int32_t count) {
  host::Easel* easel = easel_of(handle);
  PrinterBlock* block = printer_block_of(handle);
  if (!easel || !block) return 0;
  PclDevice* d = &block->device;
  host::Status status = 0;
  if (!rectangles || count <= 0) {
    status = set_clip(d, nullptr, 0);
  } else {
    std::vector<int16_t> kept(4 * static_cast<size_t>(count));
    const int32_t ox = easel->status.origin_x, oy = easel->status.origin_y;
    const int32_t right = easel->info.page_width - 1, bottom = easel->info.page_height - 1;
    for (int32_t i = 0; i < count; ++i) {
      const int16_t* in = rectangles + 4 * i;
      int16_t* out = kept.data() + 4 * i;
      out[0] = static_cast<int16_t>(std::max(in[0] - ox, 0));
      out[1] = static_cast<int16_t>(std::max(in[1] - oy, 0));
      out[2] = static_cast<int16_t>(std::min(in[2] - ox, right));
      out[3] = static_cast<int16_t>(std::min(in[3] - oy, bottom));
    }
    status = set_clip(d, kept.data(), count);
  }
  journal_clip(d);
  return status;
}

host::Status yugeras(void* handle, int32_t) {
  host::Easel* easel = easel_of(handle);
  PclDevice* d = writing(handle);
  if (!easel || !d) return 0;
  const auto* record =
      static_cast<const ColourRecord*>(yugprsget(d->printer->document.colours, easel->status.background_colour));
  if (!record) return 0;
  const uint8_t saved = d->raster->state->pen;
  set_pen(d->raster, record->pen_index);
  fill_buffer(d->raster, d->raster->state->pen);
  d->raster->state->pen = saved;
  if (!easel->options.colour) pcl_rect(d, 0, 0, easel->info.page_width, easel->info.page_height, 1, 0);
  return 0;
}

void send_bands(PclDevice* d) {
  BandGeometry* g = d->raster->geometry;
  const bool banded = g->band_count > 1;
  // 1. Band 1 was drawn live; each further band is drawn again from the journal.
  while (g->current_band <= g->band_count) {
    if (banded) close_journal(d);
    pcl_scan(d);
    ++g->current_band;
    if (banded && g->current_band <= g->band_count) {
      yugprop(d->raster);
      yugprje(d->raster->easel_handle);
    }
  }
  // 2.
  g->current_band = 1;
  yugprop(d->raster);
}

host::Status yugflsh(void* handle) {
  PclDevice* d = writing(handle);
  if (!d) return 0;
  // 1, 2.
  send_bands(d);
  // 3. The next page records afresh.
  if (d->raster->geometry->band_count > 1) open_journal(d, journal_mode::write);
  // 4, 5.
  if (host::failed(d->output->status)) return 0;
  yugpwrt(d->output);
  yugppack(d->output, "\x1B&a0G", 5, nullptr);
  // 6.
  fill_buffer(d->raster, 0);
  return 0;
}

host::Status yugdot(void* handle, int32_t x, int32_t y) {
  host::Easel* easel = easel_of(handle);
  PclDevice* d = writing(handle);
  if (!easel || !d) return 0;
  journal(d, journal_op::dot, {x, y});
  d->page_blank = 0;
  x -= easel->status.origin_x;
  y -= easel->status.origin_y;
  d->current_x = x;
  d->current_y = y;
  BandRaster* r = d->raster;
  const bool block = d->resolution > 300;
  each_clip(d, [&](int32_t cx0, int32_t cy0, int32_t cx1, int32_t cy1) {
    if (x < cx0 || x > cx1 || y < cy0 || y > cy1) return;
    // Above 300 dpi a dot is 3 x 3 pixels; the writers keep it inside the page and band.
    const int32_t reach = block ? 1 : 0;
    for (int32_t dy = -reach; dy <= reach; ++dy)
      for (int32_t dx = -reach; dx <= reach; ++dx) yugpddt(r, x + dx, y + dy);
  });
  return 0;
}

host::Status yugmove(void* handle, int32_t x, int32_t y) {
  host::Easel* easel = easel_of(handle);
  PclDevice* d = writing(handle);
  if (!easel || !d) return 0;
  journal(d, journal_op::move, {x, y});
  d->current_x = x - easel->status.origin_x;
  d->current_y = y - easel->status.origin_y;
  return 0;
}

host::Status yugdraw(void* handle, int32_t x, int32_t y) {
  host::Easel* easel = easel_of(handle);
  PclDevice* d = writing(handle);
  if (!easel || !d) return 0;
  journal(d, journal_op::draw, {x, y});
  d->page_blank = 0;
  x -= easel->status.origin_x;
  y -= easel->status.origin_y;
  clipped_line(d, d->current_x, d->current_y, x, y);
  d->current_x = x;
  d->current_y = y;
  return 0;
}

host::Status yugline(void* handle, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  host::Easel* easel = easel_of(handle);
  PclDevice* d = writing(handle);
  if (!easel || !d) return 0;
  journal(d, journal_op::line, {x1, y1, x2, y2});
  d->page_blank = 0;
  const int32_t ox = easel->status.origin_x, oy = easel->status.origin_y;
  clipped_line(d, x1 - ox, y1 - oy, x2 - ox, y2 - oy);
  d->current_x = x2 - ox;
  d->current_y = y2 - oy;
  return 0;
}

host::Status yugpblt(void*, intptr_t, intptr_t, void* handle, intptr_t, intptr_t, intptr_t, intptr_t) {
  if (PrinterBlock* block = printer_block_of(handle)) block->device.page_blank = 0;
  return 2059;
}

host::Status yugbime(void* handle, host::ImageRecord* image) {
  image->driver_link = image;
  image->easel_handle = handle;
  image->easel_kind = 2;
  return 0;
}

void pcl_rect(PclDevice* d, int32_t x, int32_t y, int32_t width, int32_t height, int32_t pattern, int32_t value) {
  DrawingState* s = d->raster->state;
  const uint8_t pen = s->pen;
  s->pen = 0;
  yugpdrf(d->raster, x, y, x + width, y + height);
  s->pen = pen;
  if (!band_one(d)) return;
  OutputControlBlock* out = d->output;
  const WrittenPlace before = place_before(out);
  const int32_t w = pcl_units(d, width), h = pcl_units(d, height);
  // A fill leaves the cursor where it stands and the printer keeps the rectangle's size:
  // straight after a fill, a fill of the same corner or size leaves them out (a cell's top
  // rule and left rule start at one corner).
  const bool after_fill = straight_after(out, d->last_fill);
  // The move (where commands go as they stand) and the fill are made at once and packed
  // whole: the bytes the commands one by one would pack.
  char bytes[cursor_room + 64];
  int32_t n = 0;
  if (!after_fill || x != d->last_fill_x || y != d->last_fill_y) {
    if (pcl_plain_commands(out))
      n = pcl_cursor_bytes(d, x + d->left_offset, y + d->top_offset, bytes);
    else
      pcl_cmv(d, x + d->left_offset, y + d->top_offset, cursor::absolute);
  }
  // One ESC*c sequence: each value but the last ends in its parameter's lower-case letter.
  constexpr std::string_view prefix = "\x1B*c";
  prefix.copy(bytes + n, prefix.size());
  n += static_cast<int32_t>(prefix.size());
  auto parameter = [&](int32_t v, char letter) {
    n += wzcichr(v, bytes + n);
    bytes[n++] = letter;
  };
  if (!after_fill || w != d->last_fill_width) parameter(w, 'a');
  if (!after_fill || h != d->last_fill_height) parameter(h, 'b');
  if (value != 0) parameter(value, 'g');
  parameter(pattern, 'P');
  yugppack(out, bytes, n, nullptr);
  d->last_fill = written_after(out, before);
  d->last_fill_x = x;
  d->last_fill_y = y;
  d->last_fill_width = w;
  d->last_fill_height = h;
}

host::Status yugrect(void* handle, int32_t x, int32_t y, int32_t width, int32_t height, int32_t style) {
  host::Easel* easel = easel_of(handle);
  PclDevice* d = writing(handle);
  if (!easel || !d) return 0;
  // 1.
  journal(d, journal_op::rect, {x, y, width, height, style});
  d->page_blank = 0;
  // 2. Sizes stay in dots: the unit of measure is applied where PCL is written.
  x = std::max(x - easel->status.origin_x, 0);
  y = std::max(y - easel->status.origin_y, 0);
  const bool background = easel->status.text_colour == easel->status.background_colour;
  // 3. Without clip rectangles the page is the one rectangle; the clipped values carry on.
  each_clip(d, [&](int32_t cx0, int32_t cy0, int32_t cx1, int32_t cy1) {
    int32_t x2 = x + width, y2 = y + height;
    if (x > cx1 || y > cy1 || x2 < cx0 || y2 < cy0) return;
    if (x < cx0) width -= cx0 - x, x = cx0;
    if (y < cy0) height -= cy0 - y, y = cy0;
    width = std::min(width, cx1 - x);
    height = std::min(height, cy1 - y);
    x2 = x + width;
    y2 = y + height;
    // 4.
    const int32_t xs = std::max(x, 0), ys = std::max(y, 0);
    const int32_t xe = std::min(x2, easel->info.page_width), ye = std::min(y2, easel->info.page_height);
    // 5. Software fill.
    if (d->rectangle_fill == 1) {
      if (style != 0 && !background) {
        yugpdrf(d->raster, x, y, x2, y2);
      } else {
        const int32_t ox = easel->status.origin_x, oy = easel->status.origin_y;
        yugmove(handle, x + ox, y + oy);
        yugdraw(handle, x2 + ox, y + oy);
        yugdraw(handle, x2 + ox, y2 + oy);
        yugdraw(handle, x + ox, y2 + oy);
        yugdraw(handle, x + ox, y + oy);
      }
      return;
    }
    // 6. Hardware fill.
    if (style == 0) {
      // Top and left from one corner, right of the left's size: each after the one before
      // leaves out the cursor or the size (all four are solid, so their order shows nowhere).
      pcl_rect(d, x, y, width, 1, 0, 0);
      pcl_rect(d, x, y, 1, height, 0, 0);
      pcl_rect(d, x2, y, 1, height, 0, 0);
      pcl_rect(d, x, y2, width, 1, 0, 0);
    } else if (style == 25 || style == 50 || style == 75) {
      pcl_rect(d, x, y, width, height, 2, style);
    } else if (background) {
      yugpdrf(d->raster, xs, ys, xe, ye);
      pcl_rect(d, xs, ys, xe - xs, ye - ys, 1, 0);
    } else {
      pcl_rect(d, x, y, width, height, d->raster->state->pen == 0 ? 1 : 0, 0);
    }
  });
  return 0;
}

}  // namespace pcl
