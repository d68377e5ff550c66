// PCL 5 bitmap soft fonts for the glyphs of the fallback faces. A soft font is the glyphs of
// one face at one size: its header (format 0 at 300 dots an inch, the resolution-specified
// format 20 at any other) is sent with ESC*c#D and ESC)s#W the first time a glyph needs it,
// each glyph once with ESC*c#E and ESC(s#W (the 16-byte bitmap character descriptor and the
// rows), before the text that prints it. FreeType rasterises the glyph in monochrome at the
// printer's resolution; the font's height (in quarter dots) gives its size, so that the
// bitmap can be made again from the face and the header alone.
#include "drivers/pcl/pclsoft.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include <hb.h>

#include <algorithm>
#include <cstring>
#include <cmath>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "drivers/pcl/pclout.h"
#include "host/services.h"

namespace pcl {

struct SoftFontState {
  explicit SoftFontState(host::Easel* easel) : faces(easel) {}
  fallback::Faces faces;
  fallback::Line line;
  struct Glyph {
    int32_t font_id;
    uint8_t code;
    bool ink;         // a glyph without a pixel (a space) is never downloaded
    int32_t advance;  // delta X in whole dots of the printer's resolution
    bool too_large;   // larger than a character can be: left out
  };
  // Face, size (quarter dots) and glyph id -> the glyph's soft font and code.
  std::unordered_map<uint64_t, Glyph> glyphs;
  // Face and size -> the soft font taking new glyphs and its next code.
  struct Open {
    int32_t font_id;
    int32_t next_code;
  };
  std::unordered_map<uint64_t, Open> open;
  int32_t next_id = first_soft_font_id;
  int32_t designated = -1;  // the font id of the last ESC*c#D
  int32_t face_size_face = -1, face_size_quarter = 0;  // the FreeType size last set
  // The metrics' key and the text -> its extent.
  std::unordered_map<std::string, TextExtent> extents;
  int32_t left_out = 0;  // characters whose glyphs were too large to print
};

namespace {

constexpr int32_t last_low_code = 126;
constexpr int32_t first_high_code = 160;
constexpr int32_t last_code = 255;
constexpr int32_t first_code = 33;
// A symbol set no printer-resident font has ("56Z"): a selection by the printer font's
// characteristics never falls on a soft font.
constexpr int32_t private_symbol_set = 56 * 32 + ('Z' - 64);
constexpr int32_t largest_block = 32767;
// A bitmap character's width and height, in dots, are at most this.
constexpr int32_t largest_character = 16384;
constexpr int32_t left_out_message = 42;
// Extents kept a document before the store starts again: a table's distinct texts.
constexpr size_t kept_extents = 8192;

void put_u16(std::string* out, int64_t v) {
  const auto u = static_cast<uint16_t>(std::clamp<int64_t>(v, 0, 65535));
  out->push_back(static_cast<char>(u >> 8));
  out->push_back(static_cast<char>(u & 0xFF));
}

void put_s16(std::string* out, int64_t v) {
  const auto u = static_cast<uint16_t>(static_cast<int16_t>(std::clamp<int64_t>(v, -32768, 32767)));
  out->push_back(static_cast<char>(u >> 8));
  out->push_back(static_cast<char>(u & 0xFF));
}

void raw(OutputControlBlock* out, std::string_view bytes) {
  if (!bytes.empty()) yugppack(out, bytes.data(), static_cast<int32_t>(bytes.size()), nullptr);
}

// The printer's resolution, at which glyphs are rasterised and PCL units are counted.
int32_t font_dpi(const PclDevice* d) { return d->unit > 0 ? d->unit : std::max(d->resolution, 1); }

// Dots of the device as PCL units, unrounded.
double units(const PclDevice* d, double dots) {
  if (d->resolution <= 0 || d->unit <= 0) return dots * d->unit_factor;
  return dots * d->unit / d->resolution;
}

int32_t point_size(const PclFontRecord& font) { return font.point_size > 0 ? font.point_size : font.metrics.size; }

double inches_a_point(const PclFontRecord& font) {
  return font.metrics.scale_406 > 0 ? font.metrics.scale_406 : 1.0 / 72.0;
}

uint64_t size_key(int32_t face, int32_t quarter) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(face)) << 32) | static_cast<uint32_t>(quarter);
}

uint64_t glyph_key(int32_t face, int32_t quarter, uint32_t glyph) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(face) & 0xFFF) << 52) |
         (static_cast<uint64_t>(static_cast<uint32_t>(quarter) & 0xFFFFF) << 32) | glyph;
}

// The face's units as whole dots of a font of so many quarter dots an em.
int32_t dots(const fallback::Face& face, int32_t quarter, double face_units) {
  return static_cast<int32_t>(std::lround(face_units * quarter / 4.0 / face.units_per_em));
}

// The font header of a soft font of the face at the size.
std::string font_header(const fallback::Face& face, int32_t quarter, int32_t dpi, const PclFontRecord& font) {
  const bool resolution_given = dpi != 300;
  std::string h;
  put_u16(&h, resolution_given ? 68 : 64);
  h.push_back(static_cast<char>(resolution_given ? 20 : 0));  // header format
  h.push_back(1);                                              // font type: 8 bits, 33-126 and 160-255
  h.push_back(0);                                              // style MSB
  h.push_back(0);
  const int32_t top = std::max(dots(face, quarter, face.bbox[3]), 1);
  const int32_t bottom = std::max(dots(face, quarter, -face.bbox[1]), 0);
  put_u16(&h, top);                                                     // baseline position
  put_u16(&h, std::max(dots(face, quarter, face.bbox[2] - face.bbox[0]), 1));  // cell width
  put_u16(&h, top + bottom);                                            // cell height
  h.push_back(0);                                                       // orientation
  h.push_back(1);                                                       // proportional
  put_u16(&h, private_symbol_set);
  put_u16(&h, quarter / 2);  // pitch (default HMI): half an em
  put_u16(&h, quarter);      // height
  put_u16(&h, quarter / 2);  // x-height
  h.push_back(0);            // width type
  const bool italic = font.metrics.posture_413 != 0;
  h.push_back(italic ? 1 : 0);  // style LSB
  h.push_back(static_cast<char>(std::clamp(pcl_weight(font.metrics.weight_411), -7, 7)));
  h.push_back(0);  // typeface LSB, MSB
  h.push_back(0);
  h.push_back(0);  // serif style
  h.push_back(2);  // quality: letter
  h.push_back(0);  // placement
  h.push_back(static_cast<char>(-std::max(quarter / 40, 1)));  // underline position
  h.push_back(static_cast<char>(std::clamp(quarter / 80, 1, 255)));  // underline thickness
  put_u16(&h, quarter);      // text height
  put_u16(&h, quarter / 2);  // text width
  put_u16(&h, first_code);
  put_u16(&h, last_code);
  h.push_back(0);  // pitch extended
  h.push_back(0);  // height extended
  put_u16(&h, dots(face, quarter, face.cap_height) * 4);
  h.append(4, '\0');  // font number
  std::string name = face.postscript_name.substr(0, 16);
  name.resize(16, ' ');
  h += name;
  if (resolution_given) {
    put_u16(&h, dpi);
    put_u16(&h, dpi);
  }
  return h;
}

// The glyph rasterised: its descriptor and rows; false when it has no pixel (a space may come
// as a bitmap of blank rows).
bool rasterise(SoftFontState* s, int32_t face_index, int32_t quarter, uint32_t glyph, std::string* out,
               int32_t* advance_dots) {
  const fallback::Face& face = s->faces.face(face_index);
  FT_Face ft = face.ft;
  if (!ft) return false;
  if (s->face_size_face != face_index || s->face_size_quarter != quarter) {
    // An em of quarter/4 dots: a character size of that many points at 72 dots an inch.
    if (FT_Set_Char_Size(ft, quarter * 16, quarter * 16, 72, 72) != 0) return false;
    s->face_size_face = face_index;
    s->face_size_quarter = quarter;
  }
  if (FT_Load_Glyph(ft, glyph, FT_LOAD_TARGET_MONO) != 0 || FT_Render_Glyph(ft->glyph, FT_RENDER_MODE_MONO) != 0)
    return false;
  const FT_GlyphSlot slot = ft->glyph;
  const FT_Bitmap& b = slot->bitmap;
  if (b.width == 0 || b.rows == 0 || b.pixel_mode != FT_PIXEL_MODE_MONO) return false;
  const int64_t advance = std::lround(static_cast<double>(slot->linearHoriAdvance) / 65536.0);
  *advance_dots = static_cast<int32_t>(std::clamp<int64_t>(advance, -8191, 8191));
  out->clear();
  out->push_back(4);   // format: LaserJet
  out->push_back(0);   // continuation
  out->push_back(14);  // descriptor size
  out->push_back(1);   // class: bitmap
  out->push_back(0);   // orientation
  out->push_back(0);
  put_s16(out, slot->bitmap_left);
  put_s16(out, slot->bitmap_top);
  put_u16(out, b.width);
  put_u16(out, b.rows);
  put_s16(out, *advance_dots * 4);  // delta X, quarter dots
  const size_t row = (b.width + 7) / 8;
  bool ink = false;
  for (unsigned y = 0; y < b.rows; ++y) {
    const unsigned char* from = b.buffer + static_cast<ptrdiff_t>(y) * b.pitch;
    out->append(reinterpret_cast<const char*>(from), row);
    ink = ink || std::any_of(from, from + row, [](unsigned char c) { return c != 0; });
  }
  return ink;
}

// Sends a glyph's descriptor and rows, in blocks of at most 32767 bytes: the first holds the
// descriptor, each further one a continuation's two bytes.
void send_character(OutputControlBlock* out, int32_t code, const std::string& character) {
  pcl_command(out, "\x1B*c", code, 'E');
  size_t at = 0;
  bool first = true;
  while (at < character.size()) {
    const size_t head = first ? 0 : 2;
    const size_t take = std::min(character.size() - at, static_cast<size_t>(largest_block) - head);
    pcl_command(out, "\x1B(s", static_cast<int32_t>(take + head), 'W');
    if (!first) raw(out, std::string_view("\x04\x01", 2));
    raw(out, std::string_view(character).substr(at, take));
    at += take;
    first = false;
  }
}

// Whether the glyph's bitmap at the size is within what a PCL character can be and what the
// page holds (its longer side; a turned text lays a glyph along either): a larger one could
// not be printed whole, and its rows would make the file as large as the glyph, not the job.
bool fits(const SoftFontState* s, const PclDevice* d, int32_t face_index, int32_t quarter, uint32_t glyph) {
  const fallback::Face& face = s->faces.face(face_index);
  hb_glyph_extents_t e{};
  if (!hb_font_get_glyph_extents(static_cast<hb_font_t*>(face.hb_font), glyph, &e)) return true;
  const double dots_a_unit = quarter / 4.0 / face.units_per_em;
  // The page's longer side in dots of the glyphs' resolution.
  const double longer = std::max(d->raster_width, d->raster_height);
  const double page = d->resolution > 0 ? longer * font_dpi(d) / d->resolution : largest_character;
  const double largest = std::min<double>(largest_character, std::max(page, 1.0));
  // A dot each side for the rasteriser's rounding.
  return std::abs(e.width) * dots_a_unit + 2 <= largest && std::abs(e.height) * dots_a_unit + 2 <= largest;
}

// The glyph's soft font and code, downloading what the printer lacks of it.
const SoftFontState::Glyph& glyph_of(PrinterBlock* block, const PclFontRecord& font, int32_t face, int32_t quarter,
                                     uint32_t glyph) {
  SoftFontState* s = block->soft_fonts;
  auto [it, added] =
      s->glyphs.try_emplace(glyph_key(face, quarter, glyph), SoftFontState::Glyph{-1, 0, false, 0, false});
  if (!added) return it->second;
  if (!fits(s, &block->device, face, quarter, glyph)) {
    it->second.too_large = true;
    return it->second;
  }
  std::string character;
  int32_t advance = 0;
  if (!rasterise(s, face, quarter, glyph, &character, &advance)) return it->second;
  OutputControlBlock* out = block->device.output;
  auto [o, opened] = s->open.try_emplace(size_key(face, quarter), SoftFontState::Open{-1, last_code + 1});
  if (o->second.next_code > last_code) {
    // A new soft font of the face and size: the last one is full (or there is none yet).
    o->second = {s->next_id++, first_code};
    pcl_command(out, "\x1B*c", o->second.font_id, 'D');
    s->designated = o->second.font_id;
    const std::string header = font_header(s->faces.face(face), quarter, font_dpi(&block->device), font);
    pcl_command(out, "\x1B)s", static_cast<int32_t>(header.size()), 'W');
    raw(out, header);
  }
  if (s->designated != o->second.font_id) {
    pcl_command(out, "\x1B*c", o->second.font_id, 'D');
    s->designated = o->second.font_id;
  }
  const int32_t code = o->second.next_code;
  o->second.next_code = code == last_low_code ? first_high_code : code + 1;
  send_character(out, code, character);
  it->second = {o->second.font_id, static_cast<uint8_t>(code), true, advance, false};
  return it->second;
}

bool inside_clip(const PclDevice* d, double left, double right, int32_t y, double top) {
  if (!d->clip_rectangles || d->clip_count <= 0) return true;
  for (int32_t i = 0; i < d->clip_count; ++i) {
    const int16_t* c = d->clip_rectangles + 4 * i;
    if (y >= c[1] && y <= c[3] && left >= c[0] && right <= c[2] && y - top >= c[1]) return true;
  }
  return false;
}

// A relative cursor move of so many PCL units along x or y; none for 0.
void move_by(OutputControlBlock* out, int32_t delta, char axis) {
  if (delta == 0) return;
  pcl_command(out, delta > 0 ? "\x1B*p+" : "\x1B*p", delta, axis);
}

}  // namespace

host::Status lay_out_beyond(PrinterBlock* block, const PclFontRecord& font, const char* text, int32_t length,
                            const fallback::Line** line) {
  *line = nullptr;
  host::Easel* easel = block ? block->device.easel : nullptr;
  if (!easel || !fallback::Faces::may_need(easel, text, length)) return 0;
  if (!block->soft_fonts) block->soft_fonts = new SoftFontState(easel);
  SoftFontState* s = block->soft_fonts;
  fallback::FaceRequest request;
  const std::string_view typeface = counted_text(font.typeface);
  request.typeface = typeface.empty() ? std::string_view(font.metrics.typeface) : typeface;
  request.bold = pcl_weight(font.metrics.weight_411) > 0;
  request.italic = font.metrics.posture_413 != 0;
  request.fit_line_of(font.request.font);
  const PclDevice& d = block->device;
  const double scale = point_size(font) / 10.0 * inches_a_point(font) * d.resolution / 1000.0;
  if (const host::Status laid = s->faces.lay_out(text, length, request, scale, &s->line); host::failed(laid))
    return laid;
  if (s->line.mixed()) *line = &s->line;
  return 0;
}

TextExtent* kept_extent(PrinterBlock* block, const PclFontRecord& font, const char* text, int32_t length,
                        bool* added) {
  host::Easel* easel = block ? block->device.easel : nullptr;
  if (!easel || !fallback::Faces::may_need(easel, text, length)) return nullptr;
  if (!block->soft_fonts) block->soft_fonts = new SoftFontState(easel);
  SoftFontState* s = block->soft_fonts;
  // What the extent depends on: the metrics the font's typeface, symbol set, size and style
  // give (a record's id alone may come again for another font once one is freed).
  const FontMetrics& m = font.metrics;
  const int32_t* line = font.request.font.words_12_14;  // the line its faces fit, if asked
  const int32_t values[] = {point_size(font), m.weight_411,   m.posture_413, m.width_414,
                            m.structure_410,  m.pitch_412, line[0],        line[1], line[2]};
  std::string key(reinterpret_cast<const char*>(values), sizeof values);
  key.append(reinterpret_cast<const char*>(&m.scale_406), sizeof m.scale_406);
  key.append(m.typeface, strnlen(m.typeface, sizeof m.typeface));
  key.push_back('\0');
  key.append(m.symbol_set, strnlen(m.symbol_set, sizeof m.symbol_set));
  key.push_back('\0');
  key.append(text, static_cast<size_t>(length));
  if (s->extents.size() >= kept_extents) s->extents.clear();
  auto [it, inserted] = s->extents.try_emplace(std::move(key));
  *added = inserted;
  return &it->second;
}

void draw_fallback_run(PrinterBlock* block, const PclFontRecord& font, const fallback::Line& line,
                       const fallback::Run& run, double x, int32_t y, int32_t rotation) {
  SoftFontState* s = block->soft_fonts;
  PclDevice* d = &block->device;
  OutputControlBlock* out = d->output;
  if (!s || !out || run.kind != fallback::Run::fallback) return;
  const fallback::Face& face = s->faces.face(run.face);
  const int32_t dpi = font_dpi(d);
  // A run drawn smaller (a font that fits its line) is rasterised at its size, rounded down.
  const double em = point_size(font) / 10.0 * inches_a_point(font) * dpi * 4;
  const auto quarter = static_cast<int32_t>(run.scale >= 1 ? std::lround(em) : std::floor(em * run.scale));
  if (quarter <= 0) return;
  struct Placed {
    const SoftFontState::Glyph* glyph;
    int32_t x, y;  // PCL units
  };
  std::vector<Placed> placed;
  double pen = x;
  for (int32_t i = run.first_glyph; i < run.first_glyph + run.glyph_count; ++i) {
    const fallback::Glyph& g = line.glyphs[static_cast<size_t>(i)];
    const double advance = line.device(face, g.advance);
    const double gx = pen + line.device(face, g.x_offset);
    const double gy = y - line.device(face, g.y_offset);
    pen += advance;
    if (!inside_clip(d, gx, gx + advance, y, run.ascent)) continue;
    const SoftFontState::Glyph& sent = glyph_of(block, font, run.face, quarter, g.id);
    if (sent.too_large && g.text_length > 0) ++s->left_out;  // once a cluster
    if (!sent.ink) continue;
    placed.push_back({&sent, static_cast<int32_t>(std::lround(units(d, gx + d->left_offset))),
                      static_cast<int32_t>(std::lround(units(d, gy + d->top_offset)))});
  }
  if (placed.empty()) return;
  // The first glyph's place as the cursor's absolute position, then moves along the baseline
  // (in the print direction) wherever the printer's advance leaves the cursor elsewhere.
  pcl_command(out, "\x1B*p", placed[0].x, 'x');
  pcl_command(out, {}, placed[0].y, 'Y');
  if (rotation != 0) pcl_command(out, "\x1B&a", rotation, 'P');
  int32_t cursor_x = placed[0].x, cursor_y = placed[0].y;
  int32_t selected = -1;
  std::string codes;
  const auto flush = [&] {
    raw(out, codes);
    codes.clear();
  };
  for (const Placed& p : placed) {
    if (p.glyph->font_id != selected) {
      flush();
      pcl_command(out, "\x1B(", p.glyph->font_id, 'X');
      selected = p.glyph->font_id;
    }
    if (p.x != cursor_x || p.y != cursor_y) {
      flush();
      move_by(out, p.x - cursor_x, 'X');
      move_by(out, p.y - cursor_y, 'Y');
    }
    codes.push_back(static_cast<char>(p.glyph->code));
    // The printer advances by the character's delta X: the glyph's advance in whole dots of
    // the printer's resolution, which are its PCL units.
    cursor_x = p.x + p.glyph->advance;
    cursor_y = p.y;
  }
  flush();
  if (rotation != 0) pcl_command(out, "\x1B&a", 0, 'P');
  select_printer_font(block, font);
}

void free_soft_fonts(PrinterBlock* block) {
  // Characters left out are never lost without a word: one note a document.
  if (block->soft_fonts && block->soft_fonts->left_out > 0)
    xpmlog(664, left_out_message, block->soft_fonts->left_out, largest_character);
  delete block->soft_fonts;
  block->soft_fonts = nullptr;
}

}  // namespace pcl
