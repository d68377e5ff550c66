// Records of the host's graphics kernel that the modules read and fill: the graphics options
// block, the graphics state with its device catalog context and device cache, the graph
// device catalog entry, and the graphics sub-library state. The comments give the byte
// offsets of the 32-bit records; fields "setting" belong to the graphics kernel.
#pragma once
#include <cstdint>

#include "host/gcb.h"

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
  uint8_t reserved_662[1694];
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
  uint8_t reserved[3512];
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

struct GraphicsSubLibrary {
  GraphicsControlBlock* control;
  DeviceRecord* device;
  ColourTable* colours;
  GraphicsOptions* options;
  TaskContext* owner;            // the scope whose resource holds the state
};

}  // namespace host
