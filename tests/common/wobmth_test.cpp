// wobmth over class nodes built by hand, as the host lays them out: the bucket of
// (selector AND mask), the walk to the parent, the arguments a routine receives, and a
// mask of 0 that puts every selector into one chain; the same nodes given stamps, whose
// answers are kept: pairs that fall in one place. Then over the kernel's classes: a class or
// its parent registering a routine after a call, a routine registered again, and a second
// kernel whose classes may lie where the first one's did.
#include "common/wobmth.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/attrs.h"
#include "host/services.h"
#include "kernel/core/kernel.h"
#include "kernel/core/log.h"
#include "kernel/core/tasks.h"
#include "kernel/objects/objects.h"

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

TEST_F(Dispatch, AHandBuiltNodeGainingAnEntryAfterACallIsWalkedAgain) {
  HandNode root(7, nullptr, {{805, &routine<1>}});
  HandNode child(7, &root.node, {});
  host::Object object{&child.node, nullptr, nullptr};
  EXPECT_EQ(wobmth(&object, nullptr, 805, 0, nullptr), 1);
  EXPECT_EQ(wobmth(&object, nullptr, 806, 0, nullptr), host::status::no_method);
  // Entries put in by hand change no stamp: such a node is never answered from memory.
  host::RoutineRecord record{reinterpret_cast<host::RoutineCode>(&routine<2>), nullptr, 805};
  host::DispatchEntry entry{nullptr, &child.owner, &record, 805};
  child.buckets[805 & 7] = &entry;
  host::RoutineRecord late{reinterpret_cast<host::RoutineCode>(&routine<3>), nullptr, 806};
  host::DispatchEntry late_entry{nullptr, &root.owner, &late, 806};
  root.buckets[806 & 7] = &late_entry;
  EXPECT_EQ(wobmth(&object, nullptr, 805, 0, nullptr), 2);
  EXPECT_EQ(wobmth(&object, nullptr, 806, 0, nullptr), 3);
}

// A node without a stamp is walked at every call, whatever selector it is sent: 0 as well,
// which an empty place shows beside its stamp of 0.
TEST_F(Dispatch, ANodeWithoutAStampSentSelectorZeroIsWalked) {
  HandNode root(7, nullptr, {{0, &routine<4>}});
  host::Object object{&root.node, nullptr, nullptr};
  for (int round = 0; round < 2; ++round) EXPECT_EQ(wobmth(&object, nullptr, 0, 0, nullptr), 4);
}

// A stamp given by hand, far above any the kernel hands out in this process and never given
// before (a repeated test must not find what the last run kept).
uintptr_t hand_stamp() {
  static uintptr_t last = uintptr_t{1} << 40;
  return last += uintptr_t{1} << 20;
}

// A stamp given by hand: the node's answers are kept, and a routine changed in its record
// behind the stamp's back shows which are. Three selectors whose answers fall in one place:
// two sent by turns are both kept; a third pushes out the one walked first.
TEST_F(Dispatch, APlaceKeepsTheLastTwoPairsWalked) {
  const uintptr_t stamp = hand_stamp();
  int32_t selectors[3] = {805, 0, 0};
  int32_t next = 806;
  for (int i = 1; i < 3; ++i) {
    while (kel::dispatch::index_of(stamp, next) != kel::dispatch::index_of(stamp, 805)) ++next;
    selectors[i] = next++;
  }
  HandNode root(0, nullptr,
                {{selectors[0], &routine<1>},
                 {selectors[1], &routine<2>},
                 {selectors[2], &routine<3>}});
  root.node.dispatch_stamp = stamp;
  host::Object object{&root.node, nullptr, nullptr};
  const auto send = [&](int i) { return wobmth(&object, nullptr, selectors[i], 0, nullptr); };
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(send(0), 1) << round;
    EXPECT_EQ(send(1), 2) << round;
  }
  for (host::RoutineRecord& record : root.records)
    record.code = reinterpret_cast<host::RoutineCode>(&routine<9>);
  EXPECT_EQ(send(0), 1) << "the first pair kept";
  EXPECT_EQ(send(1), 2) << "the second pair kept";
  EXPECT_EQ(send(2), 9) << "the third pair walked";
  EXPECT_EQ(send(1), 2) << "the second pair kept beside the third";
  EXPECT_EQ(send(0), 9) << "the first pair pushed out, walked again";
}

// A place is found by stamp and selector, and so may hold one selector's answers for two
// nodes: each node, sent the selector by turns, is answered by its own routine.
TEST_F(Dispatch, TwoNodesWhosePairsShareAPlaceKeepTheirOwnAnswers) {
  HandNode root(7, nullptr, {{805, &routine<1>}});
  HandNode child(7, &root.node, {{805, &routine<2>}});
  root.node.dispatch_stamp = hand_stamp();
  uintptr_t other = root.node.dispatch_stamp + 1;
  const size_t place = kel::dispatch::index_of(root.node.dispatch_stamp, 805);
  while (kel::dispatch::index_of(other, 805) != place) ++other;
  child.node.dispatch_stamp = other;
  host::Object parent_object{&root.node, nullptr, nullptr};
  host::Object child_object{&child.node, nullptr, nullptr};
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(wobmth(&child_object, nullptr, 805, 0, nullptr), 2) << round;
    EXPECT_EQ(wobmth(&parent_object, nullptr, 805, 0, nullptr), 1) << round;
  }
}

// ---- over the kernel's classes

// TEST.BASE <- TEST.LEAF, defined and registered as a module's loader does it.
class KernelDispatch : public ::testing::Test {
 protected:
  KernelDispatch() {
    calls().clear();
    start_kernel();
  }
  ~KernelDispatch() override { v_global_gcb_anchor = nullptr; }

  void start_kernel() {
    k.reset();
    k.emplace();
    k->log().set_stream(nullptr);
    v_global_gcb_anchor = k->gcb();
    base = define("BASE", "");
    leaf = define("LEAF", "TEST.BASE");
  }

  host::ClassLoadRequest* define(const char* class_name, const char* parent) {
    host::ClassLoadRequest* request = k->objects().make_request("TEST", class_name);
    static const char* const modules[] = {"KELTEST "};
    const char* parents[] = {parent};
    host::ClassDefinitionBlock block{};
    block.request = request;
    block.module_names = modules;
    block.module_name_count = 1;
    block.parent_names = *parent ? parents : nullptr;
    block.parent_count = *parent ? 1 : 0;
    block.name_space = "TEST";
    block.class_name = class_name;
    block.class_name_length = static_cast<int32_t>(std::string(class_name).size());
    block.namespace_length = 4;
    block.class_flags = 1;
    block.version = host::class_block_version;
    block.entry_size = host::class_table_entry_size;
    EXPECT_EQ(xobmkcl(request, &block), 0) << class_name;
    request->registered = 1;
    request->routine_owner = v_global_gcb_anchor->task->context;
    return request;
  }

  void enroll(host::ClassLoadRequest* request, int32_t selector, host::MethodRoutine code) {
    auto routine = reinterpret_cast<host::RoutineCode>(code);
    host::RoutineRecord* handle = nullptr;
    ASSERT_EQ(virv2g(&routine, &handle, 1, request->routine_owner, v_global_pidb_anchor), 0);
    ASSERT_EQ(xobasse(request, selector, handle, host::registration::instance_method, wobggcb()),
              0);
  }

  host::Object* make_leaf() {
    kel::ItemList list{kel::string_item(host::attr::class_namespace, "TEST"),
                       kel::string_item(host::attr::class_name, "LEAF"),
                       kel::result_item(host::attr::created_object, host::type::object)};
    EXPECT_EQ(wobmth(wobggcb()->factory, nullptr, host::selector::create, list.count(),
                     list.data()),
              0);
    return static_cast<host::Object*>(kel::item_object(list[2]));
  }

  std::optional<kernel::Kernel> k;
  host::ClassLoadRequest* base = nullptr;
  host::ClassLoadRequest* leaf = nullptr;
};

TEST_F(KernelDispatch, ARoutineRegisteredAfterACallAnswersTheNextOne) {
  enroll(base, 805, &routine<1>);
  host::Object* object = make_leaf();
  ASSERT_NE(object, nullptr);
  host::ClassNode* base_node = base->class_info->node;
  // Each step: what registers, then what the object's own chain and a super call from the
  // leaf (the base's node) answer, each sent twice so the second may come from memory.
  struct Registration {
    const char* what;
    host::ClassLoadRequest* request;
    int32_t selector;
    host::MethodRoutine routine;
    Status own_805, super_805, own_806;
  };
  const Registration steps[] = {
      {"nothing more", nullptr, 0, nullptr, 1, 1, host::status::no_method},
      {"the leaf overrides 805", leaf, 805, &routine<2>, 2, 1, host::status::no_method},
      {"the base gains 806 after a miss", base, 806, &routine<3>, 2, 1, 3},
      {"the leaf's 805 registered again", leaf, 805, &routine<4>, 4, 1, 3},
      {"the base's 805 registered again", base, 805, &routine<5>, 4, 5, 3},
      {"the leaf gains 806 over the base's", leaf, 806, &routine<6>, 4, 5, 6},
  };
  for (const Registration& step : steps) {
    if (step.request) enroll(step.request, step.selector, step.routine);
    for (int round = 0; round < 2; ++round) {
      EXPECT_EQ(wobmth(object, nullptr, 805, 0, nullptr), step.own_805) << step.what;
      EXPECT_EQ(wobmth(object, base_node, 805, 0, nullptr), step.super_805) << step.what;
      EXPECT_EQ(wobmth(object, nullptr, 806, 0, nullptr), step.own_806) << step.what;
    }
  }
  // The class argument is the request that registered the routine that answered.
  calls().clear();
  wobmth(object, nullptr, 805, 0, nullptr);
  wobmth(object, base_node, 805, 0, nullptr);
  ASSERT_EQ(calls().size(), 2u);
  EXPECT_EQ(calls()[0].class_argument, leaf);
  EXPECT_EQ(calls()[1].class_argument, base);
}

TEST_F(KernelDispatch, ANewKernelsClassesAnswerWithTheirOwnRoutines) {
  // Kernels made one after another in a process may put their class nodes where the last
  // one's were: what the first one's classes answered must not answer for the next one's, so
  // no node of a later kernel may show a stamp that a node of an earlier one had.
  struct Run {
    host::MethodRoutine base_805, leaf_805;
    Status expected;
  };
  const Run runs[] = {
      {&routine<1>, &routine<2>, 2},
      {&routine<3>, &routine<4>, 4},  // the same steps as the run before, other routines
      {&routine<5>, nullptr, 5},
      {nullptr, nullptr, host::status::no_method},
  };
  std::set<uintptr_t> earlier;
  for (const Run& run : runs) {
    start_kernel();
    std::set<uintptr_t> stamps;
    const auto note = [&] {
      for (host::ClassLoadRequest* r : {base, leaf})
        stamps.insert(r->class_info->node->dispatch_stamp);
    };
    note();
    if (run.base_805) enroll(base, 805, run.base_805);
    note();
    if (run.leaf_805) enroll(leaf, 805, run.leaf_805);
    note();
    host::Object* object = make_leaf();
    ASSERT_NE(object, nullptr);
    for (int round = 0; round < 2; ++round)
      EXPECT_EQ(wobmth(object, nullptr, 805, 0, nullptr), run.expected) << round;
    for (uintptr_t stamp : stamps) {
      EXPECT_NE(stamp, 0u);
      EXPECT_EQ(earlier.count(stamp), 0u) << stamp;
    }
    earlier.insert(stamps.begin(), stamps.end());
  }
}

}  // namespace
