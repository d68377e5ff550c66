// What the tests of the tagset document share: a kernel that loads kelmrk and kelxml, with
// the GENERIC option on so that dates and versions are fixed, the small tagsets of
// tests/tagsets/data/table_test.tpl compiled into its store, and XML.DOCUMENT objects made
// through the class factory that write to files of the test's own directory.
#pragma once
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "kel_source_dir.h"
#include "common/attrs.h"
#include "common/wobmth.h"
#include "host/services.h"
#include "kernel/core/kernel.h"
#include "kernel/core/log.h"
#include "kernel/objects/modules.h"
#include "kernel/objects/objects.h"
#include "kernel/core/options.h"
#include "kernel/tagsets/tagset_store.h"
#include "kernel/objects/templates.h"
#include "markup/mrkdoc.h"
#include "tagsets/xmldoc.h"
#include "tests/kernel/temp_dir.h"

namespace xmldoc_tests {

using host::AttributeItem;
using host::Object;
using host::Status;
using kel::ItemList;

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline std::filesystem::path data_file(std::string_view name) {
  return std::filesystem::path(KEL_SOURCE_DIR "/tests/tagsets") / "data" / name;
}

class XmlDocumentTest : public ::testing::Test {
 protected:
  XmlDocumentTest() {
    k.log().set_stream(nullptr);
    v_global_gcb_anchor = k.gcb();
    k.modules().set_directories({KEL_MODULE_DIR});
    k.options().set_boolean("GENERIC", true);
    zuntini(0);
    compile(read_file(data_file("table_test.tpl")));
  }

  void compile(const std::string& source) {
    kernel::CompileError error;
    ASSERT_EQ(k.templates().tagsets().compile(source, "test.tpl", &error), 0) << error.text();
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

  // A tagset document writing to the file name in the test's directory.
  Object* document(std::string_view tagset, const std::string& file = "out.txt",
                   ItemList more = {}) {
    paths.push_back(dir.file(file));
    ItemList items{kel::string_item(host::attr::path, paths.back()),
                   kel::string_item(xml::doc_attr::tagset_name, tagset)};
    for (int32_t i = 0; i < more.count(); ++i) items.add(more[static_cast<size_t>(i)]);
    return make("xml", "document", std::move(items));
  }

  Status send(Object* object, int32_t selector, ItemList items = {}) {
    last = std::move(items);
    return wobmth(object, nullptr, selector, last.count(), last.data());
  }

  // A text attribute through the object's get slot.
  std::string text(Object* object, int16_t code) {
    AttributeItem item = kel::result_item(code, host::type::string);
    EXPECT_EQ(host::call_slot(object->class_node->get_slot, object, host::selector::get, 1, &item),
              0)
        << code;
    return std::string(kel::item_text(item));
  }
  int32_t integer(Object* object, int16_t code) {
    AttributeItem item = kel::result_item(code, host::type::int32);
    EXPECT_EQ(host::call_slot(object->class_node->get_slot, object, host::selector::get, 1, &item),
              0)
        << code;
    return kel::item_int(item);
  }

  // Sets the document's title and raises an event of its tagset (one that writes it).
  void raise_with_title(Object* document, std::string_view title, std::string_view event = "t") {
    AttributeItem item = kel::string_item(xml::doc_attr::title, title);
    EXPECT_EQ(host::call_slot(document->class_node->set_slot, document, host::selector::set, 1,
                              &item),
              0);
    EXPECT_EQ(send(document, xml::sel::event_out, {kel::string_item(host::attr::positional, event)}),
              0)
        << k.log().all_text();
  }

  // What a document wrote once it is deleted.
  std::string written(Object* document, const std::string& file = "out.txt") {
    EXPECT_EQ(send(document, kel::markup::doc_selector::close), 0) << k.log().all_text();
    EXPECT_EQ(k.objects().destroy(document), 0) << k.log().all_text();
    return read_file(dir.file(file));
  }

  bool logged(int32_t set, int32_t number) {
    for (const auto& r : k.log().records())
      if (r.kind == kernel::LogRecord::Kind::message && r.set == set && r.number == number)
        return true;
    return false;
  }

  kernel::Kernel k;
  testing_support::TempDir dir;
  std::deque<std::string> paths;  // the texts creation items point at
  Status last_status = 0;
  ItemList last;
};

}  // namespace xmldoc_tests
