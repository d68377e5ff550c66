// kelhtm: the module of the HTML destination. Its main routes class-load requests for the
// namespace "html" to the loaders of its classes.
#include <array>

#include "common/frame.h"

namespace {

// The namespace "html" only. The loaders join as their classes are built.
constexpr std::array<kel::ClassRoute, 0> routes{};

host::Status kelhtm(int32_t flag, void* argument) {
  return kel::route_class(flag, argument, routes, "KELHTM  ");
}

}  // namespace

KEL_MODULE_FRAME(KELHTM, "kelhtm  ", kelhtm, host::entry_kind::class_router, 0, 0,
                 "kelhtm: HTML destination")
