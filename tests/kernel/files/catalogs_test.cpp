// Catalogs through the services: libraries and catalogs under the root, members written
// with xlmwrit and read back record for record, positioning, cut records, member look-up
// and names, host files, and the failures callers test for: an absent library, catalog or
// entry, a damaged member, a root that does not exist.
#include "kernel/files/catalogs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "host/services.h"
#include "kernel/core/kernel.h"
#include "kernel/core/log.h"
#include "tests/kernel/temp_dir.h"

namespace {

using namespace std::string_literals;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

// Equality takes in the type as well as the bytes, so comparing two vectors of these finds a
// record that came back with the right text under the wrong type.
struct Record {
  int16_t type;
  std::string bytes;
  bool operator==(const Record&) const = default;
};

// Fills a fixed field of a parameter block the way the services take names: blanks to the full
// size, no terminating NUL. "PSL" in a field of 8 becomes PSL and five blanks. A name longer than
// the field is cut to it.
void copy_name(char* field, size_t size, const std::string& name) {
  std::memset(field, ' ', size);
  std::memcpy(field, name.data(), std::min(size, name.size()));
}

// A kernel and an empty root directory for each test. The helpers below fill the parameter blocks;
// the opens hand back untyped handles that the test passes on and closes itself.
class CatalogsTest : public ::testing::Test {
 protected:
  CatalogsTest() {
    // The xl and xho services take no kernel argument, so this global has to point at the kernel
    // of the running test before the first call.
    v_global_gcb_anchor = k.gcb();
    // Without a stream the messages are still kept as records, which is what has_message, records
    // and all_text look at.
    k.log().set_stream(nullptr);
    k.catalogs().set_root(root.path());
  }

  // Answers the status unchecked, so that the same helper serves the tests that expect a refusal.
  host::Status open_catalog(const std::string& library, const std::string& catalog, int32_t mode, void** handle) {
    host::CatalogOpenBlock block{};
    copy_name(block.library, sizeof block.library, library);
    // The length is that of the whole name while the copy below stops at the field's end, so a
    // name given here must fit the field.
    block.name_length = static_cast<int16_t>(catalog.size());
    copy_name(block.name, sizeof block.name, catalog);
    block.mode = mode;
    return xlopen(&block, handle);
  }
  // Returned by value and kept by the caller, because the open writes its answer, the longest
  // record's length, back into record_length. A null catalog is passed for host files, which
  // belong to no opened catalog.
  static host::EntryBlock entry(void* catalog, const std::string& name, const std::string& type, int32_t mode) {
    host::EntryBlock block{};
    block.catalog = catalog;
    block.name_length = static_cast<int16_t>(name.size());
    copy_name(block.name, sizeof block.name, name);
    copy_name(block.type, sizeof block.type, type);
    block.mode = mode;
    return block;
  }
  // Describes a member to look up without opening it, for xlmfind and xlminfo; unlike an entry
  // block it carries no mode.
  static host::MemberRequest request(void* catalog, const std::string& name, const std::string& type) {
    host::MemberRequest r{};
    r.catalog = catalog;
    r.name_length = static_cast<int16_t>(name.size());
    copy_name(r.name, sizeof r.name, name);
    copy_name(r.type, sizeof r.type, type);
    return r;
  }
  // Opens, writes and closes a whole member. A failed ASSERT returns from this helper but not from
  // the test that called it, so the test goes on and fails again at its own checks.
  static void write_member(void* catalog, const std::string& name, const std::string& type,
                           const std::vector<Record>& records) {
    host::EntryBlock block = entry(catalog, name, type, host::member_mode::write);
    void* member = nullptr;
    ASSERT_EQ(xlmopen(&block, &member), 0);
    for (const auto& r : records) {
      host::RecordBlock record{};
      // The block serves reads too, so its pointer is not const; the cast lets the text of a const
      // record be passed for writing.
      record.record = const_cast<char*>(r.bytes.data());
      record.length = static_cast<int32_t>(r.bytes.size());
      record.type = r.type;
      ASSERT_EQ(xlmwrit(member, &record), 0);
    }
    // The close is part of the writing: until then a reader of the same name still gets the older
    // copy.
    ASSERT_EQ(xlmclos(member, 0), 0);
  }
  // Every record up to the end of the member, read into a buffer of the longest record.
  static std::vector<Record> read_member(void* member, int32_t longest) {
    std::vector<Record> records;
    // At least one byte, so that a member of nothing but empty records, with a longest length of
    // 0, still has a buffer to point at.
    std::vector<char> buffer(std::max(longest, 1));
    for (;;) {
      // A new block for each read, because the read answers its length in the same field. Left in
      // place, the length 1 of a first record would cut the next one to 1 byte. The zero length
      // asks for the longest record, so the buffer must hold at least that many bytes.
      host::RecordBlock record{};
      record.record = buffer.data();
      host::Status s = xlmread(member, &record);
      // The end is the normal way out, so it is tested before the check for success.
      if (host::same_status(s, host::status::end_of_records)) break;
      EXPECT_EQ(s, 0);
      // Leaves the loop on any other status, since a failure that repeats would otherwise keep it
      // running.
      if (s != 0) break;
      // Built from pointer and length, so a zero byte inside a record does not end it.
      records.push_back({record.type, std::string(buffer.data(), record.length)});
    }
    return records;
  }

  // Declared before the kernel and so destroyed after it: the directory is still there while the
  // kernel finishes whatever a test left open.
  TempDir root;
  kernel::Kernel k;
};

// Records chosen to be awkward: an empty one, one with a zero byte, a line feed and a byte above
// 127, a negative type, and one of 5000 bytes, which is the longest. The count of 4 is needed
// because the literal begins with a zero byte.
const std::vector<Record> sample = {
    {1, "StartFontMetrics 4.1"}, {1, ""}, {94, std::string("\x00\x01\n\xFF", 4)}, {-3, std::string(5000, 'z')}, {1, "end"},
};

TEST_F(CatalogsTest, MemberWrittenWithXlmwritReadsBackRecordForRecord) {
  void* catalog = nullptr;
  ASSERT_EQ(open_catalog("WORK", "Fonts", host::catalog_mode::create, &catalog), 0);
  write_member(catalog, "helvetica", "PSL", sample);
  // Library, catalog, member and type become lower-case host names, whatever case they were
  // written in: WORK, Fonts, helvetica and PSL give work/fonts/helvetica.psl.
  EXPECT_TRUE(std::filesystem::exists(root.file("work/fonts/helvetica.psl")));
  // The file starts with a header line, then for each record a line with type and length, the
  // bytes, and a line feed. The 35 characters are 9 of header, 5 of "1 20" with its line feed, and
  // 21 of the record with its own.
  EXPECT_EQ(read_file(root.file("work/fonts/helvetica.psl")).substr(0, 35), "KELCAT 1\n1 20\nStartFontMetrics 4.1\n");

  // Opened in another case, and with a type already padded to 8 characters: neither changes which
  // member is found.
  host::EntryBlock block = entry(catalog, "HELVETICA", "psl     ", host::member_mode::read);
  void* member = nullptr;
  ASSERT_EQ(xlmopen(&block, &member), 0);
  EXPECT_EQ(block.record_length, 5000) << "the open answers the longest record";
  EXPECT_EQ(read_member(member, block.record_length), sample);
  // Reading on after the end gives the end status again rather than an error or the first record,
  // even with no buffer in the block.
  host::RecordBlock after{};
  EXPECT_EQ(xlmread(member, &after), host::status::end_of_records);
  EXPECT_EQ(host::status_key(xlmread(member, &after)), 0x1C00Au);
  EXPECT_EQ(xlmclos(member, 0), 0);
  EXPECT_EQ(xlclose(catalog, 0), 0);
  // Closing must give back both kinds of handle; a count left above zero would mean the kernel
  // still holds one.
  EXPECT_EQ(k.catalogs().open_members(), 0u);
  EXPECT_EQ(k.catalogs().open_catalogs(), 0u);
}

// Records are handed to the file in pieces: a member far longer than one piece, its records
// of every size and both signs of type, reads back whole and in order.
TEST_F(CatalogsTest, LongMemberReadsBackRecordForRecord) {
  void* catalog = nullptr;
  ASSERT_EQ(open_catalog("WORK", "Fonts", host::catalog_mode::create, &catalog), 0);
  std::vector<Record> records;
  // Types run from -3 to 3, and since 37 and 301 share no factor the lengths pass through every
  // value from 0 to 300 before repeating. For i = 9 the record has type -1 and 333 % 301 = 32
  // letters j.
  for (int i = 0; i < 3000; ++i)
    records.push_back({static_cast<int16_t>(i % 7 - 3), std::string(static_cast<size_t>(i * 37 % 301), static_cast<char>('a' + i % 26))});
  write_member(catalog, "long", "PSL", records);
  host::EntryBlock block = entry(catalog, "LONG", "PSL", host::member_mode::read);
  void* member = nullptr;
  ASSERT_EQ(xlmopen(&block, &member), 0);
  EXPECT_EQ(read_member(member, block.record_length), records);
  EXPECT_EQ(xlmclos(member, 0), 0);
  EXPECT_EQ(xlclose(catalog, 0), 0);
}

// The last argument of xlmpoin chooses the origin: 1 counts from the start of the member, 0 from
// the current record. The number is that of records passed over, so 2 from the start makes the
// third record the next one.
TEST_F(CatalogsTest, PositioningChoosesTheNextRecord) {
  void* catalog = nullptr;
  ASSERT_EQ(open_catalog("WORK", "GSEG", host::catalog_mode::create, &catalog), 0);
  write_member(catalog, "graph", "GRSEG", {{1, "a"}, {2, "b"}, {3, "c"}});
  host::EntryBlock block = entry(catalog, "graph", "GRSEG", host::member_mode::read);
  void* member = nullptr;
  ASSERT_EQ(xlmopen(&block, &member), 0);
  EXPECT_EQ(read_member(member, block.record_length).size(), 3u);
  // The reading above ran to the end, so the position must go back before anything can be read
  // again.
  ASSERT_EQ(xlmpoin(member, 0, 1), 0);  // rewind
  ASSERT_EQ(xlmpoin(member, 1, 0), 0);  // skip one
  EXPECT_EQ(read_member(member, block.record_length), (std::vector<Record>{{2, "b"}, {3, "c"}}));
  ASSERT_EQ(xlmpoin(member, 2, 1), 0);
  EXPECT_EQ(read_member(member, block.record_length), (std::vector<Record>{{3, "c"}}));
  // With three records, 4 lies beyond the end. A negative place and an origin other than 0 or 1
  // get the same refusal.
  EXPECT_EQ(xlmpoin(member, 4, 1), host::status::bad_catalog_request);
  EXPECT_EQ(xlmpoin(member, -1, 1), host::status::bad_catalog_request);
  EXPECT_EQ(xlmpoin(member, 0, 2), host::status::bad_catalog_request);
  xlmclos(member, 0);
  xlclose(catalog, 0);
}

// A record longer than the buffer is delivered as far as it fits, with a status that says so, and
// the rest of it is dropped: the next read starts at the next record.
TEST_F(CatalogsTest, RecordLongerThanTheBufferIsCutToIt) {
  void* catalog = nullptr;
  ASSERT_EQ(open_catalog("WORK", "GSEG", host::catalog_mode::create, &catalog), 0);
  write_member(catalog, "graph", "GRSEG", {{7, std::string(200, 'h')}, {8, "next"}});
  host::EntryBlock block = entry(catalog, "graph", "GRSEG", host::member_mode::read);
  void* member = nullptr;
  ASSERT_EQ(xlmopen(&block, &member), 0);
  char buffer[90];
  // The filler makes a write beyond the stated 80 bytes visible in the last 10.
  std::memset(buffer, '#', sizeof buffer);
  host::RecordBlock record{buffer, 80};
  // The status is not zero, though the data is usable. The remainder compares its low 22 bits
  // only.
  EXPECT_EQ(host::status_key(xlmread(member, &record)) % 0x400000u, 114748u);
  // The length answered is that of the bytes delivered, 80, and not the 200 of the record as
  // stored.
  EXPECT_EQ(record.length, 80);
  EXPECT_EQ(record.type, 7);
  EXPECT_EQ(std::string(buffer, 90), std::string(80, 'h') + std::string(10, '#'));
  // The block is set up again because the read has changed its length and type.
  record = {buffer, 80};
  EXPECT_EQ(xlmread(member, &record), 0);
  EXPECT_EQ(std::string(buffer, record.length), "next");
  xlmclos(member, 0);
  xlclose(catalog, 0);
}

TEST_F(CatalogsTest, MembersAreFoundAndNamed) {
  void* catalog = nullptr;
  ASSERT_EQ(open_catalog("gdevice0", "devices", host::catalog_mode::create, &catalog), 0);
  write_member(catalog, "PNG", "DEV", {{1, "entry"}});
  // The member was written as PNG and is asked for as png: look-up ignores case.
  host::MemberRequest found = request(catalog, "png", "DEV");
  EXPECT_EQ(xlmfind(&found), 0);
  host::MemberRequest answer{};
  ASSERT_EQ(xlminfo(&found, 0, 10, &answer), 0);
  EXPECT_GT(answer.date, 0.0);
  // Request and answer are the same block here, so the service has to take what it needs from the
  // request before it writes the answer.
  ASSERT_EQ(xlminfo(&found, 0, 8, &found), 0) << "the request may take its own answer";
  EXPECT_EQ(found.date, answer.date);
  host::MemberRequest absent = request(catalog, "GIF", "DEV");
  EXPECT_EQ(xlmfind(&absent), host::status::no_entry);
  EXPECT_EQ(xlminfo(&absent, 0, 10, &answer), host::status::no_entry);

  host::EntryBlock block = entry(catalog, "png", "dev", host::member_mode::read);
  void* member = nullptr;
  ASSERT_EQ(xlmopen(&block, &member), 0);
  char name[64];
  // Goes in as the room in the buffer and comes back as the length of the name.
  int32_t length = sizeof name;
  ASSERT_EQ(xlname(member, name, &length), 0);
  // The name is put together from library, catalog, member and type in upper case, although the
  // member was opened as png.dev.
  EXPECT_EQ(std::string(name, length), "GDEVICE0.DEVICES.PNG.DEV");
  length = 5;
  EXPECT_EQ(xlname(member, name, &length), host::status::name_too_long);
  // When the room is too small the length still comes back as the one needed, 8 + 7 + 3 + 3
  // letters and 3 points, so a caller can make room and ask again.
  EXPECT_EQ(length, 24);
  xlmclos(member, 0);
  xlclose(catalog, 0);
}

// A member open for writing and a reader of the same name do not disturb each other: the reader
// gets the old records until the writer closes.
TEST_F(CatalogsTest, MemberBeingWrittenReplacesItsOldCopyWhenClosed) {
  void* catalog = nullptr;
  ASSERT_EQ(open_catalog("WORK", "HTML", host::catalog_mode::create, &catalog), 0);
  write_member(catalog, "body", "HTML", {{1, "old"}});
  host::EntryBlock block = entry(catalog, "body", "HTML", host::member_mode::write);
  void* writing = nullptr;
  ASSERT_EQ(xlmopen(&block, &writing), 0);
  host::RecordBlock record{const_cast<char*>("new"), 3, 1};
  ASSERT_EQ(xlmwrit(writing, &record), 0);
  host::EntryBlock read_block = entry(catalog, "body", "HTML", host::member_mode::read);
  void* reading = nullptr;
  // The writer already holds the record "new" at this moment, yet the open finds the old copy.
  ASSERT_EQ(xlmopen(&read_block, &reading), 0);
  EXPECT_EQ(read_member(reading, read_block.record_length), (std::vector<Record>{{1, "old"}}));
  xlmclos(reading, 0);
  ASSERT_EQ(xlmclos(writing, 0), 0);
  // The name is looked up afresh at this open, so after the writer's close it leads to the new
  // copy.
  ASSERT_EQ(xlmopen(&read_block, &reading), 0);
  EXPECT_EQ(read_member(reading, read_block.record_length), (std::vector<Record>{{1, "new"}}));
  xlmclos(reading, 0);
  xlclose(catalog, 0);
}

// Members held in the kernel: lines and fixed pieces read record for record (type 1, the
// longest answered at the open), positioned, cut, found and named; nothing is written under
// the root, and a member file of a site's own there is read instead.
TEST_F(CatalogsTest, BuiltInMembersAreReadInPlaceAndASitesOwnFileComesFirst) {
  // Static, so that the texts outlive the fixture's kernel, which is destroyed after the locals of
  // the test body. The last line feed ends the fourth line and does not start a fifth, empty
  // record.
  static const std::string lines = "StartFontMetrics 4.1\n\nC 32 ; WX 278\nEndFontMetrics\n";
  static const std::string pieces = "abcdefghij";
  // The number after the text tells how it is divided: 0 reads it as lines, 4 as pieces of 4
  // bytes. The 10 letters then give pieces of 4, 4 and 2.
  k.catalogs().add_built_in("SITEHELP", "fonts", {{"Helvetica", "PSL", lines, 0}, {"Helvetica", "PCL", pieces, 4}});
  void* catalog = nullptr;
  // The library has no directory under the root, so this read-only open succeeds on the built-in
  // members alone.
  ASSERT_EQ(open_catalog("sitehelp", "FONTS", host::catalog_mode::read, &catalog), 0) << k.log().all_text();
  struct Case {
    const char* type;
    int16_t longest;
    std::vector<Record> records;
  };
  const Case cases[] = {
      {"PSL", 20, {{1, "StartFontMetrics 4.1"}, {1, ""}, {1, "C 32 ; WX 278"}, {1, "EndFontMetrics"}}},
      {"pcl", 4, {{1, "abcd"}, {1, "efgh"}, {1, "ij"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    host::EntryBlock block = entry(catalog, "HELVETICA", c.type, host::member_mode::read);
    void* member = nullptr;
    ASSERT_EQ(xlmopen(&block, &member), 0);
    EXPECT_EQ(block.record_length, c.longest);
    EXPECT_EQ(read_member(member, block.record_length), c.records);
    // Two records in from the start: the text in lines has two left, the one in pieces only its
    // last, "ij".
    ASSERT_EQ(xlmpoin(member, 2, 1), 0);
    EXPECT_EQ(read_member(member, block.record_length), std::vector<Record>(c.records.begin() + 2, c.records.end()));
    ASSERT_EQ(xlmpoin(member, 0, 1), 0);
    // Shorter than the first record of both members, so the read below must report a cut just as
    // it does for a member from a file.
    char buffer[3];
    host::RecordBlock record{buffer, 3};
    EXPECT_EQ(host::status_key(xlmread(member, &record)) % 0x400000u, 114748u) << "cut";
    EXPECT_EQ(std::string(buffer, 3), c.records[0].bytes.substr(0, 3));
    // One more than the number of records: 5 for the lines and 4 for the pieces.
    EXPECT_EQ(xlmpoin(member, static_cast<int32_t>(c.records.size()) + 1, 1), host::status::bad_catalog_request);
    char name[64];
    int32_t length = sizeof name;
    ASSERT_EQ(xlname(member, name, &length), 0);
    // The std::string makes this a comparison of text; two plain literals would be compared by
    // address.
    EXPECT_EQ(std::string(name, length), "SITEHELP.FONTS.HELVETICA." + std::string(c.type == std::string("pcl") ? "PCL" : "PSL"));
    EXPECT_EQ(xlmclos(member, 0), 0);
    host::MemberRequest found = request(catalog, "helvetica", c.type);
    EXPECT_EQ(xlmfind(&found), 0);
  }
  host::MemberRequest absent = request(catalog, "Courier", "PSL");
  EXPECT_EQ(xlmfind(&absent), host::status::no_entry);
  // A catalog with built-in members still answers no_entry for a name that is neither built in nor
  // in a file.
  host::EntryBlock absent_block = entry(catalog, "Courier", "PSL", host::member_mode::read);
  void* member = nullptr;
  EXPECT_EQ(xlmopen(&absent_block, &member), host::status::no_entry);
  EXPECT_FALSE(std::filesystem::exists(root.file("sitehelp"))) << "nothing is written under the root";

  // A site's own member, written into the same catalog, is read instead of the kernel's.
  write_member(catalog, "Helvetica", "PSL", {{1, "StartFontMetrics 2.0"}});
  // The catalog handle was opened before the file existed, so the choice between file and built-in
  // text is made as the member is opened, not once for the catalog.
  host::EntryBlock block = entry(catalog, "Helvetica", "PSL", host::member_mode::read);
  ASSERT_EQ(xlmopen(&block, &member), 0);
  EXPECT_EQ(read_member(member, block.record_length), (std::vector<Record>{{1, "StartFontMetrics 2.0"}}));
  xlmclos(member, 0);
  EXPECT_EQ(xlclose(catalog, 0), 0);
  EXPECT_EQ(k.catalogs().open_members(), 0u);
}

// The kernel's end closes what is still open, and a member being written is completed as if the
// caller had closed it.
TEST(CatalogsEnd, MemberLeftOpenIsKeptAtTheKernelsEnd) {
  // Outside the inner block, so the directory is still there to be looked at when the kernel has
  // gone.
  TempDir root;
  {
    kernel::Kernel k;
    v_global_gcb_anchor = k.gcb();
    k.log().set_stream(nullptr);
    k.catalogs().set_root(root.path());
    host::CatalogOpenBlock catalog_block{};
    std::memcpy(catalog_block.library, "WORK    ", 8);
    // The length tells how much of the name counts; the rest of the field holds zeros here, not
    // blanks.
    catalog_block.name_length = 3;
    std::memcpy(catalog_block.name, "CAT", 3);
    catalog_block.mode = host::catalog_mode::create;
    void* catalog = nullptr;
    ASSERT_EQ(xlopen(&catalog_block, &catalog), 0);
    host::EntryBlock block{};
    block.catalog = catalog;
    block.name_length = 4;
    std::memcpy(block.name, "left", 4);
    std::memcpy(block.type, "TXT     ", 8);
    block.mode = host::member_mode::write;
    void* member = nullptr;
    ASSERT_EQ(xlmopen(&block, &member), 0);
    host::RecordBlock record{const_cast<char*>("kept"), 4, 1};
    ASSERT_EQ(xlmwrit(member, &record), 0);
  }
  // Header, record line and text are all there, with the line feed after the record, so the member
  // could be opened and read again.
  EXPECT_EQ(read_file(root.file("work/cat/left.txt")), "KELCAT 1\n1 4\nkept\n");
}

// ---- host files

TEST_F(CatalogsTest, HostFilesLiveInTheHostsOwnCatalog) {
  // Host files go through their own set of calls, the xho ones, with no catalog handle in the
  // block.
  host::EntryBlock block = entry(nullptr, "danish", "TRANTAB", host::member_mode::read);
  void* member = nullptr;
  EXPECT_EQ(xhoopen(0, &block, &member), host::status::no_entry);
  EXPECT_TRUE(k.log().records().empty()) << "an absent host file is an answer, not an error";

  // No catalog was opened or created before; opening the host file for writing is enough to make
  // its place under the root.
  block = entry(nullptr, "danish", "TRANTAB", host::member_mode::write);
  ASSERT_EQ(xhoopen(0, &block, &member), 0);
  std::string table(256, 'x');
  host::RecordBlock record{table.data(), 256, 94};
  ASSERT_EQ(xhowrit(member, &record), 0);
  ASSERT_EQ(xhoclos(member), 0);
  EXPECT_TRUE(std::filesystem::exists(root.file("keluser/profile/danish.trantab")));

  block = entry(nullptr, "DANISH", "TRANTAB", host::member_mode::read);
  ASSERT_EQ(xhoopen(0, &block, &member), 0);
  EXPECT_EQ(block.record_length, 256);
  char buffer[256];
  // Only the buffer is given, so the length is 0 and the longest record is taken, 256 bytes,
  // exactly the size of the buffer.
  host::RecordBlock read{buffer};
  ASSERT_EQ(xhoread(member, &read), 0) << "a read without a length takes the longest record";
  EXPECT_EQ(read.length, 256);
  EXPECT_EQ(read.type, 94);
  EXPECT_EQ(xhoread(member, &read), host::status::end_of_records);
  xhoclos(member);
}

// ---- failures

TEST_F(CatalogsTest, AbsentLibraryAndCatalogAreReported) {
  // Starts as something other than null, so that the check after the call proves the failed open
  // cleared it.
  void* catalog = reinterpret_cast<void*>(1);
  EXPECT_EQ(open_catalog("GDEVICE3", "DEVICES", host::catalog_mode::read, &catalog), host::status::no_library);
  EXPECT_EQ(catalog, nullptr);
  EXPECT_TRUE(k.log().has_message(990, 21));
  // With the library's directory in place, what is missing is the catalog, and both the status and
  // the message number change.
  std::filesystem::create_directory(root.file("kelhelp"));
  // Emptied so that the checks below see the messages of the second open alone.
  k.log().clear();
  EXPECT_EQ(open_catalog("KELHELP", "fonts", host::catalog_mode::read, &catalog), host::status::no_entry);
  EXPECT_TRUE(k.log().has_message(990, 22));
  EXPECT_NE(k.log().all_text().find("KELHELP.FONTS"), std::string::npos) << k.log().all_text();
}

TEST_F(CatalogsTest, AbsentMemberAnswersTheAbsentEntryStatusQuietly) {
  void* catalog = nullptr;
  ASSERT_EQ(open_catalog("WORK", "T", host::catalog_mode::create, &catalog), 0);
  host::EntryBlock block = entry(catalog, "nothing", "DEV", host::member_mode::read);
  void* member = nullptr;
  // Compared with the number as callers write it, through same_status, and not with the named
  // constant.
  EXPECT_TRUE(host::same_status(xlmopen(&block, &member), 0x8001C006));
  EXPECT_EQ(member, nullptr);
  // An absent member is an ordinary answer that callers act on, so nothing is logged, unlike an
  // absent library or catalog.
  EXPECT_TRUE(k.log().records().empty());
  xlclose(catalog, 0);
}

TEST(CatalogsRoot, RootThatDoesNotExistIsReported) {
  TempDir dir;
  kernel::Kernel k;
  v_global_gcb_anchor = k.gcb();
  k.log().set_stream(nullptr);
  // Setting the root does not report the missing directory; that comes with the first open.
  k.catalogs().set_root(dir.file("no/such/root"));
  host::CatalogOpenBlock block{};
  std::memcpy(block.library, "WORK    ", 8);
  block.name_length = 1;
  block.name[0] = 'C';
  block.mode = host::catalog_mode::read;
  void* catalog = nullptr;
  EXPECT_EQ(xlopen(&block, &catalog), host::status::no_library);
  // The status is the one an absent library gets; message 20 instead of 21 is what tells the two
  // apart.
  EXPECT_TRUE(k.log().has_message(990, 20));
}

TEST_F(CatalogsTest, DamagedMemberIsReported) {
  void* catalog = nullptr;
  ASSERT_EQ(open_catalog("WORK", "T", host::catalog_mode::create, &catalog), 0);
  struct Case {
    const char* what;
    std::string bytes;
  };
  // Each text breaks one rule of the format: header line, then type, one blank and length, then
  // exactly that many bytes and a line feed. "1 10" promises ten bytes where six are left, "1 2"
  // is followed by ab and an X where the line feed belongs, and 70000 is above the 32767 a 16-bit
  // type can hold.
  const Case cases[] = {
      {"no header", "plain text\n"},
      {"length past the end", "KELCAT 1\n1 10\nshort\n"},
      {"no line feed after a record", "KELCAT 1\n1 2\nabX"},
      {"bad record line", "KELCAT 1\none two\n"},
      {"type beyond 16 bits", "KELCAT 1\n70000 1\na\n"},
      {"text after the length", "KELCAT 1\n1 1 x\na\n"},
      {"blank after the length", "KELCAT 1\n1 1 \na\n"},
      {"no length", "KELCAT 1\n1\na\n"},
      {"a sign without digits", "KELCAT 1\n1 +\na\n"},
      {"two signs", "KELCAT 1\n1 +-1\na\n"},
      {"a negative length", "KELCAT 1\n1 -1\na\n"},
      {"a length past 64 bits", "KELCAT 1\n1 99999999999999999999\na\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    k.log().clear();
    write_file(root.file("work/t/bad.dev"), c.bytes);
    host::EntryBlock block = entry(catalog, "bad", "DEV", host::member_mode::read);
    void* member = nullptr;
    // The damage is found as the member is opened, before a caller has been given any record.
    EXPECT_EQ(xlmopen(&block, &member), host::status::damaged_member);
    EXPECT_TRUE(k.log().has_message(990, 24));
  }
  xlclose(catalog, 0);
}

TEST_F(CatalogsTest, RequestsThatCannotBeServedAreRefused) {
  void* catalog = nullptr;
  ASSERT_EQ(open_catalog("WORK", "T", host::catalog_mode::create, &catalog), 0);
  void* member = nullptr;
  // A name with a path in it would lead out of the catalog's directory; the library name ".."
  // below is refused for the same reason.
  host::EntryBlock traversal = entry(catalog, "../x", "DEV", host::member_mode::write);
  EXPECT_EQ(xlmopen(&traversal, &member), host::status::bad_catalog_request);
  host::EntryBlock no_mode = entry(catalog, "x", "DEV", 3);
  EXPECT_EQ(xlmopen(&no_mode, &member), host::status::bad_catalog_request);
  // The address of a local is a pointer the kernel did not give out as a catalog, so it is
  // answered as a bad handle.
  int stranger = 0;
  host::EntryBlock unknown = entry(&stranger, "x", "DEV", host::member_mode::read);
  EXPECT_EQ(xlmopen(&unknown, &member), host::status::bad_catalog_handle);
  EXPECT_EQ(open_catalog("..", "T", host::catalog_mode::create, &member), host::status::bad_catalog_request);
  host::EntryBlock writing = entry(catalog, "w", "DEV", host::member_mode::write);
  ASSERT_EQ(xlmopen(&writing, &member), 0);
  char buffer[8];
  host::RecordBlock record{buffer, 8};
  EXPECT_EQ(xlmread(member, &record), host::status::bad_catalog_request) << "a member being written is not read";
  xlmclos(member, 0);
  // A handle is good for one close. The second gets a status, which shows that a closed member is
  // no longer known; the same holds for the catalog below.
  EXPECT_EQ(xlmclos(member, 0), host::status::bad_catalog_handle);
  EXPECT_EQ(xlclose(catalog, 0), 0);
  EXPECT_EQ(xlclose(catalog, 0), host::status::bad_catalog_handle);
}

}  // namespace
