// MARKUP.TREE_VIEW writes a tree output object, a list of named values, as a two-column table
// in one call; MARKUP.BY_VIEW is the by-group view, which adds nothing to its host parent and
// which the agent knows by its class name.
#include <algorithm>
#include <string_view>

#include "common/classload.h"
#include "common/wobmth.h"
#include "markup/mrkview.h"

namespace kel::markup {

namespace {

using host::AttributeItem;
using host::Object;
using host::Status;
using host::TreeEntry;
namespace ev = doc_event;
namespace va = view_attr;

constexpr int32_t text_kind = 20;  // the value kind both columns are specified with

// A null pointer gives an empty view whatever the length says. A negative length is clamped to 0
// first, because the cast to size_t would turn -1 into a huge count.
std::string_view text_of(const char* text, int32_t length) {
  return text ? std::string_view(text, static_cast<size_t>(std::max(length, 0))) : "";
}

// The parent class handles the selector first, then the tree record is walked twice: once to
// measure the columns, once to send the rows. Each step's status is tested, and the first failure
// ends the call with the later events unsent.
Status tree_process_data(void* object, void* class_argument, int32_t selector, int32_t count,
                         AttributeItem* list) {
  auto& h = host_part<host::TreeViewPart>(object, class_argument);
  ViewTrace trace(h.trace, class_argument, selector, false);
  const auto* request = static_cast<const host::ClassLoadRequest*>(class_argument);
  // Passing parent_class runs the inherited routine for this same selector with the same list. The
  // tree record is read only after it has succeeded.
  Status s = wobmth(object, request->parent_class, selector, count, list);
  if (host::failed(s)) return s;
  Object* document = nullptr;
  if (s = agent_document(h.agent, &document); host::failed(s)) return s;
  // This goes out before the item test below, so pre_table is sent even when no table follows.
  if (s = wobmth(object, nullptr, view_selector::pre_table, 0, nullptr); host::failed(s)) return s;
  // The first item switches the table on. An empty list, a null list or a value of 0 ends here
  // with ok; the count and pointer are tested before list[0] is read.
  if (count < 1 || !list || item_int(list[0]) == 0) return host::status::ok;

  const host::TreeRecord& tree = h.tree;
  int32_t name_width = 0;
  int32_t value_width = 0;
  // The column specifications precede all rows, so the widths need a pass of their own. The inner
  // loop starts at the entry itself, so its first value line counts too: a name of length 3 with
  // value lines of 4 and 9 gives widths 3 and 9.
  for (const TreeEntry* e = tree.first; e; e = e->next) {
    name_width = std::max(name_width, e->name_length);
    for (const TreeEntry* line = e; line; line = line->next_line)
      value_width = std::max(value_width, line->value_length);
  }
  const auto header = [&] { return object_item(va::style, style_element(h.style_template, "Header")); };
  const auto data = [&] { return object_item(va::style, style_element(h.style_template, "Data")); };
  const AttributeItem parent = object_item(va::parent_style, tree.parent_style);

  if (s = send_event(document, ev::table_start, {object_item(va::style, tree.style), parent});
      host::failed(s)) {
    return s;
  }
  if (s = send_event(document, ev::colspec_start); host::failed(s)) return s;
  // Names come first and values second, matching the cell order in each row. The four items of a
  // colspec all carry code 0, so only their order tells them apart.
  for (const int32_t width : {name_width, value_width}) {
    s = send_event(document, ev::colspec,
                   {int_item(0, width), char_item(0, 'l'), int_item(0, text_kind), int_item(0, 0)});
    if (host::failed(s)) return s;
  }
  if (s = send_event(document, ev::colspec_end); host::failed(s)) return s;
  if (tree.title_length > 0) {
    // The length is capped at tree_title_size so that an oversized title_length cannot stretch the
    // view beyond that size. Without a title the whole head section is left out.
    const std::string_view title(tree.title, static_cast<size_t>(
                                                 std::min(tree.title_length, host::tree_title_size)));
    if (s = send_event(document, ev::head_start); host::failed(s)) return s;
    if (s = send_event(document, ev::row_start); host::failed(s)) return s;
    // The title is one cell spanning columns 1 to 2.
    s = send_event(document, ev::format_cell,
                   {string_item(va::text, title), int_item(va::first_column, 1),
                    int_item(va::last_column, 2), char_item(va::default_justification, 'C'),
                    header(), parent});
    if (host::failed(s)) return s;
    if (s = send_event(document, ev::row_end); host::failed(s)) return s;
    if (s = send_event(document, ev::head_end); host::failed(s)) return s;
  }
  if (s = send_event(document, ev::body_start); host::failed(s)) return s;
  for (const TreeEntry* e = tree.first; e; e = e->next) {
    if (s = send_event(document, ev::row_start); host::failed(s)) return s;
    s = send_event(document, ev::format_cell,
                   {string_item(va::text, text_of(e->name, e->name_length)),
                    char_item(va::default_justification, 'R'),
                    char_item(va::default_vertical, 'T'), header(), parent});
    if (host::failed(s)) return s;
    // The value cell is opened with cell_start, not written whole like the name, so that further
    // lines can be added before cell_end.
    s = send_event(document, ev::cell_start,
                   {string_item(va::text, text_of(e->value, e->value_length)),
                    char_item(va::default_justification, 'L'), data(), parent});
    if (host::failed(s)) return s;
    // The walk starts at next_line because the entry's own value went out with cell_start. An
    // entry of three lines sends break_line and put_string twice.
    for (const TreeEntry* line = e->next_line; line; line = line->next_line) {
      if (s = send_event(document, ev::break_line); host::failed(s)) return s;
      s = send_event(document, ev::put_string,
                     {string_item(va::text, text_of(line->value, line->value_length)),
                      char_item(va::default_justification, 'L')});
      if (host::failed(s)) return s;
    }
    if (s = send_event(document, ev::cell_end); host::failed(s)) return s;
    if (s = send_event(document, ev::row_end); host::failed(s)) return s;
  }
  // The foot is opened and closed with nothing in it, and table_end must come last.
  for (const int32_t event : {ev::body_end, ev::foot_start, ev::foot_end, ev::table_end}) {
    if (s = send_event(document, event); host::failed(s)) return s;
  }
  return s;
}

constexpr const char* module_names[] = {"KELMRK  "};

// pre_table has no routine here although tree_process_data sends it to the object.
constexpr MethodRegistration tree_methods[] = {
    {view_selector::process_data, &tree_process_data},
    {view_selector::pre_table, nullptr, host::registration::instance_method, Registration::declared},
};

}  // namespace

}  // namespace kel::markup

host::Status mrktrel(host::ClassLoadRequest* request) {
  using namespace kel::markup;
  return kel::load_class(request, {.name_space = "MARKUP",
                                   .class_name = "TREE_VIEW",
                                   .parent = "ZUN.TREE_VIEW",
                                   .module_names = module_names,
                                   .class_flags = 1,
                                   .methods = tree_methods});
}

host::Status mrkbyv(host::ClassLoadRequest* request) {
  return kel::load_class(request, {.name_space = "MARKUP",
                                   .class_name = "BY_VIEW",
                                   .parent = "ZUN.BY_VIEW",
                                   .module_names = {},
                                   .class_flags = 1});
}
