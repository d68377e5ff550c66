// Resource lists: identifiers from the head's plus one, lookups and removals by identifier,
// and data freed once, by the list's routine or to the pool.
#include "drivers/common/yugprsc.h"

#include <cstring>
#include <vector>

#include "common/wzstr.h"
#include "tests/drivers/common/driver_fixture.h"

namespace driver_tests {
namespace {

class ResourceLists : public DriverKernel {
 protected:
  // The data comes from the task's pool, because a list made without a free routine gives its data
  // back there.
  void* data() { return vmalcp_handler(task()->pool, 16, 6); }
  // Identifiers from the head to the end, checking the links both ways.
  static std::vector<int32_t> identifiers(const ResourceList* list) {
    // The walk follows the older links and keeps the entry just left in newer, so each back link
    // is compared with the real neighbour. The head must have a null newer link.
    std::vector<int32_t> out;
    const ResourceEntry* newer = nullptr;
    for (const ResourceEntry* e = list->first; e; newer = e, e = e->older) {
      EXPECT_EQ(e->newer, newer) << "entry " << e->identifier;
      EXPECT_EQ(std::memcmp(e->eye_catcher, "YUGPRSID", 8), 0);
      out.push_back(e->identifier);
    }
    return out;
  }
  // Static because record_free has no fixture object to write to. The record therefore outlives a
  // test, and a test that reads it clears it first.
  static std::vector<void*> freed;
  static host::TaskContext* freed_context;
  static void record_free(host::TaskContext* context, void* data) {
    freed_context = context;
    freed.push_back(data);
  }
};
std::vector<void*> ResourceLists::freed;
host::TaskContext* ResourceLists::freed_context;

TEST_F(ResourceLists, AdditionsNumberFromZeroAndAreFoundByIdentifier) {
  const size_t live = live_blocks();
  ResourceList* list = nullptr;
  ASSERT_EQ(yugprsalloc(task(), &list, nullptr), 0);
  EXPECT_EQ(std::memcmp(list->eye_catcher, "YUGPRSCB", 8), 0);
  EXPECT_EQ(yugprsget(list, 0), nullptr) << "an empty list finds nothing";
  void* d[3] = {data(), data(), data()};
  for (int32_t i = 0; i < 3; ++i) {
    int32_t id = -1;
    ASSERT_EQ(yugprsadd(list, d[i], &id), 0);
    EXPECT_EQ(id, i);
  }
  // Each addition becomes the new head, so the walk meets the newest identifier first.
  EXPECT_EQ(identifiers(list), (std::vector<int32_t>{2, 1, 0}));
  EXPECT_EQ(yugprsget(list, 1), d[1]);
  EXPECT_EQ(yugprsget(list, 3), nullptr);
  yugprsfree(list);
  EXPECT_EQ(live_blocks(), live) << "entries, data and head all go back to the pool";
}

TEST_F(ResourceLists, RemovalUnlinksTheEntryAndFreesItsData) {
  struct Case {
    int32_t remove;
    std::vector<int32_t> left;
    // One more than the identifier of the head left after the removal: taking 2 leaves 1 at the
    // head and gives 2, while taking 1 leaves 2 there and gives 3.
    int32_t next;  // identifier of the addition that follows
  } cases[] = {
      {2, {1, 0}, 2},     // the head: its identifier is given out again
      {1, {2, 0}, 3},     // the middle
      {0, {2, 1}, 3},     // the last
      {7, {2, 1, 0}, 3},  // unknown: nothing changes
  };
  for (const Case& c : cases) {
    const size_t live = live_blocks();
    ResourceList* list = nullptr;
    ASSERT_EQ(yugprsalloc(task(), &list, nullptr), 0);
    int32_t id = 0;
    for (int i = 0; i < 3; ++i) ASSERT_EQ(yugprsadd(list, data(), &id), 0);
    // Counted with all three entries in place. A removal that finds its entry gives back two
    // blocks, the entry and its data; the unknown identifier 7 gives back none.
    const size_t full = live_blocks();
    yugprsdel(list, c.remove);
    EXPECT_EQ(identifiers(list), c.left) << "remove " << c.remove;
    EXPECT_EQ(live_blocks(), full - (c.left.size() < 3 ? 2 : 0)) << "remove " << c.remove;
    // Looked up before the next addition, which in the first case hands out identifier 2 again.
    EXPECT_EQ(yugprsget(list, c.remove), nullptr);
    ASSERT_EQ(yugprsadd(list, data(), &id), 0);
    EXPECT_EQ(id, c.next) << "remove " << c.remove;
    yugprsfree(list);
    EXPECT_EQ(live_blocks(), live);
  }
}

TEST_F(ResourceLists, RemovingTheOnlyEntryStartsTheNumberingAgain) {
  ResourceList* list = nullptr;
  ASSERT_EQ(yugprsalloc(task(), &list, nullptr), 0);
  int32_t id = -1;
  ASSERT_EQ(yugprsadd(list, data(), &id), 0);
  yugprsdel(list, 0);
  // With no head left there is no identifier to count on from, so the next addition gets 0.
  EXPECT_EQ(list->first, nullptr);
  ASSERT_EQ(yugprsadd(list, data(), &id), 0);
  EXPECT_EQ(id, 0);
  yugprsfree(list);
}

TEST_F(ResourceLists, AFreeRoutineReceivesEveryDataPointerOnce) {
  freed.clear();
  ResourceList* list = nullptr;
  ASSERT_EQ(yugprsalloc(task(), &list, record_free), 0);
  int a, b, c;  // not pool blocks: the list must never return them to the pool
  int32_t id = 0;
  for (void* d : {static_cast<void*>(&a), static_cast<void*>(&b), static_cast<void*>(&c)})
    ASSERT_EQ(yugprsadd(list, d, &id), 0);
  // The additions were numbered 0, 1 and 2 in the order a, b, c, so identifier 1 is b.
  yugprsdel(list, 1);
  EXPECT_EQ(freed, (std::vector<void*>{&b}));
  const size_t live = live_blocks();
  yugprsfree(list);
  // The rest is freed from the head down, c before a, and b does not come a second time.
  EXPECT_EQ(freed, (std::vector<void*>{&b, &c, &a}));
  EXPECT_EQ(freed_context, task());
  EXPECT_EQ(live_blocks(), live - 3) << "two entries and the head";
}

TEST_F(ResourceLists, NoMemoryLeavesTheListAsItWas) {
  ResourceList* list = nullptr;
  // The failure is used up by the next allocation, so the second yugprsalloc succeeds without
  // clearing it.
  k.memory().fail_nth(1);
  EXPECT_EQ(yugprsalloc(task(), &list, nullptr), host::status::no_memory);
  EXPECT_EQ(list, nullptr);
  ASSERT_EQ(yugprsalloc(task(), &list, nullptr), 0);
  int32_t id = -1;
  ASSERT_EQ(yugprsadd(list, data(), &id), 0);
  // Allocated before the failure is set, so that the failure strikes inside yugprsadd and not
  // here.
  void* kept = data();
  k.memory().fail_nth(1);
  EXPECT_EQ(yugprsadd(list, kept, &id), host::status::no_memory);
  // Still the 0 of the first addition: a failed one leaves the caller's variable alone.
  EXPECT_EQ(id, 0) << "no identifier is given out";
  EXPECT_EQ(identifiers(list), (std::vector<int32_t>{0}));
  // Data that yugprsadd refused stays the caller's to free; the list holds no entry for it.
  vmfree_handler(task()->pool, kept, 0, 4);
  yugprsfree(list);
}

}  // namespace
}  // namespace driver_tests
