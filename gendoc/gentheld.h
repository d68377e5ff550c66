// A table's held rows at a batch of early production: a row held for its page is sent a
// column pass at every batch, and while nothing its pass reads has changed since its last one
// the pass is skipped. What a row's last pass found is kept with the row (its write stamps and
// size words, and its cells'); what the pass reads through shared records (the columns, the
// print context, the slot arrays its cells point to) is kept once a batch by the table, which
// names each state of them by a generation. What the skipped passes would have left behind
// beyond the rows (the width each cell gives its style, the print context's alignment) is set
// once when the batch ends.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/pagestate.h"
#include "common/prtctx.h"
#include "gendoc/gentcell.h"
#include "host/objects.h"

namespace kel::gendoc {

// The table's selector and items; the table's destination sends them around its held rows'
// column passes.
namespace held_rows {
// To the table: a batch starts (step 0) or ends (step 1); its held rows' column passes (step 2).
constexpr int32_t selector = 9101;
constexpr int16_t step = 9102;
// Of step 0, answered: the batch; of step 2 and each held row's measure: the batch.
constexpr int16_t batch = 9103;
// Of step 2: the held rows, in order (an array of objects), and how many; with the fit mode
// (row_attr::fit_mode) of their passes.
constexpr int16_t rows = 9104;
constexpr int16_t row_count = 9105;
// Of the column pass a kept row is sent as it ends (its table's): the row's first held pass.
constexpr int16_t row_end = 9106;
// Set (to anything but 0) in the environment: every row whose pass would be skipped is
// measured, and a row that measures differently from what skipping leaves ends the process.
constexpr const char* check_variable = "KEL_CHECK_HELD_ROWS";
}  // namespace held_rows

// The print context's words a row's measure reads: a row measured again under the same words
// (and the same row and columns) measures the same. Padding is zero, so two compare as bytes.
struct MeasureContext {
  int32_t remeasure, page_width_drawing, size_percentage, flyover_mark_width, y_resolution,
      margin_x_measuring, page_height;
  double line_count, x_scale, y_scale;
  const void* easel;
  const FontRecord* default_font;
  // All zero without a print context.
  static MeasureContext of(const PrintContext* c);
};

// A block of a pool, grown as needed.
struct PoolBuffer {
  unsigned char* data = nullptr;
  size_t size = 0;
  size_t capacity = 0;
};

struct HeldBatch {
  struct StyleWidth {
    host::Object* style;
    int32_t width;
  };
  uint64_t generation = 0;
  bool skipping = false;       // false: every row is measured (a held cell has its own width)
  bool checking = false;
  bool lines_pending = false;  // the last row to leave lines was skipped: the alignment goes
  PrintContext* context = nullptr;
  host::PoolObject* pool = nullptr;
  PoolBuffer widths;  // StyleWidth, in the order given
  // A few recent styles and where each lies in widths: a row's cells give their styles in
  // the order the row before gave them.
  struct Recent {
    host::Object* style;
    size_t at;
  } recent[64]{};
  uint64_t skipped = 0;
  uint64_t measured = 0;
};

// What the table keeps from batch to batch.
struct HeldTable {
  uint64_t generation = 0;
  PoolBuffer snapshot;
  PoolBuffer taking;
  size_t snapshot_slots = 0;  // where the slot arrays start in each
  size_t taking_slots = 0;
  HeldBatch batch;
  uint64_t skipped = 0;   // rows skipped, over the table's batches
  uint64_t measured = 0;  // held rows measured
};

// A cell as its row's last held pass left it.
struct HeldCell {
  host::Object* cell;
  CellFields* fields;  // its GENDOC.TCELL part, while its class is the one kept
  KeptClass cell_class;
  CellSize size;
  uint32_t stamp;
  uint32_t edge_bits;
};

// A row's last held pass: valid while its generation is the table's and its words stand.
struct HeldPass {
  bool valid = false;
  bool any_lines = false;  // it made lines (the print context's alignment was cleared)
  uint64_t generation = 0;
  uint32_t stamp = 0;
  uint32_t edge_bits = 0;
  MeasureRecord size{};
  size_t count = 0;
  size_t capacity = 0;
  HeldCell* cells = nullptr;
  // The widths the pass's measured cells gave their styles, in the cells' order (a skipped
  // pass gives them again): in the block of the cells, after capacity of them.
  size_t note_count = 0;
  HeldBatch::StyleWidth* notes = nullptr;
};

struct RowFields;
struct TableFields;

// The table's step: at 0 the batch starts (its snapshot taken and compared), at 1 it ends
// (what the skipped passes leave behind is set).
host::Status held_rows_step(TableFields& table, host::Object* self, int32_t step,
                            HeldBatch** batch);
// The table's routine of held_rows::selector.
host::Status table_held_rows(void* object, void* class_argument, int32_t selector, int32_t count,
                             host::AttributeItem* list);
// Rows skipped and measured so far by the table's batches.
void held_rows_counts(const TableFields& table, uint64_t* skipped, uint64_t* measured);
// What a table (of GENDOC.TABLE) keeps of its held rows; null before its first batch.
const HeldTable* held_table(host::Object* table);

namespace held_row {

// The held row's column pass at the batch, at the fit mode: left out, without its measure
// being sent, where the row's measure is GENDOC.TROW's own and would skip it; else sent.
host::Status pass(host::Object* row, HeldBatch* batch, int32_t fit_mode);

// The row's pass may be skipped: its last one was made at this generation, and its stamps,
// size and edge words and its cells' stand as that pass left them.
bool unchanged(const HeldBatch& batch, const RowFields& f, const HeldPass& pass);
// What the skipped pass leaves: the row's offsets; its cells' widths given their styles and
// the alignment, kept by the batch for its end.
host::Status leave_behind(HeldBatch& batch, RowFields& f, const HeldPass& pass);
// Before a pass that is measured: false when a cell's measure is not this module's, whose
// width given to its style is not known (the widths the batch kept so far are then given at
// once, so that its own give comes after them), or the row has more than max_cells cells.
// Fills measures with each cell's count of measures.
bool before_pass(HeldBatch* batch, const RowFields& f, kept_measure::MeasuredClass& cells,
                 uint32_t* measures, size_t max_cells);
// After a measured pass: its record, and what it gave beyond the row noted by the batch.
// `measures` holds each cell's count of measures before the pass (null: not known).
void record(HeldBatch& batch, const RowFields& f, HeldPass& pass,
            kept_measure::MeasuredClass& cells, host::PoolObject* pool, const uint32_t* measures,
            bool lines);
// After the column pass a row is sent as it ends (at fit mode 0): recorded as the row's last
// held pass where a held pass (at fit mode -3, which clears the sizes first) would have left
// the same (no size set yet), and where what it read through shared records is what the
// table's last batch found, as the next batch will compare. Null measures as for record.
void record_end(const HeldTable& table, const RowFields& f, HeldPass& pass,
                kept_measure::MeasuredClass& cells, host::PoolObject* pool,
                const uint32_t* measures, bool lines);
void free_pass(HeldPass& pass, host::PoolObject* pool);

// What writes a row's or a cell's fields in place (a test, as a destination's code would not)
// marks it so, as a set through the host would.
void mark_written(RowFields& f);
inline void mark_written(CellFields& f) { mark_cell_written(f); }

// The checking mode: the row and its cells as skipping left them, compared after the row was
// measured after all; a difference is reported and ends the process.
struct Check {
  Check(const RowFields& f, kept_measure::MeasuredClass& cells, const PrintContext* c,
        const HeldPass& pass);
  void compare(const RowFields& f, const PrintContext* c) const;

  std::vector<unsigned char> row;    // the row's fields
  std::vector<CellFields> cells;
  std::vector<int32_t> columns;      // each cell's column: natural, minimum and floor widths
  std::vector<const void*> tallest;  // each cell's environment's tallest font
  int32_t alignment[3];              // the print context's alignment offset and shifts
};

}  // namespace held_row

}  // namespace kel::gendoc
