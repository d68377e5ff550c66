// RTF.TABLE: a table is written whole at its end, panel by panel (or, for wrapped panels,
// each row's panels under one another), in a multi-column section when the table asks for
// side-by-side blocks and they fit; its rows (rtftrow.cpp) and cells (rtftcell.cpp) write
// themselves. Body rows that no event reaches any more are held in a compact form
// (rtfheld.h) instead of as objects, and written among the row objects where they came.
// Choices of this build: a merge record's texts grow with what they hold, so nothing is cut;
// a table that shows no column keeps one section column instead of dividing by its width of
// 0; an unset JUST writes "\ql".
#include <algorithm>
#include <new>
#include <string_view>

#include "common/attrs.h"
#include "common/classarg.h"
#include "common/classload.h"
#include "common/genpanel.h"
#include "common/prtctx.h"
#include "common/wobmth.h"
#include "gendoc/gentbl.h"
#include "host/services.h"
#include "markup/mrkelem.h"
#include "rtf/rtfdoc.h"
#include "rtf/rtfheld.h"
#include "rtf/rtfpanel.h"
#include "rtf/rtftbl.h"
#include "rtf/rtftpart.h"
#include "rtf/rtfwrite.h"

namespace kel::rtf::tbl {

namespace {

// Passes a call up to the parent class with the selector, count and list as they came, so a method
// here can do its own work before or after the inherited one.
Status parent(void* object, void* class_argument, int32_t selector, int32_t count,
              AttributeItem* list) {
  return wobmth(static_cast<Object*>(object),
                static_cast<const host::ClassLoadRequest*>(class_argument)->parent_class, selector,
                count, list);
}

// Gathers references into the object's own storage, so changes made by a message sent to the table
// show through t.g at once. It must not be used after the object is deleted.
struct TableSelf {
  Object* object;
  gendoc::TableFields& g;
  markup::MarkupTableFields& m;
  HeldRows& held;
};

// The markup and generic fields are found in the parent class's data, the generic part inside the
// markup part. The held rows are this class's own instance data.
TableSelf table_of(void* object, void* class_argument) {
  auto& m = parent_data<markup::MarkupTableFields>(object, class_argument);
  return {static_cast<Object*>(object), m.generic, m, instance_data<HeldRows>(object, class_argument)};
}

// The parent makes the object first and leaves it in list[0]; only then are there table fields to
// set.
Status table_new(void* info, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  Status status = parent_new(info, class_argument, count, list);
  if (host::failed(status)) return status;
  auto* self = static_cast<Object*>(item_object(list[0]));
  if (!self) return host::status::no_memory;
  TableSelf t = table_of(self, class_argument);
  t.g.row_set_flags = 24;
  // The put block's document is preferred, and the generic field serves where there is no put
  // block. The 1 sent here is matched by the 0 that table_end sends once the table is written.
  Object* document = t.m.put ? t.m.put->document : t.g.document;
  if (document) {
    status = send(document, sel::put_pre_post_style_items, {int_item(attr::positional, 1)});
    if (host::failed(status)) return status;
  }
  // The search starts after list[0], which holds the new object. An absent skip gives -1, so
  // absent, zero and negative values alike send no vspace below.
  const int32_t skip = find_int(list + 1, count - 1, tattr::skip, -1);
  PrintContext* c = t.g.print_context;
  if (skip > 0 && c && c->output_agent)
    status = send(c->output_agent, tsel::vspace, {int_item(attr::positional, skip)});
  return status;
}

// Marks which stub cells of a row show their text in the current panel of a wrapped table.
void inhibit_text(const TableSelf& t, Object* row) {
  // Without a print context the row is marked as for panel 0. Otherwise current_panel must already
  // be set for this panel, as write_rows does before it calls this.
  const int32_t panel = t.g.print_context ? t.g.print_context->current_panel : 0;
  const int32_t last = t.g.columns.panel_count - 1;
  // Gives true on success. Where a step tests it and it fails, the remaining marks are left as
  // they are; write_rows isn't told and still renders the row.
  const auto edges = [&](ItemList items) { return !host::failed(send(row, tsel::set_edges, std::move(items))); };
  // 1.
  if (!edges({int_item(attr::positional, 0x1f000000), int_item(tattr::clear, 1)})) return;
  // 2.
  if (panel > 0) {
    // The list is kept in a variable because its third item brings back an answer, which is read
    // below: 0 leads to the further clearing, any other value goes straight on to step 3.
    ItemList ask{int_item(attr::positional, 0x4000000), int_item(tattr::stubs_only, 1),
                 result_item(tattr::within_limit, host::type::int32)};
    if (host::failed(send_attributes(row, tsel::set_edges, ask))) return;
    if (item_int(ask[2]) == 0 &&
        !edges({int_item(attr::positional, 0x404), int_item(tattr::clear, 1)}))
      return;
  }
  // 3.
  if (panel < last) {
    if (!edges({int_item(attr::positional, 0x8000000)})) return;
    ItemList keep{int_item(tattr::keep, 30)};
    if (host::failed(set_attributes(row, keep))) return;
  }
  // 4.
  if (!edges({int_item(attr::positional, static_cast<int32_t>(text_inhibited)),
              int_item(tattr::stubs_only, 1)}))
    return;
  // 5.
  if (panel == 0) {
    // Step 4 has just set the flag on the row's stubs, so this and the next two steps only lift it
    // again for the stubs whose turn this panel is: 'T' first, 'C' middle, 'B' last.
    edges({int_item(attr::positional, static_cast<int32_t>(text_inhibited)),
           int_item(tattr::stubs_only, 'T'), int_item(tattr::clear, 1)});
  }
  // 6.
  if (panel == t.g.columns.panel_count / 2) {
    // The middle is by integer division: of 3 panels it is panel 1, of 4 it is panel 2. Of 2 it is
    // panel 1, which is also the last, so that panel lifts the flag for both 'C' and 'B'.
    if (!edges({int_item(attr::positional, static_cast<int32_t>(text_inhibited)),
                int_item(tattr::stubs_only, 'C'), int_item(tattr::clear, 1)}))
      return;
    edges({int_item(attr::positional, 4), int_item(tattr::stubs_only, 'C'), int_item(tattr::clear, 0)});
  }
  // 7.
  if (panel == last) {
    edges({int_item(attr::positional, static_cast<int32_t>(text_inhibited)),
           int_item(tattr::stubs_only, 'B'), int_item(tattr::clear, 1)});
  }
}

// What one write of the table carries from row to row. It refers to the caller's table and merge
// slots, and leading_keeps runs down as rows are written, so one object must serve the whole
// write.
struct TableWrite {
  TableSelf& t;
  MergeArray& merges;
  int32_t keep_setting;
  int32_t x_offset;
  int32_t leading_keeps;
  HeldTexts* texts;  // null where the document transcodes

  // The keep item of the next row of the section.
  int32_t keep_of(int32_t section) {
    // With keep_setting 0 and leading_keeps 2, the first two body rows get 1 and the third gets 0.
    // A keep_setting other than 0 is given to every row and leaves the count alone. Call this once
    // per row written, since each call may use up one.
    if (section != row_set::body || keep_setting != 0 || leading_keeps <= 0) return keep_setting;
    --leading_keeps;
    return 1;
  }

  Status row(Object* row, int32_t section, int32_t rules) {
    Status status = send(row, tsel::set_rules, {int_item(tattr::rules_value, rules)});
    if (host::failed(status)) return status;
    const int32_t keep = keep_of(section);
    // The items are positional, so their order is the render method's parameter order and must
    // change only together with it.
    ItemList items{int_item(attr::positional, section),
                   address_item(attr::positional, t.g.columns.first_column),
                   address_item(attr::positional, t.g.columns.slots),
                   address_item(attr::positional, &merges),
                   int_item(attr::positional, keep),
                   int_item(attr::positional, x_offset),
                   object_item(attr::positional, t.object)};
    return send_attributes(row, tsel::render, items);
  }

  Status held_row(HeldRow& row, int32_t rules);
};

// Bit 1 ties a row to the first panel and bit 2 to the last: of 3 panels, a row with 2 shows in
// panel 2 only. A row whose flags can't be read counts as having none and shows in each panel.
bool shown_in_panel(Object* row, int32_t panel, int32_t panels) {
  ItemList read{result_item(tattr::split_flags, host::type::int32)};
  const int32_t split = host::failed(get_attributes(row, read)) ? 0 : item_int(read[0]);
  if ((split & 1) && panel != 0) return false;
  if ((split & 2) && panel != panels - 1) return false;
  return true;
}

// Without wrapping, the panels are the outer loop and the whole table is written once per panel.
// With wrapping, the rows are the outer loop and each row goes through its panels before the next
// row starts. The first failing status ends the write.
Status write_rows(TableSelf& t, TableWrite& w, Writer& out) {
  const int32_t panels = t.g.columns.panel_count;
  // The wrapped flag counts only with more than one panel; a single panel takes the plain path,
  // which also writes held rows.
  const bool wrapped = (t.g.columns.table_flags & wrapped_panels) && panels > 1;
  PrintContext* c = t.g.print_context;
  Status status = host::status::ok;
  // The columns each panel shows: a panel chosen after another marks only the two panels'.
  PanelColumns shown;
  if (panels > 1) {
    try {
      shown.make(&t.g.columns);
    } catch (const std::bad_alloc&) {
      // Running out of room here doesn't end the write: the map is emptied, known becomes null,
      // and set_panel is called without it.
      shown = PanelColumns{};
    }
  }
  PanelColumns* known = shown.table ? &shown : nullptr;
  if (!wrapped) {
    // A panel count of 0 still makes one pass, which writes the rows without choosing a panel.
    for (int32_t j = 0; j < std::max(panels, 1); ++j) {
      if (panels > 0) {
        if (status = set_panel(c, &t.g.columns, t.g.rows, j, 0, nullptr, known); host::failed(status))
          return status;
        // The context and the panel index each keep the current panel for themselves, so both are
        // moved right after set_panel and before any row renders. merges.panels is null unless
        // table_end found more than one panel.
        if (c) c->current_panel = j;
        if (w.merges.panels) w.merges.panels->panel = j;
      }
      if (j > 0) {
        out.add("\\pard\\par", piece::line_end | piece::transcode);
        if (host::failed(out.flush())) return out.status();
      }
      for (int32_t set = row_set::head; set <= row_set::foot; ++set) {
        // The chunk list is walked from its start again in each panel, which is why held rows have
        // to stay until the last panel is written.
        const ObjectList& rows = t.g.rows[set];
        // The held body rows go in among the kept row objects where they came.
        HeldChunk* chunk = set == row_set::body ? t.held.first : nullptr;
        int32_t at = 0;
        // Writes the held rows that came before the row object at this index, and leaves chunk and
        // at on the first that came later, so the next call goes on from there. With
        // objects_before of 0, 0 and 1, the call for 0 writes two rows, object 0 follows, and the
        // call for 1 writes the third.
        const auto held_before = [&](int32_t objects) {
          for (; chunk; chunk = chunk->next, at = 0) {
            for (; at < chunk->used;) {
              // Records lie end to end in a chunk and differ in length, so only the record's own
              // size leads to the next one.
              auto* held = reinterpret_cast<HeldRow*>(chunk->bytes() + at);
              if (held->objects_before > objects) return host::status::ok;
              if (Status s = w.held_row(*held, 8); host::failed(s)) return s;
              at += held->size;
            }
          }
          return host::status::ok;
        };
        for (int32_t i = 0; i < rows.count; ++i) {
          // This comes before the null check, so an empty place in the row list doesn't hold back
          // the held rows due there.
          if (status = held_before(i); host::failed(status)) return status;
          auto* row = static_cast<Object*>(rows.items[i]);
          if (!row) continue;
          if (set != row_set::body && panels > 0 && !shown_in_panel(row, j, panels)) continue;
          if (status = w.row(row, set, 8); host::failed(status)) return status;
        }
        // Writes the held rows that came after the last row object, or all of them where the body
        // has no objects. In the head and foot there is no chunk and this does nothing.
        if (status = held_before(rows.count); host::failed(status)) return status;
      }
    }
    return status;
  }
  // A table with wrapped panels holds no rows: they are all objects here.
  for (int32_t set = row_set::head; set <= row_set::foot; ++set) {
    const ObjectList& rows = t.g.rows[set];
    for (int32_t i = 0; i < rows.count; ++i) {
      auto* row = static_cast<Object*>(rows.items[i]);
      if (!row) continue;
      for (int32_t j = 0; j < panels; ++j) {
        // Parts one body row's group of panels from the next; the panels within a group follow
        // without this break.
        if (j == 0 && set == row_set::body && i > 0) {
          out.add("\\pard\\par", piece::line_end | piece::transcode);
          if (host::failed(out.flush())) return out.status();
        }
        if (status = set_panel(c, &t.g.columns, t.g.rows, j, 0, nullptr, known); host::failed(status))
          return status;
        if (c) c->current_panel = j;
        if (w.merges.panels) w.merges.panels->panel = j;
        // Only the last head row is repeated over the later panels. With 3 head rows and 2 panels,
        // rows 0 and 1 are written for panel 0 alone and row 2 may appear in both.
        if (set == row_set::head && j > 0 && i != rows.count - 1) continue;
        if (set != row_set::body && !shown_in_panel(row, j, panels)) continue;
        if (set != row_set::head) inhibit_text(t, row);
        if (status = send(row, tsel::set_edges, {int_item(attr::positional, 12)}); host::failed(status))
          return status;
        if (status = w.row(row, set, 0); host::failed(status)) return status;
      }
    }
  }
  return status;
}

// The parent's table_end runs twice: first with keep_objects, because the rows are still to be
// rendered, and at the very end with the caller's own list. The column widths, the x offset and
// the merge slots must be ready before write_rows runs between the two.
Status table_end(void* object, void* class_argument, int32_t selector, int32_t count,
                 AttributeItem* list) {
  TableSelf t = table_of(object, class_argument);
  PrintContext* c = t.g.print_context;
  PutBlock* put = t.m.put;
  if (!put) return parent(object, class_argument, selector, count, list);
  // A table that held rows is long: its body is written through a wider buffer.
  Status status = t.held.count > 0 ? widen_output(*put) : host::status::ok;
  if (host::failed(status)) return status;
  // 1.
  int32_t data_panel = 0, keep_setting = 0;
  // Without an output agent, or when the read fails, both values stay 0, and keep_of then goes by
  // leading_keeps.
  if (c && c->output_agent) {
    ItemList read{result_item(tattr::data_panel, host::type::int32),
                  result_item(tattr::keep, host::type::int32)};
    if (!host::failed(get_attributes(c->output_agent, read))) {
      data_panel = item_int(read[0]);
      keep_setting = item_int(read[1]);
    }
  }
  // The limit is lifted before calculate_colwidths is sent, so that the widths are worked out
  // without it.
  if (data_panel == -4) {
    ItemList limit{int_item(tattr::width_limit, unlimited)};
    if (status = set_attributes(t.object, limit); host::failed(status)) return status;
    if (t.g.columns.slots) t.g.columns.slots[cslot::output_width] = int_item(675, 0);
  }
  // 2.
  if (status = send(t.object, tsel::calculate_colwidths); host::failed(status)) return status;
  {
    ItemList keep{int_item(tattr::keep_objects, 1)};
    if (status = parent(object, class_argument, selector, keep.count(), keep.data());
        host::failed(status))
      return status;
  }
  // 3.
  int32_t x_offset = 0;
  // x_offset is read only after set_x has been sent, and a negative one is taken as 0.
  if (c && c->document) {
    if (status = send(t.object, tsel::set_x); host::failed(status)) return status;
    x_offset = std::max(t.g.x_offset, 0);
  }
  // 4.
  MergeArray merges;
  // The index lives on this call's stack and is reached through merges.panels, so that pointer is
  // good only during this call.
  PanelIndex panels(t.g.columns.panel_count, &skippable_cell, &cells_measured);
  if (t.g.columns.panel_count > 1) merges.panels = &panels;
  // There is one merge slot per column, by the total count where it is set and by column_count
  // otherwise; a negative count gives none.
  const int32_t columns =
      t.g.columns.total_column_count ? t.g.columns.total_column_count : t.g.columns.column_count;
  try {
    merges.slots.resize(static_cast<size_t>(std::max(columns, 0)));
  } catch (const std::bad_alloc&) {
    return host::status::no_memory;
  }
  // 5.
  Writer out(put);
  int32_t n = t.g.columns.block_count;
  bool sections = false;
  if (n > 1 && c) {
    const int32_t w = c->page_width - c->left_margin - c->right_margin -
                      c->page_side_style_offsets[0] - c->page_side_style_offsets[1];
    // Dividing by the width alone leaves out the gaps, so the loop below takes columns off until
    // they fit. With w 1000, width 300 and, say, a gap of 100, 3 columns would need 1100, so n
    // drops to 2, which need 700.
    const int32_t width = t.g.columns.table_width;
    // A table that shows no column has no width to divide by: it keeps one column.
    n = width > 0 ? std::min(n, w / width) : 1;
    while (n > 1 && w < (width + section_gap) * n - section_gap) --n;
    if (n > 1) {
      sections = true;
      out.add("\\sect\\sbknone", piece::transcode);
      // The number's text is a temporary that ends with this statement, so it goes in by copy,
      // while the literals go in by add.
      out.copy((Words() << "\\cols" << n).view(), 0);
      if (host::failed(out.flush())) return out.status();
    }
  }
  // 6.
  HeldTexts texts;
  const bool keep_texts = t.held.count > 0 && !put_transcodes(*put);
  if (keep_texts) {
    try {
      // One entry per merge slot, so the held rows' texts can be found by the same column index.
      texts.columns.resize(merges.slots.size());
    } catch (const std::bad_alloc&) {
      return host::status::no_memory;
    }
  }
  // The order follows TableWrite's members. leading_keeps starts as a copy of the table's
  // attribute_2468, so counting it down leaves the table's own value unchanged.
  TableWrite w{t, merges, keep_setting, x_offset, t.g.attribute_2468, keep_texts ? &texts : nullptr};
  try {
    status = write_rows(t, w, out);
  } catch (const std::bad_alloc&) {
    status = host::status::no_memory;
  }
  // Done before the status is looked at, so a failed write doesn't leave the context on a panel
  // either.
  if (c) c->current_panel = -1;
  if (host::failed(status)) return status;
  // 7.
  merges.slots.clear();
  // Each panel has now read the held rows, so they can go. Where an earlier step returned with a
  // failure they are still in t.held, and table_delete drops them.
  if (status = drop_held(t.held, t.object); host::failed(status)) return status;
  out.add("\\pard", piece::transcode);
  // Closes the multi-column section only if one was opened above, so that what follows the table
  // is back in one column.
  if (sections) out.add("\\sect\\sbknone\\cols1", piece::transcode);
  if (host::failed(out.flush())) return out.status();
  if (Object* document = put->document) {
    if (status = send(document, sel::put_pre_post_style_items, {int_item(attr::positional, 0)});
        host::failed(status))
      return status;
  }
  return parent(object, class_argument, selector, count, list);
}

// Gives a held row the same slots, merges, keep and offset that row() sends to a row object. It
// draws on the same keep count, so leading rows are counted alike whether held or not.
Status TableWrite::held_row(HeldRow& row, int32_t rules) {
  const RowContext r{t.m.put, t.g.columns.slots, &merges, keep_of(row_set::body), x_offset, texts};
  return write_held_row(row, r, rules, t.g.print_context, t.object);
}

// The table's row_end: once the generic table has kept and measured the row, the body row two
// before it is held in its compact form where it can be.
Status table_row_end(void* object, void* class_argument, int32_t selector, int32_t count,
                     AttributeItem* list) {
  const Status status = parent(object, class_argument, selector, count, list);
  if (host::failed(status)) return status;
  TableSelf t = table_of(object, class_argument);
  // Without a put block table_end writes nothing itself, so no rows are held either.
  if (!t.m.put) return status;
  const Status held = hold_rows(t.held, t.object, t.g);
  // A failure to hold rows outranks the parent's result; otherwise the parent's status goes back
  // unchanged.
  return host::failed(held) ? held : status;
}

// A table deleted before its end lets its held rows go.
Status table_delete(void* object, void* class_argument, int32_t, int32_t count,
                    AttributeItem* list) {
  TableSelf t = table_of(object, class_argument);
  // The held rows live in the object's instance data, so they go before parent_delete. A failure
  // here doesn't stop the deletion; it is reported afterwards, ahead of the parent's status.
  const Status dropped = drop_held(t.held, t.object);
  const Status status = parent_delete(object, class_argument, count, list);
  return host::failed(dropped) ? dropped : status;
}

using kel::Registration;
constexpr MethodRegistration table_methods[] = {
    {sel::new_object, &table_new, host::registration::class_method},
    {tsel::table_end, &table_end},
    {tsel::row_end, &table_row_end},
    {host::selector::delete_object, &table_delete},
};

// The name is padded with blanks to eight characters.
constexpr const char* module_names[] = {"KELRTF  "};

}  // namespace

}  // namespace kel::rtf::tbl

using namespace kel::rtf;
using namespace kel::rtf::tbl;

// The instance size is that of HeldRows because table_of reads this class's own data as exactly
// that type; the two must change together.
host::Status rtftbl(host::ClassLoadRequest* request) {
  return kel::load_class(request, {.name_space = "RTF",
                                   .class_name = "TABLE",
                                   .parent = "MARKUP.TABLE",
                                   .module_names = module_names,
                                   .class_flags = 1 | host::class_flags::own_block,
                                   .instance_size = sizeof(HeldRows),
                                   .methods = table_methods});
}
