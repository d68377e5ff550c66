// The body rows an RTF table holds in a compact form until its end: once no event of the table
// can reach a row any more (two rows after it ended), what writing it needs (each cell's text,
// columns, style slots, edges, link and vertical justification) is copied into the table's own
// store and the row and cell objects are released. Rows that need more at the end (a cell
// spanning rows, a nested table, a fixed height, blanks the overfull handling may open) stay
// objects. Each held row knows how many kept row objects precede it, so the table writes its
// body in the order it came.
#pragma once
#include <cstdint>

#include "common/classarg.h"
#include "common/tablecols.h"
#include "host/objects.h"

namespace kel::gendoc {
struct TableFields;
}

namespace kel::rtf {

// RTF.TCELL's own instance data.
struct CellOwn {
  host::StringField link;  // 810
  int32_t link_flag;       // 811
};

struct HeldCell {
  gendoc::ColumnLayout* first_column;
  const host::AttributeItem* slots;       // its own resolved slots, else its environment's
  const host::AttributeItem* rule_slots;  // where its rules are read: its environment's, else its own
  const char* text;                       // the text, its link target after it
  int32_t text_length;
  int32_t link_length;
  int32_t link_flag;
  uint32_t edge_bits;
  uint32_t rules;                         // of the last set_rules
  int16_t column_span;
  char vertical_just;
};

struct HeldRow {
  int32_t size;            // bytes of the record, its cells and texts
  int32_t objects_before;  // kept body row objects ahead of it
  int32_t keep;            // the row's keep count (836)
  int32_t cell_count;
  HeldCell* cells() { return reinterpret_cast<HeldCell*>(this + 1); }
};

// Blocks of the table's pool, each filled from its start.
struct HeldChunk {
  HeldChunk* next;
  int32_t used;
  int32_t size;
  char* bytes() { return reinterpret_cast<char*>(this + 1); }
};

// The table's store (its own instance data, zero at its creation).
struct HeldRows {
  HeldChunk* first;
  HeldChunk* last;
  HeldChunk* holds;        // the style objects held for the held cells' slots, newest first
  int32_t count;
  bool stopped;            // a cell spans rows: the table's rows are counted from here on
  host::Object* recent[32];  // objects held already, by their address
  PartPlace row_place;
  PartPlace cell_place;
  PartPlace own_place;
};

// At the end of a row of the table: a row that spans rows stops the holding; the body row two
// before the last one is held when it can be, and its objects released.
host::Status hold_rows(HeldRows& held, host::Object* table, gendoc::TableFields& g);
// Every held row in order.
template <typename Visit>
void for_each_held(HeldRows& held, Visit visit) {
  for (HeldChunk* c = held.first; c; c = c->next)
    for (int32_t at = 0; at < c->used;) {
      auto* row = reinterpret_cast<HeldRow*>(c->bytes() + at);
      visit(*row);
      at += row->size;
    }
}
// The rows and holds let go (at the table's end, or its deletion).
host::Status drop_held(HeldRows& held, host::Object* table);

}  // namespace kel::rtf
