// GENDOC.TROW's cells outside the current panel of a table cut into panels: a row clears and
// places such a cell itself instead of sending it its measure and position; and the row's
// set_rules to its cells, done in place for a cell of GENDOC.TCELL's own (and left out where
// nothing that set_rules reads or writes changed since the last one).
#include "gendoc/gentrowout.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <type_traits>

#include "common/attrs.h"
#include "common/styleslots.h"
#include "gendoc/gentcpart.h"
#include "gendoc/gentrow.h"
#include "host/services.h"

namespace kel::gendoc::row_outside {

using host::AttributeItem;
using host::Object;
using host::Status;

namespace {

// The row's room for what it finds of n cells, made as the first cell outside the panel is
// met, from the pool; null without room.
OutsidePanel::Found* found_room(OutsidePanel& kept, host::PoolObject* pool, size_t n) {
  if (kept.count < n) {
    free_outside(kept, pool);
    kept.found = static_cast<OutsidePanel::Found*>(pool->allocate(pool, n * sizeof *kept.found, 0));
    if (!kept.found) return nullptr;
    kept.count = n;
  }
  return kept.found;
}

}  // namespace

// What the cell's measure does outside its panel: the size cleared and reported as 0 (to its
// style too, unless the last width it reported was already 0).
Status measure_outside(CellFields& cf, int32_t set, bool repeat) {
  if (repeat) cf.repeat = 1;
  if (set >= 0) cf.row_set = set;
  cf.widened = 0;
  ++cf.measures;
  cf.size.width = cf.size.minimum_width = cf.size.height_above = cf.size.height_below = 0;
  const int32_t reported = cf.reported_width;
  cf.reported_width = 0;
  if (reported == 0) return host::status::ok;
  return tcell::give_style_width(cf.style, 0);
}

Status set_cells_rules(RowFields& f, Object* self, int32_t rules_value, int32_t column_pass,
                       Keeping keeping, uint32_t* common) {
  namespace ra = row_attr;
  static kept_measure::MeasuredClass own;
  OutsidePanel* panel = nullptr;
  OutsidePanel::Found* found = nullptr;
  bool found_sought = false;
  tcell::RulesSlotWords seen;
  for (int32_t i = 0; i < f.cells.count; ++i) {
    auto* cell = static_cast<Object*>(f.cells.items[i]);
    if (!cell) continue;
    CellFields* cf = kept_measure::measured_fields(cell, own);
    CellFields* outside = outside_panel(cf);
    if (outside && !found_sought) {
      host::PoolObject* pool = nullptr;
      panel = keeping(f, self, &pool);
      found = panel ? found_room(*panel, pool, static_cast<size_t>(f.cells.count)) : nullptr;
      found_sought = true;
      // The cells before this one stand in the panel.
      if (found)
        for (int32_t j = 0; j < i; ++j) found[j] = {f.cells.items[j], nullptr};
    }
    if (found) found[i] = {cell, outside};
    if (cf) {
      if (!tcell::rules_stand(*cf, f.row_set, rules_value, column_pass != 0, seen)) {
        Decorations d{};
        const Status status = tcell::apply_rules(*cf, f.row_set, rules_value, column_pass != 0, &d);
        if (host::failed(status)) return status;
        // What it wrote may be read from the slots again.
        seen.known = false;
        if (found) found[i] = {cell, outside_panel(cf)};
      }
      *common &= cf->size.rules;
      continue;
    }
    ItemList asked{int_item(ra::rules_value, rules_value), int_item(ra::row_set, f.row_set),
                   int_item(ra::column_pass, column_pass),
                   result_item(ra::size_record, host::type::address)};
    const Status status = send_attributes(cell, cell_selector::set_rules, asked);
    seen.known = false;
    if (host::failed(status)) return status;
    const auto* size = static_cast<const CellSize*>(item_object(asked[3]));
    *common &= size ? size->rules : 0;
    if (found) found[i] = {cell, outside_panel(cell)};
  }
  if (found) panel->found_fresh = true;
  return host::status::ok;
}

void free_outside(OutsidePanel& kept, host::PoolObject* pool) {
  if (kept.found)
    pool->release(pool, kept.found, static_cast<int64_t>(kept.count * sizeof *kept.found), 0);
  kept.found = nullptr;
  kept.count = 0;
  kept.found_fresh = false;
}

}  // namespace kel::gendoc::row_outside
