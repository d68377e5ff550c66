// wobmth's walk: up the class chain from the node, the answer kept under the node's stamp.
#include "common/wobmth.h"

namespace kel::dispatch {

Kept kept[size_t{1} << bits];
Kept second[size_t{1} << bits];

host::Status walk_and_call(void* object, host::ClassNode* node, int32_t selector, int32_t count,
                           host::AttributeItem* list) {
  const size_t at = index_of(node, selector);
  Kept found = second[at];
  if (found.node != node || found.selector != selector || found.stamp != node->dispatch_stamp) {
    // 2, 4. The chain of bucket (selector AND mask), then the same in each parent in turn.
    const host::DispatchEntry* entry = host::find_method(node, selector);
    found = {node, node->dispatch_stamp, nullptr, nullptr, selector, 0};
    if (entry) {
      found.code = entry->routine->code;
      found.owner = entry->owner;
      found.routine_selector = entry->routine->selector;
    }
  }
  // The pair takes the first place, the one it had goes to the second.
  if (found.stamp != 0) {
    second[at] = kept[at];
    kept[at] = found;
  }
  if (!found.code) return host::status::no_method;
  // 3. The entry's owner is the class argument; the routine record's word 2 the selector.
  return reinterpret_cast<host::MethodRoutine>(found.code)(object, found.owner,
                                                           found.routine_selector, count, list);
}

}  // namespace kel::dispatch
