// The class factory, reached the way the host lays it out.
#include "common/classarg.h"

namespace kel {

host::Object* class_factory(const host::ClassInfo* info) {
  return info->class_data->space->system->factory;
}

host::Object* factory_of_request(const void* class_argument) {
  return class_factory(class_info(class_argument));
}

host::Object* factory_of_object(const void* object) {
  return class_factory(static_cast<const host::Object*>(object)->class_node->info);
}

}  // namespace kel
