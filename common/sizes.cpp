// Size values: the number is the longest run of characters that can belong to a number, the
// unit the letters after it; resolution to device units follows the unit's table.
#include "common/sizes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

#include "common/attrs.h"
#include "common/fontrec.h"
#include "host/services.h"
#include "host/status.h"

namespace su = kel::size_unit;

namespace {

// Text becomes a number and a unit in get_size, which relies on getDouble and unit_of;
// resolve_size then scales that pair to device units, consulting current_font_size only for
// font-relative values. get_measure runs both steps and hands back an integer. The scale comes
// from the print context when there is one, otherwise from the constants here. Nothing is kept
// between calls, but get_size changes the caller's text.
constexpr int32_t default_resolution = 100;  // device units per inch without a context
constexpr int32_t default_base = 500;        // percentage base without a context
constexpr int32_t font_relative_default = 12;
constexpr int16_t current_environment_attribute = 853;
constexpr int16_t resolved_items_attribute = 852;
constexpr int32_t font_slot = 67;

struct UnitName {
  const char* text;
  int32_t unit;
};
constexpr UnitName two_letter_units[] = {
    {"pt", su::point}, {"in", su::inch},       {"cm", su::centimetre},
    {"px", su::pixel}, {"mm", su::millimetre},
};
constexpr UnitName three_letter_units[] = {{"pct", su::percent}, {"spx", su::scaled_pixel}};

bool number_character(char c) { return (c >= '0' && c <= '9') || c == '.' || c == '-'; }

// Only the start of rest is compared, so letters after a known unit are ignored: "ptx" still reads
// as a point.
int32_t unit_of(std::string_view rest) {
  if (rest.empty()) return su::none;
  if (rest.front() == '%') return su::percent;
  if (rest.size() >= 2) {
    for (const auto& u : two_letter_units)
      if (rest.substr(0, 2) == u.text) return u.unit;
  }
  if (rest.size() > 2) {
    for (const auto& u : three_letter_units)
      if (rest.substr(0, 3) == u.text) return u.unit;
  }
  return su::none;
}

// The font size (tenths of a point) of the document's current style; false when a query fails.
bool current_font_size(kel::PrintContext* context, int32_t* size) {
  // Each query feeds the next: document, environment, its resolved items, the font in its slot,
  // the font's record. *size is written only when all of them succeed.
  kel::ItemList environment{kel::result_item(current_environment_attribute, host::type::object)};
  if (host::failed(kel::get_attributes(context->document, environment))) return false;
  auto* env = static_cast<host::Object*>(kel::item_object(environment[0]));
  kel::ItemList resolved{kel::result_item(resolved_items_attribute, host::type::item_list)};
  if (!env || host::failed(kel::get_attributes(env, resolved))) return false;
  host::AttributeItem* slots = kel::item_items(resolved[0]);
  if (!slots || kel::item_count(resolved[0]) <= font_slot) return false;
  // A resolve that ran out of memory leaves the font slot as it was given, not an object.
  if (slots[font_slot].type != host::type::object) return false;
  auto* font = static_cast<host::Object*>(kel::item_object(slots[font_slot]));
  kel::ItemList record{kel::result_item(kel::font_record_attribute, host::type::address)};
  if (!font || host::failed(kel::get_attributes(font, record))) return false;
  const auto* r = static_cast<const kel::FontRecord*>(kel::item_object(record[0]));
  if (!r) return false;
  *size = r->information_word;
  return true;
}

}  // namespace

int32_t get_size(char* text, int32_t length, kel::SizeValue* size, void* string_pool) {
  *size = kel::SizeValue{};
  if (!text || length <= 0) return 0;
  int32_t n = 0;
  while (n < length) {
    const char c = text[n];
    // An E belongs to the number only before another number character: 1E2mm keeps 1E2, while in
    // 2em the scan stops at the e.
    const bool exponent =
        (c == 'E' || c == 'e') && length - n >= 2 && number_character(text[n + 1]);
    if (!number_character(c) && !exponent) break;
    ++n;
  }
  if (string_pool) size->text_handle = zunstxt(string_pool, text, n);
  // Must come before unit_of, whose tables match lower case only; this is why the text has to be
  // writable.
  const uint8_t* lower = v_global_gcb_anchor->lower_case;
  for (int32_t i = n; i < length; ++i)
    text[i] = static_cast<char>(lower[static_cast<uint8_t>(text[i])]);
  size->unit = unit_of(std::string_view(text + n, static_cast<size_t>(length - n)));
  size->value = getDouble(text, n);
  return string_pool && !size->text_handle ? host::status::no_memory : 0;
}

double getDouble(const char* text, int32_t length) {
  double value = 0;
  if (wzifmn(text, length, &value) != 0) {
    xebug("zifmn failed -- numbers may be flakey.");
    return 0;
  }
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  // The bit pattern is tested because this value is a NaN, which compares unequal even to itself.
  if ((bits >> 48) == 0xFFFF) return 0;  // the host's missing value
  return value;
}

double resolve_size(kel::PrintContext* context, const kel::SizeValue* size, int32_t base) {
  const int32_t res = context ? context->size_resolution : default_resolution;
  if (base == 0) base = context ? context->page_width_drawing : default_base;
  const double v = size->value;
  double r;
  switch (size->unit) {
    case su::point:
      r = v * (res / 72.27);
      break;
    case su::inch:
      r = v * res;
      break;
    case su::centimetre:
      r = v * (res / 2.54);
      break;
    case su::pixel:
      r = v;
      break;
    case su::percent:
      r = v * (base / 100.0);
      break;
    case su::millimetre:
      r = v * (res / 25.4);
      break;
    case su::font_relative: {
      if (!context) {
        r = v * font_relative_default;
        break;
      }
      int32_t font_size = 0;
      if (!current_font_size(context, &font_size)) return v;
      // The font size is in tenths of a point, hence 722.7: at resolution 300, a size of 120 makes
      // one unit about 49.8.
      r = v * (static_cast<double>(res * font_size) / 722.7);
      break;
    }
    default:
      // Both none and scaled_pixel land here: 150 at resolution 100 gives 100.
      r = v * (res / 150.0);
      break;
  }
  // A positive size does not vanish: 0.2 pixel becomes 1, while zero and negative values pass
  // unchanged.
  if (v > 0 && r < 1) r = 1;
  // Stays within int32_t so that get_measure's cast is defined.
  return std::clamp(r, -2147483647.0, 2147483647.0);
}

int32_t get_measure(kel::PrintContext* context, char* text, int32_t length, int32_t base,
                    int32_t* flags) {
  kel::SizeValue size;
  get_size(text, length, &size, nullptr);
  if (size.unit == su::percent) *flags |= kel::measure_percent;
  double r = resolve_size(context, &size, base);
  // Halves round up: 12pt at resolution 100 gives 16.6, then 17. With the percentage flag set,
  // here or already by the caller, the cast just drops the fraction: 12.5% of 500 gives 62.
  if (!(*flags & kel::measure_percent)) r = std::floor(r + 0.5);
  return static_cast<int32_t>(r);
}
