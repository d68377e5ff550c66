// The PostScript driver's device open and close: the easel's information and status
// records, the control blocks with the permanent colours and the default font, the printer's
// ADVANCED settings, the output channel with the document head and the first page; and at
// the close the document's end, the copies, and every block freed.
#pragma once
#include <cstdint>

#include "host/printing.h"

namespace psl {

// Flags: 1 query only (records and blocks, nothing written), 2 landscape wanted, 4 portrait
// wanted. Offsets of -1 mean none; a width or height below 1 the page's.
host::Status yuggpre(void** handle, int32_t x, int32_t y, int32_t width, int32_t height, int32_t flags,
                     host::TaskContext* context);
// Answers the output channel's close: a failed write or copy reaches the caller.
host::Status yugfesl(void* handle);

}  // namespace psl
