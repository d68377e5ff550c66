// XML.DOCUMENT's document events: each document-level message of the markup base and the
// agent becomes the tagset events that write it, so the tagset decides all output. Every
// failing step answers at once; the later events of the method are not raised.
// Event 0 ("Contents") is also the number that means "no event" (the agent raises it with the
// finish flag only to write pending pieces). contents_start and doc_end therefore raise the
// Contents event by its name, which the tagset resolves as any other name, and number 0 keeps
// meaning "no event".
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "common/attrs.h"
#include "common/classarg.h"
#include "common/wobmth.h"
#include "host/styles.h"
#include "host/templates.h"
#include "tagsets/xmldoc.h"

namespace xml::detail {

namespace {

using host::AttributeItem;
using host::Object;
using host::Status;
namespace ds = doc_selector;
namespace da = doc_attr;
namespace ev = event;

// Writes the frame of a job's outputs (body, contents, code and frame page) and the blocks inside
// them. Every method but the two that only answer ok works on a Document view of the object's
// stored fields. The four document start methods record in f.events.target which output they
// opened, and doc_end reads it to choose what to close, so a start has to come before doc_end on
// the same object. File names, head and meta text come from the owner through owner_text and
// read_names, and links from its make_link answer. Paired events are opened plain and closed by
// raising them again with finish().
constexpr std::string_view contents_event_name = "Contents";
constexpr std::string_view embedded_styles_event_name = "embedded_styles";
// Bytes given to make_link for its answer, both in link_of and in href.
constexpr int32_t link_room = 512;
// This and the next two constants are indexes into current_slots. A slot whose type is 0 is
// treated as unset and its value is not read.
constexpr int32_t scale_slot = 40;
constexpr int32_t content_position_slot = 53;
constexpr int32_t protect_special_slot = 61;

// Owner attributes the document events read.
namespace owner_attr {
constexpr int16_t style_mapping = 1879;
constexpr int16_t style_sheet = 2048;
// Asked only when style_sheet gives an empty text; code_file_default backs code_file in the same
// way.
constexpr int16_t style_sheet_default = 2047;
constexpr int16_t code_file = 2651;
constexpr int16_t code_file_default = 2139;
constexpr int16_t meta = 1877;
constexpr int16_t head = 1878;
constexpr int16_t onload_graphs = 1015;
constexpr int16_t link_kind = 309;
constexpr int16_t file = 527;
constexpr int16_t document = 1776;
}  // namespace owner_attr

// Marks an event that is complete in one raise. No event here is given both this and finish():
// those with it have no closing raise, while paired ones are opened without it.
AttributeItem empty_call() { return kel::int_item(attr::passes, 1); }
// Phase 1 closes an event opened earlier. An opening raise leaves the phase out, except in
// caption_start, which gives 0 explicitly.
AttributeItem finish() { return kel::int_item(attr::phase, 1); }
AttributeItem value(std::string_view text) { return kel::string_item(da::value, text); }

// A view made anew for each call and not kept. f and m are references into the object's own data,
// so what one method writes through them, such as the target, is still there when a later message
// arrives. owner() can be null, and the helpers test for that.
struct Document {
  Object* self;
  DocumentFields& f;
  kel::markup::MarkupDocumentFields& m;
  host::ClassNode* parent;
  Object* owner() const { return m.generic.output_agent; }
};

// The class argument has two uses: it locates this class's part of the instance data, and as a
// load request it gives the parent class that super needs.
Document document_of(void* object, void* class_argument) {
  auto* self = static_cast<Object*>(object);
  return {self, kel::instance_data<DocumentFields>(object, class_argument), *markup_fields(self),
          static_cast<host::ClassLoadRequest*>(class_argument)->parent_class};
}

// Passes the parent class to wobmth, so the parent's version of the method runs. Calls that pass
// null instead send the message to the object itself.
Status super(Document& d, int32_t selector, int32_t count, AttributeItem* list) {
  return wobmth(d.self, d.parent, selector, count, list);
}

// An owner attribute as text (empty without an owner or when the read fails).
std::string owner_text(Document& d, int16_t code) {
  if (!d.owner()) return {};
  kel::ItemList items{kel::result_item(code, host::type::string)};
  if (host::failed(kel::get_attributes(d.owner(), items))) return {};
  return std::string(kel::item_text(items[0]));
}

// Answers 0 for a missing owner, for a failed read and for a real zero alike, so a caller can't
// tell these apart.
int32_t owner_int(Document& d, int16_t code) {
  if (!d.owner()) return 0;
  kel::ItemList items{kel::result_item(code, host::type::int32)};
  if (host::failed(kel::get_attributes(d.owner(), items))) return 0;
  return kel::item_int(items[0]);
}

// A file name or a document as a link, as the owner makes it.
Status link_of(Document& d, AttributeItem what, std::string* link) {
  // Cleared first, so that a missing owner or a failing call leaves an empty link and not an
  // earlier one.
  link->clear();
  if (!d.owner()) return host::status::ok;
  char buffer[link_room] = {};
  kel::ItemList items{kel::string_item(host::attr::positional, buffer, link_room),
                      kel::int_item(owner_attr::link_kind, 0), what};
  if (Status s = kel::send_attributes(d.owner(), ds::make_link, items); host::failed(s)) return s;
  const std::string_view answer = kel::item_text(items[0]);
  // The answer can span the whole buffer, so the text is cut at its first zero byte: "a.htm" in
  // the 512 bytes gives a link of 5 characters. The buffer starts zeroed, so an answer that writes
  // nothing gives an empty link.
  link->assign(answer.data(), strnlen(answer.data(), answer.size()));
  return host::status::ok;
}

// Style sheet and code file names and the style mapping, from the owner or the call.
struct Names {
  std::string style_sheet, code_file;
};

// With an owner the call's list is not looked at, even where the owner's answers are empty. The
// style mapping goes straight into the document's put fields and not into the result.
Names read_names(Document& d, int32_t count, AttributeItem* list) {
  Names n;
  if (d.owner()) {
    // A failed read stores 0 here, whereas the branch without an owner keeps the earlier mapping
    // when the call has none.
    d.m.put.style_mapping = owner_int(d, owner_attr::style_mapping);
    n.style_sheet = owner_text(d, owner_attr::style_sheet);
    if (n.style_sheet.empty()) n.style_sheet = owner_text(d, owner_attr::style_sheet_default);
    n.code_file = owner_text(d, owner_attr::code_file);
    if (n.code_file.empty()) n.code_file = owner_text(d, owner_attr::code_file_default);
    return n;
  }
  if (const AttributeItem* i = kel::find_item(list, count, owner_attr::style_mapping))
    d.m.put.style_mapping = kel::item_int(*i);
  if (const AttributeItem* i = kel::find_item(list, count, owner_attr::style_sheet))
    n.style_sheet = kel::item_text(*i);
  if (n.style_sheet.empty()) {
    if (const AttributeItem* i = kel::find_item(list, count, owner_attr::style_sheet_default))
      n.style_sheet = kel::item_text(*i);
  }
  return n;
}

// SCALE and PROTECTSPECIALCHARS of the environment in force at the start of a document.
void keep_environment_values(Document& d) {
  const AttributeItem* slots = d.m.generic.current_slots;
  if (!slots) return;
  // The conversion drops the fraction, so a SCALE of 2.9 is kept as 2. An unset slot leaves the
  // earlier value in place.
  if (slots[scale_slot].type) d.f.scale = static_cast<int32_t>(kel::item_double(slots[scale_slot]));
  if (slots[protect_special_slot].type) {
    d.f.protect_special = kel::item_int(slots[protect_special_slot]);
    // clean_mode must follow protect_special, so both are set together and only when the slot is
    // set.
    d.m.clean_mode = d.f.protect_special;
  }
}

Status raise_dynamic(Document& d) {
  return d.f.dynamic ? raise(d.self, ev::dynamic, {empty_call()}) : host::status::ok;
}

// Goes out as a message to the object and not as a direct C++ call, so the class's method table
// decides which zun_tag answers.
Status call_zun_tag(Document& d, std::string_view what) {
  AttributeItem item = kel::string_item(host::attr::positional, what);
  return wobmth(d.self, nullptr, ds::zun_tag, 1, &item);
}

// Returns from the function it stands in, which must therefore return Status; inside a lambda it
// leaves only the lambda. The do/while makes it one statement, so it can follow an if without
// braces. The name s_ keeps it apart from a caller's own s.
#define TRY(expression)                                 \
  do {                                                  \
    if (Status s_ = (expression); host::failed(s_)) return s_; \
  } while (0)

// The style sheet's link, when the document names a style sheet.
Status raise_style_sheet_link(Document& d, const Names& n, std::string* made = nullptr) {
  if (n.style_sheet.empty()) return host::status::ok;
  std::string link;
  TRY(link_of(d, kel::string_item(owner_attr::file, n.style_sheet), &link));
  if (made) *made = link;
  return raise(d.self, ev::stylesheet_link, {empty_call(), kel::string_item(da::url, link)});
}

// An HTML page without a style sheet file carries the style's classes in its head, one rule
// per style element as the sheet would have them, inside the tagset's "embedded_styles".
Status embed_styles(Document& d, const Names& n) {
  // Either condition is enough to skip: a named sheet is linked instead, and output types other
  // than html get no embedded rules.
  if (!n.style_sheet.empty() || d.f.output_type != output_type::html) return host::status::ok;
  TRY(raise(d.self, kel::string_item(host::attr::positional, embedded_styles_event_name)));
  // A first item other than 0 tells write_styles to leave out the dynamic event, which doc_start
  // has already raised by this point.
  kel::ItemList no_dynamic{kel::int_item(host::attr::positional, 1)};
  TRY(kel::send_attributes(d.self, ds::write_styles, no_dynamic));
  return raise(d.self, kel::string_item(host::attr::positional, embedded_styles_event_name),
               {finish()});
}

// The title is stored as pointer and length, so the length sets its end; a null pointer is
// replaced by an empty literal.
AttributeItem title_value(const Document& d) {
  return value(std::string_view(d.f.title.text ? d.f.title.text : "",
                                static_cast<size_t>(d.f.title.length)));
}

}  // namespace

// Opens a body file: the parent's start, the dynamic event, the head pieces unless no_head is set,
// then the body event. doc and doc_body stay open for doc_end, while doc_head is closed here.
Status doc_start(void* object, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  Document d = document_of(object, class_argument);
  TRY(super(d, ds::doc_start, count, list));
  // Set after the parent's start has run and before any event is raised. doc_end compares this
  // value to choose its closing events.
  d.f.events.target = host::target_kind::body;
  keep_environment_values(d);
  const Names n = read_names(d, count, list);
  TRY(raise_dynamic(d));
  if (!d.m.no_head) {
    const std::string meta = owner_text(d, owner_attr::meta);
    const std::string head = owner_text(d, owner_attr::head);
    TRY(raise(d.self, ev::doc));
    TRY(call_zun_tag(d, "PROLOGUE"));
    TRY(raise(d.self, ev::doc_head, {value(head)}));
    TRY(raise(d.self, ev::doc_meta, {empty_call(), value(meta)}));
    TRY(raise(d.self, ev::auth_oper, {empty_call()}));
    TRY(raise(d.self, ev::doc_title, {empty_call(), title_value(d)}));
    // Stays empty when no style sheet is named, so the head's finish below then carries an empty
    // url.
    std::string sheet;
    TRY(raise_style_sheet_link(d, n, &sheet));
    TRY(raise(d.self, ev::code_link, {empty_call(), kel::string_item(da::url, n.code_file)}));
    TRY(embed_styles(d, n));
    // The head's finish knows the sheet's link (url), which a page without one lacks.
    TRY(raise(d.self, ev::doc_head, {finish(), kel::string_item(da::url, sheet)}));
  }
  // Raised even with no_head, since that switch leaves out the head pieces but not the body.
  return raise(d.self, ev::doc_body);
}

// Follows the pattern of doc_start for the contents file, but does not call the parent's method.
// The Contents event and contents_body stay open until doc_end; contents_head is closed here.
Status contents_start(void* object, void* class_argument, int32_t, int32_t count,
                      AttributeItem* list) {
  Document d = document_of(object, class_argument);
  d.f.events.target = host::target_kind::contents;
  keep_environment_values(d);
  const Names n = read_names(d, count, list);
  TRY(raise_dynamic(d));
  if (!d.m.no_head) {
    const std::string meta = owner_text(d, owner_attr::meta);
    const std::string head = owner_text(d, owner_attr::head);
    TRY(raise(d.self, kel::string_item(host::attr::positional, contents_event_name)));
    TRY(call_zun_tag(d, "PROLOGUE"));
    TRY(raise(d.self, ev::contents_head, {value(head)}));
    TRY(raise(d.self, ev::doc_meta, {empty_call(), value(meta)}));
    TRY(raise(d.self, ev::doc_title, {empty_call(), title_value(d)}));
    TRY(raise(d.self, ev::auth_oper, {empty_call()}));
    TRY(raise_style_sheet_link(d, n));
    std::string code_link;
    // Only a named code file is turned into a link. The code_link event is raised either way, with
    // an empty url when there is none.
    if (!n.code_file.empty())
      TRY(link_of(d, kel::string_item(owner_attr::file, n.code_file), &code_link));
    TRY(raise(d.self, ev::code_link, {empty_call(), kel::string_item(da::url, code_link)}));
    TRY(raise(d.self, ev::contents_head, {finish()}));
  }
  return raise(d.self, ev::contents_body);
}

// Unlike the body and contents starts, this raises no dynamic event and takes no SCALE or
// PROTECTSPECIALCHARS from the environment. code_file stays open for doc_end.
Status code_start(void* object, void* class_argument, int32_t, int32_t count,
                  AttributeItem* list) {
  Document d = document_of(object, class_argument);
  d.f.events.target = host::target_kind::code;
  const Names n = read_names(d, count, list);
  if (!d.m.no_head) {
    const std::string meta = owner_text(d, owner_attr::meta);
    const std::string head = owner_text(d, owner_attr::head);
    TRY(raise(d.self, ev::code_file));
    TRY(raise(d.self, ev::code_head, {value(head)}));
    TRY(raise(d.self, ev::code_meta, {empty_call(), value(meta)}));
    TRY(raise(d.self, ev::auth_oper, {empty_call()}));
    TRY(raise(d.self, ev::code_title, {empty_call()}));
    TRY(raise_style_sheet_link(d, n));
    TRY(raise(d.self, ev::code_head, {finish()}));
  }
  // Raised as a complete event, so doc_end has no code event to close, only code_file.
  return raise(d.self, ev::code, {empty_call()});
}

// Writes the page that holds the body and contents frames. The contents position decides both the
// column count and which frame is written first; top_file is left for doc_end to close.
Status top_page(void* object, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  Document d = document_of(object, class_argument);
  d.f.events.target = host::target_kind::frame;
  {
    // Puts attribute 425 in front of the caller's items, which follow through the continuation
    // item. The environment opened here is ended by env_end in doc_end's frame branch.
    AttributeItem items[] = {kel::int_item(425, 1), kel::continuation_item(list, count)};
    TRY(super(d, host::selector::env_start, 2, items));
  }
  // The position is a letter kept as a number, so 84 ('T') becomes 't'. No slots or an unset slot
  // give 0, which is handled like 'l'.
  char position = 0;
  if (const AttributeItem* slots = d.m.generic.current_slots)
    position = static_cast<char>(std::tolower(static_cast<unsigned char>(
        slots[content_position_slot].type ? kel::item_int(slots[content_position_slot]) : 0)));
  // Contents above or below the body need one column, the other positions two. So 't' gives "1"
  // with contents first, 'b' gives "1" with body first, 'r' gives "2" with body first, and 0 or
  // 'l' gives "2" with contents first.
  const std::string_view colcount = position == 't' || position == 'b' ? "1" : "2";
  const bool contents_first = position == 0 || position == 't' || position == 'l';
  // The documents are taken by place: the fourth item is the body and the fifth the contents. A
  // shorter list leaves the missing one null, so a count of 4 gives a body without contents.
  auto* body = count > 3 ? static_cast<Object*>(kel::item_object(list[3])) : nullptr;
  auto* contents = count > 4 ? static_cast<Object*>(kel::item_object(list[4])) : nullptr;
  std::string body_link, contents_link;
  // Made before the first event, so a failure here ends the method with none of its events raised.
  TRY(link_of(d, kel::object_item(owner_attr::document, body), &body_link));
  TRY(raise_dynamic(d));
  if (!d.m.no_head) {
    const std::string meta = owner_text(d, owner_attr::meta);
    const std::string head = owner_text(d, owner_attr::head);
    TRY(raise(d.self, ev::top_file));
    TRY(raise(d.self, ev::top_head, {value(head)}));
    TRY(raise(d.self, ev::top_meta, {empty_call(), value(meta)}));
    TRY(raise(d.self, ev::top_title, {empty_call(), title_value(d)}));
    TRY(raise(d.self, ev::top_head, {finish()}));
  }
  TRY(raise(d.self, ev::top_code,
            {kel::string_item(da::colcount, colcount),
             kel::string_item(da::type, contents_first ? "f" : "l")}));
  // Kept in a lambda because the body frame goes before or after the contents frame. Exactly one
  // of the two tests on contents_first calls it.
  auto body_frame = [&] {
    return raise(d.self, ev::body_frame,
                 {kel::int_item(attr::own_style, 1), empty_call(),
                  kel::string_item(da::url, body_link)});
  };
  if (!contents_first) TRY(body_frame());
  // Without a contents document the frame gets an empty link.
  if (contents) TRY(link_of(d, kel::object_item(owner_attr::document, contents), &contents_link));
  TRY(raise(d.self, ev::content_frame,
            {kel::int_item(attr::own_style, 1), empty_call(),
             kel::string_item(da::url, contents_link)}));
  if (contents_first) TRY(body_frame());
  return raise(d.self, ev::top_code, {finish()});
}

// Closes what the start methods left open, innermost first, and then lets the parent finish. The
// frame, code and contents outputs are closed only with an owner; a body is closed without one
// too.
Status doc_end(void* object, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  Document d = document_of(object, class_argument);
  // With no_end set no closing event is raised and only the parent's method runs.
  if (d.m.no_end) return super(d, ds::doc_end, count, list);
  const int32_t target = d.f.events.target;
  if (d.owner()) {
    if (target == host::target_kind::frame) {
      TRY(raise(d.self, ev::top_file, {finish()}));
      TRY(super(d, host::selector::env_end, 0, nullptr));
    } else if (target == host::target_kind::code) {
      TRY(raise(d.self, ev::code_file, {finish()}));
    } else if (target == host::target_kind::contents) {
      TRY(raise(d.self, ev::contents_body, {finish()}));
      TRY(raise(d.self, kel::string_item(host::attr::positional, contents_event_name),
                {finish()}));
    } else if (target == host::target_kind::body) {
      // Without graphs this is 0, and the loops below raise no windowload event, although the
      // function events around them are still raised.
      const int32_t n = owner_int(d, owner_attr::onload_graphs);
      // Raises one windowload event per graph, counting from 1: for n = 2 the values are
      // windowLoad_1() and windowLoad_2(). The return type is spelled out because the TRY inside
      // returns a Status.
      auto windowloads = [&]() -> Status {
        for (int32_t i = 1; i <= n; ++i) {
          char text[21];
          const int length = std::snprintf(text, sizeof text, "windowLoad_%d()", static_cast<int>(i));
          TRY(raise(d.self, ev::windowload,
                    {empty_call(), value(std::string_view(text, static_cast<size_t>(length)))}));
        }
        return host::status::ok;
      };
      TRY(raise(d.self, ev::javascript));
      TRY(raise(d.self, ev::startup_function));
      TRY(windowloads());
      TRY(raise(d.self, ev::startup_function, {finish()}));
      TRY(raise(d.self, ev::shutdown_function));
      TRY(windowloads());
      TRY(raise(d.self, ev::shutdown_function, {finish()}));
      TRY(raise(d.self, ev::javascript, {finish()}));
    }
  }
  if (target == host::target_kind::body) {
    TRY(call_zun_tag(d, "EPILOGUE"));
    // The body closes before doc, which contains it. Both get the call's own items as well, unlike
    // the closing events of the other outputs.
    TRY(raise(d.self, ev::doc_body, {finish()}, list, count));
    TRY(raise(d.self, ev::doc, {finish()}, list, count));
  }
  return super(d, ds::doc_end, count, list);
}

// Writes nothing and answers ok, so the PROLOGUE and EPILOGUE calls of the start and end methods
// can go on to their next event.
Status zun_tag(void*, void*, int32_t, int32_t, AttributeItem*) { return host::status::ok; }

// ---- lists, links and blocks

Status list_start(void* object, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  Document d = document_of(object, class_argument);
  TRY(wobmth(d.self, nullptr, host::selector::env_start, count, list));
  return raise(d.self, ev::list);
}

Status list_end(void* object, void* class_argument, int32_t, int32_t, AttributeItem*) {
  Document d = document_of(object, class_argument);
  TRY(raise(d.self, ev::list, {finish()}));
  return wobmth(d.self, nullptr, host::selector::env_end, 0, nullptr);
}

// Sends the text to the object's own split_string, with the separator from the call's list or 0
// when it names none.
Status split(Document& d, const AttributeItem& text, int32_t count, AttributeItem* list) {
  const AttributeItem* separator = kel::find_item(list, count, da::split);
  kel::ItemList items{kel::string_item(host::attr::positional, kel::item_text(text)),
                      kel::int_item(da::split, separator ? kel::item_int(*separator) : 0)};
  return kel::send_attributes(d.self, kel::markup::doc_selector::split_string, items);
}

// An entry is complete in one call: it starts an environment, splits the text in the first item,
// raises one event and ends the environment. An empty list is refused before anything is started.
Status list_entry(void* object, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  Document d = document_of(object, class_argument);
  if (count < 1) return host::status::bad_request;
  TRY(wobmth(d.self, nullptr, host::selector::env_start, count, list));
  TRY(split(d, list[0], count, list));
  TRY(raise(d.self, ev::list_entry, {empty_call()}, list, count));
  return wobmth(d.self, nullptr, host::selector::env_end, 0, nullptr);
}

Status document_ref(void* object, void* class_argument, int32_t, int32_t count,
                    AttributeItem* list) {
  Document d = document_of(object, class_argument);
  if (count < 1) return host::status::bad_request;
  // Only the first item's text goes on, as the anchor's name; the rest of the call's list is not
  // passed to the event.
  return raise(d.self, ev::anchor, {empty_call(), kel::string_item(da::name, kel::item_text(list[0]))});
}

Status break_line(void* object, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  return raise(document_of(object, class_argument).self, ev::breakline, {empty_call()}, list, count);
}

Status line(void* object, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  return raise(document_of(object, class_argument).self, ev::line, {}, list, count);
}

Status format_text(void* object, void* class_argument, int32_t, int32_t count,
                   AttributeItem* list) {
  Document d = document_of(object, class_argument);
  if (count < 1) return host::status::bad_request;
  // The first item is sent under the value attribute, and the whole call list goes along with it.
  return raise(d.self, ev::format, {value(kel::item_text(list[0]))}, list, count);
}

Status paragraph(void* object, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  return raise(document_of(object, class_argument).self, ev::paragraph, {empty_call()}, list,
               count);
}

// A paragraph of text, such as the destination's user text (153): the paragraph event, then
// the text written cleaned by the document's put_string, as any text of the job is. Without a
// text the parent's paragraph stands.
Status format_paragraph(void* object, void* class_argument, int32_t selector, int32_t count,
                        AttributeItem* list) {
  Document d = document_of(object, class_argument);
  const AttributeItem* given = kel::find_item(list, count, host::attr::text);
  // A missing text item and an empty text are treated alike, so both go to the parent.
  const std::string_view text = given ? kel::item_text(*given) : std::string_view();
  if (text.empty()) return wobmth(d.self, d.parent, selector, count, list);
  // Raised without the call's list, since the text is written by the put_string message that
  // follows and not by the event.
  TRY(raise(d.self, ev::paragraph, {empty_call()}, nullptr, 0));
  kel::ItemList put{kel::string_item(host::attr::text, text),
                    kel::int_item(kel::markup::doc_attr::line_end, 1)};
  return kel::send_attributes(d.self, kel::markup::doc_selector::put_string, put);
}

// This method and pre_end raise the two halves of the verbatim event, and the center and map pairs
// work the same way. They keep no record of being open, so balancing the calls is up to the
// caller.
Status pre_start(void* object, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  return raise(document_of(object, class_argument).self, ev::verbatim, {}, list, count);
}
Status pre_end(void* object, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  return raise(document_of(object, class_argument).self, ev::verbatim, {finish()}, list, count);
}
Status center_start(void* object, void* class_argument, int32_t, int32_t count,
                    AttributeItem* list) {
  return raise(document_of(object, class_argument).self, ev::center, {}, list, count);
}
Status center_end(void* object, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  return raise(document_of(object, class_argument).self, ev::center, {finish()}, list, count);
}
Status map_start(void* object, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  return raise(document_of(object, class_argument).self, ev::map, {}, list, count);
}
Status map_end(void* object, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  return raise(document_of(object, class_argument).self, ev::map, {finish()}, list, count);
}

// An area writes nothing of its own.
Status area(void*, void*, int32_t, int32_t, AttributeItem*) { return host::status::ok; }

Status href(void* object, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  Document d = document_of(object, class_argument);
  // The first item is the link's text and the second its file, so both have to be there.
  if (count < 2) return host::status::bad_request;
  if (d.owner()) {
    char buffer[link_room] = {};
    kel::ItemList items{kel::string_item(host::attr::positional, buffer, link_room),
                        kel::int_item(owner_attr::link_kind, 0),
                        kel::string_item(owner_attr::file, kel::item_text(list[1]))};
    const AttributeItem* nobase = kel::find_item(list, count, 811);
    const AttributeItem* given_555 = kel::find_item(list, count, 555);
    // The optional attributes reach the owner only when the call has them, except 555, which is
    // sent as 1 when it is absent.
    if (const AttributeItem* i = kel::find_item(list, count, 102)) items.add(*i);
    items.add(given_555 ? *given_555 : kel::int_item(555, 1));
    if (nobase) items.add(*nobase);
    if (const AttributeItem* i = kel::find_item(list, count, 2030)) items.add(*i);
    TRY(kel::send_attributes(d.owner(), ds::make_link, items));
  }
  TRY(split(d, list[0], count, list));
  return raise(d.self, ev::hyperlink, {empty_call()}, list, count);
}

// ---- styles

Status write_styles(void* object, void* class_argument, int32_t, int32_t count,
                    AttributeItem* list) {
  Document d = document_of(object, class_argument);
  // An empty list or a first item of 0 asks for the dynamic event; embed_styles sends 1 to leave
  // it out.
  if (count < 1 || kel::item_int(list[0]) == 0) TRY(raise_dynamic(d));
  TRY(raise(d.self, ev::styles));
  if (d.m.generic.environment_manager) {
    kel::ItemList items{kel::object_item(host::attr::positional, d.self)};
    TRY(kel::send_attributes(d.m.generic.environment_manager, ds::write_styles, items));
  }
  TRY(raise(d.self, ev::styles, {finish()}));
  return raise(d.self, ev::shortstyles,
               {empty_call(), kel::int_item(owner_attr::style_mapping, 1), kel::int_item(2342, 1)});
}

// Something of the current environment a style event would write.
bool has_style(const AttributeItem* slots) {
  if (!slots) return false;
  constexpr int32_t just_slot = 49;
  constexpr int32_t vjust_slot = 51;
  // These two slots count by value and not by length, so a nonzero setting is enough even if its
  // length is 0.
  if ((slots[just_slot].type && kel::item_int(slots[just_slot]) != 0) ||
      (slots[vjust_slot].type && kel::item_int(slots[vjust_slot]) != 0)) {
    return true;
  }
  auto any = [&](int32_t from, int32_t to) {
    for (int32_t i = from; i <= to; ++i)
      if (slots[i].type && slots[i].length != 0) return true;
    return false;
  };
  // Both ends of a range are included. The gaps matter: 53 (the contents position) and 61
  // (PROTECTSPECIALCHARS) lie outside the ranges, so setting only those raises no style event.
  return any(12, 14) || any(18, 52) || any(54, 56) || any(66, 66);
}

Status write_style(void* object, void* class_argument, int32_t, int32_t count,
                   AttributeItem* list) {
  Document d = document_of(object, class_argument);
  if (!has_style(d.m.generic.current_slots)) return host::status::ok;
  // A first item other than 0 selects the inline form; an empty list or 0 selects the class form.
  // Both raises below must use the same number, or the closing one would not match its opening.
  const int32_t number = count > 0 && kel::item_int(list[0]) != 0 ? ev::style_inline : ev::style_class;
  TRY(raise(d.self, number, {kel::int_item(attr::style_text_only, 1)}, list, count));
  return raise(d.self, number, {kel::int_item(attr::style_text_only, 1), finish()}, list, count);
}

// ---- associations and captions

Status association_start(void* object, void* class_argument, int32_t, int32_t count,
                         AttributeItem* list) {
  Document d = document_of(object, class_argument);
  TRY(super(d, ds::association_start, count, list));
  return raise(d.self, ev::association, {}, list, count);
}

Status association_end(void* object, void* class_argument, int32_t, int32_t count,
                       AttributeItem* list) {
  Document d = document_of(object, class_argument);
  // Tested before the parent's end runs; an association that is not open gets no closing event,
  // but the parent is called all the same.
  if (d.m.generic.in_association) TRY(raise(d.self, ev::association, {finish()}));
  return super(d, ds::association_end, count, list);
}

Status caption_start(void* object, void* class_argument, int32_t, int32_t count,
                     AttributeItem* list) {
  Document d = document_of(object, class_argument);
  TRY(super(d, ds::caption_start, count, list));
  // Read after the parent's caption_start, so the event's type is the kind in force once that has
  // run. It is a single char without a terminator, hence the view of length 1.
  const char letter = d.m.generic.caption_kind;
  return raise(d.self, ev::caption,
               {kel::string_item(da::type, std::string_view(&letter, 1)),
                kel::int_item(attr::phase, 0)},
               list, count);
}

Status caption_end(void* object, void* class_argument, int32_t, int32_t count,
                   AttributeItem* list) {
  Document d = document_of(object, class_argument);
  // Kind and caption word are copied before the parent's caption_end runs, because the tests after
  // that call need the values from before it.
  const char letter = d.m.generic.caption_kind;
  const int16_t caption_word = d.m.generic.in_caption;
  // Only the kinds 'T' and 'L' name their type when closing, whereas caption_start names it for
  // every kind.
  if (letter == 'T' || letter == 'L') {
    TRY(raise(d.self, ev::caption,
              {finish(), kel::string_item(da::type, std::string_view(&letter, 1))}, list, count));
  } else {
    TRY(raise(d.self, ev::caption, {finish()}, list, count));
  }
  TRY(super(d, ds::caption_end, count, list));
  // A 'B' caption that began its end with in_caption at 0 leaves with 0 as well, whatever the
  // parent stored there meanwhile.
  if (letter == 'B' && caption_word == 0) d.m.generic.in_caption = 0;
  return host::status::ok;
}

// ---- graphs' onload functions

Status fillin_window_onload_block(void* object, void* class_argument, int32_t, int32_t,
                                  AttributeItem*) {
  Document d = document_of(object, class_argument);
  // Gives the owner's graph count as text: 3 becomes "3", and a missing owner gives "0". An int32
  // has at most 11 characters, so the limit of 30 never cuts it.
  const std::string n = std::to_string(owner_int(d, owner_attr::onload_graphs)).substr(0, 30);
  return raise(d.self, ev::graph_fillin_block, {empty_call(), value(n)});
}

Status onload_object_start(void* object, void* class_argument, int32_t selector, int32_t count,
                           AttributeItem* list) {
  // Called directly and not sent as a message, so the fill-in block comes before graph_onload
  // opens. onload_object_end raises the closing half.
  TRY(fillin_window_onload_block(object, class_argument, selector, count, list));
  return raise(document_of(object, class_argument).self, ev::graph_onload);
}

Status onload_object_end(void* object, void* class_argument, int32_t, int32_t, AttributeItem*) {
  return raise(document_of(object, class_argument).self, ev::graph_onload, {finish()});
}

#undef TRY

}  // namespace xml::detail
