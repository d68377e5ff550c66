// Printer font keys and font tables: what a font request comes to on one printer (printer,
// typeface, font code, character set) with the attributes the printer really has, the
// printer's default font, the font table of the dgft entry, and copies of font requests.
// Everything is read from the printer's registry: ADVANCED\FONT FAMILIES, DEFAULT SETTINGS
// and PRINTER SETUP\FONTS\<typeface> with its WEIGHTS, STYLES, CHARACTER SETS and CODE keys.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "host/printing.h"

struct FontKey {
  host::CountedText<256> printer;
  host::CountedText<256> typeface;
  host::CountedText<256> font_code;
  host::CountedText<256> character_set;
};

// The text of a counted field, its length held to the field.
template <int N>
std::string_view counted_text(const host::CountedText<N>& t) {
  return {t.text, static_cast<size_t>(std::clamp<int32_t>(t.length, 0, N))};
}

// Sets a counted field, cutting the text to the field.
template <int N>
void set_counted(host::CountedText<N>& t, std::string_view text) {
  t.length = static_cast<int16_t>(std::min<size_t>(text.size(), N));
  std::memcpy(t.text, text.data(), static_cast<size_t>(t.length));
}

// One font code of a typeface (a subkey name of its CODE key) with the numbers read from it.
struct FontCodeRecord {
  int32_t type;  // the typeface's "Type": bit 1 character set, 2 orientation, 4 size
  host::CountedText<256> code;
  int32_t orientation;
  int32_t charset;
  int32_t size;
  int32_t style;
  int32_t weight;
};

// The font table of the dgft entry: the distinct values of the printer's matching typefaces
// and their names. The lists are zero-filled; a list keeps no value past its room.
struct FontTable {
  int32_t* charsets;
  int32_t* weights;   // room: the typeface count, at most 14
  int32_t* widths;    // room: the typeface count, at most 9
  int32_t* styles;    // room: the typeface count, at most 8
  char* names;        // each name followed by a NUL; null when no typeface matched
  int32_t* spare;     // room for one value per typeface; nothing fills it
  int32_t* families;
  int32_t charset_count;
  int32_t weight_count;
  int32_t width_count;
  int32_t style_count;
  int32_t typeface_count;
  int32_t spare_count;
  int32_t family_count;
};

// The printer's default font by names: the session's font options when they apply to the
// printer, else its DEFAULT SETTINGS, else Courier Normal Regular Western at 12 points.
struct FontDefaults {
  host::CountedText<256> typeface;
  host::CountedText<256> weight;
  host::CountedText<256> style;
  host::CountedText<256> character_set;
  int32_t size;  // tenths of a point
};

// Copies the fifteen attribute words, the family name text duplicated (the destination's old
// one freed); no memory: 0x80000803 and the destination unchanged.
host::Status copyfattr(host::TaskContext* context, const host::FontRequest* source,
                       host::FontRequest* destination);
// Copies the whole request, each of its three texts duplicated into the same word and the
// destination's old texts freed; no memory: 0x80000803 and the destination unchanged.
host::Status copyfnt(host::TaskContext* context, const host::FontRequest* source,
                     host::FontRequest* destination);
// Frees the request's three texts and clears their words.
void yugpfreefnt(host::TaskContext* context, host::FontRequest* request);

// The font code text of a typeface's type, blanks turned to "0"; its length.
int32_t yugpfontcode(host::TaskContext* context, char* buffer, int32_t capacity, int32_t style,
                     int32_t weight, int32_t charset, int32_t orientation, int32_t size,
                     int32_t type);
// The code of the typeface's WEIGHTS or STYLES value nearest to the requested one (the first
// on ties); the requested code when the subkey cannot be opened or has no values.
host::Status GetFontAttribute(host::TaskContext* context, const FontKey* key, const char* subkey,
                              int32_t requested, int32_t* code);
// The FONT FAMILIES value named by the standard family of the index ("Courier" beyond 1-10).
host::Status GetFontName(host::TaskContext* context, void* families, int32_t family, char* buffer,
                         int32_t* length);
// Reads style, weight, character set, orientation and size at their fixed places of the code.
host::Status ParseFontCode(FontCodeRecord* record);
// The code among the records that suits the attributes best, by the type of the first record;
// the code is left as it was when there are no records or the type has no rule.
void GetClosestCode(host::TaskContext* context, const FontCodeRecord* records,
                    const host::FontAttributes* attributes, int32_t count,
                    host::CountedText<256>* code);

// A text value of the key into the field when present (at most 256 characters).
void GetRegCharValue(host::TaskContext* context, void* key, const char* name, int32_t name_length,
                     host::CountedText<256>* value);
// 1 when the printer has PRINTER SETUP\FONTS\<typeface>, else 0.
int32_t VerifyTypeface(host::TaskContext* context, const host::PrinterName* printer,
                       std::string_view typeface);
void yugpgetfontdefaults(host::TaskContext* context, const host::PrinterName* printer,
                         FontDefaults* defaults);
// A font request for the printer's default font: size, the typeface in words 16 and 2, and
// family, width, spacing, weight, style and character set from the typeface's key.
host::Status yugpdefaultfontinfo(host::TaskContext* context, const host::PrinterName* printer,
                                 host::FontRequest* request);

// The printer font key of a request and the attributes the printer offers for it. The key
// arrives with its printer name; the orientation is the session's (0-3).
host::Status yugpmky(host::Easel* easel, const host::FontRequest* request,
                     host::FontRequest* attributes, FontKey* key, int32_t orientation);

// The font table of the printer's typefaces that match the selection (family, character set,
// style, weight and width; 0 or below: any; a family name text: the typeface's name begins
// it). 0x80000000 and no table when the printer has no typefaces.
host::Status yugpgft(host::Easel* easel, FontTable** table, const host::FontRequest* selection);
// Frees a font table and its lists (nothing for null).
void yugpfft(host::Easel* easel, FontTable* table);
// Adds the value to the list when absent and the list has room.
void UpdateFontAttributes(int32_t value, int32_t* list, int32_t* count, int32_t room);
