// What the view tests share: a kernel that loads kelmrk, a test agent ("VTEST"."oda") that
// holds the document as 765 and records the page requests it gets, a recording document
// ("VTEST"."document") that writes each event it receives as one line and can be made to fail
// at a chosen event, header objects that answer a vertical justification, and a formatter.
#pragma once
#include <gtest/gtest.h>

#include <cstddef>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "kel_source_dir.h"
#include "common/attrs.h"
#include "common/wobmth.h"
#include "host/services.h"
#include "host/views.h"
#include "kernel/objects/hostclasses.h"
#include "kernel/core/kernel.h"
#include "kernel/core/log.h"
#include "kernel/core/memory.h"
#include "kernel/objects/modules.h"
#include "kernel/objects/objects.h"
#include "kernel/objects/templates.h"
#include "kernel/styles/style_store.h"
#include "kernel/objects/view_records.h"
#include "markup/mrkview.h"

namespace view_tests {

using host::AttributeItem;
using host::Object;
using host::Status;
namespace ev = kel::markup::doc_event;
namespace vs = kel::markup::view_selector;
namespace va = kel::markup::view_attr;

// The table serves twice: record_event() takes the names of its lines from it, and
// define_test_classes() gives the test document a method for each entry that agent_event() does
// not claim. Adding a row here is thus enough to make the document accept and record another
// event.
constexpr std::pair<int32_t, const char*> event_names[] = {
    {ev::break_line, "break_line"},       {ev::put_string, "put_string"},
    {ev::table_start, "table_start"},     {ev::table_end, "table_end"},
    {ev::colspec_start, "colspec_start"}, {ev::colspec, "colspec"},
    {ev::colspec_end, "colspec_end"},     {ev::head_start, "head_start"},
    {ev::head_end, "head_end"},           {ev::body_start, "body_start"},
    {ev::body_end, "body_end"},           {ev::foot_start, "foot_start"},
    {ev::foot_end, "foot_end"},           {ev::row_start, "row_start"},
    {ev::row_end, "row_end"},             {ev::format_text, "format_text"},
    {ev::format_cell, "format_cell"},     {ev::cell_start, "cell_start"},
    {ev::cell_end, "cell_end"},           {ev::flush_buf, "flush_buf"},
    {ev::paragraph, "paragraph"},         {vs::new_page, "agent.new_page"},
    {1630, "association_start"},          {1631, "association_end"},
    {1831, "format_caption"},             {947, "agent.new_body"},
    {953, "agent.add_object"},
};
// Must match the "agent." rows above and the agent_methods list in define_test_classes(). A
// selector missing here would be given to the document as well.
constexpr bool agent_event(int32_t selector) {
  return selector == vs::new_page || selector == 947 || selector == 953;
}

// What the test classes' routines reach.
struct Recorder {
  std::vector<std::string> lines;
  // Keyed by address. An address without an entry is written as "?", so a "?" in a line usually
  // calls for a name() in the test.
  std::map<const void*, std::string> names;  // how objects and addresses are written
  int32_t fail_selector = 0;  // the document answers fail_status at the fail_at-th such event
  int fail_at = 1;
  // Matching events counted since the last fail_at().
  int seen = 0;
  Status fail_status = host::status::no_memory;
  int formats = 0;  // format_value calls
  // A deque, because adding to its end leaves the earlier strings where they are. The answers
  // handed out point into these strings and must stay valid while more are added.
  std::deque<std::string> texts;  // what the formatter answered
  const void* document = nullptr;  // lines of any other receiver start with its name
  const void* agent = nullptr;
};
// The class routines are plain functions that know nothing of the fixture, so they reach its state
// through this pointer. The fixture sets it before it defines the classes and clears it when it
// ends; only one fixture can be active at a time.
inline Recorder* recorder = nullptr;

// Writes the value according to the item's type: 'C' for a character, 15 for a number, "Model" in
// double quotes for a string, [3] for an array of three objects. Other types are looked up as
// addresses.
inline std::string describe(const AttributeItem& item) {
  switch (item.type) {
    case host::type::character: {
      const auto c = static_cast<char>(item.value.integer);
      // A zero character becomes two quotes with nothing between them, which keeps null bytes out
      // of the lines.
      return c ? std::string("'") + c + "'" : "''";
    }
    case host::type::int16:
    case host::type::int32:
    case host::type::value32: return std::to_string(kel::item_int(item));
    case host::type::string:
    case host::type::answered_string: return "\"" + std::string(kel::item_text(item)) + "\"";
    case host::type::object_array: return "[" + std::to_string(item.length) + "]";
    default: {
      // The address itself is never written, since it would differ from run to run and no expected
      // line could match it.
      const void* address = kel::item_object(item);
      if (!address) return "null";
      auto it = recorder->names.find(address);
      return it == recorder->names.end() ? "?" : it->second;
    }
  }
}

// Used for the document's and the agent's methods alike, so their events land in one list in the
// order they arrive. A cell_start with 153 and 2343 becomes cell_start 153="1.5" 2343='L'.
inline Status record_event(void* object, void*, int32_t selector, int32_t count,
                           AttributeItem* list) {
  std::string line = "?";
  for (const auto& [number, name] : event_names)
    if (number == selector) line = name;
  // Only the two objects the fixture makes go without a prefix. A second document named doc2 would
  // write doc2:row_start.
  if (object != recorder->document && object != recorder->agent) {
    auto it = recorder->names.find(object);
    line = (it == recorder->names.end() ? "?" : it->second) + ":" + line;
  }
  // Items are written in the order they were sent, so a changed item order also changes the line.
  kel::for_each_item(list, count, [&](const AttributeItem& item) {
    line += " " + std::to_string(item.code) + "=" + describe(item);
  });
  // Recorded before the failure check, so the event that fails is still seen as the last line.
  recorder->lines.push_back(line);
  // The count goes up only when the selector matches, and the test is for equality. With fail_at 2
  // the first such event succeeds, the second fails and a third would succeed again.
  if (selector == recorder->fail_selector && ++recorder->seen == recorder->fail_at)
    return recorder->fail_status;
  return host::status::ok;
}

// The test header object: answers export_interface's 274 with its letter (0: none).
struct HeaderFields {
  char letter;
};
inline Status header_export(void* object, void* class_argument, int32_t, int32_t count,
                            AttributeItem* list) {
  // A request without this item is answered ok and left unchanged.
  if (AttributeItem* item = kel::find_item(list, count, va::vertical_justification))
    item->value.integer = kel::instance_data<HeaderFields>(object, class_argument).letter;
  return host::status::ok;
}

// The test formatter: each reference (507) is answered in the item after it as "F:" and the
// referenced text.
inline Status formatter_format(void*, void*, int32_t, int32_t count, AttributeItem* list) {
  // Counts calls, not references: one call with three references adds 1.
  ++recorder->formats;
  // Stops one short of the end because the answer goes into the following item; a reference in
  // last place has no room for an answer and is passed over.
  for (int32_t i = 0; i + 1 < count; ++i) {
    if (list[i].code != va::reference) continue;
    const auto* text = static_cast<const kernel::TextRecord*>(list[i].value.address);
    // A null reference is answered as "F:" alone. The answer is built in the recorder's deque
    // because the item gets a pointer and a length, and a local string would be gone on return.
    const std::string& kept = recorder->texts.emplace_back("F:" + (text ? text->text : ""));
    kel::put_text(list[i + 1], kept.data(), static_cast<int32_t>(kept.size()));
  }
  return host::status::ok;
}

// The views read these through the attribute table in define_test_classes(), which holds the
// offset and type of each member. A new member needs an entry there, and a changed type must be
// changed in both places. Tests set the values directly through agent_fields().
struct AgentFields {
  Object* document;
  int32_t skip;
  int32_t keep;
  Object* stored_titles;
};
struct DocumentFields {
  int32_t batch_count;
};

// Builds one entry of an attribute table, for the document class as well as the agent class.
constexpr host::AttributeTableEntry agent_attribute(int16_t code, size_t offset, int16_t type) {
  return {.code = code, .offset = static_cast<int32_t>(offset),
          .flags = host::attribute_flags::ordinary, .type = type};
}

// The constructor makes a document and an agent that points to it; view() makes the view under
// test for that agent. A test sends the view a selector, the events it causes are written to state
// as lines, and take_lines() hands them over for comparison. Objects appear in the lines under the
// labels given with name().
class ViewTest : public ::testing::Test {
 protected:
  ViewTest() {
    k.log().set_stream(nullptr);
    v_global_gcb_anchor = k.gcb();
    k.modules().set_directories({KEL_MODULE_DIR});
    // Set before any test class exists, since their routines use the pointer unchecked.
    recorder = &state;
    define_test_classes();
    document = make("VTEST", "document");
    agent = make("VTEST", "oda");
    // Filled in before any view is made, so a view finds the document through its agent from the
    // start.
    agent_fields().document = document;
    name(document, "doc");
    name(agent, "agent");
    state.document = document;
    state.agent = agent;
  }
  // Runs before the members are destroyed, so nothing may record an event once the kernel itself
  // is being taken down.
  ~ViewTest() override { recorder = nullptr; }

  // A void method of its own because the ASSERT macros return from the function they stand in,
  // which a constructor does not allow.
  void define_test_classes() {
    using M = kernel::ObjectSystem::HostMethod;
    // Static, like the tables below, so the arrays handed to the class definitions stay valid
    // after this method returns. The list is built once and serves every later fixture.
    static const std::vector<M> document_methods = [] {
      std::vector<M> m;
      for (const auto& [selector, name] : event_names)
        if (!agent_event(selector)) m.push_back({selector, &record_event});
      return m;
    }();
    static constexpr M agent_methods[] = {
        {vs::new_page, &record_event}, {947, &record_event}, {953, &record_event}};
    static constexpr M header_methods[] = {{vs::export_interface, &header_export}};
    static constexpr M formatter_methods[] = {{vs::format_value, &formatter_format}};
    static constexpr host::AttributeTableEntry agent_attributes[] = {
        agent_attribute(va::document, offsetof(AgentFields, document), host::type::object),
        agent_attribute(va::skip, offsetof(AgentFields, skip), host::type::int32),
        agent_attribute(va::keep, offsetof(AgentFields, keep), host::type::int32),
        agent_attribute(va::stored_titles, offsetof(AgentFields, stored_titles), host::type::object),
    };
    static constexpr host::AttributeTableEntry document_attributes[] = {
        agent_attribute(va::batch_count, offsetof(DocumentFields, batch_count), host::type::int32),
    };
    kernel::ObjectSystem& o = k.objects();
    // The request filled in here is what instance_data() later needs to find the fields in an
    // instance. The formatter has no fields and therefore asks for none.
    ASSERT_EQ(o.define_host_class({"VTEST", "DOCUMENT", "", sizeof(DocumentFields),
                                   document_methods, document_attributes, {}},
                                  &document_request),
              0);
    ASSERT_EQ(o.define_host_class({"VTEST", "ODA", "", sizeof(AgentFields), agent_methods,
                                   agent_attributes, {}},
                                  &agent_request),
              0);
    ASSERT_EQ(o.define_host_class({"VTEST", "HEADER", "", sizeof(HeaderFields), header_methods, {},
                                   {}},
                                  &header_request),
              0);
    ASSERT_EQ(o.define_host_class({"VTEST", "FORMATTER", "", 0, formatter_methods, {}, {}}), 0);
  }

  Object* make(std::string_view name_space, std::string_view class_name,
               std::vector<AttributeItem> items = {}) {
    kel::ItemList list{kel::string_item(host::attr::class_namespace, name_space),
                       kel::string_item(host::attr::class_name, class_name),
                       kel::result_item(host::attr::created_object, host::type::object)};
    // Extra items go behind the first three, so the created object can still be read from list[2].
    for (const AttributeItem& item : items) list.add(item);
    const Status status =
        wobmth(wobggcb()->factory, nullptr, host::selector::create, list.count(), list.data());
    EXPECT_EQ(status, 0) << class_name;
    return static_cast<Object*>(kel::item_object(list[2]));
  }

  // A reference into the agent object itself, so a test's change is there for the next read of the
  // attribute.
  AgentFields& agent_fields() { return kel::instance_data<AgentFields>(agent, agent_request); }
  DocumentFields& document_fields() {
    return kel::instance_data<DocumentFields>(document, document_request);
  }

  // A view of the markup namespace, made for the test agent and the style template.
  Object* view(std::string_view class_name) {
    // The style template is whatever load_styles() has left, null if it has not run, so call that
    // first when the view needs styles. Each view gets the same label, "view"; rename one with
    // name() if a test must tell two apart.
    Object* v = make("markup", class_name,
                     {kel::object_item(host::attr::output_agent, agent),
                      kel::object_item(host::attr::style, style_template)});
    name(v, "view");
    return v;
  }

  // A style template whose elements are named as themselves in the lines.
  void load_styles() {
    const std::string json = R"({"templates": {"S": {
        "HeaderEmpty": {"font_weight": "bold"}, "Header": {"font_weight": "bold"},
        "Data": {"font_weight": "light"}}}})";
    ASSERT_EQ(k.templates().styles().load(json, "views.json"), 0) << k.log().all_text();
    // The last argument is the length of the name, 1 for "S".
    style_template = static_cast<Object*>(zungstl(k.templates().store(), nullptr, 0, "S", 1));
    ASSERT_NE(style_template, nullptr);
    // Looks up each element once to learn its address and gives that address a label, which is how
    // 380=Header comes about. It relies on the same address being answered when a view looks the
    // element up later. A style added to the template above must be listed here too, or it shows
    // as "?".
    for (std::string_view element : {"HeaderEmpty", "Header", "Data"}) {
      name(zungstl(style_template, nullptr, 0, element.data(), static_cast<int32_t>(element.size())),
           std::string(element));
    }
  }

  // With 'T' the object is written as hdr-T, and with the zero letter as hdr-0.
  Object* header_object(char letter) {
    Object* h = make("VTEST", "header");
    kel::instance_data<HeaderFields>(h, header_request).letter = letter;
    name(h, std::string("hdr-") + (letter ? letter : '0'));
    return h;
  }

  // A distinct address written as the name in the lines.
  void* token(const std::string& label) {
    // Only the address matters, not the number stored there. The deque keeps earlier elements in
    // place as it grows, so each token stays distinct and valid as long as the fixture.
    void* address = &tokens.emplace_back(0);
    name(address, label);
    return address;
  }
  // There is no Object behind the pointer: it may be passed on and compared, but nothing may read
  // through it.
  Object* style(const std::string& label) { return static_cast<Object*>(token(label)); }
  // A second call for the same address replaces the label, also for events still to come.
  void name(const void* address, const std::string& label) { state.names[address] = label; }

  // The list lives only for the call, so answers written into its items are not available to the
  // test.
  Status send(Object* object, int32_t selector, kel::ItemList items = {}) {
    return wobmth(object, nullptr, selector, items.count(), items.data());
  }
  Status destroy(Object* object) {
    return host::call_slot(object->class_node->delete_slot, object, host::selector::delete_object,
                           0, nullptr);
  }
  void fail_at(int32_t selector, int nth = 1, Status status = host::status::no_memory) {
    state.fail_selector = selector;
    state.fail_at = nth;
    // Counting starts afresh here, so events recorded before the call do not count towards nth.
    state.seen = 0;
    state.fail_status = status;
  }

  std::vector<std::string> take_lines() {
    std::vector<std::string> taken;
    // The swap leaves the record empty, so the next call returns only what was written since this
    // one.
    taken.swap(state.lines);
    return taken;
  }
  // The lines of a file in tests/markup/data; blank lines and lines from '#' are left out.
  static std::vector<std::string> expected_lines(const std::string& file) {
    std::ifstream in(std::filesystem::path(KEL_SOURCE_DIR "/tests/markup") / "data" / file);
    // A file that cannot be opened fails the test here and gives an empty list.
    EXPECT_TRUE(in.good()) << file;
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
      if (!line.empty() && line[0] != '#') lines.push_back(line);
    return lines;
  }
  static std::string joined(const std::vector<std::string>& lines) {
    std::string all;
    // Ends each line with a newline, the last one too, so that two lists can be compared as one
    // text.
    for (const std::string& line : lines) all += line + "\n";
    return all;
  }

  int trace_lines(std::string_view text) {
    int n = 0;
    // With a start position of 0, rfind() can only match at the beginning, so only records that
    // begin with "TRACE:" are counted, and of those the ones that contain the text.
    for (const auto& r : k.log().records())
      n += r.text.rfind("TRACE:", 0) == 0 && r.text.find(text) != std::string::npos;
    return n;
  }

  kernel::Kernel k;
  Recorder state;
  std::deque<int> tokens;
  host::ClassLoadRequest* document_request = nullptr;
  host::ClassLoadRequest* agent_request = nullptr;
  host::ClassLoadRequest* header_request = nullptr;
  Object* document = nullptr;
  Object* agent = nullptr;
  // Null until load_styles() has found the template.
  Object* style_template = nullptr;
};

}  // namespace view_tests
