// Whether host-character translation is needed: the host character set is the one the
// generated grammar tables were written in, single-byte and double-byte alike.
#pragma once
#include <cstdint>

// Nonzero when the host character set differs from that of the grammar tables.
int32_t wztxdotr();
// The same for a double-byte host character set.
int32_t wztxdods();
