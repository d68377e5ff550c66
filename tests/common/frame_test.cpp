// The module frame's class-load router and the generic loading steps: routing by namespace
// and class name without regard to case, the refusal of an unknown class, the definition
// block a loader hands xobmkcl, the registration of every routine in table order, and a
// second request for a defined class.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "common/attrs.h"
#include "common/classarg.h"
#include "common/classload.h"
#include "common/frame.h"
#include "common/wobmth.h"
#include "host/services.h"
#include "kernel/core/kernel.h"
#include "kernel/core/log.h"
#include "kernel/objects/objects.h"
#include "kernel/core/services.h"
#include "kernel/core/tasks.h"

namespace {

using host::AttributeItem;
using host::Status;
namespace reg = host::registration;

// ---- what the loaders hand the object system, recorded on the way

struct Definition {
  // The block is copied by value, but its pointers still lead to the loader's storage. The tests
  // follow them only to constant tables; the method table, module names and parent are copied into
  // the members below.
  host::ClassDefinitionBlock block;
  std::vector<host::MethodTableEntry> methods;
  std::vector<std::string> module_names;
  std::string parent;
};

// The handle is kept as a pointer, so it can be read only while the kernel that holds the routine
// record lives. It is null for a selector that is declared without a routine.
struct Registration {
  int32_t selector;
  int32_t flag;
  host::RoutineRecord* handle;
};

// These stand outside the fixture because the recorders are installed as plain functions and have
// no object to write to. The fixture empties them before each test.
std::vector<Definition> definitions;
std::vector<Registration> registrations;

// Records the block first and then passes the call on to the real object system, so the classes
// exist for later steps. A definition that fails is therefore recorded too, which the failure test
// counts on.
Status recording_xobmkcl(host::ClassLoadRequest* request, host::ClassDefinitionBlock* block) {
  Definition d{*block, {}, {}, block->parent_names ? block->parent_names[0] : ""};
  if (block->method_table) {
    // Class and instance methods lie in one run, so the two counts together give its length: 1 + 5
    // = 6 entries for the child class.
    d.methods.assign(block->method_table,
                     block->method_table + block->class_method_count + block->instance_method_count);
  }
  for (int32_t i = 0; i < block->module_name_count; ++i) {
    // A module name is taken as eight bytes, its padding blank included, without looking for a
    // terminator.
    d.module_names.emplace_back(block->module_names[i], 8);
  }
  definitions.push_back(std::move(d));
  return kernel::current().objects().define(request, block);
}

// Notes each registration in the order it arrives and then carries it out, so that the order can
// be checked and the routines can still be called.
Status recording_xobasse(host::ClassLoadRequest* request, int32_t selector,
                         host::RoutineRecord* handle, int32_t flag, host::ObjectSystemBlock*) {
  registrations.push_back({selector, flag, handle});
  return kernel::current().objects().assign(request, selector, handle, flag);
}

// ---- a parent and a child class of a test module

constexpr int32_t own = 805, declared = 806, defaulted = 807, forwarded = 808;
constexpr int16_t computed_attr = 2001, title_attr = 2002;

struct ChildFields {
  int32_t count;
  host::StringField title;
};

// Writes the value only when the caller passed an item; an empty list still gets an ok status.
Status answer(AttributeItem* list, int32_t count, int32_t value) {
  if (count > 0) list[0].value.integer = value;
  return host::status::ok;
}

// The parent answers every selector with 1000 + selector, so that a fall-through shows.
Status parent_any(void*, void*, int32_t selector, int32_t count, AttributeItem* list) {
  return answer(list, count, 1000 + selector);
}
// Answers 1, which cannot be confused with a parent answer such as 1806.
Status child_own(void*, void*, int32_t, int32_t count, AttributeItem* list) {
  return answer(list, count, 1);
}
// Creates the object through the parent's new slot. The class argument arrives as the load
// request, which is where the parent class is found. The first item is overwritten without a look
// at the count, so a caller must pass at least one.
Status child_new(void* info, void* cls, int32_t, int32_t count, AttributeItem* list) {
  list[0] = kel::result_item(0, host::type::object);
  auto* request = static_cast<host::ClassLoadRequest*>(cls);
  return host::call_slot(request->parent_class->new_slot, info, host::selector::new_object, count,
                         list);
}
// Passes the deletion to the parent's delete slot with the list unchanged, mirroring child_new.
Status child_delete(void* object, void* cls, int32_t, int32_t count, AttributeItem* list) {
  auto* request = static_cast<host::ClassLoadRequest*>(cls);
  return host::call_slot(request->parent_class->delete_slot, object, host::selector::delete_object,
                         count, list);
}
// One accessor serves more than one operation and tells them apart by op. Only a get fills in the
// item; any other operation succeeds without an effect.
Status child_compute(void*, void*, int32_t op, int32_t, AttributeItem* item) {
  if (op == host::selector::get) item->value.integer = 77;
  return host::status::ok;
}

constexpr const char* test_module[] = {"KELTEST "};

// The child's own selector is left out here, so an answer to it can come from the child alone.
constexpr kel::MethodRegistration parent_methods[] = {
    {declared, &parent_any}, {defaulted, &parent_any}, {forwarded, &parent_any}};

constexpr kel::ClassDefinition parent_class{.name_space = "TEST",
                                            .class_name = "PARENT",
                                            .parent = "BASE.OBJECT",
                                            .module_names = test_module,
                                            .methods = parent_methods};

// Listed out of table order on purpose: the class method goes first in the table, the
// accessor after it.
constexpr kel::MethodRegistration child_methods[] = {
    {host::selector::delete_object, &child_delete},
    {computed_attr, &child_compute, reg::accessor},
    {own, &child_own},
    {host::selector::new_object, &child_new, reg::class_method},
    {declared, nullptr, reg::instance_method, kel::Registration::declared},
    {defaulted, nullptr, reg::instance_method, kel::Registration::host_default},
    {forwarded, nullptr, reg::instance_method, kel::Registration::forwarding},
};
// The computed attribute has no place in the instance, hence offset -1, and its value comes from
// child_compute. The title is stored in ChildFields, and its offset must agree with the one in
// child_owned.
constexpr host::AttributeTableEntry child_attributes[] = {
    {.code = computed_attr, .offset = -1, .flags = 0x200, .type = host::type::int32},
    {.code = title_attr,
     .offset = offsetof(ChildFields, title),
     .flags = 0xA00,
     .type = host::type::string,
     .count = 40},
};
constexpr host::OwnedStringEntry child_owned[] = {{0x800, offsetof(ChildFields, title)}};

// The parent is named as text and looked up when the class is defined, so TEST.PARENT has to be
// loaded first.
constexpr kel::ClassDefinition child_class{.name_space = "MARKUP",
                                           .class_name = "DOCUMENT",
                                           .parent = "TEST.PARENT",
                                           .module_names = test_module,
                                           .class_flags = 0x803,
                                           .instance_size = sizeof(ChildFields),
                                           .class_data_size = 320,
                                           .methods = child_methods,
                                           .attributes = child_attributes,
                                           .owned_strings = child_owned};

// A route holds a plain function that takes the request alone; these two wrappers tie each
// definition to such a function.
Status load_parent(host::ClassLoadRequest* request) { return kel::load_class(request, parent_class); }
Status load_child(host::ClassLoadRequest* request) { return kel::load_class(request, child_class); }

// The router of the test module: namespace "test" first, then "markup", then a class found
// in any namespace.
constexpr std::array<kel::ClassRoute, 3> routes{{
    {"test", "parent", &load_parent},
    {"markup", "document", &load_child},
    {"", "anywhere", &load_parent},
}};

// Each test runs on a fresh kernel with the two object system services replaced by the recorders,
// so what a loader passes can be inspected while the classes really come into being.
class Frame : public ::testing::Test {
 protected:
  Frame() {
    k.log().set_stream(nullptr);
    // The global anchors must point at this test's kernel before anything is loaded; otherwise
    // they would still refer to the kernel of an earlier test.
    v_global_gcb_anchor = k.gcb();
    v_global_pidb_anchor = &k;
    KERNEL_INSTALL(k.services(), xobmkcl, &recording_xobmkcl);
    KERNEL_INSTALL(k.services(), xobasse, &recording_xobasse);
    // Records left by an earlier test would upset the counts and hold handles into a kernel that
    // is gone.
    definitions.clear();
    registrations.clear();
  }

  // The router takes the address of a request pointer, so a local one is supplied. The flag
  // defaults to 1 because zero makes the router return at once.
  Status route(host::ClassLoadRequest* request, int32_t flag = 1) {
    host::ClassLoadRequest* holder = request;
    return kel::route_class(flag, &holder, routes, "KELTEST ");
  }

  host::ClassLoadRequest* request(std::string_view name_space, std::string_view class_name) {
    return k.objects().make_request(name_space, class_name);
  }

  // Both classes defined, the parent first as the factory would have it.
  host::ClassLoadRequest* define_both() {
    EXPECT_EQ(route(request("test", "parent")), 0);
    host::ClassLoadRequest* child = request("MARKUP", "Document");
    EXPECT_EQ(route(child), 0);
    // Drops the records of this preparation, so that a test sees only what its own steps cause.
    definitions.clear();
    registrations.clear();
    return child;
  }

  kernel::Kernel k;
};

// ---- routing

TEST_F(Frame, FlagZeroAnswersAtOnceWithoutReadingTheRequest) {
  // The null pointer is the check itself: reading the request before testing the flag would crash
  // here.
  host::ClassLoadRequest** no_request = nullptr;
  EXPECT_EQ(kel::route_class(0, no_request, routes, "KELTEST "), 0);
  EXPECT_TRUE(definitions.empty());
}

TEST_F(Frame, RoutesByNamespaceAndClassNameWhateverTheirCase) {
  host::ClassLoadRequest* parent = request("TEST", "Parent");
  ASSERT_EQ(route(parent), 0);
  host::ClassLoadRequest* child = request("MARKUP", "Document");
  ASSERT_EQ(route(child), 0);
  ASSERT_EQ(definitions.size(), 2u);
  EXPECT_EQ(child->class_info, k.objects().find_class("markup", "document")->info);
  EXPECT_EQ(child->parent_class, k.objects().find_class("test", "parent"));
  // The stored name is in capitals although the request said "Document". It is built from pointer
  // and length, as the class information carries both.
  EXPECT_EQ(std::string(child->class_info->class_name, child->class_info->class_name_length),
            "DOCUMENT");
}

TEST_F(Frame, AnUnknownClassEndsInWrmksubAndNoClass) {
  struct Case {
    const char* name_space;
    const char* class_name;
  };
  const Case cases[] = {
      {"MARKUP", "Documents"},  // differs only in length
      {"MARKUP", "Documen"},
      {"markupx", "document"},  // the class is known, the namespace is not its own
      {"test", "document"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name_space) + "." + c.class_name);
    // Emptied for each case, so that the substitutions of the case before cannot satisfy the
    // check.
    k.log().set_substitutions({});
    host::ClassLoadRequest* r = request(c.name_space, c.class_name);
    EXPECT_EQ(route(r), host::status::no_class);
    // The message receives the class name as requested, in its own case, followed by the padded
    // module name. The namespace is not among the substitutions.
    EXPECT_EQ(k.log().substitutions(), (std::vector<std::string>{c.class_name, "KELTEST "}));
    EXPECT_EQ(r->class_info, nullptr);
  }
  EXPECT_TRUE(definitions.empty());
}

// The route leads to load_parent, whose definition says TEST.PARENT, yet the class is afterwards
// found under the names in the request, printer.anywhere.
TEST_F(Frame, ARouteWithoutNamespaceMatchesAnyNamespace) {
  ASSERT_EQ(route(request("printer", "ANYWHERE")), 0);
  ASSERT_EQ(definitions.size(), 1u);
  EXPECT_NE(k.objects().find_class("printer", "anywhere"), nullptr);
}

// ---- the definition block

TEST_F(Frame, TheDefinitionBlockCarriesTheTablesAndTheirCounts) {
  route(request("test", "parent"));
  // The child needs its parent defined first; clearing the record afterwards makes the child's
  // block the first entry.
  definitions.clear();
  ASSERT_EQ(route(request("MARKUP", "Document")), 0);
  ASSERT_EQ(definitions.size(), 1u);
  const Definition& d = definitions[0];
  const host::ClassDefinitionBlock& b = d.block;
  EXPECT_EQ(std::string(b.name_space, b.namespace_length), "MARKUP");
  EXPECT_EQ(std::string(b.class_name, b.class_name_length), "DOCUMENT");
  EXPECT_EQ(d.parent, "TEST.PARENT");
  EXPECT_EQ(b.parent_count, 1);
  EXPECT_EQ(d.module_names, (std::vector<std::string>{"KELTEST "}));
  // Of the seven routines listed, the accessor does not count as a method. That leaves new_object
  // as the one class method and five instance methods; without the forwarding one, four.
  EXPECT_EQ(b.class_method_count, 1);
  EXPECT_EQ(b.instance_method_count, 5);
  EXPECT_EQ(b.class_methods_less_forwarding, 1);
  EXPECT_EQ(b.instance_methods_less_forwarding, 4);
  EXPECT_EQ(b.attribute_count, 2);
  EXPECT_EQ(b.attribute_count_again, 2);
  // Compared by address: the block points at the definition's own table, which must therefore
  // outlive the block.
  EXPECT_EQ(b.attribute_table, child_attributes);
  EXPECT_EQ(b.owned_string_count, 1);
  EXPECT_EQ(b.owned_strings, child_owned);
  EXPECT_EQ(b.class_data_size, 320);
  EXPECT_EQ(b.instance_size, static_cast<int32_t>(sizeof(ChildFields)));
  EXPECT_EQ(b.class_flags, 0x803);
  EXPECT_EQ(b.version, 701);
  EXPECT_EQ(b.entry_size, 64);

  // Class methods first, then instance methods in the order listed; no accessor.
  std::vector<int32_t> selectors, forwards;
  for (const host::MethodTableEntry& e : d.methods) {
    selectors.push_back(e.selector);
    forwards.push_back(e.forward_selector);
    EXPECT_EQ(e.word_1, -1);
    EXPECT_EQ(e.word_2, 0);
    EXPECT_EQ(e.word_3, -1);
  }
  // Selectors 3 and 4 are new_object and delete_object. The first was listed fourth and has moved
  // to the front; the others keep their relative order.
  EXPECT_EQ(selectors, (std::vector<int32_t>{3, 4, own, declared, defaulted, forwarded}));
  // Only the forwarding entry names a selector to forward to, and it is its own, 808.
  EXPECT_EQ(forwards, (std::vector<int32_t>{0, 0, 0, 0, 0, forwarded}));
}

// Calls the block builder directly, without a request, so no class is defined. Absent tables must
// come out as null pointers with zero counts, not as pointers to empty tables.
TEST_F(Frame, AClassWithoutTablesHasNoneInItsBlock) {
  kel::DefinitionBlock d;
  constexpr kel::ClassDefinition bare{.name_space = "XML", .class_name = "BY_VIEW",
                                      .parent = "MARKUP.BY_VIEW"};
  kel::build_definition_block(nullptr, bare, d);
  EXPECT_EQ(d.block.method_table, nullptr);
  EXPECT_EQ(d.block.attribute_table, nullptr);
  EXPECT_EQ(d.block.module_names, nullptr);
  EXPECT_EQ(d.block.module_name_count, 0);
  EXPECT_EQ(d.block.owned_strings, nullptr);
  EXPECT_EQ(d.block.class_method_count + d.block.instance_method_count, 0);
  // The definition gives no flags, so this is the default value.
  EXPECT_EQ(d.block.class_flags, 1);
  EXPECT_STREQ(d.block.parent_names[0], "MARKUP.BY_VIEW");
}

// ---- registration

TEST_F(Frame, RoutinesAreRegisteredInTableOrderThenTheAccessors) {
  route(request("test", "parent"));
  // The parent's routines were recorded as well and would otherwise head the list.
  registrations.clear();
  host::ClassLoadRequest* child = request("MARKUP", "Document");
  ASSERT_EQ(route(child), 0);
  std::vector<std::pair<int32_t, int32_t>> order;
  for (const Registration& r : registrations) order.emplace_back(r.selector, r.flag);
  // The forwarded selector is missing because its method table entry does the work, with no
  // routine to register. The accessor comes last although it was listed second, which gives six
  // registrations from seven entries.
  EXPECT_EQ(order, (std::vector<std::pair<int32_t, int32_t>>{{3, reg::class_method},
                                                             {4, reg::instance_method},
                                                             {own, reg::instance_method},
                                                             {declared, reg::instance_method},
                                                             {defaulted, reg::instance_method},
                                                             {computed_attr, reg::accessor}}));
  ASSERT_EQ(registrations.size(), 6u);
  EXPECT_EQ(registrations[0].handle->code, reinterpret_cast<host::RoutineCode>(&child_new));
  EXPECT_EQ(registrations[2].handle->code, reinterpret_cast<host::RoutineCode>(&child_own));
  // A declared selector is registered with no routine at all, while a defaulted one gets the
  // host's default routine. Both end up at the parent when called, as the next test shows.
  EXPECT_EQ(registrations[3].handle, nullptr);
  EXPECT_EQ(registrations[4].handle, wobggcb()->default_routine);
  // Handles belong to the request's routine owner, which the loader set to the task context.
  EXPECT_EQ(child->registered, 1);
  EXPECT_EQ(child->routine_owner, k.tasks().task_context());
  EXPECT_EQ(registrations[0].handle->owner, k.tasks().task_context());
}

TEST_F(Frame, DeclaredDefaultedAndForwardedSelectorsReachTheParent) {
  host::ClassLoadRequest* child = define_both();
  host::Object* object = nullptr;
  ASSERT_EQ(k.objects().create("markup", "document", 0, nullptr, &object), 0);
  struct Case {
    int32_t selector;
    int64_t answer;
  };
  // The parent's answer shows which selector reached it: 806 must come back as 1806, while the
  // child's own routine gives 1.
  for (const Case& c : {Case{own, 1}, Case{declared, 1000 + declared},
                        Case{defaulted, 1000 + defaulted}, Case{forwarded, 1000 + forwarded}}) {
    // The item starts at 0, which is none of the expected answers, so a call that does nothing
    // fails the check.
    kel::ItemList list{kel::int_item(0, 0)};
    EXPECT_EQ(wobmth(object, nullptr, c.selector, list.count(), list.data()), 0) << c.selector;
    EXPECT_EQ(list[0].value.integer, c.answer) << c.selector;
  }
  // The accessor and the owned string both serve through the get and set slots.
  ASSERT_EQ(host::call_slot(object->class_node->set_slot, object, host::selector::set, 1,
                            kel::ItemList{kel::string_item(title_attr, "owned", -1)}.data()),
            0);
  // A single get asks for both attributes, one computed by the accessor and one read from the
  // instance, so the two ways must work side by side in one list.
  kel::ItemList reads{kel::result_item(computed_attr, host::type::int32),
                      kel::result_item(title_attr, host::type::string)};
  ASSERT_EQ(host::call_slot(object->class_node->get_slot, object, host::selector::get,
                            reads.count(), reads.data()),
            0);
  EXPECT_EQ(kel::item_int(reads[0]), 77);
  EXPECT_EQ(kel::item_text(reads[1]), "owned");
  // The title was set with -1 for its length, yet the stored field holds the real length, 5 for
  // "owned".
  EXPECT_EQ(kel::instance_data<ChildFields>(object, child).title.length, 5);
  EXPECT_EQ(k.objects().destroy(object), 0);
}

// Loading again must leave the class information where it is, since existing objects and requests
// point to it. The routines are nonetheless registered anew, all six.
TEST_F(Frame, ASecondRequestForADefinedClassRegistersAgainWithoutDefining) {
  host::ClassLoadRequest* child = define_both();
  host::ClassInfo* info = child->class_info;
  ASSERT_EQ(route(child), 0);
  EXPECT_TRUE(definitions.empty());
  EXPECT_EQ(registrations.size(), 6u);
  EXPECT_EQ(child->class_info, info);
}

TEST_F(Frame, AnOwnerAlreadyInTheRequestIsKept) {
  host::ClassLoadRequest* r = request("test", "parent");
  // Only the address of this variable matters, as an owner that differs from the task context.
  int owner = 0;
  r->routine_owner = &owner;
  // The 5 shows that the loader leaves the field alone when an owner is present; for a request
  // without one it becomes 1.
  r->registered = 5;
  ASSERT_EQ(route(r), 0);
  EXPECT_EQ(r->routine_owner, &owner);
  EXPECT_EQ(r->registered, 5);
  ASSERT_FALSE(registrations.empty());
  EXPECT_EQ(registrations[0].handle->owner, &owner);
}

TEST_F(Frame, AFailedDefinitionIsReturnedAndNothingIsRegistered) {
  // The parent is missing: the child cannot be defined.
  host::ClassLoadRequest* child = request("markup", "document");
  EXPECT_EQ(route(child), host::status::no_class);
  // The attempt is recorded because the recorder notes the block before the object system refuses
  // it.
  EXPECT_EQ(definitions.size(), 1u);
  EXPECT_TRUE(registrations.empty());
  EXPECT_EQ(child->class_info, nullptr);
  // The owner and the registered mark are still unset, so a failed load leaves the request without
  // traces of a registration.
  EXPECT_EQ(child->registered, 0);
  EXPECT_EQ(child->routine_owner, nullptr);
}

}  // namespace
