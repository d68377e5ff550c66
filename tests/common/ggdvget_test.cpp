// The graph device catalog: entries read from DEV members of GDEVICE0-9 and KELHELP (the
// kernel's shipped devices among them) with their line records, items and blocks; the cache
// with its use counts and open members; the device type alone; and the graphics kernel's
// start for a task with its host modules.
#include "common/ggdvget.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "common/ggzutil.h"
#include "host/services.h"
#include "kernel/files/catalogs.h"
#include "kernel/graphics/graphics.h"
#include "kernel/core/kernel.h"
#include "kernel/core/log.h"
#include "kernel/core/memory.h"
#include "kernel/objects/modules.h"
#include "kernel/core/tasks.h"
#include "tests/kernel/temp_dir.h"

namespace {

// One record of a member, as write_member writes it. The tests use type 1 for the entry, then 2
// for the 8-byte items, 28 for each line, 3 for a block, 4 and 5 for flagged parts and 6 for the
// 16-byte items.
struct Record {
  int16_t type;
  std::string bytes;
};

template <typename T>
std::string bytes_of(const T& value) {
  return std::string(reinterpret_cast<const char*>(&value), sizeof value);
}

// The driver must have at least 8 characters, as 8 are copied without a terminator. Counts, sizes
// and flags stay zero, so the entry needs no further records until a test sets one of them.
host::DeviceEntry entry(int32_t type, const char* driver = "KELGDIMG", char current = 'X') {
  host::DeviceEntry e{};
  e.device_type = type;
  std::memcpy(e.driver, driver, 8);
  e.current = current;
  return e;
}

// A long-form line record: three words, two bytes, the text length n, n characters.
std::string long_line(int32_t word, const std::string& text, int32_t claimed = -1) {
  // 18 bytes stand before the text: three words (12), two bytes, and the length at 14. A claimed
  // length of 0 or more replaces the true one, so a record can claim 1000 characters and hold 3.
  std::string r(18, '\0');
  std::memcpy(r.data(), &word, 4);
  r[12] = 'a';
  r[13] = 'b';
  const int32_t n = claimed < 0 ? static_cast<int32_t>(text.size()) : claimed;
  std::memcpy(r.data() + 14, &n, 4);
  return r + text;
}

// The short form has a fixed 56 bytes: the word at 0, 8 zero bytes, 40 characters of text padded
// with blanks at 12, and two bytes at 52. Longer text is cut at 40.
std::string short_line(int32_t word, const std::string& text) {
  std::string r(56, ' ');
  std::memcpy(r.data(), &word, 4);
  std::memset(r.data() + 4, 0, 8);
  std::memcpy(r.data() + 12, text.data(), std::min<size_t>(text.size(), 40));
  r[52] = 'x';
  r[53] = 'y';
  return r;
}

// The catalogs live in a temporary directory, so each test starts without libraries and open()
// ships the devices into KELHELP anew.
class Ggdvget : public ::testing::Test {
 protected:
  Ggdvget() {
    v_global_gcb_anchor = k.gcb();
    k.log().set_stream(nullptr);
    k.catalogs().set_root(root.path());
  }
  // Runs while k is still alive, since the members are destroyed after this body. In a test that
  // has already released its context the call just answers 0.
  ~Ggdvget() override { kel::ggdvdlt(1, nullptr); }

  // A failed ASSERT leaves this helper but not the test that called it. The name and type are
  // padded with blanks, and member and catalog are closed again, or the tests' later counts of
  // open members and catalogs would be off.
  void write_member(const std::string& library, const std::string& name, const std::vector<Record>& records) {
    void* catalog = nullptr;
    ASSERT_EQ(k.catalogs().open_catalog(library, "DEVICES", host::catalog_mode::create, &catalog), 0);
    host::EntryBlock block{};
    block.catalog = catalog;
    block.name_length = static_cast<int16_t>(name.size());
    std::memset(block.name, ' ', sizeof block.name);
    std::memcpy(block.name, name.data(), name.size());
    std::memcpy(block.type, "DEV     ", 8);
    block.mode = host::member_mode::write;
    void* member = nullptr;
    ASSERT_EQ(k.catalogs().open_member(&block, &member, false), 0);
    for (const Record& r : records) {
      host::RecordBlock rb{};
      rb.record = const_cast<char*>(r.bytes.data());
      rb.length = static_cast<int32_t>(r.bytes.size());
      rb.type = r.type;
      ASSERT_EQ(k.catalogs().write(member, &rb), 0);
    }
    ASSERT_EQ(k.catalogs().close_member(member), 0);
    ASSERT_EQ(k.catalogs().close_catalog(catalog), 0);
  }
  // Tests write their members first, since opening picks up the GDEVICE libraries that exist and
  // adds the shipped devices that KELHELP lacks.
  void open() { ASSERT_EQ(k.graphics().open_devices(), 0); }
  host::DeviceCatalogContext* context() { return k.graphics().state().devices; }
  // The entry lies inside its node, so its address tells the node. Nothing is read through the
  // argument, which allows asking about an entry already freed; the context itself must exist.
  host::DeviceCacheNode* node_of(const host::DeviceEntry* e) {
    for (host::DeviceCacheNode* n = context()->head; n; n = n->next)
      if (&n->entry == e) return n;
    return nullptr;
  }
  int cache_size() {
    int n = 0;
    for (host::DeviceCacheNode* node = context()->head; node; node = node->next) ++n;
    return n;
  }

  // Declared before k and so destroyed after it: the directory stays as long as the kernel that
  // uses it.
  testing_support::TempDir root;
  kernel::Kernel k;
};

TEST_F(Ggdvget, TheKernelShipsItsDevices) {
  open();
  size_t count = 0;
  const kernel::Graphics::ShippedDevice* shipped = kernel::Graphics::shipped_devices(&count);
  ASSERT_GE(count, 7u);
  for (size_t i = 0; i < count; ++i) {
    // Eight characters padded with blanks and no terminator. The calls after the loop pass shorter
    // and lower-case names, which find their members just as well.
    char name[8];
    std::memset(name, ' ', 8);
    std::memcpy(name, shipped[i].name, std::strlen(shipped[i].name));
    const host::DeviceEntry* e = kel::ggdvget(name);
    ASSERT_NE(e, nullptr) << shipped[i].name;
    EXPECT_EQ(std::string(e->driver, 8), shipped[i].driver) << shipped[i].name;
    EXPECT_EQ(std::string(e->subtype, 4), shipped[i].subtype) << shipped[i].name;
    EXPECT_EQ(e->device_type, shipped[i].device_type) << shipped[i].name;
    EXPECT_EQ(kel::ggtdvmd(name), shipped[i].device_type) << shipped[i].name;
  }
  // The image devices the destinations name: GIF by its driver, JPEG and PNG by subtype.
  EXPECT_EQ(std::string(kel::ggdvget("GIF     ")->driver, 8), "KELGDGIF");
  EXPECT_EQ(std::string(kel::ggdvget("jpeg")->subtype, 4), "JFIF");
  EXPECT_EQ(std::string(kel::ggdvget("Png")->subtype, 4), "PNG ");
  EXPECT_EQ(kel::ggdvget("KELEMF  ")->device_type, 6001);
  EXPECT_FALSE(k.log().has_message(214, 14));
}

TEST_F(Ggdvget, ShippingKeepsAMemberThatIsThere) {
  write_member("KELHELP", "PNG", {{1, bytes_of(entry(77))}});
  open();
  EXPECT_EQ(kel::ggdvget("PNG     ")->device_type, 77);
  EXPECT_NE(kel::ggdvget("GIF     "), nullptr) << "the others are shipped";
}

// The libraries are tried by number with KELHELP last: PNG is in both GDEVICE0 and GDEVICE3, and
// 500 wins over 503. library_count is 2 for the two written here and leaves KELHELP out.
TEST_F(Ggdvget, GdeviceLibrariesComeBeforeKelhelp) {
  write_member("GDEVICE0", "PNG", {{1, bytes_of(entry(500))}});
  write_member("GDEVICE3", "PNG", {{1, bytes_of(entry(503))}});
  write_member("GDEVICE3", "MYDEV", {{1, bytes_of(entry(600))}});
  open();
  EXPECT_EQ(context()->library_count, 2);
  EXPECT_EQ(kel::ggdvget("png")->device_type, 500);
  EXPECT_EQ(kel::ggdvget("MYDEV   ")->device_type, 600);
  EXPECT_EQ(kel::ggdvget("GIF")->device_type, 1) << "KELHELP last";
  EXPECT_EQ(kel::ggtdvmd("PNG     "), 500);
  EXPECT_EQ(kel::ggdvget("NOSUCH  "), nullptr);
  EXPECT_EQ(kel::ggtdvmd("NOSUCH  "), 0);
  EXPECT_EQ(kel::ggdvget(" PNG    "), nullptr) << "a name starting with a blank";
  EXPECT_EQ(kel::ggdvget(""), nullptr);
}

TEST_F(Ggdvget, AnEntryWithoutTheCurrentMarkIsNotedAndUsed) {
  write_member("GDEVICE0", "OLDDEV", {{1, bytes_of(entry(9, "KELGDGIF", ' '))}});
  open();
  const host::DeviceEntry* e = kel::ggdvget("OLDDEV  ");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->device_type, 9);
  ASSERT_TRUE(k.log().has_message(214, 14));
  EXPECT_EQ(k.log().records().back().arguments, std::vector<std::string>{"OLDDEV"});
}

TEST_F(Ggdvget, EveryPartOfTheEntryIsRead) {
  host::DeviceEntry e = entry(42);
  std::memcpy(e.version, "version7", 8);
  // Each count, size or flag set from here on announces data to come: 2 items of 8 bytes in one
  // record, 3 lines, 5 bytes for block 1, and the 146-byte and 74-byte parts for flags 0 and 4.
  e.item8_count = 2;
  e.line_count = 3;
  e.block_sizes[1] = 5;
  e.flag[0] = 1;
  e.flag[4] = 1;
  e.item16_count = 1;
  e.lines = reinterpret_cast<host::LineItem*>(0x1234);  // pointer words on file mean nothing
  const std::string long_text(300, 't');
  write_member("GDEVICE0", "FULL",
               {{1, bytes_of(e)},
                {2, "ABCDEFGHIJKLMNOP"},
                {28, long_line(11, "first")},
                {28, long_line(12, long_text)},
                {28, long_line(13, "cut", 1000)},  // the length claims more than the record holds
                {3, "block"},
                {4, std::string(146, 'f')},
                {5, std::string(74, 'g')},
                {6, std::string(16, 'h')}});
  open();
  // Counted after open(), so the context's own blocks are in the base and the last comparison sees
  // just what this entry took.
  const size_t blocks = k.memory().live_blocks(k.gcb()->task_pool);
  const host::DeviceEntry* got = kel::ggdvget("FULL    ");
  ASSERT_NE(got, nullptr);
  ASSERT_NE(got->items8, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(got->items8), 16), "ABCDEFGHIJKLMNOP");
  ASSERT_NE(got->lines, nullptr);
  EXPECT_EQ(got->line_count, 3);
  EXPECT_EQ(got->lines[0].words[0], 11);
  EXPECT_EQ(std::string(got->lines[0].text, 256), "first" + std::string(251, ' '));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(got->lines[0].bytes), 2), "ab");
  EXPECT_EQ(std::string(got->lines[1].text, 256), std::string(256, 't')) << "at most 256 characters";
  EXPECT_EQ(std::string(got->lines[2].text, 4), "cut ") << "no more than the record holds";
  EXPECT_EQ(got->blocks[0], nullptr);
  ASSERT_NE(got->blocks[1], nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(got->blocks[1]), 5), "block");
  ASSERT_NE(got->flagged[0], nullptr);
  EXPECT_EQ(got->flagged[0][145], 'f');
  ASSERT_NE(got->flagged[4], nullptr);
  EXPECT_EQ(got->flagged[4][73], 'g');
  EXPECT_EQ(got->flagged[1], nullptr);
  ASSERT_NE(got->items16, nullptr);
  EXPECT_EQ(got->items16[15], 'h');
  // Losing the node gives back every block read for it, the 16-byte items too.
  EXPECT_EQ(kel::ggdlose(node_of(got), 2, nullptr), 0);
  EXPECT_EQ(k.memory().live_blocks(k.gcb()->task_pool), blocks);
  EXPECT_EQ(k.catalogs().open_members(), 0u);
}

// The type 3 record ends the lines early. The reader must keep it for the block rather than skip
// it, and line_count falls from 4 to 2 so that callers do not walk past the lines that were read.
TEST_F(Ggdvget, ShortLinesAndLinesCutShortByAnotherRecord) {
  host::DeviceEntry e = entry(43);
  e.line_count = 4;  // only two follow; the block after them is still read as the block
  e.block_sizes[0] = 3;
  write_member("GDEVICE0", "SHORT",
               {{1, bytes_of(e)}, {28, short_line(7, "short text")}, {28, short_line(8, "second")}, {3, "blk"}});
  open();
  const host::DeviceEntry* got = kel::ggdvget("SHORT   ");
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got->line_count, 2);
  EXPECT_EQ(got->lines[1].words[0], 8);
  EXPECT_EQ(std::string(got->lines[0].text, 12), "short text  ");
  EXPECT_EQ(got->lines[0].text[255], ' ');
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(got->lines[0].bytes), 2), "xy");
  ASSERT_NE(got->blocks[0], nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(got->blocks[0]), 3), "blk");
}

TEST_F(Ggdvget, ADamagedEntryIsLoggedAndItsNodeKeptClosed) {
  host::DeviceEntry e = entry(45);
  e.item8_count = INT32_MAX;  // more than one record could hold
  write_member("GDEVICE0", "BROKEN", {{1, bytes_of(e)}});
  write_member("GDEVICE0", "EMPTY", {});
  open();
  EXPECT_EQ(kel::ggdvget("BROKEN  "), nullptr);
  ASSERT_FALSE(k.log().records().empty());
  EXPECT_EQ(k.log().records().back().code, host::status::damaged_member);
  EXPECT_EQ(k.catalogs().open_members(), 0u);
  EXPECT_EQ(cache_size(), 1) << "the node stays, with its member closed";
  EXPECT_EQ(context()->open_count, 0);
  // With the log emptied here, its staying empty shows that the closed node answered the second
  // ask without the member being read again.
  k.log().clear();
  EXPECT_EQ(kel::ggdvget("BROKEN  "), nullptr);
  EXPECT_EQ(cache_size(), 1) << "the closed node answers until its member changes";
  EXPECT_TRUE(k.log().records().empty());
  EXPECT_EQ(kel::ggdvget("EMPTY   "), nullptr) << "a member without records has no entry";
  EXPECT_EQ(k.log().records().back().code, host::status::damaged_member);
  EXPECT_EQ(k.catalogs().open_members(), 0u);
}

TEST_F(Ggdvget, TheCacheCountsUsesAndNoticesNewMembers) {
  open();
  host::DeviceEntry* png = kel::ggdvget("PNG     ");
  ASSERT_NE(png, nullptr);
  EXPECT_EQ(kel::ggdvget("png"), png);
  host::DeviceCacheNode* node = node_of(png);
  ASSERT_NE(node, nullptr);
  // Both asks gave the same address and each added a use, so each needs its own ggdlose before the
  // node is idle.
  EXPECT_EQ(node->use_count, 2);
  EXPECT_EQ(node->library_slot, host::DeviceCatalogContext::kelhelp_slot);
  EXPECT_NE(node->date, 0);
  EXPECT_EQ(context()->open_count, 1);

  // A member written since gives a new node.
  node->date -= 10;
  // The node is now dated 10 before its member, which therefore counts as newer. The old node,
  // still used twice, stays linked beside the new one.
  host::DeviceEntry* again = kel::ggdvget("PNG     ");
  ASSERT_NE(again, nullptr);
  EXPECT_NE(again, png);
  EXPECT_EQ(cache_size(), 2);
}

// Idle nodes are released before a new one is linked, and just when more than three members are
// open. The fourth ask finds 3 open and releases nothing; the fifth finds 4, frees the three idle
// nodes and leaves KELEMF, still in use, plus the new node: 2.
TEST_F(Ggdvget, IdleNodesGoWhenMoreThanThreeMembersAreOpen) {
  open();
  const char* names[] = {"GIF     ", "JPEG    ", "PNG     "};
  for (const char* name : names) {
    host::DeviceEntry* e = kel::ggdvget(name);
    ASSERT_NE(e, nullptr);
    // Mode 0 takes the use count to 0 and leaves the node linked, where mode 1 would free it at
    // once.
    EXPECT_EQ(kel::ggdlose(node_of(e), 0, nullptr), 0);  // idle, but kept: few are open
  }
  EXPECT_EQ(cache_size(), 3);
  EXPECT_EQ(context()->open_count, 3);
  host::DeviceEntry* fourth = kel::ggdvget("KELEMF  ");
  ASSERT_NE(fourth, nullptr);
  EXPECT_EQ(context()->open_count, 4);
  EXPECT_EQ(cache_size(), 4);
  host::DeviceEntry* fifth = kel::ggdvget("KELPRTC ");
  ASSERT_NE(fifth, nullptr);
  EXPECT_EQ(cache_size(), 2) << "the three idle nodes were released before the fifth was linked";
  EXPECT_EQ(context()->open_count, 2);
  EXPECT_EQ(context()->head, node_of(fifth));
  EXPECT_EQ(k.catalogs().open_members(), 2u);
}

TEST_F(Ggdvget, LosingAndReleasingNodes) {
  open();
  host::DeviceEntry* gif = kel::ggdvget("GIF     ");
  kel::ggdvget("GIF     ");
  host::DeviceEntry* png = kel::ggdvget("PNG     ");
  ASSERT_TRUE(gif && png);
  EXPECT_EQ(kel::ggdlose(node_of(gif), 1, nullptr), 0);
  EXPECT_EQ(node_of(gif)->use_count, 1) << "mode 1 lowers the count by one";
  EXPECT_EQ(kel::ggdvdlt(0, nullptr), 0) << "nothing idle";
  EXPECT_EQ(kel::ggdlose(node_of(gif), 1, nullptr), 0);
  EXPECT_EQ(node_of(gif), nullptr) << "unused with mode 1: freed";
  EXPECT_EQ(context()->open_count, 1);

  // A keep_count above 0 holds the context: ggdvdlt(1) answers 0 and leaves it. At 0 it answers 1
  // and frees everything, PNG's node too although it still has a use, so no entry may be used
  // afterwards.
  context()->keep_count = 1;
  EXPECT_EQ(kel::ggdvdlt(1, nullptr), 0) << "kept: only idle nodes could go";
  EXPECT_NE(context(), nullptr);
  context()->keep_count = 0;
  EXPECT_EQ(kel::ggdvdlt(1, nullptr), 1);
  EXPECT_EQ(context(), nullptr);
  EXPECT_EQ(k.catalogs().open_members(), 0u);
  EXPECT_EQ(k.catalogs().open_catalogs(), 0u);
  EXPECT_EQ(kel::ggdvget("PNG     "), nullptr) << "no context, no devices";
  EXPECT_EQ(kel::ggdlose(nullptr, 2, nullptr), 1);
  EXPECT_EQ(kel::ggdvdlt(1, nullptr), 0);
}

// The entry has items, a line and a flagged part, so a part left behind would show in the block
// count. Entries got before the second open() are freed by it and must be asked for again.
TEST_F(Ggdvget, ReopeningTheCatalogsReleasesTheCache) {
  host::DeviceEntry e = entry(46);
  e.line_count = 1;
  e.item8_count = 1;
  e.flag[2] = 1;
  write_member("GDEVICE0", "PARTS", {{1, bytes_of(e)}, {2, "12345678"}, {28, short_line(1, "x")}, {4, "f"}});
  open();
  const size_t blocks = k.memory().live_blocks(k.gcb()->task_pool);
  ASSERT_NE(kel::ggdvget("PARTS   "), nullptr);
  ASSERT_NE(kel::ggdvget("PNG     "), nullptr);
  EXPECT_EQ(k.catalogs().open_members(), 2u);
  open();
  EXPECT_EQ(k.memory().live_blocks(k.gcb()->task_pool), blocks) << "the old context and its nodes are freed";
  EXPECT_EQ(k.catalogs().open_members(), 0u);
  EXPECT_EQ(k.catalogs().open_catalogs(), 2u);
  EXPECT_NE(kel::ggdvget("PARTS   "), nullptr);
}

TEST_F(Ggdvget, RunningOutOfMemoryGivesNoEntryAndKeepsNothingOpen) {
  host::DeviceEntry e = entry(44);
  e.line_count = 1;
  write_member("GDEVICE0", "LINES", {{1, bytes_of(e)}, {28, short_line(1, "x")}});
  open();
  const size_t members = k.catalogs().open_members();
  const size_t blocks = k.memory().live_blocks(k.gcb()->task_pool);
  // Each pass refuses a later allocation of the same load. Unlike a damaged entry, a load that ran
  // out of memory leaves no node: the block count returns to its base, and the last ask reads the
  // member afresh.
  for (int n = 1; n <= 2; ++n) {
    k.memory().fail_nth(n);
    EXPECT_EQ(kel::ggdvget("LINES   "), nullptr) << n;
    k.memory().clear_failures();
    EXPECT_EQ(k.catalogs().open_members(), members) << n;
    EXPECT_EQ(k.memory().live_blocks(k.gcb()->task_pool), blocks) << n;
  }
  EXPECT_NE(kel::ggdvget("LINES   "), nullptr);
}

TEST_F(Ggdvget, GgsloadInstallsTheGraphicsKernelOnce) {
  // Reads the whole list of installs at each call, in install order, so a repeated load shows as
  // names added at the end.
  auto installs = [&] {
    std::vector<std::string> names;
    for (const auto& i : k.modules().host_module_installs()) names.push_back(i.name);
    return names;
  };
  EXPECT_EQ(kel::ggxget(nullptr), nullptr);
  ASSERT_EQ(kel::ggsload(nullptr, 1), 0);
  EXPECT_EQ(installs(), (std::vector<std::string>{"kelcht7", "kelxgsub", "kelxggxl"}));
  EXPECT_EQ(k.modules().host_module_installs()[1].interface_id, 0x40074);
  host::GraphicsSubLibrary* sub = kel::ggxget(nullptr);
  ASSERT_NE(sub, nullptr);
  ASSERT_NE(sub->control, nullptr);
  EXPECT_EQ(sub->control->device_counter, 0);
  EXPECT_EQ(sub->owner, k.tasks().task_context());

  ASSERT_EQ(kel::ggsload(nullptr, 1), 0);
  EXPECT_EQ(installs(), (std::vector<std::string>{"kelcht7", "kelxgsub", "kelxggxl", "kelcht7"}))
      << "with a state, only the chart module is installed again";
  EXPECT_EQ(kel::ggxget(nullptr), sub);
  ASSERT_EQ(kel::ggsload(nullptr, 0), 0);
}

TEST_F(Ggdvget, GgsloadReportsAModuleThatCannotBeInstalled) {
  k.modules().fail_host_module("KELCHT7");
  k.modules().fail_host_module("KELXGGXL");
  EXPECT_EQ(kel::ggsload(nullptr, 1), 1) << "KELCHT7's result is not used; KELXGGXL's is";
  ASSERT_TRUE(k.log().has_message(129, 53));
  EXPECT_EQ(k.log().records().back().arguments, std::vector<std::string>{"KELXGGXL"});
  // The failed load leaves no state behind, although KELXGSUB was not made to fail.
  EXPECT_EQ(kel::ggxget(nullptr), nullptr);
}

TEST_F(Ggdvget, GgsloadWithKindZeroNeedsASlot) {
  EXPECT_EQ(kel::ggsload(nullptr, 0), 1) << "kind 0 makes no state";
  EXPECT_EQ(kel::ggxget(nullptr), nullptr);
}

TEST_F(Ggdvget, GgsloadWithoutMemory) {
  // The limit is one byte below the size of the control block, so that block is refused while
  // smaller requests still succeed.
  k.memory().fail_above(sizeof(host::GraphicsControlBlock) - 1);
  EXPECT_EQ(kel::ggsload(nullptr, 1), 1) << "no graphics control block";
  k.memory().clear_failures();
  EXPECT_EQ(kel::ggxget(nullptr), nullptr);
  // Now the first allocation is refused whatever its size, and the result is -1 instead of 1.
  k.memory().fail_nth(1);
  EXPECT_EQ(kel::ggsload(nullptr, 1), -1) << "no sub-library state";
  k.memory().clear_failures();
  // The slot exists now, holding nothing: kind 0 resets the options and is ready.
  EXPECT_EQ(kel::ggsload(nullptr, 0), 0);
  // Kind 1 can still fill the empty slot that the failed load left, so running out of memory once
  // does not shut the task out.
  EXPECT_EQ(kel::ggsload(nullptr, 1), 0);
  EXPECT_NE(kel::ggxget(nullptr), nullptr);
}

}  // namespace
