// What the printer destination's tests share: a kernel that loads kelmrk and kelpso, the
// recording fake easel as the printer, and printer documents made through the class factory
// and driven without an agent.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "common/attrs.h"
#include "common/prtctx.h"
#include "common/wobmth.h"
#include "gendoc/gendoc.h"
#include "host/services.h"
#include "kernel/core/kernel.h"
#include "kernel/core/log.h"
#include "kernel/core/options.h"
#include "kernel/objects/modules.h"
#include "kernel/objects/objects.h"
#include "tests/kernel/temp_dir.h"
#include "tests/support/fake_easel.h"

namespace printer_tests {

using host::AttributeItem;
using host::Object;
using host::Status;
using kel::ItemList;

class PrinterTest : public ::testing::Test {
 protected:
  PrinterTest() {
    k.log().set_stream(nullptr);
    v_global_gcb_anchor = k.gcb();
    k.modules().set_directories({KEL_MODULE_DIR});
  }

  // An object made through the class factory, as a module makes one.
  Object* make(std::string_view name_space, std::string_view class_name, ItemList items = {}) {
    ItemList list{kel::string_item(host::attr::class_namespace, name_space),
                  kel::string_item(host::attr::class_name, class_name),
                  kel::result_item(host::attr::created_object, host::type::object)};
    for (int32_t i = 0; i < items.count(); ++i) list.add(items[static_cast<size_t>(i)]);
    last_status =
        wobmth(wobggcb()->factory, nullptr, host::selector::create, list.count(), list.data());
    return static_cast<Object*>(kel::item_object(list[2]));
  }

  // A PostScript (or, with its own flag items, another) printer document writing to a file of the test's directory.
  Object* document(ItemList more = {}, bool postscript = true) {
    path = dir.file("out.ps");
    ItemList items{kel::string_item(527, path)};
    if (postscript) items.add(kel::int_item(2334, 0));
    for (int32_t i = 0; i < more.count(); ++i) items.add(more[static_cast<size_t>(i)]);
    Object* d = make("printer", "document", std::move(items));
    EXPECT_EQ(last_status, 0) << k.log().all_text();
    return d;
  }

  Status send(Object* object, int32_t selector, ItemList items = {}) {
    last = std::move(items);
    return wobmth(object, nullptr, selector, last.count(), last.data());
  }

  static kel::gendoc::DocumentFields& doc(Object* document) {
    const host::ClassNode* node = kernel::current().objects().find_class("GENDOC", "DOCUMENT");
    return *reinterpret_cast<kel::gendoc::DocumentFields*>(reinterpret_cast<uint8_t*>(document) +
                                                          node->info->instance_offset);
  }
  static kel::PrintContext* context(Object* document) { return doc(document).print_context; }

  // A paragraph of text, as the views send it.
  Status paragraph(Object* d, std::string_view text) {
    return send(d, 816, {kel::string_item(153, text)});
  }

  int status_logs() {
    int n = 0;
    for (const auto& r : k.log().records()) n += r.kind == kernel::LogRecord::Kind::status;
    return n;
  }
  int messages(int32_t set, int32_t number) {
    int n = 0;
    for (const auto& r : k.log().records())
      n += r.kind == kernel::LogRecord::Kind::message && r.set == set && r.number == number;
    return n;
  }

  // The fake easel's calls from the first of the given service on, of the drawing services only.
  std::vector<std::string> drawing_calls() const {
    static const char* const drawing[] = {"yugflsh", "yugback", "yugeras", "yugrect", "yugsclr",
                                          "yugtext", "yugorgn", "yugclip", "yugdlcl", "yugdrcl"};
    std::vector<std::string> out;
    for (const std::string& call : easel.calls) {
      for (const char* name : drawing) {
        const std::string n(name);
        if (call == n || call.rfind(n + " ", 0) == 0) out.push_back(call);
      }
    }
    return out;
  }

  kernel::Kernel k;
  testing_support::FakeEasel easel;
  testing_support::TempDir dir;
  std::string path;
  Status last_status = 0;
  ItemList last;
};

}  // namespace printer_tests
