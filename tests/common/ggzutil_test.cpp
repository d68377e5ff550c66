// The graphics options block: made once per outer scope with its defaults and the DEVICE
// option, cached in the task's graphics state and handed to the sub-library state, copied
// with its owned parts, and freed with them when its scope ends.
#include "common/ggzutil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/ggdvget.h"
#include "kernel/graphics/graphics.h"
#include "kernel/core/kernel.h"
#include "kernel/core/log.h"
#include "kernel/core/memory.h"
#include "kernel/core/options.h"
#include "kernel/core/tasks.h"

namespace {

// Exercises ggzread, ggzinit, ggzge_t and localgzcom on a kernel built anew for each test, by
// comparing fields, block pointers and counts of live allocations. ggzge_t stores its block in the
// graphics state, and from then on ggzread answers differently, so the order of calls within a
// test matters. Texts are compared by length, trailing blanks included, rather than up to a NUL.
std::string field(const char* f, size_t n = 8) { return std::string(f, n); }

class Ggzutil : public ::testing::Test {
 protected:
  // Calls such as ggzread take no kernel argument, so the global anchor must point at this
  // fixture's own kernel before a test body runs. Without a stream the log still keeps its
  // records, which the out-of-memory test reads back.
  Ggzutil() {
    v_global_gcb_anchor = k.gcb();
    k.log().set_stream(nullptr);
  }
  host::TaskContext* task() { return k.tasks().task_context(); }
  host::TaskContext* session() { return k.tasks().session_context(); }
  host::PoolObject* heap() { return k.gcb()->task_pool; }
  // Counts both pools because the scope's block lives in the session's pool while the parts given
  // to it come from the task's heap; a leak in either one changes the sum.
  size_t live() { return k.memory().live_blocks(heap()) + k.memory().live_blocks(session()->pool); }
  // The size n is in bytes, whatever T is. The memory comes from the task's heap, so a block it is
  // hung on can free it as its own part.
  template <typename T>
  T* owned(size_t n) {
    return static_cast<T*>(heap()->allocate(heap(), n, host::pool_flags::zero_fill));
  }

  kernel::Kernel k;
};

TEST_F(Ggzutil, ANewBlockHasItsDefaultsAndTheDeviceOption) {
  // Set before ggzread, since the block takes the device name while it is being made; the three
  // letters are padded with blanks to eight.
  k.options().set_character("DEVICE", "PNG");
  host::GraphicsOptions* b = kel::ggzread();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(field(b->device), "PNG     ");
  EXPECT_EQ(b->owner, session()) << "the block belongs to the outer scope";
  EXPECT_EQ(b->setting_0, 1);
  EXPECT_EQ(b->setting_24, -1.0);
  EXPECT_EQ(b->text_height, -1.0);
  EXPECT_EQ(b->title_height, -1.0);
  EXPECT_EQ(b->setting_88, 0.0625);
  EXPECT_EQ(b->setting_96, -0.0625);
  EXPECT_EQ(field(b->title_colour), "        ");
  EXPECT_EQ(field(b->title_font), "        ");
  EXPECT_EQ(field(b->settings_216, 16), std::string(16, ' '));
  EXPECT_EQ(field(b->settings_240, 32), std::string(32, ' '));
  EXPECT_EQ(field(b->setting_272), "8.00    ");
  // None of the four bytes is zero, so the literal's own NUL ends the expected string after
  // exactly four characters.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b->settings_281), 4), "\x0A\x01\x0D\x05");
  EXPECT_EQ(field(&b->settings_288[0][0], 32), std::string(32, ' '));
  EXPECT_EQ(field(b->setting_320), "DEFAULT ");
  EXPECT_EQ(field(b->text_colour), "        ");
  EXPECT_EQ(field(b->text_font), "        ");
  EXPECT_EQ(field(b->setting_352), "DEFAULT ");
  EXPECT_EQ(field(b->setting_360), "SIMULATE");
  EXPECT_EQ(field(b->graph_device), "        ");
  EXPECT_EQ(field(b->setting_384), "LOCAL   ");
  EXPECT_EQ(field(b->setting_392), "KELWTR  ");
  EXPECT_EQ(field(b->settings_400, 24), std::string(24, ' '));
  EXPECT_EQ(field(b->setting_424), "WORK    ");
  for (int16_t s : b->settings_464) EXPECT_EQ(s, -1);
  EXPECT_EQ(b->setting_490, 1200);
  EXPECT_EQ(b->setting_504, 2);
  EXPECT_EQ(b->setting_506, -1);
  EXPECT_EQ(b->default_height_unit, 4);
  EXPECT_EQ(kel::height_unit_letters[b->default_height_unit], 'L');
  EXPECT_EQ(b->setting_532, 3);
  EXPECT_EQ(b->setting_538, 20);
  EXPECT_EQ(b->text_height_unit, 0);
  EXPECT_EQ(b->title_height_unit, 0);
  EXPECT_EQ(b->setting_550 + b->setting_552 + b->setting_560 + b->setting_562, 12);
  EXPECT_EQ(b->flags_652, 0x4A);
  EXPECT_EQ(b->flags_654, 0x27);
  EXPECT_EQ(b->flags_655, 0x80);
  EXPECT_EQ(field(b->setting_656, 4), "    ");
  EXPECT_EQ(b->setting_660, 'N');
  EXPECT_EQ(b->setting_661, 'G');
  EXPECT_EQ(b->setting_4498 + b->setting_4508 + b->setting_5810, 3);
  EXPECT_EQ(b->entries, nullptr);
  EXPECT_EQ(b->error_level, 0);
}

TEST_F(Ggzutil, GgzinitAddsFlagsAndLeavesSimulateOffWhenAsked) {
  // Starts from a zeroed block, so the blanks expected in setting_360 must have been written by
  // ggzinit; with simulate_off set they stand where a new block has SIMULATE.
  host::GraphicsOptions b{};
  b.flags_652 = 0x01;
  b.flags_655 = host::options_flags::simulate_off;
  EXPECT_EQ(kel::ggzinit(&b), 0);
  EXPECT_EQ(field(b.setting_360), "        ");
  // The caller's bit survives beside the default ones: 0x01 | 0x4A = 0x4B.
  EXPECT_EQ(b.flags_652, 0x4B);
  EXPECT_EQ(b.flags_655, 0xC0);
}

TEST_F(Ggzutil, GgzgetCachesTheBlockAndHandsItToTheSubLibrary) {
  host::GraphicsState& state = k.graphics().state();
  ASSERT_EQ(kel::graphics_state(nullptr), &state);
  ASSERT_EQ(kel::ggsload(nullptr, 1), 0);
  // Fetched before the block exists, so that the later check on sub->options shows ggzge_t filling
  // it in.
  host::GraphicsSubLibrary* sub = kel::ggxget(nullptr);
  ASSERT_NE(sub, nullptr);
  host::GraphicsOptions* b = kel::ggzge_t(nullptr, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(state.options, b);
  EXPECT_EQ(sub->options, b);
  EXPECT_EQ(kel::ggzge_t(nullptr, nullptr), b);

  // With a block cached, ggzread answers a new empty block with only the device name.
  k.options().set_character("DEVICE", "GIF");
  host::GraphicsOptions* fresh = kel::ggzread();
  ASSERT_NE(fresh, nullptr);
  EXPECT_NE(fresh, b);
  EXPECT_EQ(field(fresh->device), "GIF     ");
  EXPECT_EQ(fresh->setting_0, 0);
  EXPECT_EQ(fresh->owner, nullptr);
  // This block has no owner, so the test gives it back to the task's heap itself.
  heap()->release(heap(), fresh, -1, 0);

  // A sub-library state given by the caller gets the block when it has none.
  host::GraphicsSubLibrary other{};
  EXPECT_EQ(kel::ggzge_t(&other, nullptr), b);
  EXPECT_EQ(other.options, b);
}

TEST_F(Ggzutil, WithoutAGraphicsStateThereIsNoBlock) {
  k.tasks().remove(task(), host::graphics_slot::state);
  EXPECT_EQ(kel::graphics_state(nullptr), nullptr);
  EXPECT_EQ(kel::ggzge_t(nullptr, nullptr), nullptr);
}

TEST_F(Ggzutil, ABlockThatCouldNotBeMadeIsMadeAgainWithoutDefaults) {
  // The limit is one byte below the block's size, so the block itself is refused while smaller
  // requests still go through.
  k.memory().fail_above(sizeof(host::GraphicsOptions) - 1);
  EXPECT_EQ(kel::ggzread(), nullptr);
  k.memory().clear_failures();
  ASSERT_FALSE(k.log().records().empty());
  EXPECT_EQ(k.log().records().back().code, host::status::no_memory) << "the memory message";
  // The resource exists now but holds no block: the next block has no defaults.
  host::GraphicsOptions* b = kel::ggzread();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->setting_0, 0);
  EXPECT_EQ(b->owner, session());
  // Nothing is cached in the graphics state here, so a repeated ggzread returns the scope's block
  // instead of a fresh one.
  EXPECT_EQ(kel::ggzread(), b);
}

TEST_F(Ggzutil, LocalCopiesOwnTheirParts) {
  host::GraphicsOptions* b = kel::ggzge_t(nullptr, nullptr);
  ASSERT_NE(b, nullptr);
  std::memcpy(b->device, "KELPRTC ", 8);
  // Two entries go with 16 bytes, eight for each, and the copy is compared over all 16.
  b->entry_count = 2;
  b->entries = owned<uint8_t>(16);
  std::memcpy(b->entries, "0123456789ABCDEF", 16);
  // The length stands at the same index as its text and tells the copy how much to take, as the
  // five letters carry no NUL.
  b->text_lengths[1] = 5;
  b->texts[1] = owned<char>(5);
  std::memcpy(b->texts[1], "title", 5);
  b->texts[2] = owned<char>(3);  // a text of no length is not copied
  b->blocks[3].length = 4;
  b->blocks[3].data = owned<uint8_t>(4);
  b->block_3448.length = 2;
  b->block_3448.data = owned<uint8_t>(2);
  b->setting_548 = 7;
  // Differs from the name already in the cached block, so the checks below can tell which of the
  // two the copy took.
  k.options().set_character("DEVICE", "PNG");

  host::GraphicsOptions* copy = kel::localgzcom();
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(field(copy->device), "KELPRTC ") << "a device name that is set stays";
  EXPECT_EQ(copy->owner, nullptr);
  EXPECT_EQ(copy->setting_548, 0);
  EXPECT_EQ(field(copy->setting_320), "DEFAULT ");
  ASSERT_NE(copy->entries, nullptr);
  // Equal contents at a different address: if the copy shared a part with the original, freeing
  // one block would leave the other with a dangling pointer.
  EXPECT_NE(copy->entries, b->entries);
  EXPECT_EQ(std::memcmp(copy->entries, b->entries, 16), 0);
  EXPECT_NE(copy->texts[1], b->texts[1]);
  EXPECT_EQ(std::string(copy->texts[1], 5), "title");
  EXPECT_EQ(copy->texts[2], nullptr);
  EXPECT_NE(copy->blocks[3].data, b->blocks[3].data);
  EXPECT_NE(copy->block_3448.data, nullptr);
  EXPECT_NE(copy->block_3448.data, b->block_3448.data);

  std::memcpy(b->device, "        ", 8);
  host::GraphicsOptions* second = kel::localgzcom();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(field(second->device), "PNG     ") << "a blank device name comes from the option";
}

TEST_F(Ggzutil, LocalCopyWithoutACachedBlockTakesTheScopesBlock) {
  host::GraphicsOptions* copy = kel::localgzcom();
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(field(copy->setting_424), "WORK    ");
  EXPECT_EQ(k.graphics().state().options, nullptr) << "localgzcom does not cache";
  host::GraphicsOptions* scope = kel::ggzread();
  ASSERT_NE(scope, nullptr);
  EXPECT_NE(scope, copy);
  // The scope's block was made along the way and stays with the session, apart from the copy
  // handed to the caller.
  EXPECT_EQ(scope->owner, session());
}

TEST_F(Ggzutil, LocalCopyRunningOutOfMemoryLeaksNothing) {
  host::GraphicsOptions* b = kel::ggzge_t(nullptr, nullptr);
  ASSERT_NE(b, nullptr);
  b->entry_count = 1;
  b->entries = owned<uint8_t>(8);
  b->text_lengths[0] = 3;
  b->texts[0] = owned<char>(3);
  b->blocks[0].length = 9;
  b->blocks[0].data = owned<uint8_t>(9);
  // Taken once the original has its parts, so any difference later comes from localgzcom alone.
  const size_t before = live();
  int failures = 0;
  // Fails one allocation further on in each round: n = 1 hits the copy itself, n = 2 to 4 its
  // three parts, and n = 5 lets the copy succeed. The bound of 10 only ends the loop should no
  // round succeed.
  for (int n = 1; n < 10; ++n) {
    k.memory().fail_nth(n);
    host::GraphicsOptions* copy = kel::localgzcom();
    k.memory().clear_failures();
    if (copy) {
      // Four new blocks: the copy, its entries, one text and one data block.
      EXPECT_EQ(live(), before + 4);
      break;
    }
    ++failures;
    EXPECT_EQ(live(), before) << n;
  }
  EXPECT_EQ(failures, 4) << "the copy and each of its three parts";
}

TEST_F(Ggzutil, TheBlockAndItsPartsAreFreedWhenTheTaskEnds) {
  host::GraphicsOptions* b = kel::ggzge_t(nullptr, nullptr);
  ASSERT_NE(b, nullptr);
  // The test sets no lengths for these three parts and still expects them to be freed, so a
  // pointer that is not null must be enough.
  b->texts[0] = owned<char>(10);
  b->blocks[4].data = owned<uint8_t>(10);
  b->block_3448.data = owned<uint8_t>(10);
  const size_t heap_before = k.memory().live_blocks(heap());
  const size_t scope_before = k.memory().live_blocks(session()->pool);
  k.tasks().end();
  // The three parts leave the task's heap and the block itself leaves the session's pool, hence
  // one count for each pool. The cached pointer must be cleared as well, or the graphics state
  // would point at freed memory.
  EXPECT_EQ(k.memory().live_blocks(heap()), heap_before - 3);
  EXPECT_EQ(k.memory().live_blocks(session()->pool), scope_before - 1);
  EXPECT_EQ(k.graphics().state().options, nullptr);
}

}  // namespace
