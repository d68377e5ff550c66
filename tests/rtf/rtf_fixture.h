// What the RTF destination's tests share: a kernel that loads kelmrk and kelrtf with the
// recording fake easel as the measuring printer and GENERIC on, RTF documents made through
// the class factory and driven without an agent, and the file a document wrote.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "common/attrs.h"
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

namespace rtf_tests {

using host::AttributeItem;
using host::Object;
using host::Status;
using kel::ItemList;

class RtfTest : public ::testing::Test {
 protected:
  RtfTest() {
    k.log().set_stream(nullptr);
    v_global_gcb_anchor = k.gcb();
    k.modules().set_directories({KEL_MODULE_DIR});
    k.options().set_boolean("GENERIC", true);
  }

  Object* make(std::string_view name_space, std::string_view class_name, ItemList items = {}) {
    ItemList list{kel::string_item(host::attr::class_namespace, name_space),
                  kel::string_item(host::attr::class_name, class_name),
                  kel::result_item(host::attr::created_object, host::type::object)};
    for (int32_t i = 0; i < items.count(); ++i) list.add(items[static_cast<size_t>(i)]);
    last_status =
        wobmth(wobggcb()->factory, nullptr, host::selector::create, list.count(), list.data());
    return static_cast<Object*>(kel::item_object(list[2]));
  }

  // An RTF document writing the file `name` of the test's directory.
  Object* document(ItemList more = {}, const std::string& name = "out.rtf") {
    path = dir.file(name);
    ItemList items{kel::string_item(527, path)};
    for (int32_t i = 0; i < more.count(); ++i) items.add(more[static_cast<size_t>(i)]);
    Object* d = make("rtf", "document", std::move(items));
    EXPECT_EQ(last_status, 0) << k.log().all_text();
    return d;
  }

  Status send(Object* object, int32_t selector, ItemList items = {}) {
    last = std::move(items);
    return wobmth(object, nullptr, selector, last.count(), last.data());
  }

  // Ends, closes and deletes the document; answers the file it wrote.
  std::string finish(Object* d) {
    if (!d) return "";
    EXPECT_EQ(send(d, 806), 0) << k.log().all_text();
    EXPECT_EQ(send(d, 494), 0);
    host::call_slot(d->class_node->delete_slot, d, 4, 0, nullptr);
    return testing_support::read_file(path);
  }

  static kel::gendoc::DocumentFields& generic(Object* document) {
    const host::ClassNode* node = kernel::current().objects().find_class("GENDOC", "DOCUMENT");
    return *reinterpret_cast<kel::gendoc::DocumentFields*>(reinterpret_cast<uint8_t*>(document) +
                                                          node->info->instance_offset);
  }

  // A paragraph as the views send it.
  Status paragraph(Object* d, std::string_view text) {
    return send(d, 816, {kel::string_item(153, text)});
  }

  // The pinned documents, written with GENERIC on: each answers the file it wrote.
  // An empty document.
  std::string empty_document(const std::string& name = "empty.rtf") {
    Object* d = document({}, name);
    EXPECT_EQ(send(d, 805), 0) << k.log().all_text();
    return finish(d);
  }
  // A document with a title holding the characters RTF reserves, paragraphs with line
  // breaks and every inline function, and a link to a bookmark.
  std::string text_document(const std::string& name = "text.rtf") {
    Object* d = document({kel::string_item(292, "Sales {2024} \\ Q1")}, name);
    EXPECT_EQ(send(d, 805), 0) << k.log().all_text();
    const std::string e = "\x03";
    EXPECT_EQ(paragraph(d, "First paragraph."), 0);
    EXPECT_EQ(paragraph(d, "Second line" + e + "nthird line" + e + "2nafter two breaks"), 0);
    EXPECT_EQ(paragraph(d, "x" + e + "SUPER2" + e + "SUPERSUBOFF, H" + e + "SUB2" + e +
                               "SUPERSUBOFFO, " + e + "SYM_DAGGER" + e + "SYM_SIGMA"),
              0);
    EXPECT_EQ(paragraph(d, "100" + e + "% sure" + e + "_" + e + "_kept, " + e + "5R{\\b}" +
                               " raw, " + e + " blank, " + e + "-2nbroken, " + e + "wwrapped text"),
              0);
    EXPECT_EQ(paragraph(d, "ignored" + e + "m" + e + "h" + e + "a" + e + "I functions, " + e +
                               "xunknown"),
              0);
    EXPECT_EQ(send(d, 807), 0);
    EXPECT_EQ(send(d, 810, {kel::string_item(0, "See the totals"),
                            kel::string_item(0, "report.rtf#totals")}),
              0);
    EXPECT_EQ(send(d, 996), 0);
    EXPECT_EQ(paragraph(d, "Last paragraph."), 0);
    return finish(d);
  }

  // A table of a head row and twelve body rows of three cells, among them a cell holding a
  // link, one with a protected blank, one spanning two columns, one whose text switches style
  // and one spanning two rows: the table holds some of its body rows in their compact form and
  // keeps others as objects. `before_end` is called with the document as the table ends.
  template <typename BeforeEnd>
  std::string held_rows_document(BeforeEnd before_end, const std::string& name = "held_rows.rtf") {
    constexpr int32_t table_start = 823, table_end = 825, head_start = 829, head_end = 830,
                      row_start = 835, row_end = 837, format_text = 838, format_cell = 839,
                      cell_start = 846, cell_end = 847, href = 810;
    Object* d = document({}, name);
    EXPECT_EQ(send(d, 805), 0) << k.log().all_text();
    const auto cell = [&](std::string_view text, ItemList more = {}) {
      ItemList items{kel::string_item(153, text)};
      for (int32_t i = 0; i < more.count(); ++i) items.add(more[static_cast<size_t>(i)]);
      EXPECT_EQ(send(d, format_cell, std::move(items)), 0) << text << k.log().all_text();
    };
    const auto open_cell = [&](int32_t selector, ItemList items) {
      EXPECT_EQ(send(d, cell_start), 0);
      EXPECT_EQ(send(d, selector, std::move(items)), 0) << k.log().all_text();
      EXPECT_EQ(send(d, cell_end), 0);
    };
    EXPECT_EQ(send(d, table_start), 0) << k.log().all_text();
    EXPECT_EQ(send(d, head_start), 0);
    EXPECT_EQ(send(d, row_start), 0);
    for (const char* heading : {"Name", "Kind", "Count"}) cell(heading);
    EXPECT_EQ(send(d, row_end), 0);
    EXPECT_EQ(send(d, head_end), 0);
    for (int r = 0; r < 12; ++r) {
      const std::string n = std::to_string(r);
      EXPECT_EQ(send(d, row_start), 0);
      switch (r) {
        case 1:
          open_cell(href, {kel::string_item(0, "site " + n),
                           kel::string_item(0, "http://example.com/" + n)});
          break;
        case 2:
          cell("kept\x03_together " + n);
          break;
        case 3:
          cell("wide " + n, {kel::int_item(842, 2)});
          break;
        case 4:
          open_cell(format_text, {kel::string_item(0, "styled {" + n + "}")});
          break;
        case 9:
          cell("tall " + n, {kel::int_item(843, 2)});
          break;
        default:
          cell("name " + n);
      }
      if (r != 3) cell("kind & " + n);
      if (r != 10) cell(n + "00");
      EXPECT_EQ(send(d, row_end), 0);
    }
    before_end(d);
    EXPECT_EQ(send(d, table_end), 0) << k.log().all_text();
    return finish(d);
  }

  int messages(int32_t set, int32_t number) {
    int n = 0;
    for (const auto& r : k.log().records())
      n += r.kind == kernel::LogRecord::Kind::message && r.set == set && r.number == number;
    return n;
  }

  kernel::Kernel k;
  testing_support::FakeEasel easel;
  testing_support::TempDir dir;
  std::string path;
  Status last_status = 0;
  ItemList last;
};

}  // namespace rtf_tests
