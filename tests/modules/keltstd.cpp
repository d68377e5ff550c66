// keltstd: recording views for the data-set agent's tests, namespace "DSTEST". DSTEST.TABLE_VIEW
// does what the destination's views do with a request, in brief: it opens the request's data
// set (or takes the one open), asks the agent for its variables, defines one of its own
// ("value"), writes an observation per format_row, and at deletion closes the data set unless
// it is kept open and sends the agent sel for the entry. Each step is a log line "dstest: ...".
#include <array>
#include <cstring>

#include "common/attrs.h"
#include "common/classarg.h"
#include "common/classload.h"
#include "common/frame.h"
#include "common/wobmth.h"
#include "datasets/datoda.h"
#include "host/services.h"

namespace {

using host::AttributeItem;
using host::Object;
using host::Status;
using kel::dataset::Request;

// Writes one observation per formatted row into a data set that a request describes, and leaves
// the request in a state its agent can go on with. The calls must come in order: hand_over stores
// the agent, output and request, setup opens the data set and defines the variables, format_row
// writes, and view_delete closes and reports back. These fields carry the state from one call to
// the next. The request itself is shared with the sender, so changes to its handle and supplied
// mark are visible outside the view.
struct ViewFields {
  Object* agent;
  host::OutputObject* output;
  Request* request;
  void* variables;
  // setup passes the address of this field to xvxputd, so it has to stay in the instance for as
  // long as rows are written.
  double value;
  int32_t keep_open;
};

ViewFields& fields(void* object, void* cls) { return kel::instance_data<ViewFields>(object, cls); }

// A path takes precedence over the member name. A negative member length counts as 0, since the
// cast to size_t would otherwise turn it into a huge length.
std::string_view member_of(const Request* r) {
  if (r->descriptor.path_length > 0) {
    return {r->descriptor.path, static_cast<size_t>(r->descriptor.path_length)};
  }
  return {r->descriptor.member, static_cast<size_t>(std::max<int16_t>(r->descriptor.member_length, 0))};
}

Status hand_over(void* object, void* cls, int32_t, int32_t count, AttributeItem* list) {
  ViewFields& f = fields(object, cls);
  for (int32_t i = 0; i < count; ++i) {
    if (list[i].code == kel::dataset::item::agent) f.agent = static_cast<Object*>(list[i].value.address);
    if (list[i].code == kel::dataset::item::output_object)
      f.output = static_cast<host::OutputObject*>(list[i].value.address);
    // The request is the first element of the nested list, so an empty list is passed over and
    // leaves f.request as it was.
    if (list[i].code == kel::dataset::item::item_list && list[i].length > 0) {
      f.request = static_cast<Request*>(kel::item_items(list[i])[0].value.address);
    }
  }
  xpslog("dstest: hand_over %s", f.request ? "request" : "none");
  return host::status::ok;
}

Status setup(void* object, void* cls, int32_t, int32_t, AttributeItem*) {
  ViewFields& f = fields(object, cls);
  Request* r = f.request;
  if (!r) return host::status::ok;
  // A handle already in the request means the data set is open, and it is used as it is. Otherwise
  // the opening flags must be set before xoxopn reads the descriptor.
  if (!r->handle) {
    r->descriptor.flags |= host::dataset_flags::opening;
    r->descriptor.flags_2 |= host::dataset_flags::opening_2;
    if (Status s = xoxopn(&r->handle, &r->descriptor, r->options); host::failed(s)) return s;
  }
  const bool complete = r->entry && r->entry->path && (r->entry->path->flags & host::path_flags::complete);
  // For example, a request with no entry and match_all off is not complete, so keep_open becomes 1
  // and view_delete neither closes the data set nor sends sel. With match_all on it is 0 whatever
  // the path says.
  f.keep_open = !complete && !r->match_all;
  // The first item is an empty slot for the answer: the agent's variables are read back from
  // items[0] after the call.
  kel::ItemList items{kel::pointer_item(host::attr::positional, nullptr),
                      kel::address_item(host::attr::positional, r),
                      kel::int_item(host::attr::positional, 1),
                      kel::object_item(host::attr::positional,
                                       f.output ? f.output->title_object : nullptr)};
  if (Status s = kel::send_attributes(f.agent, kel::dataset::selector::gvar, items); host::failed(s))
    return s;
  f.variables = kel::item_object(items[0]);
  host::VariableDescriptor v{};
  xvnamei(&v);
  v.type = host::variable_type::numeric;
  v.length = 8;
  v.name = "value";
  v.name_length = 5;
  if (Status s = xvxputd(r->handle, &f.variables, &v, 0, &f.value, 8, 0); host::failed(s)) return s;
  // The -1 tells view_delete to leave the handle alone: a data set marked 1 stays open, while one
  // marked 0 is closed there.
  if (r->supplied == 1) r->supplied = -1;
  const std::string_view member = member_of(r);
  xpslog("dstest: setup %*s", static_cast<int32_t>(member.size()), member.data());
  return host::status::ok;
}

Status format_row(void* object, void* cls, int32_t, int32_t, AttributeItem*) {
  ViewFields& f = fields(object, cls);
  // Raised before the write, so a value of 3 goes into the next observation as 4.
  f.value += 1;
  if (Status s = xvxput(f.request->handle, f.variables, nullptr); host::failed(s)) return s;
  void* copy = nullptr;
  return xoxadd(f.request->handle, &copy);
}

Status view_delete(void* object, void* cls, int32_t, int32_t count, AttributeItem* list) {
  ViewFields& f = fields(object, cls);
  Request* r = f.request;
  host::SelectionEntry* entry = nullptr;
  if (r && (r->match_all || !f.keep_open)) {
    entry = r->entry;
    if (r->handle && r->supplied != -1) {
      // The handle is taken out of the request before the close, so the request never keeps one to
      // a closed data set, even if xoxclos fails. Such a failure is only logged, and the deletion
      // goes on.
      void* handle = r->handle;
      r->handle = nullptr;
      if (Status s = xoxclos(handle, host::dataset_flags::close_mode, 0); host::failed(s)) xprrlog(0, s);
    }
  }
  xpslog("dstest: delete%s", entry ? " sel" : "");
  // Copied while the instance still exists, because f refers to memory inside the object that
  // parent_delete takes down.
  Object* agent = f.agent;
  if (Status s = kel::parent_delete(object, cls, count, list); host::failed(s)) return s;
  // Without an entry there is nothing to report, so sel is sent only if the close branch ran and
  // the request had an entry.
  if (!entry) return host::status::ok;
  kel::ItemList items{kel::pointer_item(kel::dataset::item::leave, entry)};
  return kel::send_attributes(agent, kel::dataset::selector::sel, items);
}

constexpr kel::MethodRegistration view_methods[] = {
    {host::selector::delete_object, &view_delete},
    {kel::dataset::selector::hand_over, &hand_over},
    {kel::dataset::selector::setup, &setup},
    {767, &format_row},
};
constexpr const char* module_names[] = {"KELTSTD "};

host::Status table_view(host::ClassLoadRequest* request) {
  return kel::load_class(request, {.name_space = "DSTEST",
                                   .class_name = "TABLE_VIEW",
                                   .parent = "ZUN.TABLE_VIEW",
                                   .module_names = module_names,
                                   .instance_size = sizeof(ViewFields),
                                   .methods = view_methods});
}

constexpr std::array<kel::ClassRoute, 1> routes{{{"dstest", "table_view", &table_view}}};

host::Status keltstd(int32_t flag, void* argument) {
  return kel::route_class(flag, argument, routes, "KELTSTD ");
}

}  // namespace

KEL_MODULE_FRAME(KELTSTD, "keltstd ", keltstd, host::entry_kind::class_router, 0, 0,
                 "keltstd: recording views of the data-set agent's tests")
