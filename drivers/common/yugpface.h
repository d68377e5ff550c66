// Fallback faces: text beyond the printer's code page, drawn in a face of the system's that
// has its characters. A text of one draw or measure call is split into runs: characters the
// device's code page holds, which the driver converts and draws with its own fonts as it
// always did, and runs beyond it, each found a face by fontconfig, read with FreeType,
// shaped by HarfBuzz and ordered by FriBidi, given as glyph ids with their advances.
//
// How a driver uses it:
//   1. One Faces per document, made at the first text that may need it (Faces::may_need),
//      deleted at the document's close; it keeps the faces opened and the shapes made.
//   2. Measuring and drawing call lay_out with the session text of the call, the font asked
//      for (FaceRequest: the printer font's typeface, bold, italic) and the driver's scale,
//      the device units of 1/1000 of the font's size (an AFM width times it is the width the
//      driver measures with). A Line whose runs are all code_page (Line::mixed() false) is
//      the driver's own path, byte for byte; nothing else is looked at.
//   3. Otherwise the runs stand in visual order. A code_page run names the bytes of the
//      session text the driver converts, measures and draws as before; the driver sets its
//      width (set_code_page_width). A fallback run names a face and its glyphs: glyph id,
//      advance and offsets in the face's units (Face::units_per_em), and the text each
//      glyph stands for (for a ToUnicode map or glyph names). Run::width is in device units.
//   4. The text's width is the sum of its runs' widths, truncated as the driver truncates;
//      a run starts where the widths of the runs before it end, so what is measured is
//      what is drawn.
//   5. Faces::subset makes a face's embeddable subset of the glyphs a document used.
//   6. A font asked to fit its line (FaceRequest::fit_ascent) draws a run at Run::scale of
//      its size, each glyph at its pen plus its offsets as ever; the widths do not change.
// A character no face draws stays in a code_page run, where the code page's "?" stands for it
// and the channel's note counts and names it. A face draws a character when its glyph has an
// outline: faces of bitmaps or colour layers alone are passed over. Characters that show
// nothing (joiners, variation selectors, direction marks) are shaped with their neighbours in
// a face, and otherwise left out of the runs: never a "?". A letter takes at most 30 marks
// into its cluster; the marks after them make runs of their own.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/printing.h"
#include "host/status.h"

typedef struct FT_FaceRec_* FT_Face;

namespace fallback {

// What a face is chosen for: the family's own faces first, then faces of its generic kind,
// then any face that has the characters.
enum class Kind { sans, serif, mono };

struct FaceRequest {
  std::string_view typeface;  // the printer font's name: "Helvetica-Bold", "Times-Roman"
  bool bold = false;
  bool italic = false;
  std::string_view language;  // faces for this language (fontconfig's "ja") come first; empty: none
  // Every character in a face, those the code page holds too (a double-byte font's text);
  // a character no face has stays in a code_page run.
  bool every_character = false;
  // False for a printer that reads no face's font: every run is the code page's, without the
  // characters that show nothing.
  bool faces = true;
  // The line the faces' glyphs fit in, device units above and below the baseline (a font
  // asked for with host::fits_line_word); 0 and 0: none. A face whose own line (ascender,
  // descender) or whose glyphs would reach beyond it is drawn smaller (Run::scale), each run
  // centred in its width: the widths measured are those of the full size.
  double fit_ascent = 0;
  double fit_descent = 0;
  // Takes the line from a printer font's request words (none unless word 12 asks for it).
  void fit_line_of(const host::FontAttributes& font);
};

// The generic kind of a printer typeface: Courier and mono faces mono, Times and the other
// serif families serif, everything else sans.
Kind kind_of(std::string_view typeface);
// The family of a PostScript font name: "Helvetica-BoldOblique" -> "Helvetica",
// "Times-Roman" -> "Times".
std::string family_of(std::string_view typeface);

// One face file opened for a document.
struct Face {
  std::string file;
  int32_t index = 0;             // of the face in its file
  std::string family;
  std::string postscript_name;   // no characters a PDF name must escape
  int32_t units_per_em = 1000;
  // In the face's units, y upward.
  int32_t ascender = 0;
  int32_t descender = 0;
  int32_t cap_height = 0;
  int32_t bbox[4] = {0, 0, 0, 0};
  double italic_angle = 0;
  bool fixed_pitch = false;
  bool serif = false;
  FT_Face ft = nullptr;          // FreeType's face, for rasterising
  void* hb_font = nullptr;       // hb_font_t* at the face's own units
};

struct Glyph {
  uint32_t id;
  // The face's units.
  int32_t advance;
  int32_t x_offset;
  int32_t y_offset;              // upward
  // The text the glyph stands for, in Line::text: the first glyph of a cluster holds the
  // cluster's whole text, the others none.
  int32_t text_start;
  int32_t text_length;
};

struct Run {
  enum Kind : uint8_t { code_page, fallback } kind;
  bool right_to_left = false;
  // code_page: the bytes of the call's session text; fallback: the run's text in Line::text.
  int32_t start = 0;
  int32_t length = 0;
  int32_t face = -1;             // fallback: Faces::face(face)
  int32_t first_glyph = 0;       // fallback: Line::glyphs[first_glyph, + glyph_count)
  int32_t glyph_count = 0;
  double width = 0;              // device units
  double ascent = 0;             // device units, above the baseline (fallback runs), as drawn
  double descent = 0;            // device units, below it
  // Fallback: the part of the font's size its glyphs are drawn at (below 1 where they fit a
  // line, FaceRequest::fit_ascent); their offsets place them so, their advances stay whole.
  double scale = 1;
};

struct Line {
  std::string text;              // the call's text in UTF-8 (fallback runs and glyphs point in)
  std::vector<Run> runs;         // visual order
  std::vector<Glyph> glyphs;
  double scale = 0;              // device units of 1/1000 em, as asked
  int32_t length = 0;            // of the call's session text, bytes
  // Whether the runs are other than the call's whole text in the code page: a fallback run,
  // or characters that show nothing left out between code-page runs.
  bool mixed() const;
  // Device units of so many of a face's units at the line's scale.
  double device(const Face& face, double units) const { return units * scale * 1000.0 / face.units_per_em; }
  void clear() {
    length = 0;
    text.clear();
    runs.clear();
    glyphs.clear();
  }
};

// The faces and shapes of one document.
class Faces {
 public:
  // easel: its first transcoder converts session text into the driver's code page (none:
  // the session's encoding is the code page, so every character is held).
  explicit Faces(host::Easel* easel);
  ~Faces();
  Faces(const Faces&) = delete;
  Faces& operator=(const Faces&) = delete;

  // Whether a text might hold a character beyond the code page: a byte beyond ASCII under a
  // transcoder. A text for which this is false never needs a Faces.
  static bool may_need(const host::Easel* easel, const char* text, int32_t length);

  // Splits and shapes one call's text. scale: device units of 1/1000 em.
  host::Status lay_out(const char* text, int32_t length, const FaceRequest& request, double scale, Line* line);
  // Whether every character of the text is held by the code page (lay_out would give one
  // code_page run).
  bool plain(const char* text, int32_t length);

  const Face& face(int32_t i) const;
  int32_t face_count() const;
  // Sets a code_page run's width (device units), keeping the line's sums right.
  static void set_code_page_width(Run* run, double width) { run->width = width; }

  // The face's subset of the glyphs (glyph 0 always), as an OpenType file without its
  // character map, layout or hinting tables (its glyphs are addressed by id); new_ids[i] is
  // the subset's id of glyphs[i]. False when it cannot be made.
  bool subset(int32_t face, const std::vector<uint32_t>& glyphs, std::string* file,
              std::vector<uint32_t>* new_ids) const;

  // Code points no face has, met by lay_out (in the order met, each once).
  const std::u32string& unshown() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace fallback
