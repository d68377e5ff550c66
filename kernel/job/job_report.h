// A job's report output object: read and checked into the report the host plays through a
// report view. The reader is the check: a mistake stops it with its place in the job.
#pragma once
#include <string>

#include <nlohmann/json.hpp>

#include "kernel/core/job_error.h"
#include "kernel/reports/report_view.h"

namespace kernel {

// Keys of a report besides those every output object has, for the key check.
bool is_report_key(const std::string& key);
inline constexpr const char* report_keys_expected =
    "one of kind, name, label, path, titles, footnotes, classes, analysis, statistics, page, "
    "row, column, cells, box, missing, continued, new_body, title_in_box, stacked_rows";

// False with error.place and error.expected filled (the file is the caller's) on a mistake.
bool read_report(const nlohmann::json& object, const std::string& place, ReportSpec& spec,
                 JobError& error);

}  // namespace kernel
