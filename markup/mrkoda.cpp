// MARKUP.ODA: the agent the host drives through a run. It reads the destination's
// preferences, finds the style, makes or renews the document, keeps the page cycle and the
// by-group view, and forwards the rest to the document. Titles live in mrktitle.cpp.
#include "markup/mrkoda.h"

#include <cstddef>
#include <cstring>
#include <string_view>

#include "common/attrs.h"
#include "common/classarg.h"
#include "common/classload.h"
#include "common/links.h"
#include "common/prtctx.h"
#include "common/wobmth.h"
#include "common/wzstr.h"
#include "common/zunnls.h"
#include "gendoc/gendoc.h"
#include "host/hostclasses.h"
#include "host/oda.h"
#include "host/services.h"

namespace kel::markup {

namespace {

using host::AttributeItem;
using host::Object;
using host::Status;
namespace sel = oda_selector;
namespace at = oda_attr;
namespace doc = gendoc::doc_selector;

// The status that stands for a failure already dealt with: frame_leave returns it for every failed
// status and does not log it when it comes back from an inner call.
constexpr int32_t quiet = host::status::quiet_failure;
constexpr int32_t style_name_room = 74;

OdaFields& fields(void* object, const void* class_argument) {
  return instance_data<OdaFields>(object, class_argument);
}

// Gathers what frame_enter and frame_leave need around a method body. The selector in it serves
// the trace lines.
OdaFrame frame_of(void* object, void* class_argument, int32_t selector) {
  return {static_cast<Object*>(object), &fields(object, class_argument), class_info(class_argument),
          selector};
}

// Null when there is no output context. Callers put the result into item lists or pass it on as it
// is, without a check of their own.
Object* layer_context(const OdaFields& f) {
  return f.host.output_context ? f.host.output_context->layer_context : nullptr;
}

// A lookup that fails counts as off, so an option the host does not know reads the same as one set
// to 0.
bool option_on(const char* name) {
  int32_t value = 0;
  return !host::failed(xoptbgt(name, &value)) && value != 0;
}

// Goes through the selector and not straight to a function here, which is how messages such as
// default_style and renew, with no function in oda_methods, are sent.
Status send_self(Object* agent, int32_t selector, ItemList items = {}) {
  return send_attributes(agent, selector, items);
}

// class_argument is this class's load request. Its parent_class goes to wobmth where sends to
// other objects pass null, so the parent's method runs on the same object and not this class's own
// again.
Status send_parent(void* object, void* class_argument, int32_t selector, int32_t count,
                   AttributeItem* list) {
  const auto* request = static_cast<const host::ClassLoadRequest*>(class_argument);
  return wobmth(object, request->parent_class, selector, count, list);
}

// Strings are set as attributes and not by assignment, because the fields behind them are entered
// as owned strings in oda_attributes and oda_owned.
Status set_string(Object* agent, int16_t code, const char* text, int32_t length) {
  ItemList items{string_item(code, text, length)};
  return set_attributes(agent, items);
}

// The number itself is put in the pointer word: flag_item(at::print_now, 1) holds 1 there and no
// address. A reader must take the word as a number, as oda_page does with item_pointer_word, and
// must not follow it.
AttributeItem flag_item(int16_t code, intptr_t word) {
  AttributeItem item = result_item(code, host::type::answered_string);
  item.pointer_as_integer = word;
  return item;
}

// ---- new

struct Preference {
  const char* value_name;
  int16_t code;
};
// All six codes are owned strings in oda_attributes, and read_presentation accepts the same six as
// options, so a new row here usually needs a partner in both places.
constexpr Preference preferences[] = {
    {"RS", host::attr::record_separator}, {"TranTab", host::attr::translate_table},
    {"MetaText", at::meta_text},          {"HeadText", at::head_text},
    {"Charset", at::charset},             {"Encoding", host::attr::encoding},
};

// A class method: the first argument is a class info record and not an object. The object exists
// only after parent_new has put it into list[0], so the fields cannot be touched before that.
Status oda_new(void* info, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  if (Status s = parent_new(info, class_argument, count, list); host::failed(s)) return s;
  auto* agent = static_cast<Object*>(list[0].value.address);
  OdaFields& f = fields(agent, class_argument);
  f.value_554 = 1;
  f.value_1642 = 1;
  const auto* created = static_cast<const host::ClassInfo*>(info);
  // The name in the class info is counted, while zunnlsg gets no length for it. At most 63 bytes
  // are copied into 64 zeroed ones, so a zero always follows: "RTF" with length 3 leaves 61 zero
  // bytes behind it.
  char name_space[64] = {};
  std::memcpy(name_space, created->name_space,
              static_cast<size_t>(std::min<int32_t>(created->namespace_length, 63)));
  // f.preference is one buffer shared by all turns, so each value has to be handed to set_string
  // before the next lookup writes over it. The length is both room and answer and must be set
  // afresh each turn.
  for (const Preference& p : preferences) {
    int32_t length = preference_room;
    zunnlsg(agent->pool, name_space, p.value_name, f.preference, &length);
    // An answer of zero or less leaves the attribute as it was and does not end the loop.
    if (length <= 0) continue;
    if (p.code == host::attr::encoding) {
      // The encoding is stripped first and its length tested again, so a value with nothing left
      // after stripping is passed over like an empty one.
      length = wzstrip(f.preference, length);
      if (length <= 0) continue;
    }
    if (Status s = set_string(agent, p.code, f.preference, length); host::failed(s)) return s;
  }
  f.start_page_mode = 1;
  return host::status::ok;
}

// ---- init and page

Status oda_init(void* object, void* class_argument, int32_t selector, int32_t count,
                AttributeItem* list) {
  // The parent's init comes first, then the page cycle is reset, and the page request comes last
  // because oda_page needs the reset state to build on.
  const OdaFrame frame = frame_of(object, class_argument, selector);
  return framed(frame, [&]() -> Status {
    OdaFields& f = *frame.fields;
    if (Status s = send_parent(object, class_argument, sel::init, 0, nullptr); host::failed(s))
      return s;
    // These set the page cycle back to its start. While first_page is 1, start_requested_page
    // takes the labelled form, and oda_term sends no closing page message because no page was
    // started.
    f.page_count = 0;
    f.page_pending = 0;
    f.first_page = 1;
    f.byline_wanted = 0;
    f.default_371 = 2;
    f.default_619 = 2;
    if (auto* pc = static_cast<PrintContext*>(f.print_context); pc && f.host.output_context) {
      // An escape character of 0 means none is set. With 94 the context gets 94 and the text '^';
      // with 0 it gets gen::escape_none and a zero byte.
      const int32_t escape = f.host.output_context->escape_character;
      pc->escape_character = escape ? escape : gen::escape_none;
      pc->escape_text = static_cast<char>(escape & 0xFF);
    }
    std::string_view name;
    // The view starts out empty, so without a name item an empty name is sent, and the name of the
    // procedure before is not kept on purpose.
    if (const AttributeItem* item = find_item(list, count, host::attr::name)) name = item_text(*item);
    if (Status s = set_string(frame.agent, at::procedure_name, name.data(),
                              static_cast<int32_t>(name.size()));
        host::failed(s)) {
      return s;
    }
    // This leaves page_pending at 1 again, so the first output of the procedure starts a page.
    // Nothing is written yet.
    return send_self(frame.agent, sel::page);
  });
}

// Records the request and writes nothing: oda_setup starts the page through start_requested_page
// once output arrives. Since page_pending is a flag and not a count, several requests with no
// output between them give one page.
Status oda_page(void* object, void* class_argument, int32_t selector, int32_t count,
                AttributeItem* list) {
  const OdaFrame frame = frame_of(object, class_argument, selector);
  return framed(frame, [&]() -> Status {
    OdaFields& f = *frame.fields;
    // Both values go back to 2 on each request, so an option holds for one request: a skip of 5
    // gives default_371 = 5, and the next request without it gives 2 again.
    f.default_371 = 2;
    f.default_619 = 2;
    for_each_item(list, count, [&](AttributeItem& item) {
      // An item of another type, such as text, is passed over and the 2 set above stands.
      const bool number = item.type == host::type::int32 || item.type == host::type::real;
      if (item.code == at::skip && number) f.default_371 = item_int(item);
      if (item.code == at::keep && number) f.default_619 = item_int(item);
      // Unlike the two values above, this one is not reset at each request: once set, it lasts
      // until a later item changes it or oda_init clears it. Just the low byte of the word counts.
      if (item.code == at::byline_wanted)
        f.byline_wanted = static_cast<uint8_t>(item_pointer_word(item) & 0xFF);
    });
    f.page_pending = 1;
    return host::status::ok;
  });
}

// ---- presentation

struct PresentationItems {
  // Holds what the later steps of oda_presentation need, while lasting settings go straight into
  // OdaFields. style_index is -1 without a style item. user_text points into the caller's list, so
  // this struct must not outlive the call.
  int32_t style_index = -1;
  bool file_named = false;
  bool new_page_at_start = false;
  bool has_559 = false;
  int32_t value_559 = 0;
  int32_t value_2327 = 0;
  const AttributeItem* user_text = nullptr;
  std::string_view document_text;
};

// The length is compared first, since the name is counted: "RTF" matches, and a longer name that
// starts with those letters does not.
bool namespace_is_rtf(const Object* agent) {
  const host::ClassInfo* info = agent->class_node->info;
  return info->namespace_length == 3 && std::memcmp(info->name_space, "RTF", 3) == 0;
}

// Item 0 is not looked at; the loop starts at 1. When a code is repeated, the last item wins,
// except for the new-page wish, which can be turned on but not off again. Unknown codes are
// ignored here, and make_document still passes the whole list on.
Status read_presentation(Object* agent, OdaFields& f, int32_t count, AttributeItem* list,
                         PresentationItems& p) {
  const bool rtf = namespace_is_rtf(agent);
  for (int32_t i = 1; i < count; ++i) {
    AttributeItem& item = list[i];
    switch (item.code) {
      case host::attr::fileref:
      case host::attr::path:
      case host::attr::catalog_entry:
        p.file_named = true;
        break;
      case host::attr::style:
        p.style_index = i;
        break;
      case at::graph_titles:
        f.value_554 = item_int(item);
        break;
      case at::titles_in_body:
        f.value_2803 = item_int(item);
        break;
      case at::graph_footnotes_in:
        f.value_1642 = item_int(item);
        break;
      case host::attr::record_separator:
      case host::attr::translate_table:
      case at::meta_text:
      case at::head_text:
      case at::charset:
      case host::attr::encoding: {
        // Set through the attribute table like the preferences in oda_new, so an option given here
        // takes the place of the preference loaded there.
        ItemList one{item};
        if (Status s = set_attributes(agent, one); host::failed(s)) return s;
        break;
      }
      case at::new_file_mode:
        // A separate flag is needed because 0 is a possible value: oda_presentation must tell a
        // mode of 0 from no mode given.
        p.has_559 = true;
        p.value_559 = item_int(item);
        break;
      case at::layer_context:
        p.value_2327 = item_int(item);
        break;
      case at::user_text:
        p.user_text = &item;
        break;
      case at::document_text:
        p.document_text = item_text(item);
        break;
      case at::new_page_at_start:
        // In the RTF name space this option sets the mode without asking for a page. The "or"
        // keeps a wish that start_page_always has already raised, whichever order the items come
        // in.
        p.new_page_at_start = p.new_page_at_start || !rtf;
        f.start_page_mode = 1;
        break;
      case at::start_page_0:
        p.new_page_at_start = p.new_page_at_start || !rtf;
        f.start_page_mode = 0;
        break;
      case at::start_page_always:
        p.new_page_at_start = true;
        break;
      case at::start_page_minus:
        p.new_page_at_start = p.new_page_at_start || !rtf;
        f.start_page_mode = -1;
        break;
      default:
        break;
    }
  }
  return host::status::ok;
}

Object* find_style(Object* context, Object* manager, const char* name, int32_t length) {
  return static_cast<Object*>(zungstl(context, manager, 0, name, length));
}

// Must run before find_style, which takes the manager as an argument. The created object is
// answered in the third item, so items must not be put in front of it. The agent holds the manager
// until a new style replaces it or oda_delete removes it.
Status make_string_manager(Object* agent, OdaFields& f) {
  ItemList items{string_item(host::attr::class_namespace, "zun"),
                 string_item(host::attr::class_name, "string_manager"),
                 result_item(host::attr::created_object, host::type::object),
                 address_item(host::attr::owner_context, agent->pool),
                 int_item(host::string_manager::block_size, 8192)};
  Status s = wobmth(factory_of_object(agent), nullptr, host::selector::create, items.count(),
                    items.data());
  if (host::failed(s)) return s;
  f.string_manager = static_cast<Object*>(item_object(items[2]));
  return host::status::ok;
}

// Step 5: the style template by name, else under "Styles.", else the subclass's default or
// "Styles.Default".
Status look_up_style(Object* agent, OdaFields& f, const AttributeItem* style_item) {
  // oda_presentation clears the field when a style is replaced, so a new style gets a fresh
  // manager here, while a first lookup that found no template keeps the one it made.
  if (!f.string_manager) {
    if (Status s = make_string_manager(agent, f); host::failed(s)) return s;
  }
  Object* context = layer_context(f);
  if (style_item) {
    const std::string_view name = item_text(*style_item);
    const auto length = static_cast<int32_t>(name.size());
    f.style_template = find_style(context, f.string_manager, name.data(), length);
    if (!f.style_template) {
      char joined[style_name_room + 1] = {};
      // With the name "Journal" this gives "Styles.Journal", length 6 + 1 + 7 = 14. The buffer is
      // one byte larger than the room passed and starts zeroed.
      const int32_t joined_length =
          wzstcat(joined, style_name_room, '.', 2, "Styles", 6, name.data(), length);
      f.style_template = find_style(context, f.string_manager, joined, joined_length);
    }
    if (f.style_template) return host::status::ok;
    // A style that is not found is logged but is no failure; the search goes on with the default.
    xpmlog(oda_message::set, oda_message::no_style, length, name.data());
  }
  // The answer comes through f.style_template and not through the status, so a method that returns
  // ok without setting the field leads on to the fallback below.
  if (Status s = send_self(agent, sel::default_style); host::failed(s)) return s;
  if (f.style_template) return host::status::ok;
  constexpr std::string_view fallback = "Styles.Default";
  f.style_template = find_style(context, f.string_manager, fallback.data(),
                                static_cast<int32_t>(fallback.size()));
  // Here too the status stays ok. The document is then made with a null style, and as the field is
  // still null, the next presentation call searches again.
  if (!f.style_template) xpmlog(oda_message::set, oda_message::no_default_style);
  return host::status::ok;
}

// Step 7: the document renewed or made, with the style item hidden from the caller's list.
Status make_document(Object* agent, OdaFields& f, int32_t count, AttributeItem* list,
                     const PresentationItems& p) {
  // The caller's list is chained into the message below, where its style item, which holds a name,
  // would stand beside the style item that holds the template. The code is changed for the time of
  // the call, and the destructor puts it back on every return, so the caller finds its list as it
  // was.
  struct HiddenStyle {
    AttributeItem* item;
    ~HiddenStyle() {
      if (item) item->code = host::attr::style;
    }
  } hidden{p.style_index >= 0 ? &list[p.style_index] : nullptr};
  if (hidden.item) hidden.item->code = host::attr::positional;

  // One list serves both renewing and creating. The caller's list hangs on at the end through the
  // continuation item, which therefore has to stay last.
  ItemList shared{object_item(host::attr::style, f.style_template),
                  object_item(host::attr::output_agent, agent),
                  object_item(at::layer_context, layer_context(f)),
                  object_item(gendoc::doc_attr::string_manager, f.string_manager),
                  string_item(at::document_text, p.document_text),
                  continuation_item(list, count)};
  // The document is renewed first; the agent's own renew message follows only when that succeeded.
  if (f.document) {
    if (Status s = send_attributes(f.document, sel::renew, shared); host::failed(s)) return s;
    return send_self(agent, sel::renew);
  }
  const host::ClassInfo* info = agent->class_node->info;
  ItemList items{string_item(host::attr::class_namespace, info->name_space, info->namespace_length),
                 string_item(host::attr::class_name, "document"),
                 result_item(host::attr::created_object, host::type::object),
                 address_item(host::attr::owner_context, agent->pool)};
  // Appended after the four items for creation, so the created object is still answered in
  // items[2] and the continuation item is still last.
  for (int32_t i = 0; i < shared.count(); ++i) items.add(shared[static_cast<size_t>(i)]);
  Status s = wobmth(factory_of_object(agent), nullptr, host::selector::create, items.count(),
                    items.data());
  if (host::failed(s)) return s;
  // Set only after a successful create. Until then the field is null, which oda_put_string,
  // oda_end_output and oda_end_run take as nothing to do.
  f.document = static_cast<Object*>(item_object(items[2]));
  return s;
}

// The order is fixed by what each step uses: the items name the style, the document is made with
// the style, and the body start, the first page and the user text are sent with the document in
// place.
Status oda_presentation(void* object, void* class_argument, int32_t selector, int32_t count,
                        AttributeItem* list) {
  const OdaFrame frame = frame_of(object, class_argument, selector);
  return framed(frame, [&]() -> Status {
    OdaFields& f = *frame.fields;
    Object* agent = frame.agent;
    if (Status s = send_parent(object, class_argument, sel::presentation, count, list);
        host::failed(s)) {
      return s;
    }
    PresentationItems p;
    if (Status s = read_presentation(agent, f, count, list, p); host::failed(s)) return s;
    // Both values change together, to 0 where the call gives none. Naming a new file without a
    // mode while f.value_2327 is 1 sets both to 0; if it was 0 already, value_559 keeps its
    // earlier setting.
    if (p.has_559 || (p.file_named && f.value_2327 != 0)) {
      f.value_559 = p.value_559;
      f.value_2327 = p.value_2327;
    }
    // A new style replaces the template and the string manager; the old manager goes last,
    // since the document still holds texts of it until it is renewed.
    struct SetAside {
      Object* manager = nullptr;
      ~SetAside() {
        if (manager) host::call_slot(manager->class_node->delete_slot, manager,
                                     host::selector::delete_object, 0, nullptr);
      }
    } set_aside;
    const AttributeItem* style_item = p.style_index >= 0 ? &list[p.style_index] : nullptr;
    // Without a style item the present template and manager stay in use, and the search below is
    // skipped. On the first call there is no template yet, so nothing is set aside.
    if (style_item && f.style_template) {
      set_aside.manager = f.string_manager;
      Object* style = f.style_template;
      // Cleared before the delete so that no field leads to the dying style, and so that the test
      // below sees that a new lookup is due.
      f.style_template = nullptr;
      f.string_manager = nullptr;
      host::call_slot(style->class_node->delete_slot, style, host::selector::delete_object, 0,
                      nullptr);
    }
    if (!f.style_template) {
      if (Status s = look_up_style(agent, f, style_item); host::failed(s)) return s;
    }
    f.presented = 1;
    f.labelled_pages = 0;
    if (Status s = make_document(agent, f, count, list, p); host::failed(s)) return s;
    ItemList body{string_item(host::attr::style, "Body")};
    if (Status s = send_attributes(f.document, doc::doc_start, body); host::failed(s)) return s;
    if (p.new_page_at_start) {
      if (Status s = send_self(agent, sel::new_page,
                               {int_item(at::body_start, 1), int_item(at::first_body_page, 1),
                                int_item(at::close_page, 1)});
          host::failed(s)) {
        return s;
      }
    }
    // A user text item with a null pointer is skipped. The text still lies in the caller's list,
    // so it has to be sent before this call returns.
    if (p.user_text && p.user_text->pointer) {
      ItemList paragraph{string_item(host::attr::text, item_text(*p.user_text)),
                         string_item(host::attr::style, "UserText"),
                         char_item(host::output_attr::second_justification, 'L')};
      if (Status s = send_attributes(f.document, doc::format_paragraph, paragraph); host::failed(s))
        return s;
    }
    return host::status::ok;
  });
}

// ---- setup

enum class ViewKind { other, by_group, grseg, graph };

// Views are told apart by class name, and the length is checked before the characters. In ASCII,
// or-ing 0x20 turns 'G' (0x47) into 'g' (0x67), so either case of the first letter passes this
// quick test before the two full comparisons of ten characters.
ViewKind view_kind(const Object* view) {
  if (!view) return ViewKind::other;
  const host::ClassInfo* info = view->class_node->info;
  const int32_t length = info->class_name_length;
  if (length == 7 && wzsteqn(info->class_name, 7, "by_view", 7)) return ViewKind::by_group;
  if (length != 10 || (info->class_name[0] | 0x20) != 'g') return ViewKind::other;
  if (wzsteqn(info->class_name, 10, "grseg_view", 10)) return ViewKind::grseg;
  if (wzsteqn(info->class_name, 10, "graph_view", 10)) return ViewKind::graph;
  return ViewKind::other;
}

// Step 3b: the source's flags and its 371 and 619, -1 where it gives none.
Status ask_source(const host::OutputObject* output, int32_t* flags, int32_t* v371, int32_t* v619) {
  *flags = 0;
  *v371 = -1;
  *v619 = -1;
  // With no source both values stay -1, and oda_setup then fills in the ones from the page
  // request.
  if (!output->source) return host::status::ok;
  // The source gets the objects and this record by position, so the first two items must keep
  // their order. The flags are taken from the first of its three words; the two values are
  // answered in items[2] and items[3].
  int32_t record[3] = {};
  ItemList items{array_item(host::attr::positional, host::type::object_array, output->objects,
                            output->object_count),
                 pointer_item(host::attr::positional, record), int_item(at::skip, -1),
                 int_item(at::keep, -1)};
  Status s = send_attributes(output->source, host::output_selector::export_interface, items);
  if (host::failed(s)) return s;
  if (items[2].word <= 0) *v371 = item_int(items[2]);
  if (items[3].word <= 0) *v619 = item_int(items[3]);
  *flags = record[0];
  return host::status::ok;
}

// Turns a pending request into a new_page message. The first page of a procedure carries a label
// and has finish_page 0, there being no earlier page of it to finish; later ones have finish_page
// 1 and no label.
Status start_requested_page(Object* agent, OdaFields& f, bool* labelled) {
  *labelled = false;
  if (!f.page_pending) return host::status::ok;
  Status s = host::status::ok;
  if (f.first_page) {
    const char* label = nullptr;
    int32_t length = 0;
    // The label of the top contents entry is preferred; an entry without one, or no entry, falls
    // back to the procedure name stored by oda_init.
    if (!entry_label(f.top_entry, &label, &length)) {
      ItemList name{result_item(at::procedure_name, host::type::string)};
      if (s = get_attributes(agent, name); host::failed(s)) return s;
      const std::string_view text = item_text(name[0]);
      label = text.data();
      length = static_cast<int32_t>(text.size());
    }
    s = send_self(agent, sel::new_page,
                  {int_item(at::begin_page, 1), int_item(at::finish_page, 0),
                   string_item(host::attr::name, label, length),
                   int_item(at::first_of_procedure, 1)});
    if (host::failed(s)) return s;
    ++f.labelled_pages;
    ++f.labelled_pages_2;
    *labelled = true;
  } else {
    s = send_self(agent, sel::new_page,
                  {int_item(at::begin_page, 1), int_item(at::finish_page, 1)});
    if (host::failed(s)) return s;
  }
  // Cleared only after the message succeeded, so after a failure the request is still pending and
  // the first page still counts as first.
  f.page_pending = 0;
  f.first_page = 0;
  return s;
}

// Walks one chain of entries and then, once, the chain that begins at output->contents. For an
// unlabelled output whose contents entry C has children a and b, the order is a, b, C, then what
// follows C. Entries whose flags meet contents_mask get no message.
Status make_folders(Object* agent, const OdaFields& f, const host::OutputObject* output,
                    bool labelled) {
  host::ContentsEntry* entry = labelled ? f.top_entry
                               : output->contents ? output->contents->first_child
                                                  : nullptr;
  if (!entry) return host::status::ok;
  bool continued = false;
  while (entry) {
    if (!(entry->flags & f.contents_mask)) {
      if (Status s = send_self(agent, sel::make_dir, {pointer_item(host::attr::positional, entry)});
          host::failed(s)) {
        return s;
      }
    }
    entry = entry->next;
    // The flag lets the second chain start once. Without it the end of that chain would lead back
    // to its own beginning and the loop would not end.
    if (!entry && !continued) {
      continued = true;
      entry = output->contents;
    }
  }
  return host::status::ok;
}

Status oda_setup(void* object, void* class_argument, int32_t selector, int32_t count,
                 AttributeItem* list) {
  const OdaFrame frame = frame_of(object, class_argument, selector);
  return framed(frame, [&]() -> Status {
    OdaFields& f = *frame.fields;
    Object* agent = frame.agent;
    // The output and the view are expected by position, and either may be absent. A by-group view
    // needs no output, which is why the check for a missing output comes after that branch.
    auto* output = count > 0 ? static_cast<host::OutputObject*>(item_object(list[0])) : nullptr;
    auto* view = count > 1 ? static_cast<Object*>(item_object(list[1])) : nullptr;
    // Reset for each output, so the kind of an earlier graph view does not carry over to a table.
    f.graph_view_kind = 0;
    const ViewKind kind = view_kind(view);
    if (kind == ViewKind::grseg) f.graph_view_kind = 1;
    if (kind == ViewKind::graph) f.graph_view_kind = 2;
    if (kind == ViewKind::by_group) {
      // The link leaves the chain of a view linked before, so no chain keeps a stale link.
      unlink(&f.by_view);
      link_at_head(view, &f.by_view);
      return host::status::ok;
    }
    if (!output) return host::status::bad_request;
    bool labelled = false;
    // With a page_mask of 0 this whole part is skipped: a pending page stays pending, and labelled
    // stays false for make_folders.
    if (f.page_mask) {
      const auto* options = static_cast<const uint8_t*>(f.host.word_1);
      if (options && (options[1] & 1) && !f.notice_suppressed) {
        ItemList notice{address_item(host::attr::positional, output),
                        object_item(host::attr::positional, view),
                        value_item(host::attr::positional, f.page_mask)};
        if (Status s = send_attributes(layer_context(f), host::output_selector::output_notice,
                                       notice);
            host::failed(s)) {
          return s;
        }
      }
      int32_t flags = 0;
      if (Status s = ask_source(output, &flags, &f.value_371, &f.value_619); host::failed(s))
        return s;
      // -1 means the source named no value, so the one from the last page request applies: if
      // oda_page stored 5 in default_371 and the source was silent, value_371 becomes 5.
      if (f.value_371 == -1) f.value_371 = f.default_371;
      if (f.value_619 == -1) f.value_619 = f.default_619;
      if (flags & host::output_flags::new_page) {
        // This message has no items, so oda_page puts default_371 and default_619 back to 2. The
        // values for this output were taken just above and are not affected; moving this step up
        // would change them.
        if (Status s = send_self(agent, sel::page); host::failed(s)) return s;
      } else if ((option_on("BYLINE") || f.byline_wanted || (flags & host::output_flags::by_line)) &&
                 !f.page_pending) {
        if (Status s = send_self(agent, sel::byline, {int_item(sel::page, 0)}); host::failed(s))
          return s;
      }
      // Comes after the flags are handled, so a page that the source has just asked for starts
      // before this output and not before the next.
      if (Status s = start_requested_page(agent, f, &labelled); host::failed(s)) return s;
    }
    // A contents_mask of 0 ends the work here: besides the folders, the titles and the footnote
    // count below are not sent either.
    if (!f.contents_mask) return host::status::ok;
    if (Status s = make_folders(agent, f, output, labelled); host::failed(s)) return s;
    if (output->title_count > 0) {
      if (Status s = send_self(agent, sel::title,
                               {object_item(host::attr::positional, output->title_object),
                                array_item(host::attr::positional, host::type::object_array,
                                           output->title_lines, output->title_count),
                                flag_item(at::print_now, 1), int_item(at::titles, 1)});
          host::failed(s)) {
        return s;
      }
    }
    // Only the number of footnotes is announced now. The lines themselves are sent by
    // oda_end_output, after the output's body.
    if (output->footnote_count > 0) {
      return send_self(agent, sel::has_after_notes,
                       {int_item(host::attr::positional, output->footnote_count)});
    }
    return host::status::ok;
  });
}

// ---- by-lines, contents entries and forwarding

Status oda_byline(void* object, void* class_argument, int32_t selector, int32_t, AttributeItem*) {
  // The view comes from the link that oda_setup made when a by_view passed through. With no linked
  // view, no document or the option off, the call succeeds and sends nothing.
  const OdaFrame frame = frame_of(object, class_argument, selector);
  return framed(frame, [&]() -> Status {
    OdaFields& f = *frame.fields;
    auto* view = static_cast<Object*>(f.by_view.owner);
    if (!view || !f.document || !option_on("BYLINE")) return host::status::ok;
    ItemList line{result_item(host::output_attr::byline, host::type::string)};
    if (Status s = get_attributes(view, line); host::failed(s)) return s;
    ItemList text{string_item(host::attr::positional, item_text(line[0])),
                  char_item(host::output_attr::second_justification, 'C')};
    return send_attributes(f.document, doc::format_text, text);
  });
}

// Serves both dirf and end_dir, told apart by the selector. The first entry opened is kept until
// an entry without a parent closes: open A, open A1, close A1 leaves A as top_entry, and closing A
// clears it.
Status oda_dirf(void* object, void* class_argument, int32_t selector, int32_t count,
                AttributeItem* list) {
  const OdaFrame frame = frame_of(object, class_argument, selector);
  return framed(frame, [&]() -> Status {
    OdaFields& f = *frame.fields;
    auto* entry = count > 0 ? static_cast<host::ContentsEntry*>(item_object(list[0])) : nullptr;
    if (selector == sel::dirf) {
      if (!f.top_entry) f.top_entry = entry;
    } else if (entry && !entry->parent) {
      f.top_entry = nullptr;
    }
    return host::status::ok;
  });
}

// Before any document exists there is nobody to send to: nothing is sent.
Status oda_put_string(void* object, void* class_argument, int32_t selector, int32_t count,
                      AttributeItem* list) {
  const OdaFrame frame = frame_of(object, class_argument, selector);
  return framed(frame, [&]() -> Status {
    if (!frame.fields->document) return host::status::ok;
    // The list is passed on untouched under the document's own selector.
    return wobmth(frame.fields->document, nullptr, doc::put_string, count, list);
  });
}

// end_run and end_output check the document's failure word but neither trace nor log.
Status document_check(const OdaFields& f) {
  int32_t failed = 0;
  if (Status s = document_failed(f.document, &failed); host::failed(s)) return s;
  return failed ? quiet : host::status::ok;
}

Status oda_end_output(void* object, void* class_argument, int32_t, int32_t count,
                      AttributeItem* list) {
  OdaFields& f = fields(object, class_argument);
  if (!f.document) return host::status::ok;
  if (Status s = document_check(f); s != host::status::ok) return s;
  auto* output = count > 0 ? static_cast<host::OutputObject*>(item_object(list[0])) : nullptr;
  // The footnotes go out before the flush below, so that they belong to the text being flushed.
  if (output && output->footnote_count > 0) {
    if (Status s = send_self(static_cast<Object*>(object), sel::title,
                             {object_item(host::attr::positional, output->title_object),
                              array_item(host::attr::positional, host::type::object_array,
                                         output->footnote_lines, output->footnote_count),
                              flag_item(at::print_now, 1), int_item(at::footnotes, 1)});
        host::failed(s)) {
      return s;
    }
  }
  ItemList none;
  return send_attributes(f.document, doc::flush_buf, none);
}

Status oda_end_run(void* object, void* class_argument, int32_t, int32_t, AttributeItem*) {
  OdaFields& f = fields(object, class_argument);
  // Cleared ahead of the document test, so the marks are reset even in a run that made no
  // document.
  f.title_list_built = 0;
  f.footnote_list_built = 0;
  if (!f.document) return host::status::ok;
  if (Status s = document_check(f); s != host::status::ok) return s;
  ItemList none;
  return send_attributes(f.document, doc::end_run, none);
}

Status oda_term(void* object, void* class_argument, int32_t selector, int32_t, AttributeItem*) {
  const OdaFrame frame = frame_of(object, class_argument, selector);
  return framed(frame, [&]() -> Status {
    OdaFields& f = *frame.fields;
    // first_page turns 0 when start_requested_page succeeds, so this holds exactly when a page has
    // been started since oda_init and there is something to close.
    if (!f.first_page) {
      if (Status s = send_self(frame.agent, sel::new_page,
                               {int_item(at::end_of_procedure, 0), int_item(at::close_page, 1),
                                int_item(at::begin_page, 0), int_item(at::finish_page, 1)});
          host::failed(s)) {
        return s;
      }
    }
    // Called directly, not by selector, and its status is not looked at: the parent's term and the
    // clearing of the titles follow in either case.
    oda_end_run(object, class_argument, sel::end_run, 0, nullptr);
    Status s = send_parent(object, class_argument, sel::term, 0, nullptr);
    // The title objects are forgotten here, not deleted. Clearing them keeps a later procedure
    // from using pointers left by this one.
    f.title_count = 0;
    f.title_object = nullptr;
    for (Object*& line : f.title_lines) line = nullptr;
    return s;
  });
}

Status oda_delete(void* object, void* class_argument, int32_t selector, int32_t count,
                  AttributeItem* list) {
  // Not run through framed: frame_enter turns back when the document reports a failure, and then
  // the agent's links, lists and string manager would stay behind.
  OdaFields& f = fields(object, class_argument);
  if (*static_cast<const uint8_t*>(f.host.word_0) & 1)
    zuntrce(class_info(class_argument), 0, selector, "%s", "Entered.");
  if (Object* document = f.document) {
    ItemList none;
    if (!host::failed(send_attributes(document, doc::close, none))) {
      // The field is cleared before the delete slot runs, so the agent does not point to a
      // document that is being taken down.
      f.document = nullptr;
      host::call_slot(document->class_node->delete_slot, document, host::selector::delete_object,
                      0, nullptr);
    }
  }
  // What the agent made or linked goes with it: a view deleted later must find no link
  // into this agent's storage, and the lists and the string manager are its own.
  unlink(&f.by_view);
  if (f.title_list) zunfretf(&f.title_list, nullptr);
  if (f.footnote_list) zunfretf(&f.footnote_list, nullptr);
  // Follows the document on purpose, since the document was given this manager and holds texts of
  // it.
  if (Object* manager = f.string_manager) {
    f.string_manager = nullptr;
    host::call_slot(manager->class_node->delete_slot, manager, host::selector::delete_object, 0,
                    nullptr);
  }
  // Has to be last: f lies inside the object, so no field may be used once the parent has deleted
  // it.
  return parent_delete(object, class_argument, count, list);
}

Status oda_default_color(void*, void*, int32_t, int32_t count, AttributeItem* list) {
  // The whole item is replaced, code included, so the caller finds the answer 1 in the first
  // position. An empty list gets no answer, and the status is ok all the same.
  if (count > 0) list[0] = int_item(host::attr::positional, 1);
  return host::status::ok;
}

// Gives the footnote count that oda_setup sends a method to arrive at; this class makes no use of
// it.
Status oda_has_after_notes(void*, void*, int32_t, int32_t, AttributeItem*) {
  return host::status::ok;
}

// ---- the class

using kel::Registration;
// A method is reached by selector only through its row here. oda_new is entered as a class method
// because it runs before there is an object. Rows with a null function name a selector without
// code of this class behind it, and callers still send to several of them.
constexpr MethodRegistration oda_methods[] = {
    {host::selector::new_object, &oda_new, host::registration::class_method},
    {sel::presentation, &oda_presentation},
    {sel::end_output, &oda_end_output},
    {sel::end_run, &oda_end_run},
    {sel::put_string, &oda_put_string},
    {host::selector::delete_object, &oda_delete},
    {sel::new_body, nullptr, host::registration::instance_method, Registration::declared},
    {sel::title, &oda_title},
    {sel::new_title, &oda_new_title},
    {sel::page, &oda_page},
    {sel::system_titles, &oda_system_titles},
    {sel::format_text, nullptr, host::registration::instance_method, Registration::host_default},
    {sel::new_page, nullptr, host::registration::instance_method, Registration::host_default},
    {sel::unnamed_952, nullptr, host::registration::instance_method, Registration::host_default},
    {sel::byline, &oda_byline},
    {sel::init, &oda_init},
    {sel::term, &oda_term},
    {sel::setup, &oda_setup},
    {sel::add_object, nullptr, host::registration::instance_method, Registration::declared},
    {sel::end_object, nullptr, host::registration::instance_method, Registration::declared},
    {sel::dirf, &oda_dirf},
    {sel::end_dir, &oda_dirf},
    {sel::default_style, nullptr, host::registration::instance_method, Registration::declared},
    {sel::default_color, &oda_default_color},
    {sel::has_after_notes, &oda_has_after_notes},
    {sel::renew, nullptr, host::registration::instance_method, Registration::declared},
};

constexpr host::AttributeTableEntry field(int16_t code, size_t offset, int16_t type,
                                          int32_t flags = host::attribute_flags::ordinary) {
  return {.code = code, .offset = static_cast<int32_t>(offset), .flags = flags, .type = type};
}
// An attribute built with this also needs a row for the same field in oda_owned; the two tables
// list the same seven fields.
constexpr host::AttributeTableEntry owned(int16_t code, size_t offset) {
  return field(code, offset, host::type::string, host::attribute_flags::owned_string);
}

// Each row ties a code to a place in OdaFields, so reading or setting an attribute reaches the
// same storage the methods use directly. The document field has two codes, the second one marked
// as a reference.
constexpr host::AttributeTableEntry oda_attributes[] = {
    field(at::start_page_mode, offsetof(OdaFields, start_page_mode), host::type::int32),
    field(at::document, offsetof(OdaFields, document), host::type::object),
    owned(at::meta_text, offsetof(OdaFields, meta_text)),
    owned(at::head_text, offsetof(OdaFields, head_text)),
    owned(at::charset, offsetof(OdaFields, charset)),
    owned(host::attr::encoding, offsetof(OdaFields, encoding)),
    owned(host::attr::translate_table, offsetof(OdaFields, translate_table)),
    owned(host::attr::record_separator, offsetof(OdaFields, record_separator)),
    field(at::titles_in_body, offsetof(OdaFields, value_2803), host::type::int32),
    field(at::graph_titles, offsetof(OdaFields, value_554), host::type::int32),
    field(at::graph_footnotes, offsetof(OdaFields, value_1642), host::type::int32),
    field(at::new_file_mode, offsetof(OdaFields, value_559), host::type::int32),
    field(host::attr::print_context, offsetof(OdaFields, print_context), host::type::address),
    field(at::skip, offsetof(OdaFields, value_371), host::type::int32),
    field(at::keep, offsetof(OdaFields, value_619), host::type::int32),
    field(at::object_slot, offsetof(OdaFields, object_slot), host::type::object),
    field(at::title_lines, offsetof(OdaFields, title_object), host::type::object),
    field(at::document_view, offsetof(OdaFields, document), host::type::object,
          host::attribute_flags::reference),
    field(at::labelled_pages, offsetof(OdaFields, labelled_pages), host::type::int32),
    owned(at::procedure_name, offsetof(OdaFields, procedure_name)),
};

constexpr host::OwnedStringEntry oda_owned[] = {
    {host::attribute_flags::owned_string_entry, offsetof(OdaFields, procedure_name)},
    {host::attribute_flags::owned_string_entry, offsetof(OdaFields, record_separator)},
    {host::attribute_flags::owned_string_entry, offsetof(OdaFields, translate_table)},
    {host::attribute_flags::owned_string_entry, offsetof(OdaFields, meta_text)},
    {host::attribute_flags::owned_string_entry, offsetof(OdaFields, head_text)},
    {host::attribute_flags::owned_string_entry, offsetof(OdaFields, charset)},
    {host::attribute_flags::owned_string_entry, offsetof(OdaFields, encoding)},
};

// Padded with blanks to eight characters; keep that width when changing it.
constexpr const char* module_names[] = {"KELMRK  "};

}  // namespace

// ---- shared with the titles

bool frame_enter(const OdaFrame& frame, Status* status) {
  // The lowest bit of this byte switches tracing on. It is tested here and again in frame_leave,
  // so the "Entered." and "Exited." lines are decided separately.
  if (*static_cast<const uint8_t*>(frame.fields->host.word_0) & 1)
    zuntrce(frame.info, 0, frame.selector, "%s", "Entered.");
  *status = host::status::ok;
  // Before oda_presentation has made a document there is no failure word to ask for, so the method
  // may go on.
  if (!frame.fields->document) return true;
  int32_t failed = 0;
  *status = document_failed(frame.fields->document, &failed);
  if (host::failed(*status)) return true;
  if (!failed) return true;
  *status = quiet;
  // The one path that returns false: the document has reported a failure, and the quiet status
  // keeps that from being logged anew by each method that follows.
  return false;
}

// An already-reported failure is not logged again: a failure is logged once in the system.
Status frame_leave(const OdaFrame& frame, Status status) {
  if (*static_cast<const uint8_t*>(frame.fields->host.word_0) & 1)
    zuntrce(frame.info, 0, frame.selector, "%s", "Exited.");
  // When one framed method sends to another and the inner one fails, the inner call logs the cause
  // and returns quiet; the outer call sees quiet here and adds no second entry.
  if (status != 0 && status != -1 && !host::same_status(status, quiet) &&
      !host::same_status(status, host::status::already_reported)) {
    xprrlog(0, status);
  }
  // Callers see one failure value whatever the cause, which by now is in the log if it was due
  // there. A status that does not count as failed is returned unchanged.
  return host::failed(status) ? quiet : status;
}

bool entry_label(const host::ContentsEntry* entry, const char** text, int32_t* length) {
  // The label lies behind the name with one byte between them: after a name of 5 characters it
  // starts at offset 6. It is counted, so use the length and do not look for an end mark. When the
  // result is false, neither output is written.
  if (!entry || !(entry->flags & host::contents_flags::procedure_label)) return false;
  *text = host::entry_text(entry) + entry->name_length + 1;
  *length = entry->label_length;
  return true;
}

Status document_failed(Object* document, int32_t* failed) {
  *failed = 0;
  // The caller's word is cleared before the question is sent, so when the question itself fails it
  // reads 0 and the status alone tells of the trouble.
  ItemList word{result_item(at::document_failed, host::type::int32)};
  if (Status s = get_attributes(document, word); host::failed(s)) return s;
  *failed = item_int(word[0]);
  return host::status::ok;
}

}  // namespace kel::markup

host::Status mrkoda(host::ClassLoadRequest* request) {
  using namespace kel::markup;
  // Ties the tables above to the class. The parent named here is what send_parent and parent_new
  // reach, and the instance size must cover OdaFields, since the attribute and owned-string tables
  // hold offsets into it.
  return kel::load_class(request, {.name_space = "MARKUP",
                                   .class_name = "ODA",
                                   .parent = "ZUN.ODA",
                                   .module_names = module_names,
                                   .class_flags = 0x801,
                                   .instance_size = sizeof(OdaFields),
                                   .methods = oda_methods,
                                   .attributes = oda_attributes,
                                   .owned_strings = oda_owned});
}
