// Member streams through the services: records written to members of a collection read back
// in order from each member, members kept in files that go with their collection, and the
// failures a writer must see: a write that does not reach the file, handles that are not
// open, a member read before it was written.
#include "kernel/files/member_streams.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/services.h"
#include "kernel/core/kernel.h"
#include "kernel/core/log.h"
#include "kernel/files/files.h"

namespace {

constexpr int32_t collection_kind = 1;
constexpr int32_t member_kind = 16;
constexpr int32_t read_mode = 1;
constexpr int32_t write_mode = 2;

class MemberStreamsTest : public ::testing::Test {
 protected:
  MemberStreamsTest() {
    v_global_gcb_anchor = k.gcb();
    k.log().set_stream(nullptr);
  }
  void* open_collection() {
    void* handle = nullptr;
    EXPECT_EQ(xysopen(nullptr, &handle, "WORK.", 5, 0, collection_kind, write_mode, nullptr), 0);
    return handle;
  }
  void* open_member(void* collection, const std::string& name, int32_t mode,
                    host::Status expected = 0) {
    void* handle = nullptr;
    EXPECT_EQ(xysopen(collection, &handle, name.data(), static_cast<int32_t>(name.size()), 0,
                      member_kind, mode, nullptr),
              expected);
    return handle;
  }
  // The records of a member up to its end mark, read as the document reads them.
  std::vector<std::string> records(void* collection, const std::string& name) {
    void* m = open_member(collection, name, read_mode);
    std::vector<std::string> out;
    int32_t length = 0;
    while (xysread(m, "i", &length) == 0 && length != -1) {
      std::string bytes(static_cast<size_t>(length), '\0');
      EXPECT_EQ(xysread(m, "*c", length, bytes.data()), 0);
      out.push_back(bytes);
    }
    EXPECT_EQ(length, -1) << "the member ends with its end mark";
    EXPECT_EQ(xysclos(m, 0), 0);
    return out;
  }
  size_t files_in_temporary_directory() {
    const std::string& dir = k.files().temporary_directory();
    size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) n += entry.is_regular_file();
    return n;
  }

  kernel::Kernel k;
};

TEST_F(MemberStreamsTest, RecordsOfInterleavedMembersReadBackInOrderPerMember) {
  void* c = open_collection();
  void* fonts = open_member(c, "_fonts_", write_mode);
  void* body = open_member(c, "_body_", write_mode);
  const std::string binary("a\0b\xff", 4);
  EXPECT_EQ(xyswrit(fonts, "*c", 5, "{\\rtf"), 0);
  EXPECT_EQ(xyswrit(body, "*c", 4, binary.data()), 0);
  EXPECT_EQ(xyswrit(body, "*c", 0, ""), 0);
  EXPECT_EQ(xyswrit(fonts, "*ci", 1, "}", -1), 0);
  EXPECT_EQ(xyswrit(body, "i", -1), 0);
  EXPECT_EQ(xysclos(fonts, 0), 0);
  EXPECT_EQ(xysclos(body, 0), 0);
  EXPECT_EQ(records(c, "_fonts_"), (std::vector<std::string>{"{\\rtf", "}"}));
  EXPECT_EQ(records(c, "_body_"), (std::vector<std::string>{binary, ""}));
  EXPECT_EQ(xysclos(c, 0), 0);
}

TEST_F(MemberStreamsTest, CollectionsAreAnonymousAndApart) {
  void* first = open_collection();
  void* second = open_collection();
  ASSERT_NE(first, second);
  void* a = open_member(first, "_body_", write_mode);
  void* b = open_member(second, "_body_", write_mode);
  EXPECT_EQ(xyswrit(a, "*ci", 3, "one", -1), 0);
  EXPECT_EQ(xyswrit(b, "*ci", 3, "two", -1), 0);
  EXPECT_EQ(xysclos(a, 0), 0);
  EXPECT_EQ(xysclos(b, 0), 0);
  EXPECT_EQ(records(first, "_body_"), std::vector<std::string>{"one"});
  EXPECT_EQ(records(second, "_body_"), std::vector<std::string>{"two"});
}

TEST_F(MemberStreamsTest, MembersLiveInFilesThatGoWithTheirCollection) {
  void* c = open_collection();
  void* m = open_member(c, "_body_", write_mode);
  const std::string long_text(100000, 'x');
  EXPECT_EQ(xyswrit(m, "*c", static_cast<int32_t>(long_text.size()), long_text.data()), 0);
  EXPECT_EQ(files_in_temporary_directory(), 1u);
  EXPECT_EQ(xysclos(m, 0), 0);
  EXPECT_EQ(xysclos(c, 0), 0);
  EXPECT_EQ(files_in_temporary_directory(), 0u);
  EXPECT_EQ(k.files().member_streams().open_collections(), 0u);
}

TEST_F(MemberStreamsTest, CollectionsLeftOpenGoAtTheEnd) {
  void* c = open_collection();
  open_member(c, "_fonts_", write_mode);
  EXPECT_EQ(k.files().member_streams().open_collections(), 1u);
  k.files().end();
  EXPECT_EQ(k.files().member_streams().open_collections(), 0u);
}

TEST_F(MemberStreamsTest, ReopeningForWritingEmptiesAMember) {
  void* c = open_collection();
  void* m = open_member(c, "_body_", write_mode);
  EXPECT_EQ(xyswrit(m, "*ci", 3, "old", -1), 0);
  EXPECT_EQ(xysclos(m, 0), 0);
  m = open_member(c, "_body_", write_mode);
  EXPECT_EQ(xyswrit(m, "*ci", 3, "new", -1), 0);
  EXPECT_EQ(xysclos(m, 0), 0);
  EXPECT_EQ(records(c, "_body_"), std::vector<std::string>{"new"});
}

// Runs of every length about the file's block (words and short runs gathered, long ones
// handed over with the block before them, read back straight into the reader's buffer) come
// back as written, and the file holds them in order, each after its length.
TEST_F(MemberStreamsTest, RunsAboutTheBlockReadBackAsWritten) {
  const size_t block = kernel::file_stream_block;
  const std::vector<size_t> lengths = {0,         1,         3,         block / 2 - 5, block / 2,
                                       block - 4, block - 3, block,     block + 1,     17,
                                       2 * block, 5,         block / 2 + 1, 3 * block + 7, 2};
  void* c = open_collection();
  void* m = open_member(c, "_body_", write_mode);
  std::vector<std::string> written;
  std::string file;
  for (size_t i = 0; i < lengths.size(); ++i) {
    std::string run(lengths[i], '\0');
    for (size_t b = 0; b < run.size(); ++b) run[b] = static_cast<char>('a' + (b * 7 + i) % 26);
    const auto n = static_cast<int32_t>(run.size());
    ASSERT_EQ(xyswrit(m, "*c", n, run.data()), 0);
    file.append(reinterpret_cast<const char*>(&n), sizeof n).append(run);
    written.push_back(std::move(run));
  }
  const int32_t end = -1;
  ASSERT_EQ(xyswrit(m, "i", end), 0);
  file.append(reinterpret_cast<const char*>(&end), sizeof end);
  ASSERT_EQ(xysclos(m, 0), 0);
  EXPECT_EQ(records(c, "_body_"), written);
  // Read again a word and a few bytes at a time: the reads cross the blocks anywhere.
  m = open_member(c, "_body_", read_mode);
  std::string back;
  for (char bytes[7]; xysread(m, "*c", 7, bytes) == 0;) back.append(bytes, 7);
  EXPECT_EQ(back, file.substr(0, file.size() / 7 * 7));
  EXPECT_EQ(xysclos(m, 0), 0);
}

TEST_F(MemberStreamsTest, AFailedWriteIsAFailureAndLoggedOnce) {
  void* c = open_collection();
  void* m = open_member(c, "_body_", write_mode);
  k.files().member_streams().fail_writes(true);
  EXPECT_TRUE(host::failed(xyswrit(m, "*c", 3, "abc")));
  EXPECT_TRUE(host::failed(xyswrit(m, "i", -1)));
  int logged = 0;
  for (const auto& r : k.log().records())
    logged += r.kind == kernel::LogRecord::Kind::message && r.set == 990 && r.number == 13;
  EXPECT_EQ(logged, 1);
}

TEST_F(MemberStreamsTest, MisusedHandlesAreRefused) {
  void* c = open_collection();
  // A member not yet written cannot be read; one open for writing cannot be opened again.
  open_member(c, "_styles_", read_mode, host::status::file_not_opened);
  void* m = open_member(c, "_body_", write_mode);
  open_member(c, "_body_", write_mode, host::status::file_not_opened);
  int32_t word = 0;
  EXPECT_TRUE(host::failed(xysread(m, "i", &word))) << "a member open for writing is not read";
  EXPECT_TRUE(host::failed(xyswrit(m, "x", 1))) << "an unknown format letter";
  EXPECT_EQ(xysclos(m, 0), 0);
  EXPECT_TRUE(host::failed(xysclos(m, 0))) << "a member closed twice";
  void* r = open_member(c, "_body_", read_mode);
  EXPECT_EQ(xysread(r, "i", &word), host::status::end_of_file);
  EXPECT_TRUE(host::failed(xyswrit(r, "i", 1))) << "a member open for reading is not written";
  EXPECT_EQ(xysclos(c, 0), 0);
  EXPECT_TRUE(host::failed(xyswrit(r, "i", 1))) << "its collection closed it";
  void* none = nullptr;
  EXPECT_TRUE(host::failed(xysopen(c, &none, "_body_", 6, 0, member_kind, write_mode, nullptr)));
}

}  // namespace
