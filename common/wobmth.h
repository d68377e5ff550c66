// The method dispatcher every module sends selectors through: the routine registered for a
// selector in an object's class chain is found by the class nodes' dispatch buckets. What a
// walk found is kept, by class node and selector, for as long as the node's dispatch stamp
// says that no class of its chain has registered a routine since; a kept answer is used
// where the call is made.
#pragma once
#include <cstddef>
#include <cstdint>

#include "host/objects.h"

namespace kel::dispatch {

// One kept answer: what the walk from node found for selector under the node's stamp at the
// time, the routine's code (null: no class of the chain has the selector), its class argument
// and the selector word of its record.
struct Kept {
  const host::ClassNode* node;
  uintptr_t stamp;
  host::RoutineCode code;
  void* owner;
  int32_t selector;
  int32_t routine_selector;
};

// A pair's place, looked at where the call is made; a pair that loses it to another is kept
// on in a second place (walk_and_call's), so that two pairs sent by turns whose places fall
// together (as the class nodes' addresses happen to) are not walked again at every call.
inline constexpr unsigned bits = 10;
extern Kept kept[size_t{1} << bits];
extern Kept second[size_t{1} << bits];

inline size_t index_of(const host::ClassNode* node, int32_t selector) {
  const auto key = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(node) >> 4) ^
                   static_cast<uint32_t>(selector);
  return (key * 0x9E3779B1u) >> (32 - bits);
}

inline Kept& place_of(const host::ClassNode* node, int32_t selector) {
  return kept[index_of(node, selector)];
}

// The walk (or the pair's second place), kept when the node has a stamp (a node built by hand
// has none), and the call.
host::Status walk_and_call(void* object, host::ClassNode* node, int32_t selector, int32_t count,
                           host::AttributeItem* list);

}  // namespace kel::dispatch

// Sends selector to object, starting at node (null: the object's own class). Answers the
// routine's status, or 0x80008001 when no class in the chain has the selector.
inline host::Status wobmth(void* object, host::ClassNode* node, int32_t selector, int32_t count,
                           host::AttributeItem* list) {
  // 1. Without a class node, the object's own class (its word 0).
  if (!node) {
    if (!object) return host::status::no_method;
    node = static_cast<host::Object*>(object)->class_node;
  }
  const kel::dispatch::Kept& k = kel::dispatch::place_of(node, selector);
  if (k.node != node || k.selector != selector || k.stamp != node->dispatch_stamp)
    return kel::dispatch::walk_and_call(object, node, selector, count, list);
  if (!k.code) return host::status::no_method;
  return reinterpret_cast<host::MethodRoutine>(k.code)(object, k.owner, k.routine_selector, count,
                                                       list);
}
