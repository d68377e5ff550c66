// XML.ODA output objects, pages, titles and contents: the agent writes no text itself; each
// operation raises tagset events through the body document, with the anchor and link texts
// of xmlodal.cpp, and the tagset decides what is written where.
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "common/classarg.h"
#include "common/genutil.h"
#include "common/ggzutil.h"
#include "common/wobmth.h"
#include "common/wzstr.h"
#include "host/contents.h"
#include "host/oda.h"
#include "host/services.h"
#include "host/titles.h"
#include "tagsets/xmldoc.h"
#include "tagsets/xmloda.h"

namespace kel::xml_oda {

using host::AttributeItem;
using host::Object;
using host::Status;

namespace {

constexpr int16_t style = host::attr::style;
// Size of each link buffer with the closing zero included, so full_href can put at most 511
// characters in it.
constexpr int32_t link_room = 512;
// Limit on the lines new_title writes in one call. Blank and missing lines do not count towards
// it.
constexpr int32_t max_title_lines = 10;

namespace ev {
constexpr int32_t branch = 8;
constexpr int32_t byline = 10;
constexpr int32_t error = 37;
constexpr int32_t fatal = 38;
constexpr int32_t leaf = 52;
constexpr int32_t note = 57;
constexpr int32_t output = 59;
constexpr int32_t pagebreak = 61;
constexpr int32_t proc_title = 63;
constexpr int32_t system_footer = 75;
constexpr int32_t system_title = 76;
constexpr int32_t title = 81;
constexpr int32_t warning = 88;
}  // namespace ev

// Runs the same operation of the parent class on the same object. The caller's own list is passed
// on, so items changed before this call reach the parent as changed.
Status send_parent(void* object, void* class_argument, int32_t selector, int32_t count,
                   AttributeItem* list) {
  const auto* request = static_cast<const host::ClassLoadRequest*>(class_argument);
  return wobmth(object, request->parent_class, selector, count, list);
}

// An option that cannot be read counts as off.
bool option_on(const char* name) {
  int32_t value = 0;
  return !host::failed(xoptbgt(name, &value)) && value != 0;
}

// The word travels in the item's pointer part, so the receiver reads it with item_pointer_word, as
// full_href and title do, and not with item_int.
AttributeItem flag_item(int16_t code, intptr_t word) {
  AttributeItem item = result_item(code, host::type::answered_string);
  item.pointer_as_integer = word;
  return item;
}

// The output object's title or footnote lines, written now through the agent's title.
Status print_lines(Object* agent, const host::OutputObject* output, Object** lines,
                   int32_t count) {
  // The title object and the lines must be the first two items, since title looks for its options
  // from the third on. No contents list is passed, so title writes no contents entries on this
  // path.
  return send(agent, selector::title,
              {object_item(host::attr::positional, output->title_object),
               array_item(host::attr::positional, host::type::object_array, lines, count),
               flag_item(markup::oda_attr::print_now, 1)});
}

// The routine's work between its trace lines.
template <typename Work>
Status traced(Object* agent, int32_t selector, Work work) {
  // The work is a callable so that its early returns leave only the callable: the "Exited." line
  // is traced on failure too, and the status comes back unchanged.
  trace(agent, selector, "Entered.");
  const Status s = work();
  trace(agent, selector, "Exited.");
  return s;
}

// Takes the name from the document's anchor text, so make_ref must have run first where a new name
// is wanted. It does not touch anchor_pending; callers clear that themselves.
Status raise_anchor(Object* body) {
  std::string anchor;
  if (Status s = read_text(body, attr::anchor_text, &anchor); host::failed(s)) return s;
  return raise_event(body, event::anchor,
                     {int_item(attr::start, 1), string_item(host::attr::name, anchor)});
}

// Links 1 and 2: the body file without an anchor, and with the current one.
struct Links {
  char plain[link_room] = {};
  char anchored[link_room] = {};
  // Both are views into the two buffers above, so they are good only as long as this object stays
  // where it is. A copy would still point into the first one.
  std::string_view first;
  std::string_view second;
};
// No advance item is sent and the file_name flag is set, so full_href asks make_ref to keep a
// given anchor. Making links therefore neither moves the counter nor uses up the user's name, and
// can be repeated.
Status make_links(Object* agent, Links& links) {
  ItemList one{string_item(host::attr::positional, links.plain, link_room),
               flag_item(host::attr::file_name, 1), int_item(309, 0)};
  if (Status s = send_attributes(agent, selector::full_href, one); host::failed(s)) return s;
  links.first = item_text(one[0]);
  ItemList two{string_item(host::attr::positional, links.anchored, link_room),
               flag_item(host::attr::file_name, 1), flag_item(676, 1)};
  if (Status s = send_attributes(agent, selector::full_href, two); host::failed(s)) return s;
  links.second = item_text(two[0]);
  return host::status::ok;
}

// The name, label and contents label references of the host's record are not carried by
// this host's output objects: the event goes out with empty texts.
// A text as the document's cleaner writes it: its map applied, whatever it looks like.
Status cleaned_text(Object* document, std::string_view text, std::string* out) {
  out->clear();
  markup::MarkupDocumentFields* m = xml::markup_fields(document);
  // A document without markup fields gives an empty text and status ok, so the event still goes
  // out, only without that text.
  if (text.empty() || !m) return host::status::ok;
  ItemList items{string_item(host::attr::positional, text), int_item(markup::doc_attr::width, 0),
                 int_item(markup::doc_attr::restart, 1)};
  if (Status s = send_attributes(document, markup::doc_selector::clean_string, items);
      host::failed(s)) {
    return s;
  }
  // The cleaned text is copied out at once because it sits in the document's own buffer, and
  // raise_output_start cleans three texts one after another.
  out->assign(m->put.clean_buffer, static_cast<size_t>(std::max(m->put.clean_length, 0)));
  return host::status::ok;
}

// The start of "output" with the label, name and contents label add_output formatted. They
// are texts of the job that a tagset may write anywhere, an attribute value included, so
// they are cleaned.
Status raise_output_start(XmlOdaFields& f) {
  // Cleared before the work, so the start is tried once per object. If cleaning or the event
  // fails, end_output does not try it a second time.
  f.output_start_waits = 0;
  std::string texts[3];
  for (int i = 0; i < 3; ++i) {
    const std::string_view given(f.output_texts[i],
                                 static_cast<size_t>(std::max(f.output_text_lengths[i], 0)));
    if (Status s = cleaned_text(f.markup.document, given, &texts[i]); host::failed(s)) return s;
  }
  return raise_event(
      f.markup.document, ev::output,
      {string_item(296, texts[0]), string_item(host::attr::name, texts[1]),
       string_item(310, texts[2]), int_item(attr::proc_2541, 1), int_item(attr::depth, 1)});
}

// format_value of the output object's label, name and contents label, in that order, each
// into its 132-character buffer of the agent; a text the object lacks comes back empty.
Status format_output_texts(XmlOdaFields& f, const host::OutputObject* output) {
  // Lengths are zeroed first, so an object without a title object, or a failing format_value,
  // leaves empty texts and not those of the previous output object.
  for (int32_t& length : f.output_text_lengths) length = 0;
  if (!output || !output->title_object) return host::status::ok;
  const void* references[3] = {output->label, output->name, output->contents_label};
  std::vector<AttributeItem> items;
  // Items go out in pairs, a value followed by its answer, so the answer of text i sits at 2 * i +
  // 1, which gives places 1, 3 and 5. The answer brings the agent's buffer and its room, and its
  // length is read back after the call.
  for (int i = 0; i < 3; ++i) {
    AttributeItem value = result_item(host::output_attr::value, host::type::text_reference);
    value.value.address = const_cast<void*>(references[i]);
    AttributeItem answer = string_item(host::output_attr::formatted, std::string_view());
    answer.pointer = f.output_texts[i];
    answer.length = static_cast<int32_t>(sizeof f.output_texts[i]);
    items.push_back(value);
    items.push_back(answer);
  }
  if (Status s = wobmth(output->title_object, nullptr, host::output_selector::format_value,
                        static_cast<int32_t>(items.size()), items.data());
      host::failed(s)) {
    return s;
  }
  for (int i = 0; i < 3; ++i) {
    // raise_output_start builds a view from this length without checking the upper end, so it is
    // held within the buffer here. A null reference counts as empty whatever its answer says.
    f.output_text_lengths[i] =
        references[i] ? std::clamp(items[2 * i + 1].length, 0,
                                   static_cast<int32_t>(sizeof f.output_texts[i]))
                      : 0;
  }
  return host::status::ok;
}

// make_dir reads its items by place: the entry first, then the plain link, then the anchored one.
Status send_make_dir(Object* agent, host::ContentsEntry* entry, const Links& links) {
  return send(agent, selector::make_dir,
              {pointer_item(host::attr::positional, entry),
               string_item(host::attr::positional, links.first),
               string_item(host::attr::positional, links.second)});
}

// True only when the graphics context has by-group values to put in. The title writers send a line
// through xbytitl only then.
bool has_by_group_titles() {
  const host::TaskContext* context = task_context();
  return context && context->graphics && context->graphics->by_group &&
         context->graphics->by_group->count > 0;
}

// Only an empty text or exactly one space is blank. A text of two spaces is not, and is written.
bool blank(std::string_view text) { return text.empty() || text == " "; }

using markup::AuthorText;

// A title line's severity: the event, the style and how many characters its mark takes.
struct Severity {
  const char* mark;
  int32_t event;
  const char* style;
};
constexpr Severity severities[] = {
    {"%4z", ev::fatal, "FatalContent"},  {"%3z", ev::note, "NoteContent"},
    {"%2z", ev::warning, "WarnContent"}, {"%1z", ev::error, "ErrorContent"},
    {"%z", ev::error, "ErrorContent"},
};

}  // namespace

// ---- output objects

Status xmloda_setup(void* object, void* cls, int32_t selector, int32_t count, AttributeItem* list) {
  auto* agent = static_cast<Object*>(object);
  XmlOdaFields& f = *xml_oda_fields(agent);
  markup::OdaFields& m = f.markup;
  // The steps build on each other. A new page comes before the waiting output start, so that the
  // start lands in the file the page opened. Links come after the page, because beginning a page
  // may change the anchor name. Contents entries then go out before the titles.
  return traced(agent, selector, [&]() -> Status {
    auto* output = count > 0 ? static_cast<host::OutputObject*>(item_object(list[0])) : nullptr;
    auto* view = count > 1 ? static_cast<Object*>(item_object(list[1])) : nullptr;
    // 1.
    f.graph_view_kind = 0;
    bool by_group = false;
    if (view) {
      const host::ClassInfo* info = view->class_node->info;
      const int32_t length = info->class_name_length;
      // Class names are compared as the host spells them, in either case.
      if (length == 10 && (info->class_name[0] | 0x20) == 'g') {
        // The kind was reset to 0 above, so a graph's value does not carry over to a table that
        // follows it. byline and system_titles test for 1, the "grseg_view" case.
        if (wzsteqn(info->class_name, 10, "grseg_view", 10)) f.graph_view_kind = 1;
        if (wzsteqn(info->class_name, 10, "graph_view", 10)) f.graph_view_kind = 2;
      }
      by_group = length == 7 && wzsteqn(info->class_name, 7, "by_view", 7);
    }
    f.output_set_up = 1;
    // 2.
    Status s = host::status::ok;
    // An anchor is already spent on output in this body, so the new object needs its own. The
    // first object in a body skips this step.
    if (f.body_has_output || f.saved_body_has_output) {
      if (s = make_ref_for_new_body(agent, f); host::failed(s)) return s;
    }
    // 3.
    Links links;
    if (by_group) {
      if (s = send_parent(object, cls, selector, count, list); host::failed(s)) return s;
      // A by-group view ends here, with no page, title or contents step of its own. What lasts
      // from make_links is that, through full_href, make_ref has stored the current anchor name in
      // the body document.
      return make_links(agent, links);
    }
    if (!output) return host::status::bad_request;
    // 4a.
    const auto* options = static_cast<const uint8_t*>(m.host.word_1);
    Object* layer = m.host.output_context ? m.host.output_context->layer_context : nullptr;
    if (options && (options[1] & 1) && layer) {
      if (s = send(layer, host::output_selector::output_notice,
                   {address_item(host::attr::positional, output),
                    object_item(host::attr::positional, view),
                    value_item(host::attr::positional, 0x8000)});
          host::failed(s)) {
        return s;
      }
    }
    // 4b, c.
    int32_t record[3] = {};
    // An object without a source leaves the record at zero, so it asks for neither a new page nor
    // a by-line. The BYLINE option or byline_wanted can still bring one.
    if (output->source) {
      if (s = send(output->source, host::output_selector::export_interface,
                   {array_item(host::attr::positional, host::type::object_array, output->objects,
                               output->object_count),
                    pointer_item(host::attr::positional, record)});
          host::failed(s)) {
        return s;
      }
    }
    if (record[0] & host::output_flags::new_page) {
      if (s = send(agent, selector::page); host::failed(s)) return s;
    } else if ((option_on("BYLINE") || m.byline_wanted ||
                (record[0] & host::output_flags::by_line)) &&
               !m.page_pending) {
      // Sent from here only when no page is on its way. new_page ends by sending the by-line
      // itself, so doing both would write the line twice.
      if (s = send(agent, selector::byline); host::failed(s)) return s;
    }
    // 4d, e.
    std::string procedure;
    if (s = read_text(agent, markup::oda_attr::procedure_name, &procedure); host::failed(s))
      return s;
    if (m.page_pending) {
      // The first page only begins, because there is no earlier page whose footnotes have to be
      // written. Each later one finishes the page before it and begins the next in a single call.
      if (m.first_page) {
        s = send(
            agent, selector::new_page,
            {int_item(markup::oda_attr::begin_page, 1), int_item(markup::oda_attr::finish_page, 0),
             string_item(host::attr::name, procedure),
             int_item(markup::oda_attr::first_of_procedure, 1)});
        ++m.labelled_pages;
        ++m.labelled_pages_2;
      } else {
        s = send(agent, selector::new_page,
                 {int_item(markup::oda_attr::begin_page, 1),
                  int_item(markup::oda_attr::finish_page, 1)});
      }
      if (host::failed(s)) return s;
      // Both flags are cleared only after new_page succeeds. It reads first_page while it runs, to
      // leave out the page break before the first page in modes 1 and 3.
      m.page_pending = 0;
      m.first_page = 0;
    }
    if (f.output_start_waits) {
      if (s = raise_output_start(f); host::failed(s)) return s;
    }
    // 4f.
    if (s = make_links(agent, links); host::failed(s)) return s;
    // The children go out before the entry that holds them, and an entry without children is not
    // sent from here at all. make_dir writes an entry only once, so one that was sent earlier does
    // no harm.
    if (host::ContentsEntry* contents = output->contents; contents && contents->first_child) {
      for (host::ContentsEntry* e = contents->first_child; e; e = e->next) {
        if (s = send_make_dir(agent, e, links); host::failed(s)) return s;
      }
      if (s = send_make_dir(agent, contents, links); host::failed(s)) return s;
    }
    // 4g.
    if (output->title_count > 0) {
      s = print_lines(agent, output, output->title_lines, output->title_count);
      if (host::failed(s)) return s;
    }
    // Set last, since new_page above may have reset it for the fresh page. The next setup,
    // add_output or new_page learns from it that the body is in use.
    f.body_has_output = 1;
    return s;
  });
}

Status xmloda_add_output(void* object, void* cls, int32_t selector, int32_t count,
                         AttributeItem* list) {
  auto* agent = static_cast<Object*>(object);
  XmlOdaFields& f = *xml_oda_fields(agent);
  auto run = [&]() -> Status {
    Status s = host::status::ok;
    // A file per output object: the page written so far ends in its own file. Its footnotes
    // would otherwise open the next file, where the new page's setup asks for them.
    if (f.markup.value_559 == 2 && (f.body_has_output || f.saved_body_has_output)) {
      // The value 1 asks system_titles for footnotes. That call also sets footnotes_written, which
      // keeps a later page end from writing the same footnotes again before a new page begins.
      if (s = send(agent, selector::system_titles, {int_item(host::attr::positional, 1)});
          host::failed(s)) {
        return s;
      }
    }
    s = send(agent, selector::new_body, {int_item(host::attr::positional, 2)});
    if (host::failed(s)) return s;
    // A parent without the operation has nothing to add to it; the output object's start
    // must still be raised, or its end would have none.
    s = send_parent(object, cls, selector, count, list);
    if (host::failed(s) && !host::same_status(s, host::status::no_method)) return s;
    const auto* output = count > 0 ? static_cast<host::OutputObject*>(item_object(list[0])) : nullptr;
    // The texts are formatted now, while the object is at hand, and kept in the agent's buffers,
    // because the start event may go out only later, from setup or end_output.
    if (s = format_output_texts(f, output); host::failed(s)) return s;
    // A file per page: the pending page opens the object's file in setup, and the start
    // goes there, into the file that will hold the object's end.
    if (f.markup.value_559 == 3 && f.markup.page_pending) {
      // setup raises the start once its new_page has run. If setup does not get that far,
      // end_output raises it.
      f.output_start_waits = 1;
      return s;
    }
    return raise_output_start(f);
  };
  const Status s = run();
  trace(agent, selector, "Exited.");
  return s;
}

Status xmloda_end_output(void* object, void*, int32_t, int32_t count, AttributeItem* list) {
  auto* agent = static_cast<Object*>(object);
  XmlOdaFields& f = *xml_oda_fields(agent);
  auto* output = count > 0 ? static_cast<host::OutputObject*>(item_object(list[0])) : nullptr;
  Status s = host::status::ok;
  // A start still waiting for its page goes out before the end it pairs with.
  if (f.output_start_waits) {
    if (s = raise_output_start(f); host::failed(s)) return s;
  }
  // The object's own footnotes are written before the finish event, so they stand inside its
  // output event.
  if (output && output->footnote_count > 0) {
    s = print_lines(agent, output, output->footnote_lines, output->footnote_count);
    if (host::failed(s)) return s;
  }
  if (s = raise_event(f.markup.document, ev::output,
                      {int_item(attr::depth, 0), int_item(attr::finish, 1)});
      host::failed(s)) {
    return s;
  }
  // The body is flushed before the contents document, and a document that is not open is skipped.
  // The first failing flush ends the loop with its status.
  for (Object* document : {f.markup.document, f.contents_document}) {
    if (!document) continue;
    if (s = send(document, selector::flush_buf); host::failed(s)) return s;
  }
  return s;
}

// ---- pages and by-lines

Status xmloda_new_page(void* object, void*, int32_t selector, int32_t count, AttributeItem* list) {
  auto* agent = static_cast<Object*>(object);
  XmlOdaFields& f = *xml_oda_fields(agent);
  markup::OdaFields& m = f.markup;
  Status body_status = host::status::ok;
  // One call can end a page, begin one, or both. The order is the old page's footnotes, the new
  // body file, the page break, the new anchor, the system titles, the procedure titles and the
  // by-line. Footnotes must come before new_body to stay in the file of the page they close.
  const Status s = traced(agent, selector, [&]() -> Status {
    auto value = [&](int16_t code, int32_t fallback) {
      const AttributeItem* item = find_item(list, count, code);
      return item ? item_int(*item) : fallback;
    };
    const bool uncounted = value(markup::oda_attr::close_page, 0) != 0;
    // Both begin and finish count as 1 when the caller leaves them out, so a plain request closes
    // the old page and opens the next.
    const bool begin = value(markup::oda_attr::begin_page, 1) != 0;
    const bool finish = value(markup::oda_attr::finish_page, 1) != 0;
    const bool own_anchor = find_item(list, count, attr::given_anchor) != nullptr;
    const int32_t mode = m.value_559;
    // 1, 2.
    if (!uncounted) ++m.counted_pages;
    // page_count grows on each call, while counted_pages leaves out calls with a nonzero
    // close_page item.
    ++m.page_count;
    Status r = host::status::ok;
    if (finish) {
      if (r = send(agent, selector::system_titles, {int_item(host::attr::positional, 1)});
          host::failed(r)) {
        return r;
      }
    }
    // Only a page that begins has footnotes still to write: clearing the guard when a page
    // just ends would write its footnotes again at the end of the run.
    if (begin) m.footnotes_written = 0;
    // 3.
    if (begin && (mode == 3 || mode == 2)) {
      // The status is kept outside the callable because a body that cannot be opened gets its own
      // message and return status at the end.
      body_status = send(agent, selector::new_body,
                         {int_item(host::attr::positional, mode), int_item(attr::one_body, 1)});
      if (host::failed(body_status)) return body_status;
    }
    // 4, 5.
    if (own_anchor && !f.body_has_output && mode != 3) f.body_has_output = 1;
    int32_t value_887 = 0;
    if (r = read_int(m.document, attr::contents_flag_887, &value_887); host::failed(r)) return r;
    // 6.
    if ((f.body_has_output || f.title_seen || f.saved_body_has_output) && begin &&
        !(m.first_page && (mode == 1 || mode == 3))) {
      if (r = raise_event(m.document, ev::pagebreak, {int_item(attr::start, 1)}); host::failed(r))
        return r;
    }
    // 7.
    if (begin) {
      const bool was_pending = f.anchor_pending != 0;
      // A pending anchor already has a name that has not been placed, so that name is kept;
      // otherwise the counter moves on. After "IDX1" was placed, a new page gets "IDX2"; while
      // "IDX1" is still pending, the page gets "IDX1".
      if (r = send(agent, selector::make_ref, {int_item(attr::advance, was_pending ? 0 : 1)});
          host::failed(r)) {
        return r;
      }
      if (r = raise_anchor(m.document); host::failed(r)) return r;
      // A fresh page holds no output yet, unless the caller gave its own anchor and the mode is
      // not 3. With a pending anchor the flag stays as it was.
      if (!was_pending) f.body_has_output = own_anchor && mode != 3 ? 1 : 0;
      f.saved_body_has_output = 0;
      f.anchor_pending = 0;
      // 8.
      if (r = send(agent, selector::system_titles, {int_item(host::attr::positional, 0)});
          host::failed(r)) {
        return r;
      }
      if (m.title_count > 0) {
        if (r = send(agent, selector::new_title); host::failed(r)) return r;
      }
    }
    // 9, 10.
    if (r = send(agent, selector::byline); host::failed(r)) return r;
    // Filled in after the new_body step, so the caller gets the body document in use now and not
    // the one it started with.
    if (AttributeItem* item = find_item(list, count, attr::body_document))
      *item = object_item(attr::body_document, m.document);
    return r;
  });
  // 11.
  if (s != 0) xprrlog(0, s);
  // The failure has already been logged above, so the caller gets the quiet status in place of the
  // original one.
  if (host::failed(body_status)) {
    xpmlog(message::set, message::new_body_failed);
    return host::status::quiet_failure;
  }
  return s;
}

Status xmloda_byline(void* object, void*, int32_t selector, int32_t, AttributeItem*) {
  auto* agent = static_cast<Object*>(object);
  XmlOdaFields& f = *xml_oda_fields(agent);
  markup::OdaFields& m = f.markup;
  return traced(agent, selector, [&]() -> Status {
    auto* view = static_cast<Object*>(m.by_view.owner);
    if (!option_on("BYLINE") || !view || (f.graph_view_kind == 1 && m.value_554 != 0))
      return host::status::ok;
    std::string line;
    if (Status s = read_text(view, host::output_attr::byline, &line); host::failed(s)) return s;
    // The pending anchor is placed above the by-line, so that a link to it lands on the line. It
    // is placed even when the line turns out empty.
    if (f.anchor_pending) {
      f.anchor_pending = 0;
      if (Status s = raise_anchor(m.document); host::failed(s)) return s;
    }
    if (line.empty()) return host::status::ok;
    return raise_event(m.document, ev::byline,
                       {int_item(attr::start, 1), int_item(818, 0), string_item(style, "Byline"),
                        int_item(2538, f.contents_depth + 1), string_item(attr::text_287, line)});
  });
}

// ---- titles

Status xmloda_title(void* object, void* cls, int32_t selector, int32_t count, AttributeItem* list) {
  auto* agent = static_cast<Object*>(object);
  XmlOdaFields& f = *xml_oda_fields(agent);
  return traced(agent, selector, [&]() -> Status {
    intptr_t print_now = 0;
    host::ContentsEntry* contents_list = nullptr;
    // The first two items are the title object and its lines, as print_lines sends them, so the
    // search for options starts at the third.
    for (int32_t i = 2; i < count; ++i) {
      if (list[i].code == markup::oda_attr::print_now) print_now = item_pointer_word(list[i]);
      if (list[i].code == 510)
        contents_list = static_cast<host::ContentsEntry*>(item_object(list[i]));
    }
    Links links;
    Status s = make_links(agent, links);
    if (host::failed(s)) return s;
    auto** tree = reinterpret_cast<host::LookupNode**>(&f.visited_tree);
    if (print_now && contents_list) {
      for (host::ContentsEntry* e = contents_list->first_child; e; e = e->next) {
        // With no pool the tree is only asked and the entry is not added. make_dir adds it when it
        // writes it, so adding it here would make make_dir skip the entry.
        if (have_visited_dir(e, nullptr, tree)) continue;
        if (s = send_make_dir(agent, e, links); host::failed(s)) return s;
      }
    }
    // Title lines that arrive before any setup, in a body already in use, take over setup's step
    // of making a new anchor. title_seen then makes new_page treat the body as holding something,
    // so a page break can precede the next page.
    if (print_now && !f.output_set_up && (f.body_has_output || f.saved_body_has_output)) {
      f.output_set_up = 1;
      f.title_seen = 1;
      if (s = make_ref_for_new_body(agent, f); host::failed(s)) return s;
    }
    return send_parent(object, cls, selector, count, list);
  });
}

Status xmloda_new_title(void* object, void*, int32_t selector, int32_t count, AttributeItem* list) {
  auto* agent = static_cast<Object*>(object);
  XmlOdaFields& f = *xml_oda_fields(agent);
  markup::OdaFields& m = f.markup;
  return traced(agent, selector, [&]() -> Status {
    // The agent's own title object and lines are the default; either one is replaced when the
    // caller passes its item.
    Object* formatter = m.title_object;
    Object** lines = m.title_lines;
    int32_t line_count = m.title_count;
    if (const AttributeItem* item = find_item(list, count, markup::oda_attr::title_object))
      formatter = static_cast<Object*>(item_object(*item));
    if (const AttributeItem* item = find_item(list, count, markup::oda_attr::title_lines)) {
      lines = static_cast<Object**>(static_cast<void*>(item_items(*item)));
      line_count = item_count(*item);
    }
    int32_t written = 0;
    // The limit is on lines written, not lines looked at: with twelve lines of which two are
    // blank, all ten others are written.
    for (int32_t i = 0; i < line_count && written < max_title_lines; ++i) {
      Object* line = lines ? lines[i] : nullptr;
      if (!line || !formatter) continue;
      int32_t record[3] = {};
      ItemList ask{array_item(host::attr::positional, host::type::object_array, nullptr, 0),
                   pointer_item(host::attr::positional, record), int_item(273, 1),
                   int_item(2343, 1),
                   result_item(host::output_attr::text_reference, host::type::text_reference)};
      if (Status s = send_attributes(line, host::output_selector::export_interface, ask);
          host::failed(s)) {
        return s;
      }
      AttributeItem value = result_item(host::output_attr::value, host::type::text_reference);
      // The text reference that export_interface left in the fifth item becomes the value to
      // format, and the formatted text is then read from the fourth item of the next list. Both
      // places depend on the order in which the lists are built.
      value.value.address = item_object(ask[4]);
      ItemList format{value, flag_item(host::output_attr::lines_given, 0), string_item(650, "a"),
                      result_item(host::output_attr::formatted, host::type::string)};
      if (Status s = send_attributes(formatter, host::output_selector::format_value, format);
          host::failed(s)) {
        return s;
      }
      std::string_view text = item_text(format[3]);
      if (blank(text)) continue;
      ++written;
      int32_t event = ev::proc_title;
      const char* style_name = "ProcTitle";
      // A mark counts only in a text of at least three characters, so "%z" alone stays an ordinary
      // title. "%2zCheck input" becomes a warning event with the style "WarnContent" and the text
      // "Check input".
      if (text.size() >= 3) {
        for (const Severity& severity : severities) {
          const std::string_view mark(severity.mark);
          if (text.substr(0, mark.size()) != mark) continue;
          event = severity.event;
          style_name = severity.style;
          text.remove_prefix(mark.size());
          break;
        }
      }
      const AuthorText author(f.markup);
      if (Status s =
              raise_event(m.document, event,
                          {int_item(attr::start, 1), int_item(818, 0), int_item(attr::depth, 1),
                           string_item(style, style_name), int_item(2538, f.contents_depth + 1),
                           string_item(attr::text_287, text)});
          host::failed(s)) {
        return s;
      }
    }
    return host::status::ok;
  });
}

// A first item of 1 asks for the footnotes; another value, or no item, asks for the titles.
// add_output and new_page both request footnotes, and the footnotes_written guard lets only the
// first request for a page through.
Status xmloda_system_titles(void* object, void*, int32_t selector, int32_t count,
                            AttributeItem* list) {
  auto* agent = static_cast<Object*>(object);
  XmlOdaFields& f = *xml_oda_fields(agent);
  markup::OdaFields& m = f.markup;
  return traced(agent, selector, [&]() -> Status {
    const bool footnotes = count > 0 && item_int(list[0]) == 1;
    if (footnotes) {
      if (m.footnotes_written) return host::status::ok;
      m.footnotes_written = 1;
    }
    if (f.graph_view_kind == 1) {
      // Lines that the graph draws itself are not written again here. Those it does not draw are
      // handed to graph_titles, which takes them apart record by record.
      const bool stays = footnotes ? f.graph_footnotes_in != 0 : f.graph_titles_in != 0;
      if (stays) return host::status::ok;
      return send(agent, selector::graph_titles,
                  {int_item(host::attr::positional, footnotes ? 1 : 0)});
    }
    int32_t titles = 0;
    int32_t notes = 0;
    xtitinf(&titles, &notes);
    const int32_t lines = footnotes ? notes : titles;
    const bool by_group = has_by_group_titles();
    for (int32_t n = 1; n <= lines; ++n) {
      int32_t length = 0;
      // One buffer of the agent serves each line in turn and xbytitl rewrites it in place. The
      // line is therefore copied before that call, to tell afterwards whether it changed.
      char* buffer = m.preference;
      if (footnotes) {
        xtitfgt(n, buffer, markup::preference_room, &length);
      } else {
        xtittgt(n, buffer, markup::preference_room, &length);
      }
      // A line that by-group values went into carries data: it is cleaned as data is.
      const std::string given(buffer, static_cast<size_t>(std::max(length, 0)));
      if (by_group && length > 0) length = xbytitl(buffer, length, markup::preference_room);
      const std::string_view text(buffer, static_cast<size_t>(std::max(length, 0)));
      if (blank(text)) continue;
      // The optional keeps the author mark alive until the event has been raised. It is set only
      // for a line that came through unchanged; a line with group values put in goes out without
      // it.
      std::optional<AuthorText> author;
      if (text == given) author.emplace(f.markup);
      if (Status s = raise_event(
              m.document, footnotes ? ev::system_footer : ev::system_title,
              {int_item(attr::start, 1), int_item(818, 0),
               string_item(style, footnotes ? "SystemFooter" : "SystemTitle"),
               int_item(2538, f.contents_depth + 1), string_item(attr::text_287, text)});
          host::failed(s)) {
        return s;
      }
    }
    return host::status::ok;
  });
}

// The pool copies of one title line that ggtitle hands out.
struct TitleLineCopies {
  char* text = nullptr;
  uint8_t* records = nullptr;
  int32_t text_length = 0;
  int32_t record_length = 0;
  TitleLineCopies() = default;
  // Copying is ruled out because two holders of the same pointers would each release them to the
  // pool.
  TitleLineCopies(const TitleLineCopies&) = delete;
  TitleLineCopies& operator=(const TitleLineCopies&) = delete;
  // Runs on each way out of write_line, the early returns included, and skips what ggtitle did not
  // fill in.
  ~TitleLineCopies() {
    host::PoolObject* pool = anchor_pool();
    if (text) pool->release(pool, text, -1, 0);
    if (records) pool->release(pool, records, -1, 0);
  }
};

// Copies the four bytes out, because a place inside a byte buffer need not be aligned for an
// integer. The value is read in the machine's own byte order.
int32_t record_word(const uint8_t* record, int at) {
  int32_t word = 0;
  std::memcpy(&word, record + at, sizeof word);
  return word;
}

// A graph's title or footnote lines written by the tagset when the graph does not draw them:
// each line is a "title" event around the texts of its text records.
Status xmloda_graph_titles(void* object, void*, int32_t selector, int32_t count,
                           AttributeItem* list) {
  auto* agent = static_cast<Object*>(object);
  XmlOdaFields& f = *xml_oda_fields(agent);
  markup::OdaFields& m = f.markup;
  return traced(agent, selector, [&]() -> Status {
    // 1.
    const bool footnotes = count > 0 && item_int(list[0]) != 0;
    const char kind = footnotes ? 'F' : 'T';
    const char* style_name = footnotes ? "SystemFooter" : "SystemTitle";
    int32_t lines = 0;
    // With null text and record pointers this call only asks how many lines there are. The loop
    // below then fetches them by number, starting at 1.
    ggtitle(kind, &lines, nullptr, nullptr, nullptr, nullptr);
    Object* body = m.document;
    if (!body) return host::status::ok;
    // 2.
    if (Status s = send(body, host::selector::env_start, {string_item(style, style_name)});
        host::failed(s)) {
      return s;
    }
    const bool by_group = has_by_group_titles();
    auto write_line = [&](int32_t n) -> Status {
      TitleLineCopies line;
      // ggtitle takes the number by address, so it gets a copy and the caller's n stays as it is.
      int32_t number = n;
      if (ggtitle(kind, &number, &line.text_length, &line.text, &line.record_length,
                  &line.records) != 0) {
        return host::status::no_memory;
      }
      // A number no line has (TITLE2 between TITLE1 and TITLE3) writes nothing, as a blank
      // system title does, rather than an empty title.
      if (!line.records) return host::status::ok;
      // 3. The start is a plain start: the texts stand between it and its finish.
      if (Status s = raise_event(body, ev::title,
                                 {int_item(818, 0), int_item(2538, f.contents_depth + 1),
                                  string_item(style, style_name)});
          host::failed(s)) {
        return s;
      }
      bool link_before = false;
      // Integer division drops an incomplete record at the end, so the loop reads whole records
      // only.
      const int32_t records = line.records ? line.record_length / host::title_record::size : 0;
      for (int32_t i = 0; i < records; ++i) {
        const uint8_t* r = line.records + static_cast<ptrdiff_t>(i) * host::title_record::size;
        if (r[0] == host::title_record::link) link_before = true;
        if (r[0] != host::title_record::text && r[0] != host::title_record::text_x) continue;
        // A text that follows a link record is the link's and is not written.
        if (link_before) {
          // One link record takes out one text. For the records text A, link, text B, text C, the
          // texts A and C are written.
          link_before = false;
          continue;
        }
        const int32_t offset = record_word(r, 4);
        const int32_t length = record_word(r, 8);
        // The limit is a subtraction because offset + length could overflow. In a text of 20
        // bytes, a piece of 8 may start at 12 at the latest; one at 13 is skipped.
        if (offset < 0 || length <= 0 || offset > line.text_length - length) continue;
        // The piece must fit the agent's shared buffer, so anything beyond that room is cut off.
        const int32_t kept = std::min(length, markup::preference_room);
        char* buffer = m.preference;
        std::memcpy(buffer, line.text + offset, static_cast<size_t>(kept));
        int32_t written = kept;
        if (by_group) written = xbytitl(buffer, kept, markup::preference_room);
        const std::string_view text(buffer, static_cast<size_t>(std::clamp(written, 0, markup::preference_room)));
        // The written text is compared with the original piece in the line's own copy, since the
        // buffer may have been rewritten by xbytitl. Only an unchanged piece is marked as the
        // author's.
        std::optional<AuthorText> author;
        if (text == std::string_view(line.text + offset, static_cast<size_t>(kept)))
          author.emplace(f.markup);
        if (Status s = send(body, markup::doc_selector::put_string,
                            {string_item(host::attr::text, text)});
            host::failed(s)) {
          return s;
        }
      }
      return raise_event(body, ev::title,
                         {int_item(818, 0), string_item(style, style_name),
                          int_item(attr::finish, 1)});
    };
    Status status = host::status::ok;
    // The first failing line ends the loop, but env_end is still sent so that env_start has its
    // partner. The line's failure is returned ahead of the status of env_end.
    for (int32_t n = 1; n <= lines && !host::failed(status); ++n) status = write_line(n);
    // 4.
    const Status ended = send(body, host::selector::env_end);
    return host::failed(status) ? status : ended;
  });
}

// ---- contents entries

Status xmloda_make_dir(void* object, void*, int32_t selector, int32_t count, AttributeItem* list) {
  auto* agent = static_cast<Object*>(object);
  XmlOdaFields& f = *xml_oda_fields(agent);
  markup::OdaFields& m = f.markup;
  // An entry is written to the body once, as a branch or a leaf, and the tree of visited entries
  // remembers it. The layer context is told of the entry on each call that gets that far, written
  // or not.
  return traced(agent, selector, [&]() -> Status {
    auto* entry = count > 0 ? static_cast<host::ContentsEntry*>(item_object(list[0])) : nullptr;
    if (!entry) return host::status::bad_request;
    const std::string_view link1 = count > 1 ? item_text(list[1]) : std::string_view();
    const std::string_view link2 = count > 2 ? item_text(list[2]) : std::string_view();
    auto** tree = reinterpret_cast<host::LookupNode**>(&f.visited_tree);
    // 1. Only an entry that is written enters the tree: end_dir ends what the tree holds,
    // and an entry that was never started must not be ended.
    const bool wanted = (entry->flags & host::contents_flags::written) &&
                        !(entry->flags & host::contents_flags::excluded);
    // Passing the pool lets the call add the entry to the tree as well as look it up. An unwanted
    // entry gets a null pool and is looked up only.
    const bool seen = have_visited_dir(entry, wanted ? agent->pool : nullptr, tree) != 0;
    Status s = host::status::ok;
    if (wanted && !seen) {
      // 2a, b.
      f.contents_depth = entry->parent ? f.contents_depth + 1 : 1;
      // The anchor has to stand in the body before the entry's event, whose link points at it.
      if (f.output_set_up && f.body_has_output && f.anchor_pending) {
        f.anchor_pending = 0;
        if (s = raise_anchor(m.document); host::failed(s)) return s;
      }
      const bool leaf = entry->flags & host::contents_flags::leaf;
      // 2c, d.
      if (leaf) {
        if (s = send(m.document, 1896,
                     {string_item(host::attr::positional, "TABLE"), int_item(102, 1)});
            host::failed(s)) {
          return s;
        }
      }
      char buffer[link_room] = {};
      // The file_name flag is 0 and no advance is asked for, so make_ref runs without keep_given.
      // Unlike make_links, writing an entry therefore uses up a waiting given anchor.
      ItemList href{string_item(host::attr::positional, buffer, link_room),
                    flag_item(host::attr::file_name, 0), int_item(309, 1)};
      if (s = send_attributes(agent, selector::full_href, href); host::failed(s)) return s;
      std::string anchor;
      // Read after full_href, which sends make_ref and may thereby change the anchor text. Read
      // earlier, the name could differ from the one after the "#" in the link.
      if (s = read_text(m.document, attr::anchor_text, &anchor); host::failed(s)) return s;
      const std::string_view name(host::entry_text(entry),
                                  static_cast<size_t>(entry->name_length));
      // Name and label share one run of memory with a single character between them: with a name
      // of 5 characters the label starts at 6.
      const std::string_view label(host::entry_text(entry) + entry->name_length + 1,
                                   static_cast<size_t>(std::max(entry->label_length, 0)));
      ItemList items;
      int32_t event_number = ev::branch;
      if (entry->parent) {
        // 2e.
        const char* style_name = (entry->flags & host::contents_flags::by_group) ? "ByContentFolder"
                                 : leaf                                          ? "ContentItem"
                                                                                 : "ContentFolder";
        // The label replaces the name only with the LABEL option on and a label present; otherwise
        // the entry shows its name.
        const bool use_label = option_on("LABEL") && !label.empty();
        event_number = leaf ? ev::leaf : ev::branch;
        items.add(int_item(818, 0));
        if (leaf && use_label) items.add(int_item(attr::finish, 0));
        items.add(string_item(style, style_name));
        items.add(string_item(attr::text_287, use_label ? label : name));
      } else {
        // 2f.
        items.add(string_item(style, "ContentProcName"));
        items.add(string_item(attr::text_287, name));
      }
      items.add(string_item(attr::url, item_text(href[0])));
      items.add(string_item(attr::anchor_base, anchor));
      items.add(string_item(2332, "body"));
      items.add(int_item(425, 1));
      items.add(int_item(attr::depth, 1));
      items.add(int_item(2538, f.contents_depth));
      if (s = raise_event(m.document, event_number, items); host::failed(s)) return s;
      if (!entry->parent) {
        if (s = set_text(agent, attr::option_1017, ""); host::failed(s)) return s;
      }
    } else if (f.output_set_up) {
      // 3.
      if (f.anchor_pending) {
        // An entry that is excluded or was written before still places a pending anchor, since
        // links made with that name need a target.
        if (s = raise_anchor(m.document); host::failed(s)) return s;
      }
      f.anchor_pending = 0;
    }
    // 4.
    Object* layer = m.host.output_context ? m.host.output_context->layer_context : nullptr;
    // This stands outside the branches above, so the layer gets the caller's two links even for an
    // entry the body does not show.
    if (layer) {
      int32_t content_type = 0;
      if (s = read_int(m.document, attr::tagset_name, &content_type); host::failed(s)) return s;
      s = send(
          layer, 543,
          {int_item(host::attr::positional, content_type),
           pointer_item(host::attr::positional, entry), string_item(host::attr::positional, link1),
           string_item(host::attr::positional, link2)});
      if (host::failed(s)) return s;
    }
    // Set last, so an entry for which an earlier step failed does not carry this mark.
    entry->flags |= 0x10000000;
    return s;
  });
}

Status xmloda_end_dir(void* object, void* cls, int32_t selector, int32_t count,
                      AttributeItem* list) {
  auto* agent = static_cast<Object*>(object);
  XmlOdaFields& f = *xml_oda_fields(agent);
  return traced(agent, selector, [&]() -> Status {
    auto* entry = count > 0 ? static_cast<host::ContentsEntry*>(item_object(list[0])) : nullptr;
    auto** tree = reinterpret_cast<host::LookupNode**>(&f.visited_tree);
    // Only entries in the tree had a start event, so only they get a finish. The pool is null
    // because looking an entry up must not add it.
    if (entry && have_visited_dir(entry, nullptr, tree)) {
      const bool leaf = entry->flags & host::contents_flags::leaf;
      if (Status s = raise_event(f.markup.document, leaf ? ev::leaf : ev::branch,
                                 {int_item(2538, f.contents_depth), int_item(attr::finish, 1),
                                  int_item(attr::depth, 0)});
          host::failed(s)) {
        return s;
      }
      // Takes back the level make_dir added, after the finish event has gone out with the old
      // depth. A top entry stands at 1 and its child at 2; ending the child returns to 1, so the
      // next child is at 2 again.
      --f.contents_depth;
    }
    // The parent class hears of the end even when the entry was never written here.
    return send_parent(object, cls, selector, count, list);
  });
}

Status xmloda_add_object(void* object, void*, int32_t selector, int32_t count,
                         AttributeItem* list) {
  auto* agent = static_cast<Object*>(object);
  XmlOdaFields& f = *xml_oda_fields(agent);
  markup::OdaFields& m = f.markup;
  return traced(agent, selector, [&]() -> Status {
    std::string_view text;
    std::string_view style_name;
    bool folder = false;
    // Without a one_body item no anchor is placed; only an explicit 0 asks for one.
    int32_t no_anchor = 1;
    for_each_item(list, count, [&](AttributeItem& item) {
      if (item.code == host::attr::text) text = item_text(item);
      if (item.code == style) style_name = item_text(item);
      if (item.code == 1021) folder = item_int(item) != 0;
      if (item.code == attr::one_body) no_anchor = item_int(item);
    });
    // "Continued" stands in only when the caller sent no text item at all. A text item that is
    // present but empty stays empty, and then no contents event is raised.
    if (!find_item(list, count, host::attr::text) && (f.new_file_mode == 2 || f.new_file_mode == 3))
      text = "Continued";
    Status s = host::status::ok;
    if (no_anchor == 0) {
      // A pending name is used as it is, otherwise the counter moves on, by the same rule new_page
      // follows.
      if (s = send(agent, selector::make_ref, {int_item(attr::advance, f.anchor_pending ? 0 : 1)});
          host::failed(s)) {
        return s;
      }
      f.anchor_pending = 0;
      if (s = raise_anchor(m.document); host::failed(s)) return s;
    }
    char buffer[link_room] = {};
    ItemList href{string_item(host::attr::positional, buffer, link_room),
                  flag_item(host::attr::file_name, 0), int_item(309, 1)};
    if (s = send_attributes(agent, selector::full_href, href); host::failed(s)) return s;
    std::string anchor;
    if (s = read_text(m.document, attr::anchor_text, &anchor); host::failed(s)) return s;
    // Set before the return below, so the body counts as in use even when no contents event
    // follows.
    f.body_has_output = 1;
    if (!f.contents_document || text.empty()) return s;
    if (style_name.empty()) style_name = folder ? "ContentFolder" : "ContentItem";
    // Raised before the event, so a folder goes out with its new depth and what follows it stays
    // at that level until end_object. A leaf leaves the depth alone.
    if (folder) ++f.contents_depth;
    return raise_event(
        m.document, folder ? ev::branch : ev::leaf,
        {int_item(818, 0), string_item(style, style_name), string_item(attr::text_287, text),
         string_item(attr::url, item_text(href[0])), string_item(attr::anchor_base, anchor),
         string_item(2332, "body"), int_item(425, 1), int_item(attr::depth, 1),
         int_item(2538, f.contents_depth)});
  });
}

// Ends a folder that add_object opened, and so belongs only after one: a leaf raises no branch
// event and adds no level. The depth goes down only if the finish event succeeded.
Status xmloda_end_object(void* object, void*, int32_t selector, int32_t, AttributeItem*) {
  auto* agent = static_cast<Object*>(object);
  XmlOdaFields& f = *xml_oda_fields(agent);
  return traced(agent, selector, [&]() -> Status {
    Status s = raise_event(
        f.markup.document, ev::branch,
        {int_item(2538, f.contents_depth), int_item(attr::finish, 1), int_item(attr::depth, 0)});
    if (!host::failed(s)) --f.contents_depth;
    return s;
  });
}

}  // namespace kel::xml_oda
