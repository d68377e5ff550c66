// PRINTER.ODA: the printer destination's output agent. The markup agent does the common work
// (presentation, each object's setup, titles, the contents path) and calls back into these
// overrides, which make pages through the document's page cycle, place procedure titles,
// notes and the byline as paragraphs and captions, keep the procedure titles to place them
// again on every page, and turn contents entries into the document's contents tree.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <cstring>
#include <string_view>

#include "common/attrs.h"
#include "common/classarg.h"
#include "common/classload.h"
#include "common/genstr.h"
#include "common/genutil.h"
#include "common/ggzutil.h"
#include "common/wobmth.h"
#include "gendoc/gendoc.h"
#include "host/contents.h"
#include "host/oda.h"
#include "host/services.h"
#include "markup/mrkoda.h"
#include "printer/psobug.h"
#include "printer/psodoc.h"
#include "printer/psooda.h"

namespace kel::printer {

using host::AttributeItem;
using host::Object;
using host::Status;

namespace {

namespace osel = markup::oda_selector;
namespace oattr = host::output_attr;

namespace aattr {
constexpr int16_t name = 138;
constexpr int16_t style = 380;
constexpr int16_t keep = 494;
constexpr int16_t titles_wanted = 949;
constexpr int16_t finish_page = 950;
constexpr int16_t first_of_procedure = 951;
constexpr int16_t forced = 2128;
constexpr int16_t text_placed = 2280;
constexpr int16_t total_lines = 2460;
constexpr int16_t by_group = 2481;
constexpr int16_t further_flags = 2726;
constexpr int16_t title_object = 284;
constexpr int16_t procedure = 292;
constexpr int16_t object_titles = 358;
constexpr int16_t keep_only = 896;
constexpr int16_t title_lines = 944;
constexpr int16_t together = 2418;
constexpr int16_t footnotes = 2419;
constexpr int16_t forget = 442;
constexpr int16_t returned = 2170;
constexpr int16_t page_line = 2259;
constexpr int16_t bottom_up = 1587;
constexpr int16_t written = 2778;
constexpr int16_t paragraph_mode = 2780;
constexpr int16_t allowance = 2802;
constexpr int16_t opens_level = 2526;
constexpr int16_t takes_pending = 2525;
constexpr int16_t folder = 1021;
constexpr int16_t vjust = 1005;
constexpr int16_t options = 263;
constexpr int16_t placement_mode = 1810;
constexpr int16_t same_style = 2441;
constexpr int16_t caption_position = 1628;
constexpr int16_t keep_next = 836;
}  // namespace aattr

// Stands for a failure that has already been reported. Frame::leave turns other failures into it
// and does not log it again, so one error passing through nested calls gives one message.
constexpr int32_t quiet_code = static_cast<int32_t>(0x8012213F);
constexpr int32_t byline_option = 4110;
constexpr int32_t keep_all = 2500;
constexpr int32_t fixed_title = 0x100;
constexpr int32_t toc_selector = 2524;
constexpr int32_t contents_notice = 543;
// Room for a preference value. In a style path "Styles." uses 7 of these 40 characters, which
// leaves 33 for the name.
constexpr int32_t style_room = 40;
constexpr int32_t style_preference = 36;
constexpr int32_t colour_preference = 96;
constexpr int32_t no_folder = 0x1000000;
constexpr int32_t printer_registrations = 0x2000;
// oda_make_dir compares the masked flags with 0x2000: that bit must be set and bit 0x1 must be
// clear for an entry to be written.
constexpr uint32_t written_mask = 0x2001;
constexpr int32_t leaf = 0x2;
constexpr int32_t by_group_entry = 0x1000;

PrinterOdaFields& fields(void* object, void* class_argument) {
  return instance_data<PrinterOdaFields>(object, class_argument);
}

// The output-layer context: the template store, and where contents entries are told of.
Object* layer_context(const PrinterOdaFields& f) {
  // Null when the agent has no output context.
  const host::OutputContext* context = f.markup.host.output_context;
  return context ? static_cast<Object*>(context->layer_context) : nullptr;
}

// An option that cannot be read counts as off.
bool option_on(const char* name) {
  int32_t value = 0;
  return !host::failed(xoptbgt(name, &value)) && value != 0;
}

// The document's failure word (2648).
Status document_failed(Object* document, int32_t* failed) {
  *failed = 0;
  ItemList word{result_item(gendoc::doc_attr::failure_flag, host::type::int32)};
  if (Status s = get_attributes(document, word); host::failed(s)) return s;
  *failed = item_int(word[0]);
  return host::status::ok;
}

// The label of a procedure's contents entry, when it has one.
void entry_label(host::ContentsEntry* entry, const char** text, int32_t* length) {
  // The label is stored behind the name with one byte between them, so after a name of 5
  // characters it starts at offset 6. Without the flag the caller's text and length are left
  // alone, so they must be given defaults beforehand.
  if (!entry || !(entry->flags & host::contents_flags::procedure_label)) return;
  *text = host::entry_text(entry) + entry->name_length + 1;
  *length = entry->label_length;
}

PrintContext* context_of(const PrinterOdaFields& f) {
  return static_cast<PrintContext*>(f.markup.print_context);
}

// The trace switch is the low bit of the byte that word_0 points to; a null pointer means no
// tracing.
bool traced(const PrinterOdaFields& f) {
  return f.markup.host.word_0 && (*static_cast<const uint8_t*>(f.markup.host.word_0) & 1);
}

// The frame every instance method but new, delete and has_after_notes runs in.
struct Frame {
  Object* agent;
  PrinterOdaFields& f;
  host::ClassInfo* info;
  int32_t selector;
  // False for the byline method alone, which therefore traces its exit but not its entry.
  bool enter_traced;

  // False means the document had already failed: the method must return quiet_code at once,
  // without leave. True does not yet mean success, because a failure word that could not be read
  // also returns true with the failure in status, so that leave can report it.
  bool enter(Status* status) const {
    *status = host::status::ok;
    if (enter_traced && traced(f)) zuntrce(info, 0, selector, "%s", "Entered.");
    if (!f.markup.document) return true;
    int32_t failed = 0;
    if (host::failed(*status = document_failed(f.markup.document, &failed))) return true;
    if (!failed) return true;
    *status = quiet_code;
    return false;
  }
  Status leave(Status status) const {
    if (traced(f)) zuntrce(info, 0, selector, "%s", "Exited.");
    if (!host::failed(status)) return status;
    // A status of -1 and one already reported are not logged, but they still reach the caller as
    // quiet_code.
    if (status != -1 && !host::same_status(status, quiet_code)) xprrlog(0, status);
    return quiet_code;
  }
  template <typename Work>
  Status run(Work work) const {
    // The work is skipped when enter left a failure in status, yet leave still runs and reports
    // it.
    Status status = host::status::ok;
    if (!enter(&status)) return status;
    if (!host::failed(status)) status = work();
    return leave(status);
  }
};

Frame frame_of(void* object, void* class_argument, int32_t selector, bool enter_traced) {
  return {static_cast<Object*>(object), fields(object, class_argument), class_info(class_argument),
          selector, enter_traced};
}

Status parent(void* object, void* class_argument, int32_t selector, int32_t count,
              AttributeItem* list) {
  // Goes straight to the parent class's version of the method. Sending the selector to the object
  // instead would come back to the override that is calling.
  return wobmth(static_cast<Object*>(object),
                static_cast<const host::ClassLoadRequest*>(class_argument)->parent_class, selector,
                count, list);
}

// The list is taken by value, so answers written into it are lost to the caller. Requests with
// result items go through send_attributes with a named list.
Status send(Object* object, int32_t selector, ItemList items = {}) {
  return send_attributes(object, selector, items);
}

// A string that was never set has null data and reads as empty.
std::string_view text_of(const GenString& s) {
  return s.data ? std::string_view(s.data, static_cast<size_t>(s.length)) : std::string_view();
}

char upper(char letter) {
  return letter ? static_cast<char>(v_global_gcb_anchor->upper_case[static_cast<uint8_t>(letter)])
                : '\0';
}

}  // namespace

const char* title_style(std::string_view text, int32_t options) {
  // "NoteContent" for a line whose first "%" has at least three characters after it and is
  // followed by "z", a digit and "z", or "-", a digit and "z".
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  const size_t at = text.find('%');
  // Three characters after the sign are required so that rest[2] exists. Just the first "%" is
  // looked at, and three openings qualify: z, a digit and z, or a minus, a digit and z. "%1z note"
  // gives NoteContent, while "50%" has nothing behind the sign and falls through to the title
  // styles.
  if (at != std::string_view::npos && text.size() - at - 1 >= 3) {
    const std::string_view rest = text.substr(at + 1);
    if (rest[0] == 'z' || (digit(rest[0]) && rest[1] == 'z') ||
        (rest[0] == '-' && digit(rest[1]) && rest[2] == 'z'))
      return "NoteContent";
  }
  return (options & fixed_title) ? "ProcTitleFixed" : "ProcTitle";
}

// ---- life

Status oda_new(void* info, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  const Status status = parent_new(info, class_argument, count, list);
  if (host::failed(status)) return status;
  auto* self = static_cast<Object*>(list[0].value.address);
  if (!self) return host::status::no_memory;
  PrinterOdaFields& f = fields(self, class_argument);
  // Both masks lie in the markup agent's part of the fields, so they are set after the parent's
  // new has made the object.
  f.markup.page_mask = printer_registrations;
  f.markup.contents_mask = no_folder;
  return status;
}

Status oda_delete(void* object, void* class_argument, int32_t, int32_t count,
                  AttributeItem* list) {
  PrinterOdaFields& f = fields(object, class_argument);
  // The document is told to end before it is deleted, and the agent's pointer is cleared in
  // between so the parent's delete below does not find it.
  if (Object* document = f.markup.document) {
    send(document, psel::doc_end);
    // The printed document has no close of its own: the parent's close would leave it, and
    // with it the printer and the output file, open. It goes here, which closes the file.
    f.markup.document = nullptr;
    host::call_slot(document->class_node->delete_slot, document, psel::delete_object, 0, nullptr);
  }
  // These texts were filled from the agent's own pool, so they are given back to it while the
  // agent still exists.
  for (SavedTitle& line : f.saved) free_gen_string(static_cast<Object*>(object)->pool, &line.text);
  free_gen_string(static_cast<Object*>(object)->pool, &f.byline);
  return parent(object, class_argument, psel::delete_object, count, list);
}

Status oda_presentation(void* object, void* class_argument, int32_t selector, int32_t count,
                        AttributeItem* list) {
  const Frame frame = frame_of(object, class_argument, selector, true);
  return frame.run([&]() -> Status {
    // The parent goes first, and the print context is read only after its work.
    const Status status = parent(object, class_argument, selector, count, list);
    if (host::failed(status)) return status;
    // Resetting the length forgets a byline kept from an earlier presentation but keeps its
    // storage for the next one.
    frame.f.byline.length = 0;
    PrintContext* c = context_of(frame.f);
    // Without an output path there is no file to announce, and oda_make_dir stops after it has
    // added the contents entry.
    frame.f.no_file = !c || c->output_path.length == 0 ? 1 : 0;
    return status;
  });
}

Status oda_default_style(void* object, void* class_argument, int32_t selector, int32_t,
                         AttributeItem*) {
  const Frame frame = frame_of(object, class_argument, selector, true);
  return frame.run([&]() -> Status {
    char preferred[style_room];
    int32_t length = 0;
    const Status status = zunpref(style_preference, preferred, style_room, &length);
    // No preference, or one that names no known style, is not an error: the style template stays
    // what it was.
    if (host::failed(status) || length <= 0) return host::status::ok;
    char name[style_room];
    // A preference of "Printer" gives "Styles.Printer", 14 characters long. Longer names are cut
    // to the 33 that still fit behind the prefix. The length is passed along, so no terminator is
    // written.
    const int32_t n = std::min<int32_t>(length, style_room - 7);
    std::memcpy(name, "Styles.", 7);
    std::memcpy(name + 7, preferred, static_cast<size_t>(n));
    if (void* found = zungstl(layer_context(frame.f), nullptr, 0, name, 7 + n))
      frame.f.markup.style_template = static_cast<Object*>(found);
    return host::status::ok;
  });
}

Status oda_default_color(void* object, void* class_argument, int32_t selector, int32_t count,
                         AttributeItem* list) {
  const Frame frame = frame_of(object, class_argument, selector, true);
  return frame.run([&]() -> Status {
    char preferred[style_room];
    int32_t length = 0;
    // One byte less than the array is offered, which leaves room for the terminator that atoi
    // needs. An unreadable or empty preference gives 0.
    const Status status = zunpref(colour_preference, preferred, style_room - 1, &length);
    int32_t value = 0;
    if (!host::failed(status) && length > 0) {
      preferred[std::min(length, style_room - 1)] = '\0';
      value = std::atoi(preferred);
    }
    if (count > 0) list[0] = int_item(0, value);
    return host::status::ok;
  });
}

Status oda_has_after_notes(void* object, void* class_argument, int32_t, int32_t count,
                           AttributeItem* list) {
  PrinterOdaFields& f = fields(object, class_argument);
  // The value is kept in the page state and nothing is drawn. No frame is used, so a failed
  // document does not prevent it.
  if (PrintContext* c = context_of(f); c && count > 0) c->page.after_notes = item_int(list[0]);
  return host::status::ok;
}

Status oda_renew(void* object, void* class_argument, int32_t, int32_t, AttributeItem*) {
  PrinterOdaFields& f = fields(object, class_argument);
  if (f.markup.document) {
    int32_t failed = 0;
    // An unreadable failure word is treated like a failed document, and the saved titles are then
    // left untouched.
    if (host::failed(document_failed(f.markup.document, &failed)) || failed)
      return quiet_code;
  }
  // A count of 0 means that a later replay finds no lines. The slots are cleared as well, because
  // oda_new_title may fill only the upper ones and would otherwise leave old lines below them; the
  // text storage is kept.
  f.saved_count = 0;
  for (SavedTitle& line : f.saved) {
    line.text.length = 0;
    line.just = 0;
    std::memset(line.options, 0, sizeof line.options);
    line.before = line.after = line.together = 0;
  }
  return host::status::ok;
}

// ---- pages

Status oda_new_page(void* object, void* class_argument, int32_t selector, int32_t count,
                    AttributeItem* list) {
  const Frame frame = frame_of(object, class_argument, selector, true);
  return frame.run([&]() -> Status {
    PrinterOdaFields& f = frame.f;
    Object* agent = frame.agent;
    Object* document = f.markup.document;
    PrintContext* c = context_of(f);
    if (!document || !c) return host::status::ok;
    const int32_t forced = find_int(list, count, aattr::forced, 0);
    const int32_t titles = find_int(list, count, aattr::titles_wanted, 1);
    int32_t keep = find_int(list, count, aattr::keep, 0);
    const AttributeItem* total = find_item(list, count, aattr::total_lines);
    const int32_t setting = f.markup.start_page_mode;
    // 1.
    const bool by_group = find_int(list, count, aattr::by_group, 0) != 0 && setting != -1;
    // Page starts are skipped when the setting is 0 or less or the switch is given, but the next
    // line overrules that for the very first page and for a BY group.
    bool skip = zbugi("-pso_skip_explicit") || setting <= 0;
    if (!c->page.page || by_group) skip = false;
    Status status = host::status::ok;
    // 2.
    int32_t placed = 0;
    // No new page is made here: what is waiting is flushed and a line of space separates it from
    // what follows. A forced request goes on to a real page.
    if (skip && !forced) {
      if (host::failed(status = send(document, psel::flush))) return status;
      return send(document, psel::vspace);
    }
    ItemList start{int_item(aattr::keep, keep),
                   int_item(aattr::further_flags,
                            by_group ? 1 : find_int(list, count, aattr::further_flags, 0)),
                   result_item(aattr::text_placed, host::type::int32)};
    if (host::failed(status = send_attributes(document, psel::start_page, start))) return status;
    // The document may change the keep value and also tells whether text was already placed. Both
    // are read by position, so the order of the items in start matters. The caller's own keep item
    // is then updated to match.
    keep = item_int(start[0]);
    placed = item_int(start[2]);
    for_each_item(list, count, [&](AttributeItem& item) {
      if (item.code == aattr::keep) put_int(item, keep);
    });
    // 3.
    if (keep && !forced) {
      if (by_group && host::failed(status = send(document, psel::start_page,
                                                 {int_item(aattr::keep, 1)})))
        return status;
      return send(agent, osel::byline, {int_item(aattr::forget, 1)});
    }
    // 4.
    if (keep || f.page_title_state == 1) return status;
    // The order is fixed: footnotes (1), titles (0), a page_started with page_line, and then the
    // procedure titles. The forced value is handed to oda_new_title, where it means placing the
    // saved lines again instead of the stored ones.
    if (titles && !placed && !(skip && !forced)) {
      if (host::failed(status = send(agent, osel::system_titles, {int_item(0, 1)})) ||
          host::failed(status = send(agent, osel::system_titles, {int_item(0, 0)})) ||
          host::failed(status = send(document, psel::page_started, {int_item(aattr::page_line, 1)})))
        return status;
      ItemList title{int_item(aattr::forced, forced), int_item(aattr::procedure, 1)};
      if (total) title.add(*total);
      if (host::failed(status = send_attributes(agent, osel::new_title, title))) return status;
    }
    // The byline follows the titles, and the closing page_started comes after both.
    if (host::failed(status = send(agent, osel::byline))) return status;
    if (!(skip && !forced)) status = send(document, psel::page_started);
    return status;
  });
}

Status oda_system_titles(void* object, void* class_argument, int32_t selector, int32_t count,
                         AttributeItem* list) {
  const Frame frame = frame_of(object, class_argument, selector, true);
  Status status = host::status::ok;
  // The frame is entered and left by hand here, and there is no early return between setting the
  // table state aside and putting it back.
  if (!frame.enter(&status)) return status;
  PrinterOdaFields& f = frame.f;
  PrintContext* c = context_of(f);
  Object* document = f.markup.document;
  if (host::failed(status) || !c || !document) return frame.leave(status);
  PageState& p = c->page;
  const int32_t t = count > 0 ? item_int(list[0]) : 0;
  // 1.
  Object* table = p.produced_table;
  const int32_t seen = c->break_flags[1];
  const int16_t no_carry = p.no_carry;
  const int32_t breaks = p.table_breaks;
  ItemList asked{result_item(gendoc::doc_attr::current_table, host::type::object),
                 result_item(gendoc::doc_attr::current_cell, host::type::object)};
  get_attributes(document, asked);
  CaptionSlot captions[4];
  std::copy(p.captions, p.captions + 4, captions);
  p.produced_table = nullptr;
  c->break_flags[1] = 0;
  p.no_carry = 0;
  p.table_breaks = 0;
  std::fill(p.captions, p.captions + 4, CaptionSlot{});
  ItemList none{object_item(gendoc::doc_attr::current_table, nullptr),
                object_item(gendoc::doc_attr::current_cell, nullptr)};
  status = set_attributes(document, none);
  // 2.
  if (!host::failed(status)) {
    const int32_t width = std::max(p.available_width, 1);
    // The share of the width that the page number needs, in percent and rounded up. With a width
    // of 5000, a number of 300 and a gap of 60, 36000 / 5000 is 7.2 and the result is 8. The width
    // is held to at least 1 so that the division is possible.
    const int32_t allowance = (width + 100 * (p.number_width + p.number_gap) - 1) / width;
    // t is the kind the markup parent reads: 0 the titles, written down from the page top;
    // 1 the footnotes, written bottom-up (1587), last line first, each stacked up from the
    // page bottom by the placement.
    ItemList parent_items{int_item(0, t), int_item(aattr::bottom_up, t == 1),
                          result_item(aattr::written, host::type::int32),
                          int_item(aattr::paragraph_mode, 1), int_item(aattr::allowance, allowance)};
    // The parent composes the lines and sends them back as paragraphs; its answer in item 2 tells
    // whether something was written, and only then is space added.
    status = parent(frame.agent, class_argument, selector, parent_items.count(), parent_items.data());
    // 3.
    if (!host::failed(status) && item_int(parent_items[2]))
      status = send(document, psel::vspace, {int_item(aattr::bottom_up, t == 1)});
  }
  // 4.
  p.produced_table = table;
  c->break_flags[1] = seen;
  p.no_carry = no_carry;
  p.table_breaks = breaks;
  std::copy(captions, captions + 4, p.captions);
  ItemList back{object_item(gendoc::doc_attr::current_table, item_object(asked[0])),
                object_item(gendoc::doc_attr::current_cell, item_object(asked[1]))};
  const Status restored = set_attributes(document, back);
  if (host::failed(restored)) status = restored;
  return frame.leave(status);
}

// ---- titles

Status oda_new_title(void* object, void* class_argument, int32_t selector, int32_t count,
                     AttributeItem* list) {
  const Frame frame = frame_of(object, class_argument, selector, true);
  return frame.run([&]() -> Status {
    PrinterOdaFields& f = frame.f;
    Object* document = f.markup.document;
    Object* pool_owner = frame.agent;
    if (!document) return host::status::ok;
    // The lines stored by oda_title serve as defaults; oda_new_page relies on this and sends
    // neither a formatter nor lines. A list that is given replaces them, and a null array counts
    // as no lines.
    Object* formatter = f.markup.title_object;
    Object** lines = f.markup.title_lines;
    int32_t line_count = f.markup.title_count;
    if (const AttributeItem* item = find_item(list, count, aattr::title_object))
      formatter = static_cast<Object*>(item_object(*item));
    if (const AttributeItem* item = find_item(list, count, aattr::title_lines)) {
      lines = static_cast<Object**>(item->pointer);
      line_count = lines ? item_count(*item) : 0;
    }
    const AttributeItem* procedure_item = find_item(list, count, aattr::procedure);
    const AttributeItem* object_item_ = find_item(list, count, aattr::object_titles);
    // 1.
    bool procedure = procedure_item ? (item_int(*procedure_item) != 0 ||
                                       item_pointer_word(*procedure_item) != 0)
                                    : object_item_ == nullptr;
    if (zbugi("-pso_no_proctitle")) procedure = false;
    // again places the saved lines once more, and keep_only saves the lines without placing them.
    const bool again = find_int(list, count, aattr::forced, 0) != 0;
    const bool keep_only = find_int(list, count, aattr::keep_only, 0) != 0;
    const bool together = find_int(list, count, aattr::together, 0) != 0;
    const AttributeItem* total_item = find_item(list, count, aattr::total_lines);
    // 2.
    int32_t n = line_count;
    // With a total, the given lines are the last ones of a longer set. For a total of 5 and 2
    // lines the shift is 3, so they go to slots 3 and 4, slots 0 to 2 keep what earlier calls
    // saved, and the saved count becomes 5. A replay starts from slot 0 with no shift.
    int32_t shift = 0;
    if (procedure) {
      if (again) {
        n = f.saved_count;
      } else {
        f.saved_count = total_item ? item_int(*total_item) : n;
      }
      if (total_item && !again) shift = item_int(*total_item) - line_count;
    }
    // 3, 4. An object's footnotes stand a line clear of what it drew, as RTF leaves them.
    Status status = host::status::ok;
    const bool object_footnotes = !procedure && !keep_only && n > 0 &&
                                  find_int(list, count, aattr::footnotes, 0) != 0;
    if (object_footnotes &&
        host::failed(status = send(document, psel::vspace, {double_item(pattr::space_before, 2.0)})))
      return status;
    int32_t placed_lines = 0;
    for (int32_t i = 0; i < n; ++i) {
      const bool last = i == n - 1;
      std::string text;
      char just = 0, second = 0;
      int32_t options[3] = {};
      int32_t before = 0, after = 0, kept = 0;
      // A saved line lies in the set's 25 slots; one outside them is placed but not saved.
      const int32_t slot = i + shift;
      SavedTitle* saved = slot >= 0 && slot < saved_title_count ? &f.saved[slot] : nullptr;
      // Null for a replay, for a position past the given lines and for an empty entry. Outside a
      // replay, null means a blank line.
      Object* line = !again && lines && i < line_count ? lines[i] : nullptr;
      if (procedure && again) {
        if (!saved) continue;
        text = std::string(text_of(saved->text));
        just = saved->just;
        std::memcpy(options, saved->options, sizeof options);
        before = saved->before;
        after = saved->after;
        kept = saved->together;
      } else if (line) {
        // The line object fills this array through the pointer in the second item and answers the
        // rest in place. The items are read by index below, so their order must not change.
        int32_t record[3] = {};
        ItemList ask{array_item(0, host::type::object_array, nullptr, 0),
                     pointer_item(0, record),
                     result_item(oattr::justification, host::type::character),
                     result_item(oattr::second_justification, host::type::character),
                     result_item(oattr::text_reference, host::type::text_reference),
                     int_item(oattr::skip, 0), int_item(280, 0), int_item(oattr::keep, 0)};
        if (host::failed(status = send_attributes(line, aattr::options, ask))) return status;
        std::memcpy(options, record, sizeof options);
        just = static_cast<char>(item_int(ask[2]));
        second = static_cast<char>(item_int(ask[3]));
        before = item_int(ask[5]);
        after = item_int(ask[6]);
        kept = item_int(ask[7]);
        // The reference obtained from the line goes on to the formatter, which returns the
        // finished text. With no formatter the text stays empty and nothing is placed.
        AttributeItem value = result_item(oattr::value, host::type::text_reference);
        value.value.address = item_object(ask[4]);
        ItemList format{value, result_item(oattr::formatted, host::type::string)};
        if (formatter &&
            host::failed(status = send_attributes(formatter, host::output_selector::format_value,
                                                  format)))
          return status;
        text = std::string(item_text(format[1]));
        // Procedure lines are saved with their options and spacing as well as their text, because
        // a replay does not ask the line objects again. This happens before the keep_only test
        // below, so lines that are not placed yet are saved too.
        if (procedure && saved) {
          set_gen_string(nullptr, pool_owner->pool, &saved->text, text.data(),
                         static_cast<int32_t>(text.size()), gen::no_split, gen::raw_append);
          saved->just = just;
          std::memcpy(saved->options, options, sizeof options);
          saved->before = before;
          saved->after = after;
          saved->together = kept;
        }
      } else {
        if (host::failed(status = send(document, psel::vspace))) return status;
        // Emptying the slot makes a replay skip it, where an older text would otherwise show up
        // again.
        if (procedure && !again && saved) saved->text.length = 0;
        continue;
      }
      if (text.empty() || keep_only) continue;
      ++placed_lines;
      const char letter = upper(just);
      const char* style = title_style(text, options[1]);
      // An object's titles keep with the object's first lines, as its head rows do: a table
      // that goes on to the next page before its body starts takes its titles along.
      const bool object_title = !procedure && find_int(list, count, aattr::footnotes, 0) == 0;
      // Three procedure titles get 2500, 2500 and 0. Three footnotes of an object without the
      // together item get 3, 3 and 0. For the object's titles the last line also gets 2500, which
      // ties it to the object.
      const int32_t keep = last ? (object_title ? keep_all : 0)
                           : (together || procedure) ? keep_all
                                                      : n;
      ItemList paragraph{string_item(pattr::text, text), string_item(aattr::vjust, "T")};
      // The second justification counts only when the first is absent. With neither, no
      // justification is sent.
      if (letter) paragraph.add(char_item(pattr::just, letter));
      else if (second) paragraph.add(char_item(oattr::second_justification, second));
      paragraph.add(int_item(oattr::skip, before));
      paragraph.add(int_item(280, after));
      paragraph.add(int_item(oattr::keep, kept));
      paragraph.add(int_item(aattr::same_style, 1));
      paragraph.add(int_item(aattr::placement_mode, procedure ? 2 : 0));
      paragraph.add(int_item(aattr::keep_next, keep));
      paragraph.add(string_item(aattr::style, style));
      if (host::failed(status = send_attributes(document, psel::format_paragraph, paragraph)))
        return status;
    }
    // 5.
    if (n > 0 && !keep_only) status = send(document, psel::vspace);
    (void)placed_lines;
    return status;
  });
}

Status oda_title(void* object, void* class_argument, int32_t selector, int32_t count,
                 AttributeItem* list) {
  const Frame frame = frame_of(object, class_argument, selector, true);
  return frame.run([&]() -> Status {
    PrinterOdaFields& f = frame.f;
    Object* agent = frame.agent;
    // The first two items are taken by position, the formatter and then the lines; the others are
    // found by their codes.
    if (count < 2) return host::status::bad_request;
    auto* formatter = static_cast<Object*>(item_object(list[0]));
    AttributeItem& lines = list[1];
    AttributeItem* rest = list + 2;
    const int32_t rest_count = count - 2;
    const AttributeItem* now = find_item(rest, rest_count, aattr::object_titles);
    const AttributeItem* procedure = find_item(rest, rest_count, aattr::procedure);
    const int32_t total = find_int(rest, rest_count, aattr::total_lines, 0);
    const int32_t together = find_int(rest, rest_count, aattr::together, 0);
    const int32_t footnotes = find_int(rest, rest_count, aattr::footnotes, 0);
    // A value may arrive as an integer or as a pointer, so either one being nonzero counts as yes.
    const bool print_now = now && (item_pointer_word(*now) != 0 || item_int(*now) != 0);
    const int32_t procedure_value =
        procedure ? (item_pointer_word(*procedure) ? 1 : item_int(*procedure)) : 0;
    auto** given = static_cast<Object**>(lines.pointer);
    // A null array or a negative count becomes 0, so the loops below do not run over it.
    const int32_t given_count = given ? std::max(item_count(lines), 0) : 0;
    // 1.
    if (!print_now) {
      // Nothing is printed yet. The line pointers are stored for the next page, up to
      // max_stored_titles, and the unused places are set to null. oda_new_title then gets the
      // complete list with keep_only, so the texts are formatted and saved now.
      const int32_t n = std::min(given_count, markup::max_stored_titles);
      f.markup.title_object = formatter;
      for (int32_t i = 0; i < markup::max_stored_titles; ++i)
        f.markup.title_lines[i] = i < n ? given[i] : nullptr;
      f.markup.title_count = n;
      return send(agent, osel::new_title,
                  {object_item(aattr::title_object, formatter),
                   array_item(aattr::title_lines, host::type::object_array, given, given_count),
                   int_item(aattr::object_titles, 0), int_item(aattr::procedure, procedure_value),
                   int_item(aattr::total_lines, total), int_item(aattr::together, together),
                   int_item(aattr::footnotes, footnotes), int_item(aattr::keep_only, 1)});
    }
    // 2.
    if (f.markup.page_pending) {
      // Object titles belong on the page that is still to come, so it is started first. The first
      // page of a procedure carries the label of the top contents entry as its name; later ones
      // ask for finish_page instead.
      ItemList page{int_item(aattr::titles_wanted, 1)};
      if (!f.markup.first_page) {
        page.add(int_item(aattr::finish_page, 1));
      } else {
        const char* label = "";
        int32_t length = 0;
        entry_label(f.markup.top_entry, &label, &length);
        page.add(int_item(aattr::finish_page, 0));
        page.add(string_item(aattr::name, label, length));
        page.add(int_item(aattr::first_of_procedure, 1));
      }
      page.add(int_item(aattr::total_lines, total));
      Status status = send_attributes(agent, osel::new_page, page);
      // Cleared even when the page failed, so the next title does not try to start it again.
      f.markup.page_pending = 0;
      f.markup.first_page = 0;
      // The presence of the procedure item is tested, not its value. The new page has already gone
      // through the procedure titles, so placing them here would print them twice.
      if (host::failed(status) || procedure) return status;
      return send(agent, osel::new_title,
                  {object_item(aattr::title_object, formatter),
                   array_item(aattr::title_lines, host::type::object_array, given, given_count),
                   int_item(aattr::object_titles, 1), int_item(aattr::procedure, 0),
                   int_item(aattr::total_lines, total), int_item(aattr::together, together),
                   int_item(aattr::footnotes, footnotes)});
    }
    // With no page waiting, the lines are placed at once where the document stands.
    return send(agent, osel::new_title,
                {object_item(aattr::title_object, formatter),
                 array_item(aattr::title_lines, host::type::object_array, given, given_count),
                 int_item(aattr::object_titles, 1), int_item(aattr::procedure, procedure_value),
                 int_item(aattr::total_lines, total), int_item(aattr::together, together),
                 int_item(aattr::footnotes, footnotes)});
  });
}

Status oda_byline(void* object, void* class_argument, int32_t selector, int32_t count,
                  AttributeItem* list) {
  const Frame frame = frame_of(object, class_argument, selector, false);
  return frame.run([&]() -> Status {
    PrinterOdaFields& f = frame.f;
    Object* document = f.markup.document;
    for_each_item(list, count, [&](AttributeItem& item) {
      // Answered before the checks below, so the caller sees 1 even when no byline is drawn.
      if (item.code == aattr::returned) put_int(item, 1);
    });
    if (!document) return host::status::ok;
    // 1.
    Status status = send(document, psel::flush);
    if (host::failed(status)) return status;
    if (find_int(list, count, aattr::forget, 0)) f.byline.length = 0;
    // 2.
    double on = 0;
    // An option that cannot be read and one that is 0 both end the method without a byline. The
    // kept text has already been dropped by then if the caller asked for that.
    if (xyrngef(byline_option, nullptr, 0, &on, 0, task_context()) != 0 || on == 0)
      return host::status::ok;
    // 3.
    std::string text;
    // The text given by the caller comes first, then the kept one, and last the line the BY view
    // supplies.
    if (const AttributeItem* given = find_item(list, count, pattr::text)) {
      text = std::string(item_text(*given));
    } else if (f.byline.length > 0) {
      text = std::string(text_of(f.byline));
    } else if (auto* view = static_cast<Object*>(f.markup.by_view.owner)) {
      ItemList line{result_item(oattr::byline, host::type::string)};
      if (host::failed(status = get_attributes(view, line))) return status;
      text = std::string(item_text(line[0]));
    }
    // 4.
    status = send(document, psel::format_caption,
                  {string_item(pattr::text, text), char_item(aattr::caption_position, 'Y'),
                   string_item(aattr::style, "ByLine"), int_item(aattr::keep_next, keep_all)});
    // Only a text given by the caller, and only after it was placed, is kept for later pages. A
    // line from the view is not kept, so it is asked for anew and follows the current BY group.
    if (!host::failed(status) && find_item(list, count, pattr::text))
      set_gen_string(nullptr, frame.agent->pool, &f.byline, text.data(),
                     static_cast<int32_t>(text.size()), gen::no_split, gen::raw_append);
    return status;
  });
}

// ---- contents entries

Status oda_make_dir(void* object, void* class_argument, int32_t selector, int32_t count,
                    AttributeItem* list) {
  const Frame frame = frame_of(object, class_argument, selector, true);
  return frame.run([&]() -> Status {
    PrinterOdaFields& f = frame.f;
    PrintContext* c = context_of(f);
    Object* document = f.markup.document;
    auto* entry = count > 0 ? static_cast<host::ContentsEntry*>(item_object(list[0])) : nullptr;
    if (!entry || !c || !document) return host::status::ok;
    // Entries that fail the flag test and output of kind 1 make no contents entry, and that is not
    // an error.
    if ((static_cast<uint32_t>(entry->flags) & written_mask) != 0x2000 || c->output_kind == 1)
      return host::status::ok;
    // An entry that was handled before is not added twice. The same visited set is asked in
    // oda_end_dir, where a level is closed only for an entry found in it.
    if (have_visited_dir(entry, frame.agent->pool, &f.visited)) return host::status::ok;
    const char* name = host::entry_text(entry);
    const std::string_view name_text(name, static_cast<size_t>(entry->name_length));
    const std::string_view label_text(name + entry->name_length + 1,
                                      static_cast<size_t>(entry->label_length));
    const bool folder = entry->parent != nullptr;
    const bool label_on = option_on("LABEL");
    std::string_view text = label_text;
    const char* style = folder ? "ContentFolder" : "ContentProcLabel";
    // The low byte is read as signed, so "not negative" means that bit 0x80 is clear. A top entry
    // with flags 0x2080 can show its label, one with 0x2002 shows its name. Entries with a parent
    // need just a label and the LABEL option.
    if (!label_on || label_text.empty() ||
        (!folder && static_cast<int8_t>(entry->flags & 0xFF) >= 0)) {
      text = name_text;
      style = folder ? "ContentItem" : "ContentProcName";
    }
    // Replaces whichever style was chosen above, while the chosen text stays.
    if (!(entry->flags & by_group_entry)) style = "ByContentFolder";
    Status status = send(document, toc_selector,
                         {string_item(aattr::name, text),
                          int_item(aattr::opens_level, (entry->flags & leaf) ? 0 : 1),
                          int_item(aattr::takes_pending, (entry->flags & by_group_entry) ? 0 : 1),
                          string_item(aattr::style, style)});
    if (host::failed(status) || f.no_file) return status;
    const uint32_t kind = c->output_kind;
    // An output kind outside these four gives 0, and no notice is sent for it.
    const int32_t code = kind == 0x1000000   ? 11
                         : kind == 0x40000000 ? 10
                         : kind == 0x20000000 ? 12
                         : kind == 0x80000000 ? 13
                                              : 0;
    if (code && c->output_path.length > 0) {
      ItemList notice{int_item(0, code), pointer_item(0, entry),
                      string_item(0, c->output_path.data, c->output_path.length)};
      // A refused notice is not an error for the caller, but the entry is left without the mark
      // for this output kind.
      if (host::failed(send_attributes(layer_context(f),
                                       contents_notice, notice)))
        return host::status::ok;
    }
    // Bits are added to the flags and none removed. The work is done unsigned because 0x80000000
    // does not fit a signed 32-bit value.
    entry->flags = static_cast<int32_t>(static_cast<uint32_t>(entry->flags) | kind);
    return status;
  });
}

Status oda_end_dir(void* object, void* class_argument, int32_t selector, int32_t count,
                   AttributeItem* list) {
  const Frame frame = frame_of(object, class_argument, selector, true);
  return frame.run([&]() -> Status {
    PrinterOdaFields& f = frame.f;
    auto* entry = count > 0 ? static_cast<host::ContentsEntry*>(item_object(list[0])) : nullptr;
    Status status = host::status::ok;
    // Leaves opened no level, and entries that oda_make_dir passed over added nothing, so closing
    // for them would end a level that belongs to another entry. The parent's version runs in these
    // cases too.
    if (entry && f.markup.document && !(entry->flags & leaf) &&
        have_visited_dir(entry, nullptr, &f.visited))
      status = send(f.markup.document, toc_selector, {int_item(aattr::keep, 1)});
    if (host::failed(status)) return status;
    return parent(object, class_argument, selector, count, list);
  });
}

Status oda_add_object(void* object, void* class_argument, int32_t selector, int32_t count,
                      AttributeItem* list) {
  const Frame frame = frame_of(object, class_argument, selector, true);
  return frame.run([&]() -> Status {
    PrinterOdaFields& f = frame.f;
    if (!f.markup.document) return host::status::ok;
    const AttributeItem* label = find_item(list, count, pattr::text);
    const AttributeItem* style = find_item(list, count, aattr::style);
    const int32_t folder = find_int(list, count, aattr::folder, 0);
    // An object is used as the style directly. A string is looked up by name, and without a style
    // the name depends on whether the entry is a folder.
    void* handle = style && style->type == host::type::object ? item_object(*style) : nullptr;
    if (!handle) {
      const std::string_view name = style && style->type == host::type::string
                                        ? item_text(*style)
                                        : std::string_view(folder ? "ContentFolder" : "ContentItem");
      handle = zungstl(layer_context(f), nullptr, 0, name.data(),
                       static_cast<int32_t>(name.size()));
    }
    // An object without a label makes no contents entry and still counts as success.
    if (!label) return host::status::ok;
    return send(f.markup.document, toc_selector,
                {string_item(aattr::name, item_text(*label)), int_item(aattr::opens_level, folder),
                 object_item(aattr::style, handle)});
  });
}

Status oda_end_object(void* object, void* class_argument, int32_t selector, int32_t,
                      AttributeItem*) {
  // Works without the frame: a document that has failed is still asked to close the level, and its
  // status goes back unchanged.
  PrinterOdaFields& f = fields(object, class_argument);
  if (traced(f)) zuntrce(class_info(class_argument), 0, selector, "%s", "Entered.");
  if (!f.markup.document) return host::status::ok;
  return send(f.markup.document, toc_selector, {int_item(aattr::keep, 1)});
}

}  // namespace kel::printer

namespace {
using namespace kel::printer;
namespace markup = kel::markup;

// Selectors missing from this table are answered by MARKUP.ODA. The methods that extend its work
// instead of replacing it call parent themselves.
constexpr kel::MethodRegistration methods[] = {
    {psel::new_object, &oda_new, host::registration::class_method},
    {psel::delete_object, &oda_delete},
    {kel::markup::oda_selector::new_page, &oda_new_page},
    {kel::markup::oda_selector::system_titles, &oda_system_titles},
    {kel::markup::oda_selector::new_title, &oda_new_title},
    {kel::markup::oda_selector::byline, &oda_byline},
    {kel::markup::oda_selector::default_style, &oda_default_style},
    {kel::markup::oda_selector::default_color, &oda_default_color},
    {kel::markup::oda_selector::presentation, &oda_presentation},
    {kel::markup::oda_selector::has_after_notes, &oda_has_after_notes},
    {kel::markup::oda_selector::renew, &oda_renew},
    {kel::markup::oda_selector::make_dir, &oda_make_dir},
    {kel::markup::oda_selector::end_dir, &oda_end_dir},
    {kel::markup::oda_selector::add_object, &oda_add_object},
    {kel::markup::oda_selector::end_object, &oda_end_object},
    {kel::markup::oda_selector::title, &oda_title},
};

// Offsets count from the start of PrinterOdaFields, so a field in the markup part needs the offset
// of that part added to its own. The table follows the structure by itself when fields move.
constexpr host::AttributeTableEntry attributes[] = {
    {.code = 295, .offset = static_cast<int32_t>(offsetof(PrinterOdaFields, object_295)),
     .flags = host::attribute_flags::ordinary, .type = host::type::object},
    // The document's environment manager takes its string manager from the agent.
    {.code = 284,
     .offset = static_cast<int32_t>(offsetof(PrinterOdaFields, markup) +
                                    offsetof(markup::OdaFields, string_manager)),
     .flags = host::attribute_flags::ordinary, .type = host::type::object},
};

constexpr const char* module_names[] = {"KELPSO  "};

}  // namespace

host::Status psooda(host::ClassLoadRequest* request) {
  // PrinterOdaFields contains the markup agent's fields as its markup member, so one instance
  // block serves both, and the overrides read the parent's state directly through it.
  return kel::load_class(request, {.name_space = "PRINTER",
                                   .class_name = "ODA",
                                   .parent = "MARKUP.ODA",
                                   .module_names = module_names,
                                   .class_flags = 0x801,
                                   .instance_size = sizeof(PrinterOdaFields),
                                   .methods = methods,
                                   .attributes = attributes});
}
