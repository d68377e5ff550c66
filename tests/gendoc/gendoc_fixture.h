// What the tests of the generic layout's style classes share: a kernel that loads kelmrk,
// and a destination of the tests' own ("GTEST") whose environment resolves by copying its
// specified slots (sizes in whole device units) and then computes the frame and rules bits,
// whose colour class answers a device colour record, and a target document that forwards
// env_start and env_end to a manager and records each write_style.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "common/attrs.h"
#include "common/classarg.h"
#include "common/sizevalue.h"
#include "common/wobmth.h"
#include "common/zuntf.h"
#include "gendoc/envmgr.h"
#include "gendoc/genenv.h"
#include "gendoc/genfont.h"
#include "host/hostclasses.h"
#include "host/services.h"
#include "host/styles.h"
#include "kernel/core/kernel.h"
#include "kernel/core/log.h"
#include "kernel/objects/modules.h"
#include "kernel/objects/objects.h"
#include "kernel/core/options.h"
#include "kernel/styles/style_element.h"
#include "kernel/styles/style_store.h"
#include "kernel/objects/templates.h"

namespace gendoc_tests {

using host::AttributeItem;
using host::Object;
using host::Status;
using kel::ItemList;
namespace g = kel::gendoc;
namespace st = host::style;

// The test destination's state that its routines reach.
struct Destination {
  Object* target_manager = nullptr;         // where the target forwards env_start and env_end
  std::vector<std::string> written_styles;  // HTMLCLASS of each write_style
  int resolves = 0;
};
// Host routines get only an object, a class argument, a selector and a list, so they reach the
// running test's state through this pointer. GendocTest's constructor sets it and its destructor
// clears it. The routines dereference it without a check, so they may run only while a fixture is
// alive.
inline Destination* destination = nullptr;

// The generic part of an environment, from any class below GENDOC.ENVIRONMENT.
inline g::EnvironmentFields& environment_fields(void* environment) {
  // The offset comes from the GENDOC class's node rather than from the object's own class, so one
  // lookup serves an instance of GTEST.ENVIRONMENT too. The node is used without a null check: the
  // class must already be known to the current kernel, and the pointer must be such an
  // environment.
  const host::ClassNode* node = kernel::current().objects().find_class("GENDOC", "ENVIRONMENT");
  return *reinterpret_cast<g::EnvironmentFields*>(static_cast<uint8_t*>(environment) +
                                                  node->info->instance_offset);
}
// Works as environment_fields does, with the offset of GENDOC.ENV_MGR. The reference points into
// the manager itself and ends with it.
inline g::EnvMgrFields& manager_fields(void* manager) {
  const host::ClassNode* node = kernel::current().objects().find_class("GENDOC", "ENV_MGR");
  return *reinterpret_cast<g::EnvMgrFields*>(static_cast<uint8_t*>(manager) +
                                             node->info->instance_offset);
}
// Goes one step further than the two accessors above: it finds the FontFields part by the offset
// of GENDOC.FONT and returns the record inside it.
inline kel::FontRecord& font_record(void* font) {
  const host::ClassNode* node = kernel::current().objects().find_class("GENDOC", "FONT");
  return reinterpret_cast<g::FontFields*>(static_cast<uint8_t*>(font) + node->info->instance_offset)
      ->record;
}

// GTEST.ENVIRONMENT's resolve: every slot as specified, sizes as whole device units.
inline Status test_resolve(void* object, void*, int32_t, int32_t, AttributeItem*) {
  g::EnvironmentFields& f = environment_fields(object);
  ++destination->resolves;
  // Slots are numbered from 1, so the loop includes slot_count and leaves index 0 alone.
  for (int32_t i = 1; i <= st::slot_count; ++i) {
    f.resolved[i] = f.specified[i];
    // Both tests are needed: a slot of size form holds a SizeValue only when its item is of
    // address type. Any other item in such a slot keeps the plain copy made above.
    if (st::slots[i].form == st::Form::size && f.specified[i].type == host::type::address) {
      const auto* size = static_cast<const kel::SizeValue*>(f.specified[i].value.address);
      // The cast drops any fraction instead of rounding, and the new item keeps the code of the
      // specified one.
      f.resolved[i] = kel::int_item(f.specified[i].code, static_cast<int32_t>(size->value));
    }
  }
  // resolve_rules goes out with an empty list, and only after the loop, so that it finds the
  // resolved slots filled. Its status becomes the status of the whole resolve.
  ItemList none;
  return kel::send_attributes(static_cast<Object*>(object), g::env_selector::resolve_rules, none);
}

// GTEST.COLOR: a device colour record of six words, word 0 the colour as 0xRRGGBB.
struct TestColour {
  // test_colour_new writes word 0 only, so a test should not rely on the other five.
  int32_t record[6];
};
inline Status test_colour_new(void* info, void* class_argument, int32_t, int32_t count,
                              AttributeItem* list) {
  const auto* request = static_cast<const host::ClassLoadRequest*>(class_argument);
  // The parent class makes the object and hands it back in list[0], which is typed as an object
  // before the call.
  list[0].type = host::type::object;
  Status status = host::call_slot(request->parent_class->new_slot, info, host::selector::new_object,
                                  count, list);
  // Leaves before list[0] is used, since a failed creation gives no instance whose data could be
  // reached.
  if (host::failed(status)) return status;
  auto& c = kel::instance_data<TestColour>(list[0].value.address, class_argument);
  // The search starts behind the result item, hence list + 1 and count - 1. With no colour_value
  // item the record is left as the creation made it.
  if (const AttributeItem* value = kel::find_item(list + 1, count - 1, g::mgr_attr::colour_value)) {
    const auto* v = static_cast<const kel::ColourValue*>(kel::item_object(*value));
    // Red 0x12, green 0x34 and blue 0x56 give 0x123456.
    c.record[0] = (v->red << 16) | (v->green << 8) | v->blue;
  }
  return status;
}
inline Status test_colour_record(void* object, void* class_argument, int32_t, int32_t,
                                 AttributeItem* item) {
  // Answers with a pointer into the object's own instance data: the caller does not own it and may
  // use it only while the colour object lives.
  item->value.address = kel::instance_data<TestColour>(object, class_argument).record;
  return host::status::ok;
}

// GTEST.TARGET: a document as write_styles drives it.
inline Status target_forward(void*, void*, int32_t selector, int32_t count, AttributeItem* list) {
  // The selector is passed on unchanged, so one routine serves both env_start and env_end. The
  // caller's own list goes along, so result items filled by the manager are seen by the caller.
  // The test must set target_manager first.
  return wobmth(destination->target_manager, nullptr, selector, count, list);
}
inline Status target_write_style(void*, void*, int32_t, int32_t, AttributeItem*) {
  const AttributeItem* slots = manager_fields(destination->target_manager).current_resolved;
  // The text is copied into a std::string, so the record does not depend on the manager's slots
  // once the environment changes.
  destination->written_styles.emplace_back(kel::item_text(slots[16]));
  return host::status::ok;
}

// Google Test builds a new fixture for each test, so kernel, classes, log and recorded state start
// afresh. The kernel k is declared first and therefore destroyed last, after the other members.
class GendocTest : public ::testing::Test {
 protected:
  GendocTest() {
    // Turns the output stream off; the counting helpers below read the kept records instead.
    k.log().set_stream(nullptr);
    v_global_gcb_anchor = k.gcb();
    k.modules().set_directories({KEL_MODULE_DIR});
    destination = &state;
    define_test_destination();
  }
  ~GendocTest() override { destination = nullptr; }

  // A separate void function because the ASSERT macros return from the function they stand in,
  // which a constructor does not allow.
  void define_test_destination() {
    using M = kernel::ObjectSystem::HostMethod;
    // The method tables are static, so they stay valid after this function returns.
    static constexpr M environment_methods[] = {{g::env_selector::resolve, &test_resolve}};
    static constexpr M colour_methods[] = {
        {host::selector::new_object, &test_colour_new, host::registration::class_method},
        {g::mgr_attr::device_colour, &test_colour_record, host::registration::accessor}};
    static constexpr M target_methods[] = {{g::mgr_selector::env_start, &target_forward},
                                           {g::mgr_selector::env_end, &target_forward},
                                           {g::mgr_selector::write_style, &target_write_style}};
    kernel::ObjectSystem& o = k.objects();
    ASSERT_EQ(o.define_host_class(
                  {"GTEST", "ENVIRONMENT", "GENDOC.ENVIRONMENT", 0, environment_methods, {}, {}}),
              0);
    ASSERT_EQ(o.define_host_class({"GTEST", "ENV_MGR", "GENDOC.ENV_MGR", 0, {}, {}, {}}), 0);
    ASSERT_EQ(o.define_host_class({"GTEST", "FONT", "GENDOC.FONT", 0, {}, {}, {}}), 0);
    // The one class here with instance data of its own; its size must match the TestColour that
    // both colour routines reach through instance_data.
    ASSERT_EQ(o.define_host_class(
                  {"GTEST", "COLOR", "GENDOC.COLOR", sizeof(TestColour), colour_methods, {}, {}}),
              0);
    ASSERT_EQ(o.define_host_class({"GTEST", "TARGET", "", 0, target_methods, {}, {}}), 0);
  }

  // An object made through the class factory, as a module makes one.
  Object* make(std::string_view name_space, std::string_view class_name, ItemList items = {}) {
    // Items 0 and 1 name the class and item 2 receives the object. The caller's items follow from
    // index 3, so the return below can rely on index 2 whatever was added.
    ItemList list{kel::string_item(host::attr::class_namespace, name_space),
                  kel::string_item(host::attr::class_name, class_name),
                  kel::result_item(host::attr::created_object, host::type::object)};
    for (int32_t i = 0; i < items.count(); ++i) list.add(items[static_cast<size_t>(i)]);
    // The status is stored, not asserted, so a test can also check a creation that fails. The
    // finished list stays in last.
    last_status =
        wobmth(wobggcb()->factory, nullptr, host::selector::create, list.count(), list.data());
    last = list;
    return static_cast<Object*>(kel::item_object(list[2]));
  }
  Object* string_manager() {
    return make("zun", "string_manager", {kel::value_item(host::string_manager::block_size, 8192)});
  }
  Object* dictionary() { return make("collection", "AssociativeArray"); }

  // A manager of the test destination with its dictionaries and the given style template.
  Object* manager(Object* style_template = nullptr) {
    // Each call makes new dictionaries and overwrites both members, which therefore belong to the
    // manager made last.
    fonts = dictionary();
    colours = dictionary();
    Object* m = make("GTEST", "env_mgr",
                     {kel::object_item(host::attr::style, style_template),
                      kel::object_item(g::mgr_attr::font_dictionary, fonts),
                      kel::object_item(g::mgr_attr::colour_dictionary, colours)});
    EXPECT_EQ(last_status, 0);
    return m;
  }

  Status send(Object* object, int32_t selector, ItemList items = {}) {
    // The list is kept in a member so that result items can be read after the call; the next send
    // or make replaces it.
    last = std::move(items);
    return wobmth(object, nullptr, selector, last.count(), last.data());
  }
  // env_start with the items; the current environment comes back.
  Object* start(Object* m, ItemList items = {}) {
    items.add(kel::result_item(g::env_attr::environment, host::type::object));
    items.add(kel::result_item(g::env_attr::resolved, host::type::item_list));
    last_status = send(m, g::mgr_selector::env_start, std::move(items));
    // The two result items were added last, so the environment is at count - 2: with three items
    // from the caller the count is 5 and the index 3.
    return static_cast<Object*>(kel::item_object(last[static_cast<size_t>(last.count() - 2)]));
  }
  Object* end(Object* m) {
    last_status = send(m, g::mgr_selector::env_end,
                       {kel::result_item(g::env_attr::environment, host::type::object)});
    return static_cast<Object*>(kel::item_object(last[0]));
  }

  // Style templates from JSON text.
  Object* styles(const std::string& json, std::string_view name) {
    // Expects the load to succeed and shows the whole log if it does not. The template is then
    // looked up in the store by its full name, such as "Styles.Mine".
    EXPECT_EQ(k.templates().styles().load(json, "test.json"), 0) << k.log().all_text();
    return static_cast<Object*>(
        zungstl(k.templates().store(), nullptr, 0, name.data(), static_cast<int32_t>(name.size())));
  }
  // The same lookup as in styles, but starting from a template instead of the store.
  static Object* element(Object* style_template, std::string_view name) {
    return static_cast<Object*>(
        zungstl(style_template, nullptr, 0, name.data(), static_cast<int32_t>(name.size())));
  }

  // Counts literal records that contain the text anywhere; messages are counted by set and number
  // below.
  int literal_lines(const std::string& text) {
    int n = 0;
    for (const auto& r : k.log().records())
      n += r.kind == kernel::LogRecord::Kind::literal && r.text.find(text) != std::string::npos;
    return n;
  }
  int messages(int32_t set, int32_t number) {
    int n = 0;
    for (const auto& r : k.log().records())
      n += r.kind == kernel::LogRecord::Kind::message && r.set == set && r.number == number;
    return n;
  }

  // Valid only for an item whose address points to a SizeValue; the type is not checked.
  static const kel::SizeValue& size(const AttributeItem& item) {
    return *static_cast<const kel::SizeValue*>(item.value.address);
  }

  kernel::Kernel k;
  Destination state;
  Object* fonts = nullptr;
  Object* colours = nullptr;
  Status last_status = 0;
  ItemList last;
};

}  // namespace gendoc_tests
