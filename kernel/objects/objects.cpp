// The object system. Classes are kept in records that hold the host's class node and class
// information; objects are blocks of their owner pool with a pool of their own; the root
// class's four routines make, delete and serve attributes of every object.
#include "kernel/objects/objects.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>

#include "host/objreset.h"
#include "kernel/core/kernel.h"
#include "kernel/core/log.h"
#include "kernel/core/memory.h"
#include "kernel/core/services.h"
#include "kernel/core/tasks.h"

namespace kernel {

using host::AttributeItem;
using host::Status;

// One registration: its dispatch entry and the routine record that entry calls, whose
// selector word is the registered selector (one handle may be registered under several).
struct ObjectSystem::Registration {
  host::DispatchEntry entry{};
  host::RoutineRecord routine{};
};

struct ObjectSystem::Accessor {
  host::RoutineRecord routine;
  host::ClassLoadRequest* request;
};

// How a get or set of one code is served: by a field of a class of the chain (entry with
// its record), by an accessor, or not at all (both null).
struct ObjectSystem::Served {
  const ClassRecord* record = nullptr;
  const host::AttributeTableEntry* entry = nullptr;
  const Accessor* accessor = nullptr;
  int32_t stamp = -1;  // the object's write stamp, from its start; -1 none
  int32_t watch = -1;  // the pointer to the word its watcher keeps, from its start; -1 none
  // A 32-bit integer field, from the object's start, that a get reads and a set writes as it
  // stands (no accessor, no stamp the set must move); -1 for any other.
  int32_t plain = -1;
  bool plain_set = false;  // a set of it writes the field and nothing else
};

// The answers of recent gets and sets, each in a place given by a hash of what was asked:
// the rows of a table ask the same few objects for the same few codes, and each would
// otherwise cost two hash look-ups for the object (itself, then its owner pool) and two an
// item (its class, then the code). An object's answer holds while no pool has been deleted
// (an object goes with its pool), a code's while no accessor has been registered. A table's
// held rows keep thousands of cells that are asked again batch after batch: the places are
// many, so that those do not push one another out. The tables start small, so that a short
// run does not clear pages it never uses, and double (starting empty again) while the live
// objects, or the codes resolved, come to more than half their places.
struct ObjectSystem::RecentObject {
  const host::Object* object = nullptr;
  uint64_t pools_deleted = 0;
};
struct ObjectSystem::RecentCode {
  const host::ClassNode* node = nullptr;
  int32_t code = 0;
  uint64_t accessors_registered = 0;
  const Served* served = nullptr;
};
struct ObjectSystem::Recent {
  static constexpr size_t most_objects = 4096;
  static constexpr size_t most_codes = 1024;
  std::vector<RecentObject> objects = std::vector<RecentObject>(256);
  std::vector<RecentCode> codes = std::vector<RecentCode>(64);
  size_t object_mask = objects.size() - 1;
  size_t code_mask = codes.size() - 1;
  size_t codes_resolved = 0;

  static size_t place(const void* p) {
    const auto bits = reinterpret_cast<uintptr_t>(p);
    return static_cast<size_t>((bits >> 4) ^ (bits >> 10));
  }
  // Doubles a table whose entries to come outnumber half its places.
  template <typename Entry>
  static void fit(std::vector<Entry>& table, size_t& mask, size_t entries, size_t most) {
    if (entries <= table.size() / 2 || table.size() >= most) return;
    table = std::vector<Entry>(table.size() * 2);
    mask = table.size() - 1;
  }
};

// A request the kernel made: its routines reach their object system from it, as the class
// argument they are given is the request itself.
struct ObjectSystem::OwnedRequest {
  host::ClassLoadRequest request{};
  ObjectSystem* system = nullptr;
  std::string name_space;
  std::string class_name;

  static ObjectSystem& system_of(void* class_argument) {
    static_assert(std::is_standard_layout_v<OwnedRequest> && offsetof(OwnedRequest, request) == 0);
    return *reinterpret_cast<OwnedRequest*>(class_argument)->system;
  }
};

struct ObjectSystem::ClassRecord {
  host::ClassNode node{};
  host::ClassInfo info{};
  host::ClassData data{};
  std::string name_space;  // as the class was defined
  std::string class_name;
  ClassRecord* parent = nullptr;
  std::vector<ClassRecord*> children;
  bool program_defined = false;
  int32_t instance_size = 0;
  std::vector<uint8_t> class_bytes;
  std::vector<host::DispatchEntry*> buckets;
  std::vector<std::unique_ptr<Registration>> registrations;
  std::vector<host::AttributeTableEntry> attributes;
  std::vector<host::OwnedStringEntry> owned_strings;
  // Where the owned strings of its objects lie, this class's and its parents', from an object's
  // start, in the order they are dropped (its own first); worked out at its first drop.
  std::vector<size_t> owned_offsets;
  bool owned_offsets_known = false;
  std::unordered_map<int32_t, Accessor> accessors;
  bool own_slot[4] = {};  // slots 1-4 this class registered itself (else inherited)
  // How each code asked of this class's objects so far is served, worked out once: an
  // accessor registered later clears these answers of every class.
  std::unordered_map<int32_t, Served> served;
  // Where the objects' write stamp lies, from an object's start (the class's own, else its
  // parent's); -1 none.
  int32_t stamp_offset = -1;
  // Where the pointer to a watcher's word lies, the same way; -1 none.
  int32_t watch_offset = -1;
};

namespace {

constexpr size_t object_alignment = alignof(std::max_align_t);

size_t align_up(size_t n) {
  return (n + object_alignment - 1) / object_alignment * object_alignment;
}

std::string_view text_of(const char* text, int32_t length) {
  if (!text) return {};
  if (length < 0) return std::string_view(text);
  return std::string_view(text, static_cast<size_t>(length));
}

std::string class_key(std::string_view name_space, std::string_view class_name) {
  std::string key;
  key.reserve(name_space.size() + class_name.size() + 1);
  for (char c : name_space) key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  key += '.';
  for (char c : class_name) key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return key;
}

using SlotMember = host::FixedSlot host::ClassNode::*;

SlotMember slot_member(int32_t selector) {
  switch (selector) {
    case host::selector::set:
      return &host::ClassNode::set_slot;
    case host::selector::get:
      return &host::ClassNode::get_slot;
    case host::selector::new_object:
      return &host::ClassNode::new_slot;
    default:
      return &host::ClassNode::delete_slot;
  }
}

bool is_slot_selector(int32_t selector) {
  return selector >= host::selector::set && selector <= host::selector::delete_object;
}

// Bytes a field of this attribute takes in the instance data; 0 for a type the host does
// not serve.
int32_t field_width(const host::AttributeTableEntry& e) {
  switch (e.type) {
    case host::type::character:
      return 1;
    case host::type::int16:
      return 2;
    case host::type::int32:
    case host::type::value32:
      return 4;
    case host::type::real:
      return 8;
    case host::type::address_6:
    case host::type::address:
    case host::type::object:
    case host::type::host_pointer:
    case host::type::text_reference:
    case host::type::double_array:
    case host::type::object_array:
    case host::type::item_list:
    case host::type::text_reference_array:
      return sizeof(void*);
    case host::type::answered_string:
    case host::type::string:
      return sizeof(host::StringField);
    case host::type::fixed_array:
      return e.count > 0 && e.element_size > 0 ? e.count * e.element_size : 0;
    default:
      return 0;
  }
}

// The routines the kernel registers; they reach the object system through the current kernel.
Status root_new_routine(void* info, void*, int32_t, int32_t count, AttributeItem* list) {
  return current().objects().root_new(static_cast<host::ClassInfo*>(info), count, list);
}

Status root_delete_routine(void* object, void*, int32_t, int32_t, AttributeItem*) {
  return current().objects().root_delete(static_cast<host::Object*>(object));
}

Status root_free_owned_strings(void* object, void*, int32_t, int32_t, AttributeItem*) {
  return current().objects().free_owned_strings(static_cast<host::Object*>(object));
}

Status root_plain_field_place(void* object, void*, int32_t, int32_t count, AttributeItem* list) {
  if (count != 1 || !list) return host::status::bad_request;
  return current().objects().plain_field_place(static_cast<host::Object*>(object), *list);
}

Status factory_routine(void*, void*, int32_t, int32_t count, AttributeItem* list) {
  return current().objects().factory_create(count, list);
}

// The host default routine: the selector goes on to the parent of the class that registered it.
Status default_method(void* object, void* class_argument, int32_t selector, int32_t count,
                      AttributeItem* list) {
  auto* request = static_cast<host::ClassLoadRequest*>(class_argument);
  if (!request || !request->parent_class) return host::status::no_method;
  return current().objects().send(object, request->parent_class, selector, count, list);
}

host::RoutineCode code_of(host::MethodRoutine routine) {
  return reinterpret_cast<host::RoutineCode>(routine);
}

// The services.
Status k_xobmkcl(host::ClassLoadRequest* request, host::ClassDefinitionBlock* block) {
  return current().objects().define(request, block);
}

host::ObjectSystemBlock* k_wobggcb() { return current().objects().block(); }

Status k_xobasse(host::ClassLoadRequest* request, int32_t selector, host::RoutineRecord* handle,
                 int32_t flag, host::ObjectSystemBlock*) {
  return current().objects().assign(request, selector, handle, flag);
}

Status k_vir2g(host::RoutineCode code, host::RoutineRecord** handle, void* owner, void*) {
  if (!handle) return host::status::bad_request;
  *handle = current().objects().make_handle(code, owner);
  return host::status::ok;
}

Status k_virv2g(const host::RoutineCode* codes, host::RoutineRecord** handles, int32_t count,
                void* owner, void*) {
  if (!codes || !handles || count <= 0) return host::status::bad_request;
  for (int32_t i = 0; i < count; ++i) handles[i] = current().objects().make_handle(codes[i], owner);
  return host::status::ok;
}

}  // namespace

ObjectSystem::ObjectSystem(Memory& memory, Tasks& tasks)
    : memory_(memory), tasks_(tasks), recent_(std::make_unique<Recent>()) {
  block_.default_routine = make_handle(code_of(&default_method), nullptr);

  host::ClassLoadRequest* root_request = make_request("", "");
  root_ = commit(make_record("", "", nullptr, 0, 0, false), "");
  root_request->class_info = &root_->info;
  const std::pair<int32_t, host::MethodRoutine> root_routines[] = {
      {host::selector::set, &ObjectSystem::root_set_get},
      {host::selector::get, &ObjectSystem::root_set_get},
      {host::selector::new_object, &root_new_routine},
      {host::selector::delete_object, &root_delete_routine},
      {host::selector::free_owned_strings, &root_free_owned_strings},
      {host::selector::plain_field_place, &root_plain_field_place},
  };
  for (const auto& [selector, routine] : root_routines) {
    add_registration(*root_, root_request, selector, {code_of(routine), nullptr, selector});
  }

  host::ClassLoadRequest* factory_request = make_request("", "");
  factory_class_ = commit(make_record("", "", root_, 0, 0, false), "");
  factory_request->class_info = &factory_class_->info;
  factory_request->parent_class = &root_->node;
  for (int32_t selector : {host::selector::create_from_template, host::selector::create}) {
    add_registration(*factory_class_, factory_request, selector,
                     {code_of(&factory_routine), nullptr, selector});
  }

  // The factory lives in the session pool. It is made directly: its routines reach the
  // object system through the kernel, which does not hold this one yet.
  AttributeItem items[2] = {};
  items[0].type = host::type::object;
  items[1].code = host::attr::owner_pool;
  items[1].type = host::type::host_pointer;
  items[1].value.address = tasks_.session_context()->pool;
  if (!host::failed(root_new(&factory_class_->info, 2, items))) {
    block_.factory = static_cast<host::Object*>(items[0].value.address);
  }
}

ObjectSystem::~ObjectSystem() = default;

host::ClassNode* ObjectSystem::root_class() { return &root_->node; }

void ObjectSystem::install(ServiceTable& table) {
  KERNEL_INSTALL(table, xobmkcl, &k_xobmkcl);
  KERNEL_INSTALL(table, wobggcb, &k_wobggcb);
  KERNEL_INSTALL(table, xobasse, &k_xobasse);
  KERNEL_INSTALL(table, vir2g, &k_vir2g);
  KERNEL_INSTALL(table, virv2g, &k_virv2g);
}

host::ClassLoadRequest* ObjectSystem::make_request(std::string_view name_space,
                                                   std::string_view class_name) {
  auto owned = std::make_unique<OwnedRequest>();
  owned->system = this;
  owned->name_space = name_space;
  owned->class_name = class_name;
  host::ClassLoadRequest& r = owned->request;
  r.name_space = owned->name_space.c_str();
  r.namespace_length = static_cast<int32_t>(owned->name_space.size());
  r.class_name = owned->class_name.c_str();
  r.class_name_length = static_cast<int32_t>(owned->class_name.size());
  requests_.push_back(std::move(owned));
  return &r;
}

host::RoutineRecord* ObjectSystem::make_handle(host::RoutineCode code, void* owner) {
  handles_.push_back({code, owner, 0});
  return &handles_.back();
}

ObjectSystem::ClassRecord* ObjectSystem::record_of(const host::ClassNode* node) const {
  auto it = node ? by_node_.find(node) : by_node_.end();
  return it == by_node_.end() ? nullptr : it->second;
}

ObjectSystem::ClassRecord* ObjectSystem::record_of(const host::ClassInfo* info) const {
  auto it = info ? by_info_.find(info) : by_info_.end();
  return it == by_info_.end() ? nullptr : it->second;
}

host::ClassNode* ObjectSystem::find_class(std::string_view name_space,
                                          std::string_view class_name) const {
  auto it = by_key_.find(class_key(name_space, class_name));
  return it == by_key_.end() ? nullptr : &it->second->node;
}

Status ObjectSystem::load_class(std::string_view name_space, std::string_view class_name,
                                host::ClassNode** node) {
  *node = find_class(name_space, class_name);
  if (*node) return host::status::ok;
  if (name_space.empty() || class_name.empty()) return host::status::no_class;
  std::string key = class_key(name_space, class_name);
  // A class already being loaded further up is its own ancestor: it cannot be made.
  if (!loader_ || loading_.count(key)) return host::status::no_class;
  loading_.insert(key);
  Status status = loader_(make_request(name_space, class_name));
  loading_.erase(key);
  if (host::failed(status)) return status;
  *node = find_class(name_space, class_name);
  return *node ? host::status::ok : host::status::no_class;
}

// Lays the class out after its parent. A module's class without its own block shares the
// instance-data offset of a module-defined parent, its size covering the ancestors' fields;
// any other class starts its block after the parent's whole object.
std::unique_ptr<ObjectSystem::ClassRecord> ObjectSystem::make_record(
    std::string_view name_space, std::string_view class_name, ClassRecord* parent,
    int32_t instance_size, int32_t class_flags, bool program_defined) {
  auto r = std::make_unique<ClassRecord>();
  r->name_space = name_space;
  r->class_name = class_name;
  r->parent = parent;
  r->program_defined = program_defined;
  r->instance_size = instance_size;

  const size_t parent_size =
      parent ? static_cast<size_t>(parent->info.object_size) : sizeof(host::Object);
  const bool shares_base = program_defined && parent && parent->program_defined &&
                           !(class_flags & host::class_flags::own_block);
  const size_t offset =
      shares_base ? static_cast<size_t>(parent->info.instance_offset) : align_up(parent_size);
  const size_t size = std::max(parent_size, offset + static_cast<size_t>(instance_size));

  host::ClassInfo& info = r->info;
  info.name_space = r->name_space.data();
  info.namespace_length = static_cast<int16_t>(r->name_space.size());
  info.class_name = r->class_name.data();
  info.class_name_length = static_cast<int16_t>(r->class_name.size());
  info.instance_offset = static_cast<int32_t>(offset);
  info.object_size = static_cast<int32_t>(align_up(size));
  info.class_flags = class_flags;
  info.class_data = &r->data;
  info.node = &r->node;
  r->data.space = &space_;

  r->buckets.assign(1, nullptr);
  host::ClassNode& node = r->node;
  node.info = &info;
  node.parent = parent ? &parent->node : nullptr;
  node.buckets = r->buckets.data();
  node.mask = 0;
  if (parent) {
    node.set_slot = parent->node.set_slot;
    node.get_slot = parent->node.get_slot;
    node.new_slot = parent->node.new_slot;
    node.delete_slot = parent->node.delete_slot;
  }
  return r;
}

ObjectSystem::ClassRecord* ObjectSystem::commit(std::unique_ptr<ClassRecord> record,
                                                const std::string& key) {
  ClassRecord* r = record.get();
  classes_.push_back(std::move(record));
  by_node_[&r->node] = r;
  by_info_[&r->info] = r;
  if (!key.empty()) by_key_[key] = r;
  for (RecentClass& recent : recent_classes_) recent.node = nullptr;
  if (r->parent) r->parent->children.push_back(r);
  restamp(*r);
  return r;
}

// A class and every class below it answer a selector anew: each node takes a stamp drawn
// from one count for the whole process, so that no node, of this object system or of one
// that lived before it at the same addresses, ever shows a stamp a module has seen.
void ObjectSystem::restamp(ClassRecord& r) {
  static uintptr_t last_stamp = 0;
  r.node.dispatch_stamp = ++last_stamp;
  for (ClassRecord* child : r.children) restamp(*child);
}

// Every field an attribute or owned-string entry names must lie inside the class's instance
// data, so that a get or set can never reach outside the object.
Status ObjectSystem::check_fields(const ClassRecord& r) const {
  auto refuse = [&](const std::string& why) {
    current().log().literal("Class " + r.name_space + "." + r.class_name +
                            " is not defined: " + why + ".");
    return host::status::bad_class_definition;
  };
  for (const auto& e : r.attributes) {
    if (e.offset == -1) continue;
    const int32_t width = field_width(e);
    if (width == 0) {
      return refuse("attribute " + std::to_string(e.code) + " has type " + std::to_string(e.type) +
                    ", which the host does not serve");
    }
    if (e.offset < 0 || int64_t{e.offset} + width > r.instance_size) {
      return refuse("attribute " + std::to_string(e.code) + " lies outside the instance data");
    }
  }
  for (const auto& o : r.owned_strings) {
    if (o.offset < 0 ||
        int64_t{o.offset} + static_cast<int64_t>(sizeof(host::StringField)) > r.instance_size) {
      return refuse("an owned string lies outside the instance data");
    }
  }
  return host::status::ok;
}

Status ObjectSystem::define(host::ClassLoadRequest* request,
                            const host::ClassDefinitionBlock* block) {
  return define_class(request, block, true);
}

Status ObjectSystem::define_class(host::ClassLoadRequest* request,
                                  const host::ClassDefinitionBlock* block, bool program_defined) {
  if (!request || !block) return host::status::bad_request;
  if (request->class_info) return host::status::ok;
  // The class is keyed by the request it answers, whatever names its block carries.
  const std::string_view key_namespace = text_of(request->name_space, request->namespace_length);
  const std::string_view key_class = text_of(request->class_name, request->class_name_length);
  if (key_namespace.empty() || key_class.empty()) return host::status::bad_request;
  // The method table only documents what the loader registers next; the host keeps the
  // attribute and owned-string tables.
  if ((block->attribute_table == nullptr && block->attribute_count > 0) ||
      (block->owned_strings == nullptr && block->owned_string_count > 0) ||
      block->attribute_count < 0 || block->owned_string_count < 0 || block->instance_size < 0 ||
      block->class_data_size < 0) {
    return host::status::bad_class_definition;
  }

  ClassRecord* parent = root_;
  if (block->parent_count > 0 && block->parent_names && block->parent_names[0]) {
    const std::string_view full = block->parent_names[0];
    const size_t dot = full.find('.');
    if (dot == std::string_view::npos) return host::status::bad_class_definition;
    host::ClassNode* parent_node = nullptr;
    Status status = load_class(full.substr(0, dot), full.substr(dot + 1), &parent_node);
    if (host::failed(status)) return status;
    parent = record_of(parent_node);
  }

  // Loading the parent may have defined this class through another request.
  if (ClassRecord* known = record_of(find_class(key_namespace, key_class))) {
    request->class_info = &known->info;
    request->parent_class = known->node.parent;
    return host::status::ok;
  }

  const std::string_view defined_namespace =
      block->name_space ? text_of(block->name_space, block->namespace_length) : key_namespace;
  const std::string_view defined_class =
      block->class_name ? text_of(block->class_name, block->class_name_length) : key_class;
  auto record = make_record(defined_namespace, defined_class, parent, block->instance_size,
                            block->class_flags, program_defined);
  if (block->attribute_count > 0) {
    record->attributes.assign(block->attribute_table,
                              block->attribute_table + block->attribute_count);
  }
  if (block->owned_string_count > 0) {
    record->owned_strings.assign(block->owned_strings,
                                 block->owned_strings + block->owned_string_count);
  }
  if (Status status = check_fields(*record); host::failed(status)) return status;
  if (block->write_stamp > 0) {
    const int64_t at = int64_t{block->write_stamp} - 1;
    if (at + static_cast<int64_t>(sizeof(uint32_t)) > record->instance_size ||
        at % static_cast<int64_t>(alignof(uint32_t)) != 0)
      return host::status::bad_class_definition;
    record->stamp_offset = record->info.instance_offset + static_cast<int32_t>(at);
  } else if (parent) {
    record->stamp_offset = parent->stamp_offset;
  }
  if (block->write_watch > 0) {
    const int64_t at = int64_t{block->write_watch} - 1;
    if (at + static_cast<int64_t>(sizeof(uint32_t*)) > record->instance_size ||
        at % static_cast<int64_t>(alignof(uint32_t*)) != 0)
      return host::status::bad_class_definition;
    record->watch_offset = record->info.instance_offset + static_cast<int32_t>(at);
  } else if (parent) {
    record->watch_offset = parent->watch_offset;
  }
  record->class_bytes.assign(static_cast<size_t>(block->class_data_size), 0);
  record->data.bytes = record->class_bytes.empty() ? nullptr : record->class_bytes.data();
  record->data.size = block->class_data_size;

  ClassRecord* r = commit(std::move(record), class_key(key_namespace, key_class));
  request->class_info = &r->info;
  request->parent_class = r->node.parent;
  return host::status::ok;
}

Status ObjectSystem::define_host_class(const HostClass& spec, host::ClassLoadRequest** out) {
  host::ClassLoadRequest* request = make_request(spec.name_space, spec.class_name);
  const std::string parent(spec.parent);
  const char* parents[1] = {parent.c_str()};
  host::ClassDefinitionBlock block{};
  block.request = request;
  block.attribute_table = spec.attributes.data();
  block.attribute_count = block.attribute_count_again =
      static_cast<int32_t>(spec.attributes.size());
  block.owned_strings = spec.owned_strings.data();
  block.owned_string_count = static_cast<int32_t>(spec.owned_strings.size());
  block.parent_names = parent.empty() ? nullptr : parents;
  block.parent_count = parent.empty() ? 0 : 1;
  block.name_space = spec.name_space.data();
  block.namespace_length = static_cast<int32_t>(spec.name_space.size());
  block.class_name = spec.class_name.data();
  block.class_name_length = static_cast<int32_t>(spec.class_name.size());
  block.instance_size = spec.instance_size;
  block.class_flags = host::class_flags::own_block |
                      (spec.owned_strings.empty() ? 0 : host::class_flags::owned_strings);
  block.version = host::class_block_version;
  block.entry_size = host::class_table_entry_size;
  if (Status status = define_class(request, &block, false); host::failed(status)) return status;
  for (const HostMethod& m : spec.methods) {
    host::RoutineRecord handle{code_of(m.routine), nullptr, m.selector};
    if (Status status = assign(request, m.selector, &handle, m.flag); host::failed(status)) {
      return status;
    }
  }
  if (out) *out = request;
  return host::status::ok;
}

Status ObjectSystem::assign(host::ClassLoadRequest* request, int32_t selector,
                            const host::RoutineRecord* handle, int32_t flag) {
  ClassRecord* r = request ? record_of(request->class_info) : nullptr;
  if (!r) return host::status::no_class;
  // Declared without a routine: no entry, so dispatch goes on to the parent.
  if (!handle || !handle->code) return host::status::ok;
  const host::RoutineRecord routine{handle->code, handle->owner, selector};
  if (flag == host::registration::accessor) {
    r->accessors[selector] = Accessor{routine, request};
    for (const auto& c : classes_) c->served.clear();
    ++accessors_registered_;
    // How the code is served changes for the class and those below it (see plain_field_place).
    restamp(*r);
    return host::status::ok;
  }
  if (flag != host::registration::class_method && flag != host::registration::instance_method) {
    return host::status::bad_request;
  }
  add_registration(*r, request, selector, routine);
  return host::status::ok;
}

void ObjectSystem::add_registration(ClassRecord& r, host::ClassLoadRequest* request,
                                    int32_t selector, const host::RoutineRecord& routine) {
  Registration* reg = nullptr;
  for (host::DispatchEntry* e = r.buckets[static_cast<uint32_t>(selector) & r.node.mask]; e;
       e = e->next) {
    if (e->selector != selector) continue;
    // Registering again replaces the routine; the entry stays where it is.
    for (auto& candidate : r.registrations) {
      if (&candidate->entry == e) reg = candidate.get();
    }
    break;
  }
  if (!reg) {
    r.registrations.push_back(std::make_unique<Registration>());
    reg = r.registrations.back().get();
    reg->entry.selector = selector;
    reg->entry.routine = &reg->routine;
    if (r.registrations.size() > r.buckets.size()) {
      rehash(r);
    } else {
      host::DispatchEntry*& head = r.buckets[static_cast<uint32_t>(selector) & r.node.mask];
      reg->entry.next = head;
      head = &reg->entry;
    }
  }
  reg->routine = routine;
  reg->entry.owner = request;
  if (is_slot_selector(selector)) set_slot(r, selector, {&reg->routine, request}, true);
  restamp(r);
}

// Keeps at most one entry per bucket on average, so a look-up costs the same however many
// selectors the class registers.
void ObjectSystem::rehash(ClassRecord& r) {
  size_t size = r.buckets.size();
  while (size < r.registrations.size()) size *= 2;
  r.buckets.assign(size, nullptr);
  r.node.buckets = r.buckets.data();
  r.node.mask = static_cast<uint32_t>(size - 1);
  for (auto& reg : r.registrations) {
    host::DispatchEntry*& head =
        r.buckets[static_cast<uint32_t>(reg->entry.selector) & r.node.mask];
    reg->entry.next = head;
    head = &reg->entry;
  }
}

// A class's slot is its own routine once it registers one; until then it is the parent's,
// and follows the parent's when that changes.
void ObjectSystem::set_slot(ClassRecord& r, int32_t selector, const host::FixedSlot& slot,
                            bool own) {
  r.node.*slot_member(selector) = slot;
  r.own_slot[selector - 1] = own || r.own_slot[selector - 1];
  for (ClassRecord* child : r.children) {
    if (!child->own_slot[selector - 1]) set_slot(*child, selector, slot, false);
  }
}

bool ObjectSystem::is_object(const void* object) const {
  auto it = object ? objects_.find(static_cast<const host::Object*>(object)) : objects_.end();
  return it != objects_.end() && memory_.is_pool(it->second);
}

Status ObjectSystem::send(void* object, host::ClassNode* node, int32_t selector, int32_t count,
                          AttributeItem* list) {
  if (!node && object) node = static_cast<host::Object*>(object)->class_node;
  const host::DispatchEntry* e = host::find_method(node, selector);
  if (!e) return host::status::no_method;
  return host::call_routine(e->routine, object, e->owner, e->routine->selector, count, list);
}

// The pool named by the last 139 or 118 item: a pool, or a task context standing for its
// pool. Without one, the task's pool.
host::PoolObject* ObjectSystem::owner_pool(int32_t count, AttributeItem* list) const {
  OwnerNamed owner;
  host::walk_items(list, count, [&](AttributeItem& item) {
    if (item.code == host::attr::owner_context || item.code == host::attr::owner_pool) {
      owner.named = item.value.address;
      owner.given = true;
    }
    return true;
  });
  return owner_pool(owner);
}

host::PoolObject* ObjectSystem::owner_pool(const OwnerNamed& owner) const {
  if (!owner.given) return tasks_.task_context()->pool;
  void* named = owner.named;
  auto* pool = static_cast<host::PoolObject*>(named);
  if (memory_.is_pool(pool)) return pool;
  for (host::TaskContext* c :
       {tasks_.task_context(), tasks_.session_context(), tasks_.system_context()}) {
    if (named == c) return c->pool;
  }
  return nullptr;
}

Status ObjectSystem::root_new(host::ClassInfo* info, int32_t count, AttributeItem* list) {
  ClassRecord* r = record_of(info);
  if (!r) return host::status::no_class;
  if (count < 1 || !list) return host::status::bad_request;
  host::PoolObject* owner = list == creating_.list && count == creating_.count
                                ? owner_pool(creating_.owner)
                                : owner_pool(count, list);
  if (!owner) return host::status::no_such_pool;
  void* storage =
      memory_.allocate(owner, static_cast<size_t>(info->object_size), host::pool_flags::zero_fill);
  if (!storage) return host::status::no_memory;
  host::PoolObject* pool = memory_.create_pool(owner, nullptr);
  // An object's pool is its own owner context, so that 139 may name either.
  pool->owner_context = pool;
  auto* object = new (storage) host::Object{&r->node, nullptr, pool};
  kept_entries_.put(objects_, object, owner);
  Recent::fit(recent_->objects, recent_->object_mask, objects_.size(), Recent::most_objects);
  list[0].type = host::type::object;
  list[0].value.address = object;
  return host::status::ok;
}

void ObjectSystem::drop_owned_strings(host::Object* object) {
  ClassRecord* record = record_of(object->class_node);
  if (!record) return;
  if (!record->owned_offsets_known) {
    for (ClassRecord* r = record; r; r = r->parent)
      for (const auto& owned : r->owned_strings)
        record->owned_offsets.push_back(static_cast<size_t>(r->info.instance_offset) + owned.offset);
    record->owned_offsets_known = true;
  }
  auto* base = reinterpret_cast<uint8_t*>(object);
  for (const size_t at : record->owned_offsets) {
    uint8_t* field = base + at;
    host::StringField text;
    std::memcpy(&text, field, sizeof text);
    if (text.text) memory_.free(object->pool, text.text);
    std::memset(field, 0, sizeof text);
  }
}

Status ObjectSystem::free_owned_strings(host::Object* object) {
  if (!is_object(object)) return host::status::no_such_object;
  drop_owned_strings(object);
  return host::status::ok;
}

Status ObjectSystem::plain_field_place(host::Object* object, AttributeItem& item) {
  if (!is_object(object)) return host::status::no_such_object;
  const host::ClassNode* node = object->class_node;
  const Served* s = served_for(node, item.code);
  if (!s || s->plain < 0 || !s->plain_set ||
      node->set_slot.routine != root_->node.set_slot.routine)
    return host::status::no_attribute;
  item.type = host::type::int32;
  item.value.integer = s->plain;
  return host::status::ok;
}

Status ObjectSystem::root_delete(host::Object* object) {
  auto it = object ? objects_.find(object) : objects_.end();
  if (it == objects_.end() || !memory_.is_pool(it->second)) return host::status::no_such_object;
  host::PoolObject* owner = it->second;
  drop_owned_strings(object);
  // The holder goes: every link that points at it is marked gone.
  for (host::Link* link = object->links; link;) {
    host::Link* next = link->next;
    link->owner = nullptr;
    link = next;
  }
  object->links = nullptr;
  memory_.delete_pool(object->pool);
  kept_entries_.erase(objects_, it);
  memory_.free(owner, object);
  return host::status::ok;
}

// is_object, answered from the recent answers where it can be.
[[gnu::always_inline]] inline bool ObjectSystem::known_object(const host::Object* object) {
  RecentObject& recent = recent_->objects[Recent::place(object) & recent_->object_mask];
  const uint64_t deleted = memory_.pools_deleted();
  if (object && recent.object == object && recent.pools_deleted == deleted) return true;
  return remember_object(recent, object);
}

// Apart from known_object, whose answers from the table then take only what they need.
[[gnu::noinline]] bool ObjectSystem::remember_object(RecentObject& recent,
                                                     const host::Object* object) {
  if (!is_object(object)) return false;
  recent = {object, memory_.pools_deleted()};
  return true;
}

namespace {

template <typename T>
void read_field(const uint8_t* field, T& value) {
  std::memcpy(&value, field, sizeof value);
}
template <typename T>
void write_field(uint8_t* field, const T& value) {
  std::memcpy(field, &value, sizeof value);
}

// An integer field of width Field against the item's value.
template <typename Field>
void serve_integer(uint8_t* field, bool get, AttributeItem& item) {
  if (!get) return write_field(field, static_cast<Field>(item.value.integer));
  Field value{};
  read_field(field, value);
  item.value.integer = value;
}

// A field that has the same form as a part of the item.
template <typename T>
void serve_word(uint8_t* field, bool get, T& part) {
  if (get) return read_field(field, part);
  write_field(field, part);
}

}  // namespace

// The first class up the chain that knows the code serves it, from its field or through an
// accessor.
ObjectSystem::Served ObjectSystem::resolve(const ClassRecord* object_class, int32_t code) const {
  for (const ClassRecord* r = object_class; r; r = r->parent) {
    auto entry = std::find_if(r->attributes.begin(), r->attributes.end(),
                              [&](const host::AttributeTableEntry& e) { return e.code == code; });
    if (entry != r->attributes.end() && entry->offset != -1) return {r, &*entry, nullptr};
    // An entry at offset -1 is computed by an accessor, this class's or an ancestor's; an
    // accessor may also serve a code its class's table does not list.
    for (const ClassRecord* a = r; a; a = entry != r->attributes.end() ? a->parent : nullptr) {
      auto accessor = a->accessors.find(code);
      if (accessor != a->accessors.end()) return {nullptr, nullptr, &accessor->second};
    }
    if (entry != r->attributes.end()) return {};
  }
  return {};
}

// How a code is served for the objects of a class node; null for a node of no class.
[[gnu::always_inline]] inline const ObjectSystem::Served* ObjectSystem::served_for(
    const host::ClassNode* node, int32_t code) {
  RecentCode& recent =
      recent_->codes[(Recent::place(node) * 31 + static_cast<uint32_t>(code)) & recent_->code_mask];
  if (recent.served && recent.node == node && recent.code == code &&
      recent.accessors_registered == accessors_registered_) {
    return recent.served;
  }
  return remember_served(recent, node, code);
}

// Apart from served_for, as remember_object is from known_object.
[[gnu::noinline]] const ObjectSystem::Served* ObjectSystem::remember_served(
    RecentCode& recent, const host::ClassNode* node, int32_t code) {
  ClassRecord* r = record_of(node);
  if (!r) return nullptr;
  auto known = r->served.find(code);
  if (known == r->served.end()) {
    known = r->served.emplace(code, resolve(r, code)).first;
    Served& s = known->second;
    s.stamp = r->stamp_offset;
    s.watch = r->watch_offset;
    if (s.entry && (s.entry->type == host::type::int32 || s.entry->type == host::type::value32)) {
      s.plain = static_cast<int32_t>(s.record->info.instance_offset) + s.entry->offset;
      s.plain_set = s.stamp < 0 || (s.entry->flags & host::attribute_flags::unstamped);
    }
    const size_t places = recent_->codes.size();
    Recent::fit(recent_->codes, recent_->code_mask, ++recent_->codes_resolved, Recent::most_codes);
    if (recent_->codes.size() != places) return &known->second;  // the place asked for has gone
  }
  recent = {node, code, accessors_registered_, &known->second};
  return &known->second;
}

// Whether the item is a plain integer field's (see Served), which is then read or written.
[[gnu::always_inline]] inline bool ObjectSystem::served_plain(host::Object* object, int32_t op,
                                                             const Served* s,
                                                             AttributeItem& item) {
  if (!s || s->plain < 0 || !(op == host::selector::get || s->plain_set)) return false;
  serve_integer<int32_t>(reinterpret_cast<uint8_t*>(object) + s->plain, op == host::selector::get,
                         item);
  return true;
}

// One item of a get or set, as its code is served for the object's class.
[[gnu::always_inline]] inline Status ObjectSystem::serve_item(host::Object* object, int32_t op,
                                                             AttributeItem& item) {
  const Served* served = served_for(object->class_node, item.code);
  if (served_plain(object, op, served, item)) return host::status::ok;
  return serve_other(object, op, served, item);
}

// An item served otherwise than as a plain integer field.
[[gnu::noinline]] Status ObjectSystem::serve_other(host::Object* object, int32_t op,
                                                   const Served* served, AttributeItem& item) {
  if (!served) return host::status::no_attribute;
  const Served& s = *served;
  // A set that changes the object bumps its write stamp: a reader that kept what it found of
  // the object learns by one word whether anything has changed it since. A field is compared
  // (a set of the value it holds changes nothing); a wider field, or a set through an
  // accessor, always bumps it.
  if (s.stamp >= 0 && op != host::selector::get &&
      (s.entry ? !(s.entry->flags & host::attribute_flags::unstamped) : s.accessor != nullptr))
    return serve_stamped(object, s, op, item);
  if (s.entry) return serve_field(object, *s.record, *s.entry, op, item);
  if (s.accessor)
    return host::call_routine(&s.accessor->routine, object, s.accessor->request, op, 1, &item);
  return host::status::no_attribute;
}

[[gnu::noinline]] Status ObjectSystem::serve_stamped(host::Object* object, const Served& s,
                                                    int32_t op, AttributeItem& item) {
  uint8_t* word = reinterpret_cast<uint8_t*>(object) + s.stamp;
  const auto bump = [word, object, &s] {
    uint32_t stamp;
    std::memcpy(&stamp, word, sizeof stamp);
    ++stamp;
    std::memcpy(word, &stamp, sizeof stamp);
    if (s.watch < 0) return;
    uint32_t* watched;
    std::memcpy(&watched, reinterpret_cast<uint8_t*>(object) + s.watch, sizeof watched);
    if (watched) ++*watched;
  };
  constexpr int32_t kept = 16;
  const int32_t width = s.entry ? field_width(*s.entry) : 0;
  if (width <= 0 || width > kept) {
    bump();
    if (s.entry) return serve_field(object, *s.record, *s.entry, op, item);
    return host::call_routine(&s.accessor->routine, object, s.accessor->request, op, 1, &item);
  }
  const uint8_t* field =
      reinterpret_cast<uint8_t*>(object) + s.record->info.instance_offset + s.entry->offset;
  uint8_t before[kept];
  std::memcpy(before, field, static_cast<size_t>(width));
  const Status status = serve_field(object, *s.record, *s.entry, op, item);
  if (std::memcmp(before, field, static_cast<size_t>(width)) != 0) bump();
  return status;
}

Status ObjectSystem::serve_field(host::Object* object, const ClassRecord& r,
                                 const host::AttributeTableEntry& e, int32_t op,
                                 AttributeItem& item) {
  uint8_t* field = reinterpret_cast<uint8_t*>(object) + r.info.instance_offset + e.offset;
  const bool get = op == host::selector::get;
  switch (e.type) {
    case host::type::character:
      serve_integer<uint8_t>(field, get, item);
      return host::status::ok;
    case host::type::int16:
      serve_integer<int16_t>(field, get, item);
      return host::status::ok;
    case host::type::int32:
    case host::type::value32:
      serve_integer<int32_t>(field, get, item);
      return host::status::ok;
    case host::type::real:
      serve_word(field, get, item.value.real);
      return host::status::ok;
    case host::type::address_6:
    case host::type::address:
    case host::type::object:
    case host::type::host_pointer:
    case host::type::text_reference:
      serve_word(field, get, item.value.address);
      return host::status::ok;
    case host::type::answered_string:
    case host::type::string:
      return serve_string(object, e, field, op, item);
    case host::type::fixed_array:
      if (get) {
        item.length = e.count;
        item.pointer = field;
      } else {
        const int32_t n = std::clamp(item.length, 0, e.count);
        if (item.pointer && n > 0)
          std::memmove(field, item.pointer, static_cast<size_t>(n) * e.element_size);
      }
      return host::status::ok;
    default:  // the arrays kept by pointer
      if (get) item.length = e.count;
      serve_word(field, get, item.pointer);
      return host::status::ok;
  }
}

// Most gets and sets name one item: that one is served without the walk. The steps of a get
// or set of a plain integer field are inline here, since a row asks some eighty of them; any
// other item goes on out of line.
[[gnu::always_inline]] inline Status ObjectSystem::serve(host::Object* object, int32_t op,
                                                         int32_t count, AttributeItem* list) {
  if (!known_object(object)) return host::status::no_such_object;
  if (count == 1 && list && list->code != host::attr::continuation)
    return serve_item(object, op, *list);
  return serve_list(object, op, count, list);
}

Status ObjectSystem::serve_attributes(host::Object* object, int32_t op, int32_t count,
                                      AttributeItem* list) {
  return serve(object, op, count, list);
}

// The root's set and get: the steps of serve_attributes in the routine itself. Its class
// argument is the root's request.
Status ObjectSystem::root_set_get(void* object, void* class_argument, int32_t selector,
                                  int32_t count, AttributeItem* list) {
  return OwnedRequest::system_of(class_argument)
      .serve(static_cast<host::Object*>(object), selector, count, list);
}

[[gnu::noinline]] Status ObjectSystem::serve_list(host::Object* object, int32_t op,
                                                  int32_t count, AttributeItem* list) {
  Status result = host::status::ok;
  host::walk_items(list, count, [&](AttributeItem& item) {
    result = serve_item(object, op, item);
    return !host::failed(result);
  });
  return result;
}

// A set of an owned string copies the text into the object's pool (the old copy is freed
// after, so a text may be set from itself); any other string field keeps the caller's text.
Status ObjectSystem::serve_string(host::Object* object, const host::AttributeTableEntry& e,
                                  uint8_t* field, int32_t op, AttributeItem& item) {
  host::StringField current_text;
  read_field(field, current_text);
  if (op == host::selector::get) {
    item.length = current_text.length;
    item.pointer = current_text.text;
    return host::status::ok;
  }
  auto* text = static_cast<char*>(item.pointer);
  int32_t length = text ? item.length : 0;
  if (length < 0) length = static_cast<int32_t>(std::strlen(text));
  if (e.count > 0) length = std::min(length, e.count);
  if (!(e.flags & host::attribute_flags::owned_string_entry)) {
    write_field(field, host::StringField{length, length > 0 ? text : nullptr});
    return host::status::ok;
  }
  char* copy = nullptr;
  if (length > 0) {
    copy = static_cast<char*>(memory_.allocate(object->pool, static_cast<size_t>(length) + 1, 0));
    if (!copy) return host::status::no_memory;
    std::memcpy(copy, text, static_cast<size_t>(length));
    copy[length] = '\0';
  }
  if (current_text.text) memory_.free(object->pool, current_text.text);
  write_field(field, host::StringField{length, copy});
  return host::status::ok;
}

// The creation list the new chain sees: the result item, then the caller's items, which go
// back to the caller afterwards since a new may answer items of them.
Status ObjectSystem::create_object(host::ClassNode* node, int32_t count, AttributeItem* list,
                                   host::Object** object, const OwnerNamed* owner) {
  *object = nullptr;
  if (!node || !node->new_slot.routine) return host::status::no_class;
  count = list ? std::max(count, 0) : 0;
  // Most creation lists are short: they are copied onto the stack.
  constexpr int32_t on_stack = 48;
  AttributeItem short_list[on_stack];
  std::vector<AttributeItem> long_list;
  AttributeItem* items = short_list;
  if (count + 1 > on_stack) {
    long_list.resize(static_cast<size_t>(count) + 1);
    items = long_list.data();
  }
  items[0] = AttributeItem{};
  items[0].type = host::type::object;
  std::copy(list, list + count, items + 1);
  const Creating outer = creating_;
  creating_ = owner ? Creating{items, count + 1, *owner} : Creating{};
  Status status =
      host::call_slot(node->new_slot, node->info, host::selector::new_object, count + 1, items);
  creating_ = outer;
  std::copy(items + 1, items + 1 + count, list);
  if (host::failed(status)) {
    // A new that fails after its object was made leaves it half made, perhaps already in
    // another object's link chain. No caller ever sees it, so it goes here, through its
    // class's delete, which finds the fields the new never set still zero.
    if (is_object(items[0].value.address))
      destroy(static_cast<host::Object*>(items[0].value.address));
    return status;
  }
  if (!is_object(items[0].value.address)) return host::status::no_such_object;
  *object = static_cast<host::Object*>(items[0].value.address);
  return status;
}

Status ObjectSystem::create(std::string_view name_space, std::string_view class_name, int32_t count,
                            AttributeItem* list, host::Object** object) {
  return create_named(name_space, class_name, count, list, object, nullptr);
}

Status ObjectSystem::create_named(std::string_view name_space, std::string_view class_name,
                                  int32_t count, AttributeItem* list, host::Object** object,
                                  const OwnerNamed* owner) {
  *object = nullptr;
  for (const RecentClass& recent : recent_classes_) {
    if (recent.node && recent.class_name == class_name && recent.name_space == name_space)
      return create_object(recent.node, count, list, object, owner);
  }
  host::ClassNode* node = nullptr;
  if (Status status = load_class(name_space, class_name, &node); host::failed(status)) {
    return status;
  }
  RecentClass& place = recent_classes_[next_recent_class_++ % recent_classes_.size()];
  place.name_space = name_space;
  place.class_name = class_name;
  place.node = node;
  return create_object(node, count, list, object, owner);
}

// One walk finds the class's names, the owner item and the items that take the new object
// (one, mostly).
Status ObjectSystem::factory_create(int32_t count, AttributeItem* list) {
  std::string_view name_space, class_name;
  constexpr size_t most_answers = 4;
  AttributeItem* answers[most_answers];
  size_t answer_count = 0;
  OwnerNamed owner;
  host::walk_items(list, count, [&](AttributeItem& item) {
    if (item.code == host::attr::class_namespace) {
      name_space = text_of(static_cast<const char*>(item.pointer), item.length);
    } else if (item.code == host::attr::class_name) {
      class_name = text_of(static_cast<const char*>(item.pointer), item.length);
    } else if (item.code == host::attr::created_object) {
      if (answer_count < most_answers) answers[answer_count] = &item;
      ++answer_count;
    } else if (item.code == host::attr::owner_context || item.code == host::attr::owner_pool) {
      owner.named = item.value.address;
      owner.given = true;
    }
    return true;
  });
  if (name_space.empty() || class_name.empty()) return host::status::no_class;
  host::Object* object = nullptr;
  Status status = create_named(name_space, class_name, count, list, &object, &owner);
  if (answer_count <= most_answers) {
    for (size_t i = 0; i < answer_count; ++i) answers[i]->value.address = object;
    return status;
  }
  host::walk_items(list, count, [&](AttributeItem& item) {
    if (item.code == host::attr::created_object) item.value.address = object;
    return true;
  });
  return status;
}

Status ObjectSystem::destroy(host::Object* object) {
  if (!is_object(object)) return host::status::no_such_object;
  return host::call_slot(object->class_node->delete_slot, object, host::selector::delete_object, 0,
                         nullptr);
}

}  // namespace kernel
