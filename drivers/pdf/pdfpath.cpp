// The PDF content-stream writers: paths, rectangles, pattern fills, arcs, pies, point lists
// and colours as page-description operators in the content buffer. Consecutive segments
// form one path that is stroked once.
#include <algorithm>
#include <cstring>

#include "drivers/common/yugpgda.h"
#include "drivers/pdf/pdfclr.h"
#include "drivers/pdf/pdfwrite.h"
#include "host/services.h"

namespace pdf {
namespace {

// These two bits are the only flags that reach genarcpoints: pdf_arc masks off the rest and
// pdf_pie sets both.
constexpr int32_t centre_first = 0x10;
constexpr int32_t centre_last = 0x20;

// The fill patterns, 16 rows of two bytes as stored: xu25_bits, xu50_bits, xu75_bits.
constexpr int pattern_bytes = 32;
constexpr uint8_t pattern_rows[3][2] = {{0xAA, 0x00}, {0xAA, 0x55}, {0x55, 0xFF}};

// x and page base - y in points.
void point(DocumentBlock* d, int32_t x, int32_t y) {
  // PDF counts y upwards from the bottom, so y is taken from the page base: with a base of 3000, y
  // 100 is written from 2900.
  yupxpdf(d, x);
  yupxpdf(d, d->page_base - y);
}

// Writes one m and n - 1 l operators from x, y pairs but no painting operator, so the caller must
// end the path. The first pair is read unchecked, so n must be at least 1.
void subpath(DocumentBlock* d, const int16_t* p, int32_t n) {
  point(d, p[0], p[1]);
  put_literal(d, "m ");
  for (int32_t i = 1; i < n; ++i) {
    point(d, p[2 * i], p[2 * i + 1]);
    put_literal(d, "l ");
  }
}

// A stroke one dot length long to the right of the point.
void dot_stroke(DocumentBlock* d, int32_t x, int32_t y) {
  point(d, x, y);
  put_literal(d, "m ");
  point(d, x + d->dot_length, y);
  put_literal(d, "l ");
  put_literal(d, "S n ");
}

// An elliptic arc's points as a polyline or a polygon; nothing when they cannot be made.
void arc_points(DocumentBlock* d, int32_t x, int32_t y, int32_t rx, int32_t ry, int32_t start, int32_t sweep,
                int32_t flags, bool polygon) {
  // The pending path is stroked even if no arc points can be made, so earlier segments never wait
  // on the arc.
  end_pending_path(d);
  GeometricAggregate points{};
  if (!host::failed(genarcpoints(&points, d->context, x, y, rx, ry, start, sweep, flags))) {
    if (polygon)
      pdf_plgn(d, points.elements, points.count, nullptr);
    else
      pdf_plln(d, points.elements, points.count, nullptr);
  }
  // Freed after success and failure alike, whenever the pointer was set.
  if (points.elements) vmfree_handler(d->context->pool, points.elements, 0, 4);
  d->path_pending = 0;
  d->point_set = 0;
}

}  // namespace

// Clearing the flag with the S means a second call writes nothing. Writers call this before
// starting a path of their own, which would otherwise join the pending one.
void end_pending_path(DocumentBlock* d) {
  if (!d->path_pending) return;
  put_literal(d, "S ");
  d->path_pending = 0;
}

// Only notes that a point is set. The path is not pending yet, so a move with no draw after it
// gets no S.
void pdf_move(DocumentBlock* d, int32_t x, int32_t y) {
  end_pending_path(d);
  point(d, x, y);
  put_literal(d, "m ");
  d->current_x = x;
  d->current_y = y;
  d->path_pending = 0;
  d->point_set = 1;
}

// Extends the pending path by a segment and leaves the stroke to a later end_pending_path. Moving
// to (10,10), then drawing to (20,10) and (20,30), gives two l operators and a single S.
void pdf_draw(DocumentBlock* d, int32_t x, int32_t y) {
  if (x != d->current_x || y != d->current_y) {
    if (!d->path_pending) {
      // After a stroke there is no current point in the content stream, so the path restarts from
      // the remembered position. Right after pdf_move this m merely replaces the one already
      // written.
      point(d, d->current_x, d->current_y);
      put_literal(d, "m ");
    }
    point(d, x, y);
    put_literal(d, "l ");
  } else if (d->point_set && !d->path_pending) {
    // A line to the point just moved to is a dot's length long.
    point(d, x + d->dot_length, y);
    put_literal(d, "l ");
    // The position follows the line really drawn: with a dot length of 3, a draw at (50,50) ends
    // at (53,50), and the next segment starts there.
    x += d->dot_length;
  }
  d->current_x = x;
  d->current_y = y;
  d->path_pending = 1;
  d->point_set = 0;
}

void pdf_line(DocumentBlock* d, const int16_t* line) {
  pdf_move(d, line[0], line[1]);
  pdf_draw(d, line[2], line[3]);
  put_literal(d, "S ");
  // The S is already written, so the flag pdf_draw set must go, or the next writer would add
  // another.
  d->path_pending = 0;
}

void pdf_dot(DocumentBlock* d, int32_t x, int32_t y) {
  end_pending_path(d);
  dot_stroke(d, x, y);
  d->path_pending = 0;
  d->point_set = 0;
}

void pdf_dots(DocumentBlock* d, const int16_t* p, int32_t count) {
  end_pending_path(d);
  if (count <= 0) return;
  point(d, p[0], p[1]);
  put_literal(d, "m ");
  for (int32_t i = 0; i < count; ++i) dot_stroke(d, p[2 * i], p[2 * i + 1]);
  d->path_pending = 0;
}

void pdf_lines(DocumentBlock* d, const int16_t* s, int32_t count) {
  for (int32_t i = 0; i < count; ++i, s += 4) pdf_line(d, s);
}

void pdf_boxes(DocumentBlock* d, const int16_t* b, int32_t count, int32_t style) {
  for (int32_t i = 0; i < count; ++i, b += 4) pdf_rect(d, b[0], b[1], b[2], b[3], style);
}

// Six values an arc: x, y, the two radii, start and sweep.
void pdf_arcs(DocumentBlock* d, const int16_t* a, int32_t count, int32_t flags) {
  for (int32_t i = 0; i < count; ++i, a += 6) pdf_arc(d, a[0], a[1], a[2], a[3], a[4], a[5], flags);
}

void pdf_pies(DocumentBlock* d, const int16_t* p, int32_t count) {
  for (int32_t i = 0; i < count; ++i, p += 6) pdf_pie(d, p[0], p[1], p[2], p[3], p[4], p[5]);
}

// Styles above 1 are pattern fills; 0 is an outline, and what remains is filled and stroked. A
// failing status can come only from dofill.
host::Status pdf_rect(DocumentBlock* d, int32_t x, int32_t y, int32_t width, int32_t height, int32_t style) {
  // A pending path is stroked; its flag stays set.
  if (d->path_pending) put_literal(d, "S ");
  if (style > 1) return dofill(d, x, y, width, height, style);
  constexpr std::string_view outline = "re s ", filled = "re B* ";
  const std::string_view op = style == 0 ? outline : filled;
  // Made whole at the buffer's end where its numbers and operator go as they are.
  if (!literal_transcoder(d) && numbers_as_is(d)) {
    // Nothing counts until content_length moves, so when a coordinate cannot be made the bytes
    // written here are simply overwritten by the slower path below.
    char* const start = content_end(d, 4 * kept_number_room + 8);
    if (!start) return 0;
    char* p = start;
    // The re operator starts at the lower left corner, hence y + height: base 3000, y 100 and
    // height 50 give 2850.
    for (const int32_t v : {x, d->page_base - (y + height), width, height})
      if (!(p = coordinate_at(d, v, p))) break;
    if (p) {
      std::memcpy(p, op.data(), op.size());
      d->content_length += static_cast<int32_t>(p - start) + static_cast<int32_t>(op.size());
      return 0;
    }
  }
  point(d, x, y + height);
  yupxpdf(d, width);
  yupxpdf(d, height);
  put_literal(d, op);
  return 0;
}

// Paints the pattern as a one-bit image mask, written as an object of its own and placed by a
// matrix. It returns 0 also when nothing is drawn; only a failed compressor reset passes on its
// status.
host::Status dofill(DocumentBlock* d, int32_t x, int32_t y, int32_t w, int32_t h, int32_t style) {
  // A mask of no rows would have a singular matrix.
  if (h <= 0 || w < 0) return 0;
  // 1, 2.
  const int32_t pad = 8 - w % 8;
  // The pad is 1 to 8, so the division is exact: width 20 pads by 4 to 3 bytes, and width 16 pads
  // by 8, also to 3.
  const int32_t row_bytes = (w + pad) / 8;
  const uint8_t* rows = pattern_rows[style == 25 ? 0 : style == 50 ? 1 : 2];
  uint8_t pattern[pattern_bytes];
  // Bytes 0 and 1 take the pair's first value, 2 and 3 its second, and so on in turn.
  for (int i = 0; i < pattern_bytes; ++i) pattern[i] = rows[(i / 2) % 2];
  // 3, 4.
  host::PoolObject* pool = d->context->pool;
  const int64_t length = int64_t{row_bytes} * h;
  // The entry keeps its length in 32 bits, so a larger mask is not drawn.
  if (length > INT32_MAX) return 0;
  auto* data = static_cast<uint8_t*>(vmalcp_handler(pool, static_cast<size_t>(length), 6));
  if (!data) return 0;
  // Odd rows start two bytes back in the pattern, at byte 30, so the pair's two values change
  // places from row to row.
  for (int32_t r = 0; r < h; ++r) {
    uint8_t* row = data + int64_t{r} * row_bytes;
    for (int32_t i = 0; i < row_bytes; ++i)
      row[i] = r % 2 == 0 ? pattern[i % pattern_bytes] : pattern[(i + pattern_bytes - 2) % pattern_bytes];
  }
  ImageEntry* e = add_image(d);
  if (!e) {
    vmfree_handler(pool, data, 0, 4);
    return 0;
  }
  e->data = data;
  e->data_length = static_cast<int32_t>(length);
  e->width = w + pad;
  e->height = h;
  e->bits = 1;
  e->mask = 1;
  e->page = d->page_number;
  e->mask_geometry[0] = x;
  e->mask_geometry[1] = y;
  e->mask_geometry[2] = w;
  e->mask_geometry[3] = h;
  // 5. Compressed when the document compresses; uncompressed when there is no room.
  uint8_t* compressed = nullptr;
  if (d->compression_method == 3) {
    int32_t n = 0;
    bool reset_failed = false;
    const host::Status s = compress(d, data, e->data_length, &compressed, &n, &reset_failed, true);
    if (reset_failed) {
      vmfree_handler(pool, data, 0, 4);
      // The entry is cleared so that it keeps no pointer to the freed rows; image_count has not
      // moved yet.
      std::memset(e, 0, sizeof *e);
      return s;
    }
    // Both buffers stay owned here and are freed at the end; without a compressed one the entry
    // keeps the plain rows and gets no filter.
    if (compressed) {
      e->data = compressed;
      e->data_length = n;
      set_counted(e->filter, "/Filter /FlateDecode ");
    }
  }
  // 6, 7, 8.
  e->object_number = d->next_object++;
  // Needs the object number set just above, and must come before the buffers are freed.
  write_image_object(d, e);
  // 9.
  put_literal(d, "q ");
  // The matrix scales the image to its padded width, the same count as its samples, so each bit
  // covers one dot. The q and Q keep the matrix from what follows.
  yupxpdf(d, w + pad);
  put_literal(d, "0 0 ");
  yupxpdf(d, h);
  point(d, x, y + h);
  put_literal(d, "cm ");
  put_literal(d, counted_text(e->name));
  put_literal(d, " Do ");
  put_literal(d, "Q");
  put_literal(d, " ");
  // 10.
  ++d->image_count;
  // The entry outlives both buffers, so its pointer is dropped before they are freed.
  e->data = nullptr;
  if (compressed) vmfree_handler(pool, compressed, 0, 4);
  vmfree_handler(pool, data, 0, 4);
  return 0;
}

void pdf_arc(DocumentBlock* d, int32_t x, int32_t y, int32_t rx, int32_t ry, int32_t start, int32_t sweep,
             int32_t flags) {
  arc_points(d, x, y, rx, ry, start, sweep, flags & (centre_first | centre_last), false);
}

void pdf_pie(DocumentBlock* d, int32_t x, int32_t y, int32_t rx, int32_t ry, int32_t start, int32_t sweep) {
  arc_points(d, x, y, rx, ry, start, sweep, centre_first | centre_last, true);
}

// Each run is stroked by itself, unlike pdf_plgn.
void pdf_plln(DocumentBlock* d, const int16_t* points, int32_t count, const AggregateRun* runs) {
  end_pending_path(d);
  yugpsubpaths(points, count, runs, [d](const int16_t* p, int32_t n) {
    subpath(d, p, n);
    put_literal(d, "S ");
  });
  d->path_pending = 0;
}

void pdf_plgn(DocumentBlock* d, const int16_t* points, int32_t count, const AggregateRun* runs) {
  end_pending_path(d);
  if (count <= 0) return;
  // All runs gather in one path before the single B*, whose even-odd rule leaves a hole where one
  // run lies inside another.
  yugpsubpaths(points, count, runs, [d](const int16_t* p, int32_t n) { subpath(d, p, n); });
  put_literal(d, "B* ");
  d->path_pending = 0;
}

int32_t pdf_text(DocumentBlock* d, int32_t, int32_t, const char* bytes, int32_t length) {
  put(d, bytes, length);
  return 0;
}

// Writes nothing when the colour is already current. An unknown colour returns 0 and leaves the
// current one in place.
int32_t pdf_color(DocumentBlock* d, int32_t colour) {
  if (colour == d->current_colour) return colour;
  const auto* record = static_cast<const ColourRecord*>(yugprsget(d->colours, colour));
  if (!record) return 0;
  // The clamps keep a bad length from moving content_length backwards or past the room asked for
  // below.
  const int32_t fill = std::clamp<int32_t>(record->fill_code_length, 0, sizeof record->fill_code);
  const int32_t stroke = std::clamp<int32_t>(record->stroke_code_length, 0, sizeof record->stroke_code);
  // Each code's whole field is copied, the stroke code's over the fill code's blanks; the
  // length moves past the two codes only.
  if (char* p = content_end(d, sizeof record->fill_code + sizeof record->stroke_code)) {
    std::memcpy(p, record->fill_code, sizeof record->fill_code);
    std::memcpy(p + fill, record->stroke_code, sizeof record->stroke_code);
    // With codes of 12 and 14 bytes the length grows by 26; the blanks copied after them are
    // overwritten by the next write.
    d->content_length += fill + stroke;
  }
  d->current_colour = colour;
  return colour;
}

}  // namespace pdf
