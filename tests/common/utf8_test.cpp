// The one UTF-8 reader the modules and the kernel share: each row of Unicode's table of
// well-formed sequences at its edges, and the bytes that begin no character.
#include <gtest/gtest.h>

#include <string>

#include "common/utf8.h"

namespace {

using Kind = kel::Utf8Char::Kind;

TEST(Utf8, CharactersAtTheEdgesOfEachRowAndWhatIsNone) {
  struct Case {
    std::string bytes;
    Kind kind;
    uint32_t code;
    int32_t length;
  };
  const Case cases[] = {
      {"A", Kind::character, 'A', 1},
      {"\x7f", Kind::character, 0x7F, 1},
      {"\xc2\x80", Kind::character, 0x80, 2},
      {"\xdf\xbf", Kind::character, 0x7FF, 2},
      {"\xe0\xa0\x80", Kind::character, 0x800, 3},
      {"\xed\x9f\xbf", Kind::character, 0xD7FF, 3},  // the last before the surrogates
      {"\xee\x80\x80", Kind::character, 0xE000, 3},  // the first after them
      {"\xef\xbf\xbf", Kind::character, 0xFFFF, 3},
      {"\xf0\x90\x80\x80", Kind::character, 0x10000, 4},
      {"\xf4\x8f\xbf\xbf", Kind::character, 0x10FFFF, 4},
      {"\xe2\x82\xac tail", Kind::character, 0x20AC, 3},  // what follows is not read
      // None: a continuation byte first, bytes no sequence begins with, overlong forms,
      // surrogates, codes past U+10FFFF, a continuation missing.
      {"\x80", Kind::malformed, 0, 1},
      {"\xbf", Kind::malformed, 0, 1},
      {"\xc0\x80", Kind::malformed, 0, 1},
      {"\xc1\xbf", Kind::malformed, 0, 1},
      {"\xe0\x80\x80", Kind::malformed, 0, 1},
      {"\xe0\x9f\xbf", Kind::malformed, 0, 1},
      {"\xf0\x8f\xbf\xbf", Kind::malformed, 0, 1},
      {"\xed\xa0\x80", Kind::malformed, 0, 1},
      {"\xed\xbf\xbf", Kind::malformed, 0, 1},
      {"\xf4\x90\x80\x80", Kind::malformed, 0, 1},
      {"\xf5\x80\x80\x80", Kind::malformed, 0, 1},
      {"\xff", Kind::malformed, 0, 1},
      {"\xe2\x28\xa1", Kind::malformed, 0, 1},
      {"\xe2\x82\x28", Kind::malformed, 0, 1},
      {"\xc3" "A", Kind::malformed, 0, 1},
      // The beginning of a character that more bytes could finish.
      {"\xc3", Kind::incomplete, 0, 1},
      {"\xe2\x82", Kind::incomplete, 0, 2},
      {"\xf0\x9f\x98", Kind::incomplete, 0, 3},
      // A second byte out of its row's range is known bad without the rest.
      {"\xe0\x80", Kind::malformed, 0, 1},
      {"\xed\xa0", Kind::malformed, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    const kel::Utf8Char u =
        kel::decode_utf8(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size());
    EXPECT_EQ(u.kind, c.kind);
    if (c.kind == Kind::character) {
      EXPECT_EQ(u.code, c.code);
    }
    EXPECT_EQ(u.length, c.length);
  }
}

}  // namespace
