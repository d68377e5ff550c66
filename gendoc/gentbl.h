// GENDOC.TABLE, the table object of the generic document layout: its column layout records
// and the geometry they carry (gendoc/gencols.h), the cell cursor, the current row and the
// rows it keeps per row set, its style, size and offsets. Destination tables derive from it.
#pragma once
#include <cstdint>

#include "common/classarg.h"
#include "common/genpanel.h"
#include "common/genutil.h"
#include "common/prtctx.h"
#include "gendoc/gencols.h"
#include "host/codes.h"
#include "host/objects.h"
#include "host/output.h"

namespace kel::gendoc {

namespace table_selector {
using namespace host::table_event;  // table_start is declared here; the destinations supply it
constexpr int32_t render = 788;  // declared; the destinations supply it
constexpr int32_t page_edge = 856;
constexpr int32_t set_edges = 861;  // of rows and cells
constexpr int32_t measure = 1054;
constexpr int32_t find_row = 1705;
constexpr int32_t calculate_colwidths = 1753;
constexpr int32_t modify_row = 2548;
constexpr int32_t set_x = 2635;
}  // namespace table_selector

namespace table_attr {
constexpr int16_t row_count = 211;  // find_row: rows to count
constexpr int16_t width_wanted = 278;  // calculate_colwidths: the width to fit into
constexpr int16_t measured_width = 278;
constexpr int16_t break_level = 277;
constexpr int16_t format_object = 339;
constexpr int16_t column_count = 391;
constexpr int16_t view_column = 508;
constexpr int16_t view_table = 508;
constexpr int16_t control = 600;
constexpr int16_t block_count_export = 609;
constexpr int16_t attribute_619 = 619;
constexpr int16_t table_flags = 799;
constexpr int16_t width = 824;
constexpr int16_t height_below = 785;
constexpr int16_t keep = 836;
constexpr int16_t first_number = 840;
constexpr int16_t last_number = 841;
constexpr int16_t column_span = 842;
constexpr int16_t row_span = 843;
constexpr int16_t resolved_slots = 852;
constexpr int16_t manager = 853;
constexpr int16_t cell_style = 853;
constexpr int16_t row_set_flags = 854;
constexpr int16_t edges = 857;
constexpr int16_t row_set = 858;
constexpr int16_t first_column = 859;
constexpr int16_t span = 860;  // of rows and cells: the column span; of new rows the count
constexpr int16_t clear = 862;
constexpr int16_t height_above = 924;
constexpr int16_t before = 1048;
constexpr int16_t after = 1049;
constexpr int16_t x_offset = 1050;
constexpr int16_t y_offset = 1051;
constexpr int16_t size_record = 1055;
constexpr int16_t remeasure = 1060;
constexpr int16_t modifier = 1371;
constexpr int16_t stub_count = 1612;
constexpr int16_t skipped_from = 1698;
constexpr int16_t next_column = 1699;
constexpr int16_t skipped = 1700;
constexpr int16_t cell_row_span = 1701;
constexpr int16_t start_row = 1706;
constexpr int16_t column_pass = 1754;
constexpr int16_t document = 1776;
constexpr int16_t environment = 1785;
constexpr int16_t fit_mode = 2046;
constexpr int16_t continued = 2196;
constexpr int16_t nested = 2233;
constexpr int16_t last_looked_at = 2238;
constexpr int16_t counted = 2239;
constexpr int16_t extra_value = 2266;
constexpr int16_t block_count = 2280;
constexpr int16_t row_sets = 2352;
constexpr int16_t nested_flag = 2353;
constexpr int16_t keep_objects = 2354;
constexpr int16_t release_nested = 2355;
constexpr int16_t table = 2356;
constexpr int16_t head_rows = 2362;
constexpr int16_t stale = 2380;
constexpr int16_t largest_row_span = 2398;
constexpr int16_t attribute_2468 = 2468;
constexpr int16_t no_placement = 2549;
constexpr int16_t current_row = 2587;
constexpr int16_t level = 435;
constexpr int16_t table_object = 662;  // of rows: the table they belong to
constexpr int16_t row_cells = 2236;    // of rows: their kept cells
}  // namespace table_attr

// Table flags besides the panel ones of table_flag, known only by their values; they pass to
// the destinations' tables.
namespace table_flag_bit {
constexpr uint32_t flag_01 = 0x01;
constexpr uint32_t flag_04 = 0x04;
constexpr uint32_t flag_10 = 0x10;
constexpr uint32_t flag_20 = 0x20;
constexpr uint32_t flag_100 = 0x100;
}  // namespace table_flag_bit

// Row-set flags: which sets keep their rows, and the bits set while such a set is open.
namespace row_set_flag {
constexpr uint32_t keep_head = 0x1;
constexpr uint32_t keep_body = 0x2;
constexpr uint32_t keep_foot = 0x4;
constexpr uint32_t new_rows = 0x08;    // every row a new object, kept in its set
constexpr uint32_t new_cells = 0x10;   // every cell a new object
constexpr uint32_t kept = 0x18;
}  // namespace row_set_flag

// Edge bits that the table gives rows and cells.
namespace edge_bit {
constexpr uint32_t left = 0x1;
constexpr uint32_t right = 0x2;
constexpr uint32_t top = 0x4;
constexpr uint32_t bottom = 0x8;
constexpr uint32_t set_top = 0x400;      // the first row of its set
constexpr uint32_t set_bottom = 0x800;   // the last row of its set
constexpr uint32_t row_first = 0x40000;  // the first cell of its row
constexpr uint32_t row_last = 0x80000;   // the last cell of its row
constexpr uint32_t kept_space = 0x200000;
constexpr uint32_t page_top = 0x400000;
constexpr uint32_t page_bottom = 0x800000;
constexpr uint32_t changed = 0x10000;  // since the last measure
}  // namespace edge_bit

// Keep values (attribute 836): larger values keep a row on the page of what follows.
namespace keep_value {
constexpr int32_t head_row = 1001;
constexpr int32_t last_head_row = 2001;
}  // namespace keep_value

// The table's size record as measure answers it (attribute 1055).
struct TableSize {
  int32_t width;         // 278
  int32_t minimum_width;
  int32_t height_above;  // 924
  int32_t height_below;  // 785
};

struct HeldTable;

struct TableFields {
  host::HostWords host;  // filled by ZUN.ZUN
  PrintContext* print_context;  // may be null
  ColumnTable columns;  // columns, cursor, sub-pool, stubs, flags, resolved slots, widths, panels
  int32_t row_set;             // 858: row_set::head, body, foot
  host::Object* current_row;
  host::Object* previous_row;  // the row that ended last
  host::Object* row_before;    // the row that ended before it
  host::Object* current_cell;
  host::Object* last_cell;     // the cell that ended last in the current row
  int32_t first_cell_pending;
  ObjectList rows[row_set::count];   // 2352: kept rows of head, body and foot
  ObjectList owned[row_set::count];  // parallel: 0 = the table releases the row at the end
  uint32_t creation_width;
  uint32_t row_set_flags;  // row_set_flag
  host::Object* manager;   // 853: the table's environment, handed to rows as 1785
  int32_t reference_count;
  host::Object* document;
  TableSize size;          // what measure answers (1055)
  int32_t x_offset;        // 1050
  int32_t y_offset;        // 1051
  int32_t extras[2];       // the section's top value and baseline offset
  uint32_t rules;
  host::Object* before;
  host::Object* after;
  void* view_table;        // 508: the view's table record (host::TableRecord)
  host::Object* view_data;  // 339
  host::Object* self;
  int32_t attribute_2468;   // 619 at creation
  int32_t modified;         // 1 after modify_row
  void* owner;              // 139 at creation: where the table's rows are made
  // Where the GENDOC.TROW part lies in a row of the last class met: a cell start reads its
  // row's largest row span there.
  PartPlace row_place;
  // Cells deleted while the table lives on, kept to be started again for its next cells
  // (gentcspare.cpp), linked through their next_spare in the order they were kept, the first
  // kept started first; deleted at the table's end.
  host::Object* spare_cells;
  host::Object* last_spare;  // the last kept, at the list's end
  int32_t spare_count;
  int32_t spares_closed;  // from the table's end to its next row: none kept
  // What the table keeps of its held rows from batch to batch (gentheld.h), in the columns'
  // pool; made at the first batch.
  HeldTable* held;
};


}  // namespace kel::gendoc

host::Status gentbl(host::ClassLoadRequest* request);
