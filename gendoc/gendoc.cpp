// GENDOC.DOCUMENT's own life: registration, creation and renewal, the print context, the
// environment manager, the document environment with its page margins, end of run,
// termination and deletion; the destination factory; the status tail its methods share.
#include "gendoc/gendoc.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

#include "common/attrs.h"
#include "common/classarg.h"
#include "common/classload.h"
#include "common/links.h"
#include "common/wobmth.h"
#include "gendoc/genevt.h"
#include "gendoc/gengrh.h"
#include "gendoc/gengrid.h"
#include "gendoc/genshare.h"
#include "host/hostclasses.h"
#include "host/services.h"
#include "host/styles.h"

namespace kel::gendoc {

namespace {

using host::AttributeItem;
using host::Object;
using host::Status;
namespace sel = doc_selector;
namespace at = doc_attr;

// Block size handed to the string managers made in make_string_manager and in doc_init. The
// manager doc_init makes replaces the one doc_new made, so both are built with the same value.
constexpr int32_t string_manager_block = 8192;
constexpr int32_t message_set = 580;
constexpr int32_t retry_message = 479;
constexpr int32_t encoding_message = 542;
constexpr int32_t style_sheet_message = 513;
constexpr int32_t stylesheet_event = 72;
constexpr int32_t delete_each = 4;  // for_each_item's selector: each held object is deleted
// A status whose key equals this one leaves status_tail as ok, so callers of the methods here
// never see it as an error.
constexpr uint32_t benign_key = 0x8005;
constexpr char body_style[] = "Body";
constexpr char pso_global[] = "PSO_GLOBAL";
// Padded with blanks to eight characters, and passed without a length, so the called routine gets
// no count from here; keep the width when changing the text.
constexpr char css_extension[] = "css     ";
// Capacity of the fixed name buffers. NameBuffer, split_name and css_name all pass or clamp to
// this value, so a change here keeps the arrays and the lengths given for them in step.
constexpr int32_t name_room = 1024;

// Style slots of the page margins.
constexpr int32_t left_margin_slot = 36;
constexpr int32_t right_margin_slot = 37;
constexpr int32_t top_margin_slot = 38;
constexpr int32_t bottom_margin_slot = 39;

// Deletes through the delete slot of the object's own class and drops the status, for places that
// already have a status to return or that carry on regardless. Null is accepted. The caller's
// pointer is not cleared, so the caller must do that if the field lives on.
void destroy(Object* object) {
  if (object)
    host::call_slot(object->class_node->delete_slot, object, host::selector::delete_object, 0,
                    nullptr);
}

// The same deletion for callers that need the result. Null counts as success, which lets
// doc_delete, doc_renew and doc_term pass fields that may never have been filled.
Status destroy_status(Object* object) {
  if (!object) return host::status::ok;
  return host::call_slot(object->class_node->delete_slot, object, host::selector::delete_object,
                         0, nullptr);
}

Status send_none(Object* object, int32_t selector) { return send_nothing(object, selector); }

// A class method has no object to reach the factory from: its class argument leads there.
Status factory_create(void* class_argument, std::string_view name_space,
                      std::string_view class_name, ItemList& items, Object** created) {
  *created = nullptr;
  // These three items must stay at the front in this order: the result is read back by position,
  // from list[2], after the caller's items have been appended behind them.
  ItemList list{string_item(host::attr::class_namespace, name_space),
                string_item(host::attr::class_name, class_name),
                result_item(host::attr::created_object, host::type::object)};
  // The items are copied into one list rather than chained, so the list's count covers both the
  // factory's items and the caller's.
  for (int32_t i = 0; i < items.count(); ++i) list.add(items[static_cast<size_t>(i)]);
  const Status status = wobmth(factory_of_request(class_argument), nullptr, host::selector::create,
                               list.count(), list.data());
  // On failure *created stays null, as set on entry, so a caller may test either the status or the
  // pointer.
  if (host::failed(status)) return status;
  *created = static_cast<Object*>(item_object(list[2]));
  // A create call that reports success but hands back no object is turned into no_class. A caller
  // that sees success can therefore use the object without a null check.
  return *created ? status : host::status::no_class;
}

// The new manager takes its owner context from the pool of the object passed as near, and is made
// through that object's factory access rather than through a class argument as in factory_create.
Status make_string_manager(Object* near, Object** created) {
  ItemList items{pointer_item(host::attr::owner_context, near->pool),
                 value_item(host::string_manager::block_size, string_manager_block)};
  return create_object(near, "zun", "string_manager", items, created);
}

// Makes the manager in the document's own namespace and stores it straight into the document. It
// reads the dictionaries and namespace_text from the fields, so those must be filled first;
// doc_new orders its steps for this. An old manager has to be destroyed beforehand, since the
// field is simply handed over as the place for the result.
Status make_env_mgr(Object* self, DocumentFields& f, int32_t count, AttributeItem* list,
                    bool with_context) {
  ItemList items{pointer_item(host::attr::owner_context, self->pool)};
  // Only doc_new_envmgr asks for this. In doc_new no print context exists yet, and
  // doc_create_global passes it to the manager later as an attribute.
  if (with_context) items.add(address_item(host::attr::print_context, f.print_context));
  items.add(object_item(at::colour_dictionary, f.colour_dictionary))
      .add(object_item(at::font_dictionary, f.font_dictionary))
      .add(continuation_item(list, count));
  // The clamp matters because a negative length cast to size_t would become a huge one; with it,
  // such a length gives an empty namespace.
  const std::string_view name_space(f.namespace_text.text,
                                    static_cast<size_t>(std::max(f.namespace_text.length, 0)));
  return create_object(self, name_space, "env_mgr", items, &f.environment_manager);
}

// Deletes every object a dictionary holds and empties it.
Status empty_dictionary(Object* dictionary) {
  // A dictionary that was never made has nothing to empty, so null is success.
  if (!dictionary) return host::status::ok;
  ItemList each{int_item(host::collection::each_selector, delete_each)};
  // Deleting comes before removing: for_each_item can reach the held objects only while the
  // dictionary still lists them. If it fails, the entries are left in place and the error is
  // returned.
  Status status = send_attributes(dictionary, host::collection::for_each_item, each);
  if (host::failed(status)) return status;
  return send_none(dictionary, host::collection::remove_all_items);
}

// Folds "item not present" into a null object, so callers can treat the style and the output agent
// as optional without a second test.
Object* object_value(const AttributeItem* item) {
  return item ? static_cast<Object*>(item_object(*item)) : nullptr;
}

// ---- new

Status doc_new(void* info, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  // 1.
  Object* style_template = object_value(find_item(list + 1, count - 1, at::style));
  // Searches start at list + 1 with count - 1 because the first item is reserved for the new
  // object, which is read from list[0] once the parent has made it.
  Object* agent = object_value(find_item(list + 1, count - 1, at::output_agent));
  // 2. No document to flag yet: the failure is only logged.
  Status status = parent_new(info, class_argument, count, list);
  if (host::failed(status)) {
    DocumentFields none{};
    return status_tail(none, status, false);
  }
  auto* self = static_cast<Object*>(list[0].value.address);
  DocumentFields& f = instance_data<DocumentFields>(self, class_argument);
  // 3.
  f.output_agent = agent;
  // The style template is optional. When there is one, the document hangs itself on the template's
  // chain through style_link, and doc_renew and doc_delete have to unlink it again.
  if (style_template) link_at_head(style_template, &f.style_link);
  // 4.
  init_gen_objs(&f.object_stack, 5, self->pool);
  // 5.
  for (Object** dictionary : {&f.font_dictionary, &f.colour_dictionary}) {
    // Both dictionaries are made before the environment manager because make_env_mgr hands them
    // over as items. The first failure returns at once and leaves the second field unfilled, which
    // the delete path allows for.
    ItemList items{pointer_item(host::attr::owner_context, self->pool)};
    status = create_object(self, "collection", "AssociativeArray", items, dictionary);
    if (host::failed(status)) return status_tail(f, status);
  }
  // 6. The namespace of the class being made, which may be a destination's below this one.
  const auto* made = static_cast<const host::ClassInfo*>(info);
  // This must come before make_env_mgr, which reads namespace_text to decide where to look for
  // "env_mgr". Taking it from the class being made means that a class below this one gets the
  // manager of its own namespace.
  ItemList name{string_item(at::namespace_text, made->name_space, made->namespace_length)};
  if (status = set_attributes(self, name); host::failed(status)) return status_tail(f, status);
  // 7. The caller's items without the factory's own, which would name this class again.
  ItemList passed;
  // The filter matters because make_env_mgr goes on to create another object: a leftover class
  // name, namespace or created-object item from this call would compete with those of the new
  // request. All other items reach the manager unchanged.
  for_each_item(list + 1, count - 1, [&](AttributeItem& item) {
    if (item.code != host::attr::class_namespace && item.code != host::attr::class_name &&
        item.code != host::attr::created_object)
      passed.add(item);
  });
  if (status = make_env_mgr(self, f, passed.count(), passed.data(), false); host::failed(status))
    return status_tail(f, status);
  // 8.
  status = make_string_manager(self, &f.string_manager);
  return status_tail(f, status);
}

// ---- delete

Status doc_delete(void* object, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  // Releases everything the document holds, in an order where users go before what they use:
  // tables, then the environment manager, then the dictionaries it was given, then the strings and
  // the print context, and the object itself last. It does not test f.failed, since a failed
  // document must be released too.
  auto* self = static_cast<Object*>(object);
  DocumentFields& f = instance_data<DocumentFields>(self, class_argument);
  Status first = host::status::ok;
  // Remembers the first failure and lets the later steps run, so one object that will not go does
  // not keep the rest from being released. Later failures are dropped.
  const auto keep = [&first](Status s) {
    if (host::failed(s) && !host::failed(first)) first = s;
  };
  // 1. Every table still open holds the reference the document took when it made it. A
  // failed table start leaves the current table on the stack as well: it goes once.
  if (f.current_table) keep(send_none(f.current_table, sel::release));
  while (f.object_stack.count > 0) {
    auto* table = static_cast<Object*>(pop_gen_obj(&f.object_stack));
    // The current table has already been released above, so it is skipped here when it is also
    // found on the stack. With A and B stacked and B current, B is released once by the line
    // before the loop and A once in it.
    if (table && table != f.current_table) keep(send_none(table, sel::release));
  }
  // Cleared only after the loop, which still compares against it.
  f.current_table = nullptr;
  // 2.
  unlink(&f.style_link);
  // 3. A manager that fails to go still leaves the rest to release.
  keep(destroy_status(f.environment_manager));
  f.environment_manager = nullptr;
  // The stack was emptied by the loop above, so what is left to end here is its own storage, not
  // the tables.
  term_gen_objs(&f.object_stack);
  for (Object** dictionary : {&f.font_dictionary, &f.colour_dictionary}) {
    if (!*dictionary) continue;
    ItemList each{int_item(host::collection::each_selector, delete_each)};
    // The held objects are deleted first and the dictionary after them; once the dictionary is
    // gone there would be no way to reach them. Removing the entries, as empty_dictionary does, is
    // not needed because the container itself goes next.
    keep(send_attributes(*dictionary, host::collection::for_each_item, each));
    keep(destroy_status(*dictionary));
    *dictionary = nullptr;
  }
  if (f.inline_environment) keep(destroy_status(f.inline_environment));
  f.inline_environment = nullptr;
  // The slots go with the inline environment, so the pointer is cleared in the same place as the
  // object; doc_renew does the same.
  f.inline_slots = nullptr;
  // These two strings are released against the object's own pool, so it has to happen before
  // parent_delete takes the object away. doc_init fills destination_name with the same pool.
  free_gen_string(self->pool, &f.page_text);
  free_gen_string(self->pool, &f.destination_name);
  if (PrintContext* context = f.print_context) {
    // The context may outlive this document when another one shares it.
    if (context->document == self) context->document = nullptr;
    // Clearing a pointer that was never set is no failure.
    xytnsp(context->option_scope, pointer_mode::set, pso_global,
           static_cast<int32_t>(sizeof pso_global - 1), nullptr);
    // Comes after the option scope and the document back pointer have been dealt with, because
    // both are read from the context.
    keep(term_global(context));
    f.print_context = nullptr;
  }
  // 4. The object is gone after this: the tail has nothing of it to flag.
  keep(parent_delete(object, class_argument, count, list));
  // f refers into the deleted object by now, so an empty record stands in for it and flagging is
  // off; first is a local and still valid.
  DocumentFields gone{};
  return status_tail(gone, first, false);
}

// ---- environment manager

Status doc_new_envmgr(void* object, void* class_argument, int32_t, int32_t count,
                      AttributeItem* list) {
  auto* self = static_cast<Object*>(object);
  DocumentFields& f = instance_data<DocumentFields>(self, class_argument);
  // Once a call has failed, the methods with this check refuse to work and return the quiet
  // status, which status_tail does not log a second time.
  if (f.failed) return host::status::quiet_failure;
  Object* style_template = object_value(find_item(list, count, at::style));
  Status status;
  // An existing manager is kept and restyled, then sent end_run; a new one is made only when the
  // field is empty. Without a style item the manager is given a null style.
  if (f.environment_manager) {
    ItemList set{object_item(at::style, style_template), int_item(at::style_sheet_mode, 0)};
    status = set_attributes(f.environment_manager, set);
    if (!host::failed(status)) status = send_none(f.environment_manager, sel::end_run);
  } else {
    // Here the print context is passed at creation, because doc_create_global, which would
    // otherwise hand it over, may already have run.
    status = make_env_mgr(self, f, count, list, true);
  }
  return status_tail(f, status);
}

// Works on a failed document as well, since it has no check of f.failed. The pointer is cleared
// even when the deletion fails, so that doc_delete does not delete the same manager again.
Status doc_del_envmgr(void* object, void* class_argument, int32_t, int32_t, AttributeItem*) {
  DocumentFields& f = instance_data<DocumentFields>(object, class_argument);
  const Status status = destroy_status(f.environment_manager);
  f.environment_manager = nullptr;
  return status_tail(f, status);
}

// ---- document environment

// One side's style offset: the style margin, at least a quarter inch, beyond the device's.
int32_t side_offset(int32_t margin, int32_t limit, int32_t quarter, int32_t device_margin) {
  // A negative margin as large as the whole page dimension is reported as -1, which apply_margins
  // turns into 0. With a limit of 2400, a margin of -2400 thus adds nothing, not even the quarter
  // inch minimum.
  if (margin <= -limit) return -1;
  // With quarter 75 and a device margin of 50, a style margin of 150 gives 150 - 50 = 100, and a
  // margin of 0 is raised to 75 and gives 25. When the device margin is larger than both, the
  // result is held at 0, so the page never grows.
  return std::max(std::max(margin, quarter) - device_margin, 0);
}

// Shrinks the printable size by what the style asks for beyond the device's margins and records
// the four additions, so that a later start can undo them. Without slots every style margin counts
// as 0, and the quarter inch minimum still applies.
void apply_margins(PrintContext* c, const AttributeItem* slots) {
  const auto value = [&](int32_t slot) {
    return slots ? static_cast<int32_t>(slots[slot].value.integer) : 0;
  };
  // Integer division: a resolution of 300 gives 75, and 150 gives 37.
  const int32_t quarter = c->size_resolution / 4;
  int32_t* offsets = c->page_side_style_offsets;  // left, right, top, bottom
  // A document started again takes back what it took before.
  c->page_width += offsets[0] + offsets[1];
  // Example for the width: 2400 with offsets 100 and 100 was cut to 2200 by the first start;
  // adding 200 back restores 2400 before the new offsets are taken off. Without this each start
  // would shrink the page further. It relies on the offsets being zero in a context that has not
  // been started.
  c->page_height += offsets[2] + offsets[3];
  // The rows follow the order of offsets, and each limit is the page size just restored, not the
  // already reduced one.
  const int32_t sides[4][3] = {{left_margin_slot, c->page_width, c->left_margin},
                               {right_margin_slot, c->page_width, c->right_margin},
                               {top_margin_slot, c->page_height, c->top_margin},
                               {bottom_margin_slot, c->page_height, c->bottom_margin}};
  for (int32_t i = 0; i < 4; ++i) {
    const int32_t offset = side_offset(value(sides[i][0]), sides[i][1], quarter, sides[i][2]);
    offsets[i] = offset < 0 ? 0 : offset;
  }
  c->page_height -= offsets[2] + offsets[3];
  c->page_width -= offsets[0] + offsets[1];
  // Set after the reduction, so that the drawing width starts equal to the narrowed page width.
  c->page_width_drawing = c->page_width;
  // The body starts inside the style's margins: what is drawn is moved by the left and top
  // additions, and a mark's rectangle is measured from the bottom addition up.
  c->page_x_origin = offsets[0];
  c->page_y_origin = offsets[2];
  c->vertical_base = offsets[3];
}

Status doc_doc_start(void* object, void* class_argument, int32_t, int32_t count,
                     AttributeItem* list) {
  auto* self = static_cast<Object*>(object);
  DocumentFields& f = instance_data<DocumentFields>(self, class_argument);
  // Starts the document by sending itself env_start with doc_start as the event, then fits the
  // page to the style. The order matters: the margins come from f.current_slots, which is read
  // only after env_start has succeeded.
  if (f.failed) return host::status::quiet_failure;
  // 1.
  ItemList start{int_item(at::uncached, 1), int_item(at::event_selector, sel::doc_start),
                 continuation_item(list, count)};
  Status status = send_attributes(self, sel::env_start, start);
  if (host::failed(status)) return status_tail(f, status);
  // 2, 3.
  if (PrintContext* c = f.print_context) {
    // Without a print context there is no page to adjust and the start ends here. With one, the
    // same slots that gave the margins are also kept in the context as the body style.
    apply_margins(c, f.current_slots);
    c->body_style = f.current_slots;
  }
  return status_tail(f, status);
}

Status doc_doc_end(void* object, void* class_argument, int32_t, int32_t count,
                   AttributeItem* list) {
  auto* self = static_cast<Object*>(object);
  DocumentFields& f = instance_data<DocumentFields>(self, class_argument);
  Status status = host::status::ok;
  // Ends every environment still open, from the current one outwards, with one env_end each. The
  // loop depends on env_end moving or clearing current_environment; a failure is the other way out
  // and keeps it from repeating on an environment that will not close.
  while (f.current_environment && !host::failed(status)) {
    // Built anew on each pass, so every env_end gets the caller's items in a fresh list.
    ItemList items{continuation_item(list, count)};
    status = send_attributes(self, sel::env_end, items);
  }
  return status_tail(f, status);
}

// ---- end of run, termination

Status doc_end_run(void* object, void* class_argument, int32_t, int32_t, AttributeItem*) {
  auto* self = static_cast<Object*>(object);
  DocumentFields& f = instance_data<DocumentFields>(self, class_argument);
  if (f.failed) return host::status::quiet_failure;
  // Pending output is flushed first, and the environment manager is told about the end of the run
  // only if that worked.
  Status status = send_none(self, sel::flush);
  if (!host::failed(status)) status = send_none(f.environment_manager, sel::end_run);
  return status_tail(f, status);
}

Status doc_term(void* object, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  auto* self = static_cast<Object*>(object);
  DocumentFields& f = instance_data<DocumentFields>(self, class_argument);
  // Ends, closes, releases the string manager and then deletes the document. Each of the first
  // steps returns on failure and leaves the object in existence, so the caller still holds a
  // document that it must dispose of.
  if (Status status = send_none(self, sel::doc_end); host::failed(status)) return status;
  if (Status status = send_none(self, sel::close); host::failed(status)) return status;
  Object* manager = f.string_manager;
  // The field is cleared before the manager is destroyed, so the document never keeps a pointer to
  // a deleted manager, whatever the result.
  f.string_manager = nullptr;
  if (Status status = destroy_status(manager); host::failed(status)) return status;
  // The last statement touches neither self nor f once the call returns, because the object no
  // longer exists then. For that reason the status is passed on as it is instead of going through
  // status_tail, which could write to f.
  return host::call_slot(self->class_node->delete_slot, self, host::selector::delete_object, count,
                         list);
}

// ---- renew

Status doc_renew(void* object, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  auto* self = static_cast<Object*>(object);
  DocumentFields& f = instance_data<DocumentFields>(self, class_argument);
  // Brings a document back to a state near that after doc_new while keeping the object, its string
  // manager and its print context: the environments go, the dictionaries may be emptied, the style
  // is relinked and a new manager is made.
  if (f.failed) return host::status::quiet_failure;
  // 1.
  Object* style_template = object_value(find_item(list, count, at::style));
  const AttributeItem* empty = find_item(list, count, at::empty_dictionaries);
  // Emptying is the default: it is skipped only when the item is present with the value 0. An
  // absent item and any other value both empty the dictionaries.
  const bool empty_dictionaries = !empty || item_int(*empty) != 0;
  // 2.
  Status status = send_none(self, sel::flush);
  // Stops before anything is taken down, so a document whose flush fails still has its
  // environments, though it is now marked as failed.
  if (host::failed(status)) return status_tail(f, status);
  // 3.
  if (f.inline_environment) destroy(f.inline_environment);
  f.inline_environment = nullptr;
  f.inline_slots = nullptr;
  // 4.
  f.object_stack.count = 0;
  // The manager goes before the dictionaries are emptied, since it was given them when it was
  // made. Its field is cleared before the status is looked at, so a failed deletion leaves no old
  // pointer behind.
  status = destroy_status(f.environment_manager);
  f.environment_manager = nullptr;
  if (host::failed(status)) return status_tail(f, status);
  // 5.
  if (empty_dictionaries) {
    for (Object* dictionary : {f.font_dictionary, f.colour_dictionary}) {
      if (status = empty_dictionary(dictionary); host::failed(status))
        return status_tail(f, status);
    }
  }
  // 6.
  unlink(&f.style_link);
  // The old link was just taken out, so the document is on at most one template's chain. Without a
  // style item it ends up on none.
  if (style_template) link_at_head(style_template, &f.style_link);
  // 7.
  status = make_env_mgr(self, f, count, list, false);
  if (PrintContext* c = f.print_context) {
    // doc_doc_start set this from the slots of the old environments, which are gone now. It stays
    // null until the next start of the document sets it again, and it is cleared even when making
    // the new manager failed.
    c->body_style = nullptr;
    c->pending_style_override = nullptr;
  }
  return status_tail(f, status);
}

// ---- create_global

struct GlobalItems {
  uint32_t flags = 0;
  std::string_view target;
  bool target_is_path = false;
  bool have_target = false;
  bool have_flag_word = false;
  uint32_t flag_word = 0;
  int32_t renew = 0;
  int32_t resolution = 0;
  // The one numeric default here other than 0: without the item, init_global is given 100.
  int32_t attribute_1756 = 100;
  std::string_view printer, text_977, anchor_base, destination_key, label, encoding;
  bool have_encoding = false;
  int32_t attribute_2327 = 0;
  // The index matches document_text_codes and the context's document_texts, so the three must keep
  // one order.
  std::string_view texts[4];
  int32_t document_word = 0;
  int32_t attribute_2280 = 0;
};

// Flag items: present means set, whatever the value.
struct FlagItem {
  // One row pairs an item code with the bit it switches on.
  int16_t code;
  uint32_t bit;
};
// An item in this table sets its bit even when its value is 0, because read_global_items compares
// only the codes.
constexpr FlagItem flag_items[] = {
    {1045, print_flags::display_printing}, {627, print_flags::colour_on},
    {2232, print_flags::attribute_2232},   {2334, print_flags::postscript},
    {2329, print_flags::host_printing},    {2263, print_flags::pdfmark_output},
    {2335, print_flags::printer_registry}, {2372, print_flags::colour_off},
    {2262, print_flags::pdf},              {2528, print_flags::pdfmarks_forced},
    {2529, print_flags::pdfmarks_off},     {2524, print_flags::attribute_2524},
    {2261, print_flags::pcl},              {2777, print_flags::attribute_2777},
};
// The document texts, in the print context's order: Title, Subject, Keywords, Author.
constexpr int16_t document_text_codes[4] = {292, 2609, 2610, 2608};

GlobalItems read_global_items(int32_t count, AttributeItem* list) {
  GlobalItems g;
  std::string_view fileref, path;
  bool have_fileref = false, have_path = false;
  // One pass over the items: each is tried against the flag table, the four text codes and the
  // switch. Codes that match none are ignored, and of two items with one code the one visited
  // later stays.
  for_each_item(list, count, [&](AttributeItem& item) {
    for (const FlagItem& flag : flag_items) {
      if (item.code == flag.code) g.flags |= flag.bit;
    }
    for (int32_t i = 0; i < 4; ++i) {
      if (item.code == document_text_codes[i]) g.texts[i] = item_text(item);
    }
    switch (item.code) {
      case at::fileref: fileref = item_text(item); have_fileref = true; break;
      case at::path: path = item_text(item); have_path = true; break;
      case 2264: g.have_flag_word = true; g.flag_word = static_cast<uint32_t>(item_int(item)); break;
      case 2358: g.renew = item_int(item); break;
      case 2514: g.resolution = item_int(item); break;
      case 1756: g.attribute_1756 = item_int(item); break;
      case 2328: g.printer = item_text(item); break;
      case 977: g.text_977 = item_text(item); break;
      case 555: g.anchor_base = item_text(item); break;
      case at::layer_context: g.attribute_2327 = item_int(item); break;
      case at::destination_key: g.destination_key = item_text(item); break;
      case 2701: g.label = item_text(item); break;
      case 2633: g.document_word = item_int(item); break;
      case 2280: g.attribute_2280 = item_int(item); break;
      case 2020: g.encoding = item_text(item); g.have_encoding = true; break;
      default: break;
    }
  });
  // A path takes precedence over a fileref wherever the two stand in the list, which is why they
  // are gathered in locals and decided after the loop. Only one of the two flags is set, and
  // neither when no target was given.
  if (have_path) {
    g.target = path;
    g.flags |= print_flags::path_given;
  } else if (have_fileref) {
    g.target = fileref;
    g.flags |= print_flags::fileref_given;
  }
  return g;
}

uint32_t global_flags(const GlobalItems& g) {
  uint32_t flags = g.flags;
  if (g.flag_word & print_flags::measuring) {
    flags = g.flag_word;
  } else {
    flags &= g.flag_word;
  }
  // Added after the flag word has been dealt with, so the word cannot take it away.
  if (g.renew) flags |= print_flags::reuse;
  return flags;
}

Status doc_create_global(void* object, void* class_argument, int32_t, int32_t count,
                         AttributeItem* list) {
  auto* self = static_cast<Object*>(object);
  DocumentFields& f = instance_data<DocumentFields>(self, class_argument);
  if (f.failed) return host::status::quiet_failure;
  // 1, 2.
  const GlobalItems g = read_global_items(count, list);
  // arguments is kept as a named object because the second attempt below reuses it with one more
  // flag set.
  GlobalArguments arguments{.output_agent = f.output_agent,
                            .document = self,
                            .flags = global_flags(g),
                            .fixed_resolution = g.resolution,
                            .attribute_1756 = g.attribute_1756,
                            .output = g.target,
                            .printer = g.printer,
                            .text_977 = g.text_977,
                            .anchor_base = g.anchor_base,
                            .attribute_2327 = g.attribute_2327,
                            .destination_key = g.destination_key,
                            .label = g.label};
  // 3, 4.
  Status status = host::status::ok;
  int32_t host_printing = 0;
  PrintContext* context = init_global(arguments, &status, &host_printing);
  // A second attempt is made only if the first failed, host_printing came back nonzero, and the
  // caller had not asked for host printing. It is logged, runs with printer_registry added, and
  // happens at most once; its status replaces the first.
  if (host::failed(status) && host_printing && !(arguments.flags & print_flags::host_printing)) {
    xpmlog(message_set, retry_message);
    arguments.flags |= print_flags::printer_registry;
    context = init_global(arguments, &status, &host_printing);
  }
  // 5.
  if (!context) return status_tail(f, host::failed(status) ? status : -1);
  // 6.
  if (f.output_agent) {
    ItemList set{address_item(host::attr::print_context, context)};
    if (status = set_attributes(f.output_agent, set); host::failed(status))
      return status_tail(f, status);
  }
  // 7.
  f.print_context = context;
  // The context takes over the document's output context, from which the escape character is
  // derived below as well.
  context->output_context = f.host.output_context;
  // Runs for all four texts, including those not given, whose view is empty and so is passed with
  // length 0.
  for (int32_t i = 0; i < 4; ++i) {
    set_gen_string(context, context->pool, &context->document_texts[i], g.texts[i].data(),
                   static_cast<int32_t>(g.texts[i].size()), gen::no_split, 0);
  }
  context->document_text_word = g.document_word;
  // A value of 0, which is also the default for an absent item, leaves whatever the context
  // already holds.
  if (g.attribute_2280) context->attribute_2280 = g.attribute_2280;
  // 8.
  const int32_t escape = f.host.output_context ? f.host.output_context->escape_character & 0xFF : 0;
  // Only the low byte counts. If there is no output context, or that byte is 0, the context is
  // marked as having no escape character.
  context->escape_character = escape ? escape : gen::escape_none;
  // 9.
  ItemList set{address_item(host::attr::print_context, context)};
  // doc_new made the manager before a print context existed, so it gets it here as an attribute.
  if (status = set_attributes(f.environment_manager, set); host::failed(status))
    return status_tail(f, status);
  // 10.
  const int32_t session =
      v_global_gcb_anchor->encoding ? v_global_gcb_anchor->encoding->current_id : 0;
  // Starts from the session's encoding, or 0 if none is set, so a request without an encoding item
  // has a usable id for the charset look-up.
  int32_t id = session;
  if (g.have_encoding) {
    const auto length = static_cast<int32_t>(g.encoding.size());
    // A rejected name leaves the session's encoding, not whatever the look-up left behind.
    if (host::failed(wztxcei(0, g.encoding.data(), length, &id))) {
      // A bad encoding name is reported but does not fail the call; the charset is then looked up
      // for the session's id.
      xpmlog(message_set, encoding_message, length, g.encoding.data());
      id = session;
    }
  }
  status = wztxc2ug(id, &context->font_charset);
  // 11.
  return status_tail(f, status);
}

// ---- the destination factory

struct FactoryItems {
  std::string_view destination;
  std::string_view style;
  bool have_style = false;
  std::string_view output;
  bool have_output = false;
  std::string_view style_sheet_file, style_sheet_reference, handed_text;
  bool have_file = false, have_reference = false, have_text = false;
  // The code of the colour item to send, not its value: doc_init sends whichever code ends up here
  // with the value 1.
  int16_t colour_attribute = at::colour;
};

FactoryItems read_factory_items(int32_t count, AttributeItem* list) {
  FactoryItems r;
  // The destination is taken by position from list[1], and named options are searched from list[2]
  // on. list[0] is left out because doc_init puts the new document there.
  if (count > 1) r.destination = item_text(list[1]);
  if (count <= 2) return r;
  for_each_item(list + 2, count - 2, [&](AttributeItem& item) {
    switch (item.code) {
      case at::style: r.style = item_text(item); r.have_style = true; break;
      case at::fileref:
      case at::path:
      // A fileref, a path and a catalog entry all end up as the one output name; if more than one
      // is given, the one visited last is used.
      case at::catalog_entry: r.output = item_text(item); r.have_output = true; break;
      case at::style_sheet_file: r.style_sheet_file = item_text(item); r.have_file = true; break;
      case at::style_sheet_reference:
        r.style_sheet_reference = item_text(item);
        r.have_reference = true;
        break;
      case at::colour_off: r.colour_attribute = at::colour_off; break;
      case at::handed_text: r.handed_text = item_text(item); r.have_text = true; break;
      default: break;
    }
  });
  return r;
}

// Returns a row of the table when the name matches exactly. Any other name is treated as a tagset
// of that name in the tagset namespace, with the default printer kind and no style sheet. The
// result may refer to other, whose views point at name, so both must outlive it; doc_init keeps
// them as locals.
const Destination& choose_destination(std::string_view name, Destination& other) {
  for (const Destination& d : destinations) {
    if (d.name == name) return d;
  }
  other = {name, tagset_namespace, name, at::printer_kind_default, false};
  return other;
}

// A blank-filled name buffer of name_room bytes and the length of its text.
struct NameBuffer {
  char text[name_room];
  int32_t length = 0;
  NameBuffer() { std::memset(text, ' ', sizeof text); }
  void take(std::string_view value) {
    // A value longer than the buffer is cut to name_room bytes. There is no terminating zero, so
    // readers have to go by length, as view does.
    length = static_cast<int32_t>(std::min<size_t>(value.size(), name_room));
    std::memcpy(text, value.data(), static_cast<size_t>(length));
  }
  std::string_view view() const { return {text, static_cast<size_t>(length)}; }
};

// The file name of a path without its directory and extension, and the path's directory.
Status split_name(std::string_view name, std::string& stem, std::string& directory) {
  char path[name_room];
  char folder[name_room];
  int32_t path_length = name_room;
  int32_t folder_length = name_room;
  Status status = xxname2(name.data(), static_cast<int32_t>(name.size()), path, &path_length,
                          folder, &folder_length);
  if (host::failed(status)) return status;
  int32_t number = 0, stem_length = 0, suffix_length = 0;
  const char* stem_text = nullptr;
  const char* suffix = nullptr;
  status = zunext(1, path, path_length, &number, &stem_text, &stem_length, &suffix, &suffix_length);
  if (host::failed(status)) return status;
  // Stem and number side by side are the name before its extension.
  std::string_view base(path, static_cast<size_t>(path_length - suffix_length));
  // Cuts off anything up to the last slash that is still in front of the name; a name without a
  // slash stays whole.
  if (const size_t slash = base.rfind('/'); slash != std::string_view::npos)
    base.remove_prefix(slash + 1);
  stem.assign(base);
  directory.assign(folder, static_cast<size_t>(folder_length));
  return host::status::ok;
}

Status css_name(const std::string& stem, std::string_view directory, NameBuffer& out) {
  int32_t length = name_room;
  const Status status =
      xxname(out.text, &length, stem.data(), static_cast<int32_t>(stem.size()), css_extension,
             directory.data(), static_cast<int32_t>(directory.size()));
  if (host::failed(status)) return status;
  // The length reported back is held to the buffer size, so that view never reaches past the
  // array.
  out.length = std::min(length, name_room);
  return status;
}

// The style sheet of an HTML document through the tagset: its own document writes the
// style's elements between two "stylesheet" events.
Status write_style_sheet(void* class_argument, const Destination& d, Object* style_template,
                         std::string_view file) {
  // This second document is built directly through the factory, not through doc_init, so it starts
  // no body and writes only what the events below ask for.
  ItemList items{string_item(at::tagset, d.tagset), object_item(at::style, style_template),
                 int_item(at::style_sheet_mode, 1), string_item(at::path, file)};
  Object* sheet = nullptr;
  Status status = factory_create(class_argument, d.name_space, "document", items, &sheet);
  if (host::failed(status)) return status;
  ItemList open{int_item(host::attr::positional, stylesheet_event)};
  ItemList styles{int_item(host::attr::positional, 0)};
  ItemList close{int_item(host::attr::positional, stylesheet_event),
                 int_item(at::stylesheet_event_end, 1)};
  // The steps form a chain in which the first failure stops the rest, close included.
  status = send_attributes(sheet, sel::event_out, open);
  if (!host::failed(status)) status = send_attributes(sheet, sel::write_styles, styles);
  if (!host::failed(status)) status = send_attributes(sheet, sel::event_out, close);
  if (!host::failed(status)) status = send_none(sheet, sel::close);
  // The sheet document is deleted whatever happened before. An earlier failure takes precedence
  // over one from the deletion in the returned status.
  const Status deleted = destroy_status(sheet);
  return host::failed(status) ? status : deleted;
}

Status start_html(void* class_argument, Object* document, const Destination& d,
                  const FactoryItems& r, Object* style_template) {
  // Works out two names: the file the style sheet is written to, and the reference the HTML
  // carries. If the output is /out/report.html and no sheet item is given, both are derived from
  // the output's stem, the file with the output's directory and the reference without one, so the
  // page looks for the sheet beside itself. A given reference is used as it stands.
  NameBuffer file, reference;
  if (r.have_reference) reference.take(r.style_sheet_reference);
  std::string stem, directory;
  if (r.have_file) {
    if (!r.have_reference && !host::failed(split_name(r.style_sheet_file, stem, directory)))
      css_name(stem, {}, reference);
    // A file named by the caller is used unchanged, even if no reference could be derived from it.
    file.take(r.style_sheet_file);
  } else if (!r.have_reference && !host::failed(split_name(r.output, stem, directory))) {
    css_name(stem, directory, file);
    css_name(stem, {}, reference);
  }
  // An empty file name means that no sheet is to be written. That is the case when only a
  // reference was given, which then points at a sheet that already exists, or when no name could
  // be derived.
  if (file.length > 0) {
    xpmlog(message_set, style_sheet_message, static_cast<int32_t>(r.destination.size()),
           r.destination.data(), file.length, file.text);
    if (Status status = write_style_sheet(class_argument, d, style_template, file.view());
        host::failed(status))
      return status;
  }
  ItemList start{string_item(at::style, body_style), int_item(at::style_sheet_mode, 1),
                 string_item(at::style_sheet_reference, reference.view())};
  // The document itself is started only after the sheet has been written, so a failure there
  // leaves the HTML unstarted.
  return send_attributes(document, sel::doc_start, start);
}

Status doc_init(void*, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  // list[1] is read as the destination and list[0] receives the document, so fewer than two items
  // cannot be served.
  if (count < 2 || !list) return host::status::bad_request;
  // 1, 2.
  const FactoryItems r = read_factory_items(count, list);
  // Declared before d because d may refer to it for the rest of the method.
  Destination other;
  const Destination& d = choose_destination(r.destination, other);
  // 3.
  zuntini(0);
  auto* block = static_cast<host::OutputContext*>(zunggcb(0));
  // The layer context is optional: without an output block it is null and is passed on as such.
  Object* layer_context = block ? block->layer_context : nullptr;
  // 4.
  Object* string_manager = nullptr;
  // The manager is made ahead of the document because the style look-up below needs one. It is
  // later handed to the document, which owns it from then on.
  ItemList manager_items{value_item(host::string_manager::block_size, string_manager_block)};
  Status status =
      factory_create(class_argument, "zun", "string_manager", manager_items, &string_manager);
  if (host::failed(status)) return status;
  // 5.
  Object* style_template = nullptr;
  // Without a style item the template stays null, and the document is created with a null style.
  if (r.have_style) {
    style_template = static_cast<Object*>(zungstl(layer_context, string_manager, 0, r.style.data(),
                                                  static_cast<int32_t>(r.style.size())));
  }
  // 6.
  ItemList items{object_item(at::style, style_template),
                 string_item(at::destination_key, r.destination)};
  if (r.have_output) items.add(string_item(at::path, r.output));
  if (r.have_text) items.add(string_item(at::handed_text, r.handed_text));
  // The destination's printer kind is itself an item code, sent with the value 1; the same goes
  // for the colour item.
  items.add(int_item(d.printer_kind, 1))
      .add(string_item(at::tagset, d.tagset))
      .add(object_item(at::string_manager, string_manager))
      .add(object_item(at::layer_context, layer_context))
      .add(int_item(r.colour_attribute, 1))
      .add(int_item(at::style_sheet_mode, d.style_sheet ? 1 : 0));
  Object* document = nullptr;
  status = factory_create(class_argument, d.name_space, "document", items, &document);
  if (host::failed(status)) {
    // No document took the manager over, so it has to be destroyed here.
    destroy(string_manager);
    return status;
  }
  // 7.
  if (DocumentFields* f = document_fields(document)) {
    set_gen_string(nullptr, document->pool, &f->destination_name, r.destination.data(),
                   static_cast<int32_t>(r.destination.size()), gen::no_split, gen::raw_append);
    // doc_new gave the document a string manager of its own. It is destroyed in favour of the one
    // used for the style look-up; the comparison keeps that one from being destroyed if the
    // document already holds it.
    if (f->string_manager && f->string_manager != string_manager) destroy(f->string_manager);
    f->string_manager = string_manager;
    f->style_template = style_template;
    f->layer_context = layer_context;
  }
  // 8, 9.
  if (d.style_sheet) {
    status = start_html(class_argument, document, d, r, style_template);
  } else {
    ItemList start{string_item(at::style, body_style)};
    status = send_attributes(document, sel::doc_start, start);
  }
  // 10.
  if (!host::failed(status)) list[0] = object_item(host::attr::positional, document);
  // list[0] is overwritten only on success, so after a failure the caller finds its own item
  // there.
  return status;
}

using kel::Registration;
constexpr auto declared = Registration::declared;
constexpr int32_t instance = host::registration::instance_method;
// Ties selectors to code. Rows with a null method only declare a selector: flush and close are
// among them although methods here send them to self, so a class below has to supply them. Several
// selectors share one handler, such as doc_forward and doc_section, so a change in such a handler
// affects all of its rows.
constexpr MethodRegistration methods[] = {
    {host::selector::new_object, &doc_new, host::registration::class_method},
    {sel::init, &doc_init, host::registration::class_method},
    {host::selector::delete_object, &doc_delete},
    {sel::env_start, &doc_env_start},
    {sel::env_end, &doc_env_end},
    {sel::new_envmgr, &doc_new_envmgr},
    {sel::del_envmgr, &doc_del_envmgr},
    {sel::doc_start, &doc_doc_start},
    {sel::doc_end, &doc_doc_end},
    {sel::break_line, nullptr, instance, declared},
    {sel::document_ref, nullptr, instance, declared},
    {sel::image, nullptr, instance, declared},
    {sel::href, nullptr, instance, declared},
    {sel::line, nullptr, instance, declared},
    {sel::render_table, nullptr, instance, declared},
    {sel::render_section, nullptr, instance, declared},
    {sel::render_row, nullptr, instance, declared},
    {sel::paragraph, nullptr, instance, declared},
    {sel::format_paragraph, &doc_format_paragraph},
    {sel::format_caption, &doc_format_caption},
    {sel::paragraph_start, &doc_paragraph_start},
    {sel::paragraph_end, &doc_paragraph_end},
    {sel::put_string, nullptr, instance, declared},
    {sel::graph_start, &doc_graph_start},
    {sel::graph_end, &doc_graph_end},
    {sel::table_start, &doc_table_start},
    {sel::table_end, &doc_table_end},
    {sel::colspec_start, &doc_forward},
    {sel::colspec, &doc_forward},
    {sel::colspec_end, &doc_forward},
    {sel::head_start, &doc_section},
    {sel::head_end, &doc_section},
    {sel::body_start, &doc_section},
    {sel::body_end, &doc_section},
    {sel::foot_start, &doc_section},
    {sel::foot_end, &doc_section},
    {sel::row_start, &doc_forward},
    {sel::row_end, &doc_forward},
    {sel::format_text, nullptr, instance, declared},
    {sel::format_cell, &doc_format_cell},
    {sel::cell_start, &doc_cell_start},
    {sel::cell_end, &doc_cell_end},
    {sel::get_split, nullptr, instance, declared},
    {sel::get_space, nullptr, instance, declared},
    {sel::association_start, &doc_association_start},
    {sel::association_end, &doc_association_end},
    {sel::caption_start, &doc_caption_start},
    {sel::caption_end, &doc_caption_end},
    {sel::grseg, &doc_grseg},
    {sel::scale_grseg, nullptr, instance, declared},
    {sel::end_run, &doc_end_run},
    {sel::flush_buf, nullptr, instance, declared},
    {sel::flush, nullptr, instance, declared},
    {sel::open, nullptr, instance, declared},
    {sel::close, nullptr, instance, declared},
    {sel::pre_start, nullptr, instance, declared},
    {sel::pre_end, nullptr, instance, declared},
    {sel::create_global, &doc_create_global},
    {sel::renew, &doc_renew},
    {sel::modify_row, &doc_forward},
    {sel::term, &doc_term},
    {sel::layout_paragraph, &doc_layout_paragraph},
    {sel::layout_image, &doc_layout_image},
    {sel::layout_start, &doc_layout_start},
    {sel::layout_end, &doc_layout_end},
    {sel::query, &doc_query},
    {sel::change_style, &doc_change_style},
    {sel::newpage, &doc_newpage},
};

// Makes fields reachable by attribute code through their offset in DocumentFields. doc_new depends
// on this for namespace_text, which it sets through set_attributes instead of writing the field.
constexpr host::AttributeTableEntry attributes[] = {
    field(at::subclass_word, offsetof(DocumentFields, subclass_word), host::type::int32),
    field(at::current_table, offsetof(DocumentFields, current_table), host::type::object),
    field(at::current_cell, offsetof(DocumentFields, current_cell), host::type::object),
    field(at::environment_manager, offsetof(DocumentFields, environment_manager),
          host::type::object),
    {.code = at::print_context,
     .offset = offsetof(DocumentFields, print_context),
     .flags = host::attribute_flags::reference,
     .type = host::type::address},
    field(at::failure_flag, offsetof(DocumentFields, failed), host::type::int32),
    field(at::current_slots, offsetof(DocumentFields, current_slots), host::type::address),
    field(at::graph_size, offsetof(DocumentFields, graph_size), host::type::address),
    field(at::current_environment, offsetof(DocumentFields, current_environment),
          host::type::object),
    field(at::inline_environment, offsetof(DocumentFields, inline_environment),
          host::type::object),
    field(at::inline_slots, offsetof(DocumentFields, inline_slots), host::type::address),
    {.code = at::namespace_text,
     .offset = offsetof(DocumentFields, namespace_text),
     .flags = host::attribute_flags::owned_string,
     .type = host::type::string},
};

// Names the same field that carries the owned_string flag in the attribute table; the two entries
// must agree on the offset.
constexpr host::OwnedStringEntry owned_strings[] = {
    {host::attribute_flags::owned_string_entry, offsetof(DocumentFields, namespace_text)},
};

}  // namespace

// Finds the fields of this class inside an object that may belong to a class below it. It climbs
// from the object's class towards the root until it meets GENDOC.DOCUMENT and adds that class's
// instance offset to the object's address. Null, or an object without this class among its
// ancestors, gives null.
DocumentFields* document_fields(Object* document) {
  if (!document) return nullptr;
  for (const host::ClassNode* node = document->class_node; node; node = node->parent) {
    const host::ClassInfo* info = node->info;
    if (std::string_view(info->name_space, static_cast<size_t>(info->namespace_length)) ==
            "GENDOC" &&
        std::string_view(info->class_name, static_cast<size_t>(info->class_name_length)) ==
            "DOCUMENT") {
      return reinterpret_cast<DocumentFields*>(reinterpret_cast<uint8_t*>(document) +
                                               info->instance_offset);
    }
  }
  return nullptr;
}

// The common exit of the methods. A failure marks the document, is logged unless it is -1 or was
// already reported, and leaves as quiet_failure. When one method calls another, the inner tail
// logs the real status and the outer one gets quiet_failure, which it passes on without logging
// again, so one error gives one log entry.
Status status_tail(DocumentFields& f, Status s, bool set_flag) {
  const uint32_t key = host::status_key(s);
  // 1.
  if (host::failed(s) && set_flag) f.failed = 1;
  // 2.
  if (s != -1 && host::failed(s) && !host::same_status(s, host::status::quiet_failure) &&
      !host::same_status(s, host::status::already_reported))
    xprrlog(0, s);
  // 3.
  if (key == benign_key) return host::status::ok;
  // Successful statuses are returned unchanged, so a warning that does not count as failed still
  // reaches the caller.
  return host::failed(s) ? host::status::quiet_failure : s;
}

// For callers that hold only the object. If it is null or not a document, the status is still
// logged and translated, but there is no flag to set.
Status status_tail(Object* document, Status s) {
  DocumentFields* f = document_fields(document);
  if (f) return status_tail(*f, s);
  DocumentFields none{};
  return status_tail(none, s, false);
}

}  // namespace kel::gendoc

// The load entry point: it describes the class to the loader, with its parent, method and
// attribute tables and owned strings. instance_size comes from DocumentFields, so a new field
// needs no change here, only a row in attributes if it is to be reachable by code.
host::Status gendoc(host::ClassLoadRequest* request) {
  using namespace kel::gendoc;
  return kel::load_class(request, {.name_space = "GENDOC",
                                   .class_name = "DOCUMENT",
                                   .parent = "ZUN.ZUN",
                                   .module_names = module_names,
                                   .class_flags = 0x803,
                                   .instance_size = sizeof(DocumentFields),
                                   .methods = methods,
                                   .attributes = attributes,
                                   .owned_strings = owned_strings});
}
