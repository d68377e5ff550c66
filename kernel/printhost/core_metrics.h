// The metrics of the fourteen core PostScript fonts, which the kernel ships as AFM members of
// KELHELP.coreprn for the PostScript and PDF drivers. The AFM files are read from the font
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

#include "host/status.h"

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

// Writes each core font's member that KELHELP.coreprn does not hold yet, so that a member of
// a site's own stays; from the members packed at build time. The kernel calls it when the
// catalog is first opened under a root, so that a run that prints nothing never writes them.
host::Status ship_core_metrics(Catalogs& catalogs);

// The same, made from the AFM files of directory. A file that cannot be read is logged and
// its status answered; the members before it stay written.
host::Status ship_core_metrics(Catalogs& catalogs, const std::string& directory);

}  // namespace kernel
