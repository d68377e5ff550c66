// The object system as a module meets it through the service stubs: classes defined with
// xobmkcl and registered with virv2g and xobasse, dispatch through three levels, get and set
// through attribute tables and accessors, creation through the class factory with the new
// chain, deletion with the destructor chain and link clearing, and the failures of each.

#include "tests/kernel/objects/objects_fixture.h"

namespace {

using namespace objects_fixture;

// ---- class definition

TEST_F(Objects, DefinitionFillsRequestAndClassInformation) {
  define_abc();
  ASSERT_NE(c->class_info, nullptr);
  // Parent links lead to class nodes, not to requests. A names no parent and is placed under the
  // root class.
  EXPECT_EQ(c->parent_class, b->class_info->node);
  EXPECT_EQ(b->parent_class, a->class_info->node);
  EXPECT_EQ(a->parent_class, k.objects().root_class());
  EXPECT_EQ(c->registered, 1);
  EXPECT_EQ(c->routine_owner, k.tasks().task_context());
  const host::ClassInfo* info = c->class_info;
  // The names are read with their stored lengths, so the check does not depend on a terminator.
  EXPECT_EQ(std::string(info->name_space, info->namespace_length), "TEST");
  EXPECT_EQ(std::string(info->class_name, info->class_name_length), "C");
  // Node and class information point at each other, so either one leads to the other.
  EXPECT_EQ(info->node->info, info);
  EXPECT_EQ(kel::class_factory(info), k.objects().factory());
  EXPECT_EQ(kel::factory_of_request(b), wobggcb()->factory);
  // Lower-case names find the class defined as "TEST" and "C": the lookup ignores case.
  EXPECT_EQ(k.objects().find_class("test", "c"), info->node);
}

TEST_F(Objects, InstanceDataSharesBaseWithoutFlag8AndHasOwnBlockWithIt) {
  // The same offset means that A's routines find count in a B or C object exactly where they find
  // it in an A object.
  define_abc();
  // B's fields follow A's from A's offset; C (flag 8) starts after the whole B object.
  EXPECT_EQ(b->class_info->instance_offset, a->class_info->instance_offset);
  EXPECT_GE(c->class_info->instance_offset,
            b->class_info->instance_offset + static_cast<int32_t>(sizeof(BFields)));
  // The header every object starts with comes before the fields of the first class. These checks
  // are lower bounds, since alignment may add padding.
  EXPECT_GE(a->class_info->instance_offset, static_cast<int32_t>(sizeof(host::Object)));
  EXPECT_GE(c->class_info->object_size,
            c->class_info->instance_offset + static_cast<int32_t>(sizeof(CFields)));
}

TEST_F(Objects, ClassDataIsZeroedBytesOfTheAskedSize) {
  // Only the two names are given, so the class has no parent, no fields and no routines, and the
  // class data is the one thing it asks for.
  ClassSpec spec{"TEST", "KEYWORDS"};
  spec.class_data_size = 320;
  host::ClassLoadRequest* r = define(spec);
  const host::ClassData* data = r->class_info->class_data;
  // This stops the test before the bytes are read through a null pointer.
  ASSERT_NE(data->bytes, nullptr);
  EXPECT_EQ(data->size, 320);
  const auto* bytes = static_cast<const uint8_t*>(data->bytes);
  EXPECT_TRUE(std::all_of(bytes, bytes + 320, [](uint8_t v) { return v == 0; }));
}

TEST_F(Objects, ClassIsKeyedByTheRequestNotByItsBlockNames) {
  // The catalog-entry stream's block carries the object-server stream's names.
  ClassSpec spec{"ZUN", "STREAM_OBJECTSERVER"};
  // Two requests with different names are loaded from one spec, so the blocks handed to xobmkcl
  // carry the same class name and only the requests tell the classes apart.
  host::ClassLoadRequest* server = k.objects().make_request("zun", "stream_objectserver");
  host::ClassLoadRequest* catalog = k.objects().make_request("zun", "stream_catalog");
  ASSERT_EQ(load(server, spec), 0);
  ASSERT_EQ(load(catalog, spec), 0);
  EXPECT_NE(server->class_info, catalog->class_info);
  EXPECT_EQ(k.objects().find_class("ZUN", "Stream_Catalog"), catalog->class_info->node);
  EXPECT_EQ(k.objects().find_class("zun", "stream_objectserver"), server->class_info->node);
  // The class information keeps the name from the block, so it can differ from the name the class
  // is found under.
  EXPECT_EQ(std::string(catalog->class_info->class_name, catalog->class_info->class_name_length),
            "STREAM_OBJECTSERVER");
}

TEST_F(Objects, SecondRequestForADefinedClassRegistersAgainWithoutRedefining) {
  define_abc();
  // The request is for A under other letter case. It shares A's class information, so load() adds
  // nothing but the registration.
  host::ClassLoadRequest* again = k.objects().make_request("Test", "a");
  ClassSpec spec = class_a();
  // Only render is listed. The new routine need not be called: the entry's owner shows which
  // registration is in force.
  spec.routines = {{render, &c_only}};
  ASSERT_EQ(load(again, spec), 0);
  EXPECT_EQ(again->class_info, a->class_info);
  host::ClassNode* node = a->class_info->node;
  // The new registration replaced the old one in place; its class argument is the new request.
  const host::DispatchEntry* entry = host::find_method(node, render);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->owner, again);
  int entries = 0;
  // The mask is one less than the number of buckets, hence the inclusive bound. Walking whole
  // chains finds an old entry left behind the new one, which find_method alone would hide.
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
  // In the third case a 32-bit field at offset 2 needs bytes 2 to 5 of a 4-byte instance. In the
  // last, a string field holds a pointer and a length, which do not fit in the 4 bytes left after
  // offset 4 of 8.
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
  // The status alone is not enough: a refused definition must leave no class information on the
  // request and no class to be found under its name.
  for (const Case& t : cases) {
    host::ClassLoadRequest* r = k.objects().make_request(t.spec.name_space, t.spec.class_name);
    EXPECT_EQ(load(r, t.spec), t.expected) << t.what;
    EXPECT_EQ(r->class_info, nullptr) << t.what;
    EXPECT_EQ(k.objects().find_class(t.spec.name_space, t.spec.class_name), nullptr) << t.what;
  }
  EXPECT_EQ(xobmkcl(nullptr, nullptr), host::status::bad_request);
}

TEST_F(Objects, RegistrationFailures) {
  // The request exists but was never loaded, so it has no class to register a routine with.
  host::ClassLoadRequest* undefined = k.objects().make_request("test", "never");
  auto code = reinterpret_cast<host::RoutineCode>(&a_render);
  host::RoutineRecord* handle = nullptr;
  // The handle is a good one, which leaves the class as the only reason for the next two refusals.
  ASSERT_EQ(virv2g(&code, &handle, 1, nullptr, nullptr), 0);
  EXPECT_EQ(xobasse(undefined, render, handle, 1, wobggcb()), host::status::no_class);
  EXPECT_EQ(xobasse(nullptr, render, handle, 1, wobggcb()), host::status::no_class);
  a = define(class_a());
  // With the class now defined and the same handle, only the flag 2 can be at fault.
  EXPECT_EQ(xobasse(a, render, handle, 2, wobggcb()), host::status::bad_request);
  // The three refusals differ in one argument each: a count of 0, no code array, and no place for
  // the handle.
  EXPECT_EQ(virv2g(&code, &handle, 0, nullptr, nullptr), host::status::bad_request);
  EXPECT_EQ(virv2g(nullptr, &handle, 1, nullptr, nullptr), host::status::bad_request);
  EXPECT_EQ(vir2g(code, nullptr, nullptr, nullptr), host::status::bad_request);
}

TEST_F(Objects, RoutineHandlesKeepCodeAndOwner) {
  host::RoutineCode codes[2] = {reinterpret_cast<host::RoutineCode>(&a_render),
                                reinterpret_cast<host::RoutineCode>(&b_render)};
  host::RoutineRecord* handles[2] = {};
  // Only the address of this variable matters. It stands for an owner and is compared with what
  // the record kept.
  int owner = 0;
  ASSERT_EQ(virv2g(codes, handles, 2, &owner, nullptr), 0);
  ASSERT_TRUE(handles[0] && handles[1]);
  EXPECT_NE(handles[0], handles[1]);
  EXPECT_EQ(handles[1]->code, codes[1]);
  EXPECT_EQ(handles[0]->owner, &owner);
  host::RoutineRecord* single = nullptr;
  // The single form takes the code itself, where virv2g takes an array and a count.
  ASSERT_EQ(vir2g(codes[0], &single, &owner, nullptr), 0);
  EXPECT_EQ(single->code, codes[0]);
}

// ---- dispatch

TEST_F(Objects, ThreeLevelDispatchWithOverrideCallingItsParent) {
  define_abc();
  host::Object* object = nullptr;
  ASSERT_EQ(create("test", "c", &object), 0);
  // Creation has already recorded the lines of the new routines, which would come before the
  // dispatch lines compared below.
  trace().clear();
  // C inherits B's override, which calls A's routine through B's parent node.
  EXPECT_EQ(wobmth(object, nullptr, render, 0, nullptr), 11);
  // The middle line ends in "A" although the object is a C: the super call handed a_render the
  // class argument of A's registration. The status is 10 from A plus 1 from B.
  EXPECT_EQ(trace(), (std::vector<std::string>{"B before", "A 805 A", "B after"}));
  trace().clear();
  // Naming A's node starts the lookup there and passes over B's override, so the result is 10 with
  // no "B" lines in the trace.
  EXPECT_EQ(wobmth(object, a->class_info->node, render, 0, nullptr), 10);
  EXPECT_EQ(wobmth(object, nullptr, only_c, 0, nullptr), 0);
  EXPECT_EQ(trace(), (std::vector<std::string>{"A 805 A", "C 900"}));
  // A lookup climbs from the named node to its parents and never goes down, so a selector that
  // only C registers is unknown from B, even on a C object.
  EXPECT_EQ(wobmth(object, b->class_info->node, only_c, 0, nullptr), host::status::no_method);
  EXPECT_EQ(wobmth(object, nullptr, 12345, 0, nullptr), host::status::no_method);
}

TEST_F(Objects, OneHandleUnderSeveralSelectorsHearsEachSelector) {
  // The class is defined without routines, so that the two registrations below can share one
  // handle made by hand.
  ClassSpec spec{"TEST", "MULTI"};
  host::ClassLoadRequest* r = define(spec);
  auto code = reinterpret_cast<host::RoutineCode>(&a_render);
  host::RoutineRecord* handle = nullptr;
  ASSERT_EQ(virv2g(&code, &handle, 1, r->routine_owner, nullptr), 0);
  ASSERT_EQ(xobasse(r, 851, handle, 1, wobggcb()), 0);
  ASSERT_EQ(xobasse(r, 852, handle, 1, wobggcb()), 0);
  host::Object* object = nullptr;
  ASSERT_EQ(create("test", "multi", &object), 0);
  // The routine must be told the selector that was called. A number kept with the shared handle
  // could give only one of the two.
  wobmth(object, nullptr, 851, 0, nullptr);
  wobmth(object, nullptr, 852, 0, nullptr);
  EXPECT_EQ(trace(), (std::vector<std::string>{"A 851 MULTI", "A 852 MULTI"}));
}

TEST_F(Objects, DeclaredForwardedAndDefaultSelectorsFallThroughToTheParent) {
  ClassSpec parent{"TEST", "P"};
  // All three selectors get a routine that records the selector it was called with and returns 0,
  // so the trace shows that each call reached the parent.
  parent.routines = {{805, &c_only}, {806, &c_only}, {807, &c_only}};
  define(parent);
  ClassSpec child{"TEST", "CHILD", "TEST.P"};
  // Each selector is left to the parent in another way: 805 by a forwarding table entry, 806 by a
  // null routine, and 807 by the default routine registered below.
  child.methods = {{.selector = 805, .forward_selector = 805}};  // forwarding entry
  child.routines = {{806, nullptr}};                             // declared without a routine
  host::ClassLoadRequest* r = define(child);
  // The default routine comes from the global block rather than from a function of the test, so it
  // is registered directly and not through the spec.
  ASSERT_EQ(xobasse(r, 807, wobggcb()->default_routine, 1, wobggcb()), 0);
  host::Object* object = nullptr;
  ASSERT_EQ(create("test", "child", &object), 0);
  for (int32_t selector : {805, 806, 807})
    EXPECT_EQ(wobmth(object, nullptr, selector, 0, nullptr), 0);
  EXPECT_EQ(trace(), (std::vector<std::string>{"C 805", "C 806", "C 807"}));
  // The same result is reached by two paths. For 805 the lookup finds no entry of the child's and
  // returns an ancestor's. For 807 the child has its own entry, whose default routine passes the
  // call on.
  EXPECT_NE(host::find_method(r->class_info->node, 805)->owner, r);
  EXPECT_EQ(host::find_method(r->class_info->node, 807)->owner, r);
}

TEST_F(Objects, DefaultRoutineAtTheRootAnswersNoMethod) {
  // The class has no parent but the root, so the default routine has nowhere to pass the call on
  // to that knows selector 807.
  ClassSpec spec{"TEST", "LONE"};
  host::ClassLoadRequest* r = define(spec);
  ASSERT_EQ(xobasse(r, 807, wobggcb()->default_routine, 1, wobggcb()), 0);
  host::Object* object = nullptr;
  ASSERT_EQ(create("test", "lone", &object), 0);
  EXPECT_EQ(wobmth(object, nullptr, 807, 0, nullptr), host::status::no_method);
}

TEST_F(Objects, SlotsFollowTheParentUntilTheClassRegistersItsOwn) {
  // Both classes are defined without routines at first, so each slot starts with what it inherits.
  host::ClassLoadRequest* parent = define({"TEST", "LATE"});
  host::ClassLoadRequest* child = define({"TEST", "PLAIN", "TEST.LATE"});
  host::ClassNode* node = child->class_info->node;
  // Neither class has a delete of its own yet, so the child's slot leads straight to the root
  // class.
  EXPECT_EQ(node->delete_slot.routine, k.objects().root_class()->delete_slot.routine);
  // The parent registering its delete after the child was defined reaches the child too.
  ClassSpec late{"TEST", "LATE"};
  late.routines = {{sel::delete_object, &chain_delete<'L'>}};
  ASSERT_EQ(load(parent, late), 0);
  EXPECT_EQ(node->delete_slot.routine, parent->class_info->node->delete_slot.routine);
  // The slot carries the request of the class that registered the routine. chain_delete needs it:
  // with the child's request, parent_class would be LATE and its own routine would run again.
  EXPECT_EQ(node->delete_slot.user_word, parent);
  // A class's own slot is not overwritten by its parent's.
  ClassSpec own{"TEST", "PLAIN", "TEST.LATE"};
  own.routines = {{sel::delete_object, &chain_delete<'P'>}};
  // The order matters. The child takes its own delete first, then the parent registers once more,
  // and that second pass must leave the child's slot alone.
  ASSERT_EQ(load(child, own), 0);
  ASSERT_EQ(load(parent, late), 0);
  host::Object* object = nullptr;
  ASSERT_EQ(create("test", "plain", &object), 0);
  trace().clear();
  EXPECT_EQ(destroy(object), 0);
  // "P" is the letter given to PLAIN, the child, and "L" the one for LATE. The child's routine
  // runs first and calls the parent's slot.
  EXPECT_EQ(trace(), (std::vector<std::string>{"P delete", "L delete"}));
  EXPECT_FALSE(k.objects().is_object(object));
}

TEST_F(Objects, BucketsGrowSoChainsStayShort) {
  host::ClassLoadRequest* r = define({"TEST", "MANY"});
  auto code = reinterpret_cast<host::RoutineCode>(&c_only);
  // Selectors run from 200 to 7361 in steps of 7. Each gets its own handle, because the record's
  // selector is compared at the end.
  for (int32_t i = 0; i < 1024; ++i) {
    host::RoutineRecord* handle = nullptr;
    ASSERT_EQ(vir2g(code, &handle, nullptr, nullptr), 0);
    ASSERT_EQ(xobasse(r, 200 + i * 7, handle, 1, wobggcb()), 0);
  }
  const host::ClassNode* node = r->class_info->node;
  // With at least 1024 buckets for the 1024 entries added here, the average chain length is about
  // one. The check on the longest chain below shows that the entries are spread out as well.
  EXPECT_GE(node->mask + 1, 1024u);
  size_t longest = 0;
  for (uint32_t b = 0; b <= node->mask; ++b) {
    size_t length = 0;
    for (const host::DispatchEntry* e = node->buckets[b]; e; e = e->next) ++length;
    longest = std::max(longest, length);
  }
  EXPECT_LE(longest, 2u);
  // Eleven entries, from i = 0 to i = 970, are looked up to show that those registered while the
  // table was still small are found after it grew. For i = 97 the selector is 879.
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
  // Offset 4 is the second of the three 32-bit words, which is why the test reads words[1] later.
  static constexpr host::AttributeTableEntry host_attributes[] = {
      {.code = 158, .offset = 4, .flags = 0x200, .type = ty::int32}};
  static constexpr kernel::ObjectSystem::HostMethod host_methods[] = {{render, &a_render}};
  host::ClassLoadRequest* request = nullptr;
  // A host class is defined in one call, with its methods and attributes, and without a load
  // request made beforehand: the call hands one back.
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
  // B shares its base with A under the same flags, so this tells a host parent from a module
  // parent. The module's offsets start at 0 without knowing the size of the host's fields.
  EXPECT_GE(derived->class_info->instance_offset,
            request->class_info->instance_offset + static_cast<int32_t>(sizeof(HostFields)));
  host::Object* object = nullptr;
  ASSERT_EQ(create("test", "derived", &object), 0);
  // Both sets go to the same object through the derived class's slot, though attribute 158 is
  // known only to the host class.
  ASSERT_EQ(set(object, kel::int_item(158, 5)), 0);
  ASSERT_EQ(set(object, kel::int_item(count_attr, 6)), 0);
  // Each value is read through the request of the class that declares it. If the two blocks
  // overlapped, the second set could have changed the first value.
  EXPECT_EQ(kel::instance_data<HostFields>(object, request).words[1], 5);
  EXPECT_EQ(kel::instance_data<AFields>(object, derived).count, 6);
  EXPECT_EQ(wobmth(object, nullptr, render, 0, nullptr), 10);
  EXPECT_EQ(trace(), (std::vector<std::string>{"A 805 Sample"}));
}

// ---- creation

TEST_F(Objects, FactoryRunsTheNewChainParentFirst) {
  define_abc();
  // A pool made for this test starts empty, so its block count speaks only of this creation.
  host::PoolObject* owner = nullptr;
  ASSERT_EQ(wmrpc(&owner, 0, 0, 0, k.gcb()->task_pool), 0);
  // The list is built by hand because create() does not give back the extra items, and the test
  // has to read creation_answer at index 4.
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
  // Three new routines ran, yet the object belongs to C, the class asked for, and not to the root
  // whose new came last in the chain.
  EXPECT_EQ(object->class_node, c->class_info->node);
  EXPECT_EQ(object->links, nullptr);
  ASSERT_NE(object->pool, nullptr);
  // The object has a pool of its own, separate from the one that owns the object, and that pool is
  // its own owner context.
  EXPECT_EQ(object->pool->owner_context, object->pool);
  EXPECT_EQ(k.memory().live_blocks(owner), 1u);  // the object itself
  // The list has no creation_extra item, so b_new stored its default.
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
  // The pool lies below the session pool, so it is neither of the two standard pools the other
  // cases expect.
  ASSERT_EQ(wmrpc(&sub, 0, 0, 0, k.gcb()->session_pool), 0);
  // The owner item is second, behind an unrelated one, so finding it takes a search through the
  // continued list and not just a look at its first item.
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
    // The count is taken afresh for each case, because objects from earlier cases stay alive and
    // several cases use the same pool.
    const size_t before = k.memory().live_blocks(t.expected);
    host::Object* object = nullptr;
    ASSERT_EQ(create("test", "a", &object, t.items), 0) << t.what;
    EXPECT_EQ(k.memory().live_blocks(t.expected), before + 1) << t.what;
  }
  // The address of a local variable is no pool, so the creation must be refused instead of falling
  // back to the task pool.
  int stranger = 0;
  host::Object* object = nullptr;
  EXPECT_EQ(create("test", "a", &object, {kel::pointer_item(host::attr::owner_context, &stranger)}),
            host::status::no_such_pool);
  EXPECT_EQ(object, nullptr);
}

// Every item 144 of the list takes the new object, however many there are.
TEST_F(Objects, EveryResultItemTakesTheObject) {
  define_abc();
  // The fixed item in the list is one of the answers, so 7 answers mean 6 extra items, 9 in the
  // list, and the checks below cover indexes 2 to 8.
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
  // The first item is left out of the search, as it is reserved for the object. The creation_extra
  // item must be present, since it is used without a check.
  const AttributeItem* inner_owner = kel::find_item(list + 1, count - 1, creation_extra);
  kel::ItemList inner{kel::string_item(host::attr::class_namespace, "TEST"),
                      kel::string_item(host::attr::class_name, "a"),
                      kel::result_item(host::attr::created_object, ty::object),
                      kel::pointer_item(host::attr::owner_pool, kel::item_object(*inner_owner))};
  // The inner creation runs from start to end while the outer one is still under way, before the
  // outer object exists. An owner remembered in one shared place would be replaced at this point.
  Status status = wobmth(wobggcb()->factory, nullptr, sel::create, inner.count(), inner.data());
  if (host::failed(status)) return status;
  status = chain_new(info, cls, count, list);
  if (host::failed(status)) return status;
  // The inner object is kept in a local list until the chain has made the outer object, whose
  // field can hold it only from then on.
  kel::instance_data<NestingFields>(list[0].value.address, cls).inner =
      static_cast<host::Object*>(kel::item_object(inner[2]));
  return status;
}

TEST_F(Objects, ACreationInsideANewHasItsOwnOwner) {
  // The class "a" must exist before the new routine asks for it by name.
  define_abc();
  host::ClassLoadRequest* nest =
      define({"TEST", "NEST", "", sizeof(NestingFields), 1, {}, {},
              {{sel::new_object, &nesting_new, host::registration::class_method}}});
  // Two pools, one for each object, so that an owner taken from the wrong list shows up in the
  // counts.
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
  // If the outer object followed the inner one's owner, the counts would be 0 and 2 instead of 1
  // and 1.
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
  // The attribute list is the same as for an ordinary creation and only the selector differs. The
  // names are found in spite of their letter case.
  ASSERT_EQ(create("Markup", "Report_node", &object, {}, sel::create_from_template), 0);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->class_node, k.objects().find_class("markup", "report_node"));
}

TEST_F(Objects, CreationFailures) {
  define_abc();
  // The class derives from A, so a_new has completed by the time failing_new gives up.
  ClassSpec broken{"TEST", "BROKEN", "TEST.A"};
  broken.routines = {{sel::new_object, &failing_new, host::registration::class_method}};
  define(broken);
  host::Object* object = nullptr;
  EXPECT_EQ(create("test", "nosuch", &object), host::status::no_class);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(create("test", "broken", &object), host::status::quiet_failure);
  // An object had been made, but the caller must not receive it when the creation fails.
  EXPECT_EQ(object, nullptr);
  // An allocation is made to fail during the creation, and the caller gets the failure as
  // no_memory with a null object.
  k.memory().fail_nth(1);
  EXPECT_EQ(create("test", "c", &object), host::status::no_memory);
  EXPECT_EQ(object, nullptr);
  // A new that fails after making its object: no caller sees the half-made object, so the
  // object system deletes it through its class, and nothing of it stays in another chain.
  ClassSpec linking{"TEST", "LINKING", "TEST.A", sizeof(LinkingFields)};
  linking.routines = {{sel::new_object, &linking_failing_new, host::registration::class_method},
                      {sel::delete_object, &linking_delete}};
  define(linking);
  // The holder is an ordinary object that survives the failed creation, so its chain can be
  // examined afterwards.
  host::Object* holder = nullptr;
  ASSERT_EQ(create("test", "a", &holder), 0);
  trace().clear();
  // The item of code 0 tells linking_failing_new whose chain to enter.
  EXPECT_EQ(create("test", "linking", &object, {kel::object_item(0, holder)}),
            host::status::no_memory);
  EXPECT_EQ(object, nullptr);
  // The new routine records nothing itself. Both delete lines appear although the test never asked
  // for a delete, and they run through the whole chain of the failed class.
  EXPECT_EQ(trace(), (std::vector<std::string>{"A new", "linking delete", "A delete"}));
  // A link left in the chain would point into freed storage, and deleting the holder on the next
  // line would write to it.
  EXPECT_EQ(holder->links, nullptr);
  EXPECT_EQ(k.objects().destroy(holder), 0);
  // Without namespace or class name there is nothing to make.
  AttributeItem only_result = kel::result_item(host::attr::created_object, ty::object);
  // The list holds a place for the result but names no class, so the factory reports that there is
  // none.
  EXPECT_EQ(wobmth(wobggcb()->factory, nullptr, sel::create, 1, &only_result),
            host::status::no_class);
}

TEST_F(Objects, FactoryLoadsUndefinedClassesParentBeforeChild) {
  // The keys are lower case and have the form "namespace.class", the form the loader below builds
  // from a request.
  std::map<std::string, ClassSpec> module = {
      {"test.a", class_a()}, {"test.b", class_b()}, {"test.c", class_c()}};
  std::vector<std::string> loaded;
  // The loader stands for the modules: it is called when a class is asked for that is not defined
  // yet, and its status decides whether the creation goes on.
  k.objects().set_class_loader([&](host::ClassLoadRequest* r) {
    std::string key = std::string(r->name_space, r->namespace_length) + "." +
                      std::string(r->class_name, r->class_name_length);
    // tolower is defined only for values of unsigned char and EOF, hence the cast before the call.
    for (char& ch : key) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    auto it = module.find(key);
    if (it == module.end()) return host::status::no_class;
    Status status = load(r, it->second);
    // The key is added after load() returns. Defining C asks for B, and B for A, while the outer
    // loads are still running, so the parents are finished and listed first.
    loaded.push_back(key);
    return status;
  });
  host::Object* object = nullptr;
  ASSERT_EQ(create("Test", "C", &object), 0);
  EXPECT_EQ(loaded, (std::vector<std::string>{"test.a", "test.b", "test.c"}));
  // B was loaded on the way to C, so this creation must not call the loader again.
  ASSERT_EQ(create("test", "b", &object), 0);
  EXPECT_EQ(loaded.size(), 3u);  // defined once
  // The loader has no spec for this name, and its status comes back to the caller unchanged.
  EXPECT_EQ(create("test", "z", &object), host::status::no_class);
}

TEST_F(Objects, ClassThatIsItsOwnAncestorIsRefused) {
  // Loading the class asks for its parent, which is the same class and not defined yet. The
  // request must end in an error instead of calling the loader without end.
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
  // The title's text is a block in the object's own pool, so the delete has something to release
  // besides the object.
  ASSERT_EQ(set(object, kel::string_item(title_attr, "owned", -1)), 0);
  // The pool pointer is saved now, because the object can no longer be read after it is deleted.
  host::PoolObject* pool = object->pool;
  trace().clear();
  ASSERT_EQ(destroy(object), 0);
  EXPECT_EQ(trace(), (std::vector<std::string>{"C delete", "B delete", "A delete"}));
  EXPECT_FALSE(k.memory().is_pool(pool));
  // The object was the one block in this pool, so a count of 0 shows that its storage was
  // returned.
  EXPECT_EQ(k.memory().live_blocks(owner), 0u);
  EXPECT_FALSE(k.objects().is_object(object));
  // The second call gets a pointer to an object that is gone and must refuse it by its address
  // alone.
  EXPECT_EQ(k.objects().destroy(object), host::status::no_such_object);
}

// An object kept for reuse has its owned strings' texts freed from its own pool and their fields
// cleared, as a delete would, while the rest of it and the object itself stay; a later set owns
// a text again and the delete frees that one once.
TEST_F(Objects, OwnedStringsFreedWithoutTheObject) {
  define_abc();
  host::Object* object = nullptr;
  ASSERT_EQ(create("test", "c", &object), 0);
  // The value differs from the 7 that a_new stores, so the check below shows that the field was
  // kept and not set up afresh.
  ASSERT_EQ(set(object, kel::int_item(count_attr, 9)), 0);
  ASSERT_EQ(set(object, kel::string_item(title_attr, "first", -1)), 0);
  host::PoolObject* pool = object->pool;
  // The count includes the text of "first", so freeing it lowers the number by exactly one.
  const size_t before = k.memory().live_blocks(pool);
  ASSERT_GT(before, 0u);

  ASSERT_EQ(free_owned(object), 0);
  // The reference leads straight into the object's data. It stays valid across the later set,
  // because the object itself is not moved or freed before the delete.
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
  // The new text takes the place of the old one in the count, so the first text was neither kept
  // nor freed twice.
  EXPECT_EQ(k.memory().live_blocks(pool), before);
  ASSERT_EQ(destroy(object), 0);
  EXPECT_FALSE(k.memory().is_pool(pool));
  // The object system is called directly, since dispatching by selector would first need the class
  // of an object that no longer exists.
  EXPECT_EQ(k.objects().free_owned_strings(object), host::status::no_such_object);
}

TEST_F(Objects, DeleteClearsTheOwnerWordOfEveryLinkInTheChain) {
  define_abc();
  host::Object* holder = nullptr;
  ASSERT_EQ(create("test", "a", &holder), 0);
  int first_owner = 0, second_owner = 0;
  // The links belong to the test and not to the object, so they can still be read after the holder
  // is deleted.
  host::Link second{&second_owner, nullptr};
  host::Link first{&first_owner, &second};
  holder->links = &first;
  ASSERT_EQ(k.objects().destroy(holder), 0);
  EXPECT_EQ(first.owner, nullptr);
  EXPECT_EQ(second.owner, nullptr);
  // Only the owner words are cleared. The links stay joined, so whoever holds the first can still
  // walk to the second.
  EXPECT_EQ(first.next, &second);
}

TEST_F(Objects, ObjectsOwnedByAPoolGoWithIt) {
  define_abc();
  host::PoolObject* owner = nullptr;
  ASSERT_EQ(wmrpc(&owner, 0, 0, 0, k.gcb()->task_pool), 0);
  host::Object* object = nullptr;
  ASSERT_EQ(create("test", "a", &object, {kel::pointer_item(host::attr::owner_pool, owner)}), 0);
  // Only the pool is deleted, with no delete sent to the object, and the object system must still
  // stop treating the pointer as an object.
  ASSERT_EQ(xmpoold(owner), 0);
  EXPECT_FALSE(k.objects().is_object(object));
}

// Gets remember the objects they served; one deleted since, by itself or with the pool that
// owns it, is refused all the same (served straight, since its storage is gone).
TEST_F(Objects, AGetAfterTheObjectHasGoneIsRefused) {
  define_abc();
  // Both ways take the same arguments and use the one they need, so a single loop can run the same
  // checks on each.
  const std::function<Status(host::Object*, host::PoolObject*)> removals[] = {
      [&](host::Object* object, host::PoolObject*) { return destroy(object); },
      [&](host::Object*, host::PoolObject* owner) { return xmpoold(owner); },
  };
  for (size_t i = 0; i < std::size(removals); ++i) {
    // Each round needs a fresh pool and object, because the removal destroys them.
    host::PoolObject* owner = nullptr;
    ASSERT_EQ(wmrpc(&owner, 0, 0, 0, k.gcb()->task_pool), 0);
    host::Object* object = nullptr;
    ASSERT_EQ(create("test", "a", &object, {kel::pointer_item(host::attr::owner_pool, owner)}), 0);
    AttributeItem answer = kel::result_item(count_attr, ty::int32);
    // The get is made twice, so that the second can be served from what the first one remembered.
    // The refusal later must hold even with that memory in place.
    ASSERT_EQ(k.objects().serve_attributes(object, sel::get, 1, &answer), 0) << i;
    ASSERT_EQ(k.objects().serve_attributes(object, sel::get, 1, &answer), 0) << i;
    ASSERT_EQ(removals[i](object, owner), 0) << i;
    // The call goes to the object system directly. The fixture's get() would read the class node
    // out of an object whose storage is gone.
    EXPECT_EQ(k.objects().serve_attributes(object, sel::get, 1, &answer),
              host::status::no_such_object)
        << i;
  }
}

}  // namespace
