// Aggregates through the device manager: display aggregates over the host display's, device
// aggregates made by the printer driver's entries, and the refusals when devices are mixed.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "drivers/common/yugpagg.h"
#include "tests/printing/devmgr_fixture.h"
#include "tests/support/fake_display.h"

namespace printing_tests {
namespace {

using testing_support::FakeDisplay;
using testing_support::pointer_text;
namespace s = host::slot;

constexpr host::Status bad_aggregate = host::aggregate_status::bad_aggregate;

// Printers of the two device classes beside TESTP (class 3).
constexpr char more_printers[] = R"(
[CORE\PRINTING\PRINTERS\TESTPDF\ADVANCED]
"DRIVER" = "KELTSTP"
"Device Class" = 3
[CORE\PRINTING\PRINTERS\TESTPDF\PRINTER SETUP\OUTPUT]
"Device Type" = "disk"
"Destination" = "testpdf.out"
[CORE\PRINTING\PRINTERS\TESTPCL\ADVANCED]
"DRIVER" = "KELTSTP"
"Device Class" = 4
[CORE\PRINTING\PRINTERS\TESTPCL\PRINTER SETUP\OUTPUT]
"Device Type" = "disk"
"Destination" = "testpcl.out"
)";

class Aggregates : public DeviceManager {
 protected:
  void open_both() {
    ASSERT_EQ(use_printer("TESTP"), 0);
    ASSERT_EQ(xyrcset(4265, "TESTP", 5, 0, nullptr), 0);  // print through the registry's printer
    ASSERT_EQ(yuggpre(&printer, -1, -1, -1, -1, 0, task()), 0);
    ASSERT_EQ(yuggose(&display, 1, 2, task()), 0);
  }
  void TearDown() override {
    if (printer) {
      EXPECT_GE(yugfesl(printer), 0);
    }
  }
  static const host::AggregateRecord* record(void* aggregate) {
    return static_cast<const host::AggregateRecord*>(aggregate);
  }
  FakeDisplay screen;
  void* printer = nullptr;
  void* display = nullptr;
};

TEST_F(Aggregates, ADisplayAggregateWrapsTheDisplaysAndPassesItsCallsOn) {
  open_both();
  const size_t live = live_blocks();
  void* aggregate = nullptr;
  // On a display easel yugdbag makes a display aggregate with the easel's task context.
  ASSERT_EQ(yugdbag(display, &aggregate, 5, 6), 0);
  ASSERT_NE(aggregate, nullptr);
  const host::AggregateRecord* r = record(aggregate);
  EXPECT_EQ(std::memcmp(r->eye_catcher, "YUGAGGT", 8), 0);
  EXPECT_EQ(r->display, 1);
  EXPECT_EQ(r->inner, screen.aggregates.back().get());
  EXPECT_EQ(r->easel, nullptr);
  EXPECT_EQ(r->host_word, 1) << "the task is its own host task";
  EXPECT_EQ(screen.calls.back(), "wugbagg " + pointer_text(&r->inner) + " 5 6 " + pointer_text(task()));
  const std::string inner = pointer_text(r->inner);
  struct Case {
    std::string line;
    std::function<host::Status()> call;
    host::Status result;
  };
  const Case cases[] = {
      {"wugapnt " + inner + " 1 2", [&] { return yugapnt(aggregate, 1, 2); }, FakeDisplay::answer(s::wugapnt)},
      {"wugalin " + inner + " 1 2 3 4", [&] { return yugalin(aggregate, 1, 2, 3, 4); }, FakeDisplay::answer(s::wugalin)},
      {"wugabox " + inner + " 1 2 3 4", [&] { return yugabox(aggregate, 1, 2, 3, 4); }, FakeDisplay::answer(s::wugabox)},
      {"wugaarc " + inner + " 1 2 3 4 5 6", [&] { return yugaarc(aggregate, 1, 2, 3, 4, 5, 6); }, FakeDisplay::answer(s::wugaarc)},
      {"wugenda " + inner, [&] { return yugenda(aggregate); }, FakeDisplay::answer(s::wugenda)},
      {"wugdagg " + pointer_text(display) + " 7 8 " + inner + " 9", [&] { return yugdagg(display, 7, 8, aggregate, 9); }, FakeDisplay::answer(s::wugdagg)},
      {"wugwagg " + pointer_text(display) + " " + inner + " 1 2 3", [&] { return yugwagg(display, aggregate, 1, 2, 3); }, FakeDisplay::answer(s::wugwagg)},
      {"wuggbox " + inner, [&] { return yuggbox(aggregate) == nullptr ? 0 : -1; }, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.call(), c.result) << c.line;
    EXPECT_EQ(screen.calls.back(), c.line);
  }
  // A display aggregate is not written on a printer.
  EXPECT_EQ(yugwagg(printer, aggregate, 1, 2, 3), bad_aggregate);
  // The free answers 0 whatever the display's free answered.
  EXPECT_EQ(yugfagg(aggregate), 0);
  EXPECT_EQ(screen.calls.back(), "wugfagg " + inner);
  EXPECT_EQ(live_blocks(), live);
}

TEST_F(Aggregates, AFailedMakeLeavesTheCallersWordEmpty) {
  open_both();
  const size_t live = live_blocks();
  screen.aggregate_status = 17;  // a positive status fails a make too
  void* aggregate = &screen;
  EXPECT_EQ(yugbagg(&aggregate, 1, 2, task()), 17);
  EXPECT_EQ(aggregate, nullptr);
  aggregate = &screen;
  EXPECT_EQ(yugmagg(&aggregate, 1, 2, 3, task()), 17);
  EXPECT_EQ(aggregate, nullptr);
  EXPECT_EQ(live_blocks(), live);
  // The driver's dbag and dmag entries refuse a kind above 5: the record goes again.
  aggregate = &screen;
  EXPECT_EQ(yugdbag(printer, &aggregate, 4, 6), bad_aggregate);
  EXPECT_EQ(aggregate, nullptr);
  aggregate = &screen;
  const int16_t elements[4] = {};
  EXPECT_EQ(yugdmag(printer, &aggregate, 2, 9, reinterpret_cast<intptr_t>(elements)), bad_aggregate);
  EXPECT_EQ(aggregate, nullptr);
  EXPECT_EQ(live_blocks(), live);
  // No memory for the record.
  k.memory().fail_nth(1);
  EXPECT_EQ(yugbagg(&aggregate, 1, 2, task()), host::status::no_memory);
  k.memory().fail_nth(1);
  EXPECT_EQ(yugdbag(printer, &aggregate, 1, 2), host::status::no_memory);
  k.memory().clear_failures();
  EXPECT_EQ(aggregate, nullptr);
  EXPECT_EQ(live_blocks(), live);
}

TEST_F(Aggregates, DisplayAndDeviceAggregatesAreNeverMixed) {
  open_both();
  void* shown = nullptr;
  void* other = nullptr;
  ASSERT_EQ(yugbagg(&shown, 1, 2, task()), 0);
  ASSERT_EQ(yugbagg(&other, 1, 2, task()), 0);
  // Two display aggregates join through the display.
  void* joined = nullptr;
  ASSERT_EQ(yugjagg(&joined, shown, other, task()), 0);
  EXPECT_EQ(screen.calls.back(), "wugjagg " + pointer_text(&record(joined)->inner) + " " +
                                     pointer_text(record(shown)->inner) + " " +
                                     pointer_text(record(other)->inner) + " " + pointer_text(task()));
  // A device aggregate record made by hand: the driver side is not needed to refuse a mix.
  host::AggregateRecord device{};
  device.easel = static_cast<host::EaselHandle*>(printer)->easel;
  device.inner = &device;
  void* out = &screen;
  EXPECT_EQ(yugjagg(&out, shown, &device, task()), bad_aggregate);
  EXPECT_EQ(out, nullptr);
  // On a printer easel a display aggregate has no easel to compare: refused.
  out = &screen;
  EXPECT_EQ(yugdjag(printer, &out, shown, &device), bad_aggregate);
  EXPECT_EQ(yugdjag(printer, &out, &device, shown), bad_aggregate);
  EXPECT_EQ(out, nullptr);
  // A device aggregate drawn on an easel that does not own it.
  EXPECT_EQ(yugdagg(display, 1, 2, &device, 3), host::printing_status::not_supported);
  for (void* a : {shown, other, joined}) EXPECT_EQ(yugfagg(a), 0);
}

// Device aggregates made, filled, bounded, drawn and joined through vector 222, reaching the
// framework's entries in the recording driver and its own dagg entry.
TEST_F(Aggregates, DeviceAggregatesReachTheDriversFramework) {
  ASSERT_EQ(k.registry().load_text(more_printers, "test printers"), 0);
  open_both();
  const size_t live = live_blocks();
  void* points = nullptr;
  ASSERT_EQ(yugdbag(printer, &points, 2, aggregate_kind::points), 0);
  const host::AggregateRecord* r = record(points);
  EXPECT_EQ(r->display, 0);
  EXPECT_EQ(r->easel, static_cast<host::EaselHandle*>(printer)->easel);
  EXPECT_EQ(r->inner, points);
  const GeometricAggregate* g = yugpaggregate(points);
  ASSERT_NE(g, nullptr);
  for (int i = 1; i <= 3; ++i) ASSERT_EQ(yugapnt(points, i, 2 * i), 0);
  EXPECT_EQ(g->capacity, 4);
  // An arc on a point aggregate comes back through yugapnt as its points.
  ASSERT_EQ(yugaarc(points, 100, 100, 7, 7, 0, 5760), 0);
  ASSERT_EQ(g->count, 9);
  EXPECT_EQ(g->elements[6], 100);
  EXPECT_EQ(g->elements[7], 93);
  EXPECT_EQ(g->elements[16], 107);
  EXPECT_EQ(g->elements[17], 100);
  ASSERT_EQ(yugenda(points), 0);
  const int16_t* bounds = yuggbox(points);
  ASSERT_NE(bounds, nullptr);
  EXPECT_EQ((std::vector<int16_t>(bounds, bounds + 4)), (std::vector<int16_t>{1, 2, 107, 100}));
  // Drawing goes to the driver's own dagg entry with the inner handle.
  size_t mark = log_mark();
  EXPECT_EQ(yugdagg(printer, 7, 8, points, 9), 1000 + host::device_entry::dagg);
  EXPECT_EQ(driver_calls(mark), (std::vector<std::string>{"dagg " + pointer_text(printer) + " 7 8 " +
                                                          pointer_text(points) + " 9"}));
  // Writing replaces the elements and draws them.
  const int16_t two[4] = {5, 5, 6, 9};
  mark = log_mark();
  EXPECT_EQ(yugwagg(printer, points, reinterpret_cast<intptr_t>(two), 2, 1),
            1000 + host::device_entry::dagg);
  EXPECT_EQ(g->count, 2);
  EXPECT_EQ(g->runs, nullptr);
  EXPECT_EQ((std::vector<int16_t>(yuggbox(points), yuggbox(points) + 4)),
            (std::vector<int16_t>{5, 5, 6, 9}));
  EXPECT_EQ(driver_calls(mark).back(),
            "dagg " + pointer_text(printer) + " 0 0 " + pointer_text(points) + " 1");

  // Joins across easels: two of device class 3 join, 3 with 4 does not.
  void* second_printer = nullptr;
  void* pcl = nullptr;
  ASSERT_EQ(use_printer("TESTPDF"), 0);
  ASSERT_EQ(yuggpre(&second_printer, -1, -1, -1, -1, 0, task()), 0);
  ASSERT_EQ(use_printer("TESTPCL"), 0);
  ASSERT_EQ(yuggpre(&pcl, -1, -1, -1, -1, 0, task()), 0);
  void* more = nullptr;
  void* pcl_points = nullptr;
  ASSERT_EQ(yugdbag(second_printer, &more, 1, aggregate_kind::points), 0);
  ASSERT_EQ(yugdbag(pcl, &pcl_points, 1, aggregate_kind::points), 0);
  ASSERT_EQ(yugapnt(more, 40, 41), 0);
  void* joined = nullptr;
  ASSERT_EQ(yugjagg(&joined, points, more, task()), 0);
  EXPECT_EQ(record(joined)->easel, static_cast<host::EaselHandle*>(printer)->easel);
  EXPECT_EQ(yugpaggregate(joined)->count, 3);
  void* refused = &screen;
  EXPECT_EQ(yugjagg(&refused, points, pcl_points, task()), bad_aggregate);
  EXPECT_EQ(refused, nullptr);
  EXPECT_EQ(yugdjag(printer, &refused, points, pcl_points), bad_aggregate);
  EXPECT_EQ(yugwagg(pcl, points, reinterpret_cast<intptr_t>(two), 2, 1), bad_aggregate);
  // Joins of different kinds are refused by the framework, and the record goes again.
  void* boxes = nullptr;
  ASSERT_EQ(yugdbag(printer, &boxes, 1, aggregate_kind::boxes), 0);
  EXPECT_EQ(yugdjag(printer, &refused, points, boxes), bad_aggregate);
  EXPECT_EQ(refused, nullptr);

  for (void* a : {points, more, pcl_points, joined, boxes}) EXPECT_EQ(yugfagg(a), 0);
  EXPECT_EQ(yugfesl(second_printer), 0);
  EXPECT_EQ(yugfesl(pcl), 0);
  EXPECT_EQ(live_blocks(), live);
}

}  // namespace
}  // namespace printing_tests
