// What the RTF table's loaders share (rtftbl.cpp the table, rtftrow.cpp the row and its held
// form, rtftcell.cpp the cell): the selectors and attributes they send and read, the style
// slots a cell reads, the merge records of cells spanning rows, the texts kept for a column's
// held cells, and the items a row's and a cell's render are handed.
#pragma once
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/attrs.h"
#include "common/fontrec.h"
#include "common/genpanel.h"
#include "common/prtctx.h"
#include "common/styleslots.h"
#include "gendoc/gentbl.h"
#include "gendoc/gentcell.h"
#include "gendoc/gentrow.h"
#include "host/objects.h"
#include "rtf/rtfheld.h"
#include "rtf/rtfpanel.h"
#include "rtf/rtfwrite.h"

namespace kel::rtf::tbl {

using host::AttributeItem;
using host::Object;
using host::Status;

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

// What a held row wrote before its cells' contents (its definition line and its cells'
// definitions), with what it was made from: a held row whose cells show in the same places
// with the same inputs to their definitions writes it again as one piece.
struct KeptRowHead {
  struct Cell {
    const AttributeItem* slots;
    uint32_t rules;
    uint32_t edge_bits;
    int32_t right;
    char vertical_just;
  };
  bool kept = false;
  const AttributeItem* body = nullptr;
  int32_t x_offset = 0;
  int32_t panel = 0;
  std::vector<Cell> cells;
  std::string text;  // its line ends in it, but for the last one
};

struct HeldTexts {
  std::vector<KeptCellText> columns;
  KeptRowHead row;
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

inline Status send(Object* object, int32_t selector, ItemList items = {}) {
  return send_attributes(object, selector, items);
}

inline int32_t slot_int(const AttributeItem* slots, int32_t slot) {
  return slots && slots[slot].type ? item_int(slots[slot]) : 0;
}

inline std::string_view slot_text(const AttributeItem* slots, int32_t slot) {
  return slots && slots[slot].type == host::type::string ? item_text(slots[slot])
                                                         : std::string_view();
}

inline bool colour_marked(const AttributeItem* slots, int32_t slot) {
  return !slots || !slots[slot].type || static_cast<uint32_t>(slots[slot].word) == no_colour_mark;
}

inline const FontRecord* slot_font(const AttributeItem* slots) {
  return slots && slots[cslot::font].type
             ? static_cast<const FontRecord*>(item_object(slots[cslot::font]))
             : nullptr;
}

inline char upper(char letter) {
  return letter ? static_cast<char>(v_global_gcb_anchor->upper_case[static_cast<uint8_t>(letter)])
                : '\0';
}

inline char lower(char letter) {
  return letter ? static_cast<char>(v_global_gcb_anchor->lower_case[static_cast<uint8_t>(letter)])
                : '\0';
}

using cells::Words;
using cells::Writer;
using cells::pending_room;

// What writing a row reads besides its cells.
struct RowContext {
  PutBlock* put;
  const AttributeItem* table_slots;
  MergeArray* merges;
  int32_t keep;
  int32_t x_offset;
  HeldTexts* texts;  // a held row's, else null
};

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
  Writer* out;       // a held cell's: its row's writer, flushed once for the row; else null
};

// The columns of a cell's span visible in the current panel.
struct Visible {
  gendoc::ColumnLayout* first = nullptr;
  gendoc::ColumnLayout* last = nullptr;
  int32_t width = 0;
};

inline Visible visible_columns(gendoc::ColumnLayout* column, int32_t span) {
  Visible v;
  for (int32_t i = 0; column && i < std::max(span, 1); ++i, column = column->next_in_table) {
    if (column->excluded) continue;
    if (!v.first) v.first = column;
    v.last = column;
    v.width += column->total_width;
  }
  return v;
}

// A cell of RTF.TCELL, whose render writes nothing and answers 1 where none of its columns
// is in the current panel: its generic fields, else null.
const gendoc::CellFields* skippable_cell(Object* cell);
// Whether a cell of the row has a height of its own (the row is measured for it).
bool cells_measured(const gendoc::RowFields& g);

// The render of RTF.TROW's and RTF.TCELL's objects.
Status row_render(void* object, void* class_argument, int32_t, int32_t count, AttributeItem* list);
Status cell_render(void* object, void* class_argument, int32_t, int32_t count, AttributeItem* list);

// A held body row's set_rules and render, as a row object's; a held cell's render.
Status write_held_row(HeldRow& row, const RowContext& r, int32_t rules, PrintContext* c,
                      Object* table);
Status held_cell_render(HeldCell& h, PrintContext* c, PutBlock* put, const CellPass& p);
// The second pass of a held cell whose column's kept paragraph start fits it and whose text
// joins the pieces as it is (in a row without merge records, its pieces added to its row's):
// what held_cell_render would write, without its general steps. Answers 2, having written
// nothing, where the cell is not such a one.
Status held_cell_text(HeldCell& h, const CellPass& p);

}  // namespace kel::rtf::tbl
