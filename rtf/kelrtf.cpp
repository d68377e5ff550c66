// kelrtf: the module of the RTF destination. Its main routes class-load requests for the
// namespace "rtf" to the loaders of its classes, in the order of the class family's table.
#include "common/frame.h"
#include "rtf/rtfdoc.h"
#include "rtf/rtfenv.h"
#include "rtf/rtfoda.h"
#include "rtf/rtftbl.h"

namespace {

constexpr kel::ClassRoute routes[] = {
    {"rtf", "document", &rtfdoc},   {"rtf", "font", &rtffont},
    {"rtf", "color", &rtfclr},      {"rtf", "environment", &rtfenv},
    {"rtf", "env_mgr", &rtfenvm},    {"rtf", "oda", &rtfoda},
    {"rtf", "table", &rtftbl},       {"rtf", "trow", &rtftrow},
    {"rtf", "tcell", &rtftcell},     {"rtf", "table_view", &rtftbvl},
    {"rtf", "tree_view", &rtftrel},  {"rtf", "by_view", &rtfbyv},
    {"rtf", "grseg_view", &rtfgsgvl}, {"rtf", "batch_view", &rtfbchvl},
    {"rtf", "report_view", &rtfrptv}, {"rtf", "print_view", &rtfprtv},
    {"rtf", "rep_view", &rtfrepv},   {"rtf", "freq_view", &rtffrev},
};

host::Status kelrtf(int32_t flag, void* argument) {
  return kel::route_class(flag, argument, routes, "KELRTF  ");
}

}  // namespace

KEL_MODULE_FRAME(KELRTF, "kelrtf  ", kelrtf, host::entry_kind::class_router, 0, 0,
                 "kelrtf: RTF destination")
