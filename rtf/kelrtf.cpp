// kelrtf: the module of the RTF destination. Its main routes class-load requests for the
// namespace "rtf" to the loaders of its classes.
#include <array>

#include "common/frame.h"

namespace {

host::Status kelrtf(int32_t flag, void* argument);

constexpr host::ProgramControlNode pcn_KELRTF =
    kel::program_control_node("kelrtf  ", &kelrtf, host::entry_kind::class_router, 0);
constexpr host::ProgramControlNodeList mcn_pcns{&pcn_KELRTF, nullptr};
constexpr host::ImageInformation vi_mcn =
    kel::image_information(&mcn_pcns, "kelrtf: RTF destination", __DATE__);

// The namespace "rtf" only. The loaders join as their classes are built.
constexpr std::array<kel::ClassRoute, 0> routes{};

host::Status kelrtf(int32_t flag, void* argument) {
  return kel::route_class(flag, argument, routes, "KELRTF  ");
}

}  // namespace

KEL_MODULE_EXPORT const host::ImageInformation* mcn_main(host::GlobalControlBlock* gcb_anchor,
                                                         void* pidb_anchor) {
  return kel::enter_module(gcb_anchor, pidb_anchor, &vi_mcn);
}
