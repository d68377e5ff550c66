// kelpdpsl: the PostScript printer driver. Its main will fill an easel's device and aggregate
// entry tables; until the driver is built it answers "not supported" and touches nothing.
#include "common/frame.h"

namespace {

host::Status kelpdpsl(int32_t, void*) { return host::status::not_supported; }

}  // namespace

KEL_MODULE_FRAME(KELPDPSL, "kelpdpsl", kelpdpsl, host::entry_kind::driver, 0, 0,
                 "kelpdpsl: PostScript printer driver")
