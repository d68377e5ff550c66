// kelhtm: the module of the HTML destination. Its main routes class-load requests for the
// namespace "html" to the loaders of its classes, in the order of its class table.
#include "common/frame.h"
#include "html/htmdoc.h"
#include "html/htmoda.h"

namespace {

constexpr kel::ClassRoute routes[] = {
    {"html", "table_view", &htmtbvl}, {"html", "tree_view", &htmtrel},
    {"html", "by_view", &htmbyv},     {"html", "report_view", &htmrptv},
    {"html", "oda", &htmoda},         {"html", "document", &htmdoc},
    {"html", "batch_view", &htmbchv}, {"html", "grseg_view", &htmgsgvl},
    {"html", "table", &htmtbl},       {"html", "trow", &htmtrow},
    {"html", "tcell", &htmtcell},     {"html", "font", &htmfont},
    {"html", "color", &htmclr},       {"html", "environment", &htmenv},
    {"html", "env_mgr", &htmenvm},    {"html", "rep_view", &htmrepv},
    {"html", "freq_view", &htmfrev},
};

host::Status kelhtm(int32_t flag, void* argument) {
  return kel::route_class(flag, argument, routes, "KELHTM  ");
}

}  // namespace

KEL_MODULE_FRAME(KELHTM, "kelhtm  ", kelhtm, host::entry_kind::class_router, 0, 0,
                 "kelhtm: HTML destination")
