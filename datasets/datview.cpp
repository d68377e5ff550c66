// The views' shared steps: the request from setup's first item, the data set opened for it,
// gvar, the writing of one observation in either family, and the end of a view: the classic
// end_output and both families' delete, which closes the data set or keeps it open for the
// request's next object and then sends the agent sel for the entry.
#include "datasets/datview.h"

#include <cstring>

#include "common/attrs.h"
#include "common/wobmth.h"
#include "host/services.h"

namespace kel::dataset {

using host::AttributeItem;
using host::Object;
using host::Status;

// The context holds pointers to core and words, not copies, so what a step writes through it lands
// in the view's own data and is there for the next routine. The family comes from the class
// argument at each call.
ViewContext view_context(void* object, const void* class_argument, ViewCore& core,
                         host::DataViewWords& words, Object* agent) {
  auto* view = static_cast<Object*>(object);
  return {view, class_argument, family_of(class_argument), &core, &words, agent, view->pool};
}

// An item that fails one of the tests, or an empty list, leaves core.request as it was. A later
// call without items therefore still gets the request that setup stored, or whatever null value
// the core holds.
Request* take_request(ViewCore& core, int32_t count, AttributeItem* list) {
  if (count > 0 && list[0].type == host::type::item_list && item_count(list[0]) > 0 &&
      item_items(list[0])) {
    core.request = static_cast<Request*>(item_object(item_items(list[0])[0]));
  }
  return core.request;
}

Status send_parent(void* object, const void* class_argument, int32_t selector, int32_t count,
                   AttributeItem* list) {
  const auto* request = static_cast<const host::ClassLoadRequest*>(class_argument);
  return wobmth(object, request->parent_class, selector, count, list);
}

// Both services fill the same r.handle, which has a different pointee in each family, so later
// casts must follow the family used here. The flags are added with OR and keep what the request
// had set; the options reach the extended service alone.
Status open_data_set(const ViewContext& c, Request& r) {
  r.descriptor.pool = c.pool;
  r.descriptor.flags |= host::dataset_flags::opening;
  if (c.family == Family::classic) {
    return xoopen(reinterpret_cast<host::ClassicDataSet**>(&r.handle), &r.descriptor);
  }
  r.descriptor.flags_2 |= host::dataset_flags::opening_2;
  return xoxopn(&r.handle, &r.descriptor, r.options);
}

// Run this after open_data_set, because handle_word copies the handle found now. Without an entry
// or a path the data set counts as not complete: with match_all 0, keep_open becomes 1.
void keep_handle(const ViewContext& c, Request& r) {
  const host::PathRecord* path = r.entry ? r.entry->path : nullptr;
  const bool complete = path && (path->flags & host::path_flags::complete);
  c.core->keep_open = !complete && !r.match_all ? 1 : 0;
  c.core->handle_word = r.handle;
}

// The first item is the slot for the agent's answer, read back by its position. On failure the
// core keeps its former variables.
Status ask_gvar(const ViewContext& c, Request& r, int32_t own_count, Object* formatter) {
  ItemList items{result_item(host::attr::positional, host::type::host_pointer),
                 address_item(host::attr::positional, &r),
                 int_item(host::attr::positional, own_count),
                 object_item(host::attr::positional, formatter)};
  const Status s = send_attributes(c.agent, selector::gvar, items);
  if (host::failed(s)) return s;
  c.core->variables = item_object(items[0]);
  return s;
}

// The classic service takes the variable handle itself, so ask_gvar must have stored it before.
// The extended one takes the address of the list pointer and needs a request in the core; work is
// not used there.
Status define_variable(const ViewContext& c, host::VariableDescriptor& v, int32_t flag,
                       const void* value, int32_t length, double* work) {
  if (c.family == Family::classic) {
    return xvputd(c.core->variables, &v, flag, value, length, work, 0);
  }
  return xvxputd(c.core->request->handle, &c.core->variables, &v, flag, value, length, 0);
}

Status classic_write(const ViewContext& c, const void* line_value, void* row_buffer) {
  // The host's variable handles never take the direct routine road (their flag word is never
  // 2), so the values always go through xyvput.
  if (c.core->variables) {
    if (Status s = xyvput(c.core->variables, line_value); host::failed(s)) return s;
  }
  // In the classic family the handle word is the output record. Without one the observation ends
  // after the variable put, with status ok.
  auto* record = static_cast<host::ClassicDataSet*>(c.core->handle_word);
  if (!record) return host::status::ok;
  // The copy takes record->length bytes whatever the caller's row holds, so row_buffer must be at
  // least that long.
  if (row_buffer && record->buffer) {
    std::memcpy(record->buffer, row_buffer, static_cast<size_t>(record->length));
  }
  auto** word = reinterpret_cast<host::ClassicDataSet**>(&c.core->handle_word);
  record->result = record->write ? record->write(word) : host::status::ok;
  if (record->result != 0) return xofprc(word, record->result, 4);
  return host::status::ok;
}

// In the extended family xvxput stores the values and xoxadd then adds the observation, so a
// failed put adds nothing. row_buffer matters to the classic family alone.
Status write_observation(const ViewContext& c, const void* line_value, void* row_buffer) {
  if (c.family == Family::classic) return classic_write(c, line_value, row_buffer);
  void* handle = c.core->request ? c.core->request->handle : c.core->handle_word;
  if (Status s = xvxput(handle, c.core->variables, line_value); host::failed(s)) return s;
  return xoxadd(handle, &c.core->handle_word);
}

Status classic_end_output(const ViewContext& c) {
  Object* source = c.words->source;
  int32_t state = 0;
  if (source) {
    AttributeItem item = result_item(view_item::state, host::type::int32);
    if (Status s = host::call_slot(source->class_node->get_slot, source, host::selector::get, 1, &item);
        host::failed(s))
      return s;
    state = item_int(item);
  }
  const Request* r = c.core->request;
  const bool complete = c.words->path && (c.words->path->flags & host::path_flags::complete);
  // Without a source, state stays 0 and the last test cannot hold. For example, keep_open 0 with
  // state 3 goes to the parent, while keep_open 0 with state 1 sends keep_open to the view, unless
  // match_all or a complete path decides first.
  if ((r && r->match_all) || complete || (!c.core->keep_open && state == 3)) {
    return send_parent(c.view, c.class_argument, view_selector::end_output, 0, nullptr);
  }
  return wobmth(c.view, nullptr, view_selector::keep_open, 0, nullptr);
}

Status view_delete(const ViewContext& c, int32_t count, AttributeItem* list) {
  Request* r = c.core->request;
  host::SelectionEntry* entry = nullptr;
  if (c.family == Family::classic) {
    if (r) {
      entry = r->entry;
      // A supplied value of -1 leaves the handle open, yet entry is already set, so sel still
      // follows.
      if (r->handle && r->supplied != -1) {
        auto* handle = static_cast<host::ClassicDataSet*>(r->handle);
        xomsg(handle);
        if (Status s = xoclose(handle, 0); host::failed(s)) return s;
        r->handle = nullptr;
      }
    }
  } else if (r) {
    const bool complete = c.words->path && (c.words->path->flags & host::path_flags::complete);
    if (r->match_all || complete || !c.core->keep_open) {
      entry = r->entry;
      if (r->handle && r->supplied != -1) {
        void* handle = r->handle;
        // The request's handle is cleared before the close, and a failed close is logged without
        // stopping the parent's delete. The classic branch returns on such a failure instead.
        r->handle = nullptr;
        if (Status s = xoxclos(handle, host::dataset_flags::close_mode, 0); host::failed(s))
          xprrlog(0, s);
      }
    }
  }
  // The entry and the agent are in locals by now, so nothing after the parent's delete has to read
  // the view's core or words.
  Object* agent = c.agent;
  const Status s = kel::parent_delete(c.view, const_cast<void*>(c.class_argument), count, list);
  // In the extended family entry stays null when the data set is kept open, and that is what holds
  // sel back.
  if (host::failed(s) || !entry || !agent) return s;
  ItemList items{pointer_item(item::leave, entry)};
  return send_attributes(agent, selector::sel, items);
}

void view_trace(const ViewContext& c, int32_t selector, const char* line) {
  if (const OdaFields* f = agent_fields(c.agent)) trace(c.class_argument, *f, selector, line);
}

double missing_number() { return v_global_gcb_anchor->missing->numeric; }

}  // namespace kel::dataset
