// The host classes: the root and output-layer parents the modules name (BASE.OBJECT, ZUN.ZUN,
// ZUN.ODA, the ZUN view parents), placeholders for parents no module defines, the
// collections, the tree and its iterator, and the string manager with the text-reference
// services. Their state lives in each object's instance data and pool; what is shared (the
// output context, the interned texts) lives here.
#pragma once
#include <cstdint>
#include <deque>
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

class HostClasses {
 public:
  HostClasses();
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

 private:
  host::OutputContext output_context_{};
  uint8_t trace_switch_ = 0;
  uint32_t agent_options_ = 0;
  std::deque<TextRecord> texts_;
  std::unordered_map<std::string_view, const TextRecord*> by_text_;
  std::unordered_set<const void*> references_;
};

// Each family defines its classes; HostClasses::define runs them parents first.
host::Status define_output_classes(ObjectSystem& objects);
host::Status define_collections(ObjectSystem& objects);
host::Status define_trees(ObjectSystem& objects);
host::Status define_string_manager(ObjectSystem& objects);
void install_text_services(ServiceTable& table);

}  // namespace kernel
