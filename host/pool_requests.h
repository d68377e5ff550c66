// A pool request flag besides those of host/gcb.h, for the callers that need it alone.
#pragma once
#include <cstdint>

namespace host::pool_flags {
// The caller has another way should the request be refused (a smaller buffer, work in
// parts): the refusal is its answer, not a failure the run still has to report, so the
// kernel leaves it out of the failures it counts.
constexpr uint32_t has_fallback = 0x100;
}  // namespace host::pool_flags
