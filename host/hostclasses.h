// Selectors and attribute codes of the host classes the modules create by name: the
// collections ("collection"."List", "AssociativeArray", "Stack"), the tree class
// COLLECTION.TREE with its iterator ("Collection"."TreeIterator") and the string manager
// ("zun"."string_manager"), and the table template ("zun"."data") that the table-building
// functions of the data-set module build output tables on.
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


// "zun"."data": a table template built by the table-building functions, one method a call.
namespace data_table {
// Selectors (create goes to the class factory, the others to the table).
constexpr int32_t add_item = 164;            // {0 key} {0 value}, or {296 reference} {287 value}
                                             // with {272 length} or {340 format}
constexpr int32_t get_item = 175;            // {0 key} {0 answer}: 0x80008026 when not held
constexpr int32_t init = 298;
constexpr int32_t add_column = 338;
constexpr int32_t set_column_format = 346;   // {347 column number from 1} {340 format name}
constexpr int32_t add_matrix = 388;
// Attributes.
constexpr int16_t matrix_form = 105;         // type 20: "sc"
constexpr int16_t create_word = 148;         // -1 from the table-building functions
constexpr int16_t matrix_reference = 267;
constexpr int16_t format_hint = 270;
constexpr int16_t width = 272;               // of a column; of a cell's text, its length
constexpr int16_t matrix_word_278 = 278;
constexpr int16_t matrix_word_280 = 280;
constexpr int16_t data_pointer = 285;        // type 17: where the column's data lies
constexpr int16_t value = 287;
constexpr int16_t column_flags = 289;
constexpr int16_t reference = 296;           // type 66
constexpr int16_t matrix_label = 339;        // type 66
constexpr int16_t format = 340;              // type 66: a format name
constexpr int16_t column_number = 347;
constexpr int16_t matrix_word_366 = 366;
constexpr int16_t matrix_word_371 = 371;
constexpr int16_t matrix_values = 389;       // type 11: rows times columns doubles, row by row
constexpr int16_t matrix_rows = 390;
constexpr int16_t matrix_columns = 391;
constexpr int16_t matrix_word_394 = 394;     // type 66
constexpr int16_t matrix_word_396 = 396;
constexpr int16_t matrix_word_397 = 397;
constexpr int16_t column_labels = 398;       // type 7: the caller's labels as they are
constexpr int16_t column_label_references = 399;  // type 67
constexpr int16_t row_labels = 408;          // type 7
constexpr int16_t row_label_references = 409;     // type 67
// The key under which a table holds its parent table.
constexpr char parent_key[] = "^P_S_T^";
}  // namespace data_table

}  // namespace host
