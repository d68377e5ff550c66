// kelxug: the module of the printing device manager. Its main will export the
// printing-graphics interface; until the device manager is built it answers "not supported"
// and touches nothing.
#include "common/frame.h"

namespace {

host::Status kelxug(int32_t, void*) { return host::status::not_supported; }

constexpr host::ProgramControlNode pcn_KELXUG =
    kel::program_control_node("kelxug  ", &kelxug, host::entry_kind::driver, 0);
constexpr host::ProgramControlNodeList mcn_pcns{&pcn_KELXUG, nullptr};
constexpr host::ImageInformation vi_mcn =
    kel::image_information(&mcn_pcns, "kelxug: printing device manager", __DATE__);

}  // namespace

KEL_MODULE_EXPORT const host::ImageInformation* mcn_main(host::GlobalControlBlock* gcb_anchor,
                                                         void* pidb_anchor) {
  return kel::enter_module(gcb_anchor, pidb_anchor, &vi_mcn);
}
