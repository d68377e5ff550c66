// The host services a module calls. Every service is listed once, in services.def, with
// its vector, slot, name and signature; from that list come the module-side stubs (each
// calls entry S of vector V of the control block), the entry types the kernel fills the
// vector table with, and the kernel's "not supported" defaults.
#pragma once
#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "host/datasets.h"
#include "host/files.h"
#include "host/formats.h"
#include "host/gcb.h"
#include "host/lookup.h"
#include "host/printing.h"
#include "host/records.h"
#include "host/status.h"

#define HOST_UNPAREN(...) __VA_ARGS__

namespace host {

struct ServiceSlot {
  int vector;
  int slot;
  const char* name;
};

// Entry types: what the kernel stores at vector V, slot S. A variadic service's entry
// takes the variable arguments as a va_list.
namespace fn {
#define HOST_SERVICE(V, S, NAME, RET, PARAMS, ARGS) using NAME = RET(*) PARAMS;
#define HOST_SERVICE_VA(V, S, NAME, RET, PARAMS, ARGS, LAST) \
  using NAME = RET (*)(HOST_UNPAREN PARAMS, va_list);
#include "host/services.def"
#undef HOST_SERVICE
#undef HOST_SERVICE_VA
}  // namespace fn

namespace slot {
#define HOST_SERVICE(V, S, NAME, RET, PARAMS, ARGS) constexpr ServiceSlot NAME{V, S, #NAME};
#define HOST_SERVICE_VA(V, S, NAME, RET, PARAMS, ARGS, LAST) constexpr ServiceSlot NAME{V, S, #NAME};
#include "host/services.def"
#undef HOST_SERVICE
#undef HOST_SERVICE_VA
}  // namespace slot

// Every service in table order, for the kernel's filling and for tests.
constexpr ServiceSlot all_services[] = {
#define HOST_SERVICE(V, S, NAME, RET, PARAMS, ARGS) {V, S, #NAME},
#define HOST_SERVICE_VA(V, S, NAME, RET, PARAMS, ARGS, LAST) {V, S, #NAME},
#include "host/services.def"
#undef HOST_SERVICE
#undef HOST_SERVICE_VA
};

}  // namespace host

// The stubs, defined in the common library.
#define HOST_SERVICE(V, S, NAME, RET, PARAMS, ARGS) RET NAME PARAMS;
#define HOST_SERVICE_VA(V, S, NAME, RET, PARAMS, ARGS, LAST) RET NAME(HOST_UNPAREN PARAMS, ...);
#include "host/services.def"
#undef HOST_SERVICE
#undef HOST_SERVICE_VA
