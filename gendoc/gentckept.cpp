// The kept measure of GENDOC.TCELL: the key of what a measure reads of a cell, and the result
// of what it wrote, so that a row measured again with nothing changed (gentrow.cpp) gives its
// cells what they were given the last time instead of measuring them once more; and the text
// a cell keeps with its lines, which tells them apart.
#include <cstddef>
#include <cstring>
#include <type_traits>

#include "common/attrs.h"
#include "common/styleslots.h"
#include "gendoc/gentcell.h"
#include "gendoc/gentcpart.h"
#include "host/services.h"

namespace kel::gendoc {

namespace kept_measure {

using host::AttributeItem;
using host::Object;
using host::Status;
using namespace tcell;
namespace ca = cell_attr;
namespace ce = cell_edge;

namespace {

// The slot holds a text that is not empty (as slot_text(...).empty() is false).
bool has_text(const AttributeItem* slots, int32_t slot) {
  if (!slots || slots[slot].type != host::type::string || !slots[slot].pointer) return false;
  const int32_t length = slots[slot].length;
  return length > 0 || (length < 0 && *static_cast<const char*>(slots[slot].pointer) != '\0');
}

// Fields a measure neither reads nor writes: the host's words, the reference count, the
// document, the environment object, the table, the objects before and after, keep, the
// skipped columns and the next one, the row span, fresh, control, attribute 2443, the part
// place. What it only writes: the left decoration, what it reports. A cell with copies per
// row set is not kept, so its copies are not read.

// The slots the key reads of the cell's own slots, and of its table's (its environment's).
constexpr int32_t own_key_slots[] = {cell_slot::vertical,   slot::justification,
                                     cell_slot::as_is,      cell_slot::cell_width,
                                     cell_slot::cell_height, slot::cell_padding};
constexpr int32_t table_key_slots[] = {slot::cell_spacing, slot::border_width, slot::cell_padding,
                                       slot::rules};

// A row held for its page asks for these at every page, for each of its cells: read in
// straight loops, and the flyover text's emptiness without measuring the text.
void key_slots(const CellFields& f, int32_t* w) {
  const AttributeItem* slots = slots_of(f);
  const AttributeItem* env = f.environment_slots ? f.environment_slots : slots;
  const auto read = [&w](const AttributeItem* from, const auto& codes) {
    for (const int32_t slot : codes) *w++ = from && from[slot].type ? item_int(from[slot]) : 0;
  };
  read(slots, own_key_slots);
  *w++ = has_text(slots, cell_slot::flyover) ? 1 : 0;
  read(env, table_key_slots);
}

}  // namespace

CellFields* measured_fields(Object* cell, MeasuredClass& kept) {
  if (!cell || !cell->class_node) return nullptr;
  const host::ClassNode* node = cell->class_node;
  if (!kept.met.holds(node)) {
    kept.met.take(node);
    kept.owner = nullptr;
    const host::DispatchEntry* rules = host::find_method(node, cell_selector::set_rules);
    const host::DispatchEntry* measure = host::find_method(node, cell_selector::measure);
    const host::DispatchEntry* position = host::find_method(node, cell_selector::position);
    const auto is = [](const host::DispatchEntry* e, host::MethodRoutine routine) {
      return e && e->routine && reinterpret_cast<host::MethodRoutine>(e->routine->code) == routine;
    };
    if (is(rules, &cell_set_rules) && is(measure, &cell_measure) &&
        is(position, &cell_position) && rules->owner == measure->owner &&
        measure->owner == position->owner)
      kept.owner = measure->owner;
  }
  return kept.owner ? &fields(cell, kept.owner) : nullptr;
}

// Every byte of the key is a field's (the static_assert below): it is compared whole.
namespace {

// The cell's own words of the key.
void key_words(const CellFields& f, CellKey* key) {
  CellKey& k = *key;
  k.print_context = f.print_context;
  k.first_column = f.first_column;
  k.slots = f.slots;
  k.environment_slots = f.environment_slots;
  k.font = font_of(f);
  k.kept_stamps[0] = f.kept_lines[0].stamp;
  k.kept_stamps[1] = f.kept_lines[1].stamp;
  k.empty_scale = f.empty_scale;
  k.size = f.size;
  k.edge_bits = f.edge_bits;
  k.column_span = f.column_span;
  k.border_override = f.border_override;
  k.row_set = f.row_set;
  k.measured_as = f.measured_as;
  k.repeat = f.repeat;
  k.attribute_2550 = f.attribute_2550;
  k.positioned = f.positioned;
  k.text_length = f.text.length;
  k.as_is_length = f.as_is_text.length;
  k.font_words[0] = k.font ? k.font->device_font_id : 0;
  k.font_words[1] = k.font ? k.font->line_height : 0;
  k.font_words[2] = k.font ? k.font->ascent : 0;
  k.font_words[3] = k.font ? k.font->descent : 0;
  key_slots(f, k.slot_words);
  const ColumnLayout* c = f.first_column;
  k.excluded = c ? c->excluded : 0;
  k.total_width = c ? c->total_width : 0;
  k.display_width = c ? c->display_width : 0;
  k.flags = c ? c->flags : 0;
  k.justification = c ? c->justification : 0;
  k.width_text = c && c->width_text ? 1 : 0;
}

// The text the measure breaks is the text of the lines it keeps: it takes them instead.
bool lines_kept(const CellFields& f, bool layout) {
  const GenString& text = text_of(f);
  if (text.length == 0 || (f.edge_bits & ce::hidden)) return true;
  const KeptLines& k = f.kept_lines[layout ? 1 : 0];
  return k.kept && k.text_length == text.length &&
         std::memcmp(k.kept_text(), text.data, static_cast<size_t>(text.length)) == 0;
}

bool keyed(const CellFields& f) {
  return !f.nested_table && f.print_context && !f.per_set && f.column_span <= 1;
}

}  // namespace

bool take_key(const CellFields& f, bool layout, CellKey* key) {
  if (!keyed(f) || !lines_kept(f, layout)) return false;
  key_words(f, key);
  return true;
}
static_assert(sizeof(CellKey) == offsetof(CellKey, width_text) + sizeof(int32_t) &&
                  offsetof(CellKey, kept_stamps) == 5 * sizeof(void*) &&
                  offsetof(CellKey, size) == offsetof(CellKey, empty_scale) + sizeof(double) &&
                  offsetof(CellKey, edge_bits) == offsetof(CellKey, size) + sizeof(CellSize) &&
                  std::has_unique_object_representations_v<CellSize>,
              "a key without padding");

bool same_key(const CellKey& key, const CellFields& f, bool layout) {
  // The cheap words first.
  if (f.edge_bits != key.edge_bits || f.kept_lines[0].stamp != key.kept_stamps[0] ||
      f.kept_lines[1].stamp != key.kept_stamps[1] || !keyed(f))
    return false;
  CellKey now;
  key_words(f, &now);
  return std::memcmp(&now, &key, sizeof now) == 0 && lines_kept(f, layout);
}

namespace {

// What a measure writes of a cell: read from the cell, and written to it.
CellResult written(const CellFields& f, bool measured) {
  return {.size = f.size,
          .edge_bits = f.edge_bits,
          .left_decoration = f.left_decoration,
          .positioned = f.positioned,
          .row_set = f.row_set,
          .attribute_2550 = f.attribute_2550,
          .reported_width = f.reported_width,
          .widened = f.widened,
          .widened_width = f.widened_width,
          .widened_minimum = f.widened_minimum,
          .measured = measured};
}

void put_written(CellFields& f, const CellResult& result) {
  f.size = result.size;
  f.edge_bits = result.edge_bits;
  f.left_decoration = result.left_decoration;
  f.positioned = result.positioned;
  f.row_set = result.row_set;
  f.attribute_2550 = result.attribute_2550;
  f.reported_width = result.reported_width;
  f.widened = result.widened;
  f.widened_width = result.widened_width;
  f.widened_minimum = result.widened_minimum;
}

}  // namespace

bool take_result(const CellFields& before, const CellFields& f, CellResult* result) {
  *result = written(f, f.measures != before.measures);
  // Measured once at most: what it gave beyond the cell is given again once.
  if (f.measures - before.measures > 1) return false;
  // Nothing else changed: the cell with what it had before in the result's places is the
  // cell as it was, but for its lines (a measure of a kept text takes them, never makes them).
  CellFields back;
  std::memcpy(static_cast<void*>(&back), &f, sizeof f);
  put_written(back, written(before, false));
  back.measures = before.measures;
  back.write_stamp = before.write_stamp;
  const auto* x = reinterpret_cast<const unsigned char*>(&back);
  const auto* y = reinterpret_cast<const unsigned char*>(&before);
  constexpr size_t from = offsetof(CellFields, print_context);
  constexpr size_t count = offsetof(CellFields, reference_count) - from;
  constexpr size_t rest = offsetof(CellFields, reference_count) + sizeof(int32_t);
  return std::memcmp(x + from, y + from, count) == 0 &&
         std::memcmp(x + rest, y + rest, sizeof(CellFields) - rest) == 0;
}

Status give_result(CellFields& f, const CellResult& result) {
  put_written(f, result);
  // A cell the measure did not measure gave nothing beyond itself.
  if (!result.measured) return host::status::ok;
  ++f.measures;
  if (f.widened) {
    note_tallest(f, font_of(f));
    widen_columns(f, f.widened_width, f.widened_minimum);
  }
  if (!f.style) return host::status::ok;
  ItemList width{int_item(ca::width, f.reported_width)};
  return set_attributes(f.style, width);
}

}  // namespace kept_measure

namespace tcell {

// The pool block of a long text kept with its lines.
void release_kept_text(KeptLines& k, host::PoolObject* pool) {
  if (k.long_text) pool->release(pool, k.long_text, k.long_room, 0);
  k.long_text = nullptr;
  k.long_room = 0;
  if (k.text_length > KeptLines::text_room) k.kept = false;
}

// The text kept with the lines: in the record, or in a block of the pool kept for it.
host::Status keep_text(KeptLines& k, host::PoolObject* pool, const GenString& text) {
  if (text.length > KeptLines::text_room) {
    if (k.long_room < text.length) {
      release_kept_text(k, pool);
      k.long_text = static_cast<char*>(pool->allocate(pool, static_cast<size_t>(text.length), 0));
      if (!k.long_text) return host::status::no_memory;
      k.long_room = text.length;
    }
    std::memcpy(k.long_text, text.data, static_cast<size_t>(text.length));
  } else {
    std::memcpy(k.text, text.data, static_cast<size_t>(text.length));
  }
  k.text_length = text.length;
  return host::status::ok;
}

}  // namespace tcell

namespace kept_measure {

uint64_t lines_broken() { return broken_count; }
uint64_t lines_made() { return made_count; }

}  // namespace kept_measure

}  // namespace kel::gendoc
