// The metrics of the fourteen core PostScript fonts, which the kernel holds as AFM members of
// KELHELP.coreprn for the PostScript and PDF drivers (and tagged PCL members for PCL). The AFM files are read from the font
// package's directory, found when the build is configured; they are never copied into the
// sources.
//
// A shipped member is named by the font's FontName and typed "PSL": one record per line of
// the file, its line end removed. The text faces' character codes are those of
// ISOLatin1Encoding with codes 128-159 as the Windows code page 1252 has them (the quotes,
// dashes, euro sign, bullet, ellipsis and trade mark), found by glyph name (a glyph the vector names at two codes has two
// lines), since the drivers re-encode their text faces to it; the encoded lines ascend, the
// glyphs the vector lacks follow as unencoded (code -1) lines, StartCharMetrics gives the new
// count, and a Comment after the first line says that the codes were reassigned. Symbol and
// ZapfDingbats keep their own codes.
#pragma once
#include <span>
#include <string>
#include <string_view>
#include <vector>


namespace kernel {

class Catalogs;

struct CoreFont {
  const char* name;  // FontName, the file's stem and the member's name
  bool text_face;    // re-encoded to the vector of iso_latin1_glyph
};
std::span<const CoreFont> core_fonts();

// The text faces' glyph name at code (0-255): ISOLatin1Encoding's, but 128-159 the Windows
// code page's; null where the vector has .notdef.
const char* iso_latin1_glyph(int code);

// The records of a shipped member made from the text of an AFM file.
std::vector<std::string> core_metrics_records(std::string_view afm, bool text_face);

// A core font's members: the AFM member's records and, for a text face, the bytes of its
// tagged PCL member (empty for Symbol and ZapfDingbats).
struct CoreFontMembers {
  std::vector<std::string> records;
  std::string pcl;
};
CoreFontMembers core_font_members(std::string_view afm, const CoreFont& font);

// The directory the build found the AFM files in.
const char* core_metrics_directory();

// The members made at build time from the AFM files (by core_metrics_pack), a font of
// core_fonts() each, in its order: the AFM member's records, each ended by a line feed, and
// the PCL member's bytes.
struct PackedCoreFont {
  std::string_view records;
  std::string_view pcl;
};
std::span<const PackedCoreFont> packed_core_fonts();

// Makes each core font's members (packed at build time) members of KELHELP.coreprn that the
// catalogs hold in the kernel: read in place under every root, never written there, so that a
// run reads only the faces it opens and a member file of a site's own under the root is read
// instead.
void add_core_metrics(Catalogs& catalogs);

}  // namespace kernel
