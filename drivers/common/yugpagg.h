// Geometric aggregates of the printer drivers: the points, segments, boxes or arcs that a
// client collects into one device aggregate, with their bounds and runs. The device manager
// owns the aggregate handle (its aggregate record); these routines hang the driver's record
// in it, fill, bound, join and free it. The driver's own dagg entry draws it.
#pragma once
#include <algorithm>
#include <cstdint>

#include "host/printing.h"

// Kinds of elements, each a row of int16 values.
namespace aggregate_kind {
constexpr int32_t points = 0;    // x, y
constexpr int32_t segments = 1;  // x1, y1, x2, y2
constexpr int32_t boxes = 2;     // x, y, width, height
constexpr int32_t arcs = 3;      // centre x, centre y, x radius, y radius, start, sweep (1/64 degree)
constexpr int32_t last = 5;      // 4 and 5 are taken with elements of one point
}  // namespace aggregate_kind

// A subpath break: the number of elements in its run (a length, not a position).
struct AggregateRun {
  AggregateRun* next;
  int32_t count;
};

// The driver's record of one aggregate ("YUGPAGGT").
struct GeometricAggregate {
  char eye_catcher[8];
  int16_t bounds[4];      // minimum x, minimum y, maximum x, maximum y
  AggregateRun* runs;     // oldest first; elements after the last run form the open tail
  int16_t* elements;
  int32_t buffer_size;    // bytes
  int32_t element_size;   // 4, 8 or 12
  int32_t count;
  int32_t kind;
  int32_t capacity;       // elements
  int16_t bounds_valid;   // 1 once yugugbox computed the bounds
};

// Calls each(points, n) for the subpaths of a point list: each run's points, then the rest.
template <typename Each>
void yugpsubpaths(const int16_t* points, int32_t count, const AggregateRun* runs, Each each) {
  int32_t at = 0;
  for (const AggregateRun* r = runs; r && at < count; r = r->next) {
    const int32_t n = std::clamp(r->count, 0, count - at);
    if (n > 0) each(points + 2 * at, n);
    at += n;
  }
  if (at < count) each(points + 2 * at, count - at);
}

// The record an aggregate handle (the device manager's aggregate record) holds, or null.
GeometricAggregate* yugpaggregate(void* handle);

// Device entries: dbag, dmag, djag, wagg.
host::Status yugudbag(void* easel_handle, void** aggregate, intptr_t capacity, intptr_t kind);
host::Status yugudmag(void* easel_handle, void** aggregate, intptr_t count, intptr_t kind,
                      intptr_t elements);
host::Status yugudjag(void* easel_handle, void** aggregate, void* first, void* second);
host::Status yugudwag(void* easel_handle, void* aggregate, intptr_t elements, intptr_t count,
                      intptr_t style);

// Aggregate entries: apnt, alin, abox, aarc, enda, fagg, gbox.
host::Status yuguapnt(void* aggregate, int32_t x, int32_t y);
host::Status yugualin(void* aggregate, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
host::Status yuguabox(void* aggregate, int32_t x, int32_t y, int32_t width, int32_t height);
host::Status yuguaarc(void* aggregate, int32_t cx, int32_t cy, int32_t rx, int32_t ry,
                      int32_t start, int32_t sweep);
host::Status yuguenda(void* aggregate);
host::Status yugufagg(void* aggregate);
int16_t* yugugbox(void* aggregate);
