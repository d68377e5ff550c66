// Reading a job when the standard library's allocations fail (as under a small address-space
// limit): the run stops with a message and status 2, before anything is written, instead of
// ending in an uncaught std::bad_alloc. A program of its own, since it replaces operator new
// for the whole process: any allocation above the limit the test sets throws.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>

#include <gtest/gtest.h>

#include "kernel/job/job.h"
#include "../temp_dir.h"

namespace {
// 0: no limit.
size_t largest_allowed = 0;
}  // namespace

void* operator new(std::size_t size) {
  if (largest_allowed != 0 && size > largest_allowed) throw std::bad_alloc();
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

// The job is read whole (a long title), or its table's rows are read again as a destination
// writes them (a long cell): either way the run says memory ran out, and where.
TEST(JobMemory, MemoryThatRunsOutReadingTheJobIsReported) {
  const std::string long_text(1 << 20, 'x');
  struct Case {
    const char* what;
    std::string job;
    int status;
    const char* said;
  };
  const Case cases[] = {
      {"a title", R"({"titles": [")" + long_text +
                      R"("], "destinations": [{"name": "CSV", "file": "o.csv"}]})",
       2, "job.json: memory ran out while the job was read; nothing was written"},
      {"a row's cell",
       R"({"destinations": [{"name": "CSV", "file": "o.csv"}], "procedures": [{"name": "P",
          "output": [{"kind": "table", "columns": [{"header": "A"}], "rows": [[")" +
           long_text + R"("]]}]}]})",
       1, "kelhost: destination CSV: table rows failed: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing_support::TempDir dir;
    std::ofstream(dir.file("job.json")) << c.job;
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    largest_allowed = 256 << 10;
    const int status = kernel::run_job_file(dir.file("job.json"), dir.file("out"));
    largest_allowed = 0;
    const std::string listed = testing::internal::GetCapturedStdout();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, c.status) << log;
    EXPECT_NE(log.find(c.said), std::string::npos) << log;
    // A job that stopped while it was read wrote nothing.
    if (c.status == 2) {
      EXPECT_EQ(listed, "");
    }
  }
}

}  // namespace
