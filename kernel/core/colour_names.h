// The host's named colours, the lines of resource text 452: characters 1 to 8 the name,
// 14 to 18, 20 to 24 and 26 to 30 red, green and blue (16-bit, decimal).
#pragma once
#include <cstdint>
#include <iterator>
#include <string>

namespace kernel {

constexpr int32_t colour_line_count = 302;

// Line number (1 to 302) of the text; empty outside that range.
std::string colour_line(int32_t number);

}  // namespace kernel
