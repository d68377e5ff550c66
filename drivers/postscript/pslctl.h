// The PostScript driver's control blocks: the printer control block that the device open
// hangs from the easel, and the document control block inside it that every PostScript
// writer (document head, path and paint writers, images) receives. The block begins as every
// driver control block does (eye-catcher, font head, colour head), so the shared device
// entries read it too.
#pragma once
#include <cstdint>

#include "drivers/common/written_place.h"
#include "drivers/common/yugpfont.h"
#include "drivers/common/yugpio.h"
#include "drivers/common/yugprsc.h"
#include "drivers/postscript/fntlist.h"
#include "drivers/postscript/pslfont.h"
#include "host/gcb.h"
#include "host/status.h"

namespace psl {

struct ColourRecord;
struct FallbackFaces;
struct PrinterBlock;

inline constexpr char printer_block_tag[8] = {'p', 's', 'l', 'P', 'C', 'B', ' ', ' '};
inline constexpr char document_block_tag[8] = {'p', 's', 'l', 'D', 'C', 'B', ' ', ' '};

// How the number writer makes a coordinate: decimals while drawing, or a whole number
// rounded up or down (the bounding box).
enum NumberMode : int32_t { decimals = 0, round_up = 1, round_down = 2 };

// A colour's code text as written on the page; length 0 while the page's colour is not known
// (a page's start, the end of a clip's gs that may have set another).
struct PageColour {
  char code[32];
  int32_t length;
};

// A whole coordinate in dots and its text in points with the blank after it, as the drawing
// groups write it; length 0: none kept. The texts hold for the document's one points per dot.
struct KeptCoordinate {
  int32_t value;
  int32_t length;
  char text[16];
};
inline constexpr int32_t kept_coordinates = 512;

struct DocumentBlock {
  char eye_catcher[8];             // "pslDCB  ", written only when the device opens for output
  OutputControlBlock* output;
  PrinterBlock* printer;
  double points_per_dot;           // 72 / (25.4 x y dots per mm)
  double dots_per_point;
  int32_t language_level;          // ADVANCED "Language Level"; 2 when absent
  int32_t rotation;                // 0, 90, 180 or 270 degrees
  int32_t clip_open;               // 1 while a clipping gs is open
  int32_t number_mode;             // NumberMode
  int32_t line_width;              // device units; a dot is a stroke this long
  int32_t origin_x;                // page translation, device units
  int32_t origin_y;
  int32_t current_x;               // the path writer's current point
  int32_t current_y;
  int32_t page_width;              // device units
  int32_t page_height;             // turns device y (down) into PostScript y (up)
  int32_t page_number;             // of the page being set up; 1 at open
  uint8_t page_empty;              // a page was ended and nothing drawn since
  uint8_t page_pending;            // the next drawing call first writes the page set-up
  uint8_t open_path;               // a path is built and not stroked
  uint8_t moved;                   // the path writer's last operation was a move
  uint8_t copies;                  // the printer makes the copies (first byte of "Copy")
  uint8_t nothing_drawn;           // from the end of the open until the first drawing call
  uint8_t image_open;              // between bime and uime
  uint8_t run_length_written;      // the run-length image procedures are in the document
  uint8_t colour_image_written;    // the colour-image procedures are in the document
  uint8_t image_encoding;          // ADVANCED "Image Encoding" present and not "None"
  uint8_t encapsulated;            // ADVANCED "Encapsulated" begins with "Yes"
  int32_t default_ascent;          // device units, for text with no font record
  int32_t default_descent;
  int32_t default_width;
  host::TaskContext* context;      // the easel's: pool and host services
  ResourceList* colours;           // holds every colour record under its handle
  FallbackFaces* fallback;         // text beyond the code page (pslface.h); null until a text needs it
  // The last colour code: a colour written straight after it takes its place (pslpath.cpp).
  WrittenPlace last_colour;
  // The colour the page's graphics state holds, and the one it held before the last colour
  // code; a selection of the colour it holds writes nothing.
  PageColour colour;
  PageColour colour_before;
  // The texts of the whole coordinates drawn last, each in the place of its value modulo
  // kept_coordinates: a page's cells repeat their columns' x and their rows' y.
  KeptCoordinate coordinates[kept_coordinates];
};

struct PrinterBlock {
  char eye_catcher[8];             // "pslPCB  "
  FontRecord* default_font;        // "pslFontP"; the head of the font list
  ColourRecord* colours;           // newest record of the shared colour list
  ColourRecord* batch_colours;     // newest record of the colours loaded in batch mode
  DocumentBlock document;
};

// The default text metrics, device units, when the default font's metrics give none.
inline constexpr int32_t fallback_ascent = font_lists::fallback_ascent;
inline constexpr int32_t fallback_descent = font_lists::fallback_descent;
inline constexpr int32_t fallback_width = font_lists::fallback_width;

// The easel's printer control block, or null before the open and after the close.
inline PrinterBlock* printer_block(const host::Easel* easel) {
  return static_cast<PrinterBlock*>(easel->driver_block);
}

}  // namespace psl
