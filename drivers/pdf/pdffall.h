// Text beyond the PDF driver's code page: a text whose characters WinAnsi holds is drawn and
// measured as it always was; any other is laid out in runs (drivers/common/yugpface.h), those
// of the code page drawn in the record's font and the others in a face of the system's,
// embedded as a Type 0 font (CIDFontType2, Identity-H) whose subset holds only the glyphs the
// document drew, with its widths and a ToUnicode map; each glyph maps to its piece of its
// cluster's text and a cluster of several glyphs is marked with its text (ActualText), so that
// a reader takes the text back whole (drivers/common/yugpclus.h). A double-byte font's text is
// all drawn so, in a face of the double-byte set's language. Measuring and drawing take the same runs,
// so a text ends where it was measured to end.
#pragma once
#include <cstdint>

#include "drivers/common/yugpface.h"
#include "drivers/pdf/pdfctl.h"

namespace pdf {

// The faces of a document and what it drew in each (pdffall.cpp); made at the first text that
// may need them, freed with the document.
struct FallbackFonts;

// The runs of a text in a record's font: *line is null when the text is the record's own
// throughout (the driver's path as ever), else the runs, their widths in device units.
host::Status lay_out_text(host::Easel* easel, const ::FontRecord* font, const char* text, int32_t length,
                          const fallback::Line** line);
// A text's ascent, descent and width, device units, as the text is drawn.
host::Status measure_text(host::Easel* easel, const ::FontRecord* font, const char* text, int32_t length,
                          int32_t extent[3]);
// Draws a laid-out text as one text object at its baseline start (x, y).
host::Status show_runs(host::Easel* easel, DocumentBlock* d, const FontRecord* font, int32_t x, int32_t y,
                       const char* text, const fallback::Line& line);

// At the close: the fonts drawn in, each its Type 0 font, CID font, descriptor, subset file,
// ToUnicode map and CID-to-glyph map objects; their entries in a page's font resources.
void write_fallback_fonts(DocumentBlock* d);
void put_fallback_resources(DocumentBlock* d);
void free_fallback_fonts(DocumentBlock* d);

}  // namespace pdf
