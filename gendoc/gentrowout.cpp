// GENDOC.TROW's cells outside the current panel of a table cut into panels: a row clears and
// places such a cell itself instead of sending it its measure and position; and the row's
// set_rules to its cells, done in place for a cell of GENDOC.TCELL's own (and left out where
// nothing that set_rules reads or writes changed since the last one).
#include "gendoc/gentrowout.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <type_traits>
#include <vector>

#include "common/attrs.h"
#include "common/genpanel.h"
#include "common/styleslots.h"
#include "gendoc/gentcpart.h"
#include "gendoc/gentheld.h"
#include "gendoc/gentrow.h"
#include "host/services.h"

namespace kel::gendoc::row_outside {

using host::AttributeItem;
using host::Object;
using host::Status;

namespace {

// The by-panel keeping's room for its panels given back (its cells' room goes with found's).
void release_by_panel(OutsidePanel::ByPanel& b, host::PoolObject* pool) {
  if (b.start) pool->release(pool, b.start, static_cast<int64_t>(b.room * sizeof *b.start), 0);
  if (b.outside)
    pool->release(pool, b.outside, static_cast<int64_t>(3 * b.room * sizeof *b.outside), 0);
  b.start = nullptr;
  b.outside = nullptr;
  b.room = 0;
  b.built = b.sums = b.gathered = false;
}

// The row's room for what it finds of n cells, made as the first cell outside the panel is
// met, from the pool; null without room.
OutsidePanel::Found* found_room(OutsidePanel& kept, host::PoolObject* pool, size_t n) {
  if (kept.count < n) {
    free_outside(kept, pool);
    kept.found = static_cast<OutsidePanel::Found*>(pool->allocate(pool, n * sizeof *kept.found, 0));
    if (!kept.found) return nullptr;
    kept.visits = static_cast<uint32_t*>(pool->allocate(pool, n * sizeof *kept.visits, 0));
    kept.by_panel.cells =
        static_cast<uint32_t*>(pool->allocate(pool, n * sizeof *kept.by_panel.cells, 0));
    if (!kept.visits || !kept.by_panel.cells) {
      pool->release(pool, kept.found, static_cast<int64_t>(n * sizeof *kept.found), 0);
      if (kept.visits)
        pool->release(pool, kept.visits, static_cast<int64_t>(n * sizeof *kept.visits), 0);
      if (kept.by_panel.cells)
        pool->release(pool, kept.by_panel.cells,
                      static_cast<int64_t>(n * sizeof *kept.by_panel.cells), 0);
      kept.found = nullptr;
      kept.visits = nullptr;
      kept.by_panel.cells = nullptr;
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
  e.take_size(cf.size);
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

// Whether the checking mode of held rows is on (gentheld.h): a set_rules that did only its
// cells in the panel then compares every cell outside it with what it took.
bool checking() {
  static const bool on = std::getenv(held_rows::check_variable) != nullptr;
  return on;
}

bool same_sum(const OutsidePanel::Sum& a, const OutsidePanel::Sum& b) {
  if (a.any != b.any || a.depth != b.depth || a.first_baseline != b.first_baseline) return false;
  for (size_t k = 0; k < 3; ++k)
    if (a.aligned[k] != b.aligned[k] || a.smallest_first[k] != b.smallest_first[k] ||
        a.largest_last[k] != b.largest_last[k])
      return false;
  return true;
}

// The cells outside the panel that a set_rules left alone, each as a walk of every cell would
// have found it: standing as noted, placed and watched, and giving the sum and the rules taken.
void check_quiet(const OutsidePanel& kept, const RowFields& f, const OutsidePanel::Sum& sum,
                 uint32_t rules) {
  OutsidePanel::Sum again;
  uint32_t shared = ~0u;
  for (size_t i = 0; i < static_cast<size_t>(std::max(f.cells.count, 0)); ++i) {
    const OutsidePanel::Found& e = kept.found[i];
    if (!e.outside || e.cell != f.cells.items[i] || !f.cells.items[i]) continue;
    const CellFields& cf = *e.outside;
    const bool stands = cf.watch == &kept.watch && cf.write_stamp == e.write_stamp &&
                        cf.edge_bits == e.edge_bits && cf.border_override == e.border_override &&
                        cf.rules_record.made == e.record_made && cf.first_column == e.column &&
                        e.column->excluded && e.column->flags == e.column_flags && e.placed;
    if (!stands) {
      std::fprintf(stderr, "kel: a row's cell outside the panel (%p, cell %zu) changed unseen\n",
                   static_cast<const void*>(&f), i);
      std::abort();
    }
    again.add(cf.size);
    shared &= cf.size.rules;
  }
  if (!same_sum(again, sum) || shared != rules) {
    std::fprintf(stderr, "kel: a row's cells outside the panel (%p) sum up otherwise\n",
                 static_cast<const void*>(&f));
    std::abort();
  }
}

// Every entry of this generation holds what its cell gives the row: the rules, vertical
// justification and baselines it was taken with are the cell's own.
void check_taken(const OutsidePanel& kept, const RowFields& f, uint64_t generation) {
  for (size_t i = 0; i < static_cast<size_t>(std::max(f.cells.count, 0)); ++i) {
    const OutsidePanel::Found& e = kept.found[i];
    if (!e.outside || e.cell != f.cells.items[i] || !f.cells.items[i] || !generation ||
        e.generation != generation)
      continue;
    const CellSize& s = e.outside->size;
    if (s.rules != e.rules || s.vertical_just != e.vertical_just ||
        s.first_baseline != e.first_baseline || s.last_baseline != e.last_baseline) {
      std::fprintf(stderr, "kel: a row's cell outside the panel (%p, cell %zu) gives otherwise\n",
                   static_cast<const void*>(&f), i);
      std::abort();
    }
  }
}


// A cell of the row the by-panel keeping takes: of GENDOC.TCELL's own, of one column of the
// table, that can stand outside a panel (outside_panel); its column, else null.
const ColumnLayout* kept_column(const CellFields* cf, const void* table) {
  if (!cf || !cf->first_column || !cf->print_context || cf->nested_table || cf->per_set ||
      cf->column_span > 1 || cf->first_column->table != table)
    return nullptr;
  return cf->first_column;
}

// The row's cells of one column by their columns' panel numbers (the stubs' first), made anew
// from the cells as they stand (every entry of a cell outside the panel of this generation);
// false where one cannot be told (no room, an entry of another generation, a column of another
// table).
bool keep_by_panel(OutsidePanel& kept, host::PoolObject* pool, const RowFields& f, size_t n,
                   const PrintContext& context, uint64_t generation) {
  static kept_measure::MeasuredClass own;
  OutsidePanel::ByPanel& b = kept.by_panel;
  b.built = b.sums = b.gathered = false;
  const void* table = context.panel_table;
  // Each cell's slot (0 the stubs, panel + 1), or -1 where not kept.
  const auto slot_of = [&](size_t i) -> int32_t {
    const OutsidePanel::Found& e = kept.found[i];
    const ColumnLayout* c = nullptr;
    if (e.cell == f.cells.items[i] && e.outside) {
      if (e.generation != generation) return -2;
      c = kept_column(e.outside, table);
      if (!c || c != e.column) return -2;
    } else {
      auto* cell = static_cast<host::Object*>(f.cells.items[i]);
      c = kept_column(kept_measure::measured_fields(cell, own), table);
      if (!c) return -1;
    }
    return c->panel < 0 ? 0 : c->panel + 1;
  };
  int32_t panels = 0;
  for (size_t i = 0; i < n; ++i) {
    if (!f.cells.items[i]) continue;
    const int32_t s = slot_of(i);
    if (s == -2) return false;
    panels = std::max(panels, s);
  }
  const auto room = static_cast<size_t>(panels) + 2;
  if (b.room < room) {
    release_by_panel(b, pool);
    b.start = static_cast<uint32_t*>(pool->allocate(pool, room * sizeof *b.start, 0));
    b.outside = static_cast<OutsidePanel::ByPanel::Outside*>(
        pool->allocate(pool, 3 * room * sizeof *b.outside, 0));
    if (!b.start || !b.outside) {
      release_by_panel(b, pool);
      return false;
    }
    b.room = room;
  }
  std::fill(b.start, b.start + room, 0u);
  for (size_t i = 0; i < n; ++i)
    if (f.cells.items[i])
      if (const int32_t s = slot_of(i); s >= 0) ++b.start[s + 1];
  for (size_t s = 1; s < room; ++s) b.start[s] += b.start[s - 1];
  // start[s] now where slot s starts; fill moves each to its end, then back.
  for (size_t i = 0; i < n; ++i)
    if (f.cells.items[i])
      if (const int32_t s = slot_of(i); s >= 0) b.cells[b.start[s]++] = static_cast<uint32_t>(i);
  for (size_t s = room - 1; s > 0; --s) b.start[s] = b.start[s - 1];
  b.start[0] = 0;
  for (size_t p = 0; p < room; ++p) b.outside[p] = {};
  b.table = table;
  b.numbered = context.panel_numbered;
  b.items = f.cells.items;
  b.cell_count = f.cells.count;
  b.panels = panels;  // slots 1 to panels: panel numbers 0 to panels - 1
  b.built = true;
  return true;
}

using PanelOutside = OutsidePanel::ByPanel::Outside;

void join(PanelOutside& to, const PanelOutside& o) {
  to.sum.add(o.sum);
  to.rules &= o.rules;
  to.count += o.count;
}

// The panels' outside sums gathered into their tree, where every panel but now has its sum
// (now's as it stands is gathered too: only the others' are taken for it).
bool gather_panels(OutsidePanel::ByPanel& b, int32_t now) {
  const auto panels = static_cast<size_t>(b.panels);
  PanelOutside* tree = b.tree();
  for (size_t p = 0; p < panels; ++p) {
    if (static_cast<int32_t>(p) != now && !b.outside[p].valid) return false;
    tree[panels + p] = b.outside[p];
  }
  for (size_t i = panels; i-- > 1;) {
    tree[i] = tree[2 * i];
    join(tree[i], tree[2 * i + 1]);
  }
  b.gathered = true;
  return true;
}

// A panel's sum taken anew, in the tree gathered: its leaf and the nodes above it.
void regather_panel(OutsidePanel::ByPanel& b, int32_t p) {
  const auto panels = static_cast<size_t>(b.panels);
  PanelOutside* tree = b.tree();
  size_t i = panels + static_cast<size_t>(p);
  tree[i] = b.outside[p];
  for (i /= 2; i >= 1; i /= 2) {
    tree[i] = tree[2 * i];
    join(tree[i], tree[2 * i + 1]);
  }
}

// The gathered sums of the panels from first up to (not with) last, joined into to.
void gathered_range(const OutsidePanel::ByPanel& b, int32_t first, int32_t last,
                    PanelOutside& to) {
  const auto panels = static_cast<size_t>(b.panels);
  const PanelOutside* tree = b.tree();
  for (size_t l = panels + static_cast<size_t>(first), r = panels + static_cast<size_t>(last);
       l < r; l /= 2, r /= 2) {
    if (l & 1) join(to, tree[l++]);
    if (r & 1) join(to, tree[--r]);
  }
}

// What the cells of a panel give the row outside it, from their entries: false unless every
// one stands outside with an entry of this generation.
bool sum_panel(OutsidePanel& kept, const RowFields& f, int32_t p, uint64_t generation) {
  OutsidePanel::ByPanel& b = kept.by_panel;
  OutsidePanel::ByPanel::Outside o;
  for (uint32_t k = b.start[p + 1]; k < b.start[p + 2]; ++k) {
    const uint32_t i = b.cells[k];
    const OutsidePanel::Found& e = kept.found[i];
    if (e.cell != f.cells.items[i] || !e.outside || e.generation != generation) return false;
    o.sum.add(e);
    o.rules &= e.rules;
    ++o.count;
  }
  o.valid = true;
  const OutsidePanel::ByPanel::Outside& was = b.outside[p];
  const bool moved = !same_sum(o.sum, was.sum) || o.rules != was.rules || o.count != was.count;
  b.outside[p] = o;
  if (moved && b.gathered) regather_panel(b, p);
  return true;
}

// After a turn, every cell outside the panel as a walk of every cell would have found it: each
// one of the row's own that stands outside has its entry, and their sum, shared rules and count
// are those taken.
void check_turn(const OutsidePanel& kept, const RowFields& f, const OutsidePanel::Sum& sum,
                uint32_t rules, size_t count) {
  OutsidePanel::Sum again;
  uint32_t shared = ~0u;
  size_t standing = 0;
  for (size_t i = 0; i < static_cast<size_t>(std::max(f.cells.count, 0)); ++i) {
    auto* cell = static_cast<Object*>(f.cells.items[i]);
    if (!cell) continue;
    const OutsidePanel::Found& e = kept.found[i];
    const bool entered = e.cell == cell && e.outside;
    if (entered != (outside_panel(cell) != nullptr)) {
      std::fprintf(stderr, "kel: a row's cell (%p, cell %zu) turned unseen\n",
                   static_cast<const void*>(&f), i);
      std::abort();
    }
    if (!entered) continue;
    again.add(e.outside->size);
    shared &= e.outside->size.rules;
    ++standing;
  }
  if (!same_sum(again, sum) || shared != rules || standing != count) {
    std::fprintf(stderr, "kel: a row's cells outside the panel (%p) turned otherwise\n",
                 static_cast<const void*>(&f));
    std::abort();
  }
}

}  // namespace

Status set_cells_rules(RowFields& f, Object* self, int32_t rules_value, int32_t column_pass,
                       Keeping keeping, uint32_t* common) {
  namespace ra = row_attr;
  static kept_measure::MeasuredClass own;
  const auto n = static_cast<size_t>(std::max(f.cells.count, 0));
  const PrintContext* context = f.print_context;
  // What an earlier set_rules kept, where it has an entry for every cell.
  host::PoolObject* pool = nullptr;
  OutsidePanel* panel = keeping(f, self, &pool, false);
  OutsidePanel::Found* found = panel && panel->found && panel->count >= n ? panel->found : nullptr;
  bool found_sought = found != nullptr;
  uint64_t generation = 0;
  if (found) {
    check_standing(panel->standing, context, rules_value, column_pass, f.row_set);
    generation = panel->standing.generation;
  }
  // The cells outside the panel summed up, and the places of those the measure visits.
  OutsidePanel::Sum sum;
  size_t visit_count = 0;
  bool placing_any = false;
  const auto visit = [&](size_t i, bool placing) {
    placing_any = placing_any || placing;
    panel->visits[visit_count++] = static_cast<uint32_t>(i) | (placing ? OutsidePanel::placing_mark : 0);
  };
  tcell::RulesSlotWords seen;
  // What a set_rules wrote or a cell answered may be read from the slots and the context again.
  const auto written = [&] {
    seen.known = false;
    if (!found) return;
    check_standing(panel->standing, context, rules_value, column_pass, f.row_set);
    generation = panel->standing.generation;
  };
  // Only the row's measure takes the sum and the list.
  const bool listing = panel && panel->listing;
  uint32_t shared = *common;  // kept apart from what the cells are written through
  uint32_t outside_rules = ~0u;
  // Whether the cells outside the panel are those the last sum was taken of, as they were.
  bool moved = false;
  bool others = false;  // a cell outside the panel not found standing
  bool foreign = false;  // a cell outside the panel watched by another row
  size_t standing = 0;
  const uint32_t writes_before = panel ? panel->watch.writes : 0;
  // A cell outside the panel is watched by this row; one in it by none. The word watched lies
  // in the row's own pool, which goes with the pool the row was made in: a cell made anywhere
  // else (its creation named another owner, or a pool by 118) may outlive it with no delete
  // of the row to end the watch, and is never watched (the row asks it at every set_rules).
  const auto watch = [&](CellFields& cf, bool outside) {
    CellWatch* mine = &panel->watch;
    if (!outside) {
      if (cf.watch == mine) cf.watch = nullptr;
    } else if (!cf.owner || cf.owner != f.owner) {
      foreign = true;
    } else if (!cf.watch) {
      cf.watch = mine;
    } else if (cf.watch != mine) {
      foreign = true;
    }
  };
  // The set_rules of the cell at i, not found standing outside the panel.
  const auto step = [&](size_t i) __attribute__((always_inline)) -> Status {
    auto* cell = static_cast<Object*>(f.cells.items[i]);
    if (!cell) return host::status::ok;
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
        check_standing(panel->standing, context, rules_value, column_pass, f.row_set);
        generation = panel->standing.generation;
      }
    }
    if (found) found[i] = {.cell = cell, .outside = outside};
    if (cf) {
      if (found && !outside) watch(*cf, false);
      if (!tcell::rules_stand(*cf, f.row_set, rules_value, column_pass != 0, seen)) {
        Decorations d{};
        const Status status = tcell::apply_rules(*cf, f.row_set, rules_value, column_pass != 0, &d);
        if (host::failed(status)) return status;
        written();
        if (found) found[i].outside = outside_panel(cf);
      }
      if (found && found[i].outside) {
        note_standing(found[i], panel->standing, *cf);
        others = true;
        outside_rules &= cf->size.rules;
        watch(*cf, true);
      } else if (found) {
        watch(*cf, false);
      }
      if (listing && found) visit(i, found[i].outside != nullptr);
      shared &= cf->size.rules;
      return host::status::ok;
    }
    ItemList asked{int_item(ra::rules_value, rules_value), int_item(ra::row_set, f.row_set),
                   int_item(ra::column_pass, column_pass),
                   result_item(ra::size_record, host::type::address)};
    const Status status = send_attributes(cell, cell_selector::set_rules, asked);
    written();
    if (host::failed(status)) return status;
    const auto* size = static_cast<const CellSize*>(item_object(asked[3]));
    shared &= size ? size->rules : 0;
    if (found) found[i] = {.cell = cell, .outside = outside_panel(cell)};
    if (found && found[i].outside) {
      others = true;
      outside_rules &= found[i].outside->size.rules;
      watch(*found[i].outside, true);
    }
    if (listing && found) visit(i, found[i].outside != nullptr);
    return host::status::ok;
  };
  Status status = host::status::ok;
  const OutsidePanel::Quiet* quiet = panel ? &panel->quiet : nullptr;
  const bool shortcut = listing && found && context && quiet->valid && panel->sum_kept &&
                        quiet->writes == panel->watch.writes &&
                        quiet->columns_written == context->columns_written &&
                        quiet->generation == generation && quiet->items == f.cells.items &&
                        quiet->cell_count == f.cells.count;
  size_t from = 0;  // where the walk of every cell starts
  if (shortcut) {
    // Only the cells in the panel, in order; those outside it stand as they were.
    from = n;
    standing = panel->summed;
    const size_t inside = quiet->inside;
    const uint32_t kept_rules = quiet->outside_rules;
    for (size_t k = 0; k < inside && !host::failed(status); ++k) {
      const size_t i = panel->visits[k] & ~OutsidePanel::placing_mark;
      if (i >= n) continue;
      const uint64_t before = generation;
      status = step(i);
      if (generation == before) continue;
      // The standing words moved: the cells outside the panel after this one are each asked
      // as a walk of every cell would ask them, those before it stood.
      standing = 0;
      outside_rules = ~0u;
      for (size_t j = 0; j < i; ++j)
        if (found[j].outside && found[j].cell == f.cells.items[j] && f.cells.items[j]) {
          shared &= found[j].outside->size.rules;
          outside_rules &= found[j].outside->size.rules;
          ++standing;
        }
      from = i + 1;
      break;
    }
    if (from == n) {
      shared &= kept_rules;
      outside_rules &= kept_rules;
    }
  }
  // A turn to a new panel by a set_panel alone since the quiet record (OutsidePanel::ByPanel):
  // the cells of the panel left and those of the new one are asked, in order; the others stand
  // outside both as the record left them, and their panels' sums are taken as kept.
  const bool turning =
      !shortcut && listing && found && context && quiet->valid && panel->sum_kept &&
      quiet->writes == panel->watch.writes && quiet->generation == generation && generation &&
      quiet->items == f.cells.items && quiet->cell_count == f.cells.count &&
      context->panel_table && context->panel_set == context->columns_written &&
      quiet->columns_written + 1 == context->columns_written &&
      !(context->panel_flags & (panel_flag::all_panels | panel_flag::no_stubs)) &&
      quiet->panel >= 0 && context->current_panel >= 0 && context->current_panel != quiet->panel;
  bool turned = false;
  OutsidePanel::Sum turned_sum;
  if (panel && (!shortcut || from != n) && !turning) panel->by_panel.sums = false;
  if (turning) {
    OutsidePanel::ByPanel& b = panel->by_panel;
    const int32_t left = quiet->panel;
    const int32_t now = context->current_panel;
    const bool kept = b.built && b.table == context->panel_table &&
                      b.numbered == context->panel_numbered && b.items == f.cells.items &&
                      b.cell_count == f.cells.count;
    bool good = (kept || keep_by_panel(*panel, pool, f, n, *context, generation)) &&
                left < b.panels;
    if (good) {
      // The record's list (the cells in the panel left), the stubs and the new panel's cells.
      std::vector<uint32_t> asked(panel->visits, panel->visits + quiet->inside);
      asked.insert(asked.end(), b.cells + b.start[0], b.cells + b.start[1]);
      if (now < b.panels)
        asked.insert(asked.end(), b.cells + b.start[now + 1], b.cells + b.start[now + 2]);
      for (uint32_t& i : asked) i &= ~OutsidePanel::placing_mark;
      std::sort(asked.begin(), asked.end());
      asked.erase(std::unique(asked.begin(), asked.end()), asked.end());
      size_t newly = 0;
      for (const uint32_t i : asked) {
        if (i >= n) continue;
        if (host::failed(status = step(i))) break;
        if (generation != quiet->generation) {
          good = false;
          break;
        }
        if (!found[i].outside) continue;
        // Left outside: it must be of the panel left, and the only such cells the list's.
        if (found[i].generation != generation || found[i].column->panel != left ||
            found[i].column->table != b.table) {
          good = false;
          break;
        }
        ++newly;
      }
      good = good && !host::failed(status) &&
             newly == b.start[left + 2] - b.start[left + 1] &&
             sum_panel(*panel, f, left, generation);
      // The other panels' sums, where the last set_rules left them otherwise.
      for (int32_t p = 0; good && !b.sums && p < b.panels; ++p)
        if (p != left && p != now) good = sum_panel(*panel, f, p, generation);
      if (good) {
        if (now < b.panels) b.outside[now].valid = false;
        uint32_t rules = ~0u;
        size_t count = 0;
        // The other panels' sums, from those gathered before and after the new one. Those
        // gathered stand: every panel but the new one has its sum (each turn sums the panel
        // it left, which the turn before entered), and each taken anew since moved its nodes.
        good = b.gathered || gather_panels(b, now);
        if (good) {
          PanelOutside others;
          gathered_range(b, 0, std::min(now, b.panels), others);
          if (now < b.panels) gathered_range(b, now + 1, b.panels, others);
          turned_sum.add(others.sum);
          rules &= others.rules;
          count += others.count;
        }
        if (good) {
          shared &= rules;
          outside_rules &= rules;
          standing = count;
          from = n;
          turned = true;
          b.sums = true;
        }
      }
    }
    if (host::failed(status)) {
      from = n;
    } else if (!turned) {
      // Asked as a walk of every cell asks them: those asked already stand as they are.
      b.sums = false;
      shared = *common;
      outside_rules = ~0u;
      standing = 0;
      visit_count = 0;
      placing_any = moved = others = foreign = false;
      turned_sum = {};
    }
  }
  // Where nothing was written since the last set_rules of the row's measure left every cell
  // outside the panel placed (a new panel: only the columns' marks have moved), a cell it left
  // there, placed, still stands where its column does: what it gives the row is in its entry.
  const bool unwritten = listing && found && context && quiet->valid && panel->sum_kept &&
                         quiet->writes == panel->watch.writes && quiet->items == f.cells.items &&
                         quiet->cell_count == f.cells.count;
  const uint64_t quiet_generation = unwritten ? quiet->generation : 0;
  for (size_t i = from; i < n; ++i) {
    auto* cell = static_cast<Object*>(f.cells.items[i]);
    if (!cell) continue;
    if (!found || found[i].cell != cell || found[i].generation != generation) {
      if (host::failed(status = step(i))) break;
      continue;
    }
    OutsidePanel::Found& e = found[i];
    if (e.placed && generation == quiet_generation) {
      if (!e.column->excluded || e.column->flags != e.column_flags) {
        if (host::failed(status = step(i))) break;
        continue;
      }
      shared &= e.rules;
      outside_rules &= e.rules;
      ++standing;
      continue;
    }
    if (!still_standing(e, *e.outside, &moved)) {
      if (host::failed(status = step(i))) break;
      continue;
    }
    // Only the row's measure reads what an entry holds, and each of its set_rules meets every
    // cell outside the panel but where the one before was its own with nothing written since.
    CellFields& cf = *e.outside;
    if (listing) e.take_size(cf.size);
    const uint32_t rules = cf.size.rules;
    shared &= rules;
    outside_rules &= rules;
    ++standing;
    if (cf.watch != &panel->watch) watch(cf, true);
    if (listing && !e.placed) visit(i, true);
  }
  *common = shared;
  if (host::failed(status)) {
    if (panel) panel->quiet.drop();
    return status;
  }
  if (found) {
    if (turned) {
      sum = turned_sum;
      if (checking()) check_turn(*panel, f, sum, outside_rules, standing);
    } else if (listing && panel->sum_kept && !moved && !others && standing == panel->summed) {
      sum = panel->sum;
    } else if (listing) {
      // Every cell outside the panel now, in any order: the sum's figures are largest and
      // smallest values.
      standing = 0;
      for (size_t i = 0; i < n; ++i) {
        const OutsidePanel::Found& e = found[i];
        if (!e.outside || e.cell != f.cells.items[i] || !f.cells.items[i]) continue;
        // An entry of this generation holds what its cell gives; any other is asked.
        if (e.generation && e.generation == generation) {
          sum.add(e);
        } else {
          sum.add(e.outside->size);
        }
        ++standing;
      }
      if (checking()) check_taken(*panel, f, generation);
    }
    if (shortcut && from == n && checking()) check_quiet(*panel, f, sum, outside_rules);
    panel->sum_kept = listing;
    panel->summed = standing;
    panel->found_fresh = true;
    panel->listed = listing;
    panel->sum = sum;
    panel->visit_count = visit_count;
    const bool unwritten = listing && context && !foreign && panel->watch.writes == writes_before;
    panel->quiet = {.valid = unwritten && !placing_any,
                    .pending = unwritten && placing_any,
                    .writes = panel->watch.writes,
                    .columns_written = context ? context->columns_written : 0,
                    .generation = generation,
                    .items = f.cells.items,
                    .cell_count = f.cells.count,
                    .outside_rules = outside_rules,
                    .inside = visit_count,
                    .panel = context ? context->current_panel : 0};
  }
  return host::status::ok;
}

void unwatch(OutsidePanel& kept, Object* cell) {
  static kept_measure::MeasuredClass own;
  CellFields* cf = kept_measure::measured_fields(cell, own);
  if (cf && cf->watch == &kept.watch) cf->watch = nullptr;
  kept.quiet.drop();
  // The cells kept by panel may have moved in the list with the same count.
  kept.by_panel.built = false;
}

void free_outside(OutsidePanel& kept, host::PoolObject* pool) {
  if (kept.found)
    pool->release(pool, kept.found, static_cast<int64_t>(kept.count * sizeof *kept.found), 0);
  if (kept.visits)
    pool->release(pool, kept.visits, static_cast<int64_t>(kept.count * sizeof *kept.visits), 0);
  if (kept.by_panel.cells)
    pool->release(pool, kept.by_panel.cells,
                  static_cast<int64_t>(kept.count * sizeof *kept.by_panel.cells), 0);
  release_by_panel(kept.by_panel, pool);
  kept.found = nullptr;
  kept.visits = nullptr;
  kept.by_panel.cells = nullptr;
  kept.count = 0;
  kept.visit_count = 0;
  kept.found_fresh = false;
  kept.sum_kept = false;
  kept.quiet.drop();
  kept.placement = {};
}

}  // namespace kel::gendoc::row_outside
