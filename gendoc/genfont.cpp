// GENDOC.FONT: the font request built from the style slots, the family list tried strictly,
// then with abbreviations, then the default family; the default font of a print context;
// and the measures every destination reads from the font record.
#include "gendoc/genfont.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "common/attrs.h"
#include "common/classarg.h"
#include "common/classload.h"
#include "common/genutil.h"
#include "common/sizes.h"
#include "common/sizevalue.h"
#include "gendoc/envmgr.h"
#include "gendoc/genshare.h"
#include "gendoc/gentcline.h"
#include "host/printing.h"
#include "host/services.h"
#include "host/styles.h"

namespace kel::gendoc {

namespace {

using host::AttributeItem;
using host::Object;
using host::Status;

// Device codes of the slot indexes (FONT_WEIGHT, FONT_STYLE, FONT_WIDTH).
constexpr int32_t weights[] = {4, 1, 3, 3, 8, 9, 11, 13};
constexpr int32_t styles[] = {1, 2, 3};
constexpr int32_t widths[] = {2, 7, 6, 1, 3, 4};

constexpr uint32_t family_flag_bits = 0x381C;
constexpr double points_per_inch_tenths = 722.7;  // tenths of a 1/72.27-inch point per inch
constexpr double line_spacing = 1.2;
constexpr int32_t font_message = 378;
constexpr int32_t message_set = 580;

constexpr int32_t face_slot = 14, size_slot = 34, weight_slot = 54, style_slot = 55,
                  width_slot = 56;

FontFields& fields(void* object, void* class_argument) {
  return instance_data<FontFields>(object, class_argument);
}

// A slot's index into a code table; a value outside it leaves the request's word as it is.
template <size_t N>
void set_code(int32_t& word, const int32_t (&table)[N], const AttributeItem& slot) {
  const int64_t index = slot.type ? slot.value.integer : 0;
  if (index >= 0 && index < static_cast<int64_t>(N)) word = table[index];
}

bool is_blank(char c) {
  return (v_global_gcb_anchor->char_class[static_cast<uint8_t>(c)] & host::char_class::blank) != 0;
}

// The family name, kept NUL-terminated in the font's pool; its length leaves the NUL out.
void keep_family_name(host::PoolObject* pool, FontRecord& r, std::string_view name) {
  std::string text(name);
  text += '\0';
  if (set_gen_string(nullptr, pool, &r.family_name, text.data(), static_cast<int32_t>(text.size()),
                     gen::no_split, gen::raw_append) == 0) {
    r.family_name.length -= 1;
  }
}

void empty_family_name(FontRecord& r) {
  r.family_name.length = 0;
  if (r.family_name.data) r.family_name.data[0] = '\0';
}

// Whether the destination has said already that it has no font of the list; notes it when
// not. Memory running out only costs the note, and the list is said again.
bool said_unavailable(PrintContext* pc, std::string_view list) {
  std::string_view said(pc->unavailable_faces.data ? pc->unavailable_faces.data : "",
                        static_cast<size_t>(std::max(pc->unavailable_faces.length, 0)));
  while (!said.empty()) {
    const size_t end = said.find('\0');
    if (said.substr(0, end) == list) return true;
    if (end == std::string_view::npos) break;
    said.remove_prefix(end + 1);
  }
  std::string entry(list);
  entry += '\0';
  append_gen_string(nullptr, pc->pool, &pc->unavailable_faces, entry.data(),
                    static_cast<int32_t>(entry.size()), gen::no_split, gen::raw_append);
  return false;
}

// Step 3d: the family list, strictly, then with abbreviations, then the default family.
Status find_font(PrintContext* pc, host::PoolObject* pool, FontRecord& r,
                 host::FontRequest& request, std::string_view text, int32_t& font_id) {
  host::FontDescription description{};
  r.family_index = -1;
  int32_t pass = 1;
  size_t position = 0;
  // A face that is not there tries the next entry; memory running out ends the search.
  Status ran_out = host::status::ok;
  const auto attempt = [&]() {
    Status s = yugdgtf(pc->easel, &font_id, &request);
    if (!host::failed(s)) s = yugdqft(pc->easel, font_id, &description);
    if (host::same_status(s, host::status::no_memory)) ran_out = s;
    return !host::failed(s);
  };
  for (;;) {
    bool took = false;
    if (position < text.size()) {
      while (position < text.size() && is_blank(text[position])) ++position;
      const size_t comma = std::min(text.find(',', position), text.size());
      const std::string_view entry = text.substr(position, comma - position);
      position = comma < text.size() ? comma + 1 : text.size();
      took = true;
      const auto length = static_cast<int32_t>(entry.size());
      request.font.flags =
          static_cast<int32_t>(static_cast<uint32_t>(request.font.flags) & ~family_flag_bits);
      request.font.family = get_fam(entry.data(), length, pass - 1);
      request.typeface = nullptr;
      // The default request's family text names the default typeface; left in place it
      // would be looked up before the family index and every entry would give that face.
      request.font.family_name = nullptr;
      if (request.font.family >= 0) {
        r.family_index = request.font.family;
      } else if (pass == 2 && request.font.family == -2) {
        request.font.family = 2;
        r.family_index = 2;
      } else {
        if (pass == 1) {
          const int32_t loose = get_fam(entry.data(), length, 1);
          if (loose >= 0) {
            r.family_index = loose;
          } else if (loose == -2) {
            r.family_index = 2;
            r.family_kind = 1;
          }
        }
        keep_family_name(pool, r, entry);
        request.typeface = r.family_name.data;
      }
    }
    const bool found = attempt();
    if (host::failed(ran_out)) return ran_out;
    if (!took) return host::status::ok;
    if (found && (request.font.family == -1 || request.font.family == description.font.family))
      return host::status::ok;
    if (position < text.size()) continue;
    if (pass == 1) {
      pass = 2;
      position = 0;
      continue;
    }
    // Said once a destination, naming it: every element of a style asks for its font.
    if (!said_unavailable(pc, text)) {
      const std::string_view label(pc->label_text.data ? pc->label_text.data : "",
                                   static_cast<size_t>(std::max(pc->label_text.length, 0)));
      xpmlog(message_set, font_message, static_cast<int32_t>(label.size()), label.data(),
             static_cast<int32_t>(text.size()), text.data());
    }
    request.font.family = pc->default_font_request.family;
    request.font.family_name = pc->default_font_request.family_name;
    empty_family_name(r);
    request.typeface = nullptr;
    attempt();
    return ran_out;
  }
}

// Step 3b: the size in tenths of a point.
int32_t font_size(PrintContext* pc, const SizeValue& size) {
  if (size.unit != size_unit::none) {
    return static_cast<int32_t>(std::floor(
        resolve_size(pc, &size, 0) * points_per_inch_tenths / pc->size_resolution + 0.5));
  }
  return static_cast<int32_t>((size.value * 1.5 + 6.5) * pc->attribute_1756 / 10.0);
}

// Step 5: the measures of the found font.
Status measure(PrintContext* pc, FontRecord& r, int32_t font_id) {
  r.device_font_id = font_id;
  host::TextExtents extent{};
  Status status = yugdtxs(pc->easel, font_id, line_measure_text, sizeof line_measure_text - 1, &extent);
  r.ascent = static_cast<int32_t>(extent.ascent * pc->y_scale);
  r.descent = static_cast<int32_t>(extent.descent * pc->y_scale);
  host::FontDescription description{};
  status = yugdqft(pc->easel, font_id, &description);
  r.information_word = description.font.size;
  host::FontAttributeItem query{};
  query.code = host::font_attribute::line_metric;
  query.status = -1;
  status = yugqfat(pc->easel, font_id, &query, 1);
  r.line_height = query.status < 0 ? static_cast<int32_t>((r.ascent + r.descent) * line_spacing)
                                   : static_cast<int32_t>(query.value * pc->y_scale);
  r.zero_width = char_width(pc, &r, '0', &status);
  r.em_width = char_width(pc, &r, 'M', &status);
  r.blank_width = char_width(pc, &r, ' ', &status);
  r.half_ascent = r.ascent / 2;
  if (r.line_height > 0)
    pc->lines_per_page = std::max(pc->lines_per_page, pc->page_height / r.line_height + 1);
  r.device_family = description.font.family;
  if (r.family_index == -1) r.family_index = r.device_family;
  return status;
}

Status font_new(void* info, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  // 1, 2.
  Status status = parent_new(info, class_argument, count, list);
  if (host::failed(status)) return status;
  auto* self = static_cast<Object*>(list[0].value.address);
  FontFields& f = fields(self, class_argument);
  AttributeItem* rest = list + 1;
  const int32_t rest_count = count - 1;
  if (const AttributeItem* context = find_item(rest, rest_count, host::attr::print_context))
    f.print_context = static_cast<PrintContext*>(item_object(*context));
  PrintContext* pc = f.print_context;
  if (!pc) return status;
  FontRecord& r = f.record;
  r.family_index = -1;

  int32_t font_id = 0;
  const AttributeItem* slot_list = find_item(rest, rest_count, mgr_attr::font_slots);
  if (slot_list && item_items(*slot_list)) {
    // 3. A font for the style slots.
    const AttributeItem* slots = item_items(*slot_list);
    host::FontRequest request{};
    request.font = pc->default_font_request;
    if (pc->font_charset >= 0) request.font.charset = pc->font_charset;
    const AttributeItem& size = slots[size_slot];
    if (size.type == host::type::address && size.value.address)
      request.font.size = font_size(pc, *static_cast<const SizeValue*>(size.value.address));
    set_code(request.font.weight, weights, slots[weight_slot]);
    set_code(request.font.style, styles, slots[style_slot]);
    set_code(request.font.width, widths, slots[width_slot]);
    const std::string_view faces =
        slots[face_slot].type ? item_text(slots[face_slot]) : std::string_view();
    if (status = find_font(pc, self->pool, r, request, faces, font_id); host::failed(status))
      return status;
    r.size_tenths = request.font.size;
  } else {
    // 4. The print context's default font.
    pc->default_font = &r;
    r.default_font = 1;
    host::FontDescription description{};
    if (!pc->default_font_made) {
      const host::DeviceStatus* device = yugstat(pc->easel);
      font_id = device ? device->font_id : 0;
      if (status = yugdqft(pc->easel, font_id, &description); host::failed(status)) return status;
      pc->default_font_request = description.font;
      pc->default_font_id = font_id;
      pc->default_font_made = 1;
    } else {
      font_id = pc->default_font_id;
      description.font = pc->default_font_request;
    }
    r.size_tenths = description.font.size;
  }
  // 5, 6.
  status = measure(pc, r, font_id);
  r.typeface_code = r.family_index;
  return status;
}

Status font_delete(void* object, void* class_argument, int32_t, int32_t count,
                   AttributeItem* list) {
  auto* self = static_cast<Object*>(object);
  FontFields& f = fields(self, class_argument);
  FontRecord& r = f.record;
  if (PrintContext* pc = f.print_context) {
    // Lines measured in this font are not taken again by a font made where it stood.
    forget_memo_lines(pc);
    if (!r.default_font) {
      yugdfrf(pc->easel, r.device_font_id);
    } else if (pc->default_font == &r) {
      pc->default_font = nullptr;
    }
  }
  free_gen_string(self->pool, &r.family_name);
  return parent_delete(object, class_argument, count, list);
}

// 626, get only: the font record.
Status font_get_font(void* object, void* class_argument, int32_t op, int32_t, AttributeItem* item) {
  if (!item || op != host::selector::get) return host::status::no_attribute;
  item->value.address = &fields(object, class_argument).record;
  return host::status::ok;
}

constexpr MethodRegistration methods[] = {
    {host::selector::new_object, &font_new, host::registration::class_method},
    {host::selector::delete_object, &font_delete},
    {font_record_attribute, &font_get_font, host::registration::accessor},
};

constexpr host::AttributeTableEntry attributes[] = {
    {.code = font_record_attribute,
     .offset = -1,
     .flags = host::attribute_flags::ordinary,
     .type = host::type::address},
    {.code = host::attr::print_context,
     .offset = static_cast<int32_t>(offsetof(FontFields, print_context)),
     .flags = host::attribute_flags::reference,
     .type = host::type::address},
};

}  // namespace

int32_t char_width(PrintContext* context, FontRecord* font, char character, host::Status* status) {
  const char text[2] = {character, '\0'};
  host::CharacterMetrics metrics{};
  *status = yugdqch(context->easel, font->device_font_id, text, &metrics);
  const auto width = static_cast<int32_t>(metrics.advance_width * context->x_scale);
  const auto excess =
      static_cast<int32_t>((metrics.cell_width - metrics.advance_width) * context->x_scale);
  font->widest_excess = std::max(font->widest_excess, excess);
  return width;
}

}  // namespace kel::gendoc

host::Status genfont(host::ClassLoadRequest* request) {
  using namespace kel::gendoc;
  return kel::load_class(request, {.name_space = "GENDOC",
                                   .class_name = "FONT",
                                   .parent = "ZUN.ZUN",
                                   .module_names = module_names,
                                   .class_flags = 3,
                                   .instance_size = sizeof(FontFields),
                                   .methods = methods,
                                   .attributes = attributes});
}
