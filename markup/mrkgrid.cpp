// The header grid: a host list of rows (row 1 the column headings, each added row on top),
// each a list of 12-byte cells, one per shown column. Spanning texts sink into the lowest row
// whose columns are free, lone cells grow upward into empty cells above them, and the grid is
// written top row first as head or foot rows, each cell with the columns and rows it covers.
#include "markup/mrkgrid.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "common/wobmth.h"
#include "gendoc/genshare.h"
#include "host/hostclasses.h"
#include "host/services.h"
#include "markup/mrkview.h"

namespace kel::markup {

namespace {

using host::AttributeItem;
using host::ColumnRecord;
using host::Object;
using host::SpanRecord;
using host::Status;
namespace ev = doc_event;
namespace sel = view_selector;
namespace va = view_attr;
namespace coll = host::collection;

namespace cell_kind {
// An empty cell has a null node. print_titles gathers such cells into runs instead of writing them
// one by one.
constexpr int32_t empty = 0;
constexpr int32_t heading = 1;
constexpr int32_t span = 2;
constexpr int32_t continued = 3;  // covered by the cell above
// Set by fill_holes, only when it is called with a second item. The node stays null, so
// print_titles has to look below the cell for the style to use.
constexpr int32_t hole = 4;
}  // namespace cell_kind

// One grid position. A spanning text has a separate Cell for each column it covers, with the same
// node in each, so equal node pointers in neighbouring cells mean one text. Because Cells are
// copied by value and not shared, stack_titles can release each one once.
struct Cell {
  void* node;  // a column record (heading) or a spanning-text record; null when empty
  int32_t kind;
  // Rows covered, counted downward from this cell. It starts at 1, grows in fill_holes and goes
  // out as the row span.
  int32_t height;
  // What the node is, kept when a cell is continued or copied upward: a continued cell's kind
  // no longer says it.
  int32_t node_kind;
};

// The kind passed as an item to stack_titles, print_titles and span_text. It selects the record
// chain and the section events.
constexpr int32_t head_rows = 1;
constexpr int32_t foot_rows = 2;
constexpr std::string_view header_empty = "HeaderEmpty";

// What a method needs from its object, gathered once per call. It holds a reference into the
// object, so it must not outlive the call.
struct View {
  Object* self;
  host::TableViewPart& h;
  Object* document;
};

View view_of(void* object, void* class_argument) {
  return {static_cast<Object*>(object), host_part<host::TableViewPart>(object, class_argument),
          instance_data<TableViewFields>(object, class_argument).document};
}

// ---- the host lists

Status list_count(Object* list, int32_t* count) {
  // The count is zero after a failure, so a caller's loop would run no times even if it went by
  // the count alone.
  ItemList items{result_item(coll::item_count, host::type::int32)};
  const Status s = get_attributes(list, items);
  *count = host::failed(s) ? 0 : item_int(items[0]);
  return s;
}

Status list_add(Object* list, const AttributeItem& item) {
  ItemList items{item};
  return send_attributes(list, coll::add_item, items);
}

// Positions count from 1, unlike the vectors of Grid. The type says what the list holds: object
// for the rows of a grid, host_pointer for the cells of a row.
Status list_get(Object* list, int32_t position, int16_t type, void** result) {
  ItemList items{int_item(0, position), result_item(0, type)};
  const Status s = send_attributes(list, coll::get_item, items);
  *result = host::failed(s) ? nullptr : item_object(items[1]);
  return s;
}

// The list is created with the view's pool as its owner context, the same pool append_cell takes
// its cells from.
Status new_list(Object* self, Object** list) {
  ItemList items{address_item(host::attr::owner_context, self->pool)};
  return gendoc::create_object(self, "collection", "List", items, list);
}

// Empties the list and then deletes it. The delete is sent even when the emptying failed, and the
// first failure is the one returned. The Cell blocks a row points to are not released here;
// stack_titles does that beforehand.
Status drop_list(Object* list) {
  ItemList none;
  const Status s = send_attributes(list, coll::remove_all_items, none);
  const Status d =
      host::call_slot(list->class_node->delete_slot, list, host::selector::delete_object, 0, nullptr);
  return host::failed(s) ? s : d;
}

// A grid of rows read into plain vectors for the walk; the cells stay where they are.
struct Grid {
  // The two vectors run in parallel: cells[r] belongs to rows[r]. Code that adds a row to one must
  // add to the other, as stack_span_text does.
  Object* list = nullptr;
  std::vector<Object*> rows;              // rows[0] is row 1
  std::vector<std::vector<Cell*>> cells;  // by row, by column from 0
};

// Each step of the stacking gets only the list object and reads it afresh through this function,
// since the step before may have added rows. The vectors hold the list's own Cell pointers, so a
// change made through them is what the next step finds.
Status read_grid(Object* list, Grid& grid) {
  grid.list = list;
  int32_t row_count = 0;
  if (Status s = list_count(list, &row_count); host::failed(s)) return s;
  for (int32_t r = 1; r <= row_count; ++r) {
    void* row = nullptr;
    if (Status s = list_get(list, r, host::type::object, &row); host::failed(s)) return s;
    grid.rows.push_back(static_cast<Object*>(row));
    int32_t cell_count = 0;
    if (Status s = list_count(static_cast<Object*>(row), &cell_count); host::failed(s)) return s;
    std::vector<Cell*>& cells = grid.cells.emplace_back();
    for (int32_t c = 1; c <= cell_count; ++c) {
      void* cell = nullptr;
      if (Status s = list_get(static_cast<Object*>(row), c, host::type::host_pointer, &cell);
          host::failed(s)) {
        return s;
      }
      cells.push_back(static_cast<Cell*>(cell));
    }
  }
  return host::status::ok;
}

// The first row decides the width when it has cells. In a foot grid stack_col_titles has not run,
// so the first row is still empty and the column count is used.
int32_t grid_width(const Grid& grid, const host::TableViewPart& h) {
  if (!grid.cells.empty() && !grid.cells[0].empty()) return static_cast<int32_t>(grid.cells[0].size());
  return h.table.column_count;
}

// A cell appended to a row; "%z: out of memory" when the pool has no room.
Status append_cell(Object* self, Object* row, const Cell& value, std::vector<Cell*>* cells) {
  // The cell comes from the view's pool and must go back to the same pool.
  auto* cell = static_cast<Cell*>(
      self->pool->allocate(self->pool, sizeof(Cell), host::pool_flags::zero_fill));
  if (!cell) {
    xpslog("%z: out of memory");
    return host::status::no_memory;
  }
  *cell = value;
  // A caller that holds a Grid passes its row vector so that both views of the row stay equal;
  // stack_col_titles holds none and passes null.
  if (cells) cells->push_back(cell);
  return list_add(row, pointer_item(0, cell));
}

// ---- the events of one cell

// The vertical justification an object answers through export_interface: {274 letter}, or
// {2634 fallback} when it has none or there is no object.
Status vertical_item(Object* source, char fallback, AttributeItem* out) {
  *out = char_item(va::default_vertical, fallback);
  // The fallback is already in place here, so a missing object, a failed call or an empty letter
  // leaves the caller with a usable item. The two outcomes carry different codes, which lets the
  // document tell an asked-for letter from a default.
  if (!source) return host::status::ok;
  int32_t record[3] = {};
  ItemList items{array_item(0, host::type::object_array, nullptr, 0), pointer_item(0, record),
                 char_item(va::vertical_justification, 0)};
  const Status s = send_attributes(source, sel::export_interface, items);
  if (host::failed(s)) return s;
  if (const char letter = static_cast<char>(item_int(items[2])))
    *out = char_item(va::vertical_justification, letter);
  return host::status::ok;
}

// The style is the same either way; the record's flag only decides the attribute code it is sent
// under.
AttributeItem parent_style_item(int32_t as_2348, Object* style) {
  return object_item(as_2348 ? va::other_parent_style : va::parent_style, style);
}

// A column heading as format_cell: its own justification letter or the column's, {2343}
// when that letter is a default, {2343 "C"} when there is none.
Status heading_cell(const View& v, const ColumnRecord& c, int32_t height) {
  // The heading's own letter wins, then the column's, then 'C'. The default flag is taken from the
  // same source as the letter: a heading without a letter in a column with 'R' sends 'R', marked
  // as a default only if the column's letter is one.
  char letter = c.header_justification;
  bool default_letter = c.header_letter_flags & host::column_bits::header_letter_default;
  if (!letter) {
    letter = c.justification;
    default_letter = c.letter_flags & host::column_bits::letter_default;
  }
  const AttributeItem justification =
      !letter ? char_item(va::default_justification, 'C')
              : char_item(default_letter ? va::default_justification : va::justification, letter);
  AttributeItem vertical{};
  if (Status s = vertical_item(c.header_object, 'B', &vertical); host::failed(s)) return s;
  return send_event(
      v.document, ev::format_cell,
      {string_item(va::text, c.header_text ? c.header_text : "", c.header_length),
       object_item(va::style, c.header_style),
       parent_style_item(c.header_parent_as_2348, c.header_parent_style),
       int_item(va::row_span, height),
       int_item(va::value_396, c.header_value_zero ? 0 : c.header_value),
       int_item(va::blanks, (c.header_flags & host::column_bits::header_blank_kept) ? -1 : 0),
       justification, vertical, int_item(va::cell_922, 1)});
}

// Unlike a heading, a spanning text names its columns by first and last number. Both edges are
// read without a test; stack_span_text guarantees them, as it places only records whose edge
// numbers lie between 1 and the grid's width.
Status span_cell(const View& v, const SpanRecord& r, int32_t height) {
  AttributeItem vertical{};
  if (Status s = vertical_item(r.justification_object, 'B', &vertical); host::failed(s)) return s;
  const AttributeItem justification = r.justification
                                          ? char_item(va::justification, r.justification)
                                          : char_item(va::default_justification, 'c');
  return send_event(v.document, ev::format_cell,
                    {string_item(va::text, r.text ? r.text : "", r.length),
                     object_item(va::style, r.style),
                     parent_style_item(r.parent_as_2348, r.parent_style),
                     int_item(va::value_396, r.value_zero ? 0 : r.value),
                     int_item(va::first_column, r.first->number),
                     int_item(va::last_column, r.last->number), int_item(va::row_span, height),
                     int_item(va::blanks, (r.blank_flags & host::span_bits::blank_kept) ? -1 : 0),
                     vertical, justification, int_item(va::header_cell, 1),
                     int_item(va::cell_922, 1)});
}

Object* empty_style(const View& v) { return style_element(v.h.style_template, header_empty); }

// ---- print_titles

struct Printer {
  // Output is started as late as possible: a cell starts its row, and the row starts its section.
  // A grid with nothing to show therefore sends no events. row_started and the run fields belong
  // to one row and are reset by print_titles; section_started lasts for the whole grid.
  const View& v;
  int32_t kind;
  bool section_started = false;
  bool row_started = false;
  int32_t run_length = 0;
  int32_t run_height = 0;

  Status start_section() {
    if (section_started) return host::status::ok;
    section_started = true;
    return send_event(v.document, kind == head_rows ? ev::head_start : ev::foot_start);
  }
  Status start_row(ItemList items) {
    // Only the first call in a row sends its items. A row mark therefore counts only when it comes
    // with the cell that opens the row.
    if (row_started) return host::status::ok;
    if (Status s = start_section(); host::failed(s)) return s;
    row_started = true;
    return send_event(v.document, ev::row_start, std::move(items));
  }
  // Writes the gathered empty cells as one cell, for example three of height 1 as column span 3,
  // row span 1. Any cell that is written must be preceded by this call, or the empty columns to
  // its left would come out after it.
  Status write_run() {
    if (run_length == 0) return host::status::ok;
    if (Status s = start_row({}); host::failed(s)) return s;
    const int32_t length = run_length;
    run_length = 0;
    return send_event(v.document, ev::format_cell,
                      {object_item(va::style, empty_style(v)), int_item(va::column_span, length),
                       int_item(va::row_span, run_height), int_item(va::header_cell, 1),
                       int_item(va::cell_922, 1)});
  }
  // Counts a cell into the run if the run is new or has the same height. For empty cells
  // print_titles writes out a run of another height first, so there the length always grows by
  // one.
  void extend_run(const Cell& cell) {
    run_length = run_length == 0 || run_height == cell.height ? run_length + 1 : run_length;
    run_height = cell.height;
  }
};

// The first cell below row index r in column c (0-based) that has a node.
const Cell* first_below(const Grid& grid, size_t r, size_t c) {
  while (r-- > 0) {
    if (c < grid.cells[r].size() && grid.cells[r][c]->node) return grid.cells[r][c];
  }
  return nullptr;
}

}  // namespace

// Builds the grid, sends it through the steps and frees it. Take three columns headed A, B, C and
// a text T over columns 1 to 2. T finds A in its way and gets a new row above. fill_holes then
// extends C into the empty third cell of that row with height 2. print_titles writes T and C in
// the upper row, A and B in the lower one, where C's old cell is only marked as continued.
Status stack_titles(void* object, void* class_argument, int32_t selector, int32_t count,
                    AttributeItem* list) {
  const View v = view_of(object, class_argument);
  ViewTrace trace(v.h.trace, class_argument, selector);
  const int32_t kind = count > 0 ? item_int(list[0]) : 0;
  SpanRecord* spans = kind == head_rows   ? v.h.table.head_stack
                      : kind == foot_rows ? v.h.table.foot_stack
                                          : nullptr;
  // Both lists start null so that the failure path can tell which of them exist.
  Object* grid = nullptr;
  Object* first_row = nullptr;
  Status s = new_list(v.self, &grid);
  if (!host::failed(s)) s = new_list(v.self, &first_row);
  if (!host::failed(s)) s = list_add(grid, object_item(0, first_row));
  if (host::failed(s)) {
    if (first_row) drop_list(first_row);
    if (grid) drop_list(grid);
    return s;
  }
  ItemList send_grid{object_item(0, grid)};
  // A foot has no column headings: its first row stays empty and the first spanning text placed
  // fills it.
  if (kind == head_rows) {
    ItemList row{object_item(0, first_row)};
    s = send_attributes(v.self, sel::stack_col_titles, row);
  }
  // The order matters. Texts must be in place before holes are looked for, because a cell extended
  // upward would take space a text still needs, and the printing relies on the heights fill_holes
  // sets.
  if (!host::failed(s)) {
    ItemList items{object_item(0, grid), pointer_item(0, spans)};
    s = send_attributes(v.self, sel::stack_span_text, items);
  }
  if (!host::failed(s)) {
    ItemList items{object_item(0, grid)};
    s = send_attributes(v.self, sel::fill_holes, items);
  }
  if (!host::failed(s)) {
    ItemList items{object_item(0, grid), int_item(0, kind)};
    s = send_attributes(v.self, sel::print_titles, items);
  }
  // The grid goes whatever happened: its cells, its rows, then the grid itself.
  Grid g;
  // Read again rather than reused, since stack_span_text may have added rows. The cells go before
  // the rows because dropping a list does not release what its pointers refer to.
  const Status read = read_grid(grid, g);
  for (size_t r = 0; r < g.rows.size(); ++r) {
    for (Cell* cell : g.cells[r]) v.self->pool->release(v.self->pool, cell, -1, 0);
    drop_list(g.rows[r]);
  }
  drop_list(grid);
  // A failure of the steps is reported ahead of one from reading the grid for the clean-up.
  return host::failed(s) ? s : read;
}

Status stack_col_titles(void* object, void* class_argument, int32_t selector, int32_t count,
                        AttributeItem* list) {
  const View v = view_of(object, class_argument);
  ViewTrace trace(v.h.trace, class_argument, selector);
  auto* row = count > 0 ? static_cast<Object*>(item_object(list[0])) : nullptr;
  for (ColumnRecord* c = v.h.table.first_header; c; c = c->header_next) {
    // Number 0 means the column is not shown and has no place in the grid.
    if (c->number == 0) continue;
    // A shown column without heading text still gets a cell, an empty one. Later steps find a
    // column's cell at its number less one, so leaving it out would shift the cells after it.
    const bool shown = c->header_length > 0 && (c->cell_flags & host::column_bits::header_shown);
    const Cell cell = shown ? Cell{c, cell_kind::heading, 1, cell_kind::heading}
                            : Cell{nullptr, cell_kind::empty, 1, cell_kind::empty};
    if (Status s = append_cell(v.self, row, cell, nullptr); host::failed(s)) return s;
  }
  return host::status::ok;
}

// Places the texts in chain order, so an earlier text gets the lower place. With headings in three
// columns, a text over 1 to 2 opens row 2, a following text over column 3 fits into the same row,
// and a third over 1 to 3 finds column 1 taken and opens row 3.
Status stack_span_text(void* object, void* class_argument, int32_t selector, int32_t count,
                       AttributeItem* list) {
  const View v = view_of(object, class_argument);
  ViewTrace trace(v.h.trace, class_argument, selector);
  auto* grid_list = count > 0 ? static_cast<Object*>(item_object(list[0])) : nullptr;
  auto* record = count > 1 ? static_cast<SpanRecord*>(item_object(list[1])) : nullptr;
  Grid grid;
  if (Status s = read_grid(grid_list, grid); host::failed(s)) return s;
  // Taken once, before any row is added, so each row that is filled here gets the same number of
  // cells.
  const int32_t width = grid_width(grid, v.h);
  for (; record; record = record->next_stacked) {
    // A record without text takes no cells and opens no row.
    if (record->length == 0) continue;
    const int32_t first = record->first ? record->first->number : 0;
    const int32_t last = record->last ? record->last->number : 0;
    // A text whose edge is a hidden column, or that lies outside the grid, has no cells to
    // take; it is left out rather than read past its row.
    if (first < 1 || last < first || last > width) continue;
    const auto f = static_cast<size_t>(first - 1);
    const auto l = static_cast<size_t>(last - 1);
    // The number of rows serves as "none found" for both indices.
    size_t target = grid.rows.size();
    size_t incomplete = grid.rows.size();
    // Goes from the top row down and keeps the last row that had room, which is the lowest one
    // reached. An occupied first column ends the search; a row blocked only further right is
    // passed over and the search goes on below it.
    for (size_t r = grid.rows.size(); r-- > 0;) {
      const std::vector<Cell*>& cells = grid.cells[r];
      // A row without its full set of cells cannot be tested column by column. It is remembered as
      // the row to fill, which is the case for the empty first row of a foot.
      if (cells.size() < static_cast<size_t>(width)) {
        incomplete = r;
        break;
      }
      if (cells[f]->node) break;
      bool free = true;
      for (size_t c = f; c <= l && free; ++c) free = !cells[c]->node;
      if (free) target = r;
    }
    const Cell placed{record, cell_kind::span, 1, cell_kind::span};
    // A free place is preferred to filling an incomplete row or adding one. The cells exist
    // already, so they are overwritten in place and nothing is allocated.
    if (target < grid.rows.size()) {
      for (size_t c = f; c <= l; ++c) *grid.cells[target][c] = placed;
      continue;
    }
    size_t r = incomplete;
    if (r == grid.rows.size()) {
      Object* row = nullptr;
      Status s = new_list(v.self, &row);
      if (!host::failed(s)) s = list_add(grid_list, object_item(0, row));
      // A row that did not get into the grid must be dropped here, because stack_titles frees only
      // what it can reach from the grid.
      if (host::failed(s)) {
        if (row) drop_list(row);
        return s;
      }
      grid.rows.push_back(row);
      grid.cells.emplace_back();
    }
    // The row gets a cell for each column, empty ones outside the text, so that later texts can be
    // tested against it and placed beside this one.
    for (int32_t c = 1; c <= width; ++c) {
      const bool covered = c >= first && c <= last;
      const Cell cell = covered ? placed : Cell{nullptr, cell_kind::empty, 1, cell_kind::empty};
      if (Status s = append_cell(v.self, grid.rows[r], cell, &grid.cells[r]); host::failed(s))
        return s;
    }
  }
  return host::status::ok;
}

// Works on pairs of rows from the bottom up, so an extension carries on through several empty
// rows. A heading with two empty cells above it has height 2 after the first pair and 3 after the
// second; the top cell then holds the node and the two below are continued.
Status fill_holes(void* object, void* class_argument, int32_t selector, int32_t count,
                  AttributeItem* list) {
  const View v = view_of(object, class_argument);
  ViewTrace trace(v.h.trace, class_argument, selector);
  auto* grid_list = count > 0 ? static_cast<Object*>(item_object(list[0])) : nullptr;
  // The second item's presence alone chooses marking; its value is not read. stack_titles sends
  // one item and so gets the extension.
  const bool mark = count > 1;
  Grid grid;
  if (Status s = read_grid(grid_list, grid); host::failed(s)) return s;
  // A negative count would turn into a huge unsigned number, hence the lower bound of 0.
  const auto columns = static_cast<size_t>(std::max(v.h.table.column_count, 0));
  // Kept across pairs of rows: for the first column of a pair it is the last lower cell of
  // the pair before.
  const void* previous = nullptr;
  for (size_t r = 0; r + 1 < grid.rows.size(); ++r) {
    const std::vector<Cell*>& lower = grid.cells[r];
    const std::vector<Cell*>& upper = grid.cells[r + 1];
    if (upper.empty()) continue;
    for (size_t c = 0; c < columns && c < lower.size() && c < upper.size(); ++c) {
      Cell& below = *lower[c];
      Cell& above = *upper[c];
      const void* node = below.node;
      // A node is one column wide if its neighbours differ from it: previous covers the left side,
      // this test the right. A text over columns 1 and 2 fails here in column 1 and against
      // previous in column 2, so it is not extended.
      const bool alone = c + 1 == upper.size() || (c + 1 < lower.size() && lower[c + 1]->node != node);
      if (!above.node && node != previous && alone) {
        // A hole only marked keeps the heading below it whole: only a heading extended up
        // over the hole continues there.
        if (mark) {
          above.kind = cell_kind::hole;
        } else {
          // The copy above takes over the node with one more row of height. The lower cell keeps
          // its node and loses only its kind, so comparisons of neighbouring nodes in that row
          // still work.
          above = {below.node, below.kind, below.height + 1, below.node_kind};
          below.kind = cell_kind::continued;
        }
      }
      previous = node;
    }
  }
  return host::status::ok;
}

// Writes the grid from its highest index down, since the last row added is the top one on the
// page. Each row is a walk over the columns in which empty cells are gathered, covered cells are
// skipped and headings or texts are written with their spans.
Status print_titles(void* object, void* class_argument, int32_t selector, int32_t count,
                    AttributeItem* list) {
  const View v = view_of(object, class_argument);
  ViewTrace trace(v.h.trace, class_argument, selector);
  auto* grid_list = count > 0 ? static_cast<Object*>(item_object(list[0])) : nullptr;
  const int32_t kind = count > 1 ? item_int(list[1]) : head_rows;
  Grid grid;
  if (Status s = read_grid(grid_list, grid); host::failed(s)) return s;
  const int32_t columns = v.h.table.column_count;
  Printer p{v, kind};
  const void* previous = nullptr;
  // Stands in for a column the row has no cell for, so a short row is filled up with empty cells.
  const Cell missing{nullptr, cell_kind::empty, 1, cell_kind::empty};
  for (size_t r = grid.rows.size(); r-- > 0;) {
    const std::vector<Cell*>& cells = grid.cells[r];
    p.row_started = false;
    p.run_length = 0;
    p.run_height = 0;
    for (int32_t c = 1; c <= columns; ++c) {
      const auto index = static_cast<size_t>(c - 1);
      const Cell& cell = index < cells.size() ? *cells[index] : missing;
      // Continued and hole cells can have a null node too, so the node alone does not show that a
      // cell is empty.
      const bool empty = !cell.node && cell.kind != cell_kind::continued && cell.kind != cell_kind::hole;
      if (empty) {
        // One written cell has one row span, so empty cells of different heights cannot share a
        // run. Heights differ because fill_holes also extends a lone empty cell upward.
        if (p.run_length != 0 && p.run_height != cell.height) {
          if (Status s = p.write_run(); host::failed(s)) return s;
        }
        p.extend_run(cell);
        continue;
      }
      int32_t mark = 0;
      if (cell.kind == cell_kind::span) {
        const auto* text = static_cast<const SpanRecord*>(cell.node);
        // A row is marked only by a text that covers it from the first to the last column. Such a
        // text is the first cell met in its row, so its mark reaches the row_start event.
        const bool all = text->first->number == 1 && text->last->number == columns;
        if (all && kind == head_rows && (text->row_flags & host::span_bits::marks_head_row)) mark = 1;
        if (all && kind == foot_rows && (text->row_flags & host::span_bits::marks_foot_row)) mark = 2;
      }
      // Called before the skip below, so a row whose cells are all continued is still started and
      // ended. The row spans from above count on that row being there.
      if (Status s = p.start_row({int_item(va::row_mark, mark)}); host::failed(s)) return s;
      if ((cell.node == previous && cell.kind != cell_kind::hole) ||
          cell.kind == cell_kind::continued) {
        continue;
      }
      previous = cell.node;
      if (cell.kind == cell_kind::hole) {
        const Cell* found = first_below(grid, r, index);
        // With nothing below to take a style from, the hole is treated like an empty cell.
        if (!found) {
          p.extend_run(cell);
          continue;
        }
        if (Status s = p.write_run(); host::failed(s)) return s;
        Object* style = nullptr;
        int32_t span = 1;
        // node_kind decides the cast, because the kind of the cell found may already be continued
        // and would not tell a column record from a span record.
        if (found->node_kind == cell_kind::heading) {
          style = static_cast<const ColumnRecord*>(found->node)->header_style;
        } else {
          const auto* sr = static_cast<const SpanRecord*>(found->node);
          style = sr->style;
          span = sr->last->number - sr->first->number + 1;
        }
        if (Status s = send_event(v.document, ev::format_cell,
                                  {int_item(va::header_cell, 1), object_item(va::style, style),
                                   int_item(va::column_span, span),
                                   int_item(va::hole, 0x8000000)});
            host::failed(s)) {
          return s;
        }
        continue;
      }
      if (Status s = p.write_run(); host::failed(s)) return s;
      if (cell.node_kind == cell_kind::heading) {
        if (Status s = heading_cell(v, *static_cast<const ColumnRecord*>(cell.node), cell.height);
            host::failed(s)) {
          return s;
        }
        continue;
      }
      const auto& span = *static_cast<const SpanRecord*>(cell.node);
      if (Status s = span_cell(v, span, cell.height); host::failed(s)) return s;
      // Moves to the text's last column, and the loop's increment goes past it. A text over 2 to 4
      // is written at column 2 and the walk goes on at 5.
      c = span.last->number;
    }
    // A row of nothing but empty cells of one height was never started, so its run is discarded
    // and the row leaves no trace.
    if (!p.row_started) continue;
    if (Status s = p.write_run(); host::failed(s)) return s;
    if (Status s = send_event(v.document, ev::row_end); host::failed(s)) return s;
  }
  if (!p.section_started) return host::status::ok;
  return send_event(v.document, kind == head_rows ? ev::head_end : ev::foot_end);
}

// The headings as one plain row, sent straight from the column chain without a grid. Columns
// without a shown heading are held back until a shown one follows, so a table with no shown
// headings writes no row. For blank, blank, A, blank the events are row start, two blank cells, A,
// one blank cell, row end.
Status column_titles(void* object, void* class_argument, int32_t selector, int32_t,
                     AttributeItem*) {
  const View v = view_of(object, class_argument);
  ViewTrace trace(v.h.trace, class_argument, selector);
  std::vector<const ColumnRecord*> pending;
  bool started = false;
  const auto write_pending = [&]() -> Status {
    for (const ColumnRecord* c : pending) {
      if (Status s = send_event(v.document, ev::format_cell,
                                {object_item(va::style, c->header_style),
                                 parent_style_item(c->header_parent_as_2348, c->header_parent_style),
                                 char_item(va::default_justification, 'C'),
                                 int_item(va::header_cell, 1)});
          host::failed(s)) {
        return s;
      }
    }
    pending.clear();
    return host::status::ok;
  };
  for (const ColumnRecord* c = v.h.table.first_header; c; c = c->header_next) {
    if (c->number == 0) continue;
    const bool shown = c->header_length > 0 && (c->cell_flags & host::column_bits::header_shown);
    if (!shown) {
      pending.push_back(c);
      continue;
    }
    if (!started) {
      if (Status s = send_event(v.document, ev::row_start); host::failed(s)) return s;
      started = true;
    }
    // The held-back columns come before this one in the chain and must be written first to keep
    // the cells in column order.
    if (Status s = write_pending(); host::failed(s)) return s;
    AttributeItem vertical{};
    if (Status s = vertical_item(c->header_object, 'B', &vertical); host::failed(s)) return s;
    const AttributeItem justification =
        c->header_justification ? char_item(va::justification, c->header_justification)
                                : char_item(va::default_justification, 'c');
    if (Status s = send_event(
            v.document, ev::format_cell,
            {string_item(va::text, c->header_text, c->header_length),
             object_item(va::style, c->header_style),
             parent_style_item(c->header_parent_as_2348, c->header_parent_style),
             int_item(va::value_396, c->header_value_zero ? 0 : c->header_value),
             int_item(va::blanks, (c->header_flags & host::column_bits::header_blank_kept) ? -1 : 0),
             justification, vertical});
        host::failed(s)) {
      return s;
    }
  }
  if (!started) return host::status::ok;
  // Columns after the last shown heading are still pending here and would be missing from the row.
  if (Status s = write_pending(); host::failed(s)) return s;
  return send_event(v.document, ev::row_end);
}

// Writes the spanning texts directly, without a grid, from the plain chain rather than the stacked
// one. p is the next column to fill. With five columns and texts over 2 to 3, 5 and 1 to 4, the
// first row is filler 1, text, filler 4, text. The third text starts left of p, which is then 6,
// so it opens a new row, closed by a filler for column 5.
Status span_text(void* object, void* class_argument, int32_t selector, int32_t count,
                 AttributeItem* list) {
  const View v = view_of(object, class_argument);
  ViewTrace trace(v.h.trace, class_argument, selector);
  const int32_t kind = count > 0 ? item_int(list[0]) : 0;
  const SpanRecord* record = kind == head_rows   ? v.h.table.head_spans
                             : kind == foot_rows ? v.h.table.foot_spans
                                                 : nullptr;
  const int32_t columns = v.h.table.column_count;
  bool started = false;
  int32_t p = 1;
  const auto filler = [&](int32_t from, int32_t to, bool closing) {
    ItemList items{object_item(va::style, empty_style(v)), int_item(va::first_column, from),
                   int_item(va::last_column, to)};
    if (closing) items.add(int_item(va::row_span, 1));
    items.add(int_item(va::header_cell, 1));
    return send_event(v.document, ev::format_cell, std::move(items));
  };
  const auto close_row = [&]() -> Status {
    // After a text that ends in the last column p is one past the column count, and no filler is
    // due.
    if (p <= columns) {
      if (Status s = filler(p, columns, true); host::failed(s)) return s;
    }
    return send_event(v.document, ev::row_end);
  };
  for (; record; record = record->next) {
    if (record->length == 0) continue;
    if (!started) {
      // Only a foot gets section events from this method; for a head just the rows are sent.
      if (kind == foot_rows) {
        if (Status s = send_event(v.document, ev::foot_start); host::failed(s)) return s;
      }
      if (Status s = send_event(v.document, ev::row_start); host::failed(s)) return s;
      started = true;
    }
    const int32_t first = record->first->number;
    const int32_t last = record->last->number;
    // The text would overlap columns already written in this row, so the row is filled up, closed
    // and a new one begun at column 1.
    if (first < p) {
      if (Status s = close_row(); host::failed(s)) return s;
      if (Status s = send_event(v.document, ev::row_start); host::failed(s)) return s;
      p = 1;
    }
    if (first > p) {
      if (Status s = filler(p, first - 1, false); host::failed(s)) return s;
    }
    AttributeItem vertical{};
    // Without a letter of their own, foot texts go to the top and head texts to the bottom, in
    // both cases toward the table's body.
    if (Status s = vertical_item(record->justification_object, kind == foot_rows ? 'T' : 'B',
                                 &vertical);
        host::failed(s)) {
      return s;
    }
    if (Status s = send_event(
            v.document, ev::format_cell,
            {string_item(va::text, record->text, record->length),
             object_item(va::style, record->style),
             parent_style_item(record->parent_as_2348, record->parent_style),
             int_item(va::value_396, record->value_zero ? 0 : record->value),
             int_item(va::first_column, first), int_item(va::last_column, last),
             int_item(va::blanks, (record->blank_flags & host::span_bits::blank_kept) ? -1 : 0),
             vertical, char_item(va::default_justification, 0)});
        host::failed(s)) {
      return s;
    }
    p = last + 1;
  }
  // With no text written no row or foot was opened, so there is nothing to close.
  if (!started) return host::status::ok;
  if (Status s = close_row(); host::failed(s)) return s;
  if (kind != foot_rows) return host::status::ok;
  return send_event(v.document, ev::foot_end);
}

}  // namespace kel::markup
