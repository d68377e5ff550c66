// The characters a LaTeX file writes as they stand, the LaTeX commands pdflatex prints others
// with, and the form of the rest that the preamble shows in each engine. pdflatex with no
// package beyond the base ones reads the file as UTF-8 and sets text in the OT1-encoded
// Computer Modern outlines: letters with accents are built from a letter and an accent; the
// symbols and letters of the T1 and TS1 encodings the preamble takes from Latin Modern (whose
// outlines come with TeX Live, where Computer Modern's for those encodings do not), and Greek
// and the mathematical signs from the math fonts. Any other script stops the run or is not
// shown; lualatex and xelatex set it from system faces.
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

struct Command {
  uint32_t code_point;
  std::string_view latex;
};

// Sorted by code point. What pdflatex prints each character with: the text symbols of the
// companion encoding (TS1, textcomp), the letters of the T1 encoding, and Greek and the
// mathematical signs in math. The Greek capitals that look like Latin ones are those Latin
// letters set upright, as mathematics sets them; omicron is the italic o, and the small letters
// with tonos or dialytika take the accent over the letter.
constexpr Command commands[] = {
    {0x00A2, "\\textcent"},           {0x00A3, "\\textsterling"},
    {0x00A4, "\\textcurrency"},       {0x00A5, "\\textyen"},
    {0x00A6, "\\textbrokenbar"},      {0x00A7, "\\textsection"},
    {0x00A8, "\\textasciidieresis"},  {0x00A9, "\\textcopyright"},
    {0x00AA, "\\textordfeminine"},    {0x00AB, "\\guillemotleft"},
    {0x00AC, "\\textlnot"},           {0x00AE, "\\textregistered"},
    {0x00AF, "\\textasciimacron"},    {0x00B0, "\\textdegree"},
    {0x00B1, "\\textpm"},             {0x00B2, "\\texttwosuperior"},
    {0x00B3, "\\textthreesuperior"},  {0x00B4, "\\textasciiacute"},
    {0x00B5, "\\textmu"},             {0x00B6, "\\textparagraph"},
    {0x00B7, "\\textperiodcentered"}, {0x00B9, "\\textonesuperior"},
    {0x00BA, "\\textordmasculine"},   {0x00BB, "\\guillemotright"},
    {0x00BC, "\\textonequarter"},     {0x00BD, "\\textonehalf"},
    {0x00BE, "\\textthreequarters"},  {0x00D0, "\\DH"},
    {0x00D7, "\\texttimes"},          {0x00DE, "\\TH"},
    {0x00F0, "\\dh"},                 {0x00F7, "\\textdiv"},
    {0x00FE, "\\th"},                 {0x0104, "\\k{A}"},
    {0x0105, "\\k{a}"},               {0x0110, "\\DJ"},
    {0x0111, "\\dj"},                 {0x0118, "\\k{E}"},
    {0x0119, "\\k{e}"},               {0x012E, "\\k{I}"},
    {0x012F, "\\k{i}"},               {0x0132, "\\IJ"},
    {0x0133, "\\ij"},                 {0x014A, "\\NG"},
    {0x014B, "\\ng"},                 {0x0172, "\\k{U}"},
    {0x0173, "\\k{u}"},               {0x0391, "\\ensuremath{\\mathrm{A}}"},
    {0x0392, "\\ensuremath{\\mathrm{B}}"}, {0x0393, "\\ensuremath{\\Gamma}"},
    {0x0394, "\\ensuremath{\\Delta}"},     {0x0395, "\\ensuremath{\\mathrm{E}}"},
    {0x0396, "\\ensuremath{\\mathrm{Z}}"}, {0x0397, "\\ensuremath{\\mathrm{H}}"},
    {0x0398, "\\ensuremath{\\Theta}"},     {0x0399, "\\ensuremath{\\mathrm{I}}"},
    {0x039A, "\\ensuremath{\\mathrm{K}}"}, {0x039B, "\\ensuremath{\\Lambda}"},
    {0x039C, "\\ensuremath{\\mathrm{M}}"}, {0x039D, "\\ensuremath{\\mathrm{N}}"},
    {0x039E, "\\ensuremath{\\Xi}"},        {0x039F, "\\ensuremath{\\mathrm{O}}"},
    {0x03A0, "\\ensuremath{\\Pi}"},        {0x03A1, "\\ensuremath{\\mathrm{P}}"},
    {0x03A3, "\\ensuremath{\\Sigma}"},     {0x03A4, "\\ensuremath{\\mathrm{T}}"},
    {0x03A5, "\\ensuremath{\\Upsilon}"},   {0x03A6, "\\ensuremath{\\Phi}"},
    {0x03A7, "\\ensuremath{\\mathrm{X}}"}, {0x03A8, "\\ensuremath{\\Psi}"},
    {0x03A9, "\\ensuremath{\\Omega}"},     {0x03AC, "\\ensuremath{\\acute{\\alpha}}"},
    {0x03AD, "\\ensuremath{\\acute{\\varepsilon}}"}, {0x03AE, "\\ensuremath{\\acute{\\eta}}"},
    {0x03AF, "\\ensuremath{\\acute{\\iota}}"},  {0x03B1, "\\ensuremath{\\alpha}"},
    {0x03B2, "\\ensuremath{\\beta}"},      {0x03B3, "\\ensuremath{\\gamma}"},
    {0x03B4, "\\ensuremath{\\delta}"},     {0x03B5, "\\ensuremath{\\varepsilon}"},
    {0x03B6, "\\ensuremath{\\zeta}"},      {0x03B7, "\\ensuremath{\\eta}"},
    {0x03B8, "\\ensuremath{\\theta}"},     {0x03B9, "\\ensuremath{\\iota}"},
    {0x03BA, "\\ensuremath{\\kappa}"},     {0x03BB, "\\ensuremath{\\lambda}"},
    {0x03BC, "\\ensuremath{\\mu}"},        {0x03BD, "\\ensuremath{\\nu}"},
    {0x03BE, "\\ensuremath{\\xi}"},        {0x03BF, "\\ensuremath{o}"},
    {0x03C0, "\\ensuremath{\\pi}"},        {0x03C1, "\\ensuremath{\\rho}"},
    {0x03C2, "\\ensuremath{\\varsigma}"},  {0x03C3, "\\ensuremath{\\sigma}"},
    {0x03C4, "\\ensuremath{\\tau}"},       {0x03C5, "\\ensuremath{\\upsilon}"},
    {0x03C6, "\\ensuremath{\\varphi}"},    {0x03C7, "\\ensuremath{\\chi}"},
    {0x03C8, "\\ensuremath{\\psi}"},       {0x03C9, "\\ensuremath{\\omega}"},
    {0x03CA, "\\ensuremath{\\ddot{\\iota}}"},   {0x03CB, "\\ensuremath{\\ddot{\\upsilon}}"},
    {0x03CC, "\\ensuremath{\\acute{o}}"},       {0x03CD, "\\ensuremath{\\acute{\\upsilon}}"},
    {0x03CE, "\\ensuremath{\\acute{\\omega}}"},
    {0x03D1, "\\ensuremath{\\vartheta}"},  {0x03D5, "\\ensuremath{\\phi}"},
    {0x03D6, "\\ensuremath{\\varpi}"},     {0x03F1, "\\ensuremath{\\varrho}"},
    {0x03F5, "\\ensuremath{\\epsilon}"},   {0x2016, "\\ensuremath{\\|}"},
    {0x201A, "\\quotesinglbase"},      {0x201E, "\\quotedblbase"},
    {0x2020, "\\textdagger"},          {0x2021, "\\textdaggerdbl"},
    {0x2022, "\\textbullet"},          {0x2026, "\\textellipsis"},
    {0x2030, "\\textperthousand"},     {0x2031, "\\textpertenthousand"},
    {0x2032, "\\ensuremath{{}^{\\prime}}"}, {0x2039, "\\guilsinglleft"},
    {0x203A, "\\guilsinglright"},      {0x2044, "\\textfractionsolidus"},
    {0x20AC, "\\texteuro"},            {0x2103, "\\textcelsius"},
    {0x2116, "\\textnumero"},          {0x2117, "\\textcircledP"},
    {0x211E, "\\textrecipe"},          {0x2120, "\\textservicemark"},
    {0x2122, "\\texttrademark"},       {0x2126, "\\textohm"},
    {0x2127, "\\textmho"},             {0x212E, "\\textestimated"},
    {0x2190, "\\textleftarrow"},       {0x2191, "\\textuparrow"},
    {0x2192, "\\textrightarrow"},      {0x2193, "\\textdownarrow"},
    {0x2194, "\\ensuremath{\\leftrightarrow}"}, {0x21D0, "\\ensuremath{\\Leftarrow}"},
    {0x21D2, "\\ensuremath{\\Rightarrow}"},     {0x21D4, "\\ensuremath{\\Leftrightarrow}"},
    {0x2200, "\\ensuremath{\\forall}"},  {0x2202, "\\ensuremath{\\partial}"},
    {0x2203, "\\ensuremath{\\exists}"},  {0x2205, "\\ensuremath{\\emptyset}"},
    {0x2206, "\\ensuremath{\\Delta}"},   {0x2207, "\\ensuremath{\\nabla}"},
    {0x2208, "\\ensuremath{\\in}"},      {0x2209, "\\ensuremath{\\notin}"},
    {0x220B, "\\ensuremath{\\ni}"},      {0x220F, "\\ensuremath{\\prod}"},
    {0x2211, "\\ensuremath{\\sum}"},     {0x2212, "\\ensuremath{-}"},
    {0x2213, "\\ensuremath{\\mp}"},      {0x2217, "\\ensuremath{\\ast}"},
    {0x2218, "\\ensuremath{\\circ}"},    {0x2219, "\\ensuremath{\\bullet}"},
    {0x221A, "\\ensuremath{\\surd}"},    {0x221D, "\\ensuremath{\\propto}"},
    {0x221E, "\\ensuremath{\\infty}"},   {0x2220, "\\ensuremath{\\angle}"},
    {0x2223, "\\ensuremath{\\mid}"},     {0x2225, "\\ensuremath{\\parallel}"},
    {0x2227, "\\ensuremath{\\wedge}"},   {0x2228, "\\ensuremath{\\vee}"},
    {0x2229, "\\ensuremath{\\cap}"},     {0x222A, "\\ensuremath{\\cup}"},
    {0x222B, "\\ensuremath{\\int}"},     {0x223C, "\\ensuremath{\\sim}"},
    {0x2243, "\\ensuremath{\\simeq}"},   {0x2245, "\\ensuremath{\\cong}"},
    {0x2248, "\\ensuremath{\\approx}"},  {0x2260, "\\ensuremath{\\neq}"},
    {0x2261, "\\ensuremath{\\equiv}"},   {0x2264, "\\ensuremath{\\leq}"},
    {0x2265, "\\ensuremath{\\geq}"},     {0x226A, "\\ensuremath{\\ll}"},
    {0x226B, "\\ensuremath{\\gg}"},      {0x2282, "\\ensuremath{\\subset}"},
    {0x2283, "\\ensuremath{\\supset}"},  {0x2286, "\\ensuremath{\\subseteq}"},
    {0x2287, "\\ensuremath{\\supseteq}"}, {0x2295, "\\ensuremath{\\oplus}"},
    {0x2297, "\\ensuremath{\\otimes}"},  {0x22A5, "\\ensuremath{\\perp}"},
    {0x22C5, "\\ensuremath{\\cdot}"},    {0x25E6, "\\textopenbullet"},
    {0x27E8, "\\ensuremath{\\langle}"},  {0x27E9, "\\ensuremath{\\rangle}"},
};

constexpr bool sorted_commands() {
  for (size_t i = 1; i < std::size(commands); ++i)
    if (commands[i - 1].code_point >= commands[i].code_point) return false;
  return true;
}
static_assert(sorted_commands(), "the LaTeX commands are looked up by code point");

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

}  // namespace

bool base_fonts_show(uint32_t code_point) {
  // Line ends and tabs of the file itself.
  if (code_point == '\n' || code_point == '\r' || code_point == '\t') return true;
  return in(shown, code_point);
}

std::string_view latex_command(uint32_t code_point) {
  const Command* c = std::lower_bound(
      std::begin(commands), std::end(commands), code_point,
      [](const Command& command, uint32_t code) { return command.code_point < code; });
  return c != std::end(commands) && c->code_point == code_point ? c->latex : std::string_view();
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
      formatted(out, "\\texttt{[0x%02X]}\\allowbreak{}", s[i]);
      note(s[i]);
      ++i;
      continue;
    }
    const uint32_t code_point = c.code;
    const std::string_view character =
        text.substr(static_cast<size_t>(i), static_cast<size_t>(c.length));
    i += c.length;
    if (base_fonts_show(code_point)) {
      out.append(character);
      continue;
    }
    if (const std::string_view command = latex_command(code_point); !command.empty()) {
      formatted(out, "\\kels{%04X}{", code_point);
      out.append(command);
      out += "}{";
      out.append(character);
      out += '}';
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
