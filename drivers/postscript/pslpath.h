// The PostScript path and paint writers: moves, lines, dots, rectangles and pattern fills,
// arcs, pies, polylines and polygons, text bytes, font and colour selections, each written
// with the prolog's short procedure names. Coordinates arrive in device dots (y down) and
// leave as points (y up) through the number writer.
#pragma once
#include <cstdint>

#include "drivers/common/yugpagg.h"
#include "drivers/postscript/pslctl.h"

namespace psl {

void psl_move(DocumentBlock* document, int32_t x, int32_t y);
void psl_draw(DocumentBlock* document, int32_t x, int32_t y);
void psl_line(DocumentBlock* document, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void psl_dot(DocumentBlock* document, int32_t x, int32_t y);
// Lists of int16 elements: segments (x1, y1, x2, y2), points (x, y), boxes (x, y, width,
// height), arcs and pies (x, y, x radius, y radius, start, sweep).
void psl_lines(DocumentBlock* document, const int16_t* segments, int32_t count);
int32_t psl_dots(DocumentBlock* document, const int16_t* points, int32_t count);
void psl_boxes(DocumentBlock* document, const int16_t* boxes, int32_t count, int32_t style);
void psl_arcs(DocumentBlock* document, const int16_t* arcs, int32_t count, int32_t flags);
void psl_pies(DocumentBlock* document, const int16_t* pies, int32_t count);

// Style 0 outlines, 1 fills, 25, 50 and any other value above 1 fill with a pattern.
void psl_rect(DocumentBlock* document, int32_t x, int32_t y, int32_t width, int32_t height, int32_t style);
// The size part of a rectangle: width and height, or the level-1 outline of segments.
void drawrect(DocumentBlock* document, int32_t height, int32_t width);
void dofill(DocumentBlock* document, int32_t x, int32_t y, int32_t width, int32_t height, int32_t style);

// Angles in 1/64 degree, counter-clockwise. Flags 16 and 32 (arcs) join the centre to the
// arc's start and end.
void psl_arc(DocumentBlock* document, int32_t x, int32_t y, int32_t x_radius, int32_t y_radius,
             int32_t start, int32_t sweep, int32_t flags);
void psl_pie(DocumentBlock* document, int32_t x, int32_t y, int32_t x_radius, int32_t y_radius,
             int32_t start, int32_t sweep);

// A point list with its subpath breaks (runs of points; those after the last run form the
// last subpath). A polyline strokes each subpath; a polygon fills them as one even-odd path.
void psl_pln(DocumentBlock* document, const int16_t* points, int32_t count, const AggregateRun* runs);
void psl_pgn(DocumentBlock* document, const int16_t* points, int32_t count, const AggregateRun* runs);

// The bytes of a string (the caller writes its parentheses), continued across records with
// PostScript's "\".
void psl_text(DocumentBlock* document, const char* bytes, int32_t length);
void psl_font(DocumentBlock* document, const FontRecord* font);
// Writes a colour's code unless the page holds that colour already.
void psl_clr(DocumentBlock* document, int32_t colour);
// The page's colour is no longer known (a new page, a grestore): the next selection is written.
void psl_forget_colour(DocumentBlock* document);

}  // namespace psl
