// Fuzz target of the compiled event stream reader: the input is the stream of one event,
// restored by TEMPLATE.EVENT (kelxml) as the template store restores a stored tagset's
// events. The texts the stream's string ids name are a fixed table.
#include <cstdint>
#include <string>
#include <vector>

#include "common/attrs.h"
#include "common/wobmth.h"
#include "host/services.h"
#include "host/templates.h"
#include "kernel/tagsets/event_stream.h"
#include "kernel/core/kernel.h"
#include "kernel/core/log.h"
#include "kernel/objects/objects.h"
#include "kernel/objects/templates.h"

namespace {

const std::vector<std::string> texts = {"<td", "VALUE", "x", "row", "HTMLCLASS", "Header", "", "ü"};

struct Setup {
  Setup() {
    k.log().set_stream(nullptr);
    v_global_gcb_anchor = k.gcb();
    kel::ItemList items{kel::pointer_item(host::attr::owner_context, k.templates().pool())};
    k.objects().create("zun", "string_manager", items.count(), items.data(), &manager);
    for (const std::string& t : texts) zunstxt(manager, t.data(), static_cast<int32_t>(t.size()));
  }
  kernel::Kernel k;
  host::Object* manager = nullptr;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Setup s;
  kel::ItemList made{kel::string_item(host::attr::class_namespace, "template"),
                     kel::string_item(host::attr::class_name, "event"),
                     kel::result_item(host::attr::created_object, host::type::object),
                     kel::pointer_item(host::attr::owner_context, s.k.templates().pool())};
  if (wobmth(wobggcb()->factory, nullptr, host::selector::create, made.count(), made.data()) != 0)
    return 0;
  auto* event = static_cast<host::Object*>(kel::item_object(made[2]));
  if (!event) return 0;
  s.k.templates().part_of(event)->string_manager = s.manager;
  // The cursor's length is an int32, as the store keeps it.
  const auto length = static_cast<int32_t>(std::min<size_t>(size, INT32_MAX));
  host::StreamCursor cursor{0, data, length};
  host::Object* manager_word = s.manager;
  kel::ItemList items{kel::address_item(0, &cursor), kel::address_item(0, &manager_word),
                      kel::object_item(0, s.k.templates().store()), kel::int_item(0, 0)};
  wobmth(event, nullptr, host::template_selector::restore, items.count(), items.data());
  kernel::dump_event_stream({data, size}, texts);
  s.k.objects().destroy(event);
  s.k.log().clear();
  return 0;
}
