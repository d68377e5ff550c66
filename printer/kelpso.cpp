// kelpso: the module of the printer destination. Its main hands a class-load request to the
// loader its class name selects, whatever the namespace; its node names entry kind 1.
#include <array>

#include "common/frame.h"

namespace {

// Matched on the class name alone (an empty namespace matches any). The loaders join as
// their classes are built.
constexpr std::array<kel::ClassRoute, 0> routes{};

host::Status kelpso(int32_t flag, void* argument) {
  return kel::route_class(flag, argument, routes, "KELPSO");
}

}  // namespace

KEL_MODULE_FRAME(KELPSO, "kelpso  ", kelpso, host::entry_kind::driver, 0, 0,
                 "kelpso: printer destination")
