// The host options a job may set ("options": {"GENERIC": true, "LINESIZE": 80}): each
// option the kernel and the modules read, with the JSON form its value takes.
#pragma once
#include <cstdint>
#include <span>
#include <string>

#include <nlohmann/json.hpp>

#include "kernel/core/job_error.h"

namespace kernel {

class Registry;

struct JobOption {
  const char* name;
  int32_t number;  // the host's number of the option (a job may name it so), 0 for none
  enum class Form { boolean, integer, text } form;
  const char* values;  // the texts a text option takes, "|" between them; null for any text
  // What is checked of the value beyond its form.
  enum class Value {
    any,
    first_page,  // a page number the run cannot push past an int's range
    path,        // a name under the output directory, as a destination's file
    device,      // a graph device the kernel ships, in any case
    paper,       // a paper of the registry's PAPER SIZES, in any case
    printer,     // a printer of the registry (and a file name under the output directory)
    double_byte, // a double-byte encoding by any name of the encoding table
  } value = Value::any;
};

// The highest first page number (option 4256): a run would need more than a billion pages
// to number one past an int's range from it.
inline constexpr int64_t most_first_page = 1'000'000'000;

// Every option a job may set, by name.
std::span<const JobOption> job_options();

// Checks the job's "options" object: every name is an option of job_options() (any case) or
// its number, and every value has that option's form. False, with the error, on the first
// mistake.
bool check_job_options(const nlohmann::json& options, const std::string& file, JobError& error);

// The checks that need the registry as the job leaves it (its own additions made): a paper
// size or a printer an option names is one of the registry's, in any case.
bool check_registry_options(const nlohmann::json& options, Registry& registry,
                            const std::string& file, JobError& error);

// The text an option is set to: a device name in upper case, as the destinations compare it.
std::string option_text(const std::string& key, const std::string& value);

}  // namespace kernel
