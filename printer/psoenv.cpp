// The printer destination's style classes: PRINTER.ENVIRONMENT resolves a style environment
// into values ready for drawing (device units, device colour records, justification letters,
// the font record), PRINTER.ENV_MGR numbers images, PRINTER.FONT is the generic font, and
// PRINTER.COLOR defines each colour on the printer easel and keeps its grey shade.
#include <cmath>
#include <cstring>

#include "common/classarg.h"
#include "common/classload.h"
#include "common/sizes.h"
#include "common/sizevalue.h"
#include "common/wobmth.h"
#include "common/zuntf.h"
#include "gendoc/genclr.h"
#include "gendoc/genenv.h"
#include "host/services.h"
#include "host/styles.h"
#include "printer/psoenv.h"
#include "printer/psopage.h"

namespace kel::printer {

using host::AttributeItem;
using host::Object;
using host::Status;

namespace {

namespace st = host::style;

constexpr int32_t resolve_rules = 879;
constexpr int32_t get_color = 883;
constexpr int32_t get_font = 884;
constexpr int16_t device_colour = 627;
constexpr int16_t font_record = 626;
constexpr int16_t colour_value = 1816;
constexpr int16_t image_number = 2585;
constexpr int32_t no_colour_value = 32824;
constexpr int32_t slot_items = st::slot_items;

bool specified(const AttributeItem& item) { return item.type != 0; }

// What a size slot takes when it is unspecified.
double default_size(int32_t slot) {
  if (slot == 24 || slot == 27) return 1.0;
  if (slot >= 36 && slot <= 39) return -2147483647.0;
  return 0.0;
}

bool size_slot(int32_t slot) {
  return (slot >= 24 && slot <= 29) || (slot >= 35 && slot <= 39) || slot == 41;
}
bool colour_slot(int32_t slot) { return slot == 42 || (slot >= 44 && slot <= 48); }

Status ask(Object* object, int32_t selector, ItemList& items) {
  return send_attributes(object, selector, items);
}

// ---- PRINTER.ENVIRONMENT

Status env_resolve(void* object, void* class_argument, int32_t, int32_t, AttributeItem*) {
  auto* self = static_cast<Object*>(object);
  auto& f = parent_data<gendoc::EnvironmentFields>(self, class_argument);
  PrintContext* c = f.print_context;
  for (int32_t slot = 1; slot < slot_items; ++slot) {
    AttributeItem& in = f.specified[slot];
    AttributeItem& out = f.resolved[slot];
    const int16_t code = slot <= st::slot_count ? st::slots[slot].code : out.code;
    if (slot == 1 || slot == 2 || slot == 15 || slot == 22) {
      // 1.
      out = specified(in) ? in : string_item(code, nullptr, 0);
    } else if (slot == 63 || slot == 64) {
      // 2.
      out = specified(in) ? in : int_item(code, 0);
    } else if (size_slot(slot)) {
      // 3.
      SizeValue value{};
      value.value = default_size(slot);
      if (specified(in) && in.value.address) {
        const auto* given = static_cast<const SizeValue*>(in.value.address);
        if (!std::isnan(given->value) && !wzmis(given->value)) value = *given;
      }
      const double units = resolve_size(c, &value, f.percent_base);
      out = int_item(code, static_cast<int32_t>(std::floor(units + 0.5)));
    } else if (colour_slot(slot)) {
      // 4.
      ItemList items{list_item(0, f.specified, slot_items), int_item(0, slot),
                     result_item(0, host::type::object)};
      if (Status status = ask(f.manager, get_color, items); host::failed(status)) return status;
      void* record = nullptr;
      if (auto* colour = static_cast<Object*>(item_object(items[2]))) {
        ItemList asked{result_item(device_colour, host::type::address)};
        if (Status status = get_attributes(colour, asked); host::failed(status)) return status;
        record = item_object(asked[0]);
      }
      out = address_item(code, record);
      if (!record) out.word = no_colour_value;
    } else if (slot == 49 || slot == 51) {
      // 5.
      const std::string_view text = specified(in) && in.type == host::type::string ? item_text(in)
                                                                                    : std::string_view{};
      char letter = specified(in) && in.type == host::type::character ? static_cast<char>(in.value.integer)
                                                                         : (text.empty() ? 0 : text[0]);
      letter = static_cast<char>(v_global_gcb_anchor->upper_case[static_cast<uint8_t>(letter)]);
      out = char_item(code, letter);
    } else if (slot == st::slot_count) {
      // 6.
      ItemList items{list_item(0, f.specified, slot_items), result_item(0, host::type::object)};
      if (Status status = ask(f.manager, get_font, items); host::failed(status)) return status;
      void* record = nullptr;
      if (auto* font = static_cast<Object*>(item_object(items[1]))) {
        ItemList asked{result_item(font_record, host::type::address)};
        if (Status status = get_attributes(font, asked); host::failed(status)) return status;
        record = item_object(asked[0]);
      }
      out = address_item(code, record);
    } else if (slot == 3 || slot == 4 || slot == 13) {
      // 7. The image steps come with the host image module.
      out = string_item(code, nullptr, 0);
    }
  }
  // 9.
  ItemList none;
  return send_attributes(self, resolve_rules, none);
}

// ---- PRINTER.ENV_MGR

struct EnvMgrFields {
  int32_t image_counter;
};

Status mgr_ensure_image(void* object, void* class_argument, int32_t, int32_t count,
                        AttributeItem* list) {
  EnvMgrFields& f = instance_data<EnvMgrFields>(object, class_argument);
  ++f.image_counter;
  for_each_item(list, count, [&](AttributeItem& item) {
    if (item.code == image_number) item = int_item(image_number, f.image_counter);
  });
  return host::status::ok;
}

// ---- PRINTER.COLOR

Status colour_new(void* info, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  Status status = parent_new(info, class_argument, count, list);
  if (host::failed(status)) return status;
  auto* self = static_cast<Object*>(list[0].value.address);
  ColourFields& f = instance_data<ColourFields>(self, class_argument);
  const auto* value = static_cast<const ColourValue*>(item_object(*find_item(list + 1, count - 1, colour_value)));
  PrintContext* c = parent_data<gendoc::ColorFields>(self, class_argument).print_context;
  // 1.
  if (!value) return status;
  if (value->kind == 'c') {
    f.raw = 1;
    return status;
  }
  // 2.
  f.request.red = static_cast<uint16_t>(value->red * 257);
  f.request.green = static_cast<uint16_t>(value->green * 257);
  f.request.blue = static_cast<uint16_t>(value->blue * 257);
  f.request.mode = 2;
  if (c && c->colour_on && !c->grey_shade_mode) {
    status = yugdlcl(c->easel, &f.request, 1);
    if (!host::failed(status)) f.defined = 1;
  }
  // 3.
  f.shade = colour_shade(value->red, value->green, value->blue, &f.near_white);
  return status;
}

Status colour_delete(void* object, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  auto* self = static_cast<Object*>(object);
  ColourFields& f = instance_data<ColourFields>(self, class_argument);
  PrintContext* c = parent_data<gendoc::ColorFields>(self, class_argument).print_context;
  if (f.defined && c) yugdrcl(c->easel, &f.request, 1);
  f.defined = 0;
  parent_delete(object, class_argument, count, list);
  return host::status::ok;
}

Status colour_get(void* object, void* class_argument, int32_t, int32_t, AttributeItem* item) {
  ColourFields& f = instance_data<ColourFields>(object, class_argument);
  item->type = host::type::address;
  item->value.address = f.raw ? nullptr : &f.request;
  return host::status::ok;
}

constexpr const char* module_names[] = {"KELPSO  "};

constexpr MethodRegistration environment_methods[] = {
    {gendoc::env_selector::resolve, &env_resolve},
};
constexpr MethodRegistration manager_methods[] = {
    {2583, &mgr_ensure_image},
};
constexpr MethodRegistration colour_methods[] = {
    {host::selector::new_object, &colour_new, host::registration::class_method},
    {host::selector::delete_object, &colour_delete},
    {device_colour, &colour_get, host::registration::accessor},
};

}  // namespace

int32_t colour_shade(int32_t red, int32_t green, int32_t blue, int16_t* near_white) {
  const int32_t p = 30 * red / 255 + 59 * green / 255 + 11 * blue / 255;
  if (near_white) *near_white = p > 98 ? 1 : 0;
  if (p < 12) return 1;
  if (p < 37) return 75;
  if (p < 62) return 50;
  if (p < 87) return 25;
  return 0;
}

}  // namespace kel::printer

host::Status psoenv(host::ClassLoadRequest* request) {
  using namespace kel::printer;
  return kel::load_class(request, {.name_space = "PRINTER",
                                   .class_name = "ENVIRONMENT",
                                   .parent = "GENDOC.ENVIRONMENT",
                                   .module_names = module_names,
                                   .methods = environment_methods});
}

host::Status psoemgr(host::ClassLoadRequest* request) {
  using namespace kel::printer;
  return kel::load_class(request, {.name_space = "PRINTER",
                                   .class_name = "ENV_MGR",
                                   .parent = "GENDOC.ENV_MGR",
                                   .module_names = module_names,
                                   .class_flags = 1 | host::class_flags::own_block,
                                   .instance_size = sizeof(EnvMgrFields),
                                   .methods = manager_methods});
}

host::Status psofont(host::ClassLoadRequest* request) {
  return kel::load_class(request, {.name_space = "PRINTER", .class_name = "FONT", .parent = "GENDOC.FONT"});
}

host::Status psoclr(host::ClassLoadRequest* request) {
  using namespace kel::printer;
  return kel::load_class(request, {.name_space = "PRINTER",
                                   .class_name = "COLOR",
                                   .parent = "GENDOC.COLOR",
                                   .module_names = module_names,
                                   .class_flags = 1 | host::class_flags::own_block,
                                   .instance_size = sizeof(ColourFields),
                                   .methods = colour_methods});
}
