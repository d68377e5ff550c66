// wobmth over class nodes built by hand, as the host lays them out: the bucket of
// (selector AND mask), the walk to the parent, the arguments a routine receives, and a
// mask of 0 that puts every selector into one chain.
#include "common/wobmth.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using host::AttributeItem;
using host::Status;

struct Call {
  void* object;
  void* class_argument;
  int32_t selector;
  int32_t count;
  AttributeItem* list;
  std::string routine;
};

std::vector<Call>& calls() {
  static std::vector<Call> list;
  return list;
}

template <int Answer>
Status routine(void* object, void* class_argument, int32_t selector, int32_t count,
               AttributeItem* list) {
  calls().push_back({object, class_argument, selector, count, list, std::to_string(Answer)});
  return Answer;
}

// A class node with its bucket array and the entries it registers (selector, routine).
struct HandNode {
  HandNode(uint32_t mask, host::ClassNode* parent,
           std::vector<std::pair<int32_t, host::MethodRoutine>> registrations)
      : buckets(mask + 1, nullptr), records(registrations.size()), entries(registrations.size()) {
    node.parent = parent;
    node.mask = mask;
    node.buckets = buckets.data();
    for (size_t i = 0; i < registrations.size(); ++i) {
      const auto& [selector, code] = registrations[i];
      // The routine is handed word 2 of its record, which need not be the sent selector.
      records[i] = {reinterpret_cast<host::RoutineCode>(code), nullptr, selector + 10000};
      host::DispatchEntry*& head = buckets[static_cast<uint32_t>(selector) & mask];
      entries[i] = {head, &owner, &records[i], selector};
      head = &entries[i];
    }
  }
  host::ClassNode node{};
  host::ClassLoadRequest owner{};
  std::vector<host::DispatchEntry*> buckets;
  std::vector<host::RoutineRecord> records;
  std::vector<host::DispatchEntry> entries;
};

class Dispatch : public ::testing::Test {
 protected:
  void SetUp() override { calls().clear(); }
};

TEST_F(Dispatch, HitCallsTheRoutineWithOwnerRecordSelectorCountAndList) {
  HandNode root(7, nullptr, {{805, &routine<5>}});
  host::Object object{&root.node, nullptr, nullptr};
  AttributeItem list[2] = {};
  EXPECT_EQ(wobmth(&object, nullptr, 805, 2, list), 5);
  ASSERT_EQ(calls().size(), 1u);
  EXPECT_EQ(calls()[0].object, &object);
  EXPECT_EQ(calls()[0].class_argument, &root.owner);
  EXPECT_EQ(calls()[0].selector, 10805);
  EXPECT_EQ(calls()[0].count, 2);
  EXPECT_EQ(calls()[0].list, list);
}

TEST_F(Dispatch, WalksToTheParentAndStopsAtTheRoot) {
  HandNode root(3, nullptr, {{805, &routine<1>}, {806, &routine<2>}});
  HandNode child(3, &root.node, {{805, &routine<3>}});
  host::Object object{&child.node, nullptr, nullptr};
  struct Case {
    host::ClassNode* start;
    int32_t selector;
    Status expected;
  };
  const Case cases[] = {
      {nullptr, 805, 3},     // the object's own class wins
      {nullptr, 806, 2},     // a miss goes to the parent
      {&root.node, 805, 1},  // a super call starts at the parent
      {nullptr, 807, host::status::no_method},
      {&root.node, 807, host::status::no_method},
  };
  for (const Case& t : cases) {
    EXPECT_EQ(wobmth(&object, t.start, t.selector, 0, nullptr), t.expected) << t.selector;
  }
}

TEST_F(Dispatch, MaskZeroPutsEverySelectorInOneChain) {
  HandNode node(0, nullptr, {{805, &routine<1>}, {846, &routine<2>}, {147, &routine<3>}});
  ASSERT_EQ(node.buckets.size(), 1u);
  host::Object object{&node.node, nullptr, nullptr};
  EXPECT_EQ(wobmth(&object, nullptr, 805, 0, nullptr), 1);
  EXPECT_EQ(wobmth(&object, nullptr, 846, 0, nullptr), 2);
  EXPECT_EQ(wobmth(&object, nullptr, 147, 0, nullptr), 3);
  EXPECT_EQ(wobmth(&object, nullptr, 148, 0, nullptr), host::status::no_method);
}

TEST_F(Dispatch, SelectorsSharingABucketAreToldApartBySelector) {
  // 805 and 813 fall into the same bucket under mask 7.
  HandNode node(7, nullptr, {{805, &routine<1>}, {813, &routine<2>}});
  host::Object object{&node.node, nullptr, nullptr};
  EXPECT_EQ(wobmth(&object, nullptr, 805, 0, nullptr), 1);
  EXPECT_EQ(wobmth(&object, nullptr, 813, 0, nullptr), 2);
  EXPECT_EQ(wobmth(&object, nullptr, 821, 0, nullptr), host::status::no_method);
}

TEST_F(Dispatch, NothingToSendToAnswersNoMethod) {
  EXPECT_EQ(wobmth(nullptr, nullptr, 805, 0, nullptr), host::status::no_method);
  EXPECT_TRUE(calls().empty());
}

}  // namespace
