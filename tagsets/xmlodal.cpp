// XML.ODA anchors: the anchor name every contents entry and link points at, made from the
// anchor base and a counter (IDX, IDX1, IDX2 ...) or from an anchor the user gave, and kept in
// the body document as its anchor text.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "host/services.h"
#include "tagsets/xmloda.h"

namespace kel::xml_oda {

using host::AttributeItem;
using host::Object;
using host::Status;

namespace {

// The view returned borrows the field's memory. Code that goes on to set the same field, as
// make_ref does, copies it into a std::string first.
std::string_view field_text(const host::StringField& field) {
  // An empty text still points somewhere: receivers copy it without checking.
  if (!field.text || field.length <= 0) return "";
  return {field.text, static_cast<size_t>(field.length)};
}

// A text split into the part before its trailing digits and their number; the digits count
// only when at least one other character comes before them.
struct NumberedText {
  std::string_view base;
  int32_t number = 0;
};
// Walks back from the end over the digits, then reads them forward. "IDX12" gives "IDX" and 12,
// "IDX" gives "IDX" and 0, and "2024", all digits, stays whole with 0. The base is a view into the
// caller's text, which must outlive the result.
NumberedText split_number(std::string_view text) {
  size_t digits = text.size();
  while (digits > 0 && std::isdigit(static_cast<unsigned char>(text[digits - 1]))) --digits;
  if (digits == 0 || digits == text.size()) return {text, 0};
  int64_t number = 0;
  for (size_t i = digits; i < text.size(); ++i) {
    number = number * 10 + (text[i] - '0');
    // Holding the value at the 32-bit limit on each pass keeps the 64-bit product from
    // overflowing, however many digits there are: "A99999999999" ends as 2147483647.
    if (number > INT32_MAX) number = INT32_MAX;
  }
  return {text.substr(0, digits), static_cast<int32_t>(number)};
}

}  // namespace

// A given anchor wins over the counter, and with neither a given anchor nor a base the names start
// at "IDX". Otherwise the counter moves only when the advance item is nonzero: from "IDX", two
// advancing calls give "IDX1" and "IDX2", while a call without advance stores the same name again.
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
    // A given anchor serves one call unless keep_given is nonzero. Given "fig3", this call names
    // "fig3" and the next advancing call "fig4"; if the text stayed, each call would start again
    // at "fig3".
    if (!(keep && item_int(*keep) != 0)) {
      if (s = set_text(agent, attr::given_anchor, ""); host::failed(s)) return s;
    }
  } else if (advance && item_int(*advance) != 0) {
    ++f.anchor_counter;
  }
  std::string name(field_text(f.anchor_base));
  if (f.anchor_counter != 0) name += std::to_string(f.anchor_counter);
  // Without a body document the base and counter have still been updated; only the anchor text has
  // nowhere to go.
  if (!f.markup.document) return s;
  ItemList anchor{string_item(attr::anchor_text, name)};
  return set_attributes(f.markup.document, anchor);
}

// Sets the base and counter but leaves the document's anchor text alone until the next make_ref.
// After "fig3", a call without advance names "fig3" and an advancing one "fig4", provided no given
// anchor is waiting. An empty text empties the base, so make_ref falls back to "IDX".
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

namespace kel::xml_oda {

// The link text to a document's file, with "#" and an anchor name when one goes with it.
Status xmloda_full_href(void* object, void*, int32_t, int32_t count, AttributeItem* list) {
  auto* agent = static_cast<Object*>(object);
  XmlOdaFields& f = *xml_oda_fields(agent);
  if (count < 1) return host::status::bad_request;
  // 1.
  std::string anchor_name;
  bool anchor_given = false;
  bool append_anchor = true;
  std::string reference;
  bool reference_given = false;
  int32_t places_anchor = 0;
  bool no_prefix = false;
  bool graph_path = false;
  bool no_base = false;
  bool may_name_file = false;
  Object* document = f.markup.document;
  for_each_item(list + 1, count - 1, [&](AttributeItem& item) {
    switch (item.code) {
      case 102:
        anchor_name = std::string(item_text(item));
        anchor_given = true;
        break;
      case 309:
        append_anchor = item_int(item) != 0;
        break;
      case host::attr::path:
        reference = std::string(item_text(item));
        reference_given = true;
        break;
      case attr::anchor_base:
        // Here the anchor_base code carries an integer, not a text. It is handed to make_ref as
        // advance and, when nonzero, also has the anchor event raised below.
        places_anchor = item_int(item);
        break;
      case 811:
        no_prefix = item_int(item) != 0;
        break;
      case 1776:
        if (item_object(item)) document = static_cast<Object*>(item_object(item));
        break;
      case 1993:
        graph_path = item_int(item) != 0;
        break;
      case 2030:
        no_base = item_int(item) != 0;
        break;
      case host::attr::file_name:
        may_name_file = item_pointer_word(item) != 0;
        break;
      default:
        break;
    }
  });
  if (!document) return host::status::bad_request;
  // A reference handed in without its own anchor gets no "#" part, even when item 309 asked for
  // one: the current anchor belongs to the body document, not to that reference.
  if (reference_given && !anchor_given) append_anchor = false;
  Status s = host::status::ok;
  // 2.
  std::string prefix;
  if (!no_prefix) {
    if (s = read_text(document, 1023, &prefix); host::failed(s)) return s;
  }
  // 3.
  std::string document_url;
  if (!reference_given) {
    int32_t kind = 0;
    int32_t object_server = 0;
    if (s = read_text(document, attr::url, &document_url); host::failed(s)) return s;
    if (s = read_int(document, attr::document_kind, &kind); host::failed(s)) return s;
    if (s = read_int(document, 2396, &object_server); host::failed(s)) return s;
    reference = document_url;
    if (reference.empty()) {
      if (s = read_text(document, host::attr::path, &reference); host::failed(s)) return s;
    }
    if (kind == host::attr::fileref && object_server == 0) no_base = true;
  }
  // 4.
  std::string_view base_path;
  std::string_view base_url;
  int32_t kind = 0;
  if (!no_base) {
    if (graph_path && f.graph_path_kind != 0) {
      base_path = field_text(f.graph_path);
      base_url = field_text(f.graph_path_url);
      kind = f.graph_path_kind;
    } else {
      base_path = field_text(f.path);
      base_url = field_text(f.path_url);
      kind = f.path_kind;
    }
  }
  // 5.
  std::string base;
  bool url_base = false;
  bool catalog_base = false;
  // A base URL of blanks only switches the base off altogether, the path included, while an empty
  // one falls back to the path.
  const bool blank_url =
      !base_url.empty() && base_url.find_first_not_of(' ') == std::string_view::npos;
  if (!blank_url) {
    if (!base_url.empty()) {
      base = std::string(base_url);
      url_base = true;
    } else if (kind != host::attr::fileref) {
      base = std::string(base_path);
      catalog_base = kind == host::attr::catalog_entry;
    }
  }
  // 6.
  if (append_anchor) {
    if (!anchor_given) {
      ItemList ref{int_item(attr::advance, places_anchor)};
      // A call that only asks for a link must not use up the given anchor, so make_ref is told to
      // keep it for the call that places it.
      if (may_name_file && places_anchor == 0) ref.add(int_item(attr::keep_given, 1));
      if (s = send_attributes(agent, selector::make_ref, ref); host::failed(s)) return s;
      if (s = read_text(f.markup.document, attr::anchor_text, &anchor_name); host::failed(s))
        return s;
    }
    if (places_anchor != 0) {
      // Raising the event here settles a pending anchor as well. Left set, the flag would have the
      // next page or contents entry place an anchor again.
      f.anchor_pending = 0;
      if (s = raise_event(f.markup.document, event::anchor,
                          {int_item(attr::start, 1), string_item(host::attr::name, anchor_name)});
          host::failed(s)) {
        return s;
      }
    }
  }
  // 7.
  std::string text;
  bool replaced = false;
  if (kind != host::attr::catalog_entry && may_name_file && prefix.empty() && base.empty() &&
      document_url.empty()) {
    std::string file_name;
    if (s = read_text(document, attr::file_name, &file_name); host::failed(s)) return s;
    if (!file_name.empty()) {
      reference = file_name;
      replaced = true;
    }
  }
  if (kind == host::attr::catalog_entry) {
    // A catalog path is joined to the member with a dot, so base "lib.cat" and reference "body"
    // give "lib.cat.body". A base URL is joined as it stands.
    text = prefix + base + (catalog_base ? "." : "") + reference;
  } else if (kind == host::attr::fileref) {
    text = prefix + base + reference;
  } else {
    text = prefix + base + reference;
    // Only a plain path base goes through xxname; a base URL or a substituted file name keeps the
    // simple join. If xxname fails or reports a length beyond the buffer, the simple join stays as
    // the result.
    if (!base.empty() && !url_base && !replaced) {
      char built[1024] = {};
      int32_t length = sizeof built;
      if (!host::failed(xxname(built, &length, reference.data(),
                               static_cast<int32_t>(reference.size()), "        ", base.data(),
                               static_cast<int32_t>(base.size()))) &&
          length <= static_cast<int32_t>(sizeof built)) {
        text = prefix + std::string(built, static_cast<size_t>(std::max(length, 0)));
      }
    }
  }
  // 8, 9.
  if (append_anchor) text += "#" + anchor_name;
  // The first item works both ways: it arrives with the caller's buffer and its size, and leaves
  // with that buffer and the length of the link in it.
  AttributeItem& out = list[0];
  char* buffer = const_cast<char*>(item_text(out).data());
  const auto room = static_cast<int32_t>(item_text(out).size());
  if (!buffer || room < 1) return host::status::bad_request;
  // One byte is kept for the closing zero, so a room of 512 holds at most 511 characters and a
  // longer link is cut to fit.
  const int32_t length = std::min(static_cast<int32_t>(text.size()), room - 1);
  std::memcpy(buffer, text.data(), static_cast<size_t>(length));
  buffer[length] = 0;
  out = string_item(810, buffer, length);
  return host::status::ok;
}

}  // namespace kel::xml_oda
