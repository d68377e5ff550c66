// The entry-table slots every driver fills alike: which calls carry tables, which slots the
// shared filling sets and with what, and that it leaves the drivers' own slots alone.
#include <gtest/gtest.h>

#include <map>

#include "drivers/common/yugpagg.h"
#include "drivers/common/yugpdev.h"
#include "drivers/common/yugpentry.h"
#include "host/services.h"

namespace driver_tests {
namespace {

namespace de = host::device_entry;
namespace ae = host::aggregate_entry;

// The argument comes back as tables only when the flag is 2, the argument is not null and both of
// its table pointers are set; otherwise the result is null.
TEST(DriverMainEntries, OnlyTheDeviceManagersCallWithBothTablesCarriesTables) {
  host::EaselEntry device[de::count] = {};
  host::EaselEntry aggregate[ae::count] = {};
  host::DriverTables both{device, aggregate};
  host::DriverTables no_device{nullptr, aggregate};
  host::DriverTables no_aggregate{device, nullptr};
  struct Case {
    int32_t flag;
    void* argument;
    host::DriverTables* expected;
  };
  // The first row is the one accepted. Each other row spoils a single condition, so a check that
  // is dropped fails at its own row.
  const Case cases[] = {
      {2, &both, &both},       {1, &both, nullptr},         {0, &both, nullptr},
      {2, nullptr, nullptr},   {2, &no_device, nullptr},    {2, &no_aggregate, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flag);
    EXPECT_EQ(driver_tables(c.flag, c.argument), c.expected);
  }
}

TEST(DriverMainEntries, FillTheSharedSlotsWithTheFrameworksRoutinesAndNoOther) {
  // Slots are looked up by number, and easel_entry brings routines of different signatures to one
  // type so that they can be compared.
  const std::map<int, host::EaselEntry> shared = {
      {de::info, easel_entry(&yugp::yuginfo)},   {de::stat, easel_entry(&yugp::yugstat)},
      {de::back, easel_entry(&yugp::yugback)},   {de::qfat, easel_entry(&yugp::yugqfat)},
      {de::wagg, easel_entry(&yugudwag)},        {de::dbag, easel_entry(&yugudbag)},
      {de::dmag, easel_entry(&yugudmag)},        {de::djag, easel_entry(&yugudjag)},
      {de::rebi, easel_entry(&yugrebi)},         {de::scmp, easel_entry(&yugscmp)},
      {de::rdim, easel_entry(&yugrdim)},         {de::dgft, easel_entry(&yugp::yugdgft)},
      {de::dlrg, easel_entry(&yugp::yugdlrg)},   {de::dfrg, easel_entry(&yugp::yugdfrg)},
      {de::dfft, easel_entry(&yugp::yugdfft)},   {de::dqft, easel_entry(&yugp::yugdqft)},
      {de::dsim, easel_entry(&yugdsim)},         {de::sime, easel_entry(&yugp::yugsime)},
  };
  // Listed by position, since the shared filling sets the whole aggregate table: slot 0 is
  // yuguapnt and the last is yugugbox.
  const host::EaselEntry aggregates[ae::count] = {
      easel_entry(&yuguapnt), easel_entry(&yugualin), easel_entry(&yuguabox), easel_entry(&yuguaarc),
      easel_entry(&yuguenda), easel_entry(&yugufagg), easel_entry(&yugugbox)};
  // A driver's own routine already in a slot stays there.
  const host::EaselEntry own = easel_entry(&yugp::yuggeom);
  host::EaselEntry device[de::count];
  // The marker routine must not be one of the shared ones, or a slot that was filled could not be
  // told from one left alone. yuggeom is not in the map above.
  for (host::EaselEntry& e : device) e = own;
  host::EaselEntry aggregate[ae::count] = {};
  host::DriverTables tables{device, aggregate};
  fill_shared_entries(&tables);
  for (int slot = 0; slot < de::count; ++slot) {
    SCOPED_TRACE(slot);
    const auto it = shared.find(slot);
    // A slot in the map must now hold its shared routine, and a slot outside it must still hold
    // the marker, so both a missed slot and an overwritten one fail here.
    EXPECT_EQ(device[slot], it == shared.end() ? own : it->second);
  }
  for (int slot = 0; slot < ae::count; ++slot) EXPECT_EQ(aggregate[slot], aggregates[slot]) << slot;
}

}  // namespace
}  // namespace driver_tests
