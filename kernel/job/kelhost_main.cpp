// kelhost: plays the host for a user. It builds the kernel from a JSON job, opens the
// destinations the job names, runs each procedure's output through them and closes them.
#include <malloc.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "kernel/core/shipped_files.h"
#include "kernel/job/job.h"

namespace {
void usage(FILE* out) {
  std::fputs(
      "usage: kelhost JOB.json [-o DIR]\n"
      "  Runs the output of a job through the destinations it names.\n"
      "  -o DIR     write output files under DIR (default: the current directory)\n"
      "  --help     show this text\n"
      "  --version  show the version\n",
      out);
  // The documents of this kelhost: an installed one's under its prefix, the build's in the
  // source tree.
  const std::string jobs = kernel::shipped_files().docs + "/kelhost-jobs.md";
  std::fprintf(out,
               "The job format is described in %s. Modules a job names under\n"
               "\"modules\" are looked for first in the directories of KEL_MODULE_PATH "
               "(':'-separated).\n",
               jobs.c_str());
}
}  // namespace

int main(int argc, char** argv) {
  // The heap keeps what is freed at its top and grows by more than it is asked for: left to
  // trim and grow it, the C library gave a few hundred kilobytes back and took them again
  // some fifty times in a ten-row job, each time through the system and the first touches of
  // fresh pages again, half of a short run's processor time. The large blocks stay on the
  // heap as well (setting either of the others leaves their threshold at 128 KiB for good).
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
  mallopt(M_TOP_PAD, 4 << 20);
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  // A write past the file-size limit fails as any failed write does, and is reported so,
  // instead of the signal ending the run with no word.
  std::signal(SIGXFSZ, SIG_IGN);
  // So does a write to a log or a list whose reader has gone (`kelhost job.json 2>&1 | head
  // -1`): the output is still written, and the exit status says the log was lost.
  std::signal(SIGPIPE, SIG_IGN);
  std::string job_path, out_dir = ".";
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
      usage(stdout);
      return 0;
    }
    if (!std::strcmp(argv[i], "--version")) {
      std::printf("kelhost %s\n", KEL_VERSION);
      return 0;
    }
    if (!std::strcmp(argv[i], "-o")) {
      if (++i == argc) {
        std::fprintf(stderr, "kelhost: -o needs a directory\n");
        return 2;
      }
      out_dir = argv[i];
      continue;
    }
    if (argv[i][0] == '-' || !job_path.empty()) {
      std::fprintf(stderr, "kelhost: unexpected argument '%s'\n", argv[i]);
      usage(stderr);
      return 2;
    }
    job_path = argv[i];
  }
  if (job_path.empty()) {
    usage(stderr);
    return 2;
  }
  int status = 1;
  try {
    status = kernel::run_job_file(job_path, out_dir);
  } catch (const std::bad_alloc&) {
    // The run's own allocations fail with a status; this is the standard library's, past
    // the job's reading and check, which report theirs.
    std::fprintf(stderr, "kelhost: memory ran out; the run stopped, and its output may be "
                         "incomplete\n");
  }
  // The log is on standard error and the list of written files on standard output: a run
  // whose output was whole but either of them could not be written ends with its own status.
  const bool list_lost = std::fflush(stdout) != 0 || std::ferror(stdout);
  // The log may still be read when the list was not: it says what was lost.
  if (list_lost)
    std::fputs("kelhost: the list of written files could not be written to standard output; "
               "it is lost\n",
               stderr);
  const bool log_lost = list_lost || std::fflush(stderr) != 0 || std::ferror(stderr);
  return log_lost && status == 0 ? kernel::log_lost_status : status;
}
