// An integer written right-justified into a blank-padded text field of fixed width, as the
// tagset destination writes numeric event variables and the markup modules write counts.
#pragma once
#include <cstdint>

#include "host/status.h"

namespace host::status {
// The number (with its minus) does not fit the field; the field is filled with '*'.
constexpr Status field_overflow = make_status(0x8000200D);
}  // namespace host::status

// Writes value into the width characters of field: digits from the right, a '-' before a
// negative number, blanks to the left. Answers 0, or field_overflow after filling the field
// with '*' when the number does not fit.
host::Status wzclchr(int32_t value, char* field, int32_t width);
