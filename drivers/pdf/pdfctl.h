// The PDF driver's control blocks: the driver control block that the device open hangs from
// the easel, with the document control block inside it that every PDF writer receives; the
// PDF colour and font records; the page, cross-reference and image entries of the document.
// The driver block begins as every driver control block does (eye-catcher, font head,
// colour head), so the shared device entries read it too.
#pragma once
#include <zlib.h>

#include <cstdint>

#include "drivers/common/yugpdev.h"
#include "drivers/common/yugpfont.h"
#include "drivers/common/yugpio.h"
#include "drivers/common/yugprsc.h"
#include "drivers/postscript/readps.h"
#include "host/gcb.h"
#include "host/printing.h"
#include "host/status.h"

namespace pdf {

struct DriverBlock;
struct Navigation;  // pdfnav.h
struct FallbackFonts;  // pdffall.h

inline constexpr char block_tag[8] = {'p', 'd', 'f', 'D', 'C', 'B', ' ', ' '};

// A colour record: the shared start, then the PDF codes that select the colour for filling
// and for stroking ("0.500   0.250   1.000   rg ").
struct ColourRecord : ::ColourRecord {
  char definition_tag[8];      // "PDF_CDEF"
  int16_t fill_code_length;    // the fill code without trailing blanks, plus 1
  char fill_code[32];          // blank-filled
  int16_t stroke_code_length;  // the same value
  char stroke_code[32];
  int32_t handle;              // the identifier in the resource list; -1 when it could not be had
};

// The data of one PDF font object, the same in every record that shares the object.
struct FontObjectData {
  int32_t object_number;
  int32_t resource_number;               // n of "/Fn"
  host::CountedText<32> resource_name;   // "/F" and n
  host::CountedText<256> font_name;      // the record's typeface
};

// A font record: the framework's record, with what the PDF font objects need. The AFM
// reader fills the metrics of the PDF reading (descriptor values and the character list).
struct FontRecord : ::FontRecord {
  int32_t descriptor_number;   // not given to standard fonts
  FontObjectData object;
  uint8_t shared_object;       // the record uses the font object of an earlier record
  uint8_t printed;             // a text was shown in it: its font object is declared
  psl::PdfMetrics metrics;     // standard and double-byte marks, descriptor values, characters
};

// One page: where its content began, its two object numbers and what its stream came to.
struct PageEntry {
  int32_t content_offset;
  int32_t page_object;
  int32_t content_object;
  int32_t content_size;
  int32_t stream_length;
  int32_t unused[3];
};

// One object number's cross-reference entry.
struct XrefEntry {
  int32_t offset;
  int32_t length;
  int32_t object_number;
  int32_t generation;
  char type;                   // 'n', 'f', or 0 while no object was written under it
};

// An image or pattern-mask object of the document.
struct ImageEntry {
  host::CountedText<32> name;      // "/IM" and the entry's index
  host::CountedText<256> filter;   // "/Filter /FlateDecode " when compressed
  int32_t object_number;
  uint8_t* data;                   // while the object is written
  int32_t data_length;
  int32_t mask_geometry[4];
  int32_t height;
  int32_t width;
  int32_t bits;
  int32_t colour_space;            // 2 grey, else RGB
  int32_t page;
  uint8_t mask;
};

// A whole coordinate in device units and its text in points with the blank after it, as
// yupxpdf writes it; length 0: none kept.
struct KeptCoordinate {
  int32_t value;
  int32_t length;
  char text[16];
};
inline constexpr int32_t kept_coordinates = 512;

// The procedure sets the page objects name.
struct ProcedureSets {
  uint8_t text;
  uint8_t grey_image;
  uint8_t colour_image;
  uint8_t indexed_image;
};

struct DocumentBlock {
  char eye_catcher[8];            // "pdfDCB  ", written only when the device opens for output
  OutputControlBlock* output;     // null for a query-only open
  DriverBlock* driver;
  host::TaskContext* context;     // the easel's: pool and host services
  char* content;                  // the current page's content stream text
  int32_t content_capacity;
  int32_t content_length;
  PageEntry* pages;
  int32_t media[5];               // media box width and height, page rotation (at close)
  ProcedureSets procedure_sets;
  XrefEntry* xref;
  ImageEntry* images;
  Navigation* navigation;         // the pdfmark requests' records, made at the first request
  FallbackFonts* fallback;        // the faces of text beyond the code page, made when needed
  int32_t outline_base;           // the outline root's object number: 2
  int32_t image_count;
  int32_t current_image;
  int32_t page_capacity;          // 2 at open; doubled when full
  int32_t next_object;            // the next free object number
  int32_t output_count;           // bytes written to the channel so far, less one
  int32_t xref_count;             // 1 at open: catalog, outline root, pages tree take 1, 2, 3
  int32_t xref_capacity;          // 15 at open
  double points_per_dot;          // 72 / (25.4 x y dots per mm)
  double dots_per_point;
  int32_t current_colour;         // handle whose codes were written last; 999 none
  int32_t foreground;
  int32_t background;
  FontRecord* last_text_font;
  ResourceList* colours;          // holds every colour record under its handle
  int32_t language_level;         // ADVANCED "Language Level"; 2 when absent
  int32_t version;                // ADVANCED "Version"; 0 when absent
  int32_t rotation;               // 0, 90, 180 or 270 degrees
  int32_t clip_open;              // 1 while a clipping "q" is open
  int32_t clip_colour;            // the current colour when that "q" was written
  int32_t dot_length;             // device units of the stroke that draws a dot
  int32_t x_offset;               // of the printable area, device units
  int32_t current_x;              // the path writer's current point
  int32_t current_y;
  int32_t page_base;              // PDF y = page base - device y
  int32_t media_width;            // paper size, device units
  int32_t media_height;
  int32_t page_number;            // of the page being drawn, from 1
  int32_t page_count;             // 1 at open
  int32_t compression_method;     // 3 Flate, 0 none
  int32_t compression_level;      // 0-9
  uint8_t font_set;
  uint8_t page_empty;             // a page was ended and nothing drawn since
  uint8_t page_pending;           // the next drawing call starts a page content stream
  uint8_t path_pending;           // a path is built and not stroked
  uint8_t point_set;              // the path writer's last operation was a move
  uint8_t copies;                 // first byte of ADVANCED "Copy"
  uint8_t nothing_drawn;          // from the end of the open until the first drawing call
  uint8_t request_dropped;        // a pdfmark request could not be recorded (logged once)
  int32_t default_ascent;         // device units, for text with no font record
  int32_t default_descent;
  int32_t default_width;
  z_stream* compressor;           // present when the compression method is 3; writes raw Flate data
  uint8_t* page_area;             // the page streams' compressed bytes, kept from page to page
  int64_t page_area_room;
  host::Status failure;           // the first failure of a writer (no memory), kept for the close
  // The number and literal transcoders as last probed: 1 when each gives the printable ASCII
  // characters back as they are (a number is then written whole, as its pieces would be).
  host::Transcoder* probed_transcoders[2];
  int8_t probed;                  // 0 not yet, 1 both keep them, -1 one does not
  // The texts of whole coordinates written, by their value: a page's cells repeat their
  // columns' x and their rows' y.
  KeptCoordinate coordinates[kept_coordinates];
  // The text of the last text's font size (tenths of a point) in points with its blank.
  KeptCoordinate kept_size;
};

struct DriverBlock {
  char eye_catcher[8];            // "pdfDCB  "
  ::FontRecord* default_font;     // the head of the font list
  ::ColourRecord* colours;        // newest record of the shared colour list
  ::ColourRecord* batch_colours;  // newest record of the colours loaded in batch mode
  DocumentBlock document;
};

// The easel's driver control block, or null before the open and after the close.
inline DriverBlock* driver_block(const host::Easel* easel) { return static_cast<DriverBlock*>(easel->driver_block); }
inline host::Easel* easel_of(void* handle) { return static_cast<host::EaselHandle*>(handle)->easel; }

}  // namespace pdf
