// The method dispatcher every module sends selectors through: the routine registered for a
// selector in an object's class chain is found by the class nodes' dispatch buckets. What a
// walk found is kept, by the node's dispatch stamp and the selector, for as long as the node
// shows that stamp (no class of its chain has registered a routine since); a kept answer is
// used where the call is made.
#pragma once
#include <cstddef>
#include <cstdint>

#include "host/objects.h"

namespace kel::dispatch {

// One kept answer: what the walk found for selector from the node that showed stamp, the
// routine's code (null: no class of the chain has the selector), its class argument and the
// selector word of its record. No two nodes of the process ever show one stamp, so the stamp
// names the node as well as the time; an empty place has stamp 0, which no kept answer has.
struct Kept {
  uintptr_t stamp;
  host::RoutineCode code;
  void* owner;
  int32_t selector;
  int32_t routine_selector;
};

// A pair's place holds two answers, both looked at where the call is made: the last one
// walked and the one it pushed aside, so that two pairs sent by turns whose places fall
// together are not walked again at every call. The place follows from the stamp, which the
// kernel hands out in the order its classes are made and register, not from where the nodes
// lie: pairs that fall together do so whatever the heap's layout.
inline constexpr unsigned bits = 10;
extern Kept kept[size_t{1} << bits][2];

inline size_t index_of(uintptr_t stamp, int32_t selector) {
  const uint32_t key = (static_cast<uint32_t>(stamp) << 10) ^ static_cast<uint32_t>(selector);
  return (key * 0x9E3779B1u) >> (32 - bits);
}

// The walk, kept when the node has a stamp (a node built by hand has none), and the call.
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
  const uintptr_t stamp = node->dispatch_stamp;
  if (stamp == 0) return kel::dispatch::walk_and_call(object, node, selector, count, list);
  const kel::dispatch::Kept* k = kel::dispatch::kept[kel::dispatch::index_of(stamp, selector)];
  if (k->stamp != stamp || k->selector != selector) {
    ++k;
    if (k->stamp != stamp || k->selector != selector)
      return kel::dispatch::walk_and_call(object, node, selector, count, list);
  }
  if (!k->code) return host::status::no_method;
  return reinterpret_cast<host::MethodRoutine>(k->code)(object, k->owner, k->routine_selector,
                                                        count, list);
}
