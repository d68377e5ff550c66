// The cells each panel of a table cut into panels shows, row by row, while the printer
// produces the table's panels (psotpnl.cpp): a row's render takes the current panel's cells
// from here instead of asking every cell of the row in every panel whether it stands outside.
#pragma once
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "common/genpanel.h"
#include "common/prtctx.h"
#include "gendoc/gentcell.h"
#include "gendoc/gentrow.h"
#include "host/objects.h"

namespace kel::printer {

// Of one row: its cells as the index was made, and the indexes of those panel j shows,
// ascending, from starts[j] to starts[j + 1] of shown.
struct RowPanelCells {
  const void* items = nullptr;  // the row's cell list as it was made from
  int32_t count = 0;
  // Each cell, with its generic fields where, with all its columns outside the panel, the
  // row finishes its pass for it (null where the cell is sent its render in every panel).
  struct Cell {
    host::Object* object;
    gendoc::CellFields* outside;
  };
  std::vector<Cell> cells;
  std::vector<int32_t> starts;
  std::vector<int32_t> shown;
  // The cells of no panel (a span that reaches no column of one): the second pass meets each
  // in every panel.
  std::vector<int32_t> loose;
  // What the row's last second pass in the production left, where it met every cell it had
  // to: every cell's pass finished, no column's marks written on the way, and every cell
  // outside that panel watched by the row's writes word (word, as it stood then). While
  // nothing but one set_panel has written the columns' marks since and the word stands, only
  // the cells of that panel and the loose ones can have been written since.
  struct Finished {
    bool valid = false;
    int32_t panel = 0;
    const uint32_t* word = nullptr;  // compared only, until a cell watched by it is found
    uint32_t writes = 0;
    uint32_t columns_written = 0;
    const void* last = nullptr;  // the row's last cell: a cell put in the row goes last
  } finished;

  const int32_t* begin(int32_t panel) const { return shown.data() + starts[static_cast<size_t>(panel)]; }
  const int32_t* end(int32_t panel) const { return shown.data() + starts[static_cast<size_t>(panel) + 1]; }
};

// The rows' panel cells of one production of a table's panels. A row's entry is made as the
// row is first rendered and made again where its cell list is not the one it was made from;
// the production drops entries where it replays a row's cell changes. No column's panel
// number changes while it lasts.
class PanelCells {
 public:
  // The generic fields of a cell the row finishes outside the panel, else null.
  using Skippable = gendoc::CellFields* (*)(host::Object* cell);

  PanelCells(PrintContext* context, const gendoc::ColumnTable* columns, const host::Object* table,
             Skippable skippable);
  ~PanelCells();
  PanelCells(const PanelCells&) = delete;
  PanelCells& operator=(const PanelCells&) = delete;

  // The row's cells by panel, where the row is one of this table's and the columns' marks
  // stand as set_panel chose one panel of them (with no flags that move a column in or out);
  // else null, and the row asks each cell.
  RowPanelCells* of(const host::Object* row, const gendoc::RowFields& g);
  // The current panel, where of gave an entry.
  int32_t panel() const { return context_->current_panel; }
  // Of a row's second pass in the current panel: the panel of its last second pass, where only
  // the cells of that panel (its shown list) and the loose ones can need their pass finished
  // outside the current panel, else -1 (every cell is met). Only a row that is not repeated.
  int32_t finished_in(const RowPanelCells& r, const gendoc::RowFields& g) const;
  // After a second pass that met every cell it had to: what the next second pass of the row
  // may take.
  void finish(RowPanelCells& r, const gendoc::RowFields& g) const;
  void drop(const host::Object* row) { rows_.erase(row); }
  void drop_all() { rows_.clear(); }
  // The columns each panel shows, for set_panel; null where they could not be kept.
  PanelColumns* columns() { return columns_.table ? &columns_ : nullptr; }

 private:
  void make(RowPanelCells& r, const gendoc::RowFields& g);

  PrintContext* context_;
  PanelCells* outer_;  // the production this one runs within, put back as this one ends
  const gendoc::ColumnTable* table_columns_;
  const host::Object* table_;
  int32_t panels_;
  Skippable skippable_;
  PanelColumns columns_;
  std::unordered_map<const host::Object*, RowPanelCells> rows_;
};

}  // namespace kel::printer
