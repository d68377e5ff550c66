// A table's held rows at a batch of early production (gentheld.h): the table's snapshot of
// what a held row's column pass reads through shared records, and the rows' records of their
// last pass, by which a pass with nothing changed is skipped.
#include "gendoc/gentheld.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "common/attrs.h"
#include "common/classarg.h"
#include "common/styleslots.h"
#include "gendoc/genenv.h"
#include "gendoc/gentbl.h"
#include "gendoc/gentcpart.h"
#include "gendoc/gentrow.h"
#include "host/services.h"
#include "host/styles.h"

namespace kel::gendoc {

using host::AttributeItem;
using host::Object;
using host::Status;

MeasureContext MeasureContext::of(const PrintContext* c) {
  MeasureContext w;
  std::memset(&w, 0, sizeof w);
  if (!c) return w;
  w.remeasure = c->remeasure;
  w.page_width_drawing = c->page_width_drawing;
  w.size_percentage = c->size_percentage;
  w.flyover_mark_width = c->flyover_mark_width;
  w.y_resolution = c->y_resolution;
  w.margin_x_measuring = c->margin_x_measuring;
  w.page_height = c->page_height;
  w.line_count = c->line_count;
  w.x_scale = c->x_scale;
  w.y_scale = c->y_scale;
  w.easel = c->easel;
  w.default_font = c->default_font;
  return w;
}

namespace {

constexpr uint32_t page_edges = 0x400000 | 0x800000;  // a row's edge bits: a page's top, bottom

bool reserve(PoolBuffer& b, host::PoolObject* pool, size_t size) {
  if (size <= b.capacity) return true;
  const size_t room = std::max(size, b.capacity * 2);
  auto* block = static_cast<unsigned char*>(pool->allocate(pool, room, 0));
  if (!block) return false;
  if (b.size) std::memcpy(block, b.data, b.size);
  if (b.data) pool->release(pool, b.data, static_cast<int64_t>(b.capacity), 0);
  b.data = block;
  b.capacity = room;
  return true;
}

template <typename T>
bool append(PoolBuffer& b, host::PoolObject* pool, const T& value) {
  if (!reserve(b, pool, b.size + sizeof value)) return false;
  std::memcpy(b.data + b.size, &value, sizeof value);
  b.size += sizeof value;
  return true;
}

PartPlace row_place{};
PartPlace cell_place{};

RowFields* row_part(void* row) { return placed_part<RowFields>(row_place, row, "GENDOC", "TROW"); }
CellFields* cell_part(void* cell) {
  return placed_part<CellFields>(cell_place, cell, "GENDOC", "TCELL");
}

// The print context's words a column pass reads.
bool take_context(PoolBuffer& b, host::PoolObject* pool, const PrintContext* c) {
  return append(b, pool, MeasureContext::of(c));
}

// What a pass reads of a column (its natural, minimum and floor widths it only widens).
bool take_columns(PoolBuffer& b, host::PoolObject* pool, const ColumnTable& columns) {
  for (const ColumnLayout* col = columns.all_columns; col; col = col->next_in_table) {
    struct Words {
      const ColumnLayout* column;
      const ColumnLayout* next;
      const char* width_text;
      int32_t number, display_width, total_width, excluded, width_text_length, panel;
      uint32_t flags;
      int32_t justification;
    } w;
    std::memset(&w, 0, sizeof w);
    w = {col,        col->next,      col->width_text, col->number,
         col->display_width, col->total_width, col->excluded, col->width_text_length,
         col->panel, col->flags,     col->justification};
    if (!append(b, pool, w)) return false;
  }
  return true;
}

// The slot arrays the held cells (and their rows) point to, each once, with the words of its
// font; *own_width is set when one gives a cell a width of its own.
struct SlotArrays {
  std::vector<const AttributeItem*> seen;
  const AttributeItem* recent[64] = {};
  void add(const AttributeItem* slots) {
    if (!slots) return;
    const AttributeItem*& r = recent[(reinterpret_cast<uintptr_t>(slots) >> 5) & 63];
    if (r == slots) return;
    r = slots;
    if (std::find(seen.begin(), seen.end(), slots) == seen.end()) seen.push_back(slots);
  }
};

bool take_slots(PoolBuffer& b, host::PoolObject* pool, const TableFields& t, bool* own_width) {
  SlotArrays arrays;
  const ObjectList& body = t.rows[row_set::body];
  for (int32_t i = 0; i < body.count; ++i) {
    const RowFields* row = body.items[i] ? row_part(body.items[i]) : nullptr;
    if (!row) continue;
    arrays.add(row->slots);
    for (int32_t k = 0; k < row->cells.count; ++k) {
      const CellFields* cf = row->cells.items[k] ? cell_part(row->cells.items[k]) : nullptr;
      if (!cf) continue;
      arrays.add(cf->slots);
      arrays.add(cf->environment_slots);
    }
  }
  std::sort(arrays.seen.begin(), arrays.seen.end());
  for (const AttributeItem* slots : arrays.seen) {
    const AttributeItem& width = slots[tcell::cell_slot::cell_width];
    if (width.type && item_int(width) != 0) *own_width = true;
    if (!append(b, pool, slots)) return false;
    if (!reserve(b, pool, b.size + sizeof *slots * host::style::slot_items)) return false;
    std::memcpy(b.data + b.size, slots, sizeof *slots * host::style::slot_items);
    b.size += sizeof *slots * host::style::slot_items;
    const auto* font = slots[slot::font].type
                           ? static_cast<const FontRecord*>(slots[slot::font].value.address)
                           : nullptr;
    const int32_t words[4] = {font ? font->device_font_id : 0, font ? font->line_height : 0,
                              font ? font->ascent : 0, font ? font->descent : 0};
    if (!append(b, pool, words)) return false;
  }
  return true;
}

HeldTable* held_of(TableFields& t) {
  host::PoolObject* pool = t.columns.pool;
  if (t.held || !pool) return t.held;
  void* block = pool->allocate(pool, sizeof(HeldTable), 0);
  if (block) t.held = new (block) HeldTable;
  return t.held;
}

}  // namespace

// The widths kept so far, given: the last kept for each style.
Status flush_widths(HeldBatch& b) {
  using Entry = HeldBatch::StyleWidth;
  const size_t n = b.widths.size / sizeof(Entry);
  const auto* entries = reinterpret_cast<const Entry*>(b.widths.data);
  std::vector<size_t> order(n);
  for (size_t i = 0; i < n; ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t x, size_t y) { return entries[x].style < entries[y].style; });
  Status status = host::status::ok;
  for (size_t i = 0; i < n; ++i) {
    if (i + 1 < n && entries[order[i + 1]].style == entries[order[i]].style) continue;
    ItemList width{int_item(cell_attr::width, entries[order[i]].width)};
    if (const Status s = set_attributes(entries[order[i]].style, width); host::failed(s))
      status = s;
  }
  b.widths.size = 0;
  for (HeldBatch::Recent& r : b.recent) r = {};
  return status;
}

namespace {

void note_width(HeldBatch& b, Object* style, int32_t width) {
  using Entry = HeldBatch::StyleWidth;
  HeldBatch::Recent& r = b.recent[(reinterpret_cast<uintptr_t>(style) >> 5) & 63];
  auto* entries = reinterpret_cast<Entry*>(b.widths.data);
  if (r.style == style) {
    entries[r.at].width = width;
    return;
  }
  if (!append(b.widths, b.pool, Entry{style, width})) {
    // No room to keep it: what was kept is given now, then this one, in the order given.
    flush_widths(b);
    ItemList items{int_item(cell_attr::width, width)};
    set_attributes(style, items);
    return;
  }
  r = {style, b.widths.size / sizeof(Entry) - 1};
}

}  // namespace

Status held_rows_step(TableFields& t, Object*, int32_t step, HeldBatch** batch) {
  *batch = nullptr;
  HeldTable* h = held_of(t);
  if (!h) return host::status::ok;
  HeldBatch& b = h->batch;
  host::PoolObject* pool = t.columns.pool;
  if (step != 0) {
    const Status status = flush_widths(b);
    if (b.lines_pending && b.context)
      b.context->alignment_offset = b.context->x_shift = b.context->y_shift = 0;
    b.lines_pending = false;
    h->skipped += b.skipped;
    h->measured += b.measured;
    return status;
  }
  const char* checking = std::getenv(held_rows::check_variable);
  b.checking = checking && *checking && std::strcmp(checking, "0") != 0;
  b.context = t.print_context;
  b.pool = pool;
  b.widths.size = 0;
  for (HeldBatch::Recent& r : b.recent) r = {};
  b.lines_pending = false;
  b.skipped = b.measured = 0;
  bool own_width = false;
  h->taking.size = 0;
  if (!take_context(h->taking, pool, t.print_context) || !take_columns(h->taking, pool, t.columns) ||
      !take_slots(h->taking, pool, t, &own_width))
    return host::status::no_memory;
  if (h->taking.size != h->snapshot.size ||
      std::memcmp(h->taking.data, h->snapshot.data, h->taking.size) != 0)
    ++h->generation;
  std::swap(h->taking, h->snapshot);
  b.generation = h->generation;
  b.skipping = !own_width;
  *batch = &b;
  return host::status::ok;
}

Status table_held_rows(void* object, void* class_argument, int32_t, int32_t count,
                       AttributeItem* list) {
  TableFields& t = instance_data<TableFields>(object, class_argument);
  HeldBatch* batch = nullptr;
  const Status status =
      held_rows_step(t, static_cast<Object*>(object), find_int(list, count, held_rows::step, 0), &batch);
  for_each_item(list, count, [&](AttributeItem& item) {
    if (item.code != held_rows::batch) return;
    item.type = host::type::address;
    item.value.address = batch;
  });
  return status;
}

void held_rows_counts(const TableFields& t, uint64_t* skipped, uint64_t* measured) {
  *skipped = t.held ? t.held->skipped : 0;
  *measured = t.held ? t.held->measured : 0;
}

namespace held_row {

bool unchanged(const HeldBatch& b, const RowFields& f, const HeldPass& p,
               kept_measure::MeasuredClass& cells) {
  if (!b.skipping || !p.valid || p.generation != b.generation || f.write_stamp != p.stamp ||
      f.edge_bits != p.edge_bits || (f.edge_bits & page_edges) ||
      std::memcmp(&f.size, &p.size, sizeof f.size) != 0 ||
      static_cast<size_t>(f.cells.count) != p.count)
    return false;
  for (size_t i = 0; i < p.count; ++i) {
    const HeldCell& k = p.cells[i];
    if (f.cells.items[i] != k.cell) return false;
    if (!k.cell) continue;
    const CellFields* cf = kept_measure::measured_fields(static_cast<Object*>(k.cell), cells);
    if (!cf || cf->write_stamp != k.stamp || cf->edge_bits != k.edge_bits ||
        std::memcmp(&cf->size, &k.size, sizeof k.size) != 0)
      return false;
  }
  return true;
}

Status leave_behind(HeldBatch& b, RowFields& f, const HeldPass& p) {
  f.x_offset = f.y_offset = 0;
  for (size_t i = 0; i < p.count; ++i) {
    const HeldCell& k = p.cells[i];
    if (k.cell && k.measured && k.style) note_width(b, k.style, k.reported_width);
  }
  if (p.any_lines) b.lines_pending = true;
  ++b.skipped;
  return host::status::ok;
}

bool before_pass(HeldBatch& b, const RowFields& f, kept_measure::MeasuredClass& cells,
                 uint32_t* measures, size_t max_cells) {
  const auto n = static_cast<size_t>(std::max(f.cells.count, 0));
  bool known = n <= max_cells;
  for (size_t i = 0; known && i < n; ++i) {
    auto* cell = static_cast<Object*>(f.cells.items[i]);
    const CellFields* cf = cell ? kept_measure::measured_fields(cell, cells) : nullptr;
    if (cell && !cf) known = false;
    measures[i] = cf ? cf->measures : 0;
  }
  if (!known) flush_widths(b);
  return known;
}

void mark_written(RowFields& f) { ++f.write_stamp; }

void free_pass(HeldPass& p, host::PoolObject* pool) {
  if (p.cells) pool->release(pool, p.cells, static_cast<int64_t>(p.capacity * sizeof *p.cells), 0);
  p = HeldPass{};
}

void record(HeldBatch& b, const RowFields& f, HeldPass& p, kept_measure::MeasuredClass& cells,
            host::PoolObject* pool, const uint32_t* measures, bool lines) {
  ++b.measured;
  if (lines) b.lines_pending = false;
  p.valid = false;
  if (!measures) return;
  const auto n = static_cast<size_t>(std::max(f.cells.count, 0));
  if (p.capacity < n) {
    free_pass(p, pool);
    p.cells = static_cast<HeldCell*>(pool->allocate(pool, std::max<size_t>(n, 1) * sizeof(HeldCell), 0));
    if (!p.cells) return;
    p.capacity = std::max<size_t>(n, 1);
  }
  bool valid = f.repeat == 0 && f.print_context && f.print_context->remeasure == 0;
  for (size_t i = 0; i < n; ++i) {
    auto* cell = static_cast<Object*>(f.cells.items[i]);
    HeldCell& k = p.cells[i];
    k = HeldCell{};
    k.cell = cell;
    if (!cell) continue;
    const CellFields* cf = kept_measure::measured_fields(cell, cells);
    // Every cell's class was checked before the pass: its style's width was given by it.
    if (!cf) return;
    k.style = cf->style;
    k.size = cf->size;
    k.stamp = cf->write_stamp;
    k.edge_bits = cf->edge_bits;
    k.reported_width = cf->reported_width;
    k.measured = cf->measures != measures[i];
    if (k.measured && k.style) note_width(b, k.style, k.reported_width);
    if (cf->nested_table || cf->per_set || !cf->print_context) valid = false;
  }
  p.count = n;
  p.generation = b.generation;
  p.stamp = f.write_stamp;
  p.edge_bits = f.edge_bits;
  p.size = f.size;
  p.any_lines = lines;
  p.valid = valid;
}

// ---- the checking mode

namespace {

const ColumnLayout* column_of(const CellFields& cf) { return cf.first_column; }

}  // namespace

Check::Check(const RowFields& f, kept_measure::MeasuredClass& classes, const PrintContext* c,
             const HeldPass& p)
    : row(sizeof f) {
  std::memcpy(row.data(), &f, sizeof f);
  const auto n = static_cast<size_t>(std::max(f.cells.count, 0));
  cells.resize(n);
  columns.assign(3 * n, 0);
  tallest.assign(n, nullptr);
  for (size_t i = 0; i < n; ++i) {
    auto* cell = static_cast<Object*>(f.cells.items[i]);
    const CellFields* cf = cell ? kept_measure::measured_fields(cell, classes) : nullptr;
    if (!cf) continue;
    std::memcpy(static_cast<void*>(&cells[i]), cf, sizeof *cf);
    if (const ColumnLayout* col = column_of(*cf)) {
      columns[3 * i] = col->natural_width;
      columns[3 * i + 1] = col->minimum_width;
      columns[3 * i + 2] = col->floor_width;
    }
    if (cf->environment_slots) tallest[i] = cf->environment_slots[env_item::tallest_font].value.address;
  }
  alignment[0] = p.any_lines ? 0 : c->alignment_offset;
  alignment[1] = p.any_lines ? 0 : c->x_shift;
  alignment[2] = p.any_lines ? 0 : c->y_shift;
}

namespace {

[[noreturn]] void differs(const void* row, const char* what, size_t cell) {
  std::fprintf(stderr,
               "kel: a held row (%p) skipped at a batch measures differently: %s (cell %zu)\n",
               row, what, cell);
  std::abort();
}

}  // namespace

void Check::compare(const RowFields& f, const PrintContext* c) const {
  RowFields was;
  std::memcpy(static_cast<void*>(&was), row.data(), sizeof was);
  RowFields now;
  std::memcpy(static_cast<void*>(&now), &f, sizeof now);
  now.measures_sent = was.measures_sent;
  now.renders_sent = was.renders_sent;
  now.write_stamp = was.write_stamp;
  if (std::memcmp(static_cast<const void*>(&now), &was, sizeof now) != 0) differs(&f, "the row", 0);
  for (size_t i = 0; i < cells.size() && i < static_cast<size_t>(f.cells.count); ++i) {
    auto* cell = static_cast<Object*>(f.cells.items[i]);
    const CellFields* cf = cell ? cell_part(cell) : nullptr;
    if (!cf) continue;
    CellFields after;
    std::memcpy(static_cast<void*>(&after), cf, sizeof after);
    after.measures = cells[i].measures;
    after.write_stamp = cells[i].write_stamp;
    after.kept_lines[0].stamp = cells[i].kept_lines[0].stamp;
    after.kept_lines[1].stamp = cells[i].kept_lines[1].stamp;
    if (std::memcmp(static_cast<const void*>(&after), &cells[i], sizeof after) != 0)
      differs(&f, "a cell's fields", i);
    if (const ColumnLayout* col = column_of(*cf)) {
      if (col->natural_width != columns[3 * i] || col->minimum_width != columns[3 * i + 1] ||
          col->floor_width != columns[3 * i + 2])
        differs(&f, "a column's widths", i);
    }
    if (cf->environment_slots &&
        cf->environment_slots[env_item::tallest_font].value.address != tallest[i])
      differs(&f, "the tallest font", i);
  }
  if (c->alignment_offset != alignment[0] || c->x_shift != alignment[1] ||
      c->y_shift != alignment[2])
    differs(&f, "the alignment", 0);
}

}  // namespace held_row

}  // namespace kel::gendoc
