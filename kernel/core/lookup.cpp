// Lookup trees: AVL insertion (Knuth, The Art of Computer Programming, 6.2.3, Algorithm A)
// over nodes that begin with host::LookupNode, keyed by bytes at a key offset inside each
// node, or by the address stored there when the key length is 0.
#include "kernel/core/lookup.h"

#include <cstring>

#include "host/lookup.h"
#include "kernel/core/kernel.h"
#include "kernel/core/log.h"
#include "kernel/core/services.h"

namespace kernel {

namespace {

using host::LookupNode;

const uint8_t* key_of(const LookupNode* node, int32_t offset) {
  return reinterpret_cast<const uint8_t*>(node) + offset;
}

// <0, 0, >0 as key sorts before, with or after the node's key.
int compare(const void* key, const LookupNode* node, int32_t length, int32_t offset) {
  if (length > 0) return std::memcmp(key, key_of(node, offset), static_cast<size_t>(length));
  uintptr_t a, b;
  std::memcpy(&a, key, sizeof a);
  std::memcpy(&b, key_of(node, offset), sizeof b);
  return a < b ? -1 : a > b ? 1 : 0;
}

LookupNode*& link(LookupNode* node, int direction) {
  return direction < 0 ? node->left : node->right;
}

LookupNode* k_ztrefnd(LookupNode* root, const void* key, int32_t length, int32_t offset) {
  if (!key) return nullptr;
  while (root) {
    int c = compare(key, root, length, offset);
    if (c == 0) return root;
    root = c < 0 ? root->left : root->right;
  }
  return nullptr;
}

LookupNode* k_ztrebld(LookupNode** root, LookupNode* node, int32_t length, int32_t offset) {
  if (!root || !node) return nullptr;
  const void* key = key_of(node, offset);
  if (!*root) {
    node->left = node->right = nullptr;
    node->balance = 0;
    *root = node;
    return node;
  }
  // Search, remembering the last node on the path that leans (the balance point) and the
  // link that points at it.
  LookupNode** balance_link = root;
  LookupNode* balance_point = *root;
  for (LookupNode** at = root;;) {
    LookupNode* p = *at;
    int c = compare(key, p, length, offset);
    if (c == 0) return p;
    LookupNode** next = c < 0 ? &p->left : &p->right;
    if (!*next) {
      *next = node;
      break;
    }
    if ((*next)->balance != 0) {
      balance_link = next;
      balance_point = *next;
    }
    at = next;
  }
  node->left = node->right = nullptr;
  node->balance = 0;
  // The nodes between the balance point and the new node lean toward it.
  const int a = compare(key, balance_point, length, offset) < 0 ? -1 : 1;
  LookupNode* r = link(balance_point, a);
  for (LookupNode* p = r; p != node;) {
    int c = compare(key, p, length, offset);
    if (c == 0) {
      current().log().literal("ztrebld: invalid compare");
      return nullptr;
    }
    p->balance = static_cast<int16_t>(c < 0 ? -1 : 1);
    p = c < 0 ? p->left : p->right;
  }
  if (balance_point->balance == 0) {
    balance_point->balance = static_cast<int16_t>(a);
    return node;
  }
  if (balance_point->balance == -a) {
    balance_point->balance = 0;
    return node;
  }
  LookupNode* top;
  if (r->balance == a) {  // single rotation
    top = r;
    link(balance_point, a) = link(r, -a);
    link(r, -a) = balance_point;
    balance_point->balance = r->balance = 0;
  } else {  // double rotation
    top = link(r, -a);
    link(r, -a) = link(top, a);
    link(top, a) = r;
    link(balance_point, a) = link(top, -a);
    link(top, -a) = balance_point;
    balance_point->balance = static_cast<int16_t>(top->balance == a ? -a : 0);
    r->balance = static_cast<int16_t>(top->balance == -a ? a : 0);
    top->balance = 0;
  }
  *balance_link = top;
  return node;
}

}  // namespace

void install_lookup_trees(ServiceTable& table) {
  KERNEL_INSTALL(table, ztrebld, &k_ztrebld);
  KERNEL_INSTALL(table, ztrefnd, &k_ztrefnd);
}

}  // namespace kernel
