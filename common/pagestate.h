// Records the print context holds for the paged destinations: the object pointer list, the
// measure record, the image placement record, and the printer document's page state (one
// record, all zero when the context is built) shared by the page cycle, the placement, the
// agent, the table and the cells of the printer destination, with the page record that
// collects a page's objects. Lengths are device units, y growing downwards from the top of
// the page body.
#pragma once
#include <cstdint>

#include "common/genstr.h"
#include "host/gcb.h"
#include "host/objects.h"

namespace kel {

// A growable array of object pointers in a pool.
struct ObjectList {
  void** items;
  int32_t count;
  int32_t capacity;
  host::PoolObject* pool;
};

// A measure record (15 words): what a row's measure answers (attribute 1055) and what
// measure_table_section makes of a section. A section's flags and spare words are 0.
struct MeasureRecord {
  int32_t width;
  int32_t minimum_width;
  int32_t ascent;           // height above the first baseline
  int32_t descent;          // height below it
  int32_t top;              // the first line's height above its baseline
  int32_t baseline_offset;  // from the first baseline to the last
  uint32_t flags;           // measure_flag
  int32_t spare[8];
};

namespace measure_flag {
constexpr uint32_t top_edge = 0x4;
constexpr uint32_t bottom_edge = 0x8;
constexpr uint32_t keeps_space = 0x200000;
constexpr uint32_t hidden = 0x10000000;
}  // namespace measure_flag

// The image placement record an inline image escape (\x03 I : handle) names.
struct ImagePlacement {
  int32_t width;
  int32_t width_2;
  int32_t height;
  int32_t words_3_9[7];
  int32_t height_2;
  int32_t height_3;
  int32_t words_12_14[3];
  double number;  // the image module's image number
};


// The objects placed on one page, in placement order.
struct PageRecord {
  ObjectList objects;
  int32_t page_number;   // logical, printed in the page texts
  int32_t sheet_number;  // physical, changed by a physical page break
};

// Caption slot indexes, by position letter T, B, L, R, Y, E, D, N.
namespace caption_slot {
constexpr int32_t top = 0;
constexpr int32_t bottom = 1;
constexpr int32_t left = 2;
constexpr int32_t right = 3;
constexpr int32_t byline = 4;
constexpr int32_t extended_page = 5;
constexpr int32_t date = 6;
constexpr int32_t page_number = 7;
constexpr int32_t count = 8;
inline constexpr char letters[] = "TBLRYEDN";
}  // namespace caption_slot

struct CaptionSlot {
  host::Object* object;
  int32_t keep;  // the caption's repeat value for T, B, L, R; 0 for the others
  int32_t height;
  int32_t width;
};

// A node of the contents tree (from the print context's pool, zero-filled).
struct ContentsNode {
  GenString label;
  void* style_handle;
  int32_t child_count;
  ContentsNode* first_child;
  ContentsNode* last_child;  // where the next child goes, without walking its siblings
  ContentsNode* parent;
  ContentsNode* next;
  ContentsNode* previous;
  int32_t page_number;
  int32_t sheet_number;  // 0 until the node has landed
  int32_t x, y, width, height;
  GenString style_name;
};

// The body rows a printed table holds before it produces them early.
constexpr int32_t default_table_row_limit = 500;

struct PageState {
  // Numbering.
  int32_t next_page_number;
  int32_t next_sheet_number;
  int32_t rendered_pages;
  PageRecord* page;

  // Vertical layout.
  int32_t y;
  int32_t bottom_y;
  int32_t bottom_limit;
  int32_t line_height_above;
  int32_t line_height_below;
  MeasureRecord last_above;
  MeasureRecord last_below;
  int32_t block_start_y;
  int32_t first_top;
  int32_t same_baseline;
  int32_t available_width;

  // Table reserves and the agent's after-notes flag.
  int32_t top_reserve;
  int32_t bottom_reserve;
  int32_t extra_reserve;
  int32_t after_notes;

  // Placement.
  host::Object* pending;
  host::Object* previous;
  host::Object* last_bottom;
  int32_t pending_flags;
  int32_t placement_mode;  // 0 normal, 1 re-placing carried objects, 2 page texts, captions
  int32_t page_top;        // 1 opened, -1 started, 0 once something was placed
  int32_t placed;          // 0 nothing yet, 1 placed, -1, -2
  int32_t page_opening;
  int32_t first_row;
  int32_t count_placed;
  int32_t sectioned;
  int32_t row_controls;
  int32_t immediate_render;  // 0 off, 1 or -1 on (PRINTER.TABLE while it places panels)
  int32_t table_breaks;      // PRINTER.TABLE's row_end is running
  int32_t keep_together_off;
  int16_t no_carry;
  int32_t bottom_caption;
  int32_t in_page_started;
  int32_t in_implicit_new_page;
  int32_t table_opening_placed;

  // Pending spaces, in lines.
  double space_before;
  int32_t space_before_seen;
  double second_space;
  int32_t second_space_seen;
  int32_t byline_placed;

  // Sheet.
  int32_t sheet_marked;
  int32_t page_drawn;
  int32_t prologue_pending;
  int32_t render_pass;

  // Captions.
  CaptionSlot captions[caption_slot::count];
  host::Object* carried_title_of;

  // Page texts.
  int32_t number_width, number_ascent, number_descent;
  int32_t date_width, date_ascent, date_descent;
  int32_t number_gap, date_gap;

  // Page columns.
  int32_t requested_columns;
  int32_t columns;
  int32_t column;  // from 1; 0 when the page has no columns
  int32_t column_x;
  int32_t column_top;
  int32_t full_width;
  int32_t column_width;
  int32_t column_gap;

  // Across columns.
  int32_t across_width;
  int32_t across_gap;
  int32_t across_x;
  int32_t across_lowest;

  // Produced table.
  host::Object* produced_table;
  int32_t panelled_table;

  // Read only by PRINTER.TABLE.
  int32_t table_row_limit;
  int32_t row_break;
  int32_t row_break_seen;

  ObjectList carried;

  // A row taller than the page body, shown a page at a time (the placement and the printed
  // row and cells). In device units from the row's top unless said otherwise.
  struct TallRow {
    host::Object* row;     // the row, or none
    int32_t total;         // its whole height
    int32_t skip;          // the part shown on earlier pages
    int32_t height;        // the part this page shows
    int32_t last;          // this page shows the rest
    int32_t window_top;    // page coordinates of the part shown, while the page is drawn
    int32_t window_bottom;
    int32_t top;           // page coordinates of the row's own top, while the page is drawn
    int32_t next;          // where the next page starts: the lowest line end any cell with
                           // lines left drew on this page
    int32_t end;           // the lowest line end of the row's texts (a cell measures its lines
                           // no further than a page's height)
  } tall_row;

  // Contents and links.
  ContentsNode* contents_root;
  ContentsNode* pending_node;
  ContentsNode* last_node;
  ContentsNode* current_parent;
  GenString link_text;  // the anchor name is the print context's anchor base
  int32_t pdfmark;
  int32_t printed_contents;
  int32_t outlines_suppressed;

  // Document life: the page colours (device colour records) and the graph device the
  // document put into the graphics options.
  int32_t* page_background;
  int32_t* page_foreground;
  uint8_t graph_device_replaced;
  int32_t graph_device_word;  // kept next to the flag by renew
};

}  // namespace kel
