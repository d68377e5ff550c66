// The cells each panel of a table cut into panels shows, row by row (psorowpnl.h).
#include "printer/psorowpnl.h"

#include <new>


namespace kel::printer {

PanelCells::PanelCells(PrintContext* context, const gendoc::ColumnTable* columns,
                       const host::Object* table, Skippable skippable)
    : context_(context),
      outer_(context->panel_cells),
      table_columns_(columns),
      table_(table),
      panels_(columns->panel_count),
      skippable_(skippable) {
  context_->panel_cells = this;
  try {
    columns_.make(columns);
  } catch (const std::bad_alloc&) {
    columns_ = PanelColumns{};
  }
}

PanelCells::~PanelCells() { context_->panel_cells = outer_; }

const RowPanelCells* PanelCells::of(const host::Object* row, const gendoc::RowFields& g) {
  const int32_t panel = context_->current_panel;
  if (g.table != table_ || context_->panel_columns != table_columns_ || panel < 0 || panel >= panels_ ||
      (context_->panel_flags & (panel_flag::all_panels | panel_flag::no_stubs)))
    return nullptr;
  try {
    RowPanelCells& r = rows_[row];
    if (r.starts.empty() || r.items != g.cells.items || r.count != g.cells.count) make(r, g);
    return &r;
  } catch (const std::bad_alloc&) {
    rows_.erase(row);
    return nullptr;
  }
}

// A cell the row finishes outside the panel is shown where one of its columns (as many as
// its span, while the table has them) is of the panel or a stub; any other cell in every
// panel.
void PanelCells::make(RowPanelCells& r, const gendoc::RowFields& g) {
  r.items = nullptr;
  r.starts.clear();
  const auto n = static_cast<size_t>(g.cells.count > 0 ? g.cells.count : 0);
  r.cells.assign(n, RowPanelCells::Cell{nullptr, nullptr});
  std::vector<std::vector<int32_t>> by_panel(static_cast<size_t>(panels_));
  for (size_t i = 0; i < n; ++i) {
    auto* cell = static_cast<host::Object*>(g.cells.items[i]);
    if (!cell) continue;
    gendoc::CellFields* cf = skippable_(cell);
    r.cells[i] = {cell, cf};
    const auto at = static_cast<int32_t>(i);
    const auto add = [&](int32_t panel) {
      std::vector<int32_t>& list = by_panel[static_cast<size_t>(panel)];
      if (list.empty() || list.back() != at) list.push_back(at);
    };
    bool everywhere = cf == nullptr;
    if (cf) {
      const gendoc::ColumnLayout* column = cf->first_column;
      for (int32_t k = 0; column && k < cf->column_span && !everywhere;
           ++k, column = column->next_in_table) {
        if (column->panel < 0) everywhere = true;
        else if (column->panel < panels_) add(column->panel);
      }
    }
    if (everywhere)
      for (int32_t j = 0; j < panels_; ++j) add(j);
  }
  r.starts.assign(static_cast<size_t>(panels_) + 1, 0);
  size_t total = 0;
  for (size_t j = 0; j < by_panel.size(); ++j) {
    r.starts[j] = static_cast<int32_t>(total);
    total += by_panel[j].size();
  }
  r.starts[by_panel.size()] = static_cast<int32_t>(total);
  r.shown.clear();
  r.shown.reserve(total);
  for (const auto& list : by_panel) r.shown.insert(r.shown.end(), list.begin(), list.end());
  r.items = g.cells.items;
  r.count = g.cells.count;
}

}  // namespace kel::printer
