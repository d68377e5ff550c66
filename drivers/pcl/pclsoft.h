// Text beyond the printer's symbol set, printed in downloaded bitmap soft fonts. A text whose
// characters the printer font's symbol set all holds is the driver's own (no run is made and
// not a byte changes); any other is laid out by the fallback faces (drivers/common/yugpface.h)
// into runs: the printer font's runs, measured and drawn as always, and runs of a face's glyphs.
// Each glyph is rasterised by FreeType at the printer's resolution and downloaded once a
// document into a PCL 5 bitmap soft font (one font for each face and size, up to 190 glyphs
// a font, character codes 33-126 and 160-255), then printed by selecting its font by id and
// sending its code. The printer font is selected again after every such run. A glyph larger
// than a bitmap character can be (16,384 dots each way) or than the page is left out, and the
// close warns of the characters left out.
#pragma once
#include <cstdint>

#include "drivers/common/yugpface.h"
#include "drivers/pcl/pclctl.h"
#include "drivers/pcl/pclfont.h"

namespace pcl {

// The soft fonts of a document: the first id is far above any the printer's own fonts or a
// job's fonts take.
constexpr int32_t first_soft_font_id = 30000;

// The runs of a text that holds a character beyond the printer font's symbol set that a face
// has, in *line (which stays the block's until the next call); null for the driver's own
// text. A failure when the text cannot be laid out.
host::Status lay_out_beyond(PrinterBlock* block, const PclFontRecord& font, const char* text, int32_t length,
                            const fallback::Line** line);

// A text's extent in dots: above and below the baseline, and its width.
struct TextExtent {
  int32_t top = 0;
  int32_t bottom = 0;
  int32_t width = 0;
};
// Where the extent of a text that may reach the fallback faces (a byte beyond ASCII under a
// transcoder) is kept a document for the font's metrics: a cell is measured many times. added
// tells a slot the caller fills; null for a text that never reaches the faces.
TextExtent* kept_extent(PrinterBlock* block, const PclFontRecord& font, const char* text, int32_t length,
                        bool* added);

// Draws a fallback run whose pen starts at x (dots, after the origin's subtraction) on the
// baseline y: downloads the glyphs the document has not yet sent, selects their soft fonts,
// places each glyph where its shaped position is and selects the printer font again. Glyphs
// outside every clip rectangle of the device are left out.
void draw_fallback_run(PrinterBlock* block, const PclFontRecord& font, const fallback::Line& line,
                       const fallback::Run& run, double x, int32_t y, int32_t rotation);

// Frees the document's faces and soft font records (the printer drops the fonts at its reset).
void free_soft_fonts(PrinterBlock* block);

}  // namespace pcl
