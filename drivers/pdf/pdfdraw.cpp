// The PDF driver's page control, drawing and text entries. Each drawing entry marks the page
// as used and starts a pending page's content stream before it hands its arguments to the
// content-stream writers.
#include "drivers/pdf/pdfdraw.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "drivers/common/yugpagg.h"
#include "drivers/pdf/pdffall.h"
#include "drivers/pdf/pdffnt.h"
#include "drivers/pdf/pdfnav.h"
#include "drivers/pdf/pdfwrite.h"
#include "host/services.h"

namespace pdf {

DocumentBlock* document_of(host::Easel* easel) { return &driver_block(easel)->document; }

// The entries run only on an easel the driver opened for output.
bool writing(host::Easel* easel) {
  const DriverBlock* block = driver_block(easel);
  return block && block->document.output;
}

namespace {

constexpr host::Status bad_aggregate = host::aggregate_status::bad_aggregate;
constexpr double radians_per_degree = 0.0174532925199433;


// The dash patterns of styles 1 and 2 in points; every other style is solid.
std::string_view dash_pattern(intptr_t style) {
  return style == 1 ? "5 5" : style == 2 ? "1 4" : "";
}

// The number of a line cap or join code, through the easel's text transcoder.
void put_code(host::Easel* easel, DocumentBlock* d, int32_t value) {
  char digits[12];
  int32_t n = wzcichr(value, digits);
  if (host::Transcoder* t = easel->transcoders[0]) {
    char converted[12];
    int32_t room = sizeof converted;
    if (!host::failed(t->convert(t, digits, n, converted, &room))) {
      n = std::clamp<int32_t>(room, 0, sizeof converted);
      std::memcpy(digits, converted, static_cast<size_t>(n));
    }
  }
  put(d, digits, n);
}

// The restore of an open clip: its "Q", and the foreground's codes written again.
void end_clip(host::Easel* easel, DocumentBlock* d) {
  put_literal(d, "Q ");
  d->clip_open = 0;
  d->current_colour = 0;
  pdf_color(d, easel->status.text_colour);
}

}  // namespace

void page_prefix(DocumentBlock* d, int32_t colour) {
  put_literal(d, "q ");
  put_literal(d, "1 0 0 1 ");
  yupxpdf(d, d->x_offset);
  put_literal(d, "0 cm ");
  if (colour >= 0) pdf_color(d, colour);
  yupxpdf(d, 1);
  put_literal(d, "w ");
  put_literal(d, "1 J ");
  put_literal(d, "1 j ");
  put_literal(d, "[]0 d ");
}

host::Status new_page(DocumentBlock* d) {
  // 2.
  if (d->page_number >= d->page_capacity) {
    const int64_t capacity = 2 * int64_t{d->page_capacity};
    auto* pages = static_cast<PageEntry*>(
        vmalcp_handler(d->context->pool, static_cast<size_t>(capacity) * sizeof(PageEntry), 6));
    if (!pages) return d->failure = host::status::no_memory;
    std::memcpy(pages, d->pages, static_cast<size_t>(d->page_capacity) * sizeof(PageEntry));
    vmfree_handler(d->context->pool, d->pages, 0, 4);
    d->pages = pages;
    d->page_capacity = static_cast<int32_t>(capacity);
  }
  // 3.
  PageEntry& e = d->pages[d->page_number - 1];
  e.content_offset = d->content_length;
  e.page_object = d->next_object;
  e.content_object = d->next_object + 1;
  d->next_object += 2;
  return 0;
}

void preamble(host::Easel* easel) {
  DocumentBlock* d = document_of(easel);
  d->nothing_drawn = 0;
  d->page_empty = 0;
  if (!d->page_pending || d->failure) return;
  // 1.
  host::DeviceStatus& status = easel->status;
  status.line_width = 1;
  status.dash_style = 0;
  status.line_cap = 1;
  status.line_join = 1;
  // 2, 3.
  if (host::failed(new_page(d))) return;
  // 4, 5.
  page_prefix(d, -1);
  d->page_pending = 0;
}

namespace {

host::Status origin_entry(host::Easel* easel, DocumentBlock* d, int32_t x, int32_t y) {
  // 1. The pending path is stroked and no longer pending.
  end_pending_path(d);
  // 2.
  preamble(easel);
  // 3.
  const int32_t dx = x - easel->status.origin_x, dy = y - easel->status.origin_y;
  if (dx == 0 && dy == 0) return 0;
  // 4, 5, 6.
  if (d->clip_open) put_literal(d, "Q ");
  put_literal(d, "1 0 0 1 ");
  yupxpdf(d, -dx);
  yupxpdf(d, dy);
  put_literal(d, "cm\r\n");
  if (d->clip_open) {
    put_literal(d, "q ");
    // The restore took back a colour chosen inside the clip: the page holds the clip's colour
    // again, and the current one is set where it is another.
    d->current_colour = d->clip_colour;
    pdf_color(d, easel->status.text_colour);
  }
  // 7.
  easel->status.origin_x = x;
  easel->status.origin_y = y;
  return 0;
}

}  // namespace

host::Status yugorgn(void* handle, int32_t x, int32_t y) {
  return Entry::run<origin_entry>(handle, x, y);
}

namespace {

host::Status erase_entry(host::Easel* easel, DocumentBlock* d, int32_t) {
  preamble(easel);
  pdf_color(d, easel->status.background_colour);
  pdf_rect(d, 0, 0, easel->info.page_width, easel->info.page_height, 1);
  return pdf_color(d, easel->status.text_colour);
}

}  // namespace

host::Status yugeras(void* handle, int32_t mode) {
  return Entry::run<erase_entry>(handle, mode);
}

namespace {

host::Status page_end_entry(host::Easel* easel, DocumentBlock* d) {
  // 1.
  if (d->page_empty) return 0;
  // 2, 3, 4.
  end_pending_path(d);
  if (d->clip_open) {
    put_literal(d, "Q ");
    d->clip_open = 0;
  }
  put_literal(d, "Q");
  // 5.
  const host::Status status = close_graph_object(d);
  // 6.
  d->page_empty = 1;
  d->page_pending = 1;
  ++d->page_number;
  ++d->page_count;
  d->current_colour = -1;
  return status;
}

}  // namespace

host::Status yugflsh(void* handle) {
  return Entry::run<page_end_entry>(handle);
}

namespace {

host::Status set_colour_entry(host::Easel* easel, DocumentBlock* d, int32_t colour) {
  preamble(easel);
  end_pending_path(d);
  pdf_color(d, colour);
  easel->status.text_colour = colour;
  return 0;
}

}  // namespace

host::Status yugsclr(void* handle, int32_t colour) {
  return Entry::run<set_colour_entry>(handle, colour);
}

namespace {

host::Status line_style_entry(host::Easel* easel, DocumentBlock* d, intptr_t width, intptr_t dash,
                              intptr_t cap, intptr_t join) {
  host::DeviceStatus& status = easel->status;
  // 1, 2.
  preamble(easel);
  end_pending_path(d);
  const bool point_set = d->point_set;
  if (point_set) put_literal(d, "n ");
  // 3.
  if (width != status.line_width) {
    const auto w = static_cast<int32_t>(width < 1 ? 1 : std::min<intptr_t>(width, INT32_MAX));
    yupxpdf(d, w);
    put_literal(d, "w ");
    status.line_width = w;
    // A dot is as long as the line is wide.
    d->dot_length = w;
  }
  // 4.
  if (dash != status.dash_style) {
    put_literal(d, "[");
    put_literal(d, dash_pattern(dash));
    put_literal(d, "]0 d ");
    status.dash_style = static_cast<int32_t>(dash);
  }
  // 5.
  if (cap != status.line_cap) {
    put_code(easel, d, cap >= 1 ? static_cast<int32_t>(cap - 1) : 0);
    put_literal(d, " J ");
    status.line_cap = static_cast<int32_t>(cap);
  }
  // 6.
  if (join != status.line_join) {
    put_code(easel, d, static_cast<int32_t>(join));
    put_literal(d, " j ");
    status.line_join = static_cast<int32_t>(join);
  }
  // 7.
  if (point_set) pdf_move(d, d->current_x, d->current_y);
  return 0;
}

}  // namespace

host::Status yugstyl(void* handle, intptr_t width, intptr_t dash, intptr_t cap, intptr_t join) {
  return Entry::run<line_style_entry>(handle, width, dash, cap, join);
}

host::Status yugfont(void* handle, int32_t font_id) {
  host::Easel* easel = easel_of(handle);
  if (!writing(easel)) return 0;
  // 1.
  if (font_id != 0 && font_id == easel->status.font_id) return 0;
  // 2.
  DocumentBlock* d = document_of(easel);
  end_pending_path(d);
  preamble(easel);
  // 3. The text entry selects the font inside each text object.
  const ::FontRecord* font = yugpfontrecord(static_cast<const DriverBlockStart*>(easel->driver_block), font_id);
  if (!font) font = driver_block(easel)->default_font;
  easel->status.font_id = font ? font->id : 0;
  return 0;
}

namespace {

host::Status line_entry(host::Easel* easel, DocumentBlock* d, int32_t x1, int32_t y1, int32_t x2,
                        int32_t y2) {
  preamble(easel);
  end_pending_path(d);
  const int16_t line[4] = {static_cast<int16_t>(x1), static_cast<int16_t>(y1), static_cast<int16_t>(x2),
                           static_cast<int16_t>(y2)};
  pdf_line(d, line);
  return 0;
}

}  // namespace

host::Status yugline(void* handle, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  return Entry::run<line_entry>(handle, x1, y1, x2, y2);
}

namespace {

host::Status clip_entry(host::Easel* easel, DocumentBlock* d, const void* rectangles, int32_t count) {
  // 1.
  end_pending_path(d);
  // 3.
  if (!rectangles || count == 0) {
    if (d->clip_open) end_clip(easel, d);
    return 0;
  }
  // 2. A clip belongs to a page: a pending page is started first.
  if (d->page_pending) {
    d->page_empty = 0;
    preamble(easel);
  }
  if (d->clip_open) end_clip(easel, d);
  if (count < 0) return 0;
  d->clip_open = 1;
  d->clip_colour = d->current_colour;
  put_literal(d, "q ");
  const auto* r = static_cast<const int16_t*>(rectangles);
  for (int32_t i = 0; i < count; ++i, r += 4) {
    yupxpdf(d, r[0]);
    yupxpdf(d, d->page_base - r[3]);
    yupxpdf(d, r[2] - r[0]);
    yupxpdf(d, r[3] - r[1]);
    put_literal(d, "re W* n ");
  }
  return 0;
}

}  // namespace

host::Status yugclip(void* handle, const void* rectangles, int32_t count) {
  return Entry::run<clip_entry>(handle, rectangles, count);
}

int32_t own_bytes(host::Easel* easel, DocumentBlock* d, const FontRecord* font, const char* text, int32_t length,
                  char* copy) {
  // The host converts a double-byte font's text into its double-byte set.
  if (prints_double_byte(font)) return to_double_byte(text, length, copy);
  if (length > 0) std::memcpy(copy, text, static_cast<size_t>(length));
  host::Transcoder* t = easel->transcoders[0];
  if (!t || length <= 0) return length;
  // Printable ASCII comes through a transcoder that keeps it (as the numbers' probe found)
  // as it is, and has nothing replaced.
  if (t == number_transcoder(d) && numbers_as_is(d) &&
      std::all_of(copy, copy + length, [](char c) { return c >= ' ' && c <= '~'; }))
    return length;
  // The text moves to the copy's second half and converts into its first.
  char* source = copy + length;
  std::memmove(source, copy, static_cast<size_t>(length));
  int32_t converted = length;
  if (host::failed(t->convert(t, source, length, copy, &converted))) converted = 0;
  const int32_t count = std::clamp<int32_t>(converted, 0, length);
  yugpcount_replaced(d->output, std::string_view(source, static_cast<size_t>(length)),
                     std::string_view(copy, static_cast<size_t>(count)));
  return count;
}

namespace {

// An unturned text's start ("BT", its font and size, its point) made whole at the buffer's end,
// where its operators and numbers go as they are: false, with nothing put, otherwise.
bool begin_at_once(DocumentBlock* d, const FontRecord* font, std::string_view resource, int32_t x, int32_t y) {
  if (literal_transcoder(d) || resource.size() > 64 - 8 || !numbers_as_is(d)) return false;
  char* const start = content_end(d, 64 + 3 * kept_number_room + 8);
  if (!start) return true;  // nothing more is appended after a failure
  char* p = start;
  const auto add = [&p](std::string_view piece) {
    std::memcpy(p, piece.data(), piece.size());
    p += piece.size();
  };
  add("BT\r");
  add(resource);
  add(" ");
  const int32_t size = font->request.font.size;
  KeptCoordinate& kept = d->kept_size;
  if (kept.length == 0 || kept.value != size) {
    char text[kept_number_room];
    const int32_t k = decimal_text(d, size / 10.0, text);
    if (k == 0 || k > static_cast<int32_t>(sizeof kept.text)) return false;
    kept.value = size;
    kept.length = k;
    std::memcpy(kept.text, text, static_cast<size_t>(k));
  }
  std::memcpy(p, kept.text, sizeof kept.text);
  p += kept.length;
  add("Tf ");
  if (!(p = coordinate_at(d, x, p)) || !(p = coordinate_at(d, d->page_base - y, p))) return false;
  add("Td ");
  d->content_length += static_cast<int32_t>(p - start);
  return true;
}

}  // namespace

void begin_text(DocumentBlock* d, const FontRecord* font, std::string_view resource, int32_t x, int32_t y) {
  // 7.
  const int32_t angle = font->key_request.font.baseline_angle / 64;
  d->last_text_font = const_cast<FontRecord*>(font);
  d->last_text_font->printed = 1;
  d->font_set = 1;
  if (angle == 0 && begin_at_once(d, font, resource, x, y)) return;
  if (angle != 0) put_literal(d, "q\r\n");
  // 8.
  put_literal(d, "BT\r");
  put_literal(d, resource);
  put_literal(d, " ");
  yugp_pdf_d2s(d, font->request.font.size / 10.0, 2);
  put_literal(d, " Tf ");
  // 9.
  yupxpdf(d, x);
  yupxpdf(d, d->page_base - y);
  put_literal(d, "Td ");
  // 10.
  if (angle != 0) {
    const double r = angle * radians_per_degree;
    const double c = std::cos(r), s = std::sin(r);
    for (double v : {c, s, -s, c}) {
      yugp_pdf_d2s(d, std::fabs(v) < 0.005 ? 0 : v, 2);
      put_literal(d, " ");
    }
    yupxpdf(d, x);
    yupxpdf(d, d->page_base - y);
    put_literal(d, " Tm\r");
  }
}

void end_text(DocumentBlock* d, const FontRecord* font) {
  put_literal(d, "ET\r");
  // 15.
  if (font->key_request.font.baseline_angle / 64 != 0) put_literal(d, "Q\r\n");
}

namespace {

// The longest text whose working copy is made on the stack.
constexpr int32_t short_text = 255;

// 12, 13, 14: a text object's string (its escaped length given) and its end. The room for the
// whole escaped text first; an unturned text's object ends with its string where the literals
// go as they are.
void show_string(DocumentBlock* d, const FontRecord* font, const char* bytes, int32_t n, int64_t escaped) {
  const bool turned = font->key_request.font.baseline_angle / 64 != 0;
  if (!turned && put_string_at_once(d, bytes, n, escaped, "Tj ET\r")) return;
  if (!put_string_at_once(d, bytes, n, escaped, "Tj ")) {
    reserve(d, escaped + 25);
    put_literal(d, "(");
    put_escaped(d, bytes, n);
    put_literal(d, ")");
    put_literal(d, "Tj ");
  }
  end_text(d, font);
}

host::Status show_text_entry(host::Easel* easel, DocumentBlock* d, int32_t x, int32_t y, const char* text,
                             int32_t length) {
  // 1.
  d->procedure_sets.text = 1;
  // 2.
  end_pending_path(d);
  // 3.
  preamble(easel);
  // 4.
  if (d->point_set) put_literal(d, "n ");
  auto finish = [d] {
    d->path_pending = 0;
    d->point_set = 0;
    d->font_set = 0;
    return host::Status{0};
  };
  // 5.
  if (length == -1) {
    pdf_mark(d, text);
    return finish();
  }
  if (length < 0 || (!text && length > 0)) return finish();
  // 6.
  const ::FontRecord* base = yugpfontrecord(static_cast<const DriverBlockStart*>(easel->driver_block),
                                            easel->status.font_id);
  if (!base) base = driver_block(easel)->default_font;
  const auto* font = static_cast<const FontRecord*>(base);
  // A short text of printable ASCII in a single-byte font, through no transcoder or one that
  // keeps printable ASCII as it is (a table cell's), has no runs to lay out and is its own
  // working copy: one walk finds it so and counts its escapes.
  if (length > 0 && length <= short_text && !prints_double_byte(font)) {
    int64_t escaped = length;
    int32_t i = 0;
    for (; i < length; ++i) {
      const char c = text[i];
      if (c < ' ' || c > '~') break;
      escaped += c == '(' || c == ')' || c == '\\';
    }
    host::Transcoder* t = easel->transcoders[0];
    if (i == length && (!t || (t == number_transcoder(d) && numbers_as_is(d)))) {
      begin_text(d, font, counted_text(font->object.resource_name), x, y);
      show_string(d, font, text, length, escaped);
      return finish();
    }
  }
  // Text beyond the code page (or a double-byte font's) is drawn in runs, some in the
  // system's faces. A text that could not be drawn would leave the page without it: the
  // document stops, so that the close answers the failure rather than writing the file as
  // though whole.
  const fallback::Line* line = nullptr;
  if (host::Status s = lay_out_text(easel, font, text, length, &line); host::failed(s))
    return stop_drawing(d->output, s);
  if (line) {
    if (host::Status s = show_runs(easel, d, font, x, y, text, *line); host::failed(s))
      return stop_drawing(d->output, s);
    return finish();
  }
  // 11, first: the working copy, so that no memory leaves no text object open.
  // A cell's short text is copied on the stack.
  host::PoolObject* pool = d->context->pool;
  char small[2 * short_text + 2];
  const size_t copy_size = 2 * static_cast<size_t>(length) + 1;
  char* copy = copy_size <= sizeof small ? small : static_cast<char*>(vmalcp_handler(pool, copy_size, 6));
  if (!copy) return stop_drawing(d->output, host::status::no_memory);
  const int32_t count = own_bytes(easel, d, font, text, length, copy);
  // 7-10.
  begin_text(d, font, counted_text(font->object.resource_name), x, y);
  show_string(d, font, copy, count, escaped_length(copy, count));
  if (copy != small) vmfree_handler(pool, copy, 0, 4);
  // 16.
  return finish();
}

}  // namespace

host::Status yugtext(void* handle, int32_t x, int32_t y, const char* text, int32_t length) {
  return Entry::run<show_text_entry>(handle, x, y, text, length);
}

namespace {

host::Status draw_aggregate_entry(host::Easel* easel, DocumentBlock* d, intptr_t, intptr_t, void* aggregate,
                                  intptr_t mode) {
  preamble(easel);
  const GeometricAggregate* a = yugpaggregate(aggregate);
  if (!a) return bad_aggregate;
  const int16_t* e = a->elements;
  const int32_t n = a->count;
  switch (a->kind) {
    case aggregate_kind::points:
      if (mode == 1) {
        pdf_plln(d, e, n, a->runs);
        return 0;
      }
      if (mode == 4) {
        pdf_dots(d, e, n);
        return 0;
      }
      if (mode == 5) {
        pdf_plgn(d, e, n, a->runs);
        return 0;
      }
      return bad_aggregate;
    case aggregate_kind::segments:
      pdf_lines(d, e, n);
      return 0;
    case aggregate_kind::boxes:
      switch (mode) {
        case 1:
        case 100:
          pdf_boxes(d, e, n, 0);
          return 0;
        case 5:
        case 101:
          pdf_boxes(d, e, n, 1);
          return 0;
        case 25:
        case 125:
        case 50:
        case 150:
        case 75:
        case 175:
          pdf_boxes(d, e, n, static_cast<int32_t>(mode % 100));
          return 0;
        default:
          return bad_aggregate;
      }
    case aggregate_kind::arcs:
      if (mode == 5) {
        pdf_pies(d, e, n);
        return 0;
      }
      if (mode == 1 || mode == 16 || mode == 32 || mode == 48) {
        pdf_arcs(d, e, n, mode == 1 ? 0 : static_cast<int32_t>(mode));
        return 0;
      }
      return bad_aggregate;
    default:
      return bad_aggregate;
  }
}

}  // namespace

host::Status yugdagg(void* handle, intptr_t dx, intptr_t dy, void* aggregate, intptr_t mode) {
  return Entry::run<draw_aggregate_entry>(handle, dx, dy, aggregate, mode);
}

}  // namespace pdf
