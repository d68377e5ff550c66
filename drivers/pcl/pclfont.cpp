// PCL fonts and text. Text is measured on a copy converted to the drivers' encoding; it is
// sent in that encoding (or as it stands when the output is in the session encoding), and
// its bytes below 32 go as transparent data, so that a cell holding ESC or a form feed
// prints and can neither start a command nor eject the page.
#include "drivers/pcl/pclfont.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

#include "common/wzstr.h"
#include "drivers/common/yugpgda.h"
#include "drivers/common/yugpomc.h"
#include "drivers/common/yugpreg.h"
#include "drivers/postscript/fntlist.h"
#include "drivers/postscript/pslmatch.h"
#include "drivers/pcl/pcldraw.h"
#include "drivers/pcl/pclout.h"
#include "drivers/pcl/pclsoft.h"
#include "host/gcb.h"
#include "host/services.h"

namespace pcl {
namespace {

constexpr char metrics_member_type[] = "PCL     ";

host::Easel* easel_of(void* handle) { return handle ? static_cast<host::EaselHandle*>(handle)->easel : nullptr; }

void put(OutputControlBlock* out, std::string_view bytes) {
  yugppack(out, bytes.data(), static_cast<int32_t>(bytes.size()),
           out->output_encoding == v_global_gcb_anchor->encoding->current_id ? out->transcoders[3] : nullptr);
}

void put_number(OutputControlBlock* out, int32_t value) {
  char digits[11];
  put(out, std::string_view(digits, static_cast<size_t>(wzcichr(value, digits))));
}

// The room a text's conversion into the drivers' encoding may take.
int64_t conversion_room(int32_t length) { return int64_t{std::max(length, 0)} * 4 + 16; }

// The text in the drivers' encoding, through the easel's first transcoder when it has one,
// made in area (conversion_room bytes); the text itself when there is none or it fails.
std::string_view convert_into(host::Easel* easel, const char* text, int32_t length, char* area) {
  const std::string_view as_given(text, static_cast<size_t>(std::max(length, 0)));
  host::Transcoder* t = easel->transcoders[0];
  if (!t || length <= 0) return as_given;
  const auto room = static_cast<int32_t>(conversion_room(length));
  int32_t made = room;
  if (host::failed(t->convert(t, text, length, area, &made))) return as_given;
  return {area, static_cast<size_t>(std::clamp<int32_t>(made, 0, room))};
}

std::string converted(host::Easel* easel, const char* text, int32_t length) {
  std::string area(static_cast<size_t>(conversion_room(length)), '\0');
  return std::string(convert_into(easel, text, length, area.data()));
}

// The metrics of a code: its map entry, or the substitute's when the symbol set lacks it.
const int16_t* character_metrics(const FontMetrics& m, uint8_t code, bool substitute_entry) {
  auto index_of = [&](int32_t c) { return c < m.map_length && m.map ? m.map[c] : no_character; };
  int32_t index = index_of(code);
  if (index & no_character) index = substitute_entry ? substitute_code : index_of(substitute_code);
  if ((index & no_character) || index < 0 || index >= m.character_count || !m.scaled) return nullptr;
  return m.scaled + index * metric_values;
}

struct Extent {
  int32_t top = 0, bottom = 0, width = 0;
};

Extent measure(const FontMetrics& m, std::string_view text) {
  Extent e;
  int32_t lowest = 0;
  for (const char c : text) {
    const int16_t* v = character_metrics(m, static_cast<uint8_t>(c), false);
    if (!v) continue;
    e.width += static_cast<uint16_t>(v[0]);
    e.top = std::max<int32_t>(e.top, v[4]);
    lowest = std::min<int32_t>(lowest, v[5]);
  }
  e.bottom = std::abs(lowest);
  return e;
}

// The extent of a text converted into the drivers' encoding: a short text converts on the
// stack, a longer one into a string.
Extent measure_converted(host::Easel* easel, const FontMetrics& m, const char* text, int32_t length) {
  char small[short_area];
  if (conversion_room(length) <= int64_t{sizeof small}) return measure(m, convert_into(easel, text, length, small));
  return measure(m, converted(easel, text, length));
}

int32_t advance(const FontMetrics& m, char c) {
  const int16_t* v = character_metrics(m, static_cast<uint8_t>(c), false);
  return v ? static_cast<uint16_t>(v[0]) : 0;
}

// Text bytes as the printer takes them: runs of printable bytes, and runs of control bytes
// as transparent data.
void send_text(OutputControlBlock* out, std::string_view bytes) {
  size_t at = 0;
  while (at < bytes.size()) {
    const bool control = static_cast<uint8_t>(bytes[at]) < 0x20;
    size_t end = at;
    while (end < bytes.size() && (static_cast<uint8_t>(bytes[end]) < 0x20) == control) ++end;
    if (control) {
      put(out, "\x1B&p");
      put_number(out, static_cast<int32_t>(end - at));
      put(out, "X");
    }
    yugppack(out, bytes.data() + at, static_cast<int32_t>(end - at), nullptr);
    at = end;
  }
}

void place_text(PclDevice* d, int32_t x, int32_t y, int32_t rotation, std::string_view bytes) {
  OutputControlBlock* out = d->output;
  // The move and a text of printable bytes made at once and packed whole, where commands go
  // as they stand: the bytes the move and the text one by one would pack.
  constexpr size_t most_at_once = 256;
  if (rotation == 0 && bytes.size() <= most_at_once && pcl_plain_commands(out) &&
      std::none_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<uint8_t>(c) < 0x20; })) {
    char whole[cursor_room + most_at_once];
    const int32_t n = pcl_cursor_bytes(d, x + d->left_offset, y + d->top_offset, whole);
    bytes.copy(whole + n, bytes.size());
    yugppack(out, whole, n + static_cast<int32_t>(bytes.size()), nullptr);
    return;
  }
  pcl_cmv(d, x + d->left_offset, y + d->top_offset, cursor::absolute);
  if (rotation != 0) {
    put(out, "\x1B&a");
    put_number(out, rotation);
    put(out, "P");
  }
  send_text(out, bytes);
  if (rotation != 0) put(out, "\x1B&a0P");
}

// Text the printer font's symbol set holds (or that no face has), in the current font at
// (x, y): the text as the printer takes it, cut at the clip rectangles. area: the text's
// working copy, conversion_room bytes.
void draw_plain(host::Easel* easel, PclDevice* d, const PclFontRecord* font, int32_t x, int32_t y, int32_t rotation,
                const char* text, int32_t length, char* area) {
  OutputControlBlock* out = d->output;
  // Printable ASCII that the transcoder gives back as it is stays as it stands.
  host::Transcoder* transcoder = easel->transcoders[0];
  const auto printable = [](char c) { return static_cast<uint8_t>(c) - 0x20u <= 0x7Eu - 0x20u; };
  const bool as_is =
      transcoder && length > 0 && std::all_of(text, text + length, printable) && yugpas_is(out, transcoder);
  const std::string_view measured =
      as_is ? std::string_view(text, static_cast<size_t>(length)) : convert_into(easel, text, length, area);
  if (transcoder && !as_is)
    yugpcount_replaced(out, std::string_view(text, static_cast<size_t>(length)), measured);
  const bool session_output = out->output_encoding == v_global_gcb_anchor->encoding->current_id;
  const std::string_view sent = session_output ? std::string_view(text, static_cast<size_t>(length)) : measured;
  // 5.
  if (!d->clip_rectangles || d->clip_count <= 0) {
    place_text(d, x, y, rotation, sent);
  } else {
    // 6. Characters are counted in the measured copy, which is the sent text but under the
    // session-encoded output.
    const FontMetrics* m = font ? &font->metrics : nullptr;
    for (int32_t i = 0; i < d->clip_count; ++i) {
      const int16_t* c = d->clip_rectangles + 4 * i;
      if (y < c[1] || y > c[3]) continue;
      size_t first = 0;
      int32_t at = x;
      if (x < c[0]) {
        int32_t run = x;
        while (first < measured.size() && run + (m ? advance(*m, measured[first]) : 0) <= c[0])
          run += m ? advance(*m, measured[first++]) : 0;
        if (first >= measured.size()) continue;
        at = c[0];
      }
      size_t last = first;
      int32_t width = 0;
      while (last < measured.size() && at + width + (m ? advance(*m, measured[last]) : 0) <= c[2])
        width += m ? advance(*m, measured[last++]) : 0;
      if (last == first) continue;
      const std::string_view taken(measured.data() + first, last - first);
      if (m && y - measure(*m, taken).top < c[1]) continue;
      place_text(d, at, y, rotation, session_output ? sent.substr(first, last - first) : taken);
    }
  }
}

// A text's extent in the font, not kept: the symbol set's text as the metrics give it; a text
// with runs beyond it, the sum of its runs (truncated to whole dots) and the highest and
// lowest of them.
Extent laid_out_extent(host::Easel* easel, PrinterBlock* block, const PclFontRecord& font, const char* text,
                       int32_t length) {
  // A text that cannot be laid out measures as the printer's own; its drawing stops the
  // document.
  const fallback::Line* line = nullptr;
  if (host::failed(lay_out_beyond(block, font, text, length, &line)) || !line)
    return measure_converted(easel, font.metrics, text, length);
  double width = 0, top = 0, bottom = 0;
  for (const fallback::Run& run : line->runs) {
    if (run.kind == fallback::Run::code_page) {
      const Extent e = measure_converted(easel, font.metrics, text + run.start, run.length);
      width += e.width;
      top = std::max<double>(top, e.top);
      bottom = std::max<double>(bottom, e.bottom);
    } else {
      width += run.width;
      top = std::max(top, run.ascent);
      bottom = std::max(bottom, run.descent);
    }
  }
  return {static_cast<int32_t>(std::ceil(top)), static_cast<int32_t>(std::ceil(bottom)), static_cast<int32_t>(width)};
}

// A text's extent in the font; one that may reach the fallback faces is measured once a
// document.
Extent measure_text(host::Easel* easel, PrinterBlock* block, const PclFontRecord& font, const char* text,
                    int32_t length) {
  bool added = false;
  TextExtent* kept = kept_extent(block, font, text, length, &added);
  if (!kept) return measure_converted(easel, font.metrics, text, length);
  if (added) {
    const Extent e = laid_out_extent(easel, block, font, text, length);
    *kept = {e.top, e.bottom, e.width};
  }
  return {kept->top, kept->bottom, kept->width};
}

}  // namespace

// 0-17 give -7, then each 17 classes one step more, up to 7 for 239-255.
int32_t pcl_weight(uint8_t weight_class) { return weight_class <= 17 ? -7 : -6 + (weight_class - 18) / 17; }

int32_t pcl_width_code(uint8_t w) {
  struct Band {
    uint8_t last;
    int32_t code;
  };
  constexpr Band bands[] = {{20, 16}, {47, 12}, {74, 8}, {101, 4}, {182, 0}, {209, 24}, {255, 28}};
  for (const Band& b : bands)
    if (w <= b.last) return b.code;
  return 28;
}

PclFontRecord* font_of(void* handle, int32_t font_id) {
  PrinterBlock* block = printer_block_of(handle);
  if (!block) return nullptr;
  auto* head = static_cast<PclFontRecord*>(block->default_font);
  if (font_id == 0) return head;
  for (::FontRecord* f = head; f; f = f->next)
    if (f->id == font_id) return static_cast<PclFontRecord*>(f);
  return nullptr;
}

host::Status load_metrics(host::Easel* easel, const PclDevice* d, PclFontRecord* font, const host::FontRequest* asked) {
  host::TaskContext* context = font->task_context;
  FontKey key{};
  set_counted(key.printer, counted_text(easel->options.printer_name));
  host::Status s = yugpmky(easel, asked, &font->key_request, &key, easel->options.orientation);
  if (host::failed(s)) return s;
  // The character set's Code: the symbol set the metrics are read for.
  char code[256];
  RegistryValueItem item{"Code", 4, 0, code, sizeof code};
  const std::string subkey = "PRINTER SETUP\\FONTS\\" + std::string(counted_text(key.typeface)) +
                             "\\CHARACTER SETS\\" + std::string(counted_text(key.character_set));
  const std::string_view printer = counted_text(easel->options.printer_name);
  const int32_t code_length =
      host::failed(yugpvrg(context, printer.data(), static_cast<int32_t>(printer.size()), &item, subkey.data(),
                           static_cast<int32_t>(subkey.size())))
          ? 0
          : std::clamp<int32_t>(item.length, 0, sizeof code);
  MetricsCatalogBlock* member = nullptr;
  s = yugpomc(&key, &member, context, metrics_member_type);
  if (host::failed(s)) return s;
  FontMetrics& m = font->metrics;
  m.context = context;
  m.size = asked->font.size;
  s = readtfm(&m, member, d->resolution, code, code_length);
  const host::Status closed = yugpcmc(member);
  if (host::failed(s)) return s;
  if (host::failed(closed)) return closed;
  // What the shared entries read: items 8, 11, 12 and 13 of yugqfat are the scaled tags 419,
  // 422 and 420 and the line height.
  font->ascent = m.ascent;
  font->descent = m.descent;
  font->character_width = m.width_420;
  font->average_width = m.width_419;
  font->line_height = m.value_422;
  font->box_width = m.width_420;
  font->cap_height = m.line_height;
  font->point_size = asked->font.size;
  return 0;
}

host::Status yugdgtf(void* handle, int32_t* font_id, host::FontRequest* request) {
  host::Easel* easel = easel_of(handle);
  PrinterBlock* block = printer_block_of(handle);
  *font_id = 0;
  if (!easel || !block || !block->default_font) return font_lists::no_driver_block;
  auto* default_font = static_cast<PclFontRecord*>(block->default_font);
  const host::FontAttributes& a = request->font;
  // 1. A request that asks for nothing: the default font.
  const bool nothing = a.charset == -1 && a.style == -1 && a.weight == -1 && a.family == -1;
  if (!request->typeface && !a.family_name && nothing && a.size == -1) {
    *font_id = default_font->id;
    return 0;
  }
  host::FontRequest asked = *request;
  if (asked.font.size == -1) asked.font.size = default_font->key_request.font.size;
  // 2. Rotations of whole quarter turns only.
  if (std::abs(asked.font.baseline_angle) % (90 * 64) != 0) return 2;
  // 3. A size in device dots, in tenths of a point for this call.
  if (asked.font.flags & font_lists::size_in_dots)
    asked.font.size = static_cast<int32_t>(asked.font.size / (easel->info.x_dots_per_mm * 25.4) * 720);
  // 4. An installed record that serves the request.
  ::FontRecord* match = nullptr;
  const int32_t found = psl::yugpext(&asked, default_font, &match);
  if (host::failed(found)) return found;
  if (found == psl::font_match::exact && match) {
    if (match->reference_count >= 0) ++match->reference_count;
    *font_id = match->id;
    return 0;
  }
  // 5. A new record at the end of the list; on any failure the default font goes back with
  // the status.
  host::TaskContext* context = block->document.context;
  auto* font = static_cast<PclFontRecord*>(vmalcp_handler(context->pool, sizeof(PclFontRecord), 6));
  if (!font) return host::status::no_memory;
  font->task_context = context;
  font->metrics.context = context;
  auto release_font = [&](host::Status status) {
    free_metrics(&font->metrics);
    yugpfreefnt(context, &font->request);
    yugpfreefnt(context, &font->key_request);
    vmfree_handler(context->pool, font, 0, 4);
    *font_id = default_font->id;
    return status;
  };
  if (const host::Status s = copyfnt(context, &asked, &font->request); host::failed(s)) return release_font(s);
  if (const host::Status s = load_metrics(easel, &block->device, font, &asked); host::failed(s))
    return release_font(s);
  std::memcpy(font->tag, "pclFontD", 8);
  std::memcpy(font->metrics.metrics_tag_2, "pclFontD", 8);
  const char* face = asked.font.family_name ? asked.font.family_name : font->metrics.typeface;
  set_counted(font->typeface, face);
  set_counted(font->typeface_copy, face);
  ::FontRecord* last = default_font;
  while (last->next) last = last->next;
  font->previous = last;
  last->next = font;
  font->id = last->id + 1;
  font->reference_count = 1;
  *font_id = font->id;
  return 0;
}

host::Status yugdfrf(void* handle, int32_t font_id) {
  PrinterBlock* block = printer_block_of(handle);
  if (!block || font_id == 0) return 0;
  for (::FontRecord* f = block->default_font; f; f = f->next) {
    if (f->id != font_id) continue;
    if (f->reference_count < 0 || --f->reference_count > 0) return 0;
    // The last use: unlinked and freed. A text entry that still names it as the current
    // font gets the default font (font_of answers none for an unknown id).
    if (f->previous) f->previous->next = f->next;
    if (f->next) f->next->previous = f->previous;
    host::Easel* easel = easel_of(handle);
    if (easel && easel->status.font_id == font_id) easel->status.font_id = 0;
    auto* font = static_cast<PclFontRecord*>(f);
    host::TaskContext* context = font->task_context;
    free_metrics(&font->metrics);
    yugpfreefnt(context, &font->request);
    yugpfreefnt(context, &font->key_request);
    vmfree_handler(context->pool, font, 0, 4);
    return 0;
  }
  return 0;
}

void select_printer_font(PrinterBlock* block, const PclFontRecord& font) {
  const FontMetrics& m = font.metrics;
  OutputControlBlock* out = block->device.output;
  // A font without metrics has no symbol set to select: the printer's default font.
  if (!m.symbol_set[0]) {
    put(out, "\x1B(3@");
    return;
  }
  // 1. One piece of at most 32 characters.
  const std::string head = std::string("\x1B(") + m.symbol_set + "\x1B(s";
  put(out, std::string_view(head).substr(0, 32));
  // 2-4.
  const int32_t size = font.point_size > 0 ? font.point_size : m.size;
  put_number(out, m.pitch_412 > 0 ? 0 : 1);
  put(out, "p");
  if (m.pitch_412 > 0 && m.units_408 != 0 && m.scale_406 != 0) {
    yugppdb(out, 1.0 / ((size / 10.0) * (m.pitch_412 / m.units_408) * m.scale_406), 4, 2);
    put(out, "h");
  }
  yugppdb(out, size / 10.0, 5, 2);
  put(out, "v");
  // 5, 6.
  const int32_t posture = m.posture_413 > 0 ? 1 : m.posture_413 < 0 ? 2 : 0;
  put_number(out, 32 * (m.structure_410 / 8) + posture + pcl_width_code(m.width_414));
  put(out, "s");
  put_number(out, pcl_weight(m.weight_411));
  put(out, "b");
  // 7.
  yugppack(out, m.typeface, static_cast<int32_t>(std::strlen(m.typeface)), nullptr);
  put(out, "T");
}

host::Status yugfont(void* handle, int32_t font_id) {
  host::Easel* easel = easel_of(handle);
  PrinterBlock* block = printer_block_of(handle);
  if (!easel || !block || !block->device.output) return 0;
  if (font_id != 0 && font_id == easel->status.font_id) return 0;
  PclFontRecord* font = font_of(handle, font_id);
  if (!font) return 0;
  // A font without metrics has no symbol set to select: the printer keeps its own font.
  if (!font->metrics.symbol_set[0]) return 0;
  select_printer_font(block, *font);
  easel->status.font_id = font->id;
  return 0;
}

host::Status yugtext(void* handle, int32_t x, int32_t y, const char* text, int32_t length) {
  host::Easel* easel = easel_of(handle);
  PrinterBlock* block = printer_block_of(handle);
  if (!easel || !block || !block->device.output || !text) return 0;
  PclDevice* d = &block->device;
  OutputControlBlock* out = d->output;
  // 1. White text on the page's white.
  bool white = false;
  if (easel->status.text_colour == easel->status.background_colour && d->level >= 50 && length > 0) {
    const auto* c = static_cast<const ColourRecord*>(yugprsget(block->document.colours, easel->status.text_colour));
    white = c && c->actual.red == 65535 && c->actual.green == 65535 && c->actual.blue == 65535;
  }
  if (white) put(out, "\x1B*v0n1o1T");
  // 2.
  x -= easel->status.origin_x;
  y -= easel->status.origin_y;
  d->current_x = x;
  d->current_y = y;
  // 3.
  if (length <= 0) {
    const int64_t n = -int64_t{length};
    if (n > 0) yugppack(out, text, static_cast<int32_t>(n), nullptr);
    return 0;
  }
  // 4. The working copy the text converts into, for the whole text or any run of it. A text
  // that could not be drawn would leave the page without it: the document stops, so that the
  // close answers the failure rather than writing the file as though whole.
  // A cell's short text converts on the stack, a longer one in the pool.
  host::PoolObject* pool = easel->context->pool;
  char small[short_area];
  const int64_t room = conversion_room(length);
  char* area = room <= int64_t{sizeof small} ? small : static_cast<char*>(vmalcp_handler(pool, static_cast<size_t>(room), 6));
  if (!area) return stop_drawing(out, host::status::no_memory);
  const auto release_area = [&] {
    if (area != small) vmfree_handler(pool, area, 0, 4);
  };
  PclFontRecord* font = easel->status.font_id ? font_of(handle, easel->status.font_id) : nullptr;
  if (!font) font = font_of(handle, 0);
  int32_t rotation = font ? font->request.font.baseline_angle / 64 : 0;
  if (rotation < 0) rotation += 360;
  const fallback::Line* line = nullptr;
  if (font) {
    if (const host::Status s = lay_out_beyond(block, *font, text, length, &line); host::failed(s)) {
      release_area();
      return stop_drawing(out, s);
    }
  }
  if (!line) {
    draw_plain(easel, d, font, x, y, rotation, text, length, area);
  } else {
    // The runs in visual order, each where the widths of those before it end.
    double at = x;
    for (const fallback::Run& run : line->runs) {
      if (run.kind == fallback::Run::code_page) {
        draw_plain(easel, d, font, static_cast<int32_t>(std::lround(at)), y, rotation, text + run.start, run.length,
                   area);
        at += measure(font->metrics, convert_into(easel, text + run.start, run.length, area)).width;
      } else {
        draw_fallback_run(block, *font, *line, run, at, y, rotation);
        at += run.width;
      }
    }
  }
  release_area();
  if (white) put(out, "\x1B*v0n0o0T");
  // 7.
  d->page_blank = 0;
  return 0;
}

host::Status yugdtxs(void* handle, int32_t font_id, const char* text, int32_t length, host::TextExtents* extents) {
  host::Easel* easel = easel_of(handle);
  PrinterBlock* block = printer_block_of(handle);
  if (!easel || !block || !extents) return 0;
  const PclFontRecord* font = font_id ? font_of(handle, font_id) : nullptr;
  if (!font) {
    const PclDevice& d = block->device;
    extents->ascent = d.default_ascent;
    extents->descent = d.default_descent;
    extents->width = length > 0 ? d.default_width * length : d.default_width;
    return 0;
  }
  const Extent e = text && length > 0 ? measure_text(easel, block, *font, text, length) : Extent{};
  extents->ascent = e.top;
  extents->descent = e.bottom;
  extents->width = e.width;
  return 0;
}

host::Status yugdqch(void* handle, int32_t font_id, const char* character, host::CharacterMetrics* metrics) {
  host::Easel* easel = easel_of(handle);
  PrinterBlock* block = printer_block_of(handle);
  if (!easel || !block || !metrics) return 0;
  const PclFontRecord* font = font_id ? font_of(handle, font_id) : nullptr;
  if (!font || !character) {
    const PclDevice& d = block->device;
    *metrics = {1, 1, d.default_width, d.default_ascent, d.default_descent, {}};
    return 0;
  }
  const std::string c = converted(easel, character, 1);
  const int16_t* v = c.empty() ? nullptr : character_metrics(font->metrics, static_cast<uint8_t>(c[0]), true);
  if (!v) {
    *metrics = {};
    return 0;
  }
  *metrics = {std::abs(v[2]), v[3], static_cast<uint16_t>(v[0]), v[4], std::abs(v[5]), {}};
  return 0;
}

host::Status yugqtbp(void* handle, intptr_t font_id, intptr_t text, intptr_t length, intptr_t corners) {
  host::Easel* easel = easel_of(handle);
  const PclFontRecord* font = font_of(handle, static_cast<int32_t>(font_id));
  if (!font) font = font_of(handle, 0);
  if (!easel || !font || !corners) return 0;
  const auto n = static_cast<int32_t>(length);
  const Extent e =
      text && n > 0 ? measure_text(easel, printer_block_of(handle), *font, reinterpret_cast<const char*>(text), n)
                    : Extent{};
  const int32_t extent[3] = {e.top, e.bottom, e.width};
  yugptxq(extent, font->request.font.baseline_angle, reinterpret_cast<int16_t*>(corners));
  return 0;
}

}  // namespace pcl
