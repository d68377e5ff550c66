// The shared steps of the generic layout's classes.
#include "gendoc/genshare.h"

#include "common/classarg.h"
#include "common/wobmth.h"

namespace kel::gendoc {

host::Status parent_new(void* info, void* class_argument, int32_t count,
                        host::AttributeItem* list) {
  if (count < 1 || !list) return host::status::bad_request;
  list[0].code = host::attr::positional;
  list[0].type = host::type::object;
  const auto* request = static_cast<const host::ClassLoadRequest*>(class_argument);
  return host::call_slot(request->parent_class->new_slot, info, host::selector::new_object, count,
                         list);
}

host::Status parent_delete(void* object, void* class_argument, int32_t count,
                           host::AttributeItem* list) {
  const auto* request = static_cast<const host::ClassLoadRequest*>(class_argument);
  return host::call_slot(request->parent_class->delete_slot, object, host::selector::delete_object,
                         count, list);
}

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
  for (int32_t i = 0; i < items.count(); ++i) list.add(items[static_cast<size_t>(i)]);
  const host::Status status =
      wobmth(factory_of_object(near), nullptr, host::selector::create, list.count(), list.data());
  // Answers the caller asked for come back in its own items.
  for (int32_t i = 0; i < items.count(); ++i)
    items[static_cast<size_t>(i)] = list[static_cast<size_t>(i) + 3];
  if (host::failed(status)) return status;
  *created = static_cast<host::Object*>(item_object(list[2]));
  return *created ? status : host::status::no_class;
}

}  // namespace kel::gendoc
