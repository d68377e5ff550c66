// What the stream tests share: a kernel whose factory loads kelmrk on first use, streams made
// by class name and driven by selector as a document drives them, and readings of the log.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/attrs.h"
#include "common/wobmth.h"
#include "host/services.h"
#include "kernel/core/kernel.h"
#include "kernel/core/log.h"
#include "kernel/objects/modules.h"
#include "markup/mrkstr.h"
#include "tests/kernel/temp_dir.h"

namespace stream_tests {

using host::AttributeItem;
using host::Object;
using host::Status;
namespace sel = kel::stream::sel;
namespace sattr = kel::stream::attr;

class StreamTest : public ::testing::Test {
 protected:
  StreamTest() {
    k.log().set_stream(nullptr);
    v_global_gcb_anchor = k.gcb();
    k.modules().set_directories({KEL_MODULE_DIR});
  }

  // Selector 147 on the class factory with namespace "zun" and the class name.
  Status create(std::string_view class_name, std::vector<AttributeItem> items, Object** stream) {
    kel::ItemList list{kel::string_item(host::attr::class_namespace, "zun"),
                       kel::string_item(host::attr::class_name, class_name),
                       kel::result_item(host::attr::created_object, host::type::object)};
    for (const AttributeItem& item : items) list.add(item);
    const Status status =
        wobmth(wobggcb()->factory, nullptr, host::selector::create, list.count(), list.data());
    *stream = static_cast<Object*>(kel::item_object(list[2]));
    return status;
  }
  Object* make(std::string_view class_name, std::vector<AttributeItem> items = {}) {
    Object* stream = nullptr;
    EXPECT_EQ(create(class_name, std::move(items), &stream), 0) << class_name;
    EXPECT_NE(stream, nullptr) << class_name;
    return stream;
  }

  Status send(Object* stream, int32_t selector, kel::ItemList list = {}) {
    last = std::move(list);
    return wobmth(stream, nullptr, selector, last.count(), last.data());
  }
  Status open(Object* stream, char mode) {
    return send(stream, sel::open, {kel::char_item(host::attr::positional, mode)});
  }
  Status write(Object* stream, std::string_view bytes) {
    return send(stream, sel::write,
                {kel::address_item(host::attr::write_buffer, const_cast<char*>(bytes.data())),
                 kel::value_item(host::attr::write_count, static_cast<int32_t>(bytes.size()))});
  }
  // Reads up to wanted bytes into out; answers the read's status.
  Status read(Object* stream, int32_t wanted, std::string& out) {
    out.assign(static_cast<size_t>(wanted), '\0');
    const Status status = send(stream, sel::read,
                               {kel::address_item(host::attr::write_buffer, out.data()),
                                kel::value_item(host::attr::write_count, wanted),
                                kel::result_item(sattr::read_answer, host::type::value32)});
    out.resize(static_cast<size_t>(kel::item_int(last[2])));
    return status;
  }
  Status close(Object* stream) { return send(stream, sel::close); }
  Status destroy(Object* stream) {
    return host::call_slot(stream->class_node->delete_slot, stream, host::selector::delete_object,
                           0, nullptr);
  }

  std::string text(Object* stream, int16_t code) {
    AttributeItem item = kel::result_item(code, host::type::string);
    EXPECT_EQ(host::call_slot(stream->class_node->get_slot, stream, host::selector::get, 1, &item),
              0)
        << code;
    return std::string(kel::item_text(item));
  }
  double size(Object* stream) {
    AttributeItem item = kel::result_item(sattr::size, host::type::real);
    EXPECT_EQ(host::call_slot(stream->class_node->get_slot, stream, host::selector::get, 1, &item),
              0);
    return item.value.real;
  }
  const uint8_t* table(Object* stream) {
    AttributeItem item = kel::result_item(host::attr::translate_table, host::type::host_pointer);
    EXPECT_EQ(host::call_slot(stream->class_node->get_slot, stream, host::selector::get, 1, &item),
              0);
    return static_cast<const uint8_t*>(item.value.address);
  }

  // What a stream that only writes answers the other requests: read, seek and copy are
  // refused with message 580/79, setsize with 580/80.
  void expect_write_only(Object* stream) {
    struct Case {
      int32_t selector;
      int32_t message;
    };
    for (const Case& c :
         {Case{sel::read, 79}, Case{sel::seek, 79}, Case{sel::copy, 79}, Case{sel::setsize, 80}}) {
      SCOPED_TRACE(c.selector);
      k.log().clear();
      EXPECT_EQ(send(stream, c.selector), host::status::already_reported);
      EXPECT_EQ(messages(580, c.message).size(), 1u);
    }
  }

  // Log records of a message (set, number), of a status text, and literal lines.
  std::vector<kernel::LogRecord> messages(int32_t set, int32_t number) {
    std::vector<kernel::LogRecord> found;
    for (const auto& r : k.log().records()) {
      if (r.kind == kernel::LogRecord::Kind::message && r.set == set && r.number == number)
        found.push_back(r);
    }
    return found;
  }
  int statuses(Status code) {
    int n = 0;
    for (const auto& r : k.log().records())
      n += r.kind == kernel::LogRecord::Kind::status && r.code == code;
    return n;
  }
  std::vector<std::string> lines() {
    std::vector<std::string> found;
    for (const auto& r : k.log().records()) {
      if (r.kind == kernel::LogRecord::Kind::literal) found.push_back(r.text);
    }
    return found;
  }

  testing_support::TempDir dir;
  kernel::Kernel k;
  kel::ItemList last;  // the list of the last send, with its answers
};

}  // namespace stream_tests
