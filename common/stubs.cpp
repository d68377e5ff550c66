// The host service stubs: each marks its vector in the control block's use map and calls
// entry S of vector V, passing its arguments and result through unchanged.
#include "host/services.h"

namespace {
template <typename Fn>
inline Fn service_entry(int vector, int slot) {
  host::GlobalControlBlock* gcb = v_global_gcb_anchor;
  gcb->use_map[vector] = 1;
  return reinterpret_cast<Fn>(gcb->vectors[vector][slot]);
}
}  // namespace

#define HOST_SERVICE(V, S, NAME, RET, PARAMS, ARGS) \
  RET NAME PARAMS { return service_entry<host::fn::NAME>(V, S) ARGS; }
#define HOST_SERVICE_VA(V, S, NAME, RET, PARAMS, ARGS, LAST) \
  RET NAME(HOST_UNPAREN PARAMS, ...) {                        \
    va_list ap;                                               \
    va_start(ap, LAST);                                       \
    RET result = service_entry<host::fn::NAME>(V, S)(HOST_UNPAREN ARGS, ap); \
    va_end(ap);                                               \
    return result;                                            \
  }
#include "host/services.def"
#undef HOST_SERVICE
#undef HOST_SERVICE_VA
