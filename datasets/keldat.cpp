// keldat: the module of the output data set destination. Its main routes class-load requests
// for the extended and the classic family to the loaders of their classes.
#include <array>

#include "common/frame.h"

namespace {

host::Status keldat(int32_t flag, void* argument);

constexpr host::ProgramControlNode pcn_KELDAT =
    kel::program_control_node("keldat  ", &keldat, host::entry_kind::class_router, 0);
constexpr host::ProgramControlNodeList mcn_pcns{&pcn_KELDAT, nullptr};
constexpr host::ImageInformation vi_mcn =
    kel::image_information(&mcn_pcns, "keldat: output data set destination", __DATE__);

// The classic family's namespace "fixed_output" first, then the extended family under any
// other namespace. The loaders join as their classes are built.
constexpr std::array<kel::ClassRoute, 0> routes{};

host::Status keldat(int32_t flag, void* argument) {
  return kel::route_class(flag, argument, routes, "KELDAT  ");
}

}  // namespace

KEL_MODULE_EXPORT const host::ImageInformation* mcn_main(host::GlobalControlBlock* gcb_anchor,
                                                         void* pidb_anchor) {
  return kel::enter_module(gcb_anchor, pidb_anchor, &vi_mcn);
}
