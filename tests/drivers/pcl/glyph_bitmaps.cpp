// The glyphs of characters in faces, rasterised by FreeType as a PCL bitmap font of a given
// height holds them: an em of height/4 dots, monochrome, rows padded to whole bytes. The
// tests' PCL reader compares a downloaded character's bitmap with these to tell which
// character it is; the glyph is found through the face's own character map, not shaped.
//
// usage: glyph_bitmaps QUARTER_DOTS CODEPOINT,... FACE_FILE[:INDEX]...
// prints a line for each face and character it has:
//   file index codepoint left top width height rows-in-hex
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: glyph_bitmaps QUARTER_DOTS CODEPOINT,... FACE_FILE[:INDEX]...\n");
    return 2;
  }
  const long quarter = std::strtol(argv[1], nullptr, 10);
  std::vector<unsigned long> codes;
  for (const char* p = argv[2]; *p;) {
    char* end = nullptr;
    codes.push_back(std::strtoul(p, &end, 10));
    p = *end == ',' ? end + 1 : end;
    if (end == p && *p) return 2;
  }
  FT_Library library = nullptr;
  if (quarter <= 0 || FT_Init_FreeType(&library) != 0) return 2;
  for (int a = 3; a < argc; ++a) {
    std::string file = argv[a];
    long index = 0;
    if (const size_t colon = file.rfind(':'); colon != std::string::npos) {
      index = std::strtol(file.c_str() + colon + 1, nullptr, 10);
      file.resize(colon);
    }
    FT_Face face = nullptr;
    if (FT_New_Face(library, file.c_str(), index, &face) != 0) continue;
    if (FT_Set_Char_Size(face, quarter * 16, quarter * 16, 72, 72) != 0) {
      FT_Done_Face(face);
      continue;
    }
    for (const unsigned long code : codes) {
      const FT_UInt glyph = FT_Get_Char_Index(face, code);
      if (glyph == 0 || FT_Load_Glyph(face, glyph, FT_LOAD_TARGET_MONO) != 0 ||
          FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO) != 0)
        continue;
      const FT_Bitmap& b = face->glyph->bitmap;
      bool ink = false;
      for (unsigned y = 0; y < b.rows && !ink; ++y)
        for (unsigned x = 0; x < (b.width + 7) / 8 && !ink; ++x) ink = b.buffer[static_cast<long>(y) * b.pitch + x] != 0;
      if (!ink) continue;  // a blank glyph is never downloaded
      std::printf("%s %ld %lu %d %d %u %u ", file.c_str(), index, code, face->glyph->bitmap_left,
                  face->glyph->bitmap_top, b.width, b.rows);
      const unsigned row = (b.width + 7) / 8;
      for (unsigned y = 0; y < b.rows; ++y)
        for (unsigned x = 0; x < row; ++x) std::printf("%02x", b.buffer[static_cast<long>(y) * b.pitch + x]);
      std::printf("\n");
    }
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
  return 0;
}
