// The PostScript path and paint writers. Each group of numbers with its operator is
// preceded by a room check so that it normally stays on one output line.
#include "drivers/postscript/pslpath.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string_view>

#include "common/wzstr.h"
#include "drivers/common/yugpgda.h"
#include "drivers/postscript/pslclr.h"
#include "drivers/postscript/pslout.h"
#include "host/services.h"

namespace psl {
namespace {

constexpr int32_t centre_first = 16;
constexpr int32_t centre_last = 32;

// The fill patterns: 16 x 16 pixels, two bytes a row.
constexpr int pattern_bytes = 32;
constexpr uint8_t patterns[3][2] = {{0xAA, 0x00}, {0xAA, 0x55}, {0x55, 0xFF}};

void number(DocumentBlock* d, double value) { yupxpsl(d->output, d->points_per_dot, d->number_mode, value); }

// A drawing group (its numbers in points and its operator) made whole on the stack and
// copied at once. It is written so only where the writers one by one would give the same
// bytes: the numbers with decimals, nothing of it converted, and room in the record for all
// of it with the most any of their room checks asks to spare, so that none of them would end
// the record. Otherwise nothing is written and the caller writes the group piece by piece.
class Group {
 public:
  explicit Group(DocumentBlock* d) : d_(d), fits_(d->number_mode == 0) {}
  void number(int32_t dots) {
    if (dots == 0) return add("0 ");
    if (!fits_) return;
    KeptCoordinate& k = d_->coordinates[static_cast<uint32_t>(dots) % kept_coordinates];
    if (k.length > 0 && k.value == dots) {
      // The kept text goes as its whole 16 bytes where they fit; its length moves the end.
      if (room() < static_cast<int32_t>(sizeof k.text))
        return add({k.text, static_cast<size_t>(k.length)});
      std::memcpy(text_ + length_, k.text, sizeof k.text);
      length_ += k.length;
      return;
    }
    formatted(dots, k);
  }
  // Writes the group and op when it may; most_checked is the largest room check (in
  // characters) the writers one by one make.
  bool put(std::string_view op, int32_t most_checked) {
    add(op);
    OutputControlBlock* out = d_->output;
    return fits_ && yugpplain(out, literal_transcoder(out)) &&
           yugpput_whole(out, text_, length_, yugpbytes(out, most_checked) + 1);
  }

 private:
  // A number not kept (or kept for another value at its place): formatted, and kept. Out of
  // line, so that a kept number's path saves no registers.
  [[gnu::noinline]] void formatted(int32_t dots, KeptCoordinate& k) {
    const double s = dots * d_->points_per_dot + (dots > 0 ? 0.00005 : -0.00005);
    char text[sizeof text_];
    const int32_t n = yugpnumber(s, 4, text, static_cast<int32_t>(sizeof text) - 1);
    if (n < 0) {
      fits_ = false;
      return;
    }
    text[n] = ' ';
    const std::string_view piece(text, static_cast<size_t>(n) + 1);
    if (piece.size() <= sizeof k.text) {
      k.value = dots;
      k.length = n + 1;
      std::memcpy(k.text, text, piece.size());
    }
    add(piece);
  }
  int32_t room() const { return static_cast<int32_t>(sizeof text_) - length_; }
  void add(std::string_view piece) {
    if (!fits_ || static_cast<int32_t>(piece.size()) > room()) {
      fits_ = false;
      return;
    }
    std::memcpy(text_ + length_, piece.data(), piece.size());
    length_ += static_cast<int32_t>(piece.size());
  }

  DocumentBlock* d_;
  bool fits_;
  int32_t length_ = 0;
  char text_[128];
};

// x and PostScript y of a device point.
void point(DocumentBlock* d, int32_t x, int32_t y) {
  number(d, x);
  number(d, d->page_height - y);
}

// Writes an operator and answers where it stands (empty when a record ended within it).
WrittenPlace write_marked(OutputControlBlock* out, std::string_view op) {
  const WrittenPlace before = place_before(out);
  write(out, op);
  return written_after(out, before);
}

void close_open_path(DocumentBlock* d) {
  if (!d->open_path) return;
  make_room(d->output, 5);
  write(d->output, "NP ");
  d->open_path = 0;
}

// A segment one line width long to the right of the current point.
void line_width_segment(DocumentBlock* d) {
  number(d, d->line_width);
  write(d->output, "0 ");
  write(d->output, "RL ");
}

void move_to(DocumentBlock* d, int32_t x, int32_t y) {
  Group group(d);
  group.number(x);
  group.number(d->page_height - y);
  if (group.put("M ", 15)) return;
  make_room(d->output, 15);
  point(d, x, y);
  write(d->output, "M ");
}

// A dot: a segment one line width long from the point, stroked at once.
void stroked_dot(DocumentBlock* d, int32_t x, int32_t y) {
  move_to(d, x, y);
  make_room(d->output, 15);
  line_width_segment(d);
  make_room(d->output, 5);
  write(d->output, "NP ");
}

// An angle in degrees with two decimals.
void degrees(DocumentBlock* d, double value) { yugppdb(d->output, value, 0, 2); }

// A point of the arc at the angle (degrees), rounded to a whole dot.
void arc_point(int32_t x, int32_t y, int32_t rx, int32_t ry, double angle, int32_t* px, int32_t* py) {
  const double r = angle * std::numbers::pi / 180.0;
  *px = static_cast<int32_t>(x + rx * std::cos(r) + 0.5);
  *py = static_cast<int32_t>(y - ry * std::sin(r) + 0.5);
}

// x Y r a a+b: the numbers of a circular arc or pie after its move to the centre.
void arc_numbers(DocumentBlock* d, int32_t x, int32_t y, int32_t radius, double a, double b) {
  make_room(d->output, 24);
  point(d, x, y);
  make_room(d->output, 12);
  number(d, radius);
  make_room(d->output, 24);
  degrees(d, a);
  make_room(d->output, 1);
  write(d->output, " ");
  degrees(d, a + b);
}

void subpath(DocumentBlock* d, const int16_t* p, int32_t n) {
  move_to(d, p[0], p[1]);
  for (int32_t i = 1; i < n; ++i) {
    make_room(d->output, 15);
    number(d, p[2 * i] - p[2 * i - 2]);
    number(d, p[2 * i - 1] - p[2 * i + 1]);
    write(d->output, "RL ");
  }
}

// An elliptic arc's points (flags as genarcpoints takes them) as a polyline or polygon.
void arc_polygon(DocumentBlock* d, int32_t x, int32_t y, int32_t rx, int32_t ry, int32_t start,
                 int32_t sweep, int32_t flags, bool polygon) {
  GeometricAggregate points{};
  if (host::failed(genarcpoints(&points, d->context, x, y, rx, ry, start, sweep, flags))) return;
  if (polygon)
    psl_pgn(d, points.elements, points.count, nullptr);
  else
    psl_pln(d, points.elements, points.count, nullptr);
  vmfree_handler(d->context->pool, points.elements, 0, 4);
}

}  // namespace

void psl_move(DocumentBlock* d, int32_t x, int32_t y) {
  close_open_path(d);
  move_to(d, x, y);
  d->current_x = x;
  d->current_y = y;
  d->open_path = 0;
  d->moved = 1;
}

void psl_draw(DocumentBlock* d, int32_t x, int32_t y) {
  make_room(d->output, 15);
  if (x != d->current_x || y != d->current_y) {
    if (!d->open_path) move_to(d, d->current_x, d->current_y);
    number(d, x - d->current_x);
    number(d, d->current_y - y);
    write(d->output, "RL ");
    d->current_x = x;
    d->current_y = y;
  } else if (d->moved && !d->open_path) {
    // A zero-length line after a move becomes one line width long.
    line_width_segment(d);
    d->current_x = x + d->line_width;
    d->current_y = y;
  }
  d->open_path = 1;
  d->moved = 0;
}

void psl_line(DocumentBlock* d, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  psl_move(d, x1, y1);
  psl_draw(d, x2, y2);
  make_room(d->output, 5);
  write(d->output, "NP ");
  d->open_path = 0;
}

void psl_dot(DocumentBlock* d, int32_t x, int32_t y) {
  close_open_path(d);
  stroked_dot(d, x, y);
  d->open_path = 0;
  d->moved = 0;
}

void psl_lines(DocumentBlock* d, const int16_t* s, int32_t count) {
  for (int32_t i = 0; i < count; ++i, s += 4) psl_line(d, s[0], s[1], s[2], s[3]);
}

int32_t psl_dots(DocumentBlock* d, const int16_t* p, int32_t count) {
  if (count <= 0) return count;
  close_open_path(d);
  move_to(d, p[0], p[1]);
  for (int32_t i = 0; i < count; ++i) stroked_dot(d, p[2 * i], p[2 * i + 1]);
  d->open_path = 0;
  d->moved = 0;
  return count;
}

void psl_boxes(DocumentBlock* d, const int16_t* b, int32_t count, int32_t style) {
  for (int32_t i = 0; i < count; ++i, b += 4) psl_rect(d, b[0], b[1], b[2], b[3], style);
}

void psl_arcs(DocumentBlock* d, const int16_t* a, int32_t count, int32_t flags) {
  for (int32_t i = 0; i < count; ++i, a += 6) psl_arc(d, a[0], a[1], a[2], a[3], a[4], a[5], flags);
}

void psl_pies(DocumentBlock* d, const int16_t* p, int32_t count) {
  for (int32_t i = 0; i < count; ++i, p += 6) psl_pie(d, p[0], p[1], p[2], p[3], p[4], p[5]);
}

void psl_rect(DocumentBlock* d, int32_t x, int32_t y, int32_t width, int32_t height, int32_t style) {
  // An open path is stroked; its flag stays set.
  if (d->open_path) {
    make_room(d->output, 5);
    write(d->output, "NP ");
  }
  if (style > 1) {
    dofill(d, x, y, width, height, style);
    return;
  }
  if (d->language_level >= 2 && !d->open_path) {
    Group group(d);
    group.number(x);
    group.number(d->page_height - y - height);
    group.number(width);
    group.number(height);
    if (group.put(style == 0 ? "RT " : "RF ", 20)) return;
  }
  make_room(d->output, 20);
  number(d, x);
  number(d, d->page_height - y - height);
  make_room(d->output, 20);
  drawrect(d, height, width);
  const bool level1 = d->language_level == 1;
  write(d->output, style == 0 ? (level1 ? "NP " : "RT ") : (level1 ? "PF " : "RF "));
}

void drawrect(DocumentBlock* d, int32_t height, int32_t width) {
  OutputControlBlock* out = d->output;
  if (d->language_level >= 2) {
    number(d, width);
    number(d, height);
    return;
  }
  // The fifth segment runs one line width back along the fourth, over the first corner.
  write(out, "M ");
  make_room(out, 15);
  number(d, width);
  write(out, "0 ");
  write(out, "RL ");
  make_room(out, 15);
  write(out, "0 ");
  number(d, height);
  write(out, "RL ");
  make_room(out, 18);
  number(d, -width);
  write(out, "0 ");
  write(out, "RL ");
  make_room(out, 15);
  write(out, "0 ");
  number(d, -height);
  write(out, "RL ");
  make_room(out, 15);
  write(out, "0 ");
  number(d, height < 0 ? -d->line_width : d->line_width);
  write(out, "RL ");
}

void dofill(DocumentBlock* d, int32_t x, int32_t y, int32_t width, int32_t height, int32_t style) {
  // A mask of no rows has a singular matrix, which stops the printer's job.
  if (height <= 0 || width < 0) return;
  OutputControlBlock* out = d->output;
  // 1, 2.
  const int32_t nbytes = width / 8 + 1;
  const uint8_t* rows = patterns[style == 25 ? 0 : style == 50 ? 1 : 2];
  uint8_t pattern[pattern_bytes];
  for (int i = 0; i < pattern_bytes; ++i) pattern[i] = rows[(i / 2) % 2];
  // 3, 4, 6.
  host::PoolObject* pool = d->context->pool;
  const auto n = static_cast<size_t>(nbytes);
  auto* a = static_cast<uint8_t*>(vmalcp_handler(pool, n, 6));
  auto* b = static_cast<uint8_t*>(vmalcp_handler(pool, n, 6));
  auto* hex_a = static_cast<char*>(vmalcp_handler(pool, 2 * n, 6));
  auto* hex_b = static_cast<char*>(vmalcp_handler(pool, 2 * n, 6));
  if (a && b && hex_a && hex_b) {
    for (size_t i = 0; i < n; ++i) {
      a[i] = pattern[i % pattern_bytes];
      b[i] = i < 2 ? pattern[pattern_bytes - 2 + i] : pattern[(i - 2) % pattern_bytes];
      wzfmhc(a[i], hex_a + 2 * i);
      wzfmhc(b[i], hex_b + 2 * i);
    }
    // 5.
    const int32_t pixels = nbytes * 8;
    const std::string_view row_a(hex_a, 2 * n), row_b(hex_b, 2 * n);
    end_line(out);
    write(out, "gsave ");
    end_line(out);
    point(d, x, y + height);
    write(out, "translate ");
    end_line(out);
    number(d, pixels);
    number(d, height);
    write(out, " scale ");
    end_line(out);
    write_integer(out, pixels);
    write(out, " ");
    write_integer(out, height);
    write(out, " true ");
    end_line(out);
    image_matrix(out, pixels, height);
    write(out, "{<");
    for (int32_t row = 0; row < height; ++row) write(out, row % 2 == 0 ? row_a : row_b);
    write(out, ">}");
    end_line(out);
    write(out, "imagemask");
    end_line(out);
    write(out, "grestore");
    end_line(out);
    psl_forget_colour(d);
  }
  for (void* block : {static_cast<void*>(a), static_cast<void*>(b), static_cast<void*>(hex_a),
                      static_cast<void*>(hex_b)})
    if (block) vmfree_handler(pool, block, 0, 4);
}

void psl_arc(DocumentBlock* d, int32_t x, int32_t y, int32_t rx, int32_t ry, int32_t start, int32_t sweep,
             int32_t flags) {
  close_open_path(d);
  const double a = start / 64.0, b = sweep / 64.0;
  int32_t sx = 0, sy = 0, ex = 0, ey = 0;
  if (flags & (centre_first | centre_last)) {
    arc_point(x, y, rx, ry, a, &sx, &sy);
    arc_point(x, y, rx, ry, a + b, &ex, &ey);
  }
  if (rx == ry) {
    psl_move(d, x, y);
    if (flags & centre_first) {
      psl_draw(d, sx, sy);
      d->open_path = 0;
      d->moved = 0;
    }
    make_room(d->output, 7);
    write(d->output, "stroke ");
    arc_numbers(d, x, y, rx, a, b);
    make_room(d->output, 10);
    write(d->output, " ARC ");
    if (flags & centre_last) {
      psl_move(d, ex, ey);
      psl_draw(d, x, y);
      make_room(d->output, 7);
      write(d->output, "stroke ");
    }
  } else {
    arc_polygon(d, x, y, rx, ry, start, sweep, flags, false);
  }
  d->open_path = 0;
  d->moved = 0;
}

void psl_pie(DocumentBlock* d, int32_t x, int32_t y, int32_t rx, int32_t ry, int32_t start, int32_t sweep) {
  close_open_path(d);
  if (rx == ry) {
    psl_move(d, x, y);
    arc_numbers(d, x, y, rx, start / 64.0, sweep / 64.0);
    make_room(d->output, 15);
    write(d->output, " PIE ");
  } else {
    arc_polygon(d, x, y, rx, ry, start, sweep, centre_first | centre_last, true);
  }
  d->open_path = 0;
  d->moved = 0;
}

void psl_pln(DocumentBlock* d, const int16_t* points, int32_t count, const AggregateRun* runs) {
  close_open_path(d);
  yugpsubpaths(points, count, runs, [d](const int16_t* p, int32_t n) {
    subpath(d, p, n);
    make_room(d->output, 5);
    write(d->output, "NP ");
  });
}

void psl_pgn(DocumentBlock* d, const int16_t* points, int32_t count, const AggregateRun* runs) {
  close_open_path(d);
  if (count <= 0) return;
  yugpsubpaths(points, count, runs, [d](const int16_t* p, int32_t n) { subpath(d, p, n); });
  make_room(d->output, 5);
  write(d->output, "PF ");
}

void psl_text(DocumentBlock* d, const char* bytes, int32_t length) {
  OutputControlBlock* out = d->output;
  host::Transcoder* transcoder = text_transcoder(out);
  // A byte of the record is kept for what follows the run inside the string (an escape's
  // continuation or the closing parenthesis), so that no record ends inside the string
  // without a continuation.
  while (length > 0 && length >= yugproom(out) && !out->status) {
    const int32_t n = std::clamp(yugproom(out) - 1, 0, length);
    // A record with no room for a byte and its continuation never holds the text.
    if (n == 0 && out->fill <= out->buffer_start.length) {
      end_channel(out, yugp_status::protocol_record_too_small);
      return;
    }
    yugppack(out, bytes, n, transcoder);
    write(out, "\\");
    end_line(out);
    bytes += n;
    length -= n;
  }
  yugppack(out, bytes, length, transcoder);
}

void psl_font(DocumentBlock* d, const FontRecord* font) {
  OutputControlBlock* out = d->output;
  const std::string_view typeface(font->typeface.text,
                                  static_cast<size_t>(std::clamp<int16_t>(font->typeface.length, 0, 256)));
  const auto typeface_room = static_cast<int32_t>(typeface.size()) + 5;
  if (font->encoding_length >= 9 && std::memcmp(font->encoding_codes, "ISOLatin1", 9) == 0) {
    make_room(out, typeface_room);
    write(out, "/");
    write(out, typeface);
    write(out, " ");
    make_room(out, font->encoding_length + 4);
    write(out, "ISOLatin1 ");
  }
  make_room(out, typeface_room);
  write(out, "/");
  write(out, typeface);
  write(out, " FF ");
  make_room(out, 10);
  yugppdb(out, font->point_size / 10.0, 0, 2);
  write(out, " SC ");
}

void psl_clr(DocumentBlock* d, int32_t colour) {
  const auto* record = static_cast<const ColourRecord*>(yugprsget(d->colours, colour));
  if (!record) return;
  static_assert(sizeof d->colour.code == sizeof record->code);
  const int32_t length = std::clamp<int32_t>(record->code_length, 0, sizeof record->code);
  const auto code = std::string_view(record->code, static_cast<size_t>(length));
  OutputControlBlock* out = d->output;
  // A colour set straight after another leaves the other nothing to colour: it goes, and the
  // page holds the colour it held before.
  if (can_take_back(out, d->last_colour)) {
    take_back(out, d->last_colour);
    d->colour = d->colour_before;
  }
  d->last_colour = {};
  if (d->colour.length > 0 && code == std::string_view(d->colour.code, static_cast<size_t>(d->colour.length)))
    return;
  d->colour_before = d->colour;
  make_room(out, length);
  d->last_colour = write_marked(out, code);
  std::memcpy(d->colour.code, code.data(), code.size());
  d->colour.length = length;
}

void psl_forget_colour(DocumentBlock* d) {
  d->colour.length = 0;
  d->last_colour = {};
}

}  // namespace psl
