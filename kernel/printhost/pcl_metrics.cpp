// The generator of tagged PCL metrics from AFM text: the font's header values and each
// ISO 8859-1 code's advance width and bounding box, laid out as the PCL driver reads them.
#include "kernel/printhost/pcl_metrics.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "kernel/printhost/core_metrics.h"

namespace kernel {
namespace {

constexpr int first_code = 32;
constexpr int characters = 256 - first_code;
constexpr uint16_t no_character = 0xFFFF;

struct Glyph {
  bool present = false;
  int16_t width = 0, left = 0, bottom = 0, right = 0, top = 0;
};

// The value of a "KEY value ;" item of a character metrics line.
std::string_view item(std::string_view line, std::string_view key) {
  for (size_t at = 0; at < line.size();) {
    size_t end = line.find(';', at);
    if (end == std::string_view::npos) end = line.size();
    std::string_view part = line.substr(at, end - at);
    while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
    if (part.substr(0, key.size()) == key && part.size() > key.size() && part[key.size()] == ' ')
      return part.substr(key.size() + 1);
    at = end + 1;
  }
  return {};
}

int16_t number(std::string_view text) { return static_cast<int16_t>(std::strtol(std::string(text).c_str(), nullptr, 10)); }

// The four numbers of a box ("llx lly urx ury"), separated by blanks.
void box_numbers(std::string_view box, int16_t (&b)[4]) {
  for (int16_t& v : b) {
    while (!box.empty() && box.front() == ' ') box.remove_prefix(1);
    const size_t space = box.find(' ');
    v = number(box.substr(0, space));
    box = space == std::string_view::npos ? std::string_view() : box.substr(space);
  }
}

class Writer {
 public:
  void u16(size_t at, uint32_t v) {
    grow(at + 2);
    bytes_[at] = static_cast<char>(v & 0xFF);
    bytes_[at + 1] = static_cast<char>((v >> 8) & 0xFF);
  }
  void u32(size_t at, uint32_t v) {
    grow(at + 4);
    for (int i = 0; i < 4; ++i) bytes_[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  }
  // Data appended after what is there: its offset.
  size_t append(std::string_view data) {
    const size_t at = bytes_.size();
    bytes_ += data;
    return at;
  }
  size_t size() const { return bytes_.size(); }
  std::string take() { return std::move(bytes_); }

 private:
  void grow(size_t n) {
    if (bytes_.size() < n) bytes_.resize(n, '\0');
  }
  std::string bytes_;
};

}  // namespace

std::string pcl_metrics_member(std::string_view afm, std::string_view typeface_number) {
  std::vector<Glyph> glyphs(characters);
  int16_t ascender = 0, descender = 0;
  // The font's box, when the AFM gives one, sets the ascent and descent as the PostScript
  // and PDF drivers read them from the same AFM, so that a line of type takes the same
  // height on every printer.
  bool boxed = false;
  bool fixed = false, bold = false, italic = false, any = false;
  for (const std::string& record : core_metrics_records(afm, true)) {
    std::string_view line = record;
    auto value_of = [&](std::string_view key) {
      return line.substr(0, key.size() + 1) == std::string(key) + " " ? line.substr(key.size() + 1) : std::string_view();
    };
    if (auto v = value_of("FontBBox"); !v.empty()) {
      int16_t box[4] = {};
      box_numbers(v, box);
      descender = box[1];
      ascender = box[3];
      boxed = true;
    }
    if (auto v = value_of("Ascender"); !v.empty() && !boxed) ascender = number(v);
    if (auto v = value_of("Descender"); !v.empty() && !boxed) descender = number(v);
    if (auto v = value_of("IsFixedPitch"); !v.empty()) fixed = v.substr(0, 4) == "true";
    if (auto v = value_of("Weight"); !v.empty()) bold = v.substr(0, 4) == "Bold";
    if (auto v = value_of("ItalicAngle"); !v.empty()) italic = std::strtod(std::string(v).c_str(), nullptr) != 0;
    if (line.substr(0, 2) != "C ") continue;
    const int code = std::atoi(std::string(line.substr(2)).c_str());
    if (code < first_code || code > 255) continue;
    Glyph& g = glyphs[code - first_code];
    g.present = true;
    g.width = number(item(line, "WX"));
    int16_t b[4] = {};
    box_numbers(item(line, "B"), b);
    g.left = b[0], g.bottom = b[1], g.right = b[2], g.top = b[3];
    any = true;
  }
  if (!any) return {};
  // The widths: the widest advance, and the average over the printable ASCII characters.
  int32_t widest = 0, sum = 0, counted = 0;
  for (int c = first_code; c < 127; ++c)
    if (const Glyph& g = glyphs[c - first_code]; g.present) sum += g.width, ++counted;
  for (const Glyph& g : glyphs) widest = std::max<int32_t>(widest, g.width);
  const int32_t average = counted ? (sum + counted / 2) / counted : widest;

  struct Tag {
    uint16_t tag, type;
    uint32_t count, value;
  };
  std::vector<Tag> tags;
  Writer w;
  constexpr size_t entry_start = 10;
  constexpr int tag_count = 19;
  const size_t data_start = entry_start + 12 * tag_count;
  w.u32(data_start, 0);
  auto rational = [&](uint32_t numerator, uint32_t denominator) {
    const size_t at = w.size();
    w.u32(at, numerator);
    w.u32(at + 4, denominator);
    return static_cast<uint32_t>(at);
  };
  auto array = [&](auto field) {
    const size_t at = w.size();
    for (int i = 0; i < characters; ++i) w.u16(at + 2 * i, static_cast<uint16_t>(field(glyphs[i])));
    return static_cast<uint32_t>(at);
  };
  // The symbol set: its name, its map, and the 14-byte entry that names both.
  const auto name_at = static_cast<uint32_t>(w.append(std::string_view("19U\0", 4)));
  const size_t map_at = w.size();
  for (int code = 0; code < 256; ++code)
    w.u16(map_at + 2 * code,
          code >= first_code && glyphs[code - first_code].present ? code - first_code : no_character);
  const size_t set_at = w.size();
  w.u32(set_at + 4, name_at);
  w.u32(set_at + 8, static_cast<uint32_t>(map_at));
  w.u16(set_at + 12, 256);
  const auto typeface_at = static_cast<uint32_t>(w.append(std::string(typeface_number) + '\0'));
  tags = {
      {404, 1, 14, static_cast<uint32_t>(set_at)},
      {406, 5, 1, rational(1, 72)},
      {408, 5, 1, rational(1000, 1)},
      {410, 1, 1, 0},                                   // solid
      {411, 1, 1, bold ? 180u : 128u},                  // stroke weight: bold 3, medium 0
      {412, 3, 1, fixed ? static_cast<uint32_t>(glyphs[0].width) : 0u},
      {413, 3, 1, italic ? 1u : 0u},
      {414, 1, 1, 128},                                 // width: normal
      {419, 5, 1, rational(static_cast<uint32_t>(average), 1)},
      {420, 4, 1, static_cast<uint32_t>(widest)},
      {422, 4, 1, static_cast<uint32_t>(ascender - descender)},
      {425, 3, 1, static_cast<uint16_t>(ascender)},
      {426, 8, 1, static_cast<uint16_t>(descender)},
      {433, 3, characters, array([](const Glyph& g) { return g.width; })},
      {435, 8, characters, array([](const Glyph& g) { return g.left; })},
      {436, 8, characters, array([](const Glyph& g) { return g.right; })},
      {437, 8, characters, array([](const Glyph& g) { return g.top; })},
      {438, 8, characters, array([](const Glyph& g) { return g.bottom; })},
      {442, 2, static_cast<uint32_t>(typeface_number.size() + 1), typeface_at},
  };
  w.u16(0, 'I' | 'I' << 8);
  w.u16(8, tag_count);
  for (size_t i = 0; i < tags.size(); ++i) {
    const size_t at = entry_start + 12 * i;
    w.u16(at, tags[i].tag);
    w.u16(at + 2, tags[i].type);
    w.u32(at + 4, tags[i].count);
    w.u32(at + 8, tags[i].value);
  }
  return w.take();
}

}  // namespace kernel
