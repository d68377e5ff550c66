// kelmrk: the module of the markup destination base, which also carries the generic document
// layout. Its main routes class-load requests for the namespaces "zun", "markup" and
// "gendoc" to the loaders of their classes.
#include <array>

#include "common/frame.h"

namespace {

// Tried in table order: the namespaces "zun", "markup" and "gendoc", each with its classes.
// The loaders join as their classes are built.
constexpr std::array<kel::ClassRoute, 0> routes{};

host::Status kelmrk(int32_t flag, void* argument) {
  return kel::route_class(flag, argument, routes, "KELMRK  ");
}

}  // namespace

KEL_MODULE_FRAME(KELMRK, "kelmrk  ", kelmrk, host::entry_kind::class_router, 0x11E28E, 0,
                 "kelmrk: markup destination base and generic document layout")
