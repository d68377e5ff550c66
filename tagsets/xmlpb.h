// clear_pb: empties the values of an attribute list, so a caller can hand the same list to
// the tagset destination again. Exported by the tagset module for callers outside it.
#pragma once
#include <cstdint>

#include "common/frame.h"
#include "host/objects.h"

KEL_MODULE_EXPORT void clear_pb(host::AttributeItem* items, int32_t count);
