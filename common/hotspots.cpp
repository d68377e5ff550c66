// The linked areas of a replayed graph.
#include "common/hotspots.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace kel {

namespace {
// Turns each area the graphics kernel reports into a record and a copy of its text, both from the
// collector's pool, and later gives such a list back. Both allocations come before the list head
// changes, so a failure leaves the list as it was. Records hold no pool pointer, so the freeing
// side must be handed the pool they came from.
constexpr host::Status pool_exhausted = host::make_status(0x80000000);
}  // namespace

host::Status collect_hot_spot(host::HotSpotData* data) {
  host::HotSpotCollector* collector = data->collector;
  host::PoolObject* pool = collector->pool;
  const auto points = static_cast<int32_t>(std::max(data->point_count, 0.0));
  // The coordinates lie inside the record, 16 bytes a pair: 3 points add 48 bytes. With no points,
  // one pair is still reserved.
  const size_t size = offsetof(HotSpotRecord, coordinates) +
                      static_cast<size_t>(std::max(points, 1)) * 2 * sizeof(double);
  auto* record = static_cast<HotSpotRecord*>(pool->allocate(pool, size, 6));
  if (!record) return pool_exhausted;
  const auto length = static_cast<int32_t>(std::max(data->text_length, 0.0));
  auto* link = static_cast<char*>(pool->allocate(pool, static_cast<size_t>(length) + 1, 4));
  if (!link) {
    // The record is not yet in the list, so nothing else could free it later.
    pool->release(pool, record, -1, 0);
    return pool_exhausted;
  }
  if (length > 0) std::memcpy(link, data->text, static_cast<size_t>(length));
  link[length] = '\0';
  record->link = link;
  record->link_length = length;
  std::memcpy(record->shape, data->shape, sizeof record->shape);
  record->coordinate_count = points;
  if (points > 0)
    std::memcpy(record->coordinates, data->points, static_cast<size_t>(points) * 2 * sizeof(double));
  record->next = static_cast<HotSpotRecord*>(collector->head);
  collector->head = record;
  return host::status::ok;
}

void free_hot_spots(host::PoolObject* pool, HotSpotRecord* record) {
  while (record) {
    // Read before the release, since the record's memory is gone afterwards.
    HotSpotRecord* next = record->next;
    if (record->link) pool->release(pool, record->link, -1, 0);
    pool->release(pool, record, -1, 0);
    record = next;
  }
}

}  // namespace kel
