// keldat: the module of the output data set destination. Its main routes class-load requests
// for the extended and the classic family to the loaders of their classes.
#include <array>

#include "common/frame.h"

namespace {

// The classic family's namespace "fixed_output" first, then the extended family under any
// other namespace. The loaders join as their classes are built.
constexpr std::array<kel::ClassRoute, 0> routes{};

host::Status keldat(int32_t flag, void* argument) {
  return kel::route_class(flag, argument, routes, "KELDAT  ");
}

}  // namespace

KEL_MODULE_FRAME(KELDAT, "keldat  ", keldat, host::entry_kind::class_router, 0, 0,
                 "keldat: output data set destination")
