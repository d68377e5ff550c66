// The fields a named class of an object's chain keeps, for the printer's classes that reach
// a parent's fields from outside that parent's routines (a view's host part, the generic
// document's fields of the print context's document).
#pragma once
#include <cstdint>
#include <string_view>

#include "host/objects.h"

namespace kel::printer {

// Null when the object's chain has no class of that namespace and name.
template <typename Part>
Part* chain_part(void* object, std::string_view name_space, std::string_view class_name) {
  if (!object) return nullptr;
  for (const host::ClassNode* n = static_cast<host::Object*>(object)->class_node; n;
       n = n->parent) {
    const host::ClassInfo* info = n->info;
    if (std::string_view(info->name_space, static_cast<size_t>(info->namespace_length)) ==
            name_space &&
        std::string_view(info->class_name, static_cast<size_t>(info->class_name_length)) ==
            class_name)
      return reinterpret_cast<Part*>(static_cast<uint8_t*>(object) + info->instance_offset);
  }
  return nullptr;
}

}  // namespace kel::printer
