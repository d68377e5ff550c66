// System information, the date-time and the version the host gives its modules, fixed under
// the GENERIC option; the exchange form of doubles and the widening of truncated numbers.
// A host date-time is seconds since 1960-01-01T00:00:00 on the local clock.
#pragma once
#include <cstdint>

namespace kernel {

class ServiceTable;

void install_system_information(ServiceTable& table);

// True while the GENERIC option is on.
bool generic_output();

// A host date-time broken down, and back.
struct CivilTime {
  int64_t year;
  int32_t month, day, hour, minute, second;
};
double host_datetime(const CivilTime& time);
CivilTime civil_time(double datetime);

// Fixes the date and time that wzdate and wztime answer (a host date-time, fraction
// included), for tests; below 0 the clock runs again. Each new kernel starts unfixed.
void fix_clock(double datetime);

}  // namespace kernel
