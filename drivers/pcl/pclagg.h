// The PCL driver's arcs, pies and drawn aggregates: full circles through the circle writer,
// other arcs as polylines, pies as filled polygons, and the aggregate kinds of the device
// manager drawn through the driver's own entries.
#pragma once
#include <cstdint>

#include "drivers/common/yugpagg.h"

namespace pcl {

host::Status yugarc(void* handle, int32_t x, int32_t y, int32_t rx, int32_t ry, int32_t a, int32_t b, int32_t flags);
host::Status yugpie(void* handle, int32_t x, int32_t y, int32_t rx, int32_t ry, int32_t a, int32_t b);
host::Status yugdagg(void* handle, intptr_t, intptr_t, void* aggregate, intptr_t style);

}  // namespace pcl
