// The tagset views. XML.TABLE_VIEW asks its markup parent for the data attributes of every
// cell and counts tables on the document, XML.TREE_VIEW counts trees, and XML.GRSEG_VIEW
// counts graphs and hands each to the document's grseg; the other views are their parents.
#include "tagsets/xmlview.h"

#include "common/attrs.h"
#include "common/classarg.h"
#include "common/classload.h"
#include "common/viewtrace.h"
#include "common/wobmth.h"
#include "host/services.h"
#include "host/views.h"

namespace xml::view {

namespace {

using host::AttributeItem;
using host::Object;
using host::Status;
using kel::MethodRegistration;
namespace sel = kel::markup::view_selector;

using Trace = kel::ViewTrace;

// The class argument every method receives is the load request of its own class, so parent_class
// is the level directly above. The setup methods hand this node to wobmth, which lets the parent's
// version run on the same object.
host::ClassNode* parent_node(const void* class_argument) {
  return static_cast<const host::ClassLoadRequest*>(class_argument)->parent_class;
}

// The host part of a view whose class sits below a markup view that shares its block: the
// part belongs to the markup view's parent.
template <typename Part>
Part& markup_host_part(void* object, const void* class_argument) {
  // Two steps up: parent_node gives the markup view, and its parent is the class whose
  // instance_offset locates the part inside the object. A class at another depth below the host
  // class would get the wrong bytes from this cast.
  const host::ClassNode* host_node = parent_node(class_argument)->parent;
  return *reinterpret_cast<Part*>(static_cast<uint8_t*>(object) + host_node->info->instance_offset);
}

// A flag as grseg reads it: type 13, the value in the item's word as well.
AttributeItem flag_item(int16_t code, bool on) {
  AttributeItem item{};
  item.code = code;
  item.type = host::type::answered_string;
  item.value.integer = on ? 1 : 0;
  item.pointer_as_integer = on ? 1 : 0;
  return item;
}

// The output is written on both paths, and a failed request leaves null there, so a caller's field
// doesn't keep an older document pointer.
Status agent_document(Object* agent, Object** document) {
  kel::ItemList items{kel::result_item(attr::document, host::type::object)};
  const Status status = kel::get_attributes(agent, items);
  *document = host::failed(status) ? nullptr : static_cast<Object*>(kel::item_object(items[0]));
  return status;
}

// One more table, tree or graph on the document.
Status count_output(Object* document, bool with_527) {
  // The count goes in first, so it stays at index 0 whether or not the second item is added. The
  // answer for 527 is requested but not used here.
  kel::ItemList read{kel::result_item(attr::output_count, host::type::int32)};
  if (with_527) read.add(kel::result_item(attr::document_527, host::type::int32));
  if (Status s = kel::get_attributes(document, read); host::failed(s)) return s;
  // The increment is a read followed by a write: a count of 4 is read, and 5 is set. A failed read
  // returns earlier, so the document's count is then left as it was.
  kel::ItemList raised{kel::int_item(attr::output_count, kel::item_int(read[0]) + 1)};
  return kel::set_attributes(document, raised);
}

// Gathers everything from the agent and its document first and runs the parent's setup last. A
// failed request returns at once, and the parent's setup is then not run.
Status table_setup(void* object, void* class_argument, int32_t selector, int32_t count,
                   AttributeItem* list) {
  auto& h = markup_host_part<host::TableViewPart>(object, class_argument);
  Trace trace(h.trace, class_argument, selector, true);
  auto& f = kel::instance_data<TableViewFields>(object, class_argument);
  // The order of these items fixes the indexes used below: 0 contents, 1 pages, 2 the document
  // that is counted on.
  kel::ItemList documents{kel::result_item(attr::contents_document, host::type::object),
                          kel::result_item(attr::pages_document, host::type::object),
                          kel::result_item(attr::document, host::type::object)};
  if (Status s = kel::get_attributes(h.agent, documents); host::failed(s)) return s;
  f.contents_document = static_cast<Object*>(kel::item_object(documents[0]));
  f.pages_document = static_cast<Object*>(kel::item_object(documents[1]));
  f.markup.document = static_cast<Object*>(kel::item_object(documents[2]));
  kel::ItemList stacking{kel::result_item(attr::stacking, host::type::int32)};
  if (Status s = kel::get_attributes(f.markup.document, stacking); host::failed(s)) return s;
  // Only a stacking value of 0 changes the flag; with any other value unstacked keeps what it
  // already held.
  if (kel::item_int(stacking[0]) == 0) h.table.unstacked = 1;
  // This field lies in the block shared with the markup parent, so it must be set before the call
  // below for the parent's setup to find it.
  f.markup.data_attributes = 1;
  return wobmth(object, parent_node(class_argument), selector, count, list);
}

// Relies on table_setup having stored the document in the shared block. The count is raised here
// rather than in setup, and the call isn't passed on to the parent class.
Status table_pre_table(void* object, void* class_argument, int32_t selector, int32_t,
                       AttributeItem*) {
  auto& h = markup_host_part<host::TableViewPart>(object, class_argument);
  Trace trace(h.trace, class_argument, selector, false);
  auto& f = kel::instance_data<TableViewFields>(object, class_argument);
  return count_output(f.markup.document, true);
}

// The tree view registers no setup and has no fields of its own, so the document is asked of the
// agent again on each call.
Status tree_pre_table(void* object, void* class_argument, int32_t selector, int32_t,
                      AttributeItem*) {
  auto& h = markup_host_part<host::TreeViewPart>(object, class_argument);
  Trace trace(h.trace, class_argument, selector, false);
  Object* document = nullptr;
  if (Status s = agent_document(h.agent, &document); host::failed(s)) return s;
  return count_output(document, false);
}

// Stores the document that grseg_format_row later sends to, and counts the graph once per setup
// rather than once per row. The parent's setup runs only when both steps succeed.
Status grseg_setup(void* object, void* class_argument, int32_t selector, int32_t count,
                   AttributeItem* list) {
  auto& h = kel::markup::host_part<host::GrsegViewPart>(object, class_argument);
  Trace trace(h.trace, class_argument, selector, true);
  auto& f = kel::instance_data<GrsegViewFields>(object, class_argument);
  if (Status s = agent_document(h.agent, &f.document); host::failed(s)) return s;
  if (Status s = count_output(f.document, false); host::failed(s)) return s;
  return wobmth(object, parent_node(class_argument), selector, count, list);
}

// One graph: titles and footnotes the agent writes outside the graph are taken out of it.
Status grseg_format_row(void* object, void* class_argument, int32_t selector, int32_t,
                        AttributeItem*) {
  auto& h = kel::markup::host_part<host::GrsegViewPart>(object, class_argument);
  Trace trace(h.trace, class_argument, selector, false);
  auto& f = kel::instance_data<GrsegViewFields>(object, class_argument);
  kel::ItemList inside{kel::result_item(attr::graph_titles_inside, host::type::int32),
                       kel::result_item(attr::graph_footnotes_inside, host::type::int32)};
  // Without these two answers the flags below can't be worked out, so the graph isn't handed over,
  // and the row still answers ok.
  if (host::failed(kel::get_attributes(h.agent, inside))) return host::status::ok;
  // The stored graph is named by library, catalog and entry. The two title and footnote flags
  // invert the agent's answers: graph_titles_inside 0 gives no_titles 1, and 1 gives no_titles 0.
  // The border flag is on for every graph.
  kel::ItemList items{kel::string_item(attr::library, h.library.text, h.library.length),
                      kel::string_item(attr::catalog, h.catalog.text, h.catalog.length),
                      kel::string_item(attr::entry, h.entry.text, h.entry.length),
                      flag_item(attr::no_titles, kel::item_int(inside[0]) == 0),
                      flag_item(attr::no_footnotes, kel::item_int(inside[1]) == 0),
                      flag_item(attr::no_border, true)};
  kel::send_attributes(f.document, grseg, items);
  return host::status::ok;
}

// Module names are padded with blanks to eight characters, here six letters and two blanks.
constexpr const char* markup_module[] = {"KELMRK  "};
constexpr const char* own_module[] = {"KELXML  "};

constexpr MethodRegistration table_methods[] = {
    {sel::setup, &table_setup},
    {sel::pre_table, &table_pre_table},
};
constexpr MethodRegistration tree_methods[] = {
    {sel::pre_table, &tree_pre_table},
};
constexpr MethodRegistration grseg_methods[] = {
    {sel::setup, &grseg_setup},
    {sel::format_row, &grseg_format_row},
};

// A view that only defines its class and behaves as its parent.
host::Status load_plain(host::ClassLoadRequest* request, std::string_view class_name,
                        const char* parent) {
  // With no modules, instance size or methods given, such a class adds only its name and its
  // parent.
  return kel::load_class(
      request,
      {.name_space = "XML", .class_name = class_name, .parent = parent, .module_names = {}});
}

}  // namespace

}  // namespace xml::view

host::Status xmltbvl(host::ClassLoadRequest* request) {
  using namespace xml::view;
  // The instance size covers the whole shared block. The markup parent's fields must stay first in
  // TableViewFields, or the parent would read and write at the wrong offsets.
  return kel::load_class(request, {.name_space = "XML",
                                   .class_name = "TABLE_VIEW",
                                   .parent = "MARKUP.TABLE_VIEW",
                                   .module_names = markup_module,
                                   .instance_size = sizeof(TableViewFields),
                                   .methods = table_methods});
}

host::Status xmltrel(host::ClassLoadRequest* request) {
  using namespace xml::view;
  // No instance size is given because tree_pre_table keeps nothing between calls.
  return kel::load_class(request, {.name_space = "XML",
                                   .class_name = "TREE_VIEW",
                                   .parent = "MARKUP.TREE_VIEW",
                                   .module_names = markup_module,
                                   .methods = tree_methods});
}

host::Status xmlgsgvl(host::ClassLoadRequest* request) {
  using namespace xml::view;
  // The parent here is not a markup view, so the methods of this class find the host part through
  // kel::markup::host_part instead of the two-step markup_host_part.
  return kel::load_class(request, {.name_space = "XML",
                                   .class_name = "GRSEG_VIEW",
                                   .parent = "ZUN.GRSEG_VIEW",
                                   .module_names = own_module,
                                   .instance_size = sizeof(GrsegViewFields),
                                   .methods = grseg_methods});
}

// This loader and the five after it differ only in the name, which is the same under XML and under
// MARKUP.
host::Status xmlbyv(host::ClassLoadRequest* request) {
  return xml::view::load_plain(request, "BY_VIEW", "MARKUP.BY_VIEW");
}
host::Status xmlrptv(host::ClassLoadRequest* request) {
  return xml::view::load_plain(request, "REPORT_VIEW", "MARKUP.REPORT_VIEW");
}
host::Status xmlbchv(host::ClassLoadRequest* request) {
  return xml::view::load_plain(request, "BATCH_VIEW", "MARKUP.BATCH_VIEW");
}
host::Status xmlrepv(host::ClassLoadRequest* request) {
  return xml::view::load_plain(request, "REP_VIEW", "MARKUP.REP_VIEW");
}
host::Status xmlfrev(host::ClassLoadRequest* request) {
  return xml::view::load_plain(request, "FREQ_VIEW", "MARKUP.FREQ_VIEW");
}
host::Status xmlprtv(host::ClassLoadRequest* request) {
  return xml::view::load_plain(request, "PRINT_VIEW", "MARKUP.PRINT_VIEW");
}
