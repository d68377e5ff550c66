// What a row's cell start reads of the items a table sends it, picked in one walk: what a
// spare cell's new reads, the items that take the cell, the last no_placement, and what the
// generic cell's start reads (offered to it). A table that sends its own items ahead of its
// caller's makes the pick itself as it reads the caller's, and offers it to the row.
#pragma once
#include <cstdint>
#include <iterator>
#include <utility>

#include "common/attrs.h"
#include "gendoc/gentbl.h"
#include "gendoc/gentcell.h"
#include "gendoc/gentrow.h"

namespace kel::gendoc {

// What a table's cell start reads of its caller's items.
inline constexpr int16_t table_cell_start_codes[] = {
    table_attr::no_placement, table_attr::first_number, table_attr::last_number,
    table_attr::column_span,  table_attr::row_span,     table_attr::cell_style,
    table_attr::continued};

// What a row's cell start reads of its items besides the generic cell's codes.
inline constexpr int16_t cell_start_item_codes[] = {
    host::attr::print_context, cell_attr::document,   cell_attr::table,
    host::attr::owner_context, host::attr::owner_pool, cell_attr::creation_value,
    row_attr::no_placement};
// The generic cell's codes first, in their places, as the offer to the cell needs them; then
// the row's; then the table's, which a table making the pick reads there.
inline constexpr auto start_pick_codes = joined_codes<cell_start_codes, cell_start_item_codes>();
inline constexpr auto table_pick_codes = joined_codes<start_pick_codes, table_cell_start_codes>();

struct CellStartItems {
  using Pick = ItemPick<table_pick_codes>;
  static constexpr int most_created = 4;
  static constexpr int32_t most_others = 16;
  static constexpr int32_t generic_codes = static_cast<int32_t>(std::size(cell_start_codes));
  ItemPick<cell_start_item_codes> head;  // of the first item, or of a list it continues
  Pick rest;                             // of the items after the first
  bool picked_rest = false;
  host::AttributeItem* created_items[most_created] = {};
  int created_count = 0;
  // The items after the first of codes the generic cell does not read, in walk order.
  host::AttributeItem* others[most_others];
  int32_t others_count = 0;

  void note_created(host::AttributeItem& item) {
    if (item.code != row_attr::created) return;
    if (created_count < most_created) created_items[created_count] = &item;
    ++created_count;
  }
  // An item after the first, taken where the walk meets it.
  void take_rest(host::AttributeItem& item) {
    const int32_t at = rest.take_at(item);
    if (at >= 0 && at < generic_codes) return;
    note_created(item);
    if (others_count < most_others) others[others_count] = &item;
    ++others_count;
  }
  // A first item that continues the list elsewhere hides the rest: the list is then read as a
  // whole and nothing is offered.
  void walk(host::AttributeItem* list, int32_t count) {
    if (!list || count < 1) return;
    if (list[0].code == host::attr::continuation || count < 2) {
      for_each_item(list, count, [&](host::AttributeItem& item) {
        note_created(item);
        head.take(item);
      });
      return;
    }
    note_created(list[0]);
    head.take(list[0]);
    picked_rest = true;
    // The created items are among the others: no code the pick reads is theirs.
    static_assert(Pick::reads(row_attr::created) < 0);
    for_each_item(list + 1, count - 1, [&](host::AttributeItem& item) { take_rest(item); });
  }
  // The same pick of a list whose maker wrote its items before the last itself, of the codes
  // Codes in that order, the last continuing into (list, count): those are taken at places
  // found as this is compiled, and the walk goes on with the list continued into.
  template <const auto& Codes>
  void walk_own(host::AttributeItem (&own)[std::size(Codes) + 1], host::AttributeItem* list,
                int32_t count) {
    static_assert(std::size(Codes) >= 2 && Codes[0] != host::attr::continuation);
    note_created(own[0]);
    head.take(own[0]);
    picked_rest = true;
    take_own<Codes>(own, std::make_index_sequence<std::size(Codes) - 1>());
    for_each_item(list, count, [&](host::AttributeItem& item) { take_rest(item); });
  }
  template <int16_t Code>
  host::AttributeItem* find() const {
    if (picked_rest) {
      if (host::AttributeItem* item = rest.find<Code>()) return item;
    }
    return head.find<Code>();
  }
  OfferedPick offer(host::AttributeItem* list, int32_t count) const {
    if (!picked_rest) return {};
    return rest.offer<cell_start_codes>(list + 1, count - 1, others,
                                        others_count <= most_others ? others_count : -1);
  }
  NewCellItems creation() const {
    return {find<host::attr::print_context>(), find<cell_attr::document>(),
            find<cell_attr::table>(),          find<host::attr::owner_context>(),
            find<host::attr::owner_pool>(),    find<cell_attr::creation_value>()};
  }
  bool unplaced() const {
    const host::AttributeItem* item = find<row_attr::no_placement>();
    return item && item_int(*item) != 0;
  }
  void answer(host::AttributeItem* list, int32_t count, host::Object* cell) const {
    if (created_count <= most_created) {
      for (int i = 0; i < created_count; ++i) put_object(*created_items[i], cell);
      return;
    }
    for_each_item(list, count, [&](host::AttributeItem& item) {
      if (item.code == row_attr::created) put_object(item, cell);
    });
  }

 private:
  template <const auto& Codes, size_t... K>
  void take_own(host::AttributeItem* own, std::index_sequence<K...>) {
    (take_own_one<Codes[K + 1]>(own[K + 1]), ...);
  }
  template <int16_t Code>
  void take_own_one(host::AttributeItem& item) {
    static_assert(Code != host::attr::continuation);
    constexpr int32_t at = Pick::reads(Code);
    if constexpr (at >= 0) rest.put(at, item);
    if constexpr (at < 0 || at >= generic_codes) {
      if constexpr (Code == row_attr::created) note_created(item);
      if (others_count < most_others) others[others_count] = &item;
      ++others_count;
    }
  }
};

}  // namespace kel::gendoc
