// A small TrueType face made for the tests, of the kind a colour emoji face of layers is: its
// colour glyphs (COLR and CPAL) have empty outlines of their own, drawn only by their layers.
// Family "Kel Colour Layers": U+25A0 (a square with an outline), U+2764 and U+1F48A (empty
// glyphs, each drawn by a colour layer of the square).
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace driver_tests {

inline std::string colour_layers_face() {
  const auto u16 = [](std::string* s, uint32_t v) {
    s->push_back(static_cast<char>(v >> 8));
    s->push_back(static_cast<char>(v));
  };
  const auto u32 = [&](std::string* s, uint32_t v) {
    u16(s, v >> 16);
    u16(s, v & 0xFFFF);
  };
  const auto words = [&](std::initializer_list<uint32_t> values) {
    std::string s;
    for (uint32_t v : values) u16(&s, v);
    return s;
  };
  std::vector<std::pair<std::string, std::string>> tables;  // by tag, in the order of their tags
  // COLR: glyphs 2 and 3 drawn by glyph 1 in palette colours 0 and 1.
  tables.emplace_back("COLR", words({0, 2, 0, 14, 0, 26, 2, 2, 0, 1, 3, 1, 1, 1, 0, 1, 1}));
  tables.emplace_back("CPAL", words({0, 2, 1, 2, 0, 14, 0, 0x0000, 0xFFFF, 0xFF00, 0x00FF}));
  std::string cmap = words({0, 1, 3, 10, 0, 12, 12, 0});
  u32(&cmap, 16 + 12 * 3);
  u32(&cmap, 0);
  u32(&cmap, 3);
  for (const auto& [code, glyph] : {std::pair{0x25A0u, 1u}, {0x2764u, 2u}, {0x1F48Au, 3u}}) {
    u32(&cmap, code);
    u32(&cmap, code);
    u32(&cmap, glyph);
  }
  tables.emplace_back("cmap", cmap);
  // Glyph 1: a square of four points on the curve; 34 bytes and 2 of padding.
  tables.emplace_back("glyf", words({1, 100, 0, 700, 600, 3, 0, 0x0101, 0x0101, 100, 600, 0, 0xFDA8, 0, 0, 600, 0, 0}));
  std::string head = words({1, 0, 1, 0, 0, 0, 0x5F0F, 0x3CF5, 0x000B, 1000});
  head.append(16, '\0');  // created, modified
  head += words({0, 0, 800, 800, 0, 8, 2, 0, 0});
  tables.emplace_back("head", head);
  tables.emplace_back("hhea", words({1, 0, 800, 0xFF38, 0, 1000, 0, 0, 800, 1, 0, 0, 0, 0, 0, 0, 0, 4}));
  tables.emplace_back("hmtx", words({1000, 0, 1000, 0, 1000, 0, 1000, 0}));
  tables.emplace_back("loca", words({0, 0, 18, 18, 18}));
  tables.emplace_back("maxp", words({1, 0, 4, 4, 1, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0}));
  std::string name = words({0, 4, 6 + 12 * 4});
  std::string strings;
  for (const auto& [id, text] : {std::pair{1u, "Kel Colour Layers"}, {2u, "Regular"}, {4u, "Kel Colour Layers"},
                                 {6u, "KelColourLayers"}}) {
    std::string utf16;
    for (const char* c = text; *c; ++c) u16(&utf16, static_cast<unsigned char>(*c));
    name += words({3, 1, 0x409, id, static_cast<uint32_t>(utf16.size()), static_cast<uint32_t>(strings.size())});
    strings += utf16;
  }
  tables.emplace_back("name", name + strings);
  tables.emplace_back("post", words({3, 0, 0, 0, 0xFF9C, 50, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

  std::string file;
  u32(&file, 0x00010000);
  const auto count = static_cast<uint32_t>(tables.size());
  u16(&file, count);
  u16(&file, 128);  // 8 tables x 16, 8 being the largest power of 2 not above the count
  u16(&file, 3);
  u16(&file, count * 16 - 128);
  size_t at = 12 + 16 * tables.size();
  std::string body;
  for (const auto& [tag, data] : tables) {
    uint32_t sum = 0;
    for (size_t i = 0; i < data.size(); i += 4) {
      uint32_t word = 0;
      for (size_t k = 0; k < 4; ++k) word = word << 8 | (i + k < data.size() ? static_cast<unsigned char>(data[i + k]) : 0u);
      sum += word;
    }
    file += tag;
    u32(&file, sum);
    u32(&file, static_cast<uint32_t>(at + body.size()));
    u32(&file, static_cast<uint32_t>(data.size()));
    body += data;
    body.append((4 - data.size() % 4) % 4, '\0');
  }
  return file + body;
}

}  // namespace driver_tests
