// The handle table: entries in handle order, searched from the newest, since a text mostly
// switches back to a style it has just used.
#include "common/handles.h"

#include <cstring>

namespace kel {

namespace {
// Gives each address a small number, its position in a growing array plus one, and turns that
// number back into the address.
constexpr int32_t first_capacity = 16;
}

uint32_t handle_of(HandleTable* table, void* address) {
  if (!table || !address || !table->pool) return 0;
  // Searching first keeps an address from being entered twice; the third entry, at index 2,
  // answers 3.
  for (int32_t i = table->count; i > 0; --i) {
    if (table->entries[i - 1] == address) return static_cast<uint32_t>(i);
  }
  // Capacity runs 16, 32, 64. The old array is released only after its entries are copied, and a
  // failed allocation leaves the table as it was, so earlier handles stay valid.
  if (table->count == table->capacity) {
    const int32_t capacity = table->capacity ? table->capacity * 2 : first_capacity;
    host::PoolObject* pool = table->pool;
    auto** grown = static_cast<void**>(
        pool->allocate(pool, sizeof(void*) * static_cast<size_t>(capacity), 0));
    if (!grown) return 0;
    if (table->count) std::memcpy(grown, table->entries, sizeof(void*) * static_cast<size_t>(table->count));
    if (table->entries) {
      pool->release(pool, table->entries, static_cast<int64_t>(sizeof(void*) * table->capacity), 0);
    }
    table->entries = grown;
    table->capacity = capacity;
  }
  table->entries[table->count++] = address;
  return static_cast<uint32_t>(table->count);
}

void* address_of(const HandleTable* table, uint32_t handle) {
  if (!table || handle == 0 || handle > static_cast<uint32_t>(table->count)) return nullptr;
  return table->entries[handle - 1];
}

// Keeps the pool, so the table can be filled again; handles given before no longer resolve.
void free_handles(HandleTable* table) {
  if (!table) return;
  if (table->entries && table->pool) {
    table->pool->release(table->pool, table->entries,
                         static_cast<int64_t>(sizeof(void*) * table->capacity), 0);
  }
  table->entries = nullptr;
  table->count = 0;
  table->capacity = 0;
}

}  // namespace kel
