// Attribute lists: look-ups that follow continuations, and the get, set and send calls.
// Items by type (scalars in the value field, texts, lists and arrays in the (length,
// pointer) pair) are built and read inline, in attrs.h.
#include "common/attrs.h"

#include "common/wobmth.h"

namespace kel {

host::AttributeItem* find_item(host::AttributeItem* list, int32_t count, int16_t code) {
  host::AttributeItem* found = nullptr;
  host::walk_items(list, count, [&](host::AttributeItem& item) {
    // A later match overwrites an earlier one, so with codes 5, 7, 5 the third item is answered.
    if (item.code == code) found = &item;
    // True keeps the walk going past a match; stopping there would let the first item win.
    return true;
  });
  return found;
}

int32_t find_int(host::AttributeItem* list, int32_t count, int16_t code, int32_t absent) {
  const host::AttributeItem* item = find_item(list, count, code);
  // A stored 0 is answered as 0, not as absent; a real item of 2.9 gives 2.
  return item ? item_int(*item) : absent;
}

host::Object* find_object(host::AttributeItem* list, int32_t count, int16_t code) {
  const host::AttributeItem* item = find_item(list, count, code);
  // The item's type is not checked, so the code must be one that carries an object.
  return item ? static_cast<host::Object*>(item_object(*item)) : nullptr;
}

host::Status get_attributes(host::Object* object, ItemList& items) {
  if (!object) return host::status::bad_request;
  // The list is passed in place, so what the slot fills in is read back from the caller's items.
  return host::call_slot(object->class_node->get_slot, object, host::selector::get, items.count(),
                         items.data());
}

host::Status set_attributes(host::Object* object, ItemList& items) {
  if (!object) return host::status::bad_request;
  return host::call_slot(object->class_node->set_slot, object, host::selector::set, items.count(),
                         items.data());
}

host::Status send_attributes(host::Object* object, int32_t selector, ItemList& items) {
  // The overload called here makes the null check.
  return send_attributes(object, selector, items.count(), items.data());
}

host::Status send_attributes(host::Object* object, int32_t selector, int32_t count,
                             host::AttributeItem* list) {
  if (!object) return host::status::bad_request;
  return wobmth(object, nullptr, selector, count, list);
}

host::Status send_nothing(host::Object* object, int32_t selector) {
  if (!object) return host::status::bad_request;
  // An array needs at least one element; the count of 0 passed below keeps it from being read.
  host::AttributeItem none[1];
  return wobmth(object, nullptr, selector, 0, none);
}

host::Status bind(host::Object* object) {
  // Null is a success here, unlike in the sends above, so an optional object needs no test first.
  if (!object) return host::status::ok;
  host::AttributeItem none[1];
  return wobmth(object, nullptr, host::selector::bind, 0, none);
}

host::Status release(host::Object* object) {
  // The caller's pointer is left as it was, so clearing it is up to the caller.
  if (!object) return host::status::ok;
  host::AttributeItem none[1];
  return wobmth(object, nullptr, host::selector::release, 0, none);
}

}  // namespace kel
