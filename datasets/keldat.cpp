// keldat: the module of the output data set destination. Its main routes class-load requests
// for the extended and the classic family to the loaders of their classes.
#include <array>

#include "common/frame.h"
#include "datasets/datoda.h"
#include "host/services.h"

namespace {

using kel::dataset::datbyvd;
using kel::dataset::datodal;
using kel::dataset::dtbyvd;
using kel::dataset::dtodal;

// The table, tree, batch and graph views are not in this module yet: their names are routed
// and refused as a name outside the list is.
host::Status view_not_built(host::ClassLoadRequest* request) {
  wrmksub(2, request->class_name, request->class_name_length, "KELDAT  ", 8);
  return host::status::no_class;
}

// The classic family under the namespace "fixed_output" first, then the extended family under
// any other namespace; within each, the class names in the order the main compares them.
constexpr std::array<kel::ClassRoute, 12> routes{{
    {"FIXED_OUTPUT", "oda", &dtodal},
    {"FIXED_OUTPUT", "table_view", &view_not_built},
    {"FIXED_OUTPUT", "tree_view", &view_not_built},
    {"FIXED_OUTPUT", "by_view", &dtbyvd},
    {"FIXED_OUTPUT", "batch_view", &view_not_built},
    {"FIXED_OUTPUT", "grseg_view", &view_not_built},
    {"", "oda", &datodal},
    {"", "table_view", &view_not_built},
    {"", "tree_view", &view_not_built},
    {"", "by_view", &datbyvd},
    {"", "batch_view", &view_not_built},
    {"", "grseg_view", &view_not_built},
}};

host::Status keldat(int32_t flag, void* argument) {
  return kel::route_class(flag, argument, routes, "KELDAT  ");
}

}  // namespace

KEL_MODULE_FRAME(KELDAT, "keldat  ", keldat, host::entry_kind::class_router, 0, 0,
                 "keldat: output data set destination")
