// Title and footnote lists: the host's TITLE and FOOTNOTE lines (text blocks with runs of
// title records) turned into rows of justified cells, each cell one or more segments with
// their own font, colours, height and link, with the defaults of the graphics options block
// filled in (ggtitle, zungettf, addtfnode, zunfretf). Also the colour value every destination
// passes around and the colour lookup that fills it from an 8-character name (rgb_color,
// ggclrst, ggclrst2).
#pragma once
#include <cstdint>

#include "common/ggcolor.h"
#include "common/sizevalue.h"
#include "host/gcb.h"

namespace kel {

// The 16-byte colour value (style attributes FOREGROUND and BACKGROUND, title colours).
struct ColourValue {
  int32_t name_handle;  // host text reference of the colour's name; 0 when made from RGB
  uint8_t red, green, blue;
  char kind;            // 0: use the RGB text; 'c': readers take the name handle's raw text
  char text[7];         // "#" and six upper-case hexadecimal digits
  char spare;
};
static_assert(sizeof(ColourValue) == 16);

// ggclrst's result.
struct ColourLookup {
  char name[8];
  uint8_t red, green, blue;
};

namespace segment_state {
constexpr int32_t continuation = 1;  // same cell, a new run of text
constexpr int32_t first_cell = 2;    // first cell of a row
constexpr int32_t further_cell = 3;  // a further cell of the row; while building: explicitly justified
}  // namespace segment_state

constexpr int32_t segment_text_room = 1024;
constexpr int32_t segment_name_room = 256;

struct TitleSegment {
  int32_t state;
  int32_t line;          // title line number, 1-based
  int32_t row;           // row in the list, 1-based across all lines
  char justification;    // 'L', 'C' or 'R'
  int16_t bold;          // record E
  int16_t italic;        // record P
  int16_t u_value;       // record U
  char font[258];
  int32_t font_length;   // 0 = none; at most 256
  char link[256];
  int32_t link_length;   // 0 = none
  char text[segment_text_room];
  int32_t text_length;
  ColourValue colour;
  ColourValue background;
  int16_t colour_set;
  int16_t background_set;
  int16_t height_inherited;  // the height came from the line or the defaults
  int16_t height_set;
  SizeValue height;
  TitleSegment* next;
  TitleSegment* previous;    // left null; a consumer may fill it
};

struct TitleList {
  TitleSegment* first;
  int32_t most_cells;    // largest number of cells in one row
  int32_t rows;
  int32_t left_cells;
  int32_t centre_cells;
  int32_t right_cells;
};

// kind 'T', 'F' or 'N'. With *number 0: the count (T, F: the highest line number; N: the
// number of entries). With *number n: copies of line n's text and records (N: the n-th entry)
// from the anchor pool, which the caller frees; 1016 when memory runs out.
int32_t ggtitle(char kind, int32_t* number, int32_t* text_length, char** text, int32_t* record_length,
                uint8_t** records);
// which 0: TITLE, 1: FOOTNOTE. The list (null without lines) is made in the context's pool;
// context null: the task context. 0, or no_memory after the message (the list is then null).
int32_t zungettf(int32_t which, TitleList** list, host::TaskContext* context, char default_justification,
                 void* spare);
int32_t addtfnode(char kind, TitleSegment* segment, TitleSegment** left, TitleSegment** centre,
                  TitleSegment** right, int32_t* left_count, int32_t* centre_count, int32_t* right_count,
                  TitleList* list, TitleSegment* previous);
int32_t zunfretf(TitleList** list, host::TaskContext* context);

// name: 8 characters, blank-padded.
void rgb_color(const char* name, ColourValue* value);
// The colour notation code: 1 RGB, 2 HLS, 3 grey, 4 not recognised, 5 CMYK, 6 HSV, 0 display
// colour name, -1 other names.
int32_t ggclrst(const char* name, ColourLookup* result);
// ggcolor's kind for the name, after the sub-library's colour table may have replaced the
// name in place; 0 while an open device takes no colour names.
int32_t ggclrst2(char* name, ColourRequest* request);

}  // namespace kel
