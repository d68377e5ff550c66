// The host classes: the root and output-layer parents the modules name (BASE.OBJECT, ZUN.ZUN,
// ZUN.ODA, the ZUN view parents), placeholders for parents no module defines, the
// collections, the tree and its iterator, and the string manager with the text-reference
// services. Their state lives in each object's instance data and pool; what is shared (the
// output context, the interned texts) lives here.
#pragma once
#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "host/output.h"

namespace kernel {

class ObjectSystem;
class ServiceTable;

// An interned text: equal texts give the same reference for the life of the kernel.
struct TextRecord {
  std::string text;
};

struct DataTable;

class HostClasses {
 public:
  HostClasses();
  ~HostClasses();
  HostClasses(const HostClasses&) = delete;
  HostClasses& operator=(const HostClasses&) = delete;

  host::Status define(ObjectSystem& objects);
  void install(ServiceTable& table);

  // What ZUN.ZUN and ZUN.ODA put in the three host words of a new object.
  host::OutputContext& output_context() { return output_context_; }
  uint8_t& trace_switch() { return trace_switch_; }   // bit 0: trace
  uint32_t& agent_options() { return agent_options_; }  // 0x100: output-object notices

  // Text references.
  const TextRecord* intern(std::string_view text);
  bool is_reference(const void* reference) const;

  // "zun"."data": each live table's record by object, and the failures set for selectors.
  std::unordered_map<const void*, std::unique_ptr<DataTable>>& data_tables() { return data_tables_; }
  std::map<int32_t, host::Status>& data_table_failures() { return data_table_failures_; }

 private:
  host::OutputContext output_context_{};
  uint8_t trace_switch_ = 0;
  uint32_t agent_options_ = 0;
  std::deque<TextRecord> texts_;
  std::unordered_map<std::string_view, const TextRecord*> by_text_;
  std::unordered_set<const void*> references_;
  std::unordered_map<const void*, std::unique_ptr<DataTable>> data_tables_;
  std::map<int32_t, host::Status> data_table_failures_;
};

// What the host classes' routines share.
// The first step of a host class's new: item 0 made the result item, then the parent's new slot.
host::Status parent_new(void* info, void* class_argument, int32_t count, host::AttributeItem* list);
// ZUN.ZUN's and ZUN.ODA's new: the parent's new, then the three host words.
host::Status host_part_new(void* info, void* class_argument, int32_t selector, int32_t count,
                           host::AttributeItem* list);
// The instance data of node's class in an object of that class or of one below it; null for
// anything else.
uint8_t* class_fields(const void* object, const host::ClassNode* node);
// An integer item's value, read by its type.
int64_t item_integer(const host::AttributeItem& item);

// Room for one more element of an array kept in a pool: a full array is doubled.
template <typename T>
bool make_room(host::PoolObject* pool, T*& array, int32_t count, int32_t& capacity) {
  if (count < capacity) return true;
  const int32_t grown_capacity = capacity ? capacity * 2 : 8;
  auto* grown = static_cast<T*>(
      pool->allocate(pool, sizeof(T) * static_cast<size_t>(grown_capacity), 0));
  if (!grown) return false;
  if (count) std::memcpy(grown, array, sizeof(T) * static_cast<size_t>(count));
  if (array) pool->release(pool, array, -1, 0);
  array = grown;
  capacity = grown_capacity;
  return true;
}

// Each family defines its classes; HostClasses::define runs them parents first.
host::Status define_output_classes(ObjectSystem& objects);
host::Status define_collections(ObjectSystem& objects);
host::Status define_trees(ObjectSystem& objects);
host::Status define_string_manager(ObjectSystem& objects);
host::Status define_data_tables(ObjectSystem& objects);
void install_text_services(ServiceTable& table);

}  // namespace kernel
