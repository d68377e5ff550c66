// PRINTER.ROW and PRINTER.TCELL (psotcell.cpp): the loaders of the printer's rows and cells,
// and where the page placed a row, read in place by the table that holds it.
#pragma once
#include <cstdint>

#include "host/objects.h"

namespace kel::gendoc {
struct CellFields;
}  // namespace kel::gendoc

namespace kel::printer {

// What PRINTER.ROW and PRINTER.TCELL add to their parents.
struct PlacedFields {
  int32_t pad_above;        // 1052
  int32_t pad_below;        // 1053
  int32_t drawn_on;         // 435
  int32_t placement_mode;   // 2173
  int32_t top_y;            // 2174
  int32_t on_page;          // 2234
  int32_t across_x;         // 2281
  double space_before;      // 2164
  int32_t same_line;        // 575
  int32_t bottom_up;        // 1587 of row_start or cell_start: stacked from the page bottom
};

// The placed words of a row whose class is PRINTER.ROW itself (so that they are the words its
// attributes serve), else null.
PlacedFields* placed_row(host::Object* row);

// The generic fields of a PRINTER.TCELL cell (of a class whose render is its own) that has a
// first column: with all its columns outside the panel its render only finishes its pass, which
// its row does for it. Else null.
gendoc::CellFields* cell_finished_by_row(host::Object* cell);

}  // namespace kel::printer

host::Status psotcell(host::ClassLoadRequest* request);
host::Status psotrow(host::ClassLoadRequest* request);
