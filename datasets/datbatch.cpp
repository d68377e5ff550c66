// The batch views (DS.BATCH_VIEW, OUTPUT_8_1.BATCH_VIEW): one observation per data or
// heading line of a listing, its control character and its text; and the graph views
// (DS.GRSEG_VIEW, OUTPUT_8_1.GRSEG_VIEW): one observation naming the catalog entry of a
// graph.
#include <algorithm>
#include <cstring>

#include "common/attrs.h"
#include "common/classload.h"
#include "common/wzstr.h"
#include "datasets/datview.h"
#include "host/services.h"

namespace kel::dataset {

namespace {

using host::AttributeItem;
using host::Object;
using host::Status;

constexpr int32_t name_room = 32;
constexpr int32_t label_room = 256;
constexpr int32_t format_room = 8;

// Each instance's own data, beside the parent's part that batch_part returns. batch_setup fills
// the length and the buffer, and batch_format_row uses them for each line.
struct BatchOwn {
  ViewCore core;
  int32_t text_length;  // the full length of the text variable
  char* padded;         // a line padded to that length
  double work;
};

// The parent class's data, through which the listing's columns, the control character and the line
// text reach this view.
host::BatchViewPart& batch_part(void* object, const void* class_argument) {
  return parent_data<host::BatchViewPart>(object, class_argument);
}

ViewContext batch_context(void* object, const void* class_argument) {
  host::BatchViewPart& p = batch_part(object, class_argument);
  return view_context(object, class_argument, own_data<BatchOwn>(object, class_argument).core,
                      p.data.view, p.agent);
}

// Mode A of the classic batch view: the listing's columns from the source object.
Status batch_matching(const ViewContext& c, host::BatchViewPart& p) {
  Object* source = c.words->source;
  if (!source) return listing_columns_refused;
  AttributeItem get[] = {result_item(view_item::definition_size, host::type::int32),
                         result_item(view_item::definition_list, host::type::address),
                         result_item(view_item::definition_count, host::type::int32)};
  const Status s = host::call_slot(source->class_node->get_slot, source, host::selector::get, 3, get);
  auto* first = static_cast<host::ListingColumn*>(item_object(get[1]));
  p.data.control = first;
  p.data.text = first ? first->next : nullptr;
  // Exactly two columns are accepted, of type 1 and then type 20, which become the control and the
  // text column. Anything else refuses the listing before the source is asked for its rows.
  if (host::failed(s) || item_int(get[2]) != 2 || !first || first->type != 1 || !first->next ||
      first->next->type != 20)
    return listing_columns_refused;
  // The source gets this view and the selector to use for rows; its answer comes back in the first
  // item and is kept in the parent's data.
  ItemList rows{result_item(view_item::source_answer, host::type::host_pointer),
                object_item(view_item::view, c.view),
                int_item(view_item::selector_for_rows, selector::process_data)};
  if (Status r = send_attributes(source, view_selector::source_rows, rows); host::failed(r)) return r;
  p.data.source_answer = item_object(rows[0]);
  return host::status::ok;
}

Status batch_setup(void* object, void* class_argument, int32_t selector, int32_t count,
                   AttributeItem* list) {
  const ViewContext c = batch_context(object, class_argument);
  view_trace(c, selector, "Entered.");
  // The steps sit in a lambda so that each early return still passes the "Exited." trace below.
  const Status result = [&]() -> Status {
    host::BatchViewPart& p = batch_part(object, class_argument);
    BatchOwn& own = own_data<BatchOwn>(object, class_argument);
    Request* r = take_request(*c.core, count, list);
    if (!r) return host::status::ok;
    const bool classic = c.family == Family::classic;
    // A classic request that has a handle and is not marked as newly supplied takes its columns
    // from the source object; no data set is opened and no variables are defined.
    if (classic && (r->supplied == 0 || r->supplied == -1) && r->handle) return batch_matching(c, p);
    // 1.
    if (Status s = send_parent(object, class_argument, selector, count, list); host::failed(s)) return s;
    // The columns are tested only after the parent's setup has run, and both are needed for the
    // definitions below.
    if (!p.data.control || !p.data.text) return host::status::bad_request;
    // 2.
    if (!r->handle) {
      if (p.data.label) {
        ItemList items{item_form::address(item::value, host::type::text_reference, const_cast<void*>(p.data.label)),
                       string_item(item::formatted, r->descriptor.label, label_room)};
        if (Status s = send_attributes(c.words->formatter, selector::format_value, items); host::failed(s))
          return s;
        // The label's length is held to 0 to 256, the size of the buffer it was formatted into.
        r->descriptor.label_length = static_cast<int16_t>(std::clamp(items[1].length, 0, label_room));
      }
      if (Status s = open_data_set(c, *r); host::failed(s)) return s;
    }
    // 3.
    keep_handle(c, *r);
    if (Status s = ask_gvar(c, *r, 2, c.words->formatter); host::failed(s)) return s;
    // 4.
    const host::ListingColumn* columns[] = {p.data.control, p.data.text};
    // One pass for each column: control character first, then text. The order is also that of the
    // variables in the observation.
    for (int i = 0; i < 2; ++i) {
      const host::ListingColumn& d = *columns[i];
      host::VariableDescriptor v{};
      xvnamei(&v);
      v.type = host::variable_type::character;
      // Overwritten on the second pass, so the text column's length is what remains for the
      // padding.
      own.text_length = d.length;
      char name[name_room], label[label_room], format[format_room];
      // Name and format are blanked first because they are read at their full size later. The
      // label is not, since only label_length characters of it count.
      std::memset(name, ' ', sizeof name);
      std::memset(format, ' ', sizeof format);
      // The items go in pairs, a text reference and then the buffer for its text, so the lengths
      // come back at the odd positions: 1 for the name, 3 for the label.
      ItemList items{item_form::address(item::value, host::type::text_reference, const_cast<void*>(d.name)),
                     string_item(item::formatted, name, name_room),
                     item_form::address(item::value, host::type::text_reference, const_cast<void*>(d.label)),
                     string_item(item::formatted, label, label_room),
                     item_form::address(item::value, host::type::text_reference, const_cast<void*>(d.format)),
                     string_item(item::formatted, format, format_room)};
      if (Status s = send_attributes(c.words->formatter, selector::format_value, items); host::failed(s))
        return s;
      // A name that came back with length 0 is passed to zname at its full 32 characters; the
      // length without the padding is then taken from the result.
      const int32_t n = std::clamp(items[1].length, 0, name_room);
      zname(0, name, n > 0 ? n : name_room);
      v.name = name;
      v.name_length = wzstrip(name, name_room);
      v.label = label;
      v.label_length = std::clamp(items[3].length, 0, label_room);
      std::memcpy(v.format, format, sizeof v.format);
      // A column width of -1 is turned into 0 here.
      v.format_width = d.width == -1 ? 0 : d.width;
      v.format_decimals = 0;
      Status s = host::status::ok;
      if (i == 0) {
        // The control character is bound to its place in the parent's data, so each observation
        // picks up the current value without a copy.
        v.length = d.length;
        s = define_variable(c, v, 0, &p.data.control_character, d.length, &own.work);
      } else {
        // The text variable is one shorter than its column: a column of 133 gives a variable of
        // 132. It has no fixed address, because batch_format_row passes the text of each line to
        // write_observation.
        v.length = d.length - 1;
        s = define_variable(c, v, 1, nullptr, d.length - 1, &own.work);
      }
      if (host::failed(s)) return s;
    }
    // A line shorter than the text variable is padded into a buffer of the variable's full
    // length, however long the variable is.
    own.padded = static_cast<char*>(vmalcp_handler(c.pool, static_cast<size_t>(std::max(own.text_length, 1)), 0));
    if (!own.padded) return host::status::no_memory;
    // 5, 6.
    if (classic) {
      if (Status s = xvpute(c.core->variables); host::failed(s)) return s;
    }
    // The mark sends a later classic setup of this request, if it has a handle, to batch_matching
    // and so past the definitions.
    if (r->supplied == 1) r->supplied = -1;
    return host::status::ok;
  }();
  view_trace(c, selector, "Exited.");
  return result;
}

Status batch_format_row(void* object, void* class_argument, int32_t, int32_t, AttributeItem*) {
  const ViewContext c = batch_context(object, class_argument);
  host::BatchViewPart& p = batch_part(object, class_argument);
  BatchOwn& own = own_data<BatchOwn>(object, class_argument);
  // 1.
  const auto control = static_cast<uint8_t>(p.data.control_character);
  const char lower = static_cast<char>(v_global_gcb_anchor->lower_case ? v_global_gcb_anchor->lower_case[control] : control);
  // Only data and heading lines become observations; other lines are passed over with an ok
  // status. Without a lower-case table only the small letters match.
  if (lower != 'd' && lower != 'h') return host::status::ok;
  // With neither variables nor a handle word there is nothing to write to, and the line is dropped
  // without an error.
  if (!c.core->variables && !c.core->handle_word) return host::status::ok;
  // 2.
  const char* text = p.data.line_text;
  const int32_t current = p.data.text ? p.data.text->current_length : 0;
  // The variable is written at its full length, so a short line must not expose what lies behind
  // it. With a length of 133 and a line of 40, the buffer holds the 40 characters and 93 blanks. A
  // null line gives blanks only, and a line of full length is passed on without a copy.
  if (current < own.text_length && own.padded) {
    std::memset(own.padded, ' ', static_cast<size_t>(own.text_length));
    if (text && current > 0) std::memcpy(own.padded, text, static_cast<size_t>(current));
    text = own.padded;
  }
  // 3.
  return write_observation(c, text, nullptr);
}

// ---- graph views

struct GraphOwn {
  // The three names live in the instance because graph_setup binds the data set's variables to
  // their addresses.
  ViewCore core;
  char library[8];
  char entry[8];
  char member[32];
  double work;
};

host::GrsegViewPart& graph_part(void* object, const void* class_argument) {
  return parent_data<host::GrsegViewPart>(object, class_argument);
}

ViewContext graph_context(void* object, const void* class_argument) {
  host::GrsegViewPart& p = graph_part(object, class_argument);
  return view_context(object, class_argument, own_data<GraphOwn>(object, class_argument).core,
                      p.data.view, p.agent);
}

// Pads with blanks up to the room and cuts a longer name. A null text or a length of 0 leaves the
// field blank; no terminator is written.
void fill(char* field, int32_t room, const host::GraphName& name) {
  std::memset(field, ' ', static_cast<size_t>(room));
  const int32_t n = std::clamp<int32_t>(name.length, 0, room);
  if (name.text && n > 0) std::memcpy(field, name.text, static_cast<size_t>(n));
}

Status graph_setup(void* object, void* class_argument, int32_t selector, int32_t count,
                   AttributeItem* list) {
  const ViewContext c = graph_context(object, class_argument);
  view_trace(c, selector, "Entered.");
  const Status result = [&]() -> Status {
    host::GrsegViewPart& p = graph_part(object, class_argument);
    GraphOwn& own = own_data<GraphOwn>(object, class_argument);
    // 1.
    Request* r = take_request(*c.core, count, list);
    // Set before the parent's setup is called, so that the parent finds it.
    p.data.data_set_view = 1;
    if (Status s = send_parent(object, class_argument, selector, count, list); host::failed(s)) return s;
    // Unlike batch_setup, the parent's setup has run by the time a missing request ends the call.
    if (!r) return host::status::ok;
    // 2.
    fill(own.library, sizeof own.library, p.library);
    fill(own.entry, sizeof own.entry, p.entry);
    fill(own.member, sizeof own.member, p.catalog);
    // 3.
    const bool classic = c.family == Family::classic;
    // A classic view that already has its handle and is not newly supplied skips the definitions:
    // it only refreshes the three names and adds one more observation. An extended view goes
    // through them on each setup.
    if (!classic || r->supplied > 0 || !r->handle) {
      if (!r->handle) {
        if (Status s = open_data_set(c, *r); host::failed(s)) return s;
      }
      keep_handle(c, *r);
      if (Status s = ask_gvar(c, *r, 3, c.words->formatter); host::failed(s)) return s;
      // The lengths must match the fields in GraphOwn, because define_variable gets each field's
      // address together with this length.
      struct {
        const char* name;
        char* value;
        int32_t length;
      } const variables[] = {{"_Libname_", own.library, 8},
                             {"_Memname_", own.member, 32},
                             {"_Entry_", own.entry, 8}};
      for (const auto& var : variables) {
        host::VariableDescriptor v{};
        xvnamei(&v);
        v.type = host::variable_type::character;
        v.length = var.length;
        v.name = var.name;
        v.name_length = static_cast<int32_t>(std::strlen(var.name));
        define_variable(c, v, 0, var.value, var.length, &own.work);
      }
      if (classic) {
        if (Status s = xvpute(c.core->variables); host::failed(s)) return s;
      }
      // Once marked, the next classic setup of this request fails the supplied test above and,
      // given a handle, goes straight to its observation.
      if (r->supplied == 1) r->supplied = -1;
    }
    // 4.
    if (!c.core->variables && !c.core->handle_word) return host::status::ok;
    return write_observation(c, nullptr, nullptr);
  }();
  view_trace(c, selector, "Exited.");
  return result;
}

constexpr const char* module_names[] = {"KELDAT  "};

constexpr MethodRegistration batch_extended[] = {
    {host::selector::delete_object, &traced_delete<batch_context>},
    {selector::setup, &batch_setup},
    {view_selector::format_row, &batch_format_row},
};
// The classic classes also register end_output; apart from that both families share their methods,
// which ask c.family where they differ.
constexpr MethodRegistration batch_classic[] = {
    {host::selector::delete_object, &traced_delete<batch_context>},
    {view_selector::end_output, &traced_end_output<batch_context>},
    {selector::setup, &batch_setup},
    {view_selector::format_row, &batch_format_row},
};
constexpr MethodRegistration graph_extended[] = {
    {host::selector::delete_object, &traced_delete<graph_context>},
    {selector::setup, &graph_setup},
};
constexpr MethodRegistration graph_classic[] = {
    {host::selector::delete_object, &traced_delete<graph_context>},
    {view_selector::end_output, &traced_end_output<graph_context>},
    {selector::setup, &graph_setup},
};

// size must be that of the structure the class's methods read through own_data, BatchOwn or
// GraphOwn; a smaller one would let them write past the instance.
host::Status load(host::ClassLoadRequest* request, std::string_view name_space,
                  std::string_view class_name, const char* parent, int32_t size,
                  std::span<const MethodRegistration> methods) {
  return load_class(request, {.name_space = name_space,
                              .class_name = class_name,
                              .parent = parent,
                              .module_names = module_names,
                              .class_flags = 1,
                              .instance_size = size,
                              .methods = methods});
}

}  // namespace

host::Status datbchv(host::ClassLoadRequest* request) {
  return load(request, "DS", "BATCH_VIEW", "ZUN.BATCH_VIEW", sizeof(BatchOwn), batch_extended);
}
host::Status dtbchv(host::ClassLoadRequest* request) {
  return load(request, "OUTPUT_8_1", "BATCH_VIEW", "ZUN.BATCH_VIEW", sizeof(BatchOwn), batch_classic);
}
host::Status datgsgv(host::ClassLoadRequest* request) {
  return load(request, "DS", "GRSEG_VIEW", "ZUN.GRSEG_VIEW", sizeof(GraphOwn), graph_extended);
}
host::Status dtgsgv(host::ClassLoadRequest* request) {
  return load(request, "OUTPUT_8_1", "GRSEG_VIEW", "ZUN.GRSEG_VIEW", sizeof(GraphOwn), graph_classic);
}

}  // namespace kel::dataset
