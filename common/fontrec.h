// The font record a document's font object keeps (attribute 626 of GENDOC.FONT): the device
// font, its variants and the measures taken from it. Size values relative to the font read
// its information word, the font's size in tenths of a point.
#pragma once
#include <cstdint>

#include "common/genstr.h"

namespace kel {

constexpr int16_t font_record_attribute = 626;
// The text whose extents are a font's ascent and descent: its line.
inline constexpr char line_measure_text[] = "(/hAg";

struct FontRecord {
  int32_t device_font_id;     // 0 until found
  int32_t variant_font_ids[3];  // symbol, 0x40 and 0x20 variants, filled on demand
  int32_t fitted_font_id;     // the font whose fallback faces' characters fit its line, on demand
  int32_t line_height;        // device units
  int32_t zero_width;         // width of "0"
  int32_t em_width;           // width of "M"
  int32_t blank_width;
  int32_t ascent;
  int32_t descent;
  int32_t half_ascent;
  int32_t widest_excess;      // largest (cell - advance) seen by the width queries
  int32_t information_word;   // word 4 of the device font description: tenths of a point
  int32_t spare;
  int16_t default_font;       // 1 for the print context's default font
  GenString family_name;
  int32_t family_index;       // get_fam's family, -1 none
  int32_t device_family;
  int32_t family_kind;        // 1 when the name was of the sans-serif kind (get_fam -2)
  // What the RTF destination reads and writes besides.
  int32_t font_table_index;   // 0 none yet; negative: not yet in the table; positive: in it
  int32_t typeface_code;      // the known family (as family_index); -1: the family name serves
  int32_t size_tenths;        // the size asked for, tenths of a point
};

}  // namespace kel
