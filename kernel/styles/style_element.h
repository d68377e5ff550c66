// The host class "template"."style": a style element. Created with 139 (pool), 284 (string
// manager), 148 and 1976; selector 1825 reads inline style text from a tokenizer up to a
// terminator: settings `keyword = value`, separated by blanks or commas, whose keywords are
// those of the style slots (compared without regard to case or '_') and whose values are a
// word, a number with its unit, a quoted string or a parenthesised list. The elements of a
// style template are of the same class, with a name (attribute 138) and perhaps a parent
// element whose settings they start from. Selector 665 fills style slots from an element.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/objects.h"

namespace kernel {

class ObjectSystem;

namespace style_selector {
constexpr int32_t read_text = 1825;  // {0, 17 tokenizer}, optionally {0, 20 terminator, "}"}
// Selector 665 in its three forms:
// - the 75 slot items themselves as the list (item 0 {0, type 17, value pool}): the slots
//   the element gives are set, each keeping its code, with per-item word 0;
// - {0, type 28, 75, the slots} and {380, object, a second style element}: the same, with
//   the second element's settings first and the element's own over them;
// - {0, type 17, 0} and then items {code, type 7}: each item that names a slot the element
//   gives gets that slot's type and value and per-item word 0; any other gets no value and
//   per-item word 1.
// Values that need memory live in the element's own pool: slots keep pointing at them for
// as long as the element lives.
constexpr int32_t fill_slots = 665;
// A report's styles: derive {0, 12 result} {118 pool} makes an element whose settings start
// from this one's; take_over {0, 12 other} adds the other's settings where this one gives
// none; follow_value {0, the value} lets a value-dependent style follow a cell's value, which
// the host's styles have none of.
constexpr int32_t take_over = 258;
constexpr int32_t follow_value = 1826;
constexpr int32_t derive = 1848;
}  // namespace style_selector

// One setting: the attribute code of its style slot and its value text (a string without
// its quotes, a list with its parentheses), kept in the element's pool.
struct StyleSetting {
  int16_t code;
  int32_t length;
  char* text;
};

// The attribute code of a style keyword, or 0 when there is none.
int16_t find_style_keyword(std::string_view keyword);

// Every style keyword, in lower case, as a refusal suggests them.
std::vector<std::string> style_keyword_names();

host::Status define_style_element(ObjectSystem& objects);

// True for an object of the style element class.
bool is_style_element(const void* object);

// The settings an element has read, in order; a later setting of the same slot follows an
// earlier one. Empty for anything that is not a style element.
std::span<const StyleSetting> style_settings(const host::Object* element);

// A setting added to an element as if it had been read: a failure when the element is none,
// or the text is no value of the slot's form (bad_request), or memory runs out.
host::Status add_style_setting(host::Object* element, int16_t code, std::string_view text);

// An element of a style template: its name (a text reference, attribute 138) and the
// element whose settings it starts from (null for none). The caller keeps parents free of
// cycles; a chain deeper than most_style_levels is cut there.
void set_style_identity(host::Object* element, void* name, host::Object* parent);
host::Object* style_parent(const host::Object* element);
constexpr int most_style_levels = 64;

// The slots an element gives, its parents' first: items 1-67 of slots that it or a parent
// sets get their type and value (the code of an item already coded stays).
void fill_style_slots(const host::Object* element, host::AttributeItem* slots);

}  // namespace kernel
