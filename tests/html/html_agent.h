// The HTML tests' agent: a real HTML.ODA with the tests' style and output notices on, and
// what its tests ask of it (presentation, references, anchors, the notices sent).
#pragma once
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "host/output.h"
#include "html/htmoda.h"
#include "kernel/core/printing.h"
#include "kernel/objects/hostclasses.h"
#include "tests/html/html_fixture.h"

namespace html_tests {

namespace osel = kel::html::oda::sel;
namespace oat = kel::html::oda::attr;
using kel::html::oda::HtmlOdaFields;

// The constructor assigns this as the whole agent options value, so no other option bit is set.
constexpr uint32_t notices_bit = 0x100;

class Agent : public HtmlTest {
 protected:
  Agent() {
    k.host_classes().output_context().layer_context = k.templates().store();
    k.host_classes().agent_options() = notices_bit;
    // The base constructor has already loaded the modules and the style. The layer context and the
    // notices option are set first, so both are in place while the agent is being created.
    html = make("html", "oda");
    EXPECT_NE(html, nullptr) << k.log().all_text();
  }
  // Runs before the base destructor, so this agent goes while the kernel and the fixture's objects
  // still exist.
  ~Agent() override {
    if (html) k.objects().destroy(html);
  }

  HtmlOdaFields& f() {
    const host::ClassNode* node = k.objects().find_class("HTML", "ODA");
    return *reinterpret_cast<HtmlOdaFields*>(reinterpret_cast<uint8_t*>(html) +
                                             node->info->instance_offset);
  }

  // presentation with the destination record first and the style of the tests.
  Status present(ItemList items) {
    // The record must stay item 0 and the style item 1; the caller's items keep their order from
    // item 2 on.
    ItemList list{kel::pointer_item(0, record)};
    list.add(kel::string_item(oat::style, "Htmtest"));
    for (int32_t i = 0; i < items.count(); ++i) list.add(items[static_cast<size_t>(i)]);
    return send(html, osel::presentation, std::move(list));
  }
  // The item refers to the string kept in texts, not to a temporary, so it stays usable after this
  // returns.
  AttributeItem file(int16_t code, const std::string& name) {
    texts.push_back(dir.file(name));
    return kel::string_item(code, texts.back());
  }
  std::string text_of(const std::string& name) { return read_file(dir.file(name)); }
  bool exists(const std::string& name) { return std::filesystem::exists(dir.file(name)); }

  Status call(int32_t selector, ItemList items = {}) { return send(html, selector, std::move(items)); }
  // A text attribute of an object.
  static std::string text_attribute(Object* object, int16_t code) {
    // A null object or a failed read gives an empty string, which a test cannot tell from an empty
    // attribute.
    ItemList items{kel::result_item(code, host::type::string)};
    if (!object || host::failed(kel::get_attributes(object, items))) return "";
    return std::string(kel::item_text(items[0]));
  }
  static int32_t int_attribute(Object* object, int16_t code) {
    ItemList items{kel::result_item(code, host::type::int32)};
    if (!object || host::failed(kel::get_attributes(object, items))) return -1;
    return kel::item_int(items[0]);
  }
  std::string anchor() { return text_attribute(f().markup.document, 978); }
  std::string href(ItemList items) {
    char buffer[1024] = {};
    // Item 0 lends the method this local buffer and its size. send gets a copy of the list, so the
    // answered length is in last[0], not in list, and the text must be copied out before the
    // buffer goes.
    ItemList list{kel::string_item(0, buffer, sizeof buffer)};
    for (int32_t i = 0; i < items.count(); ++i) list.add(items[static_cast<size_t>(i)]);
    EXPECT_EQ(send(html, osel::full_href, list), 0) << k.log().all_text();
    return std::string(kel::item_text(last[0]));
  }

  // The notices as "event kind name".
  std::vector<std::string> notices() {
    std::vector<std::string> out;
    for (const auto& n : k.printing().notices()) {
      int32_t which = 0;
      std::memcpy(&which, n.packet.data() + 4, 4);
      std::string name = n.file();
      // For event 256 the name starts at byte 12 and the last 5 bytes are dropped: a 30-byte
      // packet gives 13 characters. Its kind is printed as 0, and only the file name is kept, so
      // the temporary directory never shows.
      if (n.event == 256) name = n.packet.substr(12, n.packet.size() - 17);
      out.push_back(std::to_string(n.event) + " " + std::to_string(n.event == 256 ? 0 : which) +
                    " " + std::filesystem::path(name).filename().string());
    }
    return out;
  }

  Object* html = nullptr;
  int32_t record[8] = {};
};

}  // namespace html_tests
