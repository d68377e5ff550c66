// MARKUP.ENVIRONMENT: resolving the specified style slots into markup texts (lengths with
// unit words, colours as "#rrggbb", keyword words for font codes and switches) in the
// style-sheet form or the plain form, and set_style's hand-over of styles to style-sheet
// classes when the destination maps them.
// Choice of this build: the style-sheet form gives the font family list as CSS writes it
// (each face a quoted string, a generic family a keyword), since every writer of that form
// puts it into a style sheet or a style attribute, where a face's own text would be read as
// CSS.
#include "markup/mrkenv.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <string_view>

#include "common/classarg.h"
#include "common/classload.h"
#include "common/csstext.h"
#include "common/sizevalue.h"
#include "common/zuntf.h"
#include "host/formats.h"

namespace kel::markup {

namespace {

using host::AttributeItem;
using host::Object;
using host::Status;
namespace st = host::style;

// The style keyword table, by index.
constexpr std::array<std::string_view, 31> words = {
    // 0-7: units
    "", "pt", "in", "cm", "px", "%", "mm", "",
    // 8-15: font weights
    "normal", "extra-light", "light", "demi-light", "demi-bold", "bold", "extra-bold", "black",
    // 16-18: font styles, plain form; 19-21: style-sheet form
    "roman", "italic", "slant", "normal", "italic", "oblique",
    // 22-27: font widths
    "normal", "extra-compressed", "compressed", "narrow", "wide", "expanded",
    // 28-30: switches
    "auto", "no", "yes"};

// Where each group of words starts and how many it has.
struct WordGroup {
  int32_t first;
  int32_t count;
};
constexpr WordGroup unit_words{0, 8};
constexpr WordGroup weight_words{8, 8};
constexpr WordGroup plain_style_words{16, 3};
constexpr WordGroup sheet_style_words{19, 3};
constexpr WordGroup width_words{22, 6};
constexpr WordGroup switch_words{29, 2};
constexpr int32_t auto_word = 28;

// A value outside its group has no word: such a slot resolves to an empty text rather than
// to the neighbouring group's word.
std::string_view group_word(WordGroup group, int64_t value) {
  if (value < 0 || value >= group.count) return {};
  return words[static_cast<size_t>(group.first + value)];
}

// The word of a size unit; font-relative lengths have none in the table.
std::string_view unit_word(int32_t unit) { return group_word(unit_words, unit); }

// Slots whose specified value a style-sheet class carries once styles are mapped. JUST (slot
// 49) stays: emptied, the justification an element asks for would give way to the default
// letter a view sends with a cell (a tree's names "R", its values "L"), so the element
// would be drawn otherwise than on paper, and a Data cell would pick its class rule by that
// default rather than by its element's own alignment.
struct SlotRange {
  int32_t first;
  int32_t last;
};
constexpr SlotRange class_carried[] = {{12, 14}, {18, 20}, {22, 26}, {29, 48},
                                       {50, 52}, {54, 56}, {66, 66}};
constexpr int32_t html_class_slot = 16;
constexpr int32_t font_face_slot = 14;

constexpr int32_t cell_spacing = 27;
constexpr int32_t cell_padding = 28;
constexpr int32_t font_size = 34;

MarkupEnvironmentFields& own_fields(void* object, void* class_argument) {
  return instance_data<MarkupEnvironmentFields>(object, class_argument);
}

host::ClassNode* parent_node(void* class_argument) {
  return static_cast<host::ClassLoadRequest*>(class_argument)->parent_class;
}

const SizeValue* size_of_slot(const AttributeItem& s) {
  return s.type ? static_cast<const SizeValue*>(s.value.address) : nullptr;
}

// ---- resolve

struct Resolver {
  gendoc::EnvironmentFields& f;
  bool sheet_form;

  AttributeItem text_item(int16_t code, std::string_view text) const {
    return string_item(code, text.data(), static_cast<int32_t>(text.size()));
  }

  // A text made by zunsfmt on the formatting object, copied into the value pool.
  template <typename... Args>
  Status formatted(AttributeItem& r, const char* format, Args... args) const {
    const char* text = nullptr;
    int32_t length = 0;
    Status status = zunsfmt(formatting_object(f), format, -1, &text, &length, args...);
    if (host::failed(status)) return status;
    const char* copy = nullptr;
    status = value_pool_copy(f, std::string_view(text, static_cast<size_t>(length)), &copy);
    if (host::failed(status)) return status;
    r = string_item(r.code, copy, length);
    return status;
  }

  // A size's own text, formatted by the formatting object, with the unit word after it.
  Status own_text_with_unit(AttributeItem& r, const SizeValue& size, std::string_view word) const {
    ItemList request{pointer_item(format_attr::pool, gendoc::value_pool(f)),
                     int_item(format_attr::unit_length, static_cast<int32_t>(word.size())),
                     result_item(format_attr::reference, host::type::text_reference),
                     result_item(host::attr::text, host::type::string)};
    request[2].value.address = size.text_handle;
    Status status = send_attributes(formatting_object(f), format_attr::format_value, request);
    if (host::failed(status)) return status;
    std::string joined(item_text(request[3]));
    joined += word;
    const char* copy = nullptr;
    status = value_pool_copy(f, joined, &copy);
    if (host::failed(status)) return status;
    r = string_item(r.code, copy, static_cast<int32_t>(joined.size()));
    return status;
  }

  Status raw_text(AttributeItem& r, void* reference) const {
    const char* text = nullptr;
    int32_t length = 0;
    const Status status = zunsraw(formatting_object(f), reference, &text, &length);
    if (host::failed(status)) return status;
    r = string_item(r.code, text, length);
    return status;
  }

  // Slots 24-39.
  Status length_text(int32_t slot, const AttributeItem& s, AttributeItem& r) const {
    r = empty_text(r.code);
    const SizeValue* size = size_of_slot(s);
    if (!size) return host::status::ok;
    double v = size->value;
    int32_t u = size->unit;
    const bool missing = host::is_special_missing(v);
    if (size->text_handle) {
      const std::string_view word = unit_word(u);
      if (!word.empty()) {
        const bool own_text = sheet_form ? (u == 1 || u == 3 || u == 4 || u == 5)
                                         : (u == 4 || u == 5);
        if (own_text) return own_text_with_unit(r, *size, word);
      } else if (missing || v == 0.0 || !sheet_form) {
        return raw_text(r, size->text_handle);
      }
    }
    // A missing value without a text of its own has no number to show.
    if (missing) return host::status::ok;
    if (slot != cell_spacing && slot != cell_padding) {
      if (sheet_form) {
        sheet_units(slot, v, u);
      } else {
        plain_units(slot, v, u);
      }
    }
    if (u == size_unit::percent) return formatted(r, "%g%%", v);
    // A font-relative length left as it is (style-sheet form, not a font size) is in ems.
    const std::string_view word = u == size_unit::font_relative ? "em" : unit_word(u);
    return formatted(r, "%g%*s", v, static_cast<int32_t>(word.size()), word.data());
  }

  static void plain_units(int32_t slot, double& v, int32_t& u) {
    if (u == size_unit::font_relative) {
      v *= 2;
      u = size_unit::none;
    } else if (u == size_unit::centimetre) {
      v /= 2.54;
      u = size_unit::inch;
    } else if (u == size_unit::millimetre) {
      v /= 25.4;
      u = size_unit::inch;
    }
    if (u == size_unit::inch) {
      if (slot == font_size) {
        v *= 72;
        u = size_unit::point;
      } else {
        v = std::trunc(100 * v);
        u = size_unit::none;
      }
    }
    if (u == size_unit::point) {
      v = slot == font_size ? std::min(std::trunc((v - 3) / 3 + 1), 7.0) : std::trunc(1.39 * v);
      u = size_unit::none;
    }
  }

  static void sheet_units(int32_t slot, double& v, int32_t& u) {
    if (slot != font_size) {
      if (u == size_unit::none) u = size_unit::pixel;
      return;
    }
    switch (u) {
      case size_unit::none:
        if (v > 0) v = (v - 1) * 3 + 3;
        u = size_unit::point;
        break;
      case size_unit::millimetre:
        v /= 10;
        u = size_unit::centimetre;
        break;
      case size_unit::inch:
        v *= 72;
        u = size_unit::point;
        break;
      case size_unit::font_relative:
        v *= 10;
        u = size_unit::point;
        break;
      default:
        break;
    }
  }

  // Slots 42-48.
  Status colour_text(const AttributeItem& s, AttributeItem& r) const {
    r = empty_text(r.code);
    const auto* colour = s.type ? static_cast<const ColourValue*>(s.value.address) : nullptr;
    if (!colour) return host::status::ok;
    if (colour->kind == 'c') {
      const char* text = nullptr;
      int32_t length = 0;
      const Status status = colour_name(f, colour->name_handle, &text, &length);
      if (host::failed(status)) return status;
      r = string_item(r.code, text, length);
      return status;
    }
    r = string_item(r.code, colour->text, static_cast<int32_t>(sizeof colour->text));
    return host::status::ok;
  }

  // Slot 14 in the style-sheet form: the family list as CSS writes it, each face a string,
  // so that a face's text can neither end its declaration nor the STYLE element round it.
  Status family_text(const AttributeItem& s, AttributeItem& r) const {
    const std::string list = css::family_list(item_text(s));
    const char* copy = nullptr;
    const Status status = value_pool_copy(f, list, &copy);
    if (host::failed(status)) return status;
    r = string_item(r.code, copy, static_cast<int32_t>(list.size()));
    return status;
  }

  Status slot(int32_t i) const {
    const AttributeItem& s = f.specified[i];
    AttributeItem& r = f.resolved[i];
    const int16_t code = st::slots[i].code;
    const bool set = s.type != 0;
    r.code = code;
    if (i == font_face_slot && set && sheet_form) {
      return family_text(s, r);
    } else if (i <= 23) {
      r = set ? s : empty_text(code);
    } else if (i <= 39) {
      return length_text(i, s, r);
    } else if (i == 40) {
      r = double_item(code, set ? slot_scale(s) : 1.0);
    } else if (i == 41 || i == 50 || i == 52) {
      // The destination's own, and the justification defaults: not the resolver's.
    } else if (i <= 48) {
      return colour_text(s, r);
    } else if (i == 49 && set && (item_int(s) == 'a' || item_int(s) == 'A')) {
      // Automatic, where the element's defaults have not made it a letter already (the
      // style-sheet rules are written without them): the CENTER option's letter. A failed
      // option read centres, as the defaults do.
      Status option_status = host::status::ok;
      r = char_item(code, gendoc::automatic_justification(&option_status));
    } else if (i == 49 || i == 51) {
      r = char_item(code, set ? static_cast<char>(item_int(s)) : '\0');
    } else if (i == 53) {
      r = char_item(code, set ? static_cast<char>(item_int(s)) : 'l');
    } else if (i == 54) {
      r = text_item(code, set ? group_word(weight_words, item_int(s)) : "");
    } else if (i == 55) {
      const WordGroup group = sheet_form ? sheet_style_words : plain_style_words;
      r = text_item(code, set ? group_word(group, item_int(s)) : "");
    } else if (i == 56) {
      r = text_item(code, set ? group_word(width_words, item_int(s)) : "");
    } else if (i >= 58 && i <= 60) {
      r = text_item(code, set ? group_word(switch_words, item_int(s)) : words[auto_word]);
    } else if (i == 61) {
      r = set ? s : int_item(code, 0);
      if (set) r.value.integer += 2;
    } else {  // 57, 62-66
      r = set ? s : int_item(code, 0);
    }
    return host::status::ok;
  }
};

Status environment_resolve(void* object, void* class_argument, int32_t, int32_t, AttributeItem*) {
  gendoc::EnvironmentFields& f = generic_environment(object);
  const MarkupEnvironmentFields& own = own_fields(object, class_argument);
  const Resolver resolver{f, own.style_mapping != 0 || f.no_defaults != 0};
  f.resolved[0] = f.specified[0];
  for (int32_t i = 1; i <= 66; ++i) {
    if (const Status status = resolver.slot(i); host::failed(status)) return status;
  }
  return host::status::ok;
}

// ---- new

Status environment_new(void* info, void* class_argument, int32_t, int32_t count,
                       AttributeItem* list) {
  // 1.
  AttributeItem* rest = count > 1 ? list + 1 : nullptr;
  const int32_t rest_count = count > 1 ? count - 1 : 0;
  AttributeItem* resolved = find_item(rest, rest_count, gendoc::env_attr::resolved);
  AttributeItem* specified = find_item(rest, rest_count, gendoc::env_attr::specified);
  const AttributeItem* mapping = find_item(rest, rest_count, host::attr::style_mapping);
  const int32_t style_mapping = mapping ? item_int(*mapping) : 0;
  int32_t no_resolve = 0;
  if (AttributeItem* item = find_item(rest, rest_count, gendoc::env_attr::no_resolve)) {
    no_resolve = item_int(*item);
    *item = int_item(gendoc::env_attr::no_resolve, 1);
  }

  // 2.
  Status status = parent_new(info, class_argument, count, list);
  if (host::failed(status)) return status;
  auto* self = static_cast<Object*>(list[0].value.address);
  own_fields(self, class_argument).style_mapping = style_mapping;

  // 3. Resolved only now, so that the style mapping decides the form.
  if (no_resolve == 0) {
    ItemList none;
    status = send_attributes(self, gendoc::env_selector::resolve, none);
    if (host::failed(status)) return status;
  }

  // 4.
  gendoc::EnvironmentFields& f = generic_environment(self);
  if (resolved) *resolved = list_item(gendoc::env_attr::resolved, f.resolved, st::slot_items);
  if (specified) *specified = list_item(gendoc::env_attr::specified, f.specified, st::slot_items);
  return status;
}

// ---- set_style

Status environment_set_style(void* object, void* class_argument, int32_t selector, int32_t count,
                             AttributeItem* list) {
  // 1.
  Status status = wobmth(object, parent_node(class_argument), selector, count, list);
  if (host::failed(status)) return status;

  // 2.
  MarkupEnvironmentFields& own = own_fields(object, class_argument);
  AttributeItem* rest = count > 1 ? list + 1 : nullptr;
  const int32_t rest_count = count > 1 ? count - 1 : 0;
  if (const AttributeItem* mapping = find_item(rest, rest_count, host::attr::style_mapping))
    own.style_mapping = item_int(*mapping);
  const AttributeItem* keep = find_item(rest, rest_count, gendoc::env_attr::no_defaults);
  const bool keep_slots = keep && item_int(*keep) != 0;

  // 3.
  auto* element = count > 0 ? static_cast<Object*>(item_object(list[0])) : nullptr;
  if (!element) return status;
  ItemList name{result_item(st::element_name, host::type::text_reference)};
  status = get_attributes(element, name);
  if (host::same_status(status, host::status::no_attribute)) return host::status::ok;
  if (host::failed(status)) return status;

  // 4.
  if (own.style_mapping == 0 || keep_slots) return status;
  gendoc::EnvironmentFields& f = generic_environment(object);
  for (const SlotRange& range : class_carried) {
    for (int32_t i = range.first; i <= range.last; ++i) {
      const int16_t code = f.specified[i].code;
      f.specified[i] = {};
      f.specified[i].code = code;
    }
  }
  AttributeItem& html_class = f.specified[html_class_slot];
  if (html_class.type && !item_text(html_class).empty()) return status;
  const char* text = nullptr;
  int32_t length = 0;
  status = zunsraw(formatting_object(f), item_object(name[0]), &text, &length);
  if (host::failed(status)) return status;
  html_class = string_item(st::slots[html_class_slot].code, text, length);
  return status;
}

constexpr MethodRegistration methods[] = {
    {host::selector::new_object, &environment_new, host::registration::class_method},
    {host::selector::set_style, &environment_set_style},
    {gendoc::env_selector::resolve, &environment_resolve},
};

constexpr const char* module_names[] = {"KELMRK  "};

}  // namespace

}  // namespace kel::markup

host::Status mrkenv(host::ClassLoadRequest* request) {
  using namespace kel::markup;
  return kel::load_class(request, {.name_space = "MARKUP",
                                   .class_name = "ENVIRONMENT",
                                   .parent = "GENDOC.ENVIRONMENT",
                                   .module_names = module_names,
                                   .class_flags = 1,
                                   .instance_size = sizeof(MarkupEnvironmentFields),
                                   .methods = methods});
}
