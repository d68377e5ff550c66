// The cells each panel of a table cut into panels shows, row by row, for the RTF table's
// write: a row's render takes its panel's cells from here instead of asking every cell of the
// row in every panel whether it stands outside.
#pragma once
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "gendoc/gentcell.h"
#include "gendoc/gentrow.h"
#include "host/objects.h"

namespace kel::rtf {

// Of one row: the indexes of its cells that panel j shows, ascending, from starts[j] to
// starts[j + 1] of cells; made at the row's first render of the write.
struct RowPanels {
  const void* items = nullptr;  // the row's cell list as it was made from
  int32_t count = 0;
  bool measured = false;  // some cell of the row has a height of its own
  std::vector<int32_t> starts;
  std::vector<int32_t> cells;

  template <typename Visit>
  void each(int32_t panel, Visit visit) const {
    for (int32_t k = starts[panel]; k < starts[panel + 1]; ++k) visit(cells[k]);
  }
};

// The rows' panel cells of one write of a table whose panels set_panel chose with no flags
// (a stub column in every panel, any other in its own): held while the write lasts, during
// which no row's cells and no column's panel change. The write sets panel as it goes.
class PanelIndex {
 public:
  // A cell outside the panel that its row leaves out (its render would write nothing): the
  // generic fields by which its columns are found; null for a cell sent its render in every
  // panel.
  using Skippable = const gendoc::CellFields* (*)(host::Object* cell);
  // Whether a cell of the row has a height of its own.
  using Measured = bool (*)(const gendoc::RowFields& g);

  PanelIndex(int32_t panels, Skippable skippable, Measured measured)
      : panels_(panels), skippable_(skippable), measured_(measured) {}

  // The row's panel cells, made as the row is first met (std::bad_alloc where there is no
  // room: the write answers it).
  const RowPanels& of(const host::Object* row, const gendoc::RowFields& g);

  int32_t panel = 0;

 private:
  int32_t panels_;
  Skippable skippable_;
  Measured measured_;
  std::unordered_map<const host::Object*, RowPanels> rows_;
};

}  // namespace kel::rtf
