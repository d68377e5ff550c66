// What the tests of the tagset event engine share: a document class of the tests' own that
// hosts the engine as the tagset document will (event_out builds the engine's view of the
// document), under a markup stand-in that records environments, flushes and cleaning, and an
// owner agent that holds the documents of each target. Tagsets come from the kernel's
// compiler; TEMPLATE.EVENT from kelxml.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/attrs.h"
#include "common/classarg.h"
#include "common/putit.h"
#include "common/wobmth.h"
#include "host/output.h"
#include "host/styles.h"
#include "kernel/core/macros.h"
#include "kernel/objects/objects.h"
#include "tagsets/xmlevt.h"
#include "tagsets/xmlstmt.h"
#include "tests/tagsets/template_fixture.h"

namespace event_tests {

using host::AttributeItem;
using host::Object;
using host::Status;

// A style slot value: a text, or a single character when text is empty.
struct SlotValue {
  int16_t code;
  std::string text;
  char character = 0;
};

struct Environment {
  std::string style;
  AttributeItem slots[host::style::slot_items] = {};
  std::deque<std::string> texts;  // what the slots point at
};

// The C++ side of one test document.
struct TestDocument {
  Object* object = nullptr;
  xml::EventState state{};
  kel::PutBlock put{};
  xml::DocumentTexts texts{};
  Object* owner = nullptr;
  Object* style_element = nullptr;
  std::string output;                 // what flush_buf took from the output buffer
  std::vector<std::string> journal;   // env_start, env_end and flush_buf, in order
  std::vector<std::unique_ptr<Environment>> environments;
  std::map<std::string, std::vector<SlotValue>>* styles = nullptr;
  Status fail_env_start = 0;
  Status fail_env_end = 0;
  Status fail_clean = 0;
  Status fail_flush = 0;
  int32_t cleanings = 0;
};

// Instance data of both test classes: the host words a markup document opens with (no
// output context: nothing is transcoded), and the way to the C++ side.
struct DocumentLink {
  host::HostWords words;
  TestDocument* document;
};

inline TestDocument& linked(void* object, void* class_argument) {
  return *kel::instance_data<DocumentLink>(object, class_argument).document;
}

// ---- TESTMRK.DOCUMENT: the markup stand-in

inline Status mrk_env_start(void* object, void* cls, int32_t, int32_t count, AttributeItem* list) {
  TestDocument& d = linked(object, cls);
  if (host::failed(d.fail_env_start)) return d.fail_env_start;
  auto env = std::make_unique<Environment>();
  std::string line = "env_start ";
  const AttributeItem& style = list[0];
  std::string styled;
  if (style.type == host::type::string) {
    env->style = std::string(kel::item_text(style));
    styled = env->style;
    line += env->style;
  } else if (kel::item_object(style) && kel::item_object(style) == d.style_element) {
    styled = "(element)";
    line += "element";
  } else {
    line += kel::item_object(style) ? "object" : "-";
  }
  line += list[1].code == xml::attr::justify_default ? " C" : " 0";
  auto put = [&](int16_t code, std::string_view text, char character) {
    const int32_t slot = host::style::slot_of(code);
    if (slot == 0) return;
    if (text.empty()) {
      env->slots[slot] = kel::char_item(code, character);
    } else {
      const std::string& kept = env->texts.emplace_back(text);
      env->slots[slot] = kel::string_item(code, kept);
    }
  };
  if (d.styles) {
    if (auto it = d.styles->find(styled); it != d.styles->end()) {
      for (const SlotValue& v : it->second) put(v.code, v.text, v.character);
    }
  }
  kel::for_each_item(kel::item_items(list[2]), kel::item_count(list[2]), [&](AttributeItem& extra) {
    line += " " + std::to_string(extra.code);
    if (extra.type == host::type::string) put(extra.code, kel::item_text(extra), 0);
  });
  d.journal.push_back(line);
  d.environments.push_back(std::move(env));
  return 0;
}

inline Status mrk_env_end(void* object, void* cls, int32_t, int32_t, AttributeItem*) {
  TestDocument& d = linked(object, cls);
  if (host::failed(d.fail_env_end)) return d.fail_env_end;
  d.journal.push_back("env_end");
  if (!d.environments.empty()) d.environments.pop_back();
  return 0;
}

// Everything in the output buffer goes to the output.
inline Status mrk_flush_buf(void* object, void* cls, int32_t, int32_t, AttributeItem*) {
  TestDocument& d = linked(object, cls);
  d.journal.push_back("flush_buf");
  if (host::failed(d.fail_flush)) return d.fail_flush;
  d.output.append(d.put.output_buffer, static_cast<size_t>(d.put.output_length));
  d.put.output_length = 0;
  d.put.last_line_end = 0;
  return 0;
}

// '<' and '&' become entities. The clean buffer is replaced by a larger one whenever the text
// would not fit, as the markup document's cleaner grows it.
inline Status mrk_clean_string(void* object, void* cls, int32_t, int32_t count,
                               AttributeItem* list) {
  TestDocument& d = linked(object, cls);
  if (host::failed(d.fail_clean)) return d.fail_clean;
  ++d.cleanings;
  kel::PutBlock& b = d.put;
  const AttributeItem* first = kel::find_item(list, count, xml::attr::first_cleaned);
  if (first && kel::item_int(*first) != 0) b.clean_length = 0;
  std::string cleaned;
  for (char c : kel::item_text(list[0])) {
    cleaned += c == '<' ? "&lt;" : c == '&' ? "&amp;" : std::string(1, c);
  }
  const auto needed = static_cast<int32_t>(b.clean_length + cleaned.size());
  if (needed > b.clean_capacity) {
    host::PoolObject* pool = d.object->pool;
    const int32_t capacity = needed + 16;
    auto* bigger = static_cast<char*>(pool->allocate(pool, static_cast<size_t>(capacity), 4));
    if (b.clean_length > 0) std::memcpy(bigger, b.clean_buffer, static_cast<size_t>(b.clean_length));
    pool->release(pool, b.clean_buffer, b.clean_capacity, 4);
    b.clean_buffer = bigger;
    b.clean_capacity = capacity;
  }
  std::memcpy(b.clean_buffer + b.clean_length, cleaned.data(), cleaned.size());
  b.clean_length = needed;
  return 0;
}

// ---- TESTXML.DOCUMENT: the engine's host

inline AttributeItem* current_slots(void* context) {
  auto* object = static_cast<Object*>(context);
  TestDocument& d = *reinterpret_cast<DocumentLink*>(reinterpret_cast<uint8_t*>(object) +
                                                     object->class_node->info->instance_offset)
                         ->document;
  return d.environments.empty() ? nullptr : d.environments.back()->slots;
}

inline Status xml_event_out(void* object, void* cls, int32_t, int32_t count, AttributeItem* list) {
  TestDocument& d = linked(object, cls);
  xml::EventDocument view{.object = static_cast<Object*>(object),
                          .parent_class = static_cast<host::ClassLoadRequest*>(cls)->parent_class,
                          .state = &d.state,
                          .put = &d.put,
                          .owner = d.owner,
                          .style_element = d.style_element,
                          .texts = d.texts,
                          .current_slots = &current_slots,
                          .slots_context = object};
  return xml::event_out(view, count, list);
}

constexpr kernel::ObjectSystem::HostMethod markup_methods[] = {
    {xml::sel::env_start, &mrk_env_start},
    {xml::sel::env_end, &mrk_env_end},
    {xml::sel::flush_buf, &mrk_flush_buf},
    {xml::sel::clean_string, &mrk_clean_string},
};
constexpr kernel::ObjectSystem::HostMethod document_methods[] = {
    {xml::sel::event_out, &xml_event_out},
};

// ---- TESTXML.AGENT: the owner, holding the document of each target kind.

struct AgentFields {
  Object* body;       // 1139
  Object* contents;   // 295
  Object* pages;      // 1007
  Object* frame;      // 676
  Object* style;      // 380
  Object* code;       // 1646
};

constexpr host::AttributeTableEntry agent_field(int16_t code, size_t offset) {
  return {.code = code,
          .offset = static_cast<int32_t>(offset),
          .flags = host::attribute_flags::ordinary,
          .type = host::type::object};
}
constexpr host::AttributeTableEntry agent_attributes[] = {
    agent_field(1139, offsetof(AgentFields, body)),
    agent_field(295, offsetof(AgentFields, contents)),
    agent_field(1007, offsetof(AgentFields, pages)),
    agent_field(676, offsetof(AgentFields, frame)),
    agent_field(380, offsetof(AgentFields, style)),
    agent_field(1646, offsetof(AgentFields, code)),
};

class EventTest : public template_tests::TemplateTest {
 protected:
  EventTest() {
    EXPECT_EQ(k.objects().define_host_class(
                  {"TESTMRK", "DOCUMENT", "", sizeof(DocumentLink), markup_methods, {}, {}}),
              0);
    EXPECT_EQ(k.objects().define_host_class({"TESTXML", "DOCUMENT", "TESTMRK.DOCUMENT",
                                             sizeof(DocumentLink), document_methods, {}, {}}),
              0);
    EXPECT_EQ(k.objects().define_host_class(
                  {"TESTXML", "AGENT", "", sizeof(AgentFields), {}, agent_attributes, {}}),
              0);
    EXPECT_EQ(k.objects().create("testxml", "agent", 0, nullptr, &agent), 0);
    body = &make_document();
  }

  // A new document with an empty put block, owned by the agent, taking the tagset loaded.
  TestDocument& make_document() {
    auto& d = *documents.emplace_back(std::make_unique<TestDocument>());
    EXPECT_EQ(k.objects().create("testxml", "document", 0, nullptr, &d.object), 0);
    for (const host::ClassNode* n = d.object->class_node; n; n = n->parent) {
      reinterpret_cast<DocumentLink*>(reinterpret_cast<uint8_t*>(d.object) + n->info->instance_offset)
          ->document = &d;
    }
    host::PoolObject* pool = d.object->pool;
    kel::PutBlock& b = d.put;
    b.owner = &b;
    b.document = d.object;
    b.line_end = "\n";
    b.line_end_length = 1;
    b.output_capacity = 4096;
    b.output_buffer = static_cast<char*>(pool->allocate(pool, 4096, 4));
    b.clean_capacity = 16;  // small, so that cleaning several texts moves it
    b.clean_buffer = static_cast<char*>(pool->allocate(pool, 16, 4));
    d.owner = agent;
    d.styles = &styles;
    d.state.at_line_start = 1;
    d.state.string_manager = string_manager;
    use_tagset(d);
    return d;
  }

  AgentFields& agent_fields() {
    return *reinterpret_cast<AgentFields*>(reinterpret_cast<uint8_t*>(agent) +
                                           agent->class_node->info->instance_offset);
  }

  // Compiles the source and makes its tagset the one of every document; the event name
  // table holds "" (number 0) and then the names given.
  void load(const std::string& source, std::string_view name,
            std::vector<std::string> numbered = {}, std::string_view default_event = {}) {
    compile(source);
    loaded = tagset(name);
    ASSERT_NE(loaded, nullptr) << name;
    string_manager = manager({});
    names.assign(1, xml::EventName{});
    for (const std::string& n : numbered) {
      xml::EventName e{};
      std::memcpy(e.name, n.data(), std::min(n.size(), sizeof e.name));
      e.length = static_cast<int32_t>(std::min(n.size(), sizeof e.name));
      names.push_back(e);
    }
    default_name = std::string(default_event);
    for (auto& d : documents) use_tagset(*d);
  }

  void use_tagset(TestDocument& d) {
    d.state.tagset = loaded;
    d.state.string_manager = string_manager;
    d.state.names = names.data();
    d.state.name_count = static_cast<int32_t>(names.size());
    d.state.default_event = default_name.empty() ? nullptr : event(default_name);
    d.state.indent_step = 2;
  }

  Object* event(std::string_view name) { return lookup(loaded, name); }

  // event_out to a document, as the agent and the views send it.
  Status raise(TestDocument& d, AttributeItem first, std::vector<AttributeItem> attributes = {}) {
    std::vector<AttributeItem> list{first};
    list.insert(list.end(), attributes.begin(), attributes.end());
    return wobmth(d.object, nullptr, xml::sel::event_out, static_cast<int32_t>(list.size()),
                  list.data());
  }
  Status raise(std::string_view name, std::vector<AttributeItem> attributes = {}) {
    return raise(*body, kel::string_item(0, name), std::move(attributes));
  }

  static AttributeItem text(int16_t code, std::string_view value) {
    return kel::string_item(code, value);
  }
  static AttributeItem number(int16_t code, int32_t value) { return kel::int_item(code, value); }
  static AttributeItem finish() { return kel::int_item(xml::attr::phase, 1); }
  static AttributeItem empty_call() { return kel::int_item(xml::attr::passes, 1); }

  // What the document wrote: the flushed output and what the buffer still holds.
  static std::string written(const TestDocument& d) {
    return d.output + std::string(d.put.output_buffer, static_cast<size_t>(d.put.output_length));
  }
  std::string written() const { return written(*body); }
  static void clear(TestDocument& d) {
    d.output.clear();
    d.put.output_length = 0;
  }

  int messages(int32_t set, int32_t number) {
    int n = 0;
    for (const kernel::LogRecord& r : k.log().records()) {
      if (r.kind == kernel::LogRecord::Kind::message && r.set == set && r.number == number) ++n;
    }
    return n;
  }

  Object* agent = nullptr;
  std::vector<std::unique_ptr<TestDocument>> documents;
  TestDocument* body = nullptr;
  std::map<std::string, std::vector<SlotValue>> styles;
  Object* loaded = nullptr;
  Object* string_manager = nullptr;
  std::vector<xml::EventName> names;
  std::string default_name;
};

}  // namespace event_tests
