// Numeric formats through the service stubs: the w.d field of zfmt with its rounding,
// narrowing and missing values; xffmt by handle with a user format's labels; xfrshow and
// yfubfmt telling the user's formats from the host's; refused requests.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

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
