// The printer views. Most of their work is the markup views' and the host's graph view's;
// the printer changes three things: every cell of a table carries its full style, line-printer
// output becomes "Batch" paragraphs that obey their carriage controls, and a stored graph is
// handed to the document as a page of its own. A table's head is laid out as the other
// destinations lay it out: a heading alone in its column reaches up through the empty rows
// above it as one cell spanning those rows, drawn as one box.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "common/attrs.h"
#include "common/classarg.h"
#include "common/classload.h"
#include "common/genpanel.h"
#include "common/ggzutil.h"
#include "common/wobmth.h"
#include "host/formats.h"
#include "host/gcb.h"
#include "host/services.h"
#include "host/views.h"
#include "printer/psoclass.h"
#include "printer/psodoc.h"
#include "printer/psoview.h"

namespace kel::printer {

using host::AttributeItem;
using host::Object;
using host::Status;

namespace {

namespace vsel {
constexpr int32_t colspecs = 859;
constexpr int32_t format_row = 767;
constexpr int32_t grseg = 1786;
}  // namespace vsel

namespace vattr {
constexpr int16_t full_pieces = 2467;
constexpr int16_t titles = 944;
constexpr int16_t document = 765;
constexpr int16_t blanks = 1779;
constexpr int16_t cell_padding = 674;
constexpr int16_t cell_spacing = 673;
constexpr int16_t rules = 679;
constexpr int16_t frame = 676;
constexpr int16_t same_line = 575;
constexpr int16_t together = 619;
constexpr int16_t keep_next = 836;
constexpr int16_t fixed_pitch = 2804;  // of the cell: its lines at its font's pitch
constexpr int16_t first_name = 305;
constexpr int16_t second_name = 306;
constexpr int16_t third_name = 1787;
constexpr int16_t grseg_1788 = 1788;
constexpr int16_t grseg_1789 = 1789;
constexpr int16_t grseg_1790 = 1790;
}  // namespace vattr

constexpr int32_t line_size_option = 4210;
// The option whose value goes out as keep_next with every batch paragraph.
constexpr int32_t keep_option = 4257;
// Padding is done only for line sizes under 255, one less than this room.
constexpr int32_t line_room = 256;
// Sent as the together value of a line with the carriage control '1'.
constexpr int32_t first_page_lines = 99;
constexpr char blank_paragraph[] = "     ";

// Passes a message on to the class this one was derived from. The class argument handed to each
// method is the class's own load request, which names the parent.
Status parent(void* object, void* class_argument, int32_t selector, ItemList items) {
  return wobmth(static_cast<Object*>(object),
                static_cast<const host::ClassLoadRequest*>(class_argument)->parent_class, selector,
                items.count(), items.data());
}

// Only the lowest bit counts; a null pointer means tracing is off.
bool traced(const uint8_t* trace) { return trace && (*trace & 1); }

void trace(const uint8_t* on, void* class_argument, int32_t selector, const char* what) {
  if (traced(on)) zuntrce(class_info(class_argument), 0, selector, "%s", what);
}

// Asks the agent for its document. The answer is null when there is no agent or the request fails.
Object* agent_document(Object* agent) {
  if (!agent) return nullptr;
  ItemList read{result_item(vattr::document, host::type::object)};
  if (host::failed(get_attributes(agent, read))) return nullptr;
  return static_cast<Object*>(item_object(read[0]));
}

// ---- tables

// The first column stays as the stub when the table flags no ID column: every panel of a
// table too wide for the page repeats it.
Status table_colspecs(void* object, void* class_argument, int32_t selector, int32_t count,
                      AttributeItem* list) {
  // The parent goes first, since it handles the column specifications; the stub is settled only if
  // that succeeds. The caller's items travel along through the continuation item.
  const Status status = parent(object, class_argument, selector, {continuation_item(list, count)});
  if (host::failed(status)) return status;
  auto* h = chain_part<host::TableViewPart>(object, "ZUN", "TABLE_VIEW");
  const Status kept = keep_first_column_as_stub(agent_document(h ? h->agent : nullptr));
  // A failure in keeping the stub replaces the parent's answer; otherwise that answer is returned
  // unchanged, whatever success value it has.
  return host::failed(kept) ? kept : status;
}

// Puts full_pieces = 1 ahead of the caller's items and leaves the formatting to the parent.
Status table_format_row(void* object, void* class_argument, int32_t selector, int32_t count,
                        AttributeItem* list) {
  return parent(object, class_argument, selector,
                {int_item(vattr::full_pieces, 1), continuation_item(list, count)});
}

// ---- line-printer output

struct BatchOwn {
  // Blank paragraphs set it too. A page end clears it, so two page ends in a row produce just one
  // page or space.
  int32_t lines_written;  // a line was written since the last page end
  // Set by kind 'k' and used up by the next page end that succeeds: after 'k', a line and 't' give
  // a space, and a further line and 't' give a new page.
  int32_t space_pending;  // the next page end is a space, not a new page
};

Status batch_vspace(Object* document, double lines) {
  return send_items(document, psel::vspace, {double_item(pattr::space_before, lines)});
}

// Passed to batch_vspace where no number of lines is given. The host's own numeric missing value
// is preferred, and one is made if the host has none recorded.
double missing_value() {
  const host::MissingValues* missing = v_global_gcb_anchor->missing;
  return missing ? missing->numeric : host::make_missing(-2);
}

// Handles one line-printer record according to its kind: 'b' does nothing, 'k' turns the next page
// end into a space, 't' and 'f' end the page, and the rest write the line as a paragraph. Kind 'h'
// is skipped when the agent has titles of its own.
Status batch_format_row(void* object, void* class_argument, int32_t selector, int32_t,
                        AttributeItem*) {
  auto* h = chain_part<host::BatchViewPart>(object, "ZUN", "BATCH_VIEW");
  if (!h) return host::status::bad_request;
  BatchOwn& own = instance_data<BatchOwn>(object, class_argument);
  trace(h->trace, class_argument, selector, "Entered.");
  Object* document = agent_document(h->agent);
  Status status = host::status::ok;
  // 1.
  const int32_t length = h->line_record ? h->line_record->length : 0;
  const char control = h->line && length > 0 ? h->line[0] : ' ';
  std::string text = h->line && length > 1 ? std::string(h->line + 1, static_cast<size_t>(length - 1))
                                           : std::string(" ");
  // The cast to unsigned char is needed because tolower is undefined for negative values other
  // than EOF.
  const char kind = static_cast<char>(std::tolower(static_cast<unsigned char>(h->kind)));
  // 2.
  bool written = false;
  bool page_end = false;
  if (kind == 'b') {
  } else if (kind == 'k') {
    own.space_pending = 1;
  } else if (kind == 't' || kind == 'f') {
    page_end = true;
  } else {
    bool skipped = false;
    if (kind == 'h') {
      ItemList titles{result_item(vattr::titles, host::type::object)};
      status = get_attributes(h->agent, titles);
      if (host::failed(status)) page_end = true;
      else skipped = item_object(titles[0]) != nullptr;
    }
    if (!skipped && !page_end) {
      // 3.
      double size = 0, keep = 0;
      // Both options arrive as doubles. The keep option is read only if the line size could be,
      // and without both no line is written.
      status = xyrngef(line_size_option, nullptr, 0, &size, 0, task_context());
      const Status keep_status =
          host::failed(status) ? status : xyrngef(keep_option, nullptr, 0, &keep, 0, task_context());
      if (host::failed(status) || host::failed(keep_status)) {
        status = host::failed(status) ? status : keep_status;
        page_end = true;
      } else {
        const auto line_size = static_cast<int32_t>(size);
        // Short lines are filled with blanks to the full line size, so "TOTAL" at a size of 80
        // gains 75. Longer lines are never cut, and a size of 255 or more leaves the text as it
        // is.
        if (keep_status == 0 && static_cast<int32_t>(text.size()) < line_size &&
            line_size < line_room - 1)
          text.resize(static_cast<size_t>(line_size), ' ');
        // 4.
        int32_t blanks = control == '0' ? 1 : control == '-' ? 2 : 0;
        const int32_t overprint = control == '+' ? 1 : 0;
        const int32_t together = control == '1' ? first_page_lines : 0;
        // 5.
        const auto paragraph = [&](std::string_view words, bool line) {
          // Each line is sent without padding, spacing, rules or frame, and at its font's own
          // pitch, so that successive lines keep their columns aligned.
          ItemList items{string_item(pattr::text, words), string_item(pattr::style, "Batch"),
                         int_item(vattr::blanks, 1),
                         int_item(vattr::keep_next, static_cast<int32_t>(keep)),
                         int_item(vattr::cell_padding, 0), int_item(vattr::cell_spacing, 0),
                         string_item(vattr::rules, "NONE"), string_item(vattr::frame, "VOID"),
                         int_item(vattr::fixed_pitch, 1)};
          // Only the real line carries these; the blank paragraphs before it go out without
          // overprint or together values.
          if (line) {
            items.add(int_item(vattr::same_line, overprint));
            items.add(int_item(vattr::together, together));
          }
          own.lines_written = 1;
          return send_attributes(document, psel::format_paragraph, items);
        };
        // Stops at the first failure, and the line itself is then not sent.
        for (; blanks > 0 && !host::failed(status); --blanks)
          status = paragraph(blank_paragraph, false);
        if (!host::failed(status)) status = paragraph(text, true);
        written = true;
      }
    }
  }
  // 6.
  if (page_end && !written && own.lines_written) {
    own.lines_written = 0;
    status = own.space_pending ? batch_vspace(document, missing_value())
                               : send_items(h->agent, psel::new_page, {});
    // Kept after a failure, so the next page end still makes a space.
    if (!host::failed(status)) own.space_pending = 0;
  }
  trace(h->trace, class_argument, selector, "Exited.");
  return status;
}

Status batch_delete(void* object, void* class_argument, int32_t selector, int32_t count,
                    AttributeItem* list) {
  // Closes the batch output with vertical space before the object goes away. The two-line space
  // follows only if the first request succeeds, and neither result holds up the parent's delete,
  // whose status is returned.
  auto* h = chain_part<host::BatchViewPart>(object, "ZUN", "BATCH_VIEW");
  if (h && h->agent) {
    if (Object* document = agent_document(h->agent)) {
      if (!host::failed(batch_vspace(document, missing_value()))) batch_vspace(document, 2.0);
    }
  }
  return parent_delete(object, class_argument, count, list);
}

// ---- graphs

struct GraphOwn {
  // Kept for the life of the view, so later graphs skip the request. The null test relies on the
  // instance block starting out as zeros.
  PrintContext* context;  // asked of the agent once
};

// Adds nothing to the parent's construction.
Status graph_new(void* info, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  return parent_new(info, class_argument, count, list);
}

// Hands the stored graph's three-part name to the document. When the agent can't supply a print
// context, the graph is passed over and the answer is still ok, as it is after the message has
// been sent.
Status graph_format_row(void* object, void* class_argument, int32_t selector, int32_t,
                        AttributeItem*) {
  GraphOwn& own = instance_data<GraphOwn>(object, class_argument);
  auto* h = chain_part<host::GrsegViewPart>(object, "ZUN", "GRSEG_VIEW");
  if (!h) return host::status::ok;
  trace(h->trace, class_argument, selector, "Entered.");
  if (!own.context) {
    ItemList read{result_item(pattr::print_context, host::type::address)};
    if (host::failed(get_attributes(h->agent, read)) || !item_object(read[0])) {
      trace(h->trace, class_argument, selector, "Exited.");
      return host::status::ok;
    }
    own.context = static_cast<PrintContext*>(item_object(read[0]));
  }
  // Text and length are passed together, so the length says where the name ends.
  const auto name = [](int16_t code, const host::GraphName& n) {
    return string_item(code, n.text, n.length);
  };
  ItemList items{name(vattr::first_name, h->library), name(vattr::second_name, h->catalog),
                 name(vattr::third_name, h->entry),
                 item_form::scalar(vattr::grseg_1789, host::type::answered_string, 0),
                 item_form::scalar(vattr::grseg_1790, host::type::answered_string, 0),
                 item_form::scalar(vattr::grseg_1788, host::type::answered_string, 1)};
  send_attributes(own.context->document, vsel::grseg, items);
  trace(h->trace, class_argument, selector, "Exited.");
  return host::status::ok;
}

// Padded with blanks to eight characters and shared by all the view classes below.
constexpr const char* module_names[] = {"KELPSO  "};

// The three tables bind the same format_row selector to different functions; which one runs
// depends on the class the table is loaded with.
constexpr MethodRegistration table_methods[] = {
    {vsel::colspecs, &table_colspecs},
    {vsel::format_row, &table_format_row},
};
constexpr MethodRegistration batch_methods[] = {
    {vsel::format_row, &batch_format_row},
    {psel::delete_object, &batch_delete},
};
constexpr MethodRegistration graph_methods[] = {
    {psel::new_object, &graph_new, host::registration::class_method},
    {vsel::format_row, &graph_format_row},
};

// Fills in the load request for one view. A non-zero instance size also sets the own_block flag:
// BatchOwn, with two 32-bit fields, asks for 8 bytes, while a view without data keeps class_flags
// at 1.
host::Status view_class(host::ClassLoadRequest* request, const char* class_name,
                        const char* parent_name, std::span<const MethodRegistration> methods,
                        int32_t instance_size = 0) {
  return load_class(request, {.name_space = "PRINTER",
                              .class_name = class_name,
                              .parent = parent_name,
                              .module_names = module_names,
                              .class_flags = 1 | (instance_size ? host::class_flags::own_block : 0),
                              .instance_size = instance_size,
                              .methods = methods});
}

}  // namespace

}  // namespace kel::printer

using kel::printer::view_class;

// No instance size is given, because the table methods keep nothing between calls.
host::Status psotblv(host::ClassLoadRequest* request) {
  return view_class(request, "TABLE_VIEW", "MARKUP.TABLE_VIEW", kel::printer::table_methods);
}
// An empty method list: the class adds a PRINTER name and leaves the behaviour to its parent. The
// BY, PRINT, FREQ and REP views are set up the same way.
host::Status psotrev(host::ClassLoadRequest* request) {
  return view_class(request, "TREE_VIEW", "MARKUP.TREE_VIEW", {});
}
// The size has to be that of BatchOwn, the type the batch method reads through instance_data. A
// new field there is covered by the sizeof.
host::Status psobchv(host::ClassLoadRequest* request) {
  return view_class(request, "BATCH_VIEW", "MARKUP.BATCH_VIEW", kel::printer::batch_methods,
                    sizeof(kel::printer::BatchOwn));
}
host::Status psobyv(host::ClassLoadRequest* request) {
  return view_class(request, "BY_VIEW", "MARKUP.BY_VIEW", {});
}
// The one view here whose parent is in ZUN rather than MARKUP. Its block holds the GraphOwn in
// which the print context is kept.
host::Status psogsgv(host::ClassLoadRequest* request) {
  return view_class(request, "GRSEG_VIEW", "ZUN.GRSEG_VIEW", kel::printer::graph_methods,
                    sizeof(kel::printer::GraphOwn));
}
host::Status psoprtv(host::ClassLoadRequest* request) {
  return view_class(request, "PRINT_VIEW", "MARKUP.PRINT_VIEW", {});
}
host::Status psofrev(host::ClassLoadRequest* request) {
  return view_class(request, "FREQ_VIEW", "MARKUP.FREQ_VIEW", {});
}
host::Status psorepv(host::ClassLoadRequest* request) {
  return view_class(request, "REP_VIEW", "MARKUP.REP_VIEW", {});
}
