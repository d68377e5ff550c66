// Lookup trees: keyed by bytes or by the address a node holds, balanced as nodes arrive in
// any order, and finding each node again; and the host's numeric reading.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/services.h"
#include "kernel/core/kernel.h"
#include "kernel/core/log.h"

namespace {

// Builds balanced binary trees from nodes the tests own, then looks their keys up again. Each tree
// starts as a null root that ztrebld may replace on every insertion, and ztrefnd searches from
// whatever root that leaves. Both take a key length and offset; length 0 goes with keys that are
// addresses. Between insertions, height walks the links to check the tree's shape. The
// number-reading test uses no tree.
struct ByteNode {
  host::LookupNode links;
  char key[4];
};
struct AddressNode {
  host::LookupNode links;
  void* key;
};

// Counted from the start of the node, which is also where links lies; this holds only while links
// stays the first member.
constexpr int32_t byte_offset = offsetof(ByteNode, key);
constexpr int32_t address_offset = offsetof(AddressNode, key);

class LookupTrees : public ::testing::Test {
 protected:
  LookupTrees() {
    k.log().set_stream(nullptr);
    v_global_gcb_anchor = k.gcb();
  }
  kernel::Kernel k;
};

// The height of a subtree, checking every balance factor on the way; -1 when one is wrong.
int height(const host::LookupNode* n) {
  if (!n) return 0;
  const int l = height(n->left), r = height(n->right);
  // The negative test is needed: two faulty subtrees would give -1 and -1, a difference of 0, and
  // pass as balanced.
  if (l < 0 || r < 0 || n->balance != r - l || std::abs(r - l) > 1) return -1;
  return std::max(l, r) + 1;
}

TEST_F(LookupTrees, AddressKeysOneTwoThreeRotateOnce) {
  AddressNode nodes[4] = {};
  nodes[0].key = reinterpret_cast<void*>(1);
  nodes[1].key = reinterpret_cast<void*>(2);
  nodes[2].key = reinterpret_cast<void*>(3);
  nodes[3].key = reinterpret_cast<void*>(2);
  host::LookupNode* root = nullptr;
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(ztrebld(&root, &nodes[i].links, 0, address_offset), &nodes[i].links);
  // 1, 2, 3 in order would form a right-hand chain of height 3; one left rotation lifts 2 to the
  // root.
  EXPECT_EQ(root, &nodes[1].links);
  EXPECT_EQ(height(root), 2);
  // A result other than the node passed in tells the caller its key was already present.
  EXPECT_EQ(ztrebld(&root, &nodes[3].links, 0, address_offset), &nodes[1].links)
      << "the node already there";
  void* two = reinterpret_cast<void*>(2);
  EXPECT_EQ(ztrefnd(root, &two, 0, address_offset), &nodes[1].links);
  void* four = reinterpret_cast<void*>(4);
  EXPECT_EQ(ztrefnd(root, &four, 0, address_offset), nullptr);
}

TEST_F(LookupTrees, EveryOrderStaysBalancedAndFindsEachKey) {
  const std::vector<std::vector<int>> orders = {
      {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},  // right-right rotations
      {12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1},  // left-left
      {10, 2, 6, 1, 12, 4, 8, 3, 5, 7, 9, 11},  // double rotations
      {5, 9, 7, 1, 3, 2, 12, 10, 11, 4, 6, 8},
  };
  for (const auto& order : orders) {
    // Sized up front because the tree keeps pointers into this vector; growing it would leave them
    // dangling.
    std::vector<ByteNode> nodes(order.size());
    host::LookupNode* root = nullptr;
    for (size_t i = 0; i < order.size(); ++i) {
      // On a little-endian machine 5 becomes the bytes 0, 0, 0, 5, the layout of the absent key
      // below.
      const uint32_t key = static_cast<uint32_t>(order[i])
                           << 24;  // big-endian bytes compare as numbers
      std::memcpy(nodes[i].key, &key, 4);
      ASSERT_EQ(ztrebld(&root, &nodes[i].links, 4, byte_offset), &nodes[i].links);
      ASSERT_GE(height(root), 0) << "after " << order[i];
    }
    // A balanced tree of height 6 needs at least 20 nodes, so 12 can reach 5 at most.
    EXPECT_LE(height(root), 5);
    for (const auto& n : nodes) EXPECT_EQ(ztrefnd(root, n.key, 4, byte_offset), &n.links);
    const char absent[4] = {0, 0, 0, 99};
    EXPECT_EQ(ztrefnd(root, absent, 4, byte_offset), nullptr);
  }
}

TEST_F(LookupTrees, NumbersAreReadFromFixedWidthText) {
  struct Case {
    const char* text;
    int32_t width;
    bool ok;
    double value;
  };
  const Case cases[] = {
      {"12", 2, true, 12},     {"  -3.5 ", 7, true, -3.5},
      {"1e2", 3, true, 100},   {"1.5E-1", 6, true, 0.15},
      {"+.25", 4, true, 0.25}, {"123", 2, true, 12},  // the width counts
      {"1-2", 3, false, 0},    {"abc", 3, false, 0},
      {"1e", 2, false, 0},     {"inf", 3, false, 0},
      {"0x10", 4, false, 0},   {"-", 1, false, 0},
  };
  for (const auto& c : cases) {
    // No case expects -99, so success without a stored value shows up.
    double v = -99;
    const host::Status s = wzifmn(c.text, c.width, &v);
    EXPECT_EQ(s == 0, c.ok) << c.text;
    if (c.ok) {
      EXPECT_DOUBLE_EQ(v, c.value) << c.text;
    }
  }
  for (const char* missing : {"", "   ", "."}) {
    double v = 0;
    ASSERT_EQ(wzifmn(missing, static_cast<int32_t>(std::strlen(missing)), &v), 0) << missing;
    // Bits are compared because sixteen leading ones make a NaN, which is unequal even to itself.
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    EXPECT_EQ(bits >> 48, 0xFFFFu) << "the missing value for '" << missing << "'";
  }
}

}  // namespace
