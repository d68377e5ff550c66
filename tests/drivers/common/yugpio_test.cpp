// The output channel: whole output files compared byte for byte for each protocol form, the
// record sizes an open settles on, the viewer, copies, and every failure path: a refused
// open leaves nothing behind, and a failing write ends the channel with that status.
#include "drivers/common/yugpio.h"

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/drivers/common/channel_fixture.h"

namespace driver_tests {
namespace {

using namespace std::string_literals;

// The second record tells the encodings apart: 1B is escaped where 9A is not, and the hexadecimal
// letters show whether upper or lower case was asked for.
const std::vector<std::string> two_records = {"AB", "\x1B\x9A"s};

TEST_F(Channel, EachProtocolWrapsTheRecordsAsItSays) {
  struct Case {
    const char* name;
    const char* advanced;  // ADVANCED value lines
    const char* protocol;  // the printer's "Protocol"; null for none
    int32_t copies;
    // A newline closes each record in the file. LEN2 writes the low byte of the length first, so 2
    // becomes 02 00, and PAD fills a record with dots up to 8 bytes. Copies repeat the records but
    // not File Start and File End, and zero copies make no file at all.
    std::string expected;
  } cases[] = {
      {"plain", "", nullptr, 1, "AB\n\x1B\x9A\n"s},
      {"hexu", "", "HEXU", 1, "4142\n1B9A\n"},
      {"hexl", "", "hexl", 1, "4142\n1b9a\n"},
      {"orf0", "", "ORF0", 1, "\xF1\xF2\n\xFB\xFA\n"},
      {"escape", "", "ESC", 1, "AB\n^\x1B\x9A\n"s},  // no length prefix when escaping
      {"escapehex", "", "ESCHEX", 1, "AB\n^1B\x9A\n"},
      {"length1", "", "LEN1", 1, "\x02" "AB\n\x02\x1B\x9A\n"s},
      {"length2", "", "LEN2", 1, "\x02\x00" "AB\n\x02\x00\x1B\x9A\n"s},
      {"wrap", "", "WRAP", 1, "<AB>\n<\x1B\x9A>\n"s},
      {"padding", "", "PAD", 1, "AB......\n\x1B\x9A......\n"s},
      {"filepadded", "", "FILE", 1, "%!......\nAB......\n\x1B\x9A......\n%%EOF...\n"s},
      {"filetexts", "", "FILES", 1, "%!\nAB\n\x1B\x9A\n%%EOF\n"s},
      // The printer's own texts around each record are encoded with it.
      {"advanced", "\"Buffer Start\" = \"[\"\n\"Buffer End\" = \"]\"", "HEXU", 1, "5B41425D\n5B1B9A5D\n"},
      {"copies0", "", "FILES", 0, "<no file>"},
      {"copies3", "", "FILES", 3, "%!\nAB\n\x1B\x9A\nAB\n\x1B\x9A\nAB\n\x1B\x9A\n%%EOF\n"s},
      // An empty name reads the protocol values of the PROTOCOLS key itself.
      {"emptyname", "", "", 1, "4142\n1B9A\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A null protocol leaves the value out of the registry altogether, which is not the same as an
    // empty name: plain passes the bytes through, while emptyname writes hexadecimal.
    const std::string output = c.protocol ? "\"Protocol\" = \""s + c.protocol + "\"" : "";
    const std::string file = add_printer(c.name, c.advanced, output);
    Result r = print(c.name, file, two_records, c.copies);
    EXPECT_EQ(r.open, 0);
    EXPECT_EQ(r.close, 0);
    EXPECT_EQ(r.output, c.expected);
  }
  // Checked once after the loop, so a file left open or a temporary file kept by any of the cases
  // shows up here.
  EXPECT_EQ(k.files().open_files(), 0u);
  EXPECT_EQ(temporary_files(), 0u) << "every temporary file is released";
}

TEST_F(Channel, TheProtocolNameDefaultDefersToTheDeviceType) {
  // The key's own Default is ORF0, so a lookup that missed the disk entry would give bytes quite
  // unlike the expected 4142.
  ASSERT_EQ(k.registry().load_text(R"(
[CORE\PRINTING\PCL\Protocol]
"disk" = "HEXL"
"Default" = "ORF0"
)", "device protocols"), 0);
  struct Case {
    const char* name;
    const char* protocol;
    const char* device;
    std::string expected;
  } cases[] = {
      {"bytype", "Default", "disk", "4142\n"},       // the device type's protocol
      {"absent", nullptr, "disk", "4142\n"},
      {"ownname", "default", "disk", "AB\n"},  // compared with case: a name of its own, not set up
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string output = "\"Device Type\" = \""s + c.device + "\"\n";
    if (c.protocol) output += "\"Protocol\" = \""s + c.protocol + "\"\n";
    const std::string file = add_printer(c.name, "", output);
    host::Easel* easel = open_easel(c.name, "PCL");
    host::FileOpenBlock attributes{0, 0x20};
    OutputControlBlock* block = nullptr;
    ASSERT_EQ(yugpopn(easel, &attributes, 0, &block), 0);
    // The order matters: yugppack gathers bytes, yugpwrt ends the record and puts it in the
    // temporary file, and the output file is made from that only in yugpcls, whose second argument
    // is the number of copies.
    yugppack(block, "AB", 2, nullptr);
    yugpwrt(block);
    EXPECT_EQ(yugpcls(block, 1), 0);
    close_easel(easel);
    EXPECT_EQ(file_text(file), c.expected);
  }
}

TEST_F(Channel, RecordSizesFollowTheProtocolAndTheCallersLength) {
  struct Case {
    const char* name;
    const char* advanced;
    const char* protocol;
    int32_t record_length;   // the caller's
    int32_t record_format;
    // The temporary file holds the driver's bytes before encoding and the output file holds them
    // after it. With HEX80, 40 bytes become 80 digits; with LEN1, the 300 asked for is cut to 256
    // and the length byte makes 257; with flag 0x10, 10 + 1 = 11 bytes become 22 digits.
    int32_t temporary_length;  // what the open leaves in the caller's block
    int32_t output_length;     // the output record size
  } cases[] = {
      {"defaults", "", nullptr, 0, 0, 80, 80},
      {"given", "", nullptr, 132, 0, 132, 132},
      {"cut", "", "LEN1", 300, 0, 256, 257},  // a one-byte length counts to 256
      {"hex80", "", "HEX80", 0, 0, 40, 80},
      // The printer's texts are read back with the driver's bytes and encoded too.
      {"hex80texts", "\"Buffer Start\" = \"[\"\n\"Buffer End\" = \"]\"", "HEX80", 0, 0, 40, 80},
      {"withtexts", "\"Buffer Start\" = \"[\"\n\"Buffer End\" = \"]\"", nullptr, 0, 0, 80, 80},
      // Record flag 0x10 adds a byte to each record; the copy's buffer holds it encoded.
      {"flag10", "", "HEXU", 10, 0x30, 11, 22},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    add_printer(c.name, c.advanced, c.protocol ? "\"Protocol\" = \""s + c.protocol + "\"" : "");
    host::Easel* easel = open_easel(c.name);
    host::FileOpenBlock attributes{0, c.record_format, c.record_length};
    OutputControlBlock* block = nullptr;
    ASSERT_EQ(yugpopn(easel, &attributes, 7, &block), 0);
    // The open overwrites the caller's block with the attributes of the temporary file, so the
    // block cannot be reused as a request; those of the output file are kept in the control block.
    EXPECT_EQ(attributes.record_length, c.temporary_length);
    EXPECT_EQ(attributes.mode, 4370);
    // The temporary file's format is reduced to 2 or 0x20: zero or a set 0x02 bit gives 2,
    // anything else here 0x20. So 0x30 loses its 0x10 in the caller's block, while the output
    // attributes below keep it.
    EXPECT_EQ(attributes.record_format, c.record_format & 0x02 || c.record_format == 0 ? 2 : 0x20);
    EXPECT_EQ(block->output_attributes.record_length, c.output_length);
    EXPECT_EQ(block->output_attributes.record_format, c.record_format ? c.record_format : 2);
    EXPECT_EQ(block->write_option, 7);
    EXPECT_EQ(block->output_encoding, 29);
    EXPECT_EQ(block->messages, 1);
    EXPECT_EQ(std::memcmp(block->eye_catcher, "YUGPIOCB", 8), 0);
    // Closing with no copies releases the channel without making an output file.
    yugpcls(block, 0);
    close_easel(easel);
  }
}

// The lengths of the lines of a DISK file of records.
std::vector<size_t> line_lengths(const std::string& text) {
  std::vector<size_t> out;
  size_t start = 0;
  // Each length excludes the newline, and text after the last newline is not counted: "AB\nC\n"
  // gives 2 and 1.
  for (size_t at; (at = text.find('\n', start)) != std::string::npos; start = at + 1) out.push_back(at - start);
  return out;
}

TEST_F(Channel, APieceLongerThanTheRecordSpreadsOverRecords) {
  struct Case {
    const char* name;
    const char* advanced;
    const char* protocol;
    std::vector<size_t> lines;
  } cases[] = {
      {"spread", "", nullptr, {80, 20}},
      {"spreadhex", "", "HEX80", {80, 80, 40}},
      // Hexadecimal with one-byte texts of the printer's own: no record passes 80 bytes.
      {"spreadtexts", "\"Buffer Start\" = \"[\"\n\"Buffer End\" = \"]\"", "HEX80", {76, 76, 60}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = add_printer(c.name, c.advanced, c.protocol ? "\"Protocol\" = \""s + c.protocol + "\"" : "");
    // The 100 bytes go in as one piece. Plain records take 80 and 20. In HEX80 they split into 40,
    // 40 and 20 bytes, twice that in digits. With the texts, 36 + 36 + 28 bytes each gain 2, so
    // the lines are 76, 76 and 60 digits long.
    Result r = print(c.name, file, {std::string(100, '\x9A')});
    EXPECT_EQ(r.close, 0);
    EXPECT_EQ(line_lengths(r.output), c.lines);
  }
  // The file name is spelled out here and has to match what add_printer makes for the case
  // spreadhex; a renamed case or another naming scheme breaks this line.
  EXPECT_EQ(file_text("driver_channel_spreadhex.out").substr(0, 4), "9A9A");
}

TEST_F(Channel, BytesPackedAfterTheLastRecordEndNeverArrive) {
  const std::string file = add_printer("dropped");
  host::Easel* easel = open_easel("dropped");
  host::FileOpenBlock attributes{0, 0x20};
  OutputControlBlock* block = nullptr;
  ASSERT_EQ(yugpopn(easel, &attributes, 0, &block), 0);
  yugppack(block, "kept", 4, nullptr);
  EXPECT_EQ(yugpwrt(block), 0);
  EXPECT_EQ(yugpwrt(block), 0) << "an empty record is not written";
  // The close does not end a record that is still being filled, so a driver has to call yugpwrt
  // after its last bytes or lose them.
  yugppack(block, "lost", 4, nullptr);
  EXPECT_EQ(yugpcls(block, 1), 0);
  close_easel(easel);
  EXPECT_EQ(file_text(file), "kept\n");
}

TEST_F(Channel, TheCloseNotesTheRecordsWritten) {
  const std::string file = add_printer("counted", "", "\"Protocol\" = \"FILES\"");
  size_t mark = log_mark();
  print("counted", file, two_records);
  const auto& records = k.log().records();
  bool noted = false;
  // The search starts at the mark, so messages logged before this print cannot satisfy it.
  for (size_t i = mark; i < records.size(); ++i) {
    if (records[i].set != 664 || records[i].number != 7) continue;
    noted = true;
    // An ASSERT, because the next lines index the arguments and would read past the end if there
    // were fewer than two.
    ASSERT_GE(records[i].arguments.size(), 2u);
    // With FILES the output has four lines but the count is 3, since File Start is left out of it.
    EXPECT_EQ(records[i].arguments[0], "3") << "two records and File End";
    EXPECT_NE(records[i].arguments[1].find(file), std::string::npos);
  }
  EXPECT_TRUE(noted);
  // With GENERIC on, the same print is noted by message 6 of the set instead of message 7, which
  // names the output file.
  k.options().set_boolean("GENERIC", true);
  mark = log_mark();
  print("counted", file, two_records);
  EXPECT_TRUE(k.log().has_message(664, 6));
}

TEST_F(Channel, AViewerGetsTheTemporaryFileAndTheOutputIsNotWritten) {
  const std::string file = add_printer("viewer", "\"Viewer\" = \"show %s %s   \"");
  host::Easel* easel = open_easel("viewer");
  host::FileOpenBlock attributes{};
  OutputControlBlock* block = nullptr;
  ASSERT_EQ(yugpopn(easel, &attributes, 0, &block), 0);
  // The name is copied by its length, and before the close, because yugpcls frees the block it is
  // read from.
  const std::string temporary(block->info.name, block->info.name_length);
  yugppack(block, "AB", 2, nullptr);
  yugpwrt(block);
  k.print_host().set_command_completion(3);
  // A viewer takes the place of the output: two copies are asked for, yet one command runs and no
  // file is written. Its completion code of 3 is logged but does not make the close fail.
  EXPECT_EQ(yugpcls(block, 2), 0);
  ASSERT_EQ(k.print_host().commands().size(), 1u);
  // The first %s names the file; the rest is text, not a directive reading a missing argument.
  EXPECT_EQ(k.print_host().commands()[0].text, "show " + temporary + " %s");
  EXPECT_EQ(k.print_host().commands()[0].context, task());
  EXPECT_TRUE(k.log().has_message(664, 37)) << "a non-zero completion code is reported";
  close_easel(easel);
  EXPECT_EQ(file_text(file), "<no file>");
  EXPECT_EQ(temporary_files(), 0u);
}

TEST_F(Channel, AWriteFailingWhileTheDriverWritesEndsTheChannel) {
  const std::string file = add_printer("full");
  host::Easel* easel = open_easel("full");
  // Both counts are taken after the easel is open, so they cover what the channel alone holds.
  const size_t live = live_blocks();
  const size_t assigned = k.files().assigned_filerefs();
  host::FileOpenBlock attributes{0, 0x20};
  OutputControlBlock* block = nullptr;
  ASSERT_EQ(yugpopn(easel, &attributes, 0, &block), 0);
  yugppack(block, "one", 3, nullptr);
  ASSERT_EQ(yugpwrt(block), 0);
  // The failure is armed after the first record went through, so it strikes the write of the
  // second.
  k.files().fail_write_nth(1);
  yugppack(block, "two", 3, nullptr);
  const host::Status failed = yugpwrt(block);
  EXPECT_EQ(failed, host::status::file_io);
  // The status is kept in the block, and that is what makes the later calls answer the same
  // failure.
  EXPECT_EQ(block->status, failed);
  EXPECT_EQ(temporary_files(), 0u) << "the temporary file goes at once";
  EXPECT_EQ(k.files().assigned_filerefs(), assigned);
  // Every later call answers the failure and writes nothing.
  const int32_t fill = block->fill;
  yugppack(block, "three", 5, nullptr);
  yugppdb(block, 1.5, 12, 2);
  yugppki(block, 7);
  EXPECT_EQ(block->fill, fill);
  EXPECT_EQ(yugpwrt(block), failed);
  // The close returns the first failure instead of 0 and makes no output file, so even the record
  // "one", written without error, does not reach the printer's file.
  EXPECT_EQ(yugpcls(block, 1), failed);
  EXPECT_EQ(live_blocks(), live) << "the close frees the block all the same";
  close_easel(easel);
  EXPECT_EQ(file_text(file), "<no file>");
}

TEST_F(Channel, AWriteFailingInTheSecondCopyIsWhatTheCloseAnswers) {
  const std::string file = add_printer("secondcopy", "", "\"Protocol\" = \"FILES\"");
  host::Easel* easel = open_easel("secondcopy");
  host::FileOpenBlock attributes{0, 0x20};
  OutputControlBlock* block = nullptr;
  ASSERT_EQ(yugpopn(easel, &attributes, 0, &block), 0);
  for (const std::string& record : two_records) {
    yugppack(block, record.data(), static_cast<int32_t>(record.size()), nullptr);
    yugpwrt(block);
  }
  // File Start, the first copy's two records, then the second copy's first record fails.
  k.files().fail_write_nth(4);
  EXPECT_EQ(yugpcls(block, 3), host::status::file_io);
  EXPECT_EQ(k.files().open_files(), 0u);
  EXPECT_EQ(temporary_files(), 0u);
  close_easel(easel);
  // The output file is not removed after the failure: File Start and the complete first copy stay
  // in it.
  EXPECT_EQ(file_text(file), "%!\nAB\n\x1B\x9A\n"s) << "no File End after a failed copy";
}

TEST_F(Channel, AnOpenThatCannotBeMadeLeavesNothingBehind) {
  struct Case {
    const char* name;
    const char* protocol;
    int32_t record_length;
    const char* advanced;
    // One status covers every case. After the printer's texts a record must have room for at least
    // one byte of the driver, and File Start has to fit too: its 12 characters are too many for a
    // record of 10.
    host::Status status;
  } cases[] = {
      // Hexadecimal in 4 bytes holds two bytes: no more than the printer's texts.
      {"tiny", "\"Buffer Size\" = 4\n\"Data Encoding\" = 1", 0, "\"Buffer Start\" = \"[\"\n\"Buffer End\" = \"]\"",
       yugp_status::protocol_record_too_small},
      {"short", "\"Buffer Size\" = 10\n\"File Start\" = \"0123456789AB\"", 0, "", yugp_status::protocol_record_too_small},
      // The caller's own length leaves no room for driver bytes either.
      {"texts", "", 2, "\"Buffer Start\" = \"[\"\n\"Buffer End\" = \"]\"", yugp_status::protocol_record_too_small},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The protocol gets the same name as the printer, and its values go under that name in
    // PROTOCOLS, where the printer's Protocol value leads the open.
    ASSERT_EQ(k.registry().load_text("[CORE\\PRINTING\\PROTOCOLS\\"s + c.name + "]\n" + c.protocol + "\n", c.name), 0);
    add_printer(c.name, c.advanced, "\"Protocol\" = \""s + c.name + "\"");
    host::Easel* easel = open_easel(c.name);
    const size_t live = live_blocks();
    const size_t assigned = k.files().assigned_filerefs();
    host::FileOpenBlock attributes{0, 0, c.record_length};
    // The pointer starts as a non-null value that is never followed, so the null check below
    // proves that a failed open clears it.
    OutputControlBlock* block = reinterpret_cast<OutputControlBlock*>(8);
    EXPECT_EQ(yugpopn(easel, &attributes, 0, &block), c.status);
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(live_blocks(), live);
    EXPECT_EQ(k.files().assigned_filerefs(), assigned);
    close_easel(easel);
  }
}

TEST_F(Channel, ATemporaryFileThatCannotBeOpenedLeavesNothingAssigned) {
  add_printer("noopen");
  host::Easel* easel = open_easel("noopen");
  // Directories where the next temporary files would go: their opens fail.
  const std::string directory = k.files().temporary_directory();
  // This depends on temporary files being named temp1.tmp, temp2.tmp and so on; if that naming
  // changes, the open succeeds and the test fails.
  for (int i = 1; i <= 4; ++i) std::filesystem::create_directory(directory + "/temp" + std::to_string(i) + ".tmp");
  const size_t live = live_blocks();
  const size_t assigned = k.files().assigned_filerefs();
  host::FileOpenBlock attributes{};
  OutputControlBlock* block = nullptr;
  EXPECT_EQ(yugpopn(easel, &attributes, 0, &block), host::status::file_not_opened);
  EXPECT_EQ(block, nullptr);
  EXPECT_EQ(live_blocks(), live);
  // A failed open has to give back the fileref as well as the memory, or each attempt would use up
  // another one.
  EXPECT_EQ(k.files().assigned_filerefs(), assigned);
  close_easel(easel);
}

TEST_F(Channel, ATemporaryFileThatCannotBeAssignedLeavesNoBlock) {
  add_printer("noassign");
  host::Easel* easel = open_easel("noassign");
  // No directory for temporary files can be made under a parent that does not exist.
  const char* kept = std::getenv("TMPDIR");
  // The value is copied because setenv may invalidate the pointer from getenv; after this, kept
  // only tells whether the variable was set.
  const std::string previous = kept ? kept : "";
  setenv("TMPDIR", "/nonexistent/driver-channel", 1);
  const size_t live = live_blocks();
  const size_t assigned = k.files().assigned_filerefs();
  host::FileOpenBlock attributes{};
  OutputControlBlock* block = nullptr;
  const host::Status s = yugpopn(easel, &attributes, 0, &block);
  // The environment belongs to the whole process, so it is restored before anything is checked. A
  // variable that was absent is removed again, not left behind empty.
  if (kept)
    setenv("TMPDIR", previous.c_str(), 1);
  else
    unsetenv("TMPDIR");
  EXPECT_EQ(s, host::status::file_not_opened);
  EXPECT_EQ(block, nullptr);
  EXPECT_EQ(live_blocks(), live);
  EXPECT_EQ(k.files().assigned_filerefs(), assigned);
  close_easel(easel);
}

TEST_F(Channel, NoMemoryForTheBlockOrItsBufferIsReported) {
  add_printer("nomemory");
  host::Easel* easel = open_easel("nomemory");
  const size_t live = live_blocks();
  const size_t assigned = k.files().assigned_filerefs();
  // The first allocation is the block and the second its buffer. In the second round the block
  // already exists, so the open has to free it before it reports the failure.
  for (int64_t nth : {1, 2}) {
    SCOPED_TRACE(nth);
    // Fresh attributes for each round, because an open may change the ones it is given.
    host::FileOpenBlock attributes{};
    OutputControlBlock* block = nullptr;
    // The count runs from this call, so nothing that allocates may come between it and the open.
    k.memory().fail_nth(nth);
    EXPECT_EQ(yugpopn(easel, &attributes, 0, &block), host::status::no_memory);
    k.memory().clear_failures();
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(live_blocks(), live);
    EXPECT_EQ(k.files().assigned_filerefs(), assigned);
  }
  close_easel(easel);
}

TEST_F(Channel, TheRegistryReadersFallBackAsTheyShould) {
  ASSERT_EQ(k.registry().load_text(R"(
[CORE\PRINTING\PDF]
"Buffer Size" = 90
[CORE\PRINTING\PDF\Record Type]
"disk" = 32
"Default" = 2
[CORE\PRINTING\PDF\Protocol]
"Default" = "HEXU"
)", "readers"), 0);
  add_printer("readers", "\"Buffer Size\" = 120");
  add_printer("plain", "", "\"Device Type\" = \"dummy\"");
  host::Easel* easel = open_easel("readers", "PDF");
  EXPECT_EQ(yugpbuffersize(easel), 120) << "the printer's own first";
  EXPECT_EQ(yugprecfm(easel), 32) << "by device type";
  char name[16];
  // The length goes in as the room in the buffer and comes back as the length of the name, which
  // is read by that length and not by a terminator.
  int32_t length = sizeof name;
  EXPECT_EQ(yugpdeviceprotocol(easel, name, &length), 0);
  EXPECT_EQ(std::string(name, length), "HEXU");
  close_easel(easel);

  easel = open_easel("plain", "PDF");
  // This printer has no Buffer Size of its own, so the 90 under the PDF key is used.
  EXPECT_EQ(yugpbuffersize(easel), 90) << "then the language's";
  EXPECT_EQ(yugprecfm(easel), 2) << "then Default";
  // The language is overwritten in place with one that has no registry key, which leaves the
  // readers without a last fallback: the two numbers come back as 0.
  std::memcpy(easel->language, "ZZZ", 3);
  EXPECT_EQ(yugpbuffersize(easel), 0) << "nothing to read";
  EXPECT_EQ(yugprecfm(easel), 0);
  // The earlier call left the length of "HEXU" here, so the room has to be set again.
  length = sizeof name;
  // A missing protocol is reported by a negative status together with a length of 0, so a caller
  // can test either.
  EXPECT_LT(yugpdeviceprotocol(easel, name, &length), 0);
  EXPECT_EQ(length, 0);
  close_easel(easel);
}

}  // namespace
}  // namespace driver_tests
