// Encodings through the services: names to ids, canonical names, transcoding between ids
// (in place too), the modules' fixed texts into the session encoding, font character sets,
// the session encoding that follows the ENCODING option, and the transcoder's handling of
// characters split across calls.
#include "kernel/core/encodings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <nlohmann/json.hpp>

#include "host/printing.h"
#include "host/services.h"
#include "kernel/job/job.h"
#include "kernel/core/kernel.h"
#include "kernel/core/log.h"
#include "kernel/core/text.h"

namespace {

using namespace std::string_literals;

class EncodingsTest : public ::testing::Test {
 protected:
  EncodingsTest() {
    v_global_gcb_anchor = k.gcb();
    k.log().set_stream(nullptr);
  }
  kernel::Kernel k;
};

TEST_F(EncodingsTest, NamesGiveTheirIds) {
  struct Case {
    const char* name;
    int32_t length;
    int32_t id;
  };
  const Case cases[] = {
      {"latin1", 6, 29},     {"ISO-8859-1", 10, 29}, {"iso_8859_1", 10, 29}, {"latin1  ", 8, 29},
      {"utf-8", -1, 20},     {"UTF8", 4, 20},        {"wlatin1", 7, 40},     {"windows-1252", 12, 40},
      {"Shift_JIS", 9, 50},  {"UTF-16BE", 8, 24},    {"us-ascii", 8, 1},     {"latin2", 6, 30},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int32_t id = -1;
    EXPECT_EQ(wztxcei(0, c.name, c.length, &id), 0);
    EXPECT_EQ(id, c.id);
  }
  int32_t id = -1;
  EXPECT_EQ(wztxcei(0, "klingon", 7, &id), host::status::unknown_encoding);
  EXPECT_EQ(id, 0);
  EXPECT_EQ(wztxcei(0, "latin1", 0, &id), host::status::unknown_encoding) << "an empty name names nothing";
}

TEST_F(EncodingsTest, CanonicalNamesOfForm6) {
  char buffer[32];
  int32_t length = 31;
  ASSERT_EQ(wztxcnm(29, 6, buffer, &length), 0);
  EXPECT_EQ(std::string(buffer, length), "ISO-8859-1");
  length = 31;
  ASSERT_EQ(wztxcnm(40, 6, buffer, &length), 0);
  EXPECT_EQ(std::string(buffer, length), "windows-1252");
  length = 5;  // exactly the name
  EXPECT_EQ(wztxcnm(20, 6, buffer, &length), 0);
  EXPECT_EQ(std::string(buffer, length), "UTF-8");
  length = 3;
  EXPECT_EQ(wztxcnm(29, 6, buffer, &length), host::status::transcode_room);
  EXPECT_EQ(length, 10);
  length = 31;
  EXPECT_EQ(wztxcnm(29, 5, buffer, &length), host::status::not_supported);
  EXPECT_EQ(wztxcnm(999, 6, buffer, &length), host::status::unknown_encoding);
  EXPECT_EQ(length, 0);
}

TEST_F(EncodingsTest, TranscodingBetweenIds) {
  struct Case {
    int32_t from, to;
    std::string in, out;
  };
  const Case cases[] = {
      {29, 24, "A\xE9", "\x00" "A\x00\xE9"s},
      {29, 20, "caf\xE9", "caf\xC3\xA9"},
      {20, 29, "caf\xC3\xA9", "caf\xE9"},
      {40, 20, "\x80", "\xE2\x82\xAC"},
      {29, 29, "same", "same"},
      {20, 24, "", ""},
      // Two-byte Unicode, most significant byte first, from UTF-8: beyond the first plane
      // as a surrogate pair.
      {20, 24, "A\xC3\xA9\xF0\x9F\x98\x80", "\x00" "A\x00\xE9\xD8\x3D\xDE\x00"s},
      // The code page's marks: curly quotes, euro sign, en dash, ellipsis, trade mark.
      {20, 40, "\xE2\x80\x9Cx\xE2\x80\x9D \xE2\x82\xAC\xE2\x80\x93", "\x93x\x94 \x80\x96"},
      {40, 20, "\x85\x99", "\xE2\x80\xA6\xE2\x84\xA2"},
      // Leaving UTF-8, a letter and its combining accents become the composed character;
      // within UTF-8 the text stays as it is.
      {20, 29, "cafe\xCC\x81", "caf\xE9"},
      {20, 24, "e\xCC\x82\xCC\x81", "\x1E\xBF"},
      {20, 24, "x\xCC\x81", "\x00x\x03\x01"s},
      {20, 20, "e\xCC\x81", "e\xCC\x81"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    char buffer[64];
    int32_t length = sizeof buffer;
    ASSERT_EQ(wztxcod(c.from, c.to, c.in.data(), static_cast<int32_t>(c.in.size()), buffer, &length), 0);
    EXPECT_EQ(std::string(buffer, length), c.out);
  }
}

TEST_F(EncodingsTest, TranscodingInPlaceAndItsFailures) {
  char text[8] = "\xE9";
  int32_t length = sizeof text;
  ASSERT_EQ(wztxcod(29, 20, text, 1, text, &length), 0);
  EXPECT_EQ(std::string(text, length), "\xC3\xA9");

  char one[2] = {'\xE9', '#'};
  length = 1;
  EXPECT_EQ(wztxcod(29, 20, one, 1, one, &length), host::status::transcode_room);
  EXPECT_EQ(length, 2) << "the need";
  EXPECT_EQ(std::string(one, 2), "\xE9#") << "nothing is stored when it does not fit";

  char buffer[16];
  length = sizeof buffer;
  EXPECT_EQ(wztxcod(20, 29, "\xC3", 1, buffer, &length), host::status::not_transcodable) << "a cut character";
  length = sizeof buffer;
  EXPECT_EQ(wztxcod(20, 29, "\xE2\x82\xAC", 3, buffer, &length), host::status::not_transcodable)
      << "no euro sign in Latin-1";
  length = sizeof buffer;
  EXPECT_EQ(wztxcod(29, 77, "a", 1, buffer, &length), host::status::unknown_encoding);
}

TEST_F(EncodingsTest, FixedTextsGoIntoTheSessionEncoding) {
  char buffer[16];
  int32_t length = sizeof buffer;
  ASSERT_EQ(wztxcm2s("\\f\xE9", 3, buffer, &length), 0);
  EXPECT_EQ(std::string(buffer, length), "\\f\xE9") << "a Latin-1 session takes them as they are";
  k.text().set_encoding_id(24);
  length = sizeof buffer;
  ASSERT_EQ(wztxcm2s("<b>", 3, buffer, &length), 0);
  EXPECT_EQ(std::string(buffer, length), "\x00<\x00" "b\x00>"s);
  length = 3;
  EXPECT_EQ(wztxcm2s("<b>", 3, buffer, &length), host::status::transcode_room);
  EXPECT_EQ(length, 6);
}

TEST_F(EncodingsTest, FontCharacterSets) {
  struct Case {
    int32_t id, charset;
  };
  for (Case c : {Case{29, 0}, Case{30, 238}, Case{42, 204}, Case{32, 161}, Case{50, 128}, Case{53, 136}}) {
    int32_t charset = -1;
    EXPECT_EQ(wztxc2ug(c.id, &charset), 0);
    EXPECT_EQ(charset, c.charset) << c.id;
  }
  int32_t charset = -1;
  EXPECT_EQ(wztxc2ug(0, &charset), host::status::unknown_encoding);
}

TEST_F(EncodingsTest, LanguageCodePageAndCharacterSetOfTheSessionEncoding) {
  struct Case {
    int32_t id, code_page, charset;
  };
  for (Case c : {Case{29, 1252, 0}, Case{20, 65001, 0}, Case{42, 1251, 204}, Case{50, 932, 128}}) {
    k.text().set_encoding_id(c.id);
    host::LanguageInfo info{};
    ASSERT_EQ(wztxgmsl(nullptr, &info), 0) << c.id;
    EXPECT_EQ(info.language_id, 1033) << c.id;
    EXPECT_EQ(info.code_page, c.code_page) << c.id;
    EXPECT_EQ(info.character_set, c.charset) << c.id;
  }
  EXPECT_EQ(wztxgmsl(nullptr, nullptr), host::status::bad_request);
}

TEST_F(EncodingsTest, SessionEncodingFollowsTheEncodingOption) {
  EXPECT_EQ(k.gcb()->encoding->current_id, 29) << "the default option is latin1";
  kernel::apply_job(k, nlohmann::json::parse(R"({"options": {"ENCODING": "utf-8"}})"));
  EXPECT_EQ(k.gcb()->encoding->current_id, 20);
  kernel::apply_job(k, nlohmann::json::parse(R"({"options": {"ENCODING": "martian"}})"));
  EXPECT_EQ(k.gcb()->encoding->current_id, 20) << "an unknown name keeps the encoding";
  EXPECT_TRUE(k.log().has_message(990, 30));
}

// ASCII passes through unconverted only between encodings that keep it as it is; a
// character still waiting from the call before is converted with what follows.
TEST_F(EncodingsTest, AsciiTextConvertsToItselfOnlyWhereBothEncodingsKeepIt) {
  struct Case {
    int32_t from, to;
    std::string in, out;
    bool as_is;
  };
  const Case cases[] = {
      {20, 29, "plain 12.5", "plain 12.5", true},
      {1, 40, "a\\b~", "a\\b~", true},
      {20, 29, "caf\xC3\xA9", "caf\xE9", false},
      // Shift_JIS reads 0x5C as the yen sign and 0x7E as the overline.
      {50, 20, "a\\b", "a\xC2\xA5" "b", false},
      {20, 24, "A", "\x00" "A"s, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    host::Status status = -1;
    auto t = kernel::Transcoder::open(c.from, c.to, &status);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->keeps_as_is(c.in.data(), c.in.size()), c.as_is);
    std::string out;
    ASSERT_EQ(t->convert(c.in.data(), c.in.size(), out, true, false), 0);
    EXPECT_EQ(out, c.out);
  }
  host::Status status = -1;
  auto t = kernel::Transcoder::open(20, 29, &status);
  ASSERT_NE(t, nullptr);
  std::string out;
  ASSERT_EQ(t->convert("x\xC3", 2, out, false, false), 0);
  EXPECT_FALSE(t->keeps_as_is("ab", 2)) << "a character is waiting";
  ASSERT_EQ(t->convert("\xA9" "ab", 3, out, true, false), 0);
  EXPECT_EQ(out, "x\xE9" "ab");
  EXPECT_TRUE(t->keeps_as_is("ab", 2));
}

// A text of any length (around the eight bytes taken at once) is kept as it stands only when
// no byte of it, wherever it stands, has its top bit set.
TEST(Transcoder, EveryByteOfATextDecidesWhetherItIsKept) {
  host::Status status = -1;
  auto t = kernel::Transcoder::open(20, 29, &status);
  ASSERT_NE(t, nullptr);
  for (size_t length = 0; length <= 19; ++length) {
    // The text starts one byte into its buffer, so that no load is aligned by chance.
    std::string buffer(length + 2, 'a');
    EXPECT_TRUE(t->keeps_as_is(buffer.data() + 1, length)) << length;
    for (size_t at = 0; at < length; ++at) {
      for (const char high : {'\x80', '\xFF'}) {
        buffer[at + 1] = high;
        EXPECT_FALSE(t->keeps_as_is(buffer.data() + 1, length)) << length << " at " << at;
        buffer[at + 1] = '~';
      }
    }
    // A byte outside the text does not count.
    buffer[0] = '\xC3';
    buffer[length + 1] = '\xA9';
    EXPECT_TRUE(t->keeps_as_is(buffer.data() + 1, length)) << length;
  }
}

// Drivers convert through transcoder records by turns; each converts its own way, and a
// freed record is refused rather than served by the converter it had.
TEST_F(EncodingsTest, TranscoderRecordsConvertTheirOwnWayUntilFreed) {
  host::Transcoder* to_utf8 = nullptr;
  host::Transcoder* to_latin1 = nullptr;
  ASSERT_EQ(wztxtri(nullptr, &to_utf8, 29, 20, nullptr), 0);
  ASSERT_EQ(wztxtri(nullptr, &to_latin1, 20, 29, nullptr), 0);
  const auto convert = [](host::Transcoder* record, host::TranscodeRoutine routine, std::string in) {
    char out[16];
    int32_t length = sizeof out;
    const host::Status status = routine(record, in.data(), static_cast<int32_t>(in.size()), out, &length);
    return status ? "status " + std::to_string(status) : std::string(out, static_cast<size_t>(length));
  };
  const host::TranscodeRoutine routine = to_utf8->convert;
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(convert(to_utf8, routine, "caf\xE9"), "caf\xC3\xA9");
    EXPECT_EQ(convert(to_latin1, routine, "caf\xC3\xA9"), "caf\xE9");
    EXPECT_EQ(convert(to_latin1, routine, "plain"), "plain");
  }
  EXPECT_EQ(convert(to_utf8, routine, "x"), "x");
  ASSERT_EQ(wztxtrt(to_utf8), 0);
  EXPECT_EQ(convert(to_utf8, routine, "x"), "status " + std::to_string(host::status::bad_request));
  EXPECT_EQ(convert(to_latin1, routine, "\xC3\xA9"), "\xE9");
  EXPECT_EQ(convert(to_latin1, routine, "\xE2\x80\x9C\xE2\x82\xAC"), "\x93\x80")
      << "the printer drivers' encoding is taken as the Windows code page";
  ASSERT_EQ(wztxtrt(to_latin1), 0);
}

// A driver converts a text in its own buffer: what keeps as it is stays, anything else is
// converted there, and the length told is the converted text's.
TEST_F(EncodingsTest, ATextConvertedWhereItStands) {
  host::Transcoder* to_latin1 = nullptr;
  ASSERT_EQ(wztxtri(nullptr, &to_latin1, 20, 29, nullptr), 0);
  const struct {
    std::string in, out;
  } cases[] = {{"plain text", "plain text"}, {"caf\xC3\xA9 au lait", "caf\xE9 au lait"},
               {"\xE2\x80\x9C\xE2\x82\xAC", "\x93\x80"}, {"", ""}};
  for (const auto& c : cases) {
    std::string buffer = c.in;
    buffer.resize(c.in.size() + 4, '#');
    int32_t length = static_cast<int32_t>(c.in.size());
    ASSERT_EQ(to_latin1->convert(to_latin1, buffer.data(), length, buffer.data(), &length), 0) << c.in;
    EXPECT_EQ(buffer.substr(0, static_cast<size_t>(length)), c.out) << c.in;
  }
  ASSERT_EQ(wztxtrt(to_latin1), 0);
}

// A long text goes to iconv in pieces: the characters cut by a piece's end, and a long run of
// characters the target lacks, come out as from the whole.
TEST(Transcoder, ALongTextConvertsAsAWhole) {
  host::Status status = -1;
  auto t = kernel::Transcoder::open(20, 29, &status);
  ASSERT_NE(t, nullptr);
  std::string accented, latin;
  for (int i = 0; i < 700; ++i) {
    accented += i % 3 ? "a\xC3\xA9" : "\xC3\xA9";
    latin += i % 3 ? "a\xE9" : "\xE9";
  }
  std::string cyrillic;
  for (int i = 0; i < 3000; ++i) cyrillic += "\xD0\x96";
  struct Case {
    const char* what;
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"accents across pieces", accented, latin},
      {"letters the target lacks", cyrillic, std::string(3000, '?')},
      {"and a cut one at the end", cyrillic + "ab\xD0", std::string(3000, '?') + "ab?"},
  };
  for (const Case& c : cases) {
    std::string out;
    ASSERT_EQ(t->convert(c.in.data(), c.in.size(), out, true, true), 0) << c.what;
    EXPECT_EQ(out, c.out) << c.what;
  }
}

TEST_F(EncodingsTest, TranscoderKeepsACharacterSplitAcrossCalls) {
  host::Status status = -1;
  auto t = kernel::Transcoder::open(20, 29, &status);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(status, 0);
  std::string out;
  ASSERT_EQ(t->convert("caf\xC3", 4, out, false, false), 0);
  EXPECT_EQ(out, "caf");
  ASSERT_EQ(t->convert("\xA9!", 2, out, false, false), 0);
  EXPECT_EQ(out, "caf\xE9!");
  // At the end, a cut character cannot wait any longer.
  bool replaced = false;
  ASSERT_EQ(t->convert("\xC3", 1, out, true, true, &replaced), 0);
  EXPECT_TRUE(replaced);
  EXPECT_EQ(out, "caf\xE9!?");
  EXPECT_EQ(kernel::Transcoder::open(20, 0, &status), nullptr);
  EXPECT_EQ(status, host::status::unknown_encoding);
}

}  // namespace
