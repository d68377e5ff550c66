// Blank-padded string routines, the decimal parser, the name-table search, the minimum and
// maximum helpers and the pool call-throughs, run against the kernel's control block.
#include "common/wzstr.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "kernel/core/kernel.h"
#include "kernel/core/log.h"
#include "kernel/core/memory.h"
#include "kernel/core/services.h"
#include "kernel/core/text.h"

namespace {

using namespace std::string_literals;

// Runs the string, search, parsing and pool routines, most of them through tables whose rows give
// the arguments and the expected result. The fixture owns a kernel and publishes its control block
// in the global anchor before each test, so the routines work against that kernel. Tests that
// write to a field start from one full of sentinels and compare the whole of it, which checks the
// bytes written and the bytes left alone together. Two namespace-scope records, double_byte_call
// and pool_call, hold what the fake services received, and the tests reset them before each call
// they examine.
class Wzstr : public ::testing::Test {
 protected:
  void SetUp() override {
    // The anchor is a global while the kernel lives only as long as one test's fixture, so it has
    // to be pointed at the new kernel every time.
    v_global_gcb_anchor = k.gcb();
    k.log().set_stream(nullptr);
  }
  kernel::Kernel k;
};

// A field filled with a sentinel, so writes past what a routine should touch show up.
constexpr char sentinel = '#';
// Every expected string must fit in this size: written() subtracts its length from it as an
// unsigned value, and a longer string would wrap to a huge count. The longest row here uses 12
// bytes.
constexpr size_t field_size = 16;

std::string field_state(const std::vector<char>& field) {
  return std::string(field.begin(), field.end());
}

// Expected field contents: the bytes written, then sentinels to the end.
std::string written(const std::string& bytes) {
  // For "abc" plus its NUL this gives those 4 bytes and then 12 sentinels.
  return bytes + std::string(field_size - bytes.size(), sentinel);
}

// ---- comparison

struct CompareCase {
  const char* a;
  // The length travels apart from the pointer, so a row can pair a null pointer with a nonzero
  // length.
  int32_t length_a;
  const char* b;
  int32_t length_b;
  // For wzstcom this is the signed position of the difference; for wzsteqn it is 1 for equal and 0
  // for unequal.
  int32_t expected;
};

// The size of the result is the one-based position of the first differing byte, and its sign tells
// which side is greater there. "AB" against "AC" differs at byte 2 with B below C, giving -2. The
// shorter text counts as extended with blanks, so "ABC" against "AB" compares C with a blank at
// byte 3 and gives 3.
TEST_F(Wzstr, WzstcomReportsSignedPositionOfFirstDifference) {
  const CompareCase cases[] = {
      {"AB ", 3, "AB", 2, 0},        // trailing blanks are insignificant
      {"AB", 2, "AC", 2, -2},
      {"ABC", 3, "AB", 2, 3},
      {"AB", 2, "AB\t", 3, 3},       // the blank pad sorts after a tab
      {"AC", 2, "AB", 2, 2},
      {"a", 1, "A", 1, 1},           // case-sensitive
      {"\xE9", 1, "z", 1, 1},        // bytes compare unsigned
      {"", 0, "", 0, 0},
      {nullptr, 7, "  ", 2, 0},      // a null pointer is empty whatever its length
      {nullptr, 0, "A", 1, -1},
      {"A", 1, nullptr, 3, 1},
      {"ABCDEFGH", 8, "ABCDEFGX", 8, -8},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(wzstcom(c.a, c.length_a, c.b, c.length_b), c.expected)
        << (c.a ? c.a : "(null)") << " vs " << (c.b ? c.b : "(null)");
  }
}

TEST_F(Wzstr, WzsteqnNeedsEqualLengthsAndIgnoresCase) {
  const CompareCase cases[] = {
      {"Stream", 6, "STREAM", 6, 1},
      {"Stream", 6, "STREAMS", 7, 0},
      {"", 0, "", 0, 1},
      {"ab", 2, "ab ", 3, 0},        // no blank padding here: lengths must match
      {"a1", 2, "A2", 2, 0},
      {"[", 1, "{", 1, 0},           // only letters fold
      {"Mixed", 3, "MIXup", 3, 1},   // only the given lengths count
  };
  for (const auto& c : cases) {
    EXPECT_EQ(wzsteqn(c.a, c.length_a, c.b, c.length_b), c.expected) << c.a << " vs " << c.b;
  }
}

// The answer is set by the test and returned by the fake; the other members are filled in by the
// fake. Lengths start at -1, which no call here passes, so an argument that was never recorded
// cannot pass for a real one.
struct DoubleByteCall {
  const char* a = nullptr;
  int32_t length_a = -1;
  const char* b = nullptr;
  int32_t length_b = -1;
  int calls = 0;
  int32_t answer = 0;
};
// The fake is installed as a plain function address and can carry no state of its own, so the
// record has to live at namespace scope.
DoubleByteCall double_byte_call;

int32_t fake_wzsxeqn(const char* a, int32_t length_a, const char* b, int32_t length_b) {
  double_byte_call.a = a;
  double_byte_call.length_a = length_a;
  double_byte_call.b = b;
  double_byte_call.length_b = length_b;
  ++double_byte_call.calls;
  return double_byte_call.answer;
}

TEST_F(Wzstr, WzsteqnHandsDoubleByteComparisonToHost) {
  KERNEL_INSTALL(k.services(), wzsxeqn, &fake_wzsxeqn);
  // The installed fake stays in place for the whole test; this flag alone decides whether wzsteqn
  // uses it, as the second half shows by clearing the flag.
  k.gcb()->charset->double_byte = 1;
  const char* a = "ab";
  const char* b = "ABC";
  // The host's answer stands even where the single-byte rule would say otherwise.
  for (int32_t answer : {1, 0}) {
    double_byte_call = DoubleByteCall{};
    double_byte_call.answer = answer;
    EXPECT_EQ(wzsteqn(a, 2, b, 3), answer);
    EXPECT_EQ(double_byte_call.calls, 1);
    EXPECT_EQ(double_byte_call.a, a);
    EXPECT_EQ(double_byte_call.length_a, 2);
    EXPECT_EQ(double_byte_call.b, b);
    EXPECT_EQ(double_byte_call.length_b, 3);
  }
  // Two comparisons went to the host, yet the entry is 1, so it does not count the calls.
  EXPECT_EQ(k.gcb()->use_map[4], 1);

  k.gcb()->charset->double_byte = 0;
  double_byte_call = DoubleByteCall{};
  // The record was just reset to answer 0, so a result of 1 can only come from the single-byte
  // comparison.
  EXPECT_EQ(wzsteqn("Stream", 6, "STREAM", 6), 1);
  EXPECT_EQ(double_byte_call.calls, 0);
}

// The result is the difference of the first unequal pair after both bytes are upper-cased: "abd"
// against "ABC" gives 'D' - 'C', which is 1. A bracket and a brace differ by 32 just as the two
// cases of a letter do, but they are not letters and so stay unequal.
TEST_F(Wzstr, WzbcupReturnsUpperCaseDifference) {
  struct Case {
    const char* a;
    const char* b;
    int32_t n;
    int32_t expected;
  };
  const Case cases[] = {
      {"abc", "ABC", 3, 0},
      {"abd", "ABC", 3, 'D' - 'C'},
      {"ab", "AC", 2, 'B' - 'C'},
      {"a[", "A{", 2, '[' - '{'},
      {"aXc", "AYz", 1, 0},          // only n bytes are compared
      {"x", "y", 0, 0},
      {"\xF0", "a", 1, 0xF0 - 'A'},  // unsigned bytes
  };
  for (const auto& c : cases) EXPECT_EQ(wzbcup(c.a, c.b, c.n), c.expected) << c.a << " vs " << c.b;
}

// ---- moving and padding

TEST_F(Wzstr, WzstmovCopiesThenTerminatesOrPads) {
  struct Case {
    const char* source;
    int32_t source_length;
    // The sign picks the form. A positive length is filled to its end with blanks; a negative one
    // gives the room including the NUL, so -4 holds 3 characters and -1 only the NUL. Zero writes
    // nothing at all.
    int32_t field_length;
    std::string expected;
    // Counts the source bytes copied, without the blanks or the NUL: 6 bytes into a field of 8
    // report 6.
    int32_t moved;
  };
  const Case cases[] = {
      {"abcdef", 6, -4, "abc\0"s, 3},
      {"abcdef", 6, 8, "abcdef  ", 6},
      {"abcdef", 6, 4, "abcd", 4},
      {"abcdef", 6, -7, "abcdef\0"s, 6},
      {"abcdef", 6, -10, "abcdef\0"s, 6},   // bytes after the NUL stay as they were
      {"abcdef", 6, -1, "\0"s, 0},
      {"abcdef", 6, 0, "", 0},
      {"abcdef", 0, 3, "   ", 0},
      {nullptr, 5, 3, "   ", 0},
      {nullptr, 5, -3, "\0"s, 0},
  };
  for (const auto& c : cases) {
    std::vector<char> field(field_size, sentinel);
    EXPECT_EQ(wzstmov(c.source, c.source_length, field.data(), c.field_length), c.moved)
        << "field length " << c.field_length;
    EXPECT_EQ(field_state(field), written(c.expected)) << "field length " << c.field_length;
  }
}

// The rows cover a longer field, a shorter one, an empty source and an empty field. There is no
// count to check here, so the field contents carry the whole result.
TEST_F(Wzstr, VzmpCopiesThenPads) {
  struct Case {
    const char* source;
    int32_t source_length;
    int32_t field_length;
    std::string expected;
  };
  const Case cases[] = {
      {"abc", 3, 5, "abc  "},
      {"abcdef", 6, 4, "abcd"},
      {"abc", 0, 4, "    "},
      {"abc", 3, 0, ""},
  };
  for (const auto& c : cases) {
    std::vector<char> field(field_size, sentinel);
    vzmp(c.source, c.source_length, field.data(), c.field_length);
    EXPECT_EQ(field_state(field), written(c.expected)) << c.source << " into " << c.field_length;
  }
}

TEST_F(Wzstr, MovesHandleOverlapInBothDirections) {
  using Move = void (*)(const char*, int32_t, char*, int32_t);
  // The lambdas drop wzstmov's return value, which gives both routines one function type and lets
  // a single loop run them.
  const Move moves[] = {
      [](const char* s, int32_t ls, char* f, int32_t lf) { wzstmov(s, ls, f, lf); },
      [](const char* s, int32_t ls, char* f, int32_t lf) { vzmp(s, ls, f, lf); },
  };
  for (Move move : moves) {
    char forward[] = "abcdef??";
    // The source is bytes 0 to 5 and the field bytes 2 to 7. A plain copy from the front would
    // overwrite c with a before reading it and leave "abababab".
    move(forward, 6, forward + 2, 6);  // field starts inside the source
    EXPECT_EQ(std::string(forward, 8), "ababcdef");

    char backward[] = "abcdef";
    // Four bytes move down by two, then bytes 4 and 5 are blanked. Those two held the end of the
    // source, so padding before the copy would lose "ef".
    move(backward + 2, 4, backward, 6);  // field ends inside the source
    EXPECT_EQ(std::string(backward, 6), "cdef  ");
  }
}

TEST_F(Wzstr, WzstcatJoinsWithSeparatorWhileRoomIsLeft) {
  struct Case {
    const char* name;
    int32_t field_length;
    // A negative value means no separator, because 0 is itself a usable separator byte.
    int32_t separator;
    // May be smaller than the number of texts supplied; the texts beyond it are ignored, as the
    // rows with count 0 show.
    int32_t count;
    const char* texts[3];
    // Each text is taken by its length, not by its NUL. A null text adds nothing even with length
    // 4, but its separators stay: "ab", null and "c" give "ab,,c".
    int32_t lengths[3];
    std::string expected;
    // The length of the joined text with its separators, leaving out padding and NUL. With a field
    // length of -8 there is room for 7 characters: "abc", the comma and "def" make 7, and the NUL
    // takes the eighth byte.
    int32_t result;
  };
  const Case cases[] = {
      {"cut to the room left", 10, ',', 2, {"abc", "defghij", ""}, {3, 7, 0}, "abc,defghi", 10},
      {"NUL-terminated", -8, ',', 2, {"abc", "defghij", ""}, {3, 7, 0}, "abc,def\0"s, 7},
      {"no separator", 10, -1, 2, {"abc", "de", ""}, {3, 2, 0}, "abcde     ", 5},
      {"NUL is a separator", 5, 0, 2, {"a", "b", ""}, {1, 1, 0}, "a\0b  "s, 3},
      {"three strings", 12, '/', 3, {"a", "bc", "d"}, {1, 2, 1}, "a/bc/d      ", 6},
      {"separator fills", 4, ',', 2, {"abc", "def", ""}, {3, 3, 0}, "abc,", 4},
      {"full before separator", 3, ',', 2, {"abc", "def", ""}, {3, 3, 0}, "abc", 3},
      {"nothing to join", 5, ',', 0, {"abc", "def", ""}, {3, 3, 0}, "     ", 0},
      {"nothing, NUL-terminated", -5, ',', 0, {"abc", "", ""}, {3, 0, 0}, "\0"s, 0},
      {"null string is empty", 8, ',', 3, {"ab", nullptr, "c"}, {2, 4, 1}, "ab,,c   ", 5},
      {"length bounds text", 6, -1, 2, {"abcdef", "xyz", ""}, {2, 1, 0}, "abx   ", 3},
  };
  for (const auto& c : cases) {
    std::vector<char> field(field_size, sentinel);
    // All three texts are passed in every row, so one call serves every count.
    int32_t result = wzstcat(field.data(), c.field_length, c.separator, c.count, c.texts[0],
                             c.lengths[0], c.texts[1], c.lengths[1], c.texts[2], c.lengths[2]);
    EXPECT_EQ(result, c.result) << c.name;
    EXPECT_EQ(field_state(field), written(c.expected)) << c.name;
  }
}

// ---- measuring and searching

TEST_F(Wzstr, WzstripDropsTrailingBlanksOnly) {
  struct Case {
    const char* text;
    int32_t length;
    // The length that remains, not a changed text. A tab ends the trimming just as a letter does,
    // so "a\t" keeps both bytes.
    int32_t expected;
  };
  const Case cases[] = {
      {"ab  ", 4, 2}, {"    ", 4, 0}, {"", 0, 0}, {" a", 2, 2}, {"a\t", 2, 2}, {"a b ", 4, 3},
  };
  for (const auto& c : cases) EXPECT_EQ(wzstrip(c.text, c.length), c.expected) << c.text;
}

TEST_F(Wzstr, WzstlenCountsToNulAndTakesNullAsEmpty) {
  EXPECT_EQ(wzstlen("abc"), 3);
  EXPECT_EQ(wzstlen(""), 0);
  EXPECT_EQ(wzstlen(nullptr), 0);
}

TEST_F(Wzstr, WzstposFindsFirstByteWithinLength) {
  struct Case {
    const char* buffer;
    int32_t length;
    char byte;
    // Zero-based, so a byte that is not found needs -1; 0 would mean the first position.
    int32_t expected;
  };
  const Case cases[] = {
      {"abcabc", 6, 'c', 2},
      {"abcabc", 6, 'z', -1},
      {"abc", 2, 'c', -1},
      {"a\xFF", 2, '\xFF', 1},
      {nullptr, 5, 'a', -1},
      {"abc", 0, 'a', -1},
  };
  for (const auto& c : cases) EXPECT_EQ(wzstpos(c.buffer, c.length, c.byte), c.expected);
}

TEST_F(Wzstr, WzstndxFindsFirstOccurrenceOfPattern) {
  struct Case {
    const char* buffer;
    int32_t length;
    const char* pattern;
    // A length of -1 means the pattern ends at its NUL, while 0 makes it empty whatever it points
    // to. An empty or null pattern is found at offset 0.
    int32_t pattern_length;
    // For "ab" in "aab" the attempt at offset 0 fails on its second byte and the one at offset 1
    // succeeds, so a partial match must not skip the start that follows it.
    int32_t expected;
  };
  const Case cases[] = {
      {"hello world", 11, "o w", 3, 4},
      {"hello", 5, "lo", -1, 3},        // NUL-terminated pattern
      {"aab", 3, "ab", 2, 1},
      {"hello", 5, "xyz", 3, -1},
      {"hello", 5, "hello!", 6, -1},    // pattern longer than the buffer
      {"abc", 2, "c", 1, -1},           // the buffer ends at its length
      {"hello", 5, "lox", 2, 3},        // the pattern ends at its length
      {"hello", 5, nullptr, 3, 0},
      {"hello", 5, "lo", 0, 0},
      {"hello", 5, "", -1, 0},
      {"", 0, "a", 1, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(wzstndx(c.buffer, c.length, c.pattern, c.pattern_length), c.expected)
        << c.buffer << " / " << (c.pattern ? c.pattern : "(null)");
  }
}

// ---- translating in place

TEST_F(Wzstr, WzstrncReplacesOldByteByNewByte) {
  char text[] = "a.b.c.";
  // The new byte comes before the old one in the argument list.
  wzstrnc(text, 5, '_', '.');
  EXPECT_STREQ(text, "a_b_c.");  // the byte past the length is left
  wzstrnc(nullptr, 5, '_', '.');
}

TEST_F(Wzstr, WzstsqzReducesRunsToOneAndClosesUp) {
  // A counted text keeps its length: blanks fill what the runs gave up.
  const struct {
    const char* text;
    char character;
    const char* result;
  } counted[] = {
      {"a  b   c", ' ', "a b c   "},
      {"--x--", '-', "-x-  "},
      {"abc", ' ', "abc"},
      {"    ", ' ', "    "},
  };
  for (const auto& c : counted) {
    std::string text = c.text;
    // A counted text reports its full size even after closing up: "a  b   c" shrinks to 5
    // characters and gets 3 blanks, so 8 comes back. The filler is a blank even when the squeezed
    // character is a dash.
    EXPECT_EQ(wzstsqz(text.data(), static_cast<int32_t>(text.size()), c.character),
              static_cast<int32_t>(text.size()));
    EXPECT_EQ(text, c.result) << c.text;
  }
  // A NUL-terminated text ends after its last kept character; its new length comes back.
  char terminated[] = "x//y///z\0tail";
  EXPECT_EQ(wzstsqz(terminated, -1, '/'), 5);
  // Six bytes are compared so that the new NUL right after the z is checked too.
  EXPECT_EQ(std::string(terminated, 6), "x/y/z\0"s);
  // Null reports 0 although a count of 3 was given, unlike a real counted text, which reports its
  // count.
  EXPECT_EQ(wzstsqz(nullptr, 3, ' '), 0);
}

TEST_F(Wzstr, WzsttblTranslatesThroughTable) {
  uint8_t rotate[256];
  // Each byte maps to the next one and the cast wraps 255 to 0. All 256 entries are filled because
  // any byte value can be used as an index.
  for (int c = 0; c < 256; ++c) rotate[c] = static_cast<uint8_t>(c + 1);
  char text[] = "az\xFF!";
  wzsttbl(text, 3, rotate);
  // The third byte becomes a NUL, so the string is built with an explicit length of 4. The
  // exclamation mark lies past the length of 3 and stays.
  EXPECT_EQ(std::string(text, 4), "b{\0!"s);
  wzsttbl(nullptr, 3, rotate);
}

TEST_F(Wzstr, WztxxltUsesStandardTableByIndex) {
  // Changing one entry gives table 4 an output that table 0 cannot produce; the only a in "Mixed
  // case" turns into Z.
  k.text().translate_table(4)['a'] = 'Z';
  struct Case {
    int32_t index;
    host::Status status;
    std::string expected;
  };
  const Case cases[] = {
      {0, host::status::ok, "Mixed case"},
      {1, host::status::ok, "mixed case"},
      {2, host::status::ok, "MIXED CASE"},
      {4, host::status::ok, "Mixed cZse"},
      {5, host::status::bad_translate_index, "----------"},
      {-1, host::status::bad_translate_index, "----------"},
  };
  for (const auto& c : cases) {
    // The dashes show whether anything was stored: after a rejected index all ten must still be
    // there.
    std::string out(10, '-');
    EXPECT_EQ(wztxxlt(c.index, "Mixed case", out.data(), 10), c.status) << c.index;
    EXPECT_EQ(out, c.expected) << c.index;
  }
}

// ---- justifying

TEST_F(Wzstr, WzstjlsJustifiesInPlace) {
  struct Case {
    const char* text;
    char mode;
    const char* expected;
    // The length without leading and trailing blanks. Blanks between kept characters count, so " a
    // b  " gives 3.
    int32_t trimmed;
    // Where the first kept byte stands after the move. Centering 2 characters in 10 leaves 8
    // blanks, 4 of them in front; in 5 it leaves 3, of which 1 goes in front. An unknown mode
    // moves nothing but still reports where the text stands.
    int32_t offset;
  };
  const Case cases[] = {
      {"  ab      ", 'C', "    ab    ", 2, 4},
      {"  ab      ", 'R', "        ab", 2, 8},
      {"  ab      ", 'x', "  ab      ", 2, 2},
      {"  ab      ", 'L', "ab        ", 2, 0},
      {"  ab      ", 'c', "    ab    ", 2, 4},
      {"  ab      ", 'r', "        ab", 2, 8},
      {"  ab      ", 'l', "ab        ", 2, 0},
      {"ab   ", 'C', " ab  ", 2, 1},            // the odd blank goes to the right
      {"   abc", 'C', " abc  ", 3, 1},
      {" a b  ", 'R', "   a b", 3, 3},          // inner blanks are kept
      {"abcd", 'C', "abcd", 4, 0},
      {"    ", 'L', "    ", 0, 0},              // all blank: reported as 0 and 0
  };
  for (const auto& c : cases) {
    std::string text = c.text;
    // 0 and 0 is a real answer for a blank text, so both outputs start at -1 to show that they
    // were stored.
    int32_t trimmed = -1;
    int32_t offset = -1;
    wzstjls(text.data(), static_cast<int32_t>(text.size()), c.mode, &trimmed, &offset);
    EXPECT_EQ(text, c.expected) << '"' << c.text << "\" mode " << c.mode;
    EXPECT_EQ(trimmed, c.trimmed) << '"' << c.text << "\" mode " << c.mode;
    EXPECT_EQ(offset, c.offset) << '"' << c.text << "\" mode " << c.mode;
  }
}

TEST_F(Wzstr, WzstjlsAcceptsMissingOutputs) {
  std::string text = "ab    ";
  wzstjls(text.data(), 6, 'R', nullptr, nullptr);
  EXPECT_EQ(text, "    ab");
}

TEST_F(Wzstr, WzstjusMovesAndReturnsTrimmedLength) {
  std::string text = "  abc  ";
  // The return value is the length without outer blanks, so the caller learns how much of the 7
  // bytes is text.
  EXPECT_EQ(wzstjus(text.data(), 7, 'L'), 3);
  EXPECT_EQ(text, "abc    ");
  std::string blanks = "   ";
  EXPECT_EQ(wzstjus(blanks.data(), 3, 'R'), 0);
}

// ---- parsing and looking up

TEST_F(Wzstr, ZatoiFollowsItsStateMachine) {
  struct Case {
    const char* text;
    int32_t length;
    int32_t sign_allowed;
    // In these rows 0 means a number was read, 1 that neither sign nor digit was met, 2 that a
    // sign was refused or had no digits after it, and 3 that the digits exceed 2147483647. That
    // limit holds for both signs, so -2147483648 ends in state 3.
    int32_t state;
    // Leading blanks, an accepted sign and the digits all count: "  -42x" consumes 2 + 1 + 2 = 5
    // bytes and stops before the x.
    int32_t consumed;
    // Stays 0 for every state other than 0, so a partial number is not handed back.
    int32_t value;
  };
  const Case cases[] = {
      {"  -42x", 6, 1, 0, 5, -42},
      {"  -42x", 6, 0, 2, 2, 0},            // stops at the sign
      {"2147483648", 10, 1, 3, 10, 0},
      {"", 0, 1, 1, 0, 0},
      {"2147483647", 10, 1, 0, 10, 2147483647},
      {"-2147483648", 11, 1, 3, 11, 0},
      {"99999999999x", 12, 1, 3, 11, 0},    // digits after overflow are consumed
      {"+ 7", 3, 1, 0, 3, 7},               // blanks after a sign are skipped
      {"-", 1, 1, 2, 1, 0},
      {"--5", 3, 1, 2, 1, 0},
      {"- x", 3, 1, 2, 2, 0},
      {"abc", 3, 1, 1, 0, 0},
      {"   ", 3, 1, 1, 3, 0},
      {"12 3", 4, 1, 0, 2, 12},
      {"007", 3, 0, 0, 3, 7},
      {"123456", 3, 1, 0, 3, 123},          // the length bounds the scan
      {"123", -1, 1, 0, 3, 123},            // NUL-terminated
  };
  for (const auto& c : cases) {
    // Starting from -1 shows that both outputs are stored on the failing rows as well.
    int32_t consumed = -1;
    int32_t value = -1;
    EXPECT_EQ(zatoi(c.text, c.length, c.sign_allowed, &consumed, &value), c.state)
        << '"' << c.text << "\" signs " << c.sign_allowed;
    EXPECT_EQ(consumed, c.consumed) << '"' << c.text << "\" signs " << c.sign_allowed;
    EXPECT_EQ(value, c.value) << '"' << c.text << "\" signs " << c.sign_allowed;
  }
}

TEST_F(Wzstr, Zlkupc2BisectsFixedWidthTable) {
  const char two[] = "CAT EMU ";
  // The numbers after the table are its entry count, the width of an entry and the distance
  // between entries. DOG belongs at index 1, between CAT and EMU, which is reported as -2.
  EXPECT_EQ(zlkupc2("DOG", 3, two, 2, 4, 4), -2);

  // Blank-padded names five bytes apart, each four bytes long.
  const char five[] = "ANT |BEE |CAT |DOG |EMU |";
  struct Case {
    const char* key;
    int32_t key_length;
    // A found key gives its zero-based index. A missing one gives -(i + 1), where i is the index
    // at which it would be inserted: COW belongs before DOG at index 3, so -4. The extra 1 keeps
    // an insertion at the front apart from a match at index 0. Bisecting requires the entries in
    // ascending order.
    int32_t expected;
  };
  const Case cases[] = {
      {"ANT", 3, 0}, {"BEE", 3, 1}, {"CAT", 3, 2}, {"DOG", 3, 3}, {"EMU", 3, 4},
      {"CAT  ", 5, 2},                        // trailing blanks are insignificant
      {"AAA", 3, -1}, {"BAT", 3, -2}, {"COW", 3, -4}, {"DOGE", 4, -5}, {"YAK", 3, -6},
  };
  for (const auto& c : cases)
    EXPECT_EQ(zlkupc2(c.key, c.key_length, five, 5, 4, 5), c.expected) << c.key;

  // With no entries the insertion index is 0, hence -1, even though the key does stand in the
  // memory passed.
  EXPECT_EQ(zlkupc2("ANT", 3, five, 0, 4, 5), -1);
}

TEST_F(Wzstr, Zlkupc2ReadsNulTerminatedEntries) {
  // Entries ended by a NUL must be sorted as well, since the same bisection runs over them.
  const char table[][8] = {"BEE", "CAT", "COW"};
  const char* base = table[0];
  // The negative width marks entries that end at a NUL within 8 bytes; the distance between
  // entries stays positive.
  EXPECT_EQ(zlkupc2("CAT", 3, base, 3, -8, 8), 1);
  EXPECT_EQ(zlkupc2("COW", 3, base, 3, -8, 8), 2);
  // A prefix is no match: CO sorts after CAT and before COW, so its insertion index is 2 and the
  // answer -3.
  EXPECT_EQ(zlkupc2("CO", 2, base, 3, -8, 8), -3);
}

// ---- minimum and maximum

TEST(KelMinMax, MinOfSigned) {
  EXPECT_EQ(kel::min(3, 5), 3);
  EXPECT_EQ(kel::min(5, 3), 3);
  // The smallest int is written as a subtraction because 2147483648 is not an int literal.
  EXPECT_EQ(kel::min(-2147483647 - 1, 0), -2147483647 - 1);
}

// Any comparison with NaN is false, so a helper that returns a only when its comparison holds
// falls through to b. The standard fmax and fmin differ: they return the number whichever side the
// NaN is on.
TEST(KelMinMax, NaNOnEitherSideGivesSecondArgument) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(kel::fmax(2.0, 1.0), 2.0);
  EXPECT_EQ(kel::fmax(1.0, 2.0), 2.0);
  EXPECT_EQ(kel::fmin(2.0, 1.0), 1.0);
  EXPECT_EQ(kel::fmin(1.0, 2.0), 1.0);
  EXPECT_EQ(kel::fmax(nan, 1.0), 1.0);
  EXPECT_TRUE(std::isnan(kel::fmax(1.0, nan)));
  EXPECT_EQ(kel::fmin(nan, 1.0), 1.0);
  EXPECT_TRUE(std::isnan(kel::fmin(1.0, nan)));
  // Equal arguments give a: -0.0 and 0.0 compare equal.
  EXPECT_TRUE(std::signbit(kel::fmax(-0.0, 0.0)));
  // The sign bit is examined because an equality check could not tell -0.0 from 0.0.
  EXPECT_TRUE(std::signbit(kel::fmin(-0.0, 0.0)));
}

// ---- pool call-throughs

TEST_F(Wzstr, PoolCallThroughsAllocateAndFreeInKernelPool) {
  host::PoolObject* pool = k.gcb()->task_pool;
  // The kernel may already hold blocks in this pool, so the later counts are taken relative to
  // this one.
  size_t before = k.memory().live_blocks(pool);
  void* a = vmalloc_handler(pool, 32, host::pool_flags::zero_fill);
  void* b = vmalcp_handler(pool, 8, 0);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(k.memory().live_blocks(pool), before + 2);
  vmfree_handler(pool, a, 32, 0);
  // A size of -1 releases the block just as the true size does for the first one.
  vmfree_handler(pool, b, -1, 0);
  EXPECT_EQ(k.memory().live_blocks(pool), before);

  // Makes the next allocation fail, and is armed again before the second handler is tried. Both
  // must pass the null on and leave the block count as it was.
  k.memory().fail_nth(1);
  EXPECT_EQ(vmalloc_handler(pool, 16, 0), nullptr);
  k.memory().fail_nth(1);
  EXPECT_EQ(vmalcp_handler(pool, 16, 0), nullptr);
  EXPECT_EQ(k.memory().live_blocks(pool), before);
}

struct PoolCall {
  host::PoolObject* pool = nullptr;
  void* block = nullptr;
  // Signed, because a release may pass -1; the unsigned size of an allocation is cast to fit.
  int64_t size = 0;
  uint32_t flags = 0;
};
PoolCall pool_call;
// Only the address of this array matters: it is compared with what the handlers return and is
// never used as 24 bytes of storage.
char fake_block[4];

void* fake_allocate(host::PoolObject* pool, size_t size, uint32_t flags) {
  pool_call = {pool, nullptr, static_cast<int64_t>(size), flags};
  return fake_block;
}

void fake_release(host::PoolObject* pool, void* block, int64_t size, uint32_t flags) {
  pool_call = {pool, block, size, flags};
}

TEST_F(Wzstr, PoolCallThroughsPassArgumentsUnchanged) {
  // A pool made only of the two fakes, so whatever the handlers hand on ends up in pool_call and
  // no kernel memory is involved.
  host::PoolObject pool{&fake_allocate, &fake_release};
  using Allocate = void* (*)(host::PoolObject*, size_t, uint32_t);
  // Both allocating handlers have the same signature and must behave alike, so one body checks
  // them in turn.
  for (Allocate allocate : {&vmalloc_handler, &vmalcp_handler}) {
    pool_call = {};
    EXPECT_EQ(allocate(&pool, 24, 0x12), fake_block);
    EXPECT_EQ(pool_call.pool, &pool);
    EXPECT_EQ(pool_call.size, 24);
    EXPECT_EQ(pool_call.flags, 0x12u);
  }
  pool_call = {};
  vmfree_handler(&pool, fake_block, -1, 0x34);
  EXPECT_EQ(pool_call.pool, &pool);
  EXPECT_EQ(pool_call.block, fake_block);
  EXPECT_EQ(pool_call.size, -1);
  EXPECT_EQ(pool_call.flags, 0x34u);
}

}  // namespace
