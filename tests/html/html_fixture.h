// What the HTML document tests share: a kernel that loads kelmrk and kelhtm with GENERIC on,
// a style of the tests' own, and a test agent ("HTMTEST"."ODA", below MARKUP.ODA) that
// answers what HTML documents ask of their agent: the texts 1877, 1878, 2020 and 898 (the
// markup agent's own), the style-sheet mode 1879, the style sheet's URL and path (2048,
// 2047), the code file's URL and path (2651, 2139), the current body document 765, and the
// file directory (1870, 1880, none), the string manager 284 and the methods full_href ("ref:" and the path, or a document's URL), get_onload and set_onload.
#pragma once
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "common/attrs.h"
#include "common/wobmth.h"
#include "host/hostclasses.h"
#include "host/services.h"
#include "html/htmdoc.h"
#include "kernel/core/kernel.h"
#include "kernel/core/log.h"
#include "kernel/core/memory.h"
#include "kernel/core/options.h"
#include "kernel/objects/modules.h"
#include "kernel/objects/objects.h"
#include "kernel/objects/templates.h"
#include "kernel/styles/style_store.h"
#include "markup/mrkdoc.h"
#include "markup/mrkoda.h"
#include "tests/kernel/temp_dir.h"

namespace html_tests {

using host::AttributeItem;
using host::Object;
using host::Status;
using kel::ItemList;

namespace sel = kel::html::sel;
namespace at = kel::html::attr;

// Binary mode keeps line ends exactly as written. A file that cannot be opened reads as an empty
// string.
inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// ---- the test agent

struct AgentFields {
  // Each StringField needs two entries in define_test_agent: one among the attributes, flagged as
  // an owned string, and one in the owned list.
  host::StringField sheet_url;   // 2048
  host::StringField sheet_file;  // 2047
  host::StringField code_url;    // 2651
  host::StringField code_file;   // 2139
  host::StringField location;   // 1870: the file directory (none here)
  int32_t location_kind;         // 1880
  int32_t style_sheet_mode;      // 1879
  // Not in the attribute table: it is reached through the get_onload and set_onload methods.
  int32_t onload;
  // Stored here by the fixture, which creates the manager and also destroys it; the attribute is
  // an ordinary one, not an owned string.
  host::Object* string_manager;  // 284: the documents' environment managers use it                // what get_onload answers; set_onload sets it
};

// The method handlers below receive just the object, so the class is looked up in the current
// kernel. The fields start at the class's instance offset inside the object.
inline AgentFields& agent_fields(Object* agent) {
  const host::ClassNode* node = kernel::current().objects().find_class("HTMTEST", "ODA");
  return *reinterpret_cast<AgentFields*>(reinterpret_cast<uint8_t*>(agent) +
                                         node->info->instance_offset);
}

// full_href: item 0 is the caller's buffer; a document answers its URL (551), a path "ref:"
// and the path.
inline Status agent_full_href(void*, void*, int32_t, int32_t count, AttributeItem* list) {
  // Item 0 has to be the caller's buffer, so the searches below begin at item 1.
  if (count < 1) return host::status::bad_request;
  std::string answer;
  // A document wins over a path when both are given. With neither, the answer is empty and the
  // call still succeeds with length 0.
  if (Object* document = kel::find_object(list + 1, count - 1, at::document)) {
    AttributeItem url = kel::result_item(at::url, host::type::string);
    ItemList items{url};
    // A failed URL read is passed back before the buffer or its length is touched.
    if (Status s = kel::get_attributes(document, items); host::failed(s)) return s;
    answer = kel::item_text(items[0]);
  } else if (AttributeItem* path = kel::find_item(list + 1, count - 1, at::path)) {
    answer = "ref:" + std::string(kel::item_text(*path));
  }
  auto* buffer = static_cast<char*>(list[0].pointer);
  // The answer is cut to the buffer and gets no terminating zero; the item's length is what marks
  // its end. The path "a.html" gives "ref:a.html", length 10, but a buffer of 4 bytes receives
  // "ref:" and length 4.
  const size_t n = std::min<size_t>(answer.size(), static_cast<size_t>(list[0].length));
  std::memcpy(buffer, answer.data(), n);
  list[0].length = static_cast<int32_t>(n);
  return host::status::ok;
}

// Answers in item 0. An empty list is accepted and changes nothing.
inline Status agent_get_onload(void* object, void*, int32_t, int32_t count, AttributeItem* list) {
  if (count > 0) kel::put_int(list[0], agent_fields(static_cast<Object*>(object)).onload);
  return host::status::ok;
}

inline Status agent_set_onload(void* object, void*, int32_t, int32_t count, AttributeItem* list) {
  if (count > 0) agent_fields(static_cast<Object*>(object)).onload = kel::item_int(list[0]);
  return host::status::ok;
}

// Builds the entry for a text attribute stored in a StringField at the given offset of
// AgentFields.
constexpr host::AttributeTableEntry agent_text(int16_t code, size_t offset) {
  return {.code = code,
          .offset = static_cast<int32_t>(offset),
          .flags = host::attribute_flags::owned_string,
          .type = host::type::string};
}

// Must run before the first HTMTEST.ODA object is made. The assertion at the end leaves just this
// function when it fails, so the fixture's constructor carries on and has to check the agent
// itself.
inline void define_test_agent(kernel::ObjectSystem& objects) {
  // The three tables are static, so they stay valid after this function returns.
  static constexpr kernel::ObjectSystem::HostMethod methods[] = {
      {sel::full_href, &agent_full_href},
      {sel::get_onload, &agent_get_onload},
      {sel::set_onload, &agent_set_onload}};
  static constexpr host::AttributeTableEntry attributes[] = {
      agent_text(at::style_sheet_url, offsetof(AgentFields, sheet_url)),
      agent_text(at::style_sheet_file, offsetof(AgentFields, sheet_file)),
      agent_text(at::code_url, offsetof(AgentFields, code_url)),
      agent_text(at::code_file, offsetof(AgentFields, code_file)),
      agent_text(1870, offsetof(AgentFields, location)),
      {.code = 1880,
       .offset = offsetof(AgentFields, location_kind),
       .flags = host::attribute_flags::ordinary,
       .type = host::type::int32},
      {.code = 284,
       .offset = offsetof(AgentFields, string_manager),
       .flags = host::attribute_flags::ordinary,
       .type = host::type::object},
      {.code = at::style_sheet_mode,
       .offset = offsetof(AgentFields, style_sheet_mode),
       .flags = host::attribute_flags::ordinary,
       .type = host::type::int32},
  };
  // Keep this list in step with the agent_text entries above: the same five fields appear in both.
  static constexpr host::OwnedStringEntry owned[] = {
      {host::attribute_flags::owned_string_entry, offsetof(AgentFields, sheet_url)},
      {host::attribute_flags::owned_string_entry, offsetof(AgentFields, sheet_file)},
      {host::attribute_flags::owned_string_entry, offsetof(AgentFields, code_url)},
      {host::attribute_flags::owned_string_entry, offsetof(AgentFields, code_file)},
      {host::attribute_flags::owned_string_entry, offsetof(AgentFields, location)},
  };
  ASSERT_EQ(objects.define_host_class({"HTMTEST", "ODA", "MARKUP.ODA",
                                       static_cast<int32_t>(sizeof(AgentFields)), methods,
                                       attributes, owned}),
            0);
}

// The tests' style: elements with the slots the writers read.
constexpr std::string_view test_style = R"({"templates": {"Styles.Htmtest": {
  "Body": {"font_face": "Arial", "foreground": "#000000", "background": "#FFFFFF",
           "leftmargin": "8px", "topmargin": "8px"},
  "Frame": {},
  "Contents": {"font_face": "Arial", "bullet": "decimal"},
  "ContentItem": {"bullet": "circle"},
  "ContentProcName": {"bullet": "disc"},
  "ContentFolder": {},
  "Table": {"cellspacing": "1", "cellpadding": "4", "borderwidth": "1",
            "bordercolor": "#C1C1C1", "background": "#FAFBFE"},
  "Header": {"font_face": "Arial", "font_weight": "bold", "foreground": "#112277",
             "background": "#EDF2F9", "just": "center", "vjust": "bottom"},
  "Data": {"font_face": "Arial", "foreground": "#000000", "background": "#FFFFFF",
           "just": "right", "vjust": "top"},
  "Caption": {"font_style": "italic", "just": "left"},
  "Association": {}
}}})";

// Owns a kernel, a temporary directory, the agent and the open documents of one test. A test
// usually makes a document, sends it events, and then calls written to close it and get its text.
class HtmlTest : public ::testing::Test {
 protected:
  // The module directories, the GENERIC option, the agent class and the style all have to be set
  // up before the first make call.
  HtmlTest() {
    k.log().set_stream(nullptr);
    v_global_gcb_anchor = k.gcb();
    k.modules().set_directories({KEL_MODULE_DIR});
    k.options().set_boolean("GENERIC", true);
    define_test_agent(k.objects());
    EXPECT_EQ(k.templates().styles().load(test_style, "htmtest.json"), 0) << k.log().all_text();
    // 14 is the length of "Styles.Htmtest"; change both together.
    style = zungstl(k.templates().store(), nullptr, 0, "Styles.Htmtest", 14);
    EXPECT_NE(style, nullptr);
    agent = make("HTMTEST", "ODA");
    EXPECT_NE(agent, nullptr) << k.log().all_text();
    // The string manager is made in the agent's pool, so nothing more can be set up without an
    // agent. The members left null are skipped by the destructor.
    if (!agent) return;
    strings = make("zun", "string_manager",
                   {kel::pointer_item(host::attr::owner_context, agent->pool),
                    kel::value_item(host::string_manager::block_size, 8192)});
    EXPECT_NE(strings, nullptr) << k.log().all_text();
    agent_fields(agent).string_manager = strings;
  }
  ~HtmlTest() override {
    // The test deletes the documents; the agent keeps no body document of its own.
    if (agent) kel::markup::oda_fields(agent)->document = nullptr;
    // Documents go before the agent they were made for. Those already deleted by written are no
    // longer in the list, so none is destroyed twice.
    for (Object* d : open_documents) k.objects().destroy(d);
    if (agent) k.objects().destroy(agent);
    if (strings) k.objects().destroy(strings);
  }

  // Creates an object through the factory. The caller's items are added after the three fixed
  // ones, so the created object is read from item 2; the status of the call stays in last_status.
  Object* make(std::string_view name_space, std::string_view class_name, ItemList items = {}) {
    ItemList list{kel::string_item(host::attr::class_namespace, name_space),
                  kel::string_item(host::attr::class_name, class_name),
                  kel::result_item(host::attr::created_object, host::type::object)};
    for (int32_t i = 0; i < items.count(); ++i) list.add(items[static_cast<size_t>(i)]);
    last_status =
        wobmth(wobggcb()->factory, nullptr, host::selector::create, list.count(), list.data());
    return static_cast<Object*>(kel::item_object(list[2]));
  }

  // An HTML document on a file of the test's directory, made for the test agent in its
  // style-sheet mode, as an agent makes one.
  Object* document(const std::string& file = "out.html", ItemList more = {}) {
    // The path item refers to the string held in texts, which lives as long as the test.
    texts.push_back(dir.file(file));
    ItemList items{kel::string_item(host::attr::path, texts.back()),
                   kel::object_item(host::attr::output_agent, agent),
                   kel::object_item(host::attr::style, style),
                   kel::int_item(at::style_sheet_mode, agent_fields(agent).style_sheet_mode)};
    for (int32_t i = 0; i < more.count(); ++i) items.add(more[static_cast<size_t>(i)]);
    Object* d = make("html", "document", std::move(items));
    // Only a document that was really created is recorded for the destructor.
    if (d) open_documents.push_back(d);
    return d;
  }

  // A style of the test's own elements (a JSON object of elements) for the documents made
  // after it.
  void use_style(std::string_view elements) {
    // Each call makes a new name, Styles.T1, then Styles.T2, so a later style does not replace one
    // that an earlier document uses. For the elements {"Body": {}} the first JSON is {"templates":
    // {"Styles.T1": {"Body": {}}}}.
    const std::string name = "Styles.T" + std::to_string(++styles_made);
    const std::string json =
        "{\"templates\": {\"" + name + "\": " + std::string(elements) + "}}";
    ASSERT_EQ(k.templates().styles().load(json, "t.json"), 0) << k.log().all_text();
    style = zungstl(k.templates().store(), nullptr, 0, name.data(), static_cast<int32_t>(name.size()));
    ASSERT_NE(style, nullptr);
  }
  // Starts an element's environment on the document; without defaults its JUST and VJUST
  // stay as the element gives them.
  Status element(Object* d, std::string_view name, bool defaults = false) {
    ItemList items{kel::string_item(at::style, name)};
    if (!defaults) items.add(kel::int_item(at::no_defaults, 1));
    return send(d, sel::env_start, std::move(items));
  }

  Status send(Object* object, int32_t selector, ItemList items = {}) {
    // The list is kept in last, so results the method writes into its items can be read after the
    // call. The next send replaces them, including the sends made by helpers such as element and
    // written.
    last = std::move(items);
    return wobmth(object, nullptr, selector, last.count(), last.data());
  }

  void set_agent_text(int16_t code, std::string_view text) {
    ItemList items{kel::string_item(code, text)};
    ASSERT_EQ(kel::set_attributes(agent, items), 0);
  }
  void set_agent_int(int16_t code, int32_t value) {
    ItemList items{kel::int_item(code, value)};
    ASSERT_EQ(kel::set_attributes(agent, items), 0);
  }
  // Registers the agent's current body document. The agent's pointer is cleared again by written,
  // if it is that document, or by the destructor.
  void set_body(Object* document) {
    ItemList items{kel::object_item(at::agent_body, document)};
    ASSERT_EQ(kel::set_attributes(agent, items), 0);
  }
  // Writes the field directly, without going through the attribute call that set_agent_int uses.
  void style_sheet_mode(bool on) { agent_fields(agent).style_sheet_mode = on ? 1 : 0; }
  void author_text(bool on) { kel::markup::oda_fields(agent)->author_text = on ? 1 : 0; }

  // What a document wrote, once it is closed and deleted.
  std::string written(Object* document, const std::string& file = "out.html") {
    // The order matters: close the document, drop the agent's pointer to it, destroy it, and read
    // the file last. The name must be the one given to document, and the document pointer must not
    // be used afterwards.
    EXPECT_EQ(send(document, kel::markup::doc_selector::close), 0) << k.log().all_text();
    if (kel::markup::oda_fields(agent)->document == document)
      kel::markup::oda_fields(agent)->document = nullptr;
    EXPECT_EQ(k.objects().destroy(document), 0) << k.log().all_text();
    std::erase(open_documents, document);
    return read_file(dir.file(file));
  }

  // The fields of the MARKUP.DOCUMENT part of the object; own gives those of the HTML.DOCUMENT
  // part. Both are views into the same object at different offsets.
  kel::markup::MarkupDocumentFields& markup(Object* document) {
    const host::ClassNode* node = k.objects().find_class("MARKUP", "DOCUMENT");
    return *reinterpret_cast<kel::markup::MarkupDocumentFields*>(
        reinterpret_cast<uint8_t*>(document) + node->info->instance_offset);
  }
  kel::html::DocumentFields& own(Object* document) {
    const host::ClassNode* node = k.objects().find_class("HTML", "DOCUMENT");
    return *reinterpret_cast<kel::html::DocumentFields*>(reinterpret_cast<uint8_t*>(document) +
                                                        node->info->instance_offset);
  }

  int debug_lines(std::string_view text) {
    int n = 0;
    // Counts log records, not occurrences: a record that holds the text twice adds one.
    for (const auto& r : k.log().records()) n += r.text.find(text) != std::string::npos;
    return n;
  }

  // Declared first, so it is destroyed last, after the other members.
  kernel::Kernel k;
  testing_support::TempDir dir;
  // The style given to documents made from now on; use_style replaces it.
  void* style = nullptr;
  Object* agent = nullptr;
  Object* strings = nullptr;
  std::vector<Object*> open_documents;
  // A deque, because adding at its end does not move the strings already there. Items refer to
  // these strings, and in a vector growth could leave them pointing at freed memory.
  std::deque<std::string> texts;
  // Set by make alone; send returns its status instead.
  Status last_status = 0;
  ItemList last;
  int styles_made = 0;
};

}  // namespace html_tests
