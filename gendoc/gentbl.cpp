// GENDOC.TABLE: the column specifications, the row-set, row and cell events that make rows and
// place cells, the kept rows and what the table releases at its end, and the measuring, paging
// and row queries of the paged destinations.
#include "gendoc/gentbl.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <utility>

#include "common/attrs.h"
#include "common/classarg.h"
#include "common/classload.h"
#include "common/wobmth.h"
#include "gendoc/genenv.h"
#include "gendoc/gentrow.h"
#include "gendoc/genshare.h"
#include "gendoc/gentheld.h"
#include "gendoc/gentcell.h"
#include "gendoc/gentrstart.h"
#include "host/services.h"
#include "host/styles.h"
#include "host/views.h"

namespace kel::gendoc {

namespace {

using host::AttributeItem;
using host::Object;
using host::Status;
namespace ta = table_attr;
namespace eb = edge_bit;

// Runs a table from its column specifications to its end. A column specification adds a column
// layout, a row start makes or reuses the current row, a cell start works out the columns covered
// and hands the request to that row, and a row end files the row under its row set. The routines
// share the instance fields, above all the current row, the current and last cells, the two rows
// that ended last and the row set flags. At the end the columns let go of their cells before the
// rows are released, and the paged destinations ask for sizes and column widths in between.
constexpr int32_t pool_initial = 1280;
constexpr int32_t pool_increment = 2560;
constexpr int32_t list_capacity = 25;
constexpr int32_t export_interface = 263;
constexpr int32_t caption_count = 8;

// Table flags the view's table record gives.
struct ViewFlag {
  bool in_options;  // the option word, else the flag word
  int32_t mask;
  bool when_set;    // the flag when the bit is set, else when it is clear
  uint32_t flag;
};
// A view record whose two words are both 0 still yields flags: the last two entries apply when
// their bit is clear, so such a record gives flag_04 and no_balance, while the first two entries
// give nothing.
constexpr ViewFlag view_flags[] = {
    {false, 0x800, true, table_flag::equal_panels},
    {false, 0x80000, true, table_flag_bit::flag_100},
    {true, 0x400000, false, table_flag_bit::flag_04},
    {true, 0x200000, false, table_flag::no_balance},
};

TableFields& fields(void* object, void* class_argument) {
  return instance_data<TableFields>(object, class_argument);
}

// The caller's list passed on behind the table's own items.
AttributeItem callers(AttributeItem* list, int32_t count) {
  return continuation_item(list, count);
}

// The list is taken by value so that callers can write it in braces at the call. Answers put into
// it are gone on return, so a request that expects one needs a named list and send_attributes, as
// in get_int.
Status send(Object* object, int32_t selector, ItemList items) {
  return send_attributes(object, selector, items);
}

// The bits travel as an item of code 0. With clear set, a second item tells the target to take the
// bits away; table_foot_start uses this to undo an edge that the end of the body gave.
Status set_edges(Object* target, uint32_t bits, bool clear = false) {
  ItemList items{int_item(0, static_cast<int32_t>(bits))};
  if (clear) items.add(int_item(ta::clear, 1));
  return send_attributes(target, table_selector::set_edges, items);
}

// On failure *value stays as it was, so callers set a default first or return on the status before
// they use it.
Status get_int(Object* object, int16_t code, int32_t* value) {
  ItemList items{result_item(code, host::type::int32)};
  const Status status = get_attributes(object, items);
  if (!host::failed(status)) *value = item_int(items[0]);
  return status;
}

Status set_int(Object* object, int16_t code, int32_t value) {
  ItemList items{int_item(code, value)};
  return set_attributes(object, items);
}

// The row-set bit that keeps the rows of a set.
uint32_t keep_bit(int32_t set) { return 1u << set; }

// The columns' panel selection, edge classification and caption measuring, as the column
// geometry asks for them, over the print context's words.
struct TablePage {
  ColumnPage page{};
  // Copying is ruled out because select_panel below captures this: a copy would go on using the
  // panel columns of the first object.
  TablePage(const TablePage&) = delete;
  TablePage& operator=(const TablePage&) = delete;
  explicit TablePage(TableFields& f) {
    PrintContext* c = f.print_context;
    page.context = c;
    if (c) {
      // The width that percentage widths are taken from. Without a print context this whole block
      // is skipped and the page keeps its zeroed values, so the column geometry gets neither
      // captions nor a base.
      page.percentage_base = c->page_width_drawing;
      page.left_caption = f.columns.nested ? nullptr : c->captions[0];
      page.right_caption = f.columns.nested ? nullptr : c->captions[1];
      page.remeasure = c->remeasure;
    }
    page.get_rules = [](uint32_t flags, uint32_t rules) { return ::get_rules(flags, rules, 0); };
    // Captures the table's fields by reference, so this object must not outlive them. The panel is
    // applied to the rows of the three sets together, and nothing happens without a print context.
    page.select_panel = [&f, this](ColumnTable* table, int32_t panel, uint32_t flag) {
      if (!f.print_context) return;
      set_panel(f.print_context, table, f.rows, panel, static_cast<int32_t>(flag), nullptr,
                page.panel_columns);
    };
    // The answer is the address of a record whose first two integers are the natural and the
    // minimum width. A failed request leaves both outputs untouched; a null record sets both to 0.
    page.measure_caption = [](Object* caption, int32_t mode, int32_t* natural, int32_t* minimum) {
      ItemList items{result_item(ta::size_record, host::type::address),
                     int_item(ta::fit_mode, mode)};
      const Status status = send_attributes(caption, table_selector::measure, items);
      if (host::failed(status)) return status;
      const auto* size = static_cast<const int32_t*>(item_object(items[0]));
      *natural = size ? size[0] : 0;
      *minimum = size ? size[1] : 0;
      return status;
    };
  }
  // The geometry works on copies of these two words, so they have to be written back to the print
  // context once the calculation is over. table_calculate_colwidths calls this whether or not the
  // calculation succeeded.
  void give_back(TableFields& f) const {
    if (!f.print_context) return;
    f.print_context->remeasure = page.remeasure;
    f.print_context->panelled = page.panelled;
  }
};

// A column holds the cell that last started in it; a row that goes takes its cells away from
// the columns. With no row, every column lets go of its cell.
Status forget_column_cells(TableFields& f, Object* row) {
  const ObjectList* cells = nullptr;
  if (row) {
    ItemList asked{result_item(ta::row_cells, host::type::fixed_array)};
    // A row that cannot say which cells it has leaves the columns alone, and this counts as
    // success, so the caller goes on to release the row.
    if (host::failed(get_attributes(row, asked)) || !asked[0].pointer) return host::status::ok;
    cells = static_cast<const ObjectList*>(asked[0].pointer);
  }
  Status first_failure = host::status::ok;
  for (ColumnLayout* c = f.columns.all_columns; c; c = c->next_in_table) {
    Object* spanning = c->spanning_cell;
    // With a row given, a column is passed over unless its cell is in that row's list; a negative
    // index from find_gen_obj means not found.
    if (!spanning || (cells && find_gen_obj(cells, spanning) < 0)) continue;
    // The column's pointer is cleared before the release, so nothing can reach the cell through
    // the column while it may be going away.
    c->spanning_cell = nullptr;
    const Status status = release(spanning);
    // The loop runs on after a failure so that the remaining columns still let go; the first
    // failure is the one returned.
    if (host::failed(status) && !host::failed(first_failure)) first_failure = status;
  }
  return first_failure;
}

// Every column's cell style and row-spanning cell.
Status release_column_objects(TableFields& f) {
  // Cells go first, then the cell styles. A column holds its own count on its style, taken in
  // table_cell_start, so a style shared by three columns is released three times.
  Status first_failure = forget_column_cells(f, nullptr);
  for (ColumnLayout* c = f.columns.all_columns; c; c = c->next_in_table) {
    Object* style = c->cell_style;
    c->cell_style = nullptr;
    const Status status = release(style);
    if (host::failed(status) && !host::failed(first_failure)) first_failure = status;
  }
  return first_failure;
}

// Rows without a routine of their own for an event have nothing to do for it.
Status unless_no_method(Status status) {
  return host::same_status(status, host::status::no_method) ? host::status::ok : status;
}

// ---- new, delete, bind, release

Status table_new(void* info, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  // Item 0 is where the parent's new routine answers the created object, so the table's own
  // attributes are looked up from item 1 on. With a single item there is no rest, and the defaults
  // below apply.
  AttributeItem* rest = count > 1 ? list + 1 : nullptr;
  const int32_t rest_count = count > 1 ? count - 1 : 0;
  const auto object = [&](int16_t code) {
    const AttributeItem* item = find_item(rest, rest_count, code);
    return item ? static_cast<Object*>(item_object(*item)) : nullptr;
  };
  // Side-by-side blocks: attribute 2280, else what the view data object exports as 609.
  Object* view_data = object(ta::format_object);
  int32_t blocks = find_int(rest, rest_count, ta::block_count, 0);
  // The view data object is asked only when the caller gave no block count. This happens before
  // the parent makes the object, so a failed answer returns with nothing yet created.
  if (!find_item(rest, rest_count, ta::block_count) && view_data) {
    ItemList asked{array_item(0, host::type::object_array, nullptr, 0),
                   pointer_item(0, nullptr), result_item(ta::block_count_export, host::type::int32)};
    const Status status = send_attributes(view_data, export_interface, asked);
    if (host::failed(status)) return status;
    blocks = item_int(asked[2]);
  }

  Status status = parent_new(info, class_argument, count, list);
  if (host::failed(status)) return status;
  auto* self = static_cast<Object*>(list[0].value.address);
  TableFields& f = fields(self, class_argument);
  // The column layouts and their width texts live in this separate pool, made from the object's
  // own pool. table_delete gives it back with xmpoold.
  status = wmrpc(&f.columns.pool, pool_initial, pool_increment, 0, self->pool);
  if (host::failed(status)) return status;
  if (!f.columns.pool) return host::status::no_memory;
  f.self = self;
  // The creator holds the first reference; table_bind and table_release count from here, and the
  // release that takes the count from 1 to 0 deletes the table.
  f.reference_count = 1;
  // Rows that come before any head, body or foot start count as body rows.
  f.row_set = row_set::body;
  // Rows are made where the table was: a row then lives as long as its holders, not as long
  // as the table's own pool.
  const AttributeItem* owner = find_item(rest, rest_count, host::attr::owner_context);
  f.owner = owner ? item_object(*owner) : self->pool;
  if (const AttributeItem* context = find_item(rest, rest_count, host::attr::print_context))
    f.print_context = static_cast<PrintContext*>(item_object(*context));
  f.columns.column_count = find_int(rest, rest_count, ta::column_count, 0);
  f.columns.stub_count = find_int(rest, rest_count, ta::stub_count, 1);
  f.columns.table_flags = static_cast<uint32_t>(find_int(rest, rest_count, ta::table_flags, 0));
  f.creation_width = static_cast<uint32_t>(find_int(rest, rest_count, ta::width, 0));
  if (const AttributeItem* slots = find_item(rest, rest_count, ta::resolved_slots))
    f.columns.slots = item_items(*slots);
  f.manager = object(ta::manager);
  f.document = object(ta::document);
  f.columns.nested = find_int(rest, rest_count, ta::nested, 0);
  // A missing, zero or negative block count becomes 1, so the later column work can count on at
  // least one block.
  f.columns.block_count = std::max(blocks, 1);
  f.before = object(ta::before);
  f.after = object(ta::after);
  f.view_data = view_data;
  if (const AttributeItem* view = find_item(rest, rest_count, ta::view_table))
    f.view_table = item_object(*view);
  f.attribute_2468 = find_int(rest, rest_count, ta::attribute_619, 0);

  uint32_t& flags = f.columns.table_flags;
  if (const auto* view = static_cast<const host::TableRecord*>(f.view_table)) {
    for (const ViewFlag& v : view_flags) {
      const int32_t word = v.in_options ? view->options : view->flags;
      // A flag is added when the state of the bit matches when_set. For an option word of
      // 0x400000, the third entry compares true with false and leaves flag_04 out, while the
      // fourth compares false with false and adds no_balance.
      if (((word & v.mask) != 0) == v.when_set) flags |= v.flag;
    }
  }
  // Equal panels imply flag_04, whatever the view record said about that bit, and the manager is
  // marked stale. This must follow the view flags, since they may be what turned equal_panels on.
  if (flags & table_flag::equal_panels) {
    flags |= table_flag_bit::flag_04;
    if (f.manager) {
      status = set_int(f.manager, ta::stale, 1);
      if (host::failed(status)) return status;
    }
  }
  constexpr uint32_t defaulted = table_flag_bit::flag_01 | table_flag_bit::flag_10 |
                                 table_flag_bit::flag_20 | table_flag::equal_panels;
  // If neither the caller nor the view chose one of these four flags, flag_20 becomes the default.
  // A table with equal_panels alone therefore does not get it.
  if (!(flags & defaulted)) flags |= table_flag_bit::flag_20;

  // Each set has two lists that run in step: the rows, and a mark for each row. They come from the
  // object's own pool, not from the column pool.
  for (int32_t set = 0; set < row_set::count; ++set) {
    init_gen_objs(&f.rows[set], list_capacity, self->pool);
    init_gen_objs(&f.owned[set], list_capacity, self->pool);
  }
  return status;
}

// Rows still kept when the table goes: the table's own are released, the others forget the
// table, whose row sets they would otherwise clear when they go.
// The rows that ended last are named by the table until its end, after the page that drew
// them may have let them go (a long table's batch draws and releases rows before the table
// ends): the table holds each row it names.
Status name_row(Object*& slot, Object* row) {
  // The new row is bound before the old one is released, so a failed bind leaves the slot naming
  // the old row, still held. Naming the same row again changes no counts.
  if (slot == row) return host::status::ok;
  if (const Status status = bind(row); host::failed(status)) return status;
  return release(std::exchange(slot, row));
}

Status table_delete(void* object, void* class_argument, int32_t, int32_t count,
                    AttributeItem* list) {
  TableFields& f = fields(object, class_argument);
  // Set to 0 before anything is let go: releases that reach table_release while the rows and cells
  // go then return at once and cannot start a second delete.
  f.reference_count = 0;
  name_row(f.previous_row, nullptr);
  name_row(f.row_before, nullptr);
  // The columns let go before the rows do, so that a cell held by a column does not outlast the
  // row it came from.
  release_column_objects(f);
  for (int32_t set = 0; set < row_set::count; ++set) {
    for (int32_t i = 0; i < f.rows[set].count; ++i) {
      auto* row = static_cast<Object*>(f.rows[set].items[i]);
      if (!row) continue;
      // The entry is emptied before the row is told or released, because a row on its way out may
      // come back to the table's sets.
      f.rows[set].items[i] = nullptr;
      // Despite the list's name, a filled entry in owned marks a row that is not the table's to
      // release; an empty or absent entry marks one that is. table_row_end files its rows with an
      // empty entry.
      if (i < f.owned[set].count && f.owned[set].items[i]) {
        ItemList forget{object_item(ta::table_object, nullptr)};
        set_attributes(row, forget);
      } else {
        release(row);
      }
    }
  }
  for (int32_t set = 0; set < row_set::count; ++set) {
    term_gen_objs(&f.rows[set]);
    term_gen_objs(&f.owned[set]);
  }
  delete_spare_cells(f);
  // This comes after the columns have released their styles and cells, since those are reached
  // through column layouts that live in this pool.
  if (f.columns.pool) xmpoold(f.columns.pool);
  f.columns.pool = nullptr;
  f.columns.last_column = nullptr;
  // Called last because the fields used above are part of the instance that the parent takes down.
  return parent_delete(object, class_argument, count, list);
}

Status table_bind(void* object, void* class_argument, int32_t, int32_t, AttributeItem*) {
  ++fields(object, class_argument).reference_count;
  return host::status::ok;
}

Status table_release(void* object, void* class_argument, int32_t, int32_t count,
                     AttributeItem* list) {
  TableFields& f = fields(object, class_argument);
  // A table being deleted ignores the releases of the cells it takes with it.
  if (f.reference_count <= 0) return host::status::ok;
  // The count is compared before it is lowered: from 2 it drops to 1 and the table stays; from 1
  // it drops to 0 and the class's delete slot is called, which leads to table_delete.
  if (f.reference_count-- != 1) return host::status::ok;
  auto* self = static_cast<Object*>(object);
  return host::call_slot(self->class_node->delete_slot, self, host::selector::delete_object, count,
                         list);
}

// ---- column specifications

Status table_colspec_start(void* object, void* class_argument, int32_t, int32_t count,
                           AttributeItem* list) {
  if (const AttributeItem* stubs = find_item(list, count, ta::stub_count))
    fields(object, class_argument).columns.stub_count = item_int(*stubs);
  return host::status::ok;
}

// Item 0 the width (an integer, or a size text), item 1 the justification letter, item 2 the
// value type; then the named attributes.
Status table_colspec(void* object, void* class_argument, int32_t, int32_t count,
                     AttributeItem* list) {
  TableFields& f = fields(object, class_argument);
  // The new column is allocated before the items are read, so a later failure to store the width
  // text returns with the column already added to the table.
  ColumnLayout* c = add_column(f.columns);
  if (!c) return host::status::no_memory;
  // The type of item 0 decides how the width is read. A text is kept in the column's pool as well
  // as converted, while a number goes straight into specified_width.
  const bool text_width = count > 0 && (list[0].type == host::type::string ||
                                        list[0].type == host::type::answered_string);
  if (text_width) {
    const std::string_view text = item_text(list[0]);
    c->width_text_length = static_cast<int32_t>(text.size());
    host::PoolObject* pool = f.columns.pool;
    c->width_text = static_cast<char*>(pool->allocate(pool, text.size() + 1, 0));
    if (!c->width_text) return host::status::no_memory;
    std::memcpy(c->width_text, text.data(), text.size());
    int32_t used = 0;
    // A size text that cannot be converted counts as width 0 and does not fail the column; the
    // text itself stays available in width_text.
    if (host::failed(wzrlchr(c->width_text, c->width_text_length, &c->specified_width, &used)))
      c->specified_width = 0;
  } else if (count > 0) {
    c->specified_width = item_int(list[0]);
  }
  if (count > 1) {
    const std::string_view letter = item_text(list[1]);
    // A character item carries the letter as its integer value, and other types give the first
    // letter of their text. An empty text gives a zero character, meaning no justification was
    // named.
    c->justification = list[1].type == host::type::character
                           ? static_cast<char>(item_int(list[1]))
                           : (letter.empty() ? '\0' : letter[0]);
  }
  if (count > 2) c->value_type = item_int(list[2]);
  // The display width starts out as the specified width and is replaced below only when the width
  // attribute is present. A width of 50 without that attribute therefore displays as 50.
  c->display_width = c->specified_width;
  AttributeItem* rest = count > 3 ? list + 3 : nullptr;
  const int32_t rest_count = count > 3 ? count - 3 : 0;
  if (const AttributeItem* level = find_item(rest, rest_count, ta::break_level))
    c->break_level = item_int(*level);
  if (const AttributeItem* format = find_item(rest, rest_count, ta::format_object))
    c->format_object = static_cast<Object*>(item_object(*format));
  if (const AttributeItem* view = find_item(rest, rest_count, ta::view_column))
    c->view_column = item_object(*view);
  if (const AttributeItem* display = find_item(rest, rest_count, ta::width))
    c->display_width = item_int(*display);
  if (const AttributeItem* extra = find_item(rest, rest_count, ta::extra_value))
    c->extra_value = item_int(*extra);
  // One column with a negative break level is enough to force panels for the whole table, and no
  // later column specification takes this back.
  if (c->break_level < 0) f.columns.force_panels = 1;
  f.columns.cursor = c;
  return host::status::ok;
}

Status table_colspec_end(void* object, void* class_argument, int32_t, int32_t, AttributeItem*) {
  TableFields& f = fields(object, class_argument);
  // The cursor still stands on the column added by the latest table_colspec, so that one is marked
  // as last. This must run before cells start, because placing cells moves the same cursor.
  if (f.columns.cursor) f.columns.cursor->flags |= column_flag::last;
  return host::status::ok;
}

// ---- row sets

// Each start of a set whose rows are kept opens new rows and cells; its end closes them. The
// current row learns the change.
Status change_set(TableFields& f, int32_t set, bool start) {
  const uint32_t before = f.row_set_flags;
  // Sets whose rows are not kept leave the flags alone, so starting or ending them does not
  // disturb the kept state.
  if (f.row_set_flags & keep_bit(set)) {
    if (start) f.row_set_flags |= row_set_flag::kept;
    else f.row_set_flags &= ~row_set_flag::kept;
  }
  // The row is told only if something changed and a row exists. A row made later gets the flags
  // among its creation items instead.
  if (f.row_set_flags == before || !f.current_row) return host::status::ok;
  return set_int(f.current_row, ta::row_set_flags, static_cast<int32_t>(f.row_set_flags));
}

Status table_head_start(void* object, void* class_argument, int32_t, int32_t count,
                        AttributeItem* list) {
  TableFields& f = fields(object, class_argument);
  f.row_set = row_set::head;
  // Cutting the kept head rows releases those the table owns: nothing else holds them.
  if (const AttributeItem* keep = find_item(list, count, ta::head_rows)) {
    ObjectList& rows = f.rows[row_set::head];
    ObjectList& owned = f.owned[row_set::head];
    const int32_t n = item_int(*keep);
    // A count outside 0 to the present number of head rows is ignored. With three head rows and a
    // count of 1, the rows at 1 and 2 are let go and the one at 0 stays.
    if (n >= 0 && n <= rows.count) {
      for (int32_t i = n; i < rows.count; ++i) {
        auto* row = static_cast<Object*>(rows.items[i]);
        // A row beyond the end of the owned list counts as the table's own, just like an empty
        // mark.
        const bool own = i >= owned.count || !owned.items[i];
        rows.items[i] = nullptr;
        Status status = host::status::ok;
        // A cut row may still be one of the two that ended last. Those names are dropped too,
        // otherwise later edge and keep changes would go to a row no longer in the table.
        if (row == f.previous_row) status = name_row(f.previous_row, nullptr);
        if (row == f.row_before && !host::failed(status)) status = name_row(f.row_before, nullptr);
        if (host::failed(status)) return status;
        if (own && row) {
          // The columns give up the cells of this row while the row can still list them; after the
          // release it might not be there to ask.
          status = forget_column_cells(f, row);
          if (!host::failed(status)) status = release(row);
          if (host::failed(status)) return status;
        }
      }
      // The lists are shortened after the loop, so the indexes stay valid while rows are being
      // released. Both are cut to the same length to keep rows and marks in step.
      lose_gen_objs(&rows, n, rows.count - n);
      if (owned.count > n) lose_gen_objs(&owned, n, owned.count - n);
    }
  }
  return change_set(f, row_set::head, true);
}

Status table_head_end(void* object, void* class_argument, int32_t, int32_t, AttributeItem*) {
  TableFields& f = fields(object, class_argument);
  // Rows that follow without a body start belong to the body. The row that ended last is still the
  // last head row here, so it takes the closing edge below.
  f.row_set = row_set::body;
  if (f.rows[row_set::head].count > 0 && f.previous_row) {
    Status status = set_edges(f.previous_row, eb::set_bottom);
    if (host::failed(status)) return status;
    int32_t keep = 0;
    status = get_int(f.previous_row, ta::keep, &keep);
    if (host::failed(status)) return status;
    // The last head row's keep value is raised to last_head_row but not lowered: a row that
    // already has that value or more is left as it is.
    if (keep <= keep_value::last_head_row - 1) {
      status = set_int(f.previous_row, ta::keep, keep_value::last_head_row);
      if (host::failed(status)) return status;
    }
  }
  return change_set(f, row_set::head, false);
}

Status table_body_start(void* object, void* class_argument, int32_t, int32_t, AttributeItem*) {
  TableFields& f = fields(object, class_argument);
  f.row_set = row_set::body;
  return change_set(f, row_set::body, true);
}

Status table_body_end(void* object, void* class_argument, int32_t, int32_t, AttributeItem*) {
  TableFields& f = fields(object, class_argument);
  f.row_set = row_set::foot;
  if (f.rows[row_set::body].count > 0 && f.previous_row) {
    // The foot may have been given before the body, so its rows are counted. If there are none
    // yet, the last body row provisionally gets the table's bottom edge too, and table_foot_start
    // takes it away again if a foot follows.
    const uint32_t bits =
        eb::set_bottom | (f.rows[row_set::foot].count == 0 ? eb::bottom : 0u);
    const Status status = set_edges(f.previous_row, bits);
    if (host::failed(status)) return status;
  }
  return change_set(f, row_set::body, false);
}

Status table_foot_start(void* object, void* class_argument, int32_t, int32_t, AttributeItem*) {
  TableFields& f = fields(object, class_argument);
  f.row_set = row_set::foot;
  if (f.previous_row) {
    // The row before the foot is no longer the last of the table, so the bottom edge it may have
    // got from table_body_end is cleared.
    const Status status = set_edges(f.previous_row, eb::bottom, true);
    if (host::failed(status)) return status;
  }
  return change_set(f, row_set::foot, true);
}

Status table_foot_end(void* object, void* class_argument, int32_t, int32_t, AttributeItem*) {
  TableFields& f = fields(object, class_argument);
  // Goes back to the body, so that a body coming after the foot files its rows correctly even
  // without a start of its own.
  f.row_set = row_set::body;
  if (f.rows[row_set::foot].count > 0 && f.previous_row) {
    // The last foot row closes both its set and the table, so it gets the two edges in one
    // request.
    const Status status = set_edges(f.previous_row, eb::set_bottom | eb::bottom);
    if (host::failed(status)) return status;
  }
  return change_set(f, row_set::foot, false);
}

// ---- rows

Status table_row_start(void* object, void* class_argument, int32_t, int32_t count,
                       AttributeItem* list) {
  TableFields& f = fields(object, class_argument);
  auto* self = static_cast<Object*>(object);
  // Cells deleted while rows are being made may be kept as spares again; table_table_end closes
  // this.
  f.spares_closed = 0;
  // 1.
  const char control = static_cast<char>(find_int(list, count, ta::control, 0));
  uint32_t edges = 0;
  // The set's list is still empty, so this is its first row. A first head row gets both edges; a
  // first body row gets the table's top edge only when no head rows were filed, since otherwise
  // the head has it.
  if (f.rows[f.row_set].count == 0) {
    edges = eb::set_top;
    if (f.row_set == row_set::head ||
        (f.row_set == row_set::body && f.rows[row_set::head].count == 0))
      edges |= eb::top;
  }
  // 2.
  Status status = host::status::ok;
  // Without new_rows the same row object serves again for the next row. With the flag set, a fresh
  // one is made here and table_row_end passes it to the row set.
  if (!f.current_row || (f.row_set_flags & row_set_flag::new_rows)) {
    // A row that started and never ended is nobody else's.
    if (f.current_row) {
      Object* unfinished = f.current_row;
      f.current_row = nullptr;
      // The names, the columns and the table's own hold are given up in that order, so nothing in
      // the table refers to the unfinished row once it is released.
      if (f.previous_row == unfinished) status = name_row(f.previous_row, nullptr);
      if (!host::failed(status)) status = forget_column_cells(f, unfinished);
      if (!host::failed(status)) status = release(unfinished);
      if (host::failed(status)) return status;
    }
    ItemList items{address_item(host::attr::print_context, f.print_context),
                   pointer_item(host::attr::owner_context, f.owner),
                   object_item(ta::document, f.document),
                   int_item(ta::row_set_flags, static_cast<int32_t>(f.row_set_flags)),
                   int_item(ta::span, f.columns.column_count), callers(list, count)};
    Object* row = nullptr;
    status = create_child(self, "trow", items, &row);
    if (host::failed(status)) return status;
    f.current_row = row;
  }
  Object* row = f.current_row;
  // 3.
  status = send(row, table_selector::row_start,
                {object_item(ta::table_object, self), object_item(ta::environment, f.manager),
                 int_item(ta::row_set, f.row_set), int_item(ta::span, f.columns.column_count),
                 callers(list, count)});
  if (host::failed(status)) return status;
  // Edges are sent after the row's own start routine has run, so that a reused row which resets
  // itself at its start does not lose them.
  status = set_edges(row, edges);
  if (host::failed(status)) return status;
  // table_cell_start uses this up: the first cell placed in the row gets the row_first edge, and
  // the following ones do not.
  f.first_cell_pending = 1;
  // 4.
  const int32_t covered = start_row_columns(f.columns);
  // 5.
  int32_t keep = 0;
  status = get_int(row, ta::keep, &keep);
  if (host::failed(status)) return status;
  // With 0 from the row, one from start_row_columns and a context increment of 0, the row gets 0 +
  // 1 + 1 = 2. Head rows are then lifted to at least head_row.
  keep += covered + 1 + (f.print_context ? f.print_context->keep_increment : 0);
  if (f.row_set == row_set::head) keep = std::max(keep, keep_value::head_row);
  status = set_int(row, ta::keep, keep);
  if (host::failed(status)) return status;
  // 6.
  status = set_int(row, ta::x_offset, f.x_offset);
  if (host::failed(status)) return status;
  // 7. Space before the row: the rule above it is kept, and the one below the row before.
  if (control >= '1' && control <= '9') {
    status = set_edges(row, eb::kept_space | eb::top);
    if (host::failed(status)) return status;
    if (f.previous_row) {
      status = set_edges(f.previous_row, eb::kept_space | eb::bottom);
      if (host::failed(status)) return status;
    }
  }
  // 8.
  for_each_item(list, count, [&](AttributeItem& item) {
    // The caller may ask for the row in its own list. It is answered even when the row was reused,
    // so callers need not know which case applied.
    if (item.code == host::attr::created_object) {
      item.type = host::type::object;
      item.value.address = row;
    }
  });
  return status;
}

Status table_row_end(void* object, void* class_argument, int32_t, int32_t count,
                     AttributeItem* list) {
  TableFields& f = fields(object, class_argument);
  Status status = host::status::ok;
  // 1.
  if (f.last_cell) {
    // The right edge goes to the last cell while no row has ended before, that is, in the table's
    // first row. This must run before previous_row is set to the current row below.
    status = set_edges(f.last_cell, eb::row_last | (f.previous_row ? 0u : eb::right));
    if (host::failed(status)) return status;
  }
  f.last_cell = nullptr;
  // 2.
  Object* row = f.current_row;
  // An end without a started row is accepted and does nothing more, but the last cell has already
  // been marked and forgotten.
  if (!row) return host::status::ok;
  // The names move down one place, and the order matters: row_before takes the old previous row
  // first, since the next call overwrites it.
  status = name_row(f.row_before, f.previous_row);
  if (!host::failed(status)) status = name_row(f.previous_row, row);
  if (host::failed(status)) return status;
  status = unless_no_method(wobmth(row, nullptr, table_selector::row_end, count, list));
  if (host::failed(status)) return status;
  // 3.
  if (!(f.row_set_flags & row_set_flag::new_rows)) return status;
  // From here on the row belongs to the row set and no longer to current_row, so the next row
  // start makes a new one.
  f.current_row = nullptr;
  // Row and mark are added as a pair, the empty mark saying that the table releases this row. If
  // the second addition fails, the row is taken out of the first list again to keep the two in
  // step.
  if (add_gen_obj(&f.rows[f.row_set], row) < 0 ||
      add_gen_obj(&f.owned[f.row_set], nullptr) < 0) {
    // Not kept: released here, as nothing else will.
    const int32_t at = find_gen_obj(&f.rows[f.row_set], row);
    if (at >= 0) lose_gen_objs(&f.rows[f.row_set], at, 1);
    // Puts back the name of the row before, so the table does not go on naming a row that it
    // failed to keep.
    name_row(f.previous_row, f.row_before);
    release(row);
    return host::status::no_memory;
  }
  if (!f.print_context) return status;
  // In paged output a filed row is measured as soon as it ends. Other destinations have no print
  // context and have returned above.
  return send(row, table_selector::measure,
              {int_item(ta::remeasure, 0), int_item(ta::column_pass, 1),
               int_item(held_rows::row_end, 1)});
}

// ---- cells

// The items a table's cell start sends its row ahead of its caller's, in this order.
constexpr int16_t row_cell_start_codes[] = {
    host::attr::created_object, ta::first_column, ta::span,          ta::skipped_from,
    ta::skipped,                ta::next_column,  ta::cell_row_span, ta::edges,
    ta::environment,            ta::row_set,      ta::table};

// What the table reads of its caller's items is read from the row's pick of the items it sends,
// made as it reads them; none of its own items is of a code it reads.
static_assert([] {
  // Compares the two code lists pair by pair while compiling. If a code from one is added to the
  // other, the build stops here, because the pick could then find the table's placeholder instead
  // of the caller's value.
  for (int16_t code : row_cell_start_codes) {
    for (int16_t read : table_cell_start_codes) {
      if (code == read) return false;
    }
  }
  return true;
}());

Status table_cell_start(void* object, void* class_argument, int32_t, int32_t count,
                        AttributeItem* list) {
  TableFields& f = fields(object, class_argument);
  auto* self = static_cast<Object*>(object);
  // A cell belongs to a row, so a start without a current row is refused before any column state
  // changes.
  if (!f.current_row) return host::status::bad_request;
  // The order matches row_cell_start_codes, and steps below write to the items by index: 0 takes
  // the answered cell, 1 to 7 the place. The caller's list comes last, so an added item must go
  // before it and in both lists.
  AttributeItem items[] = {result_item(host::attr::created_object, host::type::object),
                           address_item(ta::first_column, nullptr),
                           int_item(ta::span, 0),
                           address_item(ta::skipped_from, nullptr),
                           int_item(ta::skipped, 0),
                           address_item(ta::next_column, nullptr),
                           int_item(ta::cell_row_span, 0),
                           int_item(ta::edges, 0),
                           object_item(ta::environment, f.manager),
                           int_item(ta::row_set, f.row_set),
                           object_item(ta::table, self),
                           callers(list, count)};
  CellStartItems found;
  found.walk_own<row_cell_start_codes>(items, list, count);
  const CellStartItems::Pick& given = found.rest;
  // The row is offered the pick for this start alone.
  RowFields* const row = placed_part<RowFields>(f.row_place, f.current_row, "GENDOC", "TROW");
  const auto send_row = [&] {
    if (row) {
      row->offered_start = &found;
      row->offered_list = items;
      row->offered_count = static_cast<int32_t>(std::size(items));
    }
    const Status sent = send_attributes(f.current_row, table_selector::cell_start, items);
    // The pick lives on this call's stack, so the row's pointer to it is cleared as soon as the
    // request returns, whatever its status.
    if (row) row->offered_start = nullptr;
    return sent;
  };
  // 1.
  if (given.find_int<ta::no_placement>(0)) {
    f.columns.cursor = nullptr;
    return send_row();
  }
  // 2.
  const int32_t first_number = given.find_int<ta::first_number>(0);
  const int32_t last_number = given.find_int<ta::last_number>(0);
  const int32_t span = given.find_int<ta::column_span>(1);
  // A missing, zero or negative row span becomes 1, so an ordinary cell fills just its own row.
  const int32_t row_span = std::max(given.find_int<ta::row_span>(1), 1);
  const AttributeItem* style_item = given.find<ta::cell_style>();
  auto* style = style_item ? static_cast<Object*>(item_object(*style_item)) : nullptr;
  // 3.
  CellPlace place{};
  Status status = find_cell_start(f.columns, first_number, &place);
  if (host::failed(status)) return status;
  ColumnLayout* first = place.first;
  // 5. A continuation of a row span lengthens the cell above instead of making one.
  if (given.find_int<ta::continued>(0) &&
      (f.row_set_flags & row_set_flag::kept) == row_set_flag::kept && first->spanning_cell) {
    ItemList read{result_item(ta::cell_row_span, host::type::int32),
                  result_item(ta::span, host::type::int32)};
    status = get_attributes(first->spanning_cell, read);
    ColumnLayout* after = first;
    // Moves the cursor past the columns the spanning cell covers, at least one. A cell over
    // columns 2 and 3 leaves the cursor at column 4.
    for (int32_t i = 0; after && i < std::max(item_int(read[1]), 1); ++i)
      after = after->next_in_table;
    f.columns.cursor = after;
    // With no current cell, table_cell_end returns early for this continuation, so it does not
    // become the row's last cell.
    f.current_cell = nullptr;
    if (host::failed(status)) return status;
    ++first->row_span;
    ++first->remaining_span;
    // The cell and its first column are lengthened together: a cell that spanned 2 rows now spans
    // 3, and the column's total and remaining counts each rise by 1.
    return set_int(first->spanning_cell, ta::cell_row_span, item_int(read[0]) + 1);
  }
  // 4, 6.
  status = span_cell(f.columns, first_number, last_number, span, row_span, &place);
  if (host::failed(status)) return status;
  ColumnLayout* c = first;
  for (int32_t i = 0; c && i < place.column_span; ++i, c = c->next_in_table) {
    // Each covered column holds its own count on the style. Columns that already have this style
    // are skipped, and for the others the new style is bound before the old one is released.
    if (style == c->cell_style) continue;
    if (host::failed(status = bind(style))) return status;
    Object* previous = c->cell_style;
    c->cell_style = style;
    if (host::failed(status = release(previous))) return status;
  }
  // 7.
  if (place.row_span > 1) {
    int32_t keep = 0;
    status = get_int(f.current_row, ta::keep, &keep);
    if (host::failed(status)) return status;
    status = set_int(f.current_row, ta::keep, keep + 1);
    if (host::failed(status)) return status;
  }
  uint32_t edges = place.edge_bits;
  if (f.first_cell_pending) {
    edges |= eb::row_first;
    f.first_cell_pending = 0;
  }
  // 8. The items the row was offered stand where they are; their values are the place's.
  items[1] = address_item(ta::first_column, place.first);
  items[2] = int_item(ta::span, place.column_span);
  items[3] = address_item(ta::skipped_from, place.skipped_from);
  items[4] = int_item(ta::skipped, place.skipped);
  items[5] = address_item(ta::next_column, place.after);
  items[6] = int_item(ta::cell_row_span, place.row_span);
  items[7] = int_item(ta::edges, static_cast<int32_t>(edges));
  status = send_row();
  if (host::failed(status)) return status;
  // 9.
  auto* cell = static_cast<Object*>(item_object(items[0]));
  f.current_cell = cell;
  // A column holds on to a cell only when rows and cells are kept; a later continuation or the
  // release of the row then finds it there. A cell the column already holds is not counted twice.
  if ((f.row_set_flags & row_set_flag::kept) == row_set_flag::kept &&
      cell != first->spanning_cell) {
    // A cell counted by GENDOC.TCELL's own bind and release is counted here in place; the
    // release that would delete the column's last cell is sent.
    static kept_measure::MeasuredClass counted;
    if (CellFields* held = kept_measure::counted_fields(cell, counted)) {
      ++held->reference_count;
    } else if (host::failed(status = bind(cell))) {
      return status;
    }
    Object* previous = first->spanning_cell;
    // The new cell is counted before it is stored and the old one is let go afterwards, so the
    // column does not point to a cell it has no count on.
    first->spanning_cell = cell;
    CellFields* const last = kept_measure::counted_fields(previous, counted);
    // A count above 1 can simply be lowered here. At exactly 1 this would be the last reference,
    // so the ordinary release is sent and the cell can be deleted.
    if (last && last->reference_count != 1) {
      --last->reference_count;
    } else if (host::failed(status = release(previous))) {
      return status;
    }
  }
  int32_t largest = 0;
  if (const RowFields* sent_to =
          placed_part<RowFields>(f.row_place, f.current_row, "GENDOC", "TROW")) {
    largest = sent_to->largest_row_span;
  } else {
    status = get_int(f.current_row, ta::largest_row_span, &largest);
    if (host::failed(status)) return status;
  }
  // The row's value only grows: with 2 recorded, a cell spanning 3 rows sets it to 3, while a
  // later cell spanning 1 leaves it.
  if (place.row_span > largest) status = set_int(f.current_row, ta::largest_row_span, place.row_span);
  return status;
}

Status table_cell_end(void* object, void* class_argument, int32_t, int32_t count,
                      AttributeItem* list) {
  TableFields& f = fields(object, class_argument);
  if (!find_int(list, count, ta::no_placement, 0)) {
    if (!f.current_cell) return host::status::ok;
    // Remembered for table_row_end, which marks the last cell of the row. Cells started without
    // placement do not count here.
    f.last_cell = f.current_cell;
  }
  if (!f.current_row) return host::status::ok;
  const Status status = wobmth(f.current_row, nullptr, table_selector::cell_end, count, list);
  // With new_cells set, the next start brings a new cell, so this one is forgotten without a
  // release. Without the flag the pointer stays, and release_owned releases it at the end.
  if (f.row_set_flags & row_set_flag::new_cells) f.current_cell = nullptr;
  return status;
}

// ---- the end of the table

// The columns let go first, so that the cells they hold go with their rows.
Status release_owned(TableFields& f) {
  Status first_failure = host::status::ok;
  const auto note = [&](Status s) {
    if (host::failed(s) && !host::failed(first_failure)) first_failure = s;
  };
  note(release_column_objects(f));
  for (int32_t set = 0; set < row_set::count; ++set) {
    ObjectList& rows = f.rows[set];
    for (int32_t i = 0; i < rows.count; ++i) {
      auto* row = static_cast<Object*>(rows.items[i]);
      // Rows with a filled mark belong to someone else. They stay in the list, and table_delete
      // later makes them forget the table.
      if (!row || (i < f.owned[set].count && f.owned[set].items[i])) continue;
      rows.items[i] = nullptr;
      // The row is out of the sets already: forgetting the table spares it a search of them
      // as it goes, which over a table's kept rows would cost their count squared.
      ItemList forget{object_item(ta::table_object, nullptr)};
      note(set_attributes(row, forget));
      note(release(row));
    }
  }
  // A nested table leaves the captions in the print context alone; only an outer table takes them
  // out and releases them.
  if (!f.columns.nested && f.print_context) {
    for (int32_t i = 0; i < caption_count; ++i) {
      Object* caption = f.print_context->captions[i];
      f.print_context->captions[i] = nullptr;
      note(release(caption));
    }
  }
  Object* cell = f.current_cell;
  // Both cell pointers are cleared before the release. last_cell is not released separately,
  // because table_cell_end copies it from current_cell without binding it.
  f.current_cell = f.last_cell = nullptr;
  note(release(cell));
  Object* row = f.current_row;
  f.current_row = nullptr;
  note(release(row));
  return first_failure;
}

Status table_table_end(void* object, void* class_argument, int32_t, int32_t count,
                       AttributeItem* list) {
  TableFields& f = fields(object, class_argument);
  Status status = host::status::ok;
  // No more cells to start: the spares go, and cells deleted from now on go too.
  f.spares_closed = 1;
  delete_spare_cells(f);
  // 1.
  if (f.previous_row) {
    int32_t keep = 0;
    status = get_int(f.previous_row, ta::keep, &keep);
    if (host::failed(status)) return status;
    // The last row's keep value drops by 1, since no row of this table follows it. A row before it
    // with a value of exactly 1 is raised to 2.
    status = set_int(f.previous_row, ta::keep, keep - 1);
    if (host::failed(status)) return status;
    if (f.row_before) {
      status = get_int(f.row_before, ta::keep, &keep);
      if (host::failed(status)) return status;
      if (keep == 1 && host::failed(status = set_int(f.row_before, ta::keep, 2))) return status;
    }
    // With foot rows present, table_foot_end has already given the bottom edge to the last of
    // them.
    if (f.rows[row_set::foot].count == 0 &&
        host::failed(status = set_edges(f.previous_row, eb::bottom)))
      return status;
  }
  // The two names are dropped before the rows are released or left in place, but after the keep
  // values and the edge that need them.
  status = name_row(f.previous_row, nullptr);
  if (!host::failed(status)) status = name_row(f.row_before, nullptr);
  if (host::failed(status)) return status;
  // 2.
  const bool keep_objects = find_int(list, count, ta::keep_objects, 0) != 0;
  const bool release_nested = find_int(list, count, ta::release_nested, 0) != 0;
  // In paged output the rows may still be needed after this point. They stay when the caller asks
  // for it, or when the table is nested and no release was requested; table_delete then deals with
  // them. Without a print context they go now.
  if (f.print_context && (keep_objects || (f.columns.nested && !release_nested))) return status;
  return release_owned(f);
}

// ---- measuring and paging

Status table_measure(void* object, void* class_argument, int32_t, int32_t count,
                     AttributeItem* list) {
  TableFields& f = fields(object, class_argument);
  const int32_t mode = find_int(list, count, ta::fit_mode, 0);
  // 1.
  if (mode > 1) f.size = {};
  // 2.
  const bool no_width = f.size.width == 0;
  const bool no_height = f.size.height_above == 0 && f.size.height_below == 0;
  if (f.print_context && (no_width || no_height)) {
    MeasureRecord section{};
    const Status status = measure_table_section(f.print_context, &f.columns, f.rows, &section,
                                                row_set::all, static_cast<Object*>(object), mode, 0,
                                                nullptr, 0, 0);
    if (host::failed(status)) return status;
    // Width and height are filled in separately, so a value that was already known is not replaced
    // when only the other was missing.
    if (no_width) {
      f.size.width = section.width;
      f.size.minimum_width = section.minimum_width;
    }
    if (no_height) {
      f.size.height_above = section.ascent;
      f.size.height_below = section.descent;
      f.extras[0] = section.top;
      f.extras[1] = section.baseline_offset;
    }
    const AttributeItem* slots = f.columns.slots;
    f.rules = slots && slots[slot::rules].type ? static_cast<uint32_t>(item_int(slots[slot::rules]))
                                               : 0;
  }
  // 3.
  for_each_item(list, count, [&](AttributeItem& item) {
    if (item.code == ta::size_record) {
      item.type = host::type::address;
      // The caller gets the address of the table's own size record, not a copy. It holds good
      // while the table exists, and a later measuring changes what it shows.
      item.value.address = &f.size;
    }
  });
  if (!f.manager) return host::status::ok;
  return set_int(f.manager, ta::measured_width, f.size.width);
}

// A row that starts or ends a page where the table has no head or foot rows to draw there
// gets the table's edge.
Status table_page_edge(void* object, void* class_argument, int32_t, int32_t count,
                       AttributeItem* list) {
  TableFields& f = fields(object, class_argument);
  // The row and the edge bits are read by position, so a shorter list is accepted and ignored.
  if (count < 2) return host::status::ok;
  auto* row = static_cast<Object*>(item_object(list[0]));
  const auto bits = static_cast<uint32_t>(item_int(list[1]));
  if (!row) return host::status::ok;
  // Head rows, when there are some, are drawn at the top of the page and carry the edge there, so
  // the row itself gets it only without them. The foot is handled the same way below.
  if ((bits & eb::top) && f.rows[row_set::head].count == 0)
    set_edges(row, eb::page_top | eb::top);
  if ((bits & eb::bottom) && f.rows[row_set::foot].count == 0)
    set_edges(row, eb::page_bottom | eb::bottom);
  // The row is measured again after its edges may have changed, since an added rule can alter its
  // height.
  send(row, table_selector::measure, {int_item(ta::remeasure, 0), int_item(ta::fit_mode, -1)});
  return host::status::ok;
}

Status table_modify_row(void* object, void* class_argument, int32_t, int32_t count,
                        AttributeItem* list) {
  TableFields& f = fields(object, class_argument);
  const AttributeItem* named = find_item(list, count, ta::modifier);
  auto* target = named ? static_cast<Object*>(item_object(*named)) : nullptr;
  // Without a modifier object there is nobody to pass the request to, so it is refused before the
  // modified mark is set.
  if (!target) return host::status::bad_request;
  f.modified = 1;
  return send(target, table_selector::modify_row,
              {object_item(ta::current_row, f.current_row), callers(list, count)});
}

Status table_find_row(void* object, void* class_argument, int32_t, int32_t count,
                      AttributeItem* list) {
  TableFields& f = fields(object, class_argument);
  const int32_t wanted = find_int(list, count, ta::row_count, 0);
  const AttributeItem* start_item = find_item(list, count, ta::start_row);
  auto* start = start_item ? static_cast<Object*>(item_object(*start_item)) : nullptr;
  Object* last_counted = nullptr;
  Object* last_seen = nullptr;
  int32_t counted = 0;
  bool started = false;
  bool done = false;
  int32_t level = 0;
  for (int32_t set = 0; set < row_set::count && !done; ++set) {
    const ObjectList& rows = f.rows[set];
    for (int32_t i = 0; i < rows.count && !done; ++i) {
      auto* row = static_cast<Object*>(rows.items[i]);
      // Rows ahead of the starting row are skipped across the sets, in set order. If no starting
      // row is given, or it is not found, nothing is counted and both row answers are null.
      if (!row || (!started && row != start)) continue;
      int32_t value = 1;
      // A row that cannot give its level is treated as level 1.
      if (host::failed(get_int(row, ta::level, &value))) value = 1;
      if (!started) {
        started = true;
        level = value;
      }
      last_seen = row;
      // Level 0 or a level above the starting one ends the search; a lower nonzero level is passed
      // over. From levels 2, 1, 2, 0 with 3 rows wanted, two are counted, the third row is the
      // last counted and the fourth the last looked at.
      if (value == 0 || value > level) {
        done = true;
      } else if (value == level) {
        last_counted = row;
        // The count rises before it is compared, so a wanted count of 0 still counts a starting
        // row whose level is not 0.
        done = ++counted >= wanted;
      }
    }
  }
  for_each_item(list, count, [&](AttributeItem& item) {
    if (item.code == host::attr::created_object) put_object(item, last_counted);
    else if (item.code == ta::last_looked_at) put_object(item, last_seen);
    else if (item.code == ta::counted) put_int(item, counted);
  });
  return host::status::ok;
}

Status table_calculate_colwidths(void* object, void* class_argument, int32_t, int32_t count,
                                 AttributeItem* list) {
  TableFields& f = fields(object, class_argument);
  const AttributeItem* width_item = find_item(list, count, ta::width_wanted);
  const AttributeItem* mode_item = find_item(list, count, ta::fit_mode);
  const int32_t width = width_item ? item_int(*width_item) : 0;
  const int32_t mode = mode_item ? item_int(*mode_item) : 0;
  TablePage page(f);
  // A null pointer tells the calculation that the caller gave no width or mode, which a plain 0
  // could not express.
  const Status status = calculate_colwidths(&page.page, &f.columns, width_item ? &width : nullptr,
                                            mode_item ? &mode : nullptr);
  page.give_back(f);
  return status;
}

// From the table's JUST: "R" against the right edge, "C" centred, else at the left.
Status table_set_x(void* object, void* class_argument, int32_t, int32_t, AttributeItem*) {
  TableFields& f = fields(object, class_argument);
  const AttributeItem* slots = f.columns.slots;
  const char just = slots && slots[slot::justification].type
                        ? static_cast<char>(item_int(slots[slot::justification]))
                        : 0;
  const int32_t base = f.print_context ? f.print_context->page_width_drawing : 0;
  const int32_t free = base - f.columns.table_width;
  // With a base of 500 and a table width of 300, 200 is free: "R" gives an offset of 200, "C"
  // gives 100 and anything else 0. table_width must already be set when this runs, and later row
  // starts pass the offset to their rows.
  f.x_offset = just == 'R' ? free : just == 'C' ? free / 2 : 0;
  return host::status::ok;
}

using kel::Registration;
// Entries with a null routine and the declared mark only make the selector known to the class. A
// new event needs an entry here before it can reach its routine.
constexpr MethodRegistration methods[] = {
    {host::selector::new_object, &table_new, host::registration::class_method},
    {host::selector::delete_object, &table_delete},
    {host::selector::bind, &table_bind},
    {host::selector::release, &table_release},
    {table_selector::colspec, &table_colspec},
    {table_selector::head_start, &table_head_start},
    {table_selector::head_end, &table_head_end},
    {table_selector::body_start, &table_body_start},
    {table_selector::body_end, &table_body_end},
    {table_selector::foot_start, &table_foot_start},
    {table_selector::foot_end, &table_foot_end},
    {table_selector::row_start, &table_row_start},
    {table_selector::row_end, &table_row_end},
    {table_selector::cell_start, &table_cell_start},
    {table_selector::cell_end, &table_cell_end},
    {table_selector::table_start, nullptr, host::registration::instance_method,
     Registration::declared},
    {table_selector::table_end, &table_table_end},
    {table_selector::render, nullptr, host::registration::instance_method,
     Registration::declared},
    {table_selector::colspec_end, &table_colspec_end},
    {table_selector::colspec_start, &table_colspec_start},
    {table_selector::page_edge, &table_page_edge},
    {table_selector::measure, &table_measure},
    {table_selector::calculate_colwidths, &table_calculate_colwidths},
    {table_selector::modify_row, &table_modify_row},
    {table_selector::set_x, &table_set_x},
    {table_selector::find_row, &table_find_row},
    {held_rows::selector, &table_held_rows},
};

// Some attributes lie in structures inside the instance. Their offset is the start of the
// structure plus the offset within it, so both parts follow the layout if fields move.
constexpr size_t column_words = offsetof(TableFields, columns);
constexpr size_t size_words = offsetof(TableFields, size);
// The host serves these straight from the instance fields, without calling a routine of the table.
// A field's type here must therefore match its declaration.
constexpr host::AttributeTableEntry attributes[] = {
    field(ta::resolved_slots, column_words + offsetof(ColumnTable, slots), host::type::address),
    field(ta::row_set, offsetof(TableFields, row_set), host::type::int32),
    field(ta::attribute_2468, offsetof(TableFields, attribute_2468), host::type::int32),
    {.code = ta::row_sets,
     .offset = static_cast<int32_t>(offsetof(TableFields, rows)),
     .flags = host::attribute_flags::ordinary,
     .type = host::type::fixed_array,
     .count = row_set::count,
     .element_size = sizeof(ObjectList)},
    field(host::attr::print_context, offsetof(TableFields, print_context), host::type::address),
    field(ta::before, offsetof(TableFields, before), host::type::object),
    field(ta::after, offsetof(TableFields, after), host::type::object),
    field(ta::width, column_words + offsetof(ColumnTable, assigned_width), host::type::int32),
    field(ta::x_offset, offsetof(TableFields, x_offset), host::type::int32),
    field(ta::y_offset, offsetof(TableFields, y_offset), host::type::int32),
    field(ta::height_above, size_words + offsetof(TableSize, height_above), host::type::int32),
    field(ta::height_below, size_words + offsetof(TableSize, height_below), host::type::int32),
    field(ta::measured_width, size_words + offsetof(TableSize, width), host::type::int32),
    field(ta::nested_flag, column_words + offsetof(ColumnTable, nested), host::type::int32),
    field(ta::stub_count, column_words + offsetof(ColumnTable, stub_count), host::type::int32),
};

}  // namespace

}  // namespace kel::gendoc

// Entry point that registers the class with its routines, attributes and instance size. The
// table's fields are addressed within that instance size, so it has to stay tied to TableFields.
host::Status gentbl(host::ClassLoadRequest* request) {
  using namespace kel::gendoc;
  return kel::load_class(request, {.name_space = "GENDOC",
                                   .class_name = "TABLE",
                                   .parent = "ZUN.ZUN",
                                   .module_names = module_names,
                                   .class_flags = 3,
                                   .instance_size = sizeof(TableFields),
                                   .methods = methods,
                                   .attributes = attributes});
}
