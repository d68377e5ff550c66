// What the tests of the template classes share: a kernel whose template store compiles
// tagset source, events made and restored from hand-built streams, and readers of the
// records restore builds.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "common/attrs.h"
#include "common/wobmth.h"
#include "host/services.h"
#include "host/templates.h"
#include "kernel/core/kernel.h"
#include "kernel/core/log.h"
#include "kernel/core/memory.h"
#include "kernel/objects/objects.h"
#include "kernel/tagsets/tagset_store.h"
#include "kernel/objects/templates.h"
#include "tagsets/zunevt.h"

namespace template_tests {

using event_template::Condition;
using event_template::EventFields;
using event_template::Operand;
using event_template::Statement;

// Gives each test its own kernel and the steps from tagset source or raw bytes to records that can
// be examined. Tagsets go in through compile and come back by name through tagset. For a
// hand-built stream, manager makes the texts, new_event makes an event tied to them, and restore
// reads the stream into it, in that order; fields, chain, text and name then read the result. The
// calls return statuses or objects for the test to judge, and logged_status looks in the kernel's
// log.
class TemplateTest : public ::testing::Test {
 protected:
  TemplateTest() {
    // Drops the output stream only; logged_status still depends on the records the log keeps.
    k.log().set_stream(nullptr);
    v_global_gcb_anchor = k.gcb();
    // Made now, so that a test's allocation count starts after it.
    EXPECT_NE(k.templates().store(), nullptr);
  }

  // Returns void because the ASSERT macros need it. A failure leaves only this function, so the
  // calling test runs on unless it checks for fatal failures.
  void compile(const std::string& source) {
    kernel::CompileError error;
    ASSERT_EQ(k.templates().tagsets().compile(source, "test.tpl", &error), 0) << error.text();
  }

  // zungstl as the modules call it.
  host::Object* lookup(void* container, std::string_view name) {
    // The name goes as pointer and length, so a view without a terminating null will do.
    return static_cast<host::Object*>(
        zungstl(container, nullptr, 0, name.data(), static_cast<int32_t>(name.size())));
  }
  host::Object* tagset(std::string_view name) { return lookup(k.templates().store(), name); }

  static EventFields& fields(host::Object* event) {
    // The fields lie inside the object, at the offset its class records. The cast is unchecked, so
    // pass only a non-null event object.
    return *reinterpret_cast<EventFields*>(reinterpret_cast<uint8_t*>(event) +
                                           event->class_node->info->instance_offset);
  }
  host::TemplatePart& part(host::Object* object) { return *k.templates().part_of(object); }

  // A string manager whose string id n is texts[n - 1].
  host::Object* manager(const std::vector<std::string>& texts) {
    host::Object* made = nullptr;
    kel::ItemList items{kel::pointer_item(host::attr::owner_context, k.templates().pool())};
    EXPECT_EQ(k.objects().create("zun", "string_manager", items.count(), items.data(), &made), 0);
    // The order of these calls fixes the ids: for the texts A and B, A is string 1 and B is string
    // 2.
    for (const std::string& t : texts) zunstxt(made, t.data(), static_cast<int32_t>(t.size()));
    return made;
  }

  // A new TEMPLATE.EVENT, made through the class factory like any object of a module.
  host::Object* new_event(host::Object* string_manager) {
    kel::ItemList items{kel::string_item(host::attr::class_namespace, "template"),
                        kel::string_item(host::attr::class_name, "event"),
                        kel::result_item(host::attr::created_object, host::type::object),
                        kel::pointer_item(host::attr::owner_context, k.templates().pool())};
    EXPECT_EQ(
        wobmth(wobggcb()->factory, nullptr, host::selector::create, items.count(), items.data()),
        0);
    auto* event = static_cast<host::Object*>(kel::item_object(items[2]));
    // Set after creation, because restore takes the manager from the event's part.
    if (event) part(event).string_manager = string_manager;
    return event;
  }

  host::Status restore(host::Object* event, const std::vector<uint8_t>& stream) {
    host::StreamCursor cursor{0, stream.data(), static_cast<int32_t>(stream.size())};
    host::Object* manager_word = part(event).string_manager;
    // The arguments are told apart by position, as all of them carry attribute 0, so their order
    // matters. The first two are addresses of locals, which last until the call returns.
    kel::ItemList items{kel::address_item(0, &cursor), kel::address_item(0, &manager_word),
                        kel::object_item(0, k.templates().store()), kel::int_item(0, 0)};
    return wobmth(event, nullptr, host::template_selector::restore, items.count(), items.data());
  }

  // The statements of a list by following the chain.
  static std::vector<const Statement*> chain(const Statement* first) {
    std::vector<const Statement*> out;
    // The limit ends the walk when a bad stream has linked the chain into a loop; a result of
    // 100000 entries means it was cut off.
    for (const Statement* s = first; s && out.size() < 100000; s = s->next) out.push_back(s);
    return out;
  }
  static std::vector<const Operand*> chain(const Operand* first) {
    std::vector<const Operand*> out;
    for (const Operand* o = first; o && out.size() < 100000; o = o->next) out.push_back(o);
    return out;
  }
  static std::string text(const Operand* o) {
    // Built from the stored length, so the text needs no terminator, and a null pointer reads as
    // empty.
    return o->text ? std::string(o->text, o->length) : std::string();
  }
  static std::string name(const Statement* s) {
    return s->event_name_text ? std::string(s->event_name_text, s->event_name_length)
                              : std::string();
  }

  bool logged_status(host::Status code) {
    // Searches everything logged since the kernel was made, not just the last call.
    for (const kernel::LogRecord& r : k.log().records()) {
      if (r.kind == kernel::LogRecord::Kind::status && r.code == code) return true;
    }
    return false;
  }

  // Constructed before the constructor's body runs, and new for each test, so tagsets and log
  // records do not carry over.
  kernel::Kernel k;
};

}  // namespace template_tests
