// The Type 42 strings of a fallback face's subset: the tables a Type 42 font reads rebuilt as
// one TrueType file that FreeType opens, cut into sfnts strings of an even number of bytes
// under 65,535, each ending at a table's end or at a glyph's within glyf.
#include "drivers/postscript/pslface.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "host/services.h"
#include "kernel/core/encodings.h"
#include "kernel/core/options.h"
#include "tests/drivers/common/driver_fixture.h"

namespace driver_tests {
namespace {

uint32_t get16(const std::string& s, size_t at) {
  return static_cast<uint32_t>(static_cast<unsigned char>(s[at]) << 8 | static_cast<unsigned char>(s[at + 1]));
}
uint32_t get32(const std::string& s, size_t at) { return get16(s, at) << 16 | get16(s, at + 2); }

class Type42Strings : public DriverKernel {
 protected:
  Type42Strings() {
    k.options().set_character("ENCODING", "utf-8");
    kernel::sync_session_encoding(k);
    const host::TranscoderOptions options{0, 256, 0};
    EXPECT_EQ(wztxtri(task(), &easel.transcoders[0], 20, 29, &options), 0);
    easel.context = task();
    faces = std::make_unique<fallback::Faces>(&easel);
  }
  ~Type42Strings() override {
    faces.reset();
    wztxtrt(easel.transcoders[0]);
  }

  // The subset of the glyphs of a text's one fallback run, and its face.
  std::string subset_of(const std::string& text) {
    fallback::Line line;
    EXPECT_EQ(faces->lay_out(text.data(), static_cast<int32_t>(text.size()), {"Helvetica"}, 0.05, &line), 0);
    EXPECT_EQ(line.runs.size(), 1u);
    std::vector<uint32_t> glyphs;
    for (const fallback::Glyph& g : line.glyphs) glyphs.push_back(g.id);
    std::string file;
    std::vector<uint32_t> ids;
    EXPECT_TRUE(faces->subset(line.runs.at(0).face, glyphs, &file, &ids));
    return file;
  }

  // The tags of a TrueType file's tables with where each ends (padded), and each glyph's end.
  static std::set<size_t> ends_of(const std::string& font, std::vector<std::string>* tags) {
    std::set<size_t> ends;
    size_t glyf = 0, head = 0, loca = 0, maxp = 0;
    for (uint32_t i = 0; i < get16(font, 4); ++i) {
      const size_t entry = 12 + 16 * size_t{i};
      const std::string tag = font.substr(entry, 4);
      const size_t offset = get32(font, entry + 8);
      tags->push_back(tag);
      ends.insert(offset + ((get32(font, entry + 12) + 3) & ~size_t{3}));
      if (tag == "glyf") glyf = offset;
      if (tag == "head") head = offset;
      if (tag == "loca") loca = offset;
      if (tag == "maxp") maxp = offset;
    }
    const bool long_offsets = get16(font, head + 50) != 0;
    for (size_t g = 0; g <= get16(font, maxp + 4); ++g)
      ends.insert(glyf + (long_offsets ? get32(font, loca + 4 * g) : 2 * size_t{get16(font, loca + 2 * g)}));
    return ends;
  }

  host::Easel easel{};
  std::unique_ptr<fallback::Faces> faces;
};

TEST_F(Type42Strings, ASubsetIsCutAtTableAndGlyphEndsIntoEvenStringsUnder65535Bytes) {
  // A few Greek letters (one string), and 2,000 CJK characters, whose outlines need several.
  std::string cjk;
  for (char32_t c = 0x4E00; c < 0x4E00 + 2000; ++c) {
    cjk += static_cast<char>(0xE0 | (c >> 12));
    cjk += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    cjk += static_cast<char>(0x80 | (c & 0x3F));
  }
  for (const auto& [text, least_strings] : {std::pair<std::string, size_t>{"\xCE\xB1\xCE\xB2\xCE\xB3", 1}, {cjk, 3}}) {
    SCOPED_TRACE(least_strings);
    std::vector<std::string> strings;
    ASSERT_TRUE(psl::type42_strings(subset_of(text), &strings));
    EXPECT_GE(strings.size(), least_strings);
    std::string font;
    for (const std::string& s : strings) {
      EXPECT_EQ(s.size() % 2, 0u);
      EXPECT_LT(s.size(), 65535u);
      font += s;
    }
    std::vector<std::string> tags;
    const std::set<size_t> ends = ends_of(font, &tags);
    size_t at = 0;
    for (const std::string& s : strings) {
      at += s.size();
      EXPECT_TRUE(ends.contains(at)) << "a string ends at " << at;
    }
    EXPECT_EQ(at, font.size());
    // Only the tables a Type 42 font reads, in the order of their tags.
    for (const std::string& tag : tags)
      EXPECT_TRUE(tag == "cvt " || tag == "fpgm" || tag == "glyf" || tag == "head" || tag == "hhea" ||
                  tag == "hmtx" || tag == "loca" || tag == "maxp" || tag == "prep")
          << tag;
    EXPECT_TRUE(std::is_sorted(tags.begin(), tags.end()));
    // The file whole, as a rasteriser reads it: every glyph loads.
    FT_Library library = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face face = nullptr;
    ASSERT_EQ(FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(font.data()),
                                 static_cast<FT_Long>(font.size()), 0, &face),
              0);
    EXPECT_GT(face->num_glyphs, 3);
    for (FT_Long g = 0; g < face->num_glyphs; ++g) EXPECT_EQ(FT_Load_Glyph(face, static_cast<FT_UInt>(g), FT_LOAD_NO_SCALE), 0);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
  }
}

TEST_F(Type42Strings, AFileThatIsNoWholeTrueTypeFileGivesNone) {
  const std::string whole = subset_of("\xCE\xB1");
  std::vector<std::string> strings;
  ASSERT_TRUE(psl::type42_strings(whole, &strings));
  // Cut short within its tables, or within its directory, or without its glyph table.
  std::string no_glyf = whole;
  for (uint32_t i = 0; i < get16(no_glyf, 4); ++i)
    if (no_glyf.compare(12 + 16 * size_t{i}, 4, "glyf") == 0) no_glyf.replace(12 + 16 * size_t{i}, 4, "xxxx");
  for (const std::string& broken : {whole.substr(0, whole.size() / 2), whole.substr(0, 20), no_glyf, std::string()}) {
    EXPECT_FALSE(psl::type42_strings(broken, &strings)) << broken.size();
  }
}

}  // namespace
}  // namespace driver_tests
