// The characters a LaTeX file writes as they stand, and the form of the others that the
// preamble shows in each engine. pdflatex with no package beyond the base ones reads the file
// as UTF-8 and sets text in the OT1-encoded Computer Modern outlines: letters with accents are
// built from a letter and an accent, but any other script, and the symbols that the companion
// encoding would take from fonts that exist only as METAFONT sources, stop the run or come out
// as bitmaps; lualatex and xelatex set them from system faces.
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

// Characters written as \kelw: ideographs, kana, hangul and the full-width forms, which a
// line may break after.
constexpr Range wide[] = {
    {0x2E80, 0x9FFF}, {0xAC00, 0xD7AF}, {0xF900, 0xFAFF},   {0xFE30, 0xFE4F},
    {0xFF00, 0xFF60}, {0xFFE0, 0xFFE6}, {0x20000, 0x3FFFF},
};

// Right-to-left scripts (Hebrew, Arabic, Syriac, Thaana, N'Ko and their presentation forms):
// their letters, and the marks among them, make a right-to-left run. The Arabic-Indic digits
// are set left to right.
constexpr Range right_to_left[] = {
    {0x0590, 0x065F}, {0x066A, 0x06EF}, {0x06FA, 0x08FF},     {0xFB1D, 0xFDFF},
    {0xFE70, 0xFEFF}, {0x10800, 0x10FFF}, {0x1E800, 0x1EFFF},
};

// Combining marks of the general blocks, which stay in a right-to-left run they follow.
constexpr Range marks[] = {
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x1AB0, 0x1AFF},
    {0x1DC0, 0x1DFF}, {0x20D0, 0x20FF}, {0xFE20, 0xFE2F},
};

template <size_t N>
bool in(const Range (&ranges)[N], uint32_t code_point) {
  const Range* r = std::upper_bound(std::begin(ranges), std::end(ranges), code_point,
                                    [](uint32_t c, const Range& range) { return c < range.first; });
  return r != std::begin(ranges) && code_point <= std::prev(r)->last;
}

bool control(uint32_t code_point) {
  return code_point < 0x20 || (code_point >= 0x7F && code_point < 0xA0);
}

void formatted(std::string& out, const char* format, uint32_t value) {
  char text[48];
  std::snprintf(text, sizeof text, format, static_cast<unsigned>(value));
  out += text;
}

// Ends a right-to-left run, and writes the blanks held after its last letter.
void end_run(CharacterCarry& carry, std::string& out) {
  if (carry.right_to_left) out += '}';
  carry.right_to_left = false;
  out.append(static_cast<size_t>(carry.blanks), ' ');
  carry.blanks = 0;
}

}  // namespace

bool base_fonts_show(uint32_t code_point) {
  // Line ends and tabs of the file itself.
  if (code_point == '\n' || code_point == '\r' || code_point == '\t') return true;
  return in(shown, code_point);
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
    // Outside a right-to-left run, a run of printable ASCII, tabs and line ends (all shown)
    // goes at once; any other control character stops pdflatex ("Text line contains an
    // invalid character") and is bracketed.
    int32_t run = i;
    while (!carry.right_to_left && run < size && s[run] < 0x7F &&
           (s[run] >= 0x20 || s[run] == '\n' || s[run] == '\r' || s[run] == '\t'))
      ++run;
    if (run > i) {
      out.append(text.substr(static_cast<size_t>(i), static_cast<size_t>(run - i)));
      i = run;
      if (i == size) break;
    }
    // Blanks after a right-to-left letter wait for what follows them.
    if (carry.right_to_left && s[i] == ' ') {
      ++carry.blanks;
      ++i;
      continue;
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
      end_run(carry, out);
      formatted(out, "\\texttt{[0x%02X]}\\allowbreak{}", s[i]);
      note(s[i]);
      ++i;
      continue;
    }
    const uint32_t code_point = c.code;
    const std::string_view character =
        text.substr(static_cast<size_t>(i), static_cast<size_t>(c.length));
    i += c.length;
    if (in(right_to_left, code_point) || (carry.right_to_left && in(marks, code_point))) {
      if (!carry.right_to_left) out += "\\kelrtl{";
      carry.right_to_left = true;
      out.append(static_cast<size_t>(carry.blanks), ' ');
      carry.blanks = 0;
    } else {
      end_run(carry, out);
    }
    if (base_fonts_show(code_point)) {
      out.append(character);
      continue;
    }
    note(code_point);
    if (control(code_point)) {
      formatted(out, "\\texttt{[U+%04X]}\\allowbreak{}", code_point);
      continue;
    }
    formatted(out, in(wide, code_point) ? "\\kelw{%04X}{" : "\\kelu{%04X}{", code_point);
    out.append(character);
    out += '}';
  }
  return first;
}

}  // namespace kel::latex
