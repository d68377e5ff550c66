// The core fonts' AFM members of KELHELP.coreprn: the text faces re-encoded by glyph name to
// ISOLatin1Encoding with the Windows code page's codes 128-159. Used by the kernel and by the
// build's packing tool; the members are written by core_metrics_ship.cpp.
#include "kernel/printhost/core_metrics.h"

#include "kernel/printhost/pcl_metrics.h"

#include <algorithm>
#include <cstring>
#include <map>


namespace kernel {

namespace {

constexpr CoreFont fonts[] = {
    {"Courier", true},          {"Courier-Bold", true},      {"Courier-Oblique", true},
    {"Courier-BoldOblique", true}, {"Helvetica", true},     {"Helvetica-Bold", true},
    {"Helvetica-Oblique", true},   {"Helvetica-BoldOblique", true}, {"Times-Roman", true},
    {"Times-Bold", true},       {"Times-Italic", true},      {"Times-BoldItalic", true},
    {"Symbol", false},          {"ZapfDingbats", false},
};

// The text faces' vector from code 32: ISOLatin1Encoding with the Windows code page 1252's
// glyphs where the two differ (quotesingle, hyphen and grave at 39, 45 and 96, the marks at
// 128-159), the code page the text is written in and the vector the PostScript driver
// re-encodes its text faces to; the codes below 32, 127, 129, 141, 143, 144 and 157 are
// .notdef (null here).
constexpr const char* latin1_from_32[224] = {
    // 32
    "space", "exclam", "quotedbl", "numbersign", "dollar", "percent", "ampersand", "quotesingle",
    "parenleft", "parenright", "asterisk", "plus", "comma", "hyphen", "period", "slash",
    // 48
    "zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "colon",
    "semicolon", "less", "equal", "greater", "question",
    // 64
    "at", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O",
    "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z", "bracketleft", "backslash",
    "bracketright", "asciicircum", "underscore",
    // 96
    "grave", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o",
    "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z", "braceleft", "bar", "braceright",
    "asciitilde", nullptr,
    // 128: the Windows code page's marks where ISOLatin1Encoding has .notdef and accents
    "Euro", nullptr, "quotesinglbase", "florin", "quotedblbase", "ellipsis", "dagger",
    "daggerdbl", "circumflex", "perthousand", "Scaron", "guilsinglleft", "OE", nullptr, "Zcaron",
    nullptr,
    // 144
    nullptr, "quoteleft", "quoteright", "quotedblleft", "quotedblright", "bullet", "endash",
    "emdash", "tilde", "trademark", "scaron", "guilsinglright", "oe", nullptr, "zcaron",
    "Ydieresis",
    // 160
    "space", "exclamdown", "cent", "sterling", "currency", "yen", "brokenbar", "section",
    "dieresis", "copyright", "ordfeminine", "guillemotleft", "logicalnot", "hyphen",
    "registered", "macron",
    // 176
    "degree", "plusminus", "twosuperior", "threesuperior", "acute", "mu", "paragraph",
    "periodcentered", "cedilla", "onesuperior", "ordmasculine", "guillemotright", "onequarter",
    "onehalf", "threequarters", "questiondown",
    // 192
    "Agrave", "Aacute", "Acircumflex", "Atilde", "Adieresis", "Aring", "AE", "Ccedilla",
    "Egrave", "Eacute", "Ecircumflex", "Edieresis", "Igrave", "Iacute", "Icircumflex",
    "Idieresis",
    // 208
    "Eth", "Ntilde", "Ograve", "Oacute", "Ocircumflex", "Otilde", "Odieresis", "multiply",
    "Oslash", "Ugrave", "Uacute", "Ucircumflex", "Udieresis", "Yacute", "Thorn", "germandbls",
    // 224
    "agrave", "aacute", "acircumflex", "atilde", "adieresis", "aring", "ae", "ccedilla",
    "egrave", "eacute", "ecircumflex", "edieresis", "igrave", "iacute", "icircumflex",
    "idieresis",
    // 240
    "eth", "ntilde", "ograve", "oacute", "ocircumflex", "otilde", "odieresis", "divide",
    "oslash", "ugrave", "uacute", "ucircumflex", "udieresis", "yacute", "thorn", "ydieresis",
};

constexpr const char* reassigned_comment =
    "Comment Character codes reassigned to ISOLatin1Encoding with the Windows code page 1252 marks at 128-159 by glyph name; glyphs it lacks "
    "are unencoded";

// The PCL typeface number of a text face's family, by the start of its FontName.
std::string_view pcl_typeface(std::string_view font) {
  if (font.substr(0, 7) == "Courier") return "4099";
  if (font.substr(0, 9) == "Helvetica") return "24580";
  return "25093";  // Times
}

// The glyph name of a character metrics line: the value of its "N" item.
std::string_view glyph_name(std::string_view line) {
  for (size_t at = 0; at < line.size();) {
    size_t end = line.find(';', at);
    if (end == std::string_view::npos) end = line.size();
    std::string_view item = line.substr(at, end - at);
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
    if (item.size() > 2 && item[0] == 'N' && item[1] == ' ') {
      item.remove_prefix(2);
      while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
      return item;
    }
    at = end + 1;
  }
  return {};
}

bool starts_with(std::string_view line, std::string_view keyword) {
  return line.substr(0, keyword.size()) == keyword;
}

// The codes at which the vector names each glyph, by name.
const std::multimap<std::string_view, int>& latin1_codes() {
  static const std::multimap<std::string_view, int> codes = [] {
    std::multimap<std::string_view, int> m;
    for (int code = 0; code < 256; ++code)
      if (const char* glyph = iso_latin1_glyph(code)) m.emplace(glyph, code);
    return m;
  }();
  return codes;
}

// The character section re-encoded: a line per code the vector gives the line's glyph, in
// ascending code order, then the glyphs without a code.
std::vector<std::string> reencode(const std::vector<std::string_view>& section) {
  std::vector<std::string> encoded[256];
  std::vector<std::string> unencoded;
  for (std::string_view line : section) {
    size_t semicolon = line.find(';');
    std::string_view rest = semicolon == std::string_view::npos ? std::string_view() : line.substr(semicolon);
    auto [first, last] = latin1_codes().equal_range(glyph_name(line));
    if (first == last) unencoded.push_back("C -1 " + std::string(rest));
    for (auto it = first; it != last; ++it)
      encoded[it->second].push_back("C " + std::to_string(it->second) + " " + std::string(rest));
  }
  std::vector<std::string> out;
  for (auto& lines : encoded)
    for (auto& line : lines) out.push_back(std::move(line));
  for (auto& line : unencoded) out.push_back(std::move(line));
  return out;
}

}  // namespace

std::span<const CoreFont> core_fonts() { return fonts; }

const char* iso_latin1_glyph(int code) {
  if (code < 32 || code > 255) return nullptr;
  return latin1_from_32[code - 32];
}

const char* core_metrics_directory() { return KEL_CORE_AFM_DIR; }

std::vector<std::string> core_metrics_records(std::string_view afm, bool text_face) {
  std::vector<std::string_view> lines;
  for (size_t at = 0; at < afm.size();) {
    size_t end = afm.find('\n', at);
    if (end == std::string_view::npos) end = afm.size();
    std::string_view line = afm.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    at = end + 1;
  }
  std::vector<std::string> records;
  if (!text_face) {
    for (std::string_view line : lines) records.emplace_back(line);
    return records;
  }
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string_view line = lines[i];
    if (!starts_with(line, "StartCharMetrics")) {
      records.emplace_back(line);
      if (i == 0) records.emplace_back(reassigned_comment);
      continue;
    }
    std::vector<std::string_view> section;
    size_t end = i + 1;
    for (; end < lines.size() && !starts_with(lines[end], "EndCharMetrics"); ++end)
      if (starts_with(lines[end], "C ") || starts_with(lines[end], "CH ")) section.push_back(lines[end]);
    std::vector<std::string> reencoded = reencode(section);
    records.push_back("StartCharMetrics " + std::to_string(reencoded.size()));
    for (auto& entry : reencoded) records.push_back(std::move(entry));
    i = end - 1;
  }
  return records;
}

CoreFontMembers core_font_members(std::string_view afm, const CoreFont& font) {
  CoreFontMembers members;
  members.records = core_metrics_records(afm, font.text_face);
  if (font.text_face) members.pcl = pcl_metrics_member(afm, pcl_typeface(font.name));
  return members;
}

}  // namespace kernel
