// The PostScript driver's font records and text metrics: the default record made at the
// open, a record per distinct font request (shared when an installed record matches it
// exactly), and the text extent, text box and character entries that measure with a
// record's width table.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "drivers/common/yugpdev.h"
#include "drivers/common/yugpgda.h"
#include "drivers/common/yugpomc.h"
#include "drivers/postscript/pslctl.h"
#include "drivers/postscript/pslfont.h"
#include "drivers/postscript/readps.h"
#include "host/services.h"

namespace psl {

namespace {

constexpr uint32_t zero_filled = 6;  // pool flags
constexpr uint32_t free_flags = 4;
constexpr char member_type[] = "PSL     ";
constexpr host::Status no_driver_block = host::make_status(0x80000000);
constexpr int32_t size_in_dots = 0x10;  // request flag: the size is in device dots
constexpr char courier[] = "Courier";

// The metric words of the default record until its metrics are read.
constexpr int32_t default_line_height = 52;
constexpr int32_t default_average_width = 30;
constexpr int32_t default_box_width = 30;
constexpr int32_t default_cap_height = 44;

host::Easel* easel_of(void* handle) { return static_cast<host::EaselHandle*>(handle)->easel; }

void release(host::PoolObject* pool, const void* block) {
  if (block) pool->release(pool, const_cast<void*>(block), 0, free_flags);
}

// Frees a record with its texts and tables.
void free_record(FontRecord* font) {
  host::TaskContext* context = font->task_context;
  yugpfreefnt(context, &font->request);
  yugpfreefnt(context, &font->key_request);
  release(context->pool, font->width_table);
  release(context->pool, font->metrics_table);
  release(context->pool, font);
}

// The record a client's id names; null for 0 or an id the list does not hold.
FontRecord* record_of(const PrinterBlock* block, int32_t font_id) {
  if (font_id == 0) return nullptr;
  for (FontRecord* f = block->default_font; f; f = f->next)
    if (f->id == font_id) return f;
  return nullptr;
}

// The easel and printer control block of an entry's handle (null before the open).
const PrinterBlock* block_of(void* handle, const host::Easel** easel) {
  *easel = easel_of(handle);
  return printer_block(*easel);
}

// The printer's font key of a request, with its printer name.
FontKey key_of_printer(const host::Easel* easel) {
  FontKey key{};
  set_counted(key.printer, counted_text(easel->options.printer_name));
  return key;
}

// A text's ascent, descent and width from the record's width table, after the easel's text
// transcoder converted a copy of it.
host::Status measure(const host::Easel* easel, const FontRecord* font, const char* text, int32_t length,
                     int32_t extent[3]) {
  length = std::max(length, 0);
  host::PoolObject* pool = easel->context->pool;
  auto* copy = static_cast<unsigned char*>(pool->allocate(pool, static_cast<size_t>(std::max(length, 1)), zero_filled));
  if (!copy) return host::status::no_memory;
  if (length > 0) std::memcpy(copy, text, static_cast<size_t>(length));
  if (host::Transcoder* transcoder = easel->transcoders[0]; transcoder && length > 0) {
    int32_t room = length;
    const char* source = reinterpret_cast<const char*>(copy);
    if (host::Status s = transcoder->convert(transcoder, source, length, reinterpret_cast<char*>(copy), &room);
        host::failed(s)) {
      release(pool, copy);
      return s;
    }
    length = std::clamp(room, 0, length);
  }
  double width = 0;
  int32_t ascent = 0, descent = 0;
  if (font->width_table) {
    for (int32_t i = 0; i < length; ++i) {
      const int32_t c = copy[i];
      if (c < font->first_code || c > font->last_code) continue;
      const WidthEntry& e = font->width_table[c - font->first_code];
      width += e.width;
      ascent = std::max(ascent, e.ury);
      descent = std::min(descent, e.lly);
    }
  }
  release(pool, copy);
  extent[0] = ascent;
  extent[1] = std::abs(descent);
  extent[2] = static_cast<int32_t>(std::trunc(width));
  return 0;
}

}  // namespace

host::Status GetDefaultFont(FontRecord* font, host::TaskContext* context, const host::PrinterName* printer) {
  const host::Status s = yugpdefaultfontinfo(context, printer, &font->request);
  font->point_size = font->request.font.size;
  return s;
}

host::Status InitializeFontList(host::TaskContext* context, PrinterBlock* block, const host::PrinterName* printer) {
  auto* font = static_cast<FontRecord*>(context->pool->allocate(context->pool, sizeof(FontRecord), zero_filled));
  if (!font) return host::status::no_memory;
  std::memcpy(font->tag, default_font_tag, sizeof font->tag);
  block->default_font = font;
  font->id = 1;
  font->reference_count = -1;
  host::FontAttributes& a = font->request.font;
  a = default_font_attributes;
  a.flags = 6;
  a.words_8_10[2] = 1;
  const host::Status s = GetDefaultFont(font, context, printer);
  font->task_context = context;
  const char* face = a.family_name ? a.family_name : courier;
  set_counted(font->typeface, face);
  set_counted(font->typeface_copy, face);
  font->ascent = fallback_ascent;
  font->descent = fallback_descent;
  font->character_width = fallback_width;
  font->line_height = default_line_height;
  font->average_width = default_average_width;
  font->box_width = default_box_width;
  font->cap_height = default_cap_height;
  font->point_size = a.size;
  return s;
}

host::Status LoadDefaultFont(host::Easel* easel, PrinterBlock* block) {
  FontRecord* font = block->default_font;
  FontKey key = key_of_printer(easel);
  host::Status s = yugpmky(easel, &font->request, &font->key_request, &key, easel->options.orientation);
  if (host::failed(s)) return s;
  s = yugpomc(&key, &font->metrics_member, font->task_context, member_type);
  if (host::failed(s)) return s;
  font->dots_per_point = block->document.dots_per_point;
  readps(font);
  s = yugpcmc(font->metrics_member);
  font->metrics_member = nullptr;
  if (host::failed(s)) return s;
  SetEncodingVector(font, &key);
  GetScaleFactor(font, &key);
  block->document.default_ascent = font->ascent;
  block->document.default_descent = font->descent;
  block->document.default_width = font->character_width;
  font->reference_count = -1;
  return 0;
}

void TerminateFontList(PrinterBlock* block) {
  for (FontRecord* font = block->default_font; font;) {
    FontRecord* next = font->next;
    free_record(font);
    font = next;
  }
  block->default_font = nullptr;
}

host::Status yugdgtf(void* handle, int32_t* font_id, host::FontRequest* request) {
  host::Easel* easel = easel_of(handle);
  PrinterBlock* block = printer_block(easel);
  *font_id = 0;
  if (!block || !block->default_font) return no_driver_block;
  FontRecord* default_font = block->default_font;
  const host::FontAttributes& a = request->font;
  // 1. A request that asks for nothing: the default font.
  const bool nothing = a.charset == -1 && a.style == -1 && a.weight == -1 && a.family == -1;
  if (!request->typeface && !a.family_name && nothing && a.size == -1) {
    *font_id = default_font->id;
    return 0;
  }
  // 2. The size in tenths of a point (the caller's request keeps its own).
  host::FontRequest asked = *request;
  if (asked.font.size == -1) asked.font.size = default_font->key_request.font.size;
  if (asked.font.flags & size_in_dots) {
    asked.font.size = nothing ? default_font->key_request.font.size
                              : static_cast<int32_t>(asked.font.size / (easel->info.x_dots_per_mm * 25.4) * 720);
  }
  // 3. An installed record that matches exactly.
  FontRecord* match = nullptr;
  const int32_t found = yugpext(&asked, default_font, &match);
  if (host::failed(found)) return found;
  if (found == font_match::exact) {
    if (match->reference_count >= 0) ++match->reference_count;
    *font_id = match->id;
    return 0;
  }
  // 4. A new record, its font key and its metrics member.
  host::TaskContext* context = block->document.context ? block->document.context : easel->context;
  auto* font = static_cast<FontRecord*>(context->pool->allocate(context->pool, sizeof(FontRecord), zero_filled));
  if (!font) return host::status::no_memory;
  font->task_context = context;
  FontKey key = key_of_printer(easel);
  host::Status s = yugpmky(easel, &asked, &font->key_request, &key, easel->options.orientation);
  if (!host::failed(s)) s = yugpomc(&key, &font->metrics_member, context, member_type);
  if (!host::failed(s)) {
    s = copyfnt(context, &asked, &font->request);
    if (host::failed(s)) yugpcmc(font->metrics_member);
  }
  if (host::failed(s)) {
    free_record(font);
    return s;
  }
  // 5. At the end of the list, with the metrics of the member.
  FontRecord* last = default_font;
  while (last->next) last = last->next;
  font->previous = last;
  last->next = font;
  font->id = last->id + 1;
  yugpfreefnt(context, &font->key_request);  // the AFM reader names the font
  font->dots_per_point = block->document.dots_per_point;
  readps(font);
  yugpcmc(font->metrics_member);
  font->metrics_member = nullptr;
  SetEncodingVector(font, &key);
  GetScaleFactor(font, &key);
  font->point_size = asked.font.size;
  std::memcpy(font->data_tag, data_tag, sizeof font->data_tag);
  font->reference_count = 1;
  *font_id = font->id;
  return 0;
}

host::Status yugdfrf(void*, int32_t) { return 0; }

host::Status yugdtxs(void* handle, int32_t font_id, const char* text, int32_t length, host::TextExtents* extents) {
  const host::Easel* easel = nullptr;
  const PrinterBlock* block = block_of(handle, &easel);
  if (!block) return no_driver_block;
  const FontRecord* font = record_of(block, font_id);
  if (!font) {
    const DocumentBlock& d = block->document;
    *extents = {d.default_ascent, d.default_descent, length > 0 ? d.default_width * length : d.default_width};
    return 0;
  }
  int32_t extent[3];
  if (host::Status s = measure(easel, font, text, length, extent); host::failed(s)) return s;
  *extents = {extent[0], extent[1], extent[2]};
  return 0;
}

host::Status yugqtbp(void* handle, intptr_t font_id, intptr_t text, intptr_t length, intptr_t corners) {
  const host::Easel* easel = nullptr;
  const PrinterBlock* block = block_of(handle, &easel);
  if (!block || !block->default_font) return no_driver_block;
  const FontRecord* font = record_of(block, static_cast<int32_t>(font_id));
  if (!font) font = block->default_font;
  int32_t extent[3];
  if (host::Status s = measure(easel, font, reinterpret_cast<const char*>(text), static_cast<int32_t>(length), extent);
      host::failed(s))
    return s;
  yugptxq(extent, font->request.font.baseline_angle, reinterpret_cast<int16_t*>(corners));
  return 0;
}

host::Status yugdqch(void* handle, int32_t font_id, const char* character, host::CharacterMetrics* metrics) {
  const host::Easel* easel = nullptr;
  const PrinterBlock* block = block_of(handle, &easel);
  if (!block) return no_driver_block;
  const FontRecord* font = record_of(block, font_id);
  if (!font) {
    const DocumentBlock& d = block->document;
    metrics->left = 1;
    metrics->cell_width = 1;
    metrics->advance_width = d.default_width;
    metrics->ascent = d.default_ascent;
    metrics->descent = d.default_descent;
    return 0;
  }
  char c = character[0];
  if (host::Transcoder* transcoder = easel->transcoders[0]) {
    char converted = c;
    int32_t room = 1;
    if (!host::failed(transcoder->convert(transcoder, &c, 1, &converted, &room)) && room == 1) c = converted;
  }
  const int32_t code = static_cast<unsigned char>(c);
  if (!font->width_table || code < font->first_code || code > font->last_code) return 0;
  const WidthEntry& e = font->width_table[code - font->first_code];
  metrics->left = std::abs(e.llx);
  metrics->cell_width = e.urx;
  metrics->advance_width = static_cast<int32_t>(std::trunc(e.width));
  metrics->ascent = e.ury;
  metrics->descent = std::abs(e.lly);
  return 0;
}

}  // namespace psl
