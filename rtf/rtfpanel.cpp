// The cells each panel of a table cut into panels shows, row by row (rtfpanel.h).
#include "rtf/rtfpanel.h"

#include <algorithm>
#include <utility>


namespace kel::rtf {

const RowPanels& PanelIndex::of(const host::Object* row, const gendoc::RowFields& g) {
  RowPanels& r = rows_[row];
  if (!r.starts.empty() && r.items == g.cells.items && r.count == g.cells.count) return r;
  r.items = g.cells.items;
  r.count = g.cells.count;
  r.measured = measured_(g);
  // Each cell with the panels it shows in (every one where it is not left out, or where one
  // of its columns is a stub), then put in order of panel, each panel's cells in row order.
  std::vector<std::pair<int32_t, int32_t>> shown;
  std::vector<int32_t> counts(static_cast<size_t>(panels_), 0);
  const auto add = [&](int32_t panel, int32_t i) {
    if (panel < 0 || panel >= panels_) return;
    // A cell's columns may meet a panel more than once.
    for (auto at = shown.rbegin(); at != shown.rend() && at->second == i; ++at)
      if (at->first == panel) return;
    shown.emplace_back(panel, i);
    ++counts[static_cast<size_t>(panel)];
  };
  for (int32_t i = 0; i < g.cells.count; ++i) {
    auto* cell = static_cast<host::Object*>(g.cells.items[i]);
    if (!cell) continue;
    const gendoc::CellFields* cf = skippable_(cell);
    bool everywhere = cf == nullptr;
    if (cf) {
      const gendoc::ColumnLayout* column = cf->first_column;
      for (int32_t k = 0; column && k < std::max(cf->column_span, 1) && !everywhere;
           ++k, column = column->next_in_table) {
        if (column->panel < 0) everywhere = true;
        else add(column->panel, i);
      }
    }
    if (!everywhere) continue;
    for (int32_t j = 0; j < panels_; ++j) add(j, i);
  }
  r.starts.assign(static_cast<size_t>(panels_) + 1, 0);
  for (int32_t j = 0; j < panels_; ++j)
    r.starts[static_cast<size_t>(j) + 1] = r.starts[static_cast<size_t>(j)] + counts[static_cast<size_t>(j)];
  r.cells.assign(shown.size(), 0);
  std::vector<int32_t> next(r.starts.begin(), r.starts.end() - 1);
  // shown is in row order, so each panel's cells stay in it.
  for (const auto& [panel, i] : shown) r.cells[static_cast<size_t>(next[static_cast<size_t>(panel)]++)] = i;
  return r;
}

}  // namespace kel::rtf
