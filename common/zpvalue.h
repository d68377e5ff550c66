// P-value formatting: a probability in a fixed-width field, shown below 10 to the minus
// number of decimals as "<." followed by zeros and a final 1; every other value goes to the
// host's default numeric format.
#pragma once
#include <cstdint>

// Writes exactly the field width into buffer (not terminated); a width above 32 blanks the
// whole width and formats into the first 32. Answers 1 when the field is too narrow (1 or
// 2 characters of "**"), else 0 or the status of the host format call.
int32_t zpvalue(double value, int32_t width, int32_t decimals, char* buffer);
