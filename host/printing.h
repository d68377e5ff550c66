// The records of the printing-graphics services (host vector 222): the device information
// record an easel answers, printer option items, font requests and descriptions, text
// extents, character metrics, font attribute queries, the device status record and the
// printer device block. Fields keep the order of the original records; sizes and offsets
// follow from the types. The device manager that serves the vector comes with its module.
#pragma once
#include <cstdint>

#include "host/gcb.h"
#include "host/status.h"

namespace host {

// Export id of the interface: vector 222 in the low 16 bits.
constexpr int32_t printing_interface_id = 0x200DE;
constexpr int printing_vector = 222;
// The host display's services, and the id under which a display exports them.
constexpr int display_vector = 325;
constexpr int32_t display_interface_id = 0x20145;
// The vector that the host's printer-selection module KELZPRNT is installed as.
constexpr int32_t printer_selection_interface_id = 0x1401C8;

// The device manager's own statuses.
namespace printing_status {
constexpr Status not_supported = 2059;  // preview impossible; no such operation here
constexpr Status printer_easel_transfer = make_status(0x8000080A);  // pixel block transfer
constexpr Status printer_without_key = make_status(0x80006003);
constexpr Status easel_buffer_too_small = make_status(0x8000600C);
}  // namespace printing_status

// yuggpre's open flags.
namespace easel_open {
constexpr int32_t query_only = 0x1;  // no output fileref, nothing is printed
constexpr int32_t preview = 0x8;
}  // namespace easel_open

// Statuses of aggregates and font attributes.
namespace aggregate_status {
constexpr Status bad_aggregate = make_status(0x80004819);  // missing, wrong kind, too many
}

// A colour as the host names it: 16-bit components (only the high bytes count when colours
// are compared or written as "CX" names).
struct RgbRecord {
  uint16_t red;
  uint16_t green;
  uint16_t blue;
};

// The host display's state that the anchor leads to (its word 30): the second word holds the
// display record, whose 16-bit colour comparison mask sits at byte 232.
struct DisplayRecord {
  uint8_t reserved_0[232];
  uint16_t colour_mask;
};
struct DisplayAnchor {
  void* reserved_0;
  DisplayRecord* record;
};

// One colour of the host display: valid when the display answered it.
struct DisplayColour {
  RgbRecord rgb;
  int32_t valid;
};

// The host's colour block (anchor word 45): the colour-name tables, built once per host by
// the device manager. The values table being present marks them built.
constexpr int colour_table_entries = 303;  // 302 named colours; the last entry stays empty
constexpr int colour_table_names = 302;
constexpr int display_colour_entries = 16;  // entries 1 to 15 used
using ColourName = char[8];                 // blank-padded
struct ColourBlock {
  ColourName* names;
  RgbRecord* values;
  DisplayColour* display;
  PoolObject* pool;
};

// The names of the host display's colours 1 to 15, in number order (anchor word 47): what
// yncfils looks a name up in.
struct HostColourTable {
  int32_t count;
  const ColourName* names;
};

// The resource text of the host's named colours: line n (1 to 302) holds the name in
// characters 1 to 8 and red, green and blue as decimal numbers in characters 14 to 18, 20
// to 24 and 26 to 30.
constexpr int32_t colour_names_text = 452;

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
constexpr int16_t orientation = 0;  // 0 Portrait, 1 Landscape, 2 ReversePortrait, 3 ReverseLandscape
constexpr int16_t explicit_size = 1;
constexpr int16_t paper_name = 2;
constexpr int16_t paper_width = 3;   // millimetres
constexpr int16_t paper_height = 4;
constexpr int16_t paper_source = 5;
constexpr int16_t paper_destination = 6;
constexpr int16_t paper_type = 7;
constexpr int16_t left_margin = 8;  // 9 right, 10 top, 11 bottom: millimetres
constexpr int16_t right_margin = 9;
constexpr int16_t top_margin = 10;
constexpr int16_t bottom_margin = 11;
constexpr int16_t duplex = 12;
constexpr int16_t copies = 13;
constexpr int16_t collate = 14;
constexpr int16_t colour = 15;
constexpr int16_t printer_name = 16;  // text, at most 256
constexpr int16_t output_fileref = 17;  // 8 characters, blank-padded
constexpr int16_t binding = 18;
constexpr int16_t left_physical_margin = 19;  // 20 right, 21 top, 22 bottom
constexpr int16_t right_physical_margin = 20;
constexpr int16_t top_physical_margin = 21;
constexpr int16_t bottom_physical_margin = 22;
constexpr int16_t font_specification = 23;
constexpr int16_t font_typeface = 24;
constexpr int16_t font_size = 25;  // tenths of a point
constexpr int16_t font_style = 26;
constexpr int16_t font_weight = 27;
constexpr int16_t character_set = 28;
constexpr int16_t font_scope = 29;  // a negative length marks the keyword form
constexpr int16_t font_record = 30;
constexpr int32_t name_room = 256;
constexpr int32_t attribute_room = 32;  // style, weight, character set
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

// The font attributes: the first fifteen words of a font request, and of the description
// that yugdqft answers.
struct FontAttributes {
  int32_t flags;             // 0x10: the size is in device units
  int32_t family;            // family index (-1 any); in a description, the device family
  const char* family_name;   // NUL-terminated, or null
  int32_t charset;
  int32_t size;              // tenths of a 1/72.27-inch point; in a description, an information word
  int32_t style;
  int32_t weight;
  int32_t width;
  int32_t words_8_10[3];
  int32_t baseline_angle;    // 1/64 degree
  int32_t words_12_14[3];
};

// What yugdqft answers: the font's attributes, then its ascent, descent and maximum width.
struct FontDescription {
  FontAttributes font;
  int32_t ascent;
  int32_t descent;
  int32_t max_width;
};

// Word 12 of a font request (words_12_14[0]) that asks for a font whose characters drawn
// from the fallback faces fit its line: words 13 and 14 give the line's ascent and descent in
// device units. Word 12 takes part in the matching, so such a request has a record of its
// own, its other characters the same as the font's.
constexpr int32_t fits_line_word = 0x4C696E65;

// What yugdgtf takes. The drivers read the last word as the typeface; the generic layout
// puts the family text of a style there.
struct FontRequest {
  FontAttributes font;
  const char* word_15;       // a second text, carried along; null for none
  const char* typeface;      // NUL-terminated, null for none
};

// What yugdtxs stores, in device pixels.
struct TextExtents {
  int32_t ascent;   // above the baseline
  int32_t descent;  // below it
  int32_t width;    // advance width
};

// What yugdqch fills for one character, in device pixels: the extent left of the origin, the
// right edge, the advance, and the extents above and below the baseline.
struct CharacterMetrics {
  int32_t left;
  int32_t cell_width;
  int32_t advance_width;
  int32_t ascent;
  int32_t descent;
  int32_t reserved_5[3];
};

// One yugqfat query item.
struct FontAttributeItem {
  int16_t code;
  int32_t result_type;  // 9 a number, 24 a text, 12 an angle
  int32_t status;  // set to 0 when answered, 0x8000481A for an attribute the device does not know
  int32_t value;   // or a text's length: the buffer's room on entry
  int32_t reserved;  // left alone
  void* buffer;    // a text answer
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
  int32_t font_id;                 // the current font's id, 0 for none
  int32_t text_colour;             // current foreground colour id
  int32_t background_colour;       // current background colour id
  int32_t words_3_4[2];
  int32_t origin_x;
  int32_t origin_y;
  int32_t drawing_mode;            // 3 at open
  int32_t line_width;              // 1
  int32_t dash_style;              // 0
  int32_t line_cap;                // 1
  int32_t line_join;               // 1
  int32_t words_12_17[6];          // 1, -1, 0, 0, -1, 0 at open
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

// Texts of the printer option block: a 16-bit length, then the characters.
template <int N>
struct CountedText {
  int16_t length;
  char text[N];
};
using PrinterName = CountedText<256>;  // a counted printer name

// What item 30 gives: a record whose sixth word is the address of the font text (typeface,
// size, weight and style in one text) and whose seventh is that text's length.
struct FontSpecificationRecord {
  int32_t words_0_4[5];
  const char* text;
  int32_t length;
};

// A task's printer options ("YUGP.OPTIONS"); every printer easel holds a copy.
struct PrinterOptionBlock {
  int32_t orientation;
  int32_t binding;
  int16_t duplex;
  int16_t explicit_size;
  double paper_width;   // millimetres
  double paper_height;
  double left_margin;
  double right_margin;
  double top_margin;
  double bottom_margin;
  int32_t copies;
  int16_t collate;
  int16_t colour;
  CountedText<256> paper_name;
  CountedText<256> paper_source;
  CountedText<256> paper_destination;
  CountedText<256> paper_type;
  CountedText<256> printer_name;
  char output_fileref[8];  // blank-padded, no length
  CountedText<256> font_specification;
  CountedText<256> font_typeface;
  CountedText<32> font_weight;
  CountedText<32> font_style;
  int32_t font_size;       // tenths of a point
  CountedText<32> character_set;
  CountedText<256> font_scope;  // a negative length: the keyword form
  const FontSpecificationRecord* font_record;
};

// An image record of the host's image services, as the image slots and the drivers' image
// entries read it.
struct ImageRecord {
  int16_t kind;          // 0 indexed RGB palette, 1 true colour, 2 grey or bitmap, 3 device colours
  int16_t row_stride;    // of 8-bit samples
  int16_t row_bytes;     // of a bitmap, or a grey row's length
  int32_t colour_count;
  const uint16_t* palette;  // 6-byte entries: red, green, blue
  int32_t pixel_count;
  const uint8_t* samples;
  uint8_t bits_per_sample;
  uint8_t bits_per_sample_2;  // kind 1
  void* driver_link;     // set by the driver's bime, cleared by its uime: zero, nothing to end
  const int32_t* colour_handles;  // kind 3
  void* easel_handle;    // the easel the image was begun on
  int32_t easel_kind;    // that easel's kind (easel_kind)
  int32_t destination_height;  // device units; 0: one unit per sample
  int32_t destination_width;
  int32_t size_word_3;   // the third word the size services set
};

// The conversion routine of a transcoder (wztxtri): (transcoder, source, length, target,
// in the room, out the bytes stored).
struct Transcoder;
using TranscodeRoutine = Status (*)(Transcoder* transcoder, const char* source, int32_t length,
                                    char* target, int32_t* target_length);
struct Transcoder {
  TranscodeRoutine convert;
};

// wztxtri's options: {unset, 256, 0}.
struct TranscoderOptions {
  int32_t unset;
  int32_t room;
  int32_t flags;
};

// Easel kinds.
namespace easel_kind {
constexpr int32_t display = 0;
constexpr int32_t display_printing = 1;
constexpr int32_t printer = 2;
}  // namespace easel_kind

// The device entries of an easel, in table order; each has the signature of the interface
// service of its name, except that gpre has yuggpre's.
namespace device_entry {
enum : int {
  geom, orgn, eras, flsh, fesl, info, stat, back, sclr, mode, styl, clip, font, qfat, dot,
  move, draw, line, rect, arc, pie, text, pblt, dagg, wagg, dbag, dmag, djag, bime, rebi,
  scmp, wime, rdim, gpre, dqch, dgtf, dgft, dlrg, dfrg, dmcl, dqcl, dlcl, dfrf, dfft, drcl,
  dqft, dtxs, dsim, qtbp, uime, sime, count
};
}  // namespace device_entry
namespace aggregate_entry {
enum : int { apnt, alin, abox, aarc, enda, fagg, gbox, count };
}

using EaselEntry = void (*)();

// What a driver's main receives (as main(2, &tables)).
struct DriverTables {
  EaselEntry* device_entries;      // device_entry::count
  EaselEntry* aggregate_entries;   // aggregate_entry::count
};

struct Easel;

// The word a caller holds for an easel: its third word leads to the easel. A printer easel
// begins with such a header pointing to itself.
struct EaselHandle {
  void* word_0;
  void* word_1;
  Easel* easel;
};

// One image begun on a printer easel; newest first.
struct ImageNode {
  ImageNode* previous;
  ImageNode* next;
  ImageRecord* image;
};

struct Easel {
  EaselHandle handle;
  char eye_catcher[8];       // "YUEASEL"
  void* module;              // the driver module (wiloadv); null for display easels
  ImageNode* images;
  PoolObject* pool;          // the task context's pool: the easel and its nodes
  void* driver_block;        // the driver's own
  char language[3];          // the driver's language: "PSL", "PDF", "PCL"
  intptr_t load_word;
  TaskContext* context;      // the task context that opened the easel
  char driver_name[8];       // blank-padded
  int32_t kind;              // easel_kind
  EaselEntry device_entries[device_entry::count];
  EaselEntry aggregate_entries[aggregate_entry::count];
  PrinterOptionBlock options;  // the printer options as they stood at the open
  DeviceInfo info;
  DeviceStatus status;
  void* fileref_options;     // from the printer's host options text (yxrpars)
  int16_t fileref_assigned;
  int16_t preview;
  int32_t x, y, width, height, flags;  // the open's arguments
  Transcoder* transcoders[4];
};

// The device manager's aggregate record: one for a display aggregate (over the host
// display's) or for a device aggregate, whose content the printer driver keeps.
struct AggregateRecord {
  char eye_catcher[8];       // "YUGAGGT" and a NUL
  int16_t display;           // 1 display aggregate, 0 device aggregate
  intptr_t host_word;        // the easel's load word, or the host task's word
  TaskContext* context;      // the owner: its pool holds the record
  PoolObject* pool;
  void* driver_aggregate;    // the driver's own, hung here by its dbag, dmag or djag entry
  EaselEntry entries[aggregate_entry::count];
  Easel* easel;              // a device aggregate's printer easel
  void* inner;               // the display's aggregate, or the record itself
};

constexpr char aggregate_eye_catcher[8] = {'Y', 'U', 'G', 'A', 'G', 'G', 'T', '\0'};

constexpr char easel_eye_catcher[8] = {'Y', 'U', 'E', 'A', 'S', 'E', 'L', '\0'};

}  // namespace host
