// The host's system information record that wzosinf fills, and the values the host gives
// under the GENERIC option (4184), which keeps the date, time and version out of the output
// so that runs compare byte for byte.
#pragma once
#include <cstdint>

namespace host {

// Host type words.
namespace system_type {
constexpr int32_t unix_family = 1;
constexpr int32_t personal = 3;  // with the name "WIN" or "OS2": printers the display knows too
}  // namespace system_type

// Filled by wzosinf. The texts stay valid for the run.
struct SystemInformation {
  int32_t type;               // system_type
  char name[4];               // the system's short name: 3 characters and a blank
  int32_t reserved_8;
  const char* operator_text;  // the user the session runs for
  int32_t operator_length;
  const char* host_text;      // the machine's name
  int32_t host_length;
  char long_version[18];      // "8.02.02L0D20261214": version, level and release date
};

constexpr int32_t generic_option = 4184;  // GENERIC
// Under GENERIC: the long version and the version, as the tagset variables show them.
constexpr char generic_long_version[] = "X.XX.XXLXDXXXXXXXX";
constexpr char generic_version[] = "X";
// Under GENERIC wzdttme answers 1970-01-01T00:00:00, the moment the title date line shows.
constexpr double generic_datetime = 315619200.0;

}  // namespace host
