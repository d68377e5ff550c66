// PRINTER.TABLE: the printer destination's table. It keeps every row and cell it is given,
// and produces them onto pages at its end (or, for a long table, in batches of body rows as
// they come): the rows are positioned by the table's JUST, its head and foot measured into
// the page's reserves, and each row handed to the document's placement, which breaks pages
// and asks the table again for its foot and head there. Panels are psotpnl.cpp's.
#include "printer/psotbl.h"

#include <algorithm>
#include <vector>

#include "common/classarg.h"
#include "common/classload.h"
#include "common/genpanel.h"
#include "common/genutil.h"
#include "common/styleslots.h"
#include "common/wobmth.h"
#include "gendoc/gentheld.h"
#include "gendoc/gentrow.h"
#include "host/services.h"
#include "host/views.h"
#include "printer/psobug.h"
#include "printer/psodoc.h"
#include "printer/psopage.h"
#include "printer/psotcell.h"

namespace kel::printer {

using host::AttributeItem;
using host::Object;
using host::Status;

namespace {

namespace tsel {
constexpr int32_t head_start = 829;
constexpr int32_t row_start = 835;
constexpr int32_t row_end = 837;
constexpr int32_t calculate_colwidths = 1753;
constexpr int32_t do_mods = 2554;
}  // namespace tsel

namespace tattr {
constexpr int16_t output_width = 278;
constexpr int16_t split_flags = 2275;
constexpr int16_t clear = 862;
constexpr int16_t page_edge_test = 2357;
constexpr int16_t column_pass = 1754;
constexpr int16_t fit_mode = 2046;
constexpr int16_t table_x = 2508;
constexpr int16_t replay_removed = 2555;
constexpr int16_t page_setting = 948;
constexpr int16_t positioned = 2234;  // above 0: the row has its offset in its section
constexpr int16_t offset = 1051;      // the row's offset in its section
}  // namespace tattr

// Resolved slots beyond those of common/styleslots.h.
constexpr int32_t second_font_slot = 72;
// The option bit of the view's table record that asks for a page before the table.
constexpr int32_t explicit_page_break = 0x1;
constexpr uint32_t wrapped_marks = 0x1F000000;
constexpr uint32_t redone_edges = 0xC;
constexpr uint32_t page_edges = 0xC00000;  // a row's top, bottom at a page's edge
constexpr int32_t remeasure_fit = -3;
constexpr int32_t measure_again = -2;  // sizes afresh, offsets kept

Table table_of(void* object, void* class_argument) {
  auto& g = parent_data<gendoc::TableFields>(object, class_argument);
  return Table{static_cast<Object*>(object), g, instance_data<TableOwn>(object, class_argument),
               g.print_context};
}

const FontRecord* slot_font(const AttributeItem* slots, int32_t slot) {
  if (!slots || !slots[slot].type) return nullptr;
  return static_cast<const FontRecord*>(slots[slot].value.address);
}

const FontRecord* second_font(const Table& t) {
  const FontRecord* font = slot_font(t.g.columns.slots, second_font_slot);
  return font ? font : table_font(t);
}

char slot_letter(const AttributeItem* slots, int32_t slot) {
  return slots && slots[slot].type ? static_cast<char>(item_int(slots[slot])) : '\0';
}

std::string_view slot_text(const AttributeItem* slots, int32_t slot) {
  if (!slots || slots[slot].type != host::type::string) return {};
  return item_text(slots[slot]);
}

Status section_of_rows(const Table& t, int32_t section, int32_t fit_mode) {
  const ObjectList& rows = t.g.rows[section];
  for (int32_t i = 0; i < rows.count; ++i) {
    auto* row = static_cast<Object*>(rows.items[i]);
    if (!row) continue;
    const Status status =
        send_items(row, psel::measure,
                   {int_item(pattr::remeasure, 0), int_item(tattr::column_pass, 1),
                    int_item(tattr::fit_mode, fit_mode)});
    if (host::failed(status)) return status;
  }
  return host::status::ok;
}

}  // namespace

// ---- shared with the panels

const FontRecord* table_font(const Table& t) {
  const FontRecord* font = slot_font(t.g.columns.slots, slot::font);
  return font ? font : t.c->default_font;
}

int32_t table_slot(const Table& t, int32_t slot) {
  const AttributeItem* slots = t.g.columns.slots;
  return slots && slots[slot].type ? item_int(slots[slot]) : 0;
}

Status section_height(const Table& t, int32_t section, int32_t fit_mode, int32_t limit,
                      int32_t first, int32_t count, int32_t* height, int32_t* fitted) {
  MeasureRecord m{};
  const Status status = measure_table_section(t.c, &t.g.columns, t.g.rows, &m, section, t.self,
                                              fit_mode, limit, fitted, first, count);
  *height = m.ascent + m.descent;
  return status;
}

Status table_vspace(PrintContext* c, double lines) {
  return send_items(c->document, psel::vspace,
                    {double_item(pattr::space_before, lines), int_item(pattr::space_flag, 0)});
}

Status table_vspace(PrintContext* c) { return send_items(c->document, psel::vspace, {}); }

Status request_page(PrintContext* c) {
  return send_items(c->document, psel::start_page, {int_item(pattr::page_break, 2)});
}

Status table_image(const Table& t, int32_t slot) {
  const std::string_view text = slot_text(t.g.columns.slots, slot);
  if (text.empty()) return host::status::ok;
  return put_image(t.c, text.data(), static_cast<int32_t>(text.size()));
}

Status set_row_pos(const Table& t, int32_t width, int32_t available, int32_t section,
                   int32_t first, int32_t count) {
  PageState& p = t.c->page;
  Status status = host::status::ok;
  // 1.
  const char just = slot_letter(t.g.columns.slots, slot::justification);
  if (just == 'R') t.g.x_offset = available - width;
  else if (just == 'C') t.g.x_offset = (available - width) / 2;
  const int32_t x = t.g.x_offset;
  // 2.
  if (t.g.manager && host::failed(status = set_int(t.g.manager, tattr::output_width, width)))
    return status;
  // 3.
  if (!t.g.columns.nested) {
    for (int32_t index : {caption_slot::top, caption_slot::bottom, caption_slot::left,
                          caption_slot::right}) {
      const CaptionSlot& caption = p.captions[index];
      if (!caption.object) continue;
      int32_t at = x;
      if (index == caption_slot::right) {
        at = x - caption.width;
      } else if (index != caption_slot::left) {
        ItemList read{result_item(pattr::resolved, host::type::address)};
        const auto* slots = host::failed(get_attributes(caption.object, read))
                                ? nullptr
                                : static_cast<const AttributeItem*>(item_object(read[0]));
        const char own = slot_letter(slots, slot::justification);
        const int32_t d = own == 'R' ? width - caption.width
                          : own == 'C' ? (width - caption.width) / 2
                                       : 0;
        at = std::max(d + x, 0);
        if (at + caption.width > p.available_width) at = p.available_width - caption.width;
      }
      status = set_items(caption.object, {int_item(pattr::x, at), int_item(tattr::table_x, 1)});
      if (host::failed(status)) return status;
    }
  }
  // 4.
  const bool all = section == produce_mode::whole || section == produce_mode::early;
  const int32_t from = all ? row_set::head : section;
  const int32_t to = all ? row_set::foot : section;
  const bool marks = (t.g.columns.table_flags & layout_flag::wrapped) && t.g.columns.panel_count;
  Object* last = nullptr;
  for (int32_t set = from; set <= to; ++set) {
    const ObjectList& rows = t.g.rows[set];
    const int32_t start = set == from ? first : 0;
    const int32_t end = set == from && count > 0 ? std::min(rows.count, start + count) : rows.count;
    for (int32_t i = std::max(start, 0); i < end; ++i) {
      auto* row = static_cast<Object*>(rows.items[i]);
      if (!row) continue;
      last = row;
      if (host::failed(status = set_int(row, pattr::x, x))) return status;
      if (marks && host::failed(status = wrapped_row_marks(t, row))) return status;
    }
  }
  // 5.
  if (count > 0 && last)
    status = send_items(t.self, psel::page_edge,
                        {object_item(pattr::position, last), int_item(pattr::position, 8)});
  return status;
}

namespace {

// The body rows of an early batch measured in the widths they are drawn in as each is placed,
// not all before the first: a batch places a page of rows and keeps the rest for the next
// batch, which measures them again. Each row gets its offset in the body as the section
// measure gives it.
struct BodyMeasure {
  int32_t offset = 0;
};

Status measure_for_placing(Object* row, BodyMeasure& m) {
  const int32_t positioned = get_int(row, tattr::positioned, 0);
  ItemList asked{result_item(pattr::size_record, host::type::address),
                 int_item(tattr::fit_mode, measure_again)};
  Status status = send_attributes(row, psel::measure, asked);
  if (host::failed(status)) return status;
  const auto* measured = static_cast<const MeasureRecord*>(item_object(asked[0]));
  if (!measured) return host::status::bad_request;
  const int32_t height = measured->ascent + measured->descent;
  if (positioned <= 0 && host::failed(status = set_int(row, tattr::offset, m.offset)))
    return status;
  m.offset += height;
  return status;
}

Status place_rows(const Table& t, int32_t section, int32_t first, int32_t count,
                  BodyMeasure* body_measure) {
  PageState& p = t.c->page;
  // 1.
  const int32_t mode = p.placement_mode;
  Status status = host::status::ok;
  // 2.
  const bool all = section == produce_mode::whole || section == produce_mode::early;
  const int32_t from = all ? (t.own.head_produced ? row_set::body : row_set::head) : section;
  const int32_t to = all ? row_set::foot : section;
  if (from == row_set::head) t.own.head_produced = 1;
  const int32_t panel = t.c->current_panel;
  const int32_t last_panel = t.g.columns.panel_count - 1;
  for (int32_t set = from; set <= to && !host::failed(status); ++set) {
    ObjectList& rows = t.g.rows[set];
    ObjectList& owned = t.g.owned[set];
    // 4. The foot goes into the room kept for it. Its reserve is given back before the
    // table's last foot only: a foot placed at a page's end leaves it for the pages after.
    if (set == row_set::foot && rows.count > 0) {
      p.bottom_caption = 1;
      if (host::failed(status = place_(t.c, nullptr, 0))) break;
      if (all) p.bottom_reserve = 0;
    }
    // 3.
    const int32_t start = set == from ? std::max(first, 0) : 0;
    const int32_t end = set == from && count > 0 ? std::min(rows.count, start + count) : rows.count;
    for (int32_t i = start; i < end; ++i) {
      auto* row = static_cast<Object*>(rows.items[i]);
      if (!row) continue;
      const int32_t split = get_int(row, tattr::split_flags, 0);
      if (panel >= 0 && (((split & 1) && panel != 0) || ((split & 2) && panel != last_panel))) {
        status = send_items(row, psel::set_edges,
                            {int_item(pattr::position, static_cast<int32_t>(wrapped_marks)),
                             int_item(tattr::clear, 1)});
        if (host::failed(status)) break;
        continue;
      }
      if (set == row_set::body && (panel < 0 || panel == last_panel)) {
        // From now on the page owns it.
        if (i < owned.count) owned.items[i] = row;
      } else if (host::failed(status = bind(row))) {
        break;
      }
      if (set == row_set::body && body_measure &&
          host::failed(status = measure_for_placing(row, *body_measure)))
        break;
      p.placement_mode = set == row_set::head ? 2 : 0;
      if (host::failed(status = place_(t.c, row, 0))) break;
      // The page was completed under the table's control: the rest waits.
      if (!p.page) break;
    }
  }
  // 5.
  p.placement_mode = mode;
  return status;
}

}  // namespace

Status produce_section(const Table& t, int32_t section, int32_t first, int32_t count) {
  return place_rows(t, section, first, count, nullptr);
}

namespace {

// ---- production

// Step 4 of produce: the table placed in side-by-side columns of the page.
struct AcrossColumns {
  bool active = false;
  int32_t width = 0, gap = 0, lowest = 0, first_top = 0, available = 0;
  PageRecord* page = nullptr;
  int32_t next_page_number = 0;
};

Status produce(const Table& t, int32_t mode) {
  PrintContext* c = t.c;
  PageState& p = c->page;
  Status status = host::status::ok;
  // 1.
  if (p.no_carry || p.keep_together_off) return host::status::ok;
  // 2.
  p.no_carry = 1;
  status = place_(c, nullptr, 0);
  p.no_carry = 0;
  if (host::failed(status)) return status;
  p.keep_together_off = p.in_page_started && mode == produce_mode::head ? 1 : 0;
  const bool all = mode == produce_mode::whole || mode == produce_mode::early;
  // 3.
  if (all && t.g.modified) {
    const ObjectList& body = t.g.rows[row_set::body];
    for (int32_t i = body.count - 1; i >= 0; --i) {
      auto* row = static_cast<Object*>(body.items[i]);
      if (row && host::failed(status = send_items(row, tsel::do_mods,
                                                  {int_item(tattr::replay_removed, 1)})))
        return status;
    }
  }
  // 4.
  const FontRecord* font = table_font(t);
  const int32_t columns = std::max(t.g.columns.block_count, 1);
  AcrossColumns kept;
  if ((columns > 1 && mode == produce_mode::whole) || mode == produce_mode::early) {
    kept = {true,   p.across_width, p.across_gap,          p.across_lowest, p.first_top,
            p.available_width, p.page, p.next_page_number};
    p.across_gap = 3 * (font ? font->zero_width : 0);
    const int32_t width = (p.available_width - (columns - 1) * p.across_gap) / columns;
    p.across_width = p.available_width = width;
    p.across_lowest = p.y;
    p.first_top = -1;
    t.g.columns.available_width = width;
  }
  // 5.
  const int32_t line = font ? font->line_height : 0;
  const double v = line ? static_cast<double>(table_slot(t, slot::cell_padding)) / line : 0.0;
  if (mode == produce_mode::head || (all && !t.own.head_produced)) {
    if (host::failed(status = table_vspace(c, v))) return status;
  }
  if (t.g.columns.panel_count > 0) {
    // 6.
    status = produce_panels(t, mode);
  } else {
    // 7.1.
    c->current_panel = -1;
    // 7.2.
    if (all) {
      status = set_row_pos(t, t.g.columns.table_width, p.available_width, produce_mode::whole, 0, 0);
      // The rows were measured as they ended, before the columns had their widths: every
      // row is measured again in the widths it is drawn in (an early batch's body rows as
      // they are placed, step 7.7).
      int32_t head = 0, foot = 0;
      if (mode == produce_mode::early) {
        if (!host::failed(status))
          status = section_height(t, row_set::head, measure_again, 0, 0, 0, &head, nullptr);
        if (!host::failed(status))
          status = section_height(t, row_set::foot, measure_again, 0, 0, 0, &foot, nullptr);
      } else if (!host::failed(status)) {
        status = section_height(t, row_set::all, measure_again, 0, 0, 0, &head, nullptr);
      }
      if (!host::failed(status))
        status = section_height(t, row_set::head, 0, 0, 0, 0, &head, nullptr);
      if (!host::failed(status))
        status = section_height(t, row_set::foot, 0, 0, 0, 0, &foot, nullptr);
      if (host::failed(status)) return status;
      p.top_reserve = head;
      p.bottom_reserve = foot ? foot : table_slot(t, slot::border_width);
      p.extra_reserve = table_slot(t, slot::cell_padding);
    }
    // 7.3.
    p.no_carry = 1;
    status = place_(c, nullptr, 0);
    p.no_carry = 0;
    if (host::failed(status)) return status;
    // 7.4. The room the table's opening needs: its captions and head, two body rows at least,
    // its foot, and the space before it.
    if (all) {
      const FontRecord* second = second_font(t);
      const int32_t border = table_slot(t, slot::border_width);
      int32_t need = ((second ? second->ascent + second->descent : 0) + 2 * p.extra_reserve +
                      table_slot(t, slot::cell_spacing)) *
                     std::max(t.g.attribute_2468, 2);
      if (!p.byline_placed) need += p.captions[caption_slot::byline].height;
      need += p.captions[caption_slot::top].height;
      if (!t.own.head_produced) need += p.top_reserve;
      need += 2 * border + p.bottom_reserve;
      need += static_cast<int32_t>(std::max(line, p.line_height_above) * p.space_before);
      need += p.extra_reserve + p.captions[caption_slot::bottom].height;
      // The table's titles go to the new page with it; when they are all the page holds, a
      // new page holds no more, and the table starts here.
      if (p.page_top == 0 && p.y + need > p.bottom_limit) {
        const int32_t titles = p.table_breaks ? 0 : trailing_keepers(p);
        status = titles == 0 ? request_page(c)
                 : titles > 0 ? new_page_carrying(c, titles)
                              : host::status::ok;
        if (host::failed(status)) return status;
      }
    }
    // 7.5.
    if (all && !t.g.columns.nested && !t.own.head_produced) {
      if (!p.byline_placed && host::failed(status = do_caption(c, caption_slot::byline)))
        return status;
      if (host::failed(status = do_caption(c, caption_slot::top))) return status;
      if (host::failed(status = table_image(t, pslot::preimage))) return status;
      if (host::failed(status = do_caption(c, caption_slot::left))) return status;
      if (host::failed(status = do_caption(c, caption_slot::right))) return status;
    }
    // 7.6.
    if (mode == produce_mode::early) {
      if (!t.own.head_produced &&
          host::failed(status = send_items(t.self, psel::produce,
                                           {int_item(pattr::section, produce_mode::head)})))
        return status;
      mode = produce_mode::body;
    }
    // 7.7.
    BodyMeasure body_measure;
    status = place_rows(t, mode, 0, 0, all ? &body_measure : nullptr);
  }
  if (host::failed(status)) return status;
  // 8. A page the table completed under its control is done: placing nothing would open
  // the next one here, only for the batch's end to drop it again once drawn.
  if (kept.active) {
    if (p.page && host::failed(status = place_(c, nullptr, 0))) return status;
    p.y = std::max(p.y, p.across_lowest);
    p.across_x = (p.across_x + p.across_width + kept.gap) / (kept.available + kept.gap);
    p.across_gap = kept.gap;
    p.across_width = kept.width;
    p.available_width = kept.available;
    if (p.page == kept.page && p.next_page_number == kept.next_page_number) {
      p.across_lowest = kept.lowest;
      p.first_top = kept.first_top;
    }
  }
  // 9.
  if (host::failed(status = table_image(t, pslot::postimage))) return status;
  if (p.page && host::failed(status = place_(c, nullptr, 0))) return status;
  p.keep_together_off = 0;
  // 10. An early batch placed without panels went on as the body.
  if (mode == produce_mode::foot || mode == produce_mode::whole || mode == produce_mode::early)
    status = table_vspace(c, v);
  return status;
}

// Where GENDOC.TROW's part lies in the rows of the last class met.
PartPlace row_place{};

// Early production: the body rows so far go onto pages now, before the table ends.
Status produce_early(const Table& t) {
  PrintContext* c = t.c;
  PageState& p = c->page;
  Object* agent = c->output_agent;
  Status status = host::status::ok;
  // 1.
  const int32_t columns = t.g.columns.block_count;
  const int32_t available = t.g.columns.available_width;
  if (host::failed(status = send_items(t.self, tsel::calculate_colwidths, {}))) return status;
  // 2.
  if (p.page && host::failed(status = place_(c, nullptr, 0))) return status;
  if (host::failed(status = request_page(c))) return status;
  // 3.
  p.table_breaks = 1;
  p.table_opening_placed = 0;
  status = send_items(t.self, psel::produce, {int_item(pattr::section, produce_mode::early)});
  if (host::failed(status)) return status;
  // 4.
  if (!p.table_breaks) {
    p.no_carry = 1;
    status = request_page(c);
    p.no_carry = 0;
  } else if (p.page) {
    status = agent ? send_items(agent, psel::new_page, {int_item(pattr::keep, 1)})
                   : send_items(c->document, psel::new_page, {int_item(pattr::keep, 1)});
  }
  if (host::failed(status)) return status;
  // 5.
  p.table_breaks = 0;
  t.g.columns.panel_count = 0;
  for (gendoc::ColumnLayout* column = t.g.columns.all_columns; column;
       column = column->next_in_table) {
    column->next = column->next_in_table;
    column->panel = 0;
    column->excluded = 0;
  }
  ++c->columns_written;
  c->panel_columns = nullptr;
  ++t.g.columns.panels_numbered;
  t.g.columns.first_column = t.g.columns.all_columns;
  t.g.columns.column_count = t.g.columns.total_column_count;
  // 6.
  if (host::failed(status = section_of_rows(t, row_set::head, remeasure_fit))) return status;
  if (host::failed(status = section_of_rows(t, row_set::foot, remeasure_fit))) return status;
  // 7, 8. The rows drawn (or already let go by their page) leave the table; those held are
  // sent their column pass. The table takes the held rows' batch first, and sends the passes
  // itself: a row with nothing changed since its last column pass skips it, unsent.
  ItemList start{int_item(gendoc::held_rows::step, 0),
                 result_item(gendoc::held_rows::batch, host::type::address)};
  if (host::failed(status = send_attributes(t.self, gendoc::held_rows::selector, start)))
    return status;
  void* batch = item_object(start[1]);
  ObjectList& body = t.g.rows[row_set::body];
  ObjectList& owned = t.g.owned[row_set::body];
  std::vector<Object*> held;
  held.reserve(static_cast<size_t>(body.count));
  int32_t done = 0;
  bool leading = true;
  for (int32_t i = 0; i < body.count; ++i) {
    auto* row = static_cast<Object*>(body.items[i]);
    // A row of PRINTER.ROW itself has its words read in place.
    PlacedFields* placed = placed_row(row);
    gendoc::RowFields* g = placed ? placed_part<gendoc::RowFields>(row_place, row, "GENDOC", "TROW")
                                  : nullptr;
    if (!row || (g ? placed->drawn_on : get_int(row, pattr::page_number, 0)) != 0) {
      if (leading) ++done;
      continue;
    }
    leading = false;
    if (g) {
      // As the set the host serves would: the row's write stamp marks the change.
      if (placed->on_page < 0) {
        placed->on_page = 0;
        ++g->write_stamp;
      }
    } else if (get_int(row, pattr::on_page, 0) < 0 &&
               host::failed(status = set_int(row, pattr::on_page, 0))) {
      return status;
    }
    // A row placed but never drawn is the table's again.
    if (i < owned.count) owned.items[i] = nullptr;
    // The test clears the row's top and bottom only where they are a page's: a row on no
    // page's edge (nearly every held row) would be sent, with its cells, nothing to change.
    const auto edges = g ? g->edge_bits : static_cast<uint32_t>(get_int(row, pattr::edges, -1));
    if ((edges & page_edges) &&
        host::failed(status = send_items(row, psel::set_edges,
                                         {int_item(pattr::position, static_cast<int32_t>(redone_edges)),
                                          int_item(tattr::clear, 1), int_item(tattr::page_edge_test, 1)})))
      return status;
    held.push_back(row);
  }
  // Each held row's column pass (a row's edges cleared above are its own and its cells': none
  // of them is read by another row's pass), and the batch's end.
  if (host::failed(status = send_items(t.self, gendoc::held_rows::selector,
                                       {int_item(gendoc::held_rows::step, 2),
                                        address_item(gendoc::held_rows::batch, batch),
                                        address_item(gendoc::held_rows::rows, held.data()),
                                        int_item(gendoc::held_rows::row_count, static_cast<int32_t>(held.size())),
                                        int_item(tattr::fit_mode, remeasure_fit)})))
    return status;
  if (batch && host::failed(status = send_items(t.self, gendoc::held_rows::selector,
                                                {int_item(gendoc::held_rows::step, 1),
                                                 address_item(gendoc::held_rows::batch, batch)})))
    return status;
  lose_gen_objs(&body, 0, done);
  lose_gen_objs(&owned, 0, done);
  // 9.
  t.g.columns.block_count = columns;
  t.g.columns.available_width = available;
  t.own.head_produced = 0;
  // 10.
  return agent ? send_items(agent, psel::new_page,
                            {int_item(pattr::page_break, 1), int_item(pattr::keep, 1)})
               : send_items(c->document, psel::new_page, {int_item(pattr::keep, 1)});
}

// ---- message routines

Status table_new(void* info, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  Status status = parent_new(info, class_argument, count, list);
  if (host::failed(status)) return status;
  auto* self = static_cast<Object*>(list[0].value.address);
  if (!self) return host::status::no_memory;
  const Table t = table_of(self, class_argument);
  t.g.row_set_flags = gendoc::row_set_flag::kept;
  PrintContext* c = t.c;
  if (!c) return status;
  const auto* view = static_cast<const host::TableRecord*>(t.g.view_table);
  if (view && (view->options & explicit_page_break) && !zbugi("-pso_skip_explicit")) {
    const int32_t setting = c->output_agent ? get_int(c->output_agent, tattr::page_setting, 0) : 1;
    if (setting > 0 && host::failed(status = request_page(c))) return status;
  }
  c->page.table_opening_placed = 0;
  return status;
}

Status table_render(void* object, void* class_argument, int32_t, int32_t count,
                    AttributeItem* list) {
  const Table t = table_of(object, class_argument);
  const int32_t x = find_int(list, count, pattr::x, 0);
  const int32_t y = find_int(list, count, pattr::y, 0) + t.g.y_offset;
  for (const ObjectList& rows : t.g.rows) {
    for (int32_t i = 0; i < rows.count; ++i) {
      auto* row = static_cast<Object*>(rows.items[i]);
      if (!row) continue;
      const Status status = send_items(
          row, psel::render,
          {int_item(pattr::x, x), int_item(pattr::y, y), object_item(pattr::table, t.self)});
      if (host::failed(status)) return status;
    }
  }
  return host::status::ok;
}

Status table_produce(void* object, void* class_argument, int32_t, int32_t count,
                     AttributeItem* list) {
  const Table t = table_of(object, class_argument);
  if (!t.c) return host::status::ok;
  return produce(t, find_int(list, count, pattr::section, produce_mode::whole));
}

Status table_head_start(void* object, void* class_argument, int32_t selector, int32_t count,
                        AttributeItem* list) {
  const Table t = table_of(object, class_argument);
  Status status = host::status::ok;
  if (t.c && t.g.rows[row_set::body].count > 0) {
    // A new head after body rows: the table so far is produced first.
    status = send_items(t.self, tsel::calculate_colwidths, {});
    if (!host::failed(status))
      status = send_items(t.self, psel::produce, {int_item(pattr::section, produce_mode::whole)});
    if (host::failed(status)) return status;
    t.g.rows[row_set::body].count = 0;
    t.g.owned[row_set::body].count = 0;
    t.own.head_produced = 0;
    if (t.c->flags & print_flags::measuring) xpmlog(580, 368);
  }
  const auto* request = static_cast<const host::ClassLoadRequest*>(class_argument);
  return wobmth(t.self, request->parent_class, selector, count, list);
}

Status table_row_start(void* object, void* class_argument, int32_t selector, int32_t count,
                       AttributeItem* list) {
  const Table t = table_of(object, class_argument);
  const auto* request = static_cast<const host::ClassLoadRequest*>(class_argument);
  Status status = wobmth(t.self, request->parent_class, selector, count, list);
  if (host::failed(status) || !t.g.current_row) return status;
  const int32_t keep = get_int(t.g.current_row, pattr::keep_next, 0);
  if (keep <= 2) status = set_int(t.g.current_row, pattr::keep_next, 3);
  return status;
}

Status table_row_end(void* object, void* class_argument, int32_t selector, int32_t count,
                     AttributeItem* list) {
  const Table t = table_of(object, class_argument);
  Status status = host::status::ok;
  if (t.c && t.g.row_set == row_set::body && !(t.c->flags & print_flags::measuring) &&
      t.g.rows[row_set::body].count >
          static_cast<int64_t>(t.c->page.table_row_limit) * std::max(t.g.columns.block_count, 1))
    status = produce_early(t);
  const auto* request = static_cast<const host::ClassLoadRequest*>(class_argument);
  const Status ended = wobmth(t.self, request->parent_class, selector, count, list);
  return host::failed(status) ? status : ended;
}

constexpr MethodRegistration methods[] = {
    {psel::new_object, &table_new, host::registration::class_method},
    {psel::render, &table_render},
    {psel::produce, &table_produce},
    {tsel::row_end, &table_row_end},
    {tsel::head_start, &table_head_start},
    {tsel::row_start, &table_row_start},
};

constexpr host::AttributeTableEntry field(int16_t code, size_t offset) {
  return {.code = code,
          .offset = static_cast<int32_t>(offset),
          .flags = host::attribute_flags::ordinary,
          .type = host::type::int32};
}

constexpr host::AttributeTableEntry attributes[] = {
    field(pattr::pad_above, offsetof(TableOwn, top_pad)),
    field(pattr::pad_below, offsetof(TableOwn, bottom_pad)),
    field(pattr::produced_rows, offsetof(TableOwn, head_produced)),
};

constexpr const char* module_names[] = {"KELPSO  "};

}  // namespace

}  // namespace kel::printer

host::Status psotbl(host::ClassLoadRequest* request) {
  using namespace kel::printer;
  return kel::load_class(request, {.name_space = "PRINTER",
                                   .class_name = "TABLE",
                                   .parent = "GENDOC.TABLE",
                                   .module_names = module_names,
                                   .class_flags = 1 | host::class_flags::own_block,
                                   .instance_size = sizeof(TableOwn),
                                   .methods = methods,
                                   .attributes = attributes});
}
