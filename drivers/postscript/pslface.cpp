// The PostScript document's fallback faces: a text beyond the code page laid out with the
// shared engine and measured with its faces' metrics; the glyphs' names; the Type 42 fonts a
// page defines for them (a face's subset cut into sfnts strings); a fallback run shown with
// xyshow at the engine's positions, its clusters marked with their text.
#include "drivers/postscript/pslface.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/wzstr.h"
#include "drivers/common/yugpclus.h"
#include "drivers/postscript/fntlist.h"
#include "drivers/postscript/pslout.h"

namespace psl {

namespace {

constexpr uint32_t zero_filled = 6;   // pool flags
constexpr uint32_t free_flags = 4;
constexpr int32_t codes_per_font = 255;  // an encoding's codes 1-255; 0 stays .notdef
// An sfnts string holds under 65,535 bytes, and an even number of them.
constexpr size_t longest_string = 65534;
// Texts whose extents a document keeps before it starts again: a table's distinct cells.
constexpr size_t extents_kept = 8192;
// A glyph name longer than this (a long cluster's) is made up; PostScript's names hold 127.
constexpr size_t longest_name = 100;
// The TrueType tables a Type 42 font is read by, in the order of their tags.
constexpr std::string_view type42_tables[] = {"cvt ", "fpgm", "glyf", "head", "hhea", "hmtx", "loca", "maxp", "prep"};
constexpr char hex_digits[] = "0123456789ABCDEF";
// The procedures that mark a cluster of several glyphs with its text, for a PDF made of the
// document ([/Span <</ActualText <FEFF...>>> ATB ... ATE): pdfmark's marked content where the
// interpreter has pdfmark, nothing on a printer that lacks it.
constexpr std::string_view cluster_marks =
    "/ATB{/pdfmark where{pop /BDC pdfmark}{cleartomark}ifelse}def /ATE{/pdfmark where{pop [/EMC pdfmark}if}def ";
// Weights and slants of a PostScript font name.
constexpr std::string_view bold_words[] = {"Bold", "Black", "Heavy", "Demi"};
constexpr std::string_view italic_words[] = {"Italic", "Oblique"};

// A name of a face's glyph with the text it stands for.
struct GlyphName {
  uint32_t glyph;
  std::string name;
  std::string unicode;  // UTF-16BE in hexadecimal; empty for a glyph that stands for no text
};

struct FaceNames {
  std::map<std::pair<uint32_t, std::u32string>, int32_t> index;  // glyph and text: the name's
  std::unordered_set<std::string> taken;
  std::vector<GlyphName> names;
};

// A Type 42 font of some of a face's glyphs: its glyphs' names by code (1 up), their ids in
// the subset, and the subset's sfnts strings.
struct Part {
  int32_t face;
  std::string font_name;
  std::vector<int32_t> names;
  std::vector<uint32_t> ids;
  std::vector<std::string> sfnts;  // in ASCII base-85
};

uint32_t get16(const std::string& s, size_t at) {
  return static_cast<uint32_t>(static_cast<unsigned char>(s[at]) << 8 | static_cast<unsigned char>(s[at + 1]));
}
uint32_t get32(const std::string& s, size_t at) { return get16(s, at) << 16 | get16(s, at + 2); }
void put16(std::string* s, uint32_t v) {
  s->push_back(static_cast<char>(v >> 8));
  s->push_back(static_cast<char>(v));
}
void put32(std::string* s, uint32_t v) {
  put16(s, v >> 16);
  put16(s, v & 0xFFFF);
}
void set32(std::string* s, size_t at, uint32_t v) {
  for (int k = 0; k < 4; ++k) (*s)[at + static_cast<size_t>(k)] = static_cast<char>(v >> (24 - 8 * k));
}

// The sum of a TrueType table's 32-bit words, zeros padding its end.
uint32_t check_sum(const std::string& s, size_t at, size_t length) {
  uint32_t sum = 0;
  for (size_t i = 0; i < length; i += 4) {
    uint32_t word = 0;
    for (size_t k = 0; k < 4; ++k) word = word << 8 | (i + k < length ? static_cast<unsigned char>(s[at + i + k]) : 0u);
    sum += word;
  }
  return sum;
}

// A string in ASCII base-85, as PostScript's <~ ~> reads it: four bytes to five characters,
// "z" for four zero bytes, a last group of n bytes to n + 1 characters.
std::string ascii85(const std::string& bytes) {
  std::string out;
  out.reserve(bytes.size() / 4 * 5 + 5);
  for (size_t i = 0; i < bytes.size(); i += 4) {
    const size_t n = std::min<size_t>(4, bytes.size() - i);
    uint32_t word = 0;
    for (size_t k = 0; k < 4; ++k) word = word << 8 | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
    if (word == 0 && n == 4) {
      out.push_back('z');
      continue;
    }
    char group[5];
    for (int k = 4; k >= 0; --k) {
      group[k] = static_cast<char>('!' + word % 85);
      word /= 85;
    }
    out.append(group, n + 1);
  }
  return out;
}

// The code points of a UTF-8 text the engine made (always well formed).
std::u32string code_points(std::string_view text) {
  std::u32string out;
  for (size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    const size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t c = n == 1 ? b : b & (0x7F >> n);
    for (size_t k = 1; k < n && i + k < text.size(); ++k) c = c << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    out.push_back(c);
    i += n;
  }
  return out;
}

void append_hex(std::string* out, uint32_t value, int digits) {
  for (int k = digits - 1; k >= 0; --k) out->push_back(hex_digits[(value >> (4 * k)) & 0xF]);
}

// A glyph's name as a text reader maps it back: uniXXXX, uniXXXXYYYY for a cluster of the
// Basic Multilingual Plane, uXXXXX beyond it, such parts joined by "_"; ".gN" for a glyph
// that stands for no text of its own (the rest of a cluster).
std::string name_of(std::u32string_view codes, uint32_t glyph) {
  std::string name;
  if (codes.empty()) {
    name = ".g" + std::to_string(glyph);
    return name;
  }
  const bool plane0 = std::all_of(codes.begin(), codes.end(), [](char32_t c) { return c <= 0xFFFF; });
  if (plane0) {
    name = "uni";
    for (char32_t c : codes) append_hex(&name, c, 4);
  } else {
    for (char32_t c : codes) {
      if (!name.empty()) name.push_back('_');
      name += c <= 0xFFFF ? "uni" : "u";
      append_hex(&name, c, c <= 0xFFFF ? 4 : c <= 0xFFFFF ? 5 : 6);
    }
  }
  return name.size() <= longest_name ? name : ".c" + std::to_string(glyph);
}

// The text as UTF-16BE in hexadecimal, for GlyphNames2Unicode.
std::string utf16_of(std::u32string_view codes) {
  std::string out;
  for (char32_t c : codes) {
    if (c <= 0xFFFF) {
      append_hex(&out, c, 4);
    } else {
      append_hex(&out, 0xD800 + ((c - 0x10000) >> 10), 4);
      append_hex(&out, 0xDC00 + ((c - 0x10000) & 0x3FF), 4);
    }
  }
  return out;
}

bool has_word(std::string_view typeface, const std::string_view* words, size_t count) {
  return std::any_of(words, words + count, [&](std::string_view w) { return typeface.find(w) != typeface.npos; });
}

}  // namespace

bool type42_strings(const std::string& file, std::vector<std::string>* strings) {
  struct Table {
    std::string_view tag;
    size_t offset;
    size_t length;
  };
  std::vector<Table> tables;
  if (file.size() < 12) return false;
  const uint32_t count = get16(file, 4);
  if (file.size() < 12 + 16 * size_t{count}) return false;
  for (std::string_view wanted : type42_tables) {
    for (uint32_t i = 0; i < count; ++i) {
      const size_t entry = 12 + 16 * size_t{i};
      if (file.compare(entry, 4, wanted) != 0) continue;
      const size_t offset = get32(file, entry + 8), length = get32(file, entry + 12);
      if (offset > file.size() || length > file.size() - offset) return false;
      tables.push_back({wanted, offset, length});
    }
  }
  const auto find = [&](std::string_view tag) {
    return std::find_if(tables.begin(), tables.end(), [&](const Table& t) { return t.tag == tag; });
  };
  for (std::string_view needed : {"glyf", "head", "hhea", "hmtx", "loca", "maxp"})
    if (find(needed) == tables.end()) return false;
  if (find("head")->length < 54 || find("maxp")->length < 6) return false;

  // The new file: its directory, then each table from a 4-byte boundary.
  const auto n = static_cast<uint32_t>(tables.size());
  uint32_t power = 1, selector = 0;
  while (power * 2 <= n) power *= 2, ++selector;
  std::string out;
  put32(&out, 0x00010000);
  put16(&out, n);
  put16(&out, power * 16);
  put16(&out, selector);
  put16(&out, n * 16 - power * 16);
  size_t at = 12 + 16 * size_t{n};
  std::vector<size_t> starts;
  for (const Table& t : tables) {
    out.append(t.tag);
    put32(&out, check_sum(file, t.offset, t.length));
    put32(&out, static_cast<uint32_t>(at));
    put32(&out, static_cast<uint32_t>(t.length));
    starts.push_back(at);
    at += (t.length + 3) & ~size_t{3};
  }
  for (const Table& t : tables) {
    out.append(file, t.offset, t.length);
    out.append((4 - t.length % 4) % 4, '\0');
  }
  const size_t head = starts[static_cast<size_t>(find("head") - tables.begin())];
  set32(&out, head + 8, 0);
  set32(&out, head + 8, 0xB1B0AFBA - check_sum(out, 0, out.size()));

  // Where a string may end: every table's end, and within glyf each glyph's.
  std::vector<size_t> ends;
  for (size_t i = 0; i < tables.size(); ++i) ends.push_back(starts[i] + ((tables[i].length + 3) & ~size_t{3}));
  const size_t glyf_index = static_cast<size_t>(find("glyf") - tables.begin());
  const size_t loca = starts[static_cast<size_t>(find("loca") - tables.begin())];
  const size_t loca_length = find("loca")->length;
  const bool long_offsets = get16(out, head + 50) != 0;
  const size_t glyphs = get16(out, starts[static_cast<size_t>(find("maxp") - tables.begin())] + 4);
  const size_t entry = long_offsets ? 4 : 2;
  if (loca_length < (glyphs + 1) * entry) return false;
  for (size_t g = 1; g <= glyphs; ++g) {
    const size_t offset = long_offsets ? get32(out, loca + g * 4) : size_t{get16(out, loca + g * 2)} * 2;
    if (offset > tables[glyf_index].length) return false;
    if (offset % 2 == 0) ends.push_back(starts[glyf_index] + offset);
  }
  std::sort(ends.begin(), ends.end());
  ends.erase(std::unique(ends.begin(), ends.end()), ends.end());

  strings->clear();
  size_t start = 0, last = 0;
  for (size_t end : ends) {
    if (end - start > longest_string) {
      if (last == start) return false;
      strings->push_back(out.substr(start, last - start));
      start = last;
      if (end - start > longest_string) return false;
    }
    last = end;
  }
  if (last > start) strings->push_back(out.substr(start, last - start));
  return last == out.size();
}

// The document's faces, its glyphs' names and fonts, and which of them this page defined.
struct FallbackFaces {
  explicit FallbackFaces(host::Easel* easel) : faces(easel) {}
  fallback::Faces faces;
  fallback::Line line;
  std::vector<FaceNames> names;  // by face
  std::vector<Part> parts;
  std::map<std::string, int32_t> part_of;  // the face and its names' indexes: the part
  // This page's glyphs: (face << 32 | name index) -> part and code.
  std::unordered_map<uint64_t, std::pair<int32_t, int32_t>> on_page;
  std::vector<int32_t> glyph_names;  // the line's glyphs' name indexes, as the fonts were defined
  fallback::RunText run_text;        // a run's glyphs' texts, kept for its storage
  bool marks_defined = false;        // this page defined the procedures of the cluster marks
  // By face, the glyphs the pages before used, as one font: a page that needs one of them
  // defines that font whole, so that a table whose pages repeat their words defines one font
  // a page rather than one for each text that first shows a glyph on it.
  struct Pages {
    std::vector<int32_t> names;             // of the font, in code order
    std::unordered_set<int32_t> held;       // the same
    int32_t part = -1;                      // made at its first use
    std::vector<int32_t> page;              // this page's names, in the order met
    std::unordered_set<int32_t> on_page;
  };
  std::vector<Pages> pages;  // by face
  // The extents of texts measured, by font id and text (a cell is measured at each pass of its
  // row and again on each page its row is held for); a text that keeps the driver's way too.
  struct Extent {
    bool mixed;
    int32_t extent[3];
  };
  std::unordered_map<std::string, Extent> extents;

  Pages& pages_of(int32_t face) {
    if (pages.size() <= static_cast<size_t>(face)) pages.resize(static_cast<size_t>(face) + 1);
    return pages[static_cast<size_t>(face)];
  }

  // A page ended: the font of the pages before takes in this page's glyphs (when they are not
  // all in it already), or, past an encoding's codes, becomes this page's alone.
  void page_ended() {
    on_page.clear();
    marks_defined = false;
    for (Pages& p : pages) {
      const bool held = std::all_of(p.page.begin(), p.page.end(), [&](int32_t n) { return p.held.contains(n); });
      if (!held) {
        if (p.names.size() + p.page.size() > static_cast<size_t>(codes_per_font)) {
          p.names.clear();
          p.held.clear();
        }
        for (int32_t n : p.page)
          if (p.names.size() < static_cast<size_t>(codes_per_font) && p.held.insert(n).second) p.names.push_back(n);
        p.part = -1;
      }
      p.page.clear();
      p.on_page.clear();
    }
  }

  // The name of a glyph standing for a text (its piece of its cluster's, as a reader takes it
  // back: drivers/common/yugpclus.h).
  int32_t name_index(int32_t face, uint32_t glyph, std::string_view text) {
    if (names.size() <= static_cast<size_t>(face)) names.resize(static_cast<size_t>(face) + 1);
    FaceNames& f = names[static_cast<size_t>(face)];
    std::u32string codes = code_points(text);
    auto [it, added] = f.index.try_emplace({glyph, codes}, static_cast<int32_t>(f.names.size()));
    if (!added) return it->second;
    const std::string base = name_of(codes, glyph);
    // Another glyph of the same text (a letter's joined form): a suffix a reader drops.
    std::string name = base;
    for (int k = 1; !f.taken.insert(name).second; ++k)
      name = base + ".g" + std::to_string(glyph) + (k > 1 ? "." + std::to_string(k) : "");
    f.names.push_back({glyph, std::move(name), utf16_of(codes)});
    return it->second;
  }

  // The part of these names of a face, made at its first use; -1 when its subset cannot be made.
  int32_t part_for(int32_t face, const std::vector<int32_t>& chosen) {
    std::string key = std::to_string(face);
    for (int32_t i : chosen) key += "," + std::to_string(i);
    if (auto it = part_of.find(key); it != part_of.end()) return it->second;
    Part part{face, faces.face(face).postscript_name + "-K" + std::to_string(parts.size() + 1), chosen, {}, {}};
    std::vector<uint32_t> glyphs;
    for (int32_t i : chosen) glyphs.push_back(names[static_cast<size_t>(face)].names[static_cast<size_t>(i)].glyph);
    std::string file;
    if (!faces.subset(face, glyphs, &file, &part.ids) || !type42_strings(file, &part.sfnts)) return -1;
    for (std::string& s : part.sfnts) s = ascii85(s);
    parts.push_back(std::move(part));
    part_of[key] = static_cast<int32_t>(parts.size() - 1);
    return part_of[key];
  }
};

namespace {

uint64_t page_key(int32_t face, int32_t name) {
  return static_cast<uint64_t>(static_cast<uint32_t>(face)) << 32 | static_cast<uint32_t>(name);
}

// A token of the font's definition, kept whole within a record.
void token(OutputControlBlock* out, std::string_view text) {
  make_room(out, static_cast<int32_t>(text.size()) + 1);
  write(out, text);
}

void define_part(OutputControlBlock* out, const FallbackFaces& f, const Part& part) {
  const fallback::Face& face = f.faces.face(part.face);
  const std::vector<GlyphName>& names = f.names[static_cast<size_t>(part.face)].names;
  end_line(out);
  write(out, "%%BeginResource: font ");
  write(out, part.font_name);
  end_line(out);
  token(out, "12 dict begin /FontName /");
  token(out, part.font_name + " def /FontType 42 def /PaintType 0 def /FontMatrix [1 0 0 1 0 0] def /FontBBox [");
  for (int32_t v : face.bbox) {
    make_room(out, 14);
    yugppdb(out, static_cast<double>(v) / face.units_per_em, 12, 4);
    write(out, " ");
  }
  token(out, "] def /Encoding 256 array 0 1 255 {1 index exch /.notdef put} for ");
  for (size_t k = 0; k < part.names.size(); ++k)
    token(out, "dup " + std::to_string(k + 1) + " /" + names[static_cast<size_t>(part.names[k])].name + " put ");
  token(out, "def /CharStrings ");
  token(out, std::to_string(part.names.size() + 1) + " dict dup begin /.notdef 0 def ");
  for (size_t k = 0; k < part.names.size(); ++k)
    token(out, "/" + names[static_cast<size_t>(part.names[k])].name + " " + std::to_string(part.ids[k]) + " def ");
  token(out, "end def /FontInfo 1 dict dup begin /GlyphNames2Unicode ");
  token(out, std::to_string(part.names.size()) + " dict dup begin ");
  for (int32_t i : part.names) {
    const GlyphName& g = names[static_cast<size_t>(i)];
    if (!g.unicode.empty()) token(out, "/" + g.name + " <" + g.unicode + "> def ");
  }
  token(out, "end def end def /sfnts [");
  end_line(out);
  // The strings' characters run on across records: white space inside <~ ~> is no part of
  // them.
  for (const std::string& s : part.sfnts) {
    token(out, "<~");
    write(out, s);
    token(out, "~>");
    end_line(out);
  }
  token(out, "] def FontName currentdict end definefont pop ");
  end_line(out);
  write(out, "%%EndResource");
  end_line(out);
}

}  // namespace

bool mixed_text(host::Easel* easel, PrinterBlock* block, const FontRecord* font, const char* text, int32_t length,
                MixedText* mixed, host::Status* status) {
  *status = 0;
  DocumentBlock* d = &block->document;
  if (length <= 0 || !fallback::Faces::may_need(easel, text, length)) return false;
  if (!d->fallback) {
    void* memory = vmalcp_handler(d->context->pool, sizeof(FallbackFaces), zero_filled);
    if (!memory) {
      *status = host::status::no_memory;
      return true;
    }
    d->fallback = new (memory) FallbackFaces(easel);
  }
  FallbackFaces& f = *d->fallback;
  const std::string_view typeface = counted_text(font->typeface);
  fallback::FaceRequest request{typeface, has_word(typeface, bold_words, std::size(bold_words)),
                                has_word(typeface, italic_words, std::size(italic_words))};
  // A language level 1 printer reads no Type 42 font: its text stays the code page's.
  request.faces = d->language_level != 1;
  request.fit_line_of(font->request.font);
  // Device dots of 1/1000 em, as the font's widths were read.
  const double scale = font->request.font.size / 10000.0 * font->dots_per_point;
  if (const host::Status s = f.faces.lay_out(text, length, request, scale, &f.line); host::failed(s)) {
    *status = s;
    return true;
  }
  if (!f.line.mixed()) return false;
  *mixed = {&f.line, 0, 0, 0};
  for (fallback::Run& run : f.line.runs) {
    if (run.kind == fallback::Run::code_page) {
      double width = 0;
      int32_t ascent = 0, descent = 0;
      if (const host::Status s =
              font_lists::measure_exact(easel, font, text + run.start, run.length, &width, &ascent, &descent);
          host::failed(s)) {
        *status = s;
        return true;
      }
      fallback::Faces::set_code_page_width(&run, width);
      mixed->ascent = std::max(mixed->ascent, ascent);
      mixed->descent = std::max(mixed->descent, descent);
    } else {
      mixed->ascent = std::max(mixed->ascent, static_cast<int32_t>(std::lround(run.ascent)));
      mixed->descent = std::max(mixed->descent, static_cast<int32_t>(std::lround(run.descent)));
    }
    mixed->width += run.width;
  }
  return true;
}

bool mixed_extent(host::Easel* easel, PrinterBlock* block, const FontRecord* font, const char* text, int32_t length,
                  int32_t extent[3], host::Status* status) {
  *status = 0;
  DocumentBlock* d = &block->document;
  if (length <= 0 || !fallback::Faces::may_need(easel, text, length)) return false;
  std::string key(reinterpret_cast<const char*>(&font->id), sizeof font->id);
  key.append(text, static_cast<size_t>(length));
  if (d->fallback) {
    if (auto it = d->fallback->extents.find(key); it != d->fallback->extents.end()) {
      std::copy_n(it->second.extent, 3, extent);
      return it->second.mixed;
    }
  }
  MixedText mixed{};
  const bool laid = mixed_text(easel, block, font, text, length, &mixed, status);
  if (host::failed(*status)) return true;
  FallbackFaces& f = *d->fallback;
  if (f.extents.size() >= extents_kept) f.extents.clear();
  FallbackFaces::Extent& kept = f.extents[key];
  kept = {laid, {mixed.ascent, mixed.descent, static_cast<int32_t>(std::trunc(mixed.width))}};
  std::copy_n(kept.extent, 3, extent);
  return laid;
}

host::Status define_fallback_fonts(DocumentBlock* d, const fallback::Line& line) {
  FallbackFaces& f = *d->fallback;
  f.glyph_names.assign(line.glyphs.size(), -1);
  std::map<int32_t, std::vector<int32_t>> wanted;  // by face, the names this page lacks
  std::unordered_set<uint64_t> asked;
  bool marked = false;
  for (const fallback::Run& run : line.runs) {
    if (run.kind != fallback::Run::fallback) continue;
    FallbackFaces::Pages& pages = f.pages_of(run.face);
    fallback::read_back(line, run, fallback::Share::advancing_glyphs, &f.run_text);
    marked = marked || !f.run_text.marked.empty();
    for (int32_t i = run.first_glyph; i < run.first_glyph + run.glyph_count; ++i) {
      const int32_t name =
          f.name_index(run.face, line.glyphs[static_cast<size_t>(i)].id, f.run_text.of_glyph(i - run.first_glyph));
      f.glyph_names[static_cast<size_t>(i)] = name;
      if (pages.on_page.insert(name).second) pages.page.push_back(name);
      const uint64_t key = page_key(run.face, name);
      if (f.on_page.contains(key)) continue;
      // A glyph of the pages before: their font, whole.
      if (pages.held.contains(name)) {
        if (pages.part < 0) pages.part = f.part_for(run.face, pages.names);
        if (pages.part < 0) return host::status::no_memory;
        define_part(d->output, f, f.parts[static_cast<size_t>(pages.part)]);
        for (size_t k = 0; k < pages.names.size(); ++k)
          f.on_page[page_key(run.face, pages.names[k])] = {pages.part, static_cast<int32_t>(k + 1)};
        continue;
      }
      if (asked.insert(key).second) wanted[run.face].push_back(name);
    }
  }
  for (const auto& [face, names] : wanted) {
    for (size_t first = 0; first < names.size(); first += codes_per_font) {
      const std::vector<int32_t> chosen(names.begin() + static_cast<std::ptrdiff_t>(first),
                                        names.begin() + static_cast<std::ptrdiff_t>(
                                                            std::min(names.size(), first + codes_per_font)));
      const int32_t part = f.part_for(face, chosen);
      if (part < 0) return host::status::no_memory;
      define_part(d->output, f, f.parts[static_cast<size_t>(part)]);
      for (size_t k = 0; k < chosen.size(); ++k)
        f.on_page[page_key(face, chosen[k])] = {part, static_cast<int32_t>(k + 1)};
    }
  }
  if (marked && !f.marks_defined) {
    end_line(d->output);
    write(d->output, cluster_marks);
    end_line(d->output);
    f.marks_defined = true;
  }
  return 0;
}

void show_fallback_run(DocumentBlock* d, const FontRecord* font, const fallback::Line& line, const fallback::Run& run,
                       double x) {
  FallbackFaces& f = *d->fallback;
  OutputControlBlock* out = d->output;
  const fallback::Face& face = f.faces.face(run.face);
  const double dots = line.device(face, 1);  // of a face unit
  // Each glyph's place: the pen's, moved by the glyph's offsets.
  struct Placed {
    int32_t part;
    int32_t code;
    double x;
    double y;
    double advance;
  };
  std::vector<Placed> placed;
  double pen = x;
  for (int32_t i = run.first_glyph; i < run.first_glyph + run.glyph_count; ++i) {
    const fallback::Glyph& g = line.glyphs[static_cast<size_t>(i)];
    const auto [part, code] = f.on_page.at(page_key(run.face, f.glyph_names[static_cast<size_t>(i)]));
    placed.push_back({part, code, pen + g.x_offset * dots, g.y_offset * dots, g.advance * dots});
    pen += g.advance * dots;
  }
  fallback::read_back(line, run, fallback::Share::advancing_glyphs, &f.run_text);
  const std::vector<fallback::RunText::Marked>& marked = f.run_text.marked;
  // A run drawn smaller: its size cut to the hundredths written, so that it stays within.
  const double size = run.scale >= 1 ? font->point_size / 10.0
                                     : std::max(std::floor(font->point_size / 10.0 * run.scale * 100) / 100, 0.01);
  auto cluster = marked.begin();
  make_room(out, 5);
  write(out, "gs ");
  int32_t selected = -1;
  // One xyshow for each part's glyphs in a row; a cluster of several glyphs is shown by
  // itself, between the marks of its text, and a glyph that stands for no text is filled as
  // its outline, which a reader does not take for a character.
  for (size_t first = 0; first < placed.size();) {
    size_t stop = placed.size();
    if (cluster != marked.end()) {
      const auto start = static_cast<size_t>(cluster->first);
      stop = start > first ? start : start + static_cast<size_t>(cluster->count);
      if (start == first) {
        std::string mark = "[/Span <</ActualText <FEFF" + utf16_of(code_points(f.run_text.of(cluster->text)));
        token(out, mark + ">>> ATB ");
      }
    }
    const bool outline = f.run_text.glyphs[first].length == 0;
    size_t end = first + 1;
    while (!outline && end < stop && placed[end].part == placed[first].part && f.run_text.glyphs[end].length > 0) ++end;
    if (placed[first].part != selected) {
      selected = placed[first].part;
      token(out, "/" + f.parts[static_cast<size_t>(selected)].font_name + " ");
      make_room(out, 12);
      yugppdb(out, size, 0, 2);
      write(out, " SF ");
    }
    make_room(out, 28);
    yupxpsl(out, d->points_per_dot, d->number_mode, placed[first].x);
    yupxpsl(out, d->points_per_dot, d->number_mode, placed[first].y);
    write(out, "M <");
    for (size_t k = first; k < end; ++k) {
      char code[2];
      code[0] = hex_digits[placed[k].code >> 4];
      code[1] = hex_digits[placed[k].code & 0xF];
      make_room(out, 3);
      write(out, std::string_view(code, 2));
    }
    if (outline) {
      make_room(out, 22);
      write(out, "> false charpath fill ");
    } else {
      write(out, "> [");
      // xyshow moves from each glyph's place to the next's; the last by its advance.
      for (size_t k = first; k < end; ++k) {
        const bool last = k + 1 == end;
        make_room(out, 28);
        yupxpsl(out, d->points_per_dot, d->number_mode, last ? placed[k].advance : placed[k + 1].x - placed[k].x);
        yupxpsl(out, d->points_per_dot, d->number_mode, last ? 0 : placed[k + 1].y - placed[k].y);
      }
      make_room(out, 10);
      write(out, "] xyshow ");
    }
    if (cluster != marked.end() && static_cast<size_t>(cluster->first + cluster->count) == end) {
      make_room(out, 5);
      write(out, "ATE ");
      ++cluster;
    }
    first = end;
  }
  make_room(out, 5);
  write(out, "gr ");
}

void fallback_page_ended(DocumentBlock* d) {
  if (d->fallback) d->fallback->page_ended();
}

void release_fallback(DocumentBlock* d) {
  if (!d->fallback) return;
  d->fallback->~FallbackFaces();
  vmfree_handler(d->context->pool, d->fallback, 0, free_flags);
  d->fallback = nullptr;
}

}  // namespace psl
