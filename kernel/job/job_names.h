// Names a job gives that must be one of a known list (destinations, options, styles): the
// list a refusal shows, and the known name nearest a misspelt one.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace kernel {

// The known name nearest given, without regard to case: at most one letter in three
// changed, added, dropped or swapped with its neighbour (PFD gives PDF). Empty when no name
// is that near.
std::string nearest_name(std::string_view given, const std::vector<std::string>& known);

// " (did you mean NAME?)" for the nearest known name; empty without one.
std::string did_you_mean(std::string_view given, const std::vector<std::string>& known);

// Every destination name kelhost runs for the job, in the docs' order: the shipped ones, the
// shipped tagsets and the namespaces of the job's own modules.
std::vector<std::string> destination_names(const nlohmann::json& job);

}  // namespace kernel
