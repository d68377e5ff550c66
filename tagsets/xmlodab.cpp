// XML.ODA body files, notices and lifecycle: new body files numbered per output object, page
// or group, closing documents, the output notices that tell the host of every file opened and
// closed, and the start and end of procedures, of the run and of the agent.
#include <cstring>
#include <string>

#include "common/classarg.h"
#include "common/notices.h"
#include "common/wobmth.h"
#include "host/hostclasses.h"
#include "host/services.h"
#include "tagsets/xmloda.h"

namespace kel::xml_oda {

using host::AttributeItem;
using host::Object;
using host::Status;

namespace {

// The class argument of a method is its class's load request, and its parent_class tells wobmth
// where to look the selector up. The object stays the same, so the inherited method works on the
// same instance data.
Status send_parent(void* object, void* class_argument, int32_t selector, int32_t count,
                   AttributeItem* list) {
  const auto* request = static_cast<const host::ClassLoadRequest*>(class_argument);
  return wobmth(object, request->parent_class, selector, count, list);
}

std::string_view field_text(const host::StringField& field) {
  // An empty text still points somewhere: receivers copy it without checking.
  if (!field.text || field.length <= 0) return "";
  // The length is positive here, so the cast cannot turn a negative length into a huge size. The
  // view borrows the field's characters and must not be kept past a change of that field.
  return {field.text, static_cast<size_t>(field.length)};
}

}  // namespace

// The notice packets are shared with the other agents.
Status send_xam_file(Object* document, int32_t kind, int32_t event) {
  return kel::notice::send_file(document, notice::kind, kind, event);
}

Status send_xam_line(Object* document, std::string_view text, int32_t value, int32_t) {
  return kel::notice::send_line(document, notice::kind, text, value);
}

// Ends a document's content, closes its file and then sends the notice. A null field counts as
// already done. The first failure returns at once, leaving the later steps undone. The object is
// neither deleted nor cleared from its field: xmloda_new_body reopens the same body document, and
// xmloda_delete disposes of the contents and pages documents itself.
Status close_document(Object*, XmlOdaFields& f, Object** field, int32_t kind) {
  Object* document = *field;
  if (!document) return host::status::ok;
  Status s = host::status::ok;
  if (kind != notice::body) {
    // Documents other than bodies may have a list still to end. A zero attribute 888 sends
    // list_end and the finishing event; a nonzero one skips both.
    int32_t written = 0;
    if (s = read_int(document, attr::list_written_888, &written); host::failed(s)) return s;
    if (written == 0) {
      if (s = send(document, selector::list_end); host::failed(s)) return s;
      if (s = raise_event(document, event::none, {int_item(attr::finish, 1)}); host::failed(s))
        return s;
    }
  }
  if (s = send(document, selector::doc_end); host::failed(s)) return s;
  if (s = send(document, selector::close); host::failed(s)) return s;
  // The notice follows a successful close, so a listener is not told of a closed file while it is
  // still being written.
  if (notices_on(f)) s = send_xam_file(document, kind, notice::closed);
  return s;
}

// Starts the next body file if the occasion in item 0 is the one the agent is set to and there is
// a reason for a new file. Otherwise it returns ok and the current body stays in use, so ok alone
// does not mean that a file was opened.
Status xmloda_new_body(void* object, void*, int32_t selector, int32_t count, AttributeItem* list) {
  auto* agent = static_cast<Object*>(object);
  XmlOdaFields& f = *xml_oda_fields(agent);
  markup::OdaFields& m = f.markup;
  trace(agent, selector, "Entered.");
  // The work sits in a lambda so that its many early returns all pass the "Exited." trace below.
  auto run = [&]() -> Status {
    // 1.
    std::string_view path;
    bool path_given = false;
    int32_t body_item = -1;
    // If an item code occurs more than once, the last one counts.
    for (int32_t i = 0; i < count; ++i) {
      if (list[i].code == host::attr::path) {
        path = item_text(list[i]);
        path_given = true;
      }
      if (list[i].code == attr::body_document) body_item = i;
    }
    // 2.
    const int32_t occasion = count > 0 ? item_int(list[0]) : 0;
    // An empty list counts as occasion 0. With value_559 at 3, a call with 3 goes on and a call
    // with 2 ends here.
    if (occasion != m.value_559) return host::status::ok;
    const int32_t mode = m.value_559;
    // xmloda_init moves the output flag of earlier procedures into the saved one. In modes 2, 3
    // and 5 that older output is also reason enough for a new file; in other modes only current
    // output or a given path is.
    const bool saved = f.saved_body_has_output && (mode == 2 || mode == 3 || mode == 5);
    if (!f.body_has_output && !path_given && !saved) return host::status::ok;
    // 3.
    f.saved_body_has_output = 0;
    f.body_has_output = 0;
    f.title_seen = 0;
    f.output_set_up = 0;
    int32_t named_by = 0;
    // The code of the item that named the present file is read before the close, because the new
    // name is passed to open under that same code.
    Status s = read_int(m.document, attr::document_kind, &named_by);
    if (host::failed(s)) return s;
    // 4.
    int32_t deciding = occasion;
    // A number of -1 means that none was given, which leaves the choice to step 6.
    int32_t number = -1;
    if (path_given) {
      const char* stem = nullptr;
      const char* suffix = nullptr;
      int32_t stem_length = 0;
      int32_t suffix_length = 0;
      if (s = zunext(0, path.data(), static_cast<int32_t>(path.size()), &number, &stem,
                     &stem_length, &suffix, &suffix_length);
          host::failed(s)) {
        return s;
      }
      // A null stem gets length 0, so the view is empty and the null pointer is not read.
      if (s = set_text(agent, attr::body_stem,
                       std::string_view(stem, static_cast<size_t>(stem ? stem_length : 0)));
          host::failed(s)) {
        return s;
      }
      if (s = set_text(agent, attr::body_extension,
                       std::string_view(suffix, static_cast<size_t>(suffix ? suffix_length : 0)));
          host::failed(s)) {
        return s;
      }
      // With a given path, new_file_mode instead of the occasion decides whether step 13 sends
      // page.
      deciding = f.new_file_mode;
    }
    // 5.
    int32_t open = 0;
    if (s = read_int(m.document, host::attr::open_flag, &open); host::failed(s)) return s;
    // xmloda_term may have closed this body already; closing it again would send doc_end a second
    // time.
    if (open) {
      if (s = close_document(agent, f, &m.document, notice::body); host::failed(s)) return s;
    }
    // 6.
    if (number >= 0) {
      // A number found in the path is taken as it is, and later files count on from it: after 7
      // comes 8. Without one the counter steps up, and 0 is skipped: -1 (none) becomes 0 and then
      // 1, while 3 simply becomes 4.
      f.body_number = number;
    } else if (++f.body_number == 0) {
      f.body_number = 1;
    }
    // 7.
    std::string name;
    // Stays empty when there is no URL stem, and is then passed to open as an empty item.
    std::string url;
    // A name that cannot be made is reported here: writing to another file would lose output.
    if (!body_file_name(field_text(f.body_stem), f.body_number, field_text(f.body_extension),
                        &name) ||
        (f.url_stem.length > 0 && !body_file_name(field_text(f.url_stem), f.body_number,
                                                  field_text(f.url_extension), &url))) {
      // The same status is logged whichever of the two names failed, and the caller gets
      // quiet_failure.
      xprrlog(0, host::status::no_memory);
      return host::status::quiet_failure;
    }
    // 8, 9.
    // No name is no table: an empty name would be looked up as a table of its own.
    ItemList open_items{m.translate_table.length > 0 ? string_item(host::attr::translate_table,
                                                                   field_text(m.translate_table))
                                                     : string_item(host::attr::positional, ""),
                        string_item(host::attr::record_separator, field_text(m.record_separator)),
                        string_item(host::attr::encoding, field_text(m.encoding)),
                        string_item(attr::author, field_text(f.author)),
                        string_item(markup::oda_attr::charset, field_text(m.charset)),
                        string_item(attr::operator_text, field_text(f.operator_text)),
                        object_item(host::attr::output_agent, agent),
                        object_item(host::attr::style, m.style_template),
                        string_item(static_cast<int16_t>(named_by), name),
                        string_item(attr::url, url)};
    // The items refer to the local name and url as well as to agent fields, so these must stay
    // alive and unchanged until the call returns.
    if (s = send_attributes(m.document, selector::open, open_items); host::failed(s)) return s;
    // The destination's label, kept from presentation, names it in every notice; the file is
    // noted once it is open.
    xpmlog(message::set, message::body_file, f.label.length, f.label.text,
           static_cast<int32_t>(name.size()), name.data());
    // 10.
    if (notices_on(f)) {
      if (s = send_xam_file(m.document, notice::body, notice::opened); host::failed(s)) return s;
    }
    // 11, 12.
    if (s = send(m.document, selector::doc_start, {string_item(host::attr::style, "Body")});
        host::failed(s)) {
      return s;
    }
    // Comes after doc_start, so the reference is made with the new file open and its document
    // started.
    if (s = make_ref_for_new_body(agent, f); host::failed(s)) return s;
    // 13.
    if (deciding == 5 || deciding == 2) {
      if (s = send(agent, selector::page); host::failed(s)) return s;
    }
    // 14.
    if (body_item > 0) list[body_item] = object_item(attr::body_document, m.document);
    return s;
  };
  const Status s = run();
  trace(agent, selector, "Exited.");
  return s;
}

// Offers the procedure a new body first, so that the "proc" event lands in the file the procedure
// will write to. The output flags are moved on only after that, since xmloda_new_body still needs
// the previous values to decide.
Status xmloda_init(void* object, void* class_argument, int32_t selector, int32_t count,
                   AttributeItem* list) {
  auto* agent = static_cast<Object*>(object);
  XmlOdaFields& f = *xml_oda_fields(agent);
  trace(agent, selector, "Entered.");
  f.output_set_up = 0;
  Status body_status = host::status::ok;
  Status s = host::status::ok;
  if (f.markup.value_559 != 0) {
    body_status =
        send(agent, selector::new_body, {int_item(host::attr::positional, f.markup.value_559)});
    s = body_status;
  }
  if (!host::failed(s)) {
    s = raise_event(f.markup.document, event::proc,
                    {int_item(attr::proc_2541, 1), int_item(attr::depth, 1)});
    if (!host::failed(s)) {
      // An older saved flag is kept: if one procedure wrote output and the next wrote none, the
      // third still finds it set, unless a new body cleared it in between.
      if (!f.saved_body_has_output) f.saved_body_has_output = f.body_has_output;
      f.body_has_output = 0;
      f.title_seen = 0;
      s = send_parent(object, class_argument, selector::init, count, list);
    }
  }
  trace(agent, selector, "Exited.");
  // When s is merely the copy of body_status it is skipped here, as the next block logs it.
  if (s != 0 && s != body_status) xprrlog(0, s);
  if (body_status != 0) {
    xprrlog(0, body_status);
    xpmlog(message::set, message::new_body_failed);
    return host::status::quiet_failure;
  }
  return s;
}

// Sends the closing titles and end_run to an open body, then end_run to the contents document if
// there is one. A failure ends the sequence early, but the result is ok in every case.
Status xmloda_end_run(void* object, void*, int32_t, int32_t, AttributeItem*) {
  auto* agent = static_cast<Object*>(object);
  XmlOdaFields& f = *xml_oda_fields(agent);
  int32_t open = 0;
  if (!f.markup.document ||
      host::failed(read_int(f.markup.document, host::attr::open_flag, &open)) || !open) {
    return host::status::ok;
  }
  if (f.body_has_output &&
      host::failed(send(agent, selector::system_titles, {int_item(host::attr::positional, 1)}))) {
    return host::status::ok;
  }
  if (host::failed(send(f.markup.document, selector::end_run))) return host::status::ok;
  if (f.contents_document) send(f.contents_document, selector::end_run);
  return host::status::ok;
}

Status xmloda_term(void* object, void* class_argument, int32_t selector, int32_t, AttributeItem*) {
  auto* agent = static_cast<Object*>(object);
  XmlOdaFields& f = *xml_oda_fields(agent);
  trace(agent, selector, "Entered.");
  // Must precede the steps below, because it does nothing once the body is closed.
  xmloda_end_run(object, class_argument, selector::end_run, 0, nullptr);
  auto run = [&]() -> Status {
    // The procedure ends in the file it is written to: a body closed first would take the
    // finish of "proc" into a document that never saw its start.
    if (Status s = raise_event(f.markup.document, event::proc,
                               {int_item(attr::finish, 1), int_item(attr::depth, 0)});
        host::failed(s)) {
      return s;
    }
    // Otherwise the body stays open for the next procedure. After the close the field still holds
    // the document, ready for xmloda_new_body to reopen.
    if (f.new_file_mode != 0 && f.body_has_output && f.markup.document) {
      if (Status s = close_document(agent, f, &f.markup.document, notice::body); host::failed(s))
        return s;
    }
    return send_parent(object, class_argument, selector::term, 0, nullptr);
  };
  // The status is dropped: a failure skips the remaining steps, parent's term included, and term
  // still returns ok.
  run();
  trace(agent, selector, "Exited.");
  return host::status::ok;
}

Status xmloda_delete(void* object, void* class_argument, int32_t selector, int32_t count,
                     AttributeItem* list) {
  auto* agent = static_cast<Object*>(object);
  XmlOdaFields& f = *xml_oda_fields(agent);
  trace(agent, selector, "Entered.");
  auto release = [&]() -> Status {
    for (auto [field, kind] : {std::pair{&f.contents_document, notice::contents},
                               std::pair{&f.pages_document, notice::pages}}) {
      if (!*field) continue;
      if (Status s = close_document(agent, f, field, kind); host::failed(s)) return s;
      // The field is cleared before the delete, so nothing that runs during it can reach the dying
      // document through the agent.
      Object* document = *field;
      *field = nullptr;
      delete_object(document);
    }
    if (Object* styles = f.deferred_styles) {
      // This deletes the templates and empties the list; the list object itself goes separately,
      // two statements on. The null means that there is no held template to add.
      if (Status s = delete_deferred_styles(f, nullptr); host::failed(s)) return s;
      f.deferred_styles = nullptr;
      delete_object(styles);
    }
    if (!f.markup.document) return host::status::ok;
    // A body that term closed in a new-file mode is not ended twice: its document events
    // would finish what the closed file's successor never started.
    int32_t open = 0;
    if (Status s = read_int(f.markup.document, host::attr::open_flag, &open); host::failed(s))
      return s;
    if (!open) return host::status::ok;
    // The body is closed here but not deleted, and its field is still set when parent_delete runs.
    return close_document(agent, f, &f.markup.document, notice::body);
  };
  // The parent's delete runs even if a step of the release failed, and its status is the one
  // returned.
  release();
  return parent_delete(object, class_argument, count, list);
}

}  // namespace kel::xml_oda
