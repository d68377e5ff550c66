// The PostScript document's text beyond its re-encoding's code page: laid out by the fallback
// faces (drivers/common/yugpface.h) and drawn with Type 42 fonts made of the glyphs a page
// uses. A text whose characters the code page holds never comes here: it keeps the driver's
// own fonts, measures and bytes.
//
// A page defines its fonts as its text first needs them (%%BeginResource in the page), each
// font a subset of one face holding at most 255 named glyphs (an encoding's codes 1-255), so
// that every page stands on its own as the document structuring conventions ask: a page
// printed alone or reordered finds every font it shows. The glyphs the pages before used
// make one font of their face, which a page defines whole at its first need of one of them;
// glyphs new to the document come in a font of their own. A font of the same glyphs keeps its
// name and contents (made once) on every page that defines it. A glyph is named as a text
// reader maps it back (uniXXXX, uniXXXXYYYY for several characters, uXXXXX beyond the Basic
// Multilingual Plane) and the font's FontInfo maps every name to its text too
// (GlyphNames2Unicode, which ghostscript's PDF writer reads where a name alone does not say
// it). The fonts' sfnts strings are written in ASCII base-85.
//
// A glyph stands for its piece of its cluster's text (drivers/common/yugpclus.h); a glyph
// that stands for none (a mark set over its letter) is filled as its outline, which no reader
// takes for a character. A cluster of several glyphs is marked with its text for a PDF made of
// the document (pdfmark's marked content with an ActualText), through procedures that do
// nothing where the interpreter has no pdfmark.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "drivers/common/yugpface.h"
#include "drivers/postscript/pslctl.h"
#include "host/printing.h"
#include "host/status.h"

namespace psl {

// A text laid out in runs, at least one of them in a fallback face; its widths in device dots.
struct MixedText {
  const fallback::Line* line;
  double width;      // the runs' widths added up
  int32_t ascent;    // device dots above the baseline
  int32_t descent;   // below it
};

// The text of a font laid out, when some character of it goes beyond the code page and a
// face shows it, or a character that shows nothing is left out: true with *text filled
// (valid until the next call). False when the text keeps the driver's own way: no
// transcoder, no byte beyond ASCII, every character held. A language level 1 document's
// printer reads no Type 42 font: its runs are all the code page's. A failure of the measuring
// is returned in *status with true.
bool mixed_text(host::Easel* easel, PrinterBlock* block, const FontRecord* font, const char* text, int32_t length,
                MixedText* mixed, host::Status* status);

// The ascent, descent and width (device dots, truncated) of a text that mixed_text lays out,
// kept for the same text of the same font measured again: false when the text keeps the
// driver's own way (then extent is not filled).
bool mixed_extent(host::Easel* easel, PrinterBlock* block, const FontRecord* font, const char* text, int32_t length,
                  int32_t extent[3], host::Status* status);

// Defines the fonts the page has not defined yet for the line's glyphs, before the text that
// shows them: a failure to make a font's subset is answered.
host::Status define_fallback_fonts(DocumentBlock* d, const fallback::Line& line);
// Shows a fallback run of the line whose start lies at x (device dots) on the baseline of the
// current point's frame, in the font's size (its part of it, Run::scale, for a font that fits
// its line).
void show_fallback_run(DocumentBlock* d, const FontRecord* font, const fallback::Line& line,
                       const fallback::Run& run, double x);

// A page ended: the next page defines again the fonts its text shows.
void fallback_page_ended(DocumentBlock* d);
// Frees the document's faces and fonts (at the close, or a failed open).
void release_fallback(DocumentBlock* d);

// The tables of a TrueType file that a Type 42 font reads (cvt, fpgm, glyf, head, hhea, hmtx,
// loca, maxp, prep), as one TrueType file cut into sfnts strings: each of an even number of
// bytes under 65,535, ending at a table's end or, within glyf, at a glyph's. False when the
// file is no whole TrueType file or a table cannot be cut so.
bool type42_strings(const std::string& file, std::vector<std::string>* strings);

}  // namespace psl
