// kelpso: the module of the printer destination. Its main hands a class-load request to the
// loader its class name selects, whatever the namespace; its node names entry kind 1.
#include <array>

#include "common/frame.h"

namespace {

host::Status kelpso(int32_t flag, void* argument);

constexpr host::ProgramControlNode pcn_KELPSO =
    kel::program_control_node("kelpso  ", &kelpso, host::entry_kind::driver, 0);
constexpr host::ProgramControlNodeList mcn_pcns{&pcn_KELPSO, nullptr};
constexpr host::ImageInformation vi_mcn =
    kel::image_information(&mcn_pcns, "kelpso: printer destination", __DATE__);

// Matched on the class name alone (an empty namespace matches any). The loaders join as
// their classes are built.
constexpr std::array<kel::ClassRoute, 0> routes{};

host::Status kelpso(int32_t flag, void* argument) {
  return kel::route_class(flag, argument, routes, "KELPSO");
}

}  // namespace

KEL_MODULE_EXPORT const host::ImageInformation* mcn_main(host::GlobalControlBlock* gcb_anchor,
                                                         void* pidb_anchor) {
  return kel::enter_module(gcb_anchor, pidb_anchor, &vi_mcn);
}
