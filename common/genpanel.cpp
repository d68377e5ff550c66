// Table panelling and section measuring. The rows are the generic table's row objects,
// reached only through their attributes (control character, split and edge flags, position)
// and their measure and set_edges methods.
#include "common/genpanel.h"

#include <algorithm>

#include "common/attrs.h"
#include "common/styleslots.h"
#include "host/codes.h"

using host::Object;
using host::Status;
using kel::FontRecord;
using kel::ItemList;
using kel::MeasureRecord;
using kel::ObjectList;
using kel::PrintContext;
using kel::gendoc::ColumnLayout;
using kel::gendoc::ColumnTable;
namespace mf = kel::measure_flag;
namespace rb = kel::rule_bit;

namespace {

// Selectors and attributes of the rows.
constexpr int32_t measure_selector = 1054;
constexpr int32_t set_edges_selector = 861;
constexpr int16_t control_attribute = 600;      // type 1
constexpr int16_t measure_attribute = 1055;     // out: the row's measure record
constexpr int16_t offset_attribute = 1051;      // the row's offset within its section
constexpr int16_t positioned_attribute = 2234;  // above 0: the row already has its place
constexpr int16_t split_attribute = 2275;
constexpr int16_t edges_attribute = 857;
constexpr int16_t clear_attribute = 862;  // set_edges: clear instead of set
constexpr int16_t fit_attribute = 2046;

namespace split {
constexpr int32_t from_earlier = 0x1;  // the row continues from an earlier panel
constexpr int32_t into_later = 0x2;    // the row continues in a later panel
}  // namespace split

namespace edge {
constexpr int32_t page_top = 0x400000;
constexpr int32_t page_bottom = 0x800000;
constexpr int32_t top_at_page = 0x400004;
constexpr int32_t bottom_at_page = 0x800008;
}  // namespace edge

// Edge bits of a cell that get_rules reads.
namespace edge_bit {
constexpr uint32_t group_top = 0x400;
constexpr uint32_t group_bottom = 0x800;
constexpr uint32_t kept = 0x200000;
constexpr uint32_t keep_left = 0x1000000;  // no rule of its own on that side
constexpr uint32_t keep_right = 0x2000000;
constexpr uint32_t keep_top = 0x4000000;
constexpr uint32_t keep_bottom = 0x8000000;
constexpr uint32_t hidden = 0x10000000;
constexpr uint32_t hidden_sides = 0x1F000000;
}  // namespace edge_bit

// The table's frame and rules bits beyond the frame sides (1, 2, 4, 8).
namespace table_bit {
constexpr uint32_t columns = 0x2000;  // rules between columns
constexpr uint32_t rows = 0x4000;     // rules between rows
constexpr uint32_t groups = 0x8000;   // rules at group edges
constexpr uint32_t spacing_made = 0x20000;
}  // namespace table_bit

constexpr int32_t lines_per_digit = 6;  // a digit n puts n sixths of a line before its row

Status set_edges(Object* row, ItemList items) {
  return kel::send_attributes(row, set_edges_selector, items);
}

constexpr int32_t stub_panel = -1;  // a stub column shows in every panel

// The space a row's control character puts before it.
int32_t control_space(char control, const FontRecord* font, const ColumnTable* table) {
  if (control >= '1' && control <= '9')
    return font ? font->line_height * (control - '0') / lines_per_digit : 0;
  if (control == '-' && table->slots) return kel::item_int(table->slots[kel::slot::border_width]);
  return 0;
}

bool forces_break(char control) { return control == 'B' || control == 'b'; }

}  // namespace

void PanelColumns::make(const ColumnTable* columns) {
  table = nullptr;
  chosen = false;
  shown.assign(static_cast<size_t>(std::max(columns->panel_count, 0)), {});
  for (ColumnLayout* c = columns->all_columns; c; c = c->next_in_table) {
    if (c->panel == stub_panel) {
      for (auto& panel : shown) panel.push_back(c);
    } else if (c->panel >= 0 && c->panel < columns->panel_count) {
      shown[static_cast<size_t>(c->panel)].push_back(c);
    }
  }
  table = columns;
}

Status set_panel(PrintContext* context, ColumnTable* table, ObjectList* row_sets, int32_t panel,
                 int32_t flags, ColumnLayout** first_column, PanelColumns* known) {
  namespace pnl = kel::panel_flag;
  namespace cf = kel::gendoc::column_flag;
  // Whether the columns stand as this table's panel before chose them, which moved only
  // those of that panel out.
  constexpr int32_t moving = pnl::all_panels | pnl::no_stubs;
  const int32_t before = context->current_panel;
  const auto n = known ? static_cast<int32_t>(known->shown.size()) : 0;
  const bool from_panel = known && known->table == table && known->chosen &&
                          context->panel_columns == table &&
                          !(context->panel_flags & moving) && !(flags & moving) && before >= 0 &&
                          before < n && panel >= 0 && panel < n;
  // 1.
  context->current_panel = panel;
  // The columns' marks are written anew: what a row kept of its cells by them stands no more.
  ++context->columns_written;
  context->panel_columns = table;
  context->panel_table = table;
  context->panel_numbered = table->panels_numbered;
  context->panel_flags = flags;
  context->panel_set = context->columns_written;
  if (first_column) *first_column = nullptr;

  // 2. The panel's columns, chained in table order.
  const ColumnLayout* leftmost = table->all_columns;
  const bool stub_leads = leftmost && leftmost->panel == stub_panel;
  ColumnLayout* head = nullptr;
  ColumnLayout** link = &head;
  int32_t count = 0;
  const auto chain = [&](ColumnLayout* c, bool stub) {
    if (!stub && first_column && !*first_column) *first_column = c;
    *link = c;
    link = &c->next;
    ++count;
    if (!(flags & pnl::mark_ends)) return;
    // The first column of a panel whose stubs are left out is not the table's left edge.
    c->flags &= ~(cf::first | cf::last);
    if (c == head && (!stub_leads || c == leftmost)) c->flags |= cf::first;
    if (!c->next_in_table || c->next_in_table->panel > panel) c->flags |= cf::last;
  };
  if (from_panel) {
    for (ColumnLayout* c : known->shown[static_cast<size_t>(before)])
      if (c->panel != stub_panel) c->excluded = 1;
    for (ColumnLayout* c : known->shown[static_cast<size_t>(panel)]) {
      c->excluded = 0;
      chain(c, c->panel == stub_panel);
    }
  } else {
    for (ColumnLayout* c = table->all_columns; c; c = c->next_in_table) {
      const bool stub = c->panel == stub_panel;
      const bool included =
          stub ? !(flags & pnl::no_stubs) : (c->panel == panel || (flags & pnl::all_panels));
      c->excluded = included ? 0 : 1;
      if (included) chain(c, stub);
    }
  }
  *link = nullptr;
  if (known) known->chosen = known->table == table;
  table->first_column = head;
  table->column_count = count;
  if (!row_sets || (flags & (pnl::all_panels | pnl::no_stubs))) return host::status::ok;

  // 3. Rows whose page edges change with the panel.
  for (int32_t set = 0; set < kel::row_set::count; ++set) {
    const ObjectList& rows = row_sets[set];
    bool in_run = false;
    Object* previous = nullptr;
    for (int32_t i = 0; i < rows.count; ++i) {
      Object* row = static_cast<Object*>(rows.items[i]);
      if (!row) continue;  // a row deleted while kept
      ItemList read{kel::result_item(split_attribute, host::type::int32),
                    kel::result_item(edges_attribute, host::type::int32)};
      if (Status s = kel::get_attributes(row, read); host::failed(s)) return s;
      const int32_t split_flags = kel::item_int(read[0]);
      const int32_t edges = kel::item_int(read[1]);
      // Page edges belong to the page a row was on; a new panel starts over.
      if (edges & edge::page_top) {
        const Status s = set_edges(
            row, {kel::int_item(0, edge::top_at_page), kel::int_item(clear_attribute, 1)});
        if (host::failed(s)) return s;
      }
      if (edges & edge::page_bottom) {
        const Status s = set_edges(
            row, {kel::int_item(0, edge::bottom_at_page), kel::int_item(clear_attribute, 1)});
        if (host::failed(s)) return s;
      }
      // Rows carried over from the panel before have no top of their own: the first row
      // after them gets one.
      if (panel > 0 && (split_flags & split::from_earlier)) {
        in_run = true;
      } else if (in_run) {
        in_run = false;
        const Status s = set_edges(row, {kel::int_item(edges_attribute, edge::top_at_page)});
        if (host::failed(s)) return s;
      }
      // A row that goes on in the next panel ends this panel's part of the section.
      if (panel < table->panel_count - 1 && (split_flags & split::into_later)) {
        if (!previous) break;
        const Status s =
            set_edges(previous, {kel::int_item(edges_attribute, edge::bottom_at_page)});
        if (host::failed(s)) return s;
        break;
      }
      previous = row;
    }
  }
  return host::status::ok;
}

Status measure_table_section(PrintContext* context, const ColumnTable* table,
                             const ObjectList* row_sets, MeasureRecord* measure, int32_t section,
                             [[maybe_unused]] Object* caller, int32_t fit_mode, int32_t limit,
                             int32_t* fitted, int32_t first_row, int32_t row_count) {
  *measure = {};
  if (fitted) *fitted = 0;
  if (!row_sets) return host::status::ok;
  const FontRecord* font = context->default_font;
  if (table->slots && table->slots[kel::slot::font].type) {
    if (const auto* f = static_cast<const FontRecord*>(table->slots[kel::slot::font].value.address))
      font = f;
  }
  const int32_t first_section = section == kel::row_set::all ? kel::row_set::head : section;
  const int32_t last_section = section == kel::row_set::all ? kel::row_set::foot : section;
  bool any = false;
  MeasureRecord previous{};

  for (int32_t set = first_section; set <= last_section; ++set) {
    const ObjectList& rows = row_sets[set];
    const int32_t end = row_count > 0 ? std::min(rows.count, first_row + row_count) : rows.count;
    int32_t offset = 0;
    int32_t counted = 0;
    bool stopped = false;
    for (int32_t i = std::max(first_row, 0); i < end; ++i) {
      Object* row = static_cast<Object*>(rows.items[i]);
      if (!row) continue;
      // 1.
      ItemList read{kel::result_item(control_attribute, host::type::character),
                    kel::result_item(positioned_attribute, host::type::int32)};
      if (Status s = kel::get_attributes(row, read); host::failed(s)) return s;
      const char control = static_cast<char>(kel::item_int(read[0]));
      ItemList asked{kel::result_item(measure_attribute, host::type::address),
                     kel::int_item(fit_attribute, fit_mode)};
      if (Status s = kel::send_attributes(row, measure_selector, asked); host::failed(s)) return s;
      const auto* measured = static_cast<const MeasureRecord*>(kel::item_object(asked[0]));
      if (!measured) return host::status::bad_request;
      const MeasureRecord r = *measured;

      // 2-4. The row's space and the section with it; a row that does not fit is left out.
      if (limit > 0 && forces_break(control)) {
        context->break_flags[0] = context->break_flags[1] = 1;
        stopped = true;
        break;
      }
      const int32_t space = control_space(control, font, table);
      MeasureRecord next = *measure;
      if (!any) {
        next.width = r.width;
        next.minimum_width = r.minimum_width;
        next.ascent = r.ascent + space;
        next.descent = r.descent;
        next.top = r.top + space;
        next.baseline_offset = r.baseline_offset;
      } else {
        const int32_t gap = space + get_leading(font, &previous, &r);
        next.width = std::max(next.width, r.width);
        next.minimum_width = std::max(next.minimum_width, r.minimum_width);
        next.descent += gap + r.ascent + r.descent;
        next.baseline_offset += gap + previous.descent + r.ascent;
      }
      if (limit > 0 && next.ascent + next.descent > limit) {
        stopped = true;
        break;
      }
      *measure = next;
      any = true;
      previous = r;
      ++counted;

      // 5.
      if (kel::item_int(read[1]) <= 0) {
        ItemList place{kel::int_item(offset_attribute, offset)};
        if (Status s = kel::set_attributes(row, place); host::failed(s)) return s;
      }
      offset += r.ascent + r.descent;
    }
    // 6.
    if (fitted && set == first_section) *fitted = counted;
    if (stopped) break;
  }
  return host::status::ok;
}

int32_t get_leading(const FontRecord* font, const MeasureRecord* earlier,
                    const MeasureRecord* later) {
  if (!font || !earlier || !later || !earlier->width || !later->width) return 0;
  if ((earlier->flags & mf::hidden) || (later->flags & mf::hidden)) return 0;
  if ((earlier->flags & mf::bottom_edge) && (later->flags & mf::top_edge) &&
      !(earlier->flags & mf::keeps_space))
    return font->line_height / 2;
  int32_t d = earlier->ascent + earlier->descent - earlier->baseline_offset;
  int32_t a = later->top;
  if (earlier->flags & mf::bottom_edge) d = std::min(d, font->descent);
  if (later->flags & mf::top_edge) a = std::min(a, font->ascent);
  if (d < 0) d = font->descent;
  if (a < 0) a = font->ascent;
  int32_t result = font->line_height - d - a;
  if (result % 2) --result;
  return std::max(result, 0);
}

uint32_t get_rules(uint32_t edges, uint32_t table_bits, uint32_t position) {
  const uint32_t e = edges;
  const uint32_t t = table_bits & 0xFFFFFF;
  const bool groups = t & table_bit::groups;
  uint32_t r = 0;
  // The side looked at first: drawn for a rule between rows or columns (or at a group edge)
  // where the cell is not at the table's edge, and for the frame where it is.
  const auto first_side = [&](uint32_t side, uint32_t keep, uint32_t between, uint32_t group,
                              uint32_t refuse) {
    if (e & keep) return;
    const bool draw = ((t & between) && !(e & side)) || (groups && (e & group) && !(e & side)) ||
                      ((t & side) && (e & side));
    r |= draw ? side : refuse;
  };
  // The opposite side only at an edge of the cell: drawn where the frame is.
  const auto other_side = [&](uint32_t side, uint32_t keep, uint32_t refuse) {
    if ((e & side) && !(e & keep)) r |= (t & side) ? side : refuse;
  };
  if (position & rb::bottom) {
    first_side(rb::bottom, edge_bit::keep_bottom, table_bit::rows, edge_bit::group_bottom,
               rb::no_bottom);
    other_side(rb::top, edge_bit::keep_top, rb::no_top);
  } else {
    first_side(rb::top, edge_bit::keep_top, table_bit::rows, edge_bit::group_top, rb::no_top);
    other_side(rb::bottom, edge_bit::keep_bottom, rb::no_bottom);
  }
  // Columns have no group edges.
  if (position & rb::right) {
    first_side(rb::right, edge_bit::keep_right, table_bit::columns, 0, rb::no_right);
    other_side(rb::left, edge_bit::keep_left, rb::no_left);
  } else {
    first_side(rb::left, edge_bit::keep_left, table_bit::columns, 0, rb::no_left);
    other_side(rb::right, edge_bit::keep_right, rb::no_right);
  }
  r |= e & edge_bit::kept;
  if (e & edge_bit::hidden) {
    r |= (e & r & (rb::top | rb::bottom)) ? edge_bit::hidden : edge_bit::hidden_sides;
  }
  r |= t & table_bit::spacing_made;
  return r;
}

Status keep_first_column_as_stub(Object* document) {
  constexpr int16_t current_table = 662;
  constexpr int16_t stub_count = 1612;
  if (!document) return host::status::ok;
  ItemList table_asked{kel::result_item(current_table, host::type::object)};
  Status status = kel::get_attributes(document, table_asked);
  auto* table = static_cast<Object*>(kel::item_object(table_asked[0]));
  if (host::failed(status) || !table) return status;
  ItemList stubs{kel::result_item(stub_count, host::type::int32)};
  if (host::failed(status = kel::get_attributes(table, stubs)) || kel::item_int(stubs[0]) != 0)
    return status;
  ItemList first{kel::int_item(stub_count, 1)};
  return kel::set_attributes(table, first);
}
