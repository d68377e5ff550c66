// Running a checked job: the destinations a job names, found through their agent classes, and
// the host's calls that take each procedure's output objects through them.
#pragma once
#include <cstddef>
#include <functional>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "kernel/job/job_rows.h"

namespace kernel {

class Kernel;

// What a destination name stands for: the namespace of its agent ("xml" for HTML, CSV and
// "tagsets.*"), the tagset it runs, the printer kind item a printed destination's
// presentation carries (2741 PRINTER, 2334 PS, 2262 PDF, 2261 PCL; 0 for the others), and, for a destination
// kelhost cannot run, why (null for one it runs).
struct DestinationClass {
  std::string name_space;
  std::string tagset;
  int16_t printer_kind = 0;
  const char* refused = nullptr;
};

// False for a name no module answers for. Besides the destinations the system ships, the
// namespaces of the job's own modules ("modules": {"otest": "keltsto"}) are destinations.
bool find_destination(std::string_view name, const nlohmann::json& job, DestinationClass& found);
// The shipped destinations kelhost runs (DISPLAY, which it refuses, aside) and the shipped
// tagsets' destination names.
std::vector<std::string> shipped_destination_names();

// Opens the job's destinations (under out_dir), runs every procedure through each and closes
// them; prints the files the run wrote. Returns the process exit status: 0, 1 when a
// destination failed during the run, 2 when one could not be opened at all.
int run_job(Kernel& kernel, const nlohmann::json& job, const std::string& out_dir);

// Rows made as the run reaches them, for tables whose job lists none, so that a long table is
// never held whole: sets row (an array of values, as a job lists them) to the row at index
// (from 0) and answers false past the last. Every destination asks again from index 0.
using TableRows = std::function<bool(size_t index, nlohmann::json& row)>;
int run_job(Kernel& kernel, const nlohmann::json& job, const std::string& out_dir,
            const TableRows& rows);

// The rows read_job left in the job file (path, open as in), read again for each destination.
struct JobFileRows {
  std::string path;
  std::istream* in = nullptr;
  const FileRowsMap* tables = nullptr;
};
int run_job(Kernel& kernel, const nlohmann::json& job, const std::string& out_dir,
            const JobFileRows& file_rows);

}  // namespace kernel
