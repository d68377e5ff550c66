// GENDOC.TROW: creation of the row's cells, edges and rule requests passed down to them, the
// measure that aligns the cells on the row's baselines, and cell replacement with its undo
// record.
#include "gendoc/gentrow.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <type_traits>
#include <vector>

#include "common/attrs.h"
#include "common/classarg.h"
#include "common/classload.h"
#include "common/styleslots.h"
#include "common/wobmth.h"
#include "gendoc/genenv.h"
#include "gendoc/genshare.h"
#include "gendoc/gentcell.h"
#include "gendoc/gentcpart.h"
#include "gendoc/gentheld.h"
#include "gendoc/gentrstart.h"
#include "gendoc/gentrowout.h"
#include "host/services.h"

namespace kel::gendoc {

// What a row keeps of its measures, made as it is first needed: what it found of its cells
// outside the panel, and its last column pass as a held row.
struct RowMeasureMemo {
  host::PoolObject* pool = nullptr;  // the row's, which holds the memo and what it keeps
  OutsidePanel outside;
  kept_measure::MeasuredClass cell_class;
  HeldPass held;  // gentheld.h
  // Whether the row's cells, as its last set_edges that met every one found them (the list
  // and its count), are all of GENDOC.TCELL's own set_edges; known is cleared where the row
  // puts a cell in another's place.
  struct OwnEdges {
    bool known = false;
    bool all = false;
    void* const* items = nullptr;
    int32_t count = 0;
  } own_edges;
};

namespace {

using host::AttributeItem;
using host::Object;
using host::Status;
namespace ra = row_attr;

void free_memo(RowMeasureMemo* memo) {
  if (!memo) return;
  row_outside::free_outside(memo->outside, memo->pool);
  held_row::free_pass(memo->held, memo->pool);
  memo->pool->release(memo->pool, memo, sizeof *memo, 0);
}

constexpr int32_t vertical_slot = 51;  // VJUST
constexpr uint32_t hidden_sides = 0x1F000000;
constexpr uint32_t hidden_row = 0x1C000000;  // no top, no bottom, hidden
constexpr uint32_t changed = 0x10000;
constexpr uint32_t top = 0x4;
constexpr uint32_t bottom = 0x8;
constexpr uint32_t page_top = 0x400000;
constexpr uint32_t page_bottom = 0x800000;

RowFields& fields(void* object, void* class_argument) {
  return instance_data<RowFields>(object, class_argument);
}

// What the row keeps of its measures, made as it is first needed; null without room.
RowMeasureMemo* memo_of(RowFields& f, Object* self) {
  if (!f.memo && self->pool) {
    void* block = self->pool->allocate(self->pool, sizeof(RowMeasureMemo), 0);
    if (!block) return nullptr;
    f.memo = new (block) RowMeasureMemo;
    f.memo->pool = self->pool;
  }
  return f.memo;
}

// What the row keeps of its cells outside the panel, with the pool it is held in; null
// without room, or (make unset) while the row keeps nothing yet.
OutsidePanel* keeping(RowFields& f, Object* self, host::PoolObject** pool, bool make) {
  RowMeasureMemo* memo = make ? memo_of(f, self) : f.memo;
  if (!memo) return nullptr;
  *pool = memo->pool;
  return &memo->outside;
}

Status send(Object* object, int32_t selector, ItemList items) {
  return send_attributes(object, selector, items);
}

void answer_size(AttributeItem* list, int32_t count, void* record) {
  for_each_item(list, count, [&](AttributeItem& item) {
    if (item.code != ra::size_record) return;
    item.type = host::type::address;
    item.value.address = record;
  });
}

// The vertical justification letter: "C" and "M" centre, "B" bottom, anything else top.
enum class Align { top, centre, bottom };
Align align_of(char letter) {
  if (letter == 'B') return Align::bottom;
  if (letter == 'C' || letter == 'M') return Align::centre;
  return Align::top;
}

char slot_letter(const AttributeItem* slots, int32_t slot) {
  if (!slots || !slots[slot].type) return 0;
  return static_cast<char>(item_int(slots[slot]));
}

// ---- new, delete, bind, release

Status row_new(void* info, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  Status status = parent_new(info, class_argument, count, list);
  if (host::failed(status)) return status;
  auto* self = static_cast<Object*>(list[0].value.address);
  RowFields& f = fields(self, class_argument);
  AttributeItem* rest = list + 1;
  const int32_t rest_count = count - 1;
  f = RowFields{.host = f.host};
  f.row_set_flags = static_cast<uint32_t>(find_int(rest, rest_count, ra::row_set_flags, 0));
  if (const AttributeItem* context = find_item(rest, rest_count, host::attr::print_context))
    f.print_context = static_cast<PrintContext*>(item_object(*context));
  f.document = find_object(rest, rest_count, ra::document);
  // Cells are made where the row was: a cell a column holds outlives the row's own pool.
  const AttributeItem* owner = find_item(rest, rest_count, host::attr::owner_context);
  f.owner = owner ? item_object(*owner) : self->pool;
  init_gen_objs(&f.cells, std::max(find_int(rest, rest_count, ra::span, 0), 0), self->pool);
  init_gen_objs(&f.removed, 0, self->pool);
  init_gen_objs(&f.added, 0, self->pool);
  f.reference_count = 1;
  return status;
}

// A kept row leaves its table's row sets before it goes.
Status row_delete(void* object, void* class_argument, int32_t, int32_t count,
                  AttributeItem* list) {
  RowFields& f = fields(object, class_argument);
  Status returned = host::status::ok;
  if (f.table) {
    ItemList sets{result_item(ra::table_row_sets, host::type::fixed_array)};
    if (!host::failed(get_attributes(f.table, sets)) && sets[0].pointer) {
      auto* rows = static_cast<ObjectList*>(sets[0].pointer);
      for (int32_t set = 0; set < sets[0].length; ++set)
        while (zero_gen_obj(&rows[set], object) >= 0) {
        }
    }
  }
  Object* environment = f.environment;
  f.environment = nullptr;
  returned = release(environment);
  for (ObjectList* cells : {&f.cells, &f.removed, &f.added}) {
    for (int32_t i = 0; i < cells->count; ++i) {
      auto* cell = static_cast<Object*>(cells->items[i]);
      // A cell may outlive the row: none is left watched by it.
      if (f.memo && cell) row_outside::unwatch(f.memo->outside, cell);
      const Status status = release(cell);
      if (host::failed(status) && !host::failed(returned)) returned = status;
    }
    term_gen_objs(cells);
  }
  free_memo(f.memo);
  f.memo = nullptr;
  const Status status = parent_delete(object, class_argument, count, list);
  return host::failed(returned) ? returned : status;
}

Status row_bind(void* object, void* class_argument, int32_t, int32_t, AttributeItem*) {
  ++fields(object, class_argument).reference_count;
  return host::status::ok;
}

Status row_release(void* object, void* class_argument, int32_t, int32_t count,
                   AttributeItem* list) {
  RowFields& f = fields(object, class_argument);
  if (f.reference_count-- != 1) return host::status::ok;
  auto* self = static_cast<Object*>(object);
  return host::call_slot(self->class_node->delete_slot, self, host::selector::delete_object, count,
                         list);
}

// ---- row and cell events

// The items a row start reads.
constexpr int16_t row_start_codes[] = {ra::control,  ra::table,       ra::keep,
                                       ra::edges,    ra::row_set,     ra::environment,
                                       ra::split_flags, ra::visibility};

Status row_row_start(void* object, void* class_argument, int32_t, int32_t count,
                     AttributeItem* list) {
  RowFields& f = fields(object, class_argument);
  Status status = release(f.environment);
  f.environment = nullptr;
  if (host::failed(status)) return status;
  RowFields kept{.host = f.host};
  kept.print_context = f.print_context;
  kept.reference_count = f.reference_count;
  kept.document = f.document;
  kept.row_set_flags = f.row_set_flags;
  kept.current_cell = f.current_cell;
  kept.cells = f.cells;
  kept.removed = f.removed;
  kept.added = f.added;
  kept.owner = f.owner;
  kept.memo = f.memo;
  f = kept;
  const ItemPick<row_start_codes> given(list, count);
  f.control = static_cast<char>(given.find_int<ra::control>(0));
  f.table = given.find_object<ra::table>();
  f.keep = given.find_int<ra::keep>(0);
  f.edge_bits = static_cast<uint32_t>(given.find_int<ra::edges>(0));
  f.row_set = given.find_int<ra::row_set>(0);
  f.environment = given.find_object<ra::environment>();
  f.split_flags = given.find_int<ra::split_flags>(0);
  f.visibility = given.find_int<ra::visibility>(0);
  if (f.environment) {
    if (host::failed(status = bind(f.environment))) return status;
    ItemList slots{result_item(ra::resolved_slots, host::type::fixed_array)};
    status = get_attributes(f.environment, slots);
    if (host::failed(status)) return status;
    f.slots = item_items(slots[0]);
  }
  if (f.row_set_flags & row_flag::forget_cell) f.current_cell = nullptr;
  return status;
}

Status row_cell_start(void* object, void* class_argument, int32_t, int32_t count,
                      AttributeItem* list) {
  RowFields& f = fields(object, class_argument);
  auto* self = static_cast<Object*>(object);
  Status status = host::status::ok;
  Object* cell = f.current_cell;
  const bool new_cell = !cell || (f.row_set_flags & row_flag::forget_cell);
  // One walk of the items (some twenty) finds what a spare cell's start reads of them besides
  // the items the row answers and reads itself, and what the cell's own start reads, which it
  // is offered; the creation list puts the row's own three before them, so each of those
  // stands where the list has none. A table that sent its own items ahead of its caller's
  // offers the pick it made of them as it read the caller's, and the row walks nothing.
  const CellStartItems* const offered = f.offered_start;
  const bool taken = offered && f.offered_list == list && f.offered_count == count;
  f.offered_start = nullptr;
  std::optional<CellStartItems> walked;
  if (!taken) walked.emplace().walk(list, count);
  const CellStartItems& found = taken ? *offered : *walked;
  if (new_cell) {
    ItemList items{object_item(ra::document, f.document),
                   pointer_item(host::attr::owner_context, f.owner),
                   address_item(host::attr::print_context, f.print_context),
                   continuation_item(list, count)};
    if (keeps_spare_cells(f.table)) {
      NewCellItems given = found.creation();
      if (!given.document) given.document = &items[0];
      if (!given.owner_context) given.owner_context = &items[1];
      if (!given.print_context) given.print_context = &items[2];
      status = restart_spare_cell(self, f.table, given, &cell);
    }
    if (!host::failed(status) && !cell) status = create_child(self, "tcell", items, &cell);
    if (host::failed(status)) return status;
  }
  // The offer holds for this start alone: it is taken back whether or not the cell took it.
  static PartPlace cell_place{};
  CellFields* const generic = placed_part<CellFields>(cell_place, cell, "GENDOC", "TCELL");
  if (generic) generic->offered = found.offer(list, count);
  status = wobmth(cell, nullptr, cell_selector::cell_start, count, list);
  if (generic) generic->offered = {};
  found.answer(list, count, cell);
  if (host::failed(status)) return status;
  if (found.unplaced()) return status;
  // A cell whose set_edges is GENDOC.TCELL's own takes the row's edges in place: a list of the
  // bits alone asks nothing else of it.
  static kept_measure::MeasuredClass edged;
  if (CellFields* edges = kept_measure::edged_fields(cell, edged)) {
    tcell::EdgeRequest request;
    request.bits = f.edge_bits;
    tcell::apply_edges(*edges, request);
  } else {
    status = send(cell, cell_selector::set_edges, {int_item(0, static_cast<int32_t>(f.edge_bits))});
  }
  f.current_cell = cell;
  return status;
}

Status row_cell_end(void* object, void* class_argument, int32_t, int32_t count,
                    AttributeItem* list) {
  RowFields& f = fields(object, class_argument);
  Object* cell = f.current_cell;
  if (!cell) return host::status::ok;
  const Status status = wobmth(cell, nullptr, cell_selector::cell_end, count, list);
  if (find_int(list, count, ra::no_placement, 0) || !(f.row_set_flags & row_flag::new_cells))
    return status;
  if (add_gen_obj(&f.cells, cell) < 0) {
    f.current_cell = nullptr;
    release(cell);
    return host::status::no_memory;
  }
  f.current_cell = nullptr;
  return status;
}

// ---- edges and rules

Status row_set_edges(void* object, void* class_argument, int32_t, int32_t count,
                     AttributeItem* list) {
  RowFields& f = fields(object, class_argument);
  const auto report = [&](int32_t within) {
    for_each_item(list, count, [&](AttributeItem& item) {
      if (item.code == ra::all_answered) put_int(item, 1);
      else if (item.code == ra::within_limit) put_int(item, within);
    });
  };
  uint32_t bits = count > 0 ? static_cast<uint32_t>(item_int(list[0])) : 0;
  const bool clear = find_int(list, count, ra::clear, 0) != 0;
  // 1.
  if (find_int(list, count, ra::page_edge_test, 0)) {
    if (!(f.edge_bits & page_top)) bits &= ~top;
    if (!(f.edge_bits & page_bottom)) bits &= ~bottom;
  }
  // 2. A page edge where the row has the table's own edge already.
  if (!clear) {
    if ((bits & page_top) && (bits & top) && (f.edge_bits & top)) bits &= ~(page_top | top);
    if ((bits & page_bottom) && (bits & bottom) && (f.edge_bits & bottom))
      bits &= ~(page_bottom | bottom);
  }
  // 3.
  const bool stubs_only = find_int(list, count, ra::stubs_only, 0) != 0;
  int32_t limit = f.cells.count;
  if (stubs_only) {
    ItemList stubs{result_item(ra::stub_count, host::type::int32)};
    if (!f.table || host::failed(get_attributes(f.table, stubs))) {
      report(0);
      return host::status::ok;
    }
    limit = std::min(limit, item_int(stubs[0]));
  }
  // 4.
  // Each cell is handed a fresh copy of the items (a cell may write into its list). A cell
  // whose set_edges is GENDOC.TCELL's own has it done in place, with the items read once for
  // all: a row of a wide table passes its page edges to thousands of cells at each page.
  // No edge left to pass (the row has them already, the usual case at each page) changes
  // nothing of a cell of GENDOC.TCELL's own set_edges: only a cell of another class is sent
  // it, and a row that knows it has none meets no cell.
  const bool nothing = bits == 0;
  RowMeasureMemo::OwnEdges* own = f.memo ? &f.memo->own_edges : nullptr;
  if (nothing && own && own->known && own->all && own->items == f.cells.items &&
      own->count == f.cells.count)
    limit = 0;
  bool all_own = limit == f.cells.count;
  std::vector<AttributeItem> passed(list, list + count);
  if (!passed.empty()) passed[0].value.integer = static_cast<int32_t>(bits);
  std::vector<AttributeItem> copy(passed.size());
  std::optional<tcell::EdgeRequest> request;
  static kept_measure::MeasuredClass edged;
  for (int32_t i = 0; i < limit; ++i) {
    auto* cell = static_cast<Object*>(f.cells.items[i]);
    if (!cell) continue;
    if (CellFields* cf = kept_measure::edged_fields(cell, edged)) {
      if (nothing) continue;
      if (!request) {
        std::copy(passed.begin(), passed.end(), copy.begin());
        request = tcell::edge_request(copy.data(), static_cast<int32_t>(copy.size()));
      }
      tcell::apply_edges(*cf, *request);
      continue;
    }
    all_own = false;
    std::copy(passed.begin(), passed.end(), copy.begin());
    const Status status = wobmth(cell, nullptr, cell_selector::set_edges,
                                 static_cast<int32_t>(copy.size()), copy.data());
    if (host::failed(status)) {
      report(0);
      return status;
    }
  }
  if (own && limit > 0 && limit == f.cells.count)
    *own = {.known = true, .all = all_own, .items = f.cells.items, .count = f.cells.count};
  // 5.
  if (!stubs_only) {
    const uint32_t now = clear ? f.edge_bits & ~bits : f.edge_bits | bits;
    if (now != f.edge_bits) {
      f.edge_bits = now | changed;
      ++f.write_stamp;
    }
  }
  // 6.
  report(!stubs_only || f.cells.count <= limit ? 1 : 0);
  return host::status::ok;
}

Status row_set_rules(void* object, void* class_argument, int32_t, int32_t count,
                     AttributeItem* list) {
  RowFields& f = fields(object, class_argument);
  ++f.write_stamp;
  const int32_t rules_value = find_int(list, count, ra::rules_value, 0);
  const int32_t column_pass = find_int(list, count, ra::column_pass, 0);
  uint32_t common = hidden_sides;
  const Status status = row_outside::set_cells_rules(f, static_cast<Object*>(object),
                                                     rules_value, column_pass, &keeping, &common);
  if (host::failed(status)) return status;
  f.edge_bits = (f.edge_bits & ~hidden_sides) | common;
  const AttributeItem* slots = f.slots;
  const auto table_rules =
      slots && slots[slot::rules].type ? static_cast<uint32_t>(item_int(slots[slot::rules])) : 0;
  f.rules = ::get_rules(f.edge_bits, table_rules, static_cast<uint32_t>(rules_value));
  answer_size(list, count, &f.size);
  return host::status::ok;
}

// ---- measuring

// A cell's size record after measure with the items.
Status measure_cell(Object* cell, ItemList items, const CellSize** size) {
  items.add(result_item(ra::size_record, host::type::address));
  const Status status = send_attributes(cell, cell_selector::measure, items);
  *size = static_cast<const CellSize*>(item_object(items[static_cast<size_t>(items.count() - 1)]));
  if (!host::failed(status) && !*size) return host::status::bad_request;
  return status;
}

Status measure_row(RowFields& f, Object* self, PrintContext* context, int32_t rules_value,
                   const AttributeItem* pass_item, int32_t mode) {
  // 2.
  int32_t old_height = 0;
  if (mode > 1 || mode < 0 || context->remeasure || f.repeat) {
    if (mode == -2) old_height = f.size.ascent + f.size.descent;
    f.size.width = f.size.minimum_width = f.size.ascent = f.size.descent = 0;
    if (mode == 0 && !context->remeasure) mode = -1;
    if (mode < -2 || context->remeasure > 1) {
      f.x_offset = f.y_offset = 0;
      f.size.top = f.size.baseline_offset = 0;
    }
  }
  // 3.
  ItemList rules{int_item(ra::rules_value, rules_value)};
  if (pass_item) rules.add(*pass_item);
  if (f.memo) {
    f.memo->outside.found_fresh = false;
    f.memo->outside.listing = true;
  }
  Status status = send_attributes(self, row_selector::set_rules, rules);
  if (f.memo) f.memo->outside.listing = false;
  if (host::failed(status)) return status;
  // What the row's own set_rules just found of the cells outside the panel.
  OutsidePanel* kept = f.memo && f.memo->outside.found_fresh ? &f.memo->outside : nullptr;
  OutsidePanel::Found* found = kept ? kept->found : nullptr;
  const size_t found_count = kept ? kept->count : 0;
  f.size.flags = f.edge_bits;
  if ((f.edge_bits & hidden_row) == hidden_row) {
    f.size = {};
    f.size.flags = f.edge_bits;
    return host::status::ok;
  }
  // 4.
  if (pass_item) {
    for (int32_t i = 0; i < f.cells.count; ++i) {
      auto* cell = static_cast<Object*>(f.cells.items[i]);
      if (!cell) continue;
      const CellSize* size = nullptr;
      ++f.measures_sent;
      status = measure_cell(cell,
                            {int_item(ra::remeasure, 0), int_item(ra::fit_mode, mode),
                             int_item(ra::row_set, f.row_set), int_item(ra::column_pass, 1),
                             int_item(ra::rules_value, rules_value)},
                            &size);
      if (host::failed(status)) return status;
    }
    return host::status::ok;
  }
  // 5.
  if (f.edge_bits & changed) {
    f.edge_bits &= ~changed;
  } else if (f.size.width && (f.size.ascent || f.size.descent)) {
    return host::status::ok;
  }
  // The three passes below measure each cell with the same items; a cell measured again with
  // nothing changed in between answers as it did, so the later passes take the first pass's
  // sizes. A cell with a nested table (whose measure is the table's own) is measured in each.
  // For each cell: its first pass's size, whether the later passes take it, and where it
  // stood outside the panel its fields; on the stack for a row of up to 64 cells.
  struct FirstPass {
    CellSize size;
    bool kept;
    CellFields* outside;
  };
  constexpr size_t stack_cells = 64;
  const auto n = static_cast<size_t>(std::max(f.cells.count, 0));
  FirstPass on_stack[stack_cells];
  // Left uninitialised but for the two words below: a row of thousands of cells is measured
  // some seven times a panel.
  std::unique_ptr<FirstPass[]> on_heap;
  if (n > stack_cells) on_heap = std::make_unique_for_overwrite<FirstPass[]>(n);
  FirstPass* passes = n > stack_cells ? on_heap.get() : on_stack;
  // Once the row has placed its cells outside the panel, a measure visits only the cells its
  // set_rules listed (those in the panel, and those outside it to clear and place), and takes
  // the sum of those outside from the set_rules; the others stand as it left them.
  const bool listed = kept && kept->listed && kept->placement.valid && (f.repeat == 0 || kept->placement.repeat) &&
                      kept->count >= n;
  const uint32_t* visits = listed ? kept->visits : nullptr;
  const size_t visit_count = listed ? kept->visit_count : 0;
  constexpr uint32_t placing_mark = OutsidePanel::placing_mark;
  if (listed) {
    for (size_t k = 0; k < visit_count; ++k) {
      passes[visits[k] & ~placing_mark].kept = false;
      passes[visits[k] & ~placing_mark].outside = nullptr;
    }
  } else {
    for (size_t i = 0; i < n; ++i) {
      passes[i].kept = false;
      passes[i].outside = nullptr;
    }
  }
  // A cell outside the panel has its size cleared by the first pass: what it gives the row's
  // depth, first baseline and height then is its baselines and vertical justification alone,
  // the same in each pass, so the first pass sums them up for the other two (the row's sums
  // are largest values and totals, whatever the order of the cells). The third places it.
  OutsidePanel::Sum outside_sum = listed ? kept->sum : OutsidePanel::Sum{};
  const auto sum_outside = [&](const CellSize& s) {
    if (!listed) outside_sum.add(s);
  };
  bool first_pass = true;
  // visit is given each cell in the panel with its size; place_outside each cell outside it
  // that the first pass summed up (in the later passes).
  const auto measure_all = [&](int32_t fit, auto visit, auto place_outside) -> Status {
    for (size_t step = 0;; ++step) {
      // Listed, the cells set_rules listed, then any added while the row is measured.
      size_t at = step;
      if (listed) at = step < visit_count ? visits[step] & ~placing_mark : n + (step - visit_count);
      if (at >= static_cast<size_t>(std::max(f.cells.count, 0))) {
        if (listed && step < visit_count) continue;  // a cell taken out while measured
        break;
      }
      const auto i = static_cast<int32_t>(at);
      const bool room = at < n;  // a cell added while the row is measured is measured in each
      if (!first_pass && room && passes[at].kept) {
        CellFields* outside = passes[at].outside;
        if (outside && f.cells.items[i]) {
          place_outside(*outside);
          continue;
        }
        auto* cell = static_cast<Object*>(f.cells.items[i]);
        if (!cell) continue;
        if (host::failed(status = visit(cell, at, passes[at].size))) return status;
        continue;
      }
      auto* cell = static_cast<Object*>(f.cells.items[i]);
      if (!cell) continue;
      CellFields* outside = first_pass && at < found_count && found[at].cell == cell
                                ? found[at].outside
                                : row_outside::outside_panel(cell);
      if (outside) {
        if (host::failed(status = row_outside::measure_outside(*outside, f.row_set, f.repeat != 0)))
          return status;
        if (first_pass && room) {
          passes[at].kept = true;
          passes[at].outside = outside;
          sum_outside(outside->size);
          continue;
        }
        if (host::failed(status = visit(cell, at, outside->size))) return status;
        continue;
      }
      int32_t cell_mode = fit;
      if (f.repeat) {
        ItemList repeat{int_item(ra::repeat, 1)};
        if (host::failed(status = set_attributes(cell, repeat))) return status;
      }
      ItemList read{result_item(ra::positioned, host::type::int32),
                    result_item(cell_attr::nested_table, host::type::object)};
      if (host::failed(status = get_attributes(cell, read))) return status;
      if (item_int(read[0])) cell_mode = (fit < 0 && fit % 2 == 0) ? -2 : -1;
      const CellSize* size = nullptr;
      ++f.measures_sent;
      status = measure_cell(cell,
                            {int_item(ra::fit_mode, cell_mode), int_item(ra::row_set, f.row_set),
                             int_item(ra::rules_value, rules_value)},
                            &size);
      if (host::failed(status)) return status;
      if (first_pass && room && !item_object(read[1])) passes[at] = {*size, true, nullptr};
      if (host::failed(status = visit(cell, at, *size))) return status;
    }
    first_pass = false;
    return host::status::ok;
  };
  const auto summed = [](CellFields&) {};
  // 5.1
  int32_t depth = 0;
  int32_t first_baseline = 0;
  status = measure_all(
      mode,
      [&](Object*, size_t, const CellSize& s) {
        depth = std::max(depth, s.height_above + s.height_below - s.last_baseline);
        first_baseline = std::max(first_baseline, s.first_baseline);
        return host::status::ok;
      },
      summed);
  if (host::failed(status)) return status;
  if (outside_sum.any) {
    depth = std::max(depth, outside_sum.depth);
    first_baseline = std::max(first_baseline, outside_sum.first_baseline);
  }
  // 5.2
  if (mode < 0 && (mode % 2) != 0) mode &= ~1;
  int32_t width = 0;
  int32_t minimum = 0;
  int32_t height = 0;
  // The height a cell of this size and vertical justification asks of the row.
  const auto height_of = [&](Align align, int32_t above, int32_t below) {
    switch (align) {
      case Align::bottom: return depth + above;
      case Align::centre: return above + below;
      case Align::top: return first_baseline + below;
    }
    return 0;
  };
  status = measure_all(
      mode,
      [&](Object*, size_t, const CellSize& s) {
        width += s.width;
        minimum += s.minimum_width;
        height = std::max(height, height_of(align_of(static_cast<char>(s.vertical_just)),
                                            s.height_above, s.height_below));
        return host::status::ok;
      },
      summed);
  if (host::failed(status)) return status;
  for (const Align align : {Align::top, Align::centre, Align::bottom})
    if (outside_sum.aligned[static_cast<size_t>(align)])
      height = std::max(height, height_of(align, 0, 0));
  // A row measured again keeps its old height for the alignment.
  if (old_height > height) height = old_height;
  // 5.3
  const char letter = slot_letter(f.slots, vertical_slot);
  int32_t above = 0;
  switch (align_of(letter)) {
    case Align::bottom: above = height - depth; break;
    case Align::centre: above = height / 2; break;
    case Align::top: above = first_baseline; break;
  }
  const int32_t below = height - above;
  // 5.4
  bool any = false;
  int32_t smallest_first = 0;
  int32_t largest_last = 0;
  // The space above a cell of this size and vertical justification in the row's height.
  const auto space_above_of = [&](Align align, int32_t above_, int32_t below_) {
    const int32_t slack = height - (above_ + below_);
    switch (align) {
      case Align::bottom: return slack - std::max(0, depth - below_);
      case Align::centre: return slack / 2;
      case Align::top: return std::max(0, first_baseline - above_);
    }
    return 0;
  };
  const auto take_baselines = [&](const CellSize& s, int32_t space_above) {
    const int32_t first = s.first_baseline + space_above;
    const int32_t last = s.last_baseline + space_above;
    smallest_first = any ? std::min(smallest_first, first) : first;
    largest_last = any ? std::max(largest_last, last) : last;
    any = true;
  };
  // A cell outside the panel, its size cleared, placed where its measure and position would.
  const auto place_outside = [&](CellFields& outside, int32_t space_above) {
    outside.size.height_above = space_above;
    outside.size.height_below = height - space_above;
    outside.size.y_offset = space_above;
    outside.positioned = 1;
  };
  // Those the first pass summed up stand each as high above as any of its justification.
  int32_t outside_above[3] = {};
  for (const Align align : {Align::top, Align::centre, Align::bottom}) {
    const auto a = static_cast<size_t>(align);
    if (!outside_sum.aligned[a]) continue;
    outside_above[a] = space_above_of(align, 0, 0);
    take_baselines(CellSize{.first_baseline = outside_sum.smallest_first[a],
                            .last_baseline = outside_sum.largest_last[a]},
                   outside_above[a]);
  }
  status = measure_all(
      mode,
      [&](Object* cell, size_t at, const CellSize& s) {
        const int32_t space_above =
            space_above_of(align_of(static_cast<char>(s.vertical_just)), s.height_above,
                           s.height_below);
        take_baselines(s, space_above);
        // A cell the first pass took stands in the panel; one measured in each may not.
        CellFields* outside =
            at < n && passes[at].kept ? nullptr : row_outside::outside_panel(cell);
        if (outside) {
          place_outside(*outside, space_above);
          return host::status::ok;
        }
        const int32_t space_below = height - (s.height_above + s.height_below) - space_above;
        return send(cell, row_selector::position,
                    {int_item(ra::height_above, space_above + s.height_above),
                     int_item(ra::height_below, space_below + s.height_below),
                     int_item(ra::row_set, f.row_set)});
      },
      [&](CellFields& outside) {
        place_outside(outside,
                      outside_above[static_cast<size_t>(
                          align_of(static_cast<char>(outside.size.vertical_just)))]);
      });
  if (host::failed(status)) return status;
  if (listed) {
    // The cells outside the panel that the list left out are placed again only where the
    // height or a space above has moved since they were; those it listed are placed now. A
    // repeated row's are placed again and marked repeated, as their measure would, where the
    // end of the printer's pass may have cleared their sizes since they were
    // (gentcell.h's clear_repeated_size): where this row's count of such clears has moved, or
    // where a cell outside the panel may be watched by another row (the set_rules found one,
    // or something written: it left no quiet record).
    OutsidePanel::Placement& p = kept->placement;
    const bool all_watched = kept->quiet.valid || kept->quiet.pending;
    const bool marks_stand = p.repeat && all_watched && p.cleared == kept->watch.cleared;
    if ((f.repeat && !marks_stand) || height != p.height ||
        !std::equal(std::begin(outside_above), std::end(outside_above), p.above)) {
      for (size_t i = 0; i < n; ++i)
        if (CellFields* cf = found[i].outside) {
          place_outside(*cf, outside_above[static_cast<size_t>(
                                 align_of(static_cast<char>(cf->size.vertical_just)))]);
          if (f.repeat) cf->repeat = 1;
        }
      p.height = height;
      std::copy(std::begin(outside_above), std::end(outside_above), p.above);
      p.cleared = kept->watch.cleared;
    }
    OutsidePanel::Quiet& quiet = kept->quiet;
    bool any_placed = false;
    for (size_t k = 0; k < visit_count; ++k) {
      if (!(visits[k] & placing_mark)) continue;
      const size_t i = visits[k] & ~placing_mark;
      if (i >= n || !passes[i].kept || passes[i].outside != found[i].outside) {
        p.valid = false;  // a cell taken out or put in while measured
        break;
      }
      found[i].placed = true;
      any_placed = true;
      // One not found standing (a span, slots of its own) is asked again at each set_rules.
      if (!found[i].generation || found[i].generation != quiet.generation) quiet.pending = false;
    }
    if (any_placed && f.repeat == 0) p.repeat = false;
    if (static_cast<size_t>(std::max(f.cells.count, 0)) != n) p.valid = false;
    // Every cell outside the panel now stands placed: where nothing was written since the
    // set_rules that listed them, the next set_rules does only the cells in the panel, from
    // the list kept to those.
    if (quiet.pending && p.valid && kept->watch.writes == quiet.writes) {
      size_t inside = 0;
      for (size_t k = 0; k < visit_count; ++k)
        if (!(visits[k] & placing_mark)) kept->visits[inside++] = visits[k];
      kept->visit_count = inside;
      quiet.inside = inside;
      quiet.valid = true;
    }
    quiet.pending = false;
  } else if (kept) {
    // What this measure left the cells outside the panel, for the next: every one the first
    // pass cleared and placed must be the one set_rules found there. Their places are marked
    // anew, so the next set_rules asks every cell.
    kept->quiet.drop();
    bool whole = static_cast<size_t>(std::max(f.cells.count, 0)) == n && found_count >= n;
    for (size_t i = 0; i < std::min(n, found_count); ++i) {
      OutsidePanel::Found& e = found[i];
      e.placed = false;
      CellFields* outside = passes[i].kept ? passes[i].outside : nullptr;
      if (outside != e.outside || (outside && e.cell != f.cells.items[i])) whole = false;
      if (whole && outside) e.placed = true;
    }
    kept->placement = {};
    if (whole) {
      kept->placement = {
          .valid = true, .repeat = f.repeat != 0, .height = height, .cleared = kept->watch.cleared};
      std::copy(std::begin(outside_above), std::end(outside_above), kept->placement.above);
    }
  }
  // 5.5
  f.vertical_just = letter;
  if (f.size.width == 0) {
    f.size.width = width;
    f.size.minimum_width = minimum;
  }
  if (f.size.ascent == 0 && f.size.descent == 0) {
    f.size.ascent = above;
    f.size.descent = below;
    f.size.top = smallest_first;
    f.size.baseline_offset = largest_last;
  }
  return host::status::ok;
}

// What a row's measure reads of its items, in one walk.
constexpr int16_t measure_codes[] = {ra::rules_value, ra::column_pass, ra::fit_mode,
                                     held_rows::batch, held_rows::row_end};

Status row_measure(void* object, void* class_argument, int32_t, int32_t count,
                   AttributeItem* list) {
  RowFields& f = fields(object, class_argument);
  auto* self = static_cast<Object*>(object);
  answer_size(list, count, &f.size);
  PrintContext* context = f.print_context;
  // 1.
  if (!context) return host::status::ok;
  if (f.visibility >= 2) {
    ++f.write_stamp;
    f.size = {};
    return host::status::ok;
  }
  const ItemPick<measure_codes> given(list, count);
  const int32_t rules_value = given.find_int<ra::rules_value>(0);
  const AttributeItem* pass_item = given.find<ra::column_pass>();
  const int32_t mode = given.find_int<ra::fit_mode>(0);
  // A held row's column pass at a batch of early production: skipped while nothing it reads
  // has changed since its last one (gentheld.h).
  const AttributeItem* batch_item = given.find<held_rows::batch>();
  auto* batch = batch_item && pass_item && mode < -2
                    ? static_cast<HeldBatch*>(item_object(*batch_item))
                    : nullptr;
  // The column pass a kept row is sent as it ends counts as its first held pass.
  const HeldTable* table = nullptr;
  if (!batch && pass_item && mode == 0 && given.find_int<held_rows::row_end>(0))
    table = held_table(f.table);
  RowMeasureMemo* memo = nullptr;
  if ((batch || table) && !context->remeasure && !f.repeat) {
    if (!memo_of(f, self) && self->pool) return host::status::no_memory;
    memo = f.memo;
  }
  std::optional<held_row::Check> check;
  constexpr size_t most_cells = 64;
  uint32_t measures[most_cells];
  bool measures_known = false;
  if (memo) {
    if (batch && held_row::unchanged(*batch, f, memo->held)) {
      if (const Status status = held_row::leave_behind(*batch, f, memo->held); host::failed(status))
        return status;
      if (!batch->checking) return host::status::ok;
      check.emplace(f, memo->cell_class, context, memo->held);
    }
    measures_known = held_row::before_pass(batch, f, memo->cell_class, measures, most_cells);
  } else if (batch) {
    kept_measure::MeasuredClass classes;
    held_row::before_pass(batch, f, classes, measures, 0);
  }
  ++f.write_stamp;
  const uint64_t made = kept_measure::lines_made();
  const Status status = measure_row(f, self, context, rules_value, pass_item, mode);
  if (host::failed(status)) return status;
  const bool lines = kept_measure::lines_made() != made;
  if (check) check->compare(f, context);
  if (memo && batch)
    held_row::record(*batch, f, memo->held, memo->cell_class, memo->pool,
                     measures_known ? measures : nullptr, lines);
  else if (memo)
    held_row::record_end(*table, f, memo->held, memo->cell_class, memo->pool,
                         measures_known ? measures : nullptr, lines);
  return status;
}

// The row's measure is this class's own: the last row class met, and what its walk found.
bool own_measure(const host::ClassNode* node) {
  static KeptClass met;
  static bool own = false;
  if (met.holds(node)) return own;
  const host::DispatchEntry* e = host::find_method(node, row_selector::measure);
  own = e && e->routine && reinterpret_cast<host::MethodRoutine>(e->routine->code) == &row_measure;
  met.take(node);
  return own;
}

// Where this class's part lies in the rows of the last class met.
PartPlace row_place{};

}  // namespace

namespace held_row {

Status pass(Object* row, HeldBatch* batch, int32_t fit_mode) {
  if (!row) return host::status::ok;
  // What row_measure would find first, for a pass it would skip: the row then leaves behind
  // what the pass would have, and is not sent it. The checking mode measures it after all.
  if (batch && !batch->checking && fit_mode < -2 && own_measure(row->class_node)) {
    RowFields* f = placed_part<RowFields>(row_place, row, "GENDOC", "TROW");
    const PrintContext* c = f ? f->print_context : nullptr;
    if (f && c && f->visibility < 2 && !c->remeasure && !f->repeat && f->memo &&
        unchanged(*batch, *f, f->memo->held))
      return leave_behind(*batch, *f, f->memo->held);
  }
  return send(row, row_selector::measure,
              {int_item(ra::remeasure, 0), int_item(ra::column_pass, 1),
               int_item(ra::fit_mode, fit_mode), address_item(held_rows::batch, batch)});
}

}  // namespace held_row

namespace {

// ---- cell replacement

Status row_modify_row(void* object, void* class_argument, int32_t, int32_t count,
                      AttributeItem* list) {
  RowFields& f = fields(object, class_argument);
  auto* self = static_cast<Object*>(object);
  ObjectList* removed = &f.removed;
  ObjectList* added = &f.added;
  // 1. The undo record lives with the row kept before the table's current row.
  if (Object* current = find_object(list, count, ra::current_row)) {
    Object* keeper = current;
    ItemList sets{result_item(ra::table_row_sets, host::type::fixed_array)};
    if (f.table && !host::failed(get_attributes(f.table, sets)) && sets[0].pointer) {
      // The current row is not kept until it ends: then the last kept row is the one before.
      const auto* rows = static_cast<const ObjectList*>(sets[0].pointer);
      Object* previous = nullptr;
      bool found = false;
      for (int32_t set = 0; set < sets[0].length && !found; ++set)
        for (int32_t i = 0; i < rows[set].count && !found; ++i) {
          auto* row = static_cast<Object*>(rows[set].items[i]);
          if (!row) continue;
          found = row == current;
          if (!found) previous = row;
        }
      if (previous) keeper = previous;
    }
    ItemList lists{result_item(ra::removed, host::type::fixed_array),
                   result_item(ra::added, host::type::fixed_array),
                   result_item(ra::owner_row, host::type::object)};
    Status status = get_attributes(keeper, lists);
    if (host::failed(status)) return status;
    removed = static_cast<ObjectList*>(lists[0].pointer);
    added = static_cast<ObjectList*>(lists[1].pointer);
    if (!item_object(lists[2])) {
      ItemList owner{object_item(ra::owner_row, self)};
      if (host::failed(status = set_attributes(keeper, owner))) return status;
    }
  }
  // 2.
  Object* cell = find_object(list, count, ra::new_cell);
  if (!cell) return host::status::bad_request;
  const bool record = find_int(list, count, ra::no_record, 0) == 0;
  ItemList place{result_item(ra::first_column, host::type::address),
                 result_item(ra::span, host::type::int32)};
  Status status = get_attributes(cell, place);
  if (host::failed(status)) return status;
  const auto* first = static_cast<const ColumnLayout*>(item_object(place[0]));
  const int32_t from = first ? first->number : 0;
  const int32_t to = from + std::max(item_int(place[1]), 1) - 1;
  // The cell may be of another class than those it replaces.
  if (f.memo) f.memo->own_edges.known = false;
  for (int32_t i = 0; i < f.cells.count;) {
    auto* old = static_cast<Object*>(f.cells.items[i]);
    ItemList columns{result_item(ra::first_column, host::type::address),
                     result_item(ra::span, host::type::int32)};
    if (!old || host::failed(get_attributes(old, columns))) {
      ++i;
      continue;
    }
    const auto* c = static_cast<const ColumnLayout*>(item_object(columns[0]));
    const int32_t a = c ? c->number : 0;
    const int32_t b = a + std::max(item_int(columns[1]), 1) - 1;
    if (b < from || a > to) {
      ++i;
      continue;
    }
    if (record) {
      if (host::failed(status = bind(old))) return status;
      if (add_gen_obj(removed, old) < 0) {
        release(old);
        return host::status::no_memory;
      }
    }
    if (f.memo) row_outside::unwatch(f.memo->outside, old);
    lose_gen_objs(&f.cells, i, 1);
    if (host::failed(status = release(old))) return status;
  }
  // 3.
  if (record) {
    if (host::failed(status = bind(cell))) return status;
    if (add_gen_obj(added, cell) < 0) {
      release(cell);
      return host::status::no_memory;
    }
  }
  if (host::failed(status = bind(cell))) return status;
  if (add_gen_obj(&f.cells, cell) < 0) {
    release(cell);
    return host::status::no_memory;
  }
  return host::status::ok;
}

Status row_do_mods(void* object, void* class_argument, int32_t, int32_t count,
                   AttributeItem* list) {
  RowFields& f = fields(object, class_argument);
  const ObjectList& entries = find_int(list, count, ra::replay_removed, 0) ? f.removed : f.added;
  Object* owner = f.owner_row ? f.owner_row : static_cast<Object*>(object);
  for (int32_t i = 0; i < entries.count; ++i) {
    const Status status = send(owner, row_selector::modify_row,
                               {object_item(ra::new_cell, entries.items[i]),
                                int_item(ra::no_record, 1)});
    if (host::failed(status)) return status;
  }
  return host::status::ok;
}

using kel::Registration;
constexpr MethodRegistration methods[] = {
    {host::selector::new_object, &row_new, host::registration::class_method},
    {host::selector::delete_object, &row_delete},
    {host::selector::bind, &row_bind},
    {host::selector::release, &row_release},
    {row_selector::cell_start, &row_cell_start},
    {row_selector::cell_end, &row_cell_end},
    {row_selector::row_start, &row_row_start},
    {row_selector::row_end, nullptr, host::registration::instance_method, Registration::declared},
    {row_selector::render, nullptr, host::registration::instance_method, Registration::declared},
    {row_selector::set_edges, &row_set_edges},
    {row_selector::set_rules, &row_set_rules},
    {row_selector::measure, &row_measure},
    {row_selector::modify_row, &row_modify_row},
    {row_selector::do_mods, &row_do_mods},
};

// An object pointer list is served in place.
constexpr host::AttributeTableEntry list_field(int16_t code, size_t offset) {
  return {.code = code,
          .offset = static_cast<int32_t>(offset),
          .flags = host::attribute_flags::ordinary,
          .type = host::type::fixed_array,
          .count = 1,
          .element_size = sizeof(ObjectList)};
}

constexpr size_t size_words = offsetof(RowFields, size);
constexpr host::AttributeTableEntry attributes[] = {
    field(ra::row_set_flags, offsetof(RowFields, row_set_flags), host::type::int32),
    field(ra::edges, offsetof(RowFields, edge_bits), host::type::int32),
    field(ra::keep, offsetof(RowFields, keep), host::type::int32),
    field(ra::row_set, offsetof(RowFields, row_set), host::type::int32),
    field(ra::environment, offsetof(RowFields, environment), host::type::object),
    field(ra::environment_slots, offsetof(RowFields, slots), host::type::address),
    field(cell_attr::width, size_words + offsetof(MeasureRecord, width), host::type::int32),
    field(ra::height_above, size_words + offsetof(MeasureRecord, ascent), host::type::int32),
    field(ra::height_below, size_words + offsetof(MeasureRecord, descent), host::type::int32),
    // Where the row's section places it: its measure only clears them.
    unstamped_field(ra::x_offset, offsetof(RowFields, x_offset), host::type::int32),
    unstamped_field(ra::y_offset, offsetof(RowFields, y_offset), host::type::int32),
    field(ra::table, offsetof(RowFields, table), host::type::object),
    field(ra::split_flags, offsetof(RowFields, split_flags), host::type::int32),
    field(ra::control, offsetof(RowFields, control), host::type::character),
    field(ra::largest_row_span, offsetof(RowFields, largest_row_span), host::type::int32),
    field(ra::attribute_2457, offsetof(RowFields, attribute_2457), host::type::int32),
    field(ra::visibility, offsetof(RowFields, visibility), host::type::int32),
    list_field(ra::cells, offsetof(RowFields, cells)),
    list_field(ra::removed, offsetof(RowFields, removed)),
    list_field(ra::added, offsetof(RowFields, added)),
    field(ra::owner_row, offsetof(RowFields, owner_row), host::type::object),
    field(ra::repeat, offsetof(RowFields, repeat), host::type::int32),
    field(ra::placed, offsetof(RowFields, placed), host::type::int32),
    field(host::attr::print_context, offsetof(RowFields, print_context), host::type::address),
};

}  // namespace

}  // namespace kel::gendoc

host::Status gentrow(host::ClassLoadRequest* request) {
  using namespace kel::gendoc;
  return kel::load_class(request, {.name_space = "GENDOC",
                                   .class_name = "TROW",
                                   .parent = "ZUN.ZUN",
                                   .module_names = module_names,
                                   .class_flags = 3,
                                   .instance_size = sizeof(RowFields),
                                   .methods = methods,
                                   .attributes = attributes,
                                   .write_stamp = offsetof(RowFields, write_stamp)});
}
