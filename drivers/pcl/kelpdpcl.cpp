// kelpdpcl: the PCL printer driver. Its main will fill an easel's device and aggregate entry
// tables; until the driver is built it answers "not supported" and touches nothing.
#include "common/frame.h"

namespace {

host::Status kelpdpcl(int32_t, void*) { return host::status::not_supported; }

constexpr host::ProgramControlNode pcn_KELPDPCL =
    kel::program_control_node("kelpdpcl", &kelpdpcl, host::entry_kind::driver, 0);
constexpr host::ProgramControlNodeList mcn_pcns{&pcn_KELPDPCL, nullptr};
constexpr host::ImageInformation vi_mcn =
    kel::image_information(&mcn_pcns, "kelpdpcl: PCL printer driver", __DATE__);

}  // namespace

KEL_MODULE_EXPORT const host::ImageInformation* mcn_main(host::GlobalControlBlock* gcb_anchor,
                                                         void* pidb_anchor) {
  return kel::enter_module(gcb_anchor, pidb_anchor, &vi_mcn);
}
