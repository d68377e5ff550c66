// GENDOC.TCELL, the cell object of a generic table, from which destination cells derive: its
// text in a gen string (or a nested table), its columns, spans, edges and wrap width, its
// lines, and the widths it reports to its columns and the heights it reports to its row.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "common/attrs.h"
#include "common/classarg.h"
#include "common/genstr.h"
#include "common/prtctx.h"
#include "common/tablecols.h"
#include "common/wobmth.h"
#include "gendoc/genenv.h"
#include "host/objects.h"
#include "host/objreset.h"
#include "host/output.h"

namespace kel::gendoc {

namespace cell_selector {
constexpr int32_t cell_start = 846;
constexpr int32_t cell_end = 847;
constexpr int32_t render = 788;  // declared; the destinations supply it
constexpr int32_t set_edges = 861;
constexpr int32_t put_string = 820;
constexpr int32_t set_rules = 2509;
constexpr int32_t measure = 1054;
constexpr int32_t position = 209;
constexpr int32_t handle_overfull = 2636;
constexpr int32_t table_end = 825;
}  // namespace cell_selector

namespace cell_attr {
constexpr int16_t text = 153;
constexpr int16_t left_decoration = 234;
constexpr int16_t right_decoration = 235;
constexpr int16_t measured_as = 267;
constexpr int16_t width = 278;  // cell_start: the wrap width; get: the natural width
constexpr int16_t separator = 396;
constexpr int16_t control = 600;
constexpr int16_t nested_table = 662;
constexpr int16_t height_below = 785;
constexpr int16_t line_end = 821;
constexpr int16_t wrap_width = 824;
constexpr int16_t keep = 836;
constexpr int16_t resolved_slots = 852;
constexpr int16_t style = 853;
constexpr int16_t edges = 857;
constexpr int16_t row_set = 858;
constexpr int16_t first_column = 859;
constexpr int16_t span = 860;
constexpr int16_t clear = 862;
constexpr int16_t creation_value = 907;  // creation: a subclass's value (NewCellItems)
constexpr int16_t height_above = 924;
constexpr int16_t before = 1048;
constexpr int16_t after = 1049;
constexpr int16_t x_offset = 1050;
constexpr int16_t y_offset = 1051;
constexpr int16_t size_record = 1055;
constexpr int16_t border_override = 1059;
constexpr int16_t remeasure = 1060;
constexpr int16_t skipped_from = 1698;
constexpr int16_t next_column = 1699;
constexpr int16_t skipped = 1700;
constexpr int16_t row_span = 1701;
constexpr int16_t all_answered = 1702;
constexpr int16_t end_at_once = 1703;
constexpr int16_t column_pass = 1754;
constexpr int16_t document = 1776;
constexpr int16_t protect_blanks = 1780;
constexpr int16_t environment = 1785;
constexpr int16_t environment_slots = 1823;
constexpr int16_t fit_mode = 2046;
constexpr int16_t empty_scale = 2164;
constexpr int16_t repeat = 2320;
constexpr int16_t nested = 2353;
constexpr int16_t release_nested = 2355;
constexpr int16_t table = 2356;
constexpr int16_t page_edge_test = 2357;
constexpr int16_t positioned = 2359;
constexpr int16_t selector_test = 2360;
constexpr int16_t edges_too = 2378;
constexpr int16_t escapes = 2441;
constexpr int16_t attribute_2443 = 2443;
constexpr int16_t fresh = 2457;
constexpr int16_t rules_value = 2515;
constexpr int16_t no_placement = 2549;
constexpr int16_t attribute_2550 = 2550;
constexpr int16_t per_set = 2559;
constexpr int16_t as_is_text = 2796;
constexpr int16_t no_break_blanks = 2801;
// cell_start: each line as high as the font's, whatever it shows (a listing's lines).
constexpr int16_t fixed_pitch = 2804;
}  // namespace cell_attr

// The items a cell start reads (after its first). A subclass's start that reads the list
// before it calls its parent's may offer its pick of them (CellFields::offered).
inline constexpr int16_t cell_start_codes[] = {
    cell_attr::span,           cell_attr::skipped,        cell_attr::row_span,
    cell_attr::edges,          cell_attr::edges_too,      cell_attr::measured_as,
    cell_attr::control,        cell_attr::width,          cell_attr::height_above,
    cell_attr::height_below,   cell_attr::keep,           cell_attr::border_override,
    cell_attr::attribute_2443, cell_attr::attribute_2550, cell_attr::no_break_blanks,
    cell_attr::escapes,        cell_attr::separator,      cell_attr::first_column,
    cell_attr::skipped_from,   cell_attr::next_column,    cell_attr::before,
    cell_attr::after,          cell_attr::style,          cell_attr::environment,
    cell_attr::resolved_slots, cell_attr::empty_scale,    cell_attr::nested_table,
    cell_attr::as_is_text,     cell_attr::text,           cell_attr::fixed_pitch,
};

// Edge bits of a cell besides the side bits 1, 2, 4, 8.
namespace cell_edge {
constexpr uint32_t left_space = 0x10;    // cell spacing on the left
constexpr uint32_t right_space = 0x20;
constexpr uint32_t top_space = 0x40;
constexpr uint32_t bottom_space = 0x80;
constexpr uint32_t changed = 0x10000;    // since the last measure
constexpr uint32_t repeated = 0x1C000000;  // a repeated body cell: no rules of its own
constexpr uint32_t hidden = 0x10000000;
constexpr uint32_t label_cut = 0x20000000;  // a head label narrows to its column's display width
}  // namespace cell_edge

// A cell's size record (15 words), what measure and set_rules answer (1055).
struct CellSize {
  int32_t width;            // 278: natural width
  int32_t minimum_width;
  int32_t height_above;     // 924
  int32_t height_below;     // 785
  int32_t x_offset;         // 1050
  int32_t y_offset;         // 1051
  int32_t wrap_width;       // 824
  int32_t further[2];
  int32_t specified_above;  // 924 of cell_start
  int32_t specified_below;  // 785 of cell_start
  int32_t vertical_just;    // the letter
  uint32_t rules;           // the edge classification of set_rules
  int32_t first_baseline;   // from the cell's top
  int32_t last_baseline;
};

// The lines last made from the cell's text, kept with everything they were made from: a cell
// measured again at an unchanged wrap width (as a row kept for the page is, batch after batch)
// takes them instead of breaking and measuring its text once more. The column pass (no wrap)
// and the layout keep theirs apart, as they alternate. Only a text without
// escapes or sign bytes is kept, which reads no print context state beyond the one recorded.
// A text longer than the record's room is kept in a block of the cell's pool (a long text
// without breaks is measured whole for its widest piece: not again on each page).
struct KeptLines {
  static constexpr int32_t text_room = 48;
  bool kept;
  bool layout;
  char justification;
  char vertical_just;
  int32_t text_length;
  char text[text_room];
  char* long_text;          // the pool block of a longer text, held across makings
  int32_t long_room;        // its size
  int32_t wrap;
  int32_t break_mode;
  int32_t margin;
  int32_t page_height;
  double x_scale;
  double y_scale;
  const void* easel;
  const FontRecord* font;
  int32_t font_id;  // the font's device font when the lines were made
  const host::AttributeItem* style;
  // What was made: width, minimum, above, below, first and last baseline, last descent.
  int32_t lines[7];
  // The text was one line: the blanks skipped before it, its bytes, and the widest line the
  // breaking measured on its way (the line's fit: a line breaks the same at any width not
  // below it). See gentcline.h.
  bool one_line;
  int32_t line_skipped;
  int32_t line_length;
  int32_t fit;

  const char* kept_text() const { return text_length <= text_room ? text : long_text; }
};

// The space a cell's decorations take on each side.
struct Decorations {
  int32_t left, right, top, bottom;
};

// What a cell's last set_rules was given, read and wrote (gentcrules.cpp). Sent again with the
// same items while every word of it stands, set_rules would write what it wrote then, and is
// left out: a row sends it at each of its measures (the held passes, the layout, the placing,
// both drawing passes), and nothing it reads changes between most of them.
struct RulesRecord {
  bool kept;
  bool column_pass;
  int32_t row_set_given;  // the row set it was given, else the cell's own
  int32_t rules_value;
  // What it wrote.
  int32_t row_set;
  uint32_t edge_bits;
  uint32_t rules;
  int32_t wrap_width;
  int32_t left_decoration;
  Decorations decorations;  // answered (none for a column pass)
  // What it read besides: the cell's border, its columns' marks (as it joins them), their
  // width in the panel (else the page's), the reader's slack, the slots and their words.
  int32_t border_override;
  uint32_t column_flags;
  int32_t room;
  int32_t slack;
  const host::AttributeItem* slots;
  const host::AttributeItem* environment_slots;
  int32_t slot_words[7];
  // Bumped at each set_rules that writes (and so makes the record again, or none): a record of
  // the same count is the same record.
  uint32_t made;
};

// What a row keeps for each cell it watches: the word every write to the cell bumps (first:
// the host bumps it through the cell's watch as a word of its own) and the count of the
// repeated sizes cleared without a write.
struct CellWatch {
  uint32_t writes = 0;
  uint32_t cleared = 0;
};
static_assert(std::is_standard_layout_v<CellWatch> && offsetof(CellWatch, writes) == 0);

struct CellFields {
  host::HostWords host;  // filled by ZUN.ZUN
  PrintContext* print_context;    // 1062
  ColumnLayout* first_column;     // 859
  ColumnLayout* skipped_from;     // 1698
  ColumnLayout* next_column;      // 1699
  int32_t column_span;            // 860
  int32_t skipped;                // 1700
  int32_t row_span;               // 1701
  host::Object* style;            // 853: the cell's own environment, held
  host::AttributeItem* slots;     // 852; an inline style at the start of the text replaces it
  uint32_t edge_bits;             // 857 | 2378
  int32_t reference_count;
  int32_t keep;                   // 836
  host::Object* environment;      // 1785, else the style object; held
  host::AttributeItem* environment_slots;  // 1823
  host::Object* document;         // 1776
  CellSize size;
  GenString text;
  int32_t border_override;        // 1059
  host::Object* nested_table;     // 662, bound
  int32_t left_decoration;        // of the last measure
  host::Object* before;           // 1048
  host::Object* after;            // 1049
  double empty_scale;             // 2164: an empty cell's height in font line heights
  char control;                   // 600
  bool fixed_pitch;               // 2804
  host::Object* table;            // 2356, bound while the cell lives
  int32_t positioned;             // 2359
  int32_t attribute_2443;
  int32_t fresh;                  // 2457
  int32_t row_set;                // 858, -1 none
  int32_t attribute_2550;
  int32_t measured_as;            // 267: -1, 0 or 1
  int32_t repeat;                 // 2320
  int32_t per_set;                // 2559: one size record and edge word per row set
  CellSize saved[3];
  uint32_t saved_edges[3];
  GenString as_is_text;           // 2796: the text when the cell is laid out as is
  KeptLines kept_lines[2];  // by layout: the column pass's, the layout's
  // What the last measure gave beyond the cell: the width it gave its style, and whether (a
  // column pass) it widened its columns, with the width and minimum it widened them by.
  int32_t reported_width;
  int32_t widened;
  int32_t widened_width;
  int32_t widened_minimum;
  // A subclass's pick of the items after the first of the cell start it is passing on to
  // this class; taken (and cleared) by that start.
  OfferedPick offered;
  RulesRecord rules_record;
  uint32_t measures;  // how many times the cell was measured
  // Bumped by every set the host serves and by the cell's edges, rules, measure and position:
  // a row that kept it knows by it that nothing has reached the cell since (gentheld.h).
  uint32_t write_stamp;
  // While a row that holds the cell has it outside the panel: that row's words, of which
  // every write that moves the write stamp bumps the first (the host's sets included), so
  // that the row learns by one word whether any of its cells outside the panel was written.
  CellWatch* watch;
  // Where the cell was made (the value of its 139 item; null when its creation named a pool
  // by 118): a cell made where its table makes its cells may be kept by the table as a spare
  // once deleted (gentcspare.cpp).
  void* owner;
  host::Object* next_spare;  // the table's next spare cell, while this one is kept
  // Set where a new, or a spare's restart, left every field but those it starts as a cleared
  // object has them: the start that follows has nothing to clear while the write stamp stands
  // where it was then.
  int32_t made_clear;
  uint32_t clear_stamp;
};

// What a row reads and writes of its cells in place, where their class is this one
// (gentckept.cpp).
namespace kept_measure {

// The last cell class met by measured_fields and what its walk found.
struct MeasuredClass {
  KeptClass met;
  void* owner = nullptr;
};
// The GENDOC.TCELL fields of a cell whose set_rules, measure and position are this class's
// own routines, else null; measured_class finds them for a class not met last.
CellFields* measured_class(host::Object* cell, MeasuredClass& kept);
inline CellFields* measured_fields(host::Object* cell, MeasuredClass& kept) {
  if (cell && kept.met.holds(cell->class_node))
    return kept.owner ? &instance_data<CellFields>(cell, kept.owner) : nullptr;
  return measured_class(cell, kept);
}
// The GENDOC.TCELL fields of a cell whose set_edges is this class's own routine, else null;
// edged_class finds them for a class not met last.
CellFields* edged_class(host::Object* cell, MeasuredClass& kept);
inline CellFields* edged_fields(host::Object* cell, MeasuredClass& kept) {
  if (cell && kept.met.holds(cell->class_node))
    return kept.owner ? &instance_data<CellFields>(cell, kept.owner) : nullptr;
  return edged_class(cell, kept);
}
// The GENDOC.TCELL fields of a cell whose bind and release are this class's own routines,
// whose reference count is then the count in its fields, else null; counted_class finds them
// for a class not met last.
CellFields* counted_class(host::Object* cell, MeasuredClass& kept);
inline CellFields* counted_fields(host::Object* cell, MeasuredClass& kept) {
  if (cell && kept.met.holds(cell->class_node))
    return kept.owner ? &instance_data<CellFields>(cell, kept.owner) : nullptr;
  return counted_class(cell, kept);
}
// Lines made so far (by any cell, broken afresh or taken as kept).
uint64_t lines_made();

}  // namespace kept_measure

// A write to a cell in place: its write stamp moves, and the word of the row watching it.
inline void mark_cell_written(CellFields& f) {
  ++f.write_stamp;
  if (f.watch) ++f.watch->writes;
}

namespace tcell {
// The width a measure reports, given to a cell's style (a set the host serves), unless the
// style holds it already: the cells of a column share its style, and give it the same width
// row after row. Where the host's set would do no more than write the environment's field,
// the field is written in place.
inline host::Status give_style_width(host::Object* style, int32_t width) {
  if (!style) return host::status::ok;
  // The width is the environment's own field, which the set writes and nothing else: where
  // it holds the width already, the set would change nothing.
  static PartPlace style_place{};
  if (const auto* e = placed_part<EnvironmentFields>(style_place, style, "GENDOC", "ENVIRONMENT");
      e && e->percent_base == width)
    return host::status::ok;
  // Where the host says the set writes the field and nothing more, it is written here; the
  // place holds while the class's dispatch does.
  static KeptClass kept;
  static int32_t place = -1;
  const host::ClassNode* node = style->class_node;
  if (!kept.holds(node)) {
    host::AttributeItem ask = int_item(cell_attr::width, 0);
    place = host::failed(wobmth(style, nullptr, host::selector::plain_field_place, 1, &ask))
                ? -1
                : item_int(ask);
    kept.take(node);
  }
  if (place >= 0) {
    std::memcpy(reinterpret_cast<uint8_t*>(style) + place, &width, sizeof width);
    return host::status::ok;
  }
  host::AttributeItem item = int_item(cell_attr::width, width);
  return host::call_slot(node->set_slot, style, host::selector::set, 1, &item);
}
}  // namespace tcell

// A measure of this class's own, outside a column pass and at fit mode 0, asking for no size
// record, of a cell without per-set copies whose size stands (it has one, no edge changed
// since it was made, the print context asks for nothing afresh): done here as the measure
// would do it (the cell written, its row set, its counts and its style's width), with its
// status in *status. False, with nothing done, where the measure would measure.
inline bool measured_as_is(CellFields& f, int32_t set, host::Status* status) {
  const PrintContext* c = f.print_context;
  if (!c || f.per_set || c->remeasure || (f.edge_bits & cell_edge::changed) || !f.size.width ||
      !(f.size.height_above || f.size.height_below))
    return false;
  bool in_panel = !f.first_column;
  const ColumnLayout* col = f.first_column;
  for (int32_t i = 0; col && i < (f.column_span > 1 ? f.column_span : 1); ++i, col = col->next_in_table)
    if (!col->excluded) in_panel = true;
  if (!in_panel) return false;
  // As the measure goes to its end where the size stands.
  mark_cell_written(f);
  if (set >= 0) f.row_set = set;
  f.widened = 0;
  ++f.measures;
  f.reported_width = f.size.width;
  *status = tcell::give_style_width(f.style, f.size.width);
  return true;
}

// A write to a cell in place that moves no stamp (its edges written as it is drawn): the row
// watching it learns of it.
inline void mark_cell_watched(CellFields& f) {
  if (f.watch) ++f.watch->writes;
}

// The end of a repeated size (the printer's pass ends it): the size cleared. A cell a row
// watches stands outside the row's panel with the size the row's measure cleared and the place
// the row gave it: the row places it again and marks it repeated at its next measure, so the
// clear moves neither the cell's stamp nor the row's word, only its count of such clears (by
// which the row knows whether its cells still stand as it placed them). Any other cell is
// written.
inline void clear_repeated_size(CellFields& f) {
  if (f.watch)
    ++f.watch->cleared;
  else
    mark_cell_written(f);
  f.repeat = 0;
  f.size.width = f.size.minimum_width = f.size.height_above = f.size.height_below = 0;
}

// What a cell's new reads of its creation items: the last item of each of these codes, or
// null. The row finds them in the walk it makes of a cell start's items anyway.
struct NewCellItems {
  host::AttributeItem* print_context;  // 1062
  host::AttributeItem* document;       // 1776
  host::AttributeItem* table;          // 2356
  host::AttributeItem* owner_context;  // 139
  host::AttributeItem* owner_pool;     // 118
  host::AttributeItem* value;          // 907: the creation value a subclass's new keeps
};
// A subclass between a cell's class and this one whose new and delete are these routines lets
// the table keep its cells as spares: its delete passes the cell on to this class's delete, and
// restart does again for a spare started anew what its new does after this class's new (with
// the class argument its new is called with). A spare whose restart fails is deleted.
using SpareRestart = host::Status (*)(host::Object* cell, void* class_argument,
                                      const NewCellItems& items);
void allow_spare_cells(host::RoutineCode new_code, host::RoutineCode delete_code,
                       SpareRestart restart);
// A spare cell of the row's table started again as the cell the row would make with creation
// items of which these are the new's: null (and no failure) when the table keeps none that
// fits, and the row makes one through the class factory.
host::Status restart_spare_cell(host::Object* row, host::Object* table, const NewCellItems& items,
                                host::Object** cell);
// Whether the table holds a spare cell now (restart_spare_cell may still find it unfit).
bool keeps_spare_cells(host::Object* table);
// The spare cells a table keeps deleted, as it goes.
struct TableFields;
void delete_spare_cells(TableFields& table);

}  // namespace kel::gendoc

host::Status gentcell(host::ClassLoadRequest* request);
