// kelpso: the module of the printer destination. Its main hands a class-load request to the
// loader its class name selects, whatever the namespace; its node names entry kind 1.
#include "common/frame.h"
#include "printer/psodoc.h"
#include "printer/psoenv.h"
#include "printer/psooda.h"
#include "printer/psotbl.h"
#include "printer/psotcell.h"
#include "printer/psoview.h"

namespace {

// Matched on the class name alone (an empty namespace matches any), in this order.
constexpr kel::ClassRoute routes[] = {
    {"", "document", &psodoc},  {"", "env_mgr", &psoemgr}, {"", "environment", &psoenv},
    {"", "trow", &psotrow},     {"", "tcell", &psotcell},  {"", "font", &psofont},
    {"", "color", &psoclr},      {"", "table", &psotbl},     {"", "oda", &psooda},
    {"", "table_view", &psotblv}, {"", "tree_view", &psotrev}, {"", "batch_view", &psobchv},
    {"", "by_view", &psobyv},     {"", "grseg_view", &psogsgv}, {"", "print_view", &psoprtv},
    {"", "freq_view", &psofrev},  {"", "rep_view", &psorepv},
    {"", "report_view", &psorptv},
};

host::Status kelpso(int32_t flag, void* argument) {
  return kel::route_class(flag, argument, routes, "KELPSO");
}

}  // namespace

KEL_MODULE_FRAME(KELPSO, "kelpso  ", kelpso, host::entry_kind::driver, 0, 0,
                 "kelpso: printer destination")
