// Column widths of the generic table: the column layout record, the widths of the four fit
// modes, side-by-side blocks, and the cutting of a wide table into panels whose stub columns
// repeat in each one. Widths are whole device units of the print context.
#pragma once
#include <cstdint>
#include <functional>

#include "common/genpanel.h"
#include "common/prtctx.h"
#include "common/tablecols.h"
#include "host/objects.h"
#include "host/records.h"

namespace kel::gendoc {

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
  // While create_panels chooses each panel in turn: the columns each shows, by which a choice
  // marks only the columns of the panel before and its own (null: each walks every column).
  ::PanelColumns* panel_columns = nullptr;
};

// A column's specified width counts characters: each is the width of the digit "0" of the
// table's font (digit), as a column of that many digits would need.
int32_t get_col_width(ColumnPage* page, ColumnLayout* column, int32_t digit, uint32_t* flags,
                      int32_t base, int32_t mode, double factor, int32_t* shrinkable,
                      int32_t* shrunk);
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
// Its two halves: the column where the cell starts (first, skipped_from, skipped), and the
// spanning from there (the rest; the cursor moves past the cell).
host::Status find_cell_start(ColumnTable& table, int32_t first_number, CellPlace* place);
host::Status span_cell(ColumnTable& table, int32_t first_number, int32_t last_number,
                       int32_t span, int32_t row_span, CellPlace* place);
// row_start step 4: the cursor to the first column, every remaining row span one less; the
// count of columns still covered by more than this row.
int32_t start_row_columns(ColumnTable& table);

// calculate_colwidths (1753): width is attribute 278, mode attribute 2046; null when absent.
host::Status calculate_colwidths(ColumnPage* page, ColumnTable* table, const int32_t* width,
                                 const int32_t* mode);

}  // namespace kel::gendoc
