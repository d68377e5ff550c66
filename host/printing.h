// The records of the printing-graphics services (host vector 222): the device information
// record an easel answers, printer option items, font requests and descriptions, text
// extents, character metrics, font attribute queries, the device status record and the
// printer device block. Fields keep the order of the original records; sizes and offsets
// follow from the types. The device manager that serves the vector comes with its module.
#pragma once
#include <cstdint>

#include "host/status.h"

namespace host {

// Export id of the interface: vector 222 in the low 16 bits.
constexpr int32_t printing_interface_id = 0x200DE;
constexpr int printing_vector = 222;

// yuggpre's open flags.
namespace easel_open {
constexpr int32_t query_only = 0x1;  // no output fileref, nothing is printed
constexpr int32_t preview = 0x8;
}  // namespace easel_open

// Device classes of the device information record.
namespace device_class {
constexpr int32_t display_printing = 1;
constexpr int32_t postscript_pdf = 3;
constexpr int32_t pcl = 4;
}  // namespace device_class

// What yuginfo answers: the same record the host display answers.
struct DeviceInfo {
  int32_t reserved_0[3];
  double x_dots_per_mm;   // x resolution, dots per millimetre
  double y_dots_per_mm;
  int32_t reserved_28;
  int32_t open_flags;     // with bit 1 set
  int32_t reserved_36[2];
  int32_t text_columns;   // page width / character cell width, at least 1
  int32_t text_rows;      // page height / character cell height, at least 1
  int32_t colour_depth;   // bits
  int32_t colour_count;
  int32_t device_class;
  int32_t reserved_64;
  int32_t page_width;     // pixels
  int32_t page_height;    // pixels
  int32_t reserved_76[2];
  int32_t requested_height;
  int32_t requested_width;
  double x_dots_per_mm_copy;
  double y_dots_per_mm_copy;
};

// Printer option items (yugqpop, yugspop, yugdqpo).
namespace printer_option {
constexpr int16_t paper_name = 2;
constexpr int16_t left_margin = 8;  // 9 right, 10 top, 11 bottom: millimetres
constexpr int16_t right_margin = 9;
constexpr int16_t top_margin = 10;
constexpr int16_t bottom_margin = 11;
constexpr int16_t printer_name = 16;  // text, at most 256
constexpr int16_t output_fileref = 17;  // 8 characters, blank-padded
constexpr int16_t left_physical_margin = 19;  // 20 right, 21 top, 22 bottom
constexpr int16_t right_physical_margin = 20;
constexpr int16_t top_physical_margin = 21;
constexpr int16_t bottom_physical_margin = 22;
constexpr int32_t name_room = 256;
constexpr int32_t fileref_room = 8;
constexpr int32_t item_size = 24;  // what callers put in item_size
// Item statuses and the result of a query or set in which any item failed.
constexpr Status buffer_too_small = make_status(0x80004818);
constexpr Status value_too_long = make_status(0x80004819);
constexpr Status unknown_item = make_status(0x8000481A);
constexpr Status some_item_failed = 18460;
}  // namespace printer_option

struct PrinterOptionItem {
  int16_t code;
  int32_t item_size;  // callers set 24; not read
  int32_t status;     // written by the service: 0, or a negative status
  union {
    int32_t value;    // a 16- or 32-bit item; for a text, the room (query) or length (set)
    int32_t length;   // on return, the stored text's length
    double real;      // millimetres
  };
  void* buffer;       // text items
};

// The device font description yugdqft answers: the first fifteen words of a font request.
struct FontDescription {
  int32_t flags;
  int32_t family;     // family index (-1 any); in a description, the device family
  int32_t word_2;
  int32_t charset;
  int32_t size;       // tenths of a 1/72.27-inch point; in a description, an information word
  int32_t style;
  int32_t weight;
  int32_t width;
  int32_t words_8_14[7];
};

// What yugdgtf takes.
struct FontRequest {
  FontDescription font;
  int32_t word_15;           // 0
  const char* family_name;   // NUL-terminated, null for none
};

// What yugdtxs stores, in device pixels.
struct TextExtents {
  int32_t ascent;   // above the baseline
  int32_t descent;  // below it
  int32_t width;    // advance width
};

// What yugdqch fills for one character, in device pixels.
struct CharacterMetrics {
  int32_t word_0;
  int32_t cell_width;
  int32_t advance_width;
  int32_t reserved_3[5];
};

// One yugqfat query item.
struct FontAttributeItem {
  int16_t code;
  int16_t type;
  int32_t status;  // set to 0 when answered, 0x8000481A for an attribute the device does not know
  int32_t value;
  int32_t reserved_3[3];
};

namespace font_attribute {
constexpr int16_t line_metric = 11;  // a per-font line metric in device pixels
}

// One device colour request of yugdlcl: the handle is answered.
struct DeviceColourRequest {
  int32_t handle;
  uint16_t red;    // 16-bit components
  uint16_t green;
  uint16_t blue;
  uint8_t mode;    // 1 = batch allocation
  uint8_t status;
};

// What yugstat answers.
struct DeviceStatus {
  int32_t font_id;                 // the current font
  int32_t text_colour;             // default text colour id
  int32_t background_colour;       // default background colour id
  int32_t reserved_3[5];
};

// Visual-type bits and rotation bits of the printer device block's flags word.
namespace device_flags {
constexpr uint32_t direct_color = 0x400;
constexpr uint32_t pseudo_color = 0x800;
constexpr uint32_t gray_scale = 0x1000;
constexpr uint32_t true_color = 0x2000;
constexpr uint32_t static_color = 0x4000;
constexpr uint32_t static_gray = 0x8000;
constexpr uint32_t baseline_rotation = 0x4000000;
constexpr uint32_t glyph_rotation = 0x8000000;
}  // namespace device_flags

// The printer device block, named task pointer "YUGP.DEVICE" (yuggpdb answers it).
struct PrinterDeviceBlock {
  char eye_catcher[8];       // "KELPRINT"
  int32_t text_rows;
  int32_t text_columns;
  int32_t reserved_16[36];
  int32_t text_rows_again;
  int32_t text_columns_again;
  int32_t reserved_168;
  int32_t cell_width;        // pixels
  int32_t cell_height;
  double x_dots_per_mm;
  double y_dots_per_mm;
  int32_t colour_count;
  int32_t reserved_200[9];
  int32_t filled;            // 1: a block the device manager filled
  int32_t reserved_240[22];
  uint32_t flags;            // device_flags
  int32_t reserved_332[19];
};

}  // namespace host
