// kelrtf: the module of the RTF destination. Its main routes class-load requests for the
// namespace "rtf" to the loaders of its classes.
#include <array>

#include "common/frame.h"

namespace {

// The namespace "rtf" only. The loaders join as their classes are built.
constexpr std::array<kel::ClassRoute, 0> routes{};

host::Status kelrtf(int32_t flag, void* argument) {
  return kel::route_class(flag, argument, routes, "KELRTF  ");
}

}  // namespace

KEL_MODULE_FRAME(KELRTF, "kelrtf  ", kelrtf, host::entry_kind::class_router, 0, 0,
                 "kelrtf: RTF destination")
