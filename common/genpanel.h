// Table panelling and section measuring: the columns of one panel chained and marked, the
// rows whose edges change because a row was split across panels, the rows of the head, body
// or foot measured until a height limit or a forced break, the space between two rows, and a
// cell's border bits. They work on the generic table's column records (common/tablecols.h)
// and its three sets of kept rows.
#pragma once
#include <cstdint>
#include <vector>

#include "common/fontrec.h"
#include "common/genutil.h"
#include "common/prtctx.h"
#include "common/tablecols.h"
#include "host/objects.h"

namespace kel {

// Row sets of a table.
namespace row_set {
constexpr int32_t head = 0;
constexpr int32_t body = 1;
constexpr int32_t foot = 2;
constexpr int32_t all = 3;  // measure_table_section: the three in order
constexpr int32_t count = 3;
}  // namespace row_set


// set_panel flags.
namespace panel_flag {
constexpr int32_t all_panels = 0x1;
constexpr int32_t no_stubs = 0x2;
constexpr int32_t mark_ends = 0x10;
}  // namespace panel_flag

// get_rules: result bits draw (1, 2, 4, 8) or refuse (16, 32, 64, 128) a line on the left,
// right, top, bottom side of a cell.
namespace rule_bit {
constexpr int32_t left = 1;
constexpr int32_t right = 2;
constexpr int32_t top = 4;
constexpr int32_t bottom = 8;
constexpr int32_t no_left = 16;
constexpr int32_t no_right = 32;
constexpr int32_t no_top = 64;
constexpr int32_t no_bottom = 128;
}  // namespace rule_bit

}  // namespace kel

// The columns each panel of a table shows, in table order (a stub column in every panel),
// made while no column's panel number changes.
struct PanelColumns {
  const kel::gendoc::ColumnTable* table = nullptr;
  std::vector<std::vector<kel::gendoc::ColumnLayout*>> shown;
  // set_panel chose a panel with these: the columns' marks were made from the numbers here.
  bool chosen = false;
  // std::bad_alloc where there is no room.
  void make(const kel::gendoc::ColumnTable* columns);
};

// Makes panel the current one: chains its columns (out: the first one that is not a stub)
// and, unless flag 0x1 or 0x2, sets the page edges of the rows (head, body and foot; null:
// none) split across panels. Given the table's panel columns (whose panel numbers still
// stand), a panel chosen after another of the same table, neither with those flags, marks
// only the columns of the two.
host::Status set_panel(kel::PrintContext* context, kel::gendoc::ColumnTable* table,
                       kel::ObjectList* row_sets, int32_t panel, int32_t flags,
                       kel::gendoc::ColumnLayout** first_column,
                       PanelColumns* known = nullptr);
// Measures the rows of a section (0 head, 1 body, 2 foot, 3 all three) from the first row,
// count rows (0: to the end), until the height limit (0: none) or a forced break; *fitted
// (when given) gets the rows of the first section that fit. The table gives its font and
// skip (resolved slots 67 and 24). caller is not read.
host::Status measure_table_section(kel::PrintContext* context,
                                   const kel::gendoc::ColumnTable* table,
                                   const kel::ObjectList* row_sets, kel::MeasureRecord* measure,
                                   int32_t section, host::Object* caller, int32_t fit_mode,
                                   int32_t limit, int32_t* fitted, int32_t first_row,
                                   int32_t row_count);
// The space between two rows in the font, in device units.
int32_t get_leading(const kel::FontRecord* font, const kel::MeasureRecord* earlier,
                    const kel::MeasureRecord* later);
// A cell's border bits from its edge bits, the table's frame and rules bits (low 24 bits)
// and its position (0x8 bottom first, 0x2 right first).
uint32_t get_rules(uint32_t edges, uint32_t table_bits, uint32_t position);
// A table whose view flags no ID column keeps its first column as its stub (row-header)
// column, so that each panel of a table cut into panels shows it and its rows can be told
// apart. For the paged views: sent after the column specifications, on the document's
// current table.
host::Status keep_first_column_as_stub(host::Object* document);
