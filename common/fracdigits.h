// The first digits of a number's fraction, exact and fast, for the number writers of the
// kernel and the printer drivers.
#pragma once
#include <algorithm>
#include <bit>
#include <cstdint>

namespace kel {

// The first digits (at most 19) of a fraction f (0 <= f < 1) of at most 60 binary places,
// cut (not rounded), into buffer without their trailing zeros; their count (0 for none). f is
// m / 2^e exactly, and f * 10^digits is m * 10^digits / 2^e, whose whole part is those digits.
// The twenty digits after them are never all nines there (that would need the rest, below
// 2^e, within 2^e / 10^20 < 1 of 2^e), so a writer that rounds would write the same digits.
// -1 for more digits or any other fraction: the caller's general writer decides.
inline int32_t fraction_digits(double f, int32_t digits, char* buffer) {
  static constexpr uint64_t powers[] = {1u,
                                        10u,
                                        100u,
                                        1000u,
                                        10000u,
                                        100000u,
                                        1000000u,
                                        10000000u,
                                        100000000u,
                                        1000000000u,
                                        10000000000u,
                                        100000000000u,
                                        1000000000000u,
                                        10000000000000u,
                                        100000000000000u,
                                        1000000000000000u,
                                        10000000000000000u,
                                        100000000000000000u,
                                        1000000000000000000u,
                                        10000000000000000000u};
  if (digits < 0 || digits > 19) return -1;
  if (f == 0) return 0;
  const auto bits = std::bit_cast<uint64_t>(f);
  const auto biased = static_cast<int>(bits >> 52);
  uint64_t m = bits & ((uint64_t{1} << 52) - 1);
  if (biased) m |= uint64_t{1} << 52;
  int e = biased ? 1075 - biased : 1074;
  if (!m) return -1;
  const int zeros = std::min(__builtin_ctzll(m), e);
  m >>= zeros;
  e -= zeros;
  if (e < 1 || e > 60) return -1;
  auto q = static_cast<uint64_t>((static_cast<unsigned __int128>(m) * powers[digits]) >> e);
  if (q == 0) return 0;
  int32_t n = digits;
  while (n >= 4 && q % 10000 == 0) {
    q /= 10000;
    n -= 4;
  }
  while (q % 10 == 0) {
    q /= 10;
    --n;
  }
  for (int32_t i = n - 1; i >= 0; --i) {
    buffer[i] = static_cast<char>('0' + q % 10);
    q /= 10;
  }
  return n;
}

}  // namespace kel
