// Printer options: the task's block with its defaults, item by item queries and sets with
// their item statuses, paper sizes and physical margins from the registry, and the easel's
// copy of the block.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/printing/devmgr_fixture.h"

namespace printing_tests {
namespace {

namespace po = host::printer_option;

// The one number serves both directions: a query passes the bytes of room in the buffer, a set
// passes the length of the text. The item only points at the buffer, so the caller keeps it alive
// until the call has returned.
host::PrinterOptionItem text_item(int16_t code, char* buffer, int32_t room_or_length) {
  host::PrinterOptionItem item{};
  item.code = code;
  item.item_size = po::item_size;
  item.value = room_or_length;
  item.buffer = buffer;
  return item;
}

// For items answered as a number, so no buffer is given. A query leaves its answer in the item
// itself; a set fills in the integer value after this call.
host::PrinterOptionItem value_item(int16_t code, double real = 0) {
  host::PrinterOptionItem item{};
  item.code = code;
  item.item_size = po::item_size;
  item.real = real;
  return item;
}

class Options : public DeviceManager {
 protected:
  // The text is cut by the answered length, not at a terminator, so the trailing blanks of a
  // padded item survive for the comparison. A negative length counts as 0, because the cast to
  // size_t would turn it into a huge one.
  std::string query_text(int16_t code) {
    char buffer[300];
    host::PrinterOptionItem item = text_item(code, buffer, sizeof buffer);
    EXPECT_EQ(yugqpop(task(), &item, 1), 0) << code;
    return std::string(buffer, static_cast<size_t>(std::max(item.length, 0)));
  }
  double query_real(int16_t code) {
    host::PrinterOptionItem item = value_item(code);
    EXPECT_EQ(yugqpop(task(), &item, 1), 0) << code;
    return item.real;
  }
  int32_t query_word(int16_t code) {
    host::PrinterOptionItem item = value_item(code);
    EXPECT_EQ(yugqpop(task(), &item, 1), 0) << code;
    // Copies is read as the full 32-bit value. For the other codes only the low 16 bits count,
    // sign-extended: 0x0001FFFF would read as -1.
    return code == po::copies ? item.value : static_cast<int16_t>(item.value & 0xFFFF);
  }
  // Two results come back: the return value is the status of the whole call, and item_status, when
  // wanted, receives the item's own. The length excludes any terminator.
  host::Status set_text(int16_t code, const std::string& text, host::Status* item_status = nullptr) {
    host::PrinterOptionItem item =
        text_item(code, const_cast<char*>(text.data()), static_cast<int32_t>(text.size()));
    host::Status s = yugspop(task(), &item, 1);
    if (item_status) *item_status = item.status;
    return s;
  }
  host::Status set_word(int16_t code, int32_t value) {
    host::PrinterOptionItem item = value_item(code);
    item.value = value;
    return yugspop(task(), &item, 1);
  }
};

TEST_F(Options, AFreshBlockHoldsTheDefaults) {
  EXPECT_EQ(query_text(po::paper_name), "Letter");
  EXPECT_EQ(query_text(po::paper_type), "Plain");
  EXPECT_EQ(query_word(po::copies), 1);
  EXPECT_EQ(query_word(po::colour), 1);
  EXPECT_EQ(query_word(po::orientation), 0);
  EXPECT_EQ(query_text(po::printer_name), "");
  EXPECT_EQ(query_text(po::output_fileref), "        ");
  // Letter from the registry, in inches.
  EXPECT_DOUBLE_EQ(query_real(po::paper_width), 215.9);
  // Sizes are answered in millimetres: 11 inches x 25.4 = 279.4.
  EXPECT_DOUBLE_EQ(query_real(po::paper_height), 279.4);
}

TEST_F(Options, PaperSizesFollowTheNameAndTheOrientation) {
  ASSERT_EQ(k.registry().load_text("[CORE\\PRINTING\\PAPER SIZES\\ISO A4 CM]\n\"Units\" = \"cm\"\n"
                                   "\"Height\" = 29.7\n\"Width\" = 21.0\n", "job"), 0);
  struct Case {
    const char* paper;
    int32_t orientation;
    int32_t explicit_size;
    double width, height;  // as items 3 and 4 answer
  };
  // Orientations 1 and 3 swap width and height, 0 and 2 leave them. The centimetre key gives 29.7
  // x 10 = 297 for the height.
  const Case cases[] = {
      {"A4", 0, 0, 210, 297},       {"A4", 1, 0, 297, 210},  {"A4", 3, 0, 297, 210},
      {"A4", 2, 0, 210, 297},       {"Legal", 0, 0, 215.9, 355.6},
      {"ISO A4 CM", 0, 0, 210, 297}, {"A4", 1, 1, 210, 297},  // an explicit size does not turn
  };
  for (const Case& c : cases) {
    // All three items are set for every row because the task's block carries over from row to row;
    // an orientation left at 3 would turn the next paper too.
    ASSERT_EQ(set_text(po::paper_name, c.paper), 0) << c.paper;
    ASSERT_EQ(set_word(po::orientation, c.orientation), 0);
    ASSERT_EQ(set_word(po::explicit_size, c.explicit_size), 0);
    EXPECT_NEAR(query_real(po::paper_width), c.width, 1e-9) << c.paper << " " << c.orientation;
    EXPECT_NEAR(query_real(po::paper_height), c.height, 1e-9) << c.paper << " " << c.orientation;
  }
}

// A failed status does not mean here that the old value stayed: the new name replaces Letter
// although the item is refused. The fallback is 8 by 11 inches, 8 x 25.4 = 203.2 wide, and so
// differs from Letter only in its width.
TEST_F(Options, APaperWithoutAKeyIsStoredWithTheFallbackSize) {
  host::Status item_status = 0;
  EXPECT_EQ(set_text(po::paper_name, "Tabloid", &item_status), po::some_item_failed);
  EXPECT_EQ(item_status, po::value_too_long);
  EXPECT_EQ(query_text(po::paper_name), "Tabloid");
  EXPECT_DOUBLE_EQ(query_real(po::paper_width), 203.2);
  EXPECT_DOUBLE_EQ(query_real(po::paper_height), 279.4);
}

TEST_F(Options, SetsAnswerPerItem) {
  struct Case {
    int16_t code;
    int32_t length;
    host::Status item_status;
  };
  // As long as the longest length in the table, so every row can pass this one buffer without its
  // length running past the end.
  const std::string long_text(257, 'x');
  // Text items take up to 256 characters, the output fileref 8. The physical margin can be queried
  // but not set, so it answers unknown_item like a code that does not exist.
  const Case cases[] = {
      {po::paper_source, 256, 0},
      {po::paper_source, 257, po::value_too_long},
      {po::paper_type, 257, po::value_too_long},
      {po::printer_name, 257, po::value_too_long},
      {po::output_fileref, 9, po::value_too_long},
      {po::left_physical_margin, 1, po::unknown_item},
      {po::font_typeface, 1, po::unknown_item},
      {po::font_scope, 1, po::unknown_item},
      {31, 1, po::unknown_item},
      {-1, 1, po::unknown_item},
  };
  for (const Case& c : cases) {
    host::PrinterOptionItem item = text_item(c.code, const_cast<char*>(long_text.data()), c.length);
    // A value no row expects, which proves that the call writes the status of a successful item
    // too.
    item.status = 12345;
    EXPECT_EQ(yugspop(task(), &item, 1), c.item_status ? po::some_item_failed : 0) << c.code;
    EXPECT_EQ(item.status, c.item_status) << c.code;
  }
  // A failing item does not stop the others.
  char name[] = "ABC";
  // The unknown code 99 stands first, so the two good items are reached only if the call goes on
  // after a failure. The three characters of ABC are then padded with blanks to eight.
  host::PrinterOptionItem items[3] = {text_item(99, name, 3), text_item(po::output_fileref, name, 3),
                                      value_item(po::copies)};
  items[2].value = 4;
  EXPECT_EQ(yugspop(task(), items, 3), po::some_item_failed);
  EXPECT_EQ(items[1].status, 0);
  EXPECT_EQ(query_text(po::output_fileref), "ABC     ");
  EXPECT_EQ(query_word(po::copies), 4);
}

// Unlike a paper name without a key, a refused printer name is not stored.
TEST_F(Options, APrinterWithoutAKeyKeepsTheOldName) {
  ASSERT_EQ(set_text(po::printer_name, "TESTP"), 0);
  host::Status item_status = 0;
  EXPECT_EQ(set_text(po::printer_name, "NO SUCH PRINTER", &item_status), po::some_item_failed);
  EXPECT_EQ(item_status, host::printing_status::printer_without_key);
  EXPECT_EQ(query_text(po::printer_name), "TESTP");
  // In the system task context any name is taken.
  host::PrinterOptionItem item = text_item(po::printer_name, const_cast<char*>("ANY"), 3);
  EXPECT_EQ(yugspop(k.tasks().system_context(), &item, 1), 0);
  // An empty name needs no printer key: the set succeeds and clears TESTP.
  ASSERT_EQ(set_text(po::printer_name, ""), 0);
  EXPECT_EQ(query_text(po::printer_name), "");
}

TEST_F(Options, QueriesWithTooLittleRoomAnswerTheNeededLength) {
  char buffer[4];
  // Each room is too small for its text: 3 for the six characters of Letter, 7 for the fileref's
  // fixed eight. The items can share the buffer since only statuses and lengths are checked.
  host::PrinterOptionItem items[3] = {text_item(po::paper_name, buffer, 3),
                                      text_item(po::output_fileref, buffer, 7),
                                      text_item(50, buffer, 4)};
  EXPECT_EQ(yugqpop(task(), items, 3), po::some_item_failed);
  EXPECT_EQ(items[0].status, po::buffer_too_small);
  EXPECT_EQ(items[0].length, 6);
  EXPECT_EQ(items[1].status, po::buffer_too_small);
  EXPECT_EQ(items[1].length, 8);
  EXPECT_EQ(items[2].status, po::unknown_item);
}

// A margin that cannot be worked out is no error: query_real expects status 0, and the answer is
// 0.
TEST_F(Options, PhysicalMarginsComeFromThePrintersPaperKey) {
  ASSERT_EQ(set_text(po::printer_name, "TESTP"), 0);
  EXPECT_DOUBLE_EQ(query_real(po::left_physical_margin), 6.35);
  EXPECT_DOUBLE_EQ(query_real(po::right_physical_margin), 4.5);
  EXPECT_DOUBLE_EQ(query_real(po::top_physical_margin), 0) << "no value";
  ASSERT_EQ(set_text(po::printer_name, "NODRIVER"), 0);
  EXPECT_DOUBLE_EQ(query_real(po::right_physical_margin), 0) << "no Units";
}

TEST_F(Options, TheEaselsCopyIsTheBlockAsItStoodAtTheOpen) {
  ASSERT_EQ(set_text(po::printer_name, "TESTP"), 0);
  ASSERT_EQ(set_text(po::paper_name, "A4"), 0);
  ASSERT_EQ(set_word(po::orientation, 1), 0);
  void* easel = nullptr;
  ASSERT_EQ(yuggpre(&easel, -1, -1, -1, -1, host::easel_open::query_only, task()), 0);
  // Changes the task's block after the open; the easel must go on answering A4.
  ASSERT_EQ(set_text(po::paper_name, "Legal"), 0);
  char buffer[300];
  host::PrinterOptionItem items[6] = {text_item(po::paper_name, buffer, 300), value_item(po::paper_width),
                                      value_item(po::left_physical_margin), value_item(po::font_record),
                                      text_item(po::printer_name, buffer, 2),
                                      text_item(po::output_fileref, buffer, 7)};
  // Queried alone, and its text read at once, because the printer name and fileref items below
  // point at the same buffer.
  EXPECT_EQ(yugdqpo(easel, items, 1), 0);
  EXPECT_EQ(std::string(buffer, items[0].length), "A4");
  EXPECT_EQ(yugdqpo(easel, items + 1, 3), 0);
  EXPECT_DOUBLE_EQ(items[1].real, 297) << "the width as the open saw it, turned";
  EXPECT_EQ(items[3].value, 0);
  // The easel's query reports short room with its own status, not po::buffer_too_small, but still
  // answers the length needed: 5 for TESTP.
  EXPECT_EQ(yugdqpo(easel, items + 4, 2), po::some_item_failed);
  EXPECT_EQ(items[4].status, host::printing_status::easel_buffer_too_small);
  EXPECT_EQ(items[4].length, 5);
  EXPECT_EQ(items[5].status, host::printing_status::easel_buffer_too_small);
  EXPECT_EQ(yugfesl(easel), 0);
}

TEST_F(Options, UnitsConvertToMillimetres) {
  struct Case {
    const char* units;
    double height;  // of a paper 10 units high
  };
  // The case of the unit does not matter, and an unknown unit counts as inches: XX gives 10 x 25.4
  // = 254. A point is 1/72 inch, so 10 points are about 3.53 mm.
  const Case cases[] = {{"PT", 10 * 25.4 / 72}, {"pt", 10 * 25.4 / 72}, {"CM", 100}, {"mm", 10},
                        {"IN", 254},            {"XX", 254}};
  for (const Case& c : cases) {
    // The key must be loaded before the paper is named, since naming a paper without a key fails.
    // Each pass loads the same key again with another unit.
    ASSERT_EQ(k.registry().load_text(std::string("[CORE\\PRINTING\\PAPER SIZES\\U]\n\"Units\" = \"") +
                                         c.units + "\"\n\"Height\" = 10.0\n\"Width\" = 10.0\n", "job"), 0);
    ASSERT_EQ(set_text(po::paper_name, "U"), 0);
    EXPECT_DOUBLE_EQ(query_real(po::paper_height), c.height) << c.units;
  }
}

}  // namespace
}  // namespace printing_tests
