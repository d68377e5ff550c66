// RTF.DOCUMENT through the loaded module: pinned documents byte for byte, the information
// group and page setup by the options, renewal into numbered files, and the failures a
// document must report or survive.
#include <gtest/gtest.h>

#include <string>

#include <cstring>

#include "kel_source_dir.h"
#include "common/ggzutil.h"
#include "host/graphics.h"
#include "kernel/core/encodings.h"
#include "kernel/core/sysinfo.h"
#include "kernel/files/files.h"
#include "tests/rtf/rtf_fixture.h"

namespace rtf_tests {
namespace {

std::string pinned(const std::string& name) {
  return testing_support::read_file(std::string(KEL_SOURCE_DIR) + "/tests/rtf/data/" + name);
}

TEST_F(RtfTest, PinnedDocuments) {
  EXPECT_EQ(empty_document(), pinned("empty.rtf"));
  EXPECT_EQ(text_document(), pinned("text.rtf"));
}

TEST_F(RtfTest, TheCreationTimeIsWrittenWithoutGeneric) {
  k.options().set_boolean("GENERIC", false);
  // 1 February 2026, 13:04:05.75 as a host date-time.
  kernel::fix_clock(kernel::host_datetime({2026, 2, 1, 13, 4, 5}) + 0.75);
  Object* d = document();
  ASSERT_EQ(send(d, 805), 0);
  const std::string file = finish(d);
  EXPECT_NE(file.find("{\\version1}{\\creatim\\yr2026\\mo2\\dy1\\hr13\\min4\\sec5}}"),
            std::string::npos)
      << file;
}

TEST_F(RtfTest, InformationGroupTextsAndTheirDefaults) {
  Object* d = document({kel::string_item(2608, "Ann"), kel::string_item(2611, "op}")});
  ASSERT_EQ(send(d, 805), 0);
  const std::string file = finish(d);
  EXPECT_NE(file.find("{\\info{\\title V8 KEL System Output}{\\author Ann}{\\operator "
                      "op\\'7d}{\\version1}}"),
            std::string::npos)
      << file;
}

// Under UTF-8 the document declares code page 65001, which readers do not apply to raw
// bytes: a character beyond ASCII is written as its Unicode control word (two surrogates
// beyond 16 bits), a byte that begins no character by its code. Under Latin-1 a byte stays
// as it is, in the document's code page 1252.
TEST_F(RtfTest, TextBeyondAsciiAsUnicodeControlWords) {
  struct Case {
    const char* encoding;
    std::string text;
    std::string out;
  };
  const Case cases[] = {
      {"utf-8", "\xce\xb1\xce\xb2", "\\u945?\\u946?"},                  // Greek, two bytes
      {"utf-8", "\xd0\x81\xd0\xb6", "\\u1025?\\u1078?"},                // Cyrillic
      {"utf-8", "x\xe6\xbc\xa2y", "x\\u28450?y"},                         // CJK, three bytes
      {"utf-8", "\xea\xb5\xad", "\\u-21139?"},                            // above 0x7FFF: negative
      {"utf-8", "\xd8\xa7", "\\u1575?"},                                   // Arabic
      {"utf-8", "\xf0\x9f\x98\x80!", "\\u-10179?\\u-8704?!"},            // emoji: surrogates
      {"utf-8", "a\xe9" "b", "a\\'e9b"},                                    // no character
      {"utf-8", "\xe6\xbc", "\\'e6\\'bc"},                                // cut short
      {"utf-8", "\xc0\xaf", "\\'c0\\'af"},                                // overlong
      {"utf-8", "\xe0\x80\xaf", "\\'e0\\'80\\'af"},                      // overlong, three bytes
      {"utf-8", "\xed\xa0\x80", "\\'ed\\'a0\\'80"},                      // a surrogate
      {"utf-8", "\xf4\x90\x80\x80", "\\'f4\\'90\\'80\\'80"},          // past U+10FFFF
      {"utf-8", "\xe2\x28\xa1", "\\'e2(\\'a1"},                         // a bad continuation
      {"latin1", "caf\xe9", "caf\xe9"},
  };
  for (const Case& c : cases) {
    k.options().set_character("ENCODING", c.encoding);
    kernel::sync_session_encoding(k);
    Object* d = document();
    ASSERT_EQ(send(d, 805), 0);
    ASSERT_EQ(paragraph(d, "<" + c.text + ">"), 0);
    const std::string file = finish(d);
    EXPECT_NE(file.find("<" + c.out + ">"), std::string::npos) << c.encoding << " " << c.out << "\n" << file;
  }
}

TEST_F(RtfTest, OnlyALandscapeOrientationTurnsThePage) {
  for (const char* orientation : {"LANDSCAPE", "PORTRAIT", "LANDSCAPES"}) {
    k.options().set_character("ORIENTATION", orientation);
    Object* d = document({}, std::string(orientation) + ".rtf");
    ASSERT_EQ(send(d, 805), 0);
    const std::string file = finish(d);
    EXPECT_EQ(file.find("\\fet0\\landscape\\paperw") != std::string::npos,
              std::string(orientation) == "LANDSCAPE")
        << orientation;
  }
}

TEST_F(RtfTest, RenewWithNextFileWritesNumberedFiles) {
  Object* d = document({}, "out.rtf");
  ASSERT_EQ(send(d, 805), 0);
  ASSERT_EQ(paragraph(d, "In the first file."), 0);
  ASSERT_EQ(send(d, 2358, {kel::int_item(133, 1)}), 0) << k.log().all_text();
  EXPECT_EQ(send(d, 805), 0) << "the agent's doc_start after a renewal does nothing";
  ASSERT_EQ(paragraph(d, "In the second file."), 0);
  ASSERT_EQ(send(d, 2358, {kel::int_item(133, 1)}), 0) << k.log().all_text();
  ASSERT_EQ(paragraph(d, "In the third file."), 0);
  const std::string first = testing_support::read_file(dir.file("out.rtf"));
  const std::string second = testing_support::read_file(dir.file("out1.rtf"));
  finish(d);
  const std::string third = testing_support::read_file(dir.file("out2.rtf"));
  const std::string empty = pinned("empty.rtf");
  const std::string tail = "\\margb567}\n";
  ASSERT_NE(empty.find(tail), std::string::npos);
  const auto with = [&](const std::string& text) {
    std::string file = empty;
    file.insert(empty.find(tail) + tail.size() - 2, "{\\line}{\\line}\n" + text);
    return file;
  };
  EXPECT_EQ(first, with("In the first file."));
  EXPECT_EQ(second, with("In the second file."));
  EXPECT_EQ(third, with("In the third file."));
}

TEST_F(RtfTest, AMemberThatCannotBeWrittenFailsTheDocumentEnd) {
  Object* d = document();
  ASSERT_EQ(send(d, 805), 0);
  ASSERT_EQ(paragraph(d, "Lost?"), 0);
  k.files().member_streams().fail_writes(true);
  EXPECT_TRUE(host::failed(send(d, 806)));
  EXPECT_EQ(messages(990, 13), 1) << k.log().all_text();
  k.files().member_streams().fail_writes(false);
  EXPECT_EQ(send(d, 806), 0) << "the members are gone: a second end writes nothing";
  EXPECT_EQ(send(d, 494), 0);
  host::call_slot(d->class_node->delete_slot, d, 4, 0, nullptr);
}

TEST_F(RtfTest, TheGraphDeviceIsFilledInOnlyWhenBlankAndRestored) {
  host::GraphicsOptions* options = kel::gzcomget();
  ASSERT_NE(options, nullptr);
  std::memset(options->graph_device, ' ', 8);
  Object* d = document();
  EXPECT_EQ(std::string(options->graph_device, 8), "KELPRTM ") << "the measuring printer is grey";
  finish(d);
  EXPECT_EQ(std::string(options->graph_device, 8), "        ");
  std::memcpy(options->graph_device, "PNG     ", 8);
  d = document();
  finish(d);
  EXPECT_EQ(std::string(options->graph_device, 8), "PNG     ") << "the user's device stays";
}

}  // namespace
}  // namespace rtf_tests
