// Pools: blocks are tracked per pool so that deleting a pool frees what it still holds,
// together with its sub-pools. A failure switch makes the Nth allocation, or every
// allocation above a size, fail, so that tests can reach every out-of-memory path.
//
// Blocks freed (one at a time or with their pool) are kept for the next allocation of the
// same size class instead of going back to the C library: a printed table makes and drops
// thousands of cell objects (each a block of some hundreds of bytes) page after page. What
// is kept is bounded (block_cache_limit bytes); a kept block is no pool's, and is handed out
// zeroed like any other. (A deleted pool's record is not kept: a pool's address names it,
// and objects whose owner pool has gone are known by it being gone.)
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "host/gcb.h"
#include "kernel/core/kept_entries.h"

namespace kernel {

class ServiceTable;

class Memory {
 public:
  Memory();
  ~Memory();

  // A new pool; parent null for a top-level pool. Pools are freed by delete_pool or at the end.
  host::PoolObject* create_pool(host::PoolObject* parent, void* owner_context);
  void delete_pool(host::PoolObject* pool);
  bool is_pool(const host::PoolObject* pool) const;

  void* allocate(host::PoolObject* pool, size_t size, uint32_t flags);
  void free(host::PoolObject* pool, void* block);
  void* reallocate(host::PoolObject* pool, void* block, size_t old_size, size_t new_size,
                   uint32_t flags);

  // Failure switch. fail_nth(n): the n-th allocation from now fails (1 = the next one), once.
  // fail_above(size): every allocation larger than size fails. clear_failures() removes both.
  void fail_nth(int64_t n);
  void fail_above(size_t size);
  void clear_failures();
  // The machine's memory as ympools reports it: the largest block that can be had. No request
  // larger than it is served (such refusals are the machine's answer, not counted as
  // failures). Unlimited until set; set_largest_free(0) removes the limit again.
  void set_largest_free(size_t size) { largest_free_ = size ? size : SIZE_MAX; }
  size_t largest_free() const { return largest_free_; }
  // A private pool that serves at most capacity bytes in all (wmtpc); null when a block of
  // that size cannot be had.
  host::PoolObject* create_private_pool(size_t capacity, void* owner_context);
  int64_t allocation_count() const { return allocations_; }
  // How many allocations were refused, by the switch or because memory ran out.
  int64_t failure_count() const { return failures_; }
  size_t live_blocks(const host::PoolObject* pool) const;
  // The cache of freed blocks: on by default, but in a build with AddressSanitizer, whose own
  // allocator finds a freed block used again (a kept block is poisoned while it waits, but
  // one handed out again is not). Turning it off frees what it keeps.
  static constexpr size_t block_cache_limit = size_t{8} << 20;
  static constexpr size_t largest_cached_block = 4096;
  void set_block_cache(bool on);
  bool block_cache() const { return cache_on_; }
  // Bytes kept for reuse (block sizes rounded up to their class), and blocks handed out
  // again so far.
  size_t cached_bytes() const { return cached_bytes_; }
  uint64_t blocks_reused() const { return blocks_reused_; }
  size_t pool_count() const { return pools_.size(); }
  // Pools deleted so far, sub-pools included: a count that moves whenever blocks may have
  // gone, for those that keep answers about them.
  uint64_t pools_deleted() const { return pools_deleted_; }

  void install(ServiceTable& table);

 private:
  struct Pool;
  struct Block;
  bool should_fail(size_t size);
  Pool* find(const host::PoolObject* pool) const;
  void destroy(Pool* pool);
  Block* take_block(size_t size, uint32_t flags);
  void drop_block(Block* block);
  void clear_cache();

  using PoolTable = std::unordered_map<const host::PoolObject*, std::unique_ptr<Pool>>;
  PoolTable pools_;
  // The entries of deleted pools, kept for the next pools made: every object has a pool of
  // its own.
  KeptEntries<PoolTable, 4096> kept_entries_;
  mutable const host::PoolObject* last_key_ = nullptr;
  mutable Pool* last_found_ = nullptr;
  int64_t allocations_ = 0;
  int64_t failures_ = 0;
  uint64_t pools_deleted_ = 0;
  int64_t fail_at_ = -1;
  size_t fail_above_ = SIZE_MAX;
  size_t largest_free_ = SIZE_MAX;
  // Kept blocks by size class (16 bytes a class), linked through their headers.
  static constexpr size_t cache_classes = largest_cached_block / 16 + 1;
  Block* cached_[cache_classes] = {};
  size_t cached_bytes_ = 0;
  bool cache_on_;
  uint64_t blocks_reused_ = 0;
};

}  // namespace kernel
