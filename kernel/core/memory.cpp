// Kernel pools and the memory services.
#include "kernel/core/memory.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "host/pool_requests.h"
#include "kernel/core/kernel.h"
#include "kernel/core/log.h"
#include "kernel/core/services.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define KEL_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define KEL_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
constexpr bool cache_by_default = false;
#else
#define KEL_POISON(p, n) ((void)(p), (void)(n))
#define KEL_UNPOISON(p, n) ((void)(p), (void)(n))
constexpr bool cache_by_default = true;
#endif

namespace kernel {

namespace {
// Blocks of this size and more are mapped from the system apart from the heap, and given back
// to it when freed: their pages come zeroed and take memory only where they are written, so a
// large buffer of which a run uses a part (a printer's page raster) costs what is used of it.
constexpr size_t smallest_mapped_block = size_t{1} << 20;
// The size of a huge page, to which a mapped block filled in order is rounded: the system
// places a mapping of whole huge pages on their boundaries, where huge pages can serve it.
constexpr size_t huge_page_bytes = size_t{2} << 20;
}  // namespace

// Every block carries a header that links it into its pool, so a pool can free what is
// left at its deletion and a free without a size still knows the block's size.
struct Memory::Block {
  Block* prev;
  Block* next;
  size_t size;
  size_t room;  // what was allocated after the header; the header stays 32 bytes
};

struct Memory::Pool {
  host::PoolObject object{};  // first member: a PoolObject* is a Pool*
  Pool* parent = nullptr;
  // Sub-pools, oldest first, linked through their siblings: a pool with thousands of live
  // sub-pools (a table's rows held for the page) unlinks one without a search.
  Pool* first_child = nullptr;
  Pool* last_child = nullptr;
  Pool* previous_sibling = nullptr;
  Pool* next_sibling = nullptr;
  Block head{&head, &head, 0, 0};
  size_t count = 0;
  size_t capacity = SIZE_MAX;  // a private pool's bytes in all
  size_t used = 0;
};

namespace {
void* pool_allocate(host::PoolObject* pool, size_t size, uint32_t flags) {
  return current().memory().allocate(pool, size, flags);
}
void pool_free(host::PoolObject* pool, void* block, int64_t, uint32_t) {
  current().memory().free(pool, block);
}
}  // namespace

namespace {
// The room a block of the size is given: its class's, while blocks are kept, else its own
// size (so that AddressSanitizer sees the end of what was asked for).
size_t room_of(size_t size, bool cached) {
  const size_t at_least = std::max<size_t>(size, 1);
  return cached && at_least <= Memory::largest_cached_block ? (at_least + 15) / 16 * 16
                                                            : at_least;
}
}  // namespace

Memory::Memory() : cache_on_(cache_by_default) {}

Memory::~Memory() {
  while (!pools_.empty()) {
    Pool* top = pools_.begin()->second.get();
    while (top->parent) top = top->parent;
    destroy(top);
  }
  clear_cache();
}

void Memory::set_block_cache(bool on) {
  if (!on) clear_cache();
  cache_on_ = on;
}

void Memory::clear_cache() {
  for (Block*& head : cached_) {
    while (Block* b = head) {
      head = b->next;
      KEL_UNPOISON(b + 1, b->room);
      std::free(b);
    }
  }
  cached_bytes_ = 0;
}

// A kept block of the size's class, else a new one. The room past the size is poisoned for
// AddressSanitizer (in a build that has it) until the block is given back.
Memory::Block* Memory::take_block(size_t size, uint32_t flags) {
  const size_t room = room_of(size, cache_on_);
  Block* b = nullptr;
  if (cache_on_ && room <= largest_cached_block && cached_[room / 16]) {
    b = cached_[room / 16];
    cached_[room / 16] = b->next;
    cached_bytes_ -= room;
    ++blocks_reused_;
    KEL_UNPOISON(b + 1, room);
  } else if (room >= smallest_mapped_block) {
    const bool huge = flags & host::pool_flags::filled_in_order;
    const size_t length = huge ? (sizeof(Block) + room + huge_page_bytes - 1) / huge_page_bytes *
                                     huge_page_bytes
                               : sizeof(Block) + room;
    void* mapped =
        mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return nullptr;
    // Small pages, where the system would make huge ones: a page written is a page cleared.
    // A block filled in order is written whole in the end, and asks for them.
    madvise(mapped, length, huge ? MADV_HUGEPAGE : MADV_NOHUGEPAGE);
    b = static_cast<Block*>(mapped);
    b->room = length - sizeof(Block);
  } else {
    b = static_cast<Block*>(std::malloc(sizeof(Block) + room));
    if (!b) return nullptr;
    b->room = room;
  }
  KEL_POISON(reinterpret_cast<uint8_t*>(b + 1) + size, b->room - size);
  return b;
}

// A block no pool holds any more: kept while there is room for it (and it has a class's
// room), else freed.
void Memory::drop_block(Block* b) {
  const size_t room = b->room;
  KEL_UNPOISON(b + 1, room);
  if (room >= smallest_mapped_block) {
    munmap(b, sizeof(Block) + room);
    return;
  }
  if (!cache_on_ || room > largest_cached_block || room % 16 != 0 ||
      cached_bytes_ + room > block_cache_limit) {
    std::free(b);
    return;
  }
  b->prev = nullptr;
  b->next = cached_[room / 16];
  cached_[room / 16] = b;
  cached_bytes_ += room;
  KEL_POISON(b + 1, room);
}

host::PoolObject* Memory::create_pool(host::PoolObject* parent, void* owner_context) {
  auto made = std::make_unique<Pool>();
  Pool* pool = made.get();
  kept_entries_.put(pools_, &pool->object, std::move(made));
  pool->object.allocate = &pool_allocate;
  pool->object.release = &pool_free;
  pool->object.owner_context = owner_context;
  pool->head.prev = pool->head.next = &pool->head;
  if (Pool* p = find(parent)) {
    pool->parent = p;
    pool->previous_sibling = p->last_child;
    (p->last_child ? p->last_child->next_sibling : p->first_child) = pool;
    p->last_child = pool;
  }
  return &pool->object;
}

// The pool last found is kept (until it is deleted): a cell's allocations and frees come in
// runs on one pool.
Memory::Pool* Memory::find(const host::PoolObject* pool) const {
  if (pool && pool == last_key_) return last_found_;
  auto it = pool ? pools_.find(pool) : pools_.end();
  if (it == pools_.end()) return nullptr;
  last_key_ = pool;
  last_found_ = it->second.get();
  return last_found_;
}

bool Memory::is_pool(const host::PoolObject* pool) const { return find(pool) != nullptr; }

void Memory::destroy(Pool* pool) {
  while (pool->last_child) destroy(pool->last_child);
  for (Block* b = pool->head.next; b != &pool->head;) {
    Block* next = b->next;
    drop_block(b);
    b = next;
  }
  if (Pool* parent = pool->parent) {
    (pool->previous_sibling ? pool->previous_sibling->next_sibling : parent->first_child) =
        pool->next_sibling;
    (pool->next_sibling ? pool->next_sibling->previous_sibling : parent->last_child) =
        pool->previous_sibling;
  }
  if (last_key_ == &pool->object) last_key_ = nullptr;
  // The entry is kept without its pool, whose record goes as before: an address of a deleted
  // pool is no pool until the allocator hands it out again.
  kept_entries_.erase(pools_, &pool->object);
  ++pools_deleted_;
}

void Memory::delete_pool(host::PoolObject* pool) {
  if (Pool* p = find(pool)) destroy(p);
}

bool Memory::should_fail(size_t size) {
  ++allocations_;
  if (size > fail_above_ || size > SIZE_MAX - sizeof(Block)) return true;
  if (fail_at_ > 0 && --fail_at_ == 0) {
    fail_at_ = -1;
    return true;
  }
  return false;
}

void* Memory::allocate(host::PoolObject* pool_object, size_t size, uint32_t flags) {
  Pool* pool = find(pool_object);
  if (!pool) return nullptr;
  if (size > largest_free_ || size > pool->capacity - pool->used) return nullptr;
  Block* b = should_fail(size) ? nullptr : take_block(size, flags);
  if (!b) {
    if (!(flags & host::pool_flags::has_fallback)) ++failures_;
    return nullptr;
  }
  b->size = size;
  pool->used += size;
  b->next = &pool->head;
  b->prev = pool->head.prev;
  b->prev->next = b;
  pool->head.prev = b;
  ++pool->count;
  void* data = b + 1;
  // Host pools hand out zeroed storage unless asked otherwise; callers rely on neither. A
  // mapped block is never handed out twice, and comes zeroed.
  if (b->room < smallest_mapped_block) std::memset(data, 0, size);
  return data;
}

void Memory::free(host::PoolObject* pool_object, void* data) {
  Pool* pool = find(pool_object);
  if (!pool || !data) return;
  Block* b = static_cast<Block*>(data) - 1;
  b->prev->next = b->next;
  b->next->prev = b->prev;
  --pool->count;
  pool->used -= b->size;
  drop_block(b);
}

void* Memory::reallocate(host::PoolObject* pool, void* block, size_t old_size, size_t new_size,
                         uint32_t flags) {
  void* grown = allocate(pool, new_size, flags);
  if (!grown) return nullptr;
  if (block) {
    size_t keep = std::min(static_cast<Block*>(block)[-1].size, new_size);
    (void)old_size;
    std::memcpy(grown, block, keep);
    free(pool, block);
  }
  return grown;
}

host::PoolObject* Memory::create_private_pool(size_t capacity, void* owner_context) {
  if (capacity > largest_free_) return nullptr;
  if (should_fail(capacity)) {
    ++failures_;
    return nullptr;
  }
  host::PoolObject* object = create_pool(nullptr, owner_context);
  find(object)->capacity = capacity;
  return object;
}

void Memory::fail_nth(int64_t n) { fail_at_ = n; }
void Memory::fail_above(size_t size) { fail_above_ = size; }
void Memory::clear_failures() {
  fail_at_ = -1;
  fail_above_ = SIZE_MAX;
}

size_t Memory::live_blocks(const host::PoolObject* pool) const {
  const Pool* p = find(pool);
  return p ? p->count : 0;
}

}  // namespace kernel

namespace kernel {
namespace {
constexpr int32_t memory_message_set = 990;
constexpr int32_t request_too_large = 38;  // (bytes)
host::Status k_wmrpc(host::PoolObject** pool, int32_t, int32_t, uint32_t, host::PoolObject* parent) {
  Memory& m = current().memory();
  void* owner = parent ? parent->owner_context : nullptr;
  *pool = m.create_pool(parent && m.is_pool(parent) ? parent : nullptr, owner);
  return 0;
}
host::Status k_xmpoold(host::PoolObject* pool) {
  Memory& m = current().memory();
  if (!m.is_pool(pool)) return host::status::no_such_pool;
  m.delete_pool(pool);
  return 0;
}
void* k_xmrealc(host::PoolObject* pool, void* block, size_t old_size, size_t new_size, uint32_t flags) {
  return current().memory().reallocate(pool, block, old_size, new_size, flags);
}
void k_xmemmsg(int32_t) { current().log().status(host::status::no_memory); }
void k_ymemmsg(int32_t size) { current().log().message(memory_message_set, request_too_large, size); }
host::Status k_wmtpc(host::PoolObject** pool, int32_t size, uint32_t, int32_t) {
  if (!pool) return host::status::bad_request;
  *pool = size > 0 ? current().memory().create_private_pool(static_cast<size_t>(size), nullptr)
                   : nullptr;
  return *pool ? 0 : host::status::no_memory;
}
// A machine without a limit answers the most a 32-bit request can ask for.
int64_t k_ympools() {
  const size_t largest = current().memory().largest_free();
  return largest == SIZE_MAX ? INT32_MAX : static_cast<int64_t>(largest);
}
host::PoolObject* k_xymheap() { return current().gcb()->task_pool; }
}  // namespace

void Memory::install(ServiceTable& table) {
  KERNEL_INSTALL(table, wmrpc, &k_wmrpc);
  KERNEL_INSTALL(table, xmpoold, &k_xmpoold);
  KERNEL_INSTALL(table, xmrealc, &k_xmrealc);
  KERNEL_INSTALL(table, wmrealc, &k_xmrealc);
  KERNEL_INSTALL(table, xmemmsg, &k_xmemmsg);
  KERNEL_INSTALL(table, ymemmsg, &k_ymemmsg);
  KERNEL_INSTALL(table, wmtpc, &k_wmtpc);
  KERNEL_INSTALL(table, ympools, &k_ympools);
  KERNEL_INSTALL(table, ympoold, &k_xmpoold);
  KERNEL_INSTALL(table, xymheap, &k_xymheap);
}
}  // namespace kernel
