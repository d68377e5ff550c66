// Geometric aggregates on an aggregate handle of the tests' own: growth, runs, joins, arcs
// as points, bounds, replacement, and every refusal leaving nothing allocated.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "drivers/common/yugpagg.h"
#include "host/services.h"
#include "tests/drivers/common/driver_fixture.h"

namespace driver_tests {
namespace {

constexpr host::Status bad_aggregate = host::aggregate_status::bad_aggregate;

// What the easel's dagg entry was last called with.
struct DrawCall {
  void* handle;
  intptr_t a, b;
  void* aggregate;
  intptr_t style;
};
DrawCall last_draw{};
host::Status draw(void* handle, intptr_t a, intptr_t b, void* aggregate, intptr_t style) {
  last_draw = {handle, a, b, aggregate, style};
  return 77;
}

// Elements travel as a word of the interface.
intptr_t words(const int16_t* elements) { return reinterpret_cast<intptr_t>(elements); }

template <typename Fn>
host::EaselEntry as_entry(Fn fn) {
  return reinterpret_cast<host::EaselEntry>(fn);
}

class GeometricAggregates : public DriverKernel {
 protected:
  GeometricAggregates() : easel(std::make_unique<host::Easel>()) {
    easel->handle.easel = easel.get();
    easel->context = task();
    easel->device_entries[host::device_entry::dagg] = as_entry(&draw);
  }
  ~GeometricAggregates() override {
    for (auto& h : handles)
      if (yugpaggregate(h.get())) yugufagg(h.get());
  }

  // A device aggregate handle as the device manager makes it: the framework's entries, the
  // record its own inner handle.
  host::AggregateRecord* new_handle() {
    handles.push_back(std::make_unique<host::AggregateRecord>());
    host::AggregateRecord* h = handles.back().get();
    h->pool = task()->pool;
    h->context = task();
    h->easel = easel.get();
    h->inner = h;
    namespace ae = host::aggregate_entry;
    h->entries[ae::apnt] = as_entry(&yuguapnt);
    h->entries[ae::alin] = as_entry(&yugualin);
    h->entries[ae::abox] = as_entry(&yuguabox);
    h->entries[ae::aarc] = as_entry(&yuguaarc);
    h->entries[ae::enda] = as_entry(&yuguenda);
    h->entries[ae::fagg] = as_entry(&yugufagg);
    h->entries[ae::gbox] = as_entry(&yugugbox);
    return h;
  }
  host::AggregateRecord* make(int32_t capacity, int32_t kind) {
    host::AggregateRecord* h = new_handle();
    void* word = h;
    EXPECT_EQ(yugudbag(&easel->handle, &word, capacity, kind), 0);
    return h;
  }
  static std::vector<int32_t> runs(void* handle) {
    std::vector<int32_t> out;
    for (const AggregateRun* r = yugpaggregate(handle)->runs; r; r = r->next) out.push_back(r->count);
    return out;
  }
  static std::vector<std::pair<int, int>> points(void* handle) {
    const GeometricAggregate* g = yugpaggregate(handle);
    std::vector<std::pair<int, int>> out;
    for (int32_t i = 0; i < g->count; ++i) out.emplace_back(g->elements[2 * i], g->elements[2 * i + 1]);
    return out;
  }
  static std::vector<int16_t> bounds(void* handle) {
    const int16_t* b = yugugbox(handle);
    return b ? std::vector<int16_t>(b, b + 4) : std::vector<int16_t>();
  }

  std::unique_ptr<host::Easel> easel;
  std::vector<std::unique_ptr<host::AggregateRecord>> handles;
};

TEST_F(GeometricAggregates, AFullBufferDoublesAndRunsCountTheirOwnElements) {
  host::AggregateRecord* h = make(2, aggregate_kind::points);
  const GeometricAggregate* g = yugpaggregate(h);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(std::string(g->eye_catcher, 8), "YUGPAGGT");
  EXPECT_EQ((std::vector<int16_t>(g->bounds, g->bounds + 4)),
            (std::vector<int16_t>{-32767, -32767, 32767, 32767}));
  for (int i = 0; i < 3; ++i) ASSERT_EQ(yuguapnt(h, i, 10 * i), 0);
  EXPECT_EQ(g->capacity, 4);
  EXPECT_EQ(g->count, 3);
  EXPECT_EQ(points(h), (std::vector<std::pair<int, int>>{{0, 0}, {1, 10}, {2, 20}}));
  ASSERT_EQ(yuguenda(h), 0);
  for (int i = 3; i < 7; ++i) ASSERT_EQ(yuguapnt(h, i, i), 0);
  ASSERT_EQ(yuguenda(h), 0);
  EXPECT_EQ(runs(h), (std::vector<int32_t>{3, 4}));
  EXPECT_EQ(g->capacity, 8);
}

TEST_F(GeometricAggregates, AJoinKeepsTheRunsAndMakesTheFirstsTailARun) {
  host::AggregateRecord* one = make(9, aggregate_kind::points);
  for (int i = 0; i < 9; ++i) {
    ASSERT_EQ(yuguapnt(one, i, 0), 0);
    if (i == 2 || i == 6) {
      ASSERT_EQ(yuguenda(one), 0);
    }
  }
  ASSERT_EQ(runs(one), (std::vector<int32_t>{3, 4}));
  host::AggregateRecord* two = make(1, aggregate_kind::points);
  for (int i = 0; i < 5; ++i) ASSERT_EQ(yuguapnt(two, 100 + i, 1), 0);
  host::AggregateRecord* joined = new_handle();
  void* word = joined;
  ASSERT_EQ(yugudjag(&easel->handle, &word, one, two), 0);
  EXPECT_EQ(yugpaggregate(joined)->count, 14);
  EXPECT_EQ(runs(joined), (std::vector<int32_t>{3, 4, 2}));
  EXPECT_EQ(points(joined)[8], (std::pair<int, int>{8, 0}));
  EXPECT_EQ(points(joined)[9], (std::pair<int, int>{100, 1}));
  // A first aggregate without runs gives one run of all its elements, even none.
  host::AggregateRecord* empty = make(0, aggregate_kind::points);
  host::AggregateRecord* again = new_handle();
  word = again;
  ASSERT_EQ(yugudjag(&easel->handle, &word, empty, two), 0);
  EXPECT_EQ(runs(again), (std::vector<int32_t>{0}));
  EXPECT_EQ(yugpaggregate(again)->count, 5);
}

TEST_F(GeometricAggregates, AnArcOnAPointAggregateComesBackAsItsPoints) {
  host::AggregateRecord* boxes = make(1, aggregate_kind::boxes);
  EXPECT_EQ(yuguaarc(boxes, 1, 2, 3, 4, 5, 6), 0);
  EXPECT_EQ(yugpaggregate(boxes)->count, 0) << "nothing for an aggregate of boxes";
  // Radii 7: the step is held at 20 degrees; a quarter arc from 0 degrees.
  host::AggregateRecord* h = make(1, aggregate_kind::points);
  ASSERT_EQ(yuguaarc(h, 100, 100, 7, 7, 0, 5760), 0);
  EXPECT_EQ(points(h), (std::vector<std::pair<int, int>>{
                           {100, 93}, {102, 93}, {104, 94}, {106, 96}, {106, 98}, {107, 100}}));
  // Arcs kept as arcs bound their boxes whether or not the bounds were computed.
  host::AggregateRecord* arcs = make(1, aggregate_kind::arcs);
  ASSERT_EQ(yuguaarc(arcs, 10, 20, 3, 4, 0, 100), 0);
  EXPECT_EQ(bounds(arcs), (std::vector<int16_t>{7, 16, 13, 24}));
}

TEST_F(GeometricAggregates, BoundsAreComputedOnceAndReplacedElementsAreBoundAgain) {
  host::AggregateRecord* h = make(2, aggregate_kind::boxes);
  ASSERT_EQ(yuguabox(h, 0, 0, 10, 20), 0);
  ASSERT_EQ(yuguabox(h, -5, 5, 1, 1), 0);
  EXPECT_EQ(bounds(h), (std::vector<int16_t>{-5, 0, 10, 20}));
  EXPECT_EQ(yugpaggregate(h)->bounds_valid, 1);
  // Replacing the elements: the old bounds and runs go; the driver's dagg draws the record.
  const int16_t boxes[] = {50, 60, 5, 5};
  EXPECT_EQ(yugudwag(&easel->handle, h, words(boxes), 1, 3), 77);
  EXPECT_EQ(last_draw.handle, &easel->handle);
  EXPECT_EQ(last_draw.a, 0);
  EXPECT_EQ(last_draw.b, 0);
  EXPECT_EQ(last_draw.aggregate, h);
  EXPECT_EQ(last_draw.style, 3);
  EXPECT_EQ(bounds(h), (std::vector<int16_t>{50, 60, 55, 65}));
  host::AggregateRecord* p = make(4, aggregate_kind::points);
  for (int i = 0; i < 4; ++i) ASSERT_EQ(yuguapnt(p, i, i), 0);
  ASSERT_EQ(yuguenda(p), 0);
  const int16_t two[] = {1, 1, 2, 2};
  EXPECT_EQ(yugudwag(&easel->handle, p, words(two), 2, 0), 77);
  EXPECT_TRUE(runs(p).empty()) << "a run of 4 would count elements that are gone";
  ASSERT_EQ(yuguenda(p), 0);
  EXPECT_EQ(runs(p), (std::vector<int32_t>{2}));
  // More elements than the capacity: refused, nothing changed.
  const int16_t many[20] = {};
  EXPECT_EQ(yugudwag(&easel->handle, p, words(many), 5, 0), bad_aggregate);
  EXPECT_EQ(yugpaggregate(p)->count, 2);
  // Segments and points extend bounds that are valid.
  ASSERT_EQ(yuguapnt(p, -9, 40), 0);
  EXPECT_EQ(bounds(p), (std::vector<int16_t>{-9, 1, 2, 40}));
  // No elements: empty bounds, marked valid.
  host::AggregateRecord* none = make(1, aggregate_kind::segments);
  EXPECT_EQ(bounds(none), (std::vector<int16_t>{32767, 32767, -32767, -32767}));
}

TEST_F(GeometricAggregates, BadInputIsRefusedAndLeavesNothingAllocated) {
  const size_t live = live_blocks();
  host::AggregateRecord* h = new_handle();
  void* word = h;
  EXPECT_EQ(yugudbag(&easel->handle, &word, 4, 6), bad_aggregate);
  EXPECT_EQ(yugpaggregate(h), nullptr);
  // Without a record, every entry refuses.
  EXPECT_EQ(yuguapnt(h, 1, 1), bad_aggregate);
  EXPECT_EQ(yuguaarc(h, 1, 1, 1, 1, 0, 64), bad_aggregate);
  EXPECT_EQ(yuguenda(h), bad_aggregate);
  EXPECT_EQ(yugugbox(h), nullptr);
  EXPECT_EQ(live_blocks(), live);
  // The wrong kind for an append.
  host::AggregateRecord* segments = make(1, aggregate_kind::segments);
  EXPECT_EQ(yuguapnt(segments, 1, 1), bad_aggregate);
  EXPECT_EQ(yuguabox(segments, 1, 1, 1, 1), bad_aggregate);
  EXPECT_EQ(yugualin(segments, 1, 2, 3, 4), 0);
  // Joins of different kinds or beyond arcs.
  host::AggregateRecord* points = make(1, aggregate_kind::points);
  host::AggregateRecord* fours = make(1, 4);
  host::AggregateRecord* out = new_handle();
  word = out;
  EXPECT_EQ(yugudjag(&easel->handle, &word, segments, points), bad_aggregate);
  EXPECT_EQ(yugudjag(&easel->handle, &word, fours, fours), bad_aggregate);
  EXPECT_EQ(yugpaggregate(out), nullptr);
  for (auto* a : {segments, points, fours}) EXPECT_EQ(yugufagg(a), 0);
  EXPECT_EQ(live_blocks(), live) << "the free takes the runs, the buffer and the record";
}

TEST_F(GeometricAggregates, NoMemoryLeavesTheAggregateAsItWas) {
  const size_t live = live_blocks();
  host::AggregateRecord* h = new_handle();
  void* word = h;
  for (int64_t n = 1; n <= 2; ++n) {  // the record, then its buffer
    k.memory().fail_nth(n);
    EXPECT_EQ(yugudbag(&easel->handle, &word, 4, 0), host::status::no_memory) << n;
    k.memory().clear_failures();
    EXPECT_EQ(yugpaggregate(h), nullptr);
    EXPECT_EQ(live_blocks(), live);
  }
  host::AggregateRecord* p = make(1, aggregate_kind::points);
  ASSERT_EQ(yuguapnt(p, 1, 2), 0);
  k.memory().fail_nth(1);
  EXPECT_EQ(yuguapnt(p, 3, 4), host::status::no_memory);
  EXPECT_EQ(yuguenda(p), 0);
  k.memory().fail_nth(1);
  EXPECT_EQ(yuguenda(p), host::status::no_memory);
  k.memory().clear_failures();
  EXPECT_EQ(yugpaggregate(p)->count, 1);
  EXPECT_EQ(yugpaggregate(p)->capacity, 1);
  EXPECT_EQ(runs(p), (std::vector<int32_t>{1}));
  // A join whose run cannot be made frees its new record rather than leave it hung on a
  // handle that the device manager then frees.
  const size_t before_join = live_blocks();
  host::AggregateRecord* joined = new_handle();
  word = joined;
  k.memory().fail_nth(3);  // record, buffer, then the first run
  EXPECT_EQ(yugudjag(&easel->handle, &word, p, p), host::status::no_memory);
  k.memory().clear_failures();
  EXPECT_EQ(yugpaggregate(joined), nullptr);
  EXPECT_EQ(live_blocks(), before_join);
}

}  // namespace
}  // namespace driver_tests
