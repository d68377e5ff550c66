// The entries of a node-based table kept after their erasure, up to a bound, for the next
// insertions: tables of objects and pools gain and lose an entry for every object made and
// deleted, which come and go by the thousand in a table's cells and rows.
#pragma once
#include <cstddef>
#include <utility>
#include <vector>

namespace kernel {

template <class Table, std::size_t Most>
class KeptEntries {
 public:
  using Key = typename Table::key_type;
  using Value = typename Table::mapped_type;

  // key → value put in the table, in a kept entry where there is one; an entry already of
  // that key takes the value.
  void put(Table& table, const Key& key, Value value) {
    if (kept_.empty()) {
      table.insert_or_assign(key, std::move(value));
      return;
    }
    typename Table::node_type entry = std::move(kept_.back());
    kept_.pop_back();
    entry.key() = key;
    entry.mapped() = std::move(value);
    auto placed = table.insert(std::move(entry));
    if (placed.inserted) return;
    placed.position->second = std::move(placed.node.mapped());
    kept_.push_back(std::move(placed.node));
  }

  // The entry taken out of the table, its value released first, and kept where there is room.
  void erase(Table& table, const Key& key) {
    if (auto at = table.find(key); at != table.end()) erase(table, at);
  }
  void erase(Table& table, typename Table::iterator at) {
    if (kept_.size() >= Most) {
      table.erase(at);
      return;
    }
    typename Table::node_type entry = table.extract(at);
    entry.mapped() = Value{};
    kept_.push_back(std::move(entry));
  }

 private:
  std::vector<typename Table::node_type> kept_;
};

}  // namespace kernel
