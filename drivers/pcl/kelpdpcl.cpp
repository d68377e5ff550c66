// kelpdpcl: the PCL printer driver. Its main will fill an easel's device and aggregate entry
// tables; until the driver is built it answers "not supported" and touches nothing.
#include "common/frame.h"

namespace {

host::Status kelpdpcl(int32_t, void*) { return host::status::not_supported; }

}  // namespace

KEL_MODULE_FRAME(KELPDPCL, "kelpdpcl", kelpdpcl, host::entry_kind::driver, 0, 0,
                 "kelpdpcl: PCL printer driver")
