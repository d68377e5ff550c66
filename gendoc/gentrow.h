// GENDOC.TROW, the row object of a generic table, from which destination rows derive: it makes
// its cells, passes edges and rule requests down to them, measures itself from its cells
// aligned vertically, and replaces cells with an undo record for the paged destinations.
#pragma once
#include <cstdint>

#include "common/genpanel.h"
#include "common/genutil.h"
#include "common/prtctx.h"
#include "host/objects.h"
#include "host/output.h"

namespace kel::gendoc {

namespace row_selector {
constexpr int32_t cell_start = 846;
constexpr int32_t cell_end = 847;
constexpr int32_t row_start = 835;
constexpr int32_t row_end = 837;  // declared; the destinations supply it
constexpr int32_t render = 788;   // declared; the destinations supply it
constexpr int32_t set_edges = 861;
constexpr int32_t set_rules = 2509;
constexpr int32_t measure = 1054;
constexpr int32_t position = 209;
constexpr int32_t modify_row = 2548;
constexpr int32_t do_mods = 2554;
}  // namespace row_selector

namespace row_attr {
constexpr int16_t created = 144;
constexpr int16_t control = 600;
constexpr int16_t new_cell = 597;
constexpr int16_t table = 662;
constexpr int16_t height_below = 785;
constexpr int16_t keep = 836;
constexpr int16_t resolved_slots = 852;
constexpr int16_t row_set_flags = 854;
constexpr int16_t edges = 857;
constexpr int16_t row_set = 858;
constexpr int16_t first_column = 859;
constexpr int16_t span = 860;  // of new: the column count; of cells: the column span
constexpr int16_t clear = 862;
constexpr int16_t height_above = 924;
constexpr int16_t x_offset = 1050;
constexpr int16_t y_offset = 1051;
constexpr int16_t size_record = 1055;
constexpr int16_t remeasure = 1060;
constexpr int16_t stub_count = 1612;
constexpr int16_t all_answered = 1702;
constexpr int16_t column_pass = 1754;
constexpr int16_t document = 1776;
constexpr int16_t environment = 1785;
constexpr int16_t environment_slots = 1823;
constexpr int16_t fit_mode = 2046;
constexpr int16_t placed = 2234;  // above 0: the row has its offset in its section
constexpr int16_t cells = 2236;
constexpr int16_t split_flags = 2275;
constexpr int16_t repeat = 2320;
constexpr int16_t table_row_sets = 2352;
constexpr int16_t page_edge_test = 2357;
constexpr int16_t positioned = 2359;
constexpr int16_t stubs_only = 2360;
constexpr int16_t within_limit = 2361;
constexpr int16_t largest_row_span = 2398;
constexpr int16_t attribute_2457 = 2457;
constexpr int16_t visibility = 2477;
constexpr int16_t rules_value = 2515;
constexpr int16_t no_placement = 2549;
constexpr int16_t removed = 2551;
constexpr int16_t added = 2552;
constexpr int16_t no_record = 2553;
constexpr int16_t replay_removed = 2555;
constexpr int16_t owner_row = 2586;
constexpr int16_t current_row = 2587;
}  // namespace row_attr

// Row-set flags a row is given (attribute 854).
namespace row_flag {
constexpr uint32_t new_cells = 0x08;     // every cell a new object, kept in the cell list
constexpr uint32_t forget_cell = 0x10;   // the current cell is forgotten at each row start
}  // namespace row_flag

struct RowMeasureMemo;  // gentrow.cpp: what the row keeps of its measures
struct CellStartItems;  // gentrstart.h

struct RowFields {
  host::HostWords host;  // filled by ZUN.ZUN
  PrintContext* print_context;  // 1062; may be null
  ObjectList cells;             // 2236: the kept cells
  host::Object* current_cell;
  uint32_t row_set_flags;       // 854
  uint32_t edge_bits;           // 857; 0x10000 marks a change since the last measure
  int32_t keep;                 // 836
  int32_t row_set;              // 858: 0 head, 1 body, 2 foot
  int32_t reference_count;
  host::Object* environment;    // 1785 of row_start: the table's environment, bound
  host::AttributeItem* slots;   // 1823: its resolved slots
  host::Object* document;       // 1776
  // What measure answers (1055), in the panelling code's layout: width (278), minimum width,
  // heights above (924) and below (785); top is the first baseline and the baseline offset
  // the last one, both from the row's top; the flags are the row's edge bits.
  MeasureRecord size;
  int32_t x_offset;             // 1050
  int32_t y_offset;             // 1051
  char vertical_just;           // the row's letter: resolved slot 51
  uint32_t rules;               // the row's edge classification
  host::Object* table;          // 662 of row_start
  int32_t split_flags;          // 2275
  char control;                 // 600
  int32_t largest_row_span;     // 2398
  int32_t attribute_2457;
  int32_t visibility;           // 2477: 2 or more measures the row as empty
  ObjectList removed;           // 2551: cells modify_row took out
  ObjectList added;             // 2552: cells modify_row put in
  host::Object* owner_row;      // 2586: the row the two lists refer to
  int32_t repeat;               // 2320
  int32_t placed;               // 2234
  void* owner;                  // 139 at creation: where the row and its cells are made
  // How many measures the row has sent its cells. Measured in one panel of a table cut into
  // panels, it sends them to the cells of that panel only.
  uint32_t measures_sent;
  // How many renders a destination's row has sent its cells: rendered in one panel, it sends
  // them to the cells of that panel only, and finishes the pass of the others itself.
  uint32_t renders_sent;
  // Bumped by every set the host serves and by the row's edges, rules and measure (see
  // gentheld.h).
  uint32_t write_stamp;
  RowMeasureMemo* memo;
  // A table's pick of the items of the cell start it sends the row, for that start alone
  // (gentrstart.h): it names the list it was made of.
  const CellStartItems* offered_start;
  const host::AttributeItem* offered_list;
  int32_t offered_count;
};

}  // namespace kel::gendoc

host::Status gentrow(host::ClassLoadRequest* request);
