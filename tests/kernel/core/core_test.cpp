// The kernel core through the module-side stubs: pools and the failure switch, the
// formatter's directives, messages, options by name and by number, named slots and their
// scopes, task resources and exit routines, xexit, and "not supported" answers.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "host/pool_requests.h"
#include "kernel/core/format.h"
#include "kernel/core/kernel.h"
#include "kernel/core/log.h"
#include "kernel/core/memory.h"
#include "kernel/core/options.h"
#include "kernel/core/services.h"
#include "kernel/core/tasks.h"

namespace {

class KernelCore : public ::testing::Test {
 protected:
  KernelCore() {
    k.log().set_stream(nullptr);
    v_global_gcb_anchor = k.gcb();
  }
  kernel::Kernel k;
};

// ---- memory

TEST_F(KernelCore, SubPoolFreesItsBlocksAndChildrenAtDeletion) {
  host::PoolObject* sub = nullptr;
  ASSERT_EQ(wmrpc(&sub, 1024, 1024, 0, k.gcb()->task_pool), 0);
  ASSERT_NE(sub, nullptr);
  host::PoolObject* child = nullptr;
  ASSERT_EQ(wmrpc(&child, 0, 0, 0, sub), 0);
  void* a = sub->allocate(sub, 100, 0);
  void* b = child->allocate(child, 50, 0);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(k.memory().live_blocks(sub), 1u);
  EXPECT_EQ(xmpoold(sub), 0);
  EXPECT_FALSE(k.memory().is_pool(sub));
  EXPECT_FALSE(k.memory().is_pool(child));  // went with its parent
  EXPECT_LT(xmpoold(sub), 0);               // a second deletion is refused, not a crash
}

TEST_F(KernelCore, SubPoolsDeletedInAnyOrderLeaveTheirSiblingsToTheParent) {
  host::PoolObject* parent = nullptr;
  ASSERT_EQ(wmrpc(&parent, 0, 0, 0, k.gcb()->task_pool), 0);
  host::PoolObject* children[5] = {};
  for (host::PoolObject*& child : children) {
    ASSERT_EQ(wmrpc(&child, 0, 0, 0, parent), 0);
    ASSERT_NE(child->allocate(child, 16, 0), nullptr);
  }
  // The first, one in the middle, the last: each unlinks only itself.
  for (int i : {0, 2, 4}) EXPECT_EQ(xmpoold(children[i]), 0);
  for (int i : {0, 2, 4}) EXPECT_FALSE(k.memory().is_pool(children[i])) << i;
  for (int i : {1, 3}) EXPECT_TRUE(k.memory().is_pool(children[i])) << i;
  // New sub-pools go on after the survivors, and all of them go with the parent.
  host::PoolObject* later = nullptr;
  ASSERT_EQ(wmrpc(&later, 0, 0, 0, parent), 0);
  EXPECT_EQ(xmpoold(children[3]), 0);
  EXPECT_EQ(xmpoold(parent), 0);
  for (host::PoolObject* gone : {children[1], later, parent}) EXPECT_FALSE(k.memory().is_pool(gone));
  EXPECT_LT(xmpoold(children[1]), 0);
}

// The entries of deleted pools are kept for the next ones made: a pool made then is a pool
// and starts as a new one would, holding no block, no capacity, no parent and no child of a
// pool whose entry it took, and each deleted one is none.
TEST_F(KernelCore, APoolMadeAfterOthersWereDeletedStartsAsANewOne) {
  host::PoolObject* parent = nullptr;
  ASSERT_EQ(wmrpc(&parent, 0, 0, 0, k.gcb()->task_pool), 0);
  host::PoolObject* small = nullptr;
  ASSERT_EQ(wmtpc(&small, 100, 0x4006, 1), 0);
  host::PoolObject* child = nullptr;
  ASSERT_EQ(wmrpc(&child, 0, 0, 0, small), 0);
  host::PoolObject* sub = nullptr;
  ASSERT_EQ(wmrpc(&sub, 0, 0, 0, parent), 0);
  for (host::PoolObject* p : {small, child, sub}) ASSERT_NE(p->allocate(p, 40, 0), nullptr);
  EXPECT_EQ(xmpoold(sub), 0);
  EXPECT_EQ(ympoold(small), 0);  // and its child with it
  for (host::PoolObject* p : {small, child, sub}) EXPECT_FALSE(k.memory().is_pool(p));
  std::vector<host::PoolObject*> made(4);
  for (host::PoolObject*& p : made) {
    ASSERT_EQ(wmrpc(&p, 0, 0, 0, k.gcb()->task_pool), 0);
    EXPECT_TRUE(k.memory().is_pool(p));
    EXPECT_EQ(k.memory().live_blocks(p), 0u);
    EXPECT_NE(p->allocate(p, 1000, 0), nullptr);  // no private pool's 100 bytes
  }
  // The deleted pools' parents go, and the new pools stay; each then goes on its own.
  EXPECT_EQ(xmpoold(parent), 0);
  for (host::PoolObject* p : made) EXPECT_TRUE(k.memory().is_pool(p));
  host::PoolObject* under = nullptr;
  ASSERT_EQ(wmrpc(&under, 0, 0, 0, made[0]), 0);
  for (host::PoolObject* p : made) EXPECT_EQ(xmpoold(p), 0);
  EXPECT_FALSE(k.memory().is_pool(under));
  for (host::PoolObject* p : made) EXPECT_FALSE(k.memory().is_pool(p));
}

TEST_F(KernelCore, ReallocationKeepsContentsAndFreesTheOldBlock) {
  host::PoolObject* pool = k.gcb()->task_pool;
  auto* p = static_cast<char*>(pool->allocate(pool, 8, 0));
  std::memcpy(p, "abcdefgh", 8);
  size_t before = k.memory().live_blocks(pool);
  auto* q = static_cast<char*>(xmrealc(pool, p, 8, 64, 0));
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(std::string(q, 8), "abcdefgh");
  EXPECT_EQ(k.memory().live_blocks(pool), before);
}

TEST_F(KernelCore, FailureSwitchFailsTheNthAllocationOnce) {
  host::PoolObject* pool = k.gcb()->task_pool;
  k.memory().fail_nth(3);
  EXPECT_NE(pool->allocate(pool, 8, 0), nullptr);
  EXPECT_NE(pool->allocate(pool, 8, 0), nullptr);
  EXPECT_EQ(pool->allocate(pool, 8, 0), nullptr);
  EXPECT_NE(pool->allocate(pool, 8, 0), nullptr);
}

TEST_F(KernelCore, FailureSwitchFailsEveryAllocationAboveASize) {
  host::PoolObject* pool = k.gcb()->task_pool;
  k.memory().fail_above(100);
  EXPECT_NE(pool->allocate(pool, 100, 0), nullptr);
  EXPECT_EQ(pool->allocate(pool, 101, 0), nullptr);
  EXPECT_EQ(xmrealc(pool, nullptr, 0, 4096, 0), nullptr);
  k.memory().clear_failures();
  EXPECT_NE(pool->allocate(pool, 4096, 0), nullptr);
}

// A refusal is counted among the run's failures unless the request said its caller has
// another way; either way the switch is spent and the block is refused.
TEST_F(KernelCore, ARefusalWithAFallbackIsNotCountedAmongTheFailures) {
  host::PoolObject* pool = k.gcb()->task_pool;
  for (const uint32_t flags : {host::pool_flags::zero_fill,
                               host::pool_flags::zero_fill | host::pool_flags::has_fallback}) {
    SCOPED_TRACE(flags);
    const int64_t failures = k.memory().failure_count();
    k.memory().fail_nth(1);
    EXPECT_EQ(pool->allocate(pool, 8, flags), nullptr);
    EXPECT_EQ(k.memory().failure_count() - failures, (flags & host::pool_flags::has_fallback) ? 0 : 1);
    void* block = pool->allocate(pool, 8, flags);
    EXPECT_NE(block, nullptr) << "the switch fails one allocation";
    pool->release(pool, block, 8, 0);
  }
}

// Freed blocks are kept for the next allocation of their size class, whichever pool asks,
// and come back zeroed and counted in their new pool.
TEST_F(KernelCore, AFreedBlockIsHandedOutAgainZeroedToTheNextAllocationOfItsClass) {
  kernel::Memory& m = k.memory();
  m.set_block_cache(true);
  host::PoolObject* first = nullptr;
  host::PoolObject* second = nullptr;
  ASSERT_EQ(wmrpc(&first, 0, 0, 0, k.gcb()->task_pool), 0);
  ASSERT_EQ(wmrpc(&second, 0, 0, 0, k.gcb()->task_pool), 0);
  struct Case {
    const char* what;
    size_t freed, asked;
    bool with_pool;  // the freed block goes with its pool's deletion
    bool same;       // the asked allocation gets the freed block
  };
  const Case cases[] = {
      {"same size", 100, 100, false, true},
      {"same class (112 bytes)", 100, 110, false, true},
      {"smaller class", 100, 90, false, false},
      {"larger class", 100, 120, false, false},
      {"a deleted pool's block", 200, 200, true, true},
      {"above the largest kept size", kernel::Memory::largest_cached_block + 16,
       kernel::Memory::largest_cached_block + 16, false, false},
  };
  for (const Case& c : cases) {
    host::PoolObject* from = first;
    if (c.with_pool) {
      ASSERT_EQ(wmrpc(&from, 0, 0, 0, k.gcb()->task_pool), 0);
    }
    auto* freed = static_cast<unsigned char*>(from->allocate(from, c.freed, 0));
    ASSERT_NE(freed, nullptr) << c.what;
    std::memset(freed, 0xA5, c.freed);
    const uint64_t reused = m.blocks_reused();
    if (c.with_pool) {
      ASSERT_EQ(xmpoold(from), 0) << c.what;
    } else {
      from->release(from, freed, 0, 0);
    }
    const size_t live = m.live_blocks(second);
    auto* asked = static_cast<unsigned char*>(second->allocate(second, c.asked, 0));
    ASSERT_NE(asked, nullptr) << c.what;
    // (A block not kept went back to the C library, which may hand out the same address.)
    if (c.freed <= kernel::Memory::largest_cached_block) {
      EXPECT_EQ(asked == freed, c.same) << c.what;
    }
    EXPECT_EQ(m.blocks_reused(), reused + (c.same ? 1 : 0)) << c.what;
    EXPECT_EQ(m.live_blocks(second), live + 1) << c.what;
    EXPECT_EQ(std::count(asked, asked + c.asked, 0), static_cast<long>(c.asked)) << c.what;
    second->release(second, asked, 0, 0);
  }
}

// A large block (a mebibyte or more) comes zeroed without being written: only the pages
// written take memory (mincore), a block freed and asked for again comes back zeroed, and a
// reallocation keeps what was written, from a small block into a large one and from a large
// one into another.
TEST_F(KernelCore, ALargeBlockTakesMemoryOnlyWhereWrittenAndComesZeroed) {
  host::PoolObject* pool = k.gcb()->task_pool;
  const size_t size = size_t{4} << 20;
  const long page = sysconf(_SC_PAGESIZE);
  auto resident_pages = [&](const unsigned char* p, size_t n) {
    auto* start = reinterpret_cast<unsigned char*>(reinterpret_cast<uintptr_t>(p) / page * page);
    const size_t length = static_cast<size_t>(p + n - start);
    std::vector<unsigned char> in((length + page - 1) / page);
    EXPECT_EQ(mincore(start, length, in.data()), 0);
    return std::count_if(in.begin(), in.end(), [](unsigned char c) { return c & 1; });
  };
  auto* block = static_cast<unsigned char*>(pool->allocate(pool, size, 0));
  ASSERT_NE(block, nullptr);
  EXPECT_LE(resident_pages(block, size), 1) << "only the header's page";
  block[size / 2] = 1;
  EXPECT_LE(resident_pages(block, size), 2);
  EXPECT_EQ(std::count(block, block + size, 0), static_cast<long>(size - 1));
  std::memset(block, 0xA5, size);
  pool->release(pool, block, 0, 0);
  block = static_cast<unsigned char*>(pool->allocate(pool, size, 0));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(std::count(block, block + size, 0), static_cast<long>(size));
  pool->release(pool, block, 0, 0);

  auto* small = static_cast<char*>(pool->allocate(pool, 8, 0));
  std::memcpy(small, "abcdefgh", 8);
  auto* grown = static_cast<char*>(xmrealc(pool, small, 8, size, 0));
  ASSERT_NE(grown, nullptr);
  EXPECT_EQ(std::string(grown, 8), "abcdefgh");
  EXPECT_EQ(std::count(grown + 8, grown + size, 0), static_cast<long>(size - 8));
  grown[size - 1] = 'z';
  auto* larger = static_cast<char*>(xmrealc(pool, grown, size, 2 * size, 0));
  ASSERT_NE(larger, nullptr);
  EXPECT_EQ(std::string(larger, 8), "abcdefgh");
  EXPECT_EQ(larger[size - 1], 'z');
  EXPECT_EQ(larger[2 * size - 1], 0);
  // A large block still held goes with its pool.
  host::PoolObject* sub = nullptr;
  ASSERT_EQ(wmrpc(&sub, 0, 0, 0, pool), 0);
  ASSERT_NE(sub->allocate(sub, size, 0), nullptr);
  EXPECT_EQ(xmpoold(sub), 0);
  pool->release(pool, larger, 0, 0);
}

// A large block filled in order (a long table's held rows) is mapped as whole huge pages and
// asks the system for huge pages; another large block asks for small ones. Either is unmapped
// whole when freed. The mapping is read from /proc/self/smaps.
TEST_F(KernelCore, ALargeBlockFilledInOrderIsMappedInWholeHugePages) {
  struct Mapping {
    uintptr_t start = 0, end = 0;
    std::string flags;
  };
  auto mapping_of = [](const void* p) {
    const auto at = reinterpret_cast<uintptr_t>(p);
    std::ifstream smaps("/proc/self/smaps");
    Mapping found, current;
    for (std::string line; std::getline(smaps, line);) {
      unsigned long start = 0, end = 0;
      if (std::sscanf(line.c_str(), "%lx-%lx ", &start, &end) == 2 && line.find(':') > 8 &&
          line.find('-') < line.find(' ')) {
        current = {start, end, ""};
      } else if (line.rfind("VmFlags:", 0) == 0) {
        current.flags = line;
        if (current.start <= at && at < current.end) found = current;
      }
    }
    return found;
  };
  constexpr size_t huge_page = size_t{2} << 20;
  struct Case {
    uint32_t flags;
    const char* advice;  // the VmFlags entry of the advice asked for
  };
  for (const Case& c : {Case{host::pool_flags::filled_in_order, " hg"}, Case{0, " nh"}}) {
    host::PoolObject* pool = k.gcb()->task_pool;
    const size_t size = (size_t{3} << 20) + 100;
    auto* block = static_cast<unsigned char*>(pool->allocate(pool, size, c.flags));
    ASSERT_NE(block, nullptr);
    const Mapping m = mapping_of(block);
    ASSERT_NE(m.start, 0u) << c.advice;
    // A system built without transparent huge pages takes neither advice.
    if (std::ifstream("/sys/kernel/mm/transparent_hugepage/enabled")) {
      EXPECT_NE(m.flags.find(c.advice), std::string::npos) << m.flags;
    }
    if (c.flags) {
      EXPECT_EQ((m.end - m.start) % huge_page, 0u) << std::hex << m.start << "-" << m.end;
      EXPECT_GE(m.end - m.start, 2 * huge_page);
    }
    block[size - 1] = 1;
    EXPECT_EQ(std::count(block, block + size, 0), static_cast<long>(size - 1));
    pool->release(pool, block, 0, 0);
    // Nothing is left of it (a mapping of the system's own may have taken the place since,
    // but then not the same place).
    for (const uintptr_t at : {m.start, reinterpret_cast<uintptr_t>(block) + size - 1, m.end - 1}) {
      const Mapping left = mapping_of(reinterpret_cast<void*>(at));
      EXPECT_TRUE(left.start == 0 || (left.start != m.start && left.end != m.end))
          << "the whole mapping goes: " << std::hex << at;
    }
  }
}

// The failure switch and the memory limit hold for kept blocks as for new ones: a refused
// allocation takes nothing from the cache. What is kept is bounded, and turning the cache off
// frees it.
TEST_F(KernelCore, KeptBlocksObeyTheFailureSwitchAndTheirBound) {
  kernel::Memory& m = k.memory();
  m.set_block_cache(true);
  host::PoolObject* pool = nullptr;
  ASSERT_EQ(wmrpc(&pool, 0, 0, 0, k.gcb()->task_pool), 0);
  void* block = pool->allocate(pool, 64, 0);
  ASSERT_NE(block, nullptr);
  pool->release(pool, block, 0, 0);
  const size_t kept = m.cached_bytes();
  EXPECT_GE(kept, 64u);
  const int64_t failures = m.failure_count();
  m.fail_nth(1);
  EXPECT_EQ(pool->allocate(pool, 64, 0), nullptr);
  EXPECT_EQ(m.failure_count(), failures + 1);
  EXPECT_EQ(m.cached_bytes(), kept);
  m.set_largest_free(32);
  EXPECT_EQ(pool->allocate(pool, 64, 0), nullptr);
  m.set_largest_free(0);
  EXPECT_EQ(pool->allocate(pool, 64, 0), block);  // still there for the next one
  EXPECT_EQ(m.cached_bytes(), kept - 64);

  // Fill the cache past its bound: it keeps no more than the bound.
  const size_t size = kernel::Memory::largest_cached_block;
  std::vector<void*> blocks;
  for (size_t i = 0; i < kernel::Memory::block_cache_limit / size + 8; ++i) {
    blocks.push_back(pool->allocate(pool, size, 0));
    ASSERT_NE(blocks.back(), nullptr);
  }
  for (void* b : blocks) pool->release(pool, b, 0, 0);
  EXPECT_LE(m.cached_bytes(), kernel::Memory::block_cache_limit);
  EXPECT_GT(m.cached_bytes(), kernel::Memory::block_cache_limit - size);
  m.set_block_cache(false);
  EXPECT_EQ(m.cached_bytes(), 0u);
  const uint64_t reused = m.blocks_reused();
  void* fresh = pool->allocate(pool, 64, 0);
  pool->release(pool, fresh, 0, 0);
  EXPECT_NE(pool->allocate(pool, 64, 0), nullptr);
  EXPECT_EQ(m.blocks_reused(), reused);
  EXPECT_EQ(m.cached_bytes(), 0u);
}

TEST_F(KernelCore, MemoryMessageLogsTheNoMemoryStatus) {
  xmemmsg(0);
  ASSERT_EQ(k.log().records().size(), 1u);
  EXPECT_EQ(k.log().records()[0].code, host::status::no_memory);
}

TEST_F(KernelCore, LargestFreeBlockLimitsRequestsAndPrivatePoolsHoldTheirSizeInAll) {
  host::PoolObject* pool = k.gcb()->task_pool;
  EXPECT_EQ(ympools(), INT32_MAX);  // no limit set
  k.memory().set_largest_free(1000);
  EXPECT_EQ(ympools(), 1000);
  EXPECT_EQ(pool->allocate(pool, 1001, 0), nullptr);
  EXPECT_EQ(k.memory().failure_count(), 0);  // the machine's answer, not a failure
  host::PoolObject* private_pool = nullptr;
  EXPECT_EQ(wmtpc(&private_pool, 1001, 0x4006, 1), host::status::no_memory);
  ASSERT_EQ(wmtpc(&private_pool, 600, 0x4006, 1), 0);
  void* a = private_pool->allocate(private_pool, 400, 0);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(private_pool->allocate(private_pool, 201, 0), nullptr);  // 601 in all
  void* b = private_pool->allocate(private_pool, 200, 0);
  EXPECT_NE(b, nullptr);
  private_pool->release(private_pool, a, -1, 0);
  EXPECT_NE(private_pool->allocate(private_pool, 400, 0), nullptr);  // freed bytes count again
  EXPECT_EQ(ympoold(private_pool), 0);
  EXPECT_FALSE(k.memory().is_pool(private_pool));
  k.memory().set_largest_free(0);
  EXPECT_NE(pool->allocate(pool, 4096, 0), nullptr);
  // The failure switch reaches the private pool's making too.
  k.memory().fail_nth(1);
  EXPECT_EQ(wmtpc(&private_pool, 100, 0x4006, 1), host::status::no_memory);
}

TEST_F(KernelCore, MemoryMessageForASizeNamesTheSize) {
  ymemmsg(123456);
  ASSERT_TRUE(k.log().has_message(990, 38));
  EXPECT_NE(k.log().all_text().find("123456 bytes"), std::string::npos);
}

// ---- formatter

std::string fmt(const char* format, ...) {
  std::string out;
  va_list ap;
  va_start(ap, format);
  kernel::format_text(out, format, ap);
  va_end(ap);
  return out;
}

TEST(Formatter, Directives) {
  struct Case {
    std::string got, want;
  };
  const Case cases[] = {
      {fmt("[%*s]", 3, "abcdef"), "[abc]"},          // length and pointer, not width
      {fmt("[%*s]", -1, "nul-ended"), "[nul-ended]"},
      {fmt("[%*s]", 0, nullptr), "[]"},
      {fmt("[%8b]", "KELMRK  "), "[KELMRK]"},        // trailing blanks dropped
      {fmt("[%8b]", "KELPDPDF more"), "[KELPDPDF]"},  // never past 8 characters
      {fmt("[%4b]", "AB  CD"), "[AB]"},
      {fmt("a%nb"), "a\nb"},
      {fmt("** len=%4d ** %m%*s", 2, 2, "ab"), "** len=   2 ** ab"},
      {fmt("%zbad"), "ERROR: bad"},
      {fmt("%1zbad"), "ERROR: bad"},
      {fmt("%2zcareful"), "WARNING: careful"},
      {fmt("%3zfyi"), "NOTE: fyi"},
      {fmt("%4zdone"), "FATAL: done"},
      {fmt("%d|%5d|%-3d|%05d", 42, 7, 1, -12), "42|    7|1  |-0012"},
      {fmt("%ld %lu %x %X %o", -5L, 6UL, 255, 255, 8), "-5 6 ff FF 10"},
      {fmt("%s|%10s|%-4s|%.2s", "x", "right", "l", "cut"), "x|     right|l   |cu"},
      {fmt("%c%c", 'o', 'k'), "ok"},
      {fmt("%g %.1f %e", 0.5, 2.25, 1000.0), "0.5 2.2 1.000000e+03"},
      // A starred width comes before a starred precision, as in C.
      {fmt("[%-*.*f]", 7, 3, 0.3), "[0.300  ]"},
      {fmt("[%*.*d]", 5, 3, 7), "[  007]"},
      {fmt("100%%"), "100%"},
      {fmt("%s", static_cast<const char*>(nullptr)), "(null)"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(Formatter, RecordsConvertedArguments) {
  std::vector<std::string> args;
  std::string out;
  auto run = [&](const char* f, ...) {
    va_list ap;
    va_start(ap, f);
    kernel::format_text(out, f, ap, &args);
    va_end(ap);
  };
  run("%*s has %d rows%n", 4, "TABLE", 12);
  EXPECT_EQ(out, "TABL has 12 rows\n");
  EXPECT_EQ(args, (std::vector<std::string>{"TABL", "12"}));
}

TEST_F(KernelCore, XpsstrCutsAtCapacityAndAnswersTheLengthStored) {
  char buf[8];
  std::memset(buf, 'x', sizeof buf);
  EXPECT_EQ(xpsstr(buf, 8, "%*s%d%*s", 4, "file", 12, 4, ".txt"), 8);
  EXPECT_EQ(std::string(buf, 8), "file12.t");
  EXPECT_EQ(xpsstr(buf, 8, "%dpx", 15), 4);
  EXPECT_STREQ(buf, "15px");
}

// The drivers' directives through ypsnstr: widths of integers (font codes), counted texts and
// left-aligned fixed decimals (colour codes).
TEST_F(KernelCore, YpsnstrFormatsTheDriversDirectives) {
  char buf[40];
  EXPECT_EQ(ypsnstr(buf, sizeof buf, "%1i%2i%6i%1i%4i", 1, 4, 12, 1, 120), 14);
  EXPECT_EQ(std::string(buf, 14), "1 4    121 120");
  EXPECT_EQ(ypsnstr(buf, sizeof buf, "%s:%*s", "a", 3, "bcdef"), 5);
  EXPECT_STREQ(buf, "a:bcd");
  EXPECT_EQ(ypsnstr(buf, sizeof buf, "%-*.*f|", 7, 3, 0.5), 8);
  EXPECT_STREQ(buf, "0.500  |");
  EXPECT_EQ(ypsnstr(buf, 4, "%4i%4i", 1234, 5678), 4);
  EXPECT_EQ(std::string(buf, 4), "1234");
}

// ---- messages

TEST_F(KernelCore, MessagesKeepSetNumberAndSubstitutions) {
  xpmlog(580, 99999);
  ASSERT_EQ(k.log().records().size(), 1u);
  EXPECT_TRUE(k.log().has_message(580, 99999));
  xprrlog(0, host::status::no_class);
  EXPECT_EQ(k.log().records()[1].kind, kernel::LogRecord::Kind::status);
  EXPECT_EQ(k.log().records()[1].code, host::status::no_class);
  xebug("Unable to get option: %d", 4265);
  EXPECT_EQ(k.log().records()[2].text, "Unable to get option: 4265");

  wrmksub(2, "Docx", 3, "KELMRK  ", 8);
  EXPECT_EQ(k.log().substitutions(), (std::vector<std::string>{"Doc", "KELMRK  "}));

  const char* text = nullptr;
  int32_t length = 0;
  EXPECT_EQ(wkread(205, 97, &text, &length), 0);
  EXPECT_EQ(std::string(text, length), "WARNING");
}

// ---- options

TEST_F(KernelCore, OrientationIsANamedOptionOfItsNumber) {
  char buf[16];
  int32_t length = sizeof buf;
  ASSERT_EQ(xyrcgef(4254, nullptr, 0, buf, &length, 0, nullptr), 0);
  EXPECT_EQ(std::string(buf, length), "PORTRAIT");
  k.options().set_character("ORIENTATION", "LANDSCAPE");
  length = sizeof buf;
  ASSERT_EQ(xyrcgef(4254, nullptr, 0, buf, &length, 0, nullptr), 0);
  EXPECT_EQ(std::string(buf, length), "LANDSCAPE");
}

TEST_F(KernelCore, OptionsByNameAndByNumber) {
  k.options().set_character("PRINTERPATH", "Laser", 4265);
  k.options().set_boolean("GENERIC", true);
  k.options().set_numeric("LINESIZE", 132);

  int32_t flag = -1;
  EXPECT_EQ(xoptbgt("generic", &flag), 0);  // names in any case
  EXPECT_EQ(flag, 1);
  EXPECT_LT(xoptbgt("NO_SUCH_OPTION", &flag), 0);

  int32_t length = 0;
  const char* text = xoptcgt("PrinterPath", &length);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::string(text, length), "Laser");
  EXPECT_EQ(xoptcgt("NO_SUCH_OPTION", &length), nullptr);

  char buf[16];
  length = sizeof buf;
  EXPECT_EQ(xyrcgef(4265, nullptr, 0, buf, &length, 0x101, nullptr), 0);  // by number
  EXPECT_EQ(std::string(buf, length), "Laser");
  length = sizeof buf;
  EXPECT_EQ(xyrcgef(0, "LINESIZE", 8, buf, &length, 0, nullptr), 0);  // by name and length
  EXPECT_EQ(std::string(buf, length), "132");
  length = 3;  // a short buffer gets the start and the whole length
  EXPECT_EQ(xyrcgef(4265, nullptr, 0, buf, &length, 0, nullptr), 0);
  EXPECT_EQ(length, 5);
  EXPECT_EQ(std::string(buf, 3), "Las");

  EXPECT_EQ(xyrcset(4265, "Colour", 6, 0x8000000, nullptr), 0);
  text = xoptcgt("PRINTERPATH", &length);
  EXPECT_EQ(std::string(text, length), "Colour");
  EXPECT_LT(xyrcset(999999, "x", 1, 0, nullptr), 0);

  double value = 0;
  EXPECT_EQ(xyrngef(0, "LINESIZE", -1, &value, 0, nullptr), 0);
  EXPECT_EQ(value, 132);
  EXPECT_LT(xyrngef(4265, nullptr, 0, &value, 0, nullptr), 0);  // a character option
}

// ---- named slots

TEST_F(KernelCore, NamedSlotsFollowScopes) {
  host::TaskContext* task = k.tasks().task_context();
  host::TaskContext* session = k.tasks().session_context();
  int marker = 0;
  ASSERT_EQ(xytnsp(session, 0, "__GCB_GOPTIONS", 14, &marker), 0);

  void* got = nullptr;
  host::TaskContext* owner = nullptr;
  // Kind 0 looks through the enclosing scopes and names the owner.
  EXPECT_EQ(xytngp(task, 0, "__GCB_GOPTIONS", 14, &got, &owner), 0);
  EXPECT_EQ(got, &marker);
  EXPECT_EQ(owner, session);
  // Any other kind stays in the given scope.
  EXPECT_EQ(xytngp(task, 1, "__GCB_GOPTIONS", 14, &got, nullptr), host::status::no_named_slot);
  // A length cuts the name; pointers and locations are apart.
  EXPECT_EQ(xytngp(session, 0, "__GCB_GOPTIONSxyz", 14, &got, nullptr), 0);
  EXPECT_EQ(xytngl(session, 0, "__GCB_GOPTIONS", 14, &got, nullptr), host::status::no_named_slot);

  // An inner name hides the outer one; removal uncovers it.
  int inner = 0;
  ASSERT_EQ(xytnsp(task, 0, "__GCB_GOPTIONS", 14, &inner), 0);
  EXPECT_EQ(xytngp(task, 0, "__GCB_GOPTIONS", 14, &got, &owner), 0);
  EXPECT_EQ(got, &inner);
  EXPECT_EQ(owner, task);
  EXPECT_EQ(xytnr(task, "__GCB_GOPTIONS", 14), 0);
  EXPECT_EQ(xytngp(task, 0, "__GCB_GOPTIONS", 14, &got, nullptr), 0);
  EXPECT_EQ(got, &marker);
  EXPECT_EQ(xytnr(task, "__GCB_GOPTIONS", 14), host::status::no_named_slot);

  ASSERT_EQ(xytnsl(task, 1, "ZUN_PSO_GRSEG_RENDER", -1, reinterpret_cast<void*>(1)), 0);
  EXPECT_EQ(xytngl(task, 1, "ZUN_PSO_GRSEG_RENDER", 20, &got, nullptr), 0);
  EXPECT_EQ(got, reinterpret_cast<void*>(1));
}

// ---- task resources, exit routines, xexit

std::vector<std::string> ended;
void end_resource(void* value) { ended.push_back(static_cast<const char*>(value)); }
void end_exit(void* value) { ended.push_back(std::string("exit:") + static_cast<const char*>(value)); }

TEST_F(KernelCore, TaskEndRunsExitsThenResourceTerminations) {
  ended.clear();
  host::RoutineRecord term{reinterpret_cast<host::RoutineCode>(&end_resource), nullptr, 0};
  host::RoutineRecord exit_routine{reinterpret_cast<host::RoutineCode>(&end_exit), nullptr, 0};
  void* r1 = nullptr;
  void* r2 = nullptr;
  ASSERT_EQ(wtrscrt(k.tasks().session_context(), &r1, 0, &term), 0);
  ASSERT_EQ(wtrscrt(k.tasks().session_context(), &r2, 0, &term), 0);
  ASSERT_EQ(wtrsset(r1, const_cast<char*>("first")), 0);
  ASSERT_EQ(wtrsset(r2, const_cast<char*>("second")), 0);
  EXPECT_LT(wtrsset(&term, nullptr), 0);  // not a resource
  ASSERT_EQ(xytexit(&exit_routine, const_cast<char*>("graph")), 0);
  k.tasks().end();
  k.tasks().end();  // once only
  EXPECT_EQ(ended, (std::vector<std::string>{"exit:graph", "second", "first"}));
}

TEST_F(KernelCore, XexitEndsTheRunWithItsCode) {
  struct Exited {
    int32_t code;
  };
  k.set_exit_handler([](int32_t code) { throw Exited{code}; });
  try {
    xexit(1012, 0);
    FAIL() << "xexit returned";
  } catch (const Exited& e) {
    EXPECT_EQ(e.code, 1012);
  }
}

// ---- not supported

TEST_F(KernelCore, UnimplementedServiceAnswersNotSupportedAndLogsItsNameOnce) {
  // Find a service with a status result that the kernel has not implemented by replacing
  // wtpoll's entry with its default for the test.
  kernel::ServiceTable fresh;
  k.services().install(host::slot::wtpoll, fresh.entry(host::slot::wtpoll));
  host::Status s = wtpoll(0);
  EXPECT_TRUE(host::is_not_supported(s));
  EXPECT_TRUE(host::failed(s));
  wtpoll(0);
  ASSERT_EQ(k.log().records().size(), 1u);
  EXPECT_NE(k.log().records()[0].text.find("wtpoll"), std::string::npos);
}

TEST_F(KernelCore, CaseServicesUseTheControlBlockTables) {
  char text[] = "Mixed Case 9";
  wzstrup(text, 5);
  EXPECT_STREQ(text, "MIXED Case 9");
  wzstrlo(text, 12);
  EXPECT_STREQ(text, "mixed case 9");
  char accented[] = "\xE9\xE9";
  EXPECT_EQ(wzsxoff(accented, 1), 1) << "a single-byte session: every byte a character";
  EXPECT_TRUE(k.gcb()->char_class['7'] & host::char_class::digit);
  EXPECT_TRUE(k.gcb()->char_class['f'] & host::char_class::hex_digit);
  EXPECT_FALSE(k.gcb()->char_class['g'] & host::char_class::hex_digit);
  EXPECT_TRUE(k.gcb()->char_class[' '] & host::char_class::blank);
  EXPECT_TRUE(std::isnan(k.gcb()->missing->numeric));
}

// A kernel kept while another is built and taken down is current again once it asks, and its
// services reach its own state, not the gone kernel's.
TEST_F(KernelCore, AKeptKernelIsCurrentAgainAfterAnotherHasGone) {
  { kernel::Kernel other; }
  EXPECT_FALSE(kernel::has_current());
  k.make_current();
  ASSERT_TRUE(kernel::has_current());
  EXPECT_EQ(&kernel::current(), &k);
  xpslog("%s", "kept");
  EXPECT_NE(k.log().all_text().find("kept"), std::string::npos);
}

}  // namespace
