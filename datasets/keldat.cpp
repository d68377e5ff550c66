// keldat: the module of the output data set destination. Its main routes class-load requests
// for the extended and the classic family to the loaders of their classes.
#include <array>

#include "common/frame.h"
#include "datasets/datoda.h"
#include "datasets/datview.h"
#include "host/services.h"

namespace {

using namespace kel::dataset;

// The classic family under the namespace "fixed_output" first, then the extended family under
// any other namespace; within each, the class names in the order the main compares them.
constexpr std::array<kel::ClassRoute, 12> routes{{
    {"FIXED_OUTPUT", "oda", &dtodal},
    {"FIXED_OUTPUT", "table_view", &dttbll},
    {"FIXED_OUTPUT", "tree_view", &dttrev},
    {"FIXED_OUTPUT", "by_view", &dtbyvd},
    {"FIXED_OUTPUT", "batch_view", &dtbchv},
    {"FIXED_OUTPUT", "grseg_view", &dtgsgv},
    {"", "oda", &datodal},
    {"", "table_view", &dattbll},
    {"", "tree_view", &dattrev},
    {"", "by_view", &datbyvd},
    {"", "batch_view", &datbchv},
    {"", "grseg_view", &datgsgv},
}};

host::Status keldat(int32_t flag, void* argument) {
  return kel::route_class(flag, argument, routes, "KELDAT  ");
}

}  // namespace

KEL_MODULE_FRAME(KELDAT, "keldat  ", keldat, host::entry_kind::class_router, 0, 0,
                 "keldat: output data set destination")
