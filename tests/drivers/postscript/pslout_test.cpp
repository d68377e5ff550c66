// The output idioms and the number, date and time writers of the PostScript driver.
#include "drivers/postscript/pslout.h"

#include <string>

#include "kernel/core/sysinfo.h"
#include "tests/drivers/postscript/psl_fixture.h"

namespace driver_tests {
namespace {

class Numbers : public PostscriptOutput {};

TEST_F(Numbers, DotsBecomePointsRoundedByTheMode) {
  struct Case {
    double value;
    int32_t mode;
    std::string text;
  } cases[] = {
      // A whole number of points is pushed past itself before it is rounded up.
      {0, 0, "0 "},         {0, 1, "0 "},          {300, 0, "72.0 "},   {1, 0, "0.24 "},
      {-1, 0, "-0.24 "},    {3, 0, "0.72 "},       {118, 2, "28 "},     {118, 1, "29 "},
      {-118, 2, "-29 "},    {-118, 1, "-28 "},     {300, 1, "73 "},     {2668, 1, "641 "},
      {7, 0, "1.68 "},      {1234, 0, "296.16 "},  {5, 0, "1.2 "},
  };
  for (const Case& c : cases) {
    open_output();
    psl::yupxpsl(document().output, document().points_per_dot, c.mode, c.value);
    EXPECT_EQ(pending(), c.text) << c.value << " mode " << c.mode;
    finish(0);
    close();
  }
}

TEST_F(Numbers, RoomIsMadeByEndingTheRecord) {
  open_output(20);
  OutputControlBlock* out = document().output;
  psl::write(out, "0123456789");
  psl::make_room(out, 10);  // 10 remain: nothing happens
  EXPECT_EQ(pending(), "0123456789");
  psl::write(out, "abc");
  psl::make_room(out, 8);  // 7 remain: the record is written
  EXPECT_EQ(pending(), "");
  psl::write(out, "x");
  psl::end_line(out);
  psl::end_line(out);  // an empty record is not written
  psl::yupxpsl(out, document().points_per_dot, 0, 300);
  EXPECT_EQ(finish(), "0123456789abc\nx\n72.0 \n");
}

TEST_F(Numbers, DateAndTimeOfTheHead) {
  struct Case {
    kernel::CivilTime when;
    double fraction;
    std::string date, time;
  } cases[] = {
      {{2026, 12, 13, 9, 5, 7}, 0.25, "December 13, 2026", "09:05:07.2500"},
      {{2027, 5, 1, 23, 59, 59}, 0.0, "May 1, 2027", "23:59:59.0000"},
      {{2026, 1, 31, 10, 10, 10}, 0.12345, "January 31, 2026", "10:10:10.1234"},
  };
  for (const Case& c : cases) {
    kernel::fix_clock(kernel::host_datetime(c.when) + c.fraction);
    char text[32];
    psl::setdate(text);
    EXPECT_STREQ(text, c.date.c_str());
    psl::settime(text);
    EXPECT_STREQ(text, c.time.c_str());
  }
}

}  // namespace
}  // namespace driver_tests
