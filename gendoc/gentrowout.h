// GENDOC.TROW's cells outside the current panel of a table cut into panels: which cells stand
// outside it and what the row does for them itself instead of sending them its messages; and
// the row's set_rules to its cells, which leaves out those whose last one still stands.
#pragma once
#include <cstddef>
#include <algorithm>
#include <climits>
#include <cstdint>
#include <type_traits>

#include "gendoc/gentcell.h"
#include "gendoc/gentrow.h"
#include "host/objects.h"

namespace kel::gendoc {

// What a row keeps of its cells outside the panel, in one block of the row's pool: what its
// last set_rules found of each cell outside the panel (its fields, else null), with the cell.
// The measure that sent it takes them for its first pass instead of asking each cell again;
// fresh only until the next measure.
//
// A table cut into panels measures each row some seven times a panel, and each measure sent
// set_rules to every cell outside the panel, whose record mostly stands. So each such cell's
// entry keeps too what the cell held when its record was last found standing (or was made
// anew), under the items and shared words it was found with (the standing words); sent again
// while every one of them holds and every word of the cell's it reads is the same, the cell's
// record stands as well, and the row takes its rules without asking it again (a few words a
// cell instead of rules_stand's some hundred and forty instructions).
struct OutsidePanel {
  struct Found {
    const void* cell;
    CellFields* outside;
    // Of the standing words of this generation (0: none), what the cell held of what its
    // rules_stand reads (the record by the count of records made). The words a cell found
    // standing is compared on come first, with the mark below, in one cache line.
    uint64_t generation;
    uint32_t write_stamp;  // while it stands, so do the cell's words besides edges and border
    uint32_t record_made;
    uint32_t edge_bits;
    uint32_t column_flags;
    int32_t border_override;
    const ColumnLayout* column;
    // The row's last full measure cleared and placed the cell, and nothing has written it
    // since (its write stamp the one noted above).
    bool placed;
    int32_t row_set;
    int32_t wrap_width;
    int32_t left_decoration;
    int32_t column_span;
    const host::AttributeItem* slots;
    const host::AttributeItem* environment_slots;
    const void* nested_table;
    int32_t per_set;
    // What the cell gives the row as it stands outside the panel (its rules, vertical
    // justification and baselines), as last found with the entry's generation.
    uint32_t rules;
    int32_t vertical_just;
    int32_t first_baseline;
    int32_t last_baseline;
    void take_size(const CellSize& s) {
      rules = s.rules;
      vertical_just = s.vertical_just;
      first_baseline = s.first_baseline;
      last_baseline = s.last_baseline;
    }
  }* found = nullptr;
  size_t count = 0;
  bool found_fresh = false;
  // What the cells outside the panel give their row's measure once their sizes are cleared:
  // their baselines and vertical justification alone (the size is 0). Every figure is a
  // largest or smallest value, whatever the order of the cells.
  struct Sum {
    bool any = false;
    // Each figure starts where any value passes it.
    int32_t depth = INT32_MIN;           // the largest depth below a last baseline
    int32_t first_baseline = INT32_MIN;  // the largest
    // By vertical justification (top, centre, bottom): whether any has it, the smallest
    // first and largest last baseline.
    bool aligned[3] = {};
    int32_t smallest_first[3] = {INT32_MAX, INT32_MAX, INT32_MAX};
    int32_t largest_last[3] = {INT32_MIN, INT32_MIN, INT32_MIN};
    void add(const Found& e) {
      add(CellSize{.vertical_just = e.vertical_just,
                   .first_baseline = e.first_baseline,
                   .last_baseline = e.last_baseline});
    }
    void add(const Sum& o) {
      if (!o.any) return;
      any = true;
      depth = std::max(depth, o.depth);
      first_baseline = std::max(first_baseline, o.first_baseline);
      for (size_t a = 0; a < 3; ++a) {
        aligned[a] = aligned[a] || o.aligned[a];
        smallest_first[a] = std::min(smallest_first[a], o.smallest_first[a]);
        largest_last[a] = std::max(largest_last[a], o.largest_last[a]);
      }
    }
    void add(const CellSize& s) {
      any = true;
      depth = std::max(depth, -s.last_baseline);
      first_baseline = std::max(first_baseline, s.first_baseline);
      const char letter = static_cast<char>(s.vertical_just);
      const size_t a = letter == 'B' ? 2 : letter == 'C' || letter == 'M' ? 1 : 0;
      aligned[a] = true;
      smallest_first[a] = std::min(smallest_first[a], s.first_baseline);
      largest_last[a] = std::max(largest_last[a], s.last_baseline);
    }
  };
  // A table cut into panels measures each row some seven times a panel, and most of its cells
  // stand outside the panel as the row's last measure left them: cleared, and placed at the
  // row's height. So the row's set_rules sums up the cells outside the panel as it meets them
  // (sum), and lists in order the places of the cells the measure still has to visit
  // (visits): those in the panel, and those outside it not placed as the row's last measure
  // placed the others (marked by placing_mark: newly outside the panel, or written since).
  // Fresh with found.
  bool listing = false;  // set by the row's measure around its set_rules
  bool listed = false;   // the set_rules that found them took the sum and the list
  Sum sum;
  // Most of a row's measures find every cell outside the panel as the one before did, with
  // the write stamp it had then: the sum is then the same again. So a set_rules that took the
  // sum keeps it, and the count of the cells it summed up, for the next to take where it
  // finds just those cells with no stamp moved (a set_rules that takes no sum may take the
  // moved stamps in, and leaves none kept).
  bool sum_kept = false;
  size_t summed = 0;
  // Each cell outside the panel points its watch at watch, whose writes every write to the
  // cell bumps (tcell's own writes in place, the host's sets, the edges its render writes). A
  // set_rules of the row's measure that finds writes, the columns' marks, the standing words
  // and the row's cells as the last one left them (quiet, made by a set_rules that found
  // every cell outside the panel placed) does only its cells in the panel: those outside stand
  // as they were, with the rules they share, their sum and their places. (The end of the
  // printer's pass clearing a repeated size counts in cleared instead: see Placement.)
  CellWatch watch;
  struct Quiet {
    bool valid = false;
    // Made by a set_rules that found cells outside the panel to place (newly outside: the
    // first measure in a panel): valid once the measure that follows has placed every one of
    // them with nothing written meanwhile, its list then kept to the cells in the panel.
    bool pending = false;
    void drop() { valid = pending = false; }
    uint32_t writes = 0;
    uint32_t columns_written = 0;
    uint64_t generation = 0;
    void* const* items = nullptr;
    int32_t cell_count = 0;
    uint32_t outside_rules = 0;  // the rules the cells outside the panel share
    size_t inside = 0;           // visits[0, inside): the places of the cells in the panel
    int32_t panel = 0;           // the print context's current panel as it was made
  } quiet;
  // A table cut into panels turns from one panel to the next with a set_panel alone: of a row
  // whose quiet record that set_panel followed, only the cells of the panel left (the record's
  // list) and those of the new one change their standing. So the row keeps its cells of one
  // column by their columns' panel numbers, and for each panel what its cells give the row
  // outside it (their sum, shared rules and count), made again only for the panel left; the
  // others are not met at all. Valid for the table's numbering of its panels and the row's
  // cells as they were kept; the sums while every set_rules since was a quiet one or a turn.
  struct ByPanel {
    const void* table = nullptr;  // compared only
    uint32_t numbered = 0;
    void* const* items = nullptr;
    int32_t cell_count = 0;
    int32_t panels = 0;         // panel numbers 0 to panels - 1
    size_t room = 0;            // of panel_room: panels + 2 (the stubs', and one past the end)
    uint32_t* start = nullptr;  // [panel + 1]: where its cells start in cells (stubs at 0)
    uint32_t* cells = nullptr;  // room for count
    struct Outside {
      Sum sum;
      uint32_t rules = ~0u;
      uint32_t count = 0;
      bool valid = false;
    }* outside = nullptr;  // [panel], then the tree of them (2 * room)
    bool built = false;
    bool sums = false;  // the outside sums of every panel but the current one stand
    // The panels' outside sums gathered in a tree, the sums themselves its leaves
    // (tree()[panels + p]) and each node above them the two below it joined: a turn takes
    // the panels before and after the new one from some twice log2(panels) nodes, and a
    // panel's sum taken otherwise moves only the nodes above its leaf. Valid once gathered
    // from sums of every panel but one.
    bool gathered = false;
    Outside* tree() const { return outside + room; }
  } by_panel;
  uint32_t* visits = nullptr;  // room for count
  size_t visit_count = 0;
  static constexpr uint32_t placing_mark = 0x80000000u;
  // The row height and the space above for each vertical justification (top, centre, bottom)
  // that the cells marked placed stand at, and whether each of them has the row's repeat
  // mark; valid after the row's first measure with its cells outside the panel. The marks
  // and places of a repeated row's cells stand while watch.cleared is the count they were
  // given at (the end of the printer's pass clears them without a write).
  struct Placement {
    bool valid = false;
    bool repeat = false;
    int32_t height = 0;
    int32_t above[3] = {};
    uint32_t cleared = 0;
  } placement;
  // The items and the words shared by the cells that the entries of this generation were
  // found standing with: a change to any of them starts a new generation.
  struct Standing {
    uint64_t generation = 0;
    const PrintContext* context = nullptr;
    int32_t rules_value = 0;
    int32_t column_pass = 0;
    int32_t row_set = 0;
    int32_t slack = 0;
    int32_t page_width = 0;
    // The cells' own and table slots (one pair: the cells of a row mostly share theirs), and
    // the style words set_rules reads of them; none yet while own is null.
    const host::AttributeItem* own = nullptr;
    const host::AttributeItem* table = nullptr;
    int32_t words[std::extent_v<decltype(RulesRecord::slot_words)>] = {};
  } standing;
};

namespace row_outside {

// A cell whose spanned columns all stand outside the current panel, when its set_rules,
// measure and position are GENDOC.TCELL's own and it has one size record (no copies per row
// set, no nested table): its fields, else null. Such a cell's measure only clears its size
// and its position only places it, so the row does both itself instead of sending them: a
// table cut into many panels would otherwise send every cell of a row both in every panel.
inline CellFields* outside_panel(CellFields* cf) {
  if (!cf || !cf->first_column || !cf->print_context || cf->nested_table || cf->per_set)
    return nullptr;
  const ColumnLayout* c = cf->first_column;
  for (int32_t i = 0; c && i < (cf->column_span > 1 ? cf->column_span : 1);
       ++i, c = c->next_in_table)
    if (!c->excluded) return nullptr;
  return cf;
}
inline CellFields* outside_panel(host::Object* cell) {
  static kept_measure::MeasuredClass kept;
  return outside_panel(kept_measure::measured_fields(cell, kept));
}

// What the cell's measure does outside its panel: the size cleared and reported as 0.
host::Status measure_outside(CellFields& cf, int32_t set, bool repeat);

// What the row keeps of its cells outside the panel, with the pool that holds it: made as it is
// first needed where make is set (null without room), else null until then.
using Keeping = OutsidePanel* (*)(RowFields& f, host::Object* self, host::PoolObject** pool,
                                  bool make);

// The row's set_rules to its cells: done in place for a cell of GENDOC.TCELL's own set_rules,
// and there only where something its last one read or wrote has changed since (else its rules
// are taken as they stand); sent to any other. *common is left with the rules all the cells
// share; what each cell outside the panel was found to be is noted for the measure that
// follows.
host::Status set_cells_rules(RowFields& f, host::Object* self, int32_t rules_value,
                             int32_t column_pass, Keeping keeping, uint32_t* common);

// The room of what was found given back to the pool.
void free_outside(OutsidePanel& kept, host::PoolObject* pool);

// A cell that leaves the row (or the row itself going): the cell is watched by it no more.
void unwatch(OutsidePanel& kept, host::Object* cell);

}  // namespace row_outside

}  // namespace kel::gendoc
