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

struct MetricsCatalogBlock;

// One row of a font's width and metrics tables: the advance width, then the character's box
// (y upward). Device dots in the width table, AFM units in the metrics table.
struct WidthEntry {
  double width;
  int32_t llx;
  int32_t lly;
  int32_t urx;
  int32_t ury;
};

inline constexpr char default_font_tag[8] = {'p', 's', 'l', 'F', 'o', 'n', 't', 'P'};
inline constexpr char metrics_tag[8] = {'p', 's', 'F', 't', 'M', 't', 'r', 'c'};
inline constexpr char data_tag[8] = {'p', 's', 'l', 'F', 'o', 'n', 't', 'D'};

// A driver's record of one font: one per distinct font of an easel, on a list headed by the
// printer's default font. It keeps the client's request, the request as the printer's font
// key completed it (whose attributes the shared entries answer), the metrics the AFM reader
// filled in device dots, the width table by character code and the character set's
// encoding codes. The PostScript and PDF drivers share it; the PDF driver's record extends it.
struct FontRecord {
  char tag[8];                   // "pslFontP" in the default record
  FontRecord* previous;
  FontRecord* next;
  host::FontRequest request;     // the client's
  host::FontRequest key_request; // completed by the printer's font key and the AFM reader
  int32_t ascent;                // device dots
  int32_t descent;
  int32_t character_width;       // the widest character (the box width): the maximum width
  host::TaskContext* task_context;
  MetricsCatalogBlock* metrics_member;  // open while the record is read
  int32_t reference_count;       // -1 for the default record
  int32_t point_size;            // tenths of a point
  int32_t line_height;
  int32_t average_width;
  int32_t box_width;
  int32_t cap_height;
  host::CountedText<256> typeface;       // FontName
  host::CountedText<256> typeface_copy;  // FamilyName once read
  char metrics_tag[8];
  int32_t character_count;
  void* metrics_chain;           // the reader's work list while it reads
  WidthEntry* metrics_table;     // AFM units
  int32_t first_code;
  int32_t kerning_count;
  void* kerning_chain;
  char data_tag[8];
  WidthEntry* width_table;       // rows first_code to last_code
  int32_t last_code;
  int32_t scale_flag;
  double dots_per_point;
  int16_t encoding_length;
  char encoding_codes[256];      // the "Code" of the font's character set
  int32_t id;                    // what clients know the record by: never 0
  int32_t baseline_angle;        // no driver sets it
};

// What a font request holds when nothing is asked: Courier, 12 points, normal.
inline constexpr host::FontAttributes default_font_attributes = [] {
  host::FontAttributes a{};
  a.family = 3;
  a.charset = 1;
  a.size = 120;
  a.style = 1;
  a.weight = 4;
  a.width = 2;
  return a;
}();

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
