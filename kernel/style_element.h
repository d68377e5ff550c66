// The host class "template"."style": a style element. Created with 139 (pool), 284 (string
// manager), 148 and 1976; selector 1825 reads inline style text from a tokenizer up to a
// terminator: settings `keyword = value`, separated by blanks or commas, whose keywords are
// those of the style slots (compared without regard to case or '_') and whose values are a
// word, a number with its unit, a quoted string or a parenthesised list.
#pragma once
#include <cstdint>
#include <span>
#include <string_view>

#include "host/objects.h"

namespace kernel {

class ObjectSystem;

namespace style_selector {
constexpr int32_t read_text = 1825;  // {0, 17 tokenizer}, optionally {0, 20 terminator, "}"}
}

// One setting: the attribute code of its style slot and its value text (a string without
// its quotes, a list with its parentheses), kept in the element's pool.
struct StyleSetting {
  int16_t code;
  int32_t length;
  char* text;
};

// The attribute code of a style keyword, or 0 when there is none.
int16_t find_style_keyword(std::string_view keyword);

host::Status define_style_element(ObjectSystem& objects);

// The settings an element has read, in order; a later setting of the same slot follows an
// earlier one. Empty for anything that is not a style element.
std::span<const StyleSetting> style_settings(const host::Object* element);

}  // namespace kernel
