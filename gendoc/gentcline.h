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

// A short plain text's column-pass lines, with what they were made from.
struct MemoLine {
  bool used;
  bool fixed_pitch;
  char justification;
  char vertical_just;
  int32_t text_length;
  char text[KeptLines::text_room];
  int32_t break_mode;
  int32_t margin;
  int32_t page_height;
  uint32_t rtf_measuring;
  double x_scale;
  double y_scale;
  const void* easel;
  const FontRecord* font;
  int32_t font_id;
  int32_t lines[7];
  bool one_line;
  int32_t line_skipped;
  int32_t line_length;
  int32_t fit;
};

// Sets of a few lines each, a text's set found from its bytes and font; in each set the line
// taken or kept last comes first, and a new line pushes out the one taken longest ago.
struct LineMemo {
  static constexpr uint32_t sets = 128;
  static constexpr int32_t ways = 4;
  MemoLine lines[sets][ways];
};

// The column pass's lines of a short plain text, kept for the print context by everything they
// are made from (the text, the font and its device font, the break mode, the justifications,
// the fixed pitch, the measuring margin, the page height, the scales, the easel and the RTF
// measuring): a cell whose column pass breaks a text another cell's column pass broke from
// the same takes its lines (*taken) rather than breaking and measuring the text again, as the
// line finder reads nothing else of a plain text. Fails only for want of memory.
host::Status take_memo_lines(CellFields& f, host::PoolObject* pool, const GenString& text,
                             const FontRecord* font, const host::AttributeItem* style, char just,
                             char vertical, int32_t mode, bool* taken);
// The column pass's lines just kept with a cell, kept for the print context too.
void note_memo_lines(const CellFields& f, const KeptLines& kept);
// Every line kept for the print context given up (a font it was measured in goes).
inline void forget_memo_lines(PrintContext* c) {
  if (c && c->line_memo) std::memset(static_cast<void*>(c->line_memo), 0, sizeof(LineMemo));
}

}  // namespace kel::gendoc
