// The HLS and HSV conversions against Python's colorsys: colorsys_reference.py writes a
// table of conversions on a grid of colours at test time (its path in KEL_COLORSYS_TABLE);
// every component must agree within one unit of 255 after the code's own rounding to bytes,
// and every hue within one degree.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "common/ggcolor.h"

namespace {

int byte_of(double value) { return static_cast<int>(value * 255 + 0.5); }

int hue_distance(double a, double b) {
  const int d = std::abs(static_cast<int>(a) - static_cast<int>(b)) % 360;
  return std::min(d, 360 - d);
}

TEST(Colorsys, HlsAndHsvAgreeWithTheReferenceOnAGrid) {
  const char* path = std::getenv("KEL_COLORSYS_TABLE");
  ASSERT_NE(path, nullptr) << "KEL_COLORSYS_TABLE names the reference table";
  std::ifstream in(path);
  ASSERT_TRUE(in) << path;
  int checked = 0;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string conversion;
    double a[3], expected[3], got[3];
    fields >> conversion >> a[0] >> a[1] >> a[2] >> expected[0] >> expected[1] >> expected[2];
    ASSERT_FALSE(fields.fail()) << line;
    if (conversion == "rgb2hls" || conversion == "rgb2hsv") {
      if (conversion == "rgb2hls") {
        kel::rgb2hls(a, got);
      } else {
        kel::rgb2hsv(a, got);
      }
      const int saturation = conversion == "rgb2hls" ? 2 : 1;
      if (byte_of(expected[saturation]) > 0) {
        EXPECT_LE(hue_distance(got[0], expected[0]), 1) << line;
      }
      EXPECT_LE(std::abs(byte_of(got[1]) - byte_of(expected[1])), 1) << line;
      EXPECT_LE(std::abs(byte_of(got[2]) - byte_of(expected[2])), 1) << line;
    } else if (conversion == "hls2rgb" || conversion == "hsv2rgb") {
      if (conversion == "hls2rgb") {
        kel::hls2rgb(a, got);
      } else {
        kel::hsv2rgb(a, got);
      }
      for (int i = 0; i < 3; ++i) EXPECT_LE(std::abs(byte_of(got[i]) - byte_of(expected[i])), 1) << line;
    } else {
      ADD_FAILURE() << "unknown conversion: " << line;
    }
    ++checked;
  }
  EXPECT_GT(checked, 2000) << "the whole grid is checked";
}

}  // namespace
