// Input files the kernel reads whole (registry, style and tagset files): only regular files,
// and only up to a bound, so a device, a pipe, a directory or a file that never ends is
// refused with the reason instead of hanging the run or filling memory.
#include "kernel/files/source_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "host/status.h"
#include "kernel/core/kernel.h"
#include "kernel/core/log.h"
#include "kernel/files/registry.h"
#include "kernel/styles/style_store.h"
#include "kernel/tagsets/tagset_store.h"
#include "kernel/objects/templates.h"
#include "tests/kernel/temp_dir.h"

namespace {

using testing_support::TempDir;

// Checks the bounded reader by itself, then the three loaders that read such files: registry,
// styles and tagsets. Every row of refused_files makes one unsuitable path, and the fixture test
// gives that path to each loader in turn, expecting a failed status or false and the reason in the
// loader's own error or in the log. The rows build their path in the directory they are given, so
// a new one is made for each row.
TEST(SourceFile, ReadsARegularFileUpToTheBoundAndNoMore) {
  TempDir dir;
  testing_support::write_file(dir.file("ten"), "0123456789");
  std::string text, reason;
  EXPECT_TRUE(kernel::read_source_file(dir.file("ten"), text, reason, 10));
  EXPECT_EQ(text, "0123456789");
  // The bound is the largest size allowed: ten bytes pass with 10 and fail with 9. The text still
  // holds the ten bytes of the first read here, so the check below shows that a refusal clears it.
  EXPECT_FALSE(kernel::read_source_file(dir.file("ten"), text, reason, 9));
  EXPECT_EQ(reason, "it is larger than 9 bytes");
  EXPECT_EQ(text, "") << "nothing of a refused file is kept";
  EXPECT_FALSE(kernel::read_source_file(dir.file("absent"), text, reason));
  EXPECT_EQ(reason, "No such file or directory");
}

// The files that are refused, made in dir; each reader gives the reason in its message.
struct Refused {
  const char* name;
  std::string (*make)(const TempDir& dir);
  const char* reason;
};
const Refused refused_files[] = {
    {"a device that never ends", [](const TempDir&) { return std::string("/dev/zero"); },
     "it is not a regular file"},
    {"a directory", [](const TempDir& dir) { return dir.path(); }, "it is not a regular file"},
    {"a pipe no one writes to",
     [](const TempDir& dir) {
       // Opening a pipe for reading normally blocks until a writer comes, so a loader that simply
       // opened the path would hang the test here.
       const std::string path = dir.file("pipe");
       EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
       return path;
     },
     "it is not a regular file"},
    {"a file one byte over the bound",
     [](const TempDir& dir) {
       const std::string path = dir.file("large");
       testing_support::write_file(path, "");
       // Growing the file by its size avoids writing 16 MiB of data. It becomes 16777217 bytes
       // long, one more than is allowed.
       std::filesystem::resize_file(path, kernel::most_source_file_bytes + 1);
       return path;
     },
     "it is larger than 16777216 bytes"},
};

class SourceFileReaders : public ::testing::Test {
 protected:
  SourceFileReaders() { k.log().set_stream(nullptr); }
  // Looks for the path and the reason anywhere in the log, not in one message, so the log has to
  // be cleared before each loader runs.
  bool logged(const std::string& path, const std::string& reason) {
    const std::string all = k.log().all_text();
    return all.find(path) != std::string::npos && all.find(reason) != std::string::npos;
  }
  kernel::Kernel k;
};

TEST_F(SourceFileReaders, RegistryStyleAndTagsetFilesThatAreNotRegularOrTooLargeAreRefused) {
  for (const Refused& r : refused_files) {
    SCOPED_TRACE(r.name);
    TempDir dir;
    const std::string path = r.make(dir);

    k.log().clear();
    kernel::Registry registry;
    EXPECT_EQ(registry.load(path), host::status::registry_bad_file);
    EXPECT_TRUE(logged(path, r.reason)) << k.log().all_text();

    k.log().clear();
    kernel::JobError style_error;
    EXPECT_TRUE(host::failed(k.templates().styles().load_file(path, &style_error)));
    EXPECT_NE(style_error.expected.find(r.reason), std::string::npos) << style_error.text();
    EXPECT_TRUE(logged(path, r.reason)) << k.log().all_text();
    kernel::JobError check_error;
    // Checks a style file without a store and fails for the same reason as loading it.
    EXPECT_FALSE(kernel::StyleStore::check_file(path, check_error));
    EXPECT_NE(check_error.expected.find(r.reason), std::string::npos) << check_error.text();

    k.log().clear();
    kernel::CompileError tagset_error;
    EXPECT_TRUE(host::failed(k.templates().tagsets().compile_file(path, &tagset_error)));
    EXPECT_NE(tagset_error.text().find(r.reason), std::string::npos) << tagset_error.text();
    EXPECT_TRUE(logged(path, r.reason)) << k.log().all_text();
  }
}

}  // namespace
