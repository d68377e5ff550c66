// Column widths of the generic table: each column's width in a fit mode, the laying out of the
// current chain with captions and stretching, the search for a fit mode and a block count,
// and the grouping of columns into balanced panels. Reals become integers by truncation.
#include "gendoc/gencols.h"

#include <algorithm>
#include <limits>
#include <new>
#include <string>

#include "common/attrs.h"
#include "common/fontrec.h"
#include "common/sizes.h"

namespace kel::gendoc {
namespace {

using host::Status;

// Column widths are settled by laying the current chain out again and again, from natural widths
// towards minimum ones, until the table fits. calculate_colwidths starts the search; a table still
// too wide goes to create_panels, which groups the columns, fits each panel and then lays all of
// them out in one common mode. Two chains run through the columns: next is the one being laid out,
// next_in_table the full one. While cells are placed, start_row_columns must run before each row,
// since place_cell relies on the cursor and the remaining row spans.
int32_t slot_int(const ColumnTable* table, int32_t slot) {
  if (!table->slots || !table->slots[slot].type) return 0;
  return item_int(table->slots[slot]);
}

// The table's own font wins over the print context's default. With neither the answer is 0, which
// get_col_width raises to 1 so that a character count still yields a width.
int32_t digit_width(const ColumnPage* page, const ColumnTable* table) {
  const FontRecord* font = nullptr;
  if (table->slots && table->slots[column_slot::font].type)
    font = static_cast<const FontRecord*>(table->slots[column_slot::font].value.address);
  if (!font && page->context) font = page->context->default_font;
  return font ? font->zero_width : 0;
}

// Caption beside the table: adds its slack and moves x past it.
Status place_caption(ColumnPage* page, host::Object* caption, int32_t mode, int32_t gap,
                     int32_t* slack, int32_t* x) {
  // The caption takes its natural width in x; the part it could give up goes only into the slack,
  // which try_col_layouts weighs against the excess.
  int32_t natural = 0;
  int32_t minimum = 0;
  Status status = page->measure_caption(caption, mode, &natural, &minimum);
  if (status < 0) return status;
  *slack += natural - minimum;
  *x += natural + gap;
  return host::status::ok;
}

// The column after c, added when c ends the chain.
ColumnLayout* next_column(ColumnTable& f, ColumnLayout* c) {
  return c->next_in_table ? c->next_in_table : add_column(f);
}

}  // namespace

// Adds to shrinkable and shrunk without clearing them; layout_cols does that before each pass.
// Modes from 2 up take a share of the room between natural and low. Example: natural 200, minimum
// 30, floor 0 and a percentage base of 1000 give low 60 (0.3 of 200), so mode 2 with factor 0
// takes half of 140 and returns 130.
int32_t get_col_width(ColumnPage* page, ColumnLayout* column, int32_t digit, uint32_t* flags,
                      int32_t base, int32_t mode, double factor, int32_t* shrinkable,
                      int32_t* shrunk) {
  *flags = 0;
  // A column sized by text returns early and adds nothing to either sum, so the fit search treats
  // it as rigid.
  if (column->width_text) {
    int32_t measured = 0;
    int32_t width = get_measure(page->context, column->width_text, column->width_text_length,
                                base, &measured);
    *flags = static_cast<uint32_t>(measured) & measure_percent;
    return width;
  }
  // The views give a column's width as a count of characters (a tree its longest name, a
  // table the width its column asks for), so it becomes device units here.
  const int64_t characters = mode <= 1 ? std::max(column->specified_width, 0) : 0;
  // The product is formed in 64 bits and capped, so a huge character count cannot wrap.
  const auto fixed = static_cast<int32_t>(std::min<int64_t>(
      characters * std::max(digit, 1), std::numeric_limits<int32_t>::max()));
  const int32_t natural = std::max(column->natural_width, column->minimum_width);
  const double limit = 0.4 * page->percentage_base;
  double low = column->minimum_width;
  if (mode <= 3 && low < 0.3 * natural) low = 0.3 * natural;
  // With a percentage base of 1000, a minimum of 700 counts as 400 here, so even a column with a
  // wide minimum can shrink.
  if (low > limit) low = limit;
  if (mode <= 3 && low < column->floor_width) low = column->floor_width;
  double shrink = natural - low;
  int32_t width = natural;
  if (mode >= 2) {
    double share = factor != 0 ? factor : (mode == 2 ? 0.5 : 1.0);
    share = std::min(share, 1.0);
    // The product is truncated once and that one value both narrows the column and joins the
    // shrunk sum, so the two stay equal.
    const auto part = static_cast<int32_t>(shrink * share);
    width = natural - part;
    *shrunk += part;
  }
  // Mode 3 narrows no further than low but reports the room down to the capped minimum, because
  // the next factor is computed from it and mode 4 may use that room.
  if (mode == 3) shrink = natural - std::min<double>(column->minimum_width, limit);
  *shrinkable += static_cast<int32_t>(shrink);
  return std::max(fixed, width);
}

// Returns the x after the last part laid out. When a caption fails that x is only partial, so
// callers test status first.
int32_t layout_cols(ColumnPage* page, ColumnTable* table, int32_t mode, double factor,
                    int32_t* caption_slack, int32_t* shrinkable, int32_t* shrunk, int32_t base,
                    int32_t start, Status* status) {
  const int32_t border = slot_int(table, column_slot::border_width);
  const int32_t spacing = slot_int(table, column_slot::cell_spacing);
  const int32_t padding = slot_int(table, column_slot::cell_padding);
  const int32_t output_width = slot_int(table, column_slot::output_width);
  const uint32_t rules = static_cast<uint32_t>(slot_int(table, column_slot::rules));
  const int32_t digit = digit_width(page, table);
  const bool captions = !table->nested;
  double scale = 0;
  *status = host::status::ok;
  // Runs at most twice: a second pass happens only to stretch the table, and it clears the sums
  // again so that nothing counts double.
  for (;;) {
    *caption_slack = 0;
    *shrinkable = 0;
    *shrunk = 0;
    int32_t x = start;
    if (captions && page->left_caption) {
      *status = place_caption(page, page->left_caption, mode, spacing + 2 * padding,
                              caption_slack, &x);
      if (*status < 0) return x;
    }
    for (ColumnLayout* c = table->first_column; c; c = c->next) {
      c->x = x;
      uint32_t width_flags = 0;
      const int32_t w =
          get_col_width(page, c, digit, &width_flags, base, mode, factor, shrinkable, shrunk);
      if (w == 0) {
        // A column of width 0 takes no room at all, not even padding or rules, though it keeps its
        // x.
        c->content_offset = c->content_width = c->total_width = 0;
        continue;
      }
      const uint32_t e = page->get_rules ? page->get_rules(c->flags, rules) : 0;
      int32_t left = 0;
      // Bit 0x1 gives the border width on the first column; otherwise 0x1 or 0x10 gives the cell
      // spacing. The right side works alike with 0x2, 0x20 and the last column.
      if ((e & 0x1) && (c->flags & column_flag::first)) left = border;
      else if (e & 0x11) left = spacing;
      int32_t right = 0;
      if ((e & 0x2) && (c->flags & column_flag::last)) right = border;
      else if (e & 0x22) right = spacing;
      right += reader_slack(page->context);
      c->content_offset = left + padding;
      c->content_width = w;
      c->total_width = c->content_offset + w + padding + right;
      if (width_flags & measure_percent) {
        // The percentage sized the whole column: the decorations come out of it.
        const int32_t decorations = c->total_width - w;
        // With w 200 and decorations 30 the content gets 170 and the total stays 200. With w 20
        // and a digit of 10 the content is held at 10 and the total grows to 40.
        c->content_width = std::max(w - decorations, digit);
        c->total_width = std::max(w, c->content_width + decorations);
      }
      if (scale != 0) {
        const auto stretched = static_cast<int32_t>(scale * c->total_width);
        // The whole gain goes to the content, so padding and rules keep their size: at scale 1.2 a
        // total of 250 becomes 300 and the content gains 50.
        c->content_width += stretched - c->total_width;
        c->total_width = stretched;
      }
      x += c->total_width;
    }
    if (captions && page->right_caption) {
      *status = place_caption(page, page->right_caption, mode, spacing + 2 * padding,
                              caption_slack, &x);
      if (*status < 0) return x;
    }
    // A table laid out with no width has nothing to stretch.
    if (output_width <= 0 || scale != 0 || x <= 0) return x;
    scale = static_cast<double>(output_width) / x;
    // A table already wider than the output width has a ratio below 1 and also leaves here: this
    // step only widens.
    if (scale <= 1.01) return x;
  }
}

// Tries block counts from the table's own down to 1 and, for each, climbs the fit modes until the
// layout fits h. Every turn of the inner loop raises the mode or leaves, so it ends.
int32_t try_col_layouts(ColumnPage* page, ColumnTable* table, int32_t available, int32_t start,
                        int32_t* mode, double* factor, Status* status) {
  const int32_t highest = table->panel_count > 0 ? 4 : 3;
  const int32_t digit = digit_width(page, table);
  int32_t n = std::max(table->block_count, 1);
  int32_t x = start;
  int32_t slack = 0;
  int32_t shrinkable = 0;
  int32_t shrunk = 0;
  *mode = 1;
  *factor = 0;
  while (n >= 1) {
    // Neighbouring blocks stand three digits apart: 1000 available, a digit of 10 and two blocks
    // leave (1000 - 30) / 2 = 485 for each.
    const int32_t h = (available - (3 * n - 3) * digit) / n;
    *mode = 1;
    *factor = 0;
    x = layout_cols(page, table, *mode, *factor, &slack, &shrinkable, &shrunk, h, start, status);
    if (*status < 0) return x;
    while (x > h) {
      // Adding shrunk back gives the excess over the natural widths, since each layout narrows
      // from those and not from the previous result. Example: x 600, h 500, nothing shrunk, no
      // slack and 400 shrinkable give 1.01 * 100 / 400 = 0.2525, so mode 2 takes about a quarter
      // of the room.
      double excess = x + shrunk - h;
      if (slack != 0) excess -= (*mode == 1 ? 0.5 : 0.99) * slack;
      *factor = shrinkable ? 1.01 * excess / shrinkable : 100;
      if (*factor <= 0.99) {
        ++*mode;
      } else {
        *factor = 1;
        // Where the columns alone cannot give enough, the captions may: if 0.45 of their slack
        // exceeds what is left over, mode 2 is skipped and mode 3 tried at full share.
        if (*mode == 1 && 0.45 * slack > excess - shrinkable) *mode = 3;
        else if (highest == 4) ++*mode;
        else break;
      }
      if (*mode > highest) break;
      x = layout_cols(page, table, *mode, *factor, &slack, &shrinkable, &shrunk, h, start,
                      status);
      if (*status < 0) return x;
    }
    if (x <= h) break;
    page->remeasure = 1;
    --n;
  }
  // The loop leaves n at 0 when even a single block was too wide.
  table->block_count = std::max(n, 1);
  page->remeasure = 0;
  return x;
}

// Numbers the panels from 0 and returns their count, or -1 when a group is too wide for one.
// Columns form a group while their break level is above level. Counting begins at the x after the
// stub columns, so each panel pays for their width. Example: width 500 after the border, start 100
// and groups of 150, 200 and 120: two groups reach 450, the third would reach 570 and moves to
// panel 1, so the count is 2.
int32_t try_panels(ColumnPage* page, ColumnTable* table, int32_t width, int32_t level,
                   ColumnLayout* first) {
  width -= slot_int(table, column_slot::border_width);
  const int32_t start = first->x;
  int32_t right = start;
  int32_t panel = 0;
  ColumnLayout* group = first;
  while (group) {
    ColumnLayout* last = group;
    group->panel = panel;
    while (last->next && last->break_level > level) {
      last = last->next;
      last->panel = panel;
    }
    const int32_t group_width = last->x + last->total_width - group->x;
    // A negative break level ends the panel after that column, whatever room is left.
    const bool closes = right + group_width > width ||
                        right + group_width > page->percentage_base || last->break_level < 0 ||
                        (table->table_flags & table_flag::group_per_panel);
    if (!closes) {
      right += group_width;
      group = last->next;
      continue;
    }
    ++panel;
    // The group joins the closing panel if that is empty or has room; otherwise it stays current
    // and the next turn numbers its columns again.
    if (right == start || right + group_width < width) {
      right += group_width;
      group = last->next;
    }
    if (right > width) return -1;
    right = start;
  }
  return right > start ? panel + 1 : panel;
}

// Expects the current chain to hold every column, at least one, because the full chain is rebuilt
// from it.
Status create_panels(ColumnPage* page, ColumnTable* table, int32_t natural, int32_t available) {
  // Written into the table's own slots, so each later reading of the border width gets the cell
  // spacing.
  if ((table->table_flags & table_flag::equal_panels) && table->slots)
    table->slots[column_slot::border_width] = table->slots[column_slot::cell_spacing];
  // One column at least stays outside the stub, so the walk to the first movable column cannot run
  // off the chain.
  table->stub_count = std::max(std::min(table->stub_count, table->column_count - 1), 0);
  int32_t mode = 3;
  int32_t slack = 0;
  int32_t shrinkable = 0;
  int32_t shrunk = 0;
  Status status = host::status::ok;
  int32_t start = 0;
  int32_t smallest = 0;
  for (;;) {
    layout_cols(page, table, mode, 1.0, &slack, &shrinkable, &shrunk, available, 0, &status);
    if (status < 0) return status;
    start = table->first_column->x;
    table->all_columns = table->first_column;
    table->total_column_count = table->column_count;
    int32_t largest = 0;
    smallest = table->first_column->total_width;
    table->last_column = nullptr;
    for (ColumnLayout* c = table->first_column; c; c = c->next) {
      c->next_in_table = c->next;
      table->last_column = c;
      c->panel = 0;
      largest = std::max(largest, c->total_width);
      smallest = std::min(smallest, c->total_width);
    }
    bool retry = false;
    ColumnLayout* stub = table->first_column;
    for (int32_t i = 0; i < table->stub_count; ++i, stub = stub->next) {
      // The stub must leave room for the widest column: 600 available and a widest of 250 let it
      // reach 350. A failure in mode 3 brings one more layout in mode 4; a failure there cuts the
      // stub before this column.
      if (stub->x + stub->total_width - start > available - largest) {
        if (mode == 3) {
          retry = true;
        } else {
          table->stub_count = i;
        }
        break;
      }
      stub->panel = -1;
    }
    if (!retry) break;
    mode = 4;
  }
  ColumnLayout* first = table->first_column;
  for (int32_t i = 0; i < table->stub_count; ++i) first = first->next;
  const int32_t stub_width = first->x - start;
  int32_t top_level = 0;
  for (ColumnLayout* c = first; c; c = c->next) top_level = std::max(top_level, c->break_level);

  int32_t level = -1;
  int32_t count = -1;
  // The lowest break level keeps the most columns glued, so it is tried first; the next level
  // present follows only when a group does not fit. At the top level nothing is glued.
  do {
    int32_t next_level = top_level + 1;
    for (ColumnLayout* c = first; c; c = c->next)
      if (c->break_level > level) next_level = std::min(next_level, c->break_level);
    level = next_level;
    count = try_panels(page, table, available, level, first);
  } while (count < 0 && level < top_level);

  if (!(table->table_flags & table_flag::no_balance) && count > 0) {
    // Example: natural 1500, stub 100, two panels and ten columns give target 700 + 100 = 800 and
    // spread 37. With 1000 available the widths tried are 763, 800, 900 and 1000, and the first
    // that needs no more panels wins.
    const int32_t target = (natural - stub_width) / count + stub_width;
    const int32_t spread = natural / table->column_count / 4;
    if (smallest + target - spread < available) {
      const int32_t widths[] = {target - spread, target, (target + available) / 2, available};
      for (int32_t w : widths) {
        const int32_t tried = try_panels(page, table, w, level, first);
        // The last width repeats the one already tried, which restores the panel numbers that
        // failed narrower tries overwrote.
        if (w == available || (tried >= 0 && tried <= count)) {
          count = tried;
          break;
        }
      }
    }
  }
  // No level worked, so every column becomes a panel of its own, former stub columns included.
  if (count < 0) {
    table->stub_count = 0;
    count = table->column_count;
    int32_t panel = 0;
    for (ColumnLayout* c = table->all_columns; c; c = c->next_in_table) c->panel = panel++;
  }

  // Must be set before the fitting below, because try_col_layouts opens mode 4 only to a table
  // with panels.
  table->panel_count = count;
  ++table->panels_numbered;
  // Each panel chosen below by its own columns; the lists go as this ends.
  PanelColumns lists;
  try {
    lists.make(table);
  } catch (const std::bad_alloc&) {
    lists = PanelColumns{};
  }
  struct Lists {
    ColumnPage* page;
    // The pointer leads to a local, so it is cleared on the early error returns too.
    ~Lists() { page->panel_columns = nullptr; }
  } kept{page};
  page->panel_columns = lists.table ? &lists : nullptr;
  int32_t fit_mode = 0;
  double fit_factor = 0;
  for (int32_t i = 0; i < count; ++i) {
    page->select_panel(table, i, 0);
    int32_t m = 0;
    double f = 0;
    try_col_layouts(page, table, available, 0, &m, &f, &status);
    if (status < 0) return status;
    // The highest mode and factor found serve for all panels, so that they shrink to the same
    // degree.
    fit_mode = std::max(fit_mode, m);
    fit_factor = std::max(fit_factor, f);
  }
  int32_t widest = 0;
  for (int32_t i = 0; i < count; ++i) {
    page->select_panel(table, i, 0x10);
    const int32_t x = layout_cols(page, table, fit_mode, fit_factor, &slack, &shrinkable,
                                  &shrunk, available, 0, &status);
    if (status < 0) return status;
    widest = std::max(widest, x - start);
  }
  table->table_width = start + widest;
  page->select_panel(table, 0, 1);
  page->panelled = 1;
  if (!(table->table_flags & table_flag::equal_panels)) return host::status::ok;
  for (ColumnLayout* c = table->all_columns; c; c = c->next_in_table) {
    if (c->panel < 0) continue;
    // The last column of each panel is stretched to the common right edge: with that edge at 600
    // and the column at x 450, its total becomes 150.
    if (!c->next_in_table || c->next_in_table->panel != c->panel)
      c->total_width = start + widest - c->x;
  }
  return host::status::ok;
}

Status calculate_colwidths(ColumnPage* page, ColumnTable* table, const int32_t* width,
                           const int32_t* mode) {
  int32_t available = slot_int(table, column_slot::output_width);
  if (available <= 0) available = table->assigned_width;
  if (available <= 0) available = page->percentage_base;
  // Keeps the table's own width before a caller's width replaces it for this calculation.
  table->available_width = available;
  if (width) available = *width;
  page->panelled = 0;
  Status status = host::status::ok;
  int32_t slack = 0;
  int32_t shrinkable = 0;
  int32_t shrunk = 0;
  // A given mode means a single layout call: no fit search, no panels, and table_width stays as it
  // was.
  if (mode) {
    layout_cols(page, table, *mode, 0, &slack, &shrinkable, &shrunk, available, 0, &status);
    return status;
  }
  int32_t fit_mode = 0;
  double factor = 0;
  const int32_t x = try_col_layouts(page, table, available, 0, &fit_mode, &factor, &status);
  if (status < 0) return status;
  if ((x > available || table->force_panels) && table->first_column)
    return create_panels(page, table, x, available);
  table->table_width = x;
  return host::status::ok;
}

ColumnLayout* add_column(ColumnTable& f) {
  auto* c = static_cast<ColumnLayout*>(
      f.pool->allocate(f.pool, sizeof(ColumnLayout), host::pool_flags::zero_fill));
  if (!c) return nullptr;
  // From the end the last add left, or the start where none is kept; the walk goes on where
  // a column was linked after it since.
  ColumnLayout* last = f.last_column ? f.last_column : f.all_columns;
  while (last && last->next_in_table) last = last->next_in_table;
  c->number = f.column_count + 1;
  c->table = &f;
  c->previous = last;
  if (last) {
    last->next = last->next_in_table = c;
  } else {
    f.first_column = f.all_columns = c;
    c->flags |= column_flag::first;
  }
  f.last_column = c;
  ++f.column_count;
  return c;
}

Status place_cell(ColumnTable& f, int32_t first_number, int32_t last_number, int32_t span,
                  int32_t row_span, CellPlace* place) {
  const Status status = find_cell_start(f, first_number, place);
  if (host::failed(status)) return status;
  return span_cell(f, first_number, last_number, span, row_span, place);
}

Status find_cell_start(ColumnTable& f, int32_t first_number, CellPlace* place) {
  *place = CellPlace{};
  // A null cursor means the last cell ended at the chain's end, or the table has no columns yet.
  ColumnLayout* c = f.cursor ? f.cursor : add_column(f);
  if (!c) return host::status::no_memory;
  // Covered from above: the span started in an earlier row.
  while (c->remaining_span > 0 && c->remaining_span < c->row_span) {
    if (!place->skipped_from) place->skipped_from = c;
    ++place->skipped;
    if (!(c = next_column(f, c))) return host::status::no_memory;
  }
  // A number behind the cursor changes nothing, as the search only moves forward.
  while (first_number > 0 && c->number < first_number) {
    if (!place->skipped_from) place->skipped_from = c;
    ++place->skipped;
    if (!(c = next_column(f, c))) return host::status::no_memory;
  }
  place->first = c;
  return host::status::ok;
}

Status span_cell(ColumnTable& f, int32_t first_number, int32_t last_number, int32_t span,
                 int32_t row_span, CellPlace* place) {
  ColumnLayout* c = place->first;
  // Column numbers win over the given span: 2 to 4 make 3. A negative span reaches the last column
  // known so far, so from column 3 of 5 it becomes 3.
  if (first_number > 0 && last_number > 0) span = last_number - first_number + 1;
  if (span < 0) span = f.column_count - c->number + 1;
  span = std::max(span, 1);
  row_span = std::max(row_span, 1);
  place->column_span = span;
  place->row_span = row_span;
  // Each further cell across the same columns raises their break level again, so try_panels parts
  // the most often joined columns last.
  for (int32_t i = 0; i < span; ++i) {
    if (i > 0 && !(c = next_column(f, c))) return host::status::no_memory;
    place->edge_bits |= c->flags;
    c->row_span = c->remaining_span = row_span;
    // Glued to the next spanned column, so that a panel does not cut the cell.
    if (i < span - 1 && c->break_level >= 0) ++c->break_level;
  }
  place->after = c->next_in_table;
  f.cursor = place->after;
  return host::status::ok;
}

int32_t start_row_columns(ColumnTable& f) {
  f.cursor = f.all_columns;
  int32_t covered = 0;
  for (ColumnLayout* c = f.all_columns; c; c = c->next_in_table) {
    if (c->remaining_span > 0) --c->remaining_span;
    // Tested after the decrement: 3 becomes 2 and counts, while 2 becomes 1 and covers this row
    // only.
    covered += c->remaining_span > 1;
  }
  return covered;
}

}  // namespace kel::gendoc
