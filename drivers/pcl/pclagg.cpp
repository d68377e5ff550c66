// Arcs, pies and aggregates. Points of aggregates and arcs are page dots, as the entries
// they are drawn through take them.
#include "drivers/pcl/pclagg.h"

#include <cmath>

#include "common/wzstr.h"
#include "drivers/common/yugpgda.h"
#include "drivers/pcl/pcldraw.h"
#include "drivers/pcl/pcljournal.h"

namespace pcl {
namespace {

// Breaks figures down into simpler drawing calls. yugdagg picks a routine by the aggregate's kind
// and style; arcs and pies are turned into point lists by genarcpoints and then drawn as polylines
// or filled polygons, except that full circles go straight to the raster. The public entries first
// ask writing for the device and draw nothing without one. Arcs and pies are journalled before
// they are drawn.
constexpr host::Status bad_aggregate = host::make_status(0x80004819);

host::Easel* easel_of(void* handle) { return handle ? static_cast<host::EaselHandle*>(handle)->easel : nullptr; }

// One dash pattern across all the segments of a figure; later bands get it from the journal.
void dash_across(PclDevice* d, bool on) {
  journal(d, journal_op::dash_continue, {on ? 1 : 0});
  set_dash_continue(d->raster, on);
}

// Subpath by subpath: a move to the first point and draws to the others.
void pcl_pln(void* handle, PclDevice* d, const int16_t* points, int32_t count, const AggregateRun* runs) {
  // Line type 0 needs no dash handling. For the others the pattern is switched to run on before
  // the first segment and switched back after the last, so it does not leak into the next figure.
  const bool dashed = d->raster->state->line_type != 0;
  if (dashed) dash_across(d, true);
  yugpsubpaths(points, count, runs, [&](const int16_t* p, int32_t n) {
    yugmove(handle, p[0], p[1]);
    // Points are x, y pairs: a subpath of three points makes one move and two draws.
    for (int32_t i = 1; i < n; ++i) yugdraw(handle, p[2 * i], p[2 * i + 1]);
  });
  if (dashed) dash_across(d, false);
}

void pcl_pgn(void* handle, PclDevice* d, const int16_t* points, int32_t count, const AggregateRun* runs) {
  pcl_pln(handle, d, points, count, runs);
  // The outline above respects the runs, but the fill gets all the points as a single list.
  yugpdpf(d->raster, count, points);
}

void pcl_lines(void* handle, PclDevice* d, const int16_t* e, int32_t count) {
  const bool dashed = d->raster->state->line_type != 0;
  if (dashed) dash_across(d, true);
  for (int32_t i = 0; i < count; ++i) {
    // Each segment is four values, from x, y to x, y, and starts with its own move, while the dash
    // state spans them all.
    yugmove(handle, e[4 * i], e[4 * i + 1]);
    yugdraw(handle, e[4 * i + 2], e[4 * i + 3]);
  }
  if (dashed) dash_across(d, false);
}

// An arc's points (flags as genarcpoints takes them) as a polyline or a filled polygon.
void arc_points(void* handle, PclDevice* d, int32_t x, int32_t y, int32_t rx, int32_t ry, int32_t a, int32_t b,
                int32_t flags, bool polygon) {
  host::Easel* easel = easel_of(handle);
  GeometricAggregate points{};
  // A failure here draws nothing and is not reported to the caller.
  if (host::failed(genarcpoints(&points, easel->context, x, y, rx, ry, a, b, flags))) return;
  if (polygon)
    pcl_pgn(handle, d, points.elements, points.count, nullptr);
  else
    pcl_pln(handle, d, points.elements, points.count, nullptr);
  // The points come from the context's pool and belong to this routine, so they go back once
  // drawn.
  vmfree_handler(easel->context->pool, points.elements, 0, 4);
}

PclDevice* writing(void* handle) {
  PrinterBlock* block = printer_block_of(handle);
  // Both an open output and a raster are required, so callers can use d->raster without testing
  // it.
  return block && block->device.output && block->device.raster ? &block->device : nullptr;
}

}  // namespace

host::Status yugarc(void* handle, int32_t x, int32_t y, int32_t rx, int32_t ry, int32_t a, int32_t b, int32_t flags) {
  PclDevice* d = writing(handle);
  host::Easel* easel = easel_of(handle);
  if (!d) return 0;
  journal(d, journal_op::arc, {x, y, rx, ry, a, b, flags});
  d->page_blank = 0;
  const bool band_one = d->raster->geometry->current_band == 1;
  const int32_t degrees = a / 64 - b / 64;
  // yugpcir takes a single radius, so figures with unequal radii go by way of the point list
  // instead.
  if (rx == ry && (degrees >= 360 || degrees <= -360)) {
    if ((flags & 0x30) && band_one) {
      auto point = [&](int32_t t) {
        // Angles are in 64ths of a degree, and y is subtracted because it grows down the page.
        // With centre 100, 100, radius 50 and t 5760 (90 degrees) the point is 100, 50; the 0.5
        // rounds before the cast cuts.
        const double radians = t / 64.0 * 3.14159265358979323846 / 180;
        return std::pair{static_cast<int32_t>(x + rx * std::cos(radians) + 0.5),
                         static_cast<int32_t>(y - rx * std::sin(radians) + 0.5)};
      };
      // Bit 0x10 draws the radius from the centre to the start point, bit 0x20 the one from the
      // end point back to the centre.
      if (flags & 0x10) {
        const auto [px, py] = point(a);
        yugmove(handle, x, y);
        yugdraw(handle, px, py);
      }
      if (flags & 0x20) {
        const auto [px, py] = point(a + b);
        yugmove(handle, px, py);
        yugdraw(handle, x, y);
      }
    }
    // This call goes to the raster directly, so the easel's origin is taken off here; yugmove and
    // yugdraw above get the coordinates unchanged.
    yugpcir(d->raster, x - easel->status.origin_x, y - easel->status.origin_y, rx);
    return 0;
  }
  // Only the two radius bits are passed on; other flag bits do not reach genarcpoints.
  if (band_one) arc_points(handle, d, x, y, rx, ry, a, b, flags & 0x30, false);
  return 0;
}

host::Status yugpie(void* handle, int32_t x, int32_t y, int32_t rx, int32_t ry, int32_t a, int32_t b) {
  PclDevice* d = writing(handle);
  if (!d) return 1;
  journal(d, journal_op::pie, {x, y, rx, ry, a, b});
  d->page_blank = 0;
  yugmove(handle, x, y);
  // 48 is 0x30, both radius bits, so the outline runs through the centre and the polygon encloses
  // the slice.
  arc_points(handle, d, x, y, rx, ry, a, b, 48, true);
  return 1;
}

host::Status yugdagg(void* handle, intptr_t, intptr_t, void* aggregate, intptr_t style) {
  PclDevice* d = writing(handle);
  if (!d) return 0;
  d->page_blank = 0;
  const GeometricAggregate* g = yugpaggregate(aggregate);
  if (!g) return bad_aggregate;
  const int16_t* e = g->elements;
  const int32_t n = g->count;
  switch (g->kind) {
    case aggregate_kind::points:
      // The comma form calls the void routine and returns 0. Style 1 draws lines, 4 single dots
      // and 5 a filled polygon.
      if (style == 1) return pcl_pln(handle, d, e, n, g->runs), 0;
      if (style == 4) {
        for (int32_t i = 0; i < n; ++i) yugdot(handle, e[2 * i], e[2 * i + 1]);
        return 0;
      }
      if (style == 5) return pcl_pgn(handle, d, e, n, g->runs), 0;
      return bad_aggregate;
    // Segments are drawn the same way whatever the style, which is not checked for them.
    case aggregate_kind::segments:
      pcl_lines(handle, d, e, n);
      return 0;
    case aggregate_kind::boxes: {
      int32_t box_style;
      // Two sets of style numbers lead to the same box styles: 25 and 125 both give 25, 1 and 100
      // give 0. An unknown style is refused before the first box is drawn.
      switch (style) {
        case 1: case 100: box_style = 0; break;
        case 5: case 101: box_style = 1; break;
        case 25: case 125: box_style = 25; break;
        case 50: case 150: box_style = 50; break;
        case 75: case 175: box_style = 75; break;
        default: return bad_aggregate;
      }
      for (int32_t i = 0; i < n; ++i) yugrect(handle, e[4 * i], e[4 * i + 1], e[4 * i + 2], e[4 * i + 3], box_style);
      return 0;
    }
    case aggregate_kind::arcs:
      // Styles 16, 32 and 48 are the radius bits 0x10, 0x20 and both, and are passed on as
      // yugarc's flags; style 1 means a bare arc and becomes 0.
      if (style == 1 || style == 16 || style == 32 || style == 48) {
        for (int32_t i = 0; i < n; ++i)
          yugarc(handle, e[6 * i], e[6 * i + 1], e[6 * i + 2], e[6 * i + 3], e[6 * i + 4], e[6 * i + 5],
                 style == 1 ? 0 : static_cast<int32_t>(style));
        return 0;
      }
      if (style == 5) {
        // Each arc takes six values: centre x and y, the two radii and the two angles. yugpie's
        // own result of 1 is ignored and the aggregate answers 0.
        for (int32_t i = 0; i < n; ++i)
          yugpie(handle, e[6 * i], e[6 * i + 1], e[6 * i + 2], e[6 * i + 3], e[6 * i + 4], e[6 * i + 5]);
        return 0;
      }
      return bad_aggregate;
    default:
      return bad_aggregate;
  }
}

}  // namespace pcl
