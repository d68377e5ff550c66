// zpvalue, in the order of its steps. A special missing value whose code names no
// character of the missing-value list leaves its field blank: the list is never read
// outside its bounds.
#include "common/zpvalue.h"

#include <cstring>

#include "host/formats.h"
#include "host/services.h"

namespace {

constexpr int32_t default_width = 6;
constexpr int32_t widest_field = 32;

// 10^n by repeated squaring.
double power_of_ten(int32_t n) {
  double result = 1.0;
  double square = 10.0;
  for (; n > 0; n >>= 1) {
    if (n & 1) result *= square;
    square *= square;
  }
  return result;
}

}  // namespace

int32_t zpvalue(double value, int32_t width, int32_t decimals, char* buffer) {
  // 1. Width.
  if (width <= 0) width = default_width;
  if (width <= 2) {
    std::memcpy(buffer, "**", static_cast<size_t>(width));
    return 1;
  }
  if (width > widest_field) {
    std::memset(buffer, ' ', static_cast<size_t>(width));
    width = widest_field;
  }
  // 2. Decimals.
  if (decimals <= 0 || decimals > width - 2) decimals = width - 2;
  // 3. A special missing value: its character where the decimal point would stand.
  if (host::is_special_missing(value)) {
    std::memset(buffer, ' ', static_cast<size_t>(width));
    if (char c = host::missing_character(host::missing_code(value))) buffer[width - decimals - 1] = c;
    return 0;
  }
  // 4.
  if (value < 0) value = 0;
  // 5. Below the bound: "<.", decimals - 1 zeros and "1".
  if (value < 1.0 / power_of_ten(decimals)) {
    const int32_t lead = width - decimals - 2;
    std::memset(buffer, ' ', static_cast<size_t>(lead));
    buffer[lead] = '<';
    buffer[lead + 1] = '.';
    std::memset(buffer + lead + 2, '0', static_cast<size_t>(decimals - 1));
    buffer[width - 1] = '1';
    return 0;
  }
  // 6. The host's default numeric format.
  host::FormatRequest request{width, decimals, &value, 8, buffer, width, 0, 0,
                              v_global_gcb_anchor->task->context, 0};
  return zfmt(&request);
}
