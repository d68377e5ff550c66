// Column widths of the generic table: the column layout record, the widths of the four fit
// modes, side-by-side blocks, and the cutting of a wide table into panels whose stub columns
// repeat in each one. Widths are whole device units of the print context.
#pragma once
#include <cstdint>
#include <functional>

#include "common/prtctx.h"
#include "host/objects.h"
#include "host/records.h"

namespace kel::gendoc {

// One per column, zero-filled from the table's sub-pool by colspec.
struct ColumnLayout {
  int32_t number;           // 1-based
  int32_t specified_width;
  int32_t display_width;    // attribute 824 of colspec, else the specified width
  char justification;
  int32_t break_level;      // negative: a panel break after the column
  int32_t value_type;
  char* width_text;         // a size with its unit, no terminator; null: an integer width
  int32_t width_text_length;
  uint32_t flags;           // column_flag, plus the edge bits of the panel selection
  ColumnLayout* next;       // current chain (the columns of the current panel)
  ColumnLayout* previous;   // creation order
  int32_t x;                // left edge, from the table's left edge
  int32_t content_offset;
  int32_t content_width;
  int32_t total_width;
  int32_t natural_width;
  int32_t minimum_width;
  int32_t floor_width;      // largest minimum of the column's cells laid out as is
  int32_t panel;            // from 0; -1 for a stub column
  int32_t excluded;         // 1 when not in the current panel
  ColumnLayout* next_in_table;
  void* view_column;
  host::Object* format_object;
  int32_t extra_value;
  // The cell cursor's words: the row span of the cell that starts here and the rows it still
  // covers, counting the current one.
  int32_t row_span;
  int32_t remaining_span;
};

namespace column_flag {
constexpr uint32_t first = 0x1;
constexpr uint32_t last = 0x2;
}  // namespace column_flag

namespace table_flag {
constexpr uint32_t no_balance = 0x08;
constexpr uint32_t group_per_panel = 0x40;
constexpr uint32_t equal_panels = 0x80;  // border width becomes the spacing; one right edge
}  // namespace table_flag

// Resolved style slots a table's geometry reads (values already in device units).
namespace column_slot {
constexpr int32_t border_width = 24;
constexpr int32_t cell_spacing = 27;
constexpr int32_t cell_padding = 28;
constexpr int32_t output_width = 29;
constexpr int32_t font = 67;   // the font record: its digit width
constexpr int32_t rules = 68;  // resolved item: the rules bit set
}  // namespace column_slot

// The table's words the geometry reads and writes.
struct ColumnTable {
  int32_t column_count;
  ColumnLayout* first_column;
  int32_t stub_count;
  uint32_t table_flags;
  host::AttributeItem* slots;  // resolved style slots; null: all 0
  int32_t nested;
  int32_t assigned_width;      // attribute 824 set on the table, 0 none
  int32_t available_width;
  int32_t table_width;
  int32_t panel_count;
  ColumnLayout* all_columns;
  int32_t total_column_count;
  int32_t block_count;         // side-by-side blocks, at least 1
  int32_t force_panels;
  host::PoolObject* pool;  // the table's sub-pool: columns added by cells come from it
  ColumnLayout* cursor;    // last column specified; during rows where the next cell goes
};

// The print context's side of the computation, and the panel selection and edge
// classification of the section measuring that the geometry leans on.
struct ColumnPage {
  PrintContext* context;    // size texts are measured against it; may be null
  int32_t percentage_base;
  host::Object* left_caption;
  host::Object* right_caption;
  int32_t panelled;
  int32_t remeasure;
  // measure (1054) of a caption in a fit mode: its natural and minimum width.
  std::function<host::Status(host::Object* caption, int32_t mode, int32_t* natural,
                             int32_t* minimum)> measure_caption;
  // The border bits of a column's flags against the rules bit set (third argument 0).
  std::function<uint32_t(uint32_t flags, uint32_t rules)> get_rules;
  // Makes panel's columns the table's current chain; flag 1 selects every column.
  std::function<void(ColumnTable* table, int32_t panel, uint32_t flag)> select_panel;
};

int32_t get_col_width(ColumnPage* page, ColumnLayout* column, uint32_t* flags, int32_t base,
                      int32_t mode, double factor, int32_t* shrinkable, int32_t* shrunk);
int32_t layout_cols(ColumnPage* page, ColumnTable* table, int32_t mode, double factor,
                    int32_t* caption_slack, int32_t* shrinkable, int32_t* shrunk, int32_t base,
                    int32_t start, host::Status* status);
int32_t try_col_layouts(ColumnPage* page, ColumnTable* table, int32_t available, int32_t start,
                        int32_t* mode, double* factor, host::Status* status);
int32_t try_panels(ColumnPage* page, ColumnTable* table, int32_t width, int32_t level,
                   ColumnLayout* first);
host::Status create_panels(ColumnPage* page, ColumnTable* table, int32_t natural,
                           int32_t available);
// A zero-filled column appended to the full chain (numbered, linked, counted); null when the
// pool has no room.
ColumnLayout* add_column(ColumnTable& table);
// Where a cell goes (cell_start steps 2 to 6 and 10): first and last column numbers (0 when
// not given), the column span (-1 all columns) and the row span. Columns are added when the
// chain ends; the cursor moves past the cell.
struct CellPlace {
  ColumnLayout* first;
  ColumnLayout* skipped_from;  // null when no column was skipped
  int32_t skipped;
  int32_t column_span;
  int32_t row_span;
  uint32_t edge_bits;          // the spanned columns' flags
  ColumnLayout* after;         // the column after the span
};
host::Status place_cell(ColumnTable& table, int32_t first_number, int32_t last_number, int32_t span,
                  int32_t row_span, CellPlace* place);
// row_start step 4: the cursor to the first column, every remaining row span one less; the
// count of columns still covered by more than this row.
int32_t start_row_columns(ColumnTable& table);

// calculate_colwidths (1753): width is attribute 278, mode attribute 2046; null when absent.
host::Status calculate_colwidths(ColumnPage* page, ColumnTable* table, const int32_t* width,
                                 const int32_t* mode);

}  // namespace kel::gendoc
