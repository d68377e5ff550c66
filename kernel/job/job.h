// Jobs: a JSON description of a run (options, registry additions, styles, titles,
// destinations and procedures with their output objects) that kelhost plays through.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/graphics.h"
#include "kernel/core/job_error.h"
#include "kernel/job/job_rows.h"

namespace kernel {

class Kernel;

// A job file warning: the run goes on, but something the job asks for will not be shown.
struct JobWarning {
  std::string file;
  std::string place;
  std::string text;
  std::string line() const;
};

// Checks a parsed job's shape; returns false and fills error on the first problem. The rows
// of tables read_job left in the file are checked through file_rows. What the run will leave
// out, though the job asks for it, is added to warnings when given.
bool validate_job(const nlohmann::json& job, const std::string& file, JobError& error,
                  const FileRowsMap* file_rows = nullptr,
                  std::vector<JobWarning>* warnings = nullptr);
// The part of validate_job that checks destinations and procedures.
bool validate_run(const nlohmann::json& job, const std::string& file, JobError& error,
                  const FileRowsMap* file_rows = nullptr,
                  std::vector<JobWarning>* warnings = nullptr);
// A column format "w" or "w.d" (width 1-999, decimals below the width).
inline constexpr int most_column_width = 999;
bool parse_format(const std::string& text, int& width, int& decimals);

// A catalog member name: 1 to 8 letters, digits or underscores, not starting with a digit.
bool is_member_name(const std::string& name);

// Graph element shapes and parts by the names a job gives them.
struct GraphShapeName {
  const char* name;
  int32_t shape;  // host::graph_shape
  int32_t least_points;
  int32_t most_points;  // 0: no limit
  const char* points_expected;
};
inline constexpr GraphShapeName graph_shapes[] = {
    {"line", host::graph_shape::line, 2, 0, "at least two points"},
    {"rectangle", host::graph_shape::rectangle, 2, 2, "two corner points"},
    {"polygon", host::graph_shape::polygon, 3, 0, "at least three points"},
    {"text", host::graph_shape::text, 1, 1, "the one point the text starts at"},
    {"linked_area", host::graph_shape::linked_area, 2, 0, "at least two points"},
};
struct GraphPartName {
  const char* name;
  int32_t kind;  // host::graph_kind
};
inline constexpr GraphPartName graph_parts[] = {
    {"title", host::graph_kind::title},
    {"footnote", host::graph_kind::footnote},
    {"border", host::graph_kind::border},
    {"outline", host::graph_kind::outline},
    {"procedure_area", host::graph_kind::area_group | host::graph_kind::procedure_area},
};
const GraphShapeName* find_graph_shape(const std::string& name);
const GraphPartName* find_graph_part(const std::string& name);
// A path a job names (a style or tagset file): an absolute one as it stands, a relative one
// from the directory of the job file.
std::string job_relative_path(const std::string& job_file, const std::string& path);
// Applies the job's settings to the kernel: options, registry additions, the catalog root,
// the job's modules, style and tagset files, titles, footnotes, notes and macro variables.
// False, with the error when one is asked for, for a tagset file that does not compile.
bool apply_job(Kernel& kernel, const nlohmann::json& job, const std::string& file = "job",
               JobError* error = nullptr);
// The destination keys that name files the destination writes.
inline constexpr const char* output_file_keys[] = {"file",  "contents",   "pages",
                                                   "frame", "stylesheet", "code"};
// No file a run writes under out_dir (a destination's files, a library) may be one it reads
// (the job file, a style or tagset file, the shipped registry, style and tagsets): compared
// by device and inode, so that no other name of a file passes. False with the place.
bool check_outputs_not_inputs(const nlohmann::json& job, const std::string& file,
                              const std::string& out_dir, JobError& error);
// kelhost's exit status for a run whose files were all written whole but whose log (standard
// error) or list of written files (standard output) could not be written.
inline constexpr int log_lost_status = 3;
// Reads, checks and runs a job file; returns the process exit status (2 for a bad job).
int run_job_file(const std::string& path, const std::string& out_dir);

}  // namespace kernel
