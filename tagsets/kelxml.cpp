// kelxml: the module of the tagset-driven markup destination. Its main routes class-load
// requests for the namespaces "xml", "latex" and "template" to the loaders of their classes.
#include <array>

#include "common/frame.h"

namespace {

host::Status kelxml(int32_t flag, void* argument);

constexpr host::ProgramControlNode pcn_KELXML =
    kel::program_control_node("kelxml  ", &kelxml, host::entry_kind::class_router, 0);
constexpr host::ProgramControlNodeList mcn_pcns{&pcn_KELXML, nullptr};
constexpr host::ImageInformation vi_mcn =
    kel::image_information(&mcn_pcns, "kelxml: tagset-driven markup destination", __DATE__);

// Tried in table order: "xml", then "latex", then "template". The loaders join as their
// classes are built.
constexpr std::array<kel::ClassRoute, 0> routes{};

host::Status kelxml(int32_t flag, void* argument) {
  return kel::route_class(flag, argument, routes, "KELXML  ");
}

}  // namespace

KEL_MODULE_EXPORT const host::ImageInformation* mcn_main(host::GlobalControlBlock* gcb_anchor,
                                                         void* pidb_anchor) {
  return kel::enter_module(gcb_anchor, pidb_anchor, &vi_mcn);
}
