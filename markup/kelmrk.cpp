// kelmrk: the module of the markup destination base, which also carries the generic document
// layout. Its main routes class-load requests for the namespaces "zun", "markup" and
// "gendoc" to the loaders of their classes.
#include <array>

#include "common/frame.h"

namespace {

host::Status kelmrk(int32_t flag, void* argument);

constexpr host::ProgramControlNode pcn_KELMRK =
    kel::program_control_node("kelmrk  ", &kelmrk, host::entry_kind::class_router, 0x11E28E);
constexpr host::ProgramControlNodeList mcn_pcns{&pcn_KELMRK, nullptr};
constexpr host::ImageInformation vi_mcn =
    kel::image_information(
        &mcn_pcns, "kelmrk: markup destination base and generic document layout", __DATE__);

// Tried in table order: the namespaces "zun", "markup" and "gendoc", each with its classes.
// The loaders join as their classes are built.
constexpr std::array<kel::ClassRoute, 0> routes{};

host::Status kelmrk(int32_t flag, void* argument) {
  return kel::route_class(flag, argument, routes, "KELMRK  ");
}

}  // namespace

KEL_MODULE_EXPORT const host::ImageInformation* mcn_main(host::GlobalControlBlock* gcb_anchor,
                                                         void* pidb_anchor) {
  return kel::enter_module(gcb_anchor, pidb_anchor, &vi_mcn);
}
