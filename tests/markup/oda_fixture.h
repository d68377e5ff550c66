// What the agent tests share: a kernel that loads kelmrk and the tests' own destination
// keltsto ("OTEST"), whose document records each event as a line; helpers that make the
// host's records, drive the agent as the host does, and pick recorded lines.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "common/attrs.h"
#include "common/wobmth.h"
#include "host/oda.h"
#include "host/services.h"
#include "kernel/objects/hostclasses.h"
#include "kernel/core/kernel.h"
#include "kernel/core/log.h"
#include "kernel/objects/modules.h"
#include "kernel/objects/objects.h"
#include "kernel/objects/oda_records.h"
#include "kernel/core/options.h"
#include "kernel/files/registry.h"
#include "kernel/titles/titles.h"
#include "markup/mrkoda.h"
#include "tests/modules/odatest.h"

namespace oda_tests {

using host::AttributeItem;
using host::Object;
using host::Status;
using kel::ItemList;
namespace sel = kel::markup::oda_selector;
namespace at = kel::markup::oda_attr;

// A test makes an agent, calls present() to hand it the recorder, then drives it with setup(),
// send() and end_output(). What the destination's document reports comes back through append()
// into events, which the readers at the end filter. The records passed to the agent come from the
// kernel's own OdaRecords.
class OdaTest : public ::testing::Test {
 protected:
  OdaTest() {
    k.log().set_stream(nullptr);
    // The anchor is a global, so each fixture points it at its own kernel before anything is
    // created.
    v_global_gcb_anchor = k.gcb();
    k.modules().set_directories({KEL_MODULE_DIR, KEL_TEST_MODULE_DIR});
    // The module name is padded with a blank to eight characters.
    k.modules().add_namespace("otest", "KELTSTO ");
    zuntini(0);
    recorder.record = &append;
    recorder.context = this;
  }

  // Static, because the recorder holds a plain function pointer; context brings the fixture back.
  // The text is taken by its length, so it needs no terminator.
  static void append(void* context, const char* line, int32_t length) {
    static_cast<OdaTest*>(context)->events.emplace_back(line, static_cast<size_t>(length));
  }

  // The status is kept in last_status and not checked here, so a test can also ask for a creation
  // that fails. The object is read from list[2], so the result item must stay third.
  Object* make(std::string_view name_space, std::string_view class_name) {
    ItemList list{kel::string_item(host::attr::class_namespace, name_space),
                  kel::string_item(host::attr::class_name, class_name),
                  kel::result_item(host::attr::created_object, host::type::object)};
    last_status =
        wobmth(wobggcb()->factory, nullptr, host::selector::create, list.count(), list.data());
    return static_cast<Object*>(kel::item_object(list[2]));
  }
  // A failed creation is reported with the log text but does not stop the test, so callers that go
  // on to use the agent should assert that it is not null.
  Object* make_agent(std::string_view name_space = "otest", std::string_view name = "oda") {
    Object* a = make(name_space, name);
    EXPECT_EQ(last_status, 0) << k.log().all_text();
    return a;
  }
  // Dereferences the answer of oda_fields() unchecked, so pass only an agent that has these
  // fields.
  kel::markup::OdaFields& fields(Object* agent) { return *kel::markup::oda_fields(agent); }

  // The list is kept in last, so answers written into its items can be read after the call, until
  // the next send() replaces it.
  Status send(Object* object, int32_t selector, ItemList items = {}) {
    last = std::move(items);
    return wobmth(object, nullptr, selector, last.count(), last.data());
  }
  // presentation with the recorder, item 0 positional as the host sends it.
  Status present(Object* agent, ItemList items = {}) {
    ItemList list{kel::int_item(host::attr::positional, 0),
                  kel::address_item(odatest::recorder_code, &recorder)};
    // The caller's items start at index 2. With a style and a path the agent gets four items: the
    // 0, the recorder's address, the style, the path.
    for (int32_t i = 0; i < items.count(); ++i) list.add(items[static_cast<size_t>(i)]);
    return send(agent, sel::presentation, std::move(list));
  }
  // Both items carry the positional code, so only their order tells them apart: the output object
  // first, then the view.
  Status setup(Object* agent, host::OutputObject* output, Object* view) {
    return send(agent, sel::setup,
                {kel::address_item(host::attr::positional, output),
                 kel::object_item(host::attr::positional, view)});
  }
  Status end_output(Object* agent, host::OutputObject* output) {
    return send(agent, sel::end_output, {kel::address_item(host::attr::positional, output)});
  }
  // Goes straight to the class's delete slot and not through wobmth. The object must not be used
  // afterwards.
  Status destroy(Object* object) {
    return host::call_slot(object->class_node->delete_slot, object, host::selector::delete_object,
                           0, nullptr);
  }

  kernel::OdaRecords& records() { return k.oda_records(); }
  // An output object with a source that answers these flags and the given lines.
  host::OutputObject* output(int32_t flags, std::vector<Object*> titles = {},
                             std::vector<Object*> footnotes = {},
                             host::ContentsEntry* contents = nullptr) {
    kernel::OutputObjectSpec spec;
    spec.source = records().make_source(flags);
    // The formatter is set even when there are no titles or footnotes.
    spec.title_object = records().make_formatter();
    spec.titles = std::move(titles);
    spec.footnotes = std::move(footnotes);
    spec.contents = contents;
    return records().make_output_object(spec);
  }
  Object* line(std::string_view text, char justification = 'c') {
    return records().make_title_line(justification, 0, text);
  }

  // Recorded lines that start with the prefix.
  std::vector<std::string> lines_starting(std::string_view prefix) const {
    std::vector<std::string> out;
    // An event shorter than the prefix compares as different, so it needs no length check.
    for (const std::string& e : events)
      if (e.compare(0, prefix.size(), prefix) == 0) out.push_back(e);
    return out;
  }
  // The event names of the document's lines, in order.
  std::vector<std::string> doc_events() const {
    std::vector<std::string> out;
    for (const std::string& e : events) {
      if (e.compare(0, 4, "doc ") != 0) continue;
      // In "doc row_start 1=2" the blank is found at 13, so nine characters from position 4 give
      // "row_start". Without a second blank the rest of the line is the name.
      const size_t end = e.find(' ', 4);
      out.push_back(e.substr(4, end == std::string::npos ? std::string::npos : end - 4));
    }
    return out;
  }
  int status_lines() {
    int n = 0;
    // Adds one for each status record, whatever its code.
    for (const auto& r : k.log().records()) n += r.kind == kernel::LogRecord::Kind::status;
    return n;
  }

  // Declared first, so it is destroyed after the members below. A test that wants to see the
  // events of an agent's deletion calls destroy() itself.
  kernel::Kernel k;
  odatest::Recorder recorder{};
  std::vector<std::string> events;
  // Set by make() only; send() and the helpers built on it return their status.
  Status last_status = 0;
  ItemList last;
};

}  // namespace oda_tests
