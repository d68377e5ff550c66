// HTML.ODA: the agent the host drives through a run of the HTML destination. This file holds
// what its routines share, the run's methods that are neither file-set nor entry methods
// (new, delete, init, dirf, add_output, bygroup, end_output, setup, title, new_title,
// system_titles, byline) and the class.
#include "html/htmoda.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "common/classarg.h"
#include "common/classload.h"
#include "common/genutil.h"
#include "common/links.h"
#include "common/notices.h"
#include "common/wobmth.h"
#include "common/wzstr.h"
#include "host/gcb.h"
#include "host/oda.h"
#include "host/output.h"
#include "host/services.h"

namespace kel::html::oda {

using host::AttributeItem;
using host::Object;
using host::Status;

// ---- shared

HtmlOdaFields& fields(void* object, const void* class_argument) {
  // The class argument tells which class's fields are wanted, so pass on the one the method was
  // called with.
  return instance_data<HtmlOdaFields>(object, class_argument);
}

Status send(Object* object, int32_t selector, ItemList items) {
  return send_attributes(object, selector, items);
}

// Runs the parent class's method for the same selector on this object. Sending the selector to the
// object itself would come back to the method that is calling.
Status send_parent(void* object, void* class_argument, int32_t selector, int32_t count,
                   AttributeItem* list) {
  const auto* request = static_cast<const host::ClassLoadRequest*>(class_argument);
  return wobmth(object, request->parent_class, selector, count, list);
}

// A failed read still sets the result, here to an empty text, so the caller does not go on with an
// old value. read_int and read_object do the same with 0 and null.
Status read_text(Object* object, int16_t code, std::string* text) {
  ItemList items{result_item(code, host::type::string)};
  const Status s = get_attributes(object, items);
  *text = host::failed(s) ? std::string() : std::string(item_text(items[0]));
  return s;
}

Status read_int(Object* object, int16_t code, int32_t* value) {
  ItemList items{result_item(code, host::type::int32)};
  const Status s = get_attributes(object, items);
  *value = host::failed(s) ? 0 : item_int(items[0]);
  return s;
}

Status read_object(Object* object, int16_t code, Object** value) {
  ItemList items{result_item(code, host::type::object)};
  const Status s = get_attributes(object, items);
  *value = host::failed(s) ? nullptr : static_cast<Object*>(item_object(items[0]));
  return s;
}

Status set_text(Object* object, int16_t code, std::string_view text) {
  ItemList items{string_item(code, text)};
  return set_attributes(object, items);
}

std::string_view text_of(const host::StringField& field) {
  // A field without text and one with a zero or negative length both read as empty, which also
  // keeps a negative length out of the cast below.
  if (!field.text || field.length <= 0) return {};
  return {field.text, static_cast<size_t>(field.length)};
}

// Null is allowed. The caller's pointer is not changed, so a field that held the object has to be
// cleared by its owner, as oda_delete and delete_retired do.
void delete_object(Object* object) {
  if (object)
    host::call_slot(object->class_node->delete_slot, object, sel::delete_object, 0, nullptr);
}

bool option_on(const char* name) {
  // An option that cannot be read counts as off.
  int32_t value = 0;
  return !host::failed(xoptbgt(name, &value)) && value != 0;
}

bool notices_on(const HtmlOdaFields& f) { return notice::notices_on(f.markup.host); }

void trace(const HtmlOdaFields& f, const void* class_argument, int32_t selector,
           const char* text) {
  notice::trace(f.markup.host, class_info(class_argument), selector, text);
}

host::OutputContext* layer_block(const HtmlOdaFields& f) { return f.markup.host.output_context; }

Object* template_store(const HtmlOdaFields& f) {
  // No output context means no store; setup_work tests for null before it sends the notice.
  const host::OutputContext* block = layer_block(f);
  return block ? block->layer_context : nullptr;
}

// The number is put both in the pointer's place and in the value, so a receiver finds it whichever
// of the two it reads.
AttributeItem flag13(int16_t code, int32_t value) {
  AttributeItem item = result_item(code, host::type::answered_string);
  item.pointer_as_integer = value;
  item.value.integer = value;
  return item;
}

// A field without text is left out instead of being sent as an empty item, so the receiver can
// tell that nothing was set.
void add_texts(ItemList& items, const markup::OdaFields& m) {
  for (auto [code, field] : {std::pair{attr::translate_table, &m.translate_table},
                             std::pair{attr::record_separator, &m.record_separator},
                             std::pair{attr::encoding, &m.encoding}})
    if (!text_of(*field).empty()) items.add(string_item(code, text_of(*field)));
}

namespace {

// init, dirf and add_output end alike: a failed new_body skips the parent, is logged with
// message 580/78 and answers the quiet code; a failing parent is logged.
Status after_new_body(Status new_body, Status parent) {
  // The quiet code is not logged as an error of its own, but the message is written in either
  // case. The caller gets the quiet code and not the original status.
  if (host::failed(new_body)) {
    if (!host::same_status(new_body, quiet)) xprrlog(0, new_body);
    xpmlog(message::set, message::no_body);
    return quiet;
  }
  // Any other status than 0 is logged, except the quiet code and one already reported, which would
  // otherwise show up twice. The parent's status itself is returned unchanged.
  if (parent != 0 && !host::same_status(parent, quiet) &&
      !host::same_status(parent, host::status::already_reported))
    xprrlog(0, parent);
  return parent;
}

// ---- new and delete

Status oda_new(void* info, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  // A class method: there is no agent yet, and the first item is where the caller finds the new
  // one.
  if (count < 1) return host::status::bad_request;
  // Cleared first, so that a parent which succeeds without giving an object is seen as null below.
  list[0] = object_item(attr::position, nullptr);
  if (Status s = parent_new(info, class_argument, count, list); host::failed(s)) return s;
  auto* agent = static_cast<Object*>(item_object(list[0]));
  if (!agent) return host::status::no_memory;
  HtmlOdaFields& f = fields(agent, class_argument);
  // The list is created with the agent's own pool as its owner. The third item receives the new
  // list and is read back by its index, so the order here has to stay as it is.
  ItemList items{string_item(attr::namespace_, "collection"), string_item(attr::class_name, "list"),
                 result_item(attr::created, host::type::object),
                 address_item(attr::owner, agent->pool)};
  const Status s =
      wobmth(factory_of_object(agent), nullptr, host::selector::create, items.count(), items.data());
  if (host::failed(s)) return s;
  f.retired_styles = static_cast<Object*>(item_object(items[2]));
  return host::status::ok;
}

Status delete_retired(HtmlOdaFields& f) {
  // Nothing to do when the list was not made or is already gone, so a second call does no harm.
  if (!f.retired_styles) return host::status::ok;
  // The entries are dealt with before the list that holds them. If this fails, the list and the
  // field stay as they are.
  Status s = send(f.retired_styles, sel::for_each_item, {int_item(attr::each, 4)});
  if (host::failed(s)) return s;
  delete_object(f.retired_styles);
  f.retired_styles = nullptr;
  return host::status::ok;
}

// Closes the contents, the pages and then the body. The first failure skips the remaining steps of
// this class, but the parent's delete runs in every case and its status is the one returned.
Status oda_delete(void* object, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  auto* agent = static_cast<Object*>(object);
  HtmlOdaFields& f = fields(object, class_argument);
  bool failed = false;
  for (auto [field, which] : {std::pair{&f.contents_document, kind::contents},
                              std::pair{&f.pages_document, kind::pages}}) {
    // After a failure the loop still runs to its end but does nothing more. A document that was
    // not opened is passed over.
    if (failed || !*field) continue;
    if (host::failed(close_document(agent, f, *field, which))) {
      failed = true;
      continue;
    }
    // The document is deleted only after it was closed without a failure, and its field is cleared
    // at once so that no stale pointer stays behind.
    delete_object(*field);
    *field = nullptr;
  }
  // The body comes last, after the retired styles are gone. It is closed here but not deleted.
  if (!failed && !host::failed(delete_retired(f)) && f.markup.document)
    close_document(agent, f, f.markup.document, kind::body);
  return parent_delete(object, class_argument, count, list);
}

// ---- the procedure, the object and the by-group

Status oda_init(void* object, void* class_argument, int32_t selector, int32_t count,
                AttributeItem* list) {
  auto* agent = static_cast<Object*>(object);
  HtmlOdaFields& f = fields(object, class_argument);
  Traced t(f, class_argument, selector);
  // Marks that the new procedure has no output yet. setup_work and oda_title set it to 1, and
  // oda_title uses the 0 to see that its titles come before the first output object.
  f.output_in_progress = 0;
  Status new_body = host::status::ok;
  // Any value but 0 asks for a new body here, while oda_add_output acts only on 2 and oda_dirf
  // only on 5. With 2, a body is thus asked for at the start of the procedure and again at each
  // output object.
  if (f.markup.value_559 != 0)
    new_body = send(agent, sel::new_body, {int_item(attr::position, f.markup.value_559)});
  // Returning here keeps the content marks below as they were, since no new body was started.
  if (host::failed(new_body)) return after_new_body(new_body, 0);
  // Content of the procedure just ended is carried over before its own mark is cleared. With
  // body_content 1 and earlier_content 0 the marks become 0 and 1; a later procedure without
  // output leaves earlier_content at 1.
  if (f.earlier_content == 0) f.earlier_content = f.body_content;
  f.body_content = 0;
  f.title_anchor = 0;
  return after_new_body(new_body, send_parent(object, class_argument, selector, count, list));
}

// A null entry is allowed and counts as no by-group, which oda_dirf relies on when it is called
// without items.
bool by_group_entry(const host::ContentsEntry* entry) {
  return entry && (entry->flags & host::contents_flags::by_group);
}

Status oda_dirf(void* object, void* class_argument, int32_t selector, int32_t count,
                AttributeItem* list) {
  auto* agent = static_cast<Object*>(object);
  HtmlOdaFields& f = fields(object, class_argument);
  Traced t(f, class_argument, selector);
  auto* entry = count > 0 ? static_cast<host::ContentsEntry*>(item_object(list[0])) : nullptr;
  Status new_body = host::status::ok;
  // The new body is asked for before the parent handles the entry. Entries that are not by-groups
  // go to the parent alone.
  if (f.markup.value_559 == 5 && by_group_entry(entry))
    new_body = send(agent, sel::new_body, {int_item(attr::position, 5)});
  if (host::failed(new_body)) return after_new_body(new_body, 0);
  return after_new_body(new_body, send_parent(object, class_argument, selector, count, list));
}

Status oda_add_output(void* object, void* class_argument, int32_t selector, int32_t count,
                      AttributeItem* list) {
  auto* agent = static_cast<Object*>(object);
  HtmlOdaFields& f = fields(object, class_argument);
  Traced t(f, class_argument, selector);
  Status new_body = host::status::ok;
  // The new body has to be there before the parent takes the output object.
  if (f.markup.value_559 == 2) new_body = send(agent, sel::new_body, {int_item(attr::position, 2)});
  if (host::failed(new_body)) return after_new_body(new_body, 0);
  Status parent = send_parent(object, class_argument, selector, count, list);
  // The host's agent class has nothing to do for an output object here.
  if (host::same_status(parent, host::status::no_method)) parent = host::status::ok;
  return after_new_body(new_body, parent);
}

Status oda_bygroup(void* object, void* class_argument, int32_t selector, int32_t count,
                   AttributeItem* list) {
  auto* agent = static_cast<Object*>(object);
  HtmlOdaFields& f = fields(object, class_argument);
  Traced t(f, class_argument, selector);
  // One method for two kinds of call. With an item it turns the notice of another object to this
  // agent on or off; without items it writes the system titles of pass 1, which oda_system_titles
  // lets through once.
  if (count > 0) {
    auto* other = static_cast<Object*>(item_object(list[0]));
    // An item that holds no object is ignored, not refused.
    if (list[0].type != host::type::object || !other) return host::status::ok;
    // The code of the item, not its value, decides: finish turns the notice off, any other code
    // turns it on.
    const int32_t which = list[0].code == attr::finish ? sel::notice_off : sel::notice_on;
    return send(other, which, {object_item(attr::position, agent), int_item(126, sel::bygroup)});
  }
  return send(agent, sel::system_titles, {int_item(attr::position, 1)});
}

Status oda_end_output(void* object, void* class_argument, int32_t selector, int32_t count,
                      AttributeItem* list) {
  HtmlOdaFields& f = fields(object, class_argument);
  Traced t(f, class_argument, selector);
  if (Status s = send_parent(object, class_argument, selector, count, list); host::failed(s))
    return s;
  // The two outlines are flushed after the parent has ended the output object. A document that is
  // not open is skipped, and the first failed flush ends the loop.
  for (Object* document : {f.contents_document, f.pages_document}) {
    if (!document) continue;
    if (Status s = send(document, sel::flush_buf); host::failed(s)) return s;
  }
  return host::status::ok;
}

// ---- setup

// The output object's flags from its owner object: {first byte's flags}.
Status object_flags(const host::OutputObject* output, int32_t* flags) {
  *flags = 0;
  // An output object without a source has no flags to report; that is no error.
  if (!output->source) return host::status::ok;
  // The source fills this block through the second item. Only the low byte of its first word is
  // kept, so 0x1203 would give 0x03.
  int32_t block[3] = {};
  ItemList items{array_item(attr::position, host::type::object_array, output->objects,
                            output->object_count),
                 pointer_item(attr::position, block)};
  if (Status s = send_attributes(output->source, sel::export_interface, items); host::failed(s))
    return s;
  *flags = block[0] & 0xFF;
  return host::status::ok;
}

// Gives 1 for grseg_view, 2 for graph_view and 0 for all else. A by_view also gives 0 and is
// reported through the flag alone.
int32_t view_kind_of(const Object* view, bool* by_view) {
  *by_view = false;
  if (!view) return 0;
  const host::ClassInfo* info = view->class_node->info;
  const int32_t length = info->class_name_length;
  // The length is compared before the name, so names of another length are turned down without a
  // comparison.
  if (length == 7 && wzsteqn(info->class_name, 7, "by_view", 7)) {
    *by_view = true;
    return 0;
  }
  if (length != 10) return 0;
  const auto first = static_cast<uint8_t>(info->class_name[0]);
  // A quick test of the first letter, in either case, before the two comparisons. The letter is
  // made unsigned because a negative char would index ahead of the table.
  if (v_global_gcb_anchor->lower_case[first] != 'g') return 0;
  if (wzsteqn(info->class_name, 10, "grseg_view", 10)) return 1;
  if (wzsteqn(info->class_name, 10, "graph_view", 10)) return 2;
  return 0;
}

// Serves two kinds of call. A by_view is only linked to the agent and needs no output object; an
// output object goes through the notice, the page or byline, the contents entries and the titles.
Status setup_work(Object* agent, HtmlOdaFields& f, int32_t count, AttributeItem* list) {
  auto* output = count > 0 ? static_cast<host::OutputObject*>(item_object(list[0])) : nullptr;
  auto* view = count > 1 ? static_cast<Object*>(item_object(list[1])) : nullptr;
  markup::OdaFields& m = f.markup;
  // 1.
  bool by_view = false;
  // The kind is kept twice, in this class's fields and in the parent's, and both have to be set
  // together.
  f.view_kind = view_kind_of(view, &by_view);
  m.graph_view_kind = f.view_kind;
  // 2, 3.
  f.output_in_progress = 1;
  // The first output of a run needs no new reference. Once something has been written, each call
  // makes one, and anchor_pending tells a later step, such as oda_byline, that the anchor itself
  // is still to be written.
  if (f.body_content || f.earlier_content) {
    if (Status s = make_ref_advancing(agent, f); host::failed(s)) return s;
    f.anchor_pending = 1;
  }
  Status s = host::status::ok;
  if (by_view) {
    // 4: the link leaves any chain it was in, so that no chain keeps a stale link.
    unlink(&m.by_view);
    // oda_byline later reads the view back from the owner of this link.
    link_at_head(view, &m.by_view);
  } else {
    // Tested only here because a by_view call may come without an output object.
    if (!output) return host::status::bad_request;
    // 5.
    if (notices_on(f) && template_store(f)) {
      ItemList notice{address_item(attr::position, output), object_item(attr::position, view),
                      value_item(attr::position, 2)};
      if (s = send_attributes(template_store(f), sel::output_notice, notice); host::failed(s))
        return s;
    }
    // 6.
    int32_t flags = 0;
    if (s = object_flags(output, &flags); host::failed(s)) return s;
    // An object that asks for a new page gets no byline from here. Otherwise the byline needs the
    // option, a wish from the agent or the object's flags, and no page pending.
    if (flags & host::output_flags::new_page) {
      if (s = send(agent, sel::page); host::failed(s)) return s;
    } else if (option_on("BYLINE") && (m.byline_wanted || (flags & host::output_flags::by_line)) &&
               !m.page_pending) {
      if (s = send(agent, sel::byline); host::failed(s)) return s;
    }
    // 7.
    int32_t open = 0;
    if (m.document) {
      if (s = read_int(m.document, attr::open_flag, &open); host::failed(s)) return s;
    }
    if (m.page_pending) {
      // The first page only begins; a later one also finishes the page before it. Only the first
      // is given a label and counted in the two totals.
      if (m.first_page) {
        std::string_view label;
        // The label stands behind the name in the entry's text with one character between them:
        // after a name of 5 characters it starts at offset 6. Without a labelled entry the page
        // gets an empty label.
        if (const host::ContentsEntry* top = m.top_entry;
            top && (top->flags & host::contents_flags::procedure_label))
          label = std::string_view(host::entry_text(top) + top->name_length + 1,
                                   static_cast<size_t>(std::max(top->label_length, 0)));
        if (s = send(agent, sel::new_page,
                     {int_item(attr::begin_page, 1), int_item(attr::finish_page, 0),
                      string_item(attr::name, label),
                      int_item(attr::first_of_procedure, 1)});
            host::failed(s))
          return s;
        ++m.labelled_pages;
        ++m.labelled_pages_2;
      } else {
        if (s = send(agent, sel::new_page,
                     {int_item(attr::begin_page, 1), int_item(attr::finish_page, 1)});
            host::failed(s))
          return s;
      }
      // Cleared only after new_page succeeded, so a failed page stays pending.
      m.page_pending = 0;
      m.first_page = 0;
    }
    // 8: the pending entries, then the object's own chain.
    for (host::ContentsEntry* e = m.top_entry; e; e = e->next) {
      if (s = send(agent, sel::make_dir, {pointer_item(attr::position, e)}); host::failed(s))
        return s;
    }
    // The entries below the object come first and the object's own entry after them. An object
    // without contents adds nothing.
    for (host::ContentsEntry* e = output->contents ? output->contents->first_child : nullptr; e;
         e = e->next) {
      if (s = send(agent, sel::make_dir, {pointer_item(attr::position, e)}); host::failed(s))
        return s;
    }
    if (output->contents) {
      if (s = send(agent, sel::make_dir, {pointer_item(attr::position, output->contents)});
          host::failed(s))
        return s;
    }
  }
  // 9.
  if (m.document) {
    ItemList body{result_item(attr::document_base, host::type::string),
                  result_item(attr::url, host::type::string)};
    if (s = get_attributes(m.document, body); host::failed(s)) return s;
    if (item_text(body[1]).empty()) {
      std::string path;
      if (s = read_text(m.document, attr::path, &path); host::failed(s)) return s;
    }
  }
  // A by_view call ends here: it writes no titles and does not count as content of the body.
  if (by_view) return host::status::ok;
  // 10.
  if (output->title_count != 0) {
    // oda_title sees print_now and takes this as a call that may add entries. It makes no second
    // reference, because output_in_progress was set to 1 above.
    s = send(agent, sel::title,
             {object_item(attr::position, output->title_object),
              array_item(attr::position, host::type::object_array, output->title_lines,
                         output->title_count),
              flag13(attr::print_now, 1)});
    if (host::failed(s)) return s;
  }
  // Set only when the titles went through. From now on the next setup makes a new reference and
  // new titles are set off by a paragraph.
  f.body_content = 1;
  return s;
}

Status oda_setup(void* object, void* class_argument, int32_t selector, int32_t count,
                 AttributeItem* list) {
  HtmlOdaFields& f = fields(object, class_argument);
  Traced t(f, class_argument, selector);
  return setup_work(static_cast<Object*>(object), f, count, list);
}

// ---- titles, notes and bylines

Status oda_title(void* object, void* class_argument, int32_t selector, int32_t count,
                 AttributeItem* list) {
  auto* agent = static_cast<Object*>(object);
  HtmlOdaFields& f = fields(object, class_argument);
  Traced t(f, class_argument, selector);
  bool with_entries = false;
  host::ContentsEntry* entry = nullptr;
  // The first two items are the title object and its lines, so the search starts at the third. For
  // print_now only its presence counts, not its value.
  for (int32_t i = 2; i < count; ++i) {
    if (list[i].code == attr::print_now) with_entries = true;
    if (list[i].code == attr::object_entry)
      entry = static_cast<host::ContentsEntry*>(item_object(list[i]));
  }
  if (with_entries && entry) {
    for (host::ContentsEntry* child = entry->first_child; child; child = child->next) {
      // Entries already in the visited record are skipped, so that one reached by more than one
      // way is not written twice.
      if (have_visited_dir(child, nullptr, &f.visited)) continue;
      if (Status s = send(agent, sel::make_dir, {pointer_item(attr::position, child)});
          host::failed(s))
        return s;
    }
  }
  // Titles that come before the first output object need a reference of their own, unless nothing
  // has been written yet. Setting output_in_progress keeps a second call within the procedure from
  // making another.
  if (with_entries && f.output_in_progress == 0 && (f.body_content || f.earlier_content)) {
    f.output_in_progress = 1;
    f.title_anchor = 1;
    if (Status s = make_ref_advancing(agent, f); host::failed(s)) return s;
    f.anchor_pending = 1;
  }
  return send_parent(object, class_argument, selector, count, list);
}

Status oda_system_titles(void* object, void* class_argument, int32_t selector, int32_t count,
                         AttributeItem* list) {
  HtmlOdaFields& f = fields(object, class_argument);
  Traced t(f, class_argument, selector);
  const int32_t which = count > 0 ? item_int(list[0]) : 0;
  // Pass 1 is let through only while footnotes_written is 0. The mark is set before the tests
  // below, so a call that then writes nothing uses it up too.
  if (which == 1) {
    if (f.markup.footnotes_written) return host::status::ok;
    f.markup.footnotes_written = 1;
  }
  // For a grseg_view, value_554 holds back pass 0 and value_1642 holds back pass 1; other views
  // are not affected.
  if (f.view_kind == 1) {
    if (which == 0 && f.markup.value_554) return host::status::ok;
    if (which == 1 && f.markup.value_1642) return host::status::ok;
  }
  if (!f.markup.document) return host::status::ok;
  // The parent gets a new list and not the caller's: the pass, which is 0 when none was given, and
  // the wish for all titles.
  ItemList items{int_item(attr::position, which), int_item(attr::all_titles, 1)};
  return send_parent(object, class_argument, selector, items.count(), items.data());
}

Status oda_byline(void* object, void* class_argument, int32_t selector, int32_t, AttributeItem*) {
  HtmlOdaFields& f = fields(object, class_argument);
  Traced t(f, class_argument, selector);
  markup::OdaFields& m = f.markup;
  const bool on = option_on("BYLINE");
  auto* view = static_cast<Object*>(m.by_view.owner);
  // Without a linked by_view, with the option off or with no body open there is nothing to write,
  // and that is no error.
  if ((f.view_kind == 1 && m.value_554) || !view || !on || !m.document) return host::status::ok;
  std::string text;
  if (Status s = read_text(view, 444, &text); host::failed(s)) return s;
  // The pending anchor is written before the test for an empty text, so a reference already made
  // finds its place even when there is no byline. The mark is cleared only once the anchor is out.
  if (f.anchor_pending) {
    std::string anchor;
    if (Status s = body_anchor(f, &anchor); host::failed(s)) return s;
    if (Status s = send(m.document, sel::document_ref, {string_item(attr::position, anchor)});
        host::failed(s))
      return s;
    f.anchor_pending = 0;
  }
  if (text.empty()) return host::status::ok;
  Object* d = m.document;
  // Each step runs only if all before it succeeded, and the first failure is what the caller gets.
  // The byline is a table of one cell, followed by a paragraph.
  Status s = send(d, sel::table_start, {string_item(attr::style, "BylineContainer")});
  if (!host::failed(s)) s = send(d, sel::row_start);
  if (!host::failed(s))
    s = send(d, sel::format_cell,
             {string_item(attr::text, text), int_item(attr::directives, 1),
              string_item(attr::style, "ByLine")});
  if (!host::failed(s)) s = send(d, sel::row_end);
  if (!host::failed(s)) s = send(d, sel::table_end);
  if (!host::failed(s)) s = send(d, sel::paragraph);
  return s;
}

// Ties the mark at the start of a title line to the names of the two style elements that show it
// as a note.
struct Severity {
  std::string_view prefix;
  std::string_view banner;
  std::string_view content;
};
// No prefix is the start of another, since "%z" and "%1z" already differ at the second character,
// so the order of the rows does not matter.
constexpr Severity severities[] = {
    {"%z", "ErrorBanner", "ErrorContent"}, {"%1z", "ErrorBanner", "ErrorContent"},
    {"%2z", "WarnBanner", "WarnContent"},  {"%3z", "NoteBanner", "NoteContent"},
    {"%4z", "FatalBanner", "FatalContent"},
};

const Severity* note_of(std::string_view text) {
  // A text of two characters can hold no more than the bare "%z", so it is taken as an ordinary
  // title.
  if (text.size() <= 2) return nullptr;
  for (const Severity& s : severities)
    if (text.substr(0, s.prefix.size()) == s.prefix) return &s;
  return nullptr;
}

char upper(char letter) {
  // 0 stands for a justification that was not given and stays 0, which title_line tests for. The
  // letter is made unsigned before it indexes the table.
  return letter ? static_cast<char>(v_global_gcb_anchor->upper_case[static_cast<uint8_t>(letter)])
                : '\0';
}

Object* style_element(const HtmlOdaFields& f, std::string_view name) {
  // Without a style template the cells are sent with a null style element.
  if (!f.markup.style_template) return nullptr;
  return static_cast<Object*>(zungstl(f.markup.style_template, nullptr, 0, name.data(),
                                      static_cast<int32_t>(name.size())));
}

// One title line of new_title; *written is set when it counts.
Status title_line(HtmlOdaFields& f, Object* formatter, Object* line, bool* written) {
  *written = false;
  Object* d = f.markup.document;
  int32_t block[3] = {};
  AttributeItem empty = array_item(attr::position, host::type::object_array, nullptr, 0);
  // The answers are read back by their place in this list, 2 to 4, so a new item belongs at the
  // end.
  ItemList ask{empty,
               pointer_item(attr::position, block),
               result_item(attr::justification, host::type::character),
               result_item(attr::cell_justification, host::type::character),
               result_item(attr::user_text, host::type::text_reference)};
  if (Status s = send_attributes(line, sel::export_interface, ask); host::failed(s)) return s;
  // Bit 0 of byte 5, counted from 0 and so inside the second word of the block, marks a fixed
  // title. Such a title gets its own style and is sent with no_cleaning set to 1.
  const bool fixed = (reinterpret_cast<const uint8_t*>(block)[5] & 1) != 0;
  const char just = upper(static_cast<char>(item_int(ask[2])));
  const char cell_just = upper(static_cast<char>(item_int(ask[3])));
  // The user text received above is handed on to the formatter by its address, and the formatted
  // text comes back in the fourth item.
  AttributeItem value = result_item(507, host::type::text_reference);
  value.value.address = item_object(ask[4]);
  ItemList format{value, flag13(652, 0), string_item(650, "a"),
                  result_item(646, host::type::string)};
  if (formatter) {
    if (Status s = send_attributes(formatter, sel::format_value, format); host::failed(s)) return s;
  }
  std::string text(formatter ? item_text(format[3]) : std::string_view());
  // A line that is empty or a single blank writes no row and does not count towards the limit in
  // oda_new_title. A missing formatter ends here as well, since the text is then empty.
  if (text.empty() || text == " ") return host::status::ok;
  Status s = send(d, sel::row_start);
  if (host::failed(s)) return s;
  // Only justifications that were given are sent, so the others stay with the style.
  ItemList justs;
  if (just) justs.add(char_item(attr::justification, just));
  if (cell_just) justs.add(char_item(attr::cell_justification, cell_just));
  // A note is a table of its own within one cell of the title table, with a banner cell and a
  // content cell. An ordinary title is a single cell.
  if (const Severity* note = note_of(text)) {
    // The mark is not shown: "%2zCheck" is written as "Check" with the styles WarnBanner and
    // WarnContent.
    const std::string body = text.substr(note->prefix.size());
    // justs itself is left as it is, because the inner table below takes the same justifications.
    ItemList cell = justs;
    if (s = send(d, sel::cell_start, cell); host::failed(s)) return s;
    ItemList table{string_item(attr::style, "Note")};
    for (int32_t i = 0; i < justs.count(); ++i) table.add(justs[static_cast<size_t>(i)]);
    if (s = send(d, sel::table_start, table); host::failed(s)) return s;
    if (s = send(d, sel::row_start); host::failed(s)) return s;
    // The banner cell is sent with a style but no text.
    if (s = send(d, sel::format_cell,
                 {char_item(attr::cell_kind, 't'),
                  object_item(attr::style, style_element(f, note->banner)),
                  char_item(attr::cell_justification, 'L')});
        host::failed(s))
      return s;
    if (s = send(d, sel::format_cell,
                 {object_item(attr::style, style_element(f, note->content)),
                  int_item(attr::no_cleaning, fixed ? 1 : 0), string_item(attr::text, body),
                  int_item(attr::directives, 1), char_item(attr::cell_justification, 'L')});
        host::failed(s))
      return s;
    if (s = send(d, sel::row_end); host::failed(s)) return s;
    if (s = send(d, sel::table_end); host::failed(s)) return s;
    if (s = send(d, sel::cell_end); host::failed(s)) return s;
    if (s = send(d, sel::put_pre_post_style_items, {int_item(attr::position, 0)}); host::failed(s))
      return s;
  } else {
    ItemList cell{object_item(attr::style, style_element(f, fixed ? "ProcTitleFixed" : "ProcTitle")),
                  string_item(attr::text, text), int_item(attr::no_cleaning, fixed ? 1 : 0),
                  int_item(attr::directives, 1)};
    for (int32_t i = 0; i < justs.count(); ++i) cell.add(justs[static_cast<size_t>(i)]);
    if (s = send(d, sel::format_cell, cell); host::failed(s)) return s;
  }
  if (s = send(d, sel::row_end); host::failed(s)) return s;
  *written = true;
  return s;
}

Status oda_new_title(void* object, void* class_argument, int32_t selector, int32_t count,
                     AttributeItem* list) {
  HtmlOdaFields& f = fields(object, class_argument);
  Traced t(f, class_argument, selector);
  markup::OdaFields& m = f.markup;
  // The agent's stored titles are used unless the items name others. A title_lines item brings its
  // own count, so the two are replaced together.
  Object* formatter = m.title_object;
  Object** lines = m.title_lines;
  int32_t line_count = m.title_count;
  for (int32_t i = 0; i < count; ++i) {
    if (list[i].code == attr::title_object) formatter = static_cast<Object*>(item_object(list[i]));
    if (list[i].code == attr::title_lines) {
      lines = static_cast<Object**>(list[i].pointer);
      line_count = item_count(list[i]);
    }
  }
  Object* d = m.document;
  // Without an open body the titles are dropped and the call succeeds.
  if (!d) return host::status::ok;
  Status s = host::status::ok;
  if (f.body_content && host::failed(s = send(d, sel::paragraph))) return s;
  if (s = send(d, sel::table_start, {string_item(attr::style, "TitleAndNoteContainer")});
      host::failed(s))
    return s;
  // Has to exist before the first line is sent and lasts until this routine returns, also after a
  // failure. It marks the agent's fields that no_clean has author_markup look at.
  markup::AuthorText author(m);
  int32_t written = 0;
  // The limit is on lines written, not on lines looked at: of 12 lines with 2 blank ones, all 10
  // others are written. Null lines are skipped, and without any lines the table stays empty.
  for (int32_t i = 0; lines && i < line_count && written < 10; ++i) {
    if (!lines[i]) continue;
    bool counted = false;
    if (s = title_line(f, formatter, lines[i], &counted); host::failed(s)) return s;
    if (counted) ++written;
  }
  if (s = send(d, sel::table_end); host::failed(s)) return s;
  return send(d, sel::paragraph);
}

// ---- the class

using kel::MethodRegistration;
// oda_new is registered as a class method because it runs before there is an agent. The last row
// is keyed by an attribute code, not a selector: it is the accessor that answers attr::device.
constexpr MethodRegistration methods[] = {
    {sel::new_object, &oda_new, host::registration::class_method},
    {sel::bygroup, &oda_bygroup},
    {sel::end_run, &oda_end_run},
    {sel::add_output, &oda_add_output},
    {sel::init, &oda_init},
    {sel::new_body, &oda_new_body},
    {sel::set_anchor, &oda_set_anchor},
    {sel::presentation, &oda_presentation},
    {sel::new_title, &oda_new_title},
    {sel::system_titles, &oda_system_titles},
    {sel::delete_object, &oda_delete},
    {sel::title, &oda_title},
    {sel::byline, &oda_byline},
    {sel::make_ref, &oda_make_ref},
    {sel::full_href, &oda_full_href},
    {sel::make_dir, &oda_make_dir},
    {sel::end_dir, &oda_end_dir},
    {sel::set_onload, &oda_set_onload},
    {sel::get_onload, &oda_get_onload},
    {sel::setup, &oda_setup},
    {sel::end_output, &oda_end_output},
    {sel::new_page, &oda_new_page},
    {sel::add_object, &oda_add_object},
    {sel::dirf, &oda_dirf},
    {sel::term, &oda_term},
    {sel::end_object, &oda_end_object},
    {attr::device, &oda_get_device, host::registration::accessor},
};

constexpr host::AttributeTableEntry field(int16_t code, size_t offset, int16_t type,
                                          int32_t flags = host::attribute_flags::ordinary) {
  return {.code = code, .offset = static_cast<int32_t>(offset), .flags = flags, .type = type};
}
// A string declared this way also needs its row in owned_strings below; each field that uses it
// here has one.
constexpr host::AttributeTableEntry owned(int16_t code, size_t offset) {
  return field(code, offset, host::type::string, host::attribute_flags::owned_string);
}
// Gives a field's place within HtmlOdaFields for both tables below. attr::device has no field, so
// its offset is -1 and its accessor supplies the value.
#define AT(member) offsetof(HtmlOdaFields, member)

// The environment managers of the documents ask the agent for its string manager (284),
// which the table keeps after its own entries.
constexpr host::AttributeTableEntry attributes[] = {
    field(attr::contents_document, AT(contents_document), host::type::object),
    field(attr::pages_document, AT(pages_document), host::type::object),
    {.code = attr::device, .offset = -1, .flags = host::attribute_flags::ordinary,
     .type = host::type::string},
    owned(attr::anchor_base, AT(anchor_base)),
    owned(attr::given_anchor, AT(given_anchor)),
    owned(attr::code_name, AT(code_name)),
    owned(attr::code_url, AT(code_url)),
    owned(attr::body_stem, AT(body_stem)),
    owned(attr::body_extension, AT(body_extension)),
    owned(attr::body_url_stem, AT(body_url_stem)),
    owned(attr::body_url_extension, AT(body_url_extension)),
    owned(attr::sheet_name, AT(sheet_name)),
    owned(attr::sheet_url, AT(sheet_url)),
    owned(attr::applet_archive, AT(applet_archive)),
    field(attr::graph_tag_attributes, AT(graph_tag_attributes), host::type::address),
    field(attr::graph_parameters, AT(graph_parameters), host::type::address),
    owned(attr::applet_location, AT(applet_location)),
    owned(attr::file_path, AT(file_directory)),
    field(attr::file_kind, AT(file_directory_kind), host::type::int32),
    owned(attr::file_url, AT(file_directory_url)),
    owned(attr::graph_path, AT(graph_directory)),
    field(attr::graph_kind, AT(graph_directory_kind), host::type::int32),
    owned(attr::graph_url, AT(graph_directory_url)),
    field(attr::body_content, AT(body_content), host::type::int32),
    owned(attr::attribute_1017, AT(attribute_1017)),
    field(attr::style_sheet_mode, AT(style_sheet_mode), host::type::int32),
    field(attr::string_manager, AT(markup.string_manager), host::type::object),
};

// Lists the same fields as the owned() rows above, in another order. A string added to or removed
// from one table has to be changed in the other too.
constexpr host::OwnedStringEntry owned_strings[] = {
    {host::attribute_flags::owned_string_entry, AT(body_stem)},
    {host::attribute_flags::owned_string_entry, AT(code_name)},
    {host::attribute_flags::owned_string_entry, AT(code_url)},
    {host::attribute_flags::owned_string_entry, AT(sheet_name)},
    {host::attribute_flags::owned_string_entry, AT(sheet_url)},
    {host::attribute_flags::owned_string_entry, AT(body_extension)},
    {host::attribute_flags::owned_string_entry, AT(attribute_1017)},
    {host::attribute_flags::owned_string_entry, AT(applet_archive)},
    {host::attribute_flags::owned_string_entry, AT(applet_location)},
    {host::attribute_flags::owned_string_entry, AT(file_directory)},
    {host::attribute_flags::owned_string_entry, AT(file_directory_url)},
    {host::attribute_flags::owned_string_entry, AT(graph_directory)},
    {host::attribute_flags::owned_string_entry, AT(graph_directory_url)},
    {host::attribute_flags::owned_string_entry, AT(body_url_stem)},
    {host::attribute_flags::owned_string_entry, AT(body_url_extension)},
    {host::attribute_flags::owned_string_entry, AT(anchor_base)},
    {host::attribute_flags::owned_string_entry, AT(given_anchor)},
};
#undef AT

// The name is filled up with blanks to eight characters; keep that width when it is changed.
constexpr const char* module_names[] = {"KELMRK  "};

}  // namespace

}  // namespace kel::html::oda

// Registers the class with its tables. The parent named here is where send_parent ends up, and the
// instance size has to be that of the structure the offsets above were taken from.
host::Status htmoda(host::ClassLoadRequest* request) {
  using namespace kel::html::oda;
  return kel::load_class(request, {.name_space = "HTML",
                                   .class_name = "ODA",
                                   .parent = "MARKUP.ODA",
                                   .module_names = module_names,
                                   .class_flags = 0x801,
                                   .instance_size = sizeof(HtmlOdaFields),
                                   .methods = methods,
                                   .attributes = attributes,
                                   .owned_strings = owned_strings});
}
