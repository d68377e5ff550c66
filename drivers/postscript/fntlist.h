// The driver font lists that the PostScript and PDF drivers share: the default record made
// at the open, a record per distinct font request (shared when an installed record matches
// it exactly), and the text extent, text box and character entries that measure with a
// record's width table. A driver's record type extends the framework's FontRecord and
// supplies, beside its type:
//   read_metrics(block, record, key)  reads the open metrics member into the record
//   font_made(block, record)          what the driver adds once a new record is complete
//   release_extras(block, record)     frees what the driver's reading added to the record
// Its control block gives default_font and document.context, document.dots_per_point and
// document.default_ascent, default_descent and default_width.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/wzstr.h"
#include "drivers/common/yugpdev.h"
#include "drivers/common/yugpfont.h"
#include "drivers/common/yugpgda.h"
#include "drivers/common/yugpio.h"
#include "drivers/common/yugpomc.h"
#include "drivers/postscript/pslmatch.h"
#include "host/services.h"

namespace font_lists {

inline constexpr uint32_t zero_filled = 6;  // pool flags
inline constexpr uint32_t free_flags = 4;
inline constexpr char member_type[] = "PSL     ";
inline constexpr host::Status no_driver_block = host::make_status(0x80000000);
inline constexpr int32_t size_in_dots = 0x10;  // request flag: the size is in device dots
inline constexpr char courier[] = "Courier";

// The metric words of the default record until its metrics are read.
inline constexpr int32_t default_line_height = 52;
inline constexpr int32_t default_average_width = 30;
inline constexpr int32_t default_box_width = 30;
inline constexpr int32_t default_cap_height = 44;
// The default text metrics, device units, when the default font's metrics give none.
inline constexpr int32_t fallback_ascent = 37;
inline constexpr int32_t fallback_descent = 7;
inline constexpr int32_t fallback_width = 30;

inline host::Easel* easel_of(void* handle) { return static_cast<host::EaselHandle*>(handle)->easel; }

inline void release(host::PoolObject* pool, const void* block) {
  if (block) pool->release(pool, const_cast<void*>(block), 0, free_flags);
}

// Frees a record with its texts and tables.
template <class Block, class Record>
void free_record(Block* block, Record* font) {
  host::TaskContext* context = font->task_context;
  release_extras(block, font);
  yugpfreefnt(context, &font->request);
  yugpfreefnt(context, &font->key_request);
  release(context->pool, font->width_table);
  release(context->pool, font->metrics_table);
  release(context->pool, font);
}

// The record a client's id names; null for 0 or an id the list does not hold.
template <class Block>
::FontRecord* record_of(const Block* block, int32_t font_id) {
  if (font_id == 0) return nullptr;
  for (::FontRecord* f = block->default_font; f; f = f->next)
    if (f->id == font_id) return f;
  return nullptr;
}

// The printer's font key of a request, with its printer name.
inline FontKey key_of_printer(const host::Easel* easel) {
  FontKey key{};
  set_counted(key.printer, counted_text(easel->options.printer_name));
  return key;
}

// A text's ascent, descent and width from the record's width table, after the easel's text
// transcoder converted a copy of it. A text of printable ASCII is measured as it stands where
// the transcoder gives such characters back as they are, as the output channel out has found
// (yugpas_is; none: it is converted).
host::Status measure(const host::Easel* easel, const ::FontRecord* font, const char* text, int32_t length,
                     int32_t extent[3], OutputControlBlock* out = nullptr);
// The same, the width (device dots) not yet truncated, the ascent and descent as measure gives
// them: what a text's parts add up to.
host::Status measure_exact(const host::Easel* easel, const ::FontRecord* font, const char* text, int32_t length,
                           double* width, int32_t* ascent, int32_t* descent, OutputControlBlock* out = nullptr);

// Fills the record's request with the printer's default font and its point size from it.
host::Status GetDefaultFont(::FontRecord* font, host::TaskContext* context, const host::PrinterName* printer);

// Makes the default font record at the open: the printer's default font request, the
// typeface "Courier" or the request's family name, and the default metric words.
template <class Block, class Record>
host::Status initialize(host::TaskContext* context, Block* block, const host::PrinterName* printer) {
  auto* font = static_cast<Record*>(context->pool->allocate(context->pool, sizeof(Record), zero_filled));
  if (!font) return host::status::no_memory;
  std::memcpy(font->tag, default_font_tag, sizeof font->tag);
  block->default_font = font;
  font->id = 1;
  font->reference_count = -1;
  host::FontAttributes& a = font->request.font;
  a = default_font_attributes;
  a.flags = 6;
  a.words_8_10[2] = 1;
  const host::Status s = font_lists::GetDefaultFont(font, context, printer);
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

// The default font's metrics at the open: its key, its AFM member read at the document's
// dots per point, its encoding codes and scale flag; the document's default metrics copied
// from it. A failure of the key, the member's open or its close is returned.
template <class Block, class Record>
host::Status load_default(host::Easel* easel, Block* block) {
  auto* font = static_cast<Record*>(block->default_font);
  FontKey key = key_of_printer(easel);
  host::Status s = yugpmky(easel, &font->request, &font->key_request, &key, easel->options.orientation);
  if (host::failed(s)) return s;
  s = yugpomc(&key, &font->metrics_member, font->task_context, member_type);
  if (host::failed(s)) return s;
  font->dots_per_point = block->document.dots_per_point;
  // A member that cannot be read leaves the default metrics; memory running out fails.
  const host::Status read = read_metrics(block, font, &key);
  s = yugpcmc(font->metrics_member);
  font->metrics_member = nullptr;
  if (host::same_status(read, host::status::no_memory)) return read;
  if (host::failed(s)) return s;
  SetEncodingVector(font, &key);
  psl::GetScaleFactor(font, &key);
  block->document.default_ascent = font->ascent;
  block->document.default_descent = font->descent;
  block->document.default_width = font->character_width;
  font->reference_count = -1;
  return 0;
}

// Frees every record of the list from the default font.
template <class Block, class Record>
void terminate(Block* block) {
  for (::FontRecord* font = block->default_font; font;) {
    ::FontRecord* next = font->next;
    free_record(block, static_cast<Record*>(font));
    font = next;
  }
  block->default_font = nullptr;
}

template <class Block, class Record>
host::Status get_typeface_entry(void* handle, Block* block, int32_t* font_id, host::FontRequest* request) {
  host::Easel* easel = easel_of(handle);
  *font_id = 0;
  if (!block || !block->default_font) return no_driver_block;
  ::FontRecord* default_font = block->default_font;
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
  ::FontRecord* match = nullptr;
  const int32_t found = psl::yugpext(&asked, default_font, &match);
  if (host::failed(found)) return found;
  if (found == psl::font_match::exact) {
    if (match->reference_count >= 0) ++match->reference_count;
    *font_id = match->id;
    return 0;
  }
  // 4. A new record, its font key and its metrics member.
  host::TaskContext* context = block->document.context ? block->document.context : easel->context;
  auto* font = static_cast<Record*>(context->pool->allocate(context->pool, sizeof(Record), zero_filled));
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
    free_record(block, font);
    return s;
  }
  // 5. With the metrics of the member (a record whose reading ran out of memory is not
  // kept), at the end of the list.
  yugpfreefnt(context, &font->key_request);  // the AFM reader names the font
  font->dots_per_point = block->document.dots_per_point;
  s = read_metrics(block, font, &key);
  yugpcmc(font->metrics_member);
  font->metrics_member = nullptr;
  if (host::same_status(s, host::status::no_memory)) {
    free_record(block, font);
    return s;
  }
  ::FontRecord* last = default_font;
  while (last->next) last = last->next;
  font->previous = last;
  last->next = font;
  font->id = last->id + 1;
  SetEncodingVector(font, &key);
  psl::GetScaleFactor(font, &key);
  font->point_size = asked.font.size;
  std::memcpy(font->data_tag, data_tag, sizeof font->data_tag);
  font->reference_count = 1;
  font_made(block, font);
  *font_id = font->id;
  return 0;
}

template <class Block>
host::Status text_size_entry(void* handle, const Block* block, int32_t font_id, const char* text, int32_t length,
                             host::TextExtents* extents) {
  if (!block) return no_driver_block;
  const ::FontRecord* font = record_of(block, font_id);
  if (!font) {
    const auto& d = block->document;
    *extents = {d.default_ascent, d.default_descent, length > 0 ? d.default_width * length : d.default_width};
    return 0;
  }
  int32_t extent[3];
  if (host::Status s = measure(easel_of(handle), font, text, length, extent, block->document.output); host::failed(s))
    return s;
  *extents = {extent[0], extent[1], extent[2]};
  return 0;
}

template <class Block>
host::Status text_box_entry(void* handle, const Block* block, intptr_t font_id, intptr_t text, intptr_t length,
                            intptr_t corners) {
  if (!block || !block->default_font) return no_driver_block;
  const ::FontRecord* font = record_of(block, static_cast<int32_t>(font_id));
  if (!font) font = block->default_font;
  int32_t extent[3];
  if (host::Status s = measure(easel_of(handle), font, reinterpret_cast<const char*>(text),
                               static_cast<int32_t>(length), extent);
      host::failed(s))
    return s;
  yugptxq(extent, font->request.font.baseline_angle, reinterpret_cast<int16_t*>(corners));
  return 0;
}

// The metrics of one character, through the easel's text transcoder.
void character_metrics(const host::Easel* easel, const ::FontRecord* font, const char* character,
                       host::CharacterMetrics* metrics);

template <class Block>
host::Status character_entry(void* handle, const Block* block, int32_t font_id, const char* character,
                             host::CharacterMetrics* metrics) {
  if (!block) return no_driver_block;
  const ::FontRecord* font = record_of(block, font_id);
  if (!font) {
    const auto& d = block->document;
    metrics->left = 1;
    metrics->cell_width = 1;
    metrics->advance_width = d.default_width;
    metrics->ascent = d.default_ascent;
    metrics->descent = d.default_descent;
    return 0;
  }
  character_metrics(easel_of(handle), font, character, metrics);
  return 0;
}

}  // namespace font_lists
