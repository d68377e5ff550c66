// What the markup document and section tests share: a kernel that loads kelmrk, objects made
// through the class factory, a sink class of the tests' own ("MRKTEST"."sink") that records
// each write it receives, and a document class of the tests' own ("MRKTEST"."document")
// below MARKUP.DOCUMENT that answers what the markup document leaves to its subclasses:
// '<', '&' and the blank are special ("&lt;", "&amp;", "&nbsp;"), the break text is
// "<br>", spans are "<span>" and "</span>", and no_clean answers a setting of the test.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "common/attrs.h"
#include "common/classarg.h"
#include "common/genstr.h"
#include "common/wobmth.h"
#include "common/wzstr.h"
#include "gendoc/genenv.h"
#include "host/hostclasses.h"
#include "host/output.h"
#include "host/services.h"
#include "kernel/core/kernel.h"
#include "kernel/core/log.h"
#include "kernel/core/memory.h"
#include "kernel/objects/modules.h"
#include "kernel/objects/objects.h"
#include "kernel/core/tasks.h"
#include "markup/mrkdoc.h"
#include "markup/mrksect.h"
#include "markup/mrkstr.h"
#include "tests/kernel/temp_dir.h"

namespace markup_tests {

using host::AttributeItem;
using host::Object;
using host::Status;
using kel::ItemList;

// The bytes each sink received, and the writes one by one.
struct SinkRecord {
  std::string bytes;
  std::vector<std::string> writes;
};
inline std::map<const void*, SinkRecord>* sinks = nullptr;

inline Status sink_write(void* object, void*, int32_t, int32_t count, AttributeItem* list) {
  if (count != 2) return host::status::bad_request;
  const auto* bytes = static_cast<const char*>(kel::item_object(list[0]));
  const auto n = static_cast<size_t>(kel::item_int(list[1]));
  SinkRecord& r = (*sinks)[object];
  r.writes.emplace_back(bytes, n);
  r.bytes.append(bytes, n);
  return 0;
}

// What the test document answers, and what it was asked.
struct DocumentSettings {
  int32_t no_clean = 0;        // the answer of no_clean
  Status no_clean_status = 0;  // a failure no_clean answers instead
  int no_clean_calls = 0;
  std::vector<std::string> functions;  // format_function's name, "/" before an end
  bool special = true;                 // get_special_chars names the three characters
  bool parent_no_clean = false;        // no_clean is passed on to MARKUP.DOCUMENT's chain
  const char* split = "<br>";          // get_split's answer; null: no text at all
};
inline DocumentSettings* settings = nullptr;

inline Status test_special_chars(void* object, void*, int32_t, int32_t count, AttributeItem* list) {
  auto* self = static_cast<Object*>(object);
  auto* special = static_cast<kel::markup::SpecialCharacters*>(kel::item_object(list[0]));
  if (!settings->special) return 0;
  struct Entry {
    char character;
    std::string_view text;
  };
  constexpr Entry entries[] = {{'<', "&lt;"}, {'&', "&amp;"}, {' ', "&nbsp;"}};
  constexpr int32_t n = 3;
  special->count = n;
  special->characters = static_cast<char*>(vmalloc_handler(self->pool, n, 4));
  special->substitutions = static_cast<kel::markup::Substitution*>(
      vmalloc_handler(self->pool, n * sizeof(kel::markup::Substitution), 4));
  for (int32_t i = 0; i < n; ++i) {
    special->characters[i] = entries[i].character;
    kel::markup::Substitution& s = special->substitutions[i];
    std::memcpy(s.text, entries[i].text.data(), entries[i].text.size());
    s.length = static_cast<int32_t>(entries[i].text.size());
  }
  return 0;
}

inline Status test_no_clean(void* object, void*, int32_t selector, int32_t count,
                            AttributeItem* list) {
  ++settings->no_clean_calls;
  if (settings->parent_no_clean) {
    host::ClassNode* node = kernel::current().objects().find_class("MARKUP", "DOCUMENT");
    return wobmth(object, node, selector, count, list);
  }
  if (host::failed(settings->no_clean_status)) return settings->no_clean_status;
  if (count > 1) kel::put_int(list[1], settings->no_clean);
  return 0;
}

inline Status test_get_split(void*, void*, int32_t, int32_t count, AttributeItem* list) {
  const char* split = settings ? settings->split : "<br>";
  if (count > 0) kel::put_text(list[0], split, split ? static_cast<int32_t>(std::strlen(split)) : 0);
  return 0;
}

inline Status test_format_function(void* object, void*, int32_t, int32_t count,
                                   AttributeItem* list) {
  auto* self = static_cast<Object*>(object);
  const AttributeItem* name = kel::find_item(list, count, 112);
  const bool end = kel::find_item(list, count, 458) != nullptr;
  auto* out = static_cast<kel::GenString*>(kel::item_object(*kel::find_item(list, count, 2698)));
  const std::string called = (end ? "/" : "") + std::string(kel::item_text(*name));
  settings->functions.push_back(called);
  const std::string markup = "<" + called + ">";
  return set_gen_string(nullptr, self->pool, out, markup.data(),
                        static_cast<int32_t>(markup.size()), kel::gen::no_split,
                        kel::gen::raw_append);
}

// MRKTEST.ENVIRONMENT's resolve: every slot as specified.
inline Status test_resolve(void* object, void*, int32_t, int32_t, AttributeItem*) {
  const host::ClassNode* node = kernel::current().objects().find_class("GENDOC", "ENVIRONMENT");
  auto& f = *reinterpret_cast<kel::gendoc::EnvironmentFields*>(static_cast<uint8_t*>(object) +
                                                               node->info->instance_offset);
  for (int32_t i = 1; i <= host::style::slot_count; ++i) f.resolved[i] = f.specified[i];
  return 0;
}

class MarkupTest : public ::testing::Test {
 protected:
  MarkupTest() {
    k.log().set_stream(nullptr);
    v_global_gcb_anchor = k.gcb();
    k.modules().set_directories({KEL_MODULE_DIR});
    sinks = &sink_records;
    static constexpr kernel::ObjectSystem::HostMethod sink_methods[] = {
        {kel::stream::sel::write, &sink_write}};
    EXPECT_EQ(k.objects().define_host_class({"MRKTEST", "SINK", "", 0, sink_methods, {}, {}}), 0);
    settings = &document_settings;
  }
  ~MarkupTest() override {
    sinks = nullptr;
    settings = nullptr;
  }

  // The test document class and the element classes its document makes by name.
  void define_test_document() {
    namespace ds = kel::markup::doc_selector;
    static constexpr kernel::ObjectSystem::HostMethod document_methods[] = {
        {ds::get_special_chars, &test_special_chars},
        {ds::no_clean, &test_no_clean},
        {ds::get_split, &test_get_split},
        {ds::format_function, &test_format_function}};
    kernel::ObjectSystem& o = k.objects();
    ASSERT_EQ(o.define_host_class({"MRKTEST", "ENV_MGR", "MARKUP.ENV_MGR", 0, {}, {}, {}}), 0);
    static constexpr kernel::ObjectSystem::HostMethod environment_methods[] = {
        {kel::gendoc::env_selector::resolve, &test_resolve}};
    ASSERT_EQ(o.define_host_class(
                  {"MRKTEST", "ENVIRONMENT", "GENDOC.ENVIRONMENT", 0, environment_methods, {}, {}}),
              0);
    // putit reads the transcoding switch from host words at the start of the instance data
    // of the document's own class; these stay zero: nothing is transcoded.
    ASSERT_EQ(o.define_host_class({"MRKTEST",
                                   "DOCUMENT",
                                   "MARKUP.DOCUMENT",
                                   sizeof(host::HostWords),
                                   document_methods,
                                   {},
                                   {}}),
              0);
  }
  // A test document writing to the file; the creation answers stay in `last`.
  Object* document(const std::string& path, ItemList items = {}) {
    items.add(kel::string_item(host::attr::path, path));
    Object* d = make("MRKTEST", "document", std::move(items));
    return d;
  }
  kel::markup::MarkupDocumentFields& fields(Object* document) {
    const host::ClassNode* node = k.objects().find_class("MARKUP", "DOCUMENT");
    return *reinterpret_cast<kel::markup::MarkupDocumentFields*>(
        reinterpret_cast<uint8_t*>(document) + node->info->instance_offset);
  }
  std::string clean_buffer(Object* document) {
    const kel::PutBlock& b = fields(document).put;
    return std::string(b.clean_buffer, static_cast<size_t>(b.clean_length));
  }

  // An object made through the class factory, as a module makes one; the answers of the
  // creation items stay in `last`.
  Object* make(std::string_view name_space, std::string_view class_name, ItemList items = {}) {
    ItemList list{kel::string_item(host::attr::class_namespace, name_space),
                  kel::string_item(host::attr::class_name, class_name),
                  kel::result_item(host::attr::created_object, host::type::object)};
    for (int32_t i = 0; i < items.count(); ++i) list.add(items[static_cast<size_t>(i)]);
    last_status =
        wobmth(wobggcb()->factory, nullptr, host::selector::create, list.count(), list.data());
    last = list;
    return static_cast<Object*>(kel::item_object(list[2]));
  }
  Object* sink() { return make("MRKTEST", "sink"); }
  const std::string& received(const Object* sink) { return sink_records[sink].bytes; }

  Status send(Object* object, int32_t selector, ItemList items = {}) {
    last = std::move(items);
    return wobmth(object, nullptr, selector, last.count(), last.data());
  }
  Status destroy(Object* object) { return k.objects().destroy(object); }

  // A get of one attribute through the object's get slot.
  AttributeItem get(Object* object, int16_t code, int16_t type) {
    AttributeItem item = kel::result_item(code, type);
    EXPECT_EQ(host::call_slot(object->class_node->get_slot, object, host::selector::get, 1, &item),
              0)
        << code;
    return item;
  }

  int statuses(Status code) {
    int n = 0;
    for (const auto& r : k.log().records())
      n += r.kind == kernel::LogRecord::Kind::status && r.code == code;
    return n;
  }

  kernel::Kernel k;
  testing_support::TempDir dir;
  DocumentSettings document_settings;
  std::map<const void*, SinkRecord> sink_records;
  Status last_status = 0;
  ItemList last;
};

}  // namespace markup_tests
