// The object system as a module meets it through the service stubs: classes defined with
// xobmkcl and registered with virv2g and xobasse, dispatch through three levels, get and set
// through attribute tables and accessors, creation through the class factory with the new
// chain, deletion with the destructor chain and link clearing, and the failures of each.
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

namespace {

using host::AttributeItem;
using host::Status;
namespace sel = host::selector;
namespace ty = host::type;

std::vector<std::string>& trace() {
  static std::vector<std::string> lines;
  return lines;
}

host::ClassLoadRequest* request_of(void* class_argument) {
  return static_cast<host::ClassLoadRequest*>(class_argument);
}

// ---- a test module's classes

struct Routine {
  int32_t selector;
  host::MethodRoutine routine;  // null: declared without a routine
  int32_t flag = host::registration::instance_method;
};

struct ClassSpec {
  std::string name_space;
  std::string class_name;
  std::string parent;  // "NS.CLASS", empty for none
  int32_t instance_size = 0;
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
Status load(host::ClassLoadRequest* request, const ClassSpec& spec) {
  if (!request->class_info) {
    static const char* const modules[] = {"KELTEST "};
    const char* parents[] = {spec.parent.c_str()};
    host::ClassDefinitionBlock block{};
    block.request = request;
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
    if (host::failed(status)) return status;
  }
  host::ObjectSystemBlock* global = wobggcb();
  if (request->registered == 0) request->registered = 1;
  if (!request->routine_owner) request->routine_owner = v_global_gcb_anchor->task->context;
  for (const Routine& r : spec.routines) {
    host::RoutineRecord* handle = nullptr;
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
struct BFields {
  AFields a;
  int32_t extra;
};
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
constexpr int16_t creation_extra = 2100;
constexpr int16_t creation_answer = 2101;

Status a_render(void* object, void* cls, int32_t selector, int32_t, AttributeItem*) {
  trace().push_back("A " + std::to_string(selector) + " " + request_of(cls)->class_name);
  return 10;
}

// An override that extends its parent through a super call.
Status b_render(void* object, void* cls, int32_t selector, int32_t count, AttributeItem* list) {
  trace().push_back("B before");
  Status status = wobmth(object, request_of(cls)->parent_class, selector, count, list);
  trace().push_back("B after");
  return status + 1;
}

Status c_only(void*, void* cls, int32_t selector, int32_t, AttributeItem*) {
  trace().push_back("C " + std::to_string(selector));
  return 0;
}

// The constructor chain: the parent's new first, then the class's own fields.
Status chain_new(void* info, void* cls, int32_t count, AttributeItem* list) {
  list[0] = kel::result_item(0, ty::object);
  return host::call_slot(request_of(cls)->parent_class->new_slot, info, sel::new_object, count,
                         list);
}

Status a_new(void* info, void* cls, int32_t, int32_t count, AttributeItem* list) {
  Status status = chain_new(info, cls, count, list);
  if (host::failed(status)) return status;
  kel::instance_data<AFields>(list[0].value.address, cls).count = 7;
  trace().push_back("A new");
  return status;
}

Status b_new(void* info, void* cls, int32_t, int32_t count, AttributeItem* list) {
  Status status = chain_new(info, cls, count, list);
  if (host::failed(status)) return status;
  const AttributeItem* extra = kel::find_item(list, count, creation_extra);
  kel::instance_data<BFields>(list[0].value.address, cls).extra =
      extra ? kel::item_int(*extra) : -1;
  if (AttributeItem* answer = kel::find_item(list, count, creation_answer))
    kel::put_int(*answer, 99);
  trace().push_back("B new");
  return status;
}

Status c_new(void* info, void* cls, int32_t, int32_t count, AttributeItem* list) {
  Status status = chain_new(info, cls, count, list);
  if (host::failed(status)) return status;
  kel::instance_data<CFields>(list[0].value.address, cls).weight = 2.5;
  trace().push_back("C new");
  return status;
}

Status failing_new(void* info, void* cls, int32_t, int32_t count, AttributeItem* list) {
  Status status = chain_new(info, cls, count, list);
  if (host::failed(status)) return status;
  return host::status::quiet_failure;
}

// A new that puts its object's link into another object's chain (the object named by the
// item of code 0) and then fails; its delete takes the link out again.
struct LinkingFields {
  host::Link link;
};
Status linking_failing_new(void* info, void* cls, int32_t, int32_t count, AttributeItem* list) {
  Status status = chain_new(info, cls, count, list);
  if (host::failed(status)) return status;
  const AttributeItem* named = kel::find_item(list + 1, count - 1, 0);
  auto* holder = static_cast<host::Object*>(named->value.address);
  kel::link_at_head(holder, &kel::instance_data<LinkingFields>(list[0].value.address, cls).link);
  return host::status::no_memory;
}
Status linking_delete(void* object, void* cls, int32_t, int32_t count, AttributeItem* list) {
  trace().push_back("linking delete");
  kel::unlink(&kel::instance_data<LinkingFields>(object, cls).link);
  return host::call_slot(request_of(cls)->parent_class->delete_slot, object, sel::delete_object,
                         count, list);
}

template <char Name>
Status chain_delete(void* object, void* cls, int32_t, int32_t count, AttributeItem* list) {
  trace().push_back(std::string(1, Name) + " delete");
  return host::call_slot(request_of(cls)->parent_class->delete_slot, object, sel::delete_object,
                         count, list);
}

ClassSpec class_a() {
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
ClassSpec class_b() {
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
ClassSpec class_c() {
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
  Objects() {
    k.log().set_stream(nullptr);
    v_global_gcb_anchor = k.gcb();
    trace().clear();
  }

  host::ClassLoadRequest* define(const ClassSpec& spec) {
    host::ClassLoadRequest* request = k.objects().make_request(spec.name_space, spec.class_name);
    EXPECT_EQ(load(request, spec), 0) << spec.class_name;
    return request;
  }
  void define_abc() {
    a = define(class_a());
    b = define(class_b());
    c = define(class_c());
  }

  // Selector 147 on the class factory, as a module sends it.
  Status create(std::string_view name_space, std::string_view class_name, host::Object** object,
                std::vector<AttributeItem> extra = {}, int32_t selector = sel::create) {
    kel::ItemList list{kel::string_item(host::attr::class_namespace, name_space),
                       kel::string_item(host::attr::class_name, class_name),
                       kel::result_item(host::attr::created_object, ty::object)};
    for (const auto& item : extra) list.add(item);
    Status status = wobmth(wobggcb()->factory, nullptr, selector, list.count(), list.data());
    *object = static_cast<host::Object*>(kel::item_object(list[2]));
    return status;
  }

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
  Status destroy(host::Object* object) {
    return host::call_slot(object->class_node->delete_slot, object, sel::delete_object, 0, nullptr);
  }

  kernel::Kernel k;
  host::ClassLoadRequest* a = nullptr;
  host::ClassLoadRequest* b = nullptr;
  host::ClassLoadRequest* c = nullptr;
};

// ---- class definition

TEST_F(Objects, DefinitionFillsRequestAndClassInformation) {
  define_abc();
  ASSERT_NE(c->class_info, nullptr);
  EXPECT_EQ(c->parent_class, b->class_info->node);
  EXPECT_EQ(b->parent_class, a->class_info->node);
  EXPECT_EQ(a->parent_class, k.objects().root_class());
  EXPECT_EQ(c->registered, 1);
  EXPECT_EQ(c->routine_owner, k.tasks().task_context());
  const host::ClassInfo* info = c->class_info;
  EXPECT_EQ(std::string(info->name_space, info->namespace_length), "TEST");
  EXPECT_EQ(std::string(info->class_name, info->class_name_length), "C");
  EXPECT_EQ(info->node->info, info);
  EXPECT_EQ(kel::class_factory(info), k.objects().factory());
  EXPECT_EQ(kel::factory_of_request(b), wobggcb()->factory);
  EXPECT_EQ(k.objects().find_class("test", "c"), info->node);
}

TEST_F(Objects, InstanceDataSharesBaseWithoutFlag8AndHasOwnBlockWithIt) {
  define_abc();
  // B's fields follow A's from A's offset; C (flag 8) starts after the whole B object.
  EXPECT_EQ(b->class_info->instance_offset, a->class_info->instance_offset);
  EXPECT_GE(c->class_info->instance_offset,
            b->class_info->instance_offset + static_cast<int32_t>(sizeof(BFields)));
  EXPECT_GE(a->class_info->instance_offset, static_cast<int32_t>(sizeof(host::Object)));
  EXPECT_GE(c->class_info->object_size,
            c->class_info->instance_offset + static_cast<int32_t>(sizeof(CFields)));
}

TEST_F(Objects, ClassDataIsZeroedBytesOfTheAskedSize) {
  ClassSpec spec{"TEST", "KEYWORDS"};
  spec.class_data_size = 320;
  host::ClassLoadRequest* r = define(spec);
  const host::ClassData* data = r->class_info->class_data;
  ASSERT_NE(data->bytes, nullptr);
  EXPECT_EQ(data->size, 320);
  const auto* bytes = static_cast<const uint8_t*>(data->bytes);
  EXPECT_TRUE(std::all_of(bytes, bytes + 320, [](uint8_t v) { return v == 0; }));
}

TEST_F(Objects, ClassIsKeyedByTheRequestNotByItsBlockNames) {
  // The catalog-entry stream's block carries the object-server stream's names.
  ClassSpec spec{"ZUN", "STREAM_OBJECTSERVER"};
  host::ClassLoadRequest* server = k.objects().make_request("zun", "stream_objectserver");
  host::ClassLoadRequest* catalog = k.objects().make_request("zun", "stream_catalog");
  ASSERT_EQ(load(server, spec), 0);
  ASSERT_EQ(load(catalog, spec), 0);
  EXPECT_NE(server->class_info, catalog->class_info);
  EXPECT_EQ(k.objects().find_class("ZUN", "Stream_Catalog"), catalog->class_info->node);
  EXPECT_EQ(k.objects().find_class("zun", "stream_objectserver"), server->class_info->node);
  EXPECT_EQ(std::string(catalog->class_info->class_name, catalog->class_info->class_name_length),
            "STREAM_OBJECTSERVER");
}

TEST_F(Objects, SecondRequestForADefinedClassRegistersAgainWithoutRedefining) {
  define_abc();
  host::ClassLoadRequest* again = k.objects().make_request("Test", "a");
  ClassSpec spec = class_a();
  spec.routines = {{render, &c_only}};
  ASSERT_EQ(load(again, spec), 0);
  EXPECT_EQ(again->class_info, a->class_info);
  host::ClassNode* node = a->class_info->node;
  // The new registration replaced the old one in place; its class argument is the new request.
  const host::DispatchEntry* entry = host::find_method(node, render);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->owner, again);
  int entries = 0;
  for (uint32_t i = 0; i <= node->mask; ++i) {
    for (const host::DispatchEntry* e = node->buckets[i]; e; e = e->next)
      entries += e->selector == render;
  }
  EXPECT_EQ(entries, 1);
}

TEST_F(Objects, DefinitionFailures) {
  struct Case {
    const char* what;
    ClassSpec spec;
    Status expected;
  };
  const Case cases[] = {
      {"parent no module defines", {"TEST", "ORPHAN", "TEST.NOWHERE"}, host::status::no_class},
      {"parent without a point", {"TEST", "ODD", "NOPOINT"}, host::status::bad_class_definition},
      {"field outside the instance data",
       {"TEST", "BIG", "", 4, 1, {{.code = 1, .offset = 2, .flags = 0x200, .type = ty::int32}}},
       host::status::bad_class_definition},
      {"type the host does not serve",
       {"TEST", "ODDTYPE", "", 16, 1, {{.code = 1, .offset = 0, .flags = 0x200, .type = 99}}},
       host::status::bad_class_definition},
      {"owned string outside the instance data",
       {"TEST", "OWN", "", 8, 0x801, {}, {{0x800, 4}}},
       host::status::bad_class_definition},
  };
  for (const Case& t : cases) {
    host::ClassLoadRequest* r = k.objects().make_request(t.spec.name_space, t.spec.class_name);
    EXPECT_EQ(load(r, t.spec), t.expected) << t.what;
    EXPECT_EQ(r->class_info, nullptr) << t.what;
    EXPECT_EQ(k.objects().find_class(t.spec.name_space, t.spec.class_name), nullptr) << t.what;
  }
  EXPECT_EQ(xobmkcl(nullptr, nullptr), host::status::bad_request);
}

TEST_F(Objects, RegistrationFailures) {
  host::ClassLoadRequest* undefined = k.objects().make_request("test", "never");
  auto code = reinterpret_cast<host::RoutineCode>(&a_render);
  host::RoutineRecord* handle = nullptr;
  ASSERT_EQ(virv2g(&code, &handle, 1, nullptr, nullptr), 0);
  EXPECT_EQ(xobasse(undefined, render, handle, 1, wobggcb()), host::status::no_class);
  EXPECT_EQ(xobasse(nullptr, render, handle, 1, wobggcb()), host::status::no_class);
  a = define(class_a());
  EXPECT_EQ(xobasse(a, render, handle, 2, wobggcb()), host::status::bad_request);
  EXPECT_EQ(virv2g(&code, &handle, 0, nullptr, nullptr), host::status::bad_request);
  EXPECT_EQ(virv2g(nullptr, &handle, 1, nullptr, nullptr), host::status::bad_request);
  EXPECT_EQ(vir2g(code, nullptr, nullptr, nullptr), host::status::bad_request);
}

TEST_F(Objects, RoutineHandlesKeepCodeAndOwner) {
  host::RoutineCode codes[2] = {reinterpret_cast<host::RoutineCode>(&a_render),
                                reinterpret_cast<host::RoutineCode>(&b_render)};
  host::RoutineRecord* handles[2] = {};
  int owner = 0;
  ASSERT_EQ(virv2g(codes, handles, 2, &owner, nullptr), 0);
  ASSERT_TRUE(handles[0] && handles[1]);
  EXPECT_NE(handles[0], handles[1]);
  EXPECT_EQ(handles[1]->code, codes[1]);
  EXPECT_EQ(handles[0]->owner, &owner);
  host::RoutineRecord* single = nullptr;
  ASSERT_EQ(vir2g(codes[0], &single, &owner, nullptr), 0);
  EXPECT_EQ(single->code, codes[0]);
}

// ---- dispatch

TEST_F(Objects, ThreeLevelDispatchWithOverrideCallingItsParent) {
  define_abc();
  host::Object* object = nullptr;
  ASSERT_EQ(create("test", "c", &object), 0);
  trace().clear();
  // C inherits B's override, which calls A's routine through B's parent node.
  EXPECT_EQ(wobmth(object, nullptr, render, 0, nullptr), 11);
  EXPECT_EQ(trace(), (std::vector<std::string>{"B before", "A 805 A", "B after"}));
  trace().clear();
  EXPECT_EQ(wobmth(object, a->class_info->node, render, 0, nullptr), 10);
  EXPECT_EQ(wobmth(object, nullptr, only_c, 0, nullptr), 0);
  EXPECT_EQ(trace(), (std::vector<std::string>{"A 805 A", "C 900"}));
  EXPECT_EQ(wobmth(object, b->class_info->node, only_c, 0, nullptr), host::status::no_method);
  EXPECT_EQ(wobmth(object, nullptr, 12345, 0, nullptr), host::status::no_method);
}

TEST_F(Objects, OneHandleUnderSeveralSelectorsHearsEachSelector) {
  ClassSpec spec{"TEST", "MULTI"};
  host::ClassLoadRequest* r = define(spec);
  auto code = reinterpret_cast<host::RoutineCode>(&a_render);
  host::RoutineRecord* handle = nullptr;
  ASSERT_EQ(virv2g(&code, &handle, 1, r->routine_owner, nullptr), 0);
  ASSERT_EQ(xobasse(r, 851, handle, 1, wobggcb()), 0);
  ASSERT_EQ(xobasse(r, 852, handle, 1, wobggcb()), 0);
  host::Object* object = nullptr;
  ASSERT_EQ(create("test", "multi", &object), 0);
  wobmth(object, nullptr, 851, 0, nullptr);
  wobmth(object, nullptr, 852, 0, nullptr);
  EXPECT_EQ(trace(), (std::vector<std::string>{"A 851 MULTI", "A 852 MULTI"}));
}

TEST_F(Objects, DeclaredForwardedAndDefaultSelectorsFallThroughToTheParent) {
  ClassSpec parent{"TEST", "P"};
  parent.routines = {{805, &c_only}, {806, &c_only}, {807, &c_only}};
  define(parent);
  ClassSpec child{"TEST", "CHILD", "TEST.P"};
  child.methods = {{.selector = 805, .forward_selector = 805}};  // forwarding entry
  child.routines = {{806, nullptr}};                             // declared without a routine
  host::ClassLoadRequest* r = define(child);
  ASSERT_EQ(xobasse(r, 807, wobggcb()->default_routine, 1, wobggcb()), 0);
  host::Object* object = nullptr;
  ASSERT_EQ(create("test", "child", &object), 0);
  for (int32_t selector : {805, 806, 807})
    EXPECT_EQ(wobmth(object, nullptr, selector, 0, nullptr), 0);
  EXPECT_EQ(trace(), (std::vector<std::string>{"C 805", "C 806", "C 807"}));
  EXPECT_NE(host::find_method(r->class_info->node, 805)->owner, r);
  EXPECT_EQ(host::find_method(r->class_info->node, 807)->owner, r);
}

TEST_F(Objects, DefaultRoutineAtTheRootAnswersNoMethod) {
  ClassSpec spec{"TEST", "LONE"};
  host::ClassLoadRequest* r = define(spec);
  ASSERT_EQ(xobasse(r, 807, wobggcb()->default_routine, 1, wobggcb()), 0);
  host::Object* object = nullptr;
  ASSERT_EQ(create("test", "lone", &object), 0);
  EXPECT_EQ(wobmth(object, nullptr, 807, 0, nullptr), host::status::no_method);
}

TEST_F(Objects, SlotsFollowTheParentUntilTheClassRegistersItsOwn) {
  host::ClassLoadRequest* parent = define({"TEST", "LATE"});
  host::ClassLoadRequest* child = define({"TEST", "PLAIN", "TEST.LATE"});
  host::ClassNode* node = child->class_info->node;
  EXPECT_EQ(node->delete_slot.routine, k.objects().root_class()->delete_slot.routine);
  // The parent registering its delete after the child was defined reaches the child too.
  ClassSpec late{"TEST", "LATE"};
  late.routines = {{sel::delete_object, &chain_delete<'L'>}};
  ASSERT_EQ(load(parent, late), 0);
  EXPECT_EQ(node->delete_slot.routine, parent->class_info->node->delete_slot.routine);
  EXPECT_EQ(node->delete_slot.user_word, parent);
  // A class's own slot is not overwritten by its parent's.
  ClassSpec own{"TEST", "PLAIN", "TEST.LATE"};
  own.routines = {{sel::delete_object, &chain_delete<'P'>}};
  ASSERT_EQ(load(child, own), 0);
  ASSERT_EQ(load(parent, late), 0);
  host::Object* object = nullptr;
  ASSERT_EQ(create("test", "plain", &object), 0);
  trace().clear();
  EXPECT_EQ(destroy(object), 0);
  EXPECT_EQ(trace(), (std::vector<std::string>{"P delete", "L delete"}));
  EXPECT_FALSE(k.objects().is_object(object));
}

TEST_F(Objects, BucketsGrowSoChainsStayShort) {
  host::ClassLoadRequest* r = define({"TEST", "MANY"});
  auto code = reinterpret_cast<host::RoutineCode>(&c_only);
  for (int32_t i = 0; i < 1024; ++i) {
    host::RoutineRecord* handle = nullptr;
    ASSERT_EQ(vir2g(code, &handle, nullptr, nullptr), 0);
    ASSERT_EQ(xobasse(r, 200 + i * 7, handle, 1, wobggcb()), 0);
  }
  const host::ClassNode* node = r->class_info->node;
  EXPECT_GE(node->mask + 1, 1024u);
  size_t longest = 0;
  for (uint32_t b = 0; b <= node->mask; ++b) {
    size_t length = 0;
    for (const host::DispatchEntry* e = node->buckets[b]; e; e = e->next) ++length;
    longest = std::max(longest, length);
  }
  EXPECT_LE(longest, 2u);
  for (int32_t i = 0; i < 1024; i += 97) {
    const host::DispatchEntry* e = host::find_method(node, 200 + i * 7);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->routine->selector, 200 + i * 7);
  }
}

TEST_F(Objects, HostClassHasItsOwnBlockAndModuleClassesDeriveFromIt) {
  struct HostFields {
    int32_t words[3];
  };
  static constexpr host::AttributeTableEntry host_attributes[] = {
      {.code = 158, .offset = 4, .flags = 0x200, .type = ty::int32}};
  static constexpr kernel::ObjectSystem::HostMethod host_methods[] = {{render, &a_render}};
  host::ClassLoadRequest* request = nullptr;
  ASSERT_EQ(k.objects().define_host_class({.name_space = "collection",
                                           .class_name = "Sample",
                                           .instance_size = sizeof(HostFields),
                                           .methods = host_methods,
                                           .attributes = host_attributes},
                                          &request),
            0);
  ASSERT_NE(request, nullptr);
  EXPECT_EQ(request->parent_class, k.objects().root_class());
  // A module class without flag 8 still starts after the host class's block.
  ClassSpec spec{"TEST",
                 "DERIVED",
                 "COLLECTION.SAMPLE",
                 sizeof(AFields),
                 1,
                 {{.code = count_attr, .offset = 0, .flags = 0x200, .type = ty::int32}}};
  host::ClassLoadRequest* derived = define(spec);
  EXPECT_GE(derived->class_info->instance_offset,
            request->class_info->instance_offset + static_cast<int32_t>(sizeof(HostFields)));
  host::Object* object = nullptr;
  ASSERT_EQ(create("test", "derived", &object), 0);
  ASSERT_EQ(set(object, kel::int_item(158, 5)), 0);
  ASSERT_EQ(set(object, kel::int_item(count_attr, 6)), 0);
  EXPECT_EQ(kel::instance_data<HostFields>(object, request).words[1], 5);
  EXPECT_EQ(kel::instance_data<AFields>(object, derived).count, 6);
  EXPECT_EQ(wobmth(object, nullptr, render, 0, nullptr), 10);
  EXPECT_EQ(trace(), (std::vector<std::string>{"A 805 Sample"}));
}

// ---- get and set

struct Fields {
  int32_t count;
  double ratio;
  void* peer;
  host::StringField title;     // owned
  host::StringField borrowed;  // the caller's text
  char mark;
  int16_t small;
  int32_t grid[3];
  AttributeItem* slots;
};

Status computed(void* object, void* cls, int32_t op, int32_t, AttributeItem* item) {
  trace().push_back(std::string(op == sel::get ? "get " : "set ") + request_of(cls)->class_name);
  if (op == sel::get) kel::put_int(*item, 42);
  return 0;
}

ClassSpec fields_class() {
  using E = host::AttributeTableEntry;
  return {"TEST",
          "FIELDS",
          "",
          sizeof(Fields),
          0x801,
          {E{.code = 1, .offset = offsetof(Fields, count), .flags = 0x200, .type = ty::int32},
           E{.code = 2, .offset = offsetof(Fields, ratio), .flags = 0x200, .type = ty::real},
           E{.code = 3, .offset = offsetof(Fields, peer), .flags = 0x100, .type = ty::object},
           E{.code = 4,
             .offset = offsetof(Fields, title),
             .flags = 0xA00,
             .type = ty::string,
             .count = 8},
           E{.code = 5, .offset = offsetof(Fields, borrowed), .flags = 0x200, .type = ty::string},
           E{.code = 6, .offset = offsetof(Fields, mark), .flags = 0x200, .type = ty::character},
           E{.code = 7, .offset = offsetof(Fields, small), .flags = 0x200, .type = ty::int16},
           E{.code = 8,
             .offset = offsetof(Fields, grid),
             .flags = 0x200,
             .type = ty::fixed_array,
             .count = 3,
             .element_size = 4},
           E{.code = 9,
             .offset = offsetof(Fields, slots),
             .flags = 0x200,
             .type = ty::item_list,
             .count = 75},
           E{.code = 10, .offset = -1, .flags = 0x200, .type = ty::int32}},
          {{0x800, offsetof(Fields, title)}},
          {{10, &computed, host::registration::accessor}}};
}

class Attributes : public Objects {
 protected:
  void SetUp() override {
    r = define(fields_class());
    ASSERT_EQ(create("test", "fields", &object), 0);
  }
  Fields& fields() { return kel::instance_data<Fields>(object, r); }
  host::ClassLoadRequest* r = nullptr;
  host::Object* object = nullptr;
};

TEST_F(Attributes, ScalarsRoundTripThroughTheirFields) {
  int peer = 0;
  struct Case {
    AttributeItem item;
    std::function<bool(const Fields&)> stored;
    std::function<bool(const AttributeItem&)> read;
  };
  const Case cases[] = {
      {kel::int_item(1, -5), [](const Fields& f) { return f.count == -5; },
       [](const AttributeItem& i) { return kel::item_int(i) == -5; }},
      {kel::double_item(2, 0.25), [](const Fields& f) { return f.ratio == 0.25; },
       [](const AttributeItem& i) { return kel::item_double(i) == 0.25; }},
      {kel::object_item(3, &peer), [&](const Fields& f) { return f.peer == &peer; },
       [&](const AttributeItem& i) { return kel::item_object(i) == &peer; }},
      {kel::char_item(6, '\xE9'), [](const Fields& f) { return f.mark == '\xE9'; },
       [](const AttributeItem& i) { return kel::item_int(i) == 0xE9; }},
      {kel::short_item(7, -300), [](const Fields& f) { return f.small == -300; },
       [](const AttributeItem& i) { return kel::item_int(i) == -300; }},
  };
  for (const Case& t : cases) {
    ASSERT_EQ(set(object, t.item), 0) << t.item.code;
    EXPECT_TRUE(t.stored(fields())) << t.item.code;
    AttributeItem answer = kel::result_item(t.item.code, t.item.type);
    ASSERT_EQ(get(object, answer), 0) << t.item.code;
    EXPECT_TRUE(t.read(answer)) << t.item.code;
  }
}

TEST_F(Attributes, OwnedStringIsCopiedIntoTheObjectPoolAndReplaced) {
  char source[] = "first";
  const size_t blocks = k.memory().live_blocks(object->pool);
  ASSERT_EQ(set(object, kel::string_item(4, source, 5)), 0);
  std::strcpy(source, "XXXXX");
  AttributeItem answer = kel::result_item(4, ty::string);
  ASSERT_EQ(get(object, answer), 0);
  EXPECT_EQ(kel::item_text(answer), "first");
  EXPECT_NE(answer.pointer, static_cast<void*>(source));
  EXPECT_EQ(k.memory().live_blocks(object->pool), blocks + 1);
  // Replacing frees the old copy; a text longer than the maximum is cut; a text may be set
  // from itself.
  ASSERT_EQ(set(object, kel::string_item(4, "a much longer text", -1)), 0);
  EXPECT_EQ(k.memory().live_blocks(object->pool), blocks + 1);
  ASSERT_EQ(get(object, answer), 0);
  EXPECT_EQ(kel::item_text(answer), "a much l");
  ASSERT_EQ(set(object, answer), 0);
  ASSERT_EQ(get(object, answer), 0);
  EXPECT_EQ(kel::item_text(answer), "a much l");
  ASSERT_EQ(set(object, kel::string_item(4, "", 0)), 0);
  EXPECT_EQ(k.memory().live_blocks(object->pool), blocks);
  EXPECT_EQ(fields().title.length, 0);
}

TEST_F(Attributes, OwnedStringCopyFailsWithoutMemory) {
  k.memory().fail_nth(1);
  EXPECT_EQ(set(object, kel::string_item(4, "text", 4)), host::status::no_memory);
  EXPECT_EQ(fields().title.text, nullptr);
}

TEST_F(Attributes, BorrowedStringKeepsTheCallersText) {
  static const char text[] = "kept";
  ASSERT_EQ(set(object, kel::string_item(5, text, 4)), 0);
  EXPECT_EQ(fields().borrowed.text, text);
  EXPECT_EQ(fields().borrowed.length, 4);
}

TEST_F(Attributes, ArraysByValueAndByPointer) {
  int32_t grid[3] = {1, 2, 3};
  ASSERT_EQ(set(object, kel::array_item(8, ty::fixed_array, grid, 3)), 0);
  grid[0] = 99;
  AttributeItem answer = kel::result_item(8, ty::fixed_array);
  ASSERT_EQ(get(object, answer), 0);
  EXPECT_EQ(kel::item_count(answer), 3);
  EXPECT_EQ(static_cast<int32_t*>(answer.pointer)[0], 1);
  EXPECT_EQ(answer.pointer, static_cast<void*>(fields().grid));

  AttributeItem slots[75] = {};
  ASSERT_EQ(set(object, kel::list_item(9, slots, 75)), 0);
  answer = kel::result_item(9, ty::item_list);
  ASSERT_EQ(get(object, answer), 0);
  EXPECT_EQ(kel::item_items(answer), slots);
  EXPECT_EQ(kel::item_count(answer), 75);
}

TEST_F(Attributes, AccessorServesOffsetMinusOne) {
  AttributeItem answer = kel::result_item(10, ty::int32);
  ASSERT_EQ(get(object, answer), 0);
  EXPECT_EQ(kel::item_int(answer), 42);
  ASSERT_EQ(set(object, kel::int_item(10, 1)), 0);
  EXPECT_EQ(trace(), (std::vector<std::string>{"get FIELDS", "set FIELDS"}));
}

// How a code is served is worked out once per class; an accessor registered afterwards
// serves its code from then on, one that was unknown before included.
TEST_F(Attributes, AnAccessorRegisteredLaterServesItsCode) {
  AttributeItem answer = kel::result_item(11, ty::int32);
  ASSERT_EQ(get(object, answer), host::status::no_attribute);
  ASSERT_EQ(get(object, answer), host::status::no_attribute);
  auto code = reinterpret_cast<host::RoutineCode>(&computed);
  host::RoutineRecord* handle = nullptr;
  virv2g(&code, &handle, 1, r->routine_owner, v_global_pidb_anchor);
  ASSERT_EQ(xobasse(r, 11, handle, host::registration::accessor, wobggcb()), 0);
  ASSERT_EQ(get(object, answer), 0);
  EXPECT_EQ(kel::item_int(answer), 42);
  EXPECT_EQ(trace(), (std::vector<std::string>{"get FIELDS"}));
}

TEST_F(Attributes, ListFollowsContinuationsAndStopsAtAnUnknownCode) {
  AttributeItem more[] = {kel::int_item(1, 3), kel::double_item(2, 1.5)};
  AttributeItem list[] = {kel::short_item(7, 4), kel::continuation_item(more, 2),
                          kel::char_item(6, 'x')};
  ASSERT_EQ(host::call_slot(object->class_node->set_slot, object, sel::set, 3, list), 0);
  EXPECT_EQ(fields().small, 4);
  EXPECT_EQ(fields().count, 3);
  EXPECT_EQ(fields().ratio, 1.5);
  EXPECT_EQ(fields().mark, 0);  // the item after the continuation is never seen

  AttributeItem unknown[] = {kel::int_item(1, 8), kel::int_item(885, 1), kel::int_item(7, 9)};
  EXPECT_EQ(host::call_slot(object->class_node->set_slot, object, sel::set, 3, unknown),
            host::status::no_attribute);
  EXPECT_EQ(fields().count, 8);
  EXPECT_EQ(fields().small, 4);
}

TEST_F(Attributes, GetAndSetAlsoAnswerThroughDispatch) {
  AttributeItem value = kel::int_item(1, 17);
  ASSERT_EQ(wobmth(object, nullptr, sel::set, 1, &value), 0);
  AttributeItem answer = kel::result_item(1, ty::int32);
  ASSERT_EQ(wobmth(object, nullptr, sel::get, 1, &answer), 0);
  EXPECT_EQ(kel::item_int(answer), 17);
}

TEST_F(Objects, ChildObjectServesItsAncestorsAttributes) {
  define_abc();
  host::Object* object = nullptr;
  ASSERT_EQ(create("test", "c", &object, {kel::int_item(creation_extra, 12)}), 0);
  struct Case {
    int16_t code;
    int16_t type;
    double expected;
  };
  for (const Case& t : {Case{count_attr, ty::int32, 7}, Case{extra_attr, ty::int32, 12},
                        Case{weight_attr, ty::real, 2.5}}) {
    AttributeItem answer = kel::result_item(t.code, t.type);
    ASSERT_EQ(get(object, answer), 0) << t.code;
    EXPECT_EQ(kel::item_double(answer), t.expected) << t.code;
  }
  ASSERT_EQ(set(object, kel::string_item(title_attr, "owned by A", -1)), 0);
  EXPECT_EQ(std::string(kel::instance_data<AFields>(object, a).title.text), "owned by A");
}

// A class that declares a write stamp has it bumped by every set the host serves that changes
// the object (a field set to another value, any set through an accessor), by none of its gets,
// a set of the value a field holds, nor a set it refuses; a child class without a declaration
// of its own keeps its parent's, wherever its own block lies. A field declared unstamped (a
// place the object is given) leaves it. The word its declared watch points at, where it points
// at one, is bumped with the stamp.
struct StampedFields {
  int32_t count;
  uint32_t stamp;
  double weight;
  int32_t place;  // declared unstamped
  uint32_t* watch;
};
struct StampedChildFields {
  int32_t extra;
};

Status stamped_accessor(void*, void*, int32_t op, int32_t, AttributeItem* item) {
  if (op == sel::get) item->value.integer = 5;
  return 0;
}

TEST_F(Objects, EverySetServedBumpsTheDeclaredWriteStamp) {
  using E = host::AttributeTableEntry;
  ClassSpec stamped{"TEST",
                    "STAMPED",
                    "",
                    sizeof(StampedFields),
                    1,
                    {E{.code = count_attr,
                       .offset = offsetof(StampedFields, count),
                       .flags = 0x200,
                       .type = ty::int32},
                     E{.code = weight_attr,
                       .offset = offsetof(StampedFields, weight),
                       .flags = 0x200,
                       .type = ty::real},
                     E{.code = 10, .offset = -1, .flags = 0x200, .type = ty::int32},
                     E{.code = title_attr,
                       .offset = offsetof(StampedFields, place),
                       .flags = 0x200 | host::attribute_flags::unstamped,
                       .type = ty::int32}},
                    {},
                    {{10, &stamped_accessor, host::registration::accessor}}};
  stamped.write_stamp = offsetof(StampedFields, stamp) + 1;
  stamped.write_watch = offsetof(StampedFields, watch) + 1;
  host::ClassLoadRequest* parent = define(stamped);
  ClassSpec child{"TEST", "STAMPEDCHILD", "TEST.STAMPED", sizeof(StampedChildFields), 8,
                  {E{.code = extra_attr, .offset = 0, .flags = 0x200, .type = ty::int32}}};
  define(child);
  struct Step {
    const char* what;
    std::vector<AttributeItem> items;
    bool set;
    uint32_t bumps;
  };
  const Step steps[] = {
      {"a get", {kel::result_item(count_attr, ty::int32)}, false, 0},
      {"a set of a field", {kel::int_item(count_attr, 3)}, true, 1},
      {"a set of two items", {kel::int_item(count_attr, 4), kel::double_item(weight_attr, 1.5)},
       true, 2},
      {"a set of the value the field holds", {kel::int_item(count_attr, 4)}, true, 0},
      {"a set through an accessor", {kel::int_item(10, 9)}, true, 1},
      {"a get through an accessor", {kel::result_item(10, ty::int32)}, false, 0},
      {"a set of a code nobody serves", {kel::int_item(7777, 1)}, true, 0},
      {"a set of a field declared unstamped", {kel::int_item(title_attr, 8)}, true, 0},
  };
  for (const char* name : {"stamped", "stampedchild"}) {
    host::Object* object = nullptr;
    ASSERT_EQ(create("test", name, &object), 0) << name;
    StampedFields& fields = kel::instance_data<StampedFields>(object, parent);
    const uint32_t& stamp = fields.stamp;
    uint32_t watched = 0;
    for (const Step& t : steps) {
      // Every other step with the watch set, the others without.
      fields.watch = &t - steps == 2 * ((&t - steps) / 2) ? &watched : nullptr;
      std::vector<AttributeItem> items = t.items;
      const uint32_t before = stamp;
      const uint32_t watched_before = watched;
      host::call_slot(t.set ? object->class_node->set_slot : object->class_node->get_slot, object,
                      t.set ? sel::set : sel::get, static_cast<int32_t>(items.size()),
                      items.data());
      EXPECT_EQ(stamp - before, t.bumps) << name << ": " << t.what;
      EXPECT_EQ(watched - watched_before, fields.watch ? t.bumps : 0u) << name << ": " << t.what;
    }
    fields.watch = nullptr;
    if (std::string(name) == "stampedchild") {
      const uint32_t before = stamp;
      ASSERT_EQ(set(object, kel::int_item(extra_attr, 6)), 0);
      EXPECT_EQ(stamp - before, 1u) << "a set of the child's own field";
    }
    EXPECT_EQ(kel::instance_data<StampedFields>(object, parent).count, 4) << name;
  }
}

// A 32-bit integer field is read and written where it lies, in the class's own block (a
// child's lies after its parent's) and in four bytes of it: a narrower field next to it is
// served at its own width, and each get answers the field's value sign-extended.
struct PlainFields {
  int16_t narrow;
  int16_t beside;
  int32_t whole;
  int32_t length;  // a value32
};
struct PlainChildFields {
  int32_t own;
};

TEST_F(Objects, IntegerFieldsAreServedWhereTheyLie) {
  using E = host::AttributeTableEntry;
  const host::ClassLoadRequest* base = define(
      {"TEST",
       "PLAIN",
       "",
       sizeof(PlainFields),
       1,
       {E{.code = 1, .offset = offsetof(PlainFields, narrow), .flags = 0x200, .type = ty::int16},
        E{.code = 2, .offset = offsetof(PlainFields, whole), .flags = 0x200, .type = ty::int32},
        E{.code = 3, .offset = offsetof(PlainFields, length), .flags = 0x200, .type = ty::value32}}});
  const host::ClassLoadRequest* child =
      define({"TEST", "PLAINCHILD", "TEST.PLAIN", sizeof(PlainChildFields), 8,
              {E{.code = 4, .offset = 0, .flags = 0x200, .type = ty::int32}}});
  ASSERT_GT(child->class_info->instance_offset, base->class_info->instance_offset);
  struct Case {
    const char* what;
    int16_t code;
    int64_t given;
    PlainFields base;
    int32_t own;
    int64_t got;
  };
  const Case cases[] = {
      {"a narrow field", 1, 70000, {4464, 11, 12, 13}, 14, 4464},
      {"a whole field", 2, -5, {10, 11, -5, 13}, 14, -5},
      {"a length", 3, 0x7fffffff, {10, 11, 12, 0x7fffffff}, 14, 0x7fffffff},
      {"the child's own field", 4, -70000, {10, 11, 12, 13}, -70000, -70000},
  };
  for (const Case& t : cases) {
    host::Object* object = nullptr;
    ASSERT_EQ(create("test", "plainchild", &object), 0);
    PlainFields& fields = kel::instance_data<PlainFields>(object, base);
    int32_t& own = kel::instance_data<PlainChildFields>(object, child).own;
    // Twice: the first set finds how the code is served, the second is served as found.
    for (int round = 0; round < 2; ++round) {
      fields = {10, 11, 12, 13};
      own = 14;
      AttributeItem value = kel::int_item(t.code, 0);
      value.value.integer = t.given;
      ASSERT_EQ(set(object, value), 0) << t.what;
      EXPECT_EQ(std::make_tuple(fields.narrow, fields.beside, fields.whole, fields.length, own),
                std::make_tuple(t.base.narrow, t.base.beside, t.base.whole, t.base.length, t.own))
          << t.what << ", round " << round;
      AttributeItem answer = kel::result_item(t.code, ty::int32);
      answer.value.integer = 0x5555555555555555;
      ASSERT_EQ(get(object, answer), 0) << t.what;
      EXPECT_EQ(answer.value.integer, t.got) << t.what << ", round " << round;
    }
    ASSERT_EQ(destroy(object), 0);
  }
}

TEST_F(Objects, AWriteStampOutsideTheInstanceDataIsRefused) {
  for (int32_t declared : {int32_t{sizeof(StampedFields) - 2}, int32_t{3}}) {
    for (const bool watch : {false, true}) {
      const std::string name = (watch ? "BADWATCH" : "BADSTAMP") + std::to_string(declared);
      ClassSpec spec{"TEST", name, "", sizeof(StampedFields)};
      (watch ? spec.write_watch : spec.write_stamp) = declared;
      host::ClassLoadRequest* r = k.objects().make_request(spec.name_space, spec.class_name);
      EXPECT_EQ(load(r, spec), host::status::bad_class_definition) << name;
      EXPECT_EQ(r->class_info, nullptr) << name;
    }
  }
}

TEST_F(Objects, GetOnSomethingThatIsNoObjectIsRefused) {
  define_abc();
  host::Object fake{a->class_info->node, nullptr, nullptr};
  AttributeItem answer = kel::result_item(count_attr, ty::int32);
  EXPECT_EQ(get(&fake, answer), host::status::no_such_object);
}

// ---- creation

TEST_F(Objects, FactoryRunsTheNewChainParentFirst) {
  define_abc();
  host::PoolObject* owner = nullptr;
  ASSERT_EQ(wmrpc(&owner, 0, 0, 0, k.gcb()->task_pool), 0);
  kel::ItemList list{kel::string_item(host::attr::class_namespace, "TEST"),
                     kel::string_item(host::attr::class_name, "c"),
                     kel::result_item(host::attr::created_object, ty::object),
                     kel::pointer_item(host::attr::owner_context, owner),
                     kel::result_item(creation_answer, ty::int32)};
  ASSERT_EQ(wobmth(wobggcb()->factory, nullptr, sel::create, list.count(), list.data()), 0);
  auto* object = static_cast<host::Object*>(kel::item_object(list[2]));
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(kel::item_int(list[4]), 99);  // a new answers into the caller's own items
  EXPECT_EQ(trace(), (std::vector<std::string>{"A new", "B new", "C new"}));
  EXPECT_EQ(object->class_node, c->class_info->node);
  EXPECT_EQ(object->links, nullptr);
  ASSERT_NE(object->pool, nullptr);
  EXPECT_EQ(object->pool->owner_context, object->pool);
  EXPECT_EQ(k.memory().live_blocks(owner), 1u);  // the object itself
  EXPECT_EQ(kel::instance_data<BFields>(object, b).extra, -1);
  EXPECT_TRUE(k.objects().is_object(object));
  EXPECT_EQ(kel::factory_of_object(object), wobggcb()->factory);
}

TEST_F(Objects, OwnerItemsAndDefaults) {
  define_abc();
  struct Case {
    const char* what;
    std::vector<AttributeItem> items;
    host::PoolObject* expected;
  };
  host::PoolObject* sub = nullptr;
  ASSERT_EQ(wmrpc(&sub, 0, 0, 0, k.gcb()->session_pool), 0);
  AttributeItem continued[] = {kel::int_item(creation_extra, 1),
                               kel::pointer_item(host::attr::owner_pool, sub)};
  const Case cases[] = {
      {"no owner: the task pool", {}, k.gcb()->task_pool},
      {"118 pool", {kel::pointer_item(host::attr::owner_pool, sub)}, sub},
      {"139 task context",
       {kel::pointer_item(host::attr::owner_context, k.tasks().session_context())},
       k.gcb()->session_pool},
      {"the later item wins",
       {kel::pointer_item(host::attr::owner_pool, k.gcb()->task_pool),
        kel::pointer_item(host::attr::owner_context, sub)},
       sub},
      {"an item in a continued list",
       {kel::pointer_item(host::attr::owner_pool, k.gcb()->task_pool),
        kel::continuation_item(continued, 2)},
       sub},
  };
  for (const Case& t : cases) {
    const size_t before = k.memory().live_blocks(t.expected);
    host::Object* object = nullptr;
    ASSERT_EQ(create("test", "a", &object, t.items), 0) << t.what;
    EXPECT_EQ(k.memory().live_blocks(t.expected), before + 1) << t.what;
  }
  int stranger = 0;
  host::Object* object = nullptr;
  EXPECT_EQ(create("test", "a", &object, {kel::pointer_item(host::attr::owner_context, &stranger)}),
            host::status::no_such_pool);
  EXPECT_EQ(object, nullptr);
}

// Every item 144 of the list takes the new object, however many there are.
TEST_F(Objects, EveryResultItemTakesTheObject) {
  define_abc();
  for (int answers : {1, 4, 7}) {
    std::vector<AttributeItem> items(static_cast<size_t>(answers - 1),
                                     kel::result_item(host::attr::created_object, ty::object));
    host::Object* object = nullptr;
    kel::ItemList list{kel::string_item(host::attr::class_namespace, "TEST"),
                       kel::string_item(host::attr::class_name, "a"),
                       kel::result_item(host::attr::created_object, ty::object)};
    for (const AttributeItem& item : items) list.add(item);
    ASSERT_EQ(wobmth(wobggcb()->factory, nullptr, sel::create, list.count(), list.data()), 0);
    object = static_cast<host::Object*>(kel::item_object(list[2]));
    ASSERT_NE(object, nullptr) << answers;
    for (int32_t i = 2; i < list.count(); ++i)
      EXPECT_EQ(kel::item_object(list[static_cast<size_t>(i)]), object) << answers << " " << i;
  }
}

// A new that makes another object (in a pool of its own) before its parent's new is made
// where its own list says, and so is the object it made.
Status nesting_new(void* info, void* cls, int32_t, int32_t count, AttributeItem* list) {
  const AttributeItem* inner_owner = kel::find_item(list + 1, count - 1, creation_extra);
  kel::ItemList inner{kel::string_item(host::attr::class_namespace, "TEST"),
                      kel::string_item(host::attr::class_name, "a"),
                      kel::result_item(host::attr::created_object, ty::object),
                      kel::pointer_item(host::attr::owner_pool, kel::item_object(*inner_owner))};
  Status status = wobmth(wobggcb()->factory, nullptr, sel::create, inner.count(), inner.data());
  if (host::failed(status)) return status;
  status = chain_new(info, cls, count, list);
  if (host::failed(status)) return status;
  kel::instance_data<NestingFields>(list[0].value.address, cls).inner =
      static_cast<host::Object*>(kel::item_object(inner[2]));
  return status;
}

TEST_F(Objects, ACreationInsideANewHasItsOwnOwner) {
  define_abc();
  host::ClassLoadRequest* nest =
      define({"TEST", "NEST", "", sizeof(NestingFields), 1, {}, {},
              {{sel::new_object, &nesting_new, host::registration::class_method}}});
  host::PoolObject* outer_pool = nullptr;
  host::PoolObject* inner_pool = nullptr;
  ASSERT_EQ(wmrpc(&outer_pool, 0, 0, 0, k.gcb()->session_pool), 0);
  ASSERT_EQ(wmrpc(&inner_pool, 0, 0, 0, k.gcb()->session_pool), 0);
  host::Object* object = nullptr;
  ASSERT_EQ(create("test", "nest", &object,
                   {kel::pointer_item(host::attr::owner_pool, outer_pool),
                    kel::pointer_item(creation_extra, inner_pool)}),
            0);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(k.memory().live_blocks(outer_pool), 1u);
  EXPECT_EQ(k.memory().live_blocks(inner_pool), 1u);
  host::Object* inner = kel::instance_data<NestingFields>(object, nest).inner;
  ASSERT_NE(inner, nullptr);
  EXPECT_TRUE(k.objects().is_object(inner));
}

TEST_F(Objects, ObjectFromATemplateClassThroughSelector145) {
  ClassSpec spec{"MARKUP", "REPORT_NODE"};
  spec.flags = 8;
  define(spec);
  host::Object* object = nullptr;
  ASSERT_EQ(create("Markup", "Report_node", &object, {}, sel::create_from_template), 0);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->class_node, k.objects().find_class("markup", "report_node"));
}

TEST_F(Objects, CreationFailures) {
  define_abc();
  ClassSpec broken{"TEST", "BROKEN", "TEST.A"};
  broken.routines = {{sel::new_object, &failing_new, host::registration::class_method}};
  define(broken);
  host::Object* object = nullptr;
  EXPECT_EQ(create("test", "nosuch", &object), host::status::no_class);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(create("test", "broken", &object), host::status::quiet_failure);
  EXPECT_EQ(object, nullptr);
  k.memory().fail_nth(1);
  EXPECT_EQ(create("test", "c", &object), host::status::no_memory);
  EXPECT_EQ(object, nullptr);
  // A new that fails after making its object: no caller sees the half-made object, so the
  // object system deletes it through its class, and nothing of it stays in another chain.
  ClassSpec linking{"TEST", "LINKING", "TEST.A", sizeof(LinkingFields)};
  linking.routines = {{sel::new_object, &linking_failing_new, host::registration::class_method},
                      {sel::delete_object, &linking_delete}};
  define(linking);
  host::Object* holder = nullptr;
  ASSERT_EQ(create("test", "a", &holder), 0);
  trace().clear();
  EXPECT_EQ(create("test", "linking", &object, {kel::object_item(0, holder)}),
            host::status::no_memory);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(trace(), (std::vector<std::string>{"A new", "linking delete", "A delete"}));
  EXPECT_EQ(holder->links, nullptr);
  EXPECT_EQ(k.objects().destroy(holder), 0);
  // Without namespace or class name there is nothing to make.
  AttributeItem only_result = kel::result_item(host::attr::created_object, ty::object);
  EXPECT_EQ(wobmth(wobggcb()->factory, nullptr, sel::create, 1, &only_result),
            host::status::no_class);
}

TEST_F(Objects, FactoryLoadsUndefinedClassesParentBeforeChild) {
  std::map<std::string, ClassSpec> module = {
      {"test.a", class_a()}, {"test.b", class_b()}, {"test.c", class_c()}};
  std::vector<std::string> loaded;
  k.objects().set_class_loader([&](host::ClassLoadRequest* r) {
    std::string key = std::string(r->name_space, r->namespace_length) + "." +
                      std::string(r->class_name, r->class_name_length);
    for (char& ch : key) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    auto it = module.find(key);
    if (it == module.end()) return host::status::no_class;
    Status status = load(r, it->second);
    loaded.push_back(key);
    return status;
  });
  host::Object* object = nullptr;
  ASSERT_EQ(create("Test", "C", &object), 0);
  EXPECT_EQ(loaded, (std::vector<std::string>{"test.a", "test.b", "test.c"}));
  ASSERT_EQ(create("test", "b", &object), 0);
  EXPECT_EQ(loaded.size(), 3u);  // defined once
  EXPECT_EQ(create("test", "z", &object), host::status::no_class);
}

TEST_F(Objects, ClassThatIsItsOwnAncestorIsRefused) {
  ClassSpec loop{"TEST", "LOOP", "TEST.LOOP"};
  k.objects().set_class_loader([&](host::ClassLoadRequest* r) { return load(r, loop); });
  host::Object* object = nullptr;
  EXPECT_EQ(create("test", "loop", &object), host::status::no_class);
  EXPECT_EQ(k.objects().find_class("test", "loop"), nullptr);
}

// ---- deletion

TEST_F(Objects, DeleteRunsTheDestructorChainAndFreesTheObject) {
  define_abc();
  host::PoolObject* owner = nullptr;
  ASSERT_EQ(wmrpc(&owner, 0, 0, 0, k.gcb()->task_pool), 0);
  host::Object* object = nullptr;
  ASSERT_EQ(create("test", "c", &object, {kel::pointer_item(host::attr::owner_pool, owner)}), 0);
  ASSERT_EQ(set(object, kel::string_item(title_attr, "owned", -1)), 0);
  host::PoolObject* pool = object->pool;
  trace().clear();
  ASSERT_EQ(destroy(object), 0);
  EXPECT_EQ(trace(), (std::vector<std::string>{"C delete", "B delete", "A delete"}));
  EXPECT_FALSE(k.memory().is_pool(pool));
  EXPECT_EQ(k.memory().live_blocks(owner), 0u);
  EXPECT_FALSE(k.objects().is_object(object));
  EXPECT_EQ(k.objects().destroy(object), host::status::no_such_object);
}

// An object kept for reuse has its owned strings' texts freed from its own pool and their fields
// cleared, as a delete would, while the rest of it and the object itself stay; a later set owns
// a text again and the delete frees that one once.
TEST_F(Objects, OwnedStringsFreedWithoutTheObject) {
  define_abc();
  host::Object* object = nullptr;
  ASSERT_EQ(create("test", "c", &object), 0);
  ASSERT_EQ(set(object, kel::int_item(count_attr, 9)), 0);
  ASSERT_EQ(set(object, kel::string_item(title_attr, "first", -1)), 0);
  host::PoolObject* pool = object->pool;
  const size_t before = k.memory().live_blocks(pool);
  ASSERT_GT(before, 0u);

  ASSERT_EQ(free_owned(object), 0);
  const AFields& f = kel::instance_data<AFields>(object, a);
  EXPECT_EQ(f.title.text, nullptr);
  EXPECT_EQ(f.title.length, 0);
  EXPECT_EQ(f.count, 9);
  EXPECT_EQ(k.memory().live_blocks(pool), before - 1);
  EXPECT_TRUE(k.objects().is_object(object));
  EXPECT_EQ(object->pool, pool);

  // Nothing owned: a second call frees nothing.
  ASSERT_EQ(free_owned(object), 0);
  EXPECT_EQ(k.memory().live_blocks(pool), before - 1);

  ASSERT_EQ(set(object, kel::string_item(title_attr, "second", -1)), 0);
  EXPECT_EQ(std::string(f.title.text, static_cast<size_t>(f.title.length)), "second");
  EXPECT_EQ(k.memory().live_blocks(pool), before);
  ASSERT_EQ(destroy(object), 0);
  EXPECT_FALSE(k.memory().is_pool(pool));
  EXPECT_EQ(k.objects().free_owned_strings(object), host::status::no_such_object);
}

TEST_F(Objects, DeleteClearsTheOwnerWordOfEveryLinkInTheChain) {
  define_abc();
  host::Object* holder = nullptr;
  ASSERT_EQ(create("test", "a", &holder), 0);
  int first_owner = 0, second_owner = 0;
  host::Link second{&second_owner, nullptr};
  host::Link first{&first_owner, &second};
  holder->links = &first;
  ASSERT_EQ(k.objects().destroy(holder), 0);
  EXPECT_EQ(first.owner, nullptr);
  EXPECT_EQ(second.owner, nullptr);
  EXPECT_EQ(first.next, &second);
}

TEST_F(Objects, ObjectsOwnedByAPoolGoWithIt) {
  define_abc();
  host::PoolObject* owner = nullptr;
  ASSERT_EQ(wmrpc(&owner, 0, 0, 0, k.gcb()->task_pool), 0);
  host::Object* object = nullptr;
  ASSERT_EQ(create("test", "a", &object, {kel::pointer_item(host::attr::owner_pool, owner)}), 0);
  ASSERT_EQ(xmpoold(owner), 0);
  EXPECT_FALSE(k.objects().is_object(object));
}

// Gets remember the objects they served; one deleted since, by itself or with the pool that
// owns it, is refused all the same (served straight, since its storage is gone).
TEST_F(Objects, AGetAfterTheObjectHasGoneIsRefused) {
  define_abc();
  const std::function<Status(host::Object*, host::PoolObject*)> removals[] = {
      [&](host::Object* object, host::PoolObject*) { return destroy(object); },
      [&](host::Object*, host::PoolObject* owner) { return xmpoold(owner); },
  };
  for (size_t i = 0; i < std::size(removals); ++i) {
    host::PoolObject* owner = nullptr;
    ASSERT_EQ(wmrpc(&owner, 0, 0, 0, k.gcb()->task_pool), 0);
    host::Object* object = nullptr;
    ASSERT_EQ(create("test", "a", &object, {kel::pointer_item(host::attr::owner_pool, owner)}), 0);
    AttributeItem answer = kel::result_item(count_attr, ty::int32);
    ASSERT_EQ(k.objects().serve_attributes(object, sel::get, 1, &answer), 0) << i;
    ASSERT_EQ(k.objects().serve_attributes(object, sel::get, 1, &answer), 0) << i;
    ASSERT_EQ(removals[i](object, owner), 0) << i;
    EXPECT_EQ(k.objects().serve_attributes(object, sel::get, 1, &answer),
              host::status::no_such_object)
        << i;
  }
}

}  // namespace
