// Jobs: a JSON description of a run (options, registry additions, styles, titles,
// destinations and procedures with their output objects) that kelhost plays through.
#pragma once
#include <string>

#include <nlohmann/json.hpp>

namespace kernel {

class Kernel;

// A job file error: the file, the place in it (a JSON pointer) and what was expected.
struct JobError {
  std::string file;
  std::string place;
  std::string expected;
  std::string text() const;
};

// Checks a parsed job's shape; returns false and fills error on the first problem.
bool validate_job(const nlohmann::json& job, const std::string& file, JobError& error);
// The part of validate_job that checks destinations and procedures.
bool validate_run(const nlohmann::json& job, const std::string& file, JobError& error);
// A column format "w" or "w.d" (width 1-999, decimals below the width).
bool parse_format(const std::string& text, int& width, int& decimals);
// Applies the job's settings to the kernel: options, registry additions, the catalog root,
// the job's modules, style and tagset files, titles, footnotes, notes and macro variables.
// False, with the error when one is asked for, for a tagset file that does not compile.
bool apply_job(Kernel& kernel, const nlohmann::json& job, const std::string& file = "job",
               JobError* error = nullptr);
// Reads, checks and runs a job file; returns the process exit status (2 for a bad job).
int run_job_file(const std::string& path, const std::string& out_dir);

}  // namespace kernel
