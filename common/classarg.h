// What a method routine reaches from its class argument (the class-load request it was
// registered through) or, in a class method, from the class information it is given:
// its instance data and the class factory.
#pragma once
#include <cstdint>
#include <string_view>

#include "host/objects.h"

namespace kel {

// The class information behind a routine's class argument.
inline host::ClassInfo* class_info(const void* class_argument) {
  return static_cast<const host::ClassLoadRequest*>(class_argument)->class_info;
}

// The routine's own fields: the object plus its class's instance-data offset.
template <typename Fields>
Fields& instance_data(void* object, const void* class_argument) {
  return *reinterpret_cast<Fields*>(static_cast<uint8_t*>(object) +
                                    class_info(class_argument)->instance_offset);
}

// The fields of the parent of the routine's class: found by offset, where a search of the
// object's class chain would compare names.
template <typename Fields>
Fields& parent_data(void* object, const void* class_argument) {
  const auto* request = static_cast<const host::ClassLoadRequest*>(class_argument);
  return *reinterpret_cast<Fields*>(static_cast<uint8_t*>(object) +
                                    request->parent_class->info->instance_offset);
}

// The fields that a named class of an object's chain keeps, for code that reaches a class's
// fields from outside that class's routines; null when the object's chain has no class of
// that namespace and name.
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

// A class node met before, kept by whoever caches what a walk of its dispatch found: it holds
// while the node shows the same dispatch stamp, since a node of a later object system may lie
// at the same address and a class that registers a routine takes a new stamp.
struct KeptClass {
  const host::ClassNode* node = nullptr;
  uintptr_t stamp = 0;
  bool holds(const host::ClassNode* n) const {
    return n && n == node && stamp != 0 && n->dispatch_stamp == stamp;
  }
  void take(const host::ClassNode* n) {
    node = n;
    stamp = n ? n->dispatch_stamp : 0;
  }
};

// Where a named class's part lies in objects of the last class met: kept by whoever reads
// that part of many objects, so that the names are compared once for each class of object
// rather than on every read. Zero-filled it knows no class; an offset of -1 records a class
// without the part.
struct PartPlace {
  const host::ClassNode* node;
  int32_t offset;
};

// Finds the part of a class met for the first time, by its names, and keeps where it lies.
void find_place(PartPlace& place, host::Object* object, std::string_view name_space,
                std::string_view class_name);

// chain_part through a PartPlace.
template <typename Part>
Part* placed_part(PartPlace& place, void* object, std::string_view name_space,
                  std::string_view class_name) {
  if (!object) return nullptr;
  auto* o = static_cast<host::Object*>(object);
  if (o->class_node != place.node || !place.node)
    find_place(place, o, name_space, class_name);
  return place.offset < 0
             ? nullptr
             : reinterpret_cast<Part*>(static_cast<uint8_t*>(object) + place.offset);
}

// The class factory object (the target of selectors 147 and 145), reached from class
// information through class data, class space and the object-system block.
host::Object* class_factory(const host::ClassInfo* info);
// The same from a routine's class argument, and from any object.
host::Object* factory_of_request(const void* class_argument);
host::Object* factory_of_object(const void* object);

// The constructor chain's first step: item 0 made the result item {0, object}, then the
// parent's new slot; the new object is in item 0 when it succeeds.
host::Status parent_new(void* info, void* class_argument, int32_t count, host::AttributeItem* list);
// The destructor chain's last step: the parent's delete slot.
host::Status parent_delete(void* object, void* class_argument, int32_t count = 0,
                           host::AttributeItem* list = nullptr);

}  // namespace kel
