// The markup destination's element classes: MARKUP.TABLE, MARKUP.TROW and MARKUP.TCELL keep
// the address of their document's put block, so that destination writers hand pieces
// straight to the document's output; MARKUP.FONT, MARKUP.COLOR and MARKUP.ENV_MGR only carry
// the "markup" namespace so that a markup document finds its children by class name.
#pragma once
#include <cstdint>

#include "common/putit.h"
#include "gendoc/gentbl.h"
#include "gendoc/gentcell.h"
#include "gendoc/gentrow.h"
#include "host/objects.h"

namespace kel::markup {

namespace element_attr {
constexpr int16_t put_block = 1777;  // of the document
constexpr int16_t cell_value = 907;  // a cell's creation value
}  // namespace element_attr

// The classes have no block of their own (class flags 1): their instance data starts where
// the generic element's does and carries those fields first.
struct MarkupTableFields {
  gendoc::TableFields generic;
  PutBlock* put;
};

struct MarkupRowFields {
  gendoc::RowFields generic;
  PutBlock* put;
};

struct MarkupCellFields {
  gendoc::CellFields generic;
  host::Object* owned;  // set by subclasses; deleted with the cell
  int32_t value;        // creation attribute 907
  PutBlock* put;
};

}  // namespace kel::markup

// The loaders kelmrk's main routes "markup" requests to.
host::Status mrktbl(host::ClassLoadRequest* request);    // "table"
host::Status mrktrow(host::ClassLoadRequest* request);   // "trow"
host::Status mrktcell(host::ClassLoadRequest* request);  // "tcell"
host::Status mrkfont(host::ClassLoadRequest* request);   // "font"
host::Status mrkclr(host::ClassLoadRequest* request);    // "color"
host::Status mrkenvm(host::ClassLoadRequest* request);   // "env_mgr"
