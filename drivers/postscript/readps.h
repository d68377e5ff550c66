// readps: the AFM reader. It reads one font's AFM text, a record per line, from the font
// record's open metrics member, and fills the record's names, its metrics in device dots at
// the font's size, and its width table by character code.
#pragma once
#include <cstdint>

#include "drivers/postscript/pslfont.h"
#include "host/status.h"

namespace psl {

// A number that a keyword needs is missing or malformed.
inline constexpr host::Status malformed_number = 0x1009;

// One character of the AFM character section, linked through its second word, in the
// order read.
struct AfmCharacter {
  int32_t code;
  AfmCharacter* next;
  int32_t width;
  int32_t llx;
  int32_t lly;
  int32_t urx;
  int32_t ury;
  char name[40];  // blank-padded
};

// What the PDF driver's reading adds to a font record: the marks of the fourteen standard
// fonts and of double-byte metrics, the font descriptor's values in AFM units, and the
// character list, which the record keeps after the reading (release_characters frees it).
struct PdfMetrics {
  uint8_t standard;
  uint8_t double_byte;
  int32_t flags;         // PDF font flags: 1 FixedPitch, 2 Serif, 4 Symbolic, 32 Nonsymbolic, 64 Italic
  int32_t italic_angle;
  int32_t cap_height;
  int32_t x_height;
  int32_t ascender;
  int32_t descender;
  host::CountedText<256> bounding_box;  // the FontBBox text as it stands
  AfmCharacter* characters;
};

// The fourteen fonts every PDF viewer supplies.
inline constexpr const char* standard_font_names[14] = {
    "Courier",   "Courier-Bold",   "Courier-Oblique",   "Courier-BoldOblique",   "Helvetica",
    "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique", "Times-Roman", "Times-Bold",
    "Times-Italic", "Times-BoldItalic", "Symbol", "ZapfDingbats"};

// Reads the AFM text of font->metrics_member (open with yugpomc) record by record. The
// caller has set the task context (its pool serves every block), the request's size and the
// dots per point. With pdf, the reading of the PDF driver, which also fills *pdf. 0 when
// the text ended with "EndFontMetrics" or does not begin with "StartFontMetrics" (then
// nothing is read); else the failing read's status,
// malformed_number or no memory, with every block of this call released and the fields set
// so far kept.
host::Status readps(FontRecord* font, PdfMetrics* pdf = nullptr);
// Frees the character list a PDF reading kept.
void release_characters(host::PoolObject* pool, PdfMetrics* pdf);

}  // namespace psl
