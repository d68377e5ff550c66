// The HTML views: the markup views under the namespace "html". The table and tree views count
// the tables of the body file, the graph view counts its graph and hands it to the body
// document's grseg, the report view keeps the pages of a report in one body file; the other
// views behave as their parents.
#include "common/attrs.h"
#include "common/classarg.h"
#include "common/classload.h"
#include "common/viewtrace.h"
#include "common/wobmth.h"
#include "host/services.h"
#include "host/views.h"
#include "markup/mrkrep.h"
#include "markup/mrkview.h"

namespace kel::html::view {

namespace {

using host::AttributeItem;
using host::Object;
using host::Status;

// The numbers select methods. setup, pre_table and format_row key the method tables near the end
// of the file, and setup is also what parent_setup passes up to the parent class. grseg has no
// method here: grseg_format_row sends it to the body document.
constexpr int32_t setup = 733;
constexpr int32_t format_row = 767;
constexpr int32_t pre_table = 967;
constexpr int32_t grseg = 1786;

namespace attr {
constexpr int16_t contents_document = 295;
constexpr int16_t pages_document = 1007;
constexpr int16_t body = 765;
constexpr int16_t path = 527;
constexpr int16_t object_count = 886;
constexpr int16_t graph_titles = 554;
constexpr int16_t graph_footnotes = 1792;
constexpr int16_t library = 305;
constexpr int16_t catalog = 306;
constexpr int16_t entry = 1787;
constexpr int16_t table_form = 1793;
constexpr int16_t titles_inside = 1794;
constexpr int16_t footnotes_inside = 1795;
}  // namespace attr

// HTML.GRSEG_VIEW's own field.
struct GrsegViewFields {
  // grseg_setup fills this from the agent's body attribute and grseg_format_row reads it later,
  // accepting null. The struct is the view's instance data, so its size has to be the
  // instance_size given in htmgsgvl.
  Object* document;
};

// Runs the parent class's setup on the same object with the same argument list. The parent comes
// from the class argument, which must really be a ClassLoadRequest, since the static_cast does not
// check it.
Status parent_setup(void* object, void* class_argument, int32_t count, AttributeItem* list) {
  return wobmth(object, static_cast<const host::ClassLoadRequest*>(class_argument)->parent_class,
                setup, count, list);
}

// One more table, tree or graph in the document.
Status count_object(Object* document) {
  // The count is read, raised by one and written back, so a document that answers 4 is set to 5. A
  // failed read returns before anything is written.
  ItemList read{result_item(attr::object_count, host::type::int32)};
  if (Status s = get_attributes(document, read); host::failed(s)) return s;
  ItemList raised{int_item(attr::object_count, item_int(read[0]) + 1)};
  return set_attributes(document, raised);
}

// Asks the agent for its body document. A failed request sets *body to null, but a successful one
// can also answer null, so callers test both the status and the pointer.
Status body_of(Object* agent, Object** body) {
  ItemList items{result_item(attr::body, host::type::object)};
  const Status s = get_attributes(agent, items);
  *body = host::failed(s) ? nullptr : static_cast<Object*>(item_object(items[0]));
  return s;
}

// Builds an item of the answered_string type that carries a number instead of text. The value goes
// into both pointer_as_integer and value.integer, so a reader of either field finds the same 0 or
// 1.
AttributeItem flag13(int16_t code, int32_t value) {
  AttributeItem item = result_item(code, host::type::answered_string);
  item.pointer_as_integer = value;
  item.value.integer = value;
  return item;
}

// Checks that the agent can answer for its documents before the parent's setup runs. The table is
// not counted here but in table_pre_table.
Status table_setup(void* object, void* class_argument, int32_t selector, int32_t count,
                   AttributeItem* list) {
  // chain_part can answer null, so the trace is built with a null-tolerant expression and the part
  // is tested only afterwards. That way the trace object exists on the bad_request path too.
  auto* h = chain_part<host::TableViewPart>(object, "ZUN", "TABLE_VIEW");
  ViewTrace trace(h ? h->trace : nullptr, class_argument, selector, true);
  if (!h) return host::status::bad_request;
  // Neither answer is used. Only the status matters: if the request fails, setup ends here and the
  // parent's setup is not run.
  ItemList documents{result_item(attr::contents_document, host::type::object),
                     result_item(attr::pages_document, host::type::object)};
  if (Status s = get_attributes(h->agent, documents); host::failed(s)) return s;
  return parent_setup(object, class_argument, count, list);
}

// Counts the table in the document held by the markup part of the view, whereas the tree and graph
// views get theirs from the agent through body_of.
Status table_pre_table(void* object, void* class_argument, int32_t selector, int32_t,
                       AttributeItem*) {
  auto* h = chain_part<host::TableViewPart>(object, "ZUN", "TABLE_VIEW");
  auto* m = chain_part<markup::TableViewFields>(object, "MARKUP", "TABLE_VIEW");
  ViewTrace trace(h ? h->trace : nullptr, class_argument, selector, false);
  if (!m || !m->document) return host::status::bad_request;
  // The path itself is not used. The request acts as a condition: a document that fails to answer
  // it is not counted, and its status is returned.
  ItemList path{result_item(attr::path, host::type::string)};
  if (Status s = get_attributes(m->document, path); host::failed(s)) return s;
  return count_object(m->document);
}

Status tree_pre_table(void* object, void* class_argument, int32_t selector, int32_t,
                      AttributeItem*) {
  auto* h = chain_part<host::TreeViewPart>(object, "ZUN", "TREE_VIEW");
  ViewTrace trace(h ? h->trace : nullptr, class_argument, selector, false);
  if (!h) return host::status::bad_request;
  // Two different failures are kept apart: a failed request returns its own status, while a
  // request that succeeds without a body becomes bad_request.
  Object* body = nullptr;
  if (Status s = body_of(h->agent, &body); host::failed(s)) return s;
  if (!body) return host::status::bad_request;
  return count_object(body);
}

// Finds the body document, counts the graph in it and then runs the parent's setup. Any failure on
// the way returns before the parent is reached.
Status grseg_setup(void* object, void* class_argument, int32_t selector, int32_t count,
                   AttributeItem* list) {
  auto& h = parent_data<host::GrsegViewPart>(object, class_argument);
  ViewTrace trace(h.trace, class_argument, selector, true);
  auto& f = instance_data<GrsegViewFields>(object, class_argument);
  // body_of writes straight into the instance field, so after a failed request the field is null
  // and grseg_format_row sends nothing.
  if (Status s = body_of(h.agent, &f.document); host::failed(s)) return s;
  if (!f.document) return host::status::bad_request;
  if (Status s = count_object(f.document); host::failed(s)) return s;
  return parent_setup(object, class_argument, count, list);
}

// The graph draws its own titles and footnotes exactly when the agent leaves them to it. The
// answer is always 0: a graph that cannot be asked for is left out, and grseg logs its own
// failures.
Status grseg_format_row(void* object, void* class_argument, int32_t selector, int32_t,
                        AttributeItem*) {
  auto& h = parent_data<host::GrsegViewPart>(object, class_argument);
  ViewTrace trace(h.trace, class_argument, selector, false);
  auto& f = instance_data<GrsegViewFields>(object, class_argument);
  // Both switches are read in one request, so if it fails neither is used and no grseg is sent.
  ItemList switches{result_item(attr::graph_titles, host::type::int32),
                    result_item(attr::graph_footnotes, host::type::int32)};
  if (host::failed(get_attributes(h.agent, switches)) || !f.document) return host::status::ok;
  // The two inside flags are the inverse of the agent's switches. With graph_titles 0 and
  // graph_footnotes 1, titles_inside is sent as 1 and footnotes_inside as 0; any nonzero switch
  // gives 0. table_form is always 0 here.
  ItemList items{string_item(attr::library, h.library.text, h.library.length),
                 string_item(attr::catalog, h.catalog.text, h.catalog.length),
                 string_item(attr::entry, h.entry.text, h.entry.length),
                 flag13(attr::titles_inside, item_int(switches[0]) == 0 ? 1 : 0),
                 flag13(attr::footnotes_inside, item_int(switches[1]) == 0 ? 1 : 0),
                 flag13(attr::table_form, 0)};
  // The status of the send is dropped on purpose, because the method answers ok whatever happens
  // to the graph.
  send_attributes(f.document, grseg, items);
  return host::status::ok;
}

// HTML report tables never get {371: 4}: the pages of a report stay in one body file.
Status report_setup(void* object, void* class_argument, int32_t, int32_t count,
                    AttributeItem* list) {
  // The parent's setup has to come first: a value it stores in new_body is then replaced by the 0
  // below. Set earlier, the 0 could be overwritten.
  const Status s = parent_setup(object, class_argument, count, list);
  if (host::failed(s)) return s;
  if (auto* m = chain_part<markup::report::ReportViewFields>(object, "MARKUP", "REPORT_VIEW"))
    m->new_body = 0;
  return s;
}

using kel::MethodRegistration;
constexpr MethodRegistration table_methods[] = {{setup, &table_setup},
                                                {pre_table, &table_pre_table}};
// There is no setup entry, so the tree view adds nothing to its parent's setup, and a missing body
// first shows up in tree_pre_table.
constexpr MethodRegistration tree_methods[] = {{pre_table, &tree_pre_table}};
constexpr MethodRegistration grseg_methods[] = {{setup, &grseg_setup},
                                                {format_row, &grseg_format_row}};
constexpr MethodRegistration report_methods[] = {{setup, &report_setup}};

// Module names are padded with blanks to eight characters, as in the frame of kelhtm.
constexpr const char* markup_module[] = {"KELMRK  "};
constexpr const char* own_module[] = {"KELHTM  "};

// Loads a class that adds no methods, instance data or modules of its own; only its name and
// parent are given. The status of load_class goes back unchanged.
Status load_plain(host::ClassLoadRequest* request, std::string_view class_name,
                  const char* parent) {
  return kel::load_class(request, {.name_space = "HTML", .class_name = class_name,
                                   .parent = parent, .module_names = {}});
}

}  // namespace

}  // namespace kel::html::view

host::Status htmtbvl(host::ClassLoadRequest* request) {
  using namespace kel::html::view;
  return kel::load_class(request, {.name_space = "HTML",
                                   .class_name = "TABLE_VIEW",
                                   .parent = "MARKUP.TABLE_VIEW",
                                   .module_names = markup_module,
                                   .methods = table_methods});
}

host::Status htmtrel(host::ClassLoadRequest* request) {
  using namespace kel::html::view;
  return kel::load_class(request, {.name_space = "HTML",
                                   .class_name = "TREE_VIEW",
                                   .parent = "MARKUP.TREE_VIEW",
                                   .module_names = markup_module,
                                   .methods = tree_methods});
}

host::Status htmbyv(host::ClassLoadRequest* request) {
  return kel::html::view::load_plain(request, "BY_VIEW", "MARKUP.BY_VIEW");
}

host::Status htmrptv(host::ClassLoadRequest* request) {
  using namespace kel::html::view;
  // Unlike the table, tree and graph views, this one names the module of the HTML destination
  // itself.
  return kel::load_class(request, {.name_space = "HTML",
                                   .class_name = "REPORT_VIEW",
                                   .parent = "MARKUP.REPORT_VIEW",
                                   .module_names = own_module,
                                   .methods = report_methods});
}

host::Status htmbchv(host::ClassLoadRequest* request) {
  return kel::html::view::load_plain(request, "BATCH_VIEW", "MARKUP.BATCH_VIEW");
}

host::Status htmgsgvl(host::ClassLoadRequest* request) {
  using namespace kel::html::view;
  // The parent is the host's own view, not a markup one, so there is no markup part to take the
  // document from. That is why the class reserves instance data for it.
  return kel::load_class(request, {.name_space = "HTML",
                                   .class_name = "GRSEG_VIEW",
                                   .parent = "ZUN.GRSEG_VIEW",
                                   .module_names = markup_module,
                                   .instance_size = sizeof(GrsegViewFields),
                                   .methods = grseg_methods});
}

host::Status htmrepv(host::ClassLoadRequest* request) {
  return kel::html::view::load_plain(request, "REP_VIEW", "MARKUP.REP_VIEW");
}

host::Status htmfrev(host::ClassLoadRequest* request) {
  return kel::html::view::load_plain(request, "FREQ_VIEW", "MARKUP.FREQ_VIEW");
}
