// The cells each panel of a table cut into panels shows, row by row (psorowpnl.h).
#include "printer/psorowpnl.h"

#include <algorithm>
#include <cstddef>
#include <new>

#include "gendoc/gentrowout.h"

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

RowPanelCells* PanelCells::of(const host::Object* row, const gendoc::RowFields& g) {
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
  r.loose.clear();
  r.finished = RowPanelCells::Finished{};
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
    bool shown = false;
    if (cf) {
      const gendoc::ColumnLayout* column = cf->first_column;
      for (int32_t k = 0; column && k < cf->column_span && !everywhere;
           ++k, column = column->next_in_table) {
        if (column->panel < 0) {
          everywhere = true;
        } else if (column->panel < panels_) {
          add(column->panel);
          shown = true;
        }
      }
    }
    if (everywhere)
      for (int32_t j = 0; j < panels_; ++j) add(j);
    else if (!shown)
      r.loose.push_back(at);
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

namespace {

bool listed(const int32_t* begin, const int32_t* end, int32_t i) { return std::binary_search(begin, end, i); }

// The word that a cell of the row shown in neither panel a nor b points its watch at (the
// first such cell of the first panel, of the first three, that has one); null where the cell
// found has none, or where none is found.
const uint32_t* word_outside(const RowPanelCells& r, const gendoc::RowFields& g, int32_t a, int32_t b,
                             int32_t panels) {
  for (int32_t j = 0; j < panels && j < 3; ++j) {
    if (j == a || j == b) continue;
    for (const int32_t* at = r.begin(j); at != r.end(j); ++at) {
      if ((a >= 0 && listed(r.begin(a), r.end(a), *at)) || (b >= 0 && listed(r.begin(b), r.end(b), *at)))
        continue;
      const RowPanelCells::Cell& kept = r.cells[static_cast<size_t>(*at)];
      if (!kept.outside || g.cells.items[*at] != kept.object) return nullptr;
      return kept.outside->watch ? &kept.outside->watch->writes : nullptr;
    }
  }
  return nullptr;
}

// What the generic row keeps of its cells outside the panel, whose writes word a cell watched
// by the row points at.
const gendoc::OutsidePanel& keeping_of(const uint32_t* word) {
  return *reinterpret_cast<const gendoc::OutsidePanel*>(
      reinterpret_cast<const char*>(word) - offsetof(gendoc::OutsidePanel, watch) -
      offsetof(gendoc::CellWatch, writes));
}

}  // namespace

int32_t PanelCells::finished_in(const RowPanelCells& r, const gendoc::RowFields& g) const {
  const RowPanelCells::Finished& f = r.finished;
  const PrintContext* c = context_;
  if (!f.valid || g.repeat || c->panel_set != c->columns_written ||
      (c->columns_written != f.columns_written && c->columns_written != f.columns_written + 1) ||
      g.cells.count <= 0 || g.cells.items[g.cells.count - 1] != f.last)
    return -1;
  // The word is read only through a cell it watches: the row's keeping is there while it is.
  const uint32_t* word = word_outside(r, g, f.panel, c->current_panel, panels_);
  if (!word || word != f.word || *word != f.writes) return -1;
  return f.panel;
}

void PanelCells::finish(RowPanelCells& r, const gendoc::RowFields& g) const {
  RowPanelCells::Finished& f = r.finished;
  f.valid = false;
  const PrintContext* c = context_;
  const int32_t now = c->current_panel;
  // No column's marks written since set_panel (the pass wrote no drop mark).
  if (g.repeat || c->panel_set != c->columns_written || g.cells.count <= 0) return;
  const uint32_t* word = word_outside(r, g, now, now, panels_);
  if (!word) return;
  // The row's last set_rules was made in this panel, after the columns were marked for it, of
  // this list of cells, and found every cell outside the panel its own to watch.
  const gendoc::OutsidePanel::Quiet& q = keeping_of(word).quiet;
  if (!(q.valid || q.pending) || q.panel != now || q.items != g.cells.items ||
      q.cell_count != g.cells.count || q.columns_written != c->columns_written)
    return;
  f = {.valid = true,
       .panel = now,
       .word = word,
       .writes = *word,
       .columns_written = c->columns_written,
       .last = g.cells.items[g.cells.count - 1]};
}

}  // namespace kel::printer
