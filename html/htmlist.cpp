// HTML.DOCUMENT's smaller writers: the lists and entries of the contents and pages outlines,
// named anchors and links, ZUNTAG comments, rules and single tags, the inline functions the
// text formatting asks for, and the test that lets the author's own markup pass the cleaner.
// Choice of this build: a text is taken for markup by its look only while the agent writes
// the author's own titles, footnotes and notes; a data value such as "<script>...</script>"
// is always cleaned (a style that wants its texts as they stand says so with
// PROTECTSPECIALCHARS, which the cleaner honours without asking).
#include "common/genstr.h"
#include "common/wobmth.h"
#include "host/services.h"
#include "html/htmdoc.h"
#include "markup/mrkoda.h"

namespace kel::html {

namespace {

using host::AttributeItem;
using host::Object;
using host::Status;

// An item counts only if it is inside the list and carries the positional code. A keyed item at
// index i gives the same empty text as a list that is too short, so positional items have to stand
// first, in their fixed order.
std::string_view text_at(int32_t count, AttributeItem* list, int32_t i) {
  return i < count && list[i].code == attr::position ? item_text(list[i]) : std::string_view();
}

// An item that is missing and one with an empty text give the same result, so callers test only
// for empty.
std::string_view find_text(AttributeItem* list, int32_t count, int16_t code) {
  const AttributeItem* item = find_item(list, count, code);
  return item ? item_text(*item) : std::string_view();
}

// Unordered lists in style-sheet mode, or when BULLET names a marker; definition lists else.
bool unordered(const Doc& d) {
  // list_start, list_entry and list_end each ask this question anew. Their tags match only while
  // the mode and the BULLET slot stay the same between the calls.
  if (d.style_sheet()) return true;
  const char c = slot_letter(d.slots(), slot::bullet);
  return c != 0 && c != 'n';
}

// class=, id=, the TAGATTR text when asked, and the style of a list or entry.
Status element_attributes(const Doc& d, Writer& w, bool with_tagattr) {
  // The caller has already written the tag's name without its bracket, for example "<ul". This
  // routine adds the attributes and the closing ">", so it has to come directly after the name.
  AttributeItem* slots = d.slots();
  w.quoted_if(" class=", slot_text(slots, slot::html_class));
  w.quoted_if(" id=", slot_text(slots, slot::html_id));
  // The TAGATTR text gets a blank before it but no attribute name and no quotes, so it has to be
  // complete attribute markup by itself.
  if (with_tagattr && !slot_text(slots, slot::tagattr).empty())
    w.fixed(" ").value(slot_text(slots, slot::tagattr));
  clear_just(slots);
  if (d.style_sheet()) {
    // What the writer has gathered has to go out before write_style, which is a method of its own
    // and adds its part at the current place. Without this the style could land ahead of the class
    // and id.
    if (Status s = w.write(); host::failed(s)) return s;
    if (Status s = send_position(d, sel::write_style, 1); host::failed(s)) return s;
  } else {
    w.quoted_if(" style=", slot_text(slots, slot::html_style));
  }
  w.fixed(">");
  return w.write();
}

// The common body of the methods that put out one fixed tag: it makes its own writer, ends the
// line after the text and returns the status of the write.
Status single_line(void* object, void* class_argument, std::string_view text) {
  const Doc d = doc_of(object, class_argument);
  Writer w(d.put());
  w.line(text);
  return w.write();
}

std::string_view clean_buffer(const Doc& d) {
  // A missing buffer is read as an empty text. The length is held at 0 or above because the cast
  // to size_t would turn -1 into an enormous length. The view shows the put block's own buffer, so
  // a later cleaning can change what it shows.
  const PutBlock& b = d.put();
  return {b.clean_buffer ? b.clean_buffer : "", static_cast<size_t>(std::max(b.clean_length, 0))};
}

}  // namespace

namespace detail {

// The list's environment is started before anything is written, so a failure there leaves no open
// tag behind. list_end ends the environment under the same selector.
Status list_start(void* object, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  const Doc d = doc_of(object, class_argument);
  // 1.
  ItemList start{int_item(attr::event_selector, sel::list_start), continuation_item(list, count)};
  Status status = env_start(d, start);
  if (host::failed(status)) return status;
  // 2.-4.
  Writer w(d.put());
  w.fixed(unordered(d) ? "<ul" : "<dl");
  return element_attributes(d, w, false);
}

Status list_end(void* object, void* class_argument, int32_t, int32_t, AttributeItem*) {
  const Doc d = doc_of(object, class_argument);
  Writer w(d.put());
  // The closing tag is chosen and written before env_end, while the slots are still those the
  // opening tag was chosen from. After env_end the BULLET slot could be an outer list's, and
  // "</dl>" might then follow "<ul".
  if (unordered(d)) {
    w.line("</ul>");
  } else {
    w.fixed("</dl>");
  }
  if (Status s = w.write(); host::failed(s)) return s;
  return env_end(d, sel::list_start);
}

// Writes one entry, either as a link through href or as plain cleaned text. The environment comes
// first and is ended last; between them lie the font, the tag, the style items around the text,
// and the line break.
Status list_entry(void* object, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  const Doc d = doc_of(object, class_argument);
  // 1.
  ItemList start{int_item(attr::event_selector, sel::list_entry), continuation_item(list, count)};
  Status status = env_start(d, start);
  if (host::failed(status)) return status;
  const std::string_view text = text_at(count, list, 0);
  const int32_t split = find_int(list, count, attr::split_character, 0);
  // The item itself is kept, not just its number, so that an explicit 0 can be told from no item
  // at all: 0 is passed on to href as 0, while a missing item becomes 1.
  const AttributeItem* given_555 = find_item(list, count, attr::href_555);
  const std::string_view target = find_text(list, count, attr::target);
  const int32_t anchor_switch = slot_int(d.slots(), slot::list_entry_anchor);
  // -1 stands for a switch that was not given, and then the style's slot decides. With the slot at
  // 1, a missing item gives 1 and an explicit 0 gives 0.
  const int32_t link_switch = find_int(list, count, attr::link_switch, -1) == -1
                                  ? anchor_switch
                                  : find_int(list, count, attr::link_switch, 0);
  const int32_t directives = find_int(list, count, attr::directives, 0);
  // An entry whose blanks must not break ("Page 1" of the pages file) has them written as
  // the document's non-breaking space.
  const int32_t protect_blanks = find_int(list, count, attr::protect_blanks, 0);
  const std::string_view entry_anchor = find_text(list, count, attr::entry_anchor);
  const std::string_view url = find_text(list, count, attr::entry_url);
  // 2.
  if (host::failed(status = send_self(d, sel::font_start))) return status;
  // 3.
  Writer w(d.put());
  // No end tag is written for the entry. HTML lets an <li> end at the next <li> or at the end of
  // its list.
  w.fixed(unordered(d) ? "<li" : "<dt");
  // Only entries take the TAGATTR text; list_start passes false here.
  if (host::failed(status = element_attributes(d, w, true))) return status;
  // 4.
  if (host::failed(status = send_position(d, sel::put_pre_post_style_items, 1))) return status;
  // 5.
  const bool link = link_switch != 0 || (!url.empty() && !text.empty() && anchor_switch != 0);
  // A switch of 0 does not rule out a link by itself: with the slot at 1, an entry that has both a
  // text and a URL is still linked. With the slot at 0 and no switch given, the entry stays plain.
  if (link) {
    // A target set in the style wins over the one the caller gave.
    const std::string_view href_target =
        slot_text(d.slots(), slot::href_target).empty() ? target : slot_text(d.slots(), slot::href_target);
    // href takes the text and the URL by position, 0 and 1, so these two stay first and in this
    // order.
    ItemList items{string_item(attr::position, text), string_item(attr::position, url),
                   int_item(attr::href_555, given_555 ? item_int(*given_555) : 1),
                   string_item(attr::target, href_target), int_item(attr::directives, directives),
                   int_item(attr::split_character, split),
                   string_item(attr::id_wanted, entry_anchor),
                   int_item(attr::protect_blanks, protect_blanks)};
    if (host::failed(status = send_self(d, sel::href, items))) return status;
    // This blank is only gathered here; it goes out with the write after the two branches.
    w.fixed(" ");
  } else {
    // href has its text cleaned itself, so only the plain entry asks for split_string here.
    ItemList clean{string_item(attr::position, text), int_item(attr::split_character, split),
                   int_item(attr::directives, directives),
                   int_item(attr::protect_blanks, protect_blanks)};
    if (host::failed(status = send_self(d, sel::split_string, clean))) return status;
    if (host::failed(status = send_position(d, sel::put_style_item, prehtml_code))) return status;
    w.value_line(clean_buffer(d)).fixed(" ");
    if (host::failed(status = w.write())) return status;
    if (host::failed(status = send_position(d, sel::put_style_item, posthtml_code))) return status;
  }
  if (host::failed(status = w.write())) return status;
  // 6.
  if (host::failed(status = send_position(d, sel::put_pre_post_style_items, 0))) return status;
  // 7.
  if (slot_int(d.slots(), slot::list_entry_double_space) != 0) w.line("<p>");
  // A double-spaced entry gets "<p>" and then this break; other entries get the break alone.
  w.line("<br> ");
  if (host::failed(status = w.write())) return status;
  // 8.
  if (host::failed(status = send_self(d, sel::font_end))) return status;
  return env_end(d, sel::list_entry);
}

// The reference is settled and the text cleaned before the first character of the tag is written,
// so a failure in either leaves no half-written link.
Status href(void* object, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  const Doc d = doc_of(object, class_argument);
  // 1.
  const std::string_view text = text_at(count, list, 0);
  const std::string_view url = text_at(count, list, 1);
  const std::string_view target = find_text(list, count, attr::target);
  // 2.
  std::string reference;
  if (Object* agent = d.agent()) {
    // The agent writes its answer into this local room through the first item. The answer is
    // copied to reference because the buffer ends with this block.
    char buffer[href_room] = {};
    ItemList ask{string_item(attr::position, buffer, href_room), string_item(attr::path, url),
                 string_item(attr::id_wanted, find_text(list, count, attr::id_wanted)),
                 int_item(attr::href_555, find_int(list, count, attr::href_555, 1)),
                 int_item(attr::as_is, find_int(list, count, attr::as_is, 0)),
                 int_item(attr::href_2030, find_int(list, count, attr::href_2030, 0))};
    if (Status s = send_attributes(agent, sel::full_href, ask); host::failed(s)) return s;
    const std::string_view answer = item_text(ask[0]);
    // The answered length is cut to the room that was lent, so that a longer one cannot make the
    // copy run past the buffer.
    reference.assign(answer.substr(0, std::min<size_t>(answer.size(), href_room)));
  }
  // 3.
  ItemList clean{string_item(attr::position, text),
                 int_item(attr::split_character, find_int(list, count, attr::split_character, 0)),
                 int_item(attr::protect_blanks, find_int(list, count, attr::protect_blanks, 0)),
                 int_item(attr::directives, find_int(list, count, attr::directives, 0))};
  Status status = send_self(d, sel::split_string, clean);
  if (host::failed(status)) return status;
  // The cleaned text is kept: the style items below may clean texts of their own.
  const std::string cleaned(clean_buffer(d));
  // 4.
  Writer w(d.put());
  // The reference and the target are escaped because they stand inside double quotes, where a
  // quote of their own would end the attribute early.
  w.fixed("<A HREF=\"").escaped(reference);
  // The text before the target also closes the quote of HREF, and the next line closes whichever
  // attribute came last. "a.htm" with target "body" gives <A HREF="a.htm" TARGET="body">, and
  // without a target <A HREF="a.htm">.
  if (!target.empty()) w.fixed("\" TARGET=\"").escaped(target);
  w.fixed("\">");
  if (host::failed(status = w.write())) return status;
  // 5.
  if (host::failed(status = send_position(d, sel::put_style_item, prehtml_code))) return status;
  // The text was cleaned above and is not escaped again; a second pass would turn "&amp;" into
  // "&amp;amp;".
  w.kept(cleaned);
  if (host::failed(status = w.write())) return status;
  if (host::failed(status = send_position(d, sel::put_style_item, posthtml_code))) return status;
  w.line("</a>");
  return w.write();
}

Status zun_tag(void* object, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  const Doc d = doc_of(object, class_argument);
  // 1.
  const std::string_view type = text_at(count, list, 0);
  std::string id;
  // Here the item is a yes or no, whereas href passes a text under the same code. The anchor is
  // read before the test for the object server, so a failed read is returned even when no tag
  // would be written.
  if (find_int(list, count, attr::id_wanted, 0) != 0) {
    ItemList anchor{result_item(attr::anchor, host::type::string)};
    if (Status s = get_attributes(d.self, anchor); host::failed(s)) return s;
    id = item_text(anchor[0]);
  }
  // 2.
  if (!d.m.object_server) return host::status::ok;
  Writer w(d.put());
  w.end_line().fixed("<!-- ZUNTAG TYPE=").value(type);
  // A part without a value loses its label too. Type ANCHOR with only the anchor "x" gives "<!--
  // ZUNTAG TYPE=ANCHOR ID=x -->".
  auto pair = [&](std::string_view label, std::string_view value) {
    if (!value.empty()) w.fixed(label).value(value);
  };
  pair(" ID=", id);
  pair(" PATH=", find_text(list, count, attr::tag_path));
  pair(" FUNCTION=", find_text(list, count, attr::function));
  pair(" SHUTDOWN=", find_text(list, count, attr::shutdown));
  w.line(" -->");
  return w.write();
}

Status document_ref(void* object, void* class_argument, int32_t, int32_t count,
                    AttributeItem* list) {
  const Doc d = doc_of(object, class_argument);
  // The ZUNTAG comment goes ahead of the anchor it describes. The 1 makes zun_tag add this
  // object's own anchor attribute as the ID; the name given by the caller is used only in the <A>
  // tag below.
  ItemList tag{string_item(attr::position, "ANCHOR"), int_item(attr::id_wanted, 1)};
  Status status = send_self(d, sel::zun_tag, tag);
  if (host::failed(status)) return status;
  Writer w(d.put());
  w.fixed("<A NAME=\"").escaped(text_at(count, list, 0)).line("\">&nbsp;</A>");
  return w.write();
}

Status break_line(void* object, void* class_argument, int32_t, int32_t, AttributeItem*) {
  return single_line(object, class_argument, "<br> ");
}
Status paragraph(void* object, void* class_argument, int32_t, int32_t, AttributeItem*) {
  return single_line(object, class_argument, "<P>");
}

// A paragraph of text, such as the destination's user text (153) in its style (380): a
// paragraph of its own with the text cleaned as any text is. Without a text the parent's
// paragraph stands.
Status format_paragraph(void* object, void* class_argument, int32_t selector, int32_t count,
                        AttributeItem* list) {
  const Doc d = doc_of(object, class_argument);
  const std::string_view text = find_text(list, count, host::attr::text);
  if (text.empty()) return wobmth(d.self, d.parent, selector, count, list);
  if (Status s = send_self(d, sel::paragraph); host::failed(s)) return s;
  // Only the text and the style go on to format_text; other items of the caller's list are dropped
  // on this path.
  ItemList items{string_item(attr::position, text),
                 string_item(attr::style, find_text(list, count, attr::style))};
  if (Status s = send_self(d, sel::format_text, items); host::failed(s)) return s;
  return send_self(d, sel::paragraph);
}
Status pre_start(void* object, void* class_argument, int32_t, int32_t, AttributeItem*) {
  return single_line(object, class_argument, "<PRE>");
}
Status pre_end(void* object, void* class_argument, int32_t, int32_t, AttributeItem*) {
  return single_line(object, class_argument, "</PRE>");
}
Status center_start(void* object, void* class_argument, int32_t, int32_t, AttributeItem*) {
  return single_line(object, class_argument, "<CENTER>");
}
Status center_end(void* object, void* class_argument, int32_t, int32_t, AttributeItem*) {
  return single_line(object, class_argument, "</CENTER>");
}

Status line(void* object, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  const Doc d = doc_of(object, class_argument);
  const int32_t size = find_int(list, count, attr::rule_size, 0);
  Writer w(d.put());
  w.fixed("<HR");
  // A size of 0, or none, leaves the attribute off so that the browser picks the thickness; 5
  // gives <HR SIZE=5>.
  if (size != 0) w.fixed(" SIZE=").number(size);
  w.line(">");
  return w.write();
}

namespace {

// The collection mode of format_function: off again, with its buffer empty, on every return.
class Collection {
 public:
  explicit Collection(PutBlock& b) : b_(b) {
    b_.alternate = 1;
    // The length is cleared at the start as well as at the end, so that left-over text cannot get
    // in front of the new one.
    b_.alternate_length = 0;
  }
  // Doing this in the destructor covers the early returns after a failed write too. If the mode
  // stayed on, later output meant for the document would go on being collected.
  ~Collection() {
    b_.alternate = 0;
    b_.alternate_length = 0;
  }
  // A copy's destructor would switch the mode off while the first object still needs it.
  Collection(const Collection&) = delete;
  Collection& operator=(const Collection&) = delete;
  std::string_view text() const {
    return {b_.alternate_buffer ? b_.alternate_buffer : "",
            static_cast<size_t>(std::max(b_.alternate_length, 0))};
  }

 private:
  PutBlock& b_;
};

}  // namespace

// Builds the markup for one inline function and appends it to the caller's GenString instead of
// the document. A name other than span, super or sub adds the argument alone.
Status format_function(void* object, void* class_argument, int32_t, int32_t count,
                       AttributeItem* list) {
  const Doc d = doc_of(object, class_argument);
  // 1.
  const std::string_view name = find_text(list, count, attr::function);
  // A span takes two calls: the first gives the opening tag and the argument, the one with
  // span_end gives the argument and "</span>".
  const bool finish = find_int(list, count, attr::span_end, 0) != 0;
  const std::string_view argument = find_text(list, count, attr::function_argument);
  const AttributeItem* out = find_item(list, count, attr::function_out);
  auto* gen = out ? static_cast<GenString*>(item_object(*out)) : nullptr;
  // Tested before the collection starts, so a call without a place for its result leaves the put
  // block untouched.
  if (!gen) return host::status::bad_request;
  const Collection collection(d.put());
  Writer w(d.put());
  // 2.
  if (name == "span" && !finish) {
    w.fixed("<span");
    // The opening "<span" has to be in the collection before write_style adds the style to it.
    if (Status s = w.write(); host::failed(s)) return s;
    if (Status s = send_position(d, sel::write_style, 1); host::failed(s)) return s;
    w.fixed(">");
  }
  // 3.
  if (name == "super") w.fixed("<sup>");
  // Only one of the two names can match, here and after the argument, so super with "2" gives
  // "<sup>2</sup>".
  if (name == "sub") w.fixed("<sub>");
  // 4.
  w.value(argument);
  // 5.
  if (name == "super") w.fixed("</sup>");
  if (name == "sub") w.fixed("</sub>");
  if (name == "span" && finish) w.fixed("</span>");
  // 6.
  if (Status s = w.write(); host::failed(s)) return s;
  // The view is taken after the last write and used up while the collection still exists, as the
  // destructor sets the length back to 0.
  const std::string_view text = collection.text();
  if (set_gen_string(nullptr, d.self->pool, gen, text.data(), static_cast<int32_t>(text.size()),
                     gen::no_split, gen::raw_append) < 0)
    return host::status::no_memory;
  return host::status::ok;
}

// The answer takes the place of the second item if the caller gave one, otherwise of the text
// itself. The text is therefore tested before either item is changed.
Status no_clean(void* object, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  const Doc d = doc_of(object, class_argument);
  if (count < 1) return host::status::bad_request;
  const int32_t answer = markup::author_markup(markup::oda_fields(d.agent()), item_text(list[0]));
  if (count > 1) {
    list[1] = int_item(attr::position, answer);
  } else {
    list[0] = int_item(attr::position, answer);
  }
  return host::status::ok;
}

}  // namespace detail

}  // namespace kel::html
