// LATEX.ENVIRONMENT's resolve, which replaces the markup environment's texts with LaTeX
// words, and its set_style, which keeps the style element's background even where a
// style-sheet class would carry it.
#include "tagsets/ltxenv.h"

#include <array>
#include <cmath>
#include <string>
#include <string_view>

#include "common/classload.h"
#include "common/sizevalue.h"
#include "common/zuntf.h"
#include "host/formats.h"
#include "markup/mrkenv.h"

namespace {

using host::AttributeItem;
using host::Object;
using host::Status;
using kel::gendoc::EnvironmentFields;
namespace st = host::style;
namespace unit = kel::size_unit;

// The LaTeX keyword table, by index.
constexpr std::array<std::string_view, 44> words = {
    // 0-7: units
    "", "pt", "in", "cm", "", "", "mm", "",
    // 8-15: font weights
    "", "", "", "", "\\bf", "\\bf", "\\bf", "\\bf",
    // 16-18: font styles; 19-24: font widths
    "", "\\it", "\\sl", "", "", "", "", "", "",
    // 25-27: switches
    "auto", "no", "yes",
    // 28-36: font faces
    "\\sffamily", "\\sffamily", "\\sffamily", "\\sffamily", "\\sffamily", "\\tt", "\\tt",
    "\\sffamily", "\\tt",
    // 37-43: size steps
    "\\scriptsize", "\\footnotesize", "\\small", "\\normalsize", "\\large", "\\Large", ""};

// A run of consecutive entries in words. The constants below repeat the layout of that table, so a
// word inserted or removed there shifts every group after it.
struct WordGroup {
  int32_t first;
  int32_t count;
};
constexpr WordGroup weight_words{8, 8};
constexpr WordGroup style_words{16, 3};
constexpr WordGroup width_words{19, 6};
// Starts past "auto", so that 0 gives "no" and 1 gives "yes"; "auto" is reached only through
// auto_word, for a switch that is not set.
constexpr WordGroup switch_words{26, 2};
constexpr WordGroup size_steps{37, 7};
constexpr int32_t auto_word = 25;
constexpr int32_t first_face_word = 28;

// Searched in this order anywhere in the lower-cased face text; the first found names it.
constexpr std::string_view face_names[] = {
    "arial", "verdana", "helv", "sans-serif", "arial, helvetica, helv", "courier", "fixed"};

// A value outside its group has no word.
std::string_view group_word(WordGroup group, int64_t value) {
  // The bound keeps a value from reading into the next group: style 3 would otherwise give
  // words[19], a width. The empty view has a null address and length 0, and text_item passes both
  // on.
  if (value < 0 || value >= group.count) return {};
  return words[static_cast<size_t>(group.first + value)];
}

constexpr int32_t font_size = 34;

AttributeItem text_item(int16_t code, std::string_view text) {
  return kel::string_item(code, text.data(), static_cast<int32_t>(text.size()));
}

// Turns each specified item of the environment into its resolved LaTeX form. The methods are const
// but write through the reference f; slot prepares the resolved item and picks the helper, and a
// helper that finds nothing to say leaves that prepared item alone.
struct Resolver {
  EnvironmentFields& f;

  // A text made by zunsfmt in the string manager's pool.
  template <typename... Args>
  Status formatted(AttributeItem& r, const char* format, Args... args) const {
    const char* text = nullptr;
    int32_t length = 0;
    const Status status =
        zunsfmt(kel::markup::formatting_object(f), format, -1, &text, &length, args...);
    if (host::failed(status)) return status;
    // Reads the code from the item it overwrites, so r must already carry its slot's code; on a
    // failure above, r keeps the empty text slot gave it.
    r = kel::string_item(r.code, text, length);
    return status;
  }

  // Slot 14. The face text is searched in a lower-cased copy: the specified text may be the
  // style element's own, which every other destination of the run still reads.
  void face_word(const AttributeItem& s, AttributeItem& r) const {
    std::string face(kel::item_text(s));
    wzstrlo(face.data(), static_cast<int32_t>(face.size()));
    for (size_t i = 0; i < std::size(face_names); ++i) {
      if (face.find(face_names[i]) == std::string::npos) continue;
      // The position in face_names is also the offset into the face words, so the two lists must
      // stay in step. "Courier New" matches "courier" at index 5 and takes words[33], \tt. A face
      // that matches no name keeps the empty text.
      r = text_item(r.code, words[first_face_word + i]);
      return;
    }
  }

  // Slots 24-39.
  Status length_text(int32_t slot, const AttributeItem& s, AttributeItem& r) const {
    const auto* size = s.type ? static_cast<const kel::SizeValue*>(s.value.address) : nullptr;
    // An unset, null or missing size leaves the empty text, which is no error.
    if (!size || host::is_special_missing(size->value)) return host::status::ok;
    double v = size->value;
    int32_t u = size->unit;
    if (u == unit::percent) {
      // Each 14 percent is one size step: 50 gives 3, \normalsize, and 60 gives 4, \large. From 98
      // on the step is 7, past the group, and the text is empty.
      r = text_item(r.code, group_word(size_steps, static_cast<int64_t>(std::trunc(v / 14))));
      return host::status::ok;
    }
    if (u == unit::none) {
      // Steps without a unit count from 1: 1 gives \scriptsize and 6 gives \Large, while 0 becomes
      // -1 and has no word.
      r = text_item(r.code, group_word(size_steps, static_cast<int64_t>(std::trunc(v - 1))));
      return host::status::ok;
    }
    // The units without a word of their own are turned into one that has: 75 scaled pixels become
    // 0.5in, 300 pixels 1in, and 1.5 font-relative units 15pt.
    if (u == unit::scaled_pixel) {
      v /= 150;
      u = unit::inch;
    } else if (u == unit::pixel) {
      v /= 300;
      u = unit::inch;
    } else if (u == unit::font_relative) {
      v *= 10;
      u = unit::point;
    }
    if (u != unit::point && u != unit::inch && u != unit::centimetre && u != unit::millimetre)
      return host::status::ok;
    // The unit's code is itself the index into words, so the unit words must stand at their codes'
    // places. The check above lets through only the four units that have a word.
    const std::string_view word = words[static_cast<size_t>(u)];
    const auto length = static_cast<int32_t>(word.size());
    if (slot == font_size) {
      // The second size is the line spacing, 1.2 times the first: 12pt gives
      // \fontsize{12pt}{14.4pt}\selectfont.
      return formatted(r, "\\fontsize{%g%*s}{%g%*s}\\selectfont", v, length, word.data(), 1.2 * v,
                       length, word.data());
    }
    return formatted(r, "%g%*s", v, length, word.data());
  }

  // Slots 42-48.
  Status colour_text(const AttributeItem& s, AttributeItem& r) const {
    const auto* colour = s.type ? static_cast<const kel::ColourValue*>(s.value.address) : nullptr;
    if (!colour) return host::status::ok;
    const char* text = nullptr;
    int32_t length = 0;
    // A named colour resolves to its name; any other kind is written as red, green and blue
    // fractions.
    if (colour->kind == 'c') {
      const Status status = kel::markup::colour_name(f, colour->name_handle, &text, &length);
      if (host::failed(status)) return status;
      r = kel::string_item(r.code, text, length);
      return status;
    }
    // Scales 0-255 to 0-1, cut and not rounded to two decimals: 128 gives 0.5, 254 gives 0.99, and
    // only 255 gives 1.
    const auto fraction = [](uint8_t c) { return std::trunc(c * 100.0 / 255) / 100; };
    Status status = zunsfmt(kel::markup::formatting_object(f), "%g,%g,%g", -1, &text, &length,
                            fraction(colour->red), fraction(colour->green), fraction(colour->blue));
    if (host::failed(status)) return status;
    const char* copy = nullptr;
    status = kel::markup::value_pool_copy(f, std::string_view(text, static_cast<size_t>(length)),
                                          &copy);
    if (host::failed(status)) return status;
    r = kel::string_item(r.code, copy, length);
    return status;
  }

  // Resolves one slot, from 1 to 66. The order of the tests matters: the exceptions come first,
  // and the ranges further down rely on them being gone.
  Status slot(int32_t i) const {
    const AttributeItem& s = f.specified[i];
    AttributeItem& r = f.resolved[i];
    const int16_t code = st::slots[i].code;
    const bool set = s.type != 0;
    // These four resolved items are left as they were.
    if (i == 41 || i == 50 || i == 52 || i == 66) return host::status::ok;
    if (i == 40) {
      r = kel::double_item(code, set ? kel::markup::slot_scale(s) : 1.0);
      return host::status::ok;
    }
    if (i == 49 || i == 51 || i == 53) {
      const char unset = i == 53 ? 'l' : '\0';
      r = kel::char_item(code, set ? static_cast<char>(kel::item_int(s)) : unset);
      return host::status::ok;
    }
    if (i == 57 || i == 61 || (i >= 62 && i <= 65)) {
      r = set ? s : kel::int_item(code, 0);
      // Only a set value is raised by 2, so a specified 0 becomes 2 and stays distinct from the 0
      // of an unset slot.
      if (set && i == 61) r.value.integer += 2;
      return host::status::ok;
    }
    // All slots from here on hold text. The empty one is stored first, so each early return below,
    // and each helper that gives up, leaves a valid item with the right code.
    r = kel::markup::empty_text(code);
    if (i >= 58 && i <= 60) {
      r = text_item(code, set ? group_word(switch_words, kel::item_int(s)) : words[auto_word]);
      return host::status::ok;
    }
    if (!set) return host::status::ok;
    // Must be tested before the range up to 23, which would pass the face text on unchanged.
    if (i == 14) {
      face_word(s, r);
    } else if (i <= 23) {
      r = s;
    } else if (i <= 39) {
      return length_text(i, s, r);
    } else if (i <= 48) {
      return colour_text(s, r);
    } else if (i == 54) {
      r = text_item(code, group_word(weight_words, kel::item_int(s)));
    } else if (i == 55) {
      r = text_item(code, group_word(style_words, kel::item_int(s)));
    } else if (i == 56) {
      r = text_item(code, group_word(width_words, kel::item_int(s)));
    }
    return host::status::ok;
  }
};

// Does not run the markup environment's resolve: every slot it would fill is filled here.
Status environment_resolve(void* object, void*, int32_t, int32_t, AttributeItem*) {
  const Resolver resolver{kel::markup::generic_environment(object)};
  for (int32_t i = 1; i <= 66; ++i) {
    // The first failure ends the loop, and the slots after it are not resolved.
    if (const Status status = resolver.slot(i); host::failed(status)) return status;
  }
  return host::status::ok;
}

// The background a mapped style would leave to its style-sheet class: LaTeX has no classes.
Status environment_set_style(void* object, void* class_argument, int32_t selector, int32_t count,
                             AttributeItem* list) {
  // 1.
  auto* request = static_cast<host::ClassLoadRequest*>(class_argument);
  // The parent's method runs first, so that the background stored below is laid over what it did
  // and not overwritten by it.
  Status status = wobmth(object, request->parent_class, selector, count, list);
  if (host::failed(status)) return status;
  // 2, 3.
  const AttributeItem* keep =
      count > 1 ? kel::find_item(list + 1, count - 1, kel::gendoc::env_attr::no_defaults) : nullptr;
  auto* element = count > 0 ? static_cast<Object*>(kel::item_object(list[0])) : nullptr;
  // Without an element, or when the caller asked for no defaults, the parent's result stands.
  if (!element || (keep && kel::item_int(*keep) != 0)) return status;
  // 4.
  constexpr int32_t background = 44;
  const int16_t code = st::slots[background].code;
  kel::ItemList fill{kel::pointer_item(host::attr::positional, nullptr),
                     kel::address_item(code, nullptr)};
  // Asks the element itself for its background; the answer comes back in the second item of fill.
  status = kel::send_attributes(element, st::fill_slots, fill);
  if (host::failed(status)) return status;
  if (fill[1].word <= 0) {
    // Stored as a specified value, so that a later resolve turns it into text through colour_text,
    // as slot 44. The item holds the address the element gave; the colour is not copied here.
    kel::markup::generic_environment(object).specified[background] =
        kel::address_item(code, kel::item_object(fill[1]));
  }
  return status;
}

constexpr kel::MethodRegistration methods[] = {
    {kel::gendoc::env_selector::resolve, &environment_resolve},
    {host::selector::set_style, &environment_set_style},
};
constexpr const char* module_names[] = {"KELLTX  "};

}  // namespace

// Called through the "latex", "environment" route of kelxml. The class derives from the markup
// environment and replaces two of its methods: set_style still calls the parent's, resolve does
// not.
host::Status ltxenv(host::ClassLoadRequest* request) {
  return kel::load_class(request, {.name_space = "LATEX",
                                   .class_name = "ENVIRONMENT",
                                   .parent = "MARKUP.ENVIRONMENT",
                                   .module_names = module_names,
                                   .class_flags = 1,
                                   .methods = methods});
}
