// Filerefs and files through the services: DISK, TEMP and DUMMY filerefs, generated names,
// files written in record and stream form and read back, positions, information, joined
// and full names, files with an encoding of their own, and the failures callers test for:
// refused devices, files that cannot be opened or written, unassigned filerefs.
#include "kernel/files/files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "host/services.h"
#include "kernel/core/kernel.h"
#include "kernel/core/log.h"
#include "kernel/core/text.h"
#include "tests/kernel/temp_dir.h"
#include "tests/support/file_size_limit.h"

namespace {

using namespace std::string_literals;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

constexpr int32_t read_mode = 0x1011;   // input, with the bits callers add
constexpr int32_t write_mode = 0x1012;  // output
// Reads and writes through one handle and keeps the content that is already there, where
// write_mode starts the file anew.
constexpr int32_t update_mode = 0x8;

// A kernel and a directory of its own for each test. A file is used in two steps: assign ties an
// 8-character fileref to a device and path, and open gives a handle whose table of entries does
// the reading, writing and positioning.
class FilesTest : public ::testing::Test {
 protected:
  FilesTest() {
    // The xx services take no kernel argument and find it through this global, so it is set before
    // any test body runs.
    v_global_gcb_anchor = k.gcb();
    k.log().set_stream(nullptr);
  }

  // Assigns name (8 characters) to device and path; answers the status.
  host::Status assign(char* name, const char* device, const std::string& path) {
    // The name is not const because a blank one is filled in with a generated name. The path goes
    // with its length, and both the session block and the options are left null.
    return xxrasgn(name, nullptr, device, path.data(), static_cast<int32_t>(path.size()), nullptr);
  }
  // Opens a file that is expected to open, and answers null if it did not. The check is an EXPECT
  // because an ASSERT cannot be used in a function that returns a value.
  host::FileHandle* open(const char* name, int32_t mode, int32_t format, int32_t record_length = 0,
                         int32_t encoding = 0) {
    host::FileOpenBlock block{};
    // The encoding id counts as given through a mode bit of its own, so the bit is set together
    // with a non-zero id.
    block.mode = mode | (encoding ? host::file_mode::encoding : 0);
    block.record_format = format;
    block.record_length = record_length;
    block.encoding_id = encoding;
    host::FileHandle* handle = nullptr;
    EXPECT_EQ(xxropen(&handle, name, nullptr, &block), 0) << name;
    return handle;
  }
  // Writes go through the handle's own table, with the handle's argument as the first parameter;
  // there is no service call for them. In record form one call is one record.
  static host::Status write(host::FileHandle* h, const std::string& bytes) {
    return h->entries->write(h->argument, bytes.data(), static_cast<int32_t>(bytes.size()), 0);
  }
  // Reads until the end of the file, count bytes asked each time; the answers in order.
  static std::vector<std::string> read_all(host::FileHandle* h, int32_t count) {
    std::vector<std::string> pieces;
    for (;;) {
      const char* data = nullptr;
      // Goes in as the number of bytes asked for and comes back as the number answered, so it is
      // set again for each read.
      int32_t n = count;
      host::Status s = h->entries->read(h->argument, &data, &n, 0);
      if (s == host::status::end_of_file) {
        EXPECT_EQ(n, 0);
        break;
      }
      EXPECT_EQ(s, 0);
      // A failure that came back on each call would otherwise keep the loop going.
      if (s != 0) break;
      // The read hands out a pointer to bytes that are not the caller's, so they are copied before
      // the next read.
      pieces.emplace_back(data, n);
    }
    return pieces;
  }
  // The byte offset of a position taken now.
  static double h_offset(host::FileHandle* h, std::vector<char>& position) {
    // No real offset is negative, so a call that leaves the value alone cannot pass for one that
    // answered.
    double offset = -1;
    // The caller must have sized the buffer from info.position_size. The position is first taken
    // in the handle's own form, and xxpos2b then turns it into bytes.
    EXPECT_EQ(h->entries->fill(h->argument, position.data()), 0);
    EXPECT_EQ(xxpos2b(h, &offset, position.data()), 0);
    return offset;
  }
  static std::string joined(const std::vector<std::string>& pieces) {
    std::string all;
    for (const auto& p : pieces) all += p;
    return all;
  }

  // Declared before the directory and so destroyed after it, which is why the tests close their
  // files in dir before they end.
  kernel::Kernel k;
  TempDir dir;
};

// ---- record and stream form

TEST_F(FilesTest, StreamFileIsWrittenAndReadBackByteForByte) {
  char name[] = "OUT     ";
  std::string path = dir.file("stream.bin");
  ASSERT_EQ(assign(name, "DISK    ", path), 0);
  host::FileHandle* out = open(name, write_mode, host::record_format::stream);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->direct_entries, nullptr);
  // The s suffix keeps the zero byte and what follows it; a plain literal would stop there when
  // made into a string.
  const std::string bytes = "hello \nworld\x00\xFF\r\n"s;
  // Two writes of uneven size, split inside a line: stream form adds nothing between them.
  ASSERT_EQ(write(out, bytes.substr(0, 5)), 0);
  ASSERT_EQ(write(out, bytes.substr(5)), 0);
  ASSERT_EQ(xxclose(out), 0);
  EXPECT_EQ(read_file(path), bytes);

  // Three characters in lower case find the fileref assigned as OUT with blanks: names are
  // compared without regard to case or padding.
  host::FileHandle* in = open("out", read_mode, host::record_format::stream);
  ASSERT_NE(in, nullptr);
  auto pieces = read_all(in, 4);
  EXPECT_EQ(joined(pieces), bytes);
  // A stream read may answer less than was asked but not more, here 4 bytes.
  for (const auto& p : pieces) EXPECT_LE(p.size(), 4u);
  EXPECT_EQ(xxclose(in), 0);
  EXPECT_EQ(k.files().open_files(), 0u);
}

TEST_F(FilesTest, DiskRecordsAreLinesAndReadBackOneByOne) {
  char name[] = "LINES   ";
  std::string path = dir.file("lines.txt");
  // With no device given the file is treated as DISK.
  ASSERT_EQ(assign(name, nullptr, path), 0);
  host::FileHandle* out = open(name, write_mode, host::record_format::record, -20000);
  const std::vector<std::string> records = {"<html>", "", "  body text", "</html>"};
  for (const auto& r : records) ASSERT_EQ(write(out, r), 0);
  ASSERT_EQ(xxclose(out), 0);
  // In a DISK file a record is a line: the empty record becomes a bare line feed, and leading
  // blanks stay.
  EXPECT_EQ(read_file(path), "<html>\n\n  body text\n</html>\n");

  host::FileHandle* in = open(name, read_mode, host::record_format::record);
  // Asking for 0 bytes is enough in record form, since a read answers the whole record.
  EXPECT_EQ(read_all(in, 0), records);
  xxclose(in);
}

TEST_F(FilesTest, TempRecordsKeepAnyByteAndTheFileGoesAtDeassignment) {
  // A blank name is replaced by a generated one, and the calls below use that name from the same
  // array.
  char name[] = "        ";
  ASSERT_EQ(assign(name, "TEMP    ", ""), 0);
  // A line feed and a zero byte inside a record rule out lines as the way to divide the file, and
  // 70000 bytes is more than a 16-bit length can hold.
  const std::vector<std::string> records = {"x\ny", "\0z"s, "", std::string(70000, 'q')};
  // 4114 is 0x1012, the write_mode above, and 4113 below is 0x1011, the read_mode.
  host::FileHandle* out = open(name, 4114, host::record_format::record);
  for (const auto& r : records) ASSERT_EQ(write(out, r), 0);
  ASSERT_EQ(xxclose(out), 0);
  host::FileHandle* in = open(name, 4113, host::record_format::record);
  EXPECT_EQ(read_all(in, 100), records) << "a record is answered whole";

  host::FileInfo info{};
  ASSERT_EQ(xxrinfo(in, name, nullptr, 1023, 0, &info), 0);
  // The kernel chose where the file lies, so its path is asked for while the fileref still exists.
  std::string path(info.name, info.name_length);
  EXPECT_EQ(std::string(info.device_type, 8), "TEMP    ");
  EXPECT_TRUE(std::filesystem::exists(path));
  xxclose(in);
  // The file outlives the close, as the reading back shows, and goes with the fileref.
  ASSERT_EQ(xxrdasg(name, nullptr), 0);
  EXPECT_FALSE(std::filesystem::exists(path));
}

// The file is left open and assigned when the kernel ends, and the whole temporary directory must
// still go.
TEST(FilesEnd, TemporaryFilesGoWhenTheKernelEnds) {
  std::string directory;
  {
    kernel::Kernel k;
    v_global_gcb_anchor = k.gcb();
    k.log().set_stream(nullptr);
    char name[] = "_#ZUNTMP";
    ASSERT_EQ(xxrasgn(name, nullptr, "TEMP    ", nullptr, 0, nullptr), 0);
    host::FileOpenBlock block{write_mode, host::record_format::stream};
    host::FileHandle* h = nullptr;
    ASSERT_EQ(xxropen(&h, name, nullptr, &block), 0);
    ASSERT_EQ(h->entries->write(h->argument, "left open", 9, 0), 0);
    // Copied out of the kernel, because the check comes after the kernel has been destroyed.
    directory = k.files().temporary_directory();
    ASSERT_TRUE(std::filesystem::exists(directory));
  }
  EXPECT_FALSE(std::filesystem::exists(directory));
}

TEST_F(FilesTest, DummyTakesEverythingAndGivesNothing) {
  char name[] = "NULL    ";
  ASSERT_EQ(assign(name, "DUMMY   ", ""), 0);
  // Opened for update so that one handle can show both sides: a write succeeds and keeps nothing,
  // and the first read is already the end of the file.
  host::FileHandle* h = open(name, update_mode, host::record_format::stream);
  EXPECT_EQ(write(h, "discarded"), 0);
  EXPECT_TRUE(read_all(h, 10).empty());
  xxclose(h);
}

TEST_F(FilesTest, UpdateReadsThenWritesInPlace) {
  std::string path = dir.file("update.txt");
  write_file(path, "abcdef");
  char name[] = "UPD     ";
  ASSERT_EQ(assign(name, nullptr, path), 0);
  host::FileHandle* h = open(name, update_mode, host::record_format::stream);
  const char* data = nullptr;
  int32_t n = 3;
  ASSERT_EQ(h->entries->read(h->argument, &data, &n, 0), 0);
  EXPECT_EQ(std::string(data, n), "abc");
  // The write lands where the read stopped, at offset 3, and covers "de". The "f" behind it stays,
  // since an update does not shorten the file.
  ASSERT_EQ(write(h, "XY"), 0);
  xxclose(h);
  EXPECT_EQ(read_file(path), "abcXYf");
}

TEST_F(FilesTest, PositionRecordsMoveTheNextRead) {
  std::string path = dir.file("digits.txt");
  write_file(path, "0123456789");
  char name[] = "DIGITS  ";
  ASSERT_EQ(assign(name, nullptr, path), 0);
  host::FileHandle* h = open(name, read_mode, host::record_format::stream);
  host::FileInfo info{};
  ASSERT_EQ(xxrinfo(h, name, nullptr, 309, 0, &info), 0);
  ASSERT_GT(info.position_size, 0);
  // The size of a position belongs to the open file and is asked for, not assumed; fill writes
  // that many bytes here.
  std::vector<char> position(info.position_size);
  const char* data = nullptr;
  int32_t n = 4;
  ASSERT_EQ(h->entries->read(h->argument, &data, &n, 0), 0);
  ASSERT_EQ(h->entries->fill(h->argument, position.data()), 0);
  double offset = -1;
  ASSERT_EQ(xxpos2b(h, &offset, position.data()), 0);
  EXPECT_EQ(offset, 4.0);
  // Back by two, as a reader that was answered more than it asked for does.
  ASSERT_EQ(h->entries->set_offset(h->argument, position.data(), offset - 2), 0);
  // set_offset has changed the saved position alone. The file moves with this call, from offset 4
  // back to 2, so the next three bytes are "234".
  ASSERT_EQ(h->entries->apply(h->argument, position.data()), 0);
  n = 3;
  ASSERT_EQ(h->entries->read(h->argument, &data, &n, 0), 0);
  EXPECT_EQ(std::string(data, n), "234");
  xxclose(h);
}

// Records of many lengths, enough to fill the stream's buffer many times over: whenever the
// file is flushed or asked about, it holds every record written so far; positions taken while
// writing and while reading are byte offsets, and a record file reads back from a position
// taken in the middle of its reading.
TEST_F(FilesTest, RecordsWrittenAndReadInBlocksAreWhereOtherReadersAndPositionsLook) {
  struct Case {
    const char* device;
    bool prefixed;  // a TEMP record keeps its length before it; a DISK record is a line
  };
  // The same 400 records go through both ways of marking where a record ends, and the expected
  // file is built beside them byte by byte.
  for (const Case c : {Case{"DISK    ", false}, Case{"TEMP    ", true}}) {
    SCOPED_TRACE(c.device);
    char name[] = "RECORDS ";
    ASSERT_EQ(assign(name, c.device, c.prefixed ? "" : dir.file("records.txt")), 0);
    host::FileHandle* out = open(name, write_mode, host::record_format::record);
    ASSERT_NE(out, nullptr);
    host::FileInfo info{};
    // Asked of the open file because a TEMP file's path is the kernel's choice; the same call
    // gives the size of a position.
    ASSERT_EQ(xxrinfo(out, name, nullptr, 1023, 0, &info), 0);
    const std::string path(info.name, info.name_length);
    std::vector<char> position(info.position_size);
    std::vector<std::string> records;
    std::string expected;
    for (int i = 0; i < 400; ++i) {
      // 251 is prime, so the lengths pass through every value from 0 to 250 before they repeat,
      // the empty record among them.
      std::string r(static_cast<size_t>(i * 37 % 251), static_cast<char>('a' + i % 26));
      ASSERT_EQ(write(out, r), 0);
      // The prefix is the length in four bytes, low byte first. The lengths here stay below 251,
      // so the second byte is 0 as well; the record for i = 1 starts with 37, 0, 0, 0.
      if (c.prefixed) expected += std::string{static_cast<char>(r.size()), static_cast<char>(r.size() >> 8), 0, 0};
      expected += r;
      if (!c.prefixed) expected += '\n';
      // The record is moved away last, after its text has been used for the write and for the
      // expected bytes.
      records.push_back(std::move(r));
      // Each look on its own, so that each must find the records.
      if (i % 159 == 7) {
        ASSERT_EQ(h_offset(out, position), static_cast<double>(expected.size()));
      } else if (i % 159 == 60) {
        ASSERT_EQ(xxrinfo(out, name, nullptr, 1023, 0, &info), 0);
        ASSERT_EQ(info.size, static_cast<double>(expected.size())) << "record " << i;
      } else if (i % 159 == 113) {
        // The file is read by its path while still open for writing, so what is buffered has to
        // have reached it.
        ASSERT_EQ(xxflush(out), 0);
        ASSERT_EQ(read_file(path), expected) << "record " << i;
      }
    }
    ASSERT_EQ(xxclose(out), 0);
    ASSERT_EQ(read_file(path), expected);

    host::FileHandle* in = open(name, read_mode, host::record_format::record);
    ASSERT_NE(in, nullptr);
    std::vector<std::string> first;
    // Counts what the reading has passed, the 4 bytes of prefix or the 1 line feed of each record
    // included.
    size_t offset = 0;
    for (int i = 0; i < 150; ++i) {
      const char* data = nullptr;
      int32_t n = 0;
      ASSERT_EQ(in->entries->read(in->argument, &data, &n, 0), 0);
      first.emplace_back(data, n);
      offset += (c.prefixed ? 4 : 1) + records[i].size();
    }
    EXPECT_EQ(first, std::vector<std::string>(records.begin(), records.begin() + 150));
    // The position must be that of record 150, not of however far ahead the kernel has read into
    // its buffer. It is also kept for going back.
    EXPECT_EQ(h_offset(in, position), static_cast<double>(offset));
    const std::vector<std::string> rest(records.begin() + 150, records.end());
    EXPECT_EQ(read_all(in, 0), rest);
    // Applied after the end of the file has been reached, so going back must also undo the end.
    ASSERT_EQ(in->entries->apply(in->argument, position.data()), 0);
    EXPECT_EQ(read_all(in, 0), rest) << "read again from the position";
    xxclose(in);
    // Gives the name back so that the next device can be assigned to it.
    ASSERT_EQ(xxrdasg(name, nullptr), 0);
  }
}

// A full disk (here a file size limit) is reported at the record at which a C stream with the
// kernel's buffer, writing the same lines one by one, first fails, and the close fails where
// the stream's does: the records are handed to the system a block at a time, no later.
TEST_F(FilesTest, AFullDiskIsReportedAtTheRecordAStreamWritingThemWouldReportIt) {
  // With its line feed a record is 101 bytes, and 2000 of them are 202000, above all four limits,
  // so a failure is certain in each run.
  const std::string record(100, 'r');
  constexpr int records = 2000;
  // The same size as the kernel's block, so that both hand their bytes over at the same records.
  // It is declared outside the loop because a stream must not outlive the buffer given to it.
  std::vector<char> buffer(kernel::file_stream_block);
  for (const rlim_t limit : {rlim_t{0}, rlim_t{5000}, rlim_t{12345}, rlim_t{150000}}) {
    SCOPED_TRACE(limit);
    // Starting at the number of records, it keeps that value when no write failed and the trouble
    // shows at the close.
    int stream_fails = records;  // at the close
    bool stream_closed = false;
    {
      std::FILE* s = std::fopen(dir.file("stream.txt").c_str(), "wb");
      ASSERT_NE(s, nullptr);
      std::setvbuf(s, buffer.data(), _IOFBF, buffer.size());
      // Set after the file has been opened and kept until after the close, because the last bytes
      // in the buffer are written there.
      const testing_support::FileSizeLimit full(limit);
      // Stops at the first failing record, which is the number the kernel's run is compared with.
      for (int i = 0; i < records && stream_fails == records; ++i)
        if (std::fwrite(record.data(), 1, record.size(), s) != record.size() || std::fputc('\n', s) == EOF)
          stream_fails = i;
      stream_closed = std::fclose(s) == 0;
      // If the stream had met no failure at all, the comparison below would prove nothing.
      ASSERT_FALSE(stream_closed && stream_fails == records) << "the limit is reached";
    }
    char name[] = "FULL    ";
    ASSERT_EQ(assign(name, nullptr, dir.file("full.txt")), 0);
    host::FileHandle* h = open(name, write_mode, host::record_format::record);
    ASSERT_NE(h, nullptr);
    int kernel_fails = records;
    host::Status closed = 0;
    {
      // The close belongs inside the limit here too, as it does for the stream.
      const testing_support::FileSizeLimit full(limit);
      for (int i = 0; i < records && kernel_fails == records; ++i)
        if (const host::Status s = write(h, record); s != 0) {
          EXPECT_EQ(s, host::status::file_io);
          kernel_fails = i;
        }
      closed = xxclose(h);
    }
    EXPECT_EQ(kernel_fails, stream_fails);
    // The close has to report lost bytes itself: a caller whose writes all succeeded would learn
    // of them nowhere else.
    EXPECT_EQ(closed, stream_closed ? 0 : host::status::file_io);
    // The path stays listed once, although the same file fails again under each limit.
    EXPECT_EQ(k.files().lost_output().count(dir.file("full.txt")), 1u);
  }
}

// ---- filerefs

TEST_F(FilesTest, BlankFilerefsGetDistinctGeneratedNames) {
  // Eight blanks ask for a generated name. The service writes it into the array, whose ninth byte
  // keeps it a C string.
  char first[] = "        ";
  char second[] = "        ";
  ASSERT_EQ(assign(first, nullptr, dir.file("a")), 0);
  ASSERT_EQ(assign(second, "TEMP    ", ""), 0);
  EXPECT_NE(std::string(first), "        ");
  EXPECT_NE(std::string(first), std::string(second));
  host::FileInfo info{};
  // A null handle asks about the fileref alone, with no file open.
  ASSERT_EQ(xxrinfo(nullptr, first, nullptr, 9, 0, &info), 0);
  EXPECT_EQ(std::string(info.name, info.name_length), dir.file("a"));
  EXPECT_EQ(std::string(info.device_type, 8), "DISK    ");
}

TEST_F(FilesTest, InformationOfAFilerefAndOfAnOpenFile) {
  std::string path = dir.file("info.txt");
  write_file(path, "12345");
  char name[] = "INFO    ";
  ASSERT_EQ(assign(name, nullptr, path), 0);
  host::FileInfo info{};
  // Before any open the size is that of the file on disk, 5 bytes; an encoding id of 0 says the
  // file has none of its own.
  ASSERT_EQ(xxrinfo(nullptr, "info    ", nullptr, 256, 0, &info), 0);
  EXPECT_EQ(info.size, 5.0);
  EXPECT_EQ(info.encoding_id, 0);
  // Opening for writing drops the five old bytes. The negative length is taken by its magnitude,
  // which comes back below as a write size of 4096.
  host::FileHandle* h = open(name, write_mode, host::record_format::stream, -4096);
  ASSERT_EQ(write(h, "abc"), 0);
  // Cleared so that the values checked next can only come from this call.
  info = {};
  ASSERT_EQ(xxrinfo(h, name, nullptr, 309, 0, &info), 0);
  EXPECT_EQ(std::string(info.name, info.name_length), path);
  // Nothing has been flushed or closed yet, so the size has to include bytes still in the buffer.
  EXPECT_EQ(info.size, 3.0) << "what was written counts, the old content is gone";
  EXPECT_EQ(info.write_size, 4096);
  EXPECT_EQ(info.position_size, 8);
  xxclose(h);
}

TEST_F(FilesTest, OpenAnswersTheRecordLengthInUse) {
  char name[] = "LEN     ";
  ASSERT_EQ(assign(name, nullptr, dir.file("len")), 0);
  struct Case {
    int32_t asked, answered;
  };
  // A negative length stands for its magnitude, a positive one is taken as it is, and 0 leaves the
  // choice to the kernel, which takes 8192.
  for (Case c : {Case{-8192, 8192}, Case{300, 300}, Case{0, 8192}}) {
    host::FileOpenBlock block{write_mode, host::record_format::stream, c.asked};
    host::FileHandle* h = nullptr;
    ASSERT_EQ(xxropen(&h, name, nullptr, &block), 0);
    // The open writes the length it settled on back into the caller's block.
    EXPECT_EQ(block.record_length, c.answered);
    xxclose(h);
  }
}

TEST_F(FilesTest, MemberOfALocationFileref) {
  char location[] = "LOC     ";
  // A directory can be assigned like a file; it then serves as the place for members.
  ASSERT_EQ(assign(location, nullptr, dir.path()), 0);
  char member[] = "        ";
  // Joins the path behind LOC with page.html into a new fileref. The member's name is blank, so it
  // is generated and written back for the open below. Both names go with their lengths, 3 and 9.
  ASSERT_EQ(xxrasgl(member, nullptr, "        ", location, 3, "page.html", 9, 1, 0, "        "), 0);
  host::FileHandle* h = open(member, write_mode, host::record_format::record);
  ASSERT_EQ(write(h, "<p>"), 0);
  xxclose(h);
  EXPECT_EQ(read_file(dir.file("page.html")), "<p>\n");
  // The location has to be assigned already; an unknown one gives the status of an unassigned
  // fileref.
  EXPECT_EQ(xxrasgl(member, nullptr, "        ", "NOSUCH", 6, "x", 1, 1, 0, "        "),
            host::status::fileref_not_assigned);
}

// ---- failures

TEST_F(FilesTest, CommandDevicesAndUnknownDevicesAreRefused) {
  struct Case {
    const char* device;
    const char* path;
    int32_t message;
  };
  // Two kinds of refusal: devices that would run or send something get message 11, other devices
  // that are not served get 12. A bar at either end of a path makes it a command, even under DISK
  // or with no device.
  const Case cases[] = {
      {"PIPE    ", "ls -l", 11},   {"PRINTER ", "lp", 11},      {"EMAIL   ", "x@y", 11},
      {"DISK    ", "| cat", 11},   {nullptr, "cat |", 11},      {"FTP     ", "host", 12},
      {"CATALOG ", "a.b.c.d", 12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // Emptied for each case, so that a message from the case before cannot satisfy the check.
    k.log().clear();
    char name[] = "CMD     ";
    EXPECT_EQ(assign(name, c.device, c.path), host::status::device_refused);
    EXPECT_TRUE(k.log().has_message(990, c.message));
    host::FileInfo info{};
    // A refused assignment leaves nothing behind: the name is still unassigned.
    EXPECT_EQ(xxrinfo(nullptr, name, nullptr, 9, 0, &info), host::status::fileref_not_assigned);
  }
}

TEST_F(FilesTest, FileThatCannotBeOpenedIsReportedWithItsPath) {
  struct Case {
    std::string path;
    int32_t mode;
  };
  std::filesystem::create_directory(dir.file("adir"));
  mkfifo(dir.file("fifo").c_str(), 0666);
  const Case cases[] = {
      {dir.file("adir"), write_mode},
      {dir.file("absent.txt"), read_mode},
      {dir.file("adir"), read_mode},
      // Only a regular file is written: a FIFO would hold the run, a device swallow it.
      {dir.file("fifo"), write_mode},
      {"/dev/null", write_mode},
      {"/dev/full", update_mode},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    k.log().clear();
    char name[] = "BAD     ";
    // The assignment succeeds for all of these; whether the path can be read or written is settled
    // at the open.
    ASSERT_EQ(assign(name, nullptr, c.path), 0);
    host::FileOpenBlock block{c.mode, host::record_format::stream};
    // Starts as something other than null, so that the check below shows the failed open has
    // cleared it.
    host::FileHandle* h = reinterpret_cast<host::FileHandle*>(1);
    EXPECT_EQ(xxropen(&h, name, nullptr, &block), host::status::file_not_opened);
    EXPECT_EQ(h, nullptr);
    ASSERT_TRUE(k.log().has_message(990, 10));
    // The path must be in the message, since the fileref alone would not tell a user which file
    // was meant.
    EXPECT_NE(k.log().all_text().find(c.path), std::string::npos);
  }
  EXPECT_EQ(k.files().open_files(), 0u);
}

// A file in a directory that does not exist can never be written: its assignment is refused
// with the path, so that a destination fails as it opens.
TEST_F(FilesTest, AFileInAMissingDirectoryIsNotAssigned) {
  char name[] = "BAD     ";
  const std::string path = dir.file("missing/dir/out.txt");
  // The refusal comes at the assignment and not at the open. A missing file in a directory that
  // exists can be assigned, as other tests here do before writing.
  EXPECT_EQ(assign(name, nullptr, path), host::status::file_not_opened);
  EXPECT_NE(k.log().all_text().find(path), std::string::npos);
  // The fileref must not exist afterwards, or a later open by that name would find it.
  EXPECT_EQ(k.files().find("BAD"), nullptr);
}

TEST_F(FilesTest, UnassignedFilerefsAndUnknownHandlesAnswerTheirStatus) {
  host::FileOpenBlock block{read_mode, host::record_format::stream};
  host::FileHandle* h = nullptr;
  EXPECT_EQ(xxropen(&h, "NOSUCH  ", nullptr, &block), host::status::fileref_not_assigned);
  EXPECT_EQ(xxrdasg("NOSUCH  ", nullptr), host::status::fileref_not_assigned);
  // A handle that no open gave out. Closing and flushing must recognise that and answer a status.
  host::FileHandle stranger{};
  EXPECT_EQ(xxclose(&stranger), host::status::bad_file_handle);
  EXPECT_EQ(xxflush(&stranger), host::status::bad_file_handle);
  // Closing a null handle through this call is no error.
  EXPECT_EQ(xxdclos(nullptr), 0);
  char name[] = "NOMODE  ";
  ASSERT_EQ(assign(name, nullptr, dir.file("x")), 0);
  // 0x1000 is the part read_mode and write_mode share as an added bit; with nothing else set, the
  // block does not say which way the file goes.
  host::FileOpenBlock no_mode{0x1000, host::record_format::stream};
  EXPECT_EQ(xxropen(&h, name, nullptr, &no_mode), host::status::bad_file_request);
  // A file opened for reading takes no writes.
  write_file(dir.file("x"), "x");
  h = open(name, read_mode, host::record_format::stream);
  // The direction is fixed at the open: the fileref itself may be used both ways, but this handle
  // may not.
  EXPECT_EQ(write(h, "y"), host::status::bad_file_request);
  xxclose(h);
}

TEST_F(FilesTest, FailedWriteIsReportedOnce) {
  char name[] = "FULL    ";
  const std::string path = dir.file("full.out");
  ASSERT_EQ(assign(name, nullptr, path), 0);
  // Makes writes to this path fail without a full disk. It is set before the open.
  k.files().fail_writes_to(path);
  host::FileHandle* h = open(name, write_mode, host::record_format::stream);
  ASSERT_NE(h, nullptr);
  // 65536 bytes in one call, repeated up to four times and followed by a flush, because a failure
  // shows when bytes leave the buffer and that may be later than the write that brought them.
  const std::string block(1 << 16, 'x');
  host::Status s = 0;
  for (int i = 0; i < 4 && s == 0; ++i) s = write(h, block);
  if (s == 0) s = xxflush(h);
  EXPECT_EQ(s, host::status::file_io);
  // The error stays with the handle: a write after the failure fails with the same status.
  EXPECT_EQ(write(h, block), host::status::file_io);
  xxclose(h);
  int reports = 0;
  for (const auto& r : k.log().records()) reports += r.set == 990 && r.number == 13;
  // At least two calls have failed by now and the handle has been closed, yet the user is to see
  // one message.
  EXPECT_EQ(reports, 1);
  // The file is named as one whose output was lost.
  EXPECT_EQ(k.files().lost_output().count(path), 1u);
}

// Under one writer per file (kelhost's runs), a second output into a file that is being
// written is refused with a message; other files, and reading, are not affected.
TEST_F(FilesTest, ASecondWriterOfAFileIsRefused) {
  // Switched on for this kernel alone; it is a setting and not the rule in the other tests.
  k.files().set_one_writer_per_file(true);
  char first[] = "FIRST   ", second[] = "SECOND  ", other[] = "OTHER   ";
  ASSERT_EQ(assign(first, nullptr, dir.file("same.txt")), 0);
  // The directory has to exist for the path through it and back to lead anywhere.
  std::filesystem::create_directory(dir.file("sub"));
  // The same file by another spelling, so a comparison of the two path texts would not notice the
  // second writer. Both assignments succeed; the refusal comes with the open.
  ASSERT_EQ(assign(second, nullptr, dir.file("./sub/../same.txt")), 0);
  ASSERT_EQ(assign(other, nullptr, dir.file("other.txt")), 0);
  host::FileHandle* h = open(first, write_mode, host::record_format::stream);
  ASSERT_NE(h, nullptr);
  host::FileOpenBlock block{};
  block.mode = write_mode;
  host::FileHandle* refused = nullptr;
  EXPECT_EQ(xxropen(&refused, second, nullptr, &block), host::status::file_not_opened);
  EXPECT_EQ(refused, nullptr);
  EXPECT_TRUE(k.log().has_message(990, 17));
  // The first file is still open here, so the rule is one writer for a file and not one for the
  // kernel.
  host::FileHandle* o = open(other, write_mode, host::record_format::stream);
  ASSERT_NE(o, nullptr);
  xxclose(o);
  // Once the first writer has closed the file, it may be written again.
  xxclose(h);
  host::FileHandle* again = open(first, write_mode, host::record_format::stream);
  ASSERT_NE(again, nullptr);
  xxclose(again);
}

// ---- names

TEST_F(FilesTest, JoinedNames) {
  struct Case {
    const char* name;
    const char* extension;
    const char* directory;
    const char* expected;
  };
  const Case cases[] = {
      {"report", "css     ", "/out", "/out/report.css"},
      {"page.html", "        ", "/out/", "/out/page.html"},
      {"page.html", nullptr, "", "page.html"},
      {"/abs/page.html", "        ", "/out", "/abs/page.html"},
      {"img", "png     ", "", "img.png"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    char buffer[1024];
    // Goes in as the room in the buffer and comes back as the length of the name, which has no NUL
    // counted in it.
    int32_t length = sizeof buffer;
    ASSERT_EQ(xxname(buffer, &length, c.name, static_cast<int32_t>(std::strlen(c.name)), c.extension,
                     c.directory, static_cast<int32_t>(std::strlen(c.directory))),
              0);
    EXPECT_EQ(std::string(buffer, length), c.expected);
  }
  char small[4];
  int32_t length = sizeof small;
  EXPECT_EQ(xxname(small, &length, "report", 6, "css     ", "/out", 4), host::status::name_too_long);
  // "/out/report.css" has 15 characters. The length needed is answered although only 4 fit, so a
  // caller can make room and ask again.
  EXPECT_EQ(length, 15);
}

TEST_F(FilesTest, FullPathsAndTheirDirectory) {
  char path[1024], directory[1024];
  int32_t path_length = sizeof path, directory_length = sizeof directory;
  // A relative name is completed with the current directory and the step through sub and back is
  // taken out. The directory comes back without a slash at its end.
  ASSERT_EQ(xxname2("sub/../out.html", 15, path, &path_length, directory, &directory_length), 0);
  std::string cwd = std::filesystem::current_path().string();
  EXPECT_EQ(std::string(path, path_length), cwd + "/out.html");
  EXPECT_EQ(std::string(directory, directory_length), cwd);

  char name[] = "ZUNGREF ";
  ASSERT_EQ(assign(name, nullptr, dir.file("graph.png")), 0);
  // Both lengths were changed by the first call and must be set to the full room again.
  path_length = sizeof path;
  directory_length = sizeof directory;
  // A name that is an assigned fileref is answered with the path behind it, not taken as a file of
  // that name in the current directory.
  ASSERT_EQ(xxname2("ZUNGREF ", 8, path, &path_length, directory, &directory_length), 0);
  EXPECT_EQ(std::string(path, path_length), dir.file("graph.png"));
  EXPECT_EQ(std::string(directory, directory_length), dir.path());

  path_length = 3;
  // The directory is optional and may be null. The path needs 6 characters where 3 are allowed,
  // and 6 is what comes back.
  EXPECT_EQ(xxname2("/a/b/c", 6, path, &path_length, nullptr, nullptr), host::status::name_too_long);
  EXPECT_EQ(path_length, 6);
}

// ---- encodings

TEST_F(FilesTest, FileWithItsOwnEncodingIsTranscoded) {
  ASSERT_EQ(k.gcb()->encoding->current_id, 29) << "the session is Latin-1";
  char name[] = "UTF8    ";
  std::string path = dir.file("utf8.txt");
  ASSERT_EQ(assign(name, nullptr, path), 0);
  // The last argument gives the file encoding 20, which is UTF-8, while the session stays at 29.
  // Records are converted on the way out and back on the way in.
  host::FileHandle* out = open(name, write_mode, host::record_format::record, 0, 20);
  ASSERT_EQ(write(out, "caf\xE9"), 0);
  xxclose(out);
  // The single byte E9 of the session becomes the two bytes C3 A9 in the file, so the file is one
  // byte longer than record and line feed.
  EXPECT_EQ(read_file(path), "caf\xC3\xA9\n");
  host::FileHandle* in = open(name, read_mode, host::record_format::record, 0, 20);
  EXPECT_EQ(read_all(in, 0), std::vector<std::string>{"caf\xE9"});
  host::FileInfo info{};
  ASSERT_EQ(xxrinfo(in, name, nullptr, 256, 0, &info), 0);
  EXPECT_EQ(info.encoding_id, 20);
  xxclose(in);
}

TEST_F(FilesTest, StreamReadThroughAnEncodingJoinsCharactersSplitAcrossChunks) {
  std::string path = dir.file("long.txt");
  // What the session should see: 8191 letters, one byte for the accented character, and a z.
  std::string latin1(8191, 'a');
  latin1 += "\xE9z";
  // 8191 bytes, then a two-byte character across the first 8192-byte read.
  write_file(path, std::string(8191, 'a') + "\xC3\xA9z");
  char name[] = "LONG    ";
  ASSERT_EQ(assign(name, nullptr, path), 0);
  host::FileHandle* in = open(name, read_mode, host::record_format::stream, 0, 20);
  // The pieces are joined before comparing, since the conversion decides how many bytes a read
  // answers.
  EXPECT_EQ(joined(read_all(in, 1000)), latin1);
  xxclose(in);
}

TEST_F(FilesTest, UnmappableCharactersBecomeQuestionMarksWithOneWarning) {
  // Changes the session of this test's kernel, so the conversion runs the other way from the tests
  // above.
  k.text().set_encoding_id(20);  // a UTF-8 session writing a Latin-1 file
  char name[] = "LATIN1  ";
  std::string path = dir.file("latin1.txt");
  ASSERT_EQ(assign(name, nullptr, path), 0);
  host::FileHandle* out = open(name, write_mode, host::record_format::stream, 0, 29);
  ASSERT_EQ(write(out, "caf\xC3"), 0);  // the character continues in the next write
  // The first byte completes the character begun in the write before. The two euro signs that
  // follow, three bytes each, have no place in Latin-1.
  ASSERT_EQ(write(out, "\xA9 \xE2\x82\xAC \xE2\x82\xAC"), 0);
  ASSERT_EQ(xxclose(out), 0);
  // The split character comes out as the one byte E9, and each euro sign as one question mark, not
  // one for each of its bytes.
  EXPECT_EQ(read_file(path), "caf\xE9 ? ?");
  int warnings = 0;
  for (const auto& r : k.log().records()) warnings += r.set == 990 && r.number == 16;
  // Two characters were replaced, but the file is reported once.
  EXPECT_EQ(warnings, 1);
}

TEST_F(FilesTest, UnknownFileEncodingIsRefused) {
  char name[] = "ENC     ";
  ASSERT_EQ(assign(name, nullptr, dir.file("enc")), 0);
  // The mode bit has to be set here by hand, or the id in the block would not count as given.
  host::FileOpenBlock block{write_mode | host::file_mode::encoding, host::record_format::stream};
  block.encoding_id = 999;
  host::FileHandle* h = nullptr;
  // An encoding that is not known stops the open itself, so no file is written with the wrong
  // bytes.
  EXPECT_EQ(xxropen(&h, name, nullptr, &block), host::status::unknown_encoding);
  EXPECT_EQ(h, nullptr);
}

}  // namespace
