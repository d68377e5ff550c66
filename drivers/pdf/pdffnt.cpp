// The PDF driver's fonts: the font lists the PostScript driver shares (fntlist.h) over PDF
// records, which the PDF reading of the AFM reader fills and which carry the data of their
// PDF font object; the typeface of the printer's "Font" value; the fixed metrics of a
// double-byte font in a double-byte session; the font and descriptor objects written at the
// close.
#include "drivers/pdf/pdffnt.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "drivers/common/yugpreg.h"
#include "drivers/pdf/pdffall.h"
#include "drivers/pdf/pdfwrite.h"
#include "drivers/postscript/fntlist.h"
#include "drivers/postscript/readps.h"
#include "host/services.h"

namespace pdf {
namespace {

const DriverBlock* block_of(void* handle) { return driver_block(easel_of(handle)); }

bool same_counted(const host::CountedText<256>& a, const host::CountedText<256>& b) {
  return counted_text(a) == counted_text(b);
}

// The lengths are compared first, so the codes are read only when both records hold equally many.
// The count is then kept within 0 to 256, and two records with the same negative length compare no
// codes and count as equal.
bool same_encoding(const ::FontRecord* a, const ::FontRecord* b) {
  return a->encoding_length == b->encoding_length &&
         std::memcmp(a->encoding_codes, b->encoding_codes,
                     static_cast<size_t>(std::clamp<int16_t>(a->encoding_length, 0, 256))) == 0;
}

// New object numbers for a font: its font object, and its descriptor unless it is a standard
// font (a double-byte font takes one number more).
void take_numbers(FontRecord* font, int32_t* counter) {
  font->object.object_number = (*counter)++;
  if (font->metrics.standard) return;
  // With the counter at 10 on entry, the font object is 10 and the descriptor 11. The counter ends
  // at 12, or at 13 for a double-byte font. A standard font has already returned, with only 10
  // taken and descriptor_number left as it was.
  font->descriptor_number = *counter;
  *counter += prints_double_byte(font) ? 2 : 1;
}

// For n = 3 the resource is "/F3". The typeface is copied as the font name here, so it must be
// final before this call; a later change would not reach the object's /BaseFont.
void name_resource(FontRecord* font, int32_t n) {
  font->object.resource_number = n;
  char name[16] = "/F";
  set_counted(font->object.resource_name, std::string_view(name, static_cast<size_t>(2 + wzcichr(n, name + 2))));
  set_counted(font->object.font_name, counted_text(font->typeface));
  font->shared_object = 0;
}

}  // namespace

// SetFontName runs whatever readps returned, and its own status is dropped. A printer without a
// "Font" value therefore does not make the read fail; only readps decides the result.
host::Status read_metrics(DriverBlock*, FontRecord* font, const FontKey* key) {
  const host::Status read = psl::readps(font, &font->metrics);
  SetFontName(font, key);
  return read;
}

// The numbers come from the document's next_object, the same counter show_runs takes the fallback
// faces' objects from, so the two kinds of font cannot collide. A null font numbers the default
// record itself, which must then exist.
void font_made(DriverBlock* block, FontRecord* font) {
  GetFontObjectData(static_cast<FontRecord*>(block->default_font), font, &block->document.next_object);
}

void release_extras(DriverBlock*, FontRecord* font) {
  psl::release_characters(font->task_context->pool, &font->metrics);
}

// Looks under the printer's registry key for the typeface and font code of the key. A path that
// cannot be opened is no error: the typeface stays as it is and the result is 0.
host::Status SetFontName(FontRecord* font, const FontKey* key) {
  // 1.
  std::string path = "PRINTER SETUP\\FONTS\\";
  path += counted_text(key->typeface);
  path += "\\CODE\\";
  path += counted_text(key->font_code);
  void* code = nullptr;
  // yugporg refuses a path past the registry's room as a key that does not exist.
  if (host::failed(yugporg(font->task_context, key->printer.text, key->printer.length, &code, path.data(),
                           static_cast<int32_t>(path.size()))))
    return 0;
  // 2.
  char name[256];
  // length goes in as the room in name and is then taken as the value's length. An empty or
  // unreadable value leaves the typeface alone, and the length is capped at the buffer's 256
  // bytes.
  int32_t type = 0, length = sizeof name;
  if (!host::failed(yaaqval(font->task_context, code, "Font", 4, &type, name, &length, 0, 0)) && length > 0)
    set_counted(font->typeface, std::string_view(name, static_cast<size_t>(std::min<int32_t>(length, 256))));
  // Reached whether or not the value was read, so the opened key is closed on both paths. The
  // status returned is the close's; a failed read of the value is not reported.
  return yaaclos(font->task_context, code);
}

// Gives a record its PDF font object: the first record becomes "/F1", a later one shares the
// object of a record with the same typeface and encoding, or else takes new numbers. Size is not
// compared, so it does not keep two records from sharing. The typeface and encoding must be set
// before the call.
void GetFontObjectData(FontRecord* head, FontRecord* font, int32_t* counter) {
  // 1.
  if (!font) {
    take_numbers(head, counter);
    name_resource(head, 1);
    return;
  }
  // 2.
  int32_t highest = 1;
  for (::FontRecord* r = head; r; r = r->next) {
    // The new record may already be linked into the list; without this test it would match itself
    // and share an object that was never numbered.
    if (r == font) continue;
    auto* other = static_cast<FontRecord*>(r);
    if (same_counted(other->typeface, font->typeface) && same_encoding(other, font)) {
      // Copies the object number, resource name and font name together, so both records select the
      // same resource. Nothing is taken from the counter, and shared_object tells this record from
      // the one that owns the object.
      font->object = other->object;
      font->shared_object = 1;
      if (!font->metrics.standard) font->descriptor_number = other->descriptor_number;
      return;
    }
    // Starting from 1 keeps "/F1" for the head. With resources 1, 2 and a sharer of 2 in the list,
    // the new font becomes "/F3".
    highest = std::max(highest, other->object.resource_number);
  }
  // 3, 4.
  take_numbers(font, counter);
  name_resource(font, highest + 1);
}

host::Status GetDefaultFont(::FontRecord* font, host::TaskContext* context, const host::PrinterName* printer) {
  return font_lists::GetDefaultFont(font, context, printer);
}

host::Status InitializeFontList(host::TaskContext* context, DriverBlock* block, const host::PrinterName* printer) {
  return font_lists::initialize<DriverBlock, FontRecord>(context, block, printer);
}

host::Status LoadDefaultFont(host::Easel* easel, DriverBlock* block) {
  return font_lists::load_default<DriverBlock, FontRecord>(easel, block);
}

void TerminateFontList(DriverBlock* block) { font_lists::terminate<DriverBlock, FontRecord>(block); }

host::Status yugdgtf(void* handle, int32_t* font_id, host::FontRequest* request) {
  return font_lists::get_typeface_entry<DriverBlock, FontRecord>(handle, driver_block(easel_of(handle)), font_id,
                                                                 request);
}

host::Status yugdfrf(void*, int32_t) { return 0; }

bool double_byte_session() {
  return v_global_gcb_anchor->charset && v_global_gcb_anchor->charset->double_byte > 0;
}

// Both the session and the font must be double-byte; in a single-byte session such a font takes
// the single-byte path. The cast requires the record to be one of this driver's, not a plain
// shared one.
bool prints_double_byte(const ::FontRecord* font) {
  return font && double_byte_session() && static_cast<const FontRecord*>(font)->metrics.double_byte;
}

// copy must have room for 2 x length bytes. A negative result from the conversion becomes 0, and a
// count beyond that room is cut to it.
int32_t to_double_byte(const char* text, int32_t length, char* copy) {
  if (length <= 0) return 0;
  int32_t information = 0;
  wzsxinf(double_byte_information, &information);
  const int32_t converted = wzsxcvt(text, length, copy, 2 * length, -1, information, 0);
  return std::clamp(converted, 0, 2 * length);
}

namespace {

// The scale of the fixed metrics: the request's size (tenths of a point) / 10000 times the
// record's dots per point.
double double_byte_scale(const ::FontRecord* font) {
  // A 12 point request has size 120; at 10 dots per point the scale is 0.12, so a width of 500
  // units comes to 60 dots.
  return font->request.font.size / 10000.0 * font->dots_per_point;
}

// A text in a double-byte font: converted, then n bytes are n x 500 units wide, with the
// fixed ascent and descent.
host::Status measure_double_byte(const host::Easel* easel, const ::FontRecord* font, const char* text,
                                 int32_t length, int32_t extent[3]) {
  length = std::max(length, 0);
  host::PoolObject* pool = easel->context->pool;
  // The extra byte keeps the request above zero for an empty text.
  auto* copy = static_cast<char*>(vmalcp_handler(pool, 2 * static_cast<size_t>(length) + 1, 6));
  if (!copy) return host::status::no_memory;
  const int32_t n = to_double_byte(text, length, copy);
  // Only the converted count matters for the width, so the copy is freed before the arithmetic.
  vmfree_handler(pool, copy, 0, 4);
  const double s = double_byte_scale(font);
  extent[0] = static_cast<int32_t>(std::trunc(double_byte_ascent * s));
  extent[1] = static_cast<int32_t>(std::trunc(double_byte_descent * s));
  // The whole product is truncated once, so fractions do not add up from character to character.
  // An empty text has width 0 but keeps the font's ascent and descent.
  extent[2] = static_cast<int32_t>(std::trunc(n * double_byte_width * s));
  return 0;
}

}  // namespace

// Measures in the record's own font without looking for fallback runs. lay_out_text uses it for
// each code-page run and measure_text for a text without runs; calling measure_text here instead
// would recurse.
host::Status measure_own(const host::Easel* easel, const ::FontRecord* font, const char* text, int32_t length,
                         int32_t extent[3]) {
  return prints_double_byte(font) ? measure_double_byte(easel, font, text, length, extent)
                                  : font_lists::measure(easel, font, text, length, extent);
}

host::Status yugdtxs(void* handle, int32_t font_id, const char* text, int32_t length, host::TextExtents* extents) {
  const DriverBlock* block = block_of(handle);
  if (!block) return font_lists::no_driver_block;
  const ::FontRecord* font = font_lists::record_of(block, font_id);
  // In a single-byte session an unknown id is left to the shared entry, while a double-byte
  // session goes on to the default record below.
  if (!font && !double_byte_session())
    return font_lists::text_size_entry(handle, block, font_id, text, length, extents);
  // In a double-byte session an id the list does not hold measures with the default record.
  if (!font) font = block->default_font;
  if (!font) return font_lists::no_driver_block;
  int32_t extent[3];
  // Measuring goes through the same runs that drawing uses, so the size matches what is drawn.
  // extents is written only after success.
  if (host::Status s = measure_text(easel_of(handle), font, text, length, extent); host::failed(s)) return s;
  *extents = {extent[0], extent[1], extent[2]};
  return 0;
}

// A default record is required even when the id is in the list. The text is measured as in
// yugdtxs, and yugptxq then gets the extents with the request's baseline angle; corners must point
// to 16-bit values.
host::Status yugqtbp(void* handle, intptr_t font_id, intptr_t text, intptr_t length, intptr_t corners) {
  const DriverBlock* block = block_of(handle);
  if (!block || !block->default_font) return font_lists::no_driver_block;
  const ::FontRecord* font = font_lists::record_of(block, static_cast<int32_t>(font_id));
  if (!font) font = block->default_font;
  int32_t extent[3];
  if (host::Status s = measure_text(easel_of(handle), font, reinterpret_cast<const char*>(text),
                                    static_cast<int32_t>(length), extent);
      host::failed(s))
    return s;
  yugptxq(extent, font->request.font.baseline_angle, reinterpret_cast<int16_t*>(corners));
  return 0;
}

// A font id the list does not hold measures with the default record, not the document's
// default metrics.
host::Status yugdqch(void* handle, int32_t font_id, const char* character, host::CharacterMetrics* metrics) {
  const DriverBlock* block = block_of(handle);
  if (!block || !block->default_font) return font_lists::no_driver_block;
  const ::FontRecord* font = font_lists::record_of(block, font_id);
  if (!font) font = block->default_font;
  // The fixed metrics do not depend on the character, which is not read here.
  if (prints_double_byte(font)) {
    const double s = double_byte_scale(font);
    metrics->left = 1;
    metrics->cell_width = 1;
    metrics->advance_width = static_cast<int32_t>(std::trunc(double_byte_width * s));
    metrics->ascent = static_cast<int32_t>(std::trunc(double_byte_ascent * s));
    metrics->descent = static_cast<int32_t>(std::trunc(double_byte_descent * s));
    return 0;
  }
  font_lists::character_metrics(easel_of(handle), font, character, metrics);
  return 0;
}

// Appends the font object to the content buffer and returns its length in bytes, taken as the
// growth of content_length. The buffer must therefore not be emptied between the first and last
// put.
int32_t SendFontObjectData(DocumentBlock* d, const FontRecord* font) {
  const int32_t before = d->content_length;
  const std::string_view name = counted_text(font->object.font_name);
  // 1.
  put_number(d, font->object.object_number);
  put_literal(d, " 0 obj\r<<\r");
  put_literal(d, "/Type /Font\r");
  put_literal(d, "/Subtype /Type1\r");
  put_literal(d, "/Name ");
  put_literal(d, counted_text(font->object.resource_name));
  put_literal(d, "\r/BaseFont /");
  put_name(d, name);
  // 2.
  if (name.substr(0, 6) != "Symbol" && name.substr(0, 12) != "ZapfDingbats")
    put_literal(d, "\r/Encoding /WinAnsiEncoding");
  // 3.
  if (!font->metrics.standard) {
    // A standard font skips this part, since PDF readers know its widths. For other fonts the list
    // must be in ascending code order, because a width's place in the array stands for its code,
    // counted from /FirstChar.
    const psl::AfmCharacter* first = font->metrics.characters;
    put_literal(d, "\r/FirstChar ");
    put_number(d, font->first_code);
    put_literal(d, "\r/LastChar ");
    put_number(d, font->last_code);
    put_literal(d, "\r/Widths [");
    // p is the last code written. Starting one below the first code means no gap is seen before
    // it; with no characters the array stays empty.
    int64_t p = first ? int64_t{first->code} - 1 : 0;
    int32_t k = 0;
    for (const psl::AfmCharacter* e = first; e; e = e->next) {
      if (k > 15) {
        put_literal(d, "\r");
        k = 0;
      }
      if (e->code != p + 1) {
        // Fills the codes the font lacks with zero widths. For codes 32, 33 and 36, the step to 36
        // finds p = 33 and writes zeros for 34 and 35; without them the width of 36 would be read
        // as that of 34.
        for (int64_t c = p + 1; c < e->code; ++c) {
          // The gap's zeros count toward the same 16 numbers a line as real widths, so a long gap
          // also breaks into lines.
          if (k > 15) {
            put_literal(d, "\r");
            k = 0;
          }
          put_literal(d, "0 ");
          ++k;
        }
      }
      put_number(d, e->width);
      put_literal(d, " ");
      p = e->code;
      ++k;
    }
    put_literal(d, "]\r");
    put_literal(d, "/FontDescriptor ");
    put_number(d, font->descriptor_number);
    put_literal(d, " 0 R");
  }
  // 4.
  put_literal(d, "\r>>\r\nendobj\r");
  return d->content_length - before;
}

// Returns its length the same way as SendFontObjectData. The number written must be the one that
// object's /FontDescriptor refers to, and both take the font name from the same field so that
// /FontName agrees with /BaseFont.
int32_t SendFontDescriptor(DocumentBlock* d, const FontRecord* font) {
  const int32_t before = d->content_length;
  const psl::PdfMetrics& m = font->metrics;
  put_number(d, font->descriptor_number);
  put_literal(d, " 0 obj\r<<\r");
  put_literal(d, "/Type /FontDescriptor \r");
  put_literal(d, "/Ascent ");
  put_number(d, m.ascender);
  put_literal(d, " \r/Descent ");
  put_number(d, m.descender);
  put_literal(d, " \r/CapHeight ");
  put_number(d, m.cap_height);
  put_literal(d, " \r/Flags ");
  put_number(d, m.flags);
  put_literal(d, " \r/FontBBox [");
  // The box is put in as text, so the record must already hold its numbers in the form the array
  // needs.
  put_literal(d, counted_text(m.bounding_box));
  put_literal(d, "] \r/FontName /");
  put_name(d, counted_text(font->object.font_name));
  put_literal(d, " \r/ItalicAngle ");
  put_number(d, m.italic_angle);
  // /XHeight is optional in a descriptor, so a height of zero or less is left out instead of being
  // written.
  if (m.x_height > 0) {
    put_literal(d, " \r/XHeight ");
    put_number(d, m.x_height);
  }
  put_literal(d, " \r/StemV ");
  // A fixed stem width, the same for each font written here; it is not read from the metrics.
  put_number(d, 81);
  put_literal(d, "\r>>\r\nendobj\r");
  return d->content_length - before;
}

}  // namespace pdf
