// The known name nearest a misspelt one, for a refusal to suggest.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace kernel {

// The known name nearest given, without regard to case: at most one letter in three
// changed, added, dropped or swapped with its neighbour (PFD gives PDF). Empty when no name
// is that near.
std::string nearest_name(std::string_view given, const std::vector<std::string>& known);

// " (did you mean NAME?)" for the nearest known name; empty without one.
std::string did_you_mean(std::string_view given, const std::vector<std::string>& known);

}  // namespace kernel
