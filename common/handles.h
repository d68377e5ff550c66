// Handles for addresses that travel inside text bytes. A gen string's style switch carries
// four bytes where the original carried an address; here those bytes hold a 32-bit handle
// into a table owned by the print context (or a document), so the byte forms stay as they
// were while addresses are 64-bit.
#pragma once
#include <cstdint>

#include "host/gcb.h"

namespace kel {

// Zero-filled is an empty table; it grows in its pool.
struct HandleTable {
  host::PoolObject* pool;
  void** entries;
  int32_t count;
  int32_t capacity;
};

// The handle of an address, the same one each time for the same address; handles start at
// 1. 0 for a null address or when the table cannot grow.
uint32_t handle_of(HandleTable* table, void* address);
// The address behind a handle; null for 0 and for a handle the table never gave.
void* address_of(const HandleTable* table, uint32_t handle);
// Frees the entries; the table is empty again.
void free_handles(HandleTable* table);

}  // namespace kel
