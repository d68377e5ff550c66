// A cell's text that its kept lines (gentcell.h) hold as one line: where the column pass broke
// the text into one line, the layout and the drawing of the cell take that line instead of
// breaking the text again at their own widths.
#pragma once
#include <cstdint>
#include <cstring>
#include <limits>

#include "common/fontrec.h"
#include "common/genstr.h"
#include "common/prtctx.h"
#include "gendoc/gentcell.h"
#include "host/objects.h"

namespace kel::gendoc {

// The kept one line of the text, when breaking the text from the print context's state now
// (its measuring margin, scales and easel), in the style and its font, in the break mode, at
// the width (0 or less: no limit), gives the same line. The line finder reads nothing else of
// a text the kept lines keep (no escapes or sign bytes): every break it chose on its way to
// the line was measured no wider than the fit, so at any width not below it (or without one)
// each is chosen again. A fit not known (INT32_MAX) holds at no other width.
inline bool kept_one_line(const KeptLines& k, const PrintContext* c, const GenString& text,
                          const FontRecord* font, const host::AttributeItem* style, int32_t mode,
                          int32_t width) {
  return k.kept && k.one_line && k.fit < std::numeric_limits<int32_t>::max() &&
         (width <= 0 || k.fit <= width) &&
         k.text_length == text.length && k.break_mode == mode && k.style == style &&
         k.font == font && (!font || k.font_id == font->device_font_id) &&
         k.margin == c->margin_x_measuring && k.x_scale == c->x_scale &&
         k.y_scale == c->y_scale && k.easel == c->easel &&
         std::memcmp(k.kept_text(), text.data, static_cast<size_t>(text.length)) == 0;
}

}  // namespace kel::gendoc
