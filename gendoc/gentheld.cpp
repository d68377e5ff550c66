// A table's held rows at a batch of early production (gentheld.h): the table's snapshot of
// what a held row's column pass reads through shared records, and the rows' records of their
// last pass, by which a pass with nothing changed is skipped.
#include "gendoc/gentheld.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Two records without padding, compared as bytes.
template <typename Record>
bool same_words(const Record& a, const Record& b) {
  static_assert(std::has_unique_object_representations_v<Record>);
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// A cell's size as a pass left it (compared some hundred times a printed row): where the
// machine has them, four 16-byte compares, the last overlapping the third, in place of a call.
[[gnu::always_inline]] inline bool same_size(const CellSize& a, const CellSize& b) {
  static_assert(std::has_unique_object_representations_v<CellSize>);
#if defined(__SSE2__)
  static_assert(sizeof(CellSize) > 48 && sizeof(CellSize) <= 64);
  const auto* x = reinterpret_cast<const unsigned char*>(&a);
  const auto* y = reinterpret_cast<const unsigned char*>(&b);
  const auto at = [&](size_t offset) {
    return _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(x + offset)),
                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + offset)));
  };
  const __m128i all = _mm_and_si128(_mm_and_si128(at(0), at(16)),
                                    _mm_and_si128(at(32), at(sizeof(CellSize) - 16)));
  return _mm_movemask_epi8(all) == 0xFFFF;
#else
  return std::memcmp(&a, &b, sizeof a) == 0;
#endif
}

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
PartPlace table_place{};

[[gnu::always_inline]] inline RowFields* row_part(void* row) {
  return placed_part<RowFields>(row_place, row, "GENDOC", "TROW");
}
[[gnu::always_inline]] inline CellFields* cell_part(void* cell) {
  return placed_part<CellFields>(cell_place, cell, "GENDOC", "TCELL");
}
const TableFields* table_part(void* table) {
  return placed_part<TableFields>(table_place, table, "GENDOC", "TABLE");
}

// The print context's words a column pass reads.
bool take_context(PoolBuffer& b, host::PoolObject* pool, const PrintContext* c) {
  return append(b, pool, MeasureContext::of(c));
}

// The words of a column a pass reads (its natural, minimum and floor widths it only widens).
struct ColumnWords {
  const ColumnLayout* column;
  const ColumnLayout* next;
  const char* width_text;
  int32_t number, display_width, total_width, excluded, width_text_length, panel;
  uint32_t flags;
  int32_t justification;
};

ColumnWords column_words(const ColumnLayout* col) {
  ColumnWords w;
  std::memset(&w, 0, sizeof w);
  w = {col,        col->next,      col->width_text, col->number,
       col->display_width, col->total_width, col->excluded, col->width_text_length,
       col->panel, col->flags,     col->justification};
  return w;
}

// The bytes of a slot array in a snapshot: its address, its items, its font's words.
constexpr size_t slot_entry = sizeof(const AttributeItem*) +
                              sizeof(AttributeItem) * host::style::slot_items + 4 * sizeof(int32_t);

void font_words(const AttributeItem* slots, int32_t* words) {
  const auto* font = slots[slot::font].type
                         ? static_cast<const FontRecord*>(slots[slot::font].value.address)
                         : nullptr;
  words[0] = font ? font->device_font_id : 0;
  words[1] = font ? font->line_height : 0;
  words[2] = font ? font->ascent : 0;
  words[3] = font ? font->descent : 0;
}

bool take_columns(PoolBuffer& b, host::PoolObject* pool, const ColumnTable& columns) {
  for (const ColumnLayout* col = columns.all_columns; col; col = col->next_in_table)
    if (!append(b, pool, column_words(col))) return false;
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
  // The rows' cells mostly point to the arrays the cell in their place in the row before
  // points to: those are added already.
  struct Pair {
    const AttributeItem* slots;
    const AttributeItem* environment;
  };
  constexpr int32_t places = 64;
  Pair before[places] = {};
  const AttributeItem* row_before = nullptr;
  for (int32_t i = 0; i < body.count; ++i) {
    const RowFields* row = body.items[i] ? row_part(body.items[i]) : nullptr;
    if (!row) continue;
    if (row->slots != row_before) arrays.add(row_before = row->slots);
    for (int32_t k = 0; k < row->cells.count; ++k) {
      const CellFields* cf = row->cells.items[k] ? cell_part(row->cells.items[k]) : nullptr;
      if (!cf) continue;
      if (k < places) {
        Pair& p = before[k];
        if (p.slots == cf->slots && p.environment == cf->environment_slots) continue;
        p = {cf->slots, cf->environment_slots};
      }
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
    int32_t words[4];
    font_words(slots, words);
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
    const Status s = tcell::give_style_width(entries[order[i]].style, entries[order[i]].width);
    if (host::failed(s)) status = s;
  }
  b.widths.size = 0;
  for (HeldBatch::Recent& r : b.recent) r = {};
  return status;
}

namespace {

// A style not among the recent ones: its width kept at the end.
[[gnu::noinline]] void note_new_width(HeldBatch& b, HeldBatch::Recent& r, Object* style, int32_t width) {
  using Entry = HeldBatch::StyleWidth;
  if (!append(b.widths, b.pool, Entry{style, width})) {
    // No room to keep it: what was kept is given now, then this one, in the order given.
    flush_widths(b);
    tcell::give_style_width(style, width);
    return;
  }
  r = {style, b.widths.size / sizeof(Entry) - 1};
}

// Inline where a skipped row notes its cells' widths: most often a recent style's.
[[gnu::always_inline]] inline void note_width(HeldBatch& b, Object* style, int32_t width) {
  HeldBatch::Recent& r = b.recent[(reinterpret_cast<uintptr_t>(style) >> 5) & 63];
  if (r.style == style) {
    reinterpret_cast<HeldBatch::StyleWidth*>(b.widths.data)[r.at].width = width;
    return;
  }
  note_new_width(b, r, style, width);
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
  if (!take_context(h->taking, pool, t.print_context) || !take_columns(h->taking, pool, t.columns))
    return host::status::no_memory;
  h->taking_slots = h->taking.size;
  if (!take_slots(h->taking, pool, t, &own_width)) return host::status::no_memory;
  if (h->taking.size != h->snapshot.size ||
      std::memcmp(h->taking.data, h->snapshot.data, h->taking.size) != 0)
    ++h->generation;
  std::swap(h->taking, h->snapshot);
  std::swap(h->taking_slots, h->snapshot_slots);
  b.generation = h->generation;
  b.skipping = !own_width;
  *batch = &b;
  return host::status::ok;
}

Status table_held_rows(void* object, void* class_argument, int32_t, int32_t count,
                       AttributeItem* list) {
  TableFields& t = instance_data<TableFields>(object, class_argument);
  const int32_t step = find_int(list, count, held_rows::step, 0);
  if (step == 2) {
    const AttributeItem* b = find_item(list, count, held_rows::batch);
    const AttributeItem* r = find_item(list, count, held_rows::rows);
    auto* batch = b ? static_cast<HeldBatch*>(item_object(*b)) : nullptr;
    auto* rows = r ? static_cast<Object* const*>(item_object(*r)) : nullptr;
    const int32_t n = find_int(list, count, held_rows::row_count, 0);
    const int32_t fit_mode = find_int(list, count, row_attr::fit_mode, 0);
    for (int32_t i = 0; rows && i < n; ++i)
      if (const Status s = held_row::pass(rows[i], batch, fit_mode); host::failed(s)) return s;
    return host::status::ok;
  }
  HeldBatch* batch = nullptr;
  const Status status = held_rows_step(t, static_cast<Object*>(object), step, &batch);
  for_each_item(list, count, [&](AttributeItem& item) {
    if (item.code != held_rows::batch) return;
    item.type = host::type::address;
    item.value.address = batch;
  });
  return status;
}

const HeldTable* held_table(Object* table) {
  const TableFields* t = table ? table_part(table) : nullptr;
  return t ? t->held : nullptr;
}

void held_rows_counts(const TableFields& t, uint64_t* skipped, uint64_t* measured) {
  *skipped = t.held ? t.held->skipped : 0;
  *measured = t.held ? t.held->measured : 0;
}

namespace held_row {

bool unchanged(const HeldBatch& b, const RowFields& f, const HeldPass& p) {
  if (!b.skipping || !p.valid || p.generation != b.generation || f.write_stamp != p.stamp ||
      f.edge_bits != p.edge_bits || (f.edge_bits & page_edges) || !same_words(f.size, p.size) ||
      static_cast<size_t>(f.cells.count) != p.count)
    return false;
  // Some ten rows a printed row skipped: the cells' parts are where the pass found them while
  // their class is the same.
  for (size_t i = 0; i < p.count; ++i) {
    const HeldCell& k = p.cells[i];
    if (f.cells.items[i] != k.cell) return false;
    if (!k.cell) continue;
    const CellFields* cf = k.fields;
    if (!k.cell_class.holds(k.cell->class_node) || cf->write_stamp != k.stamp ||
        cf->edge_bits != k.edge_bits || !same_size(cf->size, k.size))
      return false;
  }
  return true;
}

Status leave_behind(HeldBatch& b, RowFields& f, const HeldPass& p) {
  f.x_offset = f.y_offset = 0;
  for (size_t i = 0; i < p.note_count; ++i) note_width(b, p.notes[i].style, p.notes[i].width);
  if (p.any_lines) b.lines_pending = true;
  ++b.skipped;
  return host::status::ok;
}

bool before_pass(HeldBatch* b, const RowFields& f, kept_measure::MeasuredClass& cells,
                 uint32_t* measures, size_t max_cells) {
  const auto n = static_cast<size_t>(std::max(f.cells.count, 0));
  bool known = n <= max_cells;
  for (size_t i = 0; known && i < n; ++i) {
    auto* cell = static_cast<Object*>(f.cells.items[i]);
    const CellFields* cf = cell ? kept_measure::measured_fields(cell, cells) : nullptr;
    if (cell && !cf) known = false;
    measures[i] = cf ? cf->measures : 0;
  }
  if (!known && b) flush_widths(*b);
  return known;
}

void mark_written(RowFields& f) { ++f.write_stamp; }

namespace {

// A pass's block: its cells, then as many notes.
constexpr size_t pass_entry = sizeof(HeldCell) + sizeof(HeldBatch::StyleWidth);
static_assert(sizeof(HeldCell) % alignof(HeldBatch::StyleWidth) == 0);

}  // namespace

void free_pass(HeldPass& p, host::PoolObject* pool) {
  if (p.cells) pool->release(pool, p.cells, static_cast<int64_t>(p.capacity * pass_entry), 0);
  p = HeldPass{};
}

namespace {

// The pass's record, valid where every cell's measure is this module's and holds nothing
// the record does not; the widths the measured cells gave their styles noted by the batch.
void take_pass(HeldBatch* b, uint64_t generation, const RowFields& f, HeldPass& p,
               kept_measure::MeasuredClass& cells, host::PoolObject* pool,
               const uint32_t* measures, bool lines) {
  p.valid = false;
  if (!measures) return;
  const auto n = static_cast<size_t>(std::max(f.cells.count, 0));
  if (p.capacity < n) {
    free_pass(p, pool);
    p.cells = static_cast<HeldCell*>(pool->allocate(pool, std::max<size_t>(n, 1) * pass_entry, 0));
    if (!p.cells) return;
    p.capacity = std::max<size_t>(n, 1);
    p.notes = reinterpret_cast<HeldBatch::StyleWidth*>(p.cells + p.capacity);
  }
  p.note_count = 0;
  bool valid = f.repeat == 0 && f.print_context && f.print_context->remeasure == 0;
  for (size_t i = 0; i < n; ++i) {
    auto* cell = static_cast<Object*>(f.cells.items[i]);
    HeldCell& k = p.cells[i];
    k = HeldCell{};
    k.cell = cell;
    if (!cell) continue;
    CellFields* cf = kept_measure::measured_fields(cell, cells);
    // Every cell's class was checked before the pass: its style's width was given by it.
    if (!cf) return;
    k.fields = cf;
    k.cell_class.take(cell->class_node);
    k.size = cf->size;
    k.stamp = cf->write_stamp;
    k.edge_bits = cf->edge_bits;
    // The pass measured the cell, and gave its style its width.
    if (cf->measures != measures[i] && cf->style) {
      p.notes[p.note_count++] = {cf->style, cf->reported_width};
      if (b) note_width(*b, cf->style, cf->reported_width);
    }
    if (cf->nested_table || cf->per_set || !cf->print_context) valid = false;
  }
  p.count = n;
  p.generation = generation;
  p.stamp = f.write_stamp;
  p.edge_bits = f.edge_bits;
  p.size = f.size;
  p.any_lines = lines;
  p.valid = valid;
}

// The slot array stands in the table's snapshot as it is now (its items and its font's
// words), and gives no cell a width of its own.
bool slots_stand(const HeldTable& h, const AttributeItem* slots) {
  if (!slots) return true;
  const unsigned char* base = h.snapshot.data + h.snapshot_slots;
  size_t low = 0;
  size_t high = (h.snapshot.size - h.snapshot_slots) / slot_entry;
  while (low < high) {
    const size_t middle = (low + high) / 2;
    const AttributeItem* at = nullptr;
    std::memcpy(&at, base + middle * slot_entry, sizeof at);
    if (at == slots) {
      const unsigned char* items = base + middle * slot_entry + sizeof at;
      const size_t bytes = sizeof(AttributeItem) * host::style::slot_items;
      int32_t words[4];
      font_words(slots, words);
      const AttributeItem& width = slots[tcell::cell_slot::cell_width];
      return std::memcmp(items, slots, bytes) == 0 &&
             std::memcmp(items + bytes, words, sizeof words) == 0 &&
             !(width.type && item_int(width) != 0);
    }
    if (std::less<const AttributeItem*>()(at, slots)) low = middle + 1;
    else high = middle;
  }
  return false;
}

// What a pass of the row reads through shared records stands as the table's last snapshot
// took it: the print context's words, every column's, the slot arrays of the row and cells.
bool state_stands(const HeldTable& h, const TableFields& t, const RowFields& f,
                  kept_measure::MeasuredClass& cells) {
  if (h.generation == 0 || !h.batch.skipping || h.snapshot_slots < sizeof(MeasureContext))
    return false;
  const MeasureContext now = MeasureContext::of(t.print_context);
  if (std::memcmp(h.snapshot.data, &now, sizeof now) != 0) return false;
  size_t at = sizeof now;
  for (const ColumnLayout* col = t.columns.all_columns; col; col = col->next_in_table) {
    const ColumnWords w = column_words(col);
    if (at + sizeof w > h.snapshot_slots || std::memcmp(h.snapshot.data + at, &w, sizeof w) != 0)
      return false;
    at += sizeof w;
  }
  if (at != h.snapshot_slots || !slots_stand(h, f.slots)) return false;
  // The cells of a row share a few slot arrays (the row's among them), each compared once;
  // past the first few met, each as often as it is met.
  constexpr size_t few = 8;
  const AttributeItem* met[few] = {f.slots};
  size_t met_count = 1;
  for (int32_t i = 0; i < f.cells.count; ++i) {
    const CellFields* cf = f.cells.items[i]
                               ? kept_measure::measured_fields(static_cast<Object*>(f.cells.items[i]), cells)
                               : nullptr;
    if (!cf) continue;
    for (const AttributeItem* slots : {cf->slots, cf->environment_slots}) {
      if (std::find(met, met + met_count, slots) != met + met_count) continue;
      if (!slots_stand(h, slots)) return false;
      if (met_count < few) met[met_count++] = slots;
    }
  }
  return true;
}

}  // namespace

void record(HeldBatch& b, const RowFields& f, HeldPass& p, kept_measure::MeasuredClass& cells,
            host::PoolObject* pool, const uint32_t* measures, bool lines) {
  ++b.measured;
  if (lines) b.lines_pending = false;
  take_pass(&b, b.generation, f, p, cells, pool, measures, lines);
}

void record_end(const HeldTable& h, const RowFields& f, HeldPass& p,
                kept_measure::MeasuredClass& cells, host::PoolObject* pool,
                const uint32_t* measures, bool lines) {
  p.valid = false;
  const TableFields* t = f.table ? table_part(f.table) : nullptr;
  // A held pass clears these first: where they are all 0 it leaves what this pass left. (It
  // clears the row's offsets too, which a skipped pass clears as well: no pass reads them.)
  const MeasureRecord& s = f.size;
  if (!t || s.width || s.minimum_width || s.ascent || s.descent || s.top || s.baseline_offset ||
      !state_stands(h, *t, f, cells))
    return;
  for (int32_t i = 0; i < f.cells.count; ++i) {
    const CellFields* cf = f.cells.items[i]
                               ? kept_measure::measured_fields(static_cast<Object*>(f.cells.items[i]), cells)
                               : nullptr;
    if (!cf) continue;
    const CellSize& c = cf->size;
    if (c.width || c.minimum_width || c.height_above || c.height_below || c.x_offset ||
        c.y_offset || c.wrap_width || c.further[0])
      return;
  }
  take_pass(nullptr, h.generation, f, p, cells, pool, measures, lines);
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
    after.rules_record = cells[i].rules_record;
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
