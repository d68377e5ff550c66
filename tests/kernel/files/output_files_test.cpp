// The checks every output of a run passes: what may be opened for writing, what is refused
// and with which reason, that nothing refused is emptied or waited on, and the list of what
// the run wrote, which names a file only while its name still leads to it.
#include "kernel/files/output_files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "tests/kernel/temp_dir.h"

namespace {

using kernel::OutputFiles;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;
namespace fs = std::filesystem;

constexpr char kept_bytes[] = "bytes that must stay\n";

struct Case {
  const char* what;
  // Lays out out/ (the output directory) and outside/; answers the path to open.
  std::function<std::string(const TempDir&, OutputFiles&)> make;
  OutputFiles::Access access;
  const char* refused;  // a part of the reason; null when the open succeeds
  const char* after;    // what the file opened holds after the open; null: no check
};

std::string out(const TempDir& dir, const std::string& name) { return dir.file("out/" + name); }

const Case cases[] = {
    {"a new file", [](const TempDir& d, OutputFiles&) { return out(d, "new.txt"); },
     OutputFiles::Access::replace, nullptr, ""},
    {"an old file is emptied",
     [](const TempDir& d, OutputFiles&) {
       write_file(out(d, "old.txt"), kept_bytes);
       return out(d, "old.txt");
     },
     OutputFiles::Access::replace, nullptr, ""},
    {"an old file updated keeps its bytes",
     [](const TempDir& d, OutputFiles&) {
       write_file(out(d, "old.txt"), kept_bytes);
       return out(d, "old.txt");
     },
     OutputFiles::Access::update, nullptr, kept_bytes},
    {"a FIFO is refused without waiting for a reader",
     [](const TempDir& d, OutputFiles&) {
       mkfifo(out(d, "fifo").c_str(), 0666);
       return out(d, "fifo");
     },
     OutputFiles::Access::replace, "it is a FIFO (named pipe), not a regular file", nullptr},
    {"a device is refused", [](const TempDir&, OutputFiles&) { return std::string("/dev/null"); },
     OutputFiles::Access::replace, "it is a character device, not a regular file", nullptr},
    {"a directory is refused",
     [](const TempDir& d, OutputFiles&) {
       fs::create_directory(out(d, "folder"));
       return out(d, "folder");
     },
     OutputFiles::Access::replace, "it is a directory, not a regular file", nullptr},
    {"another name of a file elsewhere is refused",
     [](const TempDir& d, OutputFiles&) {
       link(d.file("outside/kept.txt").c_str(), out(d, "hard.txt").c_str());
       return out(d, "hard.txt");
     },
     OutputFiles::Access::replace, "it has 2 names (hard links)", kept_bytes},
    {"an input of the run is refused by any name",
     [](const TempDir& d, OutputFiles& o) {
       write_file(out(d, "job.json"), kept_bytes);
       o.add_input_path(out(d, "job.json"), "the job file job.json");
       return d.file("out/./job.json");
     },
     OutputFiles::Access::update, "it is the job file job.json, which the run reads", kept_bytes},
    {"a symbolic link is not followed",
     [](const TempDir& d, OutputFiles&) {
       fs::create_symlink(d.file("outside/kept.txt"), out(d, "link.txt"));
       return out(d, "link.txt");
     },
     OutputFiles::Access::replace, "link.txt is a symbolic link", nullptr},
    {"a linked folder on the way is not followed",
     [](const TempDir& d, OutputFiles&) {
       fs::create_directory_symlink(d.file("outside"), out(d, "sub"));
       return out(d, "sub/kept.txt");
     },
     OutputFiles::Access::replace, "sub is a symbolic link", kept_bytes},
};

TEST(OutputFiles, OnlyARegularFileOfOneNameThatIsNoInputIsOpened) {
  for (const Case& c : cases) {
    TempDir dir;
    fs::create_directory(dir.file("out"));
    fs::create_directory(dir.file("outside"));
    write_file(dir.file("outside/kept.txt"), kept_bytes);
    OutputFiles outputs;
    ASSERT_TRUE(outputs.directory().open(dir.file("out")));
    const std::string path = c.make(dir, outputs);
    std::string why;
    const int fd = outputs.open(path, c.access, why);
    if (fd >= 0) ::close(fd);
    if (c.refused) {
      EXPECT_LT(fd, 0) << c.what;
      EXPECT_NE(why.find(c.refused), std::string::npos) << c.what << ": " << why;
    } else {
      EXPECT_GE(fd, 0) << c.what << ": " << why;
      EXPECT_TRUE(why.empty()) << c.what << ": " << why;
    }
    if (c.after) {
      EXPECT_EQ(read_file(path), c.after) << c.what;
    }
    // Nothing outside the output directory changed.
    EXPECT_EQ(read_file(dir.file("outside/kept.txt")), kept_bytes) << c.what;
  }
}

TEST(OutputFiles, TheNamesBesideAFileAreCheckedWithoutOpeningThem) {
  TempDir dir;
  fs::create_directory(dir.file("out"));
  write_file(dir.file("kept.db"), kept_bytes);
  OutputFiles outputs;
  ASSERT_TRUE(outputs.directory().open(dir.file("out")));
  std::string why;
  EXPECT_TRUE(outputs.check_name(out(dir, "l.db-wal"), why)) << why;
  EXPECT_TRUE(outputs.check_name(out(dir, "no/such/folder/l.db-wal"), why)) << why;
  mkfifo(out(dir, "l.db-journal").c_str(), 0666);
  EXPECT_FALSE(outputs.check_name(out(dir, "l.db-journal"), why));
  EXPECT_EQ(why, "it is a FIFO (named pipe), not a regular file");
  link(dir.file("kept.db").c_str(), out(dir, "l.db-shm").c_str());
  EXPECT_FALSE(outputs.check_name(out(dir, "l.db-shm"), why));
  EXPECT_NE(why.find("2 names"), std::string::npos) << why;
}

TEST(OutputFiles, AWrittenFileIsListedOnlyWhileItsNameLeadsToIt) {
  TempDir dir;
  fs::create_directory(dir.file("out"));
  OutputFiles outputs;
  ASSERT_TRUE(outputs.directory().open(dir.file("out")));
  std::string why;
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
    const int fd = outputs.open(out(dir, name), OutputFiles::Access::replace, why);
    ASSERT_GE(fd, 0) << why;
    outputs.wrote(out(dir, name), fd);
    ::close(fd);
  }
  // The same name again is one entry, in the place it was first written.
  const int again = outputs.open(out(dir, "a.txt"), OutputFiles::Access::replace, why);
  ASSERT_GE(again, 0) << why;
  outputs.wrote(dir.file("out/./a.txt"), again);
  ::close(again);
  ASSERT_EQ(outputs.written_order().size(), 3u);
  EXPECT_EQ(outputs.written_order()[0], OutputFiles::key(out(dir, "a.txt")));
  // Listed under the output directory's name as given.
  EXPECT_EQ(outputs.written().at(OutputFiles::key(out(dir, "a.txt"))).listed,
            out(dir, "a.txt"));
  EXPECT_TRUE(outputs.still_written(out(dir, "a.txt")));
  // Another process put another file in b.txt's place, and removed c.txt.
  write_file(dir.file("other.txt"), kept_bytes);
  fs::rename(dir.file("other.txt"), out(dir, "b.txt"));
  fs::remove(out(dir, "c.txt"));
  EXPECT_FALSE(outputs.still_written(out(dir, "b.txt")));
  EXPECT_FALSE(outputs.still_written(out(dir, "c.txt")));
  EXPECT_FALSE(outputs.still_written(out(dir, "never.txt")));
}

}  // namespace
