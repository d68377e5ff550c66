// The linked areas of a graph, collected while the graphics kernel replays it: one record per
// area, the newest first in the collector's list, each with its own copy of the area's text.
#pragma once
#include <cstdint>

#include "host/graphics.h"
#include "host/objects.h"

namespace kel {

struct HotSpotRecord {
  HotSpotRecord* next;
  int32_t link_length;
  char* link;                // own copy, NUL-ended
  char shape[4];             // "RECT", "POLY", ...
  int32_t coordinate_count;  // points
  double coordinates[1];     // coordinate_count pairs, as the graphics kernel delivers them
};

// The graphics kernel's call for one area: the record and its text from the collector's
// pool, put at the head of its list; 0x80000000 when the pool has no room (nothing is kept).
host::Status collect_hot_spot(host::HotSpotData* data);
// Every record of a list and its text back to the pool.
void free_hot_spots(host::PoolObject* pool, HotSpotRecord* record);

}  // namespace kel
