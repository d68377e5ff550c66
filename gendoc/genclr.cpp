// GENDOC.COLOR and get_color_f.
#include "gendoc/genclr.h"

#include <cstddef>

#include "common/attrs.h"
#include "common/classarg.h"
#include "common/classload.h"
#include "common/zuntf.h"
#include "gendoc/envmgr.h"
#include "gendoc/genshare.h"
#include "host/services.h"

namespace kel::gendoc {

namespace {

using host::AttributeItem;
using host::Status;

// A new colour object stores the print context it is given, and get_color_f turns a colour into
// its device record. An explicit colour goes straight to the look-up, while a device colour id is
// first resolved on the easel into red, green and blue. The manager then answers with a colour
// object for those three bytes, and that object supplies the record. The result can be null, so
// callers must test it.
constexpr int32_t device_default_word = 5;

// The parent runs first because the instance data is reached through the first item, which is read
// only once the parent has succeeded. The search for the print context therefore starts at the
// second item; without one the field stays as the parent left it.
Status color_new(void* info, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  const Status status = parent_new(info, class_argument, count, list);
  if (host::failed(status)) return status;
  auto& f = instance_data<ColorFields>(list[0].value.address, class_argument);
  if (const AttributeItem* context = find_item(list + 1, count - 1, host::attr::print_context))
    f.print_context = static_cast<PrintContext*>(item_object(*context));
  return status;
}

Status color_delete(void* object, void* class_argument, int32_t, int32_t count,
                    AttributeItem* list) {
  return parent_delete(object, class_argument, count, list);
}

constexpr MethodRegistration methods[] = {
    {host::selector::new_object, &color_new, host::registration::class_method},
    {host::selector::delete_object, &color_delete},
};

}  // namespace

int32_t* get_color_f(PrintContext* context, int32_t colour_id, host::Object* manager, int32_t red,
                     int32_t green, int32_t blue, int32_t explicit_colour) {
  // 1. The colour.
  if (!explicit_colour) {
    uint16_t reply[3] = {};
    if (!host::failed(yugdqcl(context->easel, colour_id, reply))) {
      // Each component comes back in 16 bits and only the high byte is kept, so 0xFFFF gives 255
      // and 0x80FF gives 128.
      red = reply[0] >> 8;
      green = reply[1] >> 8;
      blue = reply[2] >> 8;
    } else {
      // When the query fails, id 0 becomes white and every other id black.
      red = green = blue = colour_id == 0 ? 255 : 0;
    }
  }
  // 2. Its colour object, through the manager's dictionary.
  ColourValue value{};
  value.red = static_cast<uint8_t>(red);
  value.green = static_cast<uint8_t>(green);
  value.blue = static_cast<uint8_t>(blue);
  AttributeItem one = address_item(7, &value);
  ItemList get{list_item(host::attr::positional, &one, 1), int_item(host::attr::positional, 0),
               result_item(host::attr::positional, host::type::object)};
  // A colour the manager could not make (memory ran out) is said here: the callers go on
  // without it.
  if (Status status = send_attributes(manager, mgr_selector::get_color, get); host::failed(status)) {
    xprrlog(0, status);
    return nullptr;
  }
  // The third item of the request carries the answer, and it is tested for null even after a good
  // status.
  auto* colour = static_cast<host::Object*>(item_object(get[2]));
  if (!colour) return nullptr;
  // 3. Its device colour record.
  ItemList record{result_item(mgr_attr::device_colour, host::type::address)};
  if (host::failed(get_attributes(colour, record))) return nullptr;
  auto* words = static_cast<int32_t*>(item_object(record[0]));
  if (words && !explicit_colour) words[device_default_word] = 1;
  return words;
}

}  // namespace kel::gendoc

host::Status genclr(host::ClassLoadRequest* request) {
  using namespace kel::gendoc;
  return kel::load_class(request, {.name_space = "GENDOC",
                                   .class_name = "COLOR",
                                   .parent = "ZUN.ZUN",
                                   .module_names = module_names,
                                   .class_flags = 3,
                                   .instance_size = sizeof(ColorFields),
                                   .methods = methods});
}
