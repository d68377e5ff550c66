// The entry-table slots every printer driver fills with the same routine.
#include "drivers/common/yugpentry.h"

#include "drivers/common/yugpagg.h"
#include "drivers/common/yugpdev.h"
#include "host/services.h"

// Gives the tables back only for flag 2 with both entry arrays present, otherwise null. The caller
// must test the result before passing it to fill_shared_entries, which checks nothing.
host::DriverTables* driver_tables(int32_t flag, void* argument) {
  if (flag != 2 || !argument) return nullptr;
  auto* tables = static_cast<host::DriverTables*>(argument);
  if (!tables->device_entries || !tables->aggregate_entries) return nullptr;
  return tables;
}

// Writes only the slots named here and leaves the others as they were. The geometry, mode, pixel
// transfer and image release routines of yugp are not among them, so a driver that wants those
// sets them itself.
void fill_shared_entries(host::DriverTables* tables) {
  namespace de = host::device_entry;
  host::EaselEntry* t = tables->device_entries;
  t[de::info] = easel_entry(&yugp::yuginfo);
  t[de::stat] = easel_entry(&yugp::yugstat);
  t[de::back] = easel_entry(&yugp::yugback);
  t[de::qfat] = easel_entry(&yugp::yugqfat);
  t[de::wagg] = easel_entry(&yugudwag);
  t[de::dbag] = easel_entry(&yugudbag);
  t[de::dmag] = easel_entry(&yugudmag);
  t[de::djag] = easel_entry(&yugudjag);
  t[de::rebi] = easel_entry(&yugrebi);
  t[de::scmp] = easel_entry(&yugscmp);
  t[de::rdim] = easel_entry(&yugrdim);
  t[de::dgft] = easel_entry(&yugp::yugdgft);
  // This slot and the next belong together: yugdfrg releases to the pool what yugdlrg allocated,
  // so replace both or neither.
  t[de::dlrg] = easel_entry(&yugp::yugdlrg);
  t[de::dfrg] = easel_entry(&yugp::yugdfrg);
  t[de::dfft] = easel_entry(&yugp::yugdfft);
  t[de::dqft] = easel_entry(&yugp::yugdqft);
  t[de::dsim] = easel_entry(&yugdsim);
  t[de::sime] = easel_entry(&yugp::yugsime);
  namespace ae = host::aggregate_entry;
  host::EaselEntry* a = tables->aggregate_entries;
  a[ae::apnt] = easel_entry(&yuguapnt);
  a[ae::alin] = easel_entry(&yugualin);
  a[ae::abox] = easel_entry(&yuguabox);
  a[ae::aarc] = easel_entry(&yuguaarc);
  a[ae::enda] = easel_entry(&yuguenda);
  a[ae::fagg] = easel_entry(&yugufagg);
  a[ae::gbox] = easel_entry(&yugugbox);
}
