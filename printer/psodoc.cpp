// PRINTER.DOCUMENT's class and life: its registrations, creation with its print context and
// page state, renewal, deletion, the start and end of its output, the file name accessor,
// and the helpers and method tail its routines share.
#include "printer/psodoc.h"
#include "printer/psoenv.h"

#include <algorithm>
#include <cstring>

#include "common/classarg.h"
#include "common/classload.h"
#include "common/genutil.h"
#include "common/ggzutil.h"
#include "common/wobmth.h"
#include "common/wzstr.h"
#include "host/graphics.h"
#include "host/services.h"
#include "printer/psopage.h"
#include "printer/psotbl.h"
#include "printer/psotoc.h"

namespace kel::printer {

using host::AttributeItem;
using host::Object;
using host::Status;

// ---- shared helpers

Status method_tail(gendoc::DocumentFields& g, Status status) {
  // The mask keeps bit 31 and bits 0 to 21, so a benign code is recognised whatever bits 22 to 30
  // hold: 0x00408005 masks to 0x8005 and becomes 0. Any other non-negative status passes through
  // unchanged.
  if (status >= 0) return (static_cast<uint32_t>(status) & rc_mask) == rc_benign ? 0 : status;
  // The renew, start and end routines test this flag on entry and answer rc_quiet at once, so one
  // failure stops the later work of the document.
  g.failed = 1;
  const uint32_t masked = static_cast<uint32_t>(status) & rc_mask;
  // Both sides are compared under the same mask. A failure that already went through this tail
  // comes back as rc_quiet, so an outer routine does not log it a second time.
  if (status != -1 && masked != (static_cast<uint32_t>(rc_quiet) & rc_mask) &&
      masked != (static_cast<uint32_t>(rc_reported) & rc_mask) && masked != rc_benign)
    xprrlog(0, status);
  return rc_quiet;
}

Status send_items(Object* object, int32_t selector, ItemList items) {
  return send_attributes(object, selector, items);
}

Status set_int(Object* object, int16_t code, int32_t value) {
  ItemList items{int_item(code, value)};
  return set_attributes(object, items);
}

// A failed request and a real value equal to absent look the same to the caller, so absent should
// be a value the attribute does not otherwise take where the difference matters.
int32_t get_int(Object* object, int16_t code, int32_t absent) {
  ItemList items{result_item(code, host::type::int32)};
  if (host::failed(get_attributes(object, items))) return absent;
  return item_int(items[0]);
}

// Null stands both for a failed request and for an attribute that holds no object.
Object* get_object(Object* object, int16_t code) {
  ItemList items{result_item(code, host::type::object)};
  if (host::failed(get_attributes(object, items))) return nullptr;
  return static_cast<Object*>(item_object(items[0]));
}

// The record comes back as an address in the second item. Success can still come with a null
// address, so a caller has to test the pointer as well as the status.
void* size_record(Object* object, int32_t remeasure, Status* status) {
  ItemList items{int_item(pattr::remeasure, remeasure),
                 result_item(pattr::size_record, host::type::address)};
  *status = send_attributes(object, psel::measure, items);
  if (host::failed(*status)) return nullptr;
  return item_object(items[1]);
}

Status measure(Object* object, int32_t remeasure, MeasureRecord* out) {
  *out = MeasureRecord{};
  Status status = host::status::ok;
  void* record = size_record(object, remeasure, &status);
  // A null record with a good status leaves the caller with the freshly initialised record and no
  // error.
  if (host::failed(status) || !record) return status;
  // The class name decides how the untyped record is read. The view takes its length from the
  // class information and needs no terminator.
  const std::string_view name(object->class_node->info->class_name,
                              static_cast<size_t>(object->class_node->info->class_name_length));
  // Only these two classes answer a full MeasureRecord. Copying a whole one from another class's
  // record could read past its end, so a new row-like class has to be added here.
  if (name == "ROW" || name == "TROW") {
    *out = *static_cast<const MeasureRecord*>(record);
    return status;
  }
  // A cell's size record: width, minimum width, ascent and descent lead it alike.
  const auto* words = static_cast<const int32_t*>(record);
  // Words 200, 80, 10, 3 give width 200, minimum width 80, ascent 10 and descent 3. The top
  // repeats the ascent, 10, and the remaining fields keep their initial values.
  out->width = words[0];
  out->minimum_width = words[1];
  out->ascent = words[2];
  out->descent = words[3];
  out->top = words[2];
  return status;
}

// Falls back to the context's default font at each missing link: no object, a failed request, no
// slots, an untyped font slot or a null address. The object is tested first, so nothing is sent to
// a null one.
FontRecord* object_font(PrintContext* c, Object* object) {
  ItemList items{result_item(pattr::slots, host::type::address)};
  if (object && !host::failed(get_attributes(object, items))) {
    const auto* slots = static_cast<const AttributeItem*>(item_object(items[0]));
    if (slots && slots[pslot::font].type && slots[pslot::font].value.address)
      return static_cast<FontRecord*>(slots[pslot::font].value.address);
  }
  return c->default_font;
}

Status create(Object* near, std::string_view class_name, ItemList& items, Object** created) {
  *created = nullptr;
  // These three items stay in front of the caller's, which keeps the result at index 2 however
  // many items follow. Adding an item before it means changing the index read below.
  ItemList list{string_item(pattr::name_space, "printer"), string_item(pattr::class_name, class_name),
                result_item(pattr::created, host::type::object)};
  for (int32_t i = 0; i < items.count(); ++i) list.add(items[static_cast<size_t>(i)]);
  const Status status =
      wobmth(factory_of_object(near), nullptr, host::selector::create, list.count(), list.data());
  if (host::failed(status)) return status;
  *created = static_cast<Object*>(item_object(list[2]));
  // A successful call that delivers no object is turned into no_class, so callers can rely on
  // success meaning a non-null object.
  return *created ? status : host::status::no_class;
}

namespace {

constexpr uint32_t all_creation_flags = 0xFFFFF;
constexpr int32_t first_page_option = 4256;
constexpr char contents_style[] = "ContentTitle";
constexpr uint32_t no_colour_value = 0x8038;

// The instance data that own() returns and that instance_size covers. object_counter is published
// by its offset in here, while file_name is reached through get_filename.
struct Fields {
  DocumentFields own;
  GenString file_name;  // 527
};

Fields& own(void* object, const void* class_argument) {
  return instance_data<Fields>(object, class_argument);
}

// "kelPrtM " in grey-shade mode, else "kelPrtC " with colour on, else "kelPrtG ".
const char* graph_device_name(const PrintContext* c) {
  if (c->grey_shade_mode) return "kelPrtM ";
  return c->colour_on ? "kelPrtC " : "kelPrtG ";
}

// Only the first character is looked at, so a field that starts with a blank counts as empty
// whatever follows.
bool blank_field(const char* field) { return field[0] == '\0' || field[0] == ' '; }

void* style_template(gendoc::DocumentFields& g) { return g.style_link.owner; }

ContentsNode* new_node(PrintContext* c) {
  return static_cast<ContentsNode*>(gen_alloc(c, sizeof(ContentsNode), 0));
}

// A resolved colour slot that holds a device colour record.
int32_t* slot_colour(const AttributeItem* slots, int32_t slot) {
  if (!slots) return nullptr;
  const AttributeItem& item = slots[slot];
  // An untyped slot, a null address or the no-colour word all give null, and doc_doc_start then
  // keeps the background already set.
  if (!item.type || !item.value.address || static_cast<uint32_t>(item.word) == no_colour_value)
    return nullptr;
  return static_cast<int32_t*>(item.value.address);
}

std::string_view slot_text(const AttributeItem* slots, int32_t slot) {
  // Missing slots and slots of another type give an empty view, which the start and end routines
  // take as no image to place.
  if (!slots || slots[slot].type != host::type::string) return {};
  return item_text(slots[slot]);
}

// Sets up the page state of a fresh print context. doc_new runs it once the context exists, and
// doc_renew only when newly_built is set. It clears that mark itself, so a later renewal that
// keeps the context does not start the page and contents state again.
Status do_init(PrintContext* c, gendoc::DocumentFields& g) {
  PageState& p = c->page;
  // 1.
  c->newly_built = 0;
  // The document draws the inline images of its lines.
  c->image_renderer = &draw_image;
  // 2.
  host::GraphicsOptions* options = gzcomget();
  // doc_delete clears this bit again. The options can be null, so each use tests them.
  if (options) options->flags_652 |= host::options_flags::printer_document;
  // 3.
  if (options && !p.graph_device_replaced) {
    // The name goes in only if the device does not begin with KELPRT and no graph device is
    // chosen, so a user's own choice stays. The field takes exactly eight characters without a
    // terminator, which is why the names are padded with a blank. The flag tells doc_delete that
    // the field is to be blanked.
    const char* name = graph_device_name(c);
    const bool printer_device = !blank_field(options->device) &&
                                wzbcup(options->device, "KELPRT", 6) == 0;
    if (!printer_device && blank_field(options->graph_device)) {
      std::memcpy(options->graph_device, name, 8);
      p.graph_device_replaced = 1;
    }
  }
  // 4.
  p.page_background = c->default_background_colour;
  // These are starting values from the context; doc_doc_start may still replace the background
  // from the document's style.
  p.page_foreground = c->default_text_colour;
  p.prologue_pending = 1;
  c->page_state = 1;  // no page on the first sheet yet
  // 5.
  double first = 0;
  p.next_sheet_number = 1;
  // The first page number comes from the option and is cut to an integer, or is 1 when the option
  // cannot be read. The sheet number starts at 1 in either case.
  p.next_page_number = xyrngef(first_page_option, nullptr, 0, &first, 0, task_context()) == 0
                           ? static_cast<int32_t>(first)
                           : 1;
  // 6.
  p.contents_root = new_node(c);
  // The root is tested before it is used, since the lines below write its style handle and make it
  // the current parent.
  if (!p.contents_root) return host::status::no_memory;
  p.current_parent = p.contents_root;
  // The length leaves out the terminator: sizeof is 13 for this name, so 12 is passed.
  p.contents_root->style_handle = zungstl(style_template(g), nullptr, 0, contents_style,
                                          static_cast<int32_t>(sizeof contents_style - 1));
  p.pending_node = new_node(c);
  return p.pending_node ? host::status::ok : host::status::no_memory;
}

// ---- new, renew, delete

Status doc_new(void* info, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  // 1.
  Status status = parent_new(info, class_argument, count, list);
  // The parent leaves the new object in the first item, which is read only when the parent
  // succeeded.
  auto* self = host::failed(status) ? nullptr : static_cast<Object*>(list[0].value.address);
  // Without an object there are no instance fields, so the tail gets a local set to hold its error
  // flag.
  if (!self) {
    gendoc::DocumentFields none{};
    return method_tail(none, status);
  }
  gendoc::DocumentFields& g = generic(self, class_argument);
  // 2.
  ItemList global{int_item(pattr::creation_flags, static_cast<int32_t>(all_creation_flags)),
                  continuation_item(list + 1, count - 1)};
  // The first item now holds the new object, so only the items from the second on are passed
  // along. The print context is looked at after this call, and do_init is skipped if there is
  // none.
  status = send_attributes(self, psel::create_global, global);
  // 3.
  if (!host::failed(status) && g.print_context) status = do_init(g.print_context, g);
  // 4.
  list[0].code = 0;
  // The object is handed back even when a later step failed. The caller then holds a document
  // whose error flag is set.
  list[0].type = host::type::object;
  list[0].value.address = self;
  return method_tail(g, status);
}

// Renews the document in place: the graph device fields are saved, the captions dropped, the
// parent renewed and create_global sent with the renewing mark. After that the context is fetched
// again and is either set up from the start or only given its colours.
Status doc_renew(void* object, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  auto* self = static_cast<Object*>(object);
  gendoc::DocumentFields& g = generic(self, class_argument);
  if (g.failed) return rc_quiet;
  PrintContext* c = g.print_context;
  // 1.
  const uint8_t replaced = c ? c->page.graph_device_replaced : 0;
  // Both values are copied out before the parent and create_global run, because they are put back
  // into whichever context the document has afterwards.
  const int32_t word = c ? c->page.graph_device_word : 0;
  // 2.
  if (c) {
    // Each slot is reset right after its object is released, so a later pass cannot release the
    // same caption again.
    for (CaptionSlot& slot : c->page.captions) {
      if (slot.object) release(slot.object);
      slot = CaptionSlot{};
    }
  }
  // 3.
  ItemList passed{continuation_item(list, count)};
  Status status = wobmth(self, static_cast<const host::ClassLoadRequest*>(class_argument)->parent_class,
                         psel::renew, passed.count(), passed.data());
  // 4.
  if (!host::failed(status)) {
    ItemList global{int_item(pattr::creation_flags, static_cast<int32_t>(all_creation_flags)),
                    int_item(pattr::renewing, 1), continuation_item(list, count)};
    status = send_attributes(self, psel::create_global, global);
  }
  // 5, 6.
  if (!host::failed(status) && (c = g.print_context)) {
    // The flag must be back before do_init tests it. If it were lost, do_init would find the graph
    // device field already filled and leave the flag at 0, and doc_delete would then not blank the
    // printer's name.
    c->page.graph_device_replaced = replaced;
    c->page.graph_device_word = word;
    if (c->newly_built) {
      status = do_init(c, g);
    } else {
      // A context that was kept holds on to its page and contents state; only the two page colours
      // are refreshed from its defaults.
      c->page.page_background = c->default_background_colour;
      c->page.page_foreground = c->default_text_colour;
    }
  }
  return method_tail(g, status);
}

// Undoes what do_init put into the shared graphics options and frees the document's own storage
// while the instance still exists, then lets the parent delete the object. After that only the
// local status is used.
Status doc_delete(void* object, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  auto* self = static_cast<Object*>(object);
  gendoc::DocumentFields& g = generic(self, class_argument);
  Fields& f = own(self, class_argument);
  // 1.
  host::TaskInformation information{};
  // A failure here does not stop the deletion. The status is kept and is logged and returned at
  // the end.
  const Status s = wtinfo(1, &information, static_cast<int32_t>(sizeof information));
  // 2.
  if (PrintContext* c = g.print_context) {
    const char* name = graph_device_name(c);
    host::GraphicsOptions* options = gzcomget();
    if (options) {
      options->flags_652 &= static_cast<uint8_t>(~host::options_flags::printer_document);
      // The field is blanked only if this document filled it and it still holds the printer's
      // name, so a device set since then is kept. With blanks there, blank_field holds again and a
      // later document can put its name in.
      if (c->page.graph_device_replaced && std::memcmp(options->graph_device, name, 8) == 0)
        std::memset(options->graph_device, ' ', 8);
    }
    if (c->page.page) free_page(c, c->page.page);
    term_gen_objs(&c->page.carried);
  }
  // get_filename allocates the name from the object's pool, so it has to go back to that pool
  // before the parent deletes the object.
  free_gen_string(self->pool, &f.file_name);
  // 3.
  parent_delete(object, class_argument, count, list);
  // 4.
  if (s != 0) xprrlog(0, s);
  // The status is mapped as in method_tail, which is not called because it would write the error
  // flag into an object already handed to parent_delete.
  if (s >= 0) return (static_cast<uint32_t>(s) & rc_mask) == rc_benign ? 0 : s;
  return rc_quiet;
}

// ---- document start and end

Status doc_doc_start(void* object, void* class_argument, int32_t, int32_t count,
                     AttributeItem* list) {
  auto* self = static_cast<Object*>(object);
  gendoc::DocumentFields& g = generic(self, class_argument);
  if (g.failed) return rc_quiet;
  // 1.
  ItemList passed{continuation_item(list, count)};
  // The parent starts the document first; the margins, background and leading image below need its
  // success and a print context.
  Status status = wobmth(self, static_cast<const host::ClassLoadRequest*>(class_argument)->parent_class,
                         psel::doc_start, passed.count(), passed.data());
  PrintContext* c = g.print_context;
  if (host::failed(status) || !c) return method_tail(g, status);
  PageState& p = c->page;
  // 2. Each side's margin with its extra at least the side's minimum, a quarter inch or more.
  const int32_t quarter = c->size_resolution / 4;
  // These pointers and the margins run right, left, top, bottom, but the extras are stored left,
  // right, top, bottom. That is why extra_of swaps its first two entries, and the order of all the
  // arrays has to change together.
  int32_t* minimum[4] = {&c->right_physical_margin, &c->left_physical_margin,
                         &c->top_physical_margin, &c->bottom_physical_margin};
  const int32_t margin[4] = {c->right_margin, c->left_margin, c->top_margin, c->bottom_margin};
  int32_t* extra = c->page_side_style_offsets;  // left, right, top, bottom
  int32_t* extra_of[4] = {&extra[1], &extra[0], &extra[2], &extra[3]};
  const int32_t old[4] = {extra[0], extra[1], extra[2], extra[3]};
  for (int32_t i = 0; i < 4; ++i) {
    *minimum[i] = std::max(*minimum[i], quarter);
    // The extra grows just enough to reach the minimum. With a quarter of 300, a minimum of 200, a
    // margin of 100 and an extra of 50, the minimum becomes 300 and the extra 200. A margin of 400
    // with the same extra is left alone.
    if (margin[i] + *extra_of[i] < *minimum[i]) *extra_of[i] = *minimum[i] - margin[i];
  }
  // 3.
  if (std::memcmp(old, extra, sizeof old) != 0) {
    // Old extras minus new ones gives a negative change, so the page shrinks by what the margins
    // gained: a top extra going from 50 to 200 takes 150 off the height. The widths follow in the
    // same way, and unchanged extras skip the block.
    c->page_height += old[2] + old[3] - extra[2] - extra[3];
    c->page_width += old[0] + old[1] - extra[0] - extra[1];
    c->page_width_drawing = c->page_width;
    p.available_width = c->page_width;
  }
  // An available width that is already set survives when the margins did not change; only a zero
  // is filled in.
  if (!p.available_width) p.available_width = c->page_width;
  // 4.
  if (int32_t* background = slot_colour(g.current_slots, pslot::background))
    p.page_background = background;
  // 5.
  p.placement_mode = 0;
  // 6.
  const std::string_view preimage = slot_text(g.current_slots, pslot::preimage);
  // With no leading image the parent's status is what the tail gets.
  if (!preimage.empty())
    status = put_image(c, preimage.data(), static_cast<int32_t>(preimage.size()));
  return method_tail(g, status);
}

// Finishes the output in a fixed order: the trailing image, the contents, the last open page, then
// the parent's document end. Any failure on the way goes straight to the tail, and the parent's
// routine is not reached.
Status doc_doc_end(void* object, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  auto* self = static_cast<Object*>(object);
  gendoc::DocumentFields& g = generic(self, class_argument);
  if (g.failed) return rc_quiet;
  PrintContext* c = g.print_context;
  Status status = host::status::ok;
  if (c) {
    PageState& p = c->page;
    // 1.
    const std::string_view postimage = slot_text(g.current_slots, pslot::postimage);
    if (!postimage.empty()) {
      // The placement mode is set back to 0 before the image, and again before the contents.
      p.placement_mode = 0;
      status = put_image(c, postimage.data(), static_cast<int32_t>(postimage.size()));
      if (host::failed(status)) return method_tail(g, status);
    }
    p.placement_mode = 0;
    // 2, 3.
    if (host::failed(status = contents_at_end(c))) return method_tail(g, status);
    // 4.
    if (p.page) {
      // With a page still open, what is waiting is placed first, then flushed, and only then is
      // the output agent told of the new page. Each step runs only if the one before it succeeded.
      status = place_(c, nullptr, 0);
      if (!host::failed(status)) status = send_items(self, psel::flush, {});
      if (!host::failed(status) && g.output_agent)
        status = send_items(g.output_agent, psel::new_page, {int_item(pattr::keep, 1)});
      if (host::failed(status)) return method_tail(g, status);
    }
  }
  // 5.
  ItemList passed{continuation_item(list, count)};
  // This runs also for a document without a print context. Its status replaces the earlier one,
  // which cannot be a failure at this point.
  status = wobmth(self, static_cast<const host::ClassLoadRequest*>(class_argument)->parent_class,
                  psel::doc_end, passed.count(), passed.data());
  return method_tail(g, status);
}

// ---- the output file name (527)

Status get_filename(void* object, void* class_argument, int32_t operation, int32_t,
                    AttributeItem* item) {
  auto* self = static_cast<Object*>(object);
  Fields& f = own(self, class_argument);
  // One routine serves both directions: the get operation fills in the item, and any other
  // operation is taken as setting the name.
  if (operation == host::selector::get) {
    item->code = pattr::file_name;
    item->type = host::type::string;
    put_text(*item, f.file_name.data, f.file_name.length);
    return host::status::ok;
  }
  const std::string_view text = item_text(*item);
  // The text is stored through the object's own pool, the one doc_delete frees it from.
  set_gen_string(nullptr, self->pool, &f.file_name, text.data(), static_cast<int32_t>(text.size()),
                 gen::no_split, gen::raw_append);
  return host::status::ok;
}

}  // namespace

using kel::Registration;
// Ties each selector to its routine. The file_name entry is registered as an accessor and belongs
// with the attribute entry of the same code below, so the two have to be kept together.
constexpr MethodRegistration methods[] = {
    {psel::new_object, &doc_new, host::registration::class_method},
    {psel::delete_object, &doc_delete},
    {psel::break_line, &doc_break_line},
    {psel::image, &doc_image},
    {psel::line, &doc_line},
    {psel::paragraph_start, &doc_paragraph_start},
    {psel::format_paragraph, &doc_format_paragraph},
    {psel::paragraph_end, &doc_paragraph_end},
    {psel::format_text, &doc_format_text},
    {psel::get_split, &doc_get_split},
    {psel::start_page, &doc_start_page},
    {psel::caption_start, &doc_caption_start},
    {psel::caption_end, &doc_caption_end},
    {psel::page_started, &doc_page_started},
    {psel::doc_start, &doc_doc_start},
    {psel::doc_end, &doc_doc_end},
    {psel::get_space, &doc_get_space},
    {psel::vspace, &doc_vspace},
    {psel::put_string, &doc_put_string},
    {psel::flush, &doc_flush},
    {psel::renew, &doc_renew},
    {psel::format_function, &doc_format_function},
    {psel::new_page, &doc_newpage},
    {pattr::file_name, &get_filename, host::registration::accessor},
    // Tables and graphs (psotevt.cpp).
    {gendoc::doc_selector::table_start, &doc_table_start},
    {gendoc::doc_selector::table_end, &doc_table_end},
    {gendoc::doc_selector::row_start, &doc_table_row_start},
    {gendoc::doc_selector::row_end, &doc_table_row_end},
    {gendoc::doc_selector::head_start, &doc_table_head_start},
    {gendoc::doc_selector::association_start, &doc_association_start},
    {gendoc::doc_selector::render_table, &doc_render_table},
    {gendoc::doc_selector::render_row, &doc_render_row},
    {gendoc::doc_selector::render_section, &doc_render_section},
    {gendoc::doc_selector::graph_start, &doc_graph_start},
    {gendoc::doc_selector::graph_end, &doc_graph_end},
    {gendoc::doc_selector::grseg, &doc_grseg},
    {gendoc::doc_selector::scale_grseg, &doc_scale_grseg},
    {gendoc::doc_selector::flush_buf, &doc_flush_buf},
    // The contents tree, destinations and links (psotoc.cpp).
    {2524, &doc_toc},
    {gendoc::doc_selector::document_ref, &doc_document_ref},
    {gendoc::doc_selector::href, &doc_href},
};

// file_name has offset -1, no place in the instance, and is served by get_filename. The counter's
// offset is added up from both structures, so it stays right if fields are moved.
constexpr host::AttributeTableEntry attributes[] = {
    {.code = pattr::file_name, .offset = -1, .flags = host::attribute_flags::ordinary,
     .type = host::type::string},
    {.code = pattr::object_counter,
     .offset = static_cast<int32_t>(offsetof(Fields, own) + offsetof(DocumentFields, object_counter)),
     .flags = host::attribute_flags::ordinary,
     .type = host::type::int32},
};

constexpr const char* module_names[] = {"KELPSO  "};

}  // namespace kel::printer

// GENDOC.DOCUMENT is the parent whose fields generic() reaches. instance_size has to cover all of
// Fields, since own() treats the instance data as that structure.
host::Status psodoc(host::ClassLoadRequest* request) {
  using namespace kel::printer;
  return kel::load_class(request, {.name_space = "PRINTER",
                                   .class_name = "DOCUMENT",
                                   .parent = "GENDOC.DOCUMENT",
                                   .module_names = module_names,
                                   .class_flags = 0x801 | host::class_flags::own_block,
                                   .instance_size = sizeof(Fields),
                                   .methods = methods,
                                   .attributes = attributes});
}
