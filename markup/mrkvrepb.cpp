// The report view's body: the row tree reworked before a page is written, then walked depth
// first into row heading cells and data rows. A data cell takes its value from the page's
// sparse cells (or the missing value), is formatted through the host's formats or as a
// p-value, and may combine its style with a heading's.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "common/classarg.h"
#include "common/ggzutil.h"
#include "common/wobmth.h"
#include "common/wzstr.h"
#include "common/zpvalue.h"
#include "host/formats.h"
#include "host/gcb.h"
#include "host/hostclasses.h"
#include "host/services.h"
#include "markup/mrkrep.h"
#include "markup/mrkview.h"

namespace kel::markup::report {

using host::AttributeItem;
using host::CellDescriptor;
using host::Object;
using host::ReportStyle;
using host::Status;
namespace ev = host::table_event;
namespace re = host::report_element;
namespace tr = host::tree;
namespace ti = host::tree_iterator;

namespace {

// The value_kind answer that makes report_output_class_level pass the raw class value on as a
// real; any other answer makes it pass text.
constexpr int16_t numeric_kind = 5;
constexpr int32_t widest_p_value = 32;

bool has_bit(const ReportStyle* style, uint8_t bit) { return style && (style->flags & bit); }

// A failed read reports ended as true as well as returning the failure, so a loop that tests ended
// stops in either case.
Status iterator_position(const View& v, bool* ended, Object** current) {
  ItemList where{result_item(ti::ended, host::type::int32),
                 result_item(ti::current, host::type::object)};
  const Status s = get_from(v.f.iterator, where);
  *ended = host::failed(s) || item_int(where[0]) != 0;
  *current = static_cast<Object*>(item_object(where[1]));
  return s;
}

// ---- data cells

// format_data_val: the value into the format's text, the whole field width.
Status format_data_val(const CellDescriptor& d, double value, int32_t decimals,
                       std::string_view* text) {
  // The result is a view into the format's own text buffer, not a copy. Another value formatted
  // through the same format overwrites it, so the text must be used before that.
  host::ReportFormat& format = *d.format;
  int32_t width = format.width;
  // A width beyond the text buffer is refused here, since both formatting branches write up to
  // width bytes into format.text.
  if (width <= 0 || width > host::report_text_size) return host::status::bad_request;
  // P-values bypass the host's formats. Their width is capped at 32, and the returned text is cut
  // to the same cap: a field of 40 gives 32 characters, one of 12 stays 12.
  if (d.kind == host::statistic_kind::p_value || d.kind == host::statistic_kind::p_value_2) {
    width = std::min(width, widest_p_value);
    const int32_t s = zpvalue(value, width, decimals, format.text);
    if (s < 0) return s;
  } else {
    host::FormatRequest request{width, decimals, &value, 8, format.text, width, 0, 0,
                                task_context(), 0};
    // With a handle the value goes through that loaded format; without one the request is
    // formatted by width and decimals alone.
    const Status s = format.handle ? xffmt(&request, format.handle) : zfmt(&request);
    if (host::failed(s)) return s;
  }
  *text = std::string_view(format.text, static_cast<size_t>(width));
  return host::status::ok;
}

// output_data_val: one data cell.
Status output_data_val(const View& v, const CellDescriptor& d, ReportStyle* style, double value,
                       int32_t row_span) {
  if (!d.format) return host::status::bad_request;
  // The style's element is told the value before the cell is sent, so whatever it derives from the
  // value is in place when format_cell uses the style.
  if (has_bit(style, host::report_style_bits::follows_value) && style->element) {
    ItemList follow{double_item(0, value)};
    if (Status s = send_to(style->element, sel::follow_value, follow); host::failed(s)) return s;
  }
  std::string_view text;
  char buffer[256];
  if (!host::is_special_missing(value)) {
    // Count statistics print without decimals unless the descriptor asks to keep them. With a
    // format of 2 decimals, a count passes 0 and any other statistic passes 2.
    const bool whole = (d.kind == host::statistic_kind::count ||
                        d.kind == host::statistic_kind::count_2) && d.keep_decimals == 0;
    if (Status s = format_data_val(d, value, whole ? 0 : d.format->decimals, &text); host::failed(s))
      return s;
  } else {
    bool own = false;
    // A special missing value normally prints as the view's missing text. A user format may have a
    // label of its own for it, so the format's kind is looked up first and the value is run
    // through it just in that case.
    void* information = xfrshow(task_context(), d.format->handle, host::format_show::item,
                                host::format_show::length);
    host::PoolObject* pool = view_pool(v);
    const Status test = yfubfmt(pool->owner_context, information);
    if (host::same_status(test, host::status::user_format)) {
      std::string_view formatted;
      if (Status s = format_data_val(d, value, d.format->decimals, &formatted); host::failed(s))
        return s;
      auto* field = const_cast<char*>(formatted.data());
      // The field is left-justified in place to drop its padding; this changes the format's text
      // buffer, which formatted views.
      const int32_t length = wzstjus(field, static_cast<int32_t>(formatted.size()), 'L');
      const char missing = host::missing_character(host::missing_code(value));
      // A result that is just the missing character means the user format gave no label. If that
      // character is '.', a field holding "." falls through to the missing text, while "n/a" has
      // length 3 and is kept.
      if (length != 1 || field[0] != missing) {
        text = std::string_view(field, static_cast<size_t>(length));
        own = true;
      }
    }
    // The missing text is formatted into the local buffer, so text stays valid only until this
    // function returns; the cell is sent before that.
    if (!own) {
      if (Status s = format_label(v, v.f.missing_text, buffer, sizeof buffer, &text); host::failed(s))
        return s;
    }
  }
  // The node item is null because a data cell has no heading node; report_format_row_header passes
  // its node in the same place.
  ItemList cell{object_item(0, nullptr), string_item(0, text), address_item(0, style),
                int_item(attr::row_span, row_span), char_item(attr::default_justification, 'R'),
                char_item(attr::default_vertical, 'B'), result_item(0, host::type::object)};
  return send_self(v, sel::format_cell, cell);
}

// A binary search from first on; the last middle probed when the key is not there.
int32_t search_keys(const int32_t* keys, int32_t first, int32_t count, int32_t key) {
  int32_t low = first;
  int32_t high = count - 1;
  int32_t middle = first;
  while (low <= high) {
    middle = low + (high - low) / 2;
    if (keys[middle] == key) return middle;
    if (keys[middle] < key) {
      low = middle + 1;
    } else {
      high = middle - 1;
    }
  }
  // Here the key was not found; middle is the last probe, or first when nothing was probed.
  return middle;
}

// get_cell_index: the current sparse cell's row and column positions and dense index.
void get_cell_index(const View& v) {
  ReportViewFields& f = v.f;
  const host::SparseCell& cell = *v.h.current_cell;
  // The row is searched again only when its key changes, and the search resumes at the row already
  // reached instead of the start. That relies on the sparse cells arriving in ascending row order:
  // a row before cursor_row would not be found.
  if (cell.row_key != f.cursor_last_key) {
    f.cursor_last_key = cell.row_key;
    f.cursor_row = search_keys(v.h.row_keys, std::max(f.cursor_row, 0), v.h.row_key_count,
                               cell.row_key);
  }
  f.cursor_column = search_keys(v.h.column_keys, 0, v.h.column_key_count, cell.column_key);
  // Row by row numbering of the whole grid: with 4 data columns, row 2 and column 1 give 2 * 4 + 1
  // = 9. It is compared with cursor_cells, which counts in the same order.
  f.cursor_dense = f.cursor_row * v.h.data_columns + f.cursor_column;
}

// Moves current_cell on to the iterator's next crossing. A failure leaves it null, and while it is
// null data_cells fills every place with the missing value.
Status next_sparse_cell(const View& v) {
  ItemList next{result_item(0, host::type::address)};
  const Status s = send_to(v.h.cell_iterator, sel::next_crossing, next);
  v.h.current_cell = host::failed(s) ? nullptr : static_cast<host::SparseCell*>(item_object(next[0]));
  return s;
}

// The data cells of one row; single: the row of a report without a row dimension.
Status data_cells(const View& v, int32_t row_span, bool single) {
  ReportViewFields& f = v.f;
  for (int32_t i = 0; i < v.h.data_columns; ++i) {
    // 1, 2. The value, from the sparse cell at this place or the missing value.
    if (v.h.current_cell) get_cell_index(v);
    // Value, row and column start out as those of an empty place; a matching sparse cell replaces
    // all three.
    double value = v_global_gcb_anchor->missing->numeric;
    int32_t row = f.cursor_data_row;
    int32_t column = i;
    // The sparse cell is due once the count has reached its dense index. With 3 columns, a cell at
    // row 1, column 1 has index 4: at count 3 the missing value is written and the cell waits, at
    // count 4 its value is used.
    if (v.h.current_cell && f.cursor_cells >= f.cursor_dense) {
      value = v.h.current_cell->value;
      row = f.cursor_row;
      column = f.cursor_column;
      // Value, row and column are copied out first, because this step replaces current_cell.
      if (Status s = next_sparse_cell(v); host::failed(s)) return s;
    }
    // 3. Its descriptor and style.
    const int32_t descriptor_row = single ? 0 : (row >= 0 && row < v.h.data_rows ? v.h.row_map[row] : -1);
    const int32_t descriptor_column =
        column >= 0 && column < v.h.data_columns ? v.h.column_map[column] : -1;
    const int32_t k = descriptor_row * v.h.descriptor_columns + descriptor_column;
    // Checking k alone would not do: with 4 descriptor columns, row 1 and column -1 give k = 3, a
    // valid index that belongs to another cell.
    if (descriptor_row < 0 || descriptor_column < 0 || k >= v.h.descriptor_count)
      return host::status::bad_request;
    const CellDescriptor& d = v.h.descriptors[k];
    ReportStyle* style = d.style;
    // The missing style replaces just the default style. A style given for the cell itself stays,
    // even when the value is missing.
    if (host::is_special_missing(value) && style == f.default_style) style = f.missing_style;
    // 4. Combined with a heading's style. A source other than 1, 2 or 3 names no heading:
    // the cell takes none, whatever an earlier cell of the row took.
    if (has_bit(style, host::report_style_bits::with_heading) && style != f.default_style &&
        style != f.missing_style) {
      const ReportStyle* heading_style = nullptr;
      // Without a row dimension there is no row heading to draw on, so the column heading is used
      // whatever the descriptor says.
      const uint8_t source = single ? 1 : d.style_source;
      // The index needs no check of its own: a column outside 0 to data_columns - 1 has already
      // been refused with the descriptor.
      if (source == 1 && f.column_headings && f.column_headings[column]) {
        heading_style = f.column_headings[column]->style;
      } else if (source == 2 && f.row_heading) {
        heading_style = f.row_heading->style;
      } else if (source == 3) {
        heading_style = f.page_style;
      }
      if (heading_style) {
        ReportStyle* merged = nullptr;
        // A new style is filled for this cell, since the descriptor's style is shared by other
        // cells and must not be changed.
        if (Status s = allocate_array(v, 1, &merged); host::failed(s)) return s;
        if (Status s = merge_styles(v, heading_style, style, merged); host::failed(s))
          return s;
        style = merged;
      }
    }
    // 5.
    if (Status s = output_data_val(v, d, style, value, row_span); host::failed(s)) return s;
    // Counted only after the cell is out. Both the sparse and the missing places count, which
    // keeps cursor_cells in step with cursor_dense.
    ++f.cursor_cells;
  }
  return host::status::ok;
}

}  // namespace

// Row span 1, with descriptor row 0 and the column heading as the style source.
Status single_data_row(const View& v) { return data_cells(v, 1, true); }

// The derived copies live in the view's pool, with the list that holds them: they stay until
// the page ends, whichever node or cell asked for them.
Status merge_styles(const View& v, const ReportStyle* first, const ReportStyle* second,
                    ReportStyle* out) {
  *out = ReportStyle{};
  host::PoolObject* pool = view_pool(v);
  Object* elements[2] = {first ? first->element : nullptr, second ? second->element : nullptr};
  Object* copies[2] = {};
  if (elements[0] || elements[1]) {
    ReportViewFields& f = v.f;
    // The list is created at the first merge that has an element to copy and then reused through
    // derived_styles.
    if (!f.derived_styles) {
      ItemList made{string_item(host::attr::class_namespace, "Collection"),
                    string_item(host::attr::class_name, "List"),
                    result_item(host::attr::created_object, host::type::object),
                    pointer_item(attr::owner_context, pool->owner_context)};
      Status s = wobmth(factory_of_object(v.object), nullptr, host::selector::create, made.count(),
                        made.data());
      if (host::failed(s)) return s;
      f.derived_styles = static_cast<Object*>(item_object(made[2]));
    }
    // Each copy is added to the list as soon as it is derived, so it is already held there if a
    // later step fails.
    for (int i = 0; i < 2; ++i) {
      if (!elements[i]) continue;
      ItemList derive{result_item(0, host::type::object), pointer_item(attr::owner_pool, pool)};
      if (Status s = send_to(elements[i], sel::derive, derive); host::failed(s)) return s;
      copies[i] = static_cast<Object*>(item_object(derive[0]));
      ItemList add{object_item(0, copies[i])};
      if (Status s = send_to(f.derived_styles, host::collection::add_item, add); host::failed(s))
        return s;
    }
    // The second copy takes over from the first, and the second is what out receives. With one
    // element there is nothing to combine and its copy is used as it is.
    if (copies[0] && copies[1]) {
      ItemList take{object_item(0, copies[0])};
      if (Status s = send_to(copies[1], sel::take_over, take); host::failed(s)) return s;
    }
  }
  const ReportStyle* named = first ? first : second;
  if (named) {
    out->name_length = named->name_length;
    std::memcpy(out->name, named->name, sizeof out->name);
  }
  out->element = copies[1] ? copies[1] : copies[0];
  const ReportStyle* flagged = second ? second : first;
  // The with_heading bit is dropped because the combination has now been done; left set, it would
  // ask for a heading's style again.
  out->flags = flagged ? static_cast<uint8_t>(flagged->flags & ~host::report_style_bits::with_heading)
                       : 0;
  return host::status::ok;
}

// ---- the stacked row layout

namespace {

// True for the heading that names a class variable whose values are in the tree, not for the
// headings of the values themselves. A null record gives false, so callers may pass node_record's
// answer directly.
bool valued_class_heading(const HeadingRecord* d) {
  return d && d->kind == heading::element && d->element &&
         d->element->subkind == re::class_element && d->value_index > 0;
}

Status child_node(Object* node, int16_t code, Object** found) {
  ItemList read{result_item(code, host::type::object)};
  const Status s = get_from(node, read);
  *found = host::failed(s) ? nullptr : static_cast<Object*>(item_object(read[0]));
  return s;
}

// The stacked fillers below a stacked class heading: as many as its crossing has levels
// after it, each an empty heading of its element.
Status stacked_fillers(const View& v, Object* n, const HeadingRecord& r) {
  const int32_t row = r.row_value;
  // A missing crossing or a row outside the crossings isn't an error: the heading just gets no
  // fillers. The same holds for an empty crossing below.
  if (!v.h.row_crossings || row < 0 || row >= v.h.row_indices) return host::status::ok;
  const host::ReportCrossing* x = v.h.row_crossings[row];
  if (!x || x->count < 1 || !x->elements[1]) return host::status::ok;
  int32_t members = 0;
  // Positions in a crossing start at 1. Groups are left out of the count because they take up no
  // level. With 3 levels and the heading at position 1, not a group, members is 1 and two fillers
  // are made.
  for (int32_t j = 1; j <= std::min(r.value, static_cast<int32_t>(x->count)); ++j)
    if (x->elements[j] && x->elements[j]->kind != re::group) ++members;
  const int32_t count = x->elements[1]->level_count - members;
  if (count <= 0) return host::status::ok;
  HeadingRecord* records = nullptr;
  if (Status s = allocate_array(v, static_cast<size_t>(count), &records); host::failed(s)) return s;
  // One blank label serves all the fillers.
  const void* blank = zunstxt(v.h.text_context, " ", 1);
  if (!blank) return host::status::no_memory;
  Object* parent = n;
  // The fillers form a chain, each the child of the one before, so the heading's row gets one cell
  // per remaining level and ends in a single leaf. That leaf is what makes report_format_row_dim
  // write the row's data.
  for (int32_t i = 0; i < count; ++i) {
    HeadingRecord& filler = records[i];
    filler.kind = heading::element;
    filler.element = r.element;
    filler.style = r.style;
    filler.label = blank;
    filler.flags = heading::stacked;
    filler.breadth = 1;
    filler.value_index = heading::filler_value_index;
    filler.value = r.value + i;
    filler.row_value = r.row_value;
    Object* made = nullptr;
    if (Status s = make_node(v, parent, &filler, -1, &made); host::failed(s)) return s;
    parent = made;
  }
  return host::status::ok;
}

// munge_row_helper: below node n (place among its siblings, -2 the last; level index s), a
// class heading with values takes a row of its own, and its values follow it as siblings.
Status munge_row_helper(const View& v, Object* n, int32_t place, int32_t s) {
  ReportViewFields& f = v.f;
  const int32_t levels = v.h.level_count;
  int32_t* groups = f.group_positions;
  // Forgets what was stacked from a level on down, so that the next class heading there is stacked
  // again. Without a group array it does nothing.
  const auto clear_from = [&](int32_t from) {
    for (int32_t i = std::max(from, 0); groups && i < levels; ++i) groups[i] = -1;
  };
  // 1.
  HeadingRecord* r = node_record(n);
  if (!r) return host::status::bad_request;
  Object* parent = node_object(n, tr::parent);
  const int32_t m = node_int(n, tr::child_count);
  if (r->kind == heading::filler) clear_from(0);
  // 2.
  Object* ch = nullptr;
  if (Status st = child_node(n, tr::first_child, &ch); host::failed(st)) return st;
  for (int32_t counter = 1; ch;) {
    HeadingRecord* c = node_record(ch);
    if (!c) return host::status::bad_request;
    // Child count and next sibling are read before the recursion, which may move the children of
    // ch in between ch and next. Read afterwards, the loop would walk over the moved nodes as if
    // they were new.
    const int32_t k = node_int(ch, tr::child_count);
    Object* next = node_object(ch, tr::next_sibling);
    // Clears the slot a class heading at ch would use, groups[s], and the deeper ones, so a
    // repeated group position under a new group still gets its own row.
    if (c->group_position > 0) clear_from(s);
    const bool class_heading = c->kind == heading::element && c->element &&
                               c->element->subkind == re::class_element;
    if (Status st = munge_row_helper(v, ch, next ? counter : -2, class_heading ? s + 1 : s);
        host::failed(st))
      return st;
    // If ch was stacked, its k former children now follow it as siblings. They take on its depth,
    // which widens their cells by the columns it used, and the counter skips them: a child at
    // place 1 with 3 children puts the next one at 1 + 3 + 1 = 5.
    if (valued_class_heading(c) && (c->flags & heading::stacked)) {
      Object* after = node_object(ch, tr::next_sibling);
      for (int32_t i = 0; i < k && after; ++i) {
        if (HeadingRecord* a = node_record(after)) a->depth += c->depth;
        after = node_object(after, tr::next_sibling);
      }
      counter += k;
    }
    ++counter;
    ch = next;
  }
  // 3.
  if (!valued_class_heading(r) || m <= 0 || s < 1 || s - 1 >= levels || !groups ||
      groups[s - 1] == r->group_position)
    return host::status::ok;
  groups[s - 1] = r->group_position;
  r->breadth = 1;
  r->flags |= heading::stacked;
  // A heading that was blank gets its label shown now that it has a row of its own, unless the
  // label comes from the class.
  if (!(r->flags & heading::label_from_class)) r->blank = 0;
  Object* c = node_object(n, tr::first_child);
  Object* e = c ? node_object(c, tr::first_child) : nullptr;
  Object* detached = nullptr;
  // If the first value has a further class heading below it, that heading is taken off before the
  // move and put under n afterwards, so it continues the stacked row. Left in place, it would
  // travel with the value. Fillers are needed only when there is no such heading.
  if (e && valued_class_heading(node_record(e))) {
    ItemList detach{result_item(0, host::type::object), int_item(0, 1)};
    if (Status st = send_to(c, tr::detach_child, detach); host::failed(st)) return st;
    detached = static_cast<Object*>(item_object(detach[0]));
  }
  // The children go into the parent right behind n: place 3 puts them from 4 on. The last-sibling
  // mark -2 becomes -1.
  ItemList move{int_item(0, 1), int_item(0, m), object_item(0, parent), int_item(0, place + 1)};
  if (Status st = send_to(n, tr::move_children, move); host::failed(st)) return st;
  if (detached) {
    ItemList insert{object_item(0, detached), int_item(0, 1)};
    return send_to(n, tr::insert_child, insert);
  }
  return stacked_fillers(v, n, *r);
}

}  // namespace

// munge_row_headings: with a stacked row layout the class headings are stacked first; then
// inherited styles reach their headings' cells, a stacked heading without children either
// keeps its blank line or widens its ancestors over it, and the per-row array lists each data
// row's heading node.
Status munge_row_headings(const View& v, Object** per_row) {
  ReportViewFields& f = v.f;
  // A negative row_layout selects the stacked layout. The rework must come before the walk, which
  // relies on the final tree and on the stacked flags.
  if (f.row_layout < 0) {
    if (Status s = munge_row_helper(v, f.row_root, 1, 0); host::failed(s)) return s;
  }
  ItemList start{object_item(0, f.row_root), int_item(ti::order, ti::depth_first)};
  Status s = send_to(f.iterator, ti::start, start);
  if (host::failed(s)) return s;
  int32_t listed = 0;
  for (;;) {
    bool ended = false;
    Object* node = nullptr;
    if (s = iterator_position(v, &ended, &node); host::failed(s)) return s;
    if (ended) break;
    HeadingRecord* d = node_record(node);
    if (!d) return host::status::bad_request;
    const int32_t children = node_int(node, tr::child_count);
    Object* parent = node_object(node, tr::parent);
    if (parent && d->element) {
      const HeadingRecord* p = node_record(parent);
      // An element heading is judged by the element's own style, a value heading by the style for
      // its values.
      const ReportStyle* own = d->kind == heading::element ? d->element->style
                                                           : d->element->value_style;
      if (p && d->kind != heading::filler && has_bit(own, host::report_style_bits::with_heading)) {
        Object* target = parent;
        // Above a value stands the heading that names its class; the style is to come from the
        // heading beyond that one, so the search goes one step further up.
        if (p->kind == heading::element && p->element &&
            p->element->subkind == re::class_element && p->value_index > 0)
          target = node_object(parent, tr::parent);
        const HeadingRecord* t = node_record(target);
        if (t && t->kind != heading::filler) {
          ItemList dependent{object_item(0, node), int_item(attr::depth, 100)};
          if (s = send_to(target, tr::add_dependent, dependent); host::failed(s)) return s;
        }
      }
    }
    // A stacked heading still without children has a line to itself. The first loop only decides,
    // looking for a labelled stacked ancestor; the second changes the ancestors. They can't be
    // joined, since the second clears the flags the first tests.
    if (d->kind == heading::element && (d->flags & heading::stacked) && children == 0) {
      bool keep = d->blank && f.spanning_heading == 0;
      for (Object* a = parent; a && keep; a = node_object(a, tr::parent)) {
        const HeadingRecord* ar = node_record(a);
        if (!ar || ar->kind == heading::filler) break;
        if (ar->kind == heading::element && !ar->blank && (ar->flags & heading::stacked))
          keep = false;
      }
      for (Object* a = parent; a; a = node_object(a, tr::parent)) {
        HeadingRecord* ar = node_record(a);
        if (!ar || ar->kind == heading::filler) break;
        if (keep) {
          if (ar->kind == heading::element && (ar->flags & heading::stacked))
            ar->flags = static_cast<uint8_t>(ar->flags & ~heading::stacked);
        } else if (!(ar->kind == heading::element && ar->value_index > 0 &&
                     (ar->blank || (ar->flags & heading::stacked)))) {
          // Breadth becomes the row span of the heading's cell, so an ancestor of breadth 1 over
          // two such lines ends at 3. Class headings that are blank or stacked are left out
          // because they don't stretch down over the rows.
          ++ar->breadth;
        }
      }
      if (keep) d->flags = static_cast<uint8_t>(d->flags & ~heading::stacked);
    }
    // Only leaves that stand for data are listed: class values, and element headings that are
    // neither blank nor stacked. The bound keeps a tree with more leaves than data rows from
    // writing past the array.
    if (per_row && children == 0 && listed < v.h.data_rows &&
        (d->kind == heading::class_value ||
         (d->kind == heading::element && !d->blank && !(d->flags & heading::stacked))))
      per_row[listed++] = node;
    ItemList none;
    if (s = send_to(f.iterator, ti::next, none); host::failed(s)) return s;
  }
  return host::status::ok;
}

// ---- the methods

Status report_format_row_dim(void* object, void* class_argument, int32_t selector, int32_t,
                             AttributeItem*) {
  const View v = view_of(object, class_argument);
  ViewTrace trace(v.h.trace, class_argument, selector);
  ReportViewFields& f = v.f;
  // Closes the column headings and opens the first row; later rows are opened at the end of the
  // loop, once it is known that another node follows.
  for (const int32_t event : {ev::head_end, ev::row_start}) {
    if (Status s = send_event(f.document, event); host::failed(s)) return s;
  }
  ItemList start{object_item(0, f.row_root), int_item(ti::order, ti::depth_first)};
  Status s = send_to(f.iterator, ti::start, start);
  if (host::failed(s)) return s;
  // pending means a stacked class heading has been met and its data not yet written. double_row
  // means the data cells just written span two rows, so the next one needs none.
  bool double_row = false;
  bool pending = false;
  bool ended = false;
  Object* node = nullptr;
  if (s = iterator_position(v, &ended, &node); host::failed(s)) return s;
  while (!ended) {
    HeadingRecord* d = node_record(node);
    if (!d) return host::status::bad_request;
    const int32_t children = node_int(node, tr::child_count);
    ItemList header{object_item(0, node), result_item(attr::cell_written, host::type::answered_string)};
    if (s = send_self(v, sel::format_row_header, header); host::failed(s)) return s;
    const bool written = header[1].value.integer != 0;
    if (f.row_layout < 0 && d->kind == heading::element && (d->flags & heading::stacked) &&
        d->element && d->element->subkind == re::class_element && d->value_index > 0)
      pending = true;
    // A leaf ends a row. Take a stacked heading with one filler, then a value: the filler's row
    // gets the data with row span 2, and the value's row is closed without data because the cells
    // above reach into it. cursor_data_row moves once for both.
    if (written && children == 0) {
      if (double_row) {
        if (s = send_event(f.document, ev::row_end); host::failed(s)) return s;
        double_row = false;
      } else {
        if (pending) double_row = true;
        pending = false;
        // Set before the data row is sent, because data_cells reads row_heading for style source 2
        // and cursor_data_row for empty places. That is also why the counter moves on afterwards.
        if (f.row_headings && f.cursor_data_row < v.h.data_rows)
          f.row_heading = node_record(f.row_headings[f.cursor_data_row]);
        ItemList data{int_item(attr::row_span, 1 + (double_row ? 1 : 0))};
        if (s = send_self(v, sel::format_data_row, data); host::failed(s)) return s;
        ++f.cursor_data_row;
        if (s = send_event(f.document, ev::row_end); host::failed(s)) return s;
      }
    }
    ItemList none;
    if (s = send_to(f.iterator, ti::next, none); host::failed(s)) return s;
    if (s = iterator_position(v, &ended, &node); host::failed(s)) return s;
    // A new row opens only after a leaf, and only if the walk goes on; otherwise an empty row
    // would end the body.
    if (children == 0 && !ended && (written || double_row)) {
      if (s = send_event(f.document, ev::row_start); host::failed(s)) return s;
    }
  }
  return host::status::ok;
}

// Writes the cell of one heading node and answers through cell_written whether it did. The answer
// is cleared at the start, so the early returns report no cell, and report_format_row_dim then
// neither writes data nor closes a row for that leaf.
Status report_format_row_header(void* object, void* class_argument, int32_t selector,
                                int32_t count, AttributeItem* list) {
  const View v = view_of(object, class_argument);
  ViewTrace trace(v.h.trace, class_argument, selector);
  if (count < 1 || !list) return host::status::bad_request;
  auto* node = static_cast<Object*>(item_object(list[0]));
  AttributeItem* written = find_item(list, count, attr::cell_written);
  if (written) written->value.integer = 0;
  const HeadingRecord* d = node_record(node);
  if (!d) return host::status::bad_request;
  if (d->kind == heading::filler) return host::status::ok;
  Status s = host::status::ok;
  if (d->kind == heading::element && d->blank) {
    // A blank class heading with no depth to cover gets no cell, unless it is stacked with a label
    // from the class, where an empty cell has to hold the place.
    const bool both = (d->flags & (heading::label_from_class | heading::stacked)) ==
                      (heading::label_from_class | heading::stacked);
    if (d->depth <= 0 && d->element && d->element->subkind == re::class_element &&
        d->value_index > 0 && !both)
      return host::status::ok;
    // An empty cell covers depth columns, a labelled one depth + 1, the extra one being its own:
    // at depth 2 they span 2 and 3.
    ItemList cell{object_item(0, node), string_item(0, ""), address_item(0, d->style),
                  int_item(attr::row_span, d->breadth), int_item(attr::column_span, d->depth),
                  char_item(attr::default_justification, 'C'), result_item(0, host::type::object)};
    s = send_self(v, sel::format_cell, cell);
  } else {
    char buffer[256];
    std::string_view text;
    if (d->kind == heading::class_value) {
      // A class value's text is produced by output_class_level into the local buffer, which also
      // lets the value's style element follow the value before the cell is sent.
      ItemList items{object_item(0, node), string_item(attr::class_text, buffer, sizeof buffer)};
      if (s = send_self(v, sel::output_class_level, items); host::failed(s)) return s;
      text = item_text(items[1]);
    } else if (s = format_label(v, d->label, buffer, sizeof buffer, &text); host::failed(s)) {
      return s;
    }
    ItemList cell{object_item(0, node), string_item(0, text), address_item(0, d->style),
                  int_item(attr::row_span, d->breadth), int_item(attr::column_span, d->depth + 1),
                  char_item(attr::default_vertical, 'T'), char_item(attr::default_justification, 'L'),
                  result_item(0, host::type::object)};
    s = send_self(v, sel::format_cell, cell);
  }
  if (!host::failed(s) && written) written->value.integer = 1;
  return s;
}

Status report_format_data_row(void* object, void* class_argument, int32_t selector, int32_t count,
                              AttributeItem* list) {
  const View v = view_of(object, class_argument);
  ViewTrace trace(v.h.trace, class_argument, selector);
  // The span is 1 unless the caller gives one; report_format_row_dim passes 2 when the row also
  // covers the one below.
  return data_cells(v, find_int(list, count, attr::row_span, 1), false);
}

Status report_output_class_level(void* object, void* class_argument, int32_t selector,
                                 int32_t count, AttributeItem* list) {
  const View v = view_of(object, class_argument);
  ViewTrace trace(v.h.trace, class_argument, selector);
  if (count < 1 || !list) return host::status::bad_request;
  const HeadingRecord* d = node_record(static_cast<Object*>(item_object(list[0])));
  if (!d || !d->element) return host::status::bad_request;
  const ReportStyle* style = d->element->value_style;
  Status s = host::status::ok;
  // The element is given the raw value, as a real or as text by its kind, while the cell shows the
  // formatted one. A style without an element skips this.
  if (has_bit(style, host::report_style_bits::follows_value) && style->element) {
    ItemList kind{int_item(0, d->value_index), result_item(attr::result_kind, host::type::int32)};
    if (s = send_to(v.h.crossing_state, sel::value_kind, kind); host::failed(s)) return s;
    if (item_int(kind[1]) == numeric_kind) {
      ItemList raw{int_item(0, d->value_index), value_item(0, d->value),
                   result_item(attr::raw_value, host::type::real)};
      if (s = send_to(v.h.crossing_state, sel::class_value, raw); host::failed(s)) return s;
      ItemList follow{double_item(0, item_double(raw[2]))};
      if (s = send_to(style->element, sel::follow_value, follow); host::failed(s)) return s;
    } else {
      ItemList raw{int_item(0, d->value_index), value_item(0, d->value),
                   result_item(attr::raw_value, host::type::string)};
      if (s = send_to(v.h.crossing_state, sel::class_value, raw); host::failed(s)) return s;
      ItemList follow{string_item(0, item_text(raw[2]))};
      if (s = send_to(style->element, sel::follow_value, follow); host::failed(s)) return s;
    }
  }
  // The text is optional: a caller that passes no class_text item still gets the style updated.
  if (AttributeItem* result = find_item(list, count, attr::class_text)) {
    // The value is formatted straight into the caller's buffer, bounded by its length; the
    // caller's item is then replaced by one that carries the text returned.
    ItemList formatted{int_item(0, d->value_index), value_item(0, d->value),
                       string_item(attr::formatted_value, static_cast<char*>(result->pointer),
                                   result->length)};
    if (s = send_to(v.h.crossing_state, sel::class_value, formatted); host::failed(s)) return s;
    *result = string_item(attr::class_text, item_text(formatted[2]));
  }
  return s;
}

}  // namespace kel::markup::report
