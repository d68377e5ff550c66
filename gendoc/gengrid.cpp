// The layout grid of GENDOC.DOCUMENT (regions in grid coordinates written as the cells of a
// "layoutContainer" table, every grid position covered once), the document queries, the
// exchange of the style template in the middle of a run, and the page text of new pages.
#include "gendoc/gengrid.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "common/attrs.h"
#include "common/classarg.h"
#include "common/sizes.h"
#include "common/wobmth.h"
#include "common/wzstr.h"
#include "gendoc/gendoc.h"
#include "gendoc/genshare.h"
#include "host/hostclasses.h"
#include "host/services.h"

namespace kel::gendoc {

namespace {

using host::AttributeItem;
using host::Object;
using host::Status;
namespace sel = doc_selector;
namespace at = doc_attr;

constexpr char container_style[] = "layoutContainer";
constexpr char body_style[] = "Body";
constexpr int32_t column_value_type = 20;
constexpr double millimetres_per_inch = 25.4;
constexpr int32_t string_manager_block = 8192;
// Without a print context the grid is laid on a page of 750 by 500 units of 6.
constexpr int32_t free_unit = 6;
// Divided by the unit when the caller gives no counts: with free_unit, 750 / 6 = 125 columns and
// 500 / 6 = 83 rows, the remainder dropped.
constexpr int32_t free_width = 750;
constexpr int32_t free_height = 500;
// Answered in millimetres by the page size query when there is no print context. The pair is
// independent of free_width and free_height, so changing the grid default does not change the
// answer.
constexpr double free_page_width = 150.0;
constexpr double free_page_height = 175.0;
// The query compares only this many characters of a keyword, so "PAGE SIZE" is recognised by "PAGE
// SIZ".
constexpr int32_t keyword_length = 8;

DocumentFields& fields(void* object, void* class_argument) {
  return instance_data<DocumentFields>(object, class_argument);
}

Status send(Object* self, int32_t selector, ItemList items = {}) {
  return send_attributes(self, selector, items);
}

// ---- the region lists

void free_node(Object* self, RegionNode* node) {
  // The size must match the one prepare_region allocated with, and the node must already be off
  // both lists.
  self->pool->release(self->pool, node, sizeof(RegionNode), 0);
}

// Links one node into two orders: by end row, so that drop_ended can stop at the first region
// still running, and by start column, so that covered can stop early. A node with an equal key
// goes after those present: end row 2 inserted into 2, 5 gives 2, 2, 5.
void insert_node(LayoutGrid& g, RegionNode* node) {
  RegionNode** by_row = &g.row_list;
  while (*by_row && (*by_row)->end_row <= node->end_row) by_row = &(*by_row)->next_in_rows;
  node->next_in_rows = *by_row;
  *by_row = node;
  RegionNode** by_column = &g.column_list;
  while (*by_column && (*by_column)->start_column <= node->start_column)
    by_column = &(*by_column)->next_in_columns;
  node->next_in_columns = *by_column;
  *by_column = node;
}

// Drops the regions that end at or before the row: the row list is ordered by end row.
void drop_ended(Object* self, LayoutGrid& g, int32_t row) {
  // end_row is exclusive: a region on rows 0 and 1 has end_row 2 and goes when row 2 begins.
  while (g.row_list && g.row_list->end_row <= row) {
    RegionNode* node = g.row_list;
    g.row_list = node->next_in_rows;
    // The node is on the column list too and must be unlinked there before its release, or covered
    // would walk into freed memory.
    RegionNode** by_column = &g.column_list;
    while (*by_column && *by_column != node) by_column = &(*by_column)->next_in_columns;
    if (*by_column) *by_column = node->next_in_columns;
    free_node(self, node);
  }
}

void drop_all(Object* self, LayoutGrid& g) {
  // Walking the row list reaches every node, since insert_node puts each on both lists; the column
  // list then only needs its head cleared.
  while (RegionNode* node = g.row_list) {
    g.row_list = node->next_in_rows;
    free_node(self, node);
  }
  g.column_list = nullptr;
}

// Tests half-open ranges: a region at column 2, row 1 with spans 3 and 2 covers columns 2 to 4 on
// rows 1 and 2. The list is ordered by start column, so the walk ends at the first region that
// begins to the right of the position.
bool covered(const LayoutGrid& g, int32_t column, int32_t row) {
  for (const RegionNode* n = g.column_list; n && n->start_column <= column; n = n->next_in_columns) {
    if (column < n->end_column && n->start_row <= row && row < n->end_row) return true;
  }
  return false;
}

// ---- filling

// Empty cells over the positions of the current row from column `from` up to `to` that no
// region covers: one cell per run of free columns.
Status fill_row(Object* self, LayoutGrid& g, int32_t from, int32_t to) {
  int32_t run = 0;
  const auto flush = [&]() -> Status {
    if (run == 0) return host::status::ok;
    ItemList cell{int_item(at::column_span, run)};
    run = 0;
    return send_attributes(self, sel::format_cell, cell);
  };
  // With columns 2 and 3 covered, filling from 0 to 6 sends a cell of span 2 on reaching column 2,
  // nothing at column 3 because the run is 0 again, and a second cell of span 2 from the last
  // flush. When from is not below to, nothing is sent.
  for (int32_t column = from; column < to; ++column) {
    if (!covered(g, column, g.current_row)) {
      ++run;
      continue;
    }
    if (Status status = flush(); host::failed(status)) return status;
  }
  return flush();
}

// Brings the grid to column `column` of row `row`: the rows before it are completed, each
// between row_start and row_end, and the row itself is filled up to the column. The current
// row is -1 before the first row is started.
Status advance(Object* self, LayoutGrid& g, int32_t column, int32_t row) {
  // Example with 10 columns: a region at column 0, row 0 spans 3 columns and 2 rows, and the next
  // one starts at column 5, row 1. Row 0 gets a cell of span 7 and is closed, row 1 is started,
  // columns 0 to 2 are skipped as covered, and a cell of span 2 fills columns 3 and 4.
  while (g.current_row < row) {
    // At -1 no row is open yet, so there is nothing to fill or close.
    if (g.current_row >= 0) {
      if (Status status = fill_row(self, g, g.next_column, g.columns); host::failed(status))
        return status;
      if (Status status = send(self, sel::row_end); host::failed(status)) return status;
    }
    ++g.current_row;
    g.next_column = 0;
    // covered checks end_row itself, so this does not change which cells are sent; it keeps the
    // lists short and returns the memory during the run.
    drop_ended(self, g, g.current_row);
    if (Status status = send(self, sel::row_start); host::failed(status)) return status;
  }
  if (Status status = fill_row(self, g, g.next_column, column); host::failed(status))
    return status;
  // next_column can already be past the target when finish_grid passes g.columns and the last
  // region reaches beyond it; the maximum keeps it from moving back.
  g.next_column = std::max(g.next_column, column);
  return host::status::ok;
}

// Prepares the grid for a region, which must come in row-major order on free positions.
Status prepare_region(Object* self, LayoutGrid& g, int32_t column, int32_t row,
                      int32_t column_span, int32_t row_span) {
  // Cells already sent cannot be taken back, so a region may not start before the current
  // position. After a region at column 4 with span 2 in row 3, next_column is 6: column 5 of row 3
  // is refused, while a free column of row 4 is accepted.
  if (column < 0 || row < g.current_row || (row == g.current_row && column < g.next_column))
    return host::status::bad_request;
  // Testing the first row is enough. Earlier regions start on this row or above, so one that
  // reached a lower row of the new region would cover this row as well. The test precedes advance,
  // so a refused region has sent no cells.
  for (int32_t c = column; c < column + column_span; ++c) {
    if (covered(g, c, row)) return host::status::bad_request;
  }
  if (Status status = advance(self, g, column, row); host::failed(status)) return status;
  auto* node = static_cast<RegionNode*>(
      self->pool->allocate(self->pool, sizeof(RegionNode), host::pool_flags::zero_fill));
  // The rows and filler cells before the region have been sent by now; next_column stands at its
  // column and no region is recorded.
  if (!node) return host::status::no_memory;
  *node = {column, row, column_span, row_span, column + column_span, row + row_span, nullptr,
           nullptr};
  insert_node(g, node);
  // Stepping over the region's own columns handles the current row; the node just inserted keeps
  // fill_row off its positions in the rows below.
  g.next_column = column + column_span;
  return host::status::ok;
}

// Fills the rest of the grid, closing the last row.
Status finish_grid(Object* self, LayoutGrid& g) {
  // Regions may lie below the declared rows: with 5 rows and a last region starting in row 7, the
  // grid is closed at row 7.
  const int32_t last_row = std::max(g.rows - 1, g.current_row);
  if (last_row < 0) return host::status::ok;
  // advance closes only the rows before last_row, so the final row_end is sent separately. A grid
  // of 3 rows and 4 columns without regions becomes three rows, each with one cell of span 4.
  if (Status status = advance(self, g, g.columns, last_row); host::failed(status)) return status;
  return send(self, sel::row_end);
}

// The region of layout_paragraph and layout_image: items 1-4 in grid units, spans at least 1.
struct Region {
  int32_t column, row, column_span, row_span;
};
// Reads up to list[4], so the caller must have checked for at least five items. A span of 0 or
// less becomes 1.
Region read_region(const AttributeItem* list) {
  return {item_int(list[1]), item_int(list[2]), std::max(item_int(list[3]), 1),
          std::max(item_int(list[4]), 1)};
}

Status layout_region(void* object, void* class_argument, int32_t count, AttributeItem* list,
                     bool image) {
  auto* self = static_cast<Object*>(object);
  LayoutGrid& g = fields(object, class_argument).grid;
  if (count < 5 || !list || !g.in_layout) return host::status::bad_request;
  const Region r = read_region(list);
  // The region is recorded before its cell is sent, so a failing format_cell still leaves its
  // positions taken.
  if (Status status = prepare_region(self, g, r.column, r.row, r.column_span, r.row_span);
      host::failed(status))
    return status;
  ItemList cell;
  if (image) {
    cell.add(string_item(at::text, "", 0)).add(string_item(at::preimage, item_text(list[0])));
  } else {
    cell.add(string_item(at::text, item_text(list[0])));
  }
  // Items from the sixth on go to format_cell unchanged: a count of 7 passes two of them on.
  cell.add(int_item(at::column_span, r.column_span))
      .add(int_item(at::row_span, r.row_span))
      .add(continuation_item(count > 5 ? list + 5 : nullptr, count > 5 ? count - 5 : 0));
  return send_attributes(self, sel::format_cell, cell);
}

// ---- queries

int32_t write_destinations(Object* layer_context, AttributeItem* results, int32_t room,
                           Status& status) {
  ItemList get{result_item(host::attr::output_agent, host::type::address)};
  status = layer_context ? get_attributes(layer_context, get) : host::status::bad_request;
  if (host::failed(status)) return 0;
  int32_t written = 0;
  // The attribute answers the head of a linked list. Names beyond the room are left out without an
  // error, and the caller learns only the number written.
  for (auto* node = static_cast<const DestinationNode*>(item_object(get[0]));
       node && written < room; node = node->next) {
    results[written++] = string_item(host::attr::positional, node->name, node->name_length);
  }
  return written;
}

// Converts page units to millimetres through the resolution: a page_width of 2550 at an
// x_resolution of 300 gives 2550 * 25.4 / 300 = 215.9. With room for one result, only the width is
// written.
int32_t write_page_size(const PrintContext* c, AttributeItem* results, int32_t room) {
  const double width = c ? c->page_width * millimetres_per_inch / c->x_resolution
                         : free_page_width;
  const double height = c ? c->page_height * millimetres_per_inch / c->y_resolution
                          : free_page_height;
  const double sizes[2] = {width, height};
  const int32_t written = std::min(room, 2);
  for (int32_t i = 0; i < written; ++i) results[i] = double_item(host::attr::positional, sizes[i]);
  return written;
}

}  // namespace

// ---- layout

Status doc_layout_start(void* object, void* class_argument, int32_t, int32_t count,
                        AttributeItem* list) {
  auto* self = static_cast<Object*>(object);
  DocumentFields& f = fields(object, class_argument);
  LayoutGrid& g = f.grid;
  // 1.
  g.no_container = 0;
  // A nonzero value suppresses table_start and the column specifications here and table_end in
  // doc_layout_end; rows and cells are still sent.
  if (const AttributeItem* flag = find_item(list, count, at::no_container))
    g.no_container = item_int(*flag);
  // A count of 0, given or left out, is replaced below by one derived from the page and the unit.
  g.columns = count > 0 ? item_int(list[0]) : 0;
  g.rows = count > 1 ? item_int(list[1]) : 0;
  // 2.
  const auto* size =
      count > 2 ? static_cast<const SizeValue*>(item_object(list[2])) : nullptr;
  g.unit = size ? static_cast<int32_t>(resolve_size(f.print_context, size, 0)) : 0;
  // 3.
  if (PrintContext* c = f.print_context) {
    // The default unit is about a millimetre, cut to a whole number: a size_resolution of 300
    // gives 300 / 25.4 = 11.
    if (g.unit == 0) g.unit = static_cast<int32_t>(c->size_resolution / millimetres_per_inch);
    g.unit = std::max(g.unit, 1);  // a resolution under 25.4 must not leave a unit of 0
    if (g.columns == 0) g.columns = c->page_width / g.unit;
    // Default rows are two units high: a page_height of 3300 with a unit of 11 gives 3300 / 22 =
    // 150 rows. Without a print context the height is divided by the unit alone.
    if (g.rows == 0) g.rows = c->page_height / (2 * g.unit);
  } else {
    if (g.unit == 0) g.unit = free_unit;
    g.unit = std::max(g.unit, 1);
    if (g.columns == 0) g.columns = free_width / g.unit;
    if (g.rows == 0) g.rows = free_height / g.unit;
  }
  // 4.
  g.in_layout = 1;
  std::memset(g.unit_text, 0, sizeof g.unit_text);
  // Becomes the width in each column specification, such as "11px" for a unit of 11.
  xpsstr(g.unit_text, static_cast<int32_t>(sizeof g.unit_text), "%dpx", g.unit);
  // Regions left from a layout that was started but not ended would otherwise cover positions of
  // the new grid.
  drop_all(self, g);
  g.next_column = 0;
  g.current_row = -1;
  // 5.
  if (g.no_container) return host::status::ok;
  // 6.
  if (Status status = send(self, sel::table_start, {string_item(at::style, container_style)});
      host::failed(status))
    return status;
  // in_layout is already set, so after a failure from here on doc_layout_end is still accepted and
  // releases the grid's state.
  if (Status status = send(self, sel::colspec_start); host::failed(status)) return status;
  for (int32_t i = 0; i < g.columns; ++i) {
    AttributeItem letter = char_item(host::attr::positional, 'L');
    ItemList column{string_item(host::attr::positional, g.unit_text, -1), letter,
                    int_item(host::attr::positional, column_value_type)};
    if (Status status = send_attributes(self, sel::colspec, column); host::failed(status))
      return status;
  }
  return send(self, sel::colspec_end);
}

Status doc_layout_paragraph(void* object, void* class_argument, int32_t, int32_t count,
                            AttributeItem* list) {
  return layout_region(object, class_argument, count, list, false);
}

Status doc_layout_image(void* object, void* class_argument, int32_t, int32_t count,
                        AttributeItem* list) {
  return layout_region(object, class_argument, count, list, true);
}

Status doc_layout_end(void* object, void* class_argument, int32_t, int32_t, AttributeItem*) {
  auto* self = static_cast<Object*>(object);
  LayoutGrid& g = fields(object, class_argument).grid;
  if (!g.in_layout) return host::status::bad_request;
  Status status = finish_grid(self, g);
  // Runs whatever finish_grid answered, so the regions are released on failure too; table_end is
  // sent only when the last row was closed successfully.
  drop_all(self, g);
  if (!host::failed(status) && !g.no_container) status = send(self, sel::table_end);
  g.in_layout = 0;
  return status;
}

// ---- query

Status doc_query(void* object, void* class_argument, int32_t, int32_t count,
                 AttributeItem* list) {
  DocumentFields& f = fields(object, class_argument);
  if (count < 2 || !list) return host::status::bad_request;
  // Results go into the items after the count; never more than the caller gave.
  AttributeItem* results = list + 2;
  // list[0] is the keyword and list[1] receives the number of results, so a count of 5 leaves room
  // for three.
  const int32_t room = count - 2;
  const std::string_view keyword = item_text(list[0]);
  Status status = host::status::ok;
  int32_t written = 0;
  // 1, 2.
  const auto is = [&](const char* name) {
    return wzbcup(keyword.data(), name, keyword_length) == 0;
  };
  // The comparison reads eight characters, so a shorter keyword must not reach it. Like an unknown
  // keyword, it gets 0 results and a good status.
  if (keyword.size() < keyword_length) {
    written = 0;
  } else if (is("ZUN DESTINATIONS")) {  // 3.
    written = write_destinations(f.layer_context, results, room, status);
  } else if (is("PAGE SIZE")) {  // 4.
    written = write_page_size(f.print_context, results, room);
  } else if (is("PRINTER SIZE")) {  // 5.
    const PrintContext* c = f.print_context;
    // Gives the same figures as the page size query, but only with a print context that is not
    // measuring; otherwise there are no results instead of the default size.
    if (c && !(c->flags & print_flags::measuring)) written = write_page_size(c, results, room);
  }
  // 7.
  list[1] = int_item(host::attr::positional, written);
  return status;
}

// ---- change_style

Status doc_change_style(void* object, void* class_argument, int32_t, int32_t count,
                        AttributeItem* list) {
  auto* self = static_cast<Object*>(object);
  DocumentFields& f = fields(object, class_argument);
  if (count < 1 || !list) return host::status::bad_request;
  const std::string_view name = item_text(list[0]);
  // 1. The old template and string manager stay until the new style is in place.
  Object* old_manager = f.string_manager;
  Object* old_template = f.style_template;
  // 2.
  Object* manager = nullptr;
  // The new manager is created first because the style look-up below takes it as an argument; if
  // this fails, the document is untouched.
  ItemList items{pointer_item(host::attr::owner_context, self->pool),
                 value_item(host::string_manager::block_size, string_manager_block)};
  Status status = create_object(self, "zun", "string_manager", items, &manager);
  if (host::failed(status)) return status;
  auto* style_template = static_cast<Object*>(
      zungstl(f.layer_context, manager, 0, name.data(), static_cast<int32_t>(name.size())));
  // The fields are switched before renew goes to the document, so methods that read them meanwhile
  // find the new pair.
  f.string_manager = manager;
  f.style_template = style_template;
  ItemList renew{object_item(at::style, style_template),
                 object_item(at::layer_context, f.layer_context),
                 string_item(at::destination_key, f.destination_name.data,
                             f.destination_name.length),
                 object_item(at::string_manager, manager)};
  status = send_attributes(self, sel::renew, renew);
  if (host::failed(status)) {
    // The document keeps the style it had.
    f.string_manager = old_manager;
    f.style_template = old_template;
    // The look-up may have answered the template in use, which must survive the rollback. A new
    // one is deleted before the manager it was looked up with.
    if (style_template && style_template != old_template)
      host::call_slot(style_template->class_node->delete_slot, style_template,
                      host::selector::delete_object, 0, nullptr);
    host::call_slot(manager->class_node->delete_slot, manager, host::selector::delete_object, 0,
                    nullptr);
    return status;
  }
  // The new style is in place once renew succeeds. A failure here is returned to the caller, but
  // the old pair is still deleted and not restored.
  status = send(self, sel::doc_start, {string_item(at::style, body_style)});
  // 3. The look-up may answer the template the document had: that one stays.
  if (old_template && old_template != style_template)
    host::call_slot(old_template->class_node->delete_slot, old_template,
                    host::selector::delete_object, 0, nullptr);
  if (old_manager)
    host::call_slot(old_manager->class_node->delete_slot, old_manager,
                    host::selector::delete_object, 0, nullptr);
  return status;
}

// ---- newpage

Status doc_newpage(void* object, void* class_argument, int32_t, int32_t count,
                   AttributeItem* list) {
  auto* self = static_cast<Object*>(object);
  DocumentFields& f = fields(object, class_argument);
  // 1.
  if (const AttributeItem* text = find_item(list, count, at::page_text)) {
    const std::string_view value = item_text(*text);
    // The text is kept in the document's fields, so a later call without this item can still write
    // it.
    set_gen_string(f.print_context, self->pool, &f.page_text, value.data(),
                   static_cast<int32_t>(value.size()), gen::no_split, gen::raw_append);
  }
  // 2.
  const AttributeItem* quiet = find_item(list, count, at::no_page_paragraph);
  // Checked after the text is stored, so a caller can set the page text without writing a
  // paragraph.
  if (quiet && item_int(*quiet) != 0) return host::status::ok;
  const GenString& page = f.page_text;
  // Empty text and a single blank both mean no paragraph; two blanks would be sent.
  if (page.length < 1 || (page.length == 1 && page.data[0] == ' ')) return host::status::ok;
  // 3.
  return send(self, sel::format_paragraph, {string_item(at::text, page.data, page.length)});
}

}  // namespace kel::gendoc
