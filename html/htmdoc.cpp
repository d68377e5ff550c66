// HTML.DOCUMENT's class and skeleton: its registrations, creation and opening, the head and
// BODY tag written by doc_start, the end written by doc_end, the frame file written by
// top_page; and the piece writer, slot readers and agent look-ups its files share.
// Choices of this build: every attribute value taken from a slot, the agent or an event is
// written with '&', '"' and '<' as entities, so no value ends its attribute early; a failing
// write is answered by the method that made it.
#include "html/htmdoc.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "common/classarg.h"
#include "common/classload.h"
#include "common/wobmth.h"
#include "common/zunnls.h"
#include "host/services.h"
#include "markup/mrkctrl.h"
#include "markup/mrkstr.h"

namespace kel::html {

using host::AttributeItem;
using host::Object;
using host::Status;

// ---- shared helpers

namespace {

// Walks from the object's own class up through its parents and compares both names in full, so an
// object of a derived class is found too. The fields start at the matching class's instance_offset
// within the object. The cast is unchecked: Fields must be the type that belongs to the class
// named.
template <typename Fields>
Fields* chain_fields(Object* object, std::string_view name_space, std::string_view class_name,
                     host::ClassNode** node_out = nullptr) {
  // A null object has no chain to walk and gives null.
  for (host::ClassNode* n = object ? object->class_node : nullptr; n; n = n->parent) {
    const host::ClassInfo* info = n->info;
    if (std::string_view(info->name_space, static_cast<size_t>(info->namespace_length)) ==
            name_space &&
        std::string_view(info->class_name, static_cast<size_t>(info->class_name_length)) ==
            class_name) {
      // Set only on a match; otherwise the caller's null stays.
      if (node_out) *node_out = n;
      return reinterpret_cast<Fields*>(reinterpret_cast<uint8_t*>(object) + info->instance_offset);
    }
  }
  return nullptr;
}

// The count at which the Writer puts out its pieces. It is four short of the block's capacity, so
// the Writer leaves the last four entries unused.
constexpr uint8_t piece_limit = kel::max_pieces - 4;

}  // namespace

// For the methods registered below, which get the class's load request as their class_argument.
// Nothing is checked here; a caller that has only an object uses find_doc.
Doc doc_of(void* object, void* class_argument) {
  auto* request = static_cast<host::ClassLoadRequest*>(class_argument);
  return Doc{static_cast<Object*>(object), request->parent_class,
             instance_data<DocumentFields>(object, class_argument),
             parent_data<markup::MarkupDocumentFields>(object, class_argument)};
}

// Builds a Doc from an object alone, and answers nullopt when HTML.DOCUMENT is not among its
// classes. For a class derived from HTML.DOCUMENT, the walk passes the derived class first and the
// Doc still describes the HTML.DOCUMENT part.
std::optional<Doc> find_doc(Object* document) {
  host::ClassNode* node = nullptr;
  auto* f = chain_fields<DocumentFields>(document, "HTML", "DOCUMENT", &node);
  if (!f || !node) return std::nullopt;
  // HTML.DOCUMENT's parent is MARKUP.DOCUMENT: its fields follow from the node.
  host::ClassNode* parent = node->parent;
  const host::ClassInfo* info = parent ? parent->info : nullptr;
  // The parent's names are compared before its fields are touched, because the cast below would
  // accept a class with any other layout.
  if (!info || std::string_view(info->name_space, static_cast<size_t>(info->namespace_length)) !=
                   "MARKUP" ||
      std::string_view(info->class_name, static_cast<size_t>(info->class_name_length)) !=
          "DOCUMENT")
    return std::nullopt;
  auto* m = reinterpret_cast<markup::MarkupDocumentFields*>(reinterpret_cast<uint8_t*>(document) +
                                                           info->instance_offset);
  // The parent is taken from the node that matched, not from the object's own class, so inherited
  // calls go to the class above HTML.DOCUMENT in a derived document as well.
  return Doc{document, node->parent, *f, *m};
}

// Gives an empty view for null slots and for an item that is not a string, so callers test only
// for empty. It is a view and not a copy: a text needed after its environment has ended must be
// copied first, as bullet_of does.
std::string_view slot_text(const AttributeItem* slots, int32_t n) {
  if (!slots) return {};
  const AttributeItem& item = slots[n];
  if (item.type != host::type::string && item.type != host::type::answered_string) return {};
  return item_text(item);
}

// Type 0 marks an unset slot. Text is not parsed: a slot holding the string "5" gives 0, just as
// an unset one does, so callers cannot tell these from a real 0.
int32_t slot_int(const AttributeItem* slots, int32_t n) {
  if (!slots || slots[n].type == 0) return 0;
  if (slots[n].type == host::type::string || slots[n].type == host::type::answered_string) return 0;
  return item_int(slots[n]);
}

// Reduces a choice to one lower-case letter, so "Left", "LEFT" and 'l' all give 'l'. Unset and
// empty slots give 0, which frame_layout takes as the left position.
char slot_letter(const AttributeItem* slots, int32_t n) {
  if (!slots || slots[n].type == 0) return 0;
  char c = 0;
  if (slots[n].type == host::type::string || slots[n].type == host::type::answered_string) {
    const std::string_view text = item_text(slots[n]);
    c = text.empty() ? 0 : text.front();
  } else {
    // A slot that is not text holds the character's code as a number.
    c = static_cast<char>(item_int(slots[n]));
  }
  // Folds A to Z only; digits, signs and other bytes come back unchanged.
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

void clear_just(AttributeItem* slots) {
  if (slots) slots[slot::just] = char_item(0, 0);
}

// ---- the writer

Writer& Writer::piece(const AttributeItem& item) {
  // After a failure further pieces are dropped, so a long chain of calls can run on and its caller
  // checks the status once, at write().
  if (host::failed(status_)) return *this;
  // A full list is put out before the item is added, so callers need not count their pieces. That
  // put can fail, hence the second check.
  if (put_.piece_count >= piece_limit) write();
  if (host::failed(status_)) return *this;
  put_.pieces[put_.piece_count++] = item;
  return *this;
}

// Marks the text for transcoding, which value does not. The program's own literals go through
// here, and texts from slots, the agent or an event through value.
Writer& Writer::fixed(std::string_view text, int32_t flags) {
  return piece(text_piece(text.data(), static_cast<int32_t>(text.size()), flags | piece::transcode));
}

Writer& Writer::value(std::string_view text, int32_t flags) {
  // An empty text adds nothing to the page and needs no piece. With a flag such as line_end the
  // piece is still needed, because the flag itself has an effect.
  if (text.empty() && flags == 0) return *this;
  return piece(text_piece(text.data(), static_cast<int32_t>(text.size()), flags));
}

Writer& Writer::kept(std::string text, bool transcoded, int32_t flags) {
  kept_.push_front(std::move(text));
  return transcoded ? fixed(kept_.front(), flags) : value(kept_.front(), flags);
}

Writer& Writer::number(int64_t n) {
  // Room for any int64_t: the longest, -9223372036854775808, has 20 characters. to_chars writes no
  // closing null, so the length comes from the end pointer it returns.
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  return kept(std::string(digits, static_cast<size_t>(end - digits)), true);
}

// Cuts the text at each character that needs an entity. For a<b it puts "a" as a value, the entity
// as fixed text and "b" as a value. Double quotes surround the attribute values written with it,
// so an apostrophe can stay as it is.
Writer& Writer::escaped(std::string_view text) {
  size_t run = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    std::string_view entity;
    switch (text[i]) {
      case '&': entity = "&amp;"; break;
      case '"': entity = "&quot;"; break;
      case '<': entity = "&lt;"; break;
      default: continue;
    }
    // Empty when two such characters are neighbours or one comes first; value then adds no piece.
    value(text.substr(run, i - run));
    fixed(entity);
    run = i + 1;
  }
  return value(text.substr(run));
}

// Writes the quotes even around an empty text, so the label is then followed by a pair of quotes.
Writer& Writer::quoted(std::string_view label, std::string_view text) {
  fixed(label).fixed("\"");
  return escaped(text).fixed("\"");
}

// Puts out the document's queued pieces and answers the first failure this Writer has met, not
// just the latest. The count returns to 0 even when putit2 fails, so the same pieces are not put
// twice. With nothing queued it only reports the status.
Status Writer::write() {
  if (put_.piece_count > 0) {
    const Status s = putit2(&put_);
    put_.piece_count = 0;
    if (!host::failed(status_) && host::failed(s)) status_ = s;
  }
  kept_.clear();
  return status_;
}

// ---- the agent

namespace {

// A document without an agent is no error: the item stays as the caller built it. The item is
// copied into a list for the call and back out of it, because the answer is written to the list's
// entry.
Status agent_get(Object* agent, AttributeItem& item) {
  if (!agent) return host::status::ok;
  ItemList items{item};
  const Status status = get_attributes(agent, items);
  item = items[0];
  return status;
}

}  // namespace

// Keeps a failure already in status and never resets it, so a caller can set status to ok, read
// several attributes in a row and check once. A failed read gives an empty string. agent_int and
// agent_object follow the same rule, with 0 and null.
std::string agent_text(Object* agent, int16_t code, Status* status) {
  AttributeItem item = result_item(code, host::type::string);
  const Status s = agent_get(agent, item);
  if (host::failed(s)) {
    if (!host::failed(*status)) *status = s;
    return {};
  }
  return std::string(item_text(item));
}

int32_t agent_int(Object* agent, int16_t code, Status* status) {
  AttributeItem item = result_item(code, host::type::int32);
  const Status s = agent_get(agent, item);
  if (host::failed(s) && !host::failed(*status)) *status = s;
  return host::failed(s) ? 0 : item_int(item);
}

Object* agent_object(Object* agent, int16_t code, Status* status) {
  AttributeItem item = result_item(code, host::type::object);
  const Status s = agent_get(agent, item);
  if (host::failed(s) && !host::failed(*status)) *status = s;
  return host::failed(s) ? nullptr : static_cast<Object*>(item_object(item));
}

// Asks the agent for the reference of a document or, when document is null, of a path; path is
// ignored when a document is given. reference is cleared first, so a missing agent answers ok with
// an empty reference, and a failure leaves it empty too.
Status full_href(Object* agent, std::string_view path, Object* document, std::string* reference) {
  reference->clear();
  if (!agent) return host::status::ok;
  char buffer[href_room] = {};
  ItemList items{string_item(attr::position, buffer, href_room), int_item(attr::relative, 0)};
  if (document) {
    items.add(object_item(attr::document, document));
  } else {
    items.add(string_item(attr::path, path));
  }
  const Status status = send_attributes(agent, sel::full_href, items);
  if (host::failed(status)) return status;
  const std::string_view text = item_text(items[0]);
  // The length in the answer comes from the method called; the cut keeps the copy within the
  // buffer even if that length is larger than href_room.
  reference->assign(text.substr(0, std::min<size_t>(text.size(), href_room)));
  return status;
}

// ---- heads

bool generic_on() {
  int32_t generic = 0;
  xoptbgt("GENERIC", &generic);
  return generic != 0;
}

void write_generator(Writer& w, bool generic) {
  w.line(generic ? "<!-- Generated by KEL Version 7 -->" : "<!-- Generated by KEL Software -->");
}

Status read_head_texts(const Doc& d, HeadTexts& h, bool sheet_too) {
  Status status = host::status::ok;
  Object* agent = d.agent();
  h.meta = agent_text(agent, attr::meta_text, &status);
  h.head = agent_text(agent, attr::head_text, &status);
  h.charset = agent_text(agent, attr::charset, &status);
  h.translate = agent_text(agent, attr::translate_table, &status);
  // top_page passes false, since a frame file writes no style sheet reference.
  if (sheet_too) {
    h.sheet_url = agent_text(agent, attr::style_sheet_url, &status);
    h.sheet_file = agent_text(agent, attr::style_sheet_file, &status);
  }
  if (host::failed(status)) return status;
  // A single blank names no charset; none at all and no translate table: the name of the
  // encoding the stream writes (the session's when it names none).
  if (h.charset == " ") {
    // A blank is cleared in a branch of its own, so it does not fall into the look-up below: " "
    // ends as no charset, "utf-8" is kept, and an empty charset with a translate table stays
    // empty.
    h.charset.clear();
  } else if (h.charset.empty() && h.translate.empty()) {
    const gendoc::LayoutGrid& grid = d.m.generic.grid;
    const int32_t written = grid.in_layout;
    char buffer[32] = {};
    // Goes in as the room for the name, one less than the buffer, and is read afterwards as the
    // name's length. The clamp below holds it between 0 and 31, so assign stays within the buffer.
    int32_t length = 31;
    zunnlse(d.self->pool ? d.self->pool->owner_context : nullptr,
            written > 0 ? grid.unit_text : nullptr, std::max(written, 0), buffer, &length);
    h.charset.assign(buffer, static_cast<size_t>(std::clamp(length, 0, 31)));
  }
  h.has_charset = !h.charset.empty();
  return status;
}

void write_meta(Writer& w, const HeadTexts& h, std::string_view content_type) {
  // The agent's own META text takes the place of the whole tag; content type and charset are not
  // written beside it.
  if (!h.meta.empty()) {
    w.fixed("<META ").value_line(h.meta).line(">");
    return;
  }
  // With neither part known there is nothing to declare, and no tag is written.
  if (content_type.empty() && !h.has_charset) return;
  w.fixed("<META").fixed(" http-equiv=\"Content-type\" content=\"");
  w.escaped(content_type);
  // The separator is needed only between two parts. "text/html" with "utf-8" gives a content of
  // "text/html;  charset=utf-8"; without a content type it is " charset=utf-8".
  if (!content_type.empty() && h.has_charset) w.fixed("; ");
  if (h.has_charset) w.fixed(" charset=").escaped(h.charset);
  w.line("\">");
}

Status write_sheet_reference(const Doc& d, const HeadTexts& h) {
  // Of the three outcomes, this one has the styles written into the page itself: style sheets are
  // in use and the agent names no separate sheet. With no sheet named and no style sheets in use,
  // nothing is written. A named sheet is linked in either mode.
  if (d.style_sheet() && h.sheet_url.empty() && h.sheet_file.empty())
    return send_position(d, sel::write_styles, 1);
  if (h.sheet_url.empty() && h.sheet_file.empty()) return host::status::ok;
  std::string reference;
  // The sheet's URL is preferred to its file when the agent has both.
  const Status status =
      full_href(d.agent(), h.sheet_url.empty() ? h.sheet_file : h.sheet_url, nullptr, &reference);
  if (host::failed(status)) return status;
  Writer w(d.put());
  w.fixed("<link rel=\"stylesheet\" href=\"").escaped(reference).line("\">");
  return w.write();
}

// ---- calls

Status send_self(const Doc& d, int32_t selector, ItemList& items) {
  return send_attributes(d.self, selector, items);
}

Status send_self(const Doc& d, int32_t selector) {
  ItemList none;
  return send_attributes(d.self, selector, none);
}

Status send_position(const Doc& d, int32_t selector, int32_t value) {
  ItemList items{int_item(attr::position, value)};
  return send_attributes(d.self, selector, items);
}

Status env_start(const Doc& d, ItemList& items) {
  return send_attributes(d.self, sel::env_start, items);
}

Status env_end(const Doc& d, int32_t event) {
  ItemList items;
  // An event of 0 means the caller names none, as after start_function_element, which starts its
  // environment without a selector.
  if (event != 0) items.add(int_item(attr::event_selector, event));
  return send_attributes(d.self, sel::env_end, items);
}

// The document's buffer is flushed before the stream, so that what it still holds can reach the
// stream in time for the stream's own flush. Flushing the document goes through
// document_flush_buf, which also replaces control characters. A document without a stream stops
// after the first step.
Status flush_document(const Doc& d) {
  Status status = send_self(d, sel::flush_buf);
  if (host::failed(status) || !d.m.stream) return status;
  ItemList none;
  return send_attributes(d.m.stream, sel::flush, none);
}

namespace {

std::string_view text_of(const host::StringField& field) {
  // A string_view may not be built from a null pointer with a length, so a field without text
  // gives an empty view.
  return field.text ? std::string_view(field.text, static_cast<size_t>(field.length))
                    : std::string_view();
}

// The start-up script's opening lines, shared by doc_start and doc_end.
void script_opening(Writer& w) {
  // Leaves both the SCRIPT element and its comment open; the caller has to close them.
  w.line("<SCRIPT LANGUAGE=\"JavaScript\">")
      .line("<!-- ")
      .line("// This script is to load all object onLoad() functions ");
}

// ---- new, open

Status document_new(void* info, void* class_argument, int32_t, int32_t count,
                    AttributeItem* list) {
  std::string_view title, url, base;
  // list[0] is where parent_new leaves the new object, so the attributes are looked for from the
  // second item on. With one item or none there are no attributes, and the three texts stay empty.
  if (count > 1) {
    if (const AttributeItem* i = find_item(list + 1, count - 1, attr::title)) title = item_text(*i);
    if (const AttributeItem* i = find_item(list + 1, count - 1, attr::url)) url = item_text(*i);
    if (const AttributeItem* i = find_item(list + 1, count - 1, attr::base_name_in))
      base = item_text(*i);
  }
  Status status = parent_new(info, class_argument, count, list);
  if (host::failed(status)) return status;
  auto* self = static_cast<Object*>(item_object(list[0]));
  // The three attributes are set on the finished object, under the codes of this class's own
  // attribute table. Those the caller did not give are set to empty texts.
  ItemList texts{string_item(attr::base_name, base), string_item(attr::url, url),
                 string_item(attr::title, title)};
  status = set_attributes(self, texts);
  if (host::failed(status)) return status;
  vtihttp();
  ItemList none;
  return send_attributes(self, sel::charmap, none);
}

Status document_open(void* object, void* class_argument, int32_t selector, int32_t count,
                     AttributeItem* list) {
  const Doc d = doc_of(object, class_argument);
  const AttributeItem* url = find_item(list, count, attr::url);
  // Copied before the parent's open runs and set again after it, so the URL given by the caller is
  // the one that stands when the method returns. Without a URL the parent's answer is final.
  const std::string kept = url ? std::string(item_text(*url)) : std::string();
  Status status = wobmth(d.self, d.parent, selector, count, list);
  if (host::failed(status) || !url) return status;
  ItemList items{string_item(attr::url, kept)};
  return set_attributes(d.self, items);
}

// ---- doc_start

Status doc_start(void* object, void* class_argument, int32_t selector, int32_t count,
                 AttributeItem* list) {
  const Doc d = doc_of(object, class_argument);
  // 1.
  const bool generic = generic_on();
  // The parent's doc_start comes first, and the slots are read only after it. This method starts
  // no environment itself, unlike contents_start.
  Status status = wobmth(d.self, d.parent, selector, count, list);
  if (host::failed(status)) return status;
  // 2.
  AttributeItem* slots = d.slots();
  // An unset multiplier leaves clean_unit as it was. A set one loses its fraction toward zero, so
  // 2.9 becomes 2.
  if (slots && slots[slot::clean_multiplier].type)
    d.put().clean_unit = static_cast<int32_t>(std::trunc(item_double(slots[slot::clean_multiplier])));
  d.m.clean_mode = slot_int(slots, slot::protect_special);
  const int32_t watermark = slot_int(slots, slot::watermark);
  const std::string_view head_extra = slot_text(slots, slot::head_extra);
  if (Object* agent = d.agent()) {
    // Stored before any output, since the branches that depend on style sheets come later in this
    // method.
    d.put().style_mapping = agent_int(agent, attr::style_sheet_mode, &status);
    if (host::failed(status)) return status;
  }
  const std::string title(text_of(d.f.title));
  Writer w(d.put());
  // 3.
  if (d.m.http_header) {
    if (!slot_text(slots, slot::content_type).empty())
      w.fixed("Content-type: ").value(slot_text(slots, slot::content_type));
    // The first ends the Content-type line, the second gives the empty line that parts an HTTP
    // header from the page.
    w.end_line().end_line();
  }
  if (!d.m.no_head) {
    // 5.
    if (!slot_text(slots, slot::doctype).empty()) w.value_line(slot_text(slots, slot::doctype));
    // Puts the DOCTYPE line before the PROLOGUE tag is sent, so whatever that call writes comes
    // between the DOCTYPE and the HTML tag.
    if (host::failed(status = w.write())) return status;
    // 6.
    ItemList tag{string_item(attr::position, "PROLOGUE")};
    if (host::failed(status = send_self(d, sel::zun_tag, tag))) return status;
    // 7.
    w.end_line().end_line().line("<HTML>");
    write_generator(w, generic);
    // 8.
    HeadTexts h;
    if (host::failed(status = read_head_texts(d, h, true))) return status;
    // 9.
    w.line("<HEAD>").fixed("<TITLE>");
    if (title.empty()) {
      w.fixed("KEL Output");
    } else {
      w.escaped(title);
    }
    w.line("</TITLE>");
    // 10.
    write_meta(w, h, slot_text(slots, slot::content_type));
    // Empties the piece list before write_sheet_reference, which either sends write_styles or
    // writes a link through its own Writer. The title and META lines therefore stand ahead of the
    // styles.
    if (host::failed(status = w.write())) return status;
    // 11.
    if (host::failed(status = write_sheet_reference(d, h))) return status;
    // 12.
    slots = d.slots();
    if (!head_extra.empty()) w.value_line(head_extra);
    if (!h.head.empty()) w.value_line(h.head);
    w.line("</HEAD>");
    // 13.
    w.fixed("<BODY onload=\"startup()\"").fixed(" onunload=\"shutdown()\"");
    if (watermark) w.fixed(" bgproperties=\"Fixed\"");
    w.quoted_if(" vlink=", slot_text(slots, slot::visited_link_color))
        .quoted_if(" link=", slot_text(slots, slot::link_color))
        .quoted_if(" class=", slot_text(slots, slot::html_class))
        .quoted_if(" id=", slot_text(slots, slot::html_id));
    // TAGATTR is a piece of the tag itself, attributes with their quotes, so it is written without
    // entities.
    if (!slot_text(slots, slot::tagattr).empty()) w.fixed(" ").value(slot_text(slots, slot::tagattr));
    if (d.style_sheet()) {
      // The BODY tag is still open here. Its first half must be out before write_style adds the
      // style attribute, and the closing bracket follows after both branches.
      if (host::failed(status = w.write())) return status;
      if (host::failed(status = send_position(d, sel::write_style, 1))) return status;
    } else {
      w.quoted_if(" background=", slot_text(slots, slot::background_image))
          .unquoted_if(" leftmargin=", slot_text(slots, slot::left_margin))
          .unquoted_if(" topmargin=", slot_text(slots, slot::top_margin))
          .unquoted_if(" rightmargin=", slot_text(slots, slot::right_margin))
          .unquoted_if(" bottommargin=", slot_text(slots, slot::bottom_margin))
          .quoted_if(" bgcolor=", slot_text(slots, slot::background))
          .quoted_if(" style=", slot_text(slots, slot::html_style));
    }
    w.line(">");
    // 14.
    w.value(slot_text(slots, slot::pretext));
    if (!slot_text(slots, slot::preimage).empty()) {
      w.fixed("<IMG SRC=\"").escaped(slot_text(slots, slot::preimage)).fixed("\"", piece::line_end);
      w.line(">");
    }
    // 15.
    script_opening(w);
    // Empty functions, so that the BODY tag's onload and onunload find something to call. Where
    // end_scripts later writes functions of the same names, those replace these, as a later
    // script's declaration does.
    w.line("function startup(){ }").line("function shutdown(){ }").line("//-->").line("</SCRIPT>");
    w.end_line();
    // The script goes out before font_start, so the font opens after it and round the text that
    // follows.
    if (host::failed(status = w.write())) return status;
    if (host::failed(status = send_self(d, sel::font_start))) return status;
  }
  if (host::failed(status = w.write())) return status;
  // 16.
  return flush_document(d);
}

// ---- doc_end

// The TAGATTR text of a function element, as a line.
Status function_body(const Doc& d, Writer& w, std::string_view head, std::string_view call,
                     int32_t n) {
  // Writes the opening line, one call for each number from 1 to n, and the element's TAGATTR text
  // as further statements. For n = 2 the start-up function calls windowLoad_1 and windowLoad_2.
  // The closing brace is left to the caller, and the element's environment must be open, since
  // TAGATTR comes from d.slots().
  w.line(head).end_line();
  for (int32_t i = 1; i <= n; ++i) w.fixed(call).number(i).line("();");
  const std::string_view tagattr = slot_text(d.slots(), slot::tagattr);
  if (!tagattr.empty()) w.value_line(tagattr);
  return w.status();
}

// Starts the element by name without an event selector, so its end is an env_end without an event.
Status start_function_element(const Doc& d, std::string_view element) {
  ItemList items{int_item(attr::uncached, 1), string_item(attr::style, element)};
  return env_start(d, items);
}

// Writes one SCRIPT element holding both functions: it is opened before startup and closed after
// shutdown, so the two halves belong together. Each function is written inside the environment of
// its own style element.
Status end_scripts(const Doc& d, int32_t n) {
  Status status = start_function_element(d, "StartUpFunction");
  if (host::failed(status)) return status;
  // Sets the agent's onload count back to 0, so later documents do not call this one's functions.
  // doc_end has already read the count into n, which is why it must ask before calling here.
  ItemList reset{int_item(attr::position, 0)};
  if (d.agent() && host::failed(status = send_attributes(d.agent(), sel::set_onload, reset)))
    return status;
  ItemList tag{string_item(attr::position, "STARTUP")};
  if (host::failed(status = send_self(d, sel::zun_tag, tag))) return status;
  Writer w(d.put());
  script_opening(w);
  // The answer can be ignored: the Writer keeps a failure and the next write() returns it.
  function_body(d, w, "function startup(){", "windowLoad_", n);
  w.line("}").end_line();
  // Must come before env_end, since the queued TAGATTR text belongs to the element's slots.
  if (host::failed(status = w.write())) return status;
  if (host::failed(status = env_end(d))) return status;
  ItemList shutdown_tag{string_item(attr::position, "SHUTDOWN")};
  if (host::failed(status = send_self(d, sel::zun_tag, shutdown_tag))) return status;
  if (host::failed(status = start_function_element(d, "ShutdownFunction"))) return status;
  function_body(d, w, "function shutdown(){", "windowUnload_", n);
  w.line("}").line(" ").line("//-->").line("</SCRIPT>").end_line();
  if (host::failed(status = w.write())) return status;
  return env_end(d);
}

Status doc_end(void* object, void* class_argument, int32_t selector, int32_t count,
               AttributeItem* list) {
  const Doc d = doc_of(object, class_argument);
  // The closing text is written only when there is an agent and whole_file is not set; code_start
  // and top_page set it because they have written complete files. In either case the parent's
  // doc_end runs last, unless an earlier step failed.
  Object* agent = d.agent();
  // 1.
  if (agent && !d.f.whole_file) {
    // 2.
    Status status = host::status::ok;
    // Only the document that the agent holds as its body gets the startup and shutdown functions.
    // Other documents, such as a contents file, go without them.
    Object* body = agent_object(agent, attr::agent_body, &status);
    if (host::failed(status)) return status;
    // Asked for before end_scripts, which resets the agent's count.
    ItemList onload{result_item(attr::position, host::type::int32)};
    if (host::failed(status = send_attributes(agent, sel::get_onload, onload))) return status;
    const int32_t n = item_int(onload[0]);
    // 3.
    if (!d.m.no_end) {
      // 4.
      if (d.m.no_head && !d.style_sheet()) {
        Writer w(d.put());
        w.fixed("</font>");
        if (host::failed(status = w.write())) return status;
      } else if (host::failed(status = send_self(d, sel::font_end))) {
        return status;
      }
      // 5.
      if (body == d.self && host::failed(status = end_scripts(d, n))) return status;
      // From here the order is that of the page: the style's closing items and the EPILOGUE tag
      // are sent while BODY is still open, and the end tags follow.
      if (host::failed(status = send_position(d, sel::put_style_item, posthtml_code))) return status;
      if (host::failed(status = send_position(d, sel::put_pre_post_style_items, 0))) return status;
      ItemList tag{string_item(attr::position, "EPILOGUE")};
      if (host::failed(status = send_self(d, sel::zun_tag, tag))) return status;
      Writer w(d.put());
      w.line("</BODY>").line("</HTML>");
      if (host::failed(status = w.write())) return status;
    }
  }
  // 6.
  return wobmth(d.self, d.parent, selector, count, list);
}

// ---- top_page: the frame file

struct FrameLayout {
  // True for frames stacked in ROWS, false for frames side by side in COLS.
  bool rows;
  // Decides both the order of the two sizes in the FRAMESET tag and the order of the frames; the
  // two must agree.
  bool contents_first;
};

// Turns the letter of the contents position into a layout. An unset position counts as left, and
// any letter but l, t and b puts the contents on the right. Expects the lower-case letter that
// slot_letter gives.
FrameLayout frame_layout(char position) {
  switch (position) {
    case 0:
    case 'l': return {false, true};
    case 't': return {true, true};
    case 'b': return {true, false};
    default: return {false, false};
  }
}

std::string_view or_default(std::string_view text, std::string_view fallback) {
  return text.empty() ? fallback : text;
}

Status top_page(void* object, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  const Doc d = doc_of(object, class_argument);
  // 1.
  const bool generic = generic_on();
  const std::string title(text_of(d.f.title));
  ItemList start{int_item(attr::event_selector, sel::doc_start), int_item(attr::uncached, 1),
                 continuation_item(list, count)};
  Status status = env_start(d, start);
  if (host::failed(status)) return status;
  // The arguments are told apart by place: items 0 to 2 are the texts for body, contents and
  // pages, items 3 to 5 their document objects. An item that is missing or has another code counts
  // as not given.
  auto text_at = [&](int32_t i) {
    return i < count && list[i].code == attr::position ? item_text(list[i]) : std::string_view();
  };
  auto object_at = [&](int32_t i) {
    return i < count && list[i].code == attr::position ? static_cast<Object*>(item_object(list[i]))
                                                       : nullptr;
  };
  // The texts decide only which frames are written; the references in the frames come from the
  // objects.
  const bool has_body = !text_at(0).empty();
  const bool has_contents = !text_at(1).empty();
  const bool has_pages = !text_at(2).empty();
  Object* body = object_at(3);
  Object* contents = object_at(4);
  Object* pages = object_at(5);
  // 2.
  const AttributeItem* slots = d.slots();
  const std::string_view border = or_default(slot_text(slots, slot::frame_border), "YES");
  const std::string_view spacing = or_default(slot_text(slots, slot::frame_spacing), "3");
  const std::string_view content_size = or_default(slot_text(slots, slot::content_size), "23%");
  const std::string_view body_size = or_default(slot_text(slots, slot::body_size), "*");
  const std::string_view content_scroll = or_default(slot_text(slots, slot::content_scrollbar), "auto");
  const std::string_view body_scroll = or_default(slot_text(slots, slot::body_scrollbar), "auto");
  // Position l with the default sizes gives COLS="23%,*", and t gives ROWS="23%,*". With b or r
  // the sizes change places, as in ROWS="*,23%".
  const FrameLayout layout = frame_layout(slot_letter(slots, slot::content_position));
  Writer w(d.put());
  // 3.
  if (d.m.http_header) {
    if (!slot_text(slots, slot::content_type).empty())
      w.fixed("Content-type: ").value_line(slot_text(slots, slot::content_type));
    w.end_line().end_line();
  }
  // 4.
  HeadTexts h;
  // no_head drops the DOCTYPE, the HTML tag and the head, but the frames are written all the same.
  if (!d.m.no_head) {
    if (!slot_text(slots, slot::doctype).empty()) w.value_line(slot_text(slots, slot::doctype));
    w.end_line().end_line().line("<HTML>");
    write_generator(w, generic);
    if (host::failed(status = read_head_texts(d, h, false))) return status;
    w.line("<HEAD>");
    if (!h.head.empty()) w.value_line(h.head);
    write_meta(w, h, slot_text(slots, slot::content_type));
    w.fixed("<TITLE>");
    if (title.empty()) {
      w.fixed("KEL Output Frame");
    } else {
      w.escaped(title);
    }
    w.line("</TITLE>").line("</HEAD>");
  }
  // 5.
  std::string body_reference;
  if (has_body && host::failed(status = full_href(d.agent(), {}, body, &body_reference)))
    return status;
  w.fixed("<FRAMESET FRAMEBORDER=").value(border).fixed(" FRAMESPACING=").value(spacing);
  w.fixed(layout.rows ? " ROWS=\"" : " COLS=\"");
  // A browser gives the first size to the first frame that follows. The size of the contents
  // therefore leads exactly when the body frame is held back to step 8.
  w.value(layout.contents_first ? content_size : body_size).fixed(",");
  w.value(layout.contents_first ? body_size : content_size).line("\">");
  // Called from one of two places, before or after the contents. It queues views of
  // body_reference, which must be filled by then and must not change until the pieces are put.
  auto body_frame = [&]() {
    w.fixed("<FRAME MARGINWIDTH=\"9\" MARGINHEIGHT=\"0\" SRC=\"").escaped(body_reference);
    w.fixed("\" NAME=\"body\" SCROLLING=").value(body_scroll).line(">");
  };
  // 6.
  if (!layout.contents_first && has_body) body_frame();
  // 7.
  const bool both = has_contents && has_pages;
  // Contents and pages share the one place the outer FRAMESET leaves beside the body, so they need
  // a FRAMESET of their own. A single one of them fills that place directly.
  if (both) {
    w.fixed("<FRAMESET FRAMEBORDER=").value(border).fixed(" FRAMESPACING=").value(spacing);
    // Divided across the outer direction: contents on the left or right are stacked with the
    // pages, while contents above or below stand beside them.
    w.line(layout.rows ? " COLS=\"66%,*\">" : " ROWS=\"66%,*\">");
  }
  // Declared outside the blocks below because the queued pieces point at these texts until write()
  // in step 9.
  std::string contents_reference, pages_reference;
  if (has_contents) {
    if (host::failed(status = full_href(d.agent(), {}, contents, &contents_reference))) return status;
    w.fixed("<FRAME MARGINWIDTH=\"4\" MARGINHEIGHT=\"0\" SRC=\"").escaped(contents_reference);
    w.fixed("\" NAME=\"contents\" SCROLLING=").value(content_scroll).line(">");
  }
  if (has_pages) {
    if (host::failed(status = full_href(d.agent(), {}, pages, &pages_reference))) return status;
    w.fixed("<FRAME MARGINWIDTH=\"4\" MARGINHEIGHT=\"0\" SRC=\"").escaped(pages_reference);
    w.fixed("\" NAME=\"pages\" SCROLLING=").value(content_scroll).line(">");
  }
  if (both) w.line("</FRAMESET>");
  // 8. (No piece points at the first answer when the contents come first.)
  if (layout.contents_first && has_body) {
    if (host::failed(status = full_href(d.agent(), {}, body, &body_reference))) return status;
    body_frame();
  }
  // 9.
  w.line("</FRAMESET>");
  if (!d.m.no_end) w.line("</HTML>");
  // Before env_end: the queued pieces still use texts from the slots, such as the frame sizes and
  // the border.
  if (host::failed(status = w.write())) return status;
  // 10.
  status = env_end(d, sel::doc_start);
  // The frame file has its own end, so doc_end must not add a body's closing tags to it.
  if (!host::failed(status)) d.f.whole_file = 1;
  return status;
}

// ---- flush_buf

// The page holds no control character but tab, line feed and carriage return: any other, and
// DEL, is written as "?" (markup/mrkctrl.h) and noted once a document.
Status document_flush_buf(void* object, void* class_argument, int32_t selector, int32_t count,
                          AttributeItem* list) {
  const Doc d = doc_of(object, class_argument);
  PutBlock& b = d.put();
  // Works on the buffer in place before the parent's flush_buf takes it, so replaced characters
  // never leave this buffer. The flag is tested last on purpose: the replacing goes on for each
  // later buffer, and only the message is limited to one.
  if (b.output_buffer && b.output_length > 0 &&
      markup::replace_controls(b.output_buffer, static_cast<size_t>(b.output_length), true) &&
      !d.f.controls_replaced) {
    d.f.controls_replaced = 1;
    xpslog("%2zControl characters that HTML does not allow were written as \"?\".");
  }
  return wobmth(d.self, d.parent, selector, count, list);
}

// ---- the class

using kel::MethodRegistration;

// Ties each selector to the function that answers it. new_object alone is a class method, since
// there is no document yet when it is sent. Adding or removing an entry means changing the count
// in the static_assert below.
constexpr MethodRegistration methods[] = {
    {sel::new_object, &document_new, host::registration::class_method},
    {sel::flush_buf, &document_flush_buf},
    {sel::format_function, &detail::format_function},
    {sel::open, &document_open},
    {sel::doc_start, &doc_start},
    {sel::doc_end, &doc_end},
    {sel::top_page, &top_page},
    {sel::code_start, &detail::code_start},
    {sel::zun_tag, &detail::zun_tag},
    {sel::write_styles, &detail::write_styles},
    {sel::write_style, &detail::write_style},
    {sel::contents_start, &detail::contents_start},
    {sel::list_start, &detail::list_start},
    {sel::list_end, &detail::list_end},
    {sel::break_line, &detail::break_line},
    {sel::list_entry, &detail::list_entry},
    {sel::document_ref, &detail::document_ref},
    {sel::image, &detail::image},
    {sel::grseg, &detail::grseg},
    {sel::map_start, &detail::map_start},
    {sel::map_end, &detail::map_end},
    {sel::area, &detail::area},
    {sel::href, &detail::href},
    {sel::line, &detail::line},
    {sel::paragraph, &detail::paragraph},
    {sel::format_paragraph, &detail::format_paragraph},
    {sel::pre_start, &detail::pre_start},
    {sel::pre_end, &detail::pre_end},
    {sel::center_start, &detail::center_start},
    {sel::center_end, &detail::center_end},
    {sel::font_start, &detail::font_start},
    {sel::font_end, &detail::font_end},
    {sel::put_style_item, &detail::put_style_item},
    {sel::put_pre_post_style_items, &detail::put_pre_post_style_items},
    {sel::format_text, &detail::format_text},
    {sel::format_text_start, &detail::format_text_start},
    {sel::format_text_end, &detail::format_text_end},
    {sel::format_cell, &detail::format_cell},
    {sel::get_split, &detail::get_split},
    {sel::get_space, &detail::get_space},
    {sel::no_clean, &detail::no_clean},
    {sel::get_special_chars, &detail::get_special_chars},
    {sel::create_graph, &detail::create_graph},
    {sel::onload_object_start, &detail::onload_object_start},
    {sel::onload_object_end, &detail::onload_object_end},
    {sel::fillin_window_onload_block, &detail::fillin_window_onload_block},
    {sel::association_start, &detail::association_start},
    {sel::association_end, &detail::association_end},
    {sel::caption_start, &detail::caption_start},
    {sel::caption_end, &detail::caption_end},
};
// The 47 instance methods of the document's registrations, format_paragraph, which writes a
// paragraph's text (the destination's user text) that the parent's paragraph would drop, and
// flush_buf, which keeps control characters out of the page.
static_assert(std::size(methods) == 50, "one class method and 49 instance methods");

using stream::owned_entry;
using stream::owned_string;
// The four texts that can be set by attribute; document_new sets three of them. The fields appear
// again in owned_strings by the same offsets, so keep the two tables in step.
constexpr host::AttributeTableEntry attributes[] = {
    owned_string(attr::base_name, offsetof(DocumentFields, reference_base)),
    owned_string(attr::url, offsetof(DocumentFields, url)),
    owned_string(attr::title, offsetof(DocumentFields, title)),
    owned_string(attr::anchor, offsetof(DocumentFields, anchor)),
};
constexpr host::OwnedStringEntry owned_strings[] = {
    owned_entry(offsetof(DocumentFields, reference_base)),
    owned_entry(offsetof(DocumentFields, url)),
    owned_entry(offsetof(DocumentFields, title)),
    owned_entry(offsetof(DocumentFields, anchor)),
};

// The name is filled with blanks to eight characters.
constexpr const char* module_names[] = {"KELMRK  "};

}  // namespace

}  // namespace kel::html

host::Status htmdoc(host::ClassLoadRequest* request) {
  using namespace kel::html;
  // find_doc expects exactly this parent above HTML.DOCUMENT, and doc_of reads the parent's data
  // as MarkupDocumentFields. Naming another parent here would mean changing both of them.
  return kel::load_class(request, {.name_space = "HTML",
                                   .class_name = "DOCUMENT",
                                   .parent = "MARKUP.DOCUMENT",
                                   .module_names = module_names,
                                   .class_flags = 0x801 | host::class_flags::own_block,
                                   .instance_size = sizeof(DocumentFields),
                                   .methods = methods,
                                   .attributes = attributes,
                                   .owned_strings = owned_strings});
}
