// The class factory, reached the way the host lays it out, and the constructor and destructor
// chains' steps through the parent's fixed slots.
#include "common/classarg.h"

#include "host/codes.h"

namespace kel {

// Gets from class information, a class argument or an object to the host's structures by following
// pointers; only find_place searches by name. The other two factory functions find the class
// information and leave the rest to class_factory. No pointer on these paths is tested, so the
// host must have filled them all in. parent_new and parent_delete hand back the status of the
// parent's slot unchanged.
host::Object* class_factory(const host::ClassInfo* info) {
  return info->class_data->space->system->factory;
}

host::Object* factory_of_request(const void* class_argument) {
  return class_factory(class_info(class_argument));
}

host::Object* factory_of_object(const void* object) {
  return class_factory(static_cast<const host::Object*>(object)->class_node->info);
}

host::Status parent_new(void* info, void* class_argument, int32_t count,
                        host::AttributeItem* list) {
  // Item 0 is written below, so the list must exist and hold at least one item.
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

void find_place(PartPlace& place, host::Object* object, std::string_view name_space,
                std::string_view class_name) {
  auto* part = chain_part<uint8_t>(object, name_space, class_name);
  place.node = object->class_node;
  // The node is kept even when the part is missing, so placed_part takes -1 as the answer for that
  // class and doesn't search again.
  place.offset = part ? static_cast<int32_t>(part - reinterpret_cast<uint8_t*>(object)) : -1;
}

}  // namespace kel
