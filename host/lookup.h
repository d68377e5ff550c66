// The host's lookup trees (vector 10): height-balanced binary trees whose nodes the caller
// allocates. A node begins with the links the host keeps; the caller's key lies at a key
// offset inside the node, compared as unsigned bytes (key length above 0) or, with key
// length 0, as the address stored there.
#pragma once
#include <cstdint>

namespace host {

struct LookupNode {
  LookupNode* left;
  LookupNode* right;
  int16_t balance;  // -1 left-heavy, 0, +1 right-heavy
};

}  // namespace host
