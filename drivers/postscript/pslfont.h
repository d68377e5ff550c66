// The PostScript driver's font record: one per distinct font of an easel, on a list headed by
// the printer's default font. It keeps the client's request, the request as the printer's
// font key completed it, the metrics the AFM reader (readps.h) filled in device dots, and
// the width table by character code.
#pragma once
#include <cstdint>

#include "host/gcb.h"
#include "host/printing.h"

namespace psl {

// A font request as the printing-graphics interface passes it: seventeen words, of which the
// family name (word 2), a second text (15) and the typeface name (16) are NUL-terminated
// texts owned by the record that holds the request; -1 in a selection word means any.
struct FontRequest {
  int32_t flags;         // 0x10: the size is in device dots
  int32_t family;        // family index 1-10
  char* family_name;
  int32_t charset;
  int32_t size;          // tenths of a point
  int32_t style;
  int32_t weight;
  int32_t width;
  int32_t words_8_10[3];
  int32_t angle;         // baseline angle, 1/64 degree
  int32_t words_12_14[3];
  char* second_text;
  char* typeface;
};

// One row of the width and metrics tables: the advance width, then the character's box
// (y upward). Device dots in the width table, AFM units in the metrics table.
struct WidthEntry {
  double width;
  int32_t llx;
  int32_t lly;
  int32_t urx;
  int32_t ury;
};

inline constexpr char default_font_tag[8] = {'p', 's', 'l', 'F', 'o', 'n', 't', 'P'};
inline constexpr char metrics_tag[8] = {'p', 's', 'F', 't', 'M', 't', 'r', 'c'};
inline constexpr char data_tag[8] = {'p', 's', 'l', 'F', 'o', 'n', 't', 'D'};

struct FontRecord {
  char tag[8];                   // "pslFontP" in the default record
  FontRecord* previous;
  FontRecord* next;
  FontRequest request;           // the client's
  FontRequest key_request;       // completed by the printer's font key
  int32_t ascent;                // device dots
  int32_t descent;
  int32_t character_width;       // the font's widest character: its box width
  host::TaskContext* task_context;
  void* metrics_member;          // open while the record is read
  int32_t reference_count;       // -1 for the default record
  int32_t point_size;            // tenths of a point
  int32_t line_height;
  int32_t average_width;
  int32_t box_width;
  int32_t cap_height;
  host::CountedText<256> typeface;       // FontName
  host::CountedText<256> typeface_copy;  // FamilyName once read
  char metrics_tag[8];
  int32_t character_count;
  void* metrics_chain;           // the reader's work list while it reads
  WidthEntry* metrics_table;     // AFM units
  int32_t first_code;
  int32_t kerning_count;
  void* kerning_chain;
  char data_tag[8];
  WidthEntry* width_table;       // rows first_code to last_code
  int32_t last_code;
  int32_t scale_flag;
  double dots_per_point;
  int16_t encoding_length;
  char encoding_codes[256];
};

}  // namespace psl
