// The vector table and its "not supported" defaults, both made from the one service list.
#include "kernel/core/services.h"

#include <algorithm>

#include "kernel/core/kernel.h"
#include "kernel/core/log.h"

namespace kernel {
namespace unsupported {
// Builds the vector table by expanding one service list twice: first into a stub function per
// service, then into the installs that put each stub in its slot. Kernel parts later install over
// the stubs in storage_. Callers go through vectors_, which points at that storage or, during an
// export, at a module's own array.
#define HOST_SERVICE(V, S, NAME, RET, PARAMS, ARGS) \
  RET NAME PARAMS { return not_supported<RET>(host::slot::NAME); }
#define HOST_SERVICE_VA(V, S, NAME, RET, PARAMS, ARGS, LAST) \
  RET NAME(HOST_UNPAREN PARAMS, va_list) { return not_supported<RET>(host::slot::NAME); }
#include "host/services.def"
#undef HOST_SERVICE
#undef HOST_SERVICE_VA
}  // namespace unsupported

ServiceTable::ServiceTable()
    : storage_(host::service_vector_count),
      vectors_(host::service_vector_count, nullptr),
      use_map_(host::service_vector_count, 0) {
  std::vector<int> sizes(host::service_vector_count, 0);
  // A vector is as long as its highest slot plus one: slots 0 and 3 need four entries, and the
  // gaps stay null.
  for (const auto& s : host::all_services) sizes[s.vector] = std::max(sizes[s.vector], s.slot + 1);
  for (int v = 0; v < host::service_vector_count; ++v) {
    storage_[v].assign(sizes[v], nullptr);
    vectors_[v] = storage_[v].empty() ? nullptr : storage_[v].data();
  }
#define HOST_SERVICE(V, S, NAME, RET, PARAMS, ARGS) KERNEL_INSTALL(*this, NAME, &unsupported::NAME);
#define HOST_SERVICE_VA(V, S, NAME, RET, PARAMS, ARGS, LAST) \
  KERNEL_INSTALL(*this, NAME, &unsupported::NAME);
#include "host/services.def"
#undef HOST_SERVICE
#undef HOST_SERVICE_VA
  // Must follow the stub installs, since is_default compares against this copy.
  defaults_ = storage_;
}

void ServiceTable::install(const host::ServiceSlot& slot, host::ServiceEntry entry) {
  // During an export callers do not see this entry until the vector is withdrawn.
  storage_[slot.vector][slot.slot] = entry;
}

host::ServiceEntry ServiceTable::entry(const host::ServiceSlot& slot) const {
  return storage_[slot.vector][slot.slot];
}

bool ServiceTable::is_default(const host::ServiceSlot& slot) const {
  return storage_[slot.vector][slot.slot] == defaults_[slot.vector][slot.slot];
}

void ServiceTable::export_vector(int vector, host::ServiceEntry* entries) {
  vectors_[vector] = entries;
}

void ServiceTable::withdraw_vector(int vector) {
  vectors_[vector] = storage_[vector].empty() ? nullptr : storage_[vector].data();
}

bool ServiceTable::exported(int vector) const {
  // An empty vector is null on both sides, so it does not count as exported.
  const host::ServiceEntry* own = storage_[vector].empty() ? nullptr : storage_[vector].data();
  return vectors_[vector] != own;
}

void report_not_supported(const host::ServiceSlot& slot) {
  // With no current kernel there is no log to write to; the stub still returns its answer.
  if (!has_current()) return;
  current().log().literal_once(std::string("Host service ") + slot.name + " (" +
                               std::to_string(slot.vector) + "/" + std::to_string(slot.slot) +
                               ") is not supported.");
}

}  // namespace kernel
