// The generic table's column records: the column layout record and the table's column
// geometry. The table computes them; the paged formatting support reads them to chain the
// columns of a panel and to measure table sections.
#pragma once
#include <cstdint>

#include "common/styleslots.h"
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
  host::Object* cell_style;    // the style object of the last cell placed here, bound
  host::Object* spanning_cell; // with kept rows: the last cell that started here, bound
  const struct ColumnTable* table;  // the table that added the column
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
namespace column_slot = kel::slot;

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
  ColumnLayout* last_column;  // the end of all_columns as add_column left it; null: walk
  // Moved wherever the columns' panel numbers are written anew (a layout in panels, the
  // columns put back in one panel): what a row kept of its cells by panel stands while it does.
  uint32_t panels_numbered;
};

}  // namespace kel::gendoc
