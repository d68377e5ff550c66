// A test module's classes and the fixture the object system's tests share: classes defined
// with xobmkcl and registered with virv2g and xobasse, created through the class factory.
#pragma once

#include "kernel/objects/objects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "common/attrs.h"
#include "common/classarg.h"
#include "common/links.h"
#include "common/wobmth.h"
#include "host/objreset.h"
#include "host/services.h"
#include "kernel/core/kernel.h"
#include "kernel/core/log.h"
#include "kernel/core/memory.h"
#include "kernel/core/tasks.h"

namespace objects_fixture {

using host::AttributeItem;
using host::Status;
namespace sel = host::selector;
namespace ty = host::type;

// One list serves the whole process, because a static in an inline function is shared by all files
// that include it. Routines have no other way to report back to a test, so a test clears it, lets
// calls run and compares the strings in order.
inline std::vector<std::string>& trace() {
  static std::vector<std::string> lines;
  return lines;
}

// The cast is unchecked: it holds because the class argument a routine receives is the request it
// was registered with in load(), not the class of the object it was called on.
inline host::ClassLoadRequest* request_of(void* class_argument) {
  return static_cast<host::ClassLoadRequest*>(class_argument);
}

// ---- a test module's classes

struct Routine {
  int32_t selector;
  host::MethodRoutine routine;  // null: declared without a routine
  // A new is registered with class_method instead, since it runs before there is an object to call
  // it on.
  int32_t flag = host::registration::instance_method;
};

// An aggregate filled by position, as in {"TEST", "BIG", "", 4, 1, {...}}, so the member order is
// part of its use. Tests name the first few members and leave the rest at the defaults below.
struct ClassSpec {
  std::string name_space;
  std::string class_name;
  std::string parent;  // "NS.CLASS", empty for none
  int32_t instance_size = 0;
  // With bit 8 the class gets a block of instance data of its own; without it a module class
  // shares the base of its module parent.
  int32_t flags = 1;
  std::vector<host::AttributeTableEntry> attributes;
  std::vector<host::OwnedStringEntry> owned;
  std::vector<Routine> routines;
  std::vector<host::MethodTableEntry> methods;  // forwarding entries
  int32_t class_data_size = 0;
  int32_t write_stamp = 0;  // as the block carries it: 1 + the offset, 0 none
  int32_t write_watch = 0;  // the same
};

// The generic loading steps a module's loader follows.
inline Status load(host::ClassLoadRequest* request, const ClassSpec& spec) {
  // A request that already has its class information skips the definition and only registers
  // routines, which is how a test adds or replaces routines on a class defined earlier.
  if (!request->class_info) {
    static const char* const modules[] = {"KELTEST "};
    // The array has an element even when the parent is empty, so the block gets a null pointer and
    // a count of 0 in that case rather than one empty name.
    const char* parents[] = {spec.parent.c_str()};
    host::ClassDefinitionBlock block{};
    block.request = request;
    // data() of an empty vector may or may not be null, so an empty table is turned into a null
    // pointer explicitly here and for the other tables.
    block.method_table = spec.methods.empty() ? nullptr : spec.methods.data();
    block.attribute_table = spec.attributes.empty() ? nullptr : spec.attributes.data();
    block.module_names = modules;
    block.module_name_count = 1;
    block.parent_names = spec.parent.empty() ? nullptr : parents;
    block.parent_count = spec.parent.empty() ? 0 : 1;
    block.name_space = spec.name_space.c_str();
    block.class_name = spec.class_name.c_str();
    block.class_name_length = static_cast<int32_t>(spec.class_name.size());
    block.namespace_length = static_cast<int32_t>(spec.name_space.size());
    block.instance_method_count = static_cast<int32_t>(spec.methods.size());
    block.attribute_count = block.attribute_count_again =
        static_cast<int32_t>(spec.attributes.size());
    block.class_data_size = spec.class_data_size;
    block.instance_size = spec.instance_size;
    block.class_flags = spec.flags;
    block.version = host::class_block_version;
    block.entry_size = host::class_table_entry_size;
    block.owned_string_count = static_cast<int32_t>(spec.owned.size());
    block.owned_strings = spec.owned.empty() ? nullptr : spec.owned.data();
    block.write_stamp = spec.write_stamp;
    block.write_watch = spec.write_watch;
    Status status = xobmkcl(request, &block);
    // Leaving here keeps the request unregistered and without routines after a failed definition.
    if (host::failed(status)) return status;
  }
  host::ObjectSystemBlock* global = wobggcb();
  if (request->registered == 0) request->registered = 1;
  // The owner is filled in once, from the current task, and must be set before the loop, which
  // passes it on with each routine.
  if (!request->routine_owner) request->routine_owner = v_global_gcb_anchor->task->context;
  for (const Routine& r : spec.routines) {
    host::RoutineRecord* handle = nullptr;
    // Without a routine the handle stays null, but the selector is still passed to xobasse: that
    // is the case of a selector declared and not implemented.
    if (r.routine) {
      auto code = reinterpret_cast<host::RoutineCode>(r.routine);
      virv2g(&code, &handle, 1, request->routine_owner, v_global_pidb_anchor);
    }
    xobasse(request, r.selector, handle, r.flag, global);
  }
  return 0;
}

// TEST.A <- TEST.B <- TEST.C. B shares A's instance-data base; C has a block of its own.
struct AFields {
  int32_t count;
  host::StringField title;
};
// A's fields have to come first. B counts its offsets from A's base, so a BFields holding only
// extra would put it on top of A's count.
struct BFields {
  AFields a;
  int32_t extra;
};
// B's fields are not repeated here, because class_c sets flag 8 and its offsets start at 0 in a
// separate block.
struct CFields {
  double weight;
};
struct NestingFields {
  host::Object* inner;
};

constexpr int32_t render = 805;
constexpr int32_t only_c = 900;
constexpr int16_t count_attr = 2001;
constexpr int16_t title_attr = 2002;
constexpr int16_t extra_attr = 2003;
constexpr int16_t weight_attr = 2004;
// b_new reads this item as an integer, while nesting_new in the tests reads the same code as a
// pointer to a pool.
constexpr int16_t creation_extra = 2100;
constexpr int16_t creation_answer = 2101;

// The class name comes from the registering request, so a call on a C object that ends here still
// records "A 805 A". The result 10 lets a caller tell this routine from an override that adds to
// it.
inline Status a_render(void* object, void* cls, int32_t selector, int32_t, AttributeItem*) {
  trace().push_back("A " + std::to_string(selector) + " " + request_of(cls)->class_name);
  return 10;
}

// An override that extends its parent through a super call.
inline Status b_render(void* object, void* cls, int32_t selector, int32_t count,
                       AttributeItem* list) {
  // The super call starts at the parent of the class that registered this routine. Starting at the
  // object's own class would find this override again and never end. With a_render's 10 the result
  // is 11.
  trace().push_back("B before");
  Status status = wobmth(object, request_of(cls)->parent_class, selector, count, list);
  trace().push_back("B after");
  return status + 1;
}

inline Status c_only(void*, void* cls, int32_t selector, int32_t, AttributeItem*) {
  trace().push_back("C " + std::to_string(selector));
  return 0;
}

// The constructor chain: the parent's new first, then the class's own fields.
inline Status chain_new(void* info, void* cls, int32_t count, AttributeItem* list) {
  // The first item of the list must be spare: each level writes an empty object item of code 0
  // over it, and the object is read from there once the parent's new has returned.
  list[0] = kel::result_item(0, ty::object);
  // The class information passes up unchanged, so the object is made for the class first asked for
  // and not for the parent whose new is running.
  return host::call_slot(request_of(cls)->parent_class->new_slot, info, sel::new_object, count,
                         list);
}

inline Status a_new(void* info, void* cls, int32_t, int32_t count, AttributeItem* list) {
  Status status = chain_new(info, cls, count, list);
  if (host::failed(status)) return status;
  // The fields can be written only now, since the object does not exist until the chain has
  // returned.
  kel::instance_data<AFields>(list[0].value.address, cls).count = 7;
  trace().push_back("A new");
  return status;
}

inline Status b_new(void* info, void* cls, int32_t, int32_t count, AttributeItem* list) {
  Status status = chain_new(info, cls, count, list);
  if (host::failed(status)) return status;
  const AttributeItem* extra = kel::find_item(list, count, creation_extra);
  // Without the item the field becomes -1, so a test can tell an absent item from a given value.
  kel::instance_data<BFields>(list[0].value.address, cls).extra =
      extra ? kel::item_int(*extra) : -1;
  // The answer is written into the list that was passed in, and the caller finds 99 in its own
  // item afterwards.
  if (AttributeItem* answer = kel::find_item(list, count, creation_answer))
    kel::put_int(*answer, 99);
  trace().push_back("B new");
  return status;
}

inline Status c_new(void* info, void* cls, int32_t, int32_t count, AttributeItem* list) {
  Status status = chain_new(info, cls, count, list);
  if (host::failed(status)) return status;
  kel::instance_data<CFields>(list[0].value.address, cls).weight = 2.5;
  trace().push_back("C new");
  return status;
}

inline Status failing_new(void* info, void* cls, int32_t, int32_t count, AttributeItem* list) {
  // The parent's new runs to its end first, so an object exists at the moment the failure is
  // reported.
  Status status = chain_new(info, cls, count, list);
  if (host::failed(status)) return status;
  return host::status::quiet_failure;
}

// A new that puts its object's link into another object's chain (the object named by the
// item of code 0) and then fails; its delete takes the link out again.
struct LinkingFields {
  // The link lies inside the object's instance data, so it must leave any chain before the
  // object's storage is freed.
  host::Link link;
};
inline Status linking_failing_new(void* info, void* cls, int32_t, int32_t count,
                                  AttributeItem* list) {
  Status status = chain_new(info, cls, count, list);
  if (host::failed(status)) return status;
  // The search starts at the second item because chain_new has just put an item of code 0 in the
  // first, which would be found instead of the holder. The caller must supply the item, as the
  // result is used directly.
  const AttributeItem* named = kel::find_item(list + 1, count - 1, 0);
  auto* holder = static_cast<host::Object*>(named->value.address);
  kel::link_at_head(holder, &kel::instance_data<LinkingFields>(list[0].value.address, cls).link);
  return host::status::no_memory;
}
inline Status linking_delete(void* object, void* cls, int32_t, int32_t count, AttributeItem* list) {
  trace().push_back("linking delete");
  // Unlinking comes before the parent's delete, which ends in freeing the object and the link
  // inside it.
  kel::unlink(&kel::instance_data<LinkingFields>(object, cls).link);
  return host::call_slot(request_of(cls)->parent_class->delete_slot, object, sel::delete_object,
                         count, list);
}

template <char Name>
inline Status chain_delete(void* object, void* cls, int32_t, int32_t count, AttributeItem* list) {
  // The letter is recorded before the parent is called, so the trace runs from the derived class
  // to its ancestors, the reverse of the new chain. Each letter makes a separate function, which
  // lets tests compare slots by routine.
  trace().push_back(std::string(1, Name) + " delete");
  return host::call_slot(request_of(cls)->parent_class->delete_slot, object, sel::delete_object,
                         count, list);
}

// The title is listed twice: as an attribute, so it can be set and read, and as an owned string,
// so its text is freed with the object or by free_owned.
inline ClassSpec class_a() {
  return {
      "TEST",
      "A",
      "",
      sizeof(AFields),
      0x801,
      {{.code = count_attr, .offset = offsetof(AFields, count), .flags = 0x200, .type = ty::int32},
       {.code = title_attr,
        .offset = offsetof(AFields, title),
        .flags = 0xA00,
        .type = ty::string}},
      {{0x800, offsetof(AFields, title)}},
      {{sel::new_object, &a_new, host::registration::class_method},
       {sel::delete_object, &chain_delete<'A'>},
       {render, &a_render}}};
}
// The parent is found by its "NS.CLASS" name, so A must be defined or loadable first. The size
// covers A's fields too, because BFields contains them.
inline ClassSpec class_b() {
  return {
      "TEST",
      "B",
      "TEST.A",
      sizeof(BFields),
      1,
      {{.code = extra_attr, .offset = offsetof(BFields, extra), .flags = 0x200, .type = ty::int32}},
      {},
      {{sel::new_object, &b_new, host::registration::class_method},
       {sel::delete_object, &chain_delete<'B'>},
       {render, &b_render}}};
}
// No routine for render is given, so a C object answers it with B's override.
inline ClassSpec class_c() {
  return {"TEST",
          "C",
          "TEST.B",
          sizeof(CFields),
          8,
          {{.code = weight_attr,
            .offset = offsetof(CFields, weight),
            .flags = 0x200,
            .type = ty::real}},
          {},
          {{sel::new_object, &c_new, host::registration::class_method},
           {sel::delete_object, &chain_delete<'C'>},
           {only_c, &c_only}}};
}

class Objects : public ::testing::Test {
 protected:
  // The service stubs take no kernel as an argument, so the global anchor has to point at this
  // test's kernel before any class is loaded. The trace outlives a test and would otherwise still
  // hold the lines of the one before.
  Objects() {
    k.log().set_stream(nullptr);
    v_global_gcb_anchor = k.gcb();
    trace().clear();
  }

  host::ClassLoadRequest* define(const ClassSpec& spec) {
    host::ClassLoadRequest* request = k.objects().make_request(spec.name_space, spec.class_name);
    // EXPECT is used because a gtest ASSERT can only stand in a function returning void. After a
    // failure the request is still returned, without class information.
    EXPECT_EQ(load(request, spec), 0) << spec.class_name;
    return request;
  }
  void define_abc() {
    // Parents come first: these tests set no class loader here, so a parent not yet defined would
    // fail the definition.
    a = define(class_a());
    b = define(class_b());
    c = define(class_c());
  }

  // Selector 147 on the class factory, as a module sends it.
  Status create(std::string_view name_space, std::string_view class_name, host::Object** object,
                std::vector<AttributeItem> extra = {}, int32_t selector = sel::create) {
    // The three fixed items come before the extra ones, so the created object is at index 2
    // whatever a test adds. The caller's pointer is overwritten on failure too, which lets tests
    // check that it became null.
    kel::ItemList list{kel::string_item(host::attr::class_namespace, name_space),
                       kel::string_item(host::attr::class_name, class_name),
                       kel::result_item(host::attr::created_object, ty::object)};
    for (const auto& item : extra) list.add(item);
    Status status = wobmth(wobggcb()->factory, nullptr, selector, list.count(), list.data());
    *object = static_cast<host::Object*>(kel::item_object(list[2]));
    return status;
  }

  // The call goes through the slot of the object's class instead of a lookup by selector. The item
  // is a reference, so the answer lands in the caller's copy.
  Status get(host::Object* object, AttributeItem& item) {
    return host::call_slot(object->class_node->get_slot, object, sel::get, 1, &item);
  }
  Status set(host::Object* object, AttributeItem item) {
    return host::call_slot(object->class_node->set_slot, object, sel::set, 1, &item);
  }
  // What an object kept for reuse sends: the root class answers it.
  Status free_owned(host::Object* object) {
    return wobmth(object, nullptr, host::selector::free_owned_strings, 0, nullptr);
  }
  // The class node is read from the object, so the object must still exist. Afterwards the pointer
  // serves only as a value to ask about, as with is_object.
  Status destroy(host::Object* object) {
    return host::call_slot(object->class_node->delete_slot, object, sel::delete_object, 0, nullptr);
  }

  kernel::Kernel k;
  // These stay null until define_abc or a test sets them, and instance_data needs them to find
  // where a class's fields begin.
  host::ClassLoadRequest* a = nullptr;
  host::ClassLoadRequest* b = nullptr;
  host::ClassLoadRequest* c = nullptr;
};

}  // namespace objects_fixture
