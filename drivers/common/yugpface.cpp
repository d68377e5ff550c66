// Fallback faces of a document: which characters the device's code page holds, the face
// fontconfig finds for each other one (TrueType faces only, which every driver can embed or
// rasterise), the faces opened with FreeType and HarfBuzz once a document, a call's text cut
// into runs in visual order (FriBidi's levels) and shaped, and the subset of a face's glyphs
// a document embeds. fontconfig's own configuration is the process's (loading the system's
// font list costs far more than a document); everything else lives with the document.
#include "drivers/common/yugpface.h"

#include <fontconfig/fontconfig.h>
#include <fribidi.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include <hb-ot.h>
#include <hb-subset.h>
#include <hb.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "host/gcb.h"
#include "host/services.h"

namespace fallback {
namespace {

constexpr int32_t utf8_id = 20;
constexpr uint32_t invalid = 0xFFFFFFFF;  // a byte that is no character of the session
// Shapes kept a document before the cache starts again: a table's distinct words.
constexpr size_t shapes_kept = 8192;
// The marks and joiners a cluster takes after its first character: as in Unicode's
// stream-safe text, a longer run of them starts a cluster (and a shaping) of its own, so that
// the shaping of a letter with thousands of marks stays linear in them.
constexpr int32_t most_marks = 30;

bool contains(std::string_view text, std::string_view part) {
  return std::search(text.begin(), text.end(), part.begin(), part.end(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
         }) != text.end();
}

// One character of the call: its code point and its bytes in the session text.
struct Character {
  uint32_t code;
  int32_t start;
  int32_t length;
};

// Appends a code point as UTF-8.
void put_utf8(std::string* out, uint32_t c) {
  if (c < 0x80) {
    out->push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (c >> 6)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (c >> 12)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (c >> 18)));
    out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// The UTF-8 sequence at text[i]: its code point and length; invalid and 1 for a byte that
// starts no whole character.
uint32_t decode_utf8(const unsigned char* s, int32_t n, int32_t i, int32_t* length) {
  const unsigned char b = s[i];
  *length = 1;
  if (b < 0x80) return b;
  const int32_t extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC2 ? 1 : -1;
  if (extra < 0 || b >= 0xF5 || i + extra >= n) return invalid;
  uint32_t c = b & (0x3F >> extra);
  for (int32_t k = 1; k <= extra; ++k) {
    if ((s[i + k] & 0xC0) != 0x80) return invalid;
    c = (c << 6) | (s[i + k] & 0x3F);
  }
  static constexpr uint32_t least[4] = {0, 0x80, 0x800, 0x10000};
  if (c < least[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return invalid;
  *length = extra + 1;
  return c;
}

// Characters that show nothing of their own (joiners, variation selectors, direction marks,
// zero width spaces): a face shapes them with their neighbours, and where none is drawn in a
// face they are left out, never printed as "?".
bool ignorable(uint32_t c) {
  return c != invalid && u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
}

// Characters a face may draw as an empty glyph: blanks, controls and format characters.
bool inkless(uint32_t c) {
  if (ignorable(c)) return true;
  switch (hb_unicode_general_category(hb_unicode_funcs_get_default(), c)) {
    case HB_UNICODE_GENERAL_CATEGORY_SPACE_SEPARATOR:
    case HB_UNICODE_GENERAL_CATEGORY_LINE_SEPARATOR:
    case HB_UNICODE_GENERAL_CATEGORY_PARAGRAPH_SEPARATOR:
    case HB_UNICODE_GENERAL_CATEGORY_CONTROL:
    case HB_UNICODE_GENERAL_CATEGORY_FORMAT:
      return true;
    default:
      return false;
  }
}

// Marks and joiners stay with the character before them: a cluster is shown whole or not.
bool joins_previous(uint32_t c) {
  if (c == 0x200C || c == 0x200D || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF)) return true;
  switch (hb_unicode_general_category(hb_unicode_funcs_get_default(), c)) {
    case HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK:
      return true;
    default:
      return false;
  }
}

// A face file opened: the driver's view and what HarfBuzz and fontconfig keep of it.
struct OpenFace {
  Face face;
  hb_blob_t* blob = nullptr;
  hb_face_t* hb_face = nullptr;
  // The face as the subsetter sees it: its tables without the character map and the layout
  // tables, so that a subset, made once a page by some drivers, does not read a large face's
  // whole character map. The embedded faces are addressed by glyph id alone.
  hb_face_t* outlines = nullptr;
  // Whether the face's glyph of a character has an outline (true) or is empty (a colour
  // face's glyph drawn only by its colour tables).
  std::unordered_map<uint32_t, bool> outlined;
  ~OpenFace() {
    if (face.hb_font) hb_font_destroy(static_cast<hb_font_t*>(face.hb_font));
    if (outlines) hb_face_destroy(outlines);
    if (hb_face) hb_face_destroy(hb_face);
    if (blob) hb_blob_destroy(blob);
    if (face.ft) FT_Done_Face(face.ft);
  }
};

// A face fontconfig offers for a request, before it is opened.
struct Candidate {
  std::string file;
  int32_t index;
  FcCharSet* charset;  // the candidate's reference
};

// The faces of one request, in the order they are preferred.
struct Choice {
  std::vector<Candidate> candidates;
  std::unordered_map<uint32_t, int32_t> face_of;  // a lone character's face; -1: none
  ~Choice() {
    for (Candidate& c : candidates) FcCharSetDestroy(c.charset);
  }
};

// A shaped text of one face, in the face's units; the glyphs' text offsets are the text's.
struct Shape {
  std::vector<Glyph> glyphs;
  int32_t advance = 0;
  int32_t top = 0;
  int32_t bottom = 0;
};

const char* generic_name(Kind k) { return k == Kind::serif ? "serif" : k == Kind::mono ? "monospace" : "sans-serif"; }

std::string clean_name(std::string_view name) {
  std::string out;
  for (char c : name)
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') out.push_back(c);
  return out;
}

}  // namespace

Kind kind_of(std::string_view typeface) {
  if (contains(typeface, "courier") || contains(typeface, "mono") || contains(typeface, "typewriter")) return Kind::mono;
  for (std::string_view serif : {"times", "serif", "roman", "bookman", "palatino", "century", "georgia", "garamond",
                                 "mincho", "song", "ming"}) {
    if (contains(typeface, serif) && !contains(typeface, "sans")) return Kind::serif;
  }
  return Kind::sans;
}

std::string family_of(std::string_view typeface) {
  const size_t dash = typeface.find('-');
  return std::string(typeface.substr(0, dash));
}

bool Line::mixed() const {
  return runs.size() != 1 || runs[0].kind != Run::code_page || runs[0].start != 0 || runs[0].length != length;
}

struct Faces::State {
  host::Easel* easel = nullptr;
  host::Transcoder* to_code_page = nullptr;
  host::Transcoder* to_utf8 = nullptr;  // a single-byte session's characters into UTF-8
  bool utf8_session = false;
  bool single_byte_session = false;
  // Whether the code page holds a character: ASCII (and a single-byte session's bytes) by
  // table, 0 not yet asked, 1 held, 2 not.
  std::array<uint8_t, 256> byte_held{};
  std::unordered_map<uint32_t, bool> held;
  std::array<uint32_t, 256> byte_code{};  // a single-byte session's characters; 0 not yet
  FT_Library library = nullptr;
  std::vector<std::unique_ptr<OpenFace>> faces;
  std::map<std::pair<std::string, int32_t>, int32_t> face_index;
  std::unordered_map<std::string, std::unique_ptr<Choice>> choices;
  std::unordered_map<std::string, Shape> shapes;
  hb_buffer_t* buffer = nullptr;
  std::u32string unshown;
  std::unordered_set<uint32_t> unshown_set;

  ~State() {
    faces.clear();
    choices.clear();
    if (buffer) hb_buffer_destroy(buffer);
    if (library) FT_Done_FreeType(library);
    if (to_utf8) wztxtrt(to_utf8);
  }

  // The code page holds the character whose session bytes these are.
  bool holds(const char* bytes, int32_t n) {
    if (!to_code_page) return true;
    char out[32];
    int32_t room = sizeof out;
    if (host::failed(to_code_page->convert(to_code_page, bytes, n, out, &room)) || room <= 0) return false;
    const bool question = n == 1 && bytes[0] == '?';
    return question || std::memchr(out, '?', static_cast<size_t>(std::min<int32_t>(room, sizeof out))) == nullptr;
  }

  bool held_character(const Character& c, const char* text) {
    if (c.code == invalid) return true;  // left to the code page's transcoder, as ever
    if (c.length == 1) {
      const auto b = static_cast<unsigned char>(text[c.start]);
      if (!byte_held[b]) byte_held[b] = holds(text + c.start, 1) ? 1 : 2;
      return byte_held[b] == 1;
    }
    auto [it, added] = held.try_emplace(c.code, false);
    if (added) it->second = holds(text + c.start, c.length);
    return it->second;
  }

  // The code point of a single-byte session's byte.
  uint32_t byte_character(unsigned char b) {
    if (b < 0x80 || !to_utf8) return b;
    if (!byte_code[b]) {
      char in = static_cast<char>(b), out[8];
      int32_t room = sizeof out, length = 0;
      uint32_t c = invalid;
      if (!host::failed(to_utf8->convert(to_utf8, &in, 1, out, &room)) && room > 0) {
        c = decode_utf8(reinterpret_cast<const unsigned char*>(out), room, 0, &length);
        if (length != room) c = invalid;
      }
      byte_code[b] = c;
    }
    return byte_code[b];
  }

  // The characters of a session text; false when the session's encoding is one whose
  // characters are not read here (several bytes a character, but not UTF-8).
  bool characters(const char* text, int32_t length, std::vector<Character>* out) {
    out->clear();
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    if (utf8_session) {
      for (int32_t i = 0; i < length;) {
        int32_t n = 1;
        const uint32_t c = decode_utf8(s, length, i, &n);
        out->push_back({c, i, n});
        i += n;
      }
      return true;
    }
    if (!single_byte_session) return false;
    for (int32_t i = 0; i < length; ++i) out->push_back({byte_character(s[i]), i, 1});
    return true;
  }

  Choice* choice_for(const FaceRequest& request) {
    std::string key(request.typeface);
    key += request.bold ? "/b" : "/r";
    key += request.italic ? "i/" : "r/";
    key += request.language;
    auto [it, added] = choices.try_emplace(key);
    if (!added) return it->second.get();
    it->second = std::make_unique<Choice>();
    Choice* choice = it->second.get();
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return choice;
    const std::string family = family_of(request.typeface);
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(generic_name(kind_of(request.typeface))));
    FcPatternAddInteger(pattern, FC_WEIGHT, request.bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, request.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    if (!request.language.empty()) {
      const std::string language(request.language);
      FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>(language.c_str()));
    }
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcFontSet* set = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result);
    FcPatternDestroy(pattern);
    if (!set) return choice;
    for (int i = 0; i < set->nfont; ++i) {
      FcPattern* font = set->fonts[i];
      FcChar8 *format = nullptr, *file = nullptr;
      FcCharSet* charset = nullptr;
      int index = 0;
      // TrueType outlines only: every driver embeds (PDF, PostScript) or rasterises them. A
      // face of bitmaps alone (a colour face's CBDT or sbix) has nothing they can draw.
      FcBool outline = FcFalse;
      if (FcPatternGetString(font, FC_FONTFORMAT, 0, &format) != FcResultMatch ||
          std::strcmp(reinterpret_cast<const char*>(format), "TrueType") != 0 ||
          FcPatternGetBool(font, FC_OUTLINE, 0, &outline) != FcResultMatch || !outline)
        continue;
      if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch ||
          FcPatternGetCharSet(font, FC_CHARSET, 0, &charset) != FcResultMatch)
        continue;
      FcPatternGetInteger(font, FC_INDEX, 0, &index);
      choice->candidates.push_back({reinterpret_cast<const char*>(file), index, FcCharSetCopy(charset)});
    }
    FcFontSetDestroy(set);
    return choice;
  }

  int32_t open_face(const Candidate& c) {
    const auto key = std::make_pair(c.file, c.index);
    if (auto it = face_index.find(key); it != face_index.end()) return it->second;
    if (!library && FT_Init_FreeType(&library) != 0) return -1;
    auto open = std::make_unique<OpenFace>();
    Face& f = open->face;
    if (FT_New_Face(library, c.file.c_str(), c.index, &f.ft) != 0) {
      f.ft = nullptr;
      face_index[key] = -1;
      return -1;
    }
    open->blob = hb_blob_create_from_file_or_fail(c.file.c_str());
    if (!open->blob) {
      face_index[key] = -1;
      return -1;
    }
    open->hb_face = hb_face_create(open->blob, static_cast<unsigned>(c.index));
    // The tables a PDF or PostScript interpreter draws a TrueType font's glyphs from: a face
    // without them (a colour face of bitmaps) has nothing to embed.
    for (const char* table : {"glyf", "head", "hhea", "hmtx", "loca", "maxp"}) {
      hb_blob_t* blob = hb_face_reference_table(open->hb_face, hb_tag_from_string(table, 4));
      const bool present = hb_blob_get_length(blob) > 0;
      hb_blob_destroy(blob);
      if (!present) {
        face_index[key] = -1;
        return -1;
      }
    }
    f.file = c.file;
    f.index = c.index;
    f.units_per_em = std::max<int32_t>(1, f.ft->units_per_EM);
    hb_font_t* font = hb_font_create(open->hb_face);
    hb_font_set_scale(font, f.units_per_em, f.units_per_em);
    f.hb_font = font;
    f.family = f.ft->family_name ? f.ft->family_name : "";
    const char* ps = FT_Get_Postscript_Name(f.ft);
    f.postscript_name = clean_name(ps ? ps : f.family);
    if (f.postscript_name.empty()) f.postscript_name = "Face";
    f.ascender = f.ft->ascender;
    f.descender = f.ft->descender;
    f.bbox[0] = static_cast<int32_t>(f.ft->bbox.xMin);
    f.bbox[1] = static_cast<int32_t>(f.ft->bbox.yMin);
    f.bbox[2] = static_cast<int32_t>(f.ft->bbox.xMax);
    f.bbox[3] = static_cast<int32_t>(f.ft->bbox.yMax);
    f.fixed_pitch = FT_IS_FIXED_WIDTH(f.ft);
    f.serif = kind_of(f.family) == Kind::serif;
    f.cap_height = f.ascender;
    if (const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(f.ft, FT_SFNT_OS2));
        os2 && os2->version >= 2 && os2->sCapHeight > 0)
      f.cap_height = os2->sCapHeight;
    if (const auto* post = static_cast<const TT_Postscript*>(FT_Get_Sfnt_Table(f.ft, FT_SFNT_POST)))
      f.italic_angle = static_cast<double>(post->italicAngle) / 65536.0;
    const auto i = static_cast<int32_t>(faces.size());
    faces.push_back(std::move(open));
    face_index[key] = i;
    return i;
  }

  // Whether the face draws the character with an outline: a character with ink whose glyph
  // is empty (a colour face's, drawn by its colour layers alone) is not the face's to show.
  bool draws(int32_t face, uint32_t code) {
    if (inkless(code)) return true;
    OpenFace& open = *faces[static_cast<size_t>(face)];
    auto [it, added] = open.outlined.try_emplace(code, false);
    if (!added) return it->second;
    FT_Face ft = open.face.ft;
    const FT_UInt glyph = FT_Get_Char_Index(ft, code);
    it->second = glyph != 0 && FT_Load_Glyph(ft, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP) == 0 &&
                 ft->glyph->format == FT_GLYPH_FORMAT_OUTLINE && ft->glyph->outline.n_contours > 0;
    return it->second;
  }

  // Whether a face that shapes a cluster draws this character of it: one that shows nothing
  // is shaped away whether the face has it or not.
  bool draws_in_cluster(int32_t face, uint32_t code) {
    if (ignorable(code)) return true;
    const FT_Face ft = faces[static_cast<size_t>(face)]->face.ft;
    return FT_Get_Char_Index(ft, code) != 0 && draws(face, code);
  }

  // The first face of the request that draws every character of the cluster but those that
  // show nothing (which a face shapes whether it has them or not); -1: none.
  int32_t face_for(Choice* choice, const uint32_t* codes, int32_t n) {
    std::vector<uint32_t> shown;
    for (int32_t k = 0; k < n; ++k)
      if (!ignorable(codes[k])) shown.push_back(codes[k]);
    if (shown.empty()) shown.push_back(codes[0]);
    const bool single = shown.size() == 1;
    if (single) {
      if (auto it = choice->face_of.find(shown[0]); it != choice->face_of.end()) return it->second;
    }
    int32_t found = -1;
    for (const Candidate& c : choice->candidates) {
      if (!std::all_of(shown.begin(), shown.end(), [&](uint32_t code) { return FcCharSetHasChar(c.charset, code); }))
        continue;
      const int32_t face = open_face(c);
      if (face >= 0 && std::all_of(shown.begin(), shown.end(), [&](uint32_t code) { return draws(face, code); })) {
        found = face;
        break;
      }
    }
    if (single) choice->face_of[shown[0]] = found;
    return found;
  }

  const Shape& shape(int32_t face, bool right_to_left, std::string_view text) {
    std::string key(reinterpret_cast<const char*>(&face), sizeof face);
    key.push_back(right_to_left ? 'R' : 'L');
    key.append(text);
    if (auto it = shapes.find(key); it != shapes.end()) return it->second;
    if (shapes.size() >= shapes_kept) shapes.clear();
    Shape& made = shapes[key];
    if (!buffer) buffer = hb_buffer_create();
    hb_buffer_clear_contents(buffer);
    // A character that shows nothing has done its work once shaped (a joiner's joining, a
    // selector's choice): its glyph, blank and of no advance, is not drawn.
    hb_buffer_set_flags(buffer, HB_BUFFER_FLAG_REMOVE_DEFAULT_IGNORABLES);
    hb_buffer_add_utf8(buffer, text.data(), static_cast<int>(text.size()), 0, static_cast<int>(text.size()));
    hb_buffer_set_direction(buffer, right_to_left ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    hb_buffer_guess_segment_properties(buffer);
    auto* font = static_cast<hb_font_t*>(faces[static_cast<size_t>(face)]->face.hb_font);
    hb_shape(font, buffer, nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* position = hb_buffer_get_glyph_positions(buffer, &count);
    // A cluster's text runs from its value to the next larger cluster value.
    std::vector<uint32_t> starts;
    starts.reserve(count);
    for (unsigned i = 0; i < count; ++i) starts.push_back(info[i].cluster);
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    std::unordered_set<uint32_t> given;
    for (unsigned i = 0; i < count; ++i) {
      Glyph g{info[i].codepoint, position[i].x_advance, position[i].x_offset, position[i].y_offset, 0, 0};
      if (given.insert(info[i].cluster).second) {
        auto next = std::upper_bound(starts.begin(), starts.end(), info[i].cluster);
        const uint32_t end = next == starts.end() ? static_cast<uint32_t>(text.size()) : *next;
        g.text_start = static_cast<int32_t>(info[i].cluster);
        g.text_length = static_cast<int32_t>(end - info[i].cluster);
      }
      hb_glyph_extents_t e{};
      if (hb_font_get_glyph_extents(font, g.id, &e)) {
        made.top = std::max(made.top, e.y_bearing + g.y_offset);
        made.bottom = std::min(made.bottom, e.y_bearing + e.height + g.y_offset);
      }
      made.advance += g.advance;
      made.glyphs.push_back(g);
    }
    return made;
  }

  void note_unshown(uint32_t c) {
    if (unshown_set.insert(c).second) unshown.push_back(c);
  }
};

namespace {

// A face's glyphs that would reach beyond the line are drawn smaller: at the largest part of
// the size at which the face's own line (its ascender and descender, which a reader takes a
// word of the face to fill) and every glyph drawn fit, one part for all the face's runs of the
// text. A side of the line that is 0 sets no part (no size would fit a glyph beyond it). A run
// shrinks toward its middle as a whole, so that joined letters stay joined: its width, and so
// every place after it, stays as the full size gave it.
void fit_to_line(const FaceRequest& request, const Faces& faces, Line* line) {
  auto part = [](double room, double reach) { return room > 0 && reach > room ? room / reach : 1.0; };
  std::map<int32_t, double> scale_of;  // by face
  for (const Run& r : line->runs) {
    if (r.kind != Run::fallback) continue;
    const Face& face = faces.face(r.face);
    const double scale =
        std::min({part(request.fit_ascent, std::max(r.ascent, line->device(face, face.ascender))),
                  part(request.fit_descent, std::max(r.descent, line->device(face, -face.descender)))});
    auto [it, added] = scale_of.try_emplace(r.face, scale);
    if (!added) it->second = std::min(it->second, scale);
  }
  for (Run& r : line->runs) {
    if (r.kind != Run::fallback) continue;
    const double scale = scale_of[r.face];
    if (scale >= 1) continue;
    r.scale = scale;
    r.ascent *= scale;
    r.descent *= scale;
    const auto first = static_cast<size_t>(r.first_glyph);
    const size_t end = first + static_cast<size_t>(r.glyph_count);
    double advance = 0;  // face units
    for (size_t k = first; k < end; ++k) advance += line->glyphs[k].advance;
    double pen = 0;  // face units from the run's start
    for (size_t k = first; k < end; ++k) {
      Glyph& g = line->glyphs[k];
      const double placed = (1 - scale) * advance / 2 + scale * (pen + g.x_offset);
      g.x_offset = static_cast<int32_t>(std::lround(placed - pen));
      g.y_offset = static_cast<int32_t>(std::lround(scale * g.y_offset));
      pen += g.advance;
    }
  }
}

}  // namespace

void FaceRequest::fit_line_of(const host::FontAttributes& font) {
  if (font.words_12_14[0] != host::fits_line_word) return;
  fit_ascent = std::max(font.words_12_14[1], 0);
  fit_descent = std::max(font.words_12_14[2], 0);
}

Faces::Faces(host::Easel* easel) : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.easel = easel;
  s.to_code_page = easel ? easel->transcoders[0] : nullptr;
  const host::EncodingInfo* encoding = v_global_gcb_anchor ? v_global_gcb_anchor->encoding : nullptr;
  const int32_t session = encoding ? encoding->current_id : utf8_id;
  s.utf8_session = session == utf8_id;
  if (!s.utf8_session && encoding && session >= 0 && session < encoding->table_count &&
      encoding->table[session].kind == 1) {
    const host::TranscoderOptions options{0, 256, 0};
    s.single_byte_session =
        !host::failed(wztxtri(easel ? easel->context : nullptr, &s.to_utf8, session, utf8_id, &options)) && s.to_utf8;
  }
}

Faces::~Faces() = default;

bool Faces::may_need(const host::Easel* easel, const char* text, int32_t length) {
  if (!easel || !easel->transcoders[0] || !text) return false;
  for (int32_t i = 0; i < length; ++i)
    if (static_cast<unsigned char>(text[i]) >= 0x80) return true;
  return false;
}

bool Faces::plain(const char* text, int32_t length) {
  State& s = *state_;
  if (!s.to_code_page || length <= 0) return true;
  std::vector<Character> characters;
  if (!s.characters(text, length, &characters)) return true;
  for (const Character& c : characters)
    if (!s.held_character(c, text)) return false;
  return true;
}

host::Status Faces::lay_out(const char* text, int32_t length, const FaceRequest& request, double scale, Line* line) {
  State& s = *state_;
  line->clear();
  line->scale = scale;
  length = std::max(length, 0);
  line->length = length;
  auto whole = [&] {
    line->runs.push_back({Run::code_page, false, 0, length});
    return host::Status{0};
  };
  std::vector<Character> characters;
  if (!s.to_code_page || length == 0 || !s.characters(text, length, &characters)) return whole();
  const auto n = static_cast<int32_t>(characters.size());
  std::vector<uint8_t> held(static_cast<size_t>(n));
  bool all_held = true;
  for (int32_t i = 0; i < n; ++i) {
    held[static_cast<size_t>(i)] = s.held_character(characters[static_cast<size_t>(i)], text);
    all_held = all_held && held[static_cast<size_t>(i)];
  }
  if (all_held && !request.every_character) return whole();

  // The levels of right-to-left text, when some character beyond the code page is one.
  std::vector<FriBidiChar> codes(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    const uint32_t c = characters[static_cast<size_t>(i)].code;
    codes[static_cast<size_t>(i)] = c == invalid ? 0xFFFD : c;
  }
  std::vector<FriBidiLevel> levels(static_cast<size_t>(n), 0);
  bool bidi = false;
  for (int32_t i = 0; i < n && !bidi && request.faces; ++i)
    bidi = !held[static_cast<size_t>(i)] && FRIBIDI_IS_RTL(fribidi_get_bidi_type(codes[static_cast<size_t>(i)]));
  if (bidi) {
    std::vector<FriBidiCharType> types(static_cast<size_t>(n));
    std::vector<FriBidiBracketType> brackets(static_cast<size_t>(n));
    fribidi_get_bidi_types(codes.data(), n, types.data());
    fribidi_get_bracket_types(codes.data(), n, types.data(), brackets.data());
    FriBidiParType direction = FRIBIDI_PAR_ON;
    if (!fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), n, &direction, levels.data()))
      std::fill(levels.begin(), levels.end(), 0);
  }

  // Clusters (a character and the marks after it) in logical order, each given its kind
  // and face; runs of one kind, face and level. A character that shows nothing and that the
  // code page lacks is left out of a code-page run (which would print it as "?"), so a run
  // holds only characters next to each other.
  Choice* choice = request.faces ? s.choice_for(request) : nullptr;
  struct Piece {
    Run::Kind kind;
    int32_t face;
    FriBidiLevel level;
    int32_t first;  // characters
    int32_t end;
  };
  std::vector<Piece> pieces;
  auto add = [&](Run::Kind kind, int32_t face, FriBidiLevel level, int32_t first, int32_t end, bool joined) {
    Piece* last = pieces.empty() ? nullptr : &pieces.back();
    if (joined && last && last->end == first && last->kind == kind && last->face == face && last->level == level) {
      last->end = end;
    } else {
      pieces.push_back({kind, face, level, first, end});
    }
  };
  bool cut = false;  // the cluster before ended at the most marks a cluster takes
  for (int32_t i = 0; i < n;) {
    int32_t end = i + 1;
    while (end < n && end - i <= most_marks && characters[static_cast<size_t>(end)].code != invalid &&
           joins_previous(codes[static_cast<size_t>(end)]))
      ++end;
    const bool joined = !cut;
    cut = end < n && end - i > most_marks && characters[static_cast<size_t>(end)].code != invalid &&
          joins_previous(codes[static_cast<size_t>(end)]);
    const auto left_out = [&](int32_t k) { return !held[static_cast<size_t>(k)] && ignorable(codes[static_cast<size_t>(k)]); };
    bool cluster_held = !request.every_character;
    bool shows = false;
    for (int32_t k = i; k < end; ++k) {
      cluster_held = cluster_held && (held[static_cast<size_t>(k)] || left_out(k));
      shows = shows || !left_out(k);
    }
    const FriBidiLevel level = levels[static_cast<size_t>(i)];
    int32_t face = -1;
    int32_t drawn = i;  // the characters up to here go to the face
    if (shows && request.faces && (!cluster_held || (level & 1))) {
      face = s.face_for(choice, &codes[static_cast<size_t>(i)], end - i);
      drawn = end;
      if (face < 0) {
        // No face draws the whole cluster: the first character's face takes what it draws
        // of it from the start; the rest is printed as the code page prints it.
        face = s.face_for(choice, &codes[static_cast<size_t>(i)], 1);
        drawn = i + 1;
        while (face >= 0 && drawn < end && s.draws_in_cluster(face, codes[static_cast<size_t>(drawn)])) ++drawn;
      }
    }
    if (face >= 0) add(Run::fallback, face, level, i, drawn, joined);
    for (int32_t k = face >= 0 ? drawn : i; k < end; ++k) {
      if (left_out(k)) continue;
      if (!held[static_cast<size_t>(k)]) s.note_unshown(codes[static_cast<size_t>(k)]);
      add(Run::code_page, -1, level, k, k + 1, true);
    }
    i = end;
  }

  // Visual order: from the highest level down to the lowest odd one, every sequence of
  // pieces at that level or above is reversed. Without an odd level nothing is reversed.
  int highest = 0;
  int lowest_odd = std::numeric_limits<int>::max();
  for (const Piece& p : pieces) {
    highest = std::max<int>(highest, p.level);
    if (p.level & 1) lowest_odd = std::min<int>(lowest_odd, p.level);
  }
  for (int level = highest; level >= lowest_odd; --level) {
    for (size_t i = 0; i < pieces.size();) {
      if (pieces[i].level < level) {
        ++i;
        continue;
      }
      size_t j = i;
      while (j < pieces.size() && pieces[j].level >= level) ++j;
      std::reverse(pieces.begin() + static_cast<std::ptrdiff_t>(i), pieces.begin() + static_cast<std::ptrdiff_t>(j));
      i = j;
    }
  }

  // A text of characters that show nothing alone: one empty run, so that a line always
  // has one.
  if (pieces.empty()) line->runs.push_back({Run::code_page, false, 0, 0});
  for (const Piece& p : pieces) {
    const Character& first = characters[static_cast<size_t>(p.first)];
    const Character& last = characters[static_cast<size_t>(p.end - 1)];
    Run run{p.kind, (p.level & 1) != 0};
    if (p.kind == Run::code_page) {
      run.start = first.start;
      run.length = last.start + last.length - first.start;
      line->runs.push_back(run);
      continue;
    }
    const auto text_start = static_cast<int32_t>(line->text.size());
    for (int32_t k = p.first; k < p.end; ++k) put_utf8(&line->text, codes[static_cast<size_t>(k)]);
    const std::string_view run_text(line->text.data() + text_start, line->text.size() - static_cast<size_t>(text_start));
    const Shape& shape = s.shape(p.face, run.right_to_left, run_text);
    const Face& face = s.faces[static_cast<size_t>(p.face)]->face;
    run.start = text_start;
    run.length = static_cast<int32_t>(run_text.size());
    run.face = p.face;
    run.first_glyph = static_cast<int32_t>(line->glyphs.size());
    run.glyph_count = static_cast<int32_t>(shape.glyphs.size());
    for (Glyph g : shape.glyphs) {
      g.text_start += text_start;
      line->glyphs.push_back(g);
    }
    run.width = line->device(face, shape.advance);
    run.ascent = line->device(face, shape.top);
    run.descent = line->device(face, -shape.bottom);
    line->runs.push_back(run);
  }
  if (request.fit_ascent > 0 || request.fit_descent > 0) fit_to_line(request, *this, line);
  return 0;
}

const Face& Faces::face(int32_t i) const { return state_->faces[static_cast<size_t>(i)]->face; }

int32_t Faces::face_count() const { return static_cast<int32_t>(state_->faces.size()); }

const std::u32string& Faces::unshown() const { return state_->unshown; }

namespace {

// Tables a PDF or PostScript interpreter does not read of an embedded TrueType face.
constexpr const char* kDroppedTables[] = {"cmap", "GSUB", "GPOS", "GDEF", "BASE", "JSTF", "MATH", "kern",
                                          "morx", "mort", "kerx", "DSIG", "hdmx", "LTSH", "VDMX", "gasp",
                                          "vhea", "vmtx", "COLR", "CPAL", "SVG ", "CBDT", "CBLC"};

hb_blob_t* outline_table(hb_face_t*, hb_tag_t tag, void* source) {
  for (const char* dropped : kDroppedTables)
    if (tag == hb_tag_from_string(dropped, 4)) return nullptr;
  return hb_face_reference_table(static_cast<hb_face_t*>(source), tag);
}

}  // namespace

bool Faces::subset(int32_t face, const std::vector<uint32_t>& glyphs, std::string* file,
                   std::vector<uint32_t>* new_ids) const {
  if (face < 0 || face >= face_count()) return false;
  OpenFace* open = state_->faces[static_cast<size_t>(face)].get();
  if (!open->outlines) {
    open->outlines = hb_face_create_for_tables(outline_table, hb_face_reference(open->hb_face),
                                               [](void* source) { hb_face_destroy(static_cast<hb_face_t*>(source)); });
    hb_face_set_upem(open->outlines, hb_face_get_upem(open->hb_face));
    hb_face_set_glyph_count(open->outlines, hb_face_get_glyph_count(open->hb_face));
  }
  hb_face_t* source = open->outlines;
  hb_subset_input_t* input = hb_subset_input_create_or_fail();
  if (!input) return false;
  hb_set_t* keep = hb_subset_input_glyph_set(input);
  hb_set_add(keep, 0);
  for (uint32_t g : glyphs) hb_set_add(keep, g);
  hb_set_clear(hb_subset_input_unicode_set(input));
  hb_subset_input_set_flags(input, HB_SUBSET_FLAGS_NO_HINTING);
  // What a PDF or PostScript interpreter reads of a TrueType face is its outlines and
  // metrics: the layout and naming tables are left out.
  hb_set_t* drop = hb_subset_input_set(input, HB_SUBSET_SETS_DROP_TABLE_TAG);
  for (const char* tag : kDroppedTables) hb_set_add(drop, hb_tag_from_string(tag, 4));
  hb_subset_plan_t* plan = hb_subset_plan_create_or_fail(source, input);
  hb_subset_input_destroy(input);
  if (!plan) return false;
  const hb_map_t* map = hb_subset_plan_old_to_new_glyph_mapping(plan);
  new_ids->clear();
  for (uint32_t g : glyphs) new_ids->push_back(hb_map_get(map, g));
  hb_face_t* made = hb_subset_plan_execute_or_fail(plan);
  hb_subset_plan_destroy(plan);
  if (!made) return false;
  hb_blob_t* blob = hb_face_reference_blob(made);
  unsigned size = 0;
  const char* data = hb_blob_get_data(blob, &size);
  file->assign(data ? data : "", data ? size : 0);
  hb_blob_destroy(blob);
  hb_face_destroy(made);
  return !file->empty();
}

}  // namespace fallback
