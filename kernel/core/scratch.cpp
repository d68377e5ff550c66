// Scratch chunks of the task: each new chunk holds at least 64 KB, so the common library
// serves most blocks from the current chunk without calling here.
#include "kernel/core/scratch.h"

#include <algorithm>
#include <cstdlib>

namespace kernel {

namespace {
constexpr size_t least_chunk_data = 64 * 1024;

// A new chunk on top of the stack; the block of size bytes is taken from its start.
void* scratch_allocate(host::ScratchStack* stack, size_t size, uint32_t) {
  size_t data_size = (std::max(size, least_chunk_data) + 15) & ~size_t{15};
  auto* chunk = static_cast<host::ScratchChunk*>(std::malloc(sizeof(host::ScratchChunk) + data_size));
  if (!chunk) return nullptr;
  chunk->previous = stack->chunk;
  chunk->data_size = static_cast<int64_t>(data_size);
  chunk->next_free = chunk->data() + size;
  chunk->bytes_left = static_cast<int64_t>(data_size - size);
  stack->chunk = chunk;
  stack->last_block = chunk->data();
  return chunk->data();
}

// Drops chunks until the mark lies in the current one, then frees back to the mark. A null
// mark (taken while the stack had no chunk) frees every chunk.
void scratch_release(host::ScratchStack* stack, void* mark) {
  auto* at = static_cast<uint8_t*>(mark);
  while (host::ScratchChunk* chunk = stack->chunk) {
    uint8_t* end = chunk->data() + chunk->data_size;
    if (at && at >= chunk->data() && at <= end) {
      chunk->next_free = at;
      chunk->bytes_left = end - at;
      return;
    }
    stack->chunk = chunk->previous;
    std::free(chunk);
  }
  stack->last_block = nullptr;
}
}  // namespace

void init_scratch(host::ScratchStack& stack) {
  stack.allocate = &scratch_allocate;
  stack.release = &scratch_release;
}

void free_scratch(host::ScratchStack& stack) { scratch_release(&stack, nullptr); }

}  // namespace kernel
