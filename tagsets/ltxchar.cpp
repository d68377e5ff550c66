// The characters a LaTeX file writes as they stand, and the bracketed form of the others.
// pdflatex with no package beyond the base ones reads the file as UTF-8 and sets text in the
// OT1-encoded Computer Modern outlines: letters with accents are built from a letter and an
// accent, but any other script, and the symbols that the companion encoding would take from
// fonts that exist only as METAFONT sources, stop the run or come out as bitmaps.
#include "tagsets/ltxchar.h"

#include "common/utf8.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace kel::latex {

namespace {

struct Range {
  uint32_t first;
  uint32_t last;
};

// Sorted. Latin-1 and Latin Extended-A letters the default encoding builds (not eth, thorn,
// the ogonek letters and the few others it has no accent or glyph for), the inverted marks,
// the no-break space and soft hyphen, and the dashes and curly quotes of the text font.
constexpr Range shown[] = {
    {0x20, 0x7E},     {0xA0, 0xA1},     {0xAD, 0xAD},     {0xBF, 0xCF},     {0xD1, 0xD6},
    {0xD8, 0xDD},     {0xDF, 0xEF},     {0xF1, 0xF6},     {0xF8, 0xFD},     {0xFF, 0x103},
    {0x106, 0x10F},   {0x112, 0x117},   {0x11A, 0x122},   {0x124, 0x125},   {0x128, 0x12D},
    {0x130, 0x131},   {0x134, 0x137},   {0x139, 0x13E},   {0x141, 0x148},   {0x14C, 0x165},
    {0x168, 0x171},   {0x174, 0x17E},   {0x2013, 0x2014}, {0x2018, 0x2019}, {0x201C, 0x201D},
};

void bracketed(std::string& out, const char* format, uint32_t value) {
  char text[48];
  std::snprintf(text, sizeof text, format, static_cast<unsigned>(value));
  out += text;
}

}  // namespace

bool base_fonts_show(uint32_t code_point) {
  // Line ends and tabs of the file itself.
  if (code_point == '\n' || code_point == '\r' || code_point == '\t') return true;
  const Range* r = std::upper_bound(std::begin(shown), std::end(shown), code_point,
                                    [](uint32_t c, const Range& range) { return c < range.first; });
  return r != std::begin(shown) && code_point <= std::prev(r)->last;
}

uint32_t show_characters(std::string_view text, CharacterCarry& carry, std::string& out) {
  std::string joined;
  if (carry.length > 0) {
    joined.assign(carry.bytes, static_cast<size_t>(carry.length));
    joined.append(text);
    text = joined;
    carry.length = 0;
  }
  uint32_t first = 0;
  const auto note = [&first](uint32_t c) {
    if (first == 0) first = c;
  };
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  const auto size = static_cast<int32_t>(text.size());
  out.reserve(out.size() + text.size());
  for (int32_t i = 0; i < size;) {
    // A run of printable ASCII, tabs and line ends (all shown) goes at once; any other control
    // character stops pdflatex ("Text line contains an invalid character") and is bracketed.
    int32_t run = i;
    while (run < size && s[run] < 0x7F &&
           (s[run] >= 0x20 || s[run] == '\n' || s[run] == '\r' || s[run] == '\t'))
      ++run;
    if (run > i) {
      out.append(text.substr(static_cast<size_t>(i), static_cast<size_t>(run - i)));
      i = run;
      if (i == size) break;
    }
    const kel::Utf8Char c = kel::decode_utf8(s + i, static_cast<size_t>(size - i));
    if (c.kind == kel::Utf8Char::Kind::incomplete) {
      // The beginning of a character the next piece finishes: kept for it.
      carry.length = size - i;
      std::copy(text.begin() + i, text.end(), carry.bytes);
      return first;
    }
    // A byte that begins no character is bracketed, and the next is read as a first byte.
    if (c.kind == kel::Utf8Char::Kind::malformed) {
      bracketed(out, "\\texttt{[0x%02X]}\\allowbreak{}", s[i]);
      note(s[i]);
      ++i;
      continue;
    }
    const int32_t n = c.length;
    const uint32_t code_point = c.code;
    if (base_fonts_show(code_point)) {
      out.append(text.substr(static_cast<size_t>(i), static_cast<size_t>(n)));
    } else {
      bracketed(out, "\\texttt{[U+%04X]}\\allowbreak{}", code_point);
      note(code_point);
    }
    i += n;
  }
  return first;
}

}  // namespace kel::latex
