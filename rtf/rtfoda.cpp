// RTF.ODA's life, files and bookmarks: creation, the destination's opening (the file, its
// stem and extension, the anchor base, the new-file and data-panel options), the default
// style from the registry, the numbered files of the new-file modes, contents entries handed
// to the contents service, and the bookmarks written before each output object.
// Choices of this build: a bookmark's name is escaped, so that an anchor base holding a
// backslash or a brace cannot break the document; delete answers the first failure of the
// document's end and close (a full disk must not pass for a written file), and the parent's
// delete runs all the same.
#include "rtf/rtfoda.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "common/attrs.h"
#include "common/classarg.h"
#include "common/classload.h"
#include "common/genutil.h"
#include "common/prtctx.h"
#include "common/wobmth.h"
#include "common/wzclchr.h"
#include "common/wzstr.h"
#include "common/zunnls.h"
#include "host/contents.h"
#include "host/services.h"
#include "markup/mrkstr.h"
#include "rtf/rtfdoc.h"
#include "rtf/rtftext.h"

namespace kel::rtf {

using host::AttributeItem;
using host::Object;
using host::Status;

// ---- shared with the pages

OdaFields& oda_fields(void* object, const void* class_argument) {
  return instance_data<OdaFields>(object, class_argument);
}

// Tracing is on when the lowest bit of the first byte behind word_0 is set; a null word_0 means no
// tracing.
bool traced(const OdaFields& f) {
  return f.markup.host.word_0 && (*static_cast<const uint8_t*>(f.markup.host.word_0) & 1);
}

// Runs the same selector with the same list in the parent class, on the same object. An override
// calls this at the point where the inherited work belongs, so its own steps can come before or
// after it.
Status agent_parent(void* object, void* class_argument, int32_t selector, int32_t count,
                    AttributeItem* list) {
  return wobmth(static_cast<Object*>(object),
                static_cast<const host::ClassLoadRequest*>(class_argument)->parent_class, selector,
                count, list);
}

// The text goes through a fixed format, so a percent sign in it is printed and not interpreted.
void agent_trace(const OdaFields& f, void* class_argument, int32_t selector, const char* what) {
  if (traced(f)) zuntrce(class_info(class_argument), 0, selector, "%s", what);
}

Status send_self(Object* agent, int32_t selector, ItemList items) {
  return send_attributes(agent, selector, items);
}

// Pieces left in the block by earlier use are forgotten here, so a writer starts with an empty
// list. With a null block every method does nothing and answers status_.
PieceWriter::PieceWriter(PutBlock* block) : block_(block) {
  if (block_) block_->piece_count = 0;
}

// The first failure stays in status_: later calls add nothing and return it, so a caller may chain
// several calls and test only the last one. A full piece list is sent before the new piece is
// entered.
Status PieceWriter::add(std::string_view text, int32_t flags) {
  if (host::failed(status_) || !block_) return status_;
  if (block_->piece_count >= piece_room && host::failed(flush())) return status_;
  block_->pieces[block_->piece_count++] =
      text_piece(text.data(), static_cast<int32_t>(text.size()), flags);
  return status_;
}

// Formats into the writer's own store and queues the result as one piece. One call yields at most
// 511 characters; longer output is cut without a failure.
Status PieceWriter::format(int32_t flags, const char* format, ...) {
  if (host::failed(status_) || !block_) return status_;
  constexpr int32_t longest = 512;
  // vsnprintf is told it has 512 bytes whatever is really left, so that much must be free before
  // the call.
  if (store_room - used_ < longest && host::failed(flush())) return status_;
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(store_ + used_, static_cast<size_t>(longest), format, args);
  va_end(args);
  // vsnprintf answers the length it wanted, not the length it stored: a wanted 600 becomes 511
  // here, the last byte being the terminator. A negative answer, an encoding error, becomes an
  // empty piece.
  const int32_t length = std::clamp(n, 0, longest - 1);
  const std::string_view text(store_ + used_, static_cast<size_t>(length));
  used_ += length;
  return add(text, flags);
}

// Sends the queued pieces to the body and empties the queue. After a failure the queue is emptied
// without being sent. Pieces still queued when the caller is done need a last flush.
Status PieceWriter::flush() {
  if (!block_) return status_;
  if (!host::failed(status_) && block_->piece_count > 0) status_ = put_pieces(*block_, target::body);
  block_->piece_count = 0;
  used_ = 0;
  return status_;
}

namespace {

namespace osel = markup::oda_selector;

namespace oattr {
constexpr int16_t page_break = 435;
constexpr int16_t data_panel = 799;
constexpr int16_t keep_given = 2507;
constexpr int16_t anchor_base = 555;
constexpr int16_t new_file = 559;
constexpr int16_t file_path = 1870;
constexpr int16_t file_path_2 = 1871;
constexpr int16_t file_path_3 = 1872;
constexpr int16_t file_kind = 1880;
constexpr int16_t stem = 1008;
constexpr int16_t extension = 1009;
constexpr int16_t put_block = 1777;
constexpr int16_t open_state = 708;
constexpr int16_t folder = 1021;
constexpr int16_t fresh_answer = 1324;
}  // namespace oattr

// The failure whose message has already been given. oda_presentation returns it after logging, and
// does not log again when it receives it.
constexpr int32_t quiet_code = host::status::quiet_failure;
constexpr int32_t message_set = 580;
constexpr int32_t cannot_start = 192;
constexpr int32_t new_file_by_fileref = 233;
constexpr int32_t unsupported_value = 423;
constexpr int32_t contents_notice = 543;
// Set on a contents entry by oda_make_dir once it has been dealt with; the value equals the
// contents mask that oda_new stores.
constexpr int32_t rtf_entry_bit = 0x10000;
constexpr int32_t by_group_entry = 0x1000;
constexpr int32_t written_entry = 0x2000;
constexpr int32_t root_entry = 0x0001;
// Holds the seven characters of the "Styles." prefix and up to 33 of the style's name.
constexpr int32_t style_room = 40;

// The request that continues the document in its next numbered file.
Status renew_document(OdaFields& f) {
  // Set before the request goes out, so it stays set even if the request fails. The callers test
  // it first and do not ask for another file while it is set, which keeps two triggers in a row,
  // such as a contents entry and an object setup, from each starting one.
  f.fresh = 1;
  return send_self(f.markup.document, sel::renew, {int_item(attr::next_file, 1)});
}

// Null when there is no output context; oda_make_dir sends no notice in that case.
Object* layer_context(const OdaFields& f) {
  const host::OutputContext* context = f.markup.host.output_context;
  return context ? static_cast<Object*>(context->layer_context) : nullptr;
}

// ---- bookmarks

Status write_bookmark(OdaFields& f) {
  // 1.
  if (f.anchor_length <= 0) return host::status::ok;
  // 2.
  PutBlock* b = f.put;
  // Without a block nothing is written and the anchor does not advance, so the name is still
  // unused when a block is there.
  if (!b) return host::status::ok;
  // The start and the end mark carry the same name and enclose nothing, so the bookmark is a
  // point. The second prefix also closes the group of the first, and the brace after the loop
  // closes the last one. The counts 14 and 13 are the lengths of the two literals and must change
  // with them.
  for (int32_t part = 0; part < 2; ++part) {
    Status status = append(b, part == 0 ? "{\\*\\bkmkstart " : "}{\\*\\bkmkend ",
                           part == 0 ? 14 : 13, piece::transcode);
    if (host::failed(status)) return status;
    // A negative answer is a failure status; other values are not needed here.
    const int32_t n = esc_rtf(b, f.anchor, f.anchor_length, protect::escape);
    if (n < 0) return n;
  }
  if (Status status = append(b, "}", 1, piece::transcode); host::failed(status)) return status;
  // 3.
  ++f.anchor_number;
  // The name just written is replaced by the next one, so f.anchor holds a name not yet used. From
  // the initial state the names run IDX, IDX1, IDX2; going from 9 to 10 raises digits from 1 to 2.
  int32_t digits = 1;
  for (int32_t n = f.anchor_number; n >= 10; n /= 10) ++digits;
  // When base and number no longer fit, the base loses characters at its end and the number stays
  // whole, since the number is what tells the names apart. The shorter base is kept for later
  // names too.
  if (f.anchor_base_length + digits > anchor_room) f.anchor_base_length = anchor_room - digits;
  wzclchr(f.anchor_number, f.anchor + f.anchor_base_length, digits);
  f.anchor_length = f.anchor_base_length + digits;
  // 4.
  f.bookmark_written = 1;
  return host::status::ok;
}

// ---- life

Status oda_new(void* info, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  list[0].type = host::type::object;
  const Status status = parent_new(info, class_argument, count, list);
  if (host::failed(status)) return status;
  auto* self = static_cast<Object*>(item_object(list[0]));
  if (!self) return host::status::no_memory;
  OdaFields& f = oda_fields(self, class_argument);
  // These masks and the defaults below can be set only after the parent has created the object and
  // its instance data.
  f.markup.page_mask = 0x10000;
  f.markup.contents_mask = 0x10000;
  // A new agent counts as fresh, so the new-file modes do not ask for a second file before the
  // first is used.
  f.fresh = 1;
  std::memcpy(f.anchor, "IDX", 3);
  f.anchor_length = 3;
  f.anchor_base_length = 3;
  f.anchor_number = 0;
  return status;
}

// A document that is still open is ended and closed before the parent's delete, while the agent is
// still whole. Close is sent even when the end failed, and the end's failure is the one reported.
Status oda_delete(void* object, void* class_argument, int32_t, int32_t count,
                  AttributeItem* list) {
  OdaFields& f = oda_fields(object, class_argument);
  Status status = host::status::ok;
  if (Object* document = f.markup.document) {
    // The document is asked because oda_init may already have ended and closed it at the term
    // selector.
    ItemList open{result_item(oattr::open_state, host::type::int32)};
    status = get_attributes(document, open);
    if (!host::failed(status) && item_int(open[0])) {
      // The whole file is joined and written at its end: a failure there is the run's.
      const Status ended = send_self(document, agent_selector::doc_end);
      const Status closed = send_self(document, agent_selector::close);
      status = host::failed(ended) ? ended : closed;
      if (host::failed(status)) xprrlog(0, status);
    }
  }
  const Status deleted = parent_delete(object, class_argument, count, list);
  return host::failed(status) ? status : deleted;
}

// ---- presentation

// Step 4: the anchor base: its trailing number goes on counting.
void take_anchor_base(OdaFields& f, std::string_view base) {
  // A base longer than the anchor's room is cut to it before the number is looked for, so digits
  // beyond the cut do not count.
  const auto length = static_cast<int32_t>(std::min<size_t>(base.size(), anchor_room));
  std::memcpy(f.anchor, base.data(), static_cast<size_t>(length));
  int32_t number = -1, before = 0, after = 0;
  const char* stem = nullptr;
  const char* suffix = nullptr;
  // A failed parse is not an error: the whole base is then taken as text without a number.
  if (host::failed(zunext(2, f.anchor, length, &number, &stem, &before, &suffix, &after))) {
    number = -1;
    before = length;
    after = 0;
  }
  f.anchor_length = length;
  // Counting goes on only from a number at the very end. If zunext reports 9 with four characters
  // before it for "chap9", the first bookmark is chap9 and the next chap10. With text after the
  // number, or none at all, the whole base is kept and 1 is appended for the second bookmark.
  if (after > 0 || number < 0) {
    f.anchor_base_length = length;
    f.anchor_number = 0;
  } else {
    f.anchor_base_length = before;
    f.anchor_number = number;
  }
}

// Opens or changes the destination. The options are collected from the list first, the parent then
// runs, and only after it are the document and its put block read and the new-file and data-panel
// options checked. It succeeds only with a document at hand; otherwise it ends in the quiet
// failure.
Status oda_presentation(void* object, void* class_argument, int32_t selector, int32_t count,
                        AttributeItem* list) {
  auto* agent = static_cast<Object*>(object);
  OdaFields& f = oda_fields(object, class_argument);
  const AttributeItem* anchor_base = nullptr;
  bool new_file_given = false;
  bool file_given = false;
  // 1.
  Status status = host::status::ok;
  ItemList paths;
  // The walk cannot be left early, so each later item is skipped once one has failed.
  for_each_item(list, count, [&](AttributeItem& item) {
    if (host::failed(status)) return;
    switch (item.code) {
      case attr::fileref:
      case attr::path:
      case attr::catalog_entry: {
        // Kept in the instance, so a later call that names no file still passes the tests on
        // file_attribute below. file_given, by contrast, tells only of this call.
        f.file_attribute = item.code;
        file_given = true;
        const std::string_view text = item_text(item);
        // A fileref has no path to take apart, so stem and extension are left as they were.
        if (text.empty() || item.code == attr::fileref) break;
        int32_t number = 0, stem_length = 0, suffix_length = 0;
        const char* stem = nullptr;
        const char* suffix = nullptr;
        status = zunext(item.code == attr::path ? 0 : 3, text.data(),
                        static_cast<int32_t>(text.size()), &number, &stem, &stem_length, &suffix,
                        &suffix_length);
        if (host::failed(status)) break;
        // Both are set on every parse, with an empty string for a part not found, so that a stem
        // or extension from an earlier file does not survive.
        ItemList names{string_item(oattr::stem, stem ? stem : "", stem ? stem_length : 0),
                       string_item(oattr::extension, suffix ? suffix : "",
                                   suffix ? suffix_length : 0)};
        status = set_attributes(agent, names);
        break;
      }
      case oattr::anchor_base:
        // Only remembered: the base is applied after the parent has succeeded, so a failed opening
        // leaves the current anchor alone.
        anchor_base = &item;
        break;
      case oattr::new_file:
        new_file_given = true;
        break;
      case oattr::data_panel:
        f.data_panel = item_int(item);
        break;
      case oattr::keep_given:
        f.value_836 = item_int(item);
        break;
      case oattr::file_path:
      case oattr::file_path_2:
      case oattr::file_path_3:
        // All three codes are stored under the first one, with the kind set to catalog entry. They
        // are gathered here and set after the walk.
        paths.add(string_item(oattr::file_path, item_text(item)));
        paths.add(int_item(oattr::file_kind, attr::catalog_entry));
        break;
      default:
        break;
    }
  });
  // 2.
  if (!host::failed(status) && paths.count() > 0) status = set_attributes(agent, paths);
  // 3, 4.
  if (!host::failed(status) && f.file_attribute != 0) {
    status = agent_parent(object, class_argument, selector, count, list);
    if (!host::failed(status)) {
      if (anchor_base && !item_text(*anchor_base).empty())
        take_anchor_base(f, item_text(*anchor_base));
      if (Object* document = f.markup.document) {
        ItemList read{result_item(oattr::put_block, host::type::address),
                      result_item(oattr::open_state, host::type::int32)};
        status = get_attributes(document, read);
        if (!host::failed(status)) {
          f.put = static_cast<PutBlock*>(item_object(read[0]));
          // NEWFILE= was given as 0 and the document is not open: the next numbered file is asked
          // for, unless this same call names a file itself.
          if (new_file_given && f.markup.value_559 == 0 && !item_int(read[1]) && !file_given)
            status = renew_document(f);
        }
      }
    }
  }
  // 5.
  if (!host::failed(status) && f.file_attribute != 0) {
    // A nonzero mode is accepted only with a path. For other kinds of file it is reported and set
    // to 0, which turns off the renewals in the later methods; the status is untouched, so the run
    // goes on.
    if (new_file_given && f.markup.value_559 != 0 && f.file_attribute != attr::path) {
      xpmlog(message_set, new_file_by_fileref);
      f.markup.value_559 = 0;
    } else if (f.markup.value_559 == 3) {
      xpmlog(message_set, unsupported_value, 8, "NEWFILE=");
      f.markup.value_559 = 0;
    }
    // Reported in the same way and replaced by -3, without failing the call.
    if (f.data_panel == -1) {
      xpmlog(message_set, unsupported_value, 10, "DATAPANEL=");
      f.data_panel = -3;
    }
  }
  // 6.
  if (f.markup.document && !host::same_status(status, quiet_code)) return status;
  // A failure is said once, where it arose (a body file that cannot be opened is named with
  // its reason there); the destination's own message is for a start that nothing explains.
  if (host::failed(status)) {
    if (!host::same_status(status, quiet_code)) xprrlog(0, status);
    return quiet_code;
  }
  // Reached when nothing failed and there is still no document, for example when no file attribute
  // was ever given and the parent was therefore not called.
  xpmlog(message_set, cannot_start);
  return quiet_code;
}

Status oda_default_style(void* object, void* class_argument, int32_t, int32_t, AttributeItem*) {
  auto* agent = static_cast<Object*>(object);
  OdaFields& f = oda_fields(object, class_argument);
  // 1-3.
  char value[style_room];
  // Goes in as the room of value and comes back as the length found. With no length the style
  // template keeps its value.
  int32_t length = style_room;
  zunnlsg(agent->pool, "RTF", "Selected Style", value, &length);
  if (length <= 0) return host::status::ok;
  // 4.
  char name[style_room];
  // A value of more than 33 characters is cut so that prefix and value fit the 40 bytes. The name
  // is passed with its length and has no terminator.
  const int32_t n = std::min<int32_t>(length, style_room - 7);
  std::memcpy(name, "Styles.", 7);
  std::memcpy(name + 7, value, static_cast<size_t>(n));
  f.markup.style_template = static_cast<Object*>(zungstl(layer_context(f), nullptr, 0, name, 7 + n));
  return host::status::ok;
}

// ---- procedures and objects

Status oda_init(void* object, void* class_argument, int32_t selector, int32_t count,
                AttributeItem* list) {
  OdaFields& f = oda_fields(object, class_argument);
  Status status = host::status::ok;
  if (selector == osel::init) {
    // The fifth argument is optional; without it page_start is 0, which also keeps oda_setup from
    // sending its page request.
    f.page_start = count > 4 ? item_int(list[4]) : 0;
    f.byline_count = 0;
    status = agent_parent(object, class_argument, selector, count, list);
    if (host::failed(status)) return status;
    // Modes 1 and 5 start a file here. Mode 2 does so in oda_setup, and mode 5 also in oda_dirf.
    const int32_t mode = f.markup.value_559;
    if ((mode == 1 || mode == 5) && !f.fresh && f.markup.document)
      status = renew_document(f);
  } else {
    // In a new-file mode the current file is completed now instead of waiting for oda_delete. If
    // the end fails, neither the close nor the parent's term is run.
    if (f.markup.value_559 != 0 && !f.fresh && f.markup.document) {
      status = send_self(f.markup.document, agent_selector::doc_end);
      if (!host::failed(status)) status = send_self(f.markup.document, agent_selector::close);
    }
    if (!host::failed(status)) status = agent_parent(object, class_argument, selector, count, list);
  }
  if (auto* c = static_cast<PrintContext*>(f.markup.print_context); c && !host::failed(status))
    c->graph_count = 0;
  return status;
}

Status oda_renew(void* object, void* class_argument, int32_t selector, int32_t count,
                 AttributeItem* list) {
  OdaFields& f = oda_fields(object, class_argument);
  Status status = agent_parent(object, class_argument, selector, count, list);
  if (host::failed(status) || !f.markup.document) return status;
  ItemList read{result_item(oattr::fresh_answer, host::type::int32)};
  if (status = get_attributes(f.markup.document, read); host::failed(status)) return status;
  // An answer of 0 from the document marks the agent fresh again; any other answer leaves the mark
  // as it was.
  if (item_int(read[0]) == 0) f.fresh = 1;
  return status;
}

Status oda_dirf(void* object, void* class_argument, int32_t selector, int32_t count,
                AttributeItem* list) {
  OdaFields& f = oda_fields(object, class_argument);
  agent_trace(f, class_argument, selector, "Entered.");
  const auto* entry = count > 0 ? static_cast<host::ContentsEntry*>(item_object(list[0])) : nullptr;
  // In mode 5 an entry with the by-group bit starts its own file. This must precede the parent's
  // handling, so that whatever the parent does for the entry meets the new file.
  if (!f.fresh && f.markup.value_559 == 5 && entry && (entry->flags & by_group_entry) &&
      f.markup.document) {
    if (Status status = renew_document(f); host::failed(status)) return status;
  }
  return agent_parent(object, class_argument, selector, count, list);
}

Status oda_new_body(void* object, void* class_argument, int32_t selector, int32_t count,
                    AttributeItem* list) {
  OdaFields& f = oda_fields(object, class_argument);
  agent_trace(f, class_argument, selector, "Entered.");
  // The caller passes the mode it stands for, and a file is started only if that is the mode in
  // force.
  if (!f.fresh && count > 0 && item_int(list[0]) == f.markup.value_559 && f.markup.document)
    return renew_document(f);
  return host::status::ok;
}

bool class_named(const Object* view, std::string_view name) {
  if (!view) return false;
  const host::ClassInfo* info = view->class_node->info;
  const auto length = static_cast<int32_t>(name.size());
  // The names are compared by length as well, so a longer class name that merely begins with the
  // given one does not match.
  return info->class_name_length == length &&
         wzsteqn(info->class_name, length, name.data(), length);
}

// Prepares the document for one output object: a new file if mode 2 asks for it, a page request if
// the titles changed, the parent's setup, then byline, spacing and bookmark. Each step is skipped
// once an earlier one failed.
Status oda_setup(void* object, void* class_argument, int32_t selector, int32_t count,
                 AttributeItem* list) {
  auto* agent = static_cast<Object*>(object);
  OdaFields& f = oda_fields(object, class_argument);
  agent_trace(f, class_argument, selector, "Entered.");
  auto* view = count > 1 ? static_cast<Object*>(item_object(list[1])) : nullptr;
  Status status = host::status::ok;
  // 1.
  if (!f.fresh && f.markup.value_559 == 2 && f.markup.document) status = renew_document(f);
  // 2.
  const bool by_group = class_named(view, "by_view");
  if (!host::failed(status) &&
      (class_named(view, "grseg_view") || class_named(view, "graph_view"))) {
    // Raised before the parent's setup so that they are in place while it runs, and cleared at the
    // end.
    if (f.markup.value_554) f.graph_flags |= graph_flag::titles;
    if (f.markup.value_1642) f.graph_flags |= graph_flag::footnotes;
  }
  // 3.
  if (!host::failed(status) && f.titles_changed && !f.markup.page_pending && f.page_start)
    status = send_self(agent, osel::new_page, {int_item(oattr::page_break, 0)});
  // 4.
  if (!host::failed(status)) status = agent_parent(object, class_argument, selector, count, list);
  // 5.
  if (!host::failed(status) && !by_group) {
    if (f.byline_pending) {
      // Cleared before the byline is sent, so a failure or a setup reached from within does not
      // send it twice.
      f.byline_pending = 0;
      status = send_self(agent, osel::byline, {int_item(osel::page, 1)});
    }
    if (!host::failed(status)) {
      // A positive vspace_state takes one line off, but never the last: 3 lines become 2, while 1
      // stays 1. A negative state writes no space at all. The state holds for one object and is
      // then reset.
      int32_t lines = f.markup.value_371;
      if (f.vspace_state > 0 && lines > 1) --lines;
      if (f.vspace_state >= 0) status = write_vspace(agent, f, lines);
      f.vspace_state = 0;
    }
    if (!host::failed(status)) {
      // write_bookmark sets this again when it really wrote one; oda_add_object relies on that to
      // avoid a second bookmark for the same object.
      f.bookmark_written = 0;
      status = write_bookmark(f);
    }
    if (f.put) f.put->line_has_content = 0;
    f.graph_flags = 0;
  }
  agent_trace(f, class_argument, selector, "Exited.");
  return status;
}

Status oda_make_dir(void* object, void* class_argument, int32_t selector, int32_t count,
                    AttributeItem* list) {
  auto* agent = static_cast<Object*>(object);
  OdaFields& f = oda_fields(object, class_argument);
  agent_trace(f, class_argument, selector, "Entered.");
  auto* entry = count > 0 ? static_cast<host::ContentsEntry*>(item_object(list[0])) : nullptr;
  Status status = host::status::ok;
  // 1.
  if (entry && (entry->flags & written_entry) && !(entry->flags & root_entry) &&
      !have_visited_dir(entry, agent->pool, &f.visited)) {
    // 2.
    Object* service = layer_context(f);
    if (service && f.markup.document) {
      ItemList name{result_item(attr::file_name, host::type::string)};
      status = get_attributes(f.markup.document, name);
      if (!host::failed(status)) {
        // The anchor sent is the one the next write_bookmark will write, so the contents entry
        // points at the output about to come. The notice must therefore go out before that
        // bookmark is written, since writing it advances the name.
        ItemList notice{int_item(attr::positional, 5), pointer_item(attr::positional, entry),
                        string_item(attr::positional, item_text(name[0])),
                        string_item(attr::positional, f.anchor, f.anchor_length)};
        status = send_attributes(service, contents_notice, notice);
      }
    }
    // Also set when there is no service or document to notify; only a failure leaves the entry
    // unmarked.
    if (!host::failed(status)) entry->flags |= rtf_entry_bit;
  }
  agent_trace(f, class_argument, selector, "Exited.");
  return status;
}

Status oda_add_object(void* object, void* class_argument, int32_t, int32_t count,
                      AttributeItem* list) {
  OdaFields& f = oda_fields(object, class_argument);
  const AttributeItem* text = find_item(list, count, attr::text);
  const int32_t folder = find_int(list, count, oattr::folder, 0);
  if (folder == 0) {
    const bool named = text && !item_text(*text).empty();
    Status status = host::status::ok;
    // The bookmark from oda_setup serves the first object that has a text. An object without one
    // gets its own, and so does each later object, because the mark is used up here. Items with a
    // nonzero folder value leave the mark alone and are only counted.
    if (!(f.bookmark_written && named)) status = write_bookmark(f);
    f.bookmark_written = 0;
    if (host::failed(status)) return status;
  }
  ++f.objects_on_page;
  return host::status::ok;
}

Status oda_get_anchor(void* object, void* class_argument, int32_t, int32_t count,
                      AttributeItem* list) {
  OdaFields& f = oda_fields(object, class_argument);
  // Hands out the name the next bookmark will get, without using it up.
  if (count > 0) list[0] = string_item(attr::positional, f.anchor, f.anchor_length);
  return host::status::ok;
}

}  // namespace

}  // namespace kel::rtf

namespace {
using namespace kel::rtf;
namespace osel = kel::markup::oda_selector;

// init and term share one function, which tells them apart by the selector. Creation is a class
// method because no instance exists yet when it is called.
constexpr kel::MethodRegistration methods[] = {
    {sel::new_object, &oda_new, host::registration::class_method},
    {sel::delete_object, &oda_delete},
    {agent_selector::vspace, &oda_vspace},
    {osel::init, &oda_init},
    {osel::term, &oda_init},
    {osel::renew, &oda_renew},
    {osel::byline, &oda_byline},
    {osel::dirf, &oda_dirf},
    {osel::make_dir, &oda_make_dir},
    {osel::setup, &oda_setup},
    {osel::presentation, &oda_presentation},
    {osel::new_title, &oda_new_title},
    {osel::title, &oda_title},
    {osel::new_page, &oda_new_page},
    {osel::add_object, &oda_add_object},
    {osel::new_body, &oda_new_body},
    {agent_selector::get_anchor, &oda_get_anchor},
    {osel::default_style, &oda_default_style},
};

using kel::stream::field;
using kel::stream::owned_entry;
using kel::stream::owned_string;
// oda_presentation sets the stem, extension, path and kind by these numbers, so an entry's number
// and its field must stay matched.
constexpr host::AttributeTableEntry attributes[] = {
    field(799, offsetof(OdaFields, data_panel), host::type::int32),
    field(836, offsetof(OdaFields, value_836), host::type::int32),
    owned_string(1870, offsetof(OdaFields, path_1870)),
    field(1880, offsetof(OdaFields, value_1880), host::type::int32),
    owned_string(1008, offsetof(OdaFields, stem)),
    owned_string(1009, offsetof(OdaFields, extension)),
    field(295, offsetof(OdaFields, object_295), host::type::object),
    // The document's environment manager takes its string manager from the agent.
    field(284, offsetof(OdaFields, markup) + offsetof(kel::markup::OdaFields, string_manager),
          host::type::object),
};

// The same three fields that are entered as owned strings in the attribute table; the two lists
// have to agree.
constexpr host::OwnedStringEntry owned_strings[] = {
    owned_entry(offsetof(OdaFields, path_1870)),
    owned_entry(offsetof(OdaFields, stem)),
    owned_entry(offsetof(OdaFields, extension)),
};

// Padded with blanks to eight characters.
constexpr const char* module_names[] = {"KELRTF  "};

}  // namespace

host::Status rtfoda(host::ClassLoadRequest* request) {
  return kel::load_class(request, {.name_space = "RTF",
                                   .class_name = "ODA",
                                   .parent = "MARKUP.ODA",
                                   .module_names = module_names,
                                   .class_flags = 0x801,
                                   .instance_size = sizeof(OdaFields),
                                   .methods = methods,
                                   .attributes = attributes,
                                   .owned_strings = owned_strings});
}
