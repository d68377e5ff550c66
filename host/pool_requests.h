// A pool request flag besides those of host/gcb.h, for the callers that need it alone.
#pragma once
#include <cstdint>

namespace host::pool_flags {
// The caller has another way should the request be refused (a smaller buffer, work in
// parts): the refusal is its answer, not a failure the run still has to report, so the
// kernel leaves it out of the failures it counts.
constexpr uint32_t has_fallback = 0x100;
// The block is a store filled from its start, page after page, and kept (a long table's held
// rows): where it is mapped apart from the heap (a block of a megabyte or more) it takes the
// system's huge pages, each cleared at its first write instead of some five hundred pages
// each faulted in on its own.
constexpr uint32_t filled_in_order = 0x200;
}  // namespace host::pool_flags
