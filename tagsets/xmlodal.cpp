// XML.ODA anchors: the anchor name every contents entry and link points at, made from the
// anchor base and a counter (IDX, IDX1, IDX2 ...) or from an anchor the user gave, and kept in
// the body document as its anchor text.
#include <cctype>
#include <string>

#include "tagsets/xmloda.h"

namespace kel::xml_oda {

using host::AttributeItem;
using host::Object;
using host::Status;

namespace {

std::string_view field_text(const host::StringField& field) {
  if (!field.text || field.length <= 0) return {};
  return {field.text, static_cast<size_t>(field.length)};
}

// A text split into the part before its trailing digits and their number; the digits count
// only when at least one other character comes before them.
struct NumberedText {
  std::string_view base;
  int32_t number = 0;
};
NumberedText split_number(std::string_view text) {
  size_t digits = text.size();
  while (digits > 0 && std::isdigit(static_cast<unsigned char>(text[digits - 1]))) --digits;
  if (digits == 0 || digits == text.size()) return {text, 0};
  int64_t number = 0;
  for (size_t i = digits; i < text.size(); ++i) {
    number = number * 10 + (text[i] - '0');
    if (number > INT32_MAX) number = INT32_MAX;
  }
  return {text.substr(0, digits), static_cast<int32_t>(number)};
}

}  // namespace

Status xmloda_make_ref(void* object, void*, int32_t, int32_t count, AttributeItem* list) {
  auto* agent = static_cast<Object*>(object);
  XmlOdaFields& f = *xml_oda_fields(agent);
  const AttributeItem* advance = find_item(list, count, attr::advance);
  const AttributeItem* keep = find_item(list, count, attr::keep_given);
  const std::string given(field_text(f.given_anchor));
  const std::string base(field_text(f.anchor_base));
  Status s = host::status::ok;
  if (given.empty() && base.empty()) {
    if (s = set_text(agent, attr::anchor_base, "IDX"); host::failed(s)) return s;
    f.anchor_counter = 0;
  } else if (!given.empty()) {
    const NumberedText split = split_number(given);
    if (s = set_text(agent, attr::anchor_base, split.base); host::failed(s)) return s;
    f.anchor_counter = split.number;
    if (!(keep && item_int(*keep) != 0)) {
      if (s = set_text(agent, attr::given_anchor, ""); host::failed(s)) return s;
    }
  } else if (advance && item_int(*advance) != 0) {
    ++f.anchor_counter;
  }
  std::string name(field_text(f.anchor_base));
  if (f.anchor_counter != 0) name += std::to_string(f.anchor_counter);
  if (!f.markup.document) return s;
  ItemList anchor{string_item(attr::anchor_text, name)};
  return set_attributes(f.markup.document, anchor);
}

Status xmloda_set_anchor(void* object, void*, int32_t, int32_t count, AttributeItem* list) {
  auto* agent = static_cast<Object*>(object);
  XmlOdaFields& f = *xml_oda_fields(agent);
  const std::string text(count > 0 ? item_text(list[0]) : std::string_view());
  const NumberedText split = split_number(text);
  if (Status s = set_text(agent, attr::anchor_base, split.base); host::failed(s)) return s;
  f.anchor_counter = split.number;
  return host::status::ok;
}

}  // namespace kel::xml_oda
