// A class's definition block from its constant tables, and the registration of its routines.
#include "common/classload.h"

#include "host/services.h"

namespace kel {

namespace {

// The method table's order: class methods, then instance methods.
template <typename Visit>
void for_each_in_table_order(std::span<const MethodRegistration> methods, Visit visit) {
  // Two passes keep the listed order within each group: instance A, class B, instance C are
  // visited as B, A, C. Accessors match neither pass.
  for (const MethodRegistration& m : methods) {
    if (m.flag == host::registration::class_method) visit(m);
  }
  for (const MethodRegistration& m : methods) {
    if (m.flag == host::registration::instance_method) visit(m);
  }
}

int32_t size_of(size_t n) { return static_cast<int32_t>(n); }

}  // namespace

void build_definition_block(host::ClassLoadRequest* request, const ClassDefinition& definition,
                            DefinitionBlock& out) {
  out.block = {};
  out.methods.clear();
  int32_t counts[2] = {};       // class methods, instance methods
  int32_t forwarding[2] = {};
  for_each_in_table_order(definition.methods, [&](const MethodRegistration& m) {
    host::MethodTableEntry entry{};
    entry.selector = m.selector;
    const int group = m.flag == host::registration::class_method ? 0 : 1;
    ++counts[group];
    // A forwarding entry is counted in both arrays: five instance methods, two of them forwarding,
    // give a count of 5 and a count less forwarding of 3.
    if (m.how == Registration::forwarding) {
      entry.forward_selector = m.selector;
      ++forwarding[group];
    }
    out.methods.push_back(entry);
  });

  host::ClassDefinitionBlock& b = out.block;
  b.request = request;
  // Taken only after the last push_back, since a growing vector moves its entries and would leave
  // this pointer dangling.
  b.method_table = out.methods.empty() ? nullptr : out.methods.data();
  b.attribute_table = definition.attributes.empty() ? nullptr : definition.attributes.data();
  b.module_names = definition.module_names.empty() ? nullptr : definition.module_names.data();
  // Points at the definition's own member, as a list of one name. Like the tables and names, it is
  // not copied, so the definition must outlive the use of the block.
  b.parent_names = &definition.parent;
  b.name_space = definition.name_space.data();
  b.class_name = definition.class_name.data();
  b.class_name_length = size_of(definition.class_name.size());
  b.namespace_length = size_of(definition.name_space.size());
  b.module_name_count = size_of(definition.module_names.size());
  b.parent_count = 1;
  b.class_method_count = counts[0];
  b.instance_method_count = counts[1];
  b.attribute_count = size_of(definition.attributes.size());
  b.class_methods_less_forwarding = counts[0] - forwarding[0];
  b.instance_methods_less_forwarding = counts[1] - forwarding[1];
  b.attribute_count_again = b.attribute_count;
  b.class_data_size = definition.class_data_size;
  b.instance_size = definition.instance_size;
  b.class_flags = definition.class_flags;
  // Stored one higher so that 0 can mean the definition names no offset: -1 gives 0, offset 0
  // gives 1, offset 40 gives 41. The watch below follows the same rule.
  b.write_stamp = definition.write_stamp >= 0 ? definition.write_stamp + 1 : 0;
  b.write_watch = definition.write_watch >= 0 ? definition.write_watch + 1 : 0;
  b.version = host::class_block_version;
  b.entry_size = host::class_table_entry_size;
  b.owned_string_count = size_of(definition.owned_strings.size());
  b.owned_strings = definition.owned_strings.empty() ? nullptr : definition.owned_strings.data();
}

host::Status load_class(host::ClassLoadRequest* request, const ClassDefinition& definition) {
  // 1. Define the class unless an earlier request already did.
  if (!request->class_info) {
    DefinitionBlock d;
    build_definition_block(request, definition, d);
    // A failure leaves before anything is registered, with the registered mark and the routine
    // owner untouched. The method table belongs to d and lasts only until the end of this block.
    if (host::Status status = xobmkcl(request, &d.block); host::failed(status)) return status;
  }
  // 2, 3.
  host::ObjectSystemBlock* global = wobggcb();
  if (request->registered == 0) request->registered = 1;
  // Must come before any registration, because virv2g is given this owner for each routine. An
  // owner already set is kept.
  if (!request->routine_owner) request->routine_owner = v_global_gcb_anchor->task->context;
  // 4.
  auto register_one = [&](const MethodRegistration& m) {
    // Starts null for each method, and a declared one passes it on to xobasse as it is.
    host::RoutineRecord* handle = nullptr;
    switch (m.how) {
      case Registration::routine: {
        const auto code = reinterpret_cast<host::RoutineCode>(m.routine);
        virv2g(&code, &handle, 1, request->routine_owner, v_global_pidb_anchor);
        break;
      }
      case Registration::declared:
        break;
      case Registration::host_default:
        handle = global->default_routine;
        break;
      case Registration::forwarding:
        // Returns instead of breaking, so that xobasse is not reached for a forwarding entry.
        return;
    }
    xobasse(request, m.selector, handle, m.flag, global);
  };
  for_each_in_table_order(definition.methods, register_one);
  // The pass in table order skips accessors, so they need this one; it goes through the same
  // register_one.
  for (const MethodRegistration& m : definition.methods) {
    if (m.flag == host::registration::accessor) register_one(m);
  }
  // 5.
  return host::status::ok;
}

}  // namespace kel
