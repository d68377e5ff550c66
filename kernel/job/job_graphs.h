// A job's graphs, stored as the kernel's graph segments before any destination is opened,
// for the views to name.
#pragma once
#include <string_view>

#include <nlohmann/json.hpp>

namespace kernel {

class Kernel;

// The library and catalog the graphs are stored in.
constexpr std::string_view graph_library = "WORK";
constexpr std::string_view graph_catalog = "GSEG";

// Stores every graph of the job, by-groups included; false (with a message) when one cannot be.
bool store_graphs(Kernel& k, const nlohmann::json& job);

}  // namespace kernel
