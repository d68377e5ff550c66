// The device entries that every printer driver shares, and the start of every driver
// control block that they rely on: its eye-catcher, the current font record (the head of
// the driver's font records) and the head of its colour records. A driver places these
// routines in its device entry table; the device manager reaches them only through it.
#pragma once
#include <cstdint>

#include "drivers/common/yugpfont.h"
#include "host/printing.h"

// The start of a driver's record of one colour, the same in every driver; each driver's
// colour lists complete it with the codes that select the colour in its language.
struct ColourRecord {
  char kind[8];                 // "RGB_CLR ", "GRAY    ", "FOREGRND", "BACKGRND" ...
  ColourRecord* newer;          // null for the newest of its list
  ColourRecord* older;          // null for the oldest
  int32_t reference_count;      // -1 permanent, 0 batch, else the loads of a shared record
  char request_tag[8];          // "Request "
  host::RgbRecord requested;    // 16-bit components
  char actual_tag[8];           // "Actual  "
  host::RgbRecord actual;       // what the device shows
};

// The grey a device without colour shows for a colour. The weights are single-precision
// values, widened before the products are summed and truncated: pure red gives 19660 and
// three components of 30000 give 29999.
inline uint16_t yugpgrey(uint16_t red, uint16_t green, uint16_t blue) {
  return static_cast<uint16_t>(static_cast<double>(0.3f) * red + static_cast<double>(0.59f) * green +
                               static_cast<double>(0.11f) * blue);
}

// The start of every driver control block.
struct DriverBlockStart {
  char eye_catcher[8];
  FontRecord* font;        // the current font record; the head of the chain
  ColourRecord* colours;   // the newest colour record; the chain runs to older ones
};

// The font record a client's font id names (0: the current font), or null.
FontRecord* yugpfontrecord(const DriverBlockStart* block, int32_t font_id);

// The shared device entries. They bear the names of the interface services whose slots they
// fill, so they live in a namespace of their own beside the services' stubs.
namespace yugp {
host::Status yuggeom(void* handle, intptr_t a, intptr_t b, intptr_t c, intptr_t d);
host::DeviceInfo* yuginfo(void* handle);
host::DeviceStatus* yugstat(void* handle);
host::Status yugback(void* handle, int32_t colour);
host::Status yugmode(void* handle, int32_t mode);
host::Status yugpblt(void* source, intptr_t x1, intptr_t y1, void* handle, intptr_t x2,
                     intptr_t y2, intptr_t width, intptr_t height);
host::Status yuguime(host::ImageRecord* image);
host::Status yugsime(host::ImageRecord* image, int32_t a, int32_t b, int32_t c, int32_t d);
host::Status yugdlrg(void* handle, void** list, int32_t* count);
host::Status yugdfrg(void* handle, void* list, int32_t word);
host::Status yugdqft(void* handle, int32_t font_id, host::FontDescription* description);
host::Status yugqfat(void* handle, int32_t font_id, host::FontAttributeItem* items, int32_t count);
// The printer's font table for a selection, and its release.
host::Status yugdgft(void* handle, FontTable** table, const host::FontRequest* selection);
host::Status yugdfft(void* handle, FontTable* table);
}  // namespace yugp

// Reads the encoding vector of the font's character set (the printer's "Code" value of
// PRINTER SETUP\FONTS\<typeface>\CHARACTER SETS\<set>) into the font record; a missing
// key or value leaves the vector as it was.
void SetEncodingVector(FontRecord* font, const FontKey* key);

// Writes a driver debug line for the easel: the driver's module name, a colon, the text.
void yugpdebug(const host::Easel* easel, const char* format, ...) __attribute__((format(printf, 2, 3)));
