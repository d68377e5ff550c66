// The PDF driver's page control, drawing, text and image entries, and the page start that
// every drawing entry performs first.
#pragma once
#include <cstdint>

#include "drivers/pdf/pdfctl.h"
#include "drivers/pdf/pdfwrite.h"
#include "drivers/postscript/shapes.h"

namespace pdf {

// The start of every drawing entry: nothing drawn and page empty cleared; a pending page's
// content stream begun (its page entry, two object numbers and the page prefix).
void preamble(host::Easel* easel);
// The page entry of the page about to begin, the page table doubled when full. No memory:
// 0x80000803, also kept by the document.
host::Status new_page(DocumentBlock* d);
// The text that starts every page's content stream; the colour's codes follow the
// translation when colour is not negative (the first page).
void page_prefix(DocumentBlock* d, int32_t colour);
// The document of an easel the driver opened; whether it was opened for output.
DocumentBlock* document_of(host::Easel* easel);
bool writing(host::Easel* easel);
// The rect, arc and pie entries, one body for both drivers.
using Shapes = ShapeEntries<writing, preamble, document_of, pdf_rect, pdf_arc, pdf_pie>;
inline constexpr auto yugrect = &Shapes::rect;
inline constexpr auto yugarc = &Shapes::arc;
inline constexpr auto yugpie = &Shapes::pie;
// The point entries: the one path step at (x, y).
inline constexpr auto yugdot = &Shapes::point<pdf_dot>;
inline constexpr auto yugmove = &Shapes::point<pdf_move>;
inline constexpr auto yugdraw = &Shapes::point<pdf_draw>;
// The start of the other drawing entries.
using Entry = DrawingEntry<writing, document_of>;

host::Status yugorgn(void* handle, int32_t x, int32_t y);
host::Status yugeras(void* handle, int32_t colour);
host::Status yugflsh(void* handle);
host::Status yugsclr(void* handle, int32_t colour);
host::Status yugstyl(void* handle, intptr_t width, intptr_t dash, intptr_t cap, intptr_t join);
host::Status yugfont(void* handle, int32_t font_id);
host::Status yugline(void* handle, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
host::Status yugclip(void* handle, const void* rectangles, int32_t count);
// A text object's start: "q" when the font's baseline is turned, "BT", the resource's font
// at the record's size, the position (x, y) and the turn's matrix; the record becomes the
// font of the last text. Its end: "ET", and "Q" after a turned baseline.
void begin_text(DocumentBlock* d, const FontRecord* font, std::string_view resource, int32_t x, int32_t y);
void end_text(DocumentBlock* d, const FontRecord* font);
// The bytes a record's font draws of a session text, in copy (2 x length bytes): the host's
// double-byte conversion for a double-byte font, else the easel's text transcoder's (its
// "?" counted for the channel's note); their count.
int32_t own_bytes(host::Easel* easel, DocumentBlock* d, const FontRecord* font, const char* text, int32_t length,
                  char* copy);
// A text of length bytes at its baseline start; length -1: text is a pdfmark request. A text
// that cannot be drawn (no memory for its copy or its runs, or it cannot be laid out) stops
// the document (stop_drawing).
host::Status yugtext(void* handle, int32_t x, int32_t y, const char* text, int32_t length);
host::Status yugdagg(void* handle, intptr_t dx, intptr_t dy, void* aggregate, intptr_t mode);

host::Status yugbime(void* handle, host::ImageRecord* image);
// Draws the rectangle of width x height pixels from (c0, r0) of the image with its upper
// left corner at the device point (x, y), as an image object placed on the page.
host::Status yugwime(intptr_t image, intptr_t c0, intptr_t r0, void* handle, intptr_t x, intptr_t y,
                     intptr_t width, intptr_t height);

// The device open and close.
host::Status yuggpre(void** handle_pointer, int32_t x, int32_t y, int32_t width, int32_t height, int32_t flags,
                     host::TaskContext* context);
host::Status yugfesl(void* handle);

}  // namespace pdf
