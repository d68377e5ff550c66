// Selectors and attribute codes of the host classes the modules create by name: the
// collections ("collection"."List", "AssociativeArray", "Stack"), the tree class
// COLLECTION.TREE with its iterator ("Collection"."TreeIterator") and the string manager
// ("zun"."string_manager").
#pragma once
#include <cstdint>

#include "host/status.h"

namespace host {

namespace collection {
// Selectors.
constexpr int32_t add_item = 164;          // list: {0 item} appends, {209 position} places it;
                                           // map: {0 key} then {0 value}
constexpr int32_t for_each_item = 170;     // {171 selector} sent to each element, or
                                           // {172 routine} called with each element
constexpr int32_t get_item = 175;          // list: {0 position} {0 result}, or {209} and {232};
                                           // map: {0 key} {0 result}
constexpr int32_t remove_key = 179;        // map: {0 key}
constexpr int32_t remove_all_items = 180;
constexpr int32_t remove_item_at = 213;    // list: {209 position}
constexpr int32_t push = 218;              // stack: {0 item}
constexpr int32_t pop = 219;               // stack: {0 result}
// Attributes.
constexpr int16_t item_count = 158;        // get: the number of entries
constexpr int16_t each_selector = 171;
constexpr int16_t each_routine = 172;      // type 14: an EachRoutine
constexpr int16_t position = 209;          // from 1; -1 the last
constexpr int16_t element = 232;           // the answer of get_item by 209
constexpr int16_t routine_type = 14;
// Called with each element by for_each_item; a negative answer is a failure.
using EachRoutine = Status (*)(void* element);
}  // namespace collection

namespace tree {
// Selectors of a node.
constexpr int32_t node_update = 5;         // sent by update to the node, with its item list
constexpr int32_t add_dependent = 125;     // {0 node} {126 depth}: updates reach that node too
constexpr int32_t update = 130;            // {126 depth} {129 item list}
constexpr int32_t insert_child = 194;      // {0 node} {0 place}
constexpr int32_t remove_child = 239;      // {0 place} {0 address}: deletes that child
constexpr int32_t move_children = 241;     // {0 first} {0 count} {0 new parent} {0 place}
constexpr int32_t detach_child = 242;      // {0 result} {0 place}
// Attributes of a node.
constexpr int16_t depth = 126;
constexpr int16_t update_items = 129;
constexpr int16_t delete_subtree = 169;
constexpr int16_t level = 231;
constexpr int16_t record = 232;
constexpr int16_t parent = 233;
constexpr int16_t next_sibling = 235;
constexpr int16_t first_child = 236;
constexpr int16_t child_count = 237;
}  // namespace tree

namespace tree_iterator {
constexpr int32_t start = 194;             // {0 root} {103 order}
constexpr int32_t next = 195;
constexpr int32_t reset = 196;
constexpr int16_t order = 103;             // 1 depth first, a node before its children;
                                           // 2 level by level, left to right
constexpr int16_t current = 185;           // get: the current node (object)
constexpr int16_t ended = 188;             // get: nonzero once the walk has ended
constexpr int32_t depth_first = 1;
constexpr int32_t level_order = 2;
}  // namespace tree_iterator

namespace string_manager {
constexpr int32_t give_value_pool = 645;   // {0 result (17)} {118 owner pool} {638 increment}
constexpr int32_t take_value_pool = 654;   // {0 the pool (17)}
constexpr int16_t block_size = 638;
}  // namespace string_manager

}  // namespace host
