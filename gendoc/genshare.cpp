// The shared steps of the generic layout's classes.
#include "gendoc/genshare.h"

#include "common/classarg.h"
#include "common/wobmth.h"

namespace kel::gendoc {

// Creates objects by class name through the class factory of an existing object, using that
// object's own namespace when a child is wanted. The view returned here points into the class
// information and copies no text.
std::string_view namespace_of(const host::Object* object) {
  const host::ClassInfo* info = object->class_node->info;
  return {info->name_space, static_cast<size_t>(info->namespace_length)};
}

host::Status create_child(host::Object* near, std::string_view class_name, ItemList& items,
                          host::Object** created) {
  return create_object(near, namespace_of(near), class_name, items, created);
}

host::Status create_object(host::Object* near, std::string_view name_space,
                           std::string_view class_name, ItemList& items, host::Object** created) {
  *created = nullptr;
  ItemList list{string_item(host::attr::class_namespace, name_space),
                string_item(host::attr::class_name, class_name),
                result_item(host::attr::created_object, host::type::object)};
  // Three fixed items come first, so the caller's item i becomes list item i + 3; the copy back
  // below depends on that offset.
  for (int32_t i = 0; i < items.count(); ++i) list.add(items[static_cast<size_t>(i)]);
  const host::Status status =
      wobmth(factory_of_object(near), nullptr, host::selector::create, list.count(), list.data());
  // Answers the caller asked for come back in its own items.
  for (int32_t i = 0; i < items.count(); ++i)
    items[static_cast<size_t>(i)] = list[static_cast<size_t>(i) + 3];
  if (host::failed(status)) return status;
  *created = static_cast<host::Object*>(item_object(list[2]));
  // Success without an object becomes no_class, so a status that is not a failure means *created
  // is set.
  return *created ? status : host::status::no_class;
}

}  // namespace kel::gendoc
