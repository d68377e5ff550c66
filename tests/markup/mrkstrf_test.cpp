// ZUN.STREAM_FLATFILE: files by path, fileref and location, record and stream form, reading
// back, seeking, translation and transcoding, and failures reported once.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "common/ztrttab.h"
#include "kernel/core/encodings.h"
#include "kernel/files/files.h"
#include "kernel/core/options.h"
#include "tests/markup/stream_fixture.h"
#include "tests/support/file_size_limit.h"

namespace stream_tests {
namespace {

using testing_support::read_file;
using testing_support::write_file;

// Kept as a string because the separator is passed as a string attribute; its text is the single
// byte 0x01.
constexpr char record_separator[] = "\x01";

class FlatFile : public StreamTest {
 protected:
  // A stream on the path, in record form when records is set.
  Object* file_stream(const std::string& path, bool records = false,
                      std::vector<AttributeItem> more = {}) {
    // The name and separator are added after the caller's own items. more is a copy, so the
    // caller's list is not changed.
    more.push_back(kel::string_item(host::attr::name, path));
    if (records) more.push_back(kel::string_item(host::attr::record_separator, record_separator));
    return make("stream_flatfile", std::move(more));
  }
  // Everything left in the file, read through the stream in pieces of `piece` bytes.
  std::string read_all(Object* stream, int32_t piece) {
    std::string all, part;
    Status status = 0;
    while (status != host::status::end_of_file) {
      // The status that ends the loop can arrive together with the last bytes, so part is appended
      // before the loop condition looks at the status.
      status = read(stream, piece, part);
      EXPECT_FALSE(host::failed(status));
      // Without this break a stream that keeps failing would never answer end_of_file, and the
      // loop would not end.
      if (host::failed(status)) break;
      all += part;
    }
    return all;
  }
};

TEST_F(FlatFile, RecordFormSplitsAtTheSeparatorByte) {
  struct Case {
    std::vector<std::string> writes;
    std::string file;
  };
  // Each separator byte becomes a line feed in the file. Some literals are split after \x01
  // because a hex escape takes in all hex digits that follow: "\x01c" would be the single byte
  // 0x1C.
  const Case cases[] = {
      {{"ab\x01"
        "c\x01"},
       "ab\nc\n"},
      {{"ab", "c\x01"}, "abc\n"},
      {{"\x01\x01", "x\x01"}, "\n\nx\n"},
      // A last record without a separator is written when the stream closes.
      {{"ab\x01", "cd"}, "ab\ncd\n"},
      {{"only"}, "only\n"},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string path = dir.file("records" + std::to_string(++n));
    SCOPED_TRACE(path);
    Object* stream = file_stream(path, true);
    ASSERT_EQ(open(stream, 'O'), 0);
    for (const std::string& w : c.writes) EXPECT_EQ(write(stream, w), 0);
    EXPECT_EQ(close(stream), 0);
    // The file is compared only after the close, since the last record of the later cases is not
    // complete until then.
    EXPECT_EQ(read_file(path), c.file);
    EXPECT_EQ(destroy(stream), 0);
  }
}

TEST_F(FlatFile, StreamFormWritesTheBytesAsTheyCome) {
  const std::string path = dir.file("bytes");
  Object* stream = file_stream(path);
  // The mode letter is accepted in lower case as well as upper case.
  ASSERT_EQ(open(stream, 'o'), 0);
  EXPECT_EQ(write(stream, "<p>\n"), 0);
  // The explicit length of 4 keeps the NUL at the end. In stream form neither the NUL nor 0x01 is
  // special, so the two writes give 4 + 4 = 8 bytes.
  EXPECT_EQ(write(stream, std::string("a\x01z\0", 4)), 0);
  EXPECT_EQ(send(stream, sel::flush), 0);
  EXPECT_EQ(close(stream), 0);
  EXPECT_EQ(read_file(path), std::string("<p>\na\x01z\0", 8));
  EXPECT_EQ(destroy(stream), 0);
}

TEST_F(FlatFile, OpenNamesTheFileAndCloseForgetsIt) {
  const std::string path = dir.file("named.html");
  write_file(path, "0123456789");
  Object* stream = file_stream(path);
  ASSERT_EQ(open(stream, 'I'), 0);
  EXPECT_EQ(size(stream), 10);
  EXPECT_EQ(text(stream, host::attr::file_name), path);
  EXPECT_EQ(text(stream, host::attr::name), path);
  EXPECT_EQ(close(stream), 0);
  // The close clears the name even though the creator supplied it, so this stream no longer knows
  // its file and the second close below has nothing to close.
  EXPECT_EQ(text(stream, host::attr::name), "");
  EXPECT_EQ(size(stream), 0);
  // Closing again finds no file.
  EXPECT_EQ(close(stream), host::status::already_reported);
  EXPECT_EQ(messages(580, 81).size(), 1u);
  EXPECT_EQ(destroy(stream), 0);
}

TEST_F(FlatFile, AFilerefTheCreatorNamedStaysAssigned) {
  const std::string path = dir.file("byref.txt");
  // Filerefs are passed to xxrasgn as eight characters padded with blanks, here five letters and
  // three blanks. The stream is given the name in lower case without padding and must still find
  // it.
  char name[] = "MYREF   ";
  ASSERT_EQ(xxrasgn(name, nullptr, nullptr, path.c_str(), -1, nullptr), 0);
  Object* stream = make("stream_flatfile", {kel::string_item(host::attr::fileref, "myref")});
  ASSERT_EQ(open(stream, 'O'), 0);
  EXPECT_EQ(text(stream, host::attr::name), path);  // from the file's information
  EXPECT_EQ(write(stream, "by fileref"), 0);
  EXPECT_EQ(destroy(stream), 0);  // a delete closes an open file
  EXPECT_EQ(read_file(path), "by fileref");
  EXPECT_NE(k.files().find("MYREF"), nullptr);
  // A stream by path assigns a fileref of its own and gives it up at close.
  Object* by_path = file_stream(dir.file("bypath.txt"));
  ASSERT_EQ(open(by_path, 'O'), 0);
  EXPECT_EQ(close(by_path), 0);
  // #LN00001 is the generated fileref name looked up here; after the close it must no longer be
  // assigned.
  EXPECT_EQ(k.files().find("#LN00001"), nullptr);
  EXPECT_EQ(destroy(by_path), 0);
}

TEST_F(FlatFile, ANameInsideALocation) {
  // A location by path: the stream assigns it a fileref and gives both up at close.
  Object* by_path = make("stream_flatfile", {kel::string_item(host::attr::name, "page.html"),
                                             kel::string_item(sattr::location_text, dir.path()),
                                             kel::int_item(sattr::location_kind, 527)});
  ASSERT_EQ(open(by_path, 'O'), 0);
  // The file name is the location's path joined with the stream's name.
  EXPECT_EQ(text(by_path, host::attr::file_name), dir.file("page.html"));
  EXPECT_EQ(write(by_path, "in the location"), 0);
  EXPECT_EQ(close(by_path), 0);
  EXPECT_EQ(read_file(dir.file("page.html")), "in the location");
  EXPECT_EQ(k.files().find("#LN00001"), nullptr);
  EXPECT_EQ(k.files().find("#LN00002"), nullptr);
  // A location by fileref stays assigned.
  char out[] = "OUTDIR  ";
  // The fileref is assigned to a directory, and the stream looks for its own file inside it.
  ASSERT_EQ(xxrasgn(out, nullptr, nullptr, dir.path().c_str(), -1, nullptr), 0);
  Object* by_ref =
      make("stream_flatfile", {kel::string_item(host::attr::name, "body.html"),
                               kel::string_item(sattr::location_text, "outdir"),
                               kel::int_item(sattr::location_kind, host::attr::fileref)});
  ASSERT_EQ(open(by_ref, 'O'), 0);
  EXPECT_EQ(write(by_ref, "by location fileref"), 0);
  EXPECT_EQ(destroy(by_ref), 0);
  EXPECT_EQ(read_file(dir.file("body.html")), "by location fileref");
  EXPECT_NE(k.files().find("OUTDIR"), nullptr);
  // This stream was closed above, so destroying it has no file left to close and answers 0.
  EXPECT_EQ(destroy(by_path), 0);
}

TEST_F(FlatFile, ReadingBackInPiecesSmallerThanARecord) {
  const std::string path = dir.file("lines");
  write_file(path, "abcdef\nxy\n\nlast\n");
  Object* records = file_stream(path, true);
  ASSERT_EQ(open(records, 'I'), 0);
  std::string part;
  EXPECT_EQ(read(records, 4, part), 0);
  EXPECT_EQ(part, "abcd");  // the rest of the record is read next
  // Records are joined without their separators: the two bytes left of "abcdef" and the whole of
  // "xy" make up the four asked for.
  EXPECT_EQ(read(records, 4, part), 0);
  EXPECT_EQ(part, "efxy");
  // The empty third record adds no bytes and "last" adds four, so fewer than ten are available and
  // end_of_file comes back together with the data.
  EXPECT_EQ(read(records, 10, part), host::status::end_of_file);
  EXPECT_EQ(part, "last");
  EXPECT_EQ(destroy(records), 0);

  Object* bytes = file_stream(path);
  ASSERT_EQ(open(bytes, 'I'), 0);
  // Stream form returns the line feeds too. The 16 bytes in pieces of 3 leave a single byte for
  // the last piece.
  EXPECT_EQ(read_all(bytes, 3), "abcdef\nxy\n\nlast\n");
  EXPECT_EQ(destroy(bytes), 0);
}

TEST_F(FlatFile, SeekMovesWithinTheFile) {
  const std::string path = dir.file("seek");
  write_file(path, "0123456789");
  Object* stream = file_stream(path);
  ASSERT_EQ(open(stream, 'U'), 0);
  // Positions are offsets from zero, so 4 finds the byte '4'. Position 0 itself is refused, as
  // RequestsItRefuses checks.
  EXPECT_EQ(send(stream, sel::seek, {kel::int_item(host::attr::positional, 4)}), 0);
  std::string part;
  EXPECT_EQ(read(stream, 3, part), 0);
  EXPECT_EQ(part, "456");
  // The read left the position at 7; seeking back to 2 makes the write replace '2' and '3' in
  // place, and the file keeps its ten bytes.
  EXPECT_EQ(send(stream, sel::seek, {kel::int_item(host::attr::positional, 2)}), 0);
  EXPECT_EQ(write(stream, "AB"), 0);
  EXPECT_EQ(destroy(stream), 0);
  EXPECT_EQ(read_file(path), "01AB456789");
}

TEST_F(FlatFile, RequestsItRefuses) {
  const std::string path = dir.file("refusals");
  write_file(path, "12345");
  Object* stream = file_stream(path);
  struct Case {
    const char* what;
    int32_t selector;
    int count;  // items, each a positional int of value 0, unless a position is given
    int32_t position;
    int32_t message;
    std::vector<std::string> arguments;
  };
  // The file holds 5 bytes, so position 6 is past its end. The argument "1" or "2" in the read and
  // write cases is the number of items that were sent.
  const Case cases[] = {
      {"seek to 0", sel::seek, 1, 0, 87, {}},
      {"seek before the start", sel::seek, 1, -3, 87, {}},
      {"seek past the end", sel::seek, 1, 6, 88, {}},
      {"seek without a position", sel::seek, 0, 0, 85, {}},
      {"write of one item", sel::write, 1, 0, 86, {"1"}},
      {"read of two items", sel::read, 2, 0, 84, {"2"}},
      {"copy", sel::copy, 0, 0, 79, {}},
      {"setsize", sel::setsize, 1, 0, 80, {}},
  };
  ASSERT_EQ(open(stream, 'I'), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The log is emptied for each case, so the single message found below belongs to this request
    // alone.
    k.log().clear();
    kel::ItemList items;
    for (int i = 0; i < c.count; ++i) items.add(kel::int_item(host::attr::positional, c.position));
    EXPECT_EQ(send(stream, c.selector, items), host::status::already_reported);
    const auto logged = messages(580, c.message);
    // This must stop the test on a mismatch, because the next line indexes the first message.
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].arguments, c.arguments);
  }
  EXPECT_EQ(destroy(stream), 0);
}

TEST_F(FlatFile, AnUnknownOpenModeOpensNothing) {
  const std::string path = dir.file("never");
  Object* stream = file_stream(path);
  EXPECT_EQ(open(stream, 'x'), host::status::already_reported);
  const auto refused = messages(580, 82);
  ASSERT_EQ(refused.size(), 1u);
  // The rejected mode letter is passed on as the message's argument.
  EXPECT_EQ(refused[0].arguments, std::vector<std::string>{"x"});
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(k.files().open_files(), 0u);
  EXPECT_EQ(destroy(stream), 0);
}

TEST_F(FlatFile, BytesPassThroughTheTranslateTableAndTheCallersBufferStays) {
  uint8_t table[256];
  // Lower-case letters move down by 32, for example 'a' from 97 to 65, and all other bytes stay,
  // including the 0x01 separator that the record pass needs.
  for (int i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(i >= 'a' && i <= 'z' ? i - 32 : i);
  TranslateTableName name{};
  name.length = 4;
  std::memset(name.text, ' ', sizeof name.text);
  std::memcpy(name.text, "UPPR", 4);
  ASSERT_EQ(zputtab(&name, table, nullptr), 0);
  for (bool records : {false, true}) {
    SCOPED_TRACE(records ? "records" : "bytes");
    const std::string path = dir.file(records ? "upper.rec" : "upper.txt");
    Object* stream =
        file_stream(path, records, {kel::string_item(host::attr::translate_table, "uppr")});
    ASSERT_EQ(open(stream, 'O'), 0);
    std::string text = records ? "abc\x01"
                                 "de"
                               : "abc de";
    const std::string before = text;
    EXPECT_EQ(write(stream, text), 0);
    // The stream must translate a copy, since the caller still owns these bytes and may use them
    // again.
    EXPECT_EQ(text, before);
    EXPECT_EQ(destroy(stream), 0);
    EXPECT_EQ(read_file(path), records ? "ABC\nDE\n" : "ABC DE");
  }
}

// Ten megabytes of lines in each form come back byte for byte, through the file and through
// the stream's own reads.
TEST_F(FlatFile, TenMegabytesOfLinesComeBackIdentical) {
  std::string lines;
  lines.reserve(10'500'000);
  for (int i = 0; lines.size() < 10'000'000; ++i) {
    // Lines of roughly 60 bytes end the loop with i near 160,000, so i * 7919 fits in an int. It
    // would overflow from i = 271,182, which limits how far the total size can be raised.
    lines += "line " + std::to_string(i) + ": the quick brown fox jumps over the lazy dog " +
             std::to_string(i * 7919 % 100003) + "\n";
  }
  for (bool records : {false, true}) {
    SCOPED_TRACE(records ? "records" : "bytes");
    std::string written = lines;
    // Only the separator differs between the forms, so the file must equal lines in both passes.
    if (records) std::replace(written.begin(), written.end(), '\n', '\x01');
    const std::string path = dir.file(records ? "big.rec" : "big.txt");
    Object* out = file_stream(path, records);
    ASSERT_EQ(open(out, 'O'), 0);
    constexpr size_t chunk = 65536;
    // The pieces are cut every 65536 bytes without regard to line ends, so records regularly span
    // two writes. substr shortens the last piece to what is left.
    for (size_t at = 0; at < written.size(); at += chunk) {
      ASSERT_EQ(write(out, std::string_view(written).substr(at, chunk)), 0);
    }
    EXPECT_EQ(destroy(out), 0);
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing both ten-megabyte strings.
    EXPECT_TRUE(read_file(path) == lines);

    Object* in = file_stream(path, records);
    ASSERT_EQ(open(in, 'I'), 0);
    std::string expected = lines;
    // Records come back without their separators.
    if (records)
      expected.erase(std::remove(expected.begin(), expected.end(), '\n'), expected.end());
    EXPECT_TRUE(read_all(in, static_cast<int32_t>(chunk)) == expected);
    EXPECT_EQ(destroy(in), 0);
  }
}

// From a UTF-8 session into a Latin-1 file: the bytes are those iconv makes of the same text.
TEST_F(FlatFile, TranscodingToLatin1AgreesWithIconv) {
  k.options().set_character("ENCODING", "utf-8");
  // The option alone is not enough here: the session's encoding is brought in line with it before
  // the stream is made.
  kernel::sync_session_encoding(k);
  const std::string text =
      "Gr\xc3\xb6\xc3\x9f"
      "e \xc2\xb5m, caf\xc3\xa9, na\xc3\xafve \xc2\xbd \xc3\x85ngstr\xc3\xb6m\n"
      "\xc2\xa9 \xc3\xbf \xc3\x80\xc3\x81\xc3\x82 plain ASCII too\n";
  const std::string path = dir.file("latin1.txt");
  Object* stream = file_stream(path, false, {kel::string_item(host::attr::encoding, "latin1")});
  ASSERT_EQ(open(stream, 'O'), 0);
  // Three bytes are "Gr" and 0xC3, the first half of a two-byte character. The stream has to keep
  // that byte until the next write brings 0xB6.
  EXPECT_EQ(write(stream, text.substr(0, 3)), 0);  // ends inside a character
  EXPECT_EQ(write(stream, text.substr(3)), 0);
  EXPECT_EQ(destroy(stream), 0);

  const std::string source = dir.file("utf8.txt"), converted = dir.file("iconv.txt");
  write_file(source, text);
  const std::string command = "iconv -f UTF-8 -t ISO-8859-1 '" + source + "' > '" + converted + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string expected = read_file(converted);
  // Each two-byte character of the text becomes one byte in Latin-1, so a shorter result shows
  // that iconv really converted something.
  EXPECT_LT(expected.size(), text.size());
  EXPECT_EQ(read_file(path), expected);
}

// A write the target cannot take is reported once, and every later request that would
// complete the output answers a failure.
TEST_F(FlatFile, AFailedWriteIsReportedOnceAndNothingLaterSucceeds) {
  for (bool records : {false, true}) {
    SCOPED_TRACE(records ? "records" : "bytes");
    k.log().clear();
    Object* stream = file_stream(dir.file("full.txt"), records);
    ASSERT_EQ(open(stream, 'O'), 0);
    // The limit starts after the open, so the open succeeds and the writes fail. It ends with each
    // pass, which lets the next pass open its file again.
    const testing_support::FileSizeLimit full(0);
    // More than a file's stream holds before it writes.
    const std::string block(4 * kernel::file_stream_block, records ? '\x01' : 'x');
    EXPECT_EQ(write(stream, block), host::status::already_reported);
    EXPECT_EQ(write(stream, "more\x01"), host::status::already_reported);
    EXPECT_EQ(send(stream, sel::flush), host::status::already_reported);
    EXPECT_EQ(close(stream), host::status::already_reported);
    EXPECT_EQ(statuses(host::status::file_io), 1);
    EXPECT_EQ(messages(990, 13).size(), 1u);
    // The close has already answered the failure and given up the file, so the destroy has nothing
    // left to report.
    EXPECT_EQ(destroy(stream), 0);
  }
}

// A target the kernel buffers fails only when the file closes: the close answers it.
TEST_F(FlatFile, AFailureAtCloseIsAnswered) {
  Object* stream = file_stream(dir.file("full.txt"));
  ASSERT_EQ(open(stream, 'O'), 0);
  const testing_support::FileSizeLimit full(0);
  // Five bytes fit in the buffer, so the write answers 0 and the failure first appears when the
  // destroy closes the file.
  EXPECT_EQ(write(stream, "short"), 0);
  EXPECT_EQ(destroy(stream), host::status::already_reported);
  EXPECT_EQ(statuses(host::status::file_io), 1);
  // The file must count as closed even though its last bytes could not be written.
  EXPECT_EQ(k.files().open_files(), 0u);
}

TEST_F(FlatFile, AnUnwritableTargetIsNotOpened) {
  Object* stream = file_stream(dir.file("no/such/dir/file.txt"));
  EXPECT_EQ(open(stream, 'O'), host::status::file_not_opened);
  EXPECT_EQ(messages(990, 10).size(), 1u);
  EXPECT_EQ(write(stream, "x"), host::status::already_reported);
  // The fileref generated for the path is released when the open fails, without waiting for a
  // close.
  EXPECT_EQ(k.files().find("#LN00001"), nullptr);
  EXPECT_EQ(destroy(stream), 0);

  // The creator's fileref outlives the failed open, and a later open can use it.
  char name[] = "LATER   ";
  std::filesystem::create_directory(dir.file("later.txt"));  // a directory cannot be written
  ASSERT_EQ(xxrasgn(name, nullptr, nullptr, dir.file("later.txt").c_str(), -1, nullptr), 0);
  Object* by_ref = make("stream_flatfile", {kel::string_item(host::attr::fileref, "later")});
  EXPECT_EQ(open(by_ref, 'O'), host::status::file_not_opened);
  ASSERT_NE(k.files().find("LATER"), nullptr);
  // Assigning the same fileref to a new path is enough: the stream keeps the fileref's name and
  // finds the new target at its next open.
  ASSERT_EQ(xxrasgn(name, nullptr, nullptr, dir.file("later2.txt").c_str(), -1, nullptr), 0);
  EXPECT_EQ(open(by_ref, 'O'), 0);
  EXPECT_EQ(write(by_ref, "second try"), 0);
  EXPECT_EQ(destroy(by_ref), 0);
  EXPECT_EQ(read_file(dir.file("later2.txt")), "second try");
}

}  // namespace
}  // namespace stream_tests
