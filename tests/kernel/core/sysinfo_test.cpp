// System information, date-time and version through the service stubs, live and fixed under
// GENERIC; the IS8601DT format found by xfrname and applied by xfxpn; the exchange form of a
// double and the widening of numbers stored in fewer bytes.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "common/ldb64.h"
#include "host/formats.h"
#include "host/services.h"
#include "host/sysinfo.h"
#include "kernel/core/kernel.h"
#include "kernel/core/log.h"
#include "kernel/core/options.h"
#include "kernel/core/sysinfo.h"

namespace {

// System details, clock readings, formatted date-times and converted numbers are obtained through
// the service stubs and compared with the operating system's own answers or with fixed
// expectations. Three sources can supply the time: the running clock, a moment set by fix_clock,
// and the GENERIC option, which overrides both. The helpers fill their buffers with a marker
// before a call, so that fields left unwritten or bytes written too far show up. The option
// belongs to the fixture's kernel, which the global anchor must point to before a service is
// called.
class SystemInformation : public ::testing::Test {
 protected:
  SystemInformation() {
    k.log().set_stream(nullptr);
    v_global_gcb_anchor = k.gcb();
  }
  void set_generic(bool on) { k.options().set_boolean("GENERIC", on, host::generic_option); }

  host::SystemInformation information() {
    host::SystemInformation info;
    // The record is filled with a nonzero pattern, so a field the service skips cannot pass as a
    // zero or an empty text.
    std::memset(&info, 0x5A, sizeof info);
    EXPECT_EQ(wzosinf(&info), 0);
    return info;
  }
  static std::string text(const char* text, int32_t length) {
    // A null pointer gets a text of its own, which keeps it apart from the empty texts that
    // GENERIC must give.
    return text ? std::string(text, static_cast<size_t>(length)) : "<null>";
  }

  // The field xfxpn writes by the named format, or "failed".
  std::string field(const char* format_name, double value, int32_t width) {
    void* format = nullptr;
    if (xfrname(format_name, static_cast<int32_t>(std::strlen(format_name)), 70, &format) != 0)
      return "failed";
    char buffer[40];
    std::memset(buffer, '#', sizeof buffer);
    if (host::failed(xfxpn(format, &value, buffer, width))) return "failed";
    // The byte just after the field must still hold the filler. This needs a width below the
    // buffer's 40 bytes.
    EXPECT_EQ(buffer[width], '#') << "written past the field";
    return std::string(buffer, static_cast<size_t>(width));
  }

  kernel::Kernel k;
};

TEST_F(SystemInformation, NamesTheUserTheMachineAndTheVersion) {
  const host::SystemInformation info = information();
  EXPECT_EQ(info.type, host::system_type::unix_family);
  EXPECT_EQ(std::string(info.name, 4), "LIN ");
  const passwd* user = getpwuid(geteuid());
  ASSERT_NE(user, nullptr);
  EXPECT_EQ(text(info.operator_text, info.operator_length), user->pw_name);
  char machine[256] = {};
  ASSERT_EQ(gethostname(machine, sizeof machine - 1), 0);
  EXPECT_EQ(text(info.host_text, info.host_length), machine);

  // The long version shows zkelver's version with two-digit parts, then level and date.
  const std::string version = zkelver();
  int major = 0, minor = 0, patch = 0;
  ASSERT_EQ(std::sscanf(version.c_str(), "%d.%d.%d", &major, &minor, &patch), 3) << version;
  char expected[16];
  // A version such as 1.2.3 becomes "1.02.03L", eight characters, which is why the first eight are
  // compared. That count assumes a major version of one digit.
  std::snprintf(expected, sizeof expected, "%d.%02d.%02dL", major, minor, patch);
  const std::string long_version(info.long_version, sizeof info.long_version);
  EXPECT_EQ(long_version.substr(0, 8), expected);
  EXPECT_EQ(long_version[9], 'D');
  // From index 10 to the end of the field there may be digits only; a blank or a zero byte would
  // fail here.
  EXPECT_EQ(long_version.substr(10).find_first_not_of("0123456789"), std::string::npos)
      << long_version;
  EXPECT_EQ(wzosinf(nullptr), host::status::bad_request);
}

TEST_F(SystemInformation, GenericGivesFixedValues) {
  set_generic(true);
  const host::SystemInformation info = information();
  EXPECT_EQ(info.type, host::system_type::unix_family);
  EXPECT_EQ(text(info.operator_text, info.operator_length), "");
  EXPECT_EQ(text(info.host_text, info.host_length), "");
  EXPECT_EQ(std::string(info.long_version, sizeof info.long_version), "X.XX.XXLXDXXXXXXXX");
  EXPECT_STREQ(zkelver(), "X");
  EXPECT_EQ(wzdttme(), host::generic_datetime);
  EXPECT_EQ(field("IS8601DT", wzdttme(), 19), "1970-01-01T00:00:00");

  // Switching the option off must bring the live values back, so the fixed ones cannot have been
  // stored over them.
  set_generic(false);
  EXPECT_STRNE(zkelver(), "X");
  EXPECT_NE(wzdttme(), host::generic_datetime);
}

TEST_F(SystemInformation, DateTimeIsTheLocalClockSince1960) {
  // The clock is read on both sides of the call, so a second that passes in between does not fail
  // the test. The upper bound is a whole second, so wzdttme must not add a fraction to it.
  const std::time_t before = std::time(nullptr);
  const double now = wzdttme();
  const std::time_t after = std::time(nullptr);
  std::tm first{}, last{};
  localtime_r(&before, &first);
  localtime_r(&after, &last);
  const auto host_time = [](const std::tm& t) {
    return kernel::host_datetime(
        {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec});
  };
  EXPECT_GE(now, host_time(first));
  EXPECT_LE(now, host_time(last));
}

TEST_F(SystemInformation, Is8601DateTimes) {
  struct Case {
    double value;
    int32_t width;
    const char* expected;
  };
  // Values count seconds from the start of 1960. 1267446896 is 14669 days and 45296 seconds: 40
  // years take 14610 days, 59 more lead to 29 February 2000, and the rest is 12:34:56. A wide
  // field is filled from the right, one of 18 is too narrow and gets asterisks, and a missing
  // value shows its letter in the last place.
  const Case cases[] = {
      {0, 19, "1960-01-01T00:00:00"},
      {-1, 19, "1959-12-31T23:59:59"},
      {86399.75, 19, "1960-01-01T23:59:59"},  // a fraction of a second is not shown
      {1267446896, 19, "2000-02-29T12:34:56"},
      {2112911999, 19, "2026-12-14T23:59:59"},
      {host::generic_datetime, 21, "  1970-01-01T00:00:00"},
      {0, 18, "******************"},
      {host::make_missing(-3), 19, "                  A"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(field("IS8601DT", c.value, c.width), c.expected) << c.value;
  }
  // Broken down and back: whole seconds again.
  for (double value : {0.0, -1.0, 86399.75, 1267446896.0, -86400.0 * 366 - 1}) {
    // The fraction must be dropped downwards, as floor does, and negative values must borrow from
    // the day before. The last value lies 366 days and one second before 1960, past the whole of
    // 1959.
    EXPECT_EQ(kernel::host_datetime(kernel::civil_time(value)), std::floor(value)) << value;
  }
}

TEST_F(SystemInformation, FormatsByName) {
  void* upper = nullptr;
  void* lower = nullptr;
  ASSERT_EQ(xfrname("IS8601DT", 8, 70, &upper), 0);
  ASSERT_EQ(xfrname("is8601dt  ", 10, 70, &lower), 0);  // any case, blank-padded
  EXPECT_NE(upper, nullptr);
  // Both spellings must lead to the same format object, not merely to equal ones.
  EXPECT_EQ(upper, lower);
  EXPECT_EQ(xfrshow(nullptr, upper, 8, 70), upper);
  // F without decimals rounds and aligns to the right: 12.6 in four places is two blanks and 13.
  EXPECT_EQ(field("F", 12.6, 4), "  13");
  EXPECT_EQ(field("f", -3, 3), " -3");

  // It starts out non-null, so the null found after the failed search must have been written by
  // the service.
  void* none = &upper;
  EXPECT_EQ(xfrname("NOSUCH", 6, 70, &none), host::status::bad_format_request);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(xfrname(nullptr, 0, 70, &none), host::status::bad_request);
  double value = 1;
  char buffer[8];
  // The first argument here is the address of a plain double, which must be recognised as no
  // format and refused.
  EXPECT_EQ(xfxpn(&value, &value, buffer, 4), host::status::bad_format_request);
  EXPECT_EQ(xfxpn(upper, &value, buffer, 0), host::status::bad_format_request);
}

std::array<uint8_t, 8> exchange(double value) {
  std::array<uint8_t, 8> out{};
  EXPECT_EQ(wzcedbl(&value, out.data()), 0);
  return out;
}

TEST_F(SystemInformation, ExchangeFormIsBigEndianIeee) {
  using Bytes = std::array<uint8_t, 8>;
  struct Case {
    double value;
    Bytes bytes;
  };
  // The byte with the sign and the top of the exponent comes first, whatever the host's own order:
  // 1.0 starts with 3F F0. The missing value with code -2 carries FE in its third byte, which is
  // -2 as a signed byte.
  const Case cases[] = {
      {1.0, {0x3F, 0xF0, 0, 0, 0, 0, 0, 0}},
      {-2.5, {0xC0, 0x04, 0, 0, 0, 0, 0, 0}},
      {0.0, {0, 0, 0, 0, 0, 0, 0, 0}},
      {3.141592653589793, {0x40, 0x09, 0x21, 0xFB, 0x54, 0x44, 0x2D, 0x18}},
      {host::make_missing(-2), {0xFF, 0xFF, 0xFE, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(exchange(c.value), c.bytes) << c.value;

  // What a tagset cell writes for the value 1: 12 characters of Base64.
  const Bytes one = exchange(1.0);
  char text[16];
  int32_t length = 0;
  // Eight bytes make two full groups of three and one of two, hence twelve characters ending in a
  // single equals sign.
  ASSERT_EQ(encode_base64(one.data(), 8, text, sizeof text, &length, 0), 0);
  EXPECT_EQ(std::string(text, static_cast<size_t>(length)), "P/AAAAAAAAA=");

  double value = 1;
  EXPECT_EQ(wzcedbl(&value, nullptr), host::status::bad_request);
  uint8_t out[8];
  EXPECT_EQ(wzcedbl(nullptr, out), host::status::bad_request);
}

// The top width bytes of a double, in the host's order, as the host stores a short number.
std::string stored(double value, int32_t width) {
  char bytes[8];
  std::memcpy(bytes, &value, 8);
  // In a little-endian double the sign and exponent lie at the end, so the last bytes are the ones
  // kept. For 1.0 in three bytes these are 00 F0 3F.
  return std::string(bytes + 8 - width, static_cast<size_t>(width));
}

TEST_F(SystemInformation, NumbersStoredInFewerBytesAreWidened) {
  struct Case {
    double value;
    int32_t width;
    double expected;
  };
  // Widening fills the dropped low bytes with zeros. That is exact for 1.0, -2.5 and 1234.5, whose
  // dropped bytes were zero already, but pi in four bytes loses its lower digits.
  const Case cases[] = {
      {1.0, 8, 1.0},
      {3.141592653589793, 8, 3.141592653589793},
      {1.0, 3, 1.0},
      {-2.5, 2, -2.5},
      {3.141592653589793, 4, 3.141592025756836},  // the low 4 bytes dropped
      {1234.5, 5, 1234.5},
  };
  for (const Case& c : cases) {
    const std::string raw = stored(c.value, c.width);
    double widened = 0;
    ASSERT_EQ(wzrftrc(raw.data(), c.width, &widened), 0);
    EXPECT_EQ(widened, c.expected) << c.value << " in " << c.width;
  }
  // A special missing value keeps its code in 3 bytes.
  const std::string raw = stored(host::make_missing(-5), 3);
  double widened = 0;
  ASSERT_EQ(wzrftrc(raw.data(), 3, &widened), 0);
  EXPECT_TRUE(host::is_special_missing(widened));
  EXPECT_EQ(host::missing_code(widened), -5);

  // Two to eight bytes are accepted; a single byte could not hold the whole exponent, and nine
  // exceed a double.
  for (int32_t width : {0, 1, 9}) {
    EXPECT_EQ(wzrftrc(raw.data(), width, &widened), host::status::bad_request) << width;
  }
  EXPECT_EQ(wzrftrc(nullptr, 8, &widened), host::status::bad_request);
}

}  // namespace

namespace {

TEST_F(SystemInformation, DateAndTimeFixedByATestOrByGenericAndHexadecimalDigits) {
  int32_t month = 0, day = 0, year = 0, hours = -1, minutes = -1;
  double seconds = -1;
  // 2026-12-13 09:05:07.25
  kernel::fix_clock(kernel::host_datetime({2026, 12, 13, 9, 5, 7}) + 0.25);
  wzdate(&month, &day, &year);
  wztime(&hours, &minutes, &seconds);
  // Month, day and year are packed into one number, so a single check covers all three: 12, 13 and
  // 2026 give 12132026.
  EXPECT_EQ(month * 1000000 + day * 10000 + year, 12132026);
  EXPECT_EQ(hours * 100 + minutes, 905);
  EXPECT_DOUBLE_EQ(seconds, 7.25);
  double offset = -1;
  wzdtgmt(&offset);  // a fixed clock is at GMT
  EXPECT_EQ(offset, 0.0);
  // The moment set by fix_clock is still in force here, so the 1970 date below shows which of the
  // two is preferred.
  set_generic(true);  // GENERIC wins: the moment the title date line shows
  offset = -1;
  wzdtgmt(&offset);
  EXPECT_EQ(offset, 0.0);
  wzdate(&month, &day, &year);
  wztime(&hours, &minutes, &seconds);
  EXPECT_EQ(month * 1000000 + day * 10000 + year, 1011970);
  EXPECT_EQ(hours + minutes, 0);
  EXPECT_EQ(seconds, 0.0);
  set_generic(false);
  // A negative moment releases the fixed clock, and the checks that follow compare with the
  // system's time.
  kernel::fix_clock(-1);  // the clock runs: today's date
  wzdate(&month, &day, &year);
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  EXPECT_EQ(year, local.tm_year + 1900);
  EXPECT_EQ(month, local.tm_mon + 1);
  wztime(&hours, &minutes, &seconds);
  EXPECT_GE(seconds, 0.0);
  // The bound is 61 and not 60 because the C library's clock may show a leap second as 60.
  EXPECT_LT(seconds, 61.0);
  wzdtgmt(&offset);
  // The offset is in seconds and positive east of GMT, as tm_gmtoff is.
  EXPECT_EQ(offset, static_cast<double>(local.tm_gmtoff));

  struct Case {
    uint8_t byte;
    const char* digits;
  } cases[] = {{0x00, "00"}, {0x0A, "0A"}, {0xF0, "F0"}, {0xFF, "FF"}, {0x5C, "5C"}};
  for (const Case& c : cases) {
    // The third character must stay as it is: wzfmhc writes exactly two digits and no closing
    // zero.
    char two[3] = {'#', '#', '#'};
    wzfmhc(c.byte, two);
    EXPECT_EQ(std::string(two, 3), std::string(c.digits) + "#");
  }
}

}  // namespace
