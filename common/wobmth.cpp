// wobmth's walk: up the class chain from the node, the answer kept under the node's stamp.
#include "common/wobmth.h"

namespace kel::dispatch {

Kept kept[size_t{1} << bits][2];

host::Status walk_and_call(void* object, host::ClassNode* node, int32_t selector, int32_t count,
                           host::AttributeItem* list) {
  // 2, 4. The chain of bucket (selector AND mask), then the same in each parent in turn.
  const host::DispatchEntry* entry = host::find_method(node, selector);
  Kept found = {node->dispatch_stamp, nullptr, nullptr, selector, 0};
  if (entry) {
    found.code = entry->routine->code;
    found.owner = entry->owner;
    found.routine_selector = entry->routine->selector;
  }
  // The pair takes the first answer of its place, the one there moves to the second.
  if (found.stamp != 0) {
    Kept* place = kept[index_of(found.stamp, selector)];
    place[1] = place[0];
    place[0] = found;
  }
  if (!found.code) return host::status::no_method;
  // 3. The entry's owner is the class argument; the routine record's word 2 the selector.
  return reinterpret_cast<host::MethodRoutine>(found.code)(object, found.owner,
                                                           found.routine_selector, count, list);
}

}  // namespace kel::dispatch
