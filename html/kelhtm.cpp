// kelhtm: the module of the HTML destination. Its main routes class-load requests for the
// namespace "html" to the loaders of its classes, in the order of its class table.
#include "common/frame.h"
#include "html/htmdoc.h"

namespace {

// The agent and the views join the table with the file set.
constexpr kel::ClassRoute routes[] = {
    {"html", "document", &htmdoc},   {"html", "table", &htmtbl},
    {"html", "trow", &htmtrow},      {"html", "tcell", &htmtcell},
    {"html", "font", &htmfont},      {"html", "color", &htmclr},
    {"html", "environment", &htmenv}, {"html", "env_mgr", &htmenvm},
};

host::Status kelhtm(int32_t flag, void* argument) {
  return kel::route_class(flag, argument, routes, "KELHTM  ");
}

}  // namespace

KEL_MODULE_FRAME(KELHTM, "kelhtm  ", kelhtm, host::entry_kind::class_router, 0, 0,
                 "kelhtm: HTML destination")
