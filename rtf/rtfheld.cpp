// An RTF table's held body rows: the compact copy of a row that no event reaches any more, made
// at the end of the row two after it, and the holds on the style objects whose slots it reads.
#include "rtf/rtfheld.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "common/attrs.h"
#include "common/genstr.h"
#include "common/genutil.h"
#include "common/styleslots.h"
#include "gendoc/gentbl.h"
#include "gendoc/gentcell.h"
#include "gendoc/gentrow.h"
#include "host/pool_requests.h"

namespace kel::rtf {

using host::AttributeItem;
using host::Object;
using host::Status;

namespace {

constexpr int32_t chunk_bytes = 64 * 1024;
// The chunks after a table's first: a long table holds some 600 bytes a row, in blocks mapped
// apart from the heap in huge pages (the pool's mapping of them comes to 4 MiB).
constexpr int32_t large_chunk_bytes = 4 * 1024 * 1024 - 4096;
constexpr int32_t cell_height_slot = 26;
constexpr uint32_t page_edges = gendoc::edge_bit::page_top | gendoc::edge_bit::page_bottom;
constexpr uint32_t wrapped_panels = 0x80;
constexpr int16_t table_of_row = gendoc::table_attr::table_object;

constexpr size_t aligned(size_t n) { return (n + 7) & ~size_t{7}; }

// Room for n bytes at the end of the chain (a chunk of its own when n is larger); null when the
// pool has none.
char* take(HeldChunk*& first, HeldChunk*& last, host::PoolObject* pool, size_t n) {
  if (!last || static_cast<size_t>(last->size - last->used) < n) {
    const size_t size = std::max(n, static_cast<size_t>(last ? large_chunk_bytes : chunk_bytes));
    const uint32_t flags = last ? host::pool_flags::filled_in_order : 0;
    auto* chunk = static_cast<HeldChunk*>(pool->allocate(pool, sizeof(HeldChunk) + size, flags));
    if (!chunk) return nullptr;
    *chunk = {nullptr, 0, static_cast<int32_t>(size)};
    (last ? last->next : first) = chunk;
    last = chunk;
  }
  char* at = last->bytes() + last->used;
  last->used += static_cast<int32_t>(n);
  return at;
}

void free_chain(HeldChunk*& first, host::PoolObject* pool) {
  for (HeldChunk* c = first; c;) {
    HeldChunk* next = c->next;
    pool->release(pool, c, -1, 0);
    c = next;
  }
  first = nullptr;
}

// A hold on a style object the held slots lie in, taken once for the table (but where another
// object took its place among the recent ones since).
Status hold(HeldRows& held, host::PoolObject* pool, Object* object) {
  if (!object) return host::status::ok;
  Object*& recent = held.recent[(reinterpret_cast<uintptr_t>(object) >> 4) % std::size(held.recent)];
  if (recent == object) return host::status::ok;
  // The holds' chunks are filled from the front, the newest chunk first in the chain.
  HeldChunk* chunk = held.holds;
  if (!chunk || chunk->used + static_cast<int32_t>(sizeof(Object*)) > chunk->size) {
    chunk = static_cast<HeldChunk*>(pool->allocate(pool, sizeof(HeldChunk) + chunk_bytes, 0));
    if (!chunk) return host::status::no_memory;
    *chunk = {held.holds, 0, chunk_bytes};
    held.holds = chunk;
  }
  if (Status status = bind(object); host::failed(status)) return status;
  std::memcpy(chunk->bytes() + chunk->used, &object, sizeof object);
  chunk->used += static_cast<int32_t>(sizeof object);
  recent = object;
  return host::status::ok;
}

bool protected_blanks(const GenString& text) {
  for (int32_t i = 0; i + 1 < text.length; ++i)
    if (text.data[i] == gen::escape && text.data[i + 1] == gen::protected_blank) return true;
  return false;
}

const AttributeItem* slots_of(const gendoc::CellFields& f) {
  return f.slots ? f.slots : f.environment_slots;
}

struct Candidate {
  gendoc::RowFields* row;
  size_t bytes;
};

// Whether the row can be written from a held copy, and the bytes the copy takes.
bool holdable(HeldRows& held, Object* row_object, Candidate* out) {
  auto* row = placed_part<gendoc::RowFields>(held.row_place, row_object, "GENDOC", "TROW");
  if (!row || row->split_flags || (row->edge_bits & page_edges) || row->removed.count ||
      row->added.count || row->row_set != row_set::body)
    return false;
  size_t bytes = sizeof(HeldRow) + sizeof(HeldCell) * static_cast<size_t>(row->cells.count);
  for (int32_t i = 0; i < row->cells.count; ++i) {
    auto* cell = static_cast<Object*>(row->cells.items[i]);
    auto* f = placed_part<gendoc::CellFields>(held.cell_place, cell, "GENDOC", "TCELL");
    auto* own = placed_part<CellOwn>(held.own_place, cell, "RTF", "TCELL");
    if (!f || !own || f->nested_table || f->per_set || f->row_span > 1 || !f->first_column ||
        f->first_column->spanning_cell == cell || (f->edge_bits & page_edges) ||
        f->column_span > INT16_MAX || protected_blanks(f->text))
      return false;
    const AttributeItem* slots = slots_of(*f);
    if (slots && slots[cell_height_slot].type && item_int(slots[cell_height_slot])) return false;
    bytes += static_cast<size_t>(std::max(f->text.length, 0) + std::max(own->link.length, 0));
  }
  *out = {row, aligned(bytes)};
  return true;
}

// Copies the row into the store; false when the store has no room for it.
Status copy_row(HeldRows& held, host::PoolObject* pool, const Candidate& c, int32_t objects_before,
                bool* copied) {
  *copied = false;
  for (int32_t i = 0; i < c.row->cells.count; ++i) {
    auto& f = *placed_part<gendoc::CellFields>(held.cell_place, c.row->cells.items[i], "GENDOC", "TCELL");
    if (Status status = hold(held, pool, f.style); host::failed(status)) return status;
    if (Status status = hold(held, pool, f.environment); host::failed(status)) return status;
  }
  char* at = take(held.first, held.last, pool, c.bytes);
  if (!at) return host::status::ok;
  auto* record = reinterpret_cast<HeldRow*>(at);
  *record = {static_cast<int32_t>(c.bytes), objects_before, c.row->keep, c.row->cells.count};
  char* text = reinterpret_cast<char*>(record->cells() + c.row->cells.count);
  for (int32_t i = 0; i < c.row->cells.count; ++i) {
    auto* cell = static_cast<Object*>(c.row->cells.items[i]);
    auto& f = *placed_part<gendoc::CellFields>(held.cell_place, cell, "GENDOC", "TCELL");
    auto& own = *placed_part<CellOwn>(held.own_place, cell, "RTF", "TCELL");
    const int32_t length = std::max(f.text.length, 0);
    const int32_t link = std::max(own.link.length, 0);
    if (length) std::memcpy(text, f.text.data, static_cast<size_t>(length));
    if (link) std::memcpy(text + length, own.link.text, static_cast<size_t>(link));
    record->cells()[i] = {f.first_column,
                          slots_of(f),
                          f.environment_slots ? f.environment_slots : slots_of(f),
                          text,
                          length,
                          link,
                          own.link_flag,
                          f.edge_bits,
                          f.size.rules,
                          static_cast<int16_t>(f.column_span),
                          static_cast<char>(f.size.vertical_just)};
    text += length + link;
  }
  ++held.count;
  *copied = true;
  return host::status::ok;
}

bool spans_rows(HeldRows& held, Object* row_object) {
  auto* row = placed_part<gendoc::RowFields>(held.row_place, row_object, "GENDOC", "TROW");
  if (!row) return true;
  for (int32_t i = 0; i < row->cells.count; ++i) {
    auto* f = placed_part<gendoc::CellFields>(held.cell_place, row->cells.items[i], "GENDOC", "TCELL");
    if (f && f->row_span > 1) return true;
  }
  return false;
}

}  // namespace

Status hold_rows(HeldRows& held, Object* table, gendoc::TableFields& g) {
  // A cell spanning rows finds the last row of its span by counting the kept rows after its
  // own: from then on every row stays where it is counted. A wrapped table's rows have their
  // edges set per panel at the end, which only the objects answer.
  if (held.stopped) return host::status::ok;
  if ((g.columns.table_flags & wrapped_panels) || (g.previous_row && spans_rows(held, g.previous_row))) {
    held.stopped = true;
    return host::status::ok;
  }
  if (g.row_set != row_set::body) return host::status::ok;
  ObjectList& rows = g.rows[row_set::body];
  const int32_t at = rows.count - 3;
  if (at < 0 || g.owned[row_set::body].count != rows.count) return host::status::ok;
  auto* row = static_cast<Object*>(rows.items[at]);
  if (!row || row == g.previous_row || row == g.row_before || g.owned[row_set::body].items[at])
    return host::status::ok;
  // Lengthened since it ended, by a cell continuing its span.
  if (spans_rows(held, row)) {
    held.stopped = true;
    return host::status::ok;
  }
  Candidate c{};
  if (!holdable(held, row, &c)) return host::status::ok;
  bool copied = false;
  if (Status status = copy_row(held, table->pool, c, at, &copied); host::failed(status) || !copied)
    return status;
  lose_gen_objs(&rows, at, 1);
  lose_gen_objs(&g.owned[row_set::body], at, 1);
  // Out of the sets already: the row need not look for itself there as it goes.
  ItemList forget{object_item(table_of_row, nullptr)};
  if (Status status = set_attributes(row, forget); host::failed(status)) return status;
  return release(row);
}

Status drop_held(HeldRows& held, Object* table) {
  host::PoolObject* pool = table->pool;
  Status first_failure = host::status::ok;
  for (HeldChunk* c = held.holds; c; c = c->next)
    for (int32_t at = 0; at < c->used; at += static_cast<int32_t>(sizeof(Object*))) {
      Object* object = nullptr;
      std::memcpy(&object, c->bytes() + at, sizeof object);
      const Status status = release(object);
      if (host::failed(status) && !host::failed(first_failure)) first_failure = status;
    }
  free_chain(held.holds, pool);
  free_chain(held.first, pool);
  held.last = nullptr;
  held.count = 0;
  std::fill(std::begin(held.recent), std::end(held.recent), nullptr);
  return first_failure;
}

}  // namespace kel::rtf
