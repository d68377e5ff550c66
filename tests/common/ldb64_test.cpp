// Base64 encoding and decoding: group and padding forms, line breaking at 76 characters,
// the capacity rules, skipped white space and characters outside the alphabet.
#include "common/ldb64.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks encode_base64 and decode_base64 through two helpers, which size the output buffer by the
// rule each function enforces, make the call and turn the result into strings. Tables pin single
// cases, and a round trip feeds the output of one helper to the other. The refusal tests call the
// functions directly, with null arguments and with capacities just below and just at the limit.
std::vector<uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

// Encodes with exactly the capacity the encoder asks for, so a write past it shows up.
std::string encode(const std::vector<uint8_t>& data, bool lines) {
  const int32_t groups = (static_cast<int32_t>(data.size()) + 2) / 3;
  // With lines, 57 bytes make 19 groups and a capacity of 76 + 1 + 2 = 79: 76 characters, two line
  // feeds and the NUL. Empty input needs 2, for one line feed and the NUL.
  const int32_t capacity = 4 * groups + (lines ? groups / 19 + 2 : 0);
  // The extra last element is a guard; '#' is not in the Base64 alphabet, so the encoder's output
  // cannot imitate it.
  std::vector<char> out(static_cast<size_t>(capacity) + 1, '#');
  int32_t length = -1;
  // An empty input still comes with an address: a null one means missing data.
  const uint8_t none = 0;
  const uint8_t* bytes = data.empty() ? &none : data.data();
  const int32_t status =
      encode_base64(bytes, static_cast<int32_t>(data.size()), out.data(), capacity, &length, lines);
  EXPECT_EQ(out[static_cast<size_t>(capacity)], '#') << "written past the capacity";
  // The angle brackets are outside the alphabet, so a failure never equals an expected encoding.
  if (status != 0) return "<failed>";
  if (lines) {
    // The NUL is not counted in length. It is checked only with lines, as the plain capacity of
    // four characters a group leaves no room for one.
    EXPECT_EQ(out[static_cast<size_t>(length)], '\0') << "no NUL after the last line feed";
  }
  return std::string(out.data(), static_cast<size_t>(length));
}

struct Decoded {
  int32_t status;
  std::string bytes;
};

Decoded decode(const std::string& text) {
  // The division comes first, so five characters give 5 / 4 * 3 + 4 = 7; skipped blanks count
  // towards the size too.
  const int32_t capacity = static_cast<int32_t>(text.size()) / 4 * 3 + 4;
  std::vector<uint8_t> out(static_cast<size_t>(capacity));
  int32_t length = -1;
  const int32_t status =
      decode_base64(text.data(), static_cast<int32_t>(text.size()), out.data(), capacity, &length);
  // The bytes are returned even when the status is -1, because decoding goes on past a foreign
  // character. An untouched length of -1 becomes an empty string.
  return {status, std::string(out.begin(), out.begin() + std::max(length, 0))};
}

TEST(Base64Encode, GroupsAndPadding) {
  struct Case {
    std::string data;
    bool lines;
    std::string expected;
  } cases[] = {
      {"Man", false, "TWFu"},        {"Man", true, "TWFu\n"}, {"M", false, "TQ=="},
      {"Ma", false, "TWE="},         {"", false, ""},         {"", true, "\n"},
      {"foobar", false, "Zm9vYmFy"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(encode(bytes_of(c.data), c.lines), c.expected) << c.data << " lines " << c.lines;
  }
}

// 57 bytes fill a line exactly, so the break after the nineteenth group is followed at once by the
// closing line feed. With 58, the last byte makes a padded group on a second line.
TEST(Base64Encode, BreaksLinesAfterNineteenGroups) {
  const std::vector<uint8_t> data57(57, 0xFF);
  const std::string out57 = encode(data57, true);
  ASSERT_EQ(out57.size(), 78u);
  EXPECT_EQ(out57.substr(0, 76), std::string(76, '/'));
  EXPECT_EQ(out57.substr(76), "\n\n");

  const std::vector<uint8_t> data58(58, 0);
  const std::string out58 = encode(data58, true);
  EXPECT_EQ(out58, std::string(76, 'A') + "\nAA==\n");

  EXPECT_EQ(encode(data57, false), std::string(76, '/'));
}

TEST(Base64Encode, RefusesMissingArgumentsAndSmallOutput) {
  const uint8_t data[3] = {1, 2, 3};
  char out[16];
  int32_t length = 0;
  EXPECT_EQ(encode_base64(nullptr, 3, out, 16, &length, 0), -1);
  EXPECT_EQ(encode_base64(data, 3, nullptr, 16, &length, 0), -1);
  EXPECT_EQ(encode_base64(data, 3, out, 16, nullptr, 0), -1);
  EXPECT_EQ(encode_base64(data, 3, out, 3, &length, 0), -1);
  EXPECT_EQ(encode_base64(data, 3, out, 4, &length, 0), 0);
  EXPECT_EQ(encode_base64(data, 3, out, 5, &length, 1), -1) << "the line flag needs two more";
  EXPECT_EQ(encode_base64(data, 3, out, 6, &length, 1), 0);
}

TEST(Base64Decode, ReadsWhatWasEncoded) {
  std::vector<uint8_t> all(256);
  for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<uint8_t>(i);
  // Lengths 1 to 3 cover both paddings and a full group, 56 to 58 straddle the line break, and 256
  // takes in every byte value.
  for (size_t n : {0u, 1u, 2u, 3u, 56u, 57u, 58u, 256u}) {
    const std::vector<uint8_t> data(all.begin(), all.begin() + static_cast<long>(n));
    for (bool lines : {false, true}) {
      const Decoded d = decode(encode(data, lines));
      EXPECT_EQ(d.status, 0) << n;
      EXPECT_EQ(d.bytes, std::string(data.begin(), data.end())) << n << " lines " << lines;
    }
  }
}

TEST(Base64Decode, SkipsBlanksAndReportsForeignCharacters) {
  // A foreign character is skipped like a blank but turns the status to -1, so "TW*Fu" still
  // yields "Man". "T===" yields nothing, since one character holds six bits, less than a byte.
  struct Case {
    std::string text;
    int32_t status;
    std::string bytes;
  } cases[] = {
      {"TW Fu", 0, "Man"},  {"TW*Fu", -1, "Man"},        {"T\tW\r\nFu", 0, "Man"}, {"TQ==", 0, "M"},
      {"TWE=", 0, "Ma"},    {"TWE=TWFu", 0, "Ma"},  // decoding stops after a padded group
      {"TWFuTW", 0, "Man"},                         // a trailing group without "=" gives nothing
      {"TQ==*", 0, "M"},                            // nothing after "=" is read
      {"T===", 0, ""},      {"Zm9v!YmFy", -1, "foobar"},
  };
  for (const Case& c : cases) {
    const Decoded d = decode(c.text);
    EXPECT_EQ(d.status, c.status) << c.text;
    EXPECT_EQ(d.bytes, c.bytes) << c.text;
  }
}

TEST(Base64Decode, RefusesMissingArgumentsAndSmallOutput) {
  uint8_t out[16];
  int32_t length = 0;
  EXPECT_EQ(decode_base64(nullptr, 4, out, 16, &length), -1);
  EXPECT_EQ(decode_base64("TWFu", 4, nullptr, 16, &length), -1);
  EXPECT_EQ(decode_base64("TWFu", 4, out, 16, nullptr), -1);
  EXPECT_EQ(decode_base64("TWFu", 4, out, 6, &length), -1) << "needs 4 / 4 * 3 + 4 = 7";
  // Seven is demanded although only three bytes are written.
  EXPECT_EQ(decode_base64("TWFu", 4, out, 7, &length), 0);
  EXPECT_EQ(length, 3);
}

}  // namespace
