// The shared device entries of the printer drivers: information and status records,
// background and mode, the refused pixel transfer, image release, the colour list, and the
// font description and attribute queries over the driver's font records.
#include "drivers/common/yugpdev.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "drivers/common/yugpreg.h"
#include "host/services.h"

namespace {

// Returned by yugdqft when no font record matches; the answers of yugqfat use unknown_attribute
// instead, set per item.
constexpr host::Status no_font = host::make_status(0x80000000);
constexpr host::Status unknown_attribute = host::make_status(0x8000481A);
constexpr uint32_t zero_filled = 6;  // pool flags
constexpr uint32_t free_flags = 4;

// The result types of an attribute answer.
constexpr int32_t number = 9;
constexpr int32_t text = 24;
constexpr int32_t angle = 12;


// Answered for attribute 1 when there is no font. Its length, 7, is written out in answer, so the
// two must change together.
constexpr char default_typeface[] = "Courier";
// The display name answered for attribute 16: 11 characters.
constexpr char display_name[] = "Line Printer";
constexpr int32_t display_name_length = 11;

// The entries receive an untyped handle; it must point at an EaselHandle, since the cast checks
// nothing.
host::Easel* easel_of(void* handle) { return static_cast<host::EaselHandle*>(handle)->easel; }

// The cast holds only because each driver's control block begins with the DriverBlockStart fields.
// The result may be null, which yugpfontrecord and yugdlrg both allow for.
const DriverBlockStart* block_of(const host::Easel* easel) {
  return static_cast<const DriverBlockStart*>(easel->driver_block);
}

// The driver's module name for its debug lines: the easel's driver name in lower case.
std::string module_name(const host::Easel* easel) {
  // The name is a fixed-width field, so its size is passed instead of relying on a terminating
  // null.
  std::string name(easel->driver_name, sizeof easel->driver_name);
  // Cuts the blank padding: "AB  " becomes "AB". For a name of blanks alone the search gives npos,
  // and npos + 1 wraps to 0, so the whole string is erased.
  name.erase(name.find_last_not_of(' ') + 1);
  for (char& c : name) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return name;
}

// One attribute of the font, or of the defaults when the driver has no font.
void answer(const host::Easel* easel, const FontRecord* font, bool given,
            host::FontAttributeItem& item) {
  // Success is assumed first; the cases below overwrite the status where they cannot answer.
  item.status = 0;
  auto value = [&](int32_t v) {
    item.result_type = number;
    item.value = v;
  };
  // Codes whose answer needs a font: without one there is nothing to give.
  auto required = [&](auto read) {
    // Without a font only the status changes; the item's result type and value stay as the caller
    // left them.
    if (!font) {
      item.status = unknown_attribute;
      return;
    }
    value(read(*font));
  };
  // Attributes read from here always have an answer, because the defaults stand in for a missing
  // font. Those that go through required do not.
  const host::FontAttributes& a = font ? font->key_request.font : default_font_attributes;
  switch (item.code) {
    case 0: value(a.family); break;
    case 1: {
      // The typeface goes into the item's buffer as far as its room goes.
      const char* name = font ? font->typeface.text : default_typeface;
      const int32_t length = font ? static_cast<int32_t>(counted_text(font->typeface).size()) : 7;
      item.result_type = text;
      // On entry item.value is the buffer's room, on success the length copied. No terminating
      // null is added, so a room of 7 is enough for "Courier". A refused item keeps its room in
      // value.
      if (!item.buffer || item.value < length) {
        item.status = unknown_attribute;
        break;
      }
      std::memcpy(item.buffer, name, static_cast<size_t>(length));
      item.value = length;
      break;
    }
    case 2: value(a.charset); break;
    // A font asked for by id answers with the size that was requested, while the current font (id
    // 0) answers with the point size held in its record.
    case 3: required([&](const FontRecord& f) { return given ? f.key_request.font.size : f.point_size; }); break;
    case 4: value(a.style); break;
    case 5: value(a.weight); break;
    case 6: value(6); break;
    case 7: value(easel->info.open_flags); break;
    case 8: required([](const FontRecord& f) { return f.average_width; }); break;
    case 9: required([](const FontRecord& f) { return f.ascent; }); break;
    case 10: required([](const FontRecord& f) { return f.descent; }); break;
    case 11: required([](const FontRecord& f) { return f.line_height; }); break;
    case 12: required([](const FontRecord& f) { return f.box_width; }); break;
    case 13: required([](const FontRecord& f) { return f.cap_height; }); break;
    // Codes 14 and 15 answer with a status of their own and leave item.value untouched.
    case 14: item.result_type = number; item.status = 3; break;
    case 15: item.result_type = number; item.status = 1; break;
    case 16:
      item.result_type = text;
      // A room of 11 is the least accepted, matching display_name_length.
      if (item.value <= 10 || !item.buffer) {
        item.status = unknown_attribute;
        yugpdebug(easel, "DisplayName ERROR Insufficient Storage");
      } else {
        std::memcpy(item.buffer, display_name, display_name_length);
        yugpdebug(easel, "DisplayName LinePrinter");
      }
      // Set on refusal as well, so the caller learns the room needed; the typeface answer does not
      // do this.
      item.value = display_name_length;
      break;
    case 17:
      if (!font) {
        item.status = unknown_attribute;
        break;
      }
      item.result_type = angle;
      item.value = font->baseline_angle;
      yugpdebug(easel, "yugqfat - BaselineAngle %i", font->baseline_angle);
      break;
    case 18:
      item.result_type = angle;
      item.value = 0;
      yugpdebug(easel, "yugqfat - GlyphAngle %i", 0);
      break;
    default:
      item.status = unknown_attribute;
      yugpdebug(easel, "yugqfat - UnknownFontAttribute");
      break;
  }
}

}  // namespace

// Formats into a fixed buffer, so a message longer than 255 characters is cut. The finished text
// is then passed on as a %s argument, which keeps any percent sign in it from being read as a
// format again.
void yugpdebug(const host::Easel* easel, const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  ypsnlog(easel->context, "%s:%s", module_name(easel).c_str(), text);
}

// Id 0 takes the head of the chain without comparing ids; any other id is searched from the head.
// Null means no block, an empty chain or an unknown id, and callers must test for it.
FontRecord* yugpfontrecord(const DriverBlockStart* block, int32_t font_id) {
  if (!block) return nullptr;
  if (font_id == 0) return block->font;
  for (FontRecord* f = block->font; f; f = f->next)
    if (f->id == font_id) return f;
  return nullptr;
}

void SetEncodingVector(FontRecord* font, const FontKey* key) {
  // yugporg refuses a path longer than the registry's room rather than cut it.
  const std::string path = "PRINTER SETUP\\FONTS\\" + std::string(counted_text(key->typeface)) +
                           "\\CHARACTER SETS\\" + std::string(counted_text(key->character_set));
  const auto length = static_cast<int32_t>(path.size());
  void* set = nullptr;
  // If the key does not open there is nothing to close, and the font's vector and length stay as
  // they were.
  if (host::failed(yugporg(font->task_context, key->printer.text, key->printer.length, &set, path.data(),
                           length)))
    return;
  // Goes in as the room of encoding_codes and, after a successful read, is stored as the vector's
  // length.
  int32_t type = 0, size = static_cast<int32_t>(sizeof font->encoding_codes);
  if (!host::failed(yaaqval(font->task_context, set, "Code", 4, &type, font->encoding_codes, &size, 0, 0)))
    font->encoding_length = static_cast<int16_t>(size);
  // Reached whether or not the value was read, so an opened key is closed on both paths.
  yaaclos(font->task_context, set);
}

namespace yugp {

host::Status yuggeom(void* handle, intptr_t a, intptr_t b, intptr_t c, intptr_t d) {
  // The arguments arrive pointer-wide, but %i takes an int from the variable arguments, hence the
  // casts.
  yugpdebug(easel_of(handle), "Geometry: %i, %i, %i, %i", static_cast<int32_t>(a),
            static_cast<int32_t>(b), static_cast<int32_t>(c), static_cast<int32_t>(d));
  return 0;
}

// Hands out the easel's own record, not a copy, so the caller must not free it.
host::DeviceInfo* yuginfo(void* handle) { return &easel_of(handle)->info; }

// The same record that yugback and yugmode write to, so their changes show through a pointer
// obtained earlier.
host::DeviceStatus* yugstat(void* handle) { return &easel_of(handle)->status; }

host::Status yugback(void* handle, int32_t colour) {
  easel_of(handle)->status.background_colour = colour;
  return 0;
}

host::Status yugmode(void* handle, int32_t mode) {
  host::Easel* easel = easel_of(handle);
  easel->status.drawing_mode = mode;
  yugpdebug(easel, "Mode %i", mode);
  return 0;
}

// A printer has no pixels to move.
host::Status yugpblt(void*, intptr_t x1, intptr_t y1, void* handle, intptr_t x2, intptr_t y2,
                     intptr_t, intptr_t) {
  // The easel comes from the fourth argument; the first is not looked at.
  yugpdebug(easel_of(handle), "PixelBlockTransfer %i,%i %i,%i", static_cast<int32_t>(x1),
            static_cast<int32_t>(y1), static_cast<int32_t>(x2), static_cast<int32_t>(y2));
  return host::printing_status::not_supported;
}

// Only clears the link; nothing is freed here.
host::Status yuguime(host::ImageRecord* image) {
  image->driver_link = nullptr;
  return 0;
}

host::Status yugsime(host::ImageRecord*, int32_t, int32_t, int32_t, int32_t) { return 0; }

// Copies the actual colours, newest first, into an array from the context's pool, which the caller
// gives back through yugdfrg. With no colours, or no memory, count is 0 and list is not written,
// so count must be tested before list is used.
host::Status yugdlrg(void* handle, void** list, int32_t* count) {
  host::Easel* easel = easel_of(handle);
  const DriverBlockStart* block = block_of(easel);
  *count = 0;
  const ColourRecord* first = block ? block->colours : nullptr;
  if (!first) return 0;
  int32_t n = 0;
  // This walk sizes the array and the one below fills it, so the chain must not change between
  // them.
  for (const ColourRecord* c = first; c; c = c->older) ++n;
  host::PoolObject* pool = easel->context->pool;
  auto* triples = static_cast<host::RgbRecord*>(
      pool->allocate(pool, sizeof(host::RgbRecord) * static_cast<size_t>(n), zero_filled));
  if (!triples) return host::status::no_memory;
  host::RgbRecord* t = triples;
  for (const ColourRecord* c = first; c; c = c->older) *t++ = c->actual;
  *list = triples;
  *count = n;
  return 0;
}

// A null list is accepted. Any other must come from the same context's pool, as those of yugdlrg
// do.
host::Status yugdfrg(void* handle, void* list, int32_t) {
  if (!list) return 0;
  host::PoolObject* pool = easel_of(handle)->context->pool;
  pool->release(pool, list, 0, free_flags);
  return 0;
}

// Without a font the description gets the default attributes, but its ascent, descent and width
// are not written; the status tells the caller not to read them.
host::Status yugdqft(void* handle, int32_t font_id, host::FontDescription* description) {
  const FontRecord* font = yugpfontrecord(block_of(easel_of(handle)), font_id);
  if (!font) {
    description->font = default_font_attributes;
    return no_font;
  }
  description->font = font->key_request.font;
  description->ascent = font->ascent;
  description->descent = font->descent;
  description->max_width = font->character_width;
  return 0;
}

host::Status yugqfat(void* handle, int32_t font_id, host::FontAttributeItem* items, int32_t count) {
  const host::Easel* easel = easel_of(handle);
  const FontRecord* font = yugpfontrecord(block_of(easel), font_id);
  // Each item carries its own status, and the call returns 0 even if some fail. An unknown id is
  // no error here either: the items are answered from the defaults where possible.
  for (int32_t i = 0; i < count; ++i) answer(easel, font, font_id != 0, items[i]);
  return 0;
}

host::Status yugdgft(void* handle, FontTable** table, const host::FontRequest* selection) {
  return yugpgft(easel_of(handle), table, selection);
}

// The caller gets 0 whatever happens in the release.
host::Status yugdfft(void* handle, FontTable* table) {
  yugpfft(easel_of(handle), table);
  return 0;
}

}  // namespace yugp
