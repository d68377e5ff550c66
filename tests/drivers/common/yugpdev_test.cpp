// The shared device entries on an easel and driver block of the tests' own: the font
// attribute query with and without fonts, font descriptions, the colour list, mode, geometry
// and pixel transfer with their debug lines, the encoding vector, and the metrics readers'
// text routines.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "drivers/common/yugpdev.h"
#include "drivers/common/yugpstr.h"
#include "host/services.h"
#include "tests/drivers/common/driver_fixture.h"

namespace driver_tests {
namespace {

using yugp::yugback;
using yugp::yugdfrg;
using yugp::yugdlrg;
using yugp::yugdqft;
using yugp::yuggeom;
using yugp::yuginfo;
using yugp::yugmode;
using yugp::yugpblt;
using yugp::yugqfat;
using yugp::yugstat;
using yugp::yuguime;

// The status written into an item that cannot be answered, either because its code needs a font
// and there is none or because its buffer is too small. The query itself still returns 0, so a
// caller has to look at each item.
constexpr host::Status unknown_attribute = host::make_status(0x8000481A);

// The easel starts without a driver block, so a test can check the answers without a font first
// and then call with_font() to attach one. The block and the font are members, so the pointers to
// them stay good for the whole test.
class SharedEntries : public DriverKernel {
 protected:
  SharedEntries() : easel(std::make_unique<host::Easel>()) {
    easel->handle.easel = easel.get();
    easel->context = task();
    // Exactly eight bytes with no terminating zero. The debug lines expected below begin with this
    // name in lower case, "kelpdpdf:".
    std::memcpy(easel->driver_name, "KELPDPDF", 8);
    // Attribute code 7 answers with this value, with or without a font.
    easel->info.open_flags = 0x13;
  }
  void* handle() { return &easel->handle; }
  // A driver block whose current font is a 12-point Helvetica.
  void with_font() {
    std::memcpy(block.eye_catcher, "pdfDCB  ", 8);
    // The tests name this font by the id 5; the id 0 asks for the current font, which is this same
    // record.
    font.id = 5;
    font.task_context = task();
    font.key_request.font.family = 2;
    font.key_request.font.charset = 12;
    // This size differs from point_size below so that a test can tell which one was read: code 3
    // answers 118 for the font 5 but 120 for the current font.
    font.key_request.font.size = 118;
    font.key_request.font.style = 2;
    font.key_request.font.weight = 7;
    font.point_size = 120;
    set_counted(font.typeface, "Helvetica");
    // The seven measures from here to cap_height all differ, so an answer taken from the wrong
    // field fails the comparison.
    font.ascent = 718;
    font.descent = 207;
    font.character_width = 1000;
    font.line_height = 1150;
    font.average_width = 556;
    font.box_width = 1200;
    font.cap_height = 640;
    block.font = &font;
    easel->driver_block = &block;
  }
  // Gives the literal records of the log in order. Nothing is cleared, so the list holds the lines
  // of all the calls made so far in the test.
  std::vector<std::string> debug_lines() {
    std::vector<std::string> out;
    for (const auto& r : k.log().records())
      if (r.kind == kernel::LogRecord::Kind::literal) out.push_back(r.text);
    return out;
  }
  // Builds a query item whose result fields hold values no answer uses, so a field left alone can
  // be told from one set to 0. The value field goes in as the room in the buffer and comes back as
  // the answer or a length.
  static host::FontAttributeItem item(int16_t code, int32_t room = 0, void* buffer = nullptr) {
    host::FontAttributeItem i{};
    i.code = code;
    i.result_type = -7;
    i.status = -1;
    i.value = room;
    i.reserved = 4242;
    i.buffer = buffer;
    return i;
  }

  std::unique_ptr<host::Easel> easel;
  DriverBlockStart block{};
  FontRecord font{};
};

TEST_F(SharedEntries, AttributeQueriesWithoutAFontAnswerTheDefaultsOrRefuse) {
  host::FontAttributeItem untouched = item(0);
  EXPECT_EQ(yugqfat(handle(), 0, &untouched, 0), 0);
  EXPECT_EQ(untouched.status, -1) << "count 0 touches nothing";
  struct Case {
    int16_t code;
    host::Status status;
    int32_t type, value;
  };
  // Codes 14 and 15 have statuses of their own, 3 and 1, and still set the result type to 9. The
  // codes refused for want of a font leave the type at the -7 that item() put there.
  const Case cases[] = {
      {0, 0, 9, 3},  {2, 0, 9, 1},  {4, 0, 9, 1},  {5, 0, 9, 4},
      {6, 0, 9, 6},  {7, 0, 9, 0x13}, {14, 3, 9, 0}, {15, 1, 9, 0}, {18, 0, 12, 0},
      // A code that needs a font gets nothing when there is none.
      {3, unknown_attribute, -7, 0},  {8, unknown_attribute, -7, 0},
      {9, unknown_attribute, -7, 0},  {10, unknown_attribute, -7, 0},
      {11, unknown_attribute, -7, 0}, {12, unknown_attribute, -7, 0},
      {13, unknown_attribute, -7, 0}, {17, unknown_attribute, -7, 0},
      {19, unknown_attribute, -7, 0},
  };
  for (const Case& c : cases) {
    host::FontAttributeItem i = item(c.code);
    EXPECT_EQ(yugqfat(handle(), 0, &i, 1), 0) << c.code;
    EXPECT_EQ(i.status, c.status) << c.code;
    EXPECT_EQ(i.result_type, c.type) << c.code;
    // The value is compared only for an answered item; the 0 in the other rows is a filler.
    if (c.status == 0) {
      EXPECT_EQ(i.value, c.value) << c.code;
    }
    EXPECT_EQ(i.reserved, 4242) << "the fifth word is left alone";
  }
  // Without a font the typeface is Courier: seven letters fit the room of eight, and the length 7
  // comes back in the value.
  char name[8] = {};
  host::FontAttributeItem face = item(1, sizeof name, name);
  EXPECT_EQ(yugqfat(handle(), 0, &face, 1), 0);
  EXPECT_EQ(std::string(name, 7), "Courier");
  EXPECT_EQ(face.value, 7);
  EXPECT_EQ(face.result_type, 24);
  // Nine codes were refused but there is one UnknownFontAttribute line, so a refused item does not
  // by itself mean a debug line.
  EXPECT_EQ(debug_lines(), (std::vector<std::string>{"kelpdpdf:yugqfat - GlyphAngle 0",
                                                     "kelpdpdf:yugqfat - UnknownFontAttribute"}));
}

TEST_F(SharedEntries, AttributeQueriesReadTheFontRecord) {
  with_font();
  const int16_t codes[] = {0, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13, 17};
  // Paired with codes by position: code 9 gives the ascent 718, code 10 the descent 207, code 12
  // the box width 1200. Code 17 gives 0 and leaves the BaselineAngle line checked at the end.
  const int32_t current[] = {2, 12, 120, 2, 7, 556, 718, 207, 1150, 1200, 640, 0};
  std::vector<host::FontAttributeItem> items;
  for (int16_t c : codes) items.push_back(item(c));
  ASSERT_EQ(yugqfat(handle(), 0, items.data(), static_cast<int32_t>(items.size())), 0);
  for (size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(items[i].status, 0) << codes[i];
    EXPECT_EQ(items[i].value, current[i]) << codes[i];
  }
  // A given font answers its attributes' size; the current one its point size.
  host::FontAttributeItem size = item(3);
  ASSERT_EQ(yugqfat(handle(), 5, &size, 1), 0);
  EXPECT_EQ(size.value, 118);
  // The typeface goes only into a buffer with room for it, and its length comes back.
  std::vector<char> room(9);
  host::FontAttributeItem face = item(1, 9, room.data());
  ASSERT_EQ(yugqfat(handle(), 5, &face, 1), 0);
  EXPECT_EQ(face.status, 0);
  EXPECT_EQ(std::string(room.data(), 9), "Helvetica");
  auto small = std::make_unique<char[]>(4);
  face = item(1, 4, small.get());
  ASSERT_EQ(yugqfat(handle(), 5, &face, 1), 0);
  EXPECT_EQ(face.status, unknown_attribute);
  // The display name: 11 characters when the buffer holds more than 10.
  char display[16] = {};
  // Both items share one array: the first may write bytes 0 to 10, the second starts at byte 12.
  // Its room of 10 is one too few, so byte 12 must stay zero while the value reports the 11
  // needed.
  host::FontAttributeItem names[2] = {item(16, 11, display), item(16, 10, display + 12)};
  ASSERT_EQ(yugqfat(handle(), 0, names, 2), 0);
  EXPECT_EQ(std::string(display, 11), "Line Printe");
  EXPECT_EQ(names[0].status, 0);
  EXPECT_EQ(names[1].status, unknown_attribute);
  EXPECT_EQ(names[1].value, 11);
  EXPECT_EQ(display[12], '\0');
  const auto lines = debug_lines();
  EXPECT_EQ(lines, (std::vector<std::string>{"kelpdpdf:yugqfat - BaselineAngle 0",
                                             "kelpdpdf:DisplayName LinePrinter",
                                             "kelpdpdf:DisplayName ERROR Insufficient Storage"}));
}

TEST_F(SharedEntries, FontDescriptionsAreEighteenWords) {
  host::FontDescription d{};
  // Marks the three measures so that the failing call can be seen to leave them alone, although it
  // does replace the font's words, such as the size 77 by the default 120.
  d.ascent = d.descent = d.max_width = -9;
  d.font.size = 77;
  EXPECT_EQ(yugdqft(handle(), 0, &d), host::make_status(0x80000000)) << "no driver block yet";
  EXPECT_EQ(d.font.family, 3);
  EXPECT_EQ(d.font.charset, 1);
  EXPECT_EQ(d.font.size, 120);
  EXPECT_EQ(d.font.style, 1);
  EXPECT_EQ(d.font.weight, 4);
  EXPECT_EQ(d.font.width, 2);
  EXPECT_EQ(d.ascent, -9) << "the last three words are untouched";
  with_font();
  // Both ids give the requested size 118 here, unlike the attribute query, where the current font
  // answers its point size 120.
  for (int32_t id : {0, 5}) {
    host::FontDescription f{};
    ASSERT_EQ(yugdqft(handle(), id, &f), 0);
    EXPECT_EQ(f.font.family, 2);
    EXPECT_EQ(f.font.size, 118);
    EXPECT_EQ(f.ascent, 718);
    EXPECT_EQ(f.descent, 207);
    // The widest character comes from character_width, 1000, not from box_width, 1200.
    EXPECT_EQ(f.max_width, 1000);
  }
}

TEST_F(SharedEntries, TheColourListCopiesTheChainInOrder) {
  // Any pointer that is not null would do here: it only has to be recognised again after a call
  // that finds no colours.
  void* list = &block;
  int32_t count = -1;
  EXPECT_EQ(yugdlrg(handle(), &list, &count), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(list, &block) << "no colour chain: the array is untouched";
  with_font();
  // The chain runs from the newest record to older ones; the actual components are given.
  ColourRecord c1{}, c2{}, c3{};
  c1.older = &c2;
  c2.older = &c3;
  c2.newer = &c1;
  c3.newer = &c2;
  c1.actual = {65535, 0, 1};
  c2.actual = {4, 5, 6};
  c3.actual = {7, 8, 9};
  // Only the second record has requested components, so a copy of those instead of the actual ones
  // would show as 40, 50, 60 in the middle of the list.
  c2.requested = {40, 50, 60};
  block.colours = &c1;
  const size_t live = live_blocks();
  ASSERT_EQ(yugdlrg(handle(), &list, &count), 0);
  ASSERT_EQ(count, 3);
  // Three 16-bit components a colour, newest record first: 3 x 3 x 2 = 18 bytes. The 65535 shows
  // that the full range survives the copy.
  const uint16_t expected[9] = {65535, 0, 1, 4, 5, 6, 7, 8, 9};
  EXPECT_EQ(std::memcmp(list, expected, 18), 0);
  EXPECT_EQ(yugdfrg(handle(), list, 0), 0);
  EXPECT_EQ(yugdfrg(handle(), nullptr, 0), 0);
  EXPECT_EQ(live_blocks(), live);
  // The next allocation fails: the call must report it and leave no block behind, which the count
  // taken before the first list proves.
  k.memory().fail_nth(1);
  EXPECT_EQ(yugdlrg(handle(), &list, &count), host::status::no_memory);
  k.memory().clear_failures();
  EXPECT_EQ(live_blocks(), live);
}

TEST_F(SharedEntries, ModeBackgroundGeometryAndPixelTransfer) {
  EXPECT_EQ(yugmode(handle(), 5), 0);
  EXPECT_EQ(easel->status.drawing_mode, 5);
  EXPECT_EQ(yugback(handle(), 33), 0);
  EXPECT_EQ(easel->status.background_colour, 33);
  EXPECT_EQ(yuggeom(handle(), 1, -2, 3, 4), 0);
  // The transfer is refused but still leaves its debug line. The first handle is null, so the
  // driver's name in that line comes from the second.
  EXPECT_EQ(yugpblt(nullptr, 1, 2, handle(), 3, 4, 5, 6), host::printing_status::not_supported);
  EXPECT_EQ(yuginfo(handle()), &easel->info);
  EXPECT_EQ(yugstat(handle()), &easel->status);
  host::ImageRecord image{};
  // The image's own address serves as a link that is not null, so that clearing it can be seen.
  image.driver_link = &image;
  EXPECT_EQ(yuguime(&image), 0);
  EXPECT_EQ(image.driver_link, nullptr);
  EXPECT_EQ(debug_lines(), (std::vector<std::string>{"kelpdpdf:Mode 5",
                                                     "kelpdpdf:Geometry: 1, -2, 3, 4",
                                                     "kelpdpdf:PixelBlockTransfer 1,2 3,4"}));
}

TEST_F(SharedEntries, TheEncodingVectorComesFromTheCharacterSetsCode) {
  load(R"(
[CORE\PRINTING\PRINTERS\ENC\PRINTER SETUP\FONTS\Helvetica\CHARACTER SETS\Western]
"ID" = 1
"Code" = "ABC"
)");
  with_font();
  const size_t live = live_blocks();
  FontKey key{};
  // Stores a length and the bytes without a terminating zero. Setting "Greek" over "Western"
  // leaves "rn" behind it, so only the length tells where the name ends.
  auto set = [](host::CountedText<256>& t, const char* s) {
    t.length = static_cast<int16_t>(std::strlen(s));
    std::memcpy(t.text, s, static_cast<size_t>(t.length));
  };
  set(key.printer, "ENC");
  set(key.typeface, "Helvetica");
  set(key.character_set, "Western");
  SetEncodingVector(&font, &key);
  EXPECT_EQ(font.encoding_length, 3);
  EXPECT_EQ(std::string(font.encoding_codes, 3), "ABC");
  // A set without the key leaves the vector as it was.
  set(key.character_set, "Greek");
  SetEncodingVector(&font, &key);
  EXPECT_EQ(font.encoding_length, 3);
  EXPECT_EQ(live_blocks(), live) << "every key opened is closed";
}

TEST(MetricsText, GetstrTrimsTheLine) {
  struct Case {
    std::string in;
    int32_t result;
    std::string out;
  };
  // Leading blanks and the closing carriage return go, but blanks before the return stay: "
  // Ascender 718\r" shrinks from 15 characters to 12. A line with nothing to keep gives 1 and is
  // not changed.
  const Case cases[] = {
      {"      ", 1, "      "},
      {"  x ", 1, "  x "},  // a span of one character counts as empty
      {"  Ascender 718\r", 0, "Ascender 718"},
      {"  Ascender 718  \r", 0, "Ascender 718  "},
      {"ab", 0, "ab"},
  };
  for (const Case& c : cases) {
    std::string buffer = c.in;
    int32_t length = static_cast<int32_t>(buffer.size());
    EXPECT_EQ(getstr(buffer.data(), &length), c.result) << c.in;
    if (c.result == 0) {
      // The text is moved to the front of the buffer and the length updated, so whatever lies
      // beyond the new length is not compared.
      EXPECT_EQ(buffer.substr(0, static_cast<size_t>(length)), c.out) << c.in;
    } else {
      EXPECT_EQ(buffer, c.out);
    }
  }
}

TEST(MetricsText, ZhtoiReadsHexadecimalDigits) {
  struct Case {
    const char* text;
    int32_t length, state, used, value;
  };
  // State 0 is a number, 1 no digit at all, 3 a number above 2147483647, whose value is then 0
  // though its digits count as used. "1fZ" stops at the Z: 1 x 16 + 15 = 31 from two characters. A
  // length of -1 reads to the terminating zero, and "aBc" with length 2 never reaches the c.
  const Case cases[] = {
      {"1fZ", 3, 0, 2, 31},  {"Z", 1, 1, 0, 0},          {"FFFFFFFFF", 9, 3, 9, 0},
      {"7fffffff", -1, 0, 8, 2147483647}, {"80000000", 8, 3, 8, 0}, {"aBc", 2, 0, 2, 0xAB},
      {"", -1, 1, 0, 0},
  };
  for (const Case& c : cases) {
    int32_t used = -1, value = -1;
    EXPECT_EQ(zhtoi(c.text, c.length, &used, &value), c.state) << c.text;
    EXPECT_EQ(used, c.used) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
  }
}

}  // namespace
}  // namespace driver_tests
