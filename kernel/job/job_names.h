// Names a job gives that must be one of a known list (destinations, options, styles): the
// list a refusal shows, and the known name nearest a misspelt one.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "kernel/core/nearest.h"

namespace kernel {

// Every destination name kelhost runs for the job, in the docs' order: the shipped ones, the
// shipped tagsets and the namespaces of the job's own modules.
std::vector<std::string> destination_names(const nlohmann::json& job);

}  // namespace kernel
