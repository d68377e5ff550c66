// wobmth: one walk up the class chain, one call. What a walk finds is kept, by class node and
// selector, for as long as the node's dispatch stamp says that no class of its chain has
// registered a routine since (a routine registered again changes the stamp too): a cell start
// alone sends some twenty-five selectors, most of them the same few to the same classes.
#include "common/wobmth.h"

#include <cstddef>

namespace {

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

// Direct-mapped: a pair that loses its place to another is walked again.
constexpr unsigned kept_bits = 10;
Kept kept[size_t{1} << kept_bits];

Kept& place_of(const host::ClassNode* node, int32_t selector) {
  const auto key = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(node) >> 4) ^
                   static_cast<uint32_t>(selector);
  return kept[(key * 0x9E3779B1u) >> (32 - kept_bits)];
}

// The walk, kept when the node has a stamp; a node without one (built by hand) is walked
// every time.
[[gnu::noinline]] Kept walk(Kept& k, const host::ClassNode* node, int32_t selector) {
  const host::DispatchEntry* entry = host::find_method(node, selector);
  Kept found{node, node->dispatch_stamp, nullptr, nullptr, selector, 0};
  if (entry) {
    found.code = entry->routine->code;
    found.owner = entry->owner;
    found.routine_selector = entry->routine->selector;
  }
  if (found.stamp != 0) k = found;
  return found;
}

}  // namespace

host::Status wobmth(void* object, host::ClassNode* node, int32_t selector, int32_t count,
                    host::AttributeItem* list) {
  // 1. Without a class node, the object's own class (its word 0).
  if (!node) {
    if (!object) return host::status::no_method;
    node = static_cast<host::Object*>(object)->class_node;
  }
  // 2, 4. The chain of bucket (selector AND mask), then the same in each parent in turn.
  Kept& k = place_of(node, selector);
  const Kept found = k.node == node && k.selector == selector && k.stamp == node->dispatch_stamp
                         ? k
                         : walk(k, node, selector);
  if (!found.code) return host::status::no_method;
  // 3. The entry's owner is the class argument; the routine record's word 2 the selector.
  return reinterpret_cast<host::MethodRoutine>(found.code)(object, found.owner,
                                                           found.routine_selector, count, list);
}
