// Geometric aggregates: the driver's side of the device aggregates, the same in every driver.
// Elements are stored as int16 values in a buffer that doubles when full; the bounds are
// computed on demand, and runs split a point aggregate into separately drawn subpaths.
#include "drivers/common/yugpagg.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <numbers>

#include "host/services.h"

namespace {

constexpr char eye_catcher[8] = {'Y', 'U', 'G', 'P', 'A', 'G', 'G', 'T'};
constexpr host::Status bad_aggregate = host::aggregate_status::bad_aggregate;
constexpr uint32_t zero_filled = 6;  // pool flags: zero-filled storage
constexpr uint32_t free_flags = 4;
// The bounds use the symmetric range -32767 to 32767, so either end can be negated within int16.
constexpr int16_t whole_range = 32767;
// 12 bytes is the widest element, an arc. 178956970 elements of that size take 2147483640 bytes,
// just under the int32 limit.
constexpr intptr_t largest_capacity = 0x7FFFFFFF / 12;  // the buffer's size stays an int32
constexpr double smallest_step = 0.05235987755982988;  // 3 degrees
constexpr double largest_step = 0.3490658503988659;    // 20 degrees

host::AggregateRecord* handle_of(void* aggregate) {
  return static_cast<host::AggregateRecord*>(aggregate);
}

// Bytes per element: four int16 values for segments and boxes, six for arcs, two for points and
// for kinds 4 and 5.
int32_t element_size(int32_t kind) {
  switch (kind) {
    case aggregate_kind::segments:
    case aggregate_kind::boxes: return 8;
    case aggregate_kind::arcs: return 12;
    default: return 4;
  }
}

void release(host::PoolObject* pool, void* block) {
  if (block) pool->release(pool, block, 0, free_flags);
}

// The next link is read before the run is released, because the run's storage may not be touched
// afterwards. The head is cleared at the end, so the record can take new runs.
void free_runs(host::PoolObject* pool, GeometricAggregate* record) {
  for (AggregateRun* run = record->runs; run;) {
    AggregateRun* next = run->next;
    release(pool, run);
    run = next;
  }
  record->runs = nullptr;
}

// The record's count less this sum is the length of the open tail, the elements added since the
// last run was closed.
int32_t counted_in_runs(const GeometricAggregate* record) {
  int32_t n = 0;
  for (const AggregateRun* run = record->runs; run; run = run->next) n += run->count;
  return n;
}

// Adds a run of count elements at the end of the chain.
host::Status add_run(host::PoolObject* pool, GeometricAggregate* record, int32_t count) {
  auto* run = static_cast<AggregateRun*>(pool->allocate(pool, sizeof(AggregateRun), zero_filled));
  if (!run) return host::status::no_memory;
  run->count = count;
  // Walking the address of the link rather than the run lets an empty chain take the same path.
  // The new run's own next is null from the zero-filled allocation, which ends the chain.
  AggregateRun** end = &record->runs;
  while (*end) end = &(*end)->next;
  *end = run;
  return 0;
}

void extend_bounds(GeometricAggregate* record, int32_t x, int32_t y) {
  int16_t* b = record->bounds;
  b[0] = static_cast<int16_t>(std::min<int32_t>(b[0], x));
  b[1] = static_cast<int16_t>(std::min<int32_t>(b[1], y));
  b[2] = static_cast<int16_t>(std::max<int32_t>(b[2], x));
  b[3] = static_cast<int16_t>(std::max<int32_t>(b[3], y));
}

// Doubles the element buffer (at least to one element), from the aggregate handle's pool.
host::Status ExtendAggregate(host::AggregateRecord* handle, GeometricAggregate* record) {
  // Tested before doubling, so that neither the new capacity nor its byte size can overflow:
  // 89478485 elements still double, one more is refused.
  if (record->capacity > largest_capacity / 2) return host::status::no_memory;
  // A capacity of 0 doubles to 0, hence the minimum of 1; from there it goes 2, 4, 8.
  const int32_t capacity = std::max(record->capacity * 2, 1);
  const int32_t size = capacity * record->element_size;
  void* grown = wmrealc(handle->pool, record->elements, static_cast<size_t>(record->buffer_size),
                        static_cast<size_t>(size), free_flags);
  // The record's fields change only after this test, so on a failure it keeps its old buffer
  // pointer, size and capacity.
  if (!grown) return host::status::no_memory;
  record->elements = static_cast<int16_t*>(grown);
  record->buffer_size = size;
  record->capacity = capacity;
  return 0;
}

// Appends one element of the record's kind; a failure leaves the record as it was.
host::Status append(void* aggregate, int32_t kind, std::initializer_list<int32_t> values) {
  host::AggregateRecord* handle = handle_of(aggregate);
  GeometricAggregate* record = yugpaggregate(handle);
  if (!record || record->kind != kind) return bad_aggregate;
  if (record->count == record->capacity) {
    host::Status status = ExtendAggregate(handle, record);
    if (status != 0) return status;
  }
  // element_size is in bytes and the buffer is int16, hence the half: arc number 5 starts 5 * 6 =
  // 30 values in.
  int16_t* e = record->elements + static_cast<ptrdiff_t>(record->count) * (record->element_size / 2);
  for (int32_t v : values) *e++ = static_cast<int16_t>(v);
  const int32_t* v = values.begin();
  switch (kind) {
    case aggregate_kind::points:
      // Until yugugbox has computed the bounds there is nothing to extend; it will read this
      // element from the buffer. Once they are valid, extending them here saves a new pass over
      // the elements.
      if (record->bounds_valid) extend_bounds(record, v[0], v[1]);
      break;
    case aggregate_kind::segments:
      if (record->bounds_valid) {
        extend_bounds(record, v[0], v[1]);
        extend_bounds(record, v[2], v[3]);
      }
      break;
    case aggregate_kind::boxes:
      // No test of bounds_valid here or for arcs: while it is 0 the result goes unused, since
      // yugugbox resets the bounds before it computes them.
      extend_bounds(record, v[0], v[1]);
      extend_bounds(record, v[0] + v[2], v[1] + v[3]);
      break;
    case aggregate_kind::arcs:
      // The box of the whole ellipse, whatever the start and sweep: centre 100, 50 with radii 20,
      // 10 gives 80, 40 to 120, 60.
      extend_bounds(record, v[0] - v[2], v[1] - v[3]);
      extend_bounds(record, v[0] + v[2], v[1] + v[3]);
      break;
  }
  ++record->count;
  return 0;
}

// An arc added to a point aggregate: its points go through the device manager's yugapnt,
// which comes back to yuguapnt; the first failing point ends the arc.
host::Status ArcPoints(void* aggregate, int32_t cx, int32_t cy, int32_t rx, int32_t ry,
                       int32_t start, int32_t sweep) {
  // Angles come in 1/64 degree: 5760 units are 90 degrees, or pi/2.
  constexpr double radians = std::numbers::pi / (180.0 * 64.0);
  // The step spans about 2 pi units of arc on the smaller radius, within limits: radius 50 gives
  // 7.2 degrees, radii up to 18 give 20 degrees and radii from 120 give 3. A zero radius divides
  // to infinity and is clamped to 20 degrees.
  const double step = std::clamp(2 * std::numbers::pi / std::min(rx, ry), smallest_step, largest_step);
  // Both angles are negated, so the walk runs upwards from the arc's end to its start. For centre
  // 100, 100, radii 50, start 0 and sweep 5760, the first point is 100, 50 and the last 150, 100.
  const double a0 = -(static_cast<double>(start) + sweep) * radians;
  const double a1 = -static_cast<double>(start) * radians;
  auto point = [&](double c, double s) {
    return yugapnt(aggregate, static_cast<int32_t>(cx + rx * c), static_cast<int32_t>(cy + ry * s));
  };
  double c = std::cos(a0), s = std::sin(a0);
  host::Status status = point(c, s);
  // Each further point is the previous one rotated by the fixed step, which needs one sine and
  // cosine for the whole loop instead of a pair per point.
  const double cs = std::cos(step), sn = std::sin(step);
  // The strict comparison leaves the closing point to the call after the loop. A 90 degree arc of
  // radius 50 gets 12 points here, 14 in all.
  for (int32_t k = 1; status == 0 && a0 + k * step < a1; ++k) {
    // Held apart because the new sine still needs the old cosine.
    const double next_c = c * cs - s * sn;
    s = s * cs + c * sn;
    c = next_c;
    status = point(c, s);
  }
  // The closing point is worked out from its own angle, so rounding gathered by the repeated
  // rotation does not shift it.
  if (status == 0) status = point(std::cos(a1), std::sin(a1));
  return status;
}

// A new record with room for capacity elements, hung on the handle in *aggregate.
host::Status new_aggregate(void* easel_handle, void** aggregate, intptr_t capacity, intptr_t kind,
                           GeometricAggregate** out) {
  *out = nullptr;
  // Checked at full intptr_t width, before the casts to int32 below could cut a large value down
  // to a plausible one.
  if (kind < 0 || kind > aggregate_kind::last || capacity < 0 || capacity > largest_capacity)
    return bad_aggregate;
  host::Easel* easel = static_cast<host::EaselHandle*>(easel_handle)->easel;
  host::PoolObject* pool = easel->context->pool;
  // Zero filling matters: it gives the record no runs, a count of 0 and bounds not yet valid.
  auto* record = static_cast<GeometricAggregate*>(
      pool->allocate(pool, sizeof(GeometricAggregate), zero_filled));
  if (!record) return host::status::no_memory;
  const int32_t size = element_size(static_cast<int32_t>(kind));
  record->elements = static_cast<int16_t*>(
      pool->allocate(pool, static_cast<size_t>(capacity) * size, zero_filled));
  if (!record->elements) {
    release(pool, record);
    return host::status::no_memory;
  }
  std::memcpy(record->eye_catcher, eye_catcher, sizeof eye_catcher);
  record->bounds[0] = record->bounds[1] = -whole_range;
  record->bounds[2] = record->bounds[3] = whole_range;
  record->buffer_size = static_cast<int32_t>(capacity) * size;
  record->element_size = size;
  record->kind = static_cast<int32_t>(kind);
  record->capacity = static_cast<int32_t>(capacity);
  // Hung on the handle last, so a failed allocation leaves the handle as it was.
  handle_of(*aggregate)->driver_aggregate = record;
  *out = record;
  return 0;
}

}  // namespace

// Null for a null handle, an empty one, or a record without the eye-catcher. The entries below
// that take an existing aggregate go through this check before using its record.
GeometricAggregate* yugpaggregate(void* handle) {
  auto* record = handle ? static_cast<GeometricAggregate*>(handle_of(handle)->driver_aggregate)
                        : nullptr;
  return record && std::memcmp(record->eye_catcher, eye_catcher, sizeof eye_catcher) == 0 ? record
                                                                                          : nullptr;
}

host::Status yugudbag(void* easel_handle, void** aggregate, intptr_t capacity, intptr_t kind) {
  GeometricAggregate* record = nullptr;
  return new_aggregate(easel_handle, aggregate, capacity, kind, &record);
}

// elements is an address passed as an integer. The capacity is exactly count, so the next element
// appended makes the buffer grow.
host::Status yugudmag(void* easel_handle, void** aggregate, intptr_t count, intptr_t kind,
                      intptr_t elements) {
  GeometricAggregate* record = nullptr;
  host::Status status = new_aggregate(easel_handle, aggregate, count, kind, &record);
  if (status != 0) return status;
  if (count > 0)
    std::memcpy(record->elements, reinterpret_cast<const int16_t*>(elements),
                static_cast<size_t>(record->buffer_size));
  record->count = static_cast<int32_t>(count);
  return 0;
}

host::Status yugudjag(void* easel_handle, void** aggregate, void* first, void* second) {
  const GeometricAggregate* one = yugpaggregate(first);
  const GeometricAggregate* two = yugpaggregate(second);
  // Both must be of one kind, and kinds 4 and 5 cannot be joined.
  if (!one || !two || one->kind != two->kind || one->kind > aggregate_kind::arcs)
    return bad_aggregate;
  GeometricAggregate* record = nullptr;
  host::Status status =
      new_aggregate(easel_handle, aggregate, one->count + two->count, one->kind, &record);
  if (status != 0) return status;
  // Sized by count, not buffer_size: a buffer that has doubled may hold unused room at its end.
  const size_t first_bytes = static_cast<size_t>(one->count) * one->element_size;
  if (first_bytes) std::memcpy(record->elements, one->elements, first_bytes);
  if (two->count)
    std::memcpy(reinterpret_cast<char*>(record->elements) + first_bytes, two->elements,
                static_cast<size_t>(two->count) * two->element_size);
  record->count = one->count + two->count;
  if (record->kind != aggregate_kind::points) return 0;
  // The runs: the first's, one for the first's open tail (even when empty), the second's.
  host::PoolObject* pool = handle_of(*aggregate)->pool;
  for (const AggregateRun* run = one->runs; run && status == 0; run = run->next)
    status = add_run(pool, record, run->count);
  // Closing the first's tail keeps its last subpath apart from the second's first. Joining 5
  // points with a run of 3 to 4 points without runs gives runs 3 and 2 and an open tail of 4. An
  // empty run is skipped by yugpsubpaths.
  if (status == 0) status = add_run(pool, record, one->count - counted_in_runs(one));
  for (const AggregateRun* run = two->runs; run && status == 0; run = run->next)
    status = add_run(pool, record, run->count);
  // The device manager frees its handle on a failure; the record must not outlive it.
  if (status != 0) yugufagg(*aggregate);
  return status;
}

// New elements make the old runs and bounds meaningless: the runs go and the bounds are
// computed again when next asked.
host::Status yugudwag(void* easel_handle, void* aggregate, intptr_t elements, intptr_t count,
                      intptr_t style) {
  GeometricAggregate* record = yugpaggregate(aggregate);
  // The buffer is refilled in place and does not grow here, so count may not exceed the existing
  // capacity.
  if (!record || count < 0 || count > record->capacity) return bad_aggregate;
  if (count > 0)
    std::memcpy(record->elements, reinterpret_cast<const int16_t*>(elements),
                static_cast<size_t>(count) * record->element_size);
  record->count = static_cast<int32_t>(count);
  free_runs(handle_of(aggregate)->pool, record);
  record->bounds_valid = 0;
  host::Easel* easel = static_cast<host::EaselHandle*>(easel_handle)->easel;
  // Drawing goes through the easel's device entries, which reach the driver's own dagg.
  auto draw = reinterpret_cast<host::fn::yugdagg>(easel->device_entries[host::device_entry::dagg]);
  return draw(easel_handle, 0, 0, aggregate, style);
}

host::Status yuguapnt(void* aggregate, int32_t x, int32_t y) {
  return append(aggregate, aggregate_kind::points, {x, y});
}

host::Status yugualin(void* aggregate, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  return append(aggregate, aggregate_kind::segments, {x1, y1, x2, y2});
}

host::Status yuguabox(void* aggregate, int32_t x, int32_t y, int32_t width, int32_t height) {
  return append(aggregate, aggregate_kind::boxes, {x, y, width, height});
}

host::Status yuguaarc(void* aggregate, int32_t cx, int32_t cy, int32_t rx, int32_t ry,
                      int32_t start, int32_t sweep) {
  const GeometricAggregate* record = yugpaggregate(aggregate);
  if (!record) return bad_aggregate;
  if (record->kind == aggregate_kind::arcs)
    return append(aggregate, aggregate_kind::arcs, {cx, cy, rx, ry, start, sweep});
  if (record->kind == aggregate_kind::points) return ArcPoints(aggregate, cx, cy, rx, ry, start, sweep);
  // Segments and boxes take no arcs: the call succeeds and adds nothing.
  return 0;
}

host::Status yuguenda(void* aggregate) {
  GeometricAggregate* record = yugpaggregate(aggregate);
  if (!record) return bad_aggregate;
  // The run takes what no earlier run covers: with 7 elements and one run of 3, it gets 4. A
  // second call straight after adds a run of 0.
  return add_run(handle_of(aggregate)->pool, record, record->count - counted_in_runs(record));
}

host::Status yugufagg(void* aggregate) {
  GeometricAggregate* record = yugpaggregate(aggregate);
  if (!record) return bad_aggregate;
  host::PoolObject* pool = handle_of(aggregate)->pool;
  free_runs(pool, record);
  release(pool, record->elements);
  release(pool, record);
  // With the link cleared, a second call finds no record and returns bad_aggregate instead of
  // releasing the storage twice.
  handle_of(aggregate)->driver_aggregate = nullptr;
  return 0;
}

// The result points into the record itself, so it must not be freed by the caller or used after
// yugufagg.
int16_t* yugugbox(void* aggregate) {
  GeometricAggregate* record = yugpaggregate(aggregate);
  if (!record || record->kind < 0 || record->kind > aggregate_kind::last) return nullptr;
  if (record->bounds_valid) return record->bounds;
  // The bounds start inside out so that the first element sets all four. An empty aggregate
  // returns them like this, and a point 5, 7 appended later turns them into 5, 7, 5, 7.
  record->bounds[0] = record->bounds[1] = whole_range;
  record->bounds[2] = record->bounds[3] = -whole_range;
  const int16_t* e = record->elements;
  const int32_t step = record->element_size / 2;
  for (int32_t i = 0; i < record->count; ++i, e += step) {
    switch (record->kind) {
      case aggregate_kind::segments:
        extend_bounds(record, e[0], e[1]);
        extend_bounds(record, e[2], e[3]);
        break;
      case aggregate_kind::boxes:
        extend_bounds(record, e[0], e[1]);
        extend_bounds(record, e[0] + e[2], e[1] + e[3]);
        break;
      case aggregate_kind::arcs:
        extend_bounds(record, e[0] - e[2], e[1] - e[3]);
        extend_bounds(record, e[0] + e[2], e[1] + e[3]);
        break;
      // Points, and kinds 4 and 5, whose elements are also one point.
      default: extend_bounds(record, e[0], e[1]); break;
    }
  }
  record->bounds_valid = 1;
  return record->bounds;
}
