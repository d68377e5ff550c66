// The double-byte session: the DOUBLE_BYTE option, the class table and the scanner over the
// session encoding's characters (cut short, broken and whole), the case-blind comparison, and
// the conversion of session texts into each double-byte set through the services.
#include "kernel/core/dbcs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/wzstr.h"
#include "host/services.h"
#include "kernel/core/kernel.h"
#include "kernel/core/log.h"
#include "kernel/core/text.h"
#include "kernel/job/job.h"

namespace {

// Encoding ids as the services exchange them: after DOUBLE_BYTE "shift_jis", for instance,
// wzsxinf(9) reports 50.
constexpr int32_t utf8 = 20, latin1 = 29, shift_jis = 50, euc_jp = 51, big5 = 53, euc_kr = 54, gbk = 55;

class DoubleByte : public ::testing::Test {
 protected:
  // The wz services take no kernel argument and find their state through the global anchor, so
  // each test's fresh kernel has to be anchored before the first service call.
  DoubleByte() {
    v_global_gcb_anchor = k.gcb();
    k.log().set_stream(nullptr);
  }
  // Sets two independent things: the encoding decides how the session's bytes are read and what
  // the class table marks, while double_byte names the set reported by wzsxinf(9). They may
  // differ, as in a UTF-8 session with DOUBLE_BYTE Big5.
  void session(int32_t encoding, const char* double_byte) {
    k.text().set_encoding_id(encoding);
    kernel::apply_job(k, nlohmann::json::parse(std::string(R"({"options": {"DOUBLE_BYTE": ")") + double_byte + "\"}}"));
    k.text().set_encoding_id(encoding);  // the job makes the session UTF-8
  }
  // The scanner's answer for every position of the text.
  static std::vector<int32_t> kinds(const std::string& text) {
    std::vector<int32_t> r;
    // The scanner gets the start of the text and an offset but no length, so it cannot know where
    // the text ends. That is why a first byte in last place still answers 2.
    for (size_t i = 0; i < text.size(); ++i)
      r.push_back(wzsxoff(const_cast<char*>(text.data()), static_cast<int32_t>(i)));
    return r;
  }
  kernel::Kernel k;
};

TEST_F(DoubleByte, TheOptionSetsTheWordAndTheClassTable) {
  EXPECT_EQ(k.gcb()->charset->double_byte, 0) << "single-byte by default";
  EXPECT_EQ(k.gcb()->charset->classes, nullptr);
  kernel::apply_job(k, nlohmann::json::parse(R"({"options": {"DOUBLE_BYTE": "shift_jis"}})"));
  EXPECT_EQ(k.gcb()->charset->double_byte, shift_jis) << "names compare as encoding names do";
  ASSERT_NE(k.gcb()->charset->classes, nullptr);
  // The job's texts are UTF-8: the class table marks the bytes that begin UTF-8 characters.
  const uint8_t* classes = k.gcb()->charset->classes;
  // One mark serves first bytes of every length: C2 begins two bytes, E3 three and F0 four.
  for (int b : {0xC2, 0xE3, 0xF0}) EXPECT_EQ(classes[b], host::char_class::double_byte_lead) << b;
  // 80 and BF only follow in UTF-8, C0 could only begin an overlong form, and F5 would lie beyond
  // U+10FFFF.
  for (int b : {0x41, 0x80, 0xBF, 0xC0, 0xF5}) EXPECT_EQ(classes[b], 0) << b;
  int32_t information = 0;
  ASSERT_EQ(wzsxinf(9, &information), 0);
  EXPECT_EQ(information, shift_jis);
  EXPECT_EQ(wzsxinf(8, &information), host::status::not_supported);

  for (const char* name : {"EUC-JP", "GBK", "Big5", "EUC-KR"}) {
    kernel::apply_job(k, nlohmann::json::parse(std::string(R"({"options": {"DOUBLE_BYTE": ")") + name + "\"}}"));
    EXPECT_GT(k.gcb()->charset->double_byte, 0) << name;
  }
  // A name of no double-byte set: the message, and a single-byte session.
  kernel::apply_job(k, nlohmann::json::parse(R"({"options": {"DOUBLE_BYTE": "latin1"}})"));
  // The loop above left EUC-KR in force, so this shows that a refused name clears the earlier
  // setting instead of keeping it.
  EXPECT_EQ(k.gcb()->charset->double_byte, 0);
  EXPECT_EQ(k.gcb()->charset->classes, nullptr);
  ASSERT_FALSE(k.log().records().empty());
  EXPECT_NE(k.log().records().back().text.find("latin1"), std::string::npos);
  // UTF-8 is a known encoding with characters of several bytes, yet it does not count as a
  // double-byte set; aliases such as cp936 do resolve.
  EXPECT_EQ(kernel::double_byte_encoding("UTF-8"), 0);
  EXPECT_EQ(kernel::double_byte_encoding("cp936"), gbk);
}

TEST_F(DoubleByte, TheClassTableFollowsTheSessionEncoding) {
  session(shift_jis, "Shift_JIS");
  const uint8_t* classes = k.gcb()->charset->classes;
  for (int b : {0x81, 0x9F, 0xE0, 0xFC}) EXPECT_EQ(classes[b], host::char_class::double_byte_lead) << b;
  for (int b : {0x5C, 0x80, 0xA1, 0xDF, 0xFD}) EXPECT_EQ(classes[b], 0) << b << " begins no character of two";
  // The pointer taken above is not read again, so the checks below rely on the table being
  // refilled at the same address when the session changes.
  session(euc_jp, "EUC-JP");
  // 8E begins a katakana of two bytes and 8F a character of three; both carry the same mark as the
  // ordinary first bytes A1 to FE.
  for (int b : {0x8E, 0x8F, 0xA1, 0xFE}) EXPECT_EQ(classes[b], host::char_class::double_byte_lead) << b;
  EXPECT_EQ(classes[0x81], 0);
}

TEST_F(DoubleByte, TheScannerClassifiesEachPosition) {
  struct Case {
    int32_t encoding;
    std::string text;
    std::vector<int32_t> kinds;  // 1 one byte, 2 first, 3 following, 0 none
    const char* what;
  };
  // A byte's value alone does not settle its kind. In 95 5C 5C the 95 takes the first 5C as its
  // second byte, so only the last 5C is a backslash, giving 2, 3, 1. Literals are split before
  // letters such as "a" because a hex escape would otherwise swallow them as further digits.
  const Case cases[] = {
      {utf8, "a\xC3\xA9<", {1, 2, 3, 1}, "UTF-8 two bytes"},
      {utf8, "\xE5\xA3\xB2x", {2, 3, 3, 1}, "UTF-8 three bytes"},
      {utf8, "\xE5\xA3<", {2, 3, 1}, "a character broken off: the '<' after it is a character of its own"},
      {utf8, "\xA9" "a\xE5", {0, 1, 2}, "a stray following byte; a first byte at the end"},
      {shift_jis, "A\x94\x84\x8F\xE3", {1, 2, 3, 2, 3}, "Shift_JIS two characters of two"},
      {shift_jis, "\x95\x5C\x5C", {2, 3, 1}, "a following byte equal to a backslash, then a backslash"},
      {shift_jis, "\xB1\x82\xA0\xB1", {1, 2, 3, 1}, "the katakana of one byte, also as a following byte"},
      {shift_jis, "\x81<\x82", {2, 1, 2}, "a first byte with a '<' after it; a first byte at the end"},
      {shift_jis, "\x80\xFD" "a", {0, 0, 1}, "bytes that begin no character"},
      {euc_jp, "\x8F\xA2\xAF" "a\x8E\xB1", {2, 3, 3, 1, 2, 3}, "EUC-JP three bytes and a katakana"},
      {euc_jp, "\x8F\xA2" "a", {2, 3, 1}, "a three-byte character broken off after two"},
      {big5, "\xA4\x40\xA4\xA4", {2, 3, 2, 3}, "Big5, a following byte below 0x80"},
      {gbk, "\x81\x40" "a", {2, 3, 1}, "GBK"},
      {euc_kr, "\xB0\xA1\xB0" "a", {2, 3, 2, 1}, "EUC-KR: a following byte that is no such byte"},
      {latin1, "\xE9\xA9", {1, 1}, "a single-byte session encoding: every byte a character"},
  };
  for (const Case& c : cases) {
    // DOUBLE_BYTE stays Shift_JIS for every row, so the differing answers can come only from the
    // session encoding.
    session(c.encoding, "Shift_JIS");
    EXPECT_EQ(kinds(c.text), c.kinds) << c.what;
  }
  // A long text of double-byte characters: the answers alternate to its end.
  session(shift_jis, "Shift_JIS");
  // 88 can be a first or a following byte in Shift_JIS, so a scan that lost step could misread it.
  // The 400 bytes end with a pair at offsets 398 and 399.
  std::string long_text;
  for (int i = 0; i < 200; ++i) long_text += "\x88\xA0";
  const std::vector<int32_t> all = kinds(long_text);
  EXPECT_EQ(all[398], 2);
  EXPECT_EQ(all[399], 3);
  // A null text and a negative offset answer 0, the same as a byte that belongs to no character.
  EXPECT_EQ(wzsxoff(nullptr, 0), 0);
  EXPECT_EQ(wzsxoff(const_cast<char*>("a"), -1), 0);
}

TEST_F(DoubleByte, NamesCompareIgnoringTheCaseOfOneByteCharactersOnly) {
  session(shift_jis, "Shift_JIS");
  struct Case {
    std::string a, b;
    int32_t equal;
  };
  // Folding byte by byte would turn 61 into 41 and make the second pair equal; the fold has to
  // skip the bytes of longer characters.
  const Case cases[] = {
      {"Sales\x82\xA0", "SALES\x82\xA0", 1},
      {"\x82\x61", "\x82\x41", 0},  // following bytes that look like a and A differ
      {"ab", "abc", 0},
      {"", "", 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(wzsxeqn(c.a.data(), static_cast<int32_t>(c.a.size()), c.b.data(), static_cast<int32_t>(c.b.size())),
              c.equal)
        << c.a << " / " << c.b;
  // wzsteqn hands the comparison to the host in a double-byte session.
  EXPECT_EQ(wzsteqn("\x82\x61", 2, "\x82\x41", 2), 0);
  EXPECT_EQ(wzsteqn("name", 4, "NAME", 4), 1);
}

TEST_F(DoubleByte, SessionTextsConvertIntoEachDoubleByteSet) {
  struct Case {
    const char* name;
    std::string utf8_text, converted;
  };
  // "売上 A" in each set; a character the set lacks becomes "?".
  const Case cases[] = {
      {"Shift_JIS", "\xE5\xA3\xB2\xE4\xB8\x8A A", "\x94\x84\x8F\xE3 A"},
      {"EUC-JP", "\xE5\xA3\xB2\xE4\xB8\x8A A", "\xC7\xE4\xBE\xE5 A"},
      {"GBK", "\xE5\x8D\x96 A", "\xC2\xF4 A"},
      {"Big5", "\xE8\xB3\xA3 A", "\xBD\xE6 A"},
      {"EUC-KR", "\xED\x95\x9C A", "\xC7\xD1 A"},
      {"Shift_JIS", "\xE2\x82\xAC", "?"},
  };
  for (const Case& c : cases) {
    session(utf8, c.name);
    int32_t information = 0;
    ASSERT_EQ(wzsxinf(9, &information), 0);
    const auto length = static_cast<int32_t>(c.utf8_text.size());
    // Two bytes of room for each UTF-8 byte is ample: the first text takes 8 bytes, gets 16 and
    // fills 6.
    std::string out(2 * c.utf8_text.size(), '\0');
    // With -1 as the source encoding the text is read in the session's own. The result is the
    // length written, or negative on failure; a character replaced by "?" is no failure.
    const int32_t n = wzsxcvt(c.utf8_text.data(), length, out.data(), 2 * length, -1, information, 0);
    ASSERT_GE(n, 0) << c.name;
    EXPECT_EQ(out.substr(0, static_cast<size_t>(n)), c.converted) << c.name;
  }
}

TEST_F(DoubleByte, BrokenTextsAndShortRoom) {
  // Source and target are both Shift_JIS here, so the cases show that broken characters are
  // replaced even when the encoding does not change.
  session(shift_jis, "Shift_JIS");
  int32_t information = 0;
  ASSERT_EQ(wzsxinf(9, &information), 0);
  struct Case {
    std::string text;
    int32_t room;
    std::string converted;
    const char* what;
  };
  // In the case of short room, the text has 5 bytes and the room is 4: "a" and one pair take 3,
  // the second pair would need 5, so the result is 3 bytes and still a success.
  const Case cases[] = {
      {"ab\x82", 6, "ab?", "a first byte at the end of the text"},
      {"\x82 b\x82\xA0", 8, "? b\x82\xA0", "a first byte whose next byte does not follow it"},
      {"\x80" "b", 4, "?b", "a byte that begins no character"},
      {"a\x82\xA0\x82\xA0", 4, "a\x82\xA0", "the room ends inside a character: it is left out whole"},
      {"", 0, "", "an empty text"},
  };
  for (const Case& c : cases) {
    // The buffer is larger than any room given, so the limit under test is the room argument and
    // not the buffer's size.
    std::string out(16, '\0');
    const int32_t n =
        wzsxcvt(c.text.data(), static_cast<int32_t>(c.text.size()), out.data(), c.room, -1, information, 0);
    ASSERT_GE(n, 0) << c.what;
    EXPECT_EQ(out.substr(0, static_cast<size_t>(n)), c.converted) << c.what;
  }
  char out[4];
  EXPECT_LT(wzsxcvt("a", -1, out, 4, -1, information, 0), 0) << "a negative length";
  EXPECT_LT(wzsxcvt("a", 1, out, 4, -1, 999, 0), 0) << "an encoding the host does not know";
}

}  // namespace
