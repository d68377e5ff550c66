// Packing into the channel: number text as the drivers write it, pieces that end the record
// when they do not fit (never writing past it), transcoding through the scratch buffer, and
// the small text utilities beside them.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "drivers/common/yugpio.h"
#include "kernel/core/encodings.h"
#include "tests/drivers/common/channel_fixture.h"

namespace driver_tests {
namespace {

using namespace std::string_literals;

TEST(NumberText, DoublesAndIntegersAsTheDriversWriteThem) {
  kernel::Kernel k;
  v_global_gcb_anchor = k.gcb();
  struct Case {
    double value;
    int32_t decimals;
    const char* text;
  } cases[] = {
      {0, 2, "0.0"},
      {-0.0, 2, "0.0"},
      {-0.5, 2, "-0.5"},
      {0.25, 4, "0.25"},
      {0.25, 1, "0.2"},  // truncated, not rounded
      {12, 0, "12.0"},
      {12, 3, "12.0"},
      {1e7, 2, "10000000.0"},
      {-1e7 - 0.125, 3, "-10000000.125"},
      {INT_MIN, 2, "-2147483648.0"},
      {4.35, 2, "4.34"},  // the double lies just below 4.35
      {1.0 / 3, 5, "0.33333"},
      {INFINITY, 2, "0.0"},
  };
  for (const Case& c : cases) {
    char buffer[yugp_number_room(8)];
    const int32_t length = yugpcdb(c.value, buffer, c.decimals);
    EXPECT_EQ(std::string(buffer, length), c.text) << c.value << " with " << c.decimals;
  }
  struct IntegerCase {
    int32_t value;
    const char* text;
  } integers[] = {{0, "0"},           {7, "7"},           {9, "9"},           {10, "10"},
                  {12, "12"},         {99, "99"},         {100, "100"},       {101, "101"},
                  {999, "999"},       {1000, "1000"},     {9999, "9999"},     {10000, "10000"},
                  {99999, "99999"},   {100000, "100000"}, {-5, "-5"},         {-10, "-10"},
                  {-99, "-99"},       {-9999, "-9999"},   {-10000, "-10000"},
                  {-100, "-100"},     {10000000, "10000000"}, {99999999, "99999999"},
                  {100000000, "100000000"}, {999999999, "999999999"}, {1000000000, "1000000000"},
                  {INT_MIN, "-2147483648"}, {INT_MAX, "2147483647"}};
  for (const IntegerCase& c : integers) {
    char buffer[11];
    EXPECT_EQ(std::string(buffer, wzcichr(c.value, buffer)), c.text);
  }
}

// The whole and fraction parts are written as printf's "%.0f" and "%.*f" write them (the
// fraction printed twenty digits longer, cut, its trailing zeros dropped): checked against
// printf itself over values of every size and the coordinates the drivers write most.
TEST(NumberText, DoublesMatchPrintfsDigits) {
  kernel::Kernel k;
  v_global_gcb_anchor = k.gcb();
  const auto reference = [](double value, int32_t decimals) {
    std::string text = value < 0 ? "-" : "";
    const double magnitude = std::fabs(value);
    char whole[400];
    const int w = std::snprintf(whole, sizeof whole, "%.0f", std::trunc(magnitude));
    std::vector<char> fraction(static_cast<size_t>(decimals) + 32);
    const int f = std::snprintf(fraction.data(), fraction.size(), "%.*f", decimals + 20,
                                magnitude - std::trunc(magnitude));
    if (w <= 0 || w >= static_cast<int>(sizeof whole) || f != decimals + 22)
      return std::string("(printf failed)");
    text += magnitude < 1 ? "0" : whole;
    text += '.';
    std::string digits(fraction.data() + 2, static_cast<size_t>(decimals));
    while (!digits.empty() && digits.back() == '0') digits.pop_back();
    return text + (digits.empty() ? "0" : digits);
  };
  std::vector<double> values = {0.1, 0.7, 1e-7, 123456.789, 1e15 + 0.5, 9007199254740993.0,
                                1e22, 1.7976931348623157e308, 5e-324, 0.9999999999999999};
  for (int i = 0; i < 3000; ++i) values.push_back((i * 7919 % 100000) / 7.0 - 4000);
  for (int i = 0; i < 400; ++i) values.push_back(std::ldexp(1.0 + i / 400.0, i - 200));
  // Doubles from bit patterns, a fixed sequence: every exponent range, subnormals too.
  uint64_t bits = 0x9E3779B97F4A7C15u;
  for (int i = 0; i < 4000; ++i) {
    bits = bits * 6364136223846793005u + 1442695040888963407u;
    double v = 0;
    std::memcpy(&v, &bits, sizeof v);
    if (std::isfinite(v)) values.push_back(v);
  }
  for (const double v : values) {
    for (const int32_t decimals : {1, 2, 3, 4, 6, 17, 19, 20, 40}) {
      char buffer[yugp_number_room(64)];
      const int32_t length = yugpcdb(v, buffer, decimals);
      ASSERT_EQ(std::string(buffer, length), reference(v, decimals)) << v << " with " << decimals;
    }
  }
}

TEST(NumberText, ByteSearchesAndCharacterSizes) {
  kernel::Kernel k;
  v_global_gcb_anchor = k.gcb();
  EXPECT_EQ(wzbpos("abcb", 4, 'b'), 1);
  EXPECT_EQ(wzbpos("abcb", 4, 'x'), -1);
  EXPECT_EQ(wzbpos("abcb", 0, 'a'), -1);
  EXPECT_EQ(wzbpos(nullptr, 4, 'a'), -1);
  EXPECT_EQ(wzstnot("  x ", 4, ' '), 2);
  EXPECT_EQ(wzstnot("    ", 4, ' '), -1);
  EXPECT_EQ(wzstnot("ab", 0, ' '), -1);
  EXPECT_EQ(wzstnot(nullptr, 2, ' '), -1);
  struct Case {
    int32_t characters, encoding, bytes;
  } cases[] = {{10, 29, 10}, {10, 20, 40}, {3, 51, 9}, {3, 50, 6}, {5, 99, 20}, {0, 20, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(wztxc2b(c.characters, c.encoding), c.bytes) << c.characters << " in " << c.encoding;
  // An encoding with shift states: each run of two characters between shifts.
  host::EncodingDescription shifted[2] = {{1, 1, 0}, {3, 2, 1}};
  host::EncodingInfo info = *k.gcb()->encoding;
  info.table = shifted;
  info.table_count = 2;
  host::EncodingInfo* kept = k.gcb()->encoding;
  k.gcb()->encoding = &info;
  EXPECT_EQ(wztxc2b(3, 1), 9);  // 2 x (2 + 2) + 1
  EXPECT_EQ(wztxc2b(4, 1), 10);
  k.gcb()->encoding = kept;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t at; (at = text.find('\n', start)) != std::string::npos; start = at + 1)
    out.push_back(text.substr(start, at - start));
  return out;
}

class Packing : public Channel {
 protected:
  // Opens a channel of records of record_length bytes on a printer of its own.
  OutputControlBlock* open(const std::string& name, int32_t record_length = 0,
                           const std::string& advanced = "", const std::string& output = "") {
    file_ = add_printer(name, advanced, output);
    easel_ = open_easel(name);
    host::FileOpenBlock attributes{0, 0x20, record_length};
    OutputControlBlock* block = nullptr;
    EXPECT_EQ(yugpopn(easel_, &attributes, 0, &block), 0);
    return block;
  }
  std::vector<std::string> close(OutputControlBlock* block) {
    EXPECT_EQ(yugpcls(block, 1), 0);
    close_easel(easel_);
    return lines(file_text(file_));
  }
  std::string file_;
  host::Easel* easel_ = nullptr;
};

TEST_F(Packing, NumbersArePackedAsText) {
  OutputControlBlock* block = open("numbers");
  const struct {
    double value;
    int32_t decimals;
  } doubles[] = {{0, 2}, {-0.0, 2}, {-0.5, 2}, {0.25, 4}, {12, 0}, {1e7, 3}, {INT_MIN, 1}};
  for (const auto& d : doubles) {
    yugppdb(block, d.value, 12, d.decimals);
    yugpwrt(block);
  }
  for (int32_t i : {0, 12, 10000000, INT_MIN}) {
    yugppki(block, i);
    yugpwrt(block);
  }
  EXPECT_EQ(close(block), (std::vector<std::string>{"0.0", "0.0", "-0.5", "0.25", "12.0", "10000000.0",
                                                    "-2147483648.0", "0", "12", "10000000", "-2147483648"}));
}

TEST_F(Packing, ANumberLongerThanItsBoundEndsTheRecordInsteadOfPassingIt) {
  OutputControlBlock* block = open("bound", 16);
  yugppack(block, "ABCD", 4, nullptr);
  ASSERT_EQ(yugproom(block), 12);
  // Twelve characters are promised, thirteen are needed.
  yugppdb(block, -123456789.125, 12, 2);
  EXPECT_LE(block->fill, block->capacity);
  yugpwrt(block);
  yugppack(block, "012345", 6, nullptr);
  yugppdb(block, 1.5, 12, 1);  // twelve characters promised do not fit in ten: the record ends first
  yugpwrt(block);
  EXPECT_EQ(close(block), (std::vector<std::string>{"ABCD", "-123456789.12", "012345", "1.5"}));
}

TEST_F(Packing, ANumberLongerThanAWholeRecordSpreadsOverRecords) {
  OutputControlBlock* block = open("huge", 8);
  yugppdb(block, 1e300, 12, 0);
  yugpwrt(block);
  char text[yugp_number_room(0)];
  const std::string expected(text, yugpcdb(1e300, text, 0));
  ASSERT_EQ(expected.size(), 303u);
  std::string joined;
  for (const std::string& record : close(block)) {
    EXPECT_LE(record.size(), 8u);
    joined += record;
  }
  EXPECT_EQ(joined, expected);
}

TEST_F(Packing, ThePiecesOfARecordKeepThePrintersTexts) {
  OutputControlBlock* block = open("texts", 10, "\"Buffer Start\" = \"[\"\n\"Buffer End\" = \"]\"");
  ASSERT_EQ(block->fill, 1);
  yugppack(block, "abcdefghijklmnopq", 17, nullptr);
  yugpwrt(block);
  EXPECT_EQ(close(block), (std::vector<std::string>{"[abcdef]", "[ghijkl]", "[mnopq]"}));
}

// Transcoders of the test's own, each call counted: one gives every byte as it is, the other
// turns the digit one into "I".
int same_calls = 0, odd_calls = 0;
host::Status convert_with(const char* source, int32_t length, char* target, int32_t* room, bool odd) {
  if (length > *room) return host::status::transcode_room;
  for (int32_t i = 0; i < length; ++i) target[i] = odd && source[i] == '1' ? 'I' : source[i];
  *room = length;
  return host::status::ok;
}
host::Status same_convert(host::Transcoder*, const char* s, int32_t n, char* t, int32_t* room) {
  ++same_calls;
  return convert_with(s, n, t, room, false);
}
host::Status odd_convert(host::Transcoder*, const char* s, int32_t n, char* t, int32_t* room) {
  ++odd_calls;
  return convert_with(s, n, t, room, true);
}

TEST_F(Packing, PrintableASCIISkipsOnlyATranscoderFoundToKeepIt) {
  OutputControlBlock* block = open("probed");
  host::Transcoder same{&same_convert}, odd{&odd_convert};
  same_calls = odd_calls = 0;
  for (int i = 0; i < 3; ++i) yugppack(block, "a1b ", 4, &odd);
  yugpwrt(block);
  EXPECT_EQ(odd_calls, 4) << "probed once, then every piece converted";
  for (int i = 0; i < 3; ++i) yugppack(block, "x1 ", 3, &same);
  yugpwrt(block);
  EXPECT_EQ(same_calls, 1) << "probed once, then passed by";
  yugppack(block, "\xE9", 1, &same);
  yugpwrt(block);
  EXPECT_EQ(same_calls, 2) << "a byte beyond ASCII is still converted";
  EXPECT_EQ(close(block), (std::vector<std::string>{"aIb aIb aIb ", "x1 x1 x1 ", "\xE9"}));
}

// A number and the byte after it written at once give the records that writing them one
// after the other gives: at every record length (pieces that fit, that end the record first,
// that are cut across records), through no transcoder, one that keeps ASCII and one that
// changes it, the transcoder changing from one piece to the next.
TEST_F(Packing, ANumberAndItsFollowerAtOnceAsOneAfterTheOther) {
  host::Transcoder same{&same_convert}, odd{&odd_convert};
  const double values[] = {0.5, -12.25, 1234567.875, 1, -0.0625, 31.5, 1e300, 7};
  host::Transcoder* const transcoders[] = {nullptr, &same, &odd, nullptr, &odd, &same, &same, nullptr};
  for (const int32_t record_length : {0, 7, 8, 9, 12, 13, 14, 16, 25}) {
    std::vector<std::string> written[2];
    for (const bool at_once : {false, true}) {
      OutputControlBlock* block =
          open((at_once ? "once" : "apart") + std::to_string(record_length), record_length);
      ASSERT_NE(block, nullptr);
      for (int round = 0; round < 3; ++round) {
        for (size_t i = 0; i < std::size(values); ++i) {
          host::Transcoder* t = transcoders[(i + round) % std::size(transcoders)];
          const char after = round == 1 ? '1' : ' ';
          if (at_once) {
            yugppdb_then(block, values[i], 12, 4, after, t);
          } else {
            yugppdb(block, values[i], 12, 4);
            yugppack(block, &after, 1, t);
          }
        }
      }
      yugpwrt(block);
      written[at_once] = close(block);
    }
    EXPECT_EQ(written[1], written[0]) << "records of " << record_length;
    std::string joined;
    for (const std::string& record : written[1]) joined += record;
    // The second round's followers: kept by none and by the transcoder that keeps ASCII,
    // turned by the other.
    EXPECT_NE(joined.find("0.51-12.25I1234567.87511.0I-0.06251"), std::string::npos)
        << "records of " << record_length;
  }
}

class Transcoding : public Packing {
 protected:
  void SetUp() override {
    k.options().set_character("ENCODING", "utf-8");
    kernel::sync_session_encoding(k);
  }
};

TEST_F(Transcoding, SessionTextBecomesTheCommandEncodingThroughOneScratchBuffer) {
  OutputControlBlock* block = open("latin");
  EXPECT_EQ(block->output_encoding, 29);
  ASSERT_NE(block->transcoders[0], nullptr);
  EXPECT_EQ(block->scratch, nullptr) << "the scratch buffer starts empty";
  yugppack(block, "caf\xC3\xA9", 5, block->transcoders[0]);
  yugpwrt(block);
  EXPECT_EQ(block->scratch_capacity, 1024);
  const char* scratch = block->scratch;
  for (int i = 0; i < 3; ++i) yugppack(block, "0123456789", 10, block->transcoders[0]);
  EXPECT_EQ(block->scratch, scratch) << "reused, not allocated again";
  EXPECT_EQ(block->scratch_capacity, 1024);
  yugpwrt(block);
  // Not ASCII: printable ASCII does not pass through a transcoder that keeps it.
  std::string long_piece;
  for (int i = 0; i < 750; ++i) long_piece += "\xC3\xA9";
  yugppack(block, long_piece.data(), 1500, block->transcoders[0]);
  EXPECT_EQ(block->scratch_capacity, 1024 + 1500) << "grown by the need";
  yugpwrt(block);
  yugppdb(block, 2.5, 12, 1);
  yugpwrt(block);
  const std::vector<std::string> records = close(block);
  ASSERT_GE(records.size(), 3u);
  EXPECT_EQ(records[0], "caf\xE9") << "one Latin-1 byte for the UTF-8 pair";
  EXPECT_EQ(records[1], "012345678901234567890123456789");
  EXPECT_EQ(records.back(), "2.5");
}

// Characters printed as "?" are counted and named once each in the close's note; a "?" of
// the text and the characters the code page holds are neither.
TEST_F(Transcoding, TheCloseNamesTheCharactersPrintedAsQuestionMarks) {
  OutputControlBlock* block = open("unshown");
  const auto drawn = [&](const std::string& text) {
    char converted[64];
    int32_t room = sizeof converted;
    ASSERT_EQ(block->transcoders[0]->convert(block->transcoders[0], text.data(), static_cast<int32_t>(text.size()),
                                             converted, &room),
              0);
    yugpcount_replaced(block, text, std::string_view(converted, static_cast<size_t>(room)));
  };
  drawn("Age \xE2\x89\xA5 65?");        // >=, and a question mark of the text
  drawn("caf\xC3\xA9 \xE2\x89\xA5 \xCE\xB1");  // e acute is held; >= again; alpha
  EXPECT_EQ(block->replaced, 3);
  EXPECT_EQ(std::string(block->unshown, static_cast<size_t>(block->unshown_length)), "\xE2\x89\xA5 \xCE\xB1 ");
  const size_t mark = log_mark();
  k.options().set_boolean("GENERIC", true);
  close(block);
  const auto& records = k.log().records();
  bool noted = false;
  for (size_t i = mark; i < records.size(); ++i) {
    if (records[i].set != 664 || records[i].number != 8) continue;
    noted = true;
    ASSERT_EQ(records[i].arguments.size(), 2u);
    EXPECT_EQ(records[i].arguments[0], "3");
    EXPECT_EQ(records[i].arguments[1], "U+2265 GREATER-THAN OR EQUAL TO, U+03B1 GREEK SMALL LETTER ALPHA");
  }
  EXPECT_TRUE(noted);
}

// The note names each character by its code point and Unicode name, whatever the session's
// encoding, says that no face holds them, and reads right for one character as for several.
TEST_F(Transcoding, TheNoteNamesEachCharacterByItsCodeAndName) {
  struct Case {
    const char* session;
    std::vector<std::string> drawn;
    std::string note;  // its text after the severity
  };
  const Case cases[] = {
      {"utf-8", {"\xE2\x89\xA5 65"},
       "Neither the printer's fonts nor any face on this machine that the printer can draw from holds these "
       "characters, printed as \"?\" (1 in all): U+2265 GREATER-THAN OR EQUAL TO."},
      {"utf-8", {"a\xCD\xB8", "\xE2\x80\x8D\xEE\x80\x80", "\xCD\xB8"},
       "Neither the printer's fonts nor any face on this machine that the printer can draw from holds these "
       "characters, printed as \"?\" (4 in all): U+0378 <unassigned-0378>, U+200D ZERO WIDTH JOINER, U+E000 "
       "<private use area-E000>."},
      // A Greek session's alpha and omega, one byte each.
      {"iso-8859-7", {"\xE1 \xF9"},
       "Neither the printer's fonts nor any face on this machine that the printer can draw from holds these "
       "characters, printed as \"?\" (2 in all): U+03B1 GREEK SMALL LETTER ALPHA, U+03C9 GREEK SMALL LETTER "
       "OMEGA."},
  };
  k.options().set_boolean("GENERIC", true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    k.options().set_character("ENCODING", c.session);
    kernel::sync_session_encoding(k);
    OutputControlBlock* block = open("named");
    for (const std::string& text : c.drawn) {
      std::string converted(text.size() * 4 + 8, '\0');
      auto room = static_cast<int32_t>(converted.size());
      ASSERT_EQ(block->transcoders[0]->convert(block->transcoders[0], text.data(), static_cast<int32_t>(text.size()),
                                               converted.data(), &room),
                0);
      yugpcount_replaced(block, text, std::string_view(converted.data(), static_cast<size_t>(room)));
    }
    const size_t mark = log_mark();
    close(block);
    std::vector<std::string> notes;
    for (size_t i = mark; i < k.log().records().size(); ++i)
      if (k.log().records()[i].set == 664 && k.log().records()[i].number == 8) notes.push_back(k.log().records()[i].text);
    EXPECT_EQ(notes, std::vector<std::string>{"NOTE: " + c.note});
  }
}

TEST_F(Transcoding, ProtocolNoneWritesTheSessionEncoding) {
  OutputControlBlock* block =
      open("none", 0, "\"Buffer End\" = \"\\xE9\"", "\"Protocol\" = \"none\"");
  EXPECT_EQ(block->output_encoding, 20);
  EXPECT_EQ(std::string(block->buffer_end.text, block->buffer_end.length), "\xC3\xA9")
      << "the printer's buffer end text in the session's encoding";
  yugppack(block, "caf\xC3\xA9", 5, nullptr);
  yugppki(block, -7);
  yugpwrt(block);
  EXPECT_EQ(close(block), (std::vector<std::string>{"caf\xC3\xA9-7\xC3\xA9"}));
}

// A room check's bytes are those of its characters in the channel's encoding, whatever was
// asked before: counts within the kept few and beyond them, each asked twice in a mixed order,
// on a channel of one byte a character and one of the session's four.
TEST_F(Transcoding, ARoomCheckSizesItsOwnCharacters) {
  for (const bool session : {false, true}) {
    OutputControlBlock* block = session ? open("sized_session", 0, "", "\"Protocol\" = \"none\"")
                                        : open("sized_command");
    ASSERT_NE(block, nullptr);
    const int32_t per_character = session ? 4 : 1;
    ASSERT_EQ(wztxc2b(10, block->output_encoding), 10 * per_character);
    for (const int32_t characters : {15, 20, 5, 15, 1, 32, 33, 20, 0, 5, 31, 1, 64, 32, -3, 2, 2}) {
      EXPECT_EQ(yugpbytes(block, characters), std::max(characters, 0) * per_character)
          << characters << (session ? " in the session's encoding" : "");
    }
    close(block);
  }
}

TEST_F(Transcoding, NoMemoryForTheScratchBufferEndsTheChannel) {
  OutputControlBlock* block = open("noscratch");
  yugppack(block, "kept", 4, nullptr);
  yugpwrt(block);
  k.memory().fail_nth(1);
  yugppack(block, "l\xC3\xB6st", 5, block->transcoders[0]);  // beyond ASCII: it is converted
  k.memory().clear_failures();
  EXPECT_EQ(block->status, host::status::no_memory);
  EXPECT_EQ(block->scratch_capacity, 0);
  EXPECT_EQ(temporary_files(), 0u);
  EXPECT_EQ(yugpcls(block, 1), host::status::no_memory);
  close_easel(easel_);
  EXPECT_EQ(file_text(file_), "<no file>");
}

}  // namespace
}  // namespace driver_tests
