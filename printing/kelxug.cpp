// kelxug: the module of the printing device manager. Its main will export the
// printing-graphics interface; until the device manager is built it answers "not supported"
// and touches nothing.
#include "common/frame.h"

namespace {

host::Status kelxug(int32_t, void*) { return host::status::not_supported; }

}  // namespace

KEL_MODULE_FRAME(KELXUG, "kelxug  ", kelxug, host::entry_kind::driver, 0, 0,
                 "kelxug: printing device manager")
