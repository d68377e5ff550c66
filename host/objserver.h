// The object server as the markup streams meet it: the communication block the host
// publishes under the named task slot "__ZUQ_COMM" beside its service handle under
// "__DOSM_SERVICE". Each stream that uses the block counts itself in; the last one frees it.
#pragma once
#include <cstdint>

#include "host/gcb.h"
#include "host/status.h"

namespace host {

namespace object_server {
constexpr char service_slot[] = "__DOSM_SERVICE";
constexpr int32_t service_slot_length = 14;
constexpr char communication_slot[] = "__ZUQ_COMM";
constexpr int32_t communication_slot_length = 10;
}  // namespace object_server

struct ObjectServerBlock;

// Hands one NUL-terminated text to the object server; answers a status.
using ObjectServerCallback = Status (*)(ObjectServerBlock* block, void* service, const char* text);

// What the block's word 1 leads to: its word 6 is the pool that holds the block.
struct ObjectServerOwner {
  void* reserved_0[6];
  PoolObject* pool;  // word 6
};

struct ObjectServerBlock {
  void* reserved_0;
  ObjectServerOwner* owner;  // word 1
  int32_t use_count;         // word 2: the streams that hold the block
  void* reserved_3;
  void* reserved_4;
  ObjectServerCallback callback;  // word 5
};

}  // namespace host
