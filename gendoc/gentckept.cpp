// What GENDOC.TCELL keeps for those who measure its cells again: the fields of a cell whose
// set_rules, measure and position are this class's own (a row reads and writes them in place
// for such cells), and the text a cell keeps with its lines, which tells them apart.
#include <cstddef>
#include <cstring>

#include "common/attrs.h"
#include "gendoc/gentcell.h"
#include "gendoc/gentcpart.h"
#include "host/services.h"

namespace kel::gendoc {

namespace kept_measure {

using host::Object;
using namespace tcell;

namespace {

// Whether the dispatch entry runs the routine.
bool runs(const host::DispatchEntry* e, host::MethodRoutine routine) {
  return e && e->routine && reinterpret_cast<host::MethodRoutine>(e->routine->code) == routine;
}

}  // namespace

CellFields* measured_class(Object* cell, MeasuredClass& kept) {
  if (!cell || !cell->class_node) return nullptr;
  const host::ClassNode* node = cell->class_node;
  if (!kept.met.holds(node)) {
    kept.met.take(node);
    kept.owner = nullptr;
    const host::DispatchEntry* rules = host::find_method(node, cell_selector::set_rules);
    const host::DispatchEntry* measure = host::find_method(node, cell_selector::measure);
    const host::DispatchEntry* position = host::find_method(node, cell_selector::position);
    if (runs(rules, &cell_set_rules) && runs(measure, &cell_measure) &&
        runs(position, &cell_position) && rules->owner == measure->owner &&
        measure->owner == position->owner)
      kept.owner = measure->owner;
  }
  return kept.owner ? &fields(cell, kept.owner) : nullptr;
}

CellFields* edged_class(Object* cell, MeasuredClass& kept) {
  if (!cell || !cell->class_node) return nullptr;
  const host::ClassNode* node = cell->class_node;
  kept.met.take(node);
  const host::DispatchEntry* e = host::find_method(node, cell_selector::set_edges);
  kept.owner = runs(e, &cell_set_edges) ? e->owner : nullptr;
  return kept.owner ? &fields(cell, kept.owner) : nullptr;
}

CellFields* counted_class(Object* cell, MeasuredClass& kept) {
  if (!cell || !cell->class_node) return nullptr;
  const host::ClassNode* node = cell->class_node;
  kept.met.take(node);
  const host::DispatchEntry* bound = host::find_method(node, host::selector::bind);
  const host::DispatchEntry* released = host::find_method(node, host::selector::release);
  kept.owner = runs(bound, &cell_bind) && runs(released, &cell_release) &&
                       bound->owner == released->owner
                   ? bound->owner
                   : nullptr;
  return kept.owner ? &fields(cell, kept.owner) : nullptr;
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

host::Status keep_lines(KeptLines& k, const KeptLines& made, host::PoolObject* pool,
                        const GenString& text) {
  char* const long_text = k.long_text;
  const int32_t long_room = k.long_room;
  k = made;
  k.kept = false;
  k.text_length = 0;
  k.long_text = long_text;
  k.long_room = long_room;
  if (host::failed(keep_text(k, pool, text))) return host::status::no_memory;
  k.kept = true;
  return host::status::ok;
}

}  // namespace tcell

namespace kept_measure {

uint64_t lines_made() { return made_count; }

}  // namespace kept_measure

}  // namespace kel::gendoc
