// The parts of the shared driver font lists that do not depend on a driver's blocks: the
// default font request, and the measuring of texts and characters with a width table.
#include "drivers/postscript/fntlist.h"

namespace font_lists {

namespace {

// The width, highest top and lowest bottom of bytes in the record's width table.
[[gnu::always_inline]] inline void add_widths(const ::FontRecord* font, const unsigned char* bytes, int32_t length,
                                              double* width_out, int32_t* ascent_out, int32_t* descent_out) {
  double width = 0;
  int32_t ascent = 0, descent = 0;
  if (font->width_table) {
    for (int32_t i = 0; i < length; ++i) {
      const int32_t c = bytes[i];
      if (c < font->first_code || c > font->last_code) continue;
      const WidthEntry& e = font->width_table[c - font->first_code];
      width += e.width;
      ascent = std::max(ascent, e.ury);
      descent = std::min(descent, e.lly);
    }
  }
  *width_out = width;
  *ascent_out = ascent;
  *descent_out = std::abs(descent);
}

bool printable_ascii(const char* text, int32_t length) {
  for (int32_t i = 0; i < length; ++i)
    if (static_cast<unsigned char>(text[i]) - 0x20u > 0x7Eu - 0x20u) return false;
  return true;
}

}  // namespace

host::Status measure_exact(const host::Easel* easel, const ::FontRecord* font, const char* text, int32_t length,
                           double* width_out, int32_t* ascent_out, int32_t* descent_out, OutputControlBlock* out) {
  length = std::max(length, 0);
  // Nothing to convert: the bytes as they stand.
  host::Transcoder* const transcoder = easel->transcoders[0];
  if (!transcoder || length == 0 || (out && printable_ascii(text, length) && yugpas_is(out, transcoder))) {
    add_widths(font, reinterpret_cast<const unsigned char*>(text), length, width_out, ascent_out, descent_out);
    return 0;
  }
  // The text is converted in a copy: on the stack for a text of a line or so (the measures of
  // a table's cells, many a row), from the pool beyond.
  unsigned char small[256];
  host::PoolObject* pool = easel->context->pool;
  const bool pooled = length > static_cast<int32_t>(sizeof small);
  auto* copy = pooled ? static_cast<unsigned char*>(pool->allocate(pool, static_cast<size_t>(length), zero_filled))
                      : small;
  if (!copy) return host::status::no_memory;
  const auto let_go = [&] {
    if (pooled) release(pool, copy);
  };
  std::memcpy(copy, text, static_cast<size_t>(length));
  int32_t room = length;
  const char* source = reinterpret_cast<const char*>(copy);
  if (host::Status s = transcoder->convert(transcoder, source, length, reinterpret_cast<char*>(copy), &room);
      host::failed(s)) {
    let_go();
    return s;
  }
  add_widths(font, copy, std::clamp(room, 0, length), width_out, ascent_out, descent_out);
  let_go();
  return 0;
}

host::Status measure(const host::Easel* easel, const ::FontRecord* font, const char* text, int32_t length,
                     int32_t extent[3], OutputControlBlock* out) {
  double width = 0;
  if (host::Status s = measure_exact(easel, font, text, length, &width, &extent[0], &extent[1], out); host::failed(s))
    return s;
  extent[2] = static_cast<int32_t>(std::trunc(width));
  return 0;
}

host::Status GetDefaultFont(::FontRecord* font, host::TaskContext* context, const host::PrinterName* printer) {
  const host::Status s = yugpdefaultfontinfo(context, printer, &font->request);
  font->point_size = font->request.font.size;
  return s;
}

void character_metrics(const host::Easel* easel, const ::FontRecord* font, const char* character,
                       host::CharacterMetrics* metrics) {
  char c = character[0];
  if (host::Transcoder* transcoder = easel->transcoders[0]) {
    char converted = c;
    int32_t room = 1;
    if (!host::failed(transcoder->convert(transcoder, &c, 1, &converted, &room)) && room == 1) c = converted;
  }
  const int32_t code = static_cast<unsigned char>(c);
  if (!font->width_table || code < font->first_code || code > font->last_code) return;
  const WidthEntry& e = font->width_table[code - font->first_code];
  metrics->left = std::abs(e.llx);
  metrics->cell_width = e.urx;
  metrics->advance_width = static_cast<int32_t>(std::trunc(e.width));
  metrics->ascent = e.ury;
  metrics->descent = std::abs(e.lly);
}

}  // namespace font_lists
