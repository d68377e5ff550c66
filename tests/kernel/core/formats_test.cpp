// Numeric formats through the service stubs: the w.d field of zfmt with its rounding,
// narrowing and missing values; xffmt by handle with a user format's labels; xfrshow and
// yfubfmt telling the user's formats from the host's; refused requests.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <string_view>

#include "host/formats.h"
#include "host/services.h"
#include "kernel/core/formats.h"
#include "kernel/core/kernel.h"
#include "kernel/core/log.h"
#include "kernel/core/tasks.h"

namespace {

class Formats : public ::testing::Test {
 protected:
  Formats() {
    k.log().set_stream(nullptr);
    v_global_gcb_anchor = k.gcb();
  }
  // The field of zfmt (format null) or xffmt, or "failed".
  std::string field(double value, int32_t width, int32_t decimals, void* format = nullptr,
                    bool by_handle = false) {
    char buffer[40];
    std::memset(buffer, '#', sizeof buffer);
    host::FormatRequest r{width, decimals, &value, 8, buffer, width, 0, 0, k.gcb()->task->context, 0};
    host::Status s = by_handle ? xffmt(&r, format) : zfmt(&r);
    if (host::failed(s)) return "failed";
    EXPECT_EQ(buffer[width], '#') << "written past the field";
    return std::string(buffer, static_cast<size_t>(width));
  }
  kernel::Kernel k;
};

TEST_F(Formats, DefaultFormatWritesTheWholeFieldRightAligned) {
  struct Case {
    double value;
    int32_t width, decimals;
    const char* expected;
  };
  const Case cases[] = {
      {3.14159, 8, 2, "    3.14"},
      {0.5, 6, 4, "0.5000"},
      {12, 5, 0, "   12"},
      {-2.5, 6, 1, "  -2.5"},
      {2.675, 6, 1, "   2.7"},
      {-0.001, 6, 2, "  0.00"},     // rounds to zero: no sign
      {123456.789, 8, 2, "123456.8"},  // decimals give way first
      {123456.789, 6, 2, "123457"},
      {0.25, 3, 2, ".25"},           // then the zero before the point
      {12345678, 6, 0, "1.23E7"},    // then the exponent form
      {1e30, 3, 0, "***"},
      {1.0, 1, 0, "1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(field(c.value, c.width, c.decimals), c.expected) << c.value << " " << c.width;
  }
}

// The field routine itself, as kelhost's cells and the formatter objects use it.
std::string fixed(double value, int32_t width, int32_t decimals) {
  std::string field(static_cast<size_t>(width) + 1, '#');
  kernel::fixed_field(value, width, decimals, field.data());
  EXPECT_EQ(field.back(), '#') << "written past the field of " << value;
  field.pop_back();
  return field;
}

TEST(FixedField, ValuesAreRoundedHalfAwayFromZeroAndNeverCut) {
  struct Case {
    double value;
    int32_t width, decimals;
    const char* expected;
  };
  const Case cases[] = {
      // Halves round away from zero, as the decimal digits a reader sees.
      {2.5, 8, 0, "       3"},
      {-2.5, 8, 0, "      -3"},
      {0.5, 1, 0, "1"},
      {2.675, 8, 2, "    2.68"},
      {1.005, 8, 2, "    1.01"},
      {-0.125, 8, 2, "   -0.13"},
      {9.995, 4, 2, "10.0"},
      // Values shown whole by the field, up to fifteen digits and past them, and values whose
      // shortest form the field rounds (ties of the binary value included).
      {0.1 + 0.2, 6, 2, "  0.30"},
      {999999999999999.0, 16, 0, " 999999999999999"},
      {99999999999999.99, 18, 2, "100000000000000.00"},  // sixteen digits round to fifteen
      {9999999999999998.0, 17, 0, " 9999999999999998"},
      {999999999999999.5, 17, 0, " 1000000000000000"},
      {0.125, 8, 2, "    0.13"},
      {1e-15, 20, 15, "   0.000000000000001"},
      // No negative zero.
      {-0.0, 8, 0, "       0"},
      {-0.4, 8, 0, "       0"},
      {-0.004, 5, 2, " 0.00"},
      {-1e-300, 8, 2, "    0.00"},
      {5e-324, 6, 2, "  0.00"},
      // Too wide: decimals first, then the exponent form with the digits that fit.
      {1234567.891, 9, 1, "1234567.9"},
      {1234567.891, 8, 1, " 1234568"},
      {1234567.891, 6, 1, "1.23E6"},
      {1234567.891, 3, 1, "1E6"},
      {99999.5, 5, 0, "1.0E5"},
      {1e300, 8, 2, "   1E300"},
      {-1e300, 8, 2, "  -1E300"},
      {1.797e308, 9, 2, "1.797E308"},
      {1.797e308, 8, 2, "1.80E308"},
      {1.7976931348623157e308, 32, 2, "            1.79769313486232E308"},
      {-1.5e-20, 8, 2, "    0.00"},
      // Nothing fits: asterisks over the whole field.
      {1e300, 4, 0, "****"},
      {-1e300, 5, 0, "*****"},
      {12, 1, 0, "*"},
      {-1, 1, 0, "*"},
      // Past the fifteenth significant digit a field shows zeros, not the binary expansion's
      // noise; a whole part keeps the digits of its shortest form.
      {0.1, 32, 30, "0.100000000000000000000000000000"},
      {1234567.891, 20, 10, "  1234567.8910000000"},
      {-1234567.891, 20, 10, " -1234567.8910000000"},
      {0.1 + 0.2, 20, 17, " 0.30000000000000000"},
      {1e15 + 0.25, 24, 2, "     1000000000000000.00"},
      {1e15 + 0.25, 24, 1, "      1000000000000000.0"},
      {9007199254740993.0, 20, 1, "  9007199254740992.0"},
      {1e22, 32, 2, "      10000000000000000000000.00"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(fixed(c.value, c.width, c.decimals), c.expected)
        << c.value << " in " << c.width << "." << c.decimals;
}

// Values of up to fifteen significant digits (k / 10^j, whose shortest form is k's digits)
// in fields of 0 to 9 decimals that end within fifteen digits: the field is those digits rounded half away from zero at its
// last place, worked out here on the digits themselves. Ties and near-ties of the binary value
// (2.675 is 2.67499999... in binary) come up among them.
TEST(FixedField, ShortDecimalsAreTheirOwnDigitsRounded) {
  std::mt19937_64 random(27);
  auto pick = [&](uint64_t low, uint64_t high) { return low + random() % (high - low + 1); };
  for (int i = 0; i < 40000; ++i) {
    const int significant = static_cast<int>(pick(1, 15));
    uint64_t k = pick(1, 9);
    for (int d = 1; d < significant; ++d) k = k * 10 + pick(0, 9);
    // Ends of 5 and of 50...0 make ties at the rounded place more often.
    if (pick(0, 3) == 0) k = k - k % 10 + 5;
    const int j = static_cast<int>(pick(0, 18));  // places after the point
    const int decimals = static_cast<int>(pick(0, 9));
    const bool negative = pick(0, 1) == 1;
    // Fifteen digits up to the last place shown at most: further on, a field shows the binary
    // expansion (the test above).
    if (significant - j + decimals > 15) continue;
    // The decimal text of k / 10^j, with at least one digit before the point.
    std::string digits = std::to_string(k);
    if (static_cast<int>(digits.size()) <= j) digits.insert(0, static_cast<size_t>(j) + 1 - digits.size(), '0');
    std::string whole = digits.substr(0, digits.size() - static_cast<size_t>(j));
    std::string fraction = digits.substr(whole.size());
    // Rounded at decimals places, half away from zero.
    const bool up = static_cast<int>(fraction.size()) > decimals && fraction[static_cast<size_t>(decimals)] >= '5';
    fraction.resize(static_cast<size_t>(decimals), '0');
    std::string kept = whole + fraction;
    if (up) {
      int at = static_cast<int>(kept.size()) - 1;
      while (at >= 0 && kept[static_cast<size_t>(at)] == '9') kept[static_cast<size_t>(at--)] = '0';
      if (at < 0) kept.insert(0, "1");
      else ++kept[static_cast<size_t>(at)];
    }
    whole = kept.substr(0, kept.size() - static_cast<size_t>(decimals));
    fraction = kept.substr(whole.size());
    const size_t first = whole.find_first_not_of('0');
    whole = first == std::string::npos ? "0" : whole.substr(first);
    const bool zero = kept.find_first_not_of('0') == std::string::npos;
    std::string expected = (negative && !zero ? "-" : "") + whole + (decimals ? "." + fraction : "");
    expected.insert(0, 32 - expected.size(), ' ');
    double value = 0;
    const std::string text = (negative ? "-" : "") + std::to_string(k) + "e-" + std::to_string(j);
    std::from_chars(text.data(), text.data() + text.size(), value);
    ASSERT_EQ(fixed(value, 32, decimals), expected) << text << " in 32." << decimals;
  }
}

// Past the fifteenth significant digit a field shows zeros: the value's fifteen digits
// correctly rounded (what printf's %.14e shows) padded with zeros, whatever the binary
// expansion holds further on. Values with few digits and values with seventeen, at every
// scale a field of 32 takes, with every number of decimals that reaches past the fifteenth.
TEST(FixedField, PastFifteenDigitsAFieldShowsZeros) {
  const double mantissas[] = {1, 3, 7, 12.5, 0.1, 2.675, 1.005, 99.95, 123.456, 4.0 / 3.0,
                              0.3, 6.02214076, 9.999999, 1234567.891, 0.000123456, 0.1 + 0.2};
  for (double mantissa : mantissas) {
    for (double scale = 1e-6; scale < 1e12; scale *= 10) {
      for (double value : {mantissa * scale, -mantissa * scale}) {
        char scientific[64];
        std::snprintf(scientific, sizeof scientific, "%.14e", std::fabs(value));
        std::string digits;  // fifteen of them: value = 0.digits x 10^point
        for (const char* c = scientific; *c && *c != 'e'; ++c)
          if (*c != '.') digits += *c;
        const int point = std::atoi(std::strchr(scientific, 'e') + 1) + 1;
        for (int32_t decimals = std::max(15 - point, 0); decimals <= 25; ++decimals) {
          if (point > 15) break;  // a whole part past fifteen digits: the test above
          auto digit = [&](int place) {
            return place >= 0 && place < 15 ? digits[static_cast<size_t>(place)] : '0';
          };
          std::string expected = value < 0 ? "-" : "";
          if (point <= 0) expected += '0';
          for (int i = 0; i < point; ++i) expected += digit(i);
          if (decimals > 0) expected += '.';
          for (int i = 0; i < decimals; ++i) expected += digit(point + i);
          if (expected.size() > 32) break;  // wider than the field: another test's matter
          expected.insert(0, 32 - expected.size(), ' ');
          EXPECT_EQ(fixed(value, 32, decimals), expected) << value << " in 32." << decimals;
        }
      }
    }
  }
}

// Every width from 1 to 32 with every number of decimals it allows: the field is exactly the
// width, and what it shows reads back within half a unit of its last digit, or it is all
// asterisks only when not even the shortest exponent form would fit.
TEST(FixedField, EveryWidthShowsTheValueOrAsterisks) {
  const double values[] = {1e300,  -1e300,    1.797e308,   -1.7976931348623157e308,
                           1e-300, 123.456,   -0.5,        2.5,
                           0.0,    -0.0,      1234567.891, 0.000123456,
                           -99.95, 4.0 / 3.0, 6.02214076e23};
  for (double value : values) {
    for (int32_t width = 1; width <= 32; ++width) {
      for (int32_t decimals = 0; decimals < std::min(width, 12); ++decimals) {
        const std::string field = fixed(value, width, decimals);
        ASSERT_EQ(field.size(), static_cast<size_t>(width));
        SCOPED_TRACE(::testing::Message() << value << " in " << width << "." << decimals << ": \""
                                          << field << "\"");
        const size_t start = field.find_first_not_of(' ');
        ASSERT_NE(start, std::string::npos);
        const std::string shown = field.substr(start);
        if (shown.find_first_not_of('*') == std::string::npos) {
          ASSERT_EQ(shown.size(), field.size());
          ASSERT_NE(value, 0.0) << "a zero always fits";
          // The shortest exponent form: sign, one digit, E, the power of ten.
          const int power = static_cast<int>(std::floor(std::log10(std::fabs(value))));
          const size_t shortest = (value < 0 ? 1 : 0) + 2 + std::to_string(power).size();
          EXPECT_LT(static_cast<size_t>(width), shortest);
          continue;
        }
        // Read wider than a double: a rounded 1.8E308 is above the largest double.
        const long double read = std::strtold(shown.c_str(), nullptr);
        EXPECT_FALSE(shown[0] == '-' && read == 0) << "negative zero";
        // Half a unit of the last digit shown, in the exponent form or after the point.
        const size_t e = shown.find('E');
        const std::string mantissa = shown.substr(0, e);
        const size_t point = mantissa.find('.');
        const int places = point == std::string::npos ? 0 : static_cast<int>(mantissa.size() - point - 1);
        const int power = e == std::string::npos ? 0 : std::stoi(shown.substr(e + 1));
        const long double half = 0.5L * std::pow(10.0L, power - places);
        EXPECT_LE(std::fabs(read - value), half * (1 + 1e-12L) + std::fabs(value) * 1e-15L)
            << "read back as " << read;
      }
    }
  }
}

TEST_F(Formats, SpecialMissingValuesShowTheirCharacterLast) {
  struct Case {
    double value;
    const char* expected;
  };
  const Case cases[] = {
      {k.gcb()->missing->numeric, "     ."},  // the host's missing value is code -2
      {host::make_missing(-2), "     ."},
      {host::make_missing(-3), "     A"},
      {host::make_missing(-28), "     Z"},
      {host::make_missing(-1), "     _"},
      {host::make_missing(0), "      "},
      {host::make_missing(-60), "      "},  // a code outside the list shows nothing
  };
  for (const Case& c : cases) EXPECT_EQ(field(c.value, 6, 2), c.expected);
}

TEST_F(Formats, RequestsOutsideTheFieldRulesAreRefused) {
  double value = 1;
  char buffer[64];
  const host::FormatRequest good{6, 2, &value, 8, buffer, 6, 0, 0, nullptr, 0};
  struct Case {
    const char* what;
    host::FormatRequest request;
  };
  Case cases[] = {
      {"width 0", good}, {"width 33", good}, {"decimals = width", good},
      {"negative decimals", good}, {"short buffer", good}, {"value size 4", good},
      {"no buffer", good},
  };
  cases[0].request.width = 0;
  cases[1].request.width = cases[1].request.buffer_length = 33;
  cases[2].request.decimals = 6;
  cases[3].request.decimals = -1;
  cases[4].request.buffer_length = 5;
  cases[5].request.value_size = 4;
  cases[6].request.buffer = nullptr;
  for (Case& c : cases) EXPECT_TRUE(host::failed(zfmt(&c.request))) << c.what;
  EXPECT_TRUE(host::failed(zfmt(nullptr)));
}

TEST_F(Formats, UserFormatGivesItsLabelsAndFallsBackToTheNumber) {
  const auto* yes_no = k.formats().define_user(
      "YESNO", {{false, 1, 0, "Yes"}, {false, 0, 0, "No"}, {true, 0, -3, "Not asked"}});
  void* handle = const_cast<kernel::Formats::Format*>(yes_no);
  EXPECT_EQ(field(1, 5, 0, handle, true), "Yes  ");
  EXPECT_EQ(field(0, 5, 0, handle, true), "No   ");
  EXPECT_EQ(field(host::make_missing(-3), 5, 0, handle, true), "Not a");  // cut to the field
  EXPECT_EQ(field(2, 5, 0, handle, true), "    2");
  EXPECT_EQ(field(host::make_missing(-2), 5, 0, handle, true), "    .");
  // The host's F is w.d again; a handle the kernel never gave is refused.
  void* f = const_cast<kernel::Formats::Format*>(k.formats().find("f"));
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(field(2.5, 5, 1, f, true), "  2.5");
  int not_a_format = 0;
  EXPECT_EQ(field(1, 5, 0, &not_a_format, true), "failed");
}

TEST_F(Formats, ShowAndTestTellTheUsersFormatsFromTheHosts) {
  void* user = const_cast<kernel::Formats::Format*>(
      k.formats().define_user("LEVELS", {{false, 1, 0, "Low"}}));
  void* host_format = const_cast<kernel::Formats::Format*>(k.formats().find("F"));
  host::TaskContext* task = k.gcb()->task->context;
  void* shown = xfrshow(task, user, host::format_show::item, host::format_show::length);
  ASSERT_NE(shown, nullptr);
  EXPECT_TRUE(host::same_status(yfubfmt(nullptr, shown), host::status::user_format));
  shown = xfrshow(task, host_format, host::format_show::item, host::format_show::length);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(yfubfmt(nullptr, shown), 0);
  // The default numeric format has no handle and no information.
  EXPECT_EQ(xfrshow(task, nullptr, host::format_show::item, host::format_show::length), nullptr);
  EXPECT_TRUE(host::failed(yfubfmt(nullptr, nullptr)));
}

TEST_F(Formats, RedefiningAUserFormatReplacesItsLabels) {
  const auto* first = k.formats().define_user("grade", {{false, 1, 0, "A"}});
  const auto* again = k.formats().define_user("GRADE", {{false, 1, 0, "B"}});
  EXPECT_EQ(first, again);
  EXPECT_EQ(field(1, 2, 0, const_cast<kernel::Formats::Format*>(again), true), "B ");
}

}  // namespace
