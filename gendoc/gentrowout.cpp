// GENDOC.TROW's cells outside the current panel of a table cut into panels: a row clears and
// places such a cell itself instead of sending it its measure and position, and leaves out its
// set_rules where nothing that set_rules reads or writes changed since the last one.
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

// The room of a cell's outside record and what set_rules found of it.
constexpr size_t outside_room = sizeof(OutsideRules) + sizeof(OutsidePanel::Found);

// The style words a cell's set_rules reads: of its own slots the width, height and padding, of
// the table's the spacing, border width, padding and rules.
void outside_slot_words(const CellFields& cf, int32_t* words) {
  const auto read = [](const AttributeItem* slots, int32_t slot) {
    return slots && slots[slot].type ? item_int(slots[slot]) : 0;
  };
  const AttributeItem* own = cf.slots ? cf.slots : cf.environment_slots;
  const AttributeItem* table = cf.environment_slots ? cf.environment_slots : own;
  for (const int32_t slot : {tcell::cell_slot::cell_width, tcell::cell_slot::cell_height,
                             int32_t{slot::cell_padding}})
    *words++ = read(own, slot);
  for (const int32_t slot :
       {slot::cell_spacing, slot::border_width, slot::cell_padding, slot::rules})
    *words++ = read(table, slot);
}

// The record of what the cell's set_rules read and wrote, as the cell stands.
OutsideRules outside_key(const void* cell, const CellFields& cf, int32_t rules_value,
                         int32_t column_pass, int32_t row_set) {
  OutsideRules k;
  std::memset(static_cast<void*>(&k), 0, sizeof k);
  k.cell = cell;
  k.rules_value = rules_value;
  k.column_pass = column_pass;
  k.row_set_given = row_set;
  k.row_set = cf.row_set;
  k.edge_bits = cf.edge_bits;
  k.rules = cf.size.rules;
  k.wrap_width = cf.size.wrap_width;
  k.left_decoration = cf.left_decoration;
  k.border_override = cf.border_override;
  k.column_flags = cf.first_column ? cf.first_column->flags : 0;
  k.page_width = cf.print_context ? cf.print_context->page_width_drawing : 0;
  k.slots = cf.slots;
  k.environment_slots = cf.environment_slots;
  outside_slot_words(cf, k.slot_words);
  return k;
}

// The style words last read by one set_rules of a row, with the slots they were read from. The
// cells of a table share their slots, so a row of many cells outside the panel reads them once
// for all; the row forgets them whenever it sends a cell its set_rules (which may write them).
struct SlotWordsSeen {
  bool known = false;
  const AttributeItem* own = nullptr;
  const AttributeItem* table = nullptr;
  int32_t words[std::extent_v<decltype(OutsideRules::slot_words)>];
};

// k == outside_key(cell, cf, ...), read in the order that most often tells them apart first and
// without making the key: a row of a table cut into many panels asks it of every cell outside
// the panel each time it is measured.
bool same_outside(const OutsideRules& k, const void* cell, const CellFields& cf,
                  int32_t rules_value, int32_t column_pass, int32_t row_set,
                  SlotWordsSeen& seen) {
  if (k.cell != cell || k.edge_bits != cf.edge_bits || k.rules != cf.size.rules ||
      k.rules_value != rules_value || k.column_pass != column_pass ||
      k.row_set_given != row_set || k.row_set != cf.row_set ||
      k.wrap_width != cf.size.wrap_width || k.left_decoration != cf.left_decoration ||
      k.border_override != cf.border_override || k.slots != cf.slots ||
      k.environment_slots != cf.environment_slots ||
      k.column_flags != (cf.first_column ? cf.first_column->flags : 0) ||
      k.page_width != (cf.print_context ? cf.print_context->page_width_drawing : 0))
    return false;
  const AttributeItem* own = cf.slots ? cf.slots : cf.environment_slots;
  const AttributeItem* table = cf.environment_slots ? cf.environment_slots : own;
  if (!seen.known || seen.own != own || seen.table != table) {
    seen.known = true;
    seen.own = own;
    seen.table = table;
    outside_slot_words(cf, seen.words);
  }
  return std::equal(std::begin(seen.words), std::end(seen.words), k.slot_words);
}

// The row's records for n cells, made (empty) as the first is asked for, from the pool; null
// without room.
OutsideRules* outside_records(OutsidePanel& kept, host::PoolObject* pool, size_t n) {
  if (kept.count < n) {
    free_outside(kept, pool);
    kept.records = static_cast<OutsideRules*>(pool->allocate(pool, n * outside_room, 0));
    if (!kept.records) return nullptr;
    std::memset(static_cast<void*>(kept.records), 0, n * outside_room);
    kept.found = reinterpret_cast<OutsidePanel::Found*>(kept.records + n);
    kept.count = n;
  }
  return kept.records;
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
  if (!cf.style || reported == 0) return host::status::ok;
  ItemList width{int_item(cell_attr::width, 0)};
  return set_attributes(cf.style, width);
}

Status set_cells_rules(RowFields& f, Object* self, int32_t rules_value, int32_t column_pass,
                       Keeping keeping, uint32_t* common) {
  namespace ra = row_attr;
  OutsidePanel* panel = nullptr;
  OutsideRules* records = nullptr;
  bool records_sought = false;
  SlotWordsSeen seen;
  for (int32_t i = 0; i < f.cells.count; ++i) {
    auto* cell = static_cast<Object*>(f.cells.items[i]);
    if (!cell) continue;
    CellFields* outside = outside_panel(cell);
    if (outside && !records_sought) {
      host::PoolObject* pool = nullptr;
      panel = keeping(f, self, &pool);
      records = panel ? outside_records(*panel, pool, static_cast<size_t>(f.cells.count))
                      : nullptr;
      records_sought = true;
      // The cells before this one stand in the panel.
      if (records)
        for (int32_t j = 0; j < i; ++j) panel->found[j] = {f.cells.items[j], nullptr};
    }
    if (records) panel->found[i] = {cell, outside};
    OutsideRules* kept = outside && records ? &records[i] : nullptr;
    if (kept && same_outside(*kept, cell, *outside, rules_value, column_pass, f.row_set, seen)) {
      *common &= outside->size.rules;
      continue;
    }
    ItemList asked{int_item(ra::rules_value, rules_value), int_item(ra::row_set, f.row_set),
                   int_item(ra::column_pass, column_pass),
                   result_item(ra::size_record, host::type::address)};
    const Status status = send_attributes(cell, cell_selector::set_rules, asked);
    seen.known = false;
    if (kept) *kept = {};
    if (host::failed(status)) return status;
    const auto* size = static_cast<const CellSize*>(item_object(asked[3]));
    *common &= size ? size->rules : 0;
    CellFields* after = outside_panel(cell);
    if (records) panel->found[i] = {cell, after};
    if (kept && after == outside)
      *kept = outside_key(cell, *outside, rules_value, column_pass, f.row_set);
  }
  if (records) panel->found_fresh = true;
  return host::status::ok;
}

void free_outside(OutsidePanel& kept, host::PoolObject* pool) {
  if (kept.records)
    pool->release(pool, kept.records, static_cast<int64_t>(kept.count * outside_room), 0);
  kept.records = nullptr;
  kept.count = 0;
  kept.found = nullptr;
  kept.found_fresh = false;
}

}  // namespace kel::gendoc::row_outside
