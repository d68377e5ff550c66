// PRINTER.TABLE's panels: a table whose columns the generic layout cut into panels is placed
// as stacked panels (all on one page, one under another), as panel runs (a run of body rows
// that fills a page, shown in every panel, each panel on a page of its own), or as wrapped
// rows (each row's panels directly under one another). Stub columns stand in every panel;
// the edge marks of wrapped rows let a stub cell's text show in one line of its row only.
#include <algorithm>
#include <climits>
#include <optional>

#include "common/genpanel.h"
#include "common/genutil.h"
#include "common/styleslots.h"
#include "printer/psodoc.h"
#include "printer/psopage.h"
#include "printer/psorowpnl.h"
#include "printer/psotcell.h"
#include "printer/psotbl.h"

namespace kel::printer {

using host::AttributeItem;
using host::Object;
using host::Status;

namespace {

namespace nattr {
// Sent with value 1 in wrapped_row_marks, it makes a set_edges message take the given bits off
// instead of putting them on.
constexpr int16_t clear = 862;
constexpr int16_t stubs = 2360;       // 1 the stub cells; a letter those of that VJUST
constexpr int16_t within = 2361;      // answer: 0 when the row has cells beyond its stubs
constexpr int16_t row_group = 2398;   // the largest row span starting in the row
}  // namespace nattr

constexpr int32_t measure_again = -2;
// The keep_next value wrapped_row_marks gives a row in every panel but the last.
constexpr int32_t wrapped_keep = 30;
// A fraction of the table font's line height: with a line of 20 units it comes to 4 units.
constexpr double wrapped_gap = 0.2;

namespace mark {
// Covers no_top, no_bottom and hidden (together 0x1C000000) and the two bits below them, so one
// clearing message resets a row before its marks are set anew.
constexpr int32_t all = 0x1F000000;
constexpr int32_t no_top = 0x04000000;
constexpr int32_t no_bottom = 0x08000000;
constexpr int32_t hidden = 0x10000000;
// Contains the bit of top, so clearing it takes the upper edge away too.
constexpr int32_t top_sides = 0x404;
constexpr int32_t top = 0x4;
constexpr int32_t bottom = 0x8;
}  // namespace mark

// Sends the bits as the position item, followed by whatever the caller adds. The extra items
// decide how the bits are meant: nattr::clear takes them off, nattr::stubs limits them to the stub
// cells.
Status edges(Object* row, int32_t bits, ItemList more = {}) {
  ItemList items{int_item(pattr::position, bits)};
  for (int32_t i = 0; i < more.count(); ++i) items.add(more[static_cast<size_t>(i)]);
  return send_attributes(row, psel::set_edges, items);
}

// Makes one panel's columns the current ones. Measuring, positioning and placing all work on the
// current panel, so each loop over the panels calls this first. The cells kept by panel are passed
// along when the context has them, otherwise null.
Status choose_panel(const Table& t, int32_t panel, int32_t flags = 0) {
  PanelColumns* known = t.c->panel_cells ? t.c->panel_cells->columns() : nullptr;
  return set_panel(t.c, &t.g.columns, t.g.rows, panel, flags, nullptr, known);
}

// The width of the current panel: the whole table's with flag 0x4, else to the right edge of
// its last column.
int32_t panel_width(const Table& t, int32_t panel) {
  if (t.g.columns.table_flags & layout_flag::full_width) return t.g.columns.table_width;
  // Callers choose the panel beforehand, and the walk depends on it: it starts at first_column and
  // stops before the first column of another panel. A negative panel number doesn't stop it. If
  // the last column has x 300 and total width 120, the answer is 420.
  const gendoc::ColumnLayout* last = t.g.columns.first_column;
  if (!last) return 0;
  while (last->next && (last->next->panel == panel || last->next->panel < 0)) last = last->next;
  return last->x + last->total_width;
}

Status flush(PrintContext* c) { return place_(c, nullptr, 0); }

// The page between two runs.
Status panel_newpage(const Table& t) {
  PageState& p = t.c->page;
  // 1.
  if (p.in_page_started) return host::status::ok;
  // 2.
  p.table_opening_placed = 0;
  // Set just for the time of the request and taken back below once it succeeds. Wrapped and
  // flowing tables leave it alone.
  if (!(t.g.columns.table_flags & (layout_flag::wrapped | layout_flag::flow))) p.no_carry = 1;
  // 3.
  Status status = host::status::ok;
  // With this flag set no page is requested here, and the call still succeeds. Otherwise the
  // request goes to the output agent if there is one, else straight to the document.
  if (!t.c->break_flags[1]) {
    status = t.c->output_agent
                 ? send_items(t.c->output_agent, psel::new_page, {int_item(pattr::page_break, 1)})
                 : send_items(t.c->document, psel::new_page, {});
  }
  // 4.
  if (!host::failed(status)) p.no_carry = 0;
  return status;
}

// The page the whole table moves to, with the titles that keep with it.
Status newpage_with_titles(const Table& t) {
  PageState& p = t.c->page;
  if (p.in_page_started) return host::status::ok;
  // Three cases: zero means no titles to take along, so a plain new page does; a negative answer
  // means no new page at all; a positive one is the number of placed items carried over.
  const int32_t titles = trailing_keepers(p);
  if (titles == 0) return panel_newpage(t);
  if (titles < 0) return host::status::ok;
  p.table_opening_placed = 0;
  return new_page_carrying(t.c, titles);
}

// How many body rows from first fit in every panel.
int32_t fit_panels(const Table& t, bool stacked, int32_t first, Status* status_out) {
  PageState& p = t.c->page;
  const uint32_t flags = t.g.columns.table_flags;
  const int32_t n = std::max(t.g.columns.panel_count, 1);
  const FontRecord* font = table_font(t);
  // Without a font the line height counts as zero, so the gaps between panels and the leading
  // correction further down drop out.
  const int32_t line = font ? font->line_height : 0;
  const int32_t border = table_slot(t, slot::border_width);
  // 1.
  int32_t result = (flags & layout_flag::wrapped) ? 1 : INT_MAX;
  // Cleared before measuring, because produce_panels reads it after this call. Its loop must
  // therefore save the old value before it measures the next run.
  t.c->break_flags[0] = 0;
  // 2.
  const CaptionSlot* captions = p.captions;
  double room = p.bottom_limit - p.y - captions[caption_slot::bottom].height -
                captions[caption_slot::top].height - captions[caption_slot::byline].height -
                std::max(line, p.line_height_above) * p.space_before;
  int32_t h = static_cast<int32_t>(room);
  if (!p.table_opening_placed)
    h -= captions[caption_slot::byline].height + captions[caption_slot::top].height;
  // 3.
  if (stacked || (flags & layout_flag::wrapped)) {
    // Takes off the n - 1 gaps between panels before the room is shared out. With 1000 units left,
    // 3 panels, a line of 10 and a border of 2, stacking leaves 980, and each panel gets 980 / 3 -
    // 2 = 324. With the narrow gap it is 996 / 3 - 2 = 330.
    if (stacked || (flags & layout_flag::full_line)) h -= (n - 1) * line;
    else h = static_cast<int32_t>(h - line * wrapped_gap * (n - 1));
    h = h / n - border;
  } else if (flags & layout_flag::flow) {
    // A flowing table isn't measured: the whole body counts as fitting, so the caller makes a
    // single run of it.
    return t.g.rows[row_set::body].count;
  } else if (flags & layout_flag::runs) {
    // Each panel has a page to itself here, so the room isn't divided by the number of panels.
    h -= border;
  } else {
    h = 0;
  }
  // 4.
  if (font) h -= font->line_height - font->ascent - font->descent;
  // 5.
  Status status = host::status::ok;
  for (int32_t i = 0; i < n; ++i) {
    // Each panel is measured by itself, since the same row can be taller in one panel than in
    // another.
    if (host::failed(status = choose_panel(t, i))) break;
    int32_t limit = h, height = 0, fitted = 0;
    // The head takes room only while the opening is still to come. The foot is taken off every
    // time, as each unwrapped run ends with it.
    if (!p.table_opening_placed) {
      if (host::failed(status = section_height(t, row_set::head, measure_again, 0, 0, 0, &height,
                                               nullptr)))
        break;
      limit -= height;
    }
    if (host::failed(status = section_height(t, row_set::foot, measure_again, 0, 0, 0, &height,
                                             nullptr)))
      break;
    limit -= height;
    // A limit used up still measures with one device unit, so that no row fits.
    status = section_height(t, row_set::body, measure_again, std::max(limit, 1), first, 0, &height,
                            &fitted);
    if (host::failed(status)) break;
    // A run shows the same rows in every panel, so the tightest panel decides: fits of 12, 9 and
    // 11 rows give 9. For wrapped rows the starting value of 1 caps the answer at one row.
    result = std::min(result, fitted);
  }
  // 6.
  if (status_out) *status_out = status;
  return result;
}

// The byline comes before the top caption and is left out if the page already has it. put_panels
// calls this at the opening and again on each new page between panels.
Status opening_captions(const Table& t) {
  PageState& p = t.c->page;
  Status status = host::status::ok;
  if (!p.byline_placed && host::failed(status = do_caption(t.c, caption_slot::byline)))
    return status;
  if (host::failed(status = do_caption(t.c, caption_slot::top))) return status;
  return status;
}

// Positions, measures and places a section's rows for the current panel.
Status panel_section(const Table& t, int32_t width, int32_t section, int32_t first, int32_t count,
                     bool place) {
  PageState& p = t.c->page;
  // Positions come first, then heights, then output; a failure at one step keeps the later ones
  // from running. Head and foot are passed with first and count 0, which stands for the whole
  // section.
  Status status = set_row_pos(t, width, p.available_width, section, first, count);
  // The height isn't used here, but a failed measurement still stops the section from being
  // placed.
  int32_t height = 0;
  if (!host::failed(status))
    status = section_height(t, section, measure_again, 0, first, count, &height, nullptr);
  if (!host::failed(status) && place) status = produce_section(t, section, first, count);
  return status;
}

// One run: the given body rows (or, with a negative count, one row group of the head -1, the
// body -2 or the foot -3) in every panel in turn.
Status put_panels(const Table& t, bool stacked, int32_t first, int32_t* count, bool last_run) {
  PrintContext* c = t.c;
  PageState& p = c->page;
  const uint32_t flags = t.g.columns.table_flags;
  const int32_t n = std::max(t.g.columns.panel_count, 1);
  Status status = host::status::ok;
  // 1.
  int32_t section = row_set::body;
  int32_t rows = *count;
  // A negative count comes from wrapped rows, where head, body and foot are separate runs. The
  // head and foot steps below are therefore skipped for it, or they would be repeated around every
  // row.
  const bool special = *count < 0;
  if (special) {
    // Turns the code into a section index: -1 gives 0, -2 gives 1, -3 gives 2.
    section = -*count - 1;
    const ObjectList& list = t.g.rows[section];
    int32_t length = 1;
    for (int32_t i = 0; i < length && first + i < list.count; ++i) {
      auto* row = static_cast<Object*>(list.items[first + i]);
      if (row) length = std::max(length, get_int(row, nattr::row_group, 1) - i);
    }
    rows = length;
    *count = length;
  }
  // Saved on entry because panel_newpage zeroes the field between panels. All panels of a run must
  // agree on whether the head is shown.
  const bool opening_placed = p.table_opening_placed != 0;
  const auto run = [&]() -> Status {
    // 2.
    if (!opening_placed) {
      if (host::failed(status = opening_captions(t))) return status;
      if (host::failed(status = table_image(t, pslot::preimage))) return status;
      if (host::failed(status = do_caption(c, caption_slot::left))) return status;
      if (host::failed(status = do_caption(c, caption_slot::right))) return status;
    }
    // 3. A measuring pass over every panel before anything is placed.
    for (int32_t i = 0; i < n; ++i) {
      if (host::failed(status = choose_panel(t, i))) return status;
      const int32_t width = panel_width(t, i);
      if (!special && !opening_placed &&
          host::failed(status = panel_section(t, width, row_set::head, 0, 0, false)))
        return status;
      // Zero rows must not reach panel_section, where a count of 0 means the whole section. An
      // empty body still gets its head and foot.
      if (rows != 0 && host::failed(status = panel_section(t, width, section, first, rows, false)))
        return status;
      if (!special && host::failed(status = panel_section(t, width, row_set::foot, 0, 0, false)))
        return status;
    }
    // 4.
    for (int32_t i = 0; i < n; ++i) {
      // 4.1.
      if (t.g.modified && i > 0) {
        const ObjectList& body = t.g.rows[row_set::body];
        for (int32_t r = body.count - 1; r >= 0; --r) {
          auto* row = static_cast<Object*>(body.items[r]);
          if (row && host::failed(status = send_items(row, 2554, {int_item(2555, 1)})))
            return status;
        }
        if (c->panel_cells) c->panel_cells->drop_all();
      }
      // 4.2.
      if (i > 0) {
        // Stacked panels are separated by space. Wrapped panels follow one another with nothing
        // between. Panels in runs each begin a new page and so need their captions again.
        if (stacked) {
          if (host::failed(status = table_vspace(c))) return status;
        } else if (!(flags & layout_flag::wrapped)) {
          if (host::failed(status = panel_newpage(t))) return status;
          if (host::failed(status = opening_captions(t))) return status;
          if (host::failed(status = do_caption(c, caption_slot::left))) return status;
          if (host::failed(status = do_caption(c, caption_slot::right))) return status;
        }
      }
      // 4.3.
      if (host::failed(status = choose_panel(t, i))) return status;
      const int32_t width = panel_width(t, i);
      // 4.4-4.6.
      if (!special && !opening_placed &&
          host::failed(status = panel_section(t, width, row_set::head, 0, 0, true)))
        return status;
      if (rows != 0 && host::failed(status = panel_section(t, width, section, first, rows, true)))
        return status;
      if (!special && host::failed(status = panel_section(t, width, row_set::foot, 0, 0, true)))
        return status;
      // 4.7.
      const CaptionSlot& bottom = p.captions[caption_slot::bottom];
      // Stacked panels share one bottom caption after the last of them, while in runs each panel's
      // page gets its own. On the table's last run a caption whose keep is 2 isn't placed here.
      if (bottom.object && ((stacked && i == n - 1) || (flags & layout_flag::runs)) &&
          (!last_run || bottom.keep != 2)) {
        p.bottom_caption = 1;
        if (host::failed(status = do_caption(c, caption_slot::bottom))) return status;
      }
      // 4.8.
      if (host::failed(status = flush(c))) return status;
    }
    return status;
  };
  status = run();
  // 5.
  p.table_opening_placed = 1;
  return status;
}

}  // namespace

// Sets the marks that make a row's stacked panels look like one row. It works on the current
// panel, so the panel must be chosen first. Marks from the panel before are wiped at the start,
// because the same row object is used for each panel.
Status wrapped_row_marks(const Table& t, Object* row) {
  const int32_t p = t.c->current_panel;
  const int32_t n = t.g.columns.panel_count;
  Status status = host::status::ok;
  // 1.
  if (host::failed(status = edges(row, mark::all, {int_item(nattr::clear, 1)}))) return status;
  // 2.
  if (p != 0) {
    // Below the first panel the stub cells lose their top edge, so the stub reads as one tall
    // cell. The same message asks whether the row has cells beyond its stubs.
    ItemList items{int_item(pattr::position, mark::no_top), int_item(nattr::stubs, 1),
                   result_item(nattr::within, host::type::int32)};
    if (host::failed(status = send_attributes(row, psel::set_edges, items))) return status;
    if (item_int(items[2]) == 0 &&
        host::failed(status = edges(row, mark::top_sides, {int_item(nattr::clear, 1)})))
      return status;
  }
  // 3.
  if (p != n - 1) {
    if (host::failed(status = edges(row, mark::no_bottom))) return status;
    if (host::failed(status = set_int(row, pattr::keep_next, wrapped_keep))) return status;
  }
  // 4.
  if (host::failed(status = edges(row, mark::hidden, {int_item(nattr::stubs, 1)}))) return status;
  // 5-7. The stub's text shows in the line its vertical justification names.
  const auto show = [&](char letter) {
    return edges(row, mark::hidden, {int_item(nattr::clear, 1), int_item(nattr::stubs, letter)});
  };
  if (p == 0 && host::failed(status = show('T'))) return status;
  // Integer division picks the middle line: panel 1 of 3, panel 2 of 4, counting from 0. With two
  // panels, centred and bottom text both show in panel 1; with a single panel all three tests
  // hold.
  if (p == n / 2 && host::failed(status = show('C'))) return status;
  if (p == n - 1) status = show('B');
  return status;
}

// Drives the output of a table in panels. In the whole and early modes it does everything;
// otherwise it handles just the section named by mode. It measures with fit_panels, picks or
// changes the layout, and hands each run to put_panels. For wrapped tables it calls itself for the
// head and the foot.
Status produce_panels(const Table& t, int32_t mode) {
  PrintContext* c = t.c;
  PageState& p = c->page;
  uint32_t& flags = t.g.columns.table_flags;
  Status status = host::status::ok;
  const bool all = mode == produce_mode::whole || mode == produce_mode::early;
  // The rows' cells by panel while the panels are produced.
  std::optional<PanelCells> panel_cells;
  if (t.g.columns.panel_count > 1)
    panel_cells.emplace(c, &t.g.columns, t.self, &cell_finished_by_row);
  // 1.
  const bool controlled = p.table_breaks != 0;
  // 2.
  if (!all && p.no_carry) return host::status::ok;
  // 3.
  if (all) {
    if (!(flags & (layout_flag::wrapped | layout_flag::flow))) p.no_carry = 1;
    status = flush(c);
    // Reset before the status is looked at, so a failed flush doesn't leave it set.
    p.no_carry = 0;
    if (host::failed(status)) return status;
  }
  int32_t run_code = 0;
  // Space before a run, in lines; it stays 0 unless rows are wrapped. Without full_line it is
  // minus one border width: a border of 2 with a line height of 20 gives -0.1.
  double v = 0;
  bool stacking = false;
  bool head_here = false;
  int32_t total = 0;
  const FontRecord* font = table_font(t);
  const int32_t line = font ? font->line_height : 0;

  const auto body = [&]() -> Status {
    if (flags & layout_flag::wrapped) {
      // 4.1.
      v = (flags & layout_flag::full_line)
              ? wrapped_gap
              : (line ? -static_cast<double>(table_slot(t, slot::border_width)) / line : 0.0);
      // 4.2.
      run_code = mode == produce_mode::head ? -1 : mode == produce_mode::foot ? -3 : -2;
      p.immediate_render = -1;
      // 4.3.
      if (all) {
        Status fitted = host::status::ok;
        // Tests whether the first row fits with all its panels one under another. If not, a page
        // is requested now, before the head is placed, so that the head isn't left behind alone.
        if (fit_panels(t, true, 0, &fitted) < 1 && host::failed(status = request_page(c)))
          return status;
        if (!t.own.head_produced) {
          if (host::failed(status = produce_panels(t, produce_mode::head))) return status;
          head_here = true;
        }
        // From here on mode is also the index of the row set to loop over, so it must name a
        // single section.
        mode = produce_mode::body;
      }
      // 4.4.
      if (mode != produce_mode::head && !(flags & layout_flag::full_line))
        p.table_opening_placed = 1;
      // 4.5.
      total = t.g.rows[mode].count;
    } else {
      // 5.1.
      if (!all) {
        // Called for one section of an unwrapped table, only a flowing table whose head hasn't
        // been produced places anything; other layouts handle head and foot inside their runs.
        if ((flags & layout_flag::flow) && !t.own.head_produced)
          status = produce_section(t, mode, 0, 0);
        return status;
      }
      // 5.2.
      total = t.g.rows[row_set::body].count;
      stacking = !(flags & (layout_flag::wrapped | layout_flag::runs | layout_flag::flow));
      if (flags & (layout_flag::flow | layout_flag::runs)) p.table_breaks = 0;
      c->break_flags[1] = 0;
      if (flags & layout_flag::flow) {
        p.immediate_render = -1;
      } else {
        p.no_carry = 1;
        status = flush(c);
        p.no_carry = 0;
        if (host::failed(status)) return status;
        p.immediate_render = 1;
        p.page_top = -1;
      }
      // 5.3.
      Status fitted = host::status::ok;
      int32_t n = fit_panels(t, stacking, 0, &fitted);
      // The whole body fits on the current page, so one run finishes the table.
      if (n == total) {
        int32_t count = n;
        return put_panels(t, stacking, 0, &count, true);
      }
      // 5.4. A new page may hold the whole table. The table's titles go there with it; when
      // they are all the page holds, a new page holds no more, and the table starts here.
      if (!p.table_breaks) {
        if (host::failed(status = newpage_with_titles(t)) || host::failed(status = flush(c)))
          return status;
      }
      // Measured again, as the room has changed if a new page was begun.
      n = fit_panels(t, stacking, 0, &fitted);
      if (n == total) {
        int32_t count = n;
        return put_panels(t, stacking, 0, &count, true);
      }
      // 5.5.
      if (stacking && n < 2 && n < total) {
        stacking = false;
        p.table_breaks = 0;
        flags |= layout_flag::runs;
        n = fit_panels(t, false, 0, &fitted);
        if (n < 2 && n < total) {
          flags = (flags & ~layout_flag::runs) | layout_flag::flow;
          p.immediate_render = -1;
          p.page_top = 0;
          if (host::failed(status = flush(c))) return status;
        }
      }
    }
    // 6.
    const bool fixed_run = mode == produce_mode::head || mode == produce_mode::foot;
    const auto rows_fitting = [&](int32_t first) {
      Status fitted = host::status::ok;
      return fixed_run ? 1 : fit_panels(t, stacking, first, &fitted);
    };
    for (int32_t i = 0; i < total;) {
      // 6.1.
      const bool row_break = c->break_flags[0] != 0;
      if (run_code || row_break) {
        if (!(i == 0 && mode == produce_mode::head) &&
            host::failed(status = table_vspace(c, v)))
          return status;
      } else if (i > 0) {
        if (host::failed(status = panel_newpage(t)) || host::failed(status = flush(c)))
          return status;
      }
      // 6.2.
      if (!run_code && t.g.rows[row_set::head].count == 0) {
        if (auto* row = static_cast<Object*>(t.g.rows[row_set::body].items[i]);
            row && host::failed(status = edges(row, mark::top)))
          return status;
      }
      // 6.3.
      int32_t n = rows_fitting(i);
      // 6.4.
      const bool seen = c->break_flags[1];
      // A wrapped group that doesn't fit moves to a new page only if this page already holds
      // something; on an empty page it would fit no better. The room is then measured again.
      if ((run_code && n <= 0 && p.placed != 0) ||
          (seen && !c->break_flags[0] && i + n < total)) {
        if (host::failed(status = panel_newpage(t))) return status;
        if (controlled) return status;
        if (run_code && host::failed(status = table_vspace(c, v))) return status;
        n = rows_fitting(i);
      }
      // 6.5.
      n = std::max(n, 1);
      // Avoids a last run of a single row: with 11 rows and 10 fitting, this run takes 9 and
      // leaves 2. A run of one or two rows isn't shortened.
      if (i + n == total - 1 && n > 2) --n;
      // 6.6.
      const bool last_run = i + n >= total;
      int32_t count = run_code ? run_code : last_run ? total - i : n;
      // 6.7.
      if (!run_code && !last_run && t.g.rows[row_set::foot].count == 0) {
        if (auto* row = static_cast<Object*>(t.g.rows[row_set::body].items[i + n - 1]);
            row && host::failed(status = edges(row, mark::bottom)))
          return status;
      }
      // 6.8.
      if (host::failed(status = put_panels(t, stacking, i, &count, last_run))) return status;
      // 6.9. While the table controls the breaks, one run is placed.
      if (controlled && !run_code) return panel_newpage(t);
      // 6.10. A row group's length is what its run took.
      i += run_code ? std::max(count, 1) : n;
    }
    // 7.
    if (run_code && head_here && t.g.rows[row_set::foot].count > 0) {
      if (host::failed(status = table_vspace(c, v))) return status;
      status = produce_panels(t, produce_mode::foot);
    }
    return status;
  };
  status = body();
  // 8.
  const Status restored = choose_panel(t, 0, panel_flag::all_panels);
  if (!host::failed(status)) status = restored;
  if (!(flags & (layout_flag::wrapped | layout_flag::flow)) && !controlled) {
    const Status flushed = flush(c);
    if (!host::failed(flushed)) {
      p.immediate_render = 0;
      p.page_top = -1;
    } else if (!host::failed(status)) {
      status = flushed;
    }
  }
  p.table_opening_placed = 1;
  return status;
}

}  // namespace kel::printer
