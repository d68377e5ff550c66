// The host options a job may set ("options": {"GENERIC": true, "LINESIZE": 80}): each
// option the kernel and the modules read, with the JSON form its value takes.
#pragma once
#include <cstdint>
#include <span>
#include <string>

#include <nlohmann/json.hpp>

#include "kernel/core/job_error.h"

namespace kernel {

struct JobOption {
  const char* name;
  int32_t number;  // the host's number of the option (a job may name it so), 0 for none
  enum class Form { boolean, integer, text } form;
  const char* values;  // the texts a text option takes, "|" between them; null for any text
};

// Every option a job may set, by name.
std::span<const JobOption> job_options();

// Checks the job's "options" object: every name is an option of job_options() (any case) or
// its number, and every value has that option's form. False, with the error, on the first
// mistake.
bool check_job_options(const nlohmann::json& options, const std::string& file, JobError& error);

}  // namespace kernel
