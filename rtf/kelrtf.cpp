// kelrtf: the module of the RTF destination. Its main routes class-load requests for the
// namespace "rtf" to the loaders of its classes, in the order of the class family's table
// (the views, the agent and the tables join as their classes are built).
#include "common/frame.h"
#include "rtf/rtfdoc.h"
#include "rtf/rtfenv.h"

namespace {

constexpr kel::ClassRoute routes[] = {
    {"rtf", "document", &rtfdoc},   {"rtf", "font", &rtffont},
    {"rtf", "color", &rtfclr},      {"rtf", "environment", &rtfenv},
    {"rtf", "env_mgr", &rtfenvm},
};

host::Status kelrtf(int32_t flag, void* argument) {
  return kel::route_class(flag, argument, routes, "KELRTF  ");
}

}  // namespace

KEL_MODULE_FRAME(KELRTF, "kelrtf  ", kelrtf, host::entry_kind::class_router, 0, 0,
                 "kelrtf: RTF destination")
