// Quoting for the host's statement and macro language: quote_me quotes a text in place (a
// name literal, a single- or a double-quoted string) and wzstcsp finds the first character
// of a set in a text. Both belong to the table-building functions keldat exports by name.
#pragma once
#include <cstdint>

#include "common/frame.h"

namespace kel::dataset {

// Kinds of quote_me.
constexpr int32_t quote_double = 1;
constexpr int32_t quote_single = 2;
constexpr int32_t quote_name_literal = 3;

// Quotes the first `quoted` characters of the text (all of it when quoted is 0 or the
// length) in place and answers the length up to the closing quote and what follows it. The
// buffer needs room for the text to grow by the quoted part's length plus 10.
KEL_MODULE_EXPORT int32_t quote_me(char* buffer, int32_t length, int32_t kind, int32_t quoted);

// The first position in the text of any character of the set; -1 when none, or for a null
// text or set.
KEL_MODULE_EXPORT int32_t wzstcsp(const char* text, int32_t length, const char* set, int32_t set_length);

}  // namespace kel::dataset
