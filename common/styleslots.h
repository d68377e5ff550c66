// Names for the style slots the paged-formatting support reads from resolved style items
// (line drawing, rectangles, section measuring). The slot table itself, with every code and
// value form, is host/styles.h.
#pragma once
#include <cstdint>

#include "host/styles.h"

namespace kel::slot {
constexpr int32_t border_width = 24;   // BORDERWIDTH; a table's skip for the row control '-'
constexpr int32_t cell_spacing = 27;   // CELLSPACING, in device units once resolved
constexpr int32_t cell_padding = 28;   // CELLPADDING
constexpr int32_t output_width = 29;   // OUTPUTWIDTH: the width a table may take
constexpr int32_t foreground = 45;     // FOREGROUND: the device colour record of the text
constexpr int32_t justification = 49;  // JUST: an upper-case letter, 0 when not set
constexpr int32_t font = host::style::font_slot;  // the font object's record
constexpr int32_t rules = 68;          // a spare resolved item: a table's rules bit set
}  // namespace kel::slot
