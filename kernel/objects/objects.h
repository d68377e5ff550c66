// The object system: classes defined from definition blocks, dispatch buckets and the four
// fixed slots, attributes served from attribute tables, routine handles, the class factory
// (selectors 147 and 145) and object creation and deletion with link-chain clearing.
#pragma once
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "host/codes.h"
#include "host/objects.h"
#include "kernel/core/kept_entries.h"

namespace kernel {

class ServiceTable;
class Memory;
class Tasks;

class ObjectSystem {
 public:
  ObjectSystem(Memory& memory, Tasks& tasks);
  ~ObjectSystem();
  ObjectSystem(const ObjectSystem&) = delete;
  ObjectSystem& operator=(const ObjectSystem&) = delete;

  void install(ServiceTable& table);

  // Called with a kernel-owned request for a class that is not defined yet (by the factory,
  // and by xobmkcl for a parent); it is expected to load the class's module and hand the
  // request to the module's main. Without a loader such classes are simply unknown.
  using ClassLoader = std::function<host::Status(host::ClassLoadRequest* request)>;
  void set_class_loader(ClassLoader loader) { loader_ = std::move(loader); }

  // A request for (namespace, class name) that lives as long as the kernel.
  host::ClassLoadRequest* make_request(std::string_view name_space, std::string_view class_name);

  // Look-up without regard to case among defined classes; null when not defined.
  host::ClassNode* find_class(std::string_view name_space, std::string_view class_name) const;
  // The same, asking the class loader when the class is not defined yet.
  host::Status load_class(std::string_view name_space, std::string_view class_name,
                          host::ClassNode** node);

  host::ClassNode* root_class();
  host::ObjectSystemBlock* block() { return &block_; }
  host::Object* factory() { return block_.factory; }

  // A class of the host itself, defined like a module's class through a kernel-owned
  // request: its routines get that request as class argument. Its instance data is a block
  // of its own after its parent's.
  struct HostMethod {
    int32_t selector;
    host::MethodRoutine routine;
    int32_t flag = host::registration::instance_method;  // or class_method, accessor
  };
  struct HostClass {
    std::string_view name_space;
    std::string_view class_name;
    std::string_view parent;  // "NAMESPACE.CLASS"; empty: the root class
    int32_t instance_size = 0;
    std::span<const HostMethod> methods;
    std::span<const host::AttributeTableEntry> attributes;
    std::span<const host::OwnedStringEntry> owned_strings;
  };
  host::Status define_host_class(const HostClass& spec, host::ClassLoadRequest** request = nullptr);

  // Creation as the factory does it: the class is found (or loaded), its new chain runs with
  // the caller's list behind the result item, and the new object comes back.
  host::Status create(std::string_view name_space, std::string_view class_name, int32_t count,
                      host::AttributeItem* list, host::Object** object);
  // The object's delete slot, with selector 4 and no items.
  host::Status destroy(host::Object* object);
  // Dispatch as wobmth does it.
  host::Status send(void* object, host::ClassNode* node, int32_t selector, int32_t count,
                    host::AttributeItem* list);
  // True for an object made by the new chain and not yet deleted.
  bool is_object(const void* object) const;

  // The services.
  host::Status define(host::ClassLoadRequest* request, const host::ClassDefinitionBlock* block);
  host::Status assign(host::ClassLoadRequest* request, int32_t selector,
                      const host::RoutineRecord* handle, int32_t flag);
  host::RoutineRecord* make_handle(host::RoutineCode code, void* owner);

  // The root class's routines.
  host::Status root_new(host::ClassInfo* info, int32_t count, host::AttributeItem* list);
  host::Status root_delete(host::Object* object);
  // The texts of an object's owned strings freed, their fields cleared; the object stays.
  host::Status free_owned_strings(host::Object* object);
  // Where a set of the item's code writes a plain 32-bit integer field and nothing more (see
  // host/objreset.h), the item's value takes the field's place; else no_attribute.
  host::Status plain_field_place(host::Object* object, host::AttributeItem& item);
  host::Status serve_attributes(host::Object* object, int32_t op, int32_t count,
                                host::AttributeItem* list);
  // The root class's set and get routine.
  static host::Status root_set_get(void* object, void* class_argument, int32_t selector,
                                   int32_t count, host::AttributeItem* list);
  host::Status factory_create(int32_t count, host::AttributeItem* list);

 private:
  struct Registration;
  struct Accessor;
  struct ClassRecord;
  struct Served;
  struct OwnedRequest;
  struct Recent;
  struct RecentObject;
  struct RecentCode;

  ClassRecord* record_of(const host::ClassNode* node) const;
  ClassRecord* record_of(const host::ClassInfo* info) const;
  void drop_owned_strings(host::Object* object);
  std::unique_ptr<ClassRecord> make_record(std::string_view name_space, std::string_view class_name,
                                           ClassRecord* parent, int32_t instance_size,
                                           int32_t class_flags, bool program_defined);
  ClassRecord* commit(std::unique_ptr<ClassRecord> record, const std::string& key);
  host::Status define_class(host::ClassLoadRequest* request,
                            const host::ClassDefinitionBlock* block, bool program_defined);
  host::Status check_fields(const ClassRecord& record) const;
  void add_registration(ClassRecord& record, host::ClassLoadRequest* request, int32_t selector,
                        const host::RoutineRecord& routine);
  void rehash(ClassRecord& record);
  void restamp(ClassRecord& record);
  void set_slot(ClassRecord& record, int32_t selector, const host::FixedSlot& slot, bool own);
  // The owner item a creation list names (the last 139 or 118), found by a walk made before.
  struct OwnerNamed {
    void* named = nullptr;
    bool given = false;
  };
  host::Status create_named(std::string_view name_space, std::string_view class_name,
                            int32_t count, host::AttributeItem* list, host::Object** object,
                            const OwnerNamed* owner);
  host::Status create_object(host::ClassNode* node, int32_t count, host::AttributeItem* list,
                             host::Object** object, const OwnerNamed* owner = nullptr);
  Served resolve(const ClassRecord* object_class, int32_t code) const;
  bool known_object(const host::Object* object);
  bool remember_object(RecentObject& recent, const host::Object* object);
  const Served* served_for(const host::ClassNode* node, int32_t code);
  const Served* remember_served(RecentCode& recent, const host::ClassNode* node, int32_t code);
  bool served_plain(host::Object* object, int32_t op, const Served* served,
                    host::AttributeItem& item);
  host::Status serve_item(host::Object* object, int32_t op, host::AttributeItem& item);
  host::Status serve_other(host::Object* object, int32_t op, const Served* served,
                           host::AttributeItem& item);
  host::Status serve_list(host::Object* object, int32_t op, int32_t count,
                          host::AttributeItem* list);
  host::Status serve(host::Object* object, int32_t op, int32_t count, host::AttributeItem* list);
  host::Status serve_stamped(host::Object* object, const Served& served, int32_t op,
                             host::AttributeItem& item);
  host::Status serve_field(host::Object* object, const ClassRecord& record,
                           const host::AttributeTableEntry& entry, int32_t op,
                           host::AttributeItem& item);
  host::Status serve_string(host::Object* object, const host::AttributeTableEntry& entry,
                            uint8_t* field, int32_t op, host::AttributeItem& item);
  host::PoolObject* owner_pool(int32_t count, host::AttributeItem* list) const;
  host::PoolObject* owner_pool(const OwnerNamed& owner) const;

  Memory& memory_;
  Tasks& tasks_;
  ClassLoader loader_;
  host::ObjectSystemBlock block_{};
  host::ClassSpace space_{&block_};
  std::vector<std::unique_ptr<ClassRecord>> classes_;
  std::unordered_map<std::string, ClassRecord*> by_key_;
  std::unordered_map<const host::ClassNode*, ClassRecord*> by_node_;
  std::unordered_map<const host::ClassInfo*, ClassRecord*> by_info_;
  std::unordered_set<std::string> loading_;
  std::deque<std::unique_ptr<OwnedRequest>> requests_;
  std::deque<host::RoutineRecord> handles_;
  // Live objects and the pool each was allocated from. A table's cells and rows come and go
  // by the thousand: the entries of deleted objects are kept (up to a bound) for the next
  // objects, rather than each freed and allocated again.
  using ObjectTable = std::unordered_map<const host::Object*, host::PoolObject*>;
  ObjectTable objects_;
  KeptEntries<ObjectTable, 4096> kept_entries_;
  ClassRecord* root_ = nullptr;
  ClassRecord* factory_class_ = nullptr;
  // Accessors registered so far: the answers of `served` hold while this stays.
  uint64_t accessors_registered_ = 0;
  std::unique_ptr<Recent> recent_;
  // The creation list the new chain under way was handed, with the owner item the factory
  // found in it: the root's new then need not walk the list (some thirty items, for a cell)
  // again. A creation inside the chain keeps its own while it runs.
  struct Creating {
    const host::AttributeItem* list = nullptr;
    int32_t count = 0;
    OwnerNamed owner;
  };
  Creating creating_;
  // The classes last made objects of, by the names as the caller wrote them: cells are made
  // by the thousand under the same two names, each of which would otherwise be folded to a
  // key and looked up. Any class defined since clears them.
  struct RecentClass {
    std::string name_space;
    std::string class_name;
    host::ClassNode* node = nullptr;
  };
  std::array<RecentClass, 8> recent_classes_;
  size_t next_recent_class_ = 0;
};

}  // namespace kernel
