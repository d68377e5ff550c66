// The colour lists: the permanent colours and their codes, shared loads that share records
// by reference count, batch loads that never do, greys on a device without colour, query,
// release and modify, and memory running out part way. After each case the close leaves
// no block of the pool behind.
#include <gtest/gtest.h>

#include <string>

#include "drivers/common/yugpdev.h"
#include "drivers/postscript/pslclr.h"
#include "tests/drivers/postscript/psl_fixture.h"

namespace driver_tests {
namespace {

using host::DeviceColourRequest;

// What a query answers for a handle whose record has been freed by its last release.
constexpr host::Status unknown_colour = host::make_status(0x80007809);

// The handle starts at -5 and the status at 99, values the tests look for afterwards to tell a
// request the driver left alone from one it filled in. A first request with mode 1 makes the whole
// load a batch load.
DeviceColourRequest request(uint16_t r, uint16_t g, uint16_t b, uint8_t mode = 0) {
  DeviceColourRequest q{};
  q.handle = -5;
  q.red = r;
  q.green = g;
  q.blue = b;
  q.mode = mode;
  q.status = 99;
  return q;
}

// Takes the whole fixed field, not just code_length bytes, so the blanks after the text are
// compared as well.
std::string code(const psl::ColourRecord* r) { return std::string(r->code, sizeof r->code); }
// The text must be at most 32 characters, because the subtraction is unsigned and would wrap. The
// longest code here, three components and RGB, takes 28.
std::string padded(const std::string& text) { return text + std::string(32 - text.size(), ' '); }

class ColourLists : public PostscriptEasel {
 protected:
  // The record belongs to the block's resource list: the pointer is good only until the last
  // release of its handle or the close.
  psl::ColourRecord* record(int32_t handle) {
    return static_cast<psl::ColourRecord*>(yugprsget(block->document.colours, handle));
  }
  // Closes here rather than leaving it to the destructor, so that the count can still be checked.
  // The destructor's own close then finds no block and returns at once.
  void TearDown() override {
    close();
    EXPECT_EQ(live_blocks(), live_before) << "the close frees every colour record";
  }
};

TEST_F(ColourLists, ThePermanentColoursOnColourAndGreyDevices) {
  struct Case {
    int16_t colour;
    std::string foreground, background;
    int16_t foreground_length, background_length;
  } cases[] = {{1, "0 0 0 RGB ", "1 1 1 RGB ", 10, 10}, {0, "0 SG ", "1 SG ", 5, 5}};
  // Each round must end in close(), since open() replaces the block without freeing the colour
  // records of the one before.
  for (const Case& c : cases) {
    ASSERT_TRUE(open(c.colour));
    const psl::ColourRecord* f = foreground();
    const psl::ColourRecord* b = background();
    EXPECT_EQ(std::string(f->kind, 8), "FOREGRND");
    EXPECT_EQ(std::string(b->kind, 8), "BACKGRND");
    EXPECT_EQ(code(f), padded(c.foreground));
    EXPECT_EQ(code(b), padded(c.background));
    EXPECT_EQ(f->code_length, c.foreground_length);
    EXPECT_EQ(b->code_length, c.background_length);
    // The three tags are eight bytes each, blank padded and without a terminator, so they are
    // joined and compared as one string of 24.
    EXPECT_EQ(std::string(f->request_tag, 8) + std::string(f->actual_tag, 8) + std::string(f->definition_tag, 8),
              "Request Actual  PSL_CDEF");
    // A count of -1 marks a permanent colour; loads and releases leave it as it is.
    EXPECT_EQ(f->reference_count, -1);
    EXPECT_EQ(b->reference_count, -1);
    EXPECT_EQ(f->actual.red + f->actual.green + f->actual.blue, 0);
    EXPECT_EQ(b->requested.blue, 65535);
    // BACKGRND is registered first, then FOREGRND; FOREGRND heads the shared list.
    EXPECT_EQ(b->handle, 0);
    EXPECT_EQ(f->handle, 1);
    EXPECT_EQ(f->older, b);
    EXPECT_EQ(b->newer, f);
    EXPECT_EQ(block->batch_colours, nullptr);
    close();
  }
}

// Components are written as fractions of 65535 to three places: 32768 gives 0.500 and 1 gives
// 0.000. On a grey device the status is 1 when the colour had to be replaced by a grey, and 0 when
// its components were equal already, as with 30000, which gives 0.458.
TEST_F(ColourLists, CodeTextsOfLoadedColours) {
  struct Case {
    int16_t colour;
    uint16_t r, g, b;
    std::string code;
    uint16_t grey;
    uint8_t status;
  } cases[] = {
      {1, 65535, 32768, 0, "1.000   0.500   0.000   RGB ", 0, 0},
      {1, 1, 2, 3, "0.000   0.000   0.000   RGB ", 0, 0},
      {0, 65535, 0, 0, "0.300   SG ", 19660, 1},      // the weights' grey of pure red
      {0, 0, 65535, 0, "0.590   SG ", 38665, 1},
      {0, 30000, 30000, 30000, "0.458   SG ", 30000, 0},  // equal components are kept
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(open(c.colour));
    DeviceColourRequest q = request(c.r, c.g, c.b);
    ASSERT_EQ(psl::yugdlcl(handle(), &q, 1), 0);
    const psl::ColourRecord* r = record(q.handle);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(code(r), padded(c.code));
    EXPECT_EQ(r->code_length, static_cast<int16_t>(c.code.size()));  // trailing blank counted back
    EXPECT_EQ(std::string(r->kind, 8), c.colour ? "RGB_CLR " : "GRAY    ");
    EXPECT_EQ(q.status, c.status);
    EXPECT_EQ(r->requested.red, c.r);
    // Starting from 7 makes a component the query did not store show up.
    uint16_t shown[3] = {7, 7, 7};
    EXPECT_EQ(psl::yugdqcl(handle(), q.handle, shown), 0);
    // A colour device answers the components as requested, a grey one the grey actually used,
    // three times over.
    if (c.colour) {
      EXPECT_EQ(shown[0], c.r);
      EXPECT_EQ(shown[1], c.g);
      EXPECT_EQ(shown[2], c.b);
    } else {
      EXPECT_EQ(shown[0], c.grey);
      EXPECT_EQ(shown[1], c.grey);
      EXPECT_EQ(shown[2], c.grey);
    }
    close();
  }
}

// The sum is cut, not rounded: pure blue is 65535 x 0.11 = 7208.85 and gives 7208. The three
// widened weights add up to slightly less than 1, so 30000 of each comes to 29999.9996 and gives
// 29999, and white gives 65534. This is why a load that kept equal components must not pass
// through here.
TEST(Greys, TheWeightsAreSinglePrecisionWidenedBeforeTheSum) {
  struct Case {
    uint16_t r, g, b, grey;
  } cases[] = {
      {65535, 0, 0, 19660},
      {30000, 30000, 30000, 29999},  // plain doubles would give 30000
      {0, 0, 65535, 7208},
      {65535, 65535, 65535, 65534},
      {0, 0, 0, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(yugpgrey(c.r, c.g, c.b), c.grey) << c.r << " " << c.g << " " << c.b;
}

TEST_F(ColourLists, SharedLoadsShareARecordUntilTheLastRelease) {
  ASSERT_TRUE(open(1));
  // Both requests are in one call, so the second has to find the record the first has just made.
  DeviceColourRequest red[2] = {request(65535, 0, 0), request(65535, 0, 0)};
  ASSERT_EQ(psl::yugdlcl(handle(), red, 2), 0);
  EXPECT_EQ(red[0].handle, red[1].handle);
  EXPECT_EQ(red[0].handle, 2);  // the resource list's next identifier
  EXPECT_EQ(red[1].status, 0);
  psl::ColourRecord* r = record(red[0].handle);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->reference_count, 2);
  EXPECT_EQ(block->colours, r) << "a new shared record heads the list";
  // The count goes from 2 to 1, so the same record must still answer to the handle.
  psl::yugdrcl(handle(), &red[0], 1);
  EXPECT_EQ(record(red[0].handle), r);
  EXPECT_EQ(r->reference_count, 1);
  // This release frees the record. From here on r dangles, and only the handle may be used.
  psl::yugdrcl(handle(), &red[1], 1);
  uint16_t shown[3];
  EXPECT_EQ(psl::yugdqcl(handle(), red[0].handle, shown), unknown_colour);
  EXPECT_EQ(block->colours, foreground());
  // The link back to the freed record must be cleared along with the list head, or a later walk
  // would follow it.
  EXPECT_EQ(foreground()->newer, nullptr);

  // Black finds FOREGRND, whose handle no release frees.
  DeviceColourRequest black = request(0, 0, 0);
  ASSERT_EQ(psl::yugdlcl(handle(), &black, 1), 0);
  EXPECT_EQ(black.handle, foreground()->handle);
  EXPECT_EQ(foreground()->reference_count, -1);
  // Released twice after one load, to show that the count of -1 is not taken down.
  psl::yugdrcl(handle(), &black, 1);
  psl::yugdrcl(handle(), &black, 1);
  EXPECT_EQ(psl::yugdqcl(handle(), black.handle, shown), 0);
  EXPECT_EQ(foreground()->reference_count, -1);
  // Releasing the current foreground and background reselects them through the easel.
  EXPECT_EQ(selected(), (std::vector<int32_t>{1, 1}));
  // A release goes by the handle alone, so the background can be released without a load before
  // it.
  DeviceColourRequest white = request(65535, 65535, 65535);
  white.handle = background()->handle;
  psl::yugdrcl(handle(), &white, 1);
  EXPECT_EQ(backgrounds(), (std::vector<int32_t>{0}));
}

TEST_F(ColourLists, BatchLoadsMakeARecordEachAndTheSharedEntryListsOnlyTheSharedOnes) {
  ASSERT_TRUE(open(1));
  // Only the first request has mode 1, yet both become batch records: the first one's mode decides
  // for the whole call.
  DeviceColourRequest two[2] = {request(100, 200, 300, 1), request(100, 200, 300)};
  ASSERT_EQ(psl::yugdlcl(handle(), two, 2), 0);
  EXPECT_NE(two[0].handle, two[1].handle);
  psl::ColourRecord* first = record(two[0].handle);
  psl::ColourRecord* second = record(two[1].handle);
  ASSERT_TRUE(first && second);
  // Batch records are not counted. Each has a handle of its own, and one release is enough to free
  // it.
  EXPECT_EQ(first->reference_count, 0);
  EXPECT_EQ(second->reference_count, 0);
  // New batch records go in at the head, so the second request's record comes first and points to
  // the first one's as older.
  EXPECT_EQ(block->batch_colours, second);
  EXPECT_EQ(second->older, first);
  // A shared load of the same colour does not look at the batch list.
  DeviceColourRequest shared = request(100, 200, 300);
  ASSERT_EQ(psl::yugdlcl(handle(), &shared, 1), 0);
  EXPECT_NE(shared.handle, two[0].handle);
  EXPECT_NE(shared.handle, two[1].handle);

  void* list = nullptr;
  int32_t count = 0;
  // The three entries are the shared load, FOREGRND and BACKGRND, newest first, with three
  // components each. The two batch records are left out.
  ASSERT_EQ(yugp::yugdlrg(handle(), &list, &count), 0);
  ASSERT_EQ(count, 3);
  const uint16_t expected[9] = {100, 200, 300, 0, 0, 0, 65535, 65535, 65535};
  EXPECT_EQ(std::memcmp(list, expected, sizeof expected), 0);
  yugp::yugdfrg(handle(), list, 0);

  // The first release frees a batch record; the list head moves past it.
  psl::yugdrcl(handle(), &two[1], 1);
  EXPECT_EQ(block->batch_colours, first);
  EXPECT_EQ(first->newer, nullptr);
  psl::yugdrcl(handle(), &two[0], 1);
  EXPECT_EQ(block->batch_colours, nullptr);
  DeviceColourRequest unknown = request(0, 0, 0);
  unknown.handle = 77;
  // The shared load above is not released, so it is left to the close to free it.
  psl::yugdrcl(handle(), &unknown, 1);  // skipped
}

TEST_F(ColourLists, ModifyChangesTheFirstKnownHandleOnly) {
  for (int16_t colour : {1, 0}) {
    ASSERT_TRUE(open(colour));
    DeviceColourRequest loaded[2] = {request(10, 20, 30), request(40, 50, 60)};
    ASSERT_EQ(psl::yugdlcl(handle(), loaded, 2), 0);
    // An unknown handle comes first, then two known ones: the search must pass over the first,
    // change the second and stop there.
    DeviceColourRequest changes[3] = {request(1, 1, 1), request(65535, 0, 0), request(0, 0, 65535)};
    changes[0].handle = 55;
    changes[1].handle = loaded[0].handle;
    changes[2].handle = loaded[1].handle;
    EXPECT_EQ(psl::yugdmcl(handle(), changes, 3), 0);
    // Status 2 marks a handle that was not found; the call itself still answers 0.
    EXPECT_EQ(changes[0].status, 2);
    EXPECT_EQ(changes[1].status, colour ? 0 : 1);
    EXPECT_EQ(changes[2].status, 99) << "requests after the changed one are not looked at";
    const psl::ColourRecord* changed = record(loaded[0].handle);
    EXPECT_EQ(changed->requested.red, 65535);
    EXPECT_EQ(changed->actual.red, colour ? 65535 : 19660);
    EXPECT_EQ(code(changed), padded(colour ? "1.000   0.000   0.000   RGB " : "0.300   SG "));
    // A modify changes the record in place, so its handle and its count stay.
    EXPECT_EQ(changed->reference_count, 1);
    EXPECT_EQ(record(loaded[1].handle)->requested.red, 40);
    DeviceColourRequest none = request(1, 2, 3);
    none.handle = 99;
    EXPECT_EQ(psl::yugdmcl(handle(), &none, 1), 0);
    EXPECT_EQ(none.status, 2);
    close();
  }
}

// Without open() the easel has no driver block. Only the load reports a failure; the query leaves
// the caller's array alone, and release and modify answer 0 without touching the request.
TEST_F(ColourLists, AnEaselWithoutAControlBlock) {
  DeviceColourRequest q = request(1, 2, 3);
  EXPECT_EQ(psl::yugdlcl(handle(), &q, 1), host::status::no_memory);
  uint16_t shown[3] = {7, 8, 9};
  EXPECT_EQ(psl::yugdqcl(handle(), 0, shown), 0);
  EXPECT_EQ(shown[0], 7);
  EXPECT_EQ(psl::yugdrcl(handle(), &q, 1), 0);
  EXPECT_EQ(psl::yugdmcl(handle(), &q, 1), 0);
  EXPECT_EQ(q.status, 99);
}

TEST_F(ColourLists, MemoryRunningOutKeepsTheEarlierLoads) {
  // Each load takes the record, then the resource list's entry: failing either fails the
  // request with no memory, and what could not be registered is not kept.
  for (int nth : {1, 2, 3, 4}) {
    ASSERT_TRUE(open(1));
    DeviceColourRequest three[3] = {request(1, 0, 0), request(2, 0, 0), request(3, 0, 0)};
    k.memory().fail_nth(nth);
    EXPECT_EQ(psl::yugdlcl(handle(), three, 3), host::status::no_memory) << nth;
    k.memory().clear_failures();
    // With two allocations to a load, a failure of the 1st or 2nd leaves no load complete, and one
    // of the 3rd or 4th leaves one.
    const int loaded = (nth - 1) / 2;
    for (int i = 0; i < loaded; ++i) EXPECT_NE(record(three[i].handle), nullptr) << nth;
    EXPECT_EQ(three[loaded].handle, -5) << nth;
    // An even nth fails the resource list's entry, after the record itself was made. The status is
    // checked in that case only.
    if (nth % 2 == 0) {
      EXPECT_EQ(three[loaded].status, 3) << "the failure's low byte";
    }
    // Walks from the newest record to the oldest: the two permanent colours plus the completed
    // loads. A record that failed to register must not be linked in.
    int shared = 0;
    for (const ::ColourRecord* r = block->colours; r; r = r->older) ++shared;
    EXPECT_EQ(shared, 2 + loaded) << nth;
    close();
    EXPECT_EQ(live_blocks(), live_before) << nth;
  }
  // Batch loads stop the same way.
  ASSERT_TRUE(open(0));
  DeviceColourRequest batch[2] = {request(1, 0, 0, 1), request(2, 0, 0)};
  // The first request uses allocations 1 and 2, so the 3rd is the second request's record, and the
  // batch list must end with the first one alone.
  k.memory().fail_nth(3);
  EXPECT_EQ(psl::yugdlcl(handle(), batch, 2), host::status::no_memory);
  k.memory().clear_failures();
  EXPECT_EQ(block->batch_colours, record(batch[0].handle));
}

TEST_F(ColourLists, ThePermanentColoursWhenMemoryRunsOut) {
  // Records first: no list is made and nothing stays.
  for (int nth : {1, 2}) {
    // Allocation 1 is the resource list's head, 2 and 3 are the two colour records, and 4 and 5
    // their entries in the list.
    k.memory().fail_nth(nth + 1);  // after the resource list's head
    EXPECT_FALSE(open(1)) << nth;
    k.memory().clear_failures();
    EXPECT_EQ(live_blocks(), live_before) << nth;
  }
  // A colour the resource list cannot hold is logged and kept; the close frees it.
  k.memory().fail_nth(4);
  ASSERT_TRUE(open(1));
  k.memory().clear_failures();
  EXPECT_EQ(background()->handle, -1);
  EXPECT_EQ(foreground()->handle, 0);
  ASSERT_FALSE(k.log().records().empty());
  EXPECT_EQ(k.log().records().back().code, host::status::no_memory);
}

}  // namespace
}  // namespace driver_tests
