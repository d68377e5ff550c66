// The style slots as the template store and the modules both read them: the 67 numbered
// slots with their attribute codes and value forms, the table `gen_fast_path` from an
// attribute code to its slot, and the selectors and codes of style templates and elements.
#pragma once
#include <array>
#include <cstdint>

namespace host::style {

// Selectors of style templates and style elements.
constexpr int32_t fill_slots = 665;  // an element fills slots (see kernel/style_element.h)
constexpr int32_t elements = 1900;   // a template: {0, type 26, result} its elements, an
                                     // array in the temporary pool that the caller frees
constexpr int16_t element_name = 138;  // an element's name, type 66

// A slot array: item 0, slots 1-67, spare items 68-74.
constexpr int32_t slot_items = 75;
constexpr int32_t slot_count = 67;
constexpr int32_t font_slot = 67;

// How a slot's value travels in its item.
enum class Form : uint8_t {
  text,         // type 20: length and pointer
  size,         // type 7: a 16-byte size value
  real,         // type 5
  destination,  // what the destination's resolver sets
  colour,       // type 7: a 16-byte colour value
  character,    // type 1
  integer,      // type 3
  font,         // type 7: the font object's record (resolved slots only)
};

struct Slot {
  int16_t code;
  int16_t other_code;  // 0: none
  Form form;
};

// Index = slot number; entry 0 is no slot.
inline constexpr Slot slots[slot_count + 1] = {
    {0, 0, Form::text},
    {694, 0, Form::text},          // 1 PREHTML
    {695, 0, Form::text},          // 2 POSTHTML
    {696, 0, Form::text},          // 3 PREIMAGE
    {697, 0, Form::text},          // 4 POSTIMAGE
    {698, 0, Form::text},          // 5 PRETEXT
    {699, 0, Form::text},          // 6 POSTTEXT
    {700, 0, Form::text},          // 7 PAGEBREAKHTML
    {703, 0, Form::text},          // 8 HTMLCONTENTTYPE
    {704, 0, Form::text},          // 9 HTMLDOCTYPE
    {676, 0, Form::text},          // 10 FRAME
    {679, 0, Form::text},          // 11 RULES
    {984, 0, Form::text},          // 12 BULLET
    {678, 809, Form::text},        // 13 BACKGROUNDIMAGE
    {871, 0, Form::text},          // 14 FONT_FACE
    {1827, 0, Form::text},         // 15 FLYOVER
    {1859, 0, Form::text},         // 16 HTMLCLASS
    {1860, 0, Form::text},         // 17 HTMLID
    {1861, 0, Form::text},         // 18 HTMLSTYLE
    {1862, 0, Form::text},         // 19
    {2296, 0, Form::text},         // 20
    {2297, 0, Form::text},         // 21 TAGATTR
    {551, 0, Form::text},          // 22 URL
    {2332, 789, Form::text},       // 23 HREFTARGET
    {667, 0, Form::size},          // 24 BORDERWIDTH
    {671, 0, Form::size},          // 25 CELLWIDTH
    {672, 0, Form::size},          // 26 CELLHEIGHT
    {673, 0, Form::size},          // 27 CELLSPACING
    {674, 0, Form::size},          // 28 CELLPADDING
    {675, 278, Form::size},        // 29 OUTPUTWIDTH
    {1581, 0, Form::size},         // 30
    {683, 0, Form::size},          // 31 FRAMESPACING
    {684, 0, Form::size},          // 32 CONTENTSIZE
    {686, 0, Form::size},          // 33 BODYSIZE
    {872, 0, Form::size},          // 34 FONT_SIZE
    {690, 924, Form::size},        // 35 the height that pairs with OUTPUTWIDTH
    {1799, 0, Form::size},         // 36 LEFTMARGIN
    {1800, 0, Form::size},         // 37 RIGHTMARGIN
    {1801, 0, Form::size},         // 38 TOPMARGIN
    {1802, 0, Form::size},         // 39 BOTTOMMARGIN
    {1858, 0, Form::real},         // 40 (default 1.0)
    {2198, 0, Form::destination},  // 41
    {1781, 0, Form::colour},       // 42 LINKCOLOR
    {1782, 0, Form::colour},       // 43 VISITEDLINKCOLOR
    {427, 0, Form::colour},        // 44 BACKGROUND
    {666, 0, Form::colour},        // 45 FOREGROUND
    {668, 0, Form::colour},        // 46 BORDERCOLOR
    {669, 0, Form::colour},        // 47 BORDERCOLORDARK
    {670, 0, Form::colour},        // 48 BORDERCOLORLIGHT
    {273, 0, Form::character},     // 49 JUST
    {2343, 0, Form::character},    // 50 justification taken when 49 is empty
    {274, 1005, Form::character},  // 51 VJUST
    {2634, 0, Form::character},    // 52 vertical justification taken when 51 is empty
    {702, 0, Form::character},     // 53 CONTENTPOSITION
    {874, 0, Form::integer},       // 54 FONT_WEIGHT
    {875, 0, Form::integer},       // 55 FONT_STYLE
    {873, 0, Form::integer},       // 56 FONT_WIDTH
    {691, 0, Form::integer},       // 57 LISTENTRYANCHOR
    {681, 0, Form::integer},       // 58 FRAMEBORDER
    {685, 0, Form::integer},       // 59 CONTENTSCROLLBAR
    {687, 0, Form::integer},       // 60 BODYSCROLLBAR
    {1798, 0, Form::integer},      // 61 PROTECTSPECIALCHARS
    {689, 0, Form::integer},       // 62 LISTENTRYDBLSPACE
    {1779, 0, Form::integer},      // 63 nonzero: the text is laid out as is
    {1780, 0, Form::integer},      // 64 NOBREAKSPACE
    {1845, 0, Form::integer},      // 65 WATERMARK
    {2394, 0, Form::integer},      // 66
    {626, 0, Form::font},          // 67 the font object
};

constexpr int32_t first_code = 273;
constexpr int32_t last_code = 2634;

// Every code and other code of a slot an element's attributes can give. The font slot is
// left out: no element gives a font object, a destination's resolver makes it; so the table
// has 71 entries.
constexpr std::array<uint8_t, last_code - first_code + 1> make_fast_path() {
  std::array<uint8_t, last_code - first_code + 1> table{};
  for (int32_t slot = 1; slot < font_slot; ++slot) {
    table[static_cast<size_t>(slots[slot].code - first_code)] = static_cast<uint8_t>(slot);
    if (slots[slot].other_code)
      table[static_cast<size_t>(slots[slot].other_code - first_code)] = static_cast<uint8_t>(slot);
  }
  return table;
}

inline constexpr std::array<uint8_t, last_code - first_code + 1> gen_fast_path = make_fast_path();

// The slot of an attribute code, 0 when it has none.
constexpr int32_t slot_of(int32_t code) {
  if (code < first_code || code > last_code) return 0;
  return gen_fast_path[static_cast<size_t>(code - first_code)];
}

}  // namespace host::style
