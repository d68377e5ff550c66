// keltstx: a module of the tests' own whose image information block is damaged (a wrong
// magic word), which the kernel must refuse.
#include "common/frame.h"

namespace {

host::Status keltstx(int32_t, void*) { return host::status::ok; }

constexpr host::ProgramControlNode pcn_KELTSTX =
    kel::program_control_node("keltstx ", &keltstx, host::entry_kind::class_router, 0);
constexpr host::ProgramControlNodeList mcn_pcns{&pcn_KELTSTX, nullptr};

constexpr host::ImageInformation damaged() {
  host::ImageInformation block = kel::image_information(&mcn_pcns, "keltstx", __DATE__);
  block.magic = 0xDEADBEEF;
  return block;
}
constexpr host::ImageInformation vi_mcn = damaged();

}  // namespace

KEL_MODULE_EXPORT const host::ImageInformation* mcn_main(host::GlobalControlBlock*, void*) {
  return &vi_mcn;
}
