// Records of the host's graphics kernel that the modules read and fill: the graphics options
// block, the graphics state with its device catalog context and device cache, the graph
// device catalog entry, and the graphics sub-library state. The comments give the byte
// offsets of the 32-bit records; fields "setting" belong to the graphics kernel.
#pragma once
#include <cstdint>

#include "host/gcb.h"
#include "host/records.h"

namespace host {

// Named task slots of the graphics kernel.
namespace graphics_slot {
constexpr char state[] = "__GCB_GRAPH";       // named pointer: the graphics state
constexpr char options[] = "__GCB_GOPTIONS";  // named location: resource holding the options block
constexpr char sublibrary[] = "__GCB_GSUBLIB";  // named location: resource holding the state
constexpr char colour_cache[] = "__CCH_GRAPH";  // named location: resource holding the colour cache
constexpr char run_mode[] = "__EXECUTIVE_RUNMODE";  // named location: the run-mode bits
}  // namespace graphics_slot

// The graphics options block (6080 bytes on the 32-bit host).
struct GraphicsOptions {
  int16_t setting_0;             // 0
  int16_t reserved_2;
  int16_t entry_count;           // 4: 8-byte entries of the array at 196
  uint8_t reserved_6[18];
  double setting_24;             // 24
  uint8_t reserved_32[40];
  double text_height;            // 72: not positive = not set
  double title_height;           // 80: negative = not set
  double setting_88;
  double setting_96;
  uint8_t reserved_104[8];
  double setting_112;
  uint8_t reserved_120[20];
  char* texts[4];                // 140-152: owned text blocks, lengths at 518-524
  uint8_t reserved_156[40];
  uint8_t* entries;              // 196: owned array of 8-byte entries
  char title_colour[8];          // 200
  char device[8];                // 208: the DEVICE option
  char settings_216[16];
  char title_font[8];            // 232
  char settings_240[32];
  char setting_272[8];
  uint8_t reserved_280;
  uint8_t settings_281[4];       // 281-284
  uint8_t reserved_285[3];
  char settings_288[4][8];       // 288, 296, 304, 312
  char setting_320[8];
  char setting_328[8];
  char text_colour[8];           // 336
  char text_font[8];             // 344
  char setting_352[8];
  char setting_360[8];
  char graph_device[8];          // 368
  char setting_376[8];
  char setting_384[8];
  char setting_392[8];
  char settings_400[24];
  char setting_424[8];
  uint8_t reserved_432[32];
  int16_t settings_464[13];      // 464-488
  int16_t setting_490;
  uint8_t reserved_492[12];
  int16_t setting_504;
  int16_t setting_506;
  int16_t default_height_unit;   // 508: index into " PCILDTA"
  uint8_t reserved_510[8];
  int16_t text_lengths[4];       // 518-524
  uint8_t reserved_526[6];
  int16_t setting_532;
  uint8_t reserved_534[4];
  int16_t setting_538;
  int16_t text_height_unit;      // 540: index; 0 = blank
  int16_t title_height_unit;     // 542: index
  uint8_t reserved_544[4];
  int16_t setting_548;
  int16_t setting_550;
  int16_t setting_552;
  uint8_t reserved_554[6];
  int16_t setting_560;
  int16_t setting_562;
  uint8_t reserved_564[88];
  uint8_t flags_652;
  uint8_t reserved_653;
  uint8_t flags_654;
  uint8_t flags_655;
  char setting_656[4];
  char setting_660;
  char setting_661;
  // 662-703: what a document's graph play sets for the graphics kernel (grseg).
  uint8_t play_flags;            // 662: graph_options_flags
  uint8_t reserved_663;
  int16_t file_mode;             // 664: 2 = the fileref in file_name names the output
  char file_name[8];             // 666: blank-padded fileref
  uint8_t reserved_674[2];
  int32_t fileref_given;         // 676: 1 when the caller named the fileref itself
  int32_t header_words[2];       // 680: the segment header's words 136 and 140
  double graph_width;            // 688: inches, from the segment header
  double graph_height;           // 696
  // 704-727: the size of a graph shown by a metafile applet, in pixels and in inches; no part
  // of the system fills them, so they stay 0 and the applet takes its default size.
  int32_t pixel_width;           // 704
  int32_t pixel_height;          // 708
  double inch_width;             // 712
  double inch_height;            // 720
  uint8_t reserved_728[1628];
  // 2356-2395: five length-prefixed owned blocks, the sixth at 3448.
  struct OwnedBlock {
    int16_t length;
    uint8_t reserved[2];
    uint8_t* data;
  };
  OwnedBlock blocks[5];
  uint8_t reserved_2396[1052];
  OwnedBlock block_3448;
  uint8_t reserved_3456[1042];
  int16_t setting_4498;
  uint8_t reserved_4500[8];
  int16_t setting_4508;
  uint8_t reserved_4510[1034];
  TaskContext* owner;            // 5544: owner context of the block
  int32_t error_level;           // 5548
  uint8_t reserved_5552[258];
  int16_t setting_5810;
  uint8_t reserved_5812[268];
};

// Flag bits of the options block.
namespace options_flags {
constexpr uint8_t simulate_off = 0x40;  // in flags_655: "SIMULATE" is not set as the default
constexpr uint8_t printer_document = 0x20;  // in flags_652: a printer document is active
constexpr uint8_t document_play = 0x08;  // in play_flags: the play serves a document (grseg)
}

// The 924-byte graph device catalog entry, read as a DEV member's first record.
struct LineItem {
  int32_t words[3];
  char text[256];
  uint8_t bytes[2];
  uint8_t reserved[2];
};

struct DeviceEntry {
  int32_t reserved_0;
  LineItem* lines;               // 4
  uint8_t* items8;               // 8: 8-byte items
  uint8_t* blocks[4];            // 12-24
  uint8_t reserved_28[100];
  int32_t item8_count;           // 128
  uint8_t reserved_132[12];
  int32_t line_count;            // 144
  int32_t device_type;           // 148
  uint8_t reserved_152[12];
  int32_t block_sizes[4];        // 164-176: 0 = none
  uint8_t reserved_180[326];
  char subtype[4];               // 506: image subtype ("PNG ", "JFIF")
  uint8_t reserved_510[44];
  char driver[8];                // 554: driver module name
  uint8_t reserved_562[103];
  uint8_t flags;                 // 665
  uint8_t reserved_666[20];
  char current;                  // 686: 'X' in a current entry
  uint8_t reserved_687[41];
  char version[8];               // 728: "version7" for long line records
  int32_t flag[9];               // 736-768: a further block follows for each non-zero flag
  int32_t item16_count;          // 772
  uint8_t* items16;              // 776
  uint8_t* flagged[9];           // 780-812
  uint8_t reserved_816[108];
};

namespace device_entry {
constexpr int16_t line_record_type = 28;
constexpr int32_t short_line_size = 56;  // int32 x 3, 40 characters, two bytes
constexpr int32_t long_line_head = 18;   // int32 x 3, two bytes, int32 text length
constexpr int32_t first_flagged_size = 146;
constexpr int32_t flagged_size = 74;
constexpr char version7[8] = {'v', 'e', 'r', 's', 'i', 'o', 'n', '7'};
}  // namespace device_entry

struct DeviceCacheNode {
  DeviceCacheNode* next;
  DeviceCacheNode* previous;
  char name[8];
  DeviceEntry entry;
  void* member;                  // open member, null when closed
  int16_t library_slot;
  int16_t use_count;
  double date;                   // member date from xlminfo
};

// Made by the graphics kernel from the task's heap pool; the graphics state points to it.
struct DeviceCatalogContext {
  static constexpr int kelhelp_slot = 10;
  void* libraries[11];           // GDEVICE libraries present in 0..n-1, KELHELP in slot 10
  DeviceCacheNode* head;
  int16_t library_count;         // n
  int16_t open_count;            // cache nodes with an open member
  int16_t keep_count;
};

// The graphics state under "__GCB_GRAPH".
struct GraphicsState {
  GraphicsOptions* options;      // cached options block, null until first asked for
  DeviceCatalogContext* devices;
};

// The graphics sub-library state under "__GCB_GSUBLIB" and the records it leads to.
struct GraphicsControlBlock {
  int32_t device_counter;        // positive while a device is open
  void* output_easel;            // the easel a play draws into instead of an image file
  uint8_t printing;              // nonzero while output_easel is a document's printer easel
  uint8_t reserved[3500];
};

struct DeviceRecord {
  uint32_t flags;
};

// A device whose record has neither bit takes no colour names while it is open.
namespace device_flags {
constexpr uint32_t colour_device = 0x01;
constexpr uint32_t colour_names = 0x10;
}  // namespace device_flags

struct ColourReplacement {
  char name[8];
  char replacement[8];
};

struct ColourTable {
  int32_t count;
  ColourReplacement* entries;
};

// ---- stored graphs: the records of a graph segment (a catalog member of type GRSEG), the
// element tree the graphics kernel reads it into, and the hot-spot collector. The member's
// record order is described with the graphics kernel (kernel/graphplay.h).

// The segment header, the member's first record (type 1). Byte offsets are exact: the
// record is stored as it stands.
struct GraphSegmentHeader {
  int16_t reserved_0;
  int16_t colour_count;          // 2: entries of the colour table
  uint8_t reserved_4[16];
  uint8_t flags;                 // 20: segment_flags
  uint8_t reserved_21[7];
  float width;                   // 28: inches
  float height;                  // 32: inches
  int32_t element_count;         // 36: element records that follow the colour table
  uint8_t reserved_40[56];
  char name[8];                  // 96: the entry name, blank-padded
  uint8_t reserved_104[16];
  char device[8];                // 120: the device the graph was made for, blank-padded
  uint8_t reserved_128[8];
  int32_t words[2];              // 136, 140: carried to the options block and the state
  uint8_t reserved_144[9];
  uint8_t flags_153;             // 153: segment_flags::state_flag
  uint8_t reserved_154[6];
  int32_t colour_table;          // 160: record number of the colour table
  int32_t first_element;         // 164: record number of the first element record
};

namespace segment_flags {
constexpr uint8_t has_border = 0x10;  // flags: the graph has a border
constexpr uint8_t state_flag = 0x40;  // flags_153: passed to the state as graph_state::header_flag
}

// Record types of a graph segment.
namespace segment_record {
constexpr int16_t header = 1;
constexpr int16_t start = 2;          // the record after the header when there are no system fonts
constexpr int16_t colour_table = 73;
constexpr int16_t element = 80;
constexpr int16_t system_fonts = 322;  // longer than 80 bytes, so an 80-byte read is cut
constexpr int16_t system_font = 323;
}  // namespace segment_record

// One colour of the colour table (32 bytes; the table is one record of count entries).
struct GraphColour {
  int32_t index;                 // the colour index the elements name, 0-255
  uint16_t red;                  // 16-bit components
  uint16_t green;
  uint16_t blue;
  uint16_t reserved_10;
  char name[8];
  uint8_t reserved_20[12];
};

// The system-font section (type 322): first_record is the record number of its first font.
struct SystemFontSection {
  int32_t reserved_0[5];
  int32_t first_record;          // 20
  int32_t count;
  uint8_t reserved_28[68];
};

// One system font (type 323).
struct SystemFontRecord {
  int32_t words[3];
  char name[256];                // 12
  int32_t value;                 // 268
  int16_t number;                // 272
  int16_t reserved_274;
  int32_t continuation;          // 276: nonzero when another font record follows
};

// A system font as the state keeps it (312 bytes on the 32-bit host, from the host pool).
struct SystemFont {
  SystemFont* next;
  int32_t words[3];
  int16_t number;
  char name[256];
  int32_t value;
};

// Element shapes.
namespace graph_shape {
constexpr int32_t line = 1;        // a polyline through the points
constexpr int32_t rectangle = 5;   // two corner points
constexpr int32_t polygon = 6;     // a closed polygon
constexpr int32_t text = 7;        // the text at the first point
constexpr int32_t linked_area = 8;  // a clickable area: its points and its link text
}  // namespace graph_shape

// Element kinds: bits 0x3F00 name the part of the graph, the low byte the piece of it.
namespace graph_kind {
constexpr int32_t part_mask = 0x3F00;
constexpr int32_t title = 0x100;
constexpr int32_t footnote = 0x200;
constexpr int32_t title_2 = 0x300;
constexpr int32_t area_group = 0x2100;
constexpr int32_t group_mask = 0xFF00;
constexpr int32_t border = 0x2101;         // 8449
constexpr int32_t outline = 0x2001;        // 8193: an outline rectangle of the graph
constexpr int32_t procedure_area = 19;     // low byte of an area_group element
constexpr int32_t frame = 1;               // low byte of an area_group element
}  // namespace graph_kind

// An element record (type 80), followed by point_count (x, y) pairs of doubles (percent of
// the graph's width and height, y upwards) and text_length bytes of text.
struct GraphElementRecord {
  int32_t kind;                  // graph_kind
  int32_t shape;                 // graph_shape
  int32_t colour;                // colour index, -1 the default
  int32_t fill;                  // 0 outline, 1 solid
  int32_t point_count;
  int32_t text_length;
  float text_height;             // percent of the graph's height
  char font[8];                  // blank-padded typeface name
  char link_shape[4];            // a linked area's shape code ("RECT", "POLY")
};

// An element of the tree.
struct GraphElement {
  GraphElement* next;
  int32_t kind;
  int32_t shape;
  uint32_t flags;                // element_flags
  int32_t colour;                // device colour, -1 the default
  int32_t fill;
  double text_height;            // percent of the graph's height
  char font[8];
  char link_shape[4];
  int32_t point_count;
  double* points;                // point_count pairs, percent
  int32_t text_length;
  char* text;
};

namespace element_flags {
constexpr uint32_t deleted = 0x4;
}
// gtrmark's flags.
namespace element_mark {
constexpr int32_t clear = 0;
constexpr int32_t deleted = 32;
}

// The tree a segment is read into (gtralc makes it, gtrfree frees it).
struct GraphTree {
  uint32_t flags;                // tree_flags
  int32_t count;
  GraphElement* first;
  GraphElement* last;
  double box[4];                 // x0, y0, x1, y1 of the live elements, percent (gtrrbox)
  PoolObject* pool;
};

namespace tree_flags {
constexpr uint32_t box = 0x20;          // the box is to be computed
constexpr uint32_t attributes = 0x40;   // the elements carry attribute texts
}

// The edits gedaply applies: (tree, kind, x, y) with two doubles.
namespace graph_edit {
constexpr int32_t move = 18;    // add (x, y) to every point
constexpr int32_t scale = 25;   // multiply every point (and text height) by (x, y)
}

// A play's block: the caller's, filled by ggplini.
struct GraphPlayBlock {
  int32_t stage;                 // 1 begun, 2 played, 3 ended
  int32_t drawn;                 // elements drawn
  int32_t hot_spots;             // linked areas reported
  int32_t reserved;
};

// The hot-spot collector a document hands its play (grseg's attribute 773): the graphics
// kernel calls callback once per linked area with a HotSpotData. The callback's code is
// Status (*)(HotSpotData*).
struct HotSpotCollector {
  int32_t reserved[2];           // 0
  RoutineRecord* callback;
  PoolObject* pool;
  void* head;                    // the collector's list
};

struct HotSpotData {
  double point_count;
  const double* points;          // pairs, pixels of the image, y downwards
  double text_length;
  const char* text;              // the area's link text
  char shape[4];
  HotSpotCollector* collector;
};
using HotSpotCallback = Status (*)(HotSpotData* data);

// The state's play flags.
namespace graph_state {
constexpr uint32_t catalog_output = 0x2;
constexpr uint32_t header_flag = 0x80;
constexpr int32_t catalog_kind = 4;  // output_kind of a play into a catalog entry
}  // namespace graph_state

struct GraphicsSubLibrary {
  GraphicsControlBlock* control;
  DeviceRecord* device;
  ColourTable* colours;
  GraphicsOptions* options;
  TaskContext* owner;            // the scope whose resource holds the state
  // What a document's play hands the graphics kernel, and what the play leaves.
  void* easel;                   // the printer easel the graph draws into; null: a file
  int32_t output_kind;           // graph_state::catalog_kind for a catalog entry
  uint32_t play_flags;           // graph_state
  void* document;
  GraphSegmentHeader header;     // read by read_grseg
  GraphTree* tree;
  SystemFont* system_fonts;
  int32_t header_words[2];
  void* hot_spot_words[3];       // the collector's callback, pool and list head
  HotSpotCollector* hot_spots;
  char output_name[1024];        // the file the play wrote, NUL-terminated; empty: none
  char default_extension[8];     // the device's extension, blank-padded
  // The room for the next graph a printed document plays, whole inches (width, height), kept
  // as floats and as doubles.
  float room_inches[2];
  double room_inches_double[2];
};

}  // namespace host
