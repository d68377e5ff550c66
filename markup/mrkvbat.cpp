// MARKUP.BATCH_VIEW writes line-printer text: one line per format_row into a one-cell table
// per batch (or a row per line where a subclass asks for it), steered by each line's kind
// letter and carriage-control character. A batch ends at a new page, at "f" and "t" lines.
#include <cctype>
#include <string_view>

#include "common/classload.h"
#include "common/wobmth.h"
#include "markup/mrkview.h"

namespace kel::markup {

namespace {

using host::AttributeItem;
using host::Object;
using host::Status;
namespace ev = doc_event;
namespace va = view_attr;

// The sign carries the meaning: tests of table_state > 0 ask for an open table. None and closed
// both make text_line start a table, but after closed it first asks for a new page, while a first
// table gets one only if an eject is pending.
constexpr int32_t table_none = 0;
constexpr int32_t table_open = 1;
constexpr int32_t table_closed = -1;
constexpr int32_t no_escapes = -65536;  // 0xFFFF0000

BatchViewFields& fields(void* object, void* class_argument) {
  return instance_data<BatchViewFields>(object, class_argument);
}
host::BatchViewPart& part(void* object, void* class_argument) {
  return host_part<host::BatchViewPart>(object, class_argument);
}

// Both flags are cleared before their events are sent, so a failed event is not sent again when
// batch_delete comes through here later. The cell goes before the row because it is nested in it.
// With nothing open this does nothing and succeeds.
Status close_cell_and_row(BatchViewFields& f) {
  if (f.cell_open) {
    f.cell_open = 0;
    if (Status s = send_event(f.document, ev::cell_end); host::failed(s)) return s;
  }
  if (f.row_open) {
    f.row_open = 0;
    if (Status s = send_event(f.document, ev::row_end); host::failed(s)) return s;
  }
  return host::status::ok;
}

// Without an open table this stops after the cell and row, so a second call in a row sends
// nothing. Once closed, line_written is 0 again, which is what lets a following "t" line through
// as text.
Status end_batch(BatchViewFields& f) {
  if (Status s = close_cell_and_row(f); host::failed(s)) return s;
  if (f.table_state <= 0) return host::status::ok;
  if (Status s = send_event(f.document, ev::table_end); host::failed(s)) return s;
  if (Status s = send_event(f.document, ev::paragraph); host::failed(s)) return s;
  f.table_state = table_closed;
  f.line_written = 0;
  return host::status::ok;
}

// The state turns to open only after the document has accepted the event. The explicit skip of 0
// is for the table that a heading line starts in place of the one before it.
Status start_table(BatchViewFields& f, bool with_skip) {
  ItemList items{string_item(va::style, "Batch")};
  if (with_skip) items.add(int_item(va::skip, 0));
  if (f.row_per_line) items.add(int_item(va::cell_spacing, 0)).add(string_item(va::rules, "none"));
  if (Status s = send_event(f.document, ev::table_start, std::move(items)); host::failed(s))
    return s;
  f.table_state = table_open;
  return host::status::ok;
}

// Must succeed before format_row runs, since that sends its events to the document stored here.
// The parent's setup goes first, so its failure leaves the document's batch count untouched. The
// count is read and written back one higher, for example 2 becomes 3.
Status batch_setup(void* object, void* class_argument, int32_t selector, int32_t count,
                   AttributeItem* list) {
  host::BatchViewPart& h = part(object, class_argument);
  ViewTrace trace(h.trace, class_argument, selector);
  BatchViewFields& f = fields(object, class_argument);
  const auto* request = static_cast<const host::ClassLoadRequest*>(class_argument);
  Status s = wobmth(object, request->parent_class, selector, count, list);
  if (host::failed(s)) return s;
  if (s = agent_document(h.agent, &f.document); host::failed(s)) return s;
  ItemList read{result_item(va::batch_count, host::type::int32)};
  if (s = get_attributes(f.document, read); host::failed(s)) return s;
  ItemList raised{int_item(va::batch_count, item_int(read[0]) + 1)};
  return set_attributes(f.document, raised);
}

// A text line: a new batch table when none is open, then the text into the batch's cell.
Status text_line(host::BatchViewPart& h, BatchViewFields& f, char kind, char control,
                 std::string_view text) {
  // A "d" line with control "1" starts a new page once the batch has text: end_batch sets the
  // state to closed, so the test below sends new_page and opens a fresh table. With an eject
  // pending the open batch is kept, and this line uses up the flag.
  if (f.line_written && kind == 'd' && control == '1' && !f.eject_pending) {
    if (Status s = end_batch(f); host::failed(s)) return s;
  }
  if (f.table_state == table_none || f.table_state == table_closed) {
    if (f.table_state == table_closed || f.eject_pending) {
      // The new page is asked of the agent, not the document, and before table_start, so that the
      // table falls on the new page.
      ItemList items{int_item(va::begin_page, 1), int_item(va::finish_page, 1),
                     int_item(va::page_2024, 1)};
      if (Status s = send_attributes(h.agent, view_selector::new_page, items); host::failed(s))
        return s;
    }
    if (Status s = start_table(f, false); host::failed(s)) return s;
  }
  f.eject_pending = 0;
  f.line_written = 1;
  // With one cell per batch, row and cell stay open between calls, so the second and later lines
  // skip both starts and add only their text.
  if (!f.row_open) {
    if (Status s = send_event(f.document, ev::row_start); host::failed(s)) return s;
    f.row_open = 1;
  }
  if (!f.cell_open) {
    if (Status s = send_event(f.document, ev::cell_start,
                              {string_item(va::style, "batch"),
                               char_item(va::default_justification, 'l'), int_item(va::blanks, 1)});
        host::failed(s)) {
      return s;
    }
    f.cell_open = 1;
  }
  // In a shared cell new_line is 1 to keep the lines apart; with a row per line the row does that,
  // and it is 0.
  if (Status s = send_event(f.document, ev::put_string,
                            {string_item(0, text), int_item(va::escape_flag, 0),
                             int_item(va::blanks, 0), int_item(va::value_396, no_escapes),
                             int_item(va::new_line, f.row_per_line ? 0 : 1)});
      host::failed(s)) {
    return s;
  }
  if (!f.row_per_line) return host::status::ok;
  return close_cell_and_row(f);
}

// Splits the record into control character and text, then lets the kind letter decide whether the
// line is written, ends the batch or is dropped. A record "1ABC" of length 4 gives control "1" and
// text "ABC"; one of length 1 gives a control and empty text.
Status batch_format_row(void* object, void* class_argument, int32_t selector, int32_t,
                        AttributeItem*) {
  host::BatchViewPart& h = part(object, class_argument);
  ViewTrace trace(h.trace, class_argument, selector);
  BatchViewFields& f = fields(object, class_argument);
  // The cast to unsigned char is needed because tolower is undefined for negative values other
  // than EOF, which a plain char may hold.
  const char kind = static_cast<char>(std::tolower(static_cast<unsigned char>(h.kind)));
  const int32_t length = h.line_record ? h.line_record->length : 0;
  const char control = h.line && length > 0 ? h.line[0] : '\0';
  const std::string_view text =
      h.line && length > 1 ? std::string_view(h.line + 1, static_cast<size_t>(length - 1)) : "";
  switch (kind) {
    case 'b': return host::status::ok;
    // Writes nothing itself; the flag waits for the next line that reaches text_line, and until
    // then it keeps "f" and "t" lines from ending the batch.
    case 'k': f.eject_pending = 1; return host::status::ok;
    case 'f': return f.eject_pending ? host::status::ok : end_batch(f);
    case 't':
      // After written text a "t" line ends the batch and is itself dropped. With nothing written
      // since, it is text: of two "t" lines in a row after data, with no eject pending, the first
      // closes the table and the second opens the next one.
      if (f.line_written) return f.eject_pending ? host::status::ok : end_batch(f);
      break;
    case 'h': {
      ItemList titles{result_item(va::stored_titles, host::type::object)};
      if (Status s = get_attributes(h.agent, titles); host::failed(s)) return s;
      // When the agent holds stored titles, the heading line is dropped.
      if (item_object(titles[0])) return host::status::ok;
      // Here the old table is replaced without new_page: text_line finds the new table already
      // open and so skips its page request. Before the first table there is nothing to replace,
      // and text_line handles the eject.
      if (f.eject_pending && f.table_state != table_none) {
        if (Status s = end_batch(f); host::failed(s)) return s;
        if (Status s = start_table(f, true); host::failed(s)) return s;
      }
      break;
    }
    default: break;
  }
  return text_line(h, f, kind, control, text);
}

// Closes what is still open, but without the paragraph that end_batch adds. The parent's delete
// runs even if an event failed, and that failure is still returned. It comes last because the
// fields are needed until then.
Status batch_delete(void* object, void* class_argument, int32_t selector, int32_t count,
                    AttributeItem* list) {
  host::BatchViewPart& h = part(object, class_argument);
  ViewTrace trace(h.trace, class_argument, selector);
  BatchViewFields& f = fields(object, class_argument);
  Status s = close_cell_and_row(f);
  if (!host::failed(s) && f.table_state > 0) s = send_event(f.document, ev::table_end);
  parent_delete(object, class_argument, count, list);
  return s;
}

constexpr const char* module_names[] = {"KELMRK  "};

constexpr MethodRegistration methods[] = {
    {host::selector::delete_object, &batch_delete},
    {view_selector::format_row, &batch_format_row},
    {view_selector::setup, &batch_setup},
};

}  // namespace

}  // namespace kel::markup

// The instance size is taken from the structure that fields() returns, so a field added there
// needs no change here.
host::Status mrkbchv(host::ClassLoadRequest* request) {
  using namespace kel::markup;
  return kel::load_class(request, {.name_space = "MARKUP",
                                   .class_name = "BATCH_VIEW",
                                   .parent = "ZUN.BATCH_VIEW",
                                   .module_names = module_names,
                                   .class_flags = 1,
                                   .instance_size = sizeof(BatchViewFields),
                                   .methods = methods});
}
