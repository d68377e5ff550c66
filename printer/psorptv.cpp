// PRINTER.REPORT_VIEW: the markup report view, with the row headings of a stacked row layout
// laid out cell by cell. A stacked class heading takes a row of its own, closed with empty
// data cells; the first row of the body stays with the column headings, so that a page that
// goes on from another begins with it. Without a stacked layout, or when no row crossing has
// a class with values to stack, every heading is the markup view's.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "common/attrs.h"
#include "common/classarg.h"
#include "common/classload.h"
#include "common/wobmth.h"
#include "host/codes.h"
#include "host/hostclasses.h"
#include "host/services.h"
#include "host/views.h"
#include "markup/mrkrep.h"
#include "printer/psoview.h"

namespace kel::printer {

namespace {

using host::AttributeItem;
using host::Object;
using host::Status;
using markup::report::HeadingRecord;
using markup::report::ReportViewFields;
namespace rs = markup::report::sel;
namespace ra = markup::report::attr;
namespace rh = markup::report::heading;
namespace re = host::report_element;
namespace ev = host::table_event;
namespace tr = host::tree;
namespace ti = host::tree_iterator;

namespace rattr {
constexpr int16_t created = 144;
constexpr int16_t vertical_justification = 274;
constexpr int16_t measured_as = 267;
constexpr int16_t further_value = 840;
constexpr int16_t edge_bits = 2378;
constexpr int16_t attribute_2550 = 2550;
constexpr int16_t per_set = 2559;
}  // namespace rattr

constexpr int32_t hidden_text = 0x10000000;
constexpr int32_t empty_cell_edges = 0x18000000;

struct Report {
  void* object;
  void* class_argument;
  host::ReportViewPart& h;
  ReportViewFields& f;
};

Report report_of(void* object, void* class_argument) {
  return {object, class_argument,
          *chain_part<host::ReportViewPart>(object, "REPORT", "CELL_VIEW"),
          *chain_part<ReportViewFields>(object, "MARKUP", "REPORT_VIEW")};
}

bool has_parts(void* object) {
  return chain_part<host::ReportViewPart>(object, "REPORT", "CELL_VIEW") &&
         chain_part<ReportViewFields>(object, "MARKUP", "REPORT_VIEW");
}

Status parent(void* object, void* class_argument, int32_t selector, int32_t count,
              AttributeItem* list) {
  return wobmth(static_cast<Object*>(object),
                static_cast<const host::ClassLoadRequest*>(class_argument)->parent_class, selector,
                count, list);
}

Status send_to(Object* object, int32_t selector, ItemList& items) {
  return send_attributes(object, selector, items);
}

Status send_event(Object* document, int32_t event) {
  return send_nothing(document, event);
}

void trace(const Report& r, int32_t selector, const char* what) {
  if (r.h.trace && (*r.h.trace & 1)) zuntrce(class_info(r.class_argument), 0, selector, "%s", what);
}

// A class element that carries a value in its crossing: the headings the layout stacks.
bool valued_class(const host::ReportElement* e) {
  return e && e->kind == re::member && e->subkind == re::class_element && e->value_index != 0;
}

HeadingRecord* record_of(Object* node) {
  ItemList read{result_item(tr::record, host::type::address)};
  if (!node || host::failed(get_attributes(node, read))) return nullptr;
  return static_cast<HeadingRecord*>(item_object(read[0]));
}

// ---- setup: decides the heading mode

// True when some row crossing holds a class element with a value.
Status stacks_anything(const Report& r, bool* found) {
  *found = false;
  ItemList made{string_item(host::attr::class_namespace, "Report"),
                string_item(host::attr::class_name, "CrossingGen"),
                result_item(host::attr::created_object, host::type::object),
                object_item(0, r.h.row_dimension)};
  Status s = wobmth(factory_of_object(r.object), nullptr, host::selector::create, made.count(),
                    made.data());
  if (host::failed(s)) return s;
  auto* generator = static_cast<Object*>(item_object(made[2]));
  if (!generator) return host::status::no_class;
  for (;;) {
    ItemList next{int_item(0, 0), result_item(ra::crossing, host::type::address)};
    if (s = send_to(generator, rs::next_crossing, next); host::failed(s)) break;
    if (item_int(next[0]) != 0) break;
    const auto* x = static_cast<const host::ReportCrossing*>(item_object(next[1]));
    for (int32_t j = 0; x && j <= x->count && !*found; ++j) *found = valued_class(x->elements[j]);
  }
  const Status gone = host::call_slot(generator->class_node->delete_slot, generator,
                                      host::selector::delete_object, 0, nullptr);
  return host::failed(s) ? s : gone;
}

Status report_setup(void* object, void* class_argument, int32_t selector, int32_t count,
                    AttributeItem* list) {
  Status s = parent(object, class_argument, selector, count, list);
  if (host::failed(s) || !has_parts(object)) return s;
  const Report r = report_of(object, class_argument);
  r.f.spanning_heading = 1;
  if (r.f.row_layout < 0 && r.h.row_dimension) {
    bool found = false;
    if (s = stacks_anything(r, &found); host::failed(s)) return s;
    if (!found) r.f.row_layout = 0;
  }
  return host::status::ok;
}

// ---- row headings, cell by cell

// The heading text of a record: a class value's through output_class_level, an element
// heading's label through the text context.
Status heading_text(const Report& r, Object* node, const HeadingRecord& d, char* buffer,
                    int32_t size, std::string_view* text) {
  if (d.kind == rh::class_value) {
    ItemList items{object_item(0, node), string_item(ra::class_text, buffer, size)};
    Status s = send_to(static_cast<Object*>(r.object), rs::output_class_level, items);
    if (!host::failed(s)) *text = item_text(items[1]);
    return s;
  }
  ItemList items{address_item(ra::reference, const_cast<void*>(d.label)),
                 string_item(ra::formatted, buffer, size)};
  items[0].type = host::type::text_reference;
  Status s = send_to(r.h.text_context, rs::format_value, items);
  if (!host::failed(s)) *text = item_text(items[1]);
  return s;
}

// True when a stacked blank heading writes nothing: one without a span of its own.
bool writes_nothing(const Report& r, const HeadingRecord& d) {
  return d.depth <= 0 && (r.f.set_up == 0 || (d.element && d.element->subkind == re::class_element)) &&
         !(d.flags & rh::stacked) && d.value_index != 0;
}

// The heading column of an element heading: its place among the members of its row
// crossing. A crossing's groups are elements that take no heading column of their own, so
// that the element's place in the crossing counts one column too many after each.
int32_t heading_column(const Report& r, const HeadingRecord& d) {
  if (!r.h.row_crossings || d.row_value < 0 || d.row_value >= r.h.row_indices) return d.value;
  const host::ReportCrossing* x = r.h.row_crossings[d.row_value];
  if (!x) return d.value;
  int32_t column = 0;
  for (int32_t j = 1; j <= std::min<int32_t>(d.value, x->count); ++j)
    if (x->elements[j] && x->elements[j]->kind != re::group) ++column;
  return column;
}

// One heading cell. A stacked class heading (attached) is measured as a body cell, once per
// row set, and carries its heading column; it stands in the row it heads. It is drawn:
// hidden, or moved into a row the document already holds, its label would be lost, since the
// row it heads has no other cell in its columns.
Status heading_cell(const Report& r, Object* node, bool attached, bool* written) {
  *written = false;
  const HeadingRecord* d = record_of(node);
  if (!d) return host::status::bad_request;
  if (d->kind == rh::filler) return host::status::ok;
  auto* view = static_cast<Object*>(r.object);
  if (d->kind == rh::element && d->blank) {
    if (writes_nothing(r, *d)) return host::status::ok;
    ItemList cell{object_item(0, node), string_item(0, ""), address_item(0, d->style),
                  int_item(ra::row_span, d->breadth), int_item(ra::column_span, d->depth),
                  int_item(rattr::edge_bits, hidden_text),
                  char_item(ra::default_justification, 'C'), result_item(0, host::type::object)};
    Status s = send_to(view, rs::format_cell, cell);
    *written = !host::failed(s);
    return s;
  }
  char buffer[256];
  std::string_view text;
  if (Status s = heading_text(r, node, *d, buffer, sizeof buffer, &text); host::failed(s)) return s;
  ItemList cell{object_item(0, node), string_item(0, text), address_item(0, d->style),
                int_item(ra::row_span, d->breadth), int_item(ra::column_span, d->depth + 1),
                char_item(rattr::vertical_justification, 'T'),
                char_item(ra::default_justification, 'L')};
  if (attached && d->element && d->element->subkind == re::class_element &&
      d->value_index != rh::filler_value_index) {
    cell.add(int_item(rattr::measured_as, 1));
    cell.add(int_item(rattr::per_set, 1));
    cell.add(int_item(rattr::further_value, heading_column(r, *d)));
  }
  cell.add(result_item(0, host::type::object));
  const Status s = send_to(view, rs::format_cell, cell);
  *written = !host::failed(s);
  return s;
}

Status report_format_row_header(void* object, void* class_argument, int32_t selector,
                                int32_t count, AttributeItem* list) {
  if (!has_parts(object)) return host::status::bad_request;
  const Report r = report_of(object, class_argument);
  if (r.f.row_layout >= 0) return parent(object, class_argument, selector, count, list);
  if (count < 1 || !list) return host::status::bad_request;
  trace(r, selector, "Entered.");
  AttributeItem* result = find_item(list, count, ra::cell_written);
  bool written = false;
  const Status s = heading_cell(r, static_cast<Object*>(item_object(list[0])), false, &written);
  if (result) put_int(*result, written ? 1 : 0);
  trace(r, selector, "Exited.");
  return s;
}

Status iterator_at(const Report& r, bool* ended, Object** node) {
  ItemList where{result_item(ti::ended, host::type::int32),
                 result_item(ti::current, host::type::object)};
  const Status s = get_attributes(r.f.iterator, where);
  *ended = host::failed(s) || item_int(where[0]) != 0;
  *node = static_cast<Object*>(item_object(where[1]));
  return s;
}

Status start_row(const Report& r) {
  ItemList start{result_item(rattr::created, host::type::object)};
  return send_to(r.f.document, ev::row_start, start);
}

// The data cells of a stacked heading's own row: empty ones.
Status empty_cells(const Report& r) {
  for (int32_t i = 0; i < r.h.data_columns; ++i) {
    ItemList cell{object_item(0, nullptr), string_item(0, ""), address_item(0, r.f.default_style),
                  int_item(rattr::edge_bits, empty_cell_edges), int_item(rattr::attribute_2550, 1),
                  int_item(ra::row_span, 1), result_item(0, host::type::object)};
    if (Status s = send_to(static_cast<Object*>(r.object), rs::format_cell, cell); host::failed(s))
      return s;
  }
  return host::status::ok;
}

Status report_format_row_dim(void* object, void* class_argument, int32_t selector, int32_t count,
                             AttributeItem* list) {
  if (!has_parts(object)) return host::status::bad_request;
  const Report r = report_of(object, class_argument);
  if (r.f.row_layout >= 0) return parent(object, class_argument, selector, count, list);
  trace(r, selector, "Entered.");
  ReportViewFields& f = r.f;
  auto* view = static_cast<Object*>(object);
  Status s = start_row(r);
  if (host::failed(s)) return s;
  ItemList start{object_item(0, f.row_root), int_item(ti::order, ti::depth_first)};
  if (s = send_to(f.iterator, ti::start, start); host::failed(s)) return s;
  bool ended = false;
  Object* node = nullptr;
  if (s = iterator_at(r, &ended, &node); host::failed(s)) return s;
  bool first = true;
  bool head_open = true;
  while (!ended) {
    const HeadingRecord* d = record_of(node);
    if (!d) return host::status::bad_request;
    ItemList children{result_item(tr::child_count, host::type::int32)};
    if (s = get_attributes(node, children); host::failed(s)) return s;
    const bool noted = d->kind == rh::element && valued_class(d->element) &&
                       (d->flags & rh::stacked) && d->value_index != 0;
    bool written = false;
    if (first || !noted) {
      ItemList header{object_item(0, node),
                      result_item(ra::cell_written, host::type::answered_string)};
      if (s = send_to(view, rs::format_row_header, header); host::failed(s)) return s;
      written = item_int(header[1]) != 0;
    } else if (s = heading_cell(r, node, true, &written); host::failed(s)) {
      return s;
    }
    first = false;
    const bool completes = written && item_int(children[0]) == 0;
    if (completes) {
      if (noted) {
        s = empty_cells(r);
      } else {
        if (f.row_headings && f.cursor_data_row < r.h.data_rows)
          f.row_heading = record_of(f.row_headings[f.cursor_data_row]);
        ItemList none;
        s = send_to(view, rs::format_data_row, none);
        ++f.cursor_data_row;
      }
      if (host::failed(s)) return s;
      if (s = send_event(f.document, ev::row_end); host::failed(s)) return s;
      if (head_open) {
        if (s = send_event(f.document, ev::head_end); host::failed(s)) return s;
        head_open = false;
      }
    }
    ItemList none;
    if (s = send_to(f.iterator, ti::next, none); host::failed(s)) return s;
    if (s = iterator_at(r, &ended, &node); host::failed(s)) return s;
    if (completes && !ended) {
      if (s = start_row(r); host::failed(s)) return s;
    }
  }
  trace(r, selector, "Exited.");
  return host::status::ok;
}

constexpr const char* module_names[] = {"KELPSO  "};

constexpr MethodRegistration report_methods[] = {
    {rs::setup, &report_setup},
    {rs::format_row_dim, &report_format_row_dim},
    {rs::format_row_header, &report_format_row_header},
};

}  // namespace

}  // namespace kel::printer

host::Status psorptv(host::ClassLoadRequest* request) {
  return kel::load_class(request, {.name_space = "PRINTER",
                                   .class_name = "REPORT_VIEW",
                                   .parent = "MARKUP.REPORT_VIEW",
                                   .module_names = kel::printer::module_names,
                                   .class_flags = 1,
                                   .methods = kel::printer::report_methods});
}
