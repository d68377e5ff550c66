// The printer destination's debug switches (host option 4142), which the agent and the table
// test by word.
#pragma once
#include <cstdint>

// 0 when the word ("-pso_skip_explicit", the "-" optional) is not in the switch list, else the
// value of the last entry that matches it: 1, or the integer given after its "=".
int32_t zbugi(const char* word);
