// A driver main's filling of the easel's entry tables: the slots whose routine is the same in
// every printer driver (the shared entries, the aggregate entries and the device manager's
// image services) are filled here, once; each driver's main then fills its own slots.
#pragma once
#include "host/printing.h"

// A routine as an entry of the device or aggregate table.
template <typename Fn>
host::EaselEntry easel_entry(Fn fn) {
  return reinterpret_cast<host::EaselEntry>(fn);
}

// The tables of a driver main's call, or null when the call carries none: the device manager
// calls with 2 and the two tables; any other call (a class load the host tries on every
// module) is answered 0 with nothing filled.
host::DriverTables* driver_tables(int32_t flag, void* argument);

// Fills the slots every driver fills alike: info, stat, back, qfat, wagg, dbag, dmag, djag,
// rebi, scmp, rdim, dgft, dlrg, dfrg, dfft, dqft, dsim and sime, and the whole aggregate
// table. geom, mode, pblt and uime, shared by some drivers only, are left to the drivers.
void fill_shared_entries(host::DriverTables* tables);
