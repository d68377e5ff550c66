// wzosinf, wzdttme and zkelver: who runs the session, on what machine, when, and which
// version, each a fixed value under GENERIC; wzcedbl and wzrftrc over the byte forms of a
// double.
#include "kernel/core/sysinfo.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "host/services.h"
#include "host/sysinfo.h"
#include "kernel/core/kernel.h"
#include "kernel/core/options.h"
#include "kernel/core/services.h"

namespace kernel {

namespace {

constexpr char system_name[] = "LIN ";
// The level and release date of this version, as the long version shows them.
constexpr char release_level[] = "L0";
constexpr char release_date[] = "20261214";
constexpr int64_t seconds_per_day = 86400;

// Days from 1970-01-01 to a civil date (proleptic Gregorian).
int64_t days_from_civil(int64_t y, int32_t m, int32_t d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

const int64_t epoch_1960 = days_from_civil(1960, 1, 1);

// "8.02.02L0D20261214" from the project's version 8.2.2.
std::string long_version() {
  int major = 0, minor = 0, patch = 0;
  std::sscanf(KEL_VERSION, "%d.%d.%d", &major, &minor, &patch);
  char text[32];
  std::snprintf(text, sizeof text, "%d.%02d.%02d%sD%s", major % 10, minor % 100, patch % 100,
                release_level, release_date);
  return text;
}

std::string login_name() {
  if (const passwd* entry = getpwuid(geteuid()); entry && entry->pw_name) return entry->pw_name;
  const char* user = std::getenv("USER");
  return user ? user : "";
}

std::string machine_name() {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0) return "";
  return name;
}

int32_t k_wzosinf(void* record) {
  if (!record) return host::status::bad_request;
  // Asked once: neither changes during a run.
  static const std::string user = login_name();
  static const std::string machine = machine_name();
  static const std::string version = long_version();
  auto* info = static_cast<host::SystemInformation*>(record);
  *info = {};
  info->type = host::system_type::unix_family;
  std::memcpy(info->name, system_name, sizeof info->name);
  const bool generic = generic_output();
  info->operator_text = generic ? "" : user.c_str();
  info->operator_length = generic ? 0 : static_cast<int32_t>(user.size());
  info->host_text = generic ? "" : machine.c_str();
  info->host_length = generic ? 0 : static_cast<int32_t>(machine.size());
  std::memcpy(info->long_version, generic ? host::generic_long_version : version.c_str(),
              sizeof info->long_version);
  return host::status::ok;
}

double k_wzdttme() {
  if (generic_output()) return host::generic_datetime;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return host_datetime({local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                        local.tm_min, local.tm_sec});
}

// The clock a test fixed, or none (below 0): what wzdate and wztime read.
double fixed_clock = -1;

// The local date-time now with the fraction of its second.
double now_with_fraction() {
  if (generic_output()) return host::generic_datetime;
  if (fixed_clock >= 0) return fixed_clock;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  std::tm local{};
  localtime_r(&now.tv_sec, &local);
  return host_datetime({local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                        local.tm_min, local.tm_sec}) +
         static_cast<double>(now.tv_nsec) / 1e9;
}

void k_wzdate(int32_t* month, int32_t* day, int32_t* year) {
  const CivilTime t = civil_time(now_with_fraction());
  *month = t.month;
  *day = t.day;
  *year = static_cast<int32_t>(t.year);
}

void k_wztime(int32_t* hours, int32_t* minutes, double* seconds) {
  const double now = now_with_fraction();
  const CivilTime t = civil_time(now);
  *hours = t.hour;
  *minutes = t.minute;
  *seconds = t.second + (now - std::floor(now));
}

void k_wzdtgmt(double* offset) {
  *offset = 0;
  if (generic_output() || fixed_clock >= 0) return;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  *offset = static_cast<double>(local.tm_gmtoff);
}

void k_wzfmhc(uint8_t byte, char* buffer) {
  constexpr char digits[] = "0123456789ABCDEF";
  buffer[0] = digits[byte >> 4];
  buffer[1] = digits[byte & 0xF];
}

const char* k_zkelver() { return generic_output() ? host::generic_version : KEL_VERSION; }

int32_t k_wzcedbl(const double* value, void* exchange8) {
  if (!value || !exchange8) return host::status::bad_request;
  uint64_t bits;
  std::memcpy(&bits, value, sizeof bits);
  auto* out = static_cast<uint8_t*>(exchange8);
  for (int i = 7; i >= 0; --i, bits >>= 8) out[i] = static_cast<uint8_t>(bits);
  return host::status::ok;
}

// A number stored in fewer than 8 bytes keeps the double's most significant bytes, in the
// host's byte order; the bytes it dropped come back as zeros.
static_assert(std::endian::native == std::endian::little, "wzrftrc reads little-endian bytes");
int32_t k_wzrftrc(const void* raw, int32_t width, double* value) {
  if (!raw || !value || width < 2 || width > 8) return host::status::bad_request;
  const auto* bytes = static_cast<const uint8_t*>(raw);
  uint64_t bits = 0;
  for (int32_t i = 0; i < width; ++i) {
    bits |= static_cast<uint64_t>(bytes[i]) << (8 * (8 - width + i));
  }
  std::memcpy(value, &bits, sizeof bits);
  return host::status::ok;
}

}  // namespace

bool generic_output() {
  const Options::Option* generic = current().options().find(host::generic_option);
  return generic && generic->flag;
}

double host_datetime(const CivilTime& t) {
  const int64_t days = days_from_civil(t.year, t.month, t.day) - epoch_1960;
  return static_cast<double>(days * seconds_per_day + t.hour * 3600 + t.minute * 60 + t.second);
}

CivilTime civil_time(double datetime) {
  const auto seconds = static_cast<int64_t>(std::floor(datetime));
  int64_t days = seconds / seconds_per_day;
  int64_t rest = seconds % seconds_per_day;
  if (rest < 0) {
    rest += seconds_per_day;
    --days;
  }
  // From days since 1970-01-01 to a civil date (the inverse of days_from_civil).
  const int64_t z = days + epoch_1960 + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const auto day = static_cast<int32_t>(doy - (153 * mp + 2) / 5 + 1);
  const auto month = static_cast<int32_t>(mp < 10 ? mp + 3 : mp - 9);
  return {yoe + era * 400 + (month <= 2), month, day, static_cast<int32_t>(rest / 3600),
          static_cast<int32_t>(rest / 60 % 60), static_cast<int32_t>(rest % 60)};
}

namespace {
// A new HTML document tells the host it exists; this host keeps nothing for it.
void k_vtihttp() {}

// An environment variable's value; an unset one, or one that does not fit, has length 0.
host::Status k_wzosvar(const char* name, int32_t name_length, char* buffer, int32_t capacity,
                       int32_t* length) {
  if (!length) return host::status::bad_request;
  *length = 0;
  if (!name || name_length <= 0) return host::status::ok;
  const std::string key(name, static_cast<size_t>(name_length));
  const char* value = std::getenv(key.c_str());
  if (!value) return host::status::ok;
  const size_t size = std::strlen(value);
  if (!buffer || size > static_cast<size_t>(std::max(capacity, 0))) return host::status::ok;
  std::memcpy(buffer, value, size);
  *length = static_cast<int32_t>(size);
  return host::status::ok;
}
}  // namespace

void install_system_information(ServiceTable& table) {
  KERNEL_INSTALL(table, wzosinf, &k_wzosinf);
  KERNEL_INSTALL(table, wzdttme, &k_wzdttme);
  KERNEL_INSTALL(table, zkelver, &k_zkelver);
  KERNEL_INSTALL(table, wzcedbl, &k_wzcedbl);
  KERNEL_INSTALL(table, wzrftrc, &k_wzrftrc);
  KERNEL_INSTALL(table, wzdate, &k_wzdate);
  KERNEL_INSTALL(table, wztime, &k_wztime);
  KERNEL_INSTALL(table, wzfmhc, &k_wzfmhc);
  KERNEL_INSTALL(table, wzdtgmt, &k_wzdtgmt);
  KERNEL_INSTALL(table, vtihttp, &k_vtihttp);
  KERNEL_INSTALL(table, wzosvar, &k_wzosvar);
  fixed_clock = -1;
}

void fix_clock(double datetime) { fixed_clock = datetime; }

}  // namespace kernel
