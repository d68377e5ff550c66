// kelpso: the module of the printer destination. Its main hands a class-load request to the
// loader its class name selects, whatever the namespace; its node names entry kind 1.
#include "common/frame.h"
#include "printer/psodoc.h"
#include "printer/psoenv.h"
#include "printer/psotcell.h"

namespace {

// Matched on the class name alone (an empty namespace matches any), in this order. The
// agent, the views and the table join as their classes are built.
constexpr kel::ClassRoute routes[] = {
    {"", "document", &psodoc},  {"", "env_mgr", &psoemgr}, {"", "environment", &psoenv},
    {"", "trow", &psotrow},     {"", "tcell", &psotcell},  {"", "font", &psofont},
    {"", "color", &psoclr},
};

host::Status kelpso(int32_t flag, void* argument) {
  return kel::route_class(flag, argument, routes, "KELPSO");
}

}  // namespace

KEL_MODULE_FRAME(KELPSO, "kelpso  ", kelpso, host::entry_kind::driver, 0, 0,
                 "kelpso: printer destination")
