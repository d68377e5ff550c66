// Installed-font matching and the font scale flag: what the PostScript and PDF drivers'
// font lists share beside the list itself (fntlist.h).
#pragma once
#include <cstdint>

#include "drivers/common/yugpfont.h"
#include "host/printing.h"

namespace psl {

// The answers of yugpext: 0 an exact match, 1 all but the size; else the first test that
// left no record.
namespace font_match {
constexpr int32_t exact = 0;
constexpr int32_t size_differs = 1;
constexpr int32_t no_charset = 2;
constexpr int32_t no_flag_8 = 3;
constexpr int32_t no_style = 4;
constexpr int32_t no_weight = 5;
constexpr int32_t no_family = 6;
constexpr int32_t no_family_name = 7;  // also: the request names no typeface
constexpr int32_t no_typeface = 8;
constexpr int32_t no_word_11 = 9;
constexpr int32_t no_word_12 = 10;
}  // namespace font_match

// Whether a record of the list from head serves the request; *found the record of an answer
// 0 or 1, else null. No memory for the candidates: 0x80000803.
int32_t yugpext(const host::FontRequest* request, FontRecord* head, FontRecord** found);

// Sets the font's scale flag from the typeface's "Scale" value (1 when present and not 0).
// The result is that of closing the typeface's key; 0 when its path cannot be built.
host::Status GetScaleFactor(FontRecord* font, const FontKey* key);

}  // namespace psl
