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
    kept.visits = static_cast<uint32_t*>(pool->allocate(pool, n * sizeof *kept.visits, 0));
    if (!kept.visits) {
      pool->release(pool, kept.found, static_cast<int64_t>(n * sizeof *kept.found), 0);
      kept.found = nullptr;
      return nullptr;
    }
    // No entry yet: a later set_rules reads every one.
    std::memset(static_cast<void*>(kept.found), 0, n * sizeof *kept.found);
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

namespace {

uint64_t generations = 0;  // the last generation of standing words begun, by any row

// The standing words as they are now: where any differs from those kept, a new generation
// begins (no entry of the old one stands any more) with the items and words of now.
void check_standing(OutsidePanel::Standing& s, const PrintContext* context, int32_t rules_value,
                    int32_t column_pass, int32_t row_set) {
  const int32_t slack = reader_slack(context);
  const int32_t page_width = context ? context->page_width_drawing : 0;
  bool holds = s.generation != 0 && s.context == context && s.rules_value == rules_value &&
               s.column_pass == column_pass && s.row_set == row_set && s.slack == slack &&
               s.page_width == page_width;
  if (holds && s.own) {
    int32_t words[std::extent_v<decltype(s.words)>];
    tcell::rules_slot_words(s.own, s.table, words);
    holds = std::memcmp(words, s.words, sizeof words) == 0;
  }
  if (holds) return;
  s = OutsidePanel::Standing{.generation = ++generations,
                             .context = context,
                             .rules_value = rules_value,
                             .column_pass = column_pass,
                             .row_set = row_set,
                             .slack = slack,
                             .page_width = page_width};
}

// A cell outside the panel of one column whose record stands (found so, or just made): what
// it holds is kept in its entry under the standing words, where its slots are theirs (the
// first such cell gives them their slots).
void note_standing(OutsidePanel::Found& e, OutsidePanel::Standing& s, CellFields& cf) {
  e.generation = 0;
  if (!s.generation || cf.column_span > 1 || cf.print_context != s.context) return;
  const host::AttributeItem* own = tcell::slots_of(cf);
  const host::AttributeItem* table = cf.environment_slots ? cf.environment_slots : own;
  if (!s.own) {
    if (!own) return;
    s.own = own;
    s.table = table;
    tcell::rules_slot_words(own, table, s.words);
  }
  if (own != s.own || table != s.table) return;
  e.generation = s.generation;
  e.write_stamp = cf.write_stamp;
  e.record_made = cf.rules_record.made;
  e.edge_bits = cf.edge_bits;
  e.column_flags = cf.first_column->flags;
  e.row_set = cf.row_set;
  e.border_override = cf.border_override;
  e.wrap_width = cf.size.wrap_width;
  e.left_decoration = cf.left_decoration;
  e.column_span = cf.column_span;
  e.column = cf.first_column;
  e.slots = cf.slots;
  e.environment_slots = cf.environment_slots;
  e.nested_table = cf.nested_table;
  e.per_set = cf.per_set;
}

// The cell of the entry still stands outside the panel as it was noted, and (the standing
// words holding) every word its rules_stand reads is the same: of the cell, of its record (the
// same record while none was made since: a cell made anew in its place has made none) and of
// its one column. Where the cell's write stamp stands, only the words written without it are
// compared besides (its edges, which the printer's end of a pass writes, and its border, which
// its maker writes in place); else every one, and where they stand the entry takes the new
// stamp (the edges a row passes down at each page bump it, mostly to no change), and no longer
// counts as placed by the row's last measure.
inline bool still_standing(OutsidePanel::Found& e, const CellFields& cf, bool* moved) {
  if (cf.edge_bits != e.edge_bits || cf.border_override != e.border_override ||
      cf.rules_record.made != e.record_made || cf.first_column != e.column ||
      !e.column->excluded || e.column->flags != e.column_flags)
    return false;
  if (cf.write_stamp == e.write_stamp) return true;
  *moved = true;
  if (cf.row_set != e.row_set ||
      cf.size.wrap_width != e.wrap_width || cf.left_decoration != e.left_decoration ||
      cf.column_span != e.column_span || cf.slots != e.slots ||
      cf.environment_slots != e.environment_slots || cf.nested_table != e.nested_table ||
      cf.per_set != e.per_set)
    return false;
  e.write_stamp = cf.write_stamp;
  e.placed = false;
  return true;
}

}  // namespace

Status set_cells_rules(RowFields& f, Object* self, int32_t rules_value, int32_t column_pass,
                       Keeping keeping, uint32_t* common) {
  namespace ra = row_attr;
  static kept_measure::MeasuredClass own;
  const auto n = static_cast<size_t>(std::max(f.cells.count, 0));
  // What an earlier set_rules kept, where it has an entry for every cell.
  host::PoolObject* pool = nullptr;
  OutsidePanel* panel = keeping(f, self, &pool, false);
  OutsidePanel::Found* found = panel && panel->found && panel->count >= n ? panel->found : nullptr;
  bool found_sought = found != nullptr;
  uint64_t generation = 0;
  if (found) {
    check_standing(panel->standing, f.print_context, rules_value, column_pass, f.row_set);
    generation = panel->standing.generation;
  }
  // The cells outside the panel summed up, and the places of those the measure visits.
  OutsidePanel::Sum sum;
  size_t visit_count = 0;
  const auto visit = [&](size_t i, bool placing) {
    panel->visits[visit_count++] = static_cast<uint32_t>(i) | (placing ? OutsidePanel::placing_mark : 0);
  };
  tcell::RulesSlotWords seen;
  // What a set_rules wrote or a cell answered may be read from the slots and the context again.
  const auto written = [&] {
    seen.known = false;
    if (!found) return;
    check_standing(panel->standing, f.print_context, rules_value, column_pass, f.row_set);
    generation = panel->standing.generation;
  };
  // Only the row's measure takes the sum and the list.
  const bool listing = panel && panel->listing;
  uint32_t shared = *common;  // kept apart from what the cells are written through
  // Whether the cells outside the panel are those the last sum was taken of, as they were.
  bool moved = false;
  bool others = false;  // a cell outside the panel not found standing
  size_t standing = 0;
  for (size_t i = 0; i < n; ++i) {
    auto* cell = static_cast<Object*>(f.cells.items[i]);
    if (!cell) continue;
    if (found && found[i].cell == cell && found[i].generation == generation &&
        still_standing(found[i], *found[i].outside, &moved)) {
      shared &= found[i].outside->size.rules;
      ++standing;
      if (listing && !found[i].placed) visit(i, true);
      continue;
    }
    CellFields* cf = kept_measure::measured_fields(cell, own);
    CellFields* outside = outside_panel(cf);
    if (outside && !found_sought) {
      panel = keeping(f, self, &pool, true);
      found = panel ? found_room(*panel, pool, n) : nullptr;
      found_sought = true;
      // The cells before this one stand in the panel.
      if (found) {
        for (size_t j = 0; j < i; ++j) {
          found[j] = {.cell = f.cells.items[j], .outside = nullptr};
          if (listing && f.cells.items[j]) visit(j, false);
        }
        check_standing(panel->standing, f.print_context, rules_value, column_pass, f.row_set);
        generation = panel->standing.generation;
      }
    }
    if (found) found[i] = {.cell = cell, .outside = outside};
    if (cf) {
      if (!tcell::rules_stand(*cf, f.row_set, rules_value, column_pass != 0, seen)) {
        Decorations d{};
        const Status status = tcell::apply_rules(*cf, f.row_set, rules_value, column_pass != 0, &d);
        if (host::failed(status)) {
          *common = shared;
          return status;
        }
        written();
        if (found) found[i].outside = outside_panel(cf);
      }
      if (found && found[i].outside) note_standing(found[i], panel->standing, *cf);
      if (found && found[i].outside) others = true;
      if (listing && found && found[i].outside) {
        visit(i, true);
      } else if (listing && found) {
        visit(i, false);
      }
      shared &= cf->size.rules;
      continue;
    }
    ItemList asked{int_item(ra::rules_value, rules_value), int_item(ra::row_set, f.row_set),
                   int_item(ra::column_pass, column_pass),
                   result_item(ra::size_record, host::type::address)};
    const Status status = send_attributes(cell, cell_selector::set_rules, asked);
    written();
    if (host::failed(status)) {
      *common = shared;
      return status;
    }
    const auto* size = static_cast<const CellSize*>(item_object(asked[3]));
    shared &= size ? size->rules : 0;
    if (found) found[i] = {.cell = cell, .outside = outside_panel(cell)};
    if (found && found[i].outside) others = true;
    if (listing && found && found[i].outside) {
      visit(i, true);
    } else if (listing && found) {
      visit(i, false);
    }
  }
  *common = shared;
  if (found) {
    if (listing && panel->sum_kept && !moved && !others && standing == panel->summed) {
      sum = panel->sum;
    } else if (listing) {
      // Every cell outside the panel now, in any order: the sum's figures are largest and
      // smallest values.
      standing = 0;
      for (size_t i = 0; i < n; ++i)
        if (found[i].outside && found[i].cell == f.cells.items[i] && f.cells.items[i]) {
          sum.add(found[i].outside->size);
          ++standing;
        }
    }
    panel->sum_kept = listing;
    panel->summed = standing;
    panel->found_fresh = true;
    panel->listed = listing;
    panel->sum = sum;
    panel->visit_count = visit_count;
  }
  return host::status::ok;
}

void free_outside(OutsidePanel& kept, host::PoolObject* pool) {
  if (kept.found)
    pool->release(pool, kept.found, static_cast<int64_t>(kept.count * sizeof *kept.found), 0);
  if (kept.visits)
    pool->release(pool, kept.visits, static_cast<int64_t>(kept.count * sizeof *kept.visits), 0);
  kept.found = nullptr;
  kept.visits = nullptr;
  kept.count = 0;
  kept.visit_count = 0;
  kept.found_fresh = false;
  kept.sum_kept = false;
  kept.placement = {};
}

}  // namespace kel::gendoc::row_outside
