// RTF.TABLE, RTF.TROW and RTF.TCELL: a table is written whole at its end, panel by panel
// (or, for wrapped panels, each row's panels under one another), in a multi-column section
// when the table asks for side-by-side blocks and they fit. Each row writes its cells twice:
// their definitions (borders, vertical merge and alignment, shading, right boundary), then
// their contents. A cell spanning rows leaves a merge record in its column's slot, from which
// the rows below write the continuation cells. Lengths are twips. Body rows that no event
// reaches any more are held in a compact form (rtfheld.h) instead of as objects.
// Choices of this build: a merge record's texts grow with what they hold, so nothing is cut;
// a table that shows no column keeps one section column instead of dividing by its width of
// 0; an unset JUST writes "\ql".
#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "common/attrs.h"
#include "common/classarg.h"
#include "common/classload.h"
#include "common/fontrec.h"
#include "common/genpanel.h"
#include "common/prtctx.h"
#include "common/styleslots.h"
#include "common/wobmth.h"
#include "gendoc/gentbl.h"
#include "gendoc/gentcell.h"
#include "gendoc/gentrow.h"
#include "host/services.h"
#include "markup/mrkelem.h"
#include "markup/mrkstr.h"
#include "rtf/rtfdoc.h"
#include "rtf/rtfenv.h"
#include "rtf/rtfheld.h"
#include "rtf/rtfpanel.h"
#include "rtf/rtftbl.h"
#include "rtf/rtftext.h"
#include "rtf/rtfwrite.h"

namespace kel::rtf {

using host::AttributeItem;
using host::Object;
using host::Status;

namespace {

namespace tsel {
constexpr int32_t render = 788;
constexpr int32_t set_edges = 861;
constexpr int32_t set_rules = 2509;
constexpr int32_t measure = 1054;
constexpr int32_t find_row = 1705;
constexpr int32_t calculate_colwidths = 1753;
constexpr int32_t set_x = 2635;
constexpr int32_t handle_overfull = 2636;
constexpr int32_t vspace = 2164;
constexpr int32_t table_end = 825;
constexpr int32_t row_end = 837;
}  // namespace tsel

namespace tattr {
constexpr int16_t skip = 371;
constexpr int16_t keep_objects = 2354;
constexpr int16_t width_limit = 824;
constexpr int16_t rules_value = 2515;
constexpr int16_t clear = 862;
constexpr int16_t stubs_only = 2360;
constexpr int16_t within_limit = 2361;
constexpr int16_t split_flags = 2275;
constexpr int16_t keep = 836;
constexpr int16_t edges = 857;
constexpr int16_t height_above = 924;
constexpr int16_t height_below = 785;
constexpr int16_t start_row = 1706;
constexpr int16_t row_count = 211;
constexpr int16_t created = 144;
constexpr int16_t data_panel = 799;
constexpr int16_t link = 810;
constexpr int16_t link_flag = 811;
}  // namespace tattr

namespace cslot {
constexpr int32_t preimage = 3;
constexpr int32_t postimage = 4;
constexpr int32_t pretext = 5;
constexpr int32_t posttext = 6;
constexpr int32_t url = 22;
constexpr int32_t border_width = 24;
constexpr int32_t cell_height = 26;
constexpr int32_t cell_spacing = 27;
constexpr int32_t cell_padding = 28;
constexpr int32_t output_width = 29;
constexpr int32_t link_colour = 42;
constexpr int32_t background = 44;
constexpr int32_t foreground = 45;
constexpr int32_t border_colour = 46;
constexpr int32_t just = 49;
constexpr int32_t vjust = 51;
constexpr int32_t weight = 54;
constexpr int32_t font_style = 55;
constexpr int32_t protect = 61;
constexpr int32_t as_is = 63;
constexpr int32_t underline = 66;
constexpr int32_t font = 67;
}  // namespace cslot

constexpr uint32_t no_colour_mark = 0x8038;
constexpr uint32_t text_inhibited = 0x10000000;
constexpr uint32_t wrapped_panels = 0x80;
constexpr uint32_t no_rule_lines = 0x20000;
constexpr int32_t section_gap = 720;
constexpr int32_t definition_room = 180;
constexpr int32_t unlimited = 2147483647;

// A vertically merged cell's continuation in the rows below it.
struct MergeRecord {
  int32_t remaining = 0;
  int32_t span = 0;
  bool done = false;
  std::string definition;
  std::string start;
  std::string end;
};

// One slot a column of the table.
const gendoc::CellFields* skippable_cell(Object* cell);
bool cells_measured(const gendoc::RowFields& g);

struct MergeArray {
  std::vector<std::unique_ptr<MergeRecord>> slots;
  PanelIndex* panels = nullptr;  // of a table cut into panels
};

// The texts a held cell of a column wrote last, with what they were made from: the held rows
// of a long table repeat their columns' cell definitions and paragraph starts, which are
// written again as one piece each. Kept only where the document does not transcode, so that
// the pieces they were made of were plain ones.
struct KeptCellText {
  bool has_definition = false;
  const AttributeItem* slots = nullptr;
  const AttributeItem* body = nullptr;
  uint32_t rules = 0;
  uint32_t edge_bits = 0;
  int32_t right = 0;
  char vertical_just = 0;
  std::string definition;  // its line end after it
  bool has_start = false;
  const AttributeItem* start_slots = nullptr;
  bool keepn = false;
  bool linked = false;
  std::string start;  // up to the brace that opens the text
};

struct HeldTexts {
  std::vector<KeptCellText> columns;
};

// The items a row's render reads, positional in this order.
namespace row_item {
constexpr int32_t section = 0;
constexpr int32_t table_slots = 2;
constexpr int32_t merges = 3;
constexpr int32_t keep = 4;
constexpr int32_t x_offset = 5;
constexpr int32_t table = 6;
constexpr int32_t count = 7;
}  // namespace row_item

// And a cell's.
namespace cell_item {
constexpr int32_t section = 0;
constexpr int32_t pass = 1;
constexpr int32_t counter = 2;
constexpr int32_t table_slots = 3;
constexpr int32_t merges = 4;
constexpr int32_t x_offset = 5;
constexpr int32_t table = 6;
constexpr int32_t row = 7;
constexpr int32_t count = 8;
}  // namespace cell_item

Status parent(void* object, void* class_argument, int32_t selector, int32_t count,
              AttributeItem* list) {
  return wobmth(static_cast<Object*>(object),
                static_cast<const host::ClassLoadRequest*>(class_argument)->parent_class, selector,
                count, list);
}

Status send(Object* object, int32_t selector, ItemList items = {}) {
  return send_attributes(object, selector, items);
}

int32_t slot_int(const AttributeItem* slots, int32_t slot) {
  return slots && slots[slot].type ? item_int(slots[slot]) : 0;
}

std::string_view slot_text(const AttributeItem* slots, int32_t slot) {
  return slots && slots[slot].type == host::type::string ? item_text(slots[slot])
                                                         : std::string_view();
}

bool colour_marked(const AttributeItem* slots, int32_t slot) {
  return !slots || !slots[slot].type || static_cast<uint32_t>(slots[slot].word) == no_colour_mark;
}

const FontRecord* slot_font(const AttributeItem* slots) {
  return slots && slots[cslot::font].type
             ? static_cast<const FontRecord*>(item_object(slots[cslot::font]))
             : nullptr;
}

char upper(char letter) {
  return letter ? static_cast<char>(v_global_gcb_anchor->upper_case[static_cast<uint8_t>(letter)])
                : '\0';
}

char lower(char letter) {
  return letter ? static_cast<char>(v_global_gcb_anchor->lower_case[static_cast<uint8_t>(letter)])
                : '\0';
}

using cells::Words;
using cells::Writer;
using cells::pending_room;

// ---- the table

struct TableSelf {
  Object* object;
  gendoc::TableFields& g;
  markup::MarkupTableFields& m;
  HeldRows& held;
};

TableSelf table_of(void* object, void* class_argument) {
  auto& m = parent_data<markup::MarkupTableFields>(object, class_argument);
  return {static_cast<Object*>(object), m.generic, m, instance_data<HeldRows>(object, class_argument)};
}

struct RowContext;
Status write_held_row(HeldRow& row, const RowContext& r, int32_t rules, PrintContext* c,
                      Object* table);

Status table_new(void* info, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  Status status = parent_new(info, class_argument, count, list);
  if (host::failed(status)) return status;
  auto* self = static_cast<Object*>(item_object(list[0]));
  if (!self) return host::status::no_memory;
  TableSelf t = table_of(self, class_argument);
  t.g.row_set_flags = 24;
  Object* document = t.m.put ? t.m.put->document : t.g.document;
  if (document) {
    status = send(document, sel::put_pre_post_style_items, {int_item(attr::positional, 1)});
    if (host::failed(status)) return status;
  }
  const int32_t skip = find_int(list + 1, count - 1, tattr::skip, -1);
  PrintContext* c = t.g.print_context;
  if (skip > 0 && c && c->output_agent)
    status = send(c->output_agent, tsel::vspace, {int_item(attr::positional, skip)});
  return status;
}

// Marks which stub cells of a row show their text in the current panel of a wrapped table.
void inhibit_text(const TableSelf& t, Object* row) {
  const int32_t panel = t.g.print_context ? t.g.print_context->current_panel : 0;
  const int32_t last = t.g.columns.panel_count - 1;
  const auto edges = [&](ItemList items) { return !host::failed(send(row, tsel::set_edges, std::move(items))); };
  // 1.
  if (!edges({int_item(attr::positional, 0x1f000000), int_item(tattr::clear, 1)})) return;
  // 2.
  if (panel > 0) {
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
    edges({int_item(attr::positional, static_cast<int32_t>(text_inhibited)),
           int_item(tattr::stubs_only, 'T'), int_item(tattr::clear, 1)});
  }
  // 6.
  if (panel == t.g.columns.panel_count / 2) {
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

struct TableWrite {
  TableSelf& t;
  MergeArray& merges;
  int32_t keep_setting;
  int32_t x_offset;
  int32_t leading_keeps;
  HeldTexts* texts;  // null where the document transcodes

  // The keep item of the next row of the section.
  int32_t keep_of(int32_t section) {
    if (section != row_set::body || keep_setting != 0 || leading_keeps <= 0) return keep_setting;
    --leading_keeps;
    return 1;
  }

  Status row(Object* row, int32_t section, int32_t rules) {
    Status status = send(row, tsel::set_rules, {int_item(tattr::rules_value, rules)});
    if (host::failed(status)) return status;
    const int32_t keep = keep_of(section);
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

bool shown_in_panel(Object* row, int32_t panel, int32_t panels) {
  ItemList read{result_item(tattr::split_flags, host::type::int32)};
  const int32_t split = host::failed(get_attributes(row, read)) ? 0 : item_int(read[0]);
  if ((split & 1) && panel != 0) return false;
  if ((split & 2) && panel != panels - 1) return false;
  return true;
}

Status write_rows(TableSelf& t, TableWrite& w, Writer& out) {
  const int32_t panels = t.g.columns.panel_count;
  const bool wrapped = (t.g.columns.table_flags & wrapped_panels) && panels > 1;
  PrintContext* c = t.g.print_context;
  Status status = host::status::ok;
  if (!wrapped) {
    for (int32_t j = 0; j < std::max(panels, 1); ++j) {
      if (panels > 0) {
        if (status = set_panel(c, &t.g.columns, t.g.rows, j, 0, nullptr); host::failed(status))
          return status;
        if (c) c->current_panel = j;
        if (w.merges.panels) w.merges.panels->panel = j;
      }
      if (j > 0) {
        out.add("\\pard\\par", piece::line_end | piece::transcode);
        if (host::failed(out.flush())) return out.status();
      }
      for (int32_t set = row_set::head; set <= row_set::foot; ++set) {
        const ObjectList& rows = t.g.rows[set];
        // The held body rows go in among the kept row objects where they came.
        HeldChunk* chunk = set == row_set::body ? t.held.first : nullptr;
        int32_t at = 0;
        const auto held_before = [&](int32_t objects) {
          for (; chunk; chunk = chunk->next, at = 0) {
            for (; at < chunk->used;) {
              auto* held = reinterpret_cast<HeldRow*>(chunk->bytes() + at);
              if (held->objects_before > objects) return host::status::ok;
              if (Status s = w.held_row(*held, 8); host::failed(s)) return s;
              at += held->size;
            }
          }
          return host::status::ok;
        };
        for (int32_t i = 0; i < rows.count; ++i) {
          if (status = held_before(i); host::failed(status)) return status;
          auto* row = static_cast<Object*>(rows.items[i]);
          if (!row) continue;
          if (set != row_set::body && panels > 0 && !shown_in_panel(row, j, panels)) continue;
          if (status = w.row(row, set, 8); host::failed(status)) return status;
        }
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
        if (j == 0 && set == row_set::body && i > 0) {
          out.add("\\pard\\par", piece::line_end | piece::transcode);
          if (host::failed(out.flush())) return out.status();
        }
        if (status = set_panel(c, &t.g.columns, t.g.rows, j, 0, nullptr); host::failed(status))
          return status;
        if (c) c->current_panel = j;
        if (w.merges.panels) w.merges.panels->panel = j;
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

Status table_end(void* object, void* class_argument, int32_t selector, int32_t count,
                 AttributeItem* list) {
  TableSelf t = table_of(object, class_argument);
  PrintContext* c = t.g.print_context;
  PutBlock* put = t.m.put;
  if (!put) return parent(object, class_argument, selector, count, list);
  Status status = host::status::ok;
  // 1.
  int32_t data_panel = 0, keep_setting = 0;
  if (c && c->output_agent) {
    ItemList read{result_item(tattr::data_panel, host::type::int32),
                  result_item(tattr::keep, host::type::int32)};
    if (!host::failed(get_attributes(c->output_agent, read))) {
      data_panel = item_int(read[0]);
      keep_setting = item_int(read[1]);
    }
  }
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
  if (c && c->document) {
    if (status = send(t.object, tsel::set_x); host::failed(status)) return status;
    x_offset = std::max(t.g.x_offset, 0);
  }
  // 4.
  MergeArray merges;
  PanelIndex panels(t.g.columns.panel_count, &skippable_cell, &cells_measured);
  if (t.g.columns.panel_count > 1) merges.panels = &panels;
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
    const int32_t width = t.g.columns.table_width;
    // A table that shows no column has no width to divide by: it keeps one column.
    n = width > 0 ? std::min(n, w / width) : 1;
    while (n > 1 && w < (width + section_gap) * n - section_gap) --n;
    if (n > 1) {
      sections = true;
      out.add("\\sect\\sbknone", piece::transcode);
      out.copy((Words() << "\\cols" << n).view(), 0);
      if (host::failed(out.flush())) return out.status();
    }
  }
  // 6.
  HeldTexts texts;
  const bool keep_texts = t.held.count > 0 && !put_transcodes(*put);
  if (keep_texts) {
    try {
      texts.columns.resize(merges.slots.size());
    } catch (const std::bad_alloc&) {
      return host::status::no_memory;
    }
  }
  TableWrite w{t, merges, keep_setting, x_offset, t.g.attribute_2468, keep_texts ? &texts : nullptr};
  try {
    status = write_rows(t, w, out);
  } catch (const std::bad_alloc&) {
    status = host::status::no_memory;
  }
  if (c) c->current_panel = -1;
  if (host::failed(status)) return status;
  // 7.
  merges.slots.clear();
  if (status = drop_held(t.held, t.object); host::failed(status)) return status;
  out.add("\\pard", piece::transcode);
  if (sections) out.add("\\sect\\sbknone\\cols1", piece::transcode);
  if (host::failed(out.flush())) return out.status();
  if (Object* document = put->document) {
    if (status = send(document, sel::put_pre_post_style_items, {int_item(attr::positional, 0)});
        host::failed(status))
      return status;
  }
  return parent(object, class_argument, selector, count, list);
}

// ---- the row

// What writing a row reads besides its cells.
struct RowContext {
  PutBlock* put;
  const AttributeItem* table_slots;
  MergeArray* merges;
  int32_t keep;
  int32_t x_offset;
  HeldTexts* texts;  // a held row's, else null
};

// Steps 2 to 6 of a row's render, the row's height given. render_cells(pass, section, &wrote)
// renders the row's cells in one pass and says whether any wrote.
template <typename RenderCells>
Status write_row(const RowContext& r, int32_t section, int32_t row_keep, int32_t height,
                 RenderCells render_cells) {
  // 2.
  Writer out(r.put);
  out.add("\\trowd\\trkeep", piece::transcode);
  if (section == row_set::head) out.add("\\trhdr", piece::transcode);
  if (r.x_offset == 0) {
    const char just = upper(static_cast<char>(slot_int(r.table_slots, cslot::just)));
    out.add(just == 'L' ? "\\trql" : just == 'R' ? "\\trqr" : "\\trqc", piece::transcode);
  } else {
    out.copy((Words() << "\\trleft" << r.x_offset).view(), 0);
  }
  // 3.
  out.copy((Words() << "\\trgaph" << slot_int(r.table_slots, cslot::cell_padding)).view(), 0);
  if (height) out.copy((Words() << "\\trrh-" << height).view(), 0);
  out.add("", piece::line_end | piece::transcode);
  if (host::failed(out.flush())) return out.status();
  // 4.
  if (r.keep || row_keep > 1) section = -section;
  // 5.
  MergeArray* merges = r.merges;
  bool wrote = true;
  for (int32_t pass = 0; pass < 2 && wrote; ++pass) {
    wrote = false;
    if (Status status = render_cells(pass, section, &wrote); host::failed(status)) return status;
    if (wrote || !merges) continue;
    for (auto& record : merges->slots) {
      if (!record) continue;
      if (pass == 0) {
        out.add(record->definition, piece::line_end);
      } else {
        out.add(record->start, 0);
        if (section < 0) out.add("\\keepn", piece::transcode);
        out.add(record->end, piece::line_end);
        if (--record->remaining <= 0) record->done = true;
      }
    }
    if (host::failed(out.flush())) return out.status();
  }
  // 6.
  if (merges) {
    for (auto& record : merges->slots)
      if (record && record->done) record.reset();
  }
  out.add("{\\row}", piece::line_end | piece::transcode);
  return out.flush();
}

// The columns of a cell's span visible in the current panel.
struct Visible {
  gendoc::ColumnLayout* first = nullptr;
  gendoc::ColumnLayout* last = nullptr;
  int32_t width = 0;
};

Visible visible_columns(gendoc::ColumnLayout* column, int32_t span) {
  Visible v;
  for (int32_t i = 0; column && i < std::max(span, 1); ++i, column = column->next_in_table) {
    if (column->excluded) continue;
    if (!v.first) v.first = column;
    v.last = column;
    v.width += column->total_width;
  }
  return v;
}

Status cell_render(void* object, void* class_argument, int32_t, int32_t count, AttributeItem* list);

// A cell of this class, whose render writes nothing and answers 1 where none of its columns
// is in the current panel: its generic fields, else null. A row of a table cut into many
// panels leaves such a cell out instead of sending it its render in every panel.
const gendoc::CellFields* skippable_cell(Object* cell) {
  static KeptClass met;
  static const void* owner = nullptr;
  if (!cell->class_node) return nullptr;
  if (!met.holds(cell->class_node)) {
    met.take(cell->class_node);
    const host::DispatchEntry* e = host::find_method(cell->class_node, tsel::render);
    owner = e && e->routine && reinterpret_cast<host::MethodRoutine>(e->routine->code) == &cell_render
                ? e->owner
                : nullptr;
  }
  if (!owner) return nullptr;
  const auto& m = parent_data<markup::MarkupCellFields>(cell, owner);
  return m.put ? &m.generic : nullptr;
}

bool outside_panel(Object* cell) {
  const gendoc::CellFields* g = skippable_cell(cell);
  return g && !visible_columns(g->first_column, g->column_span).first;
}

// Whether a cell of the row has a height of its own (the row is measured for it).
bool cells_measured(const gendoc::RowFields& g) {
  static PartPlace generic_place{};
  for (int32_t i = 0; i < g.cells.count; ++i) {
    auto* cell = static_cast<Object*>(g.cells.items[i]);
    auto* cf = placed_part<gendoc::CellFields>(generic_place, cell, "GENDOC", "TCELL");
    if (!cf) continue;
    const AttributeItem* slots = cf->slots ? cf->slots : cf->environment_slots;
    if (slot_int(slots, cslot::cell_height) != 0) return true;
  }
  return false;
}

Status row_render(void* object, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  auto* self = static_cast<Object*>(object);
  auto& m = parent_data<markup::MarkupRowFields>(object, class_argument);
  gendoc::RowFields& g = m.generic;
  if (!m.put || count < row_item::count) return host::status::bad_request;
  const RowContext r{m.put,
                     static_cast<const AttributeItem*>(item_object(list[row_item::table_slots])),
                     static_cast<MergeArray*>(item_object(list[row_item::merges])),
                     item_int(list[row_item::keep]), item_int(list[row_item::x_offset])};
  Status status = host::status::ok;
  // The cells of this panel where the write keeps them row by row.
  PanelIndex* index = r.merges ? r.merges->panels : nullptr;
  const RowPanels* panels = index ? &index->of(self, g) : nullptr;
  // 1.
  int32_t height = 0;
  if (panels ? panels->measured : cells_measured(g)) {
    if (status = send(self, tsel::measure, {int_item(tattr::rules_value, 8)}); host::failed(status))
      return status;
    ItemList read{result_item(tattr::height_above, host::type::int32),
                  result_item(tattr::height_below, host::type::int32)};
    if (status = get_attributes(self, read); host::failed(status)) return status;
    height = item_int(read[0]) + item_int(read[1]);
  }
  const auto render_cells = [&](int32_t pass, int32_t section, bool* wrote) {
    int32_t counter = 1;
    const auto render = [&](int32_t i) -> Status {
      auto* cell = static_cast<Object*>(g.cells.items[i]);
      const bool last = i == g.cells.count - 1;
      ItemList items{int_item(attr::positional, section), int_item(attr::positional, pass),
                     int_item(attr::positional, last ? -counter : counter),
                     list[row_item::table_slots], list[row_item::merges],
                     int_item(attr::positional, r.x_offset), list[row_item::table],
                     object_item(attr::positional, self)};
      const Status status = send_attributes(cell, tsel::render, items);
      if (host::failed(status)) return status;
      if (status != 1) {
        ++counter;
        *wrote = true;
      }
      return host::status::ok;
    };
    if (panels) {
      Status status = host::status::ok;
      panels->each(index->panel, [&](int32_t i) {
        if (!host::failed(status)) status = render(i);
      });
      return status;
    }
    for (int32_t i = 0; i < g.cells.count; ++i) {
      auto* cell = static_cast<Object*>(g.cells.items[i]);
      if (!cell || (r.merges && outside_panel(cell))) continue;
      if (const Status status = render(i); host::failed(status)) return status;
    }
    return host::status::ok;
  };
  return write_row(r, item_int(list[row_item::section]), g.keep, height, render_cells);
}

// ---- the cell

struct CellSelf {
  Object* object;
  gendoc::CellFields& g;
  markup::MarkupCellFields& m;
};

// What writing a cell reads of it: a cell object's fields, or a held cell's.
struct CellView {
  gendoc::ColumnLayout* first_column;
  int32_t column_span;
  int32_t row_span;
  const AttributeItem* slots;  // its own resolved slots, else its environment's
  PrintContext* print_context;
  uint32_t edge_bits;
  uint32_t rules;
  char vertical_just;
  const char* text;
  int32_t text_length;
  // A held cell's link; a cell object's is read from it.
  std::string_view link;
  int32_t link_flag;
};

CellView view_of(const gendoc::CellFields& g) {
  return {g.first_column,
          g.column_span,
          g.row_span,
          g.slots ? g.slots : g.environment_slots,
          g.print_context,
          g.edge_bits,
          g.size.rules,
          static_cast<char>(g.size.vertical_just),
          g.text.data,
          g.text.data ? g.text.length : 0,
          {},
          0};
}

CellView view_of(const HeldCell& h, PrintContext* c) {
  return {h.first_column,
          h.column_span,
          1,
          h.slots,
          c,
          h.edge_bits,
          h.rules,
          h.vertical_just,
          h.text_length ? h.text : nullptr,
          h.text_length,
          {h.text + h.text_length, static_cast<size_t>(h.link_length)},
          h.link_flag};
}

// The items of a cell's render.
struct CellPass {
  int32_t section;
  int32_t pass;
  int32_t counter;  // its magnitude
  const AttributeItem* table_slots;
  MergeArray* merges;
  int32_t x_offset;
  Object* table;
  Object* row;
  HeldTexts* texts;  // a held cell's, where no merge record is open, else null
};

int32_t slot_of(const gendoc::ColumnLayout* column) { return column ? column->number - 1 : -1; }

// Writes the merge records of the slots from `from` to `to` (exclusive) in this pass.
void merged_cells(Writer& out, MergeArray& merges, int32_t from, int32_t to, int32_t pass,
                  bool keepn) {
  for (int32_t s = std::max(from, 0); s < to && s < static_cast<int32_t>(merges.slots.size());) {
    MergeRecord* record = merges.slots[static_cast<size_t>(s)].get();
    if (!record) {
      ++s;
      continue;
    }
    if (pass == 0) {
      out.add(record->definition, piece::line_end);
    } else {
      out.add(record->start, 0);
      if (keepn) out.add("\\keepn", piece::transcode);
      out.add(record->end, piece::line_end);
      if (--record->remaining <= 0) record->done = true;
    }
    s += std::max(record->span, 1);
  }
}

// The next column after slot visible in the current panel, as a slot; -1 for none.
int32_t next_visible_slot(const CellView& v, int32_t slot) {
  for (gendoc::ColumnLayout* column = v.first_column; column; column = column->next_in_table)
    if (column->number - 1 > slot && !column->excluded) return column->number - 1;
  return -1;
}

Status trailing_merges(Writer& out, const CellView& v, MergeArray& merges, int32_t pass,
                       bool keepn) {
  int32_t s = slot_of(v.first_column) + std::max(v.column_span, 1);
  const bool stub = v.first_column && v.first_column->panel == -1;
  const auto size = static_cast<int32_t>(merges.slots.size());
  while (s >= 0 && s < size) {
    MergeRecord* record = merges.slots[static_cast<size_t>(s)].get();
    if (!record && stub) {
      s = next_visible_slot(v, s);
      if (s < 0) break;
      record = merges.slots[static_cast<size_t>(s)].get();
    }
    if (!record || record->remaining <= 0) break;
    if (out.pending() > pending_room && host::failed(out.flush())) return out.status();
    if (pass == 0) {
      out.add(record->definition, piece::line_end);
    } else {
      out.add(record->start, 0);
      if (keepn) out.add("\\keepn", piece::transcode);
      out.add(record->end, piece::line_end);
      if (--record->remaining <= 0) record->done = true;
    }
    s += std::max(record->span, 1);
  }
  return out.flush();
}

struct Side {
  const char* word;
  uint32_t line;
  uint32_t edge;
  uint32_t rule;
};
constexpr Side sides[] = {{"\\clbrdrt", 4, 4, 0x40},
                          {"\\clbrdrb", 8, 8, 0x80},
                          {"\\clbrdrl", 1, 1, 0x10},
                          {"\\clbrdrr", 2, 2, 0x20}};

// A cell spanning rows is always an object (s); a held cell spans one row.
Status cell_definition(CellView& v, CellSelf* s, Writer& out, const CellPass& p, int32_t right,
                       KeptCellText* kept) {
  const AttributeItem* table_slots = p.table_slots;
  MergeArray& merges = *p.merges;
  const AttributeItem* slots = v.slots;
  PrintContext* c = v.print_context;
  // 1.
  if (p.counter == 1) merged_cells(out, merges, 0, slot_of(v.first_column), 0, false);
  // 2.
  MergeRecord* record = nullptr;
  const int32_t slot = slot_of(v.first_column);
  if (s && v.row_span > 1 && slot >= 0 && slot < static_cast<int32_t>(merges.slots.size())) {
    gendoc::CellFields& g = s->g;
    merges.slots[static_cast<size_t>(slot)] = std::make_unique<MergeRecord>();
    record = merges.slots[static_cast<size_t>(slot)].get();
    ItemList find{object_item(tattr::start_row, p.row), int_item(tattr::row_count, g.row_span),
                  result_item(tattr::created, host::type::object)};
    if (Status status = send_attributes(p.table, tsel::find_row, find); host::failed(status))
      return status;
    if (auto* last = static_cast<Object*>(item_object(find[2]))) {
      ItemList edges{result_item(tattr::edges, host::type::int32)};
      if (Status status = get_attributes(last, edges); host::failed(status)) return status;
      g.edge_bits |= static_cast<uint32_t>(item_int(edges[0]));
    }
    if (Status status = send(s->object, tsel::set_rules, {int_item(tattr::rules_value, 8)});
        host::failed(status))
      return status;
    v.edge_bits = g.edge_bits;
    v.rules = g.size.rules;
  }
  // 3.
  if (out.pending() > definition_room && host::failed(out.flush())) return out.status();
  const AttributeItem* body = c ? c->body_style : nullptr;
  if (kept && kept->has_definition && kept->slots == slots && kept->body == body &&
      kept->rules == v.rules && kept->edge_bits == v.edge_bits && kept->right == right &&
      kept->vertical_just == v.vertical_just) {
    out.add(kept->definition, piece::line_end);
    return out.flush();
  }
  const int32_t definition_from = out.pending();
  const int32_t flushes = out.flushes();
  const int32_t border_width = slot_int(table_slots, cslot::border_width);
  const int32_t cell_spacing = slot_int(table_slots, cslot::cell_spacing);
  const int32_t border_colour = slot_int(table_slots, cslot::border_colour);
  const int32_t rule_colour = !colour_marked(table_slots, cslot::background)
                                  ? slot_int(table_slots, cslot::background)
                                  : slot_int(body, cslot::background);
  int32_t cell_colour = slot_int(body, cslot::background);
  if (!colour_marked(slots, cslot::background)) {
    cell_colour = slot_int(slots, cslot::background);
  } else if (!colour_marked(table_slots, cslot::background)) {
    cell_colour = slot_int(table_slots, cslot::background);
  }
  // 4.
  const uint32_t lines = v.rules;
  const uint32_t edges = v.edge_bits;
  for (const Side& side : sides) {
    bool frame = false;
    int32_t width = 0, colour = 0;
    if ((lines & side.line) && (edges & side.edge) && border_width != 0 &&
        cell_colour != border_colour) {
      frame = true;
      width = border_width;
      colour = border_colour;
    } else if ((lines & side.line) && !(edges & side.edge) && cell_spacing != 0 &&
               cell_colour != border_colour) {
      frame = true;
      width = cell_spacing;
      colour = border_colour;
    } else if ((lines & side.rule) && cell_spacing != 0 && !(lines & no_rule_lines) &&
               cell_colour != rule_colour) {
      frame = true;
      width = cell_spacing;
      colour = rule_colour;
    }
    if (!frame) continue;
    out.add(side.word, piece::transcode);
    out.add("\\brdrs", piece::transcode);
    out.copy((Words() << "\\brdrw" << width).view(), 0);
    out.copy((Words() << "\\brdrcf" << colour).view(), 0);
  }
  // 5.
  out.add("\\cltxlrtb", piece::transcode);
  if (record) {
    record->definition = out.text_since(definition_from);
    out.add("\\clvmgf", piece::transcode);
  }
  // 6.
  char letter = static_cast<char>(slot_int(slots, cslot::vjust));
  if (!letter) letter = v.vertical_just;
  if (!letter) letter = 'C';
  letter = lower(letter);
  // RTF centres a cell's text down its height with "c": a style's "middle" is that.
  if (letter == 'm') letter = 'c';
  Words tail;
  tail << "\\clvertal" << letter << "\\clcbpat" << cell_colour << "\\cellx" << right;
  out.copy(tail.view(), piece::line_end);
  if (record) record->definition.append("\\clvmrg").append(tail.view());
  if (kept && out.flushes() == flushes) {
    kept->definition = out.text_since(definition_from);
    kept->has_definition = true;
    kept->slots = slots;
    kept->body = body;
    kept->rules = v.rules;
    kept->edge_bits = v.edge_bits;
    kept->right = right;
    kept->vertical_just = v.vertical_just;
  }
  // 7.
  return out.flush();
}

// A text that fart would write unchanged: printable ASCII without the characters RTF
// reserves or an inline function, and without a leading blank (dropped at a line's start
// unless the text is kept as is). Such a text, most cells' text, joins the cell's other
// pieces instead of being written through fart.
bool unchanged_by_fart(std::string_view text, int32_t as_is) {
  if (!as_is && text.front() == ' ') return false;
  for (const char ch : text) {
    const auto b = static_cast<unsigned char>(ch);
    if (b < 0x20 || b >= 0x7f || ch == '\\' || ch == '{' || ch == '}' || ch == '"') return false;
  }
  return true;
}

Status cell_contents(const CellView& v, CellSelf* s, PutBlock* put, Writer& out,
                     const CellPass& p, bool keepn, KeptCellText* kept) {
  const AttributeItem* table_slots = p.table_slots;
  MergeArray& merges = *p.merges;
  const AttributeItem* slots = v.slots;
  // 1.
  if (p.counter == 1) {
    merged_cells(out, merges, 0, slot_of(v.first_column), 1, keepn);
    if (host::failed(out.flush())) return out.status();
  }
  // 2.
  const int32_t slot = slot_of(v.first_column);
  MergeRecord* record = slot >= 0 && slot < static_cast<int32_t>(merges.slots.size())
                            ? merges.slots[static_cast<size_t>(slot)].get()
                            : nullptr;
  if (record && v.row_span > 1) {
    record->remaining = v.row_span - 1;
    record->span = v.column_span;
  } else {
    record = nullptr;
  }
  // 4, read first: a start kept for the column is taken by whether the cell links.
  std::string_view link;
  int32_t link_flag = 0;
  std::string link_text;
  if (s) {
    ItemList read{result_item(tattr::link, host::type::string),
                  result_item(tattr::link_flag, host::type::int32)};
    if (!host::failed(get_attributes(s->object, read)) && !item_text(read[0]).empty()) {
      link_text = std::string(item_text(read[0]));
      link_flag = item_int(read[1]);
    } else {
      link_text = std::string(slot_text(slots, cslot::url));
    }
    link = link_text;
  } else if (!v.link.empty()) {
    link = v.link;
    link_flag = v.link_flag;
  } else {
    link = slot_text(slots, cslot::url);
  }
  const int32_t colour = slot_int(slots, link.empty() ? cslot::foreground : cslot::link_colour);
  const bool linked = !link.empty();
  if (kept && kept->has_start && kept->start_slots == slots && kept->keepn == keepn &&
      kept->linked == linked) {
    out.add(kept->start, 0);
  } else {
    const int32_t start_from = out.pending();
    const int32_t flushes = out.flushes();
    // 3.
    out.add("\\pard\\plain\\intbl", piece::transcode);
    if (record) record->start = "\\pard\\plain\\intbl";
    if (keepn) out.add("\\keepn", piece::transcode);
    if (slot_int(slots, cslot::weight)) out.add("\\b", piece::transcode);
    if (slot_int(slots, cslot::font_style)) out.add("\\i", piece::transcode);
    if (slot_int(slots, cslot::underline)) out.add("\\ul", piece::transcode);
    // 5.
    const std::string_view pretext = slot_text(slots, cslot::pretext);
    if (!pretext.empty() && is_rtf(pretext.data(), static_cast<int32_t>(pretext.size())))
      out.add(pretext, 0);
    // 6.
    const FontRecord* font = slot_font(slots);
    const int32_t padding = slot_int(table_slots, cslot::cell_padding);
    Words paragraph;
    paragraph << "\\sb" << padding << "\\sa" << padding << "\\q"
              << justification_letter(static_cast<char>(slot_int(slots, cslot::just))) << "\\f"
              << (font ? font->font_table_index : 0) << "\\fs" << (font ? font->size_tenths / 5 : 0)
              << "\\cf" << colour;
    out.copy(paragraph.view(), 0);
    out.add("{", piece::transcode);
    if (kept && out.flushes() == flushes) {
      kept->start = out.text_since(start_from);
      kept->has_start = true;
      kept->start_slots = slots;
      kept->keepn = keepn;
      kept->linked = linked;
    }
  }
  // 7, 8.
  std::string joined;  // pieces point into it until the last flush
  if (!(v.edge_bits & text_inhibited)) {
    // The cell's own text as it is, unless a pre- or post-image joins it.
    const std::string_view preimage = slot_text(slots, cslot::preimage);
    const std::string_view postimage = slot_text(slots, cslot::postimage);
    std::string_view text = v.text ? std::string_view(v.text, static_cast<size_t>(v.text_length))
                                   : std::string_view();
    if (!preimage.empty() || !postimage.empty()) {
      joined.append(preimage).append(text).append(postimage);
      text = joined;
    }
    const int32_t as_is = text.empty() ? 0 : slot_int(slots, cslot::as_is);
    if (!text.empty() && link.empty() && unchanged_by_fart(text, as_is)) {
      out.add(text, 0);
    } else if (!text.empty()) {
      if (host::failed(out.flush())) return out.status();
      const int32_t mode = slot_int(slots, cslot::protect);
      const Status status =
          link.empty() ? fart(put, text.data(), static_cast<int32_t>(text.size()), as_is, mode)
                       : url_rtf(put, text.data(), static_cast<int32_t>(text.size()), link.data(),
                                 static_cast<int32_t>(link.size()), link_flag, as_is, mode);
      if (host::failed(status)) return status;
    }
  }
  // 9.
  out.add("\\cell}", piece::line_end | piece::transcode);
  const std::string_view posttext = slot_text(slots, cslot::posttext);
  if (!posttext.empty() && is_rtf(posttext.data(), static_cast<int32_t>(posttext.size())))
    out.add(posttext, 0);
  if (record) record->end = "{\\cell}";
  return out.flush();
}

// Steps 4 on of a cell's render, its visible columns found.
Status write_cell(CellView& v, CellSelf* s, PutBlock* put, const CellPass& p,
                  const Visible& visible) {
  // 4.
  const int32_t columns_part = visible.first->x + visible.width;
  if (columns_part == 0) return 1;
  const int32_t right = p.x_offset + columns_part;
  // 5.
  const bool keepn = p.section != row_set::body;
  const int32_t slot = slot_of(v.first_column);
  KeptCellText* kept = p.texts && slot >= 0 && slot < static_cast<int32_t>(p.texts->columns.size())
                           ? &p.texts->columns[static_cast<size_t>(slot)]
                           : nullptr;
  Writer out(put);
  Status status = p.pass == 0 ? cell_definition(v, s, out, p, right, kept)
                              : cell_contents(v, s, put, out, p, keepn, kept);
  if (host::failed(status)) return status;
  return trailing_merges(out, v, *p.merges, p.pass, keepn);
}

Status cell_render(void* object, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  auto& m = parent_data<markup::MarkupCellFields>(object, class_argument);
  CellSelf s{static_cast<Object*>(object), m.generic, m};
  gendoc::CellFields& g = s.g;
  if (!m.put || count < cell_item::count) return host::status::bad_request;
  const CellPass p{item_int(list[cell_item::section]),
                   item_int(list[cell_item::pass]),
                   std::abs(item_int(list[cell_item::counter])),
                   static_cast<const AttributeItem*>(item_object(list[cell_item::table_slots])),
                   static_cast<MergeArray*>(item_object(list[cell_item::merges])),
                   item_int(list[cell_item::x_offset]),
                   static_cast<Object*>(item_object(list[cell_item::table])),
                   static_cast<Object*>(item_object(list[cell_item::row]))};
  if (!p.merges) return host::status::bad_request;
  // 1. An inhibited cell still writes its definition and an empty paragraph: a row whose
  // cells do not match its definitions is not one a reader takes.
  // 2.
  const Visible v = visible_columns(g.first_column, g.column_span);
  if (!v.first) return 1;
  // 3.
  if (p.pass == 0 && g.first_column &&
      (g.first_column->natural_width > g.first_column->total_width || g.column_span > 1)) {
    if (Status status = send(s.object, tsel::handle_overfull); host::failed(status)) return status;
  }
  CellView view = view_of(g);
  return write_cell(view, &s, m.put, p, v);
}

// ---- held rows

// A held cell's set_rules, as the cell object's: the edges of its columns join its own, and
// its rules follow from them and the table's rules.
void held_set_rules(HeldCell& h, int32_t rules_value) {
  uint32_t flags = h.edge_bits;
  gendoc::ColumnLayout* column = h.first_column;
  if (h.column_span <= 1) {
    if (column) flags |= column->flags;
  } else {
    for (int32_t i = 0; column && i < h.column_span; ++i, column = column->next_in_table)
      if (!column->excluded) flags |= column->flags;
  }
  const auto table_rules = static_cast<uint32_t>(slot_int(h.rule_slots, slot::rules));
  h.rules = ::get_rules(flags, table_rules, static_cast<uint32_t>(rules_value));
  h.edge_bits = flags;
}

Status held_cell_render(HeldCell& h, PrintContext* c, PutBlock* put, const CellPass& p) {
  // 2.
  const Visible v = visible_columns(h.first_column, h.column_span);
  if (!v.first) return 1;
  // 3. A held cell has no protected blanks for the overfull handling to open: all it would do
  // is start the line breaking's alignment afresh.
  if (p.pass == 0 &&
      (h.first_column->natural_width > h.first_column->total_width || h.column_span > 1) && c)
    c->alignment_offset = 0;
  CellView view = view_of(h, c);
  return write_cell(view, nullptr, put, p, v);
}

// A held body row's set_rules and render, as a row object's.
Status write_held_row(HeldRow& row, const RowContext& r, int32_t rules, PrintContext* c,
                      Object* table) {
  HeldCell* cells = row.cells();
  for (int32_t i = 0; i < row.cell_count; ++i) held_set_rules(cells[i], rules);
  // A merge record open in a column writes its continuation among the cells: the kept texts
  // are for rows without.
  HeldTexts* texts = r.texts;
  if (texts && r.merges)
    for (const auto& record : r.merges->slots)
      if (record) texts = nullptr;
  const auto render_cells = [&](int32_t pass, int32_t section, bool* wrote) {
    int32_t counter = 1;
    for (int32_t i = 0; i < row.cell_count; ++i) {
      const CellPass p{section, pass,    counter, r.table_slots, r.merges, r.x_offset,
                       table,   nullptr, texts};
      const Status status = held_cell_render(cells[i], c, r.put, p);
      if (host::failed(status)) return status;
      if (status != 1) {
        ++counter;
        *wrote = true;
      }
    }
    return host::status::ok;
  };
  return write_row(r, row_set::body, row.keep, 0, render_cells);
}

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
  if (!t.m.put) return status;
  const Status held = hold_rows(t.held, t.object, t.g);
  return host::failed(held) ? held : status;
}

// A table deleted before its end lets its held rows go.
Status table_delete(void* object, void* class_argument, int32_t, int32_t count,
                    AttributeItem* list) {
  TableSelf t = table_of(object, class_argument);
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
constexpr MethodRegistration row_methods[] = {{tsel::render, &row_render}};
constexpr MethodRegistration cell_methods[] = {{tsel::render, &cell_render}};

using kel::stream::field;
using kel::stream::owned_entry;
using kel::stream::owned_string;
constexpr host::AttributeTableEntry cell_attributes[] = {
    owned_string(tattr::link, offsetof(CellOwn, link)),
    field(tattr::link_flag, offsetof(CellOwn, link_flag), host::type::int32),
};
constexpr host::OwnedStringEntry cell_owned[] = {owned_entry(offsetof(CellOwn, link))};

constexpr const char* module_names[] = {"KELRTF  "};

}  // namespace

}  // namespace kel::rtf

using namespace kel::rtf;

host::Status rtftbl(host::ClassLoadRequest* request) {
  return kel::load_class(request, {.name_space = "RTF",
                                   .class_name = "TABLE",
                                   .parent = "MARKUP.TABLE",
                                   .module_names = module_names,
                                   .class_flags = 1 | host::class_flags::own_block,
                                   .instance_size = sizeof(HeldRows),
                                   .methods = table_methods});
}

host::Status rtftrow(host::ClassLoadRequest* request) {
  return kel::load_class(request, {.name_space = "RTF",
                                   .class_name = "TROW",
                                   .parent = "MARKUP.TROW",
                                   .module_names = module_names,
                                   .class_flags = 1,
                                   .methods = row_methods});
}

host::Status rtftcell(host::ClassLoadRequest* request) {
  return kel::load_class(request, {.name_space = "RTF",
                                   .class_name = "TCELL",
                                   .parent = "MARKUP.TCELL",
                                   .module_names = module_names,
                                   .class_flags = 0x801 | host::class_flags::own_block,
                                   .instance_size = sizeof(CellOwn),
                                   .methods = cell_methods,
                                   .attributes = cell_attributes,
                                   .owned_strings = cell_owned});
}
