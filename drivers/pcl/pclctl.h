// The PCL driver's control blocks: the printer control block that the device open hangs
// from the easel, the PCL device record inside it that every PCL writer receives, and the
// PCL colour record. The block begins as every driver control block does (eye-catcher, font
// head, colour head), so the shared device entries read it too.
#pragma once
#include <cstdint>

#include "drivers/common/written_place.h"
#include "drivers/common/yugpdev.h"
#include "drivers/common/yugpio.h"
#include "drivers/common/yugprsc.h"
#include "drivers/pcl/pclband.h"
#include "host/status.h"

namespace pcl {

struct PrinterBlock;
struct SoftFontState;

inline constexpr char printer_block_tag[8] = {'p', 'c', 'l', 'P', 'C', 'B', ' ', ' '};

// Compression codes of ADVANCED "Compression", and the PCL raster modes they send.
namespace compression {
constexpr int32_t run_length = 0;
constexpr int32_t packbits = 1;
constexpr int32_t delta_row = 2;
constexpr int32_t unencoded = 3;
}  // namespace compression

// The most planes a row has (8 bits a pixel).
constexpr int32_t max_planes = 8;

struct PclDevice {
  char journal_fileref[8];      // the page journal's temporary fileref, named by the host
  OutputControlBlock* output;
  PrinterBlock* printer;
  void* band_pool;              // the private pool of the band buffer, when one was made
  void* journal;                // the open page journal, null while none is open
  BandRaster* raster;
  int32_t raster_colour;        // the colour handle last selected for the raster
  int32_t compression;          // compression::
  int32_t colour_space;         // 0 RGB, 1 grey scale, -4 CMYK
  int32_t raster_foreground;    // FOREGRND's handle in colour mode, else 0
  double x_resolution;          // dots a mm
  double y_resolution;
  int32_t raster_width;         // pixels of the whole page
  int32_t raster_height;
  int32_t current_x;            // after origin subtraction
  int32_t current_y;
  int32_t level;                // 30, 40, 50, 51 (PCL 5e), 52 (PCL 5c), 60
  int32_t rectangle_fill;       // 1 software, 0 hardware
  int32_t resolution;           // dots an inch
  int32_t colour_depth;         // bits a pixel of the page bitmap
  int32_t unit_factor;          // PCL units a device dot, where the unit is a whole multiple
  int32_t unit;                 // PCL units an inch, as the job header sets them
  int32_t paper_size;           // the PCL paper size number
  int32_t orientation;          // 0 portrait, 1 landscape, 2 reverse portrait, 3 reverse landscape
  int32_t copies;
  int32_t printer_copies;       // 1: the job header asks the printer for the copies
  int32_t top_offset;           // dots added to every cursor position
  int32_t left_offset;
  int32_t raster_rotate;        // ADVANCED "Auto Raster Rotate" is "True"
  int32_t duplex_binding;       // 1 long edge, 2 short edge
  int16_t duplex;
  int16_t page_blank;           // from the end of the open until the first drawing call
  double gamma;                 // ADVANCED "Gamma Value"
  int16_t* clip_rectangles;     // x0, y0, x1, y1 each
  int32_t clip_count;
  int32_t default_ascent;       // the default font's, for text with no font given
  int32_t default_descent;
  int32_t default_width;
  int32_t colour_treatment;     // 640-646, 0 when absent
  host::Easel* easel;
  // The printer's raster state as the driver knows it: the seed row of every plane (the last
  // row it received on that plane) and the compression mode in force.
  uint8_t* printer_seeds;       // max_planes rows of the plane row length
  int32_t plane_row_bytes;
  int32_t printer_mode;         // -1 before the first raster block of the job
  // The last rectangle fill's commands, its corner (dots) and size (PCL units): a fill
  // written straight after it finds the cursor and the size where it left them (pcldraw.cpp).
  WrittenPlace last_fill;
  int32_t last_fill_x;
  int32_t last_fill_y;
  int32_t last_fill_width;
  int32_t last_fill_height;
};

struct PrinterBlock {
  char eye_catcher[8];          // "pclPCB  "
  FontRecord* default_font;     // the head of the font list
  ::ColourRecord* colours;      // the shared list's newest
  ::ColourRecord* batch_colours;
  PclDevice device;
  struct {
    ResourceList* colours;      // the resource list that holds the colour records
    host::TaskContext* context; // whose pool holds the block and its records
  } document;
  int32_t colour_treatment;
  SoftFontState* soft_fonts;    // the document's fallback faces and soft fonts, once text needs them
};

// The PCL colour record: the common start, the definition tag and the pen index, the value
// the colour draws into the page bitmap.
struct ColourRecord : ::ColourRecord {
  char definition_tag[8];  // "PCL_CDEF"
  uint8_t pen_index;       // the palette index in colour, else 0 white and 255 any other
  int32_t handle;
};

}  // namespace pcl
