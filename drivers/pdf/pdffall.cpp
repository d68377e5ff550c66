// Text beyond the PDF driver's code page, and double-byte fonts' text: laid out in runs by the
// fallback faces, measured and drawn from the same runs; each face drawn in becomes a Type 0
// font whose CIDs are given in the order the document first drew its glyphs (one CID a glyph
// and the piece of text it stands for), embedded at the close as the subset of those glyphs.
#include "drivers/pdf/pdffall.h"

#include <hb.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "drivers/common/yugpclus.h"
#include "drivers/pdf/pdfdraw.h"
#include "drivers/pdf/pdffnt.h"
#include "drivers/pdf/pdfwrite.h"
#include "drivers/postscript/fntlist.h"
#include "host/services.h"

namespace pdf {
namespace {

// The objects of one embedded face, from its first number: the Type 0 font, the CID font,
// the descriptor, the font file, the ToUnicode map and the CID-to-glyph map.
enum : int32_t { type0_object, cid_font_object, descriptor_object, file_object, to_unicode_object, map_object,
                 objects_per_face };
constexpr size_t most_cids = 0xFFFF;

// What the document drew in one face.
struct Embedded {
  int32_t first_object = 0;  // 0 until a text is drawn in the face
  int32_t resource = 0;      // n of "/FBn"
  std::unordered_map<uint32_t, uint16_t> first_cid;            // a glyph's first CID
  std::map<std::pair<uint32_t, std::string>, uint16_t> others;  // the glyph standing for another text
  std::vector<uint32_t> glyphs;                                // by CID - 1
  std::vector<std::string> texts;                              // UTF-8, by CID - 1
  std::vector<int32_t> widths;                                 // 1/1000 em, by CID - 1
};

}  // namespace

struct FallbackFonts {
  explicit FallbackFonts(host::Easel* easel) : faces(easel) {}
  fallback::Faces faces;
  fallback::Line line;
  fallback::RunText run_text;  // a run's glyphs' texts, kept for its storage
  std::vector<Embedded> embedded;  // by face
  int32_t resources = 0;
};

namespace {

bool names(std::string_view typeface, std::initializer_list<std::string_view> words) {
  return std::any_of(words.begin(), words.end(),
                     [&](std::string_view w) { return typeface.find(w) != std::string_view::npos; });
}

// The language of the session's double-byte set (the host's encoding ids of Shift_JIS,
// EUC-JP, GB2312, Big5, EUC-KR and GBK), whose faces come first.
std::string_view double_byte_language() {
  int32_t information = 0;
  wzsxinf(double_byte_information, &information);
  switch (information) {
    case 50:
    case 51:
      return "ja";
    case 52:
    case 55:
      return "zh-cn";
    case 53:
      return "zh-tw";
    case 54:
      return "ko";
    default:
      return "";
  }
}

fallback::FaceRequest request_of(const ::FontRecord* font, bool double_byte) {
  const std::string_view typeface = counted_text(font->typeface);
  fallback::FaceRequest request{typeface};
  request.bold = names(typeface, {"Bold", "Black", "Heavy", "Demi", "Semibold"});
  request.italic = names(typeface, {"Italic", "Oblique"});
  if (double_byte) {
    request.every_character = true;
    request.language = double_byte_language();
  }
  request.fit_line_of(font->request.font);
  return request;
}

FallbackFonts* fonts_of(host::Easel* easel) {
  DriverBlock* block = driver_block(easel);
  if (!block) return nullptr;
  DocumentBlock& d = block->document;
  if (!d.fallback) d.fallback = new (std::nothrow) FallbackFonts(easel);
  return d.fallback;
}

// A number rounded to two decimals, as the content stream's numbers are written.
double rounded(double v) { return std::round(v * 100) / 100; }
void put_rounded(DocumentBlock* d, double v) {
  const double r = rounded(v);
  // The writer cuts the digits beyond the second: a little more keeps the rounded ones.
  yugp_pdf_d2s(d, r == 0 ? 0 : r + (r < 0 ? -0.0005 : 0.0005), 2);
}

void put_hex4(std::string* out, uint32_t v) {
  static constexpr char hex[] = "0123456789ABCDEF";
  for (int shift = 12; shift >= 0; shift -= 4) out->push_back(hex[(v >> shift) & 15]);
}

// The CID of a glyph standing for a text: the glyph's first CID when it stood for the same
// text there, else one of its own. 0 (the missing glyph) once the CIDs run out.
uint16_t cid_of(Embedded& e, const fallback::Face& face, uint32_t glyph, std::string_view text) {
  auto add = [&]() -> uint16_t {
    if (e.glyphs.size() >= most_cids) return 0;
    e.glyphs.push_back(glyph);
    e.texts.emplace_back(text);
    const auto advance = hb_font_get_glyph_h_advance(static_cast<hb_font_t*>(face.hb_font), glyph);
    e.widths.push_back(static_cast<int32_t>(std::lround(advance * 1000.0 / face.units_per_em)));
    return static_cast<uint16_t>(e.glyphs.size());
  };
  if (auto it = e.first_cid.find(glyph); it != e.first_cid.end()) {
    if (e.texts[it->second - 1u] == text) return it->second;
    auto key = std::make_pair(glyph, std::string(text));
    if (auto other = e.others.find(key); other != e.others.end()) return other->second;
    const uint16_t cid = add();
    if (cid) e.others.emplace(std::move(key), cid);
    return cid;
  }
  const uint16_t cid = add();
  if (cid) e.first_cid.emplace(glyph, cid);
  return cid;
}

std::string resource_name(int32_t n) {
  char digits[12];
  return "/FB" + std::string(digits, static_cast<size_t>(wzcichr(n, digits)));
}

// The UTF-16BE hexadecimal of a UTF-8 text; bytes that start no whole character are left out.
std::string utf16_hex(std::string_view text) {
  std::string out;
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  for (size_t i = 0; i < n;) {
    const unsigned char b = s[i];
    const size_t extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
    if ((b >= 0x80 && b < 0xC0) || i + extra >= n) {
      ++i;
      continue;
    }
    uint32_t c = extra == 0 ? b : b & (0x3F >> extra);
    for (size_t k = 1; k <= extra; ++k) c = (c << 6) | (s[i + k] & 0x3F);
    i += extra + 1;
    if (c >= 0x10000) {
      c -= 0x10000;
      put_hex4(&out, 0xD800 + (c >> 10));
      put_hex4(&out, 0xDC00 + (c & 0x3FF));
    } else {
      put_hex4(&out, c);
    }
  }
  return out;
}

// A fallback run's glyphs as TJ arrays, in a font set at the run's part of the size: each
// glyph's CID, with the moves that put it where the shaping placed it (its offsets, and its
// shaped advance where the font's width differs) and the rise of a glyph set above or below
// the baseline; size is the font's, at which advances and offsets are placed, run_size the
// one set. Each glyph's CID maps to its piece
// of its cluster's text (drivers/common/yugpclus.h); a cluster of several glyphs is a
// marked-content sequence whose ActualText is the cluster's text.
void show_glyphs(DocumentBlock* d, Embedded& e, const fallback::Face& face, const fallback::Line& line,
                 const fallback::Run& run, double size, double run_size, fallback::RunText* texts) {
  // Thousandths of the size set (run_size) a face unit of the font's size.
  const double unit = 1000.0 * size / (face.units_per_em * run_size);
  double rise = 0, move = 0;                       // points; thousandths, rightward
  std::string codes;
  bool open = false;  // a TJ array is open
  auto put_codes = [&] {
    if (codes.empty()) return;
    put_literal(d, "<");
    put_literal(d, codes);
    put_literal(d, ">");
    codes.clear();
  };
  auto open_array = [&] {
    if (open) return;
    put_literal(d, "[");
    open = true;
  };
  auto close_array = [&] {
    put_codes();
    if (!open) return;
    put_literal(d, "] TJ ");
    open = false;
  };
  fallback::read_back(line, run, fallback::Share::every_glyph, texts);
  auto marked = texts->marked.begin();
  for (int32_t i = 0; i < run.glyph_count; ++i) {
    const fallback::Glyph& g = line.glyphs[static_cast<size_t>(run.first_glyph + i)];
    if (marked != texts->marked.end() && marked->first == i) {
      close_array();
      put_literal(d, "/Span <</ActualText <FEFF");
      put_literal(d, utf16_hex(texts->of(marked->text)));
      put_literal(d, ">>> BDC ");
    }
    const uint16_t cid = cid_of(e, face, g.id, texts->of_glyph(i));
    move += g.x_offset * unit;
    if (const double r = rounded(g.y_offset * size / face.units_per_em); r != rise) {
      close_array();
      put_rounded(d, r);
      put_literal(d, " Ts ");
      rise = r;
    }
    open_array();
    if (rounded(move) != 0) {
      put_codes();
      put_rounded(d, -move);
    }
    move = 0;
    put_hex4(&codes, cid);
    move = (g.advance - g.x_offset) * unit - (cid ? e.widths[cid - 1u] : 0);
    if (marked != texts->marked.end() && marked->first + marked->count == i + 1) {
      close_array();
      put_literal(d, "EMC ");
      ++marked;
    }
  }
  close_array();
  if (rise != 0) put_literal(d, "0 Ts ");
}

}  // namespace

host::Status lay_out_text(host::Easel* easel, const ::FontRecord* font, const char* text, int32_t length,
                          const fallback::Line** line) {
  *line = nullptr;
  if (!font || !text || length <= 0) return 0;
  const bool double_byte = prints_double_byte(font);
  if (!double_byte && !fallback::Faces::may_need(easel, text, length)) return 0;
  FallbackFonts* fonts = fonts_of(easel);
  if (!fonts) return host::status::no_memory;
  const double scale = font->request.font.size / 10000.0 * font->dots_per_point;
  fallback::Line& laid = fonts->line;
  if (host::Status s = fonts->faces.lay_out(text, length, request_of(font, double_byte), scale, &laid);
      host::failed(s))
    return s;
  if (!laid.mixed()) return 0;
  for (fallback::Run& r : laid.runs) {
    if (r.kind != fallback::Run::code_page) continue;
    int32_t extent[3];
    if (host::Status s = measure_own(easel, font, text + r.start, r.length, extent); host::failed(s)) return s;
    fallback::Faces::set_code_page_width(&r, extent[2]);
    r.ascent = extent[0];
    r.descent = extent[1];
  }
  *line = &laid;
  return 0;
}

host::Status measure_text(host::Easel* easel, const ::FontRecord* font, const char* text, int32_t length,
                          int32_t extent[3]) {
  // A single-byte font's text that no face beyond the code page could be needed for (a table
  // cell's) has no runs: the font's own measure, as lay_out_text would leave it to.
  if (!prints_double_byte(font) && !fallback::Faces::may_need(easel, text, length))
    return font_lists::measure(easel, font, text, length, extent);
  const fallback::Line* line = nullptr;
  if (host::Status s = lay_out_text(easel, font, text, length, &line); host::failed(s)) return s;
  if (!line) return measure_own(easel, font, text, length, extent);
  double width = 0, ascent = 0, descent = 0;
  for (const fallback::Run& r : line->runs) {
    width += r.width;
    ascent = std::max(ascent, r.ascent);
    descent = std::max(descent, r.descent);
  }
  extent[0] = static_cast<int32_t>(std::lround(ascent));
  extent[1] = static_cast<int32_t>(std::lround(descent));
  extent[2] = static_cast<int32_t>(std::trunc(width));
  return 0;
}

host::Status show_runs(host::Easel* easel, DocumentBlock* d, const FontRecord* font, int32_t x, int32_t y,
                       const char* text, const fallback::Line& line) {
  FallbackFonts& fonts = *d->fallback;
  // The code-page runs' working copy, for the longest of them.
  int32_t longest = 0;
  for (const fallback::Run& r : line.runs)
    if (r.kind == fallback::Run::code_page) longest = std::max(longest, r.length);
  host::PoolObject* pool = d->context->pool;
  char* copy = nullptr;
  if (longest > 0) {
    copy = static_cast<char*>(vmalcp_handler(pool, 2 * static_cast<size_t>(longest) + 1, 6));
    if (!copy) return host::status::no_memory;
  }
  if (fonts.embedded.size() < static_cast<size_t>(fonts.faces.face_count()))
    fonts.embedded.resize(static_cast<size_t>(fonts.faces.face_count()));
  auto resource_of = [&](const fallback::Run& r) {
    if (r.kind == fallback::Run::code_page) return std::string(counted_text(font->object.resource_name));
    Embedded& e = fonts.embedded[static_cast<size_t>(r.face)];
    if (!e.first_object) {
      e.first_object = d->next_object;
      d->next_object += objects_per_face;
      e.resource = ++fonts.resources;
    }
    return resource_name(e.resource);
  };
  // The record's font object is declared only when a code-page run is drawn in it.
  const uint8_t printed = font->printed;
  std::string current = resource_of(line.runs.front());
  begin_text(d, font, current, x, y);
  if (line.runs.front().kind != fallback::Run::code_page) const_cast<FontRecord*>(font)->printed = printed;
  const double size = font->request.font.size / 10.0;
  double current_size = size;  // the size begin_text set
  double at = 0, moved = 0;  // device units from the start; points the text position moved
  for (const fallback::Run& r : line.runs) {
    if (const double target = rounded(at * d->points_per_dot); target != moved) {
      put_rounded(d, target - moved);
      put_literal(d, " 0 Td ");
      moved = target;
    }
    // A run drawn smaller is set at its size cut to the hundredths the content writes.
    const double run_size = r.kind == fallback::Run::code_page || r.scale >= 1
                                ? size
                                : std::max(std::floor(size * r.scale * 100) / 100, 0.01);
    if (std::string resource = resource_of(r); resource != current || run_size != current_size) {
      put_literal(d, resource);
      put_literal(d, " ");
      yugp_pdf_d2s(d, run_size, 2);
      put_literal(d, " Tf ");
      current = std::move(resource);
      current_size = run_size;
    }
    if (r.kind == fallback::Run::code_page) {
      const_cast<FontRecord*>(font)->printed = 1;
      const int32_t count = own_bytes(easel, d, font, text + r.start, r.length, copy);
      reserve(d, escaped_length(copy, count) + 25);
      put_literal(d, "(");
      put_escaped(d, copy, count);
      put_literal(d, ")Tj ");
    } else {
      show_glyphs(d, fonts.embedded[static_cast<size_t>(r.face)], fonts.faces.face(r.face), line, r, size,
                  run_size, &fonts.run_text);
    }
    at += r.width;
  }
  if (copy) vmfree_handler(pool, copy, 0, 4);
  end_text(d, font);
  return 0;
}

namespace {

// A stream object written straight to the channel, Flate-compressed when the document
// compresses; dictionary holds the entries beside /Length and /Filter.
void write_stream(DocumentBlock* d, int32_t number, std::string_view dictionary, const std::string& data) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
  auto n = static_cast<int32_t>(data.size());
  uint8_t* area = nullptr;
  int32_t packed = 0;
  const bool compressed = d->compression_method == 3 &&
                          !host::failed(compress(d, bytes, n, &area, &packed, nullptr, true)) && area;
  if (compressed) {
    bytes = area;
    n = packed;
  }
  OutputControlBlock* out = d->output;
  end_record(out);
  char digits[12];
  std::string head(digits, static_cast<size_t>(wzcichr(number, digits)));
  head += " 0 obj\r<</Length ";
  head.append(digits, static_cast<size_t>(wzcichr(n, digits)));
  if (compressed) head += " /Filter /FlateDecode";
  head += dictionary;
  head += ">>\rstream\r\n";
  write(out, head);
  end_record(out);
  write_data(out, bytes, n);
  end_record(out);
  constexpr std::string_view tail = "\r\nendstream\rendobj\r";
  write(out, tail);
  end_record(out);
  enter_object(d, number, static_cast<int32_t>(head.size() + tail.size()) + n);
  if (area) vmfree_handler(d->context->pool, area, 0, 4);
}

std::string to_unicode_map(const Embedded& e) {
  std::string map =
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
      "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
  std::vector<std::pair<size_t, std::string>> entries;
  for (size_t i = 0; i < e.texts.size(); ++i) {
    std::string hex = utf16_hex(e.texts[i]);
    if (!hex.empty()) entries.emplace_back(i + 1, std::move(hex));
  }
  // At most 100 entries a block.
  for (size_t start = 0; start < entries.size(); start += 100) {
    const size_t end = std::min(entries.size(), start + 100);
    map += std::to_string(end - start) + " beginbfchar\n";
    for (size_t k = start; k < end; ++k) {
      map += "<";
      put_hex4(&map, static_cast<uint32_t>(entries[k].first));
      map += "> <" + entries[k].second + ">\n";
    }
    map += "endbfchar\n";
  }
  map += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
  return map;
}

// Six capitals that name the subset, from the face and the glyphs it holds.
std::string subset_tag(const fallback::Face& face, const Embedded& e) {
  uint64_t h = 1469598103934665603ull;
  auto mix = [&h](uint64_t v) {
    h ^= v;
    h *= 1099511628211ull;
  };
  for (char c : face.postscript_name) mix(static_cast<unsigned char>(c));
  for (uint32_t g : e.glyphs) mix(g);
  std::string tag;
  for (int i = 0; i < 6; ++i, h /= 26) tag.push_back(static_cast<char>('A' + h % 26));
  return tag + "+";
}

std::string number(int64_t v) { return std::to_string(v); }
std::string reference(int32_t object) { return number(object) + " 0 R"; }
std::string em(const fallback::Face& face, double units) {
  return number(std::lround(units * 1000.0 / face.units_per_em));
}

// A text object appended to the content buffer and entered.
void write_object(DocumentBlock* d, int32_t object, const std::string& body) {
  const int32_t before = d->content_length;
  put_number(d, object);
  put_literal(d, " 0 obj\r<<");
  put_literal(d, body);
  put_literal(d, ">>\rendobj\r");
  enter_object(d, object, d->content_length - before);
}

void write_face(DocumentBlock* d, const fallback::Faces& faces, int32_t index, const Embedded& e) {
  const fallback::Face& face = faces.face(index);
  const int32_t n = e.first_object;
  const std::string name = subset_tag(face, e) + face.postscript_name;
  std::string file;
  std::vector<uint32_t> new_ids;
  const bool subset = faces.subset(index, e.glyphs, &file, &new_ids) && new_ids.size() == e.glyphs.size();

  write_object(d, n + type0_object,
               "/Type /Font /Subtype /Type0 /BaseFont /" + name + " /Encoding /Identity-H /DescendantFonts [" +
                   reference(n + cid_font_object) + "] /ToUnicode " + reference(n + to_unicode_object));
  std::string widths = "[1 [";
  for (size_t i = 0; i < e.widths.size(); ++i) widths += (i % 16 == 15 ? "\r" : i ? " " : "") + number(e.widths[i]);
  widths += "]]";
  write_object(d, n + cid_font_object,
               "/Type /Font /Subtype /CIDFontType2 /BaseFont /" + name +
                   " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor " +
                   reference(n + descriptor_object) + " /DW 1000\r/W " + widths + " /CIDToGIDMap " +
                   reference(n + map_object));
  const int32_t flags = 4 | (face.fixed_pitch ? 1 : 0) | (face.serif ? 2 : 0) | (face.italic_angle != 0 ? 64 : 0);
  std::string descriptor = "/Type /FontDescriptor /FontName /" + name + " /Flags " + number(flags) +
                           " /FontBBox [" + em(face, face.bbox[0]) + " " + em(face, face.bbox[1]) + " " +
                           em(face, face.bbox[2]) + " " + em(face, face.bbox[3]) + "] /ItalicAngle " +
                           number(std::lround(face.italic_angle)) + " /Ascent " + em(face, face.ascender) +
                           " /Descent " + em(face, face.descender) + " /CapHeight " + em(face, face.cap_height) +
                           " /StemV 80";
  if (subset) descriptor += " /FontFile2 " + reference(n + file_object);
  write_object(d, n + descriptor_object, descriptor);
  flush_content(d);
  if (subset) write_stream(d, n + file_object, " /Length1 " + number(static_cast<int64_t>(file.size())), file);
  write_stream(d, n + to_unicode_object, "", to_unicode_map(e));
  // Two bytes a CID, from CID 0: the subset's glyph of each.
  std::string map(2 * (e.glyphs.size() + 1), '\0');
  for (size_t i = 0; subset && i < new_ids.size(); ++i) {
    map[2 * (i + 1)] = static_cast<char>(new_ids[i] >> 8);
    map[2 * (i + 1) + 1] = static_cast<char>(new_ids[i] & 0xFF);
  }
  write_stream(d, n + map_object, "", map);
}

}  // namespace

void write_fallback_fonts(DocumentBlock* d) {
  if (!d->fallback) return;
  FallbackFonts& fonts = *d->fallback;
  for (size_t i = 0; i < fonts.embedded.size(); ++i)
    if (fonts.embedded[i].first_object) write_face(d, fonts.faces, static_cast<int32_t>(i), fonts.embedded[i]);
}

void put_fallback_resources(DocumentBlock* d) {
  if (!d->fallback) return;
  for (const Embedded& e : d->fallback->embedded) {
    if (!e.first_object) continue;
    put_literal(d, resource_name(e.resource));
    put_literal(d, " ");
    put_number(d, e.first_object + type0_object);
    put_literal(d, " 0 R ");
  }
}

void free_fallback_fonts(DocumentBlock* d) {
  delete d->fallback;
  d->fallback = nullptr;
}

}  // namespace pdf
