// Aggregates: drawing collected into one piece that is drawn, written or joined at once. A
// display aggregate wraps an aggregate of the host display; a device aggregate belongs to one
// printer easel and its content is kept by the printer driver, whose aggregate entries the
// record copies. Aggregates of different devices are never mixed.
#include <cstring>

#include "host/services.h"
#include "printing/xug.h"

namespace xug {

namespace {

namespace ae = host::aggregate_entry;
namespace de = host::device_entry;
using host::AggregateRecord;

constexpr host::Status bad_aggregate = host::aggregate_status::bad_aggregate;

bool is_printer(const host::Easel* easel) { return easel->kind == host::easel_kind::printer; }

AggregateRecord* record_of(void* aggregate) { return static_cast<AggregateRecord*>(aggregate); }

// The device class of an easel, as its info entry answers it.
int32_t device_class(host::Easel* easel) {
  auto info = reinterpret_cast<host::fn::yuginfo>(easel->device_entries[de::info]);
  const host::DeviceInfo* record = info(&easel->handle);
  return record ? record->device_class : -1;
}

template <typename Fn>
Fn entry(const AggregateRecord* record, int index) {
  return reinterpret_cast<Fn>(record->entries[index]);
}

template <typename Fn>
host::EaselEntry as_entry(Fn fn) {
  return reinterpret_cast<host::EaselEntry>(fn);
}

host::Status AllocateCommonAggregate(host::TaskContext* context, intptr_t host_word,
                                     AggregateRecord** out) {
  *out = nullptr;
  host::PoolObject* pool = context->pool;
  auto* record = static_cast<AggregateRecord*>(
      pool->allocate(pool, sizeof(AggregateRecord), host::pool_flags::zero_fill));
  if (!record) return host::status::no_memory;
  std::memcpy(record->eye_catcher, host::aggregate_eye_catcher, sizeof record->eye_catcher);
  record->inner = record;
  record->context = context;
  record->host_word = host_word;
  record->pool = pool;
  *out = record;
  return 0;
}

host::Status FreeCommonAggregate(AggregateRecord* record) {
  record->pool->release(record->pool, record, sizeof *record, 0);
  return 0;
}

host::Status CreateDeviceAggregate(host::Easel* easel, AggregateRecord** out) {
  host::Status status = AllocateCommonAggregate(easel->context, easel->load_word, out);
  if (status != 0) return status;
  (*out)->easel = easel;
  std::memcpy((*out)->entries, easel->aggregate_entries, sizeof easel->aggregate_entries);
  return 0;
}

// The owner of a display aggregate: the anchor's named task block, else its current one; a
// block whose first word is 1 gives way to the current task block, any other leads to the
// block of the host task it works for.
host::Status CreateDisplayAggregate(AggregateRecord** out) {
  host::TaskBlock* block = v_global_gcb_anchor->named_task ? v_global_gcb_anchor->named_task
                                                           : v_global_gcb_anchor->task;
  block = block->host_task == 1 ? v_global_gcb_anchor->task
                                : reinterpret_cast<host::TaskBlock*>(block->host_task);
  return AllocateCommonAggregate(block->context, block->host_task, out);
}

void SetHostAggregateEntryPoints(AggregateRecord* record) {
  record->entries[ae::apnt] = as_entry(&wugapnt);
  record->entries[ae::alin] = as_entry(&wugalin);
  record->entries[ae::abox] = as_entry(&wugabox);
  record->entries[ae::aarc] = as_entry(&wugaarc);
  record->entries[ae::enda] = as_entry(&wugenda);
  record->entries[ae::fagg] = as_entry(&wugfagg);
  record->entries[ae::gbox] = as_entry(&wuggbox);
}

// Makes a display aggregate and has the host fill its inner handle; the caller's word holds
// the record only when the host succeeded.
template <typename Make>
host::Status make_display_aggregate(void** out, Make make) {
  *out = nullptr;
  AggregateRecord* record = nullptr;
  host::Status status = CreateDisplayAggregate(&record);
  if (status != 0) return status;
  record->display = 1;
  SetHostAggregateEntryPoints(record);
  status = make(&record->inner);
  if (status != 0) {
    FreeCommonAggregate(record);
    return status;
  }
  *out = record;
  return status;
}

// Makes a device aggregate on a printer easel and has the driver's entry hang its own
// aggregate in it; any result but 0 frees the record again.
template <typename Make>
host::Status make_device_aggregate(host::Easel* easel, void** out, Make make) {
  *out = nullptr;
  AggregateRecord* record = nullptr;
  host::Status status = CreateDeviceAggregate(easel, &record);
  if (status != 0) return status;
  *out = record;
  status = make();
  if (status != 0) {
    FreeCommonAggregate(record);
    *out = nullptr;
  }
  return status;
}

}  // namespace

// ---- display aggregates

host::Status yugbagg(void** out, intptr_t a, intptr_t b, host::TaskContext* context) {
  return make_display_aggregate(out, [&](void** inner) { return wugbagg(inner, a, b, context); });
}

host::Status yugmagg(void** out, intptr_t a, intptr_t b, intptr_t c, host::TaskContext* context) {
  return make_display_aggregate(out,
                                [&](void** inner) { return wugmagg(inner, a, b, c, context); });
}

host::Status yugjagg(void** out, void* first, void* second, host::TaskContext* context) {
  AggregateRecord* one = record_of(first);
  AggregateRecord* two = record_of(second);
  if (one->display && two->display)
    return make_display_aggregate(
        out, [&](void** inner) { return wugjagg(inner, one->inner, two->inner, context); });
  *out = nullptr;
  if (one->display || two->display) return bad_aggregate;
  if (device_class(one->easel) != device_class(two->easel)) return bad_aggregate;
  return yugdjag(&one->easel->handle, out, first, second);
}

// ---- device aggregates

host::Status yugdbag(void* handle, void** out, intptr_t a, intptr_t b) {
  host::Easel* easel = easel_of(handle);
  if (!is_printer(easel)) return yugbagg(out, a, b, easel->context);
  return make_device_aggregate(easel, out, [&] {
    return reinterpret_cast<host::fn::yugdbag>(easel->device_entries[de::dbag])(handle, out, a, b);
  });
}

host::Status yugdmag(void* handle, void** out, intptr_t a, intptr_t b, intptr_t c) {
  host::Easel* easel = easel_of(handle);
  if (!is_printer(easel)) return yugmagg(out, a, b, c, easel->context);
  return make_device_aggregate(easel, out, [&] {
    return reinterpret_cast<host::fn::yugdmag>(easel->device_entries[de::dmag])(handle, out, a, b,
                                                                               c);
  });
}

// A display aggregate has no easel, so joining one on a printer easel is refused with the
// aggregates of other devices.
host::Status yugdjag(void* handle, void** out, void* first, void* second) {
  host::Easel* easel = easel_of(handle);
  if (!is_printer(easel)) return yugjagg(out, first, second, easel->context);
  *out = nullptr;
  AggregateRecord* one = record_of(first);
  AggregateRecord* two = record_of(second);
  if (one->display || two->display) return bad_aggregate;
  const int32_t wanted = device_class(easel);
  if (device_class(one->easel) != wanted || device_class(two->easel) != wanted)
    return bad_aggregate;
  return make_device_aggregate(easel, out, [&] {
    return reinterpret_cast<host::fn::yugdjag>(easel->device_entries[de::djag])(handle, out, first,
                                                                               second);
  });
}

// ---- drawing and writing

host::Status yugdagg(void* handle, intptr_t a, intptr_t b, void* aggregate, intptr_t c) {
  AggregateRecord* record = record_of(aggregate);
  if (record->display) return wugdagg(handle, a, b, record->inner, c);
  host::Easel* easel = easel_of(handle);
  if (record->easel != easel) return host::printing_status::not_supported;
  return reinterpret_cast<host::fn::yugdagg>(easel->device_entries[de::dagg])(handle, a, b,
                                                                             record->inner, c);
}

host::Status yugwagg(void* handle, void* aggregate, intptr_t a, intptr_t b, intptr_t c) {
  AggregateRecord* record = record_of(aggregate);
  host::Easel* easel = easel_of(handle);
  if (record->display) {
    if (is_printer(easel)) return bad_aggregate;
    return wugwagg(handle, record->inner, a, b, c);
  }
  if (device_class(easel) != device_class(record->easel)) return bad_aggregate;
  return reinterpret_cast<host::fn::yugwagg>(easel->device_entries[de::wagg])(handle, record->inner,
                                                                             a, b, c);
}

// ---- filling: the record's entry of the same name, with its inner handle

host::Status yugapnt(void* aggregate, int32_t x, int32_t y) {
  AggregateRecord* r = record_of(aggregate);
  return entry<host::fn::yugapnt>(r, ae::apnt)(r->inner, x, y);
}

host::Status yugalin(void* aggregate, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  AggregateRecord* r = record_of(aggregate);
  return entry<host::fn::yugalin>(r, ae::alin)(r->inner, x1, y1, x2, y2);
}

host::Status yugabox(void* aggregate, int32_t x, int32_t y, int32_t width, int32_t height) {
  AggregateRecord* r = record_of(aggregate);
  return entry<host::fn::yugabox>(r, ae::abox)(r->inner, x, y, width, height);
}

host::Status yugaarc(void* aggregate, int32_t cx, int32_t cy, int32_t rx, int32_t ry,
                     int32_t start, int32_t sweep) {
  AggregateRecord* r = record_of(aggregate);
  return entry<host::fn::yugaarc>(r, ae::aarc)(r->inner, cx, cy, rx, ry, start, sweep);
}

host::Status yugenda(void* aggregate) {
  AggregateRecord* r = record_of(aggregate);
  return entry<host::fn::yugenda>(r, ae::enda)(r->inner);
}

int16_t* yuggbox(void* aggregate) {
  AggregateRecord* r = record_of(aggregate);
  return entry<host::fn::yuggbox>(r, ae::gbox)(r->inner);
}

// Whatever the entry answers, the record goes.
host::Status yugfagg(void* aggregate) {
  AggregateRecord* r = record_of(aggregate);
  entry<host::fn::yugfagg>(r, ae::fagg)(r->inner);
  return FreeCommonAggregate(r);
}

}  // namespace xug
