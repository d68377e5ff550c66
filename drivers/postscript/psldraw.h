// The PostScript driver's page control and drawing entries: the pending page set-up that
// every drawing call performs first, origin, erase, page end, colour and line style, dots,
// moves, lines, rectangles, arcs, pies, clipping and drawn aggregates.
#pragma once
#include <cstdint>

#include "drivers/postscript/pslctl.h"
#include "drivers/postscript/pslpath.h"
#include "drivers/postscript/shapes.h"
#include "host/printing.h"

namespace psl {

// Completes the open "%%Page: " line and writes the page's translation, rotation and line
// settings, when a page is pending.
void page_setup(host::Easel* easel);
// What every drawing entry does first: the document and page are no longer empty, and a
// pending page is set up.
void preamble(host::Easel* easel);

// The most bytes a text's working copy takes on the stack: a text drawn needs its length and
// a byte more, or four bytes a byte and 16 more where the easel transcodes; a longer one's
// copy comes from the pool.
inline constexpr int32_t short_copy = 256;

// Ends the document after its last page (the trailer) and answers the copies the output
// channel is to make: 0 when nothing was drawn.
int32_t enddoc(host::Easel* easel);
// The document of an easel the driver opened; whether it was opened for output.
DocumentBlock* document_of(host::Easel* easel);
bool writing(host::Easel* easel);
// The rect, arc and pie entries, one body for both drivers.
using Shapes = ShapeEntries<writing, preamble, document_of, psl_rect, psl_arc, psl_pie>;
inline constexpr auto yugrect = &Shapes::rect;
inline constexpr auto yugarc = &Shapes::arc;
inline constexpr auto yugpie = &Shapes::pie;
// The point entries: the one path step at (x, y).
inline constexpr auto yugdot = &Shapes::point<psl_dot>;
inline constexpr auto yugmove = &Shapes::point<psl_move>;
inline constexpr auto yugdraw = &Shapes::point<psl_draw>;
// The start of the other drawing entries.
using Entry = DrawingEntry<writing, document_of>;

host::Status yugorgn(void* handle, int32_t x, int32_t y);
host::Status yugeras(void* handle, int32_t mode);
host::Status yugflsh(void* handle);
host::Status yugsclr(void* handle, int32_t colour);
host::Status yugstyl(void* handle, intptr_t width, intptr_t dash, intptr_t cap, intptr_t join);
host::Status yugline(void* handle, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
// Shows text at x, y in the current font (its bytes escaped as a PostScript string), or writes
// a negative length's bytes as they are on a record of their own.
host::Status yugtext(void* handle, int32_t x, int32_t y, const char* text, int32_t length);
// Selects the font of that id (0: the printer's default font) as the current font.
host::Status yugfont(void* handle, int32_t font_id);
// Rectangles of four int16 (x1, y1, x2, y2); none or count 0 removes the clip.
host::Status yugclip(void* handle, const void* rectangles, int32_t count);
host::Status yugdagg(void* handle, intptr_t dx, intptr_t dy, void* aggregate, intptr_t mode);

}  // namespace psl
