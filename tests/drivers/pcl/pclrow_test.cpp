// The PCL row compressors on their worked rows, the delta-row command's offset bytes, and
// the limit that keeps every output shorter than its row and inside the caller's buffer.
#include "drivers/pcl/pclrow.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<int>;

// Compresses with a buffer of exactly n bytes and a guard byte behind it.
template <typename Compress>
Bytes compressed(const std::vector<uint8_t>& row, Compress compress) {
  std::vector<uint8_t> out(row.size() + 1, 0xEE);
  const int32_t n = compress(row.data(), out.data(), static_cast<int32_t>(row.size()));
  EXPECT_EQ(out.back(), 0xEE) << "written past the row's length";
  EXPECT_LT(n, static_cast<int32_t>(row.size()));
  return Bytes(out.begin(), out.begin() + n);
}

TEST(RowCompression, RunLength) {
  struct Case {
    std::vector<uint8_t> row;
    Bytes out;
  } cases[] = {
      {{5, 5, 5, 5, 5, 5, 9, 9}, {5, 5, 1, 9}},
      {{5, 5, 5, 9}, {}},  // the first pair already reaches n - 2
      {std::vector<uint8_t>(300, 7), {255, 7, 43, 7}},
      {std::vector<uint8_t>(512, 1), {255, 1, 255, 1}},
      {{4}, {}},           // a pair is longer than the row
      {{1, 2, 3, 4, 5, 6}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(compressed(c.row, pcl::yugprle), c.out) << c.row.size();
}

TEST(RowCompression, PackBits) {
  std::vector<uint8_t> long_repeat(300, 3);
  long_repeat.push_back(4);
  std::vector<uint8_t> mixed(130, 0);
  for (size_t i = 0; i < mixed.size(); ++i) mixed[i] = static_cast<uint8_t>(i < 120 ? i : 200);
  Bytes mixed_out = {119};
  for (int i = 0; i < 120; ++i) mixed_out.push_back(i);
  mixed_out.push_back(256 - 9);
  mixed_out.push_back(200);
  struct Case {
    std::vector<uint8_t> row;
    Bytes out;
  } cases[] = {
      {{1, 2, 2, 2, 2, 2, 2, 3}, {0, 1, 251, 2, 0, 3}},
      {{1, 2, 3, 4, 5, 6, 7, 8}, {}},  // no two equal neighbours
      {long_repeat, {129, 3, 129, 3, 213, 3, 0, 4}},
      {mixed, mixed_out},  // a literal run of 120 and a repeat run of 10
  };
  for (const Case& c : cases) EXPECT_EQ(compressed(c.row, pcl::yugppck), c.out) << c.row.size();
}

TEST(RowCompression, DeltaRowCommands) {
  struct Case {
    int32_t count, offset;
    Bytes out;
  } cases[] = {
      {1, 0, {0x00}},        {8, 30, {0xFE}},          {1, 31, {0x1F, 0}},
      {1, 40, {0x1F, 9}},    {2, 285, {0x3F, 254}},    {1, 286, {0x1F, 255, 0}},
      {0, 3, {0x03}},  // a count of 0 counts as 1
  };
  for (const Case& c : cases) {
    uint8_t out[8] = {};
    const int32_t n = pcl::yugpcmd(out, c.count, c.offset);
    EXPECT_EQ(Bytes(out, out + n), c.out) << c.count << " at " << c.offset;
  }
}

TEST(RowCompression, DeltaRow) {
  std::vector<uint8_t> seed(100, 0);
  std::vector<uint8_t> row = seed;
  EXPECT_EQ(compressed(row, [&](const uint8_t* r, uint8_t* o, int32_t n) { return pcl::yugpdrc(r, o, seed.data(), n); }),
            Bytes{}) << "a row equal to its seed";
  row[40] = 9;
  EXPECT_EQ(compressed(row, [&](const uint8_t* r, uint8_t* o, int32_t n) { return pcl::yugpdrc(r, o, seed.data(), n); }),
            (Bytes{0x1F, 9, 9}));
  EXPECT_EQ(seed, row) << "the seed takes the run written";
  // Ten changed bytes at 31 and one at 50: two commands for the first run, offsets 31 and 0;
  // the second run's offset counts from the end of the first.
  for (int i = 31; i < 41; ++i) row[i] = static_cast<uint8_t>(i);
  row[50] = 1;
  EXPECT_EQ(compressed(row, [&](const uint8_t* r, uint8_t* o, int32_t n) { return pcl::yugpdrc(r, o, seed.data(), n); }),
            (Bytes{0xFF, 0, 31, 32, 33, 34, 35, 36, 37, 38, 0x20, 39, 40, 0x09, 1}));
  EXPECT_EQ(seed, row);
  // A row that differs everywhere becomes the seed and is sent another way.
  std::vector<uint8_t> other(100);
  for (size_t i = 0; i < other.size(); ++i) other[i] = static_cast<uint8_t>(row[i] + 1);
  EXPECT_EQ(compressed(other, [&](const uint8_t* r, uint8_t* o, int32_t n) { return pcl::yugpdrc(r, o, seed.data(), n); }),
            Bytes{});
  EXPECT_EQ(seed, other);
  // Every other byte changed: the commands would outgrow the row at its last run, which
  // the seed takes with every run before it.
  std::vector<uint8_t> alternate = other;
  for (size_t i = 0; i < alternate.size(); i += 2) alternate[i] ^= 0x55;
  EXPECT_EQ(compressed(alternate, [&](const uint8_t* r, uint8_t* o, int32_t n) { return pcl::yugpdrc(r, o, seed.data(), n); }),
            Bytes{});
  EXPECT_EQ(seed, alternate);
}

}  // namespace
