// Aggregates through the device manager: display aggregates over the host display's, device
// aggregates made by the printer driver's entries, and the refusals when devices are mixed.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "tests/printing/devmgr_fixture.h"
#include "tests/support/fake_display.h"

namespace printing_tests {
namespace {

using testing_support::FakeDisplay;
using testing_support::pointer_text;
namespace s = host::slot;

constexpr host::Status bad_aggregate = host::aggregate_status::bad_aggregate;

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
  // The printer driver's dbag and dmag entries answer 1000 + their index: positive, and
  // still a failure that frees the record.
  const size_t mark = log_mark();
  aggregate = &screen;
  EXPECT_EQ(yugdbag(printer, &aggregate, 4, 0), 1000 + host::device_entry::dbag);
  EXPECT_EQ(aggregate, nullptr);
  aggregate = &screen;
  EXPECT_EQ(yugdmag(printer, &aggregate, 4, 0, 9), 1000 + host::device_entry::dmag);
  EXPECT_EQ(aggregate, nullptr);
  const auto calls = driver_calls(mark);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0], "dbag " + pointer_text(printer) + " " + pointer_text(&aggregate) + " 4 0");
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

}  // namespace
}  // namespace printing_tests
