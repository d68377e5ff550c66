// A run whose destination cannot be opened for want of memory, every seventh allocation of
// the run failing in turn (some 140 runs; nearly a third of the points fall after the file
// is made): the run says memory ran out and ends non-zero, and the file the
// destination had begun before it failed is named as not written whole, never as written.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "kernel/core/kernel.h"
#include "kernel/core/log.h"
#include "kernel/core/memory.h"
#include "kernel/job/job.h"
#include "kernel/job/job_run.h"
#include "tests/kernel/temp_dir.h"

namespace {

using nlohmann::json;

json html_job() {
  // No procedures: the run is the destination's open and close, each allocation of which
  // the test fails.
  return json::parse(R"({"options": {"GENERIC": true},
    "destinations": [{"name": "HTML", "file": "b.html"}]})");
}

TEST(UnfinishedFiles, AFileBegunByADestinationThatFailedToOpenIsNotListedAsWritten) {
  testing_support::TempDir dir;
  int64_t count = 0;
  {
    kernel::Kernel k;
    k.log().set_stream(nullptr);
    ASSERT_TRUE(kernel::apply_job(k, html_job()));
    const int64_t before = k.memory().allocation_count();
    testing::internal::CaptureStdout();
    ASSERT_EQ(kernel::run_job(k, html_job(), dir.file("clean")), 0);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("wrote"), std::string::npos);
    count = k.memory().allocation_count() - before;
  }
  int begun = 0;  // runs whose destination failed to open after its file was made
  for (int64_t n = 1; n <= count; n += 7) {
    SCOPED_TRACE(n);
    const std::string out = dir.file("run" + std::to_string(n));
    kernel::Kernel k;
    k.log().set_stream(nullptr);
    ASSERT_TRUE(kernel::apply_job(k, html_job()));
    k.memory().fail_nth(n);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int status = kernel::run_job(k, html_job(), out);
    const std::string listed = testing::internal::GetCapturedStdout();
    const std::string said = testing::internal::GetCapturedStderr();
    if (k.memory().failure_count() == 0) continue;
    EXPECT_NE(status, 0) << k.log().all_text();
    const bool made = std::filesystem::exists(out + "/b.html");
    if (status != 2) continue;
    // Not opened: nothing is listed as written, and a file that was begun is said so.
    EXPECT_EQ(listed.find("wrote"), std::string::npos) << listed;
    if (made) {
      ++begun;
      EXPECT_NE(said.find("b.html was not written whole"), std::string::npos) << said;
    }
  }
  EXPECT_GT(begun, 0) << "no failure fell between the file's making and the open's end";
}

}  // namespace
