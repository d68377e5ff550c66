// What the generic layout's classes share: the parent's new and delete slots, children made
// by class name in the namespace of the object's own class (so each destination finds its
// own classes under the same names).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/attrs.h"
#include "common/classarg.h"
#include "host/objects.h"

namespace kel::gendoc {

// Module name of every generic layout class.
inline constexpr const char* module_names[] = {"KELMRK  "};

// An attribute the host serves from a field of the instance data (count: of an item list).
constexpr host::AttributeTableEntry field(int16_t code, size_t offset, int16_t type,
                                          int32_t count = 0) {
  return {.code = code,
          .offset = static_cast<int32_t>(offset),
          .flags = host::attribute_flags::ordinary,
          .type = type,
          .count = count};
}

// The same, for a field whose sets leave the object's write stamp (see host::attribute_flags).
constexpr host::AttributeTableEntry unstamped_field(int16_t code, size_t offset, int16_t type) {
  host::AttributeTableEntry e = field(code, offset, type);
  e.flags |= host::attribute_flags::unstamped;
  return e;
}

// The namespace of the object's class, as defined (upper case).
std::string_view namespace_of(const host::Object* object);
// Creates name_space.class_name through near's class factory, with the items after
// {143, 146, 144}; answers the new class gives come back in items. The new object comes back
// in *created (null on failure).
host::Status create_object(host::Object* near, std::string_view name_space,
                           std::string_view class_name, ItemList& items, host::Object** created);
// The same in the namespace of near's own class.
host::Status create_child(host::Object* near, std::string_view class_name, ItemList& items,
                          host::Object** created);

}  // namespace kel::gendoc
