// The PostScript driver's page control and drawing entries. Each drawing entry marks the
// page as used and sets up a pending page before it hands its arguments to the path and
// paint writers.
#include "drivers/postscript/psldraw.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string_view>

#include "common/wzstr.h"
#include "drivers/common/yugpagg.h"
#include "drivers/common/yugpdev.h"
#include "drivers/postscript/pslface.h"
#include "drivers/postscript/pslfont.h"
#include "drivers/postscript/pslout.h"
#include "drivers/postscript/pslpath.h"

namespace psl {

DocumentBlock* document_of(host::Easel* easel) { return &printer_block(easel)->document; }

// The entries run only on an easel the driver opened for output.
bool writing(host::Easel* easel) {
  const PrinterBlock* block = printer_block(easel);
  return block && block->document.output;
}

namespace {

constexpr host::Status bad_aggregate = host::aggregate_status::bad_aggregate;
constexpr host::Status unknown_font = host::make_status(0x8000481A);
constexpr std::string_view page_comment = "%%Page: ";

host::Easel* easel_of(void* handle) { return static_cast<host::EaselHandle*>(handle)->easel; }

void stroke_open_path(DocumentBlock* d) {
  if (!d->open_path) return;
  make_room(d->output, 5);
  write(d->output, "NP ");
  d->open_path = 0;
}

// The font record of a client's id (0: the default font), or null.
FontRecord* font_of(host::Easel* easel, int32_t font_id) {
  return yugpfontrecord(static_cast<const DriverBlockStart*>(easel->driver_block), font_id);
}

// Ends the clip's gs: the clip path goes, and with it the colour and font it held.
void end_clip(host::Easel* easel, DocumentBlock* d) {
  end_line(d->output);
  write(d->output, "gr ");
  end_line(d->output);
  d->clip_open = 0;
  psl_forget_colour(d);
  psl_clr(d, easel->status.text_colour);
  if (const FontRecord* font = easel->status.font_id ? font_of(easel, easel->status.font_id) : nullptr)
    psl_font(d, font);
}

// How many bytes a text byte takes in a PostScript string: 2 escaped with "\", 4 as "\ooo".
int32_t escaped_length(uint8_t byte) {
  if (byte == '(' || byte == ')' || byte == '\\') return 2;
  return byte < 32 || byte > 126 ? 4 : 1;
}

// A translation by so many dots.
void translate(DocumentBlock* d, double x, double y) {
  end_line(d->output);
  yupxpsl(d->output, d->points_per_dot, d->number_mode, x);
  yupxpsl(d->output, d->points_per_dot, d->number_mode, y);
  write(d->output, "translate ");
  end_line(d->output);
}

// The dash patterns of styles 1 and 2; every other style is solid.
std::string_view dash_pattern(intptr_t style) {
  constexpr std::string_view patterns = "0 05 51 4";
  return style == 1 || style == 2 ? patterns.substr(3 * static_cast<size_t>(style), 3) : std::string_view{};
}

}  // namespace

void page_setup(host::Easel* easel) {
  DocumentBlock* d = document_of(easel);
  if (!d->page_pending) return;
  OutputControlBlock* out = d->output;
  // 1.
  write_integer(out, d->page_number);
  write(out, " ? ");
  end_line(out);
  // 2, 3.
  yupxpsl(out, d->points_per_dot, d->number_mode, d->origin_x);
  yupxpsl(out, d->points_per_dot, d->number_mode, d->origin_y);
  write(out, "translate ");
  if (d->rotation > 0) {
    write_integer(out, d->rotation);
    write(out, " rotate ");
  }
  // 4, 5.
  host::DeviceStatus& status = easel->status;
  status.line_width = 1;
  status.dash_style = 0;
  status.line_cap = 1;
  status.line_join = 1;
  yupxpsl(out, d->points_per_dot, d->number_mode, 1);
  write(out, "LW ");
  write(out, "1 LC ");
  write(out, "1 LJ ");
  write(out, "[]0 SD ");
  // 6. The font is selected again on the new page.
  if (status.font_id != 0) {
    const FontRecord* font = font_of(easel, status.font_id);
    status.font_id = 0;
    if (font) psl_font(d, font);
  }
  // 7.
  end_line(out);
  d->page_pending = 0;
  // showpage left the page's graphics state at its defaults, and a page is read by itself.
  psl_forget_colour(d);
}

void preamble(host::Easel* easel) {
  DocumentBlock* d = document_of(easel);
  d->nothing_drawn = 0;
  d->page_empty = 0;
  page_setup(easel);
}

int32_t enddoc(host::Easel* easel) {
  DocumentBlock* d = document_of(easel);
  OutputControlBlock* out = d->output;
  // 4.
  if (!d->page_empty) {
    if (d->open_path) {
      make_room(out, 5);
      write(out, "NP ");
      d->open_path = 0;
    }
    if (d->clip_open) {
      make_room(out, 10);
      write(out, "gr ");
      d->clip_open = 0;
    }
    if (!d->encapsulated) {
      make_room(out, 10);
      write(out, "showpage ");
      end_line(out);
    }
  } else if (d->page_pending) {
    // The page begun by the last page end is taken back, while its comment is still the
    // end of the current record.
    --d->page_number;
    const int32_t start = out->buffer_start.length;
    const auto length = static_cast<int32_t>(page_comment.size());
    if (out->fill - start >= length &&
        std::memcmp(out->buffer + out->fill - length, page_comment.data(), page_comment.size()) == 0) {
      out->fill -= length;
      out->packed -= length;
    }
    d->page_pending = 0;
  }
  // 5, 6.
  if (!d->encapsulated) {
    write(out, "grestore ");
    end_line(out);
    write(out, "%%Pages: ");
    write_integer(out, d->page_number);
    end_line(out);
    write(out, "%%End of Document ");
    end_line(out);
  }
  write(out, "%%EOF ");
  end_line(out);
  // 7.
  if (d->nothing_drawn) return 0;
  return d->copies ? 1 : easel->options.copies;
}

namespace {

host::Status origin_entry(host::Easel* easel, DocumentBlock* d, int32_t x, int32_t y) {
  preamble(easel);
  const int32_t dx = x - easel->status.origin_x, dy = y - easel->status.origin_y;
  if (dx == 0 && dy == 0) return 0;
  // The clip's gs is closed around the translation and opened again without its path.
  if (d->clip_open) {
    end_line(d->output);
    write(d->output, "gr ");
    end_line(d->output);
    psl_forget_colour(d);
  }
  translate(d, -dx, dy);
  if (d->clip_open) {
    end_line(d->output);
    write(d->output, "gs ");
    end_line(d->output);
  }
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
  psl_clr(d, easel->status.background_colour);
  psl_rect(d, 0, 0, d->page_width, d->page_height, 1);
  psl_clr(d, easel->status.text_colour);
  return 0;
}

}  // namespace

host::Status yugeras(void* handle, int32_t mode) {
  return Entry::run<erase_entry>(handle, mode);
}

namespace {

host::Status page_end_entry(host::Easel* easel, DocumentBlock* d) {
  OutputControlBlock* out = d->output;
  if (!d->page_empty) {
    stroke_open_path(d);
    if (d->clip_open) {
      make_room(out, 10);
      write(out, "gr ");
      d->clip_open = 0;
    }
    make_room(out, 10);
    write(out, "showpage ");
    end_line(out);
    d->page_empty = 1;
    write(out, page_comment);
    d->page_pending = 1;
    ++d->page_number;
    fallback_page_ended(d);
  }
  easel->status.line_width = 0;
  easel->status.origin_x = 0;
  easel->status.origin_y = 0;
  return 0;
}

}  // namespace

host::Status yugflsh(void* handle) {
  return Entry::run<page_end_entry>(handle);
}

host::Status yugsclr(void* handle, int32_t colour) {
  host::Easel* easel = easel_of(handle);
  if (!writing(easel) || colour == easel->status.text_colour) return 0;
  DocumentBlock* d = document_of(easel);
  preamble(easel);
  stroke_open_path(d);
  psl_clr(d, colour);
  easel->status.text_colour = colour;
  return 0;
}

namespace {

host::Status line_style_entry(host::Easel* easel, DocumentBlock* d, intptr_t width, intptr_t dash,
                              intptr_t cap, intptr_t join) {
  OutputControlBlock* out = d->output;
  host::DeviceStatus& status = easel->status;
  preamble(easel);
  stroke_open_path(d);
  if (width != status.line_width) {
    const auto w = static_cast<int32_t>(width <= 0 ? 1 : width);
    yupxpsl(out, d->points_per_dot, d->number_mode, w);
    write(out, "LW ");
    status.line_width = w;
  }
  if (dash != status.dash_style) {
    make_room(out, 10);
    write(out, "[");
    write(out, dash_pattern(dash));
    write(out, "]0 SD ");
    status.dash_style = static_cast<int32_t>(dash);
  }
  if (cap != status.line_cap) {
    const auto c = static_cast<int32_t>(cap >= 4 || cap < 0 ? 0 : cap);
    write_integer(out, c == 0 ? 0 : c - 1);
    make_room(out, 5);
    write(out, " LC ");
    status.line_cap = c;
  }
  if (join != status.line_join) {
    write_integer(out, static_cast<int32_t>(join));
    make_room(out, 5);
    write(out, " LJ ");
    status.line_join = static_cast<int32_t>(join);
  }
  return 0;
}

}  // namespace

host::Status yugstyl(void* handle, intptr_t width, intptr_t dash, intptr_t cap, intptr_t join) {
  return Entry::run<line_style_entry>(handle, width, dash, cap, join);
}

namespace {

host::Status line_entry(host::Easel* easel, DocumentBlock* d, int32_t x1, int32_t y1, int32_t x2,
                        int32_t y2) {
  preamble(easel);
  auto* segment = static_cast<int16_t*>(vmalcp_handler(d->context->pool, 4 * sizeof(int16_t), 6));
  if (!segment) return host::status::no_memory;
  segment[0] = static_cast<int16_t>(x1);
  segment[1] = static_cast<int16_t>(y1);
  segment[2] = static_cast<int16_t>(x2);
  segment[3] = static_cast<int16_t>(y2);
  psl_lines(d, segment, 1);
  vmfree_handler(d->context->pool, segment, 0, 4);
  return 0;
}

}  // namespace

host::Status yugline(void* handle, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  return Entry::run<line_entry>(handle, x1, y1, x2, y2);
}

namespace {

host::Status clip_entry(host::Easel* easel, DocumentBlock* d, const void* rectangles, int32_t count) {
  // A clip written before a pending page's set-up would come before its "%%Page: " line
  // was completed; the page it clips is a page of the document.
  if (d->page_pending) {
    d->page_empty = 0;
    page_setup(easel);
  }
  stroke_open_path(d);
  if (easel->status.font_id == 0 && printer_block(easel)->default_font)
    easel->status.font_id = printer_block(easel)->default_font->id;
  if (!rectangles || count == 0) {
    if (d->clip_open) end_clip(easel, d);
    return 0;
  }
  if (d->clip_open) end_clip(easel, d);
  if (count < 0) return 0;
  OutputControlBlock* out = d->output;
  d->clip_open = 1;
  end_line(out);
  write(out, "gs ");
  end_line(out);
  const auto* r = static_cast<const int16_t*>(rectangles);
  for (int32_t i = 0; i < count; ++i, r += 4) {
    yupxpsl(out, d->points_per_dot, d->number_mode, r[0]);
    yupxpsl(out, d->points_per_dot, d->number_mode, d->page_height - r[3]);
    drawrect(d, r[3] - r[1], r[2] - r[0]);
    write(out, d->language_level == 1 ? "CLIP " : "rectclip ");
    end_line(out);
  }
  return 0;
}

}  // namespace

host::Status yugclip(void* handle, const void* rectangles, int32_t count) {
  return Entry::run<clip_entry>(handle, rectangles, count);
}

host::Status yugfont(void* handle, int32_t font_id) {
  host::Easel* easel = easel_of(handle);
  if (!writing(easel) || (font_id != 0 && font_id == easel->status.font_id)) return 0;
  const FontRecord* font = font_of(easel, font_id);
  if (!font) return unknown_font;
  preamble(easel);
  psl_font(document_of(easel), font);
  easel->status.font_id = font->id;
  return 0;
}

namespace {

// 4.-7. Shows a session text whose bytes stand at the start of copy (room bytes): converted
// into the code page by the text transcoder (the characters it could only give as "?"
// counted), escaped as a PostScript string.
void show_string(host::Easel* easel, DocumentBlock* d, char* copy, int64_t room, int32_t n) {
  OutputControlBlock* out = d->output;
  host::Transcoder* transcoder = easel->transcoders[0];
  const auto* bytes = reinterpret_cast<const uint8_t*>(copy);
  int32_t estimate = 6;
  bool printable = true;
  for (int32_t i = 0; i < n; ++i) {
    estimate += escaped_length(bytes[i]);
    printable = printable && bytes[i] - 0x20u <= 0x7Eu - 0x20u;
  }
  // 4. Printable ASCII that the transcoder gives back as it is stays as it stands.
  int32_t count = n;
  if (transcoder && !(printable && yugpas_is(out, transcoder))) {
    // The text moves to the buffer's end and converts into its start.
    int32_t converted = static_cast<int32_t>(room - n - 1);
    char* source = copy + room - n - 1;
    std::memmove(source, copy, static_cast<size_t>(n));
    if (host::failed(transcoder->convert(transcoder, source, n, copy, &converted))) converted = 0;
    count = std::clamp<int32_t>(converted, 0, static_cast<int32_t>(room - n - 1));
    yugpcount_replaced(out, std::string_view(source, static_cast<size_t>(n)),
                       std::string_view(copy, static_cast<size_t>(count)));
    estimate = 6;
    for (int32_t i = 0; i < count; ++i) estimate += escaped_length(bytes[i]);
  }
  // 5.
  make_room(out, estimate);
  // The string and its operator made at once where the record holds them all and nothing of
  // them converts: then no record would end inside them, and the bytes are those below.
  if (const int32_t whole = estimate - 1; !out->status && whole <= yugproom(out) &&
                                          yugpas_is(out, literal_transcoder(out)) &&
                                          yugpas_is(out, text_transcoder(out))) {
    char* at = out->buffer + out->fill;
    *at++ = '(';
    // Without a byte to escape (each counted one), the bytes go as they are.
    if (estimate == count + 6) {
      std::memcpy(at, bytes, static_cast<size_t>(count));
      at += count;
    } else {
      for (int32_t i = 0; i < count; ++i) {
        const uint8_t b = bytes[i];
        switch (escaped_length(b)) {
          case 1:
            *at++ = static_cast<char>(b);
            break;
          case 2:
            *at++ = '\\';
            *at++ = static_cast<char>(b);
            break;
          default:
            *at++ = '\\';
            *at++ = static_cast<char>('0' + (b >> 6));
            *at++ = static_cast<char>('0' + ((b >> 3) & 7));
            *at++ = static_cast<char>('0' + (b & 7));
        }
      }
    }
    std::memcpy(at, ") S ", 4);
    out->fill += whole;
    out->packed += whole;
    end_line(out);
    return;
  }
  write(out, "(");
  // 6. An escape is never split by a record end: when it does not fit with a byte to spare
  // for what follows, the record ends with a continuation first.
  host::Transcoder* text_code = text_transcoder(out);
  int32_t run = 0;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t escaped = escaped_length(bytes[i]);
    if (escaped == 1) continue;
    psl_text(d, copy + run, i - run);
    run = i + 1;
    if (yugproom(out) < escaped + 1) {
      write(out, "\\");
      end_line(out);
    }
    write(out, "\\");
    char form[3];
    int32_t form_length = 1;
    if (escaped == 2) {
      form[0] = static_cast<char>(bytes[i]);
    } else {
      form[0] = static_cast<char>('0' + (bytes[i] >> 6));
      form[1] = static_cast<char>('0' + ((bytes[i] >> 3) & 7));
      form[2] = static_cast<char>('0' + (bytes[i] & 7));
      form_length = 3;
    }
    yugppack(out, form, form_length, text_code);
  }
  psl_text(d, copy + run, count - run);
  // 7.
  write(out, ")");
  write(out, " S ");
  end_line(out);
}

// A text of runs in visual order, some beyond the code page: the fonts the page lacks for its
// glyphs first, then from the text's point each run where the runs before it end, the code
// page's in the current font, the others in their faces' fonts.
host::Status show_mixed(host::Easel* easel, DocumentBlock* d, const FontRecord* font, int32_t x, int32_t y,
                        const char* text, char* copy, int64_t room, const fallback::Line& line) {
  OutputControlBlock* out = d->output;
  if (const host::Status s = define_fallback_fonts(d, line); host::failed(s)) return s;
  psl_move(d, x, y);
  make_room(out, 50);
  write(out, "gs currentpoint translate ");
  if (const int32_t angle = font->key_request.font.baseline_angle; angle != 0) {
    yugppdb(out, angle / 64.0, 12, 4);
    write(out, " rotate ");
  }
  double at = 0;
  for (const fallback::Run& run : line.runs) {
    if (run.kind == fallback::Run::code_page) {
      make_room(out, 16);
      yupxpsl(out, d->points_per_dot, d->number_mode, at);
      write(out, "0 M ");
      std::memcpy(copy, text + run.start, static_cast<size_t>(run.length));
      show_string(easel, d, copy, room, run.length);
    } else {
      show_fallback_run(d, font, line, run, at);
    }
    at += run.width;
  }
  make_room(out, 5);
  write(out, "gr ");
  end_line(out);
  psl_forget_colour(d);
  return 0;
}

}  // namespace

host::Status yugtext(void* handle, int32_t x, int32_t y, const char* text, int32_t length) {
  host::Easel* easel = easel_of(handle);
  // A length of -1 hands a pdfmark request record, which only the PDF driver reads: its
  // bytes are no text, so nothing of it reaches the page (the PostScript pdfmark text comes
  // as raw device text of two bytes or more).
  if (!writing(easel) || !text || length == -1) return 0;
  DocumentBlock* d = document_of(easel);
  OutputControlBlock* out = d->output;
  preamble(easel);
  // 1. The copy holds what the text transcoder may make of it.
  const int32_t n = length < 0 ? (length == std::numeric_limits<int32_t>::min() ? 0 : -length) : length;
  host::Transcoder* transcoder = easel->transcoders[0];
  const int64_t room = transcoder ? 4 * int64_t{n} + 16 : n + 1;
  // A cell's short text is copied on the stack, a longer one into the pool.
  host::PoolObject* pool = d->context->pool;
  char small[short_copy];
  char* copy = room <= int64_t{sizeof small} ? small
                                              : static_cast<char*>(vmalcp_handler(pool, static_cast<size_t>(room), 6));
  // A text that could not be drawn would leave the page without it: the document stops, so
  // that the close answers the failure rather than writing the file as though whole.
  if (!copy) return stop_drawing(out, host::status::no_memory);
  const auto release_copy = [&] {
    if (copy != small) vmfree_handler(pool, copy, 0, 4);
  };
  std::memcpy(copy, text, static_cast<size_t>(n));
  // 2.
  if (length < 0) {
    end_line(out);
    write(out, std::string_view(copy, static_cast<size_t>(n)));
    end_line(out);
    release_copy();
    d->open_path = 0;
    d->moved = 0;
    return 0;
  }
  // 3. A text with characters beyond the code page that a face shows goes by its runs.
  const FontRecord* font = easel->status.font_id ? font_of(easel, easel->status.font_id) : nullptr;
  if (!font) font = printer_block(easel)->default_font;
  MixedText mixed{};
  host::Status status = 0;
  if (font && mixed_text(easel, printer_block(easel), font, text, n, &mixed, &status)) {
    if (!host::failed(status)) status = show_mixed(easel, d, font, x, y, text, copy, room, *mixed.line);
    release_copy();
    d->open_path = 0;
    d->moved = 0;
    return host::failed(status) ? stop_drawing(out, status) : 0;
  }
  psl_move(d, x, y);
  const int32_t angle = font ? font->key_request.font.baseline_angle : 0;
  if (angle != 0) {
    make_room(out, 25);
    write(out, "gs ");
    yugppdb(out, angle / 64.0, 12, 4);
    write(out, " rotate ");
  }
  show_string(easel, d, copy, room, n);
  release_copy();
  if (angle != 0) {
    write(out, "gr ");
    psl_forget_colour(d);
  }
  // 8.
  d->open_path = 0;
  d->moved = 0;
  return 0;
}

namespace {

host::Status draw_aggregate_entry(host::Easel* easel, DocumentBlock* d, intptr_t dx, intptr_t dy,
                                  void* aggregate, intptr_t mode) {
  preamble(easel);
  const bool moved = dx != 0 || dy != 0;
  if (moved) translate(d, static_cast<double>(dx), static_cast<double>(dy));
  host::Status status = 0;
  const GeometricAggregate* a = yugpaggregate(aggregate);
  const int16_t* e = a ? a->elements : nullptr;
  const int32_t n = a ? a->count : 0;
  switch (a ? a->kind : -1) {
    case aggregate_kind::points:
      if (mode == 1)
        psl_pln(d, e, n, a->runs);
      else if (mode == 4)
        psl_dots(d, e, n);
      else if (mode == 5)
        psl_pgn(d, e, n, a->runs);
      else
        status = bad_aggregate;
      break;
    case aggregate_kind::segments:
      psl_lines(d, e, n);
      break;
    case aggregate_kind::boxes:
      switch (mode) {
        case 1: case 100: psl_boxes(d, e, n, 0); break;
        case 5: case 101: psl_boxes(d, e, n, 1); break;
        case 25: case 125: psl_boxes(d, e, n, 25); break;
        case 50: case 150: psl_boxes(d, e, n, 50); break;
        case 75: case 175: psl_boxes(d, e, n, 75); break;
        default: status = bad_aggregate;
      }
      break;
    case aggregate_kind::arcs:
      if (mode == 1 || mode == 16 || mode == 32 || mode == 48)
        psl_arcs(d, e, n, mode == 1 ? 0 : static_cast<int32_t>(mode));
      else if (mode == 5)
        psl_pies(d, e, n);
      else
        status = bad_aggregate;
      break;
    default:
      status = bad_aggregate;
  }
  if (moved) translate(d, static_cast<double>(-dx), static_cast<double>(-dy));
  return status;
}

}  // namespace

host::Status yugdagg(void* handle, intptr_t dx, intptr_t dy, void* aggregate, intptr_t mode) {
  return Entry::run<draw_aggregate_entry>(handle, dx, dy, aggregate, mode);
}

}  // namespace psl
