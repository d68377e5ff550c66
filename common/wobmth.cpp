// wobmth: one walk up the class chain, one call.
#include "common/wobmth.h"

host::Status wobmth(void* object, host::ClassNode* node, int32_t selector, int32_t count,
                    host::AttributeItem* list) {
  // 1. Without a class node, the object's own class (its word 0).
  if (!node && object) node = static_cast<host::Object*>(object)->class_node;
  // 2, 4. The chain of bucket (selector AND mask), then the same in each parent in turn.
  const host::DispatchEntry* entry = host::find_method(node, selector);
  if (!entry) return host::status::no_method;
  // 3. The entry's owner is the class argument; the routine record's word 2 the selector.
  return host::call_routine(entry->routine, object, entry->owner, entry->routine->selector, count,
                            list);
}
