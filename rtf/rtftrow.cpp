// RTF.TROW: a row writes its definition line, then its cells in two passes (their definitions,
// then their contents), then the continuations of cells merged from the rows above where no
// cell of its own wrote; a held body row (rtfheld.h) is written by the same steps from its
// compact form.
#include <algorithm>

#include "common/attrs.h"
#include "common/classarg.h"
#include "common/classload.h"
#include "common/genpanel.h"
#include "common/styleslots.h"
#include "gendoc/gentcell.h"
#include "gendoc/gentrow.h"
#include "host/services.h"
#include "markup/mrkelem.h"
#include "rtf/rtfheld.h"
#include "rtf/rtfpanel.h"
#include "rtf/rtftbl.h"
#include "rtf/rtftpart.h"
#include "rtf/rtfwrite.h"

namespace kel::rtf::tbl {

namespace {

// Step 5 of a row's render from the pass `first` on; after_first is called once the first pass
// is written.
template <typename RenderCells, typename AfterFirst = void (*)(bool)>
Status write_cells(const RowContext& r, int32_t section, Writer& out, RenderCells& render_cells,
                   int32_t first, AfterFirst after_first = [](bool) {}) {
  MergeArray* merges = r.merges;
  bool wrote = true;
  for (int32_t pass = first; pass < 2 && wrote; ++pass) {
    wrote = false;
    if (Status status = render_cells(pass, section, &wrote, out); host::failed(status))
      return status;
    if (pass == 0) after_first(wrote);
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
  return out.status();
}

// Step 6 of a row's render.
Status end_row(const RowContext& r, Writer& out, bool cells_share) {
  // The merge records' texts written go with the records.
  if (cells_share && host::failed(out.flush())) return out.status();
  if (MergeArray* merges = r.merges) {
    for (auto& record : merges->slots)
      if (record && record->done) record.reset();
  }
  out.add("{\\row}", piece::line_end | piece::transcode);
  return out.flush();
}

// A held row's definition line and cell definitions: kept from a row before it, else where to
// gather them for the rows after it (null for none).
struct RowHead {
  std::string_view kept;
  std::string* gather = nullptr;
};

// Steps 2 to 6 of a row's render, the row's height given. render_cells(pass, section, &wrote,
// out) renders the row's cells in one pass and says whether any wrote; cells that add their
// pieces to out (a held row's) have the row's pieces flushed with theirs.
template <typename RenderCells>
Status write_row(const RowContext& r, int32_t section, int32_t row_keep, int32_t height,
                 RenderCells render_cells, bool cells_share, RowHead head = {}) {
  Writer out(r.put);
  const int32_t head_from = out.pending();
  if (!head.kept.empty()) {
    // 2, 3 and the cells' first pass, as the row before wrote them.
    out.add(head.kept, piece::line_end);
    if (r.keep || row_keep > 1) section = -section;
    if (Status status = write_cells(r, section, out, render_cells, 1); host::failed(status))
      return status;
    return end_row(r, out, cells_share);
  }
  // 2.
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
  if (!cells_share && host::failed(out.flush())) return out.status();
  // 4.
  if (r.keep || row_keep > 1) section = -section;
  // 5.
  const int32_t flushes = out.flushes();
  Status status = write_cells(r, section, out, render_cells, 0, [&](bool wrote) {
    if (head.gather && (!wrote || out.flushes() != flushes ||
                        !out.lines_since(head_from, {r.put->line_end, static_cast<size_t>(r.put->line_end_length)},
                                         head.gather)))
      head.gather->clear();
  });
  if (host::failed(status)) return status;
  return end_row(r, out, cells_share);
}

bool outside_panel(Object* cell) {
  const gendoc::CellFields* g = skippable_cell(cell);
  return g && !visible_columns(g->first_column, g->column_span).first;
}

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

// What a held cell's definition is made from, where it shows in the panel; false where it
// does not, or its first pass would find a merge record.
bool head_cell(const HeldCell& h, const RowContext& r, KeptRowHead::Cell* out) {
  const Visible v = visible_columns(h.first_column, h.column_span);
  if (!v.first || v.first->x + v.width == 0) return false;
  *out = {h.slots, h.rules, h.edge_bits, r.x_offset + v.first->x + v.width, h.vertical_just};
  return true;
}

// The first pass of a held cell leaves the line breaking's alignment to start afresh where the
// cell is wider than its column (held_cell_render, step 3).
void overfull(const HeldCell& h, PrintContext* c) {
  if (c && (h.first_column->natural_width > h.first_column->total_width || h.column_span > 1))
    c->alignment_offset = 0;
}

// Whether the kept head is what the row would write: its cells, each shown in the panel, with
// the same inputs to their definitions as the kept row's. Where it is, what the first pass
// would leave in the context is left there.
bool same_head(const KeptRowHead& kept, HeldRow& row, const RowContext& r, PrintContext* c) {
  if (!kept.kept || kept.x_offset != r.x_offset || kept.body != (c ? c->body_style : nullptr) ||
      kept.panel != (c ? c->current_panel : 0) ||
      kept.cells.size() != static_cast<size_t>(row.cell_count))
    return false;
  HeldCell* cells = row.cells();
  for (int32_t i = 0; i < row.cell_count; ++i) {
    KeptRowHead::Cell cell;
    const KeptRowHead::Cell& k = kept.cells[static_cast<size_t>(i)];
    if (!head_cell(cells[i], r, &cell) || cell.slots != k.slots || cell.rules != k.rules ||
        cell.edge_bits != k.edge_bits || cell.right != k.right ||
        cell.vertical_just != k.vertical_just)
      return false;
  }
  for (int32_t i = 0; i < row.cell_count; ++i) overfull(cells[i], c);
  return true;
}

// The head just gathered, kept with what it was made from.
void keep_head(KeptRowHead& kept, HeldRow& row, const RowContext& r, PrintContext* c) {
  kept.cells.resize(static_cast<size_t>(row.cell_count));
  HeldCell* cells = row.cells();
  for (int32_t i = 0; i < row.cell_count; ++i)
    if (!head_cell(cells[i], r, &kept.cells[static_cast<size_t>(i)])) return;
  kept.x_offset = r.x_offset;
  kept.body = c ? c->body_style : nullptr;
  kept.panel = c ? c->current_panel : 0;
  kept.kept = true;
}

}  // namespace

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
  const auto render_cells = [&](int32_t pass, int32_t section, bool* wrote, Writer&) {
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
  return write_row(r, item_int(list[row_item::section]), g.keep, height, render_cells, false);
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
  RowHead head;
  KeptRowHead* kept = texts ? &texts->row : nullptr;
  if (kept && same_head(*kept, row, r, c)) head.kept = kept->text;
  const auto render_cells = [&](int32_t pass, int32_t section, bool* wrote, Writer& out) {
    int32_t counter = 1;
    for (int32_t i = 0; i < row.cell_count; ++i) {
      const CellPass p{section, pass,    counter, r.table_slots, r.merges, r.x_offset,
                       table,   nullptr, texts,   &out};
      Status status = pass == 1 && texts ? held_cell_text(cells[i], p) : 2;
      if (status == 2) status = held_cell_render(cells[i], c, r.put, p);
      if (host::failed(status)) return status;
      if (status != 1) {
        ++counter;
        *wrote = true;
      }
    }
    return host::status::ok;
  };
  if (!kept || !head.kept.empty()) return write_row(r, row_set::body, row.keep, 0, render_cells, true, head);
  kept->kept = false;
  head.gather = &kept->text;
  const Status status = write_row(r, row_set::body, row.keep, 0, render_cells, true, head);
  if (!host::failed(status) && !kept->text.empty()) keep_head(*kept, row, r, c);
  return status;
}

namespace {

constexpr MethodRegistration row_methods[] = {{tsel::render, &row_render}};

constexpr const char* module_names[] = {"KELRTF  "};

}  // namespace

}  // namespace kel::rtf::tbl

using namespace kel::rtf;
using namespace kel::rtf::tbl;

host::Status rtftrow(host::ClassLoadRequest* request) {
  return kel::load_class(request, {.name_space = "RTF",
                                   .class_name = "TROW",
                                   .parent = "MARKUP.TROW",
                                   .module_names = module_names,
                                   .class_flags = 1,
                                   .methods = row_methods});
}
