// The document events of GENDOC.DOCUMENT: every element gets its style environment through
// the document's own env_start and env_end (sent by dispatch, so a destination overriding
// them sees each one); tables, rows and cells go to the current table, graphs to a graph.
#include "gendoc/genevt.h"

#include <iterator>

#include "common/attrs.h"
#include "common/classarg.h"
#include "common/wobmth.h"
#include "gendoc/envmgr.h"
#include "gendoc/gendoc.h"
#include "gendoc/genshare.h"
#include "host/styles.h"

namespace kel::gendoc {

namespace {

using host::AttributeItem;
using host::Object;
using host::Status;
namespace sel = doc_selector;
namespace at = doc_attr;

// Every handler works on these fields by reference, so what one event stores, such as the current
// table or slots, is what the next event finds.
DocumentFields& fields(void* object, void* class_argument) {
  return instance_data<DocumentFields>(object, class_argument);
}

// The null check lets doc_table_end pass f.current_table as it stands and still go on to end the
// element's environment.
Status send_to(Object* object, int32_t selector, ItemList& items) {
  // A table or graph event with none open has nowhere to go.
  if (!object) return host::status::bad_request;
  return send_attributes(object, selector, items);
}

// env_start or env_end sent to the document itself for the element of an event.
Status environment(Object* self, int32_t selector, int32_t event, int32_t count,
                   AttributeItem* list) {
  // The event code leads and the caller's own list is chained behind it, so environment_event can
  // put its answers in the items the caller passed.
  AttributeItem items[] = {int_item(at::event_selector, event), continuation_item(list, count)};
  return send_attributes(self, selector, items);
}

// Wraps the slots that the last environment event answered. Build it only after the element's
// env_start; earlier it would carry the surrounding element's slots.
AttributeItem slots_item(const DocumentFields& f) {
  return list_item(at::current_slots_answer, f.current_slots, host::style::slot_items);
}

// The manager answers the element's environment; the caller's empty 852 and 853 items learn it.
Status environment_event(void* object, void* class_argument, int32_t selector, int32_t count,
                         AttributeItem* list) {
  // Both environment events run through here: the manager is asked, its answer becomes the
  // document's current environment and slots, and the caller's answer items are filled from those
  // fields.
  DocumentFields& f = fields(object, class_argument);
  if (f.failed) return host::status::quiet_failure;
  // 1. A manager of the generic family notes what its walk of the list found, so that the
  // caller's items (some thirty at a cell's start) are walked again only where they hold an
  // item to answer.
  static PartPlace manager_place{};
  EnvMgrFields* const manager =
      placed_part<EnvMgrFields>(manager_place, f.environment_manager, "GENDOC", "ENV_MGR");
  // Any earlier note must go before the send. The items array lives on the stack, so a later call
  // may have the same address and an old note could pass for this walk.
  if (manager) manager->walked_list = nullptr;
  // The two empty answers come ahead of the caller's items, so they are read back by position as
  // items[0] and items[1].
  AttributeItem items[] = {result_item(at::current_environment, host::type::object),
                           result_item(at::current_slots_answer, host::type::item_list),
                           continuation_item(list, count)};
  Status status = send_attributes(f.environment_manager, selector, items);
  // A failed send leaves the current environment and slots as they were before the event.
  if (host::failed(status)) return status_tail(f, status);
  // 2.
  f.current_environment = static_cast<Object*>(item_object(items[0]));
  // Environment and slots are replaced together, because the table, cell and graph starts hand
  // both on as a pair.
  f.current_slots = item_items(items[1]);
  // 3. The manager's walk of these very items found none but the two above.
  if (manager && manager->walked_list == items && manager->walked_count == std::ssize(items) &&
      manager->walked_answers == 2)
    return status_tail(f, status);
  // Reached when the manager is of another family, its note does not match this list, or it
  // counted more answers. A caller that asks for the environment itself brings the count to 3, so
  // the shortcut above does not apply.
  for_each_item(list, count, [&](AttributeItem& item) {
    // Items are matched by code alone and replaced whole, so a value already in such an item is
    // overwritten.
    if (item.code == at::current_slots_answer) {
      item = slots_item(f);
    } else if (item.code == at::current_environment) {
      item = object_item(at::current_environment, f.current_environment);
    }
  });
  return status_tail(f, status);
}

}  // namespace

Status doc_env_start(void* object, void* class_argument, int32_t, int32_t count,
                     AttributeItem* list) {
  return environment_event(object, class_argument, sel::env_start, count, list);
}

// The manager's answer to an end is stored just like its answer to a start, so the environment it
// names then is the one later elements are given.
Status doc_env_end(void* object, void* class_argument, int32_t, int32_t count,
                   AttributeItem* list) {
  return environment_event(object, class_argument, sel::env_end, count, list);
}

// ---- paragraphs

Status doc_paragraph_start(void* object, void* class_argument, int32_t, int32_t count,
                           AttributeItem* list) {
  DocumentFields& f = fields(object, class_argument);
  if (f.failed) return host::status::quiet_failure;
  // Sent to the document rather than calling doc_env_start directly, which keeps a destination's
  // override in the path.
  const Status status = environment(static_cast<Object*>(object), sel::env_start,
                                    sel::paragraph_start, count, list);
  return status_tail(f, status);
}

Status doc_paragraph_end(void* object, void* class_argument, int32_t, int32_t count,
                         AttributeItem* list) {
  DocumentFields& f = fields(object, class_argument);
  if (f.failed) return host::status::quiet_failure;
  // The end names paragraph_start, not paragraph_end: an element goes by its start event at both
  // ends. Tables, cells, associations and graphs follow the same rule.
  const Status status = environment(static_cast<Object*>(object), sel::env_end,
                                    sel::paragraph_start, count, list);
  return status_tail(f, status);
}

Status doc_format_paragraph(void* object, void* class_argument, int32_t, int32_t count,
                            AttributeItem* list) {
  auto* self = static_cast<Object*>(object);
  DocumentFields& f = fields(object, class_argument);
  if (f.failed) return host::status::quiet_failure;
  // The same list serves both halves, and both are dispatched on the document, so overridden start
  // and end handlers take part. A failed start skips the end.
  Status status = wobmth(self, nullptr, sel::paragraph_start, count, list);
  if (!host::failed(status)) status = wobmth(self, nullptr, sel::paragraph_end, count, list);
  return status_tail(f, status);
}

// ---- tables

Status doc_table_start(void* object, void* class_argument, int32_t, int32_t count,
                       AttributeItem* list) {
  auto* self = static_cast<Object*>(object);
  DocumentFields& f = fields(object, class_argument);
  if (f.failed) return host::status::quiet_failure;
  // 1. The manager keeps the table's environment out of its cache.
  if (f.print_context) f.print_context->table_start = 1;
  // 2.
  Status status = environment(self, sel::env_start, sel::table_start, count, list);
  // Leaving here keeps the object stack and the current table untouched, since no table has been
  // made yet.
  if (host::failed(status)) return status_tail(f, status);
  // 3.
  int32_t nested = 0;
  // An open table means this one is nested. With A open when B starts, A goes on the stack, B is
  // created with nested = 1 and becomes current, and B's end pops A back.
  if (f.current_table) {
    status = add_gen_obj(&f.object_stack, f.current_table);
    if (host::failed(status)) return status_tail(f, status);
    nested = 1;
  }
  // 4.
  ItemList items{pointer_item(host::attr::owner_context, self->pool),
                 address_item(host::attr::print_context, f.print_context),
                 object_item(at::document, self),
                 int_item(at::nested, nested),
                 object_item(at::current_environment, f.current_environment),
                 slots_item(f),
                 continuation_item(list, count)};
  Object* table = nullptr;
  // The child gets the environment and slots set by the env_start above, which is why that step
  // must come first.
  status = create_child(self, "table", items, &table);
  // 5.
  if (!host::failed(status)) {
    // The current table changes only once the new one exists, and the table_start mark is taken
    // down at the same moment.
    f.current_table = table;
    if (f.print_context) f.print_context->table_start = 0;
  }
  return status_tail(f, status);
}

Status doc_table_end(void* object, void* class_argument, int32_t, int32_t count,
                     AttributeItem* list) {
  auto* self = static_cast<Object*>(object);
  DocumentFields& f = fields(object, class_argument);
  if (f.failed) return host::status::quiet_failure;
  // 1. The table is released even when its end fails: the document's reference goes.
  ItemList end_items{continuation_item(list, count)};
  // With no table open this yields bad_request, but the steps below still run, so the environment
  // is ended in that case too.
  Status status = send_to(f.current_table, sel::table_end, end_items);
  if (f.current_table) {
    const Status released = send_nothing(f.current_table, sel::release);
    // The first failure is kept: a release status counts only if the table's own end succeeded.
    if (!host::failed(status)) status = released;
  }
  // 2.
  f.current_table = f.object_stack.count > 0 ? static_cast<Object*>(pop_gen_obj(&f.object_stack))
                                             : nullptr;
  // 3.
  const Status ended = environment(self, sel::env_end, sel::table_start, count, list);
  // The steps undo doc_table_start in reverse: the table goes, the outer one returns, then the
  // environment ends. An earlier failure outranks the status of the environment's end.
  return status_tail(f, host::failed(status) ? status : ended);
}

Status doc_forward(void* object, void* class_argument, int32_t selector, int32_t count,
                   AttributeItem* list) {
  DocumentFields& f = fields(object, class_argument);
  if (f.failed) return host::status::quiet_failure;
  if (!f.current_table) return host::status::bad_request;
  // The selector is passed on as it came, so one routine serves all the column and row events, and
  // the table's status goes straight back to the caller.
  return wobmth(f.current_table, nullptr, selector, count, list);
}

Status doc_section(void* object, void* class_argument, int32_t selector, int32_t count,
                   AttributeItem* list) {
  DocumentFields& f = fields(object, class_argument);
  if (f.failed) return host::status::quiet_failure;
  // The table's status is dropped on purpose of the answer, which is ok whether the table fails,
  // accepts the event or is not there at all.
  if (f.current_table) wobmth(f.current_table, nullptr, selector, count, list);
  return host::status::ok;
}

// ---- cells

Status doc_cell_start(void* object, void* class_argument, int32_t, int32_t count,
                      AttributeItem* list) {
  auto* self = static_cast<Object*>(object);
  DocumentFields& f = fields(object, class_argument);
  if (f.failed) return host::status::quiet_failure;
  // 1.
  Status status = environment(self, sel::env_start, sel::cell_start, count, list);
  // Without an environment the table never hears of the cell.
  if (host::failed(status)) return status;
  // 2.
  AttributeItem items[] = {object_item(at::current_environment, f.current_environment),
                           slots_item(f), result_item(at::created, host::type::object),
                           continuation_item(list, count)};
  // A plain array is used so that the table's answer, the cell it created, can be read back from
  // items[2] after the send.
  status = send_attributes(f.current_table, sel::cell_start, items);
  // On failure current_cell keeps its former value.
  if (!host::failed(status)) f.current_cell = static_cast<Object*>(item_object(items[2]));
  return status;
}

Status doc_cell_end(void* object, void* class_argument, int32_t, int32_t count,
                    AttributeItem* list) {
  auto* self = static_cast<Object*>(object);
  DocumentFields& f = fields(object, class_argument);
  if (f.failed) return host::status::quiet_failure;
  if (!f.current_table) return host::status::bad_request;
  // The table closes the cell while the cell's environment is still current; only after that
  // succeeds are current_cell cleared and the environment ended.
  if (Status status = wobmth(f.current_table, nullptr, sel::cell_end, count, list);
      host::failed(status))
    return status;
  f.current_cell = nullptr;
  return environment(self, sel::env_end, sel::cell_start, count, list);
}

Status doc_format_cell(void* object, void* class_argument, int32_t, int32_t count,
                       AttributeItem* list) {
  auto* self = static_cast<Object*>(object);
  DocumentFields& f = fields(object, class_argument);
  if (f.failed) return host::status::quiet_failure;
  // Goes through the document's own cell_start and cell_end, so a cell sent as one event takes the
  // same path as one sent in two. The end is sent only after a good start.
  const Status status = wobmth(self, nullptr, sel::cell_start, count, list);
  if (host::failed(status)) return status;
  return wobmth(self, nullptr, sel::cell_end, count, list);
}

// ---- associations and captions

Status doc_association_start(void* object, void* class_argument, int32_t, int32_t count,
                             AttributeItem* list) {
  DocumentFields& f = fields(object, class_argument);
  if (f.failed) return host::status::quiet_failure;
  // Set before the environment is started, so the flag is already up while env_start is handled.
  f.in_association = 1;
  return environment(static_cast<Object*>(object), sel::env_start, sel::association_start, count,
                     list);
}

Status doc_association_end(void* object, void* class_argument, int32_t, int32_t count,
                           AttributeItem* list) {
  DocumentFields& f = fields(object, class_argument);
  if (f.failed) return host::status::quiet_failure;
  // doc_caption_end raises after_caption and it is lowered here, so it does not carry over from
  // one association into the next.
  f.after_caption = 0;
  f.in_association = 0;
  return environment(static_cast<Object*>(object), sel::env_end, sel::association_start, count,
                     list);
}

Status doc_caption_start(void* object, void* class_argument, int32_t, int32_t count,
                         AttributeItem* list) {
  DocumentFields& f = fields(object, class_argument);
  if (f.failed) return host::status::quiet_failure;
  f.in_caption = 1;
  // The repeat flag defaults to 1 for each caption, and only an item in the list changes it.
  // caption_kind gets no such default: without a position item it keeps its previous value.
  f.caption_repeat = 1;
  for_each_item(list, count, [&](AttributeItem& item) {
    if (item.code == at::caption_repeat) {
      f.caption_repeat = item_int(item);
    } else if (item.code == at::caption_position) {
      // A letter may come as a text: its first character is the position.
      const bool text = item.type == host::type::string || item.type == host::type::answered_string;
      const std::string_view letter = text ? item_text(item) : std::string_view();
      // A text gives its first character, so "TOP" gives 'T', and an empty text gives a NUL. A
      // number gives its low byte: 0x1C3 becomes 0xC3.
      f.caption_kind = text ? (letter.empty() ? '\0' : letter[0])
                            : static_cast<char>(item_int(item) & 0xFF);
    }
  });
  return host::status::ok;
}

Status doc_caption_end(void* object, void* class_argument, int32_t, int32_t, AttributeItem*) {
  DocumentFields& f = fields(object, class_argument);
  if (f.failed) return host::status::quiet_failure;
  // The two flags change over together: the caption is finished, and what follows in the
  // association can be told from what came before it.
  f.in_caption = 0;
  f.after_caption = 1;
  return host::status::ok;
}

Status doc_format_caption(void* object, void* class_argument, int32_t, int32_t count,
                          AttributeItem* list) {
  auto* self = static_cast<Object*>(object);
  DocumentFields& f = fields(object, class_argument);
  if (f.failed) return host::status::quiet_failure;
  // 1.
  for_each_item(list, count, [](AttributeItem& item) {
    // Rewrites the caller's own items before the list is sent, so caption_start already sees the
    // zero.
    if (item.code == at::caption_zero) item = int_item(at::caption_zero, 0);
  });
  // 2.
  Status status = wobmth(self, nullptr, sel::caption_start, count, list);
  if (!host::failed(status)) {
    // The end gets a fresh list with this single item, not the caller's attributes, which belong
    // to the start.
    ItemList end{int_item(at::caption_zero, 0)};
    status = send_attributes(self, sel::caption_end, end);
  }
  return status_tail(f, status);
}

// ---- graphs

Status doc_graph_start(void* object, void* class_argument, int32_t, int32_t count,
                       AttributeItem* list) {
  auto* self = static_cast<Object*>(object);
  DocumentFields& f = fields(object, class_argument);
  // 1.
  Status status = environment(self, sel::env_start, sel::graph_start, count, list);
  if (host::failed(status)) return status_tail(f, status);
  // 2.
  void* reference = count > 0 && list ? item_object(list[0]) : nullptr;
  // Reference and number are taken by position, not by code: the first item and the second. A list
  // of one item gives number 0, and an empty list also gives a null reference.
  const int32_t number = count > 1 && list ? item_int(list[1]) : 0;
  AttributeItem graph_reference = object_item(at::graph_reference, reference);
  // The item is built as an object and then retyped, so the graph receives the same pointer marked
  // as a text reference.
  graph_reference.type = host::type::text_reference;
  ItemList items{pointer_item(host::attr::owner_context, self->pool),
                 address_item(host::attr::print_context, f.print_context),
                 object_item(at::document, self),
                 int_item(at::nested, 0),
                 object_item(at::current_environment, f.current_environment),
                 slots_item(f),
                 graph_reference,
                 int_item(at::graph_number, number),
                 continuation_item(list, count)};
  Object* graph = nullptr;
  // The result is stored below even on failure, so that a later doc_graph_end does not address an
  // earlier graph. Graphs have no stack, and nested is always 0.
  status = create_child(self, "graph", items, &graph);
  // 3.
  f.current_graph = graph;
  return status_tail(f, status);
}

Status doc_graph_end(void* object, void* class_argument, int32_t, int32_t count,
                     AttributeItem* list) {
  auto* self = static_cast<Object*>(object);
  DocumentFields& f = fields(object, class_argument);
  // A graph that could not be made still has its environment to end.
  Status status = host::status::ok;
  if (f.current_graph) {
    status = send_nothing(f.current_graph, sel::graph_end);
    // The release is sent even if graph_end failed, because the document gives up its reference
    // either way; the first failure is the one reported.
    const Status released = send_nothing(f.current_graph, sel::release);
    if (!host::failed(status)) status = released;
  }
  f.current_graph = nullptr;
  // Runs with or without a graph, to balance the env_start that doc_graph_start sent before trying
  // to create one.
  const Status ended = environment(self, sel::env_end, sel::graph_start, count, list);
  return status_tail(f, host::failed(status) ? status : ended);
}

}  // namespace kel::gendoc
