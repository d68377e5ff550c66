// The kernel's service vector table: every entry starts as a "not supported" answer that
// logs the service's name once; each kernel part then installs its own entries, typed by
// the entry types of the one service list.
#pragma once
#include <set>
#include <string>
#include <vector>

#include "host/services.h"

namespace kernel {

class ServiceTable {
 public:
  ServiceTable();

  host::ServiceEntry* const* vectors() const { return vectors_.data(); }
  uint8_t* use_map() { return use_map_.data(); }
  void install(const host::ServiceSlot& slot, host::ServiceEntry entry);
  host::ServiceEntry entry(const host::ServiceSlot& slot) const;
  // True when the entry is still the "not supported" default.
  bool is_default(const host::ServiceSlot& slot) const;
  // A vector a module exported (hiexprt) is reached through the module's own entries until
  // it is withdrawn; then the kernel's entries of that vector serve again.
  void export_vector(int vector, host::ServiceEntry* entries);
  void withdraw_vector(int vector);
  // True while a module's exported entries serve the vector.
  bool exported(int vector) const;

 private:
  std::vector<std::vector<host::ServiceEntry>> storage_;
  std::vector<host::ServiceEntry*> vectors_;
  std::vector<uint8_t> use_map_;
  std::vector<std::vector<host::ServiceEntry>> defaults_;
};

// Installs an entry, checking at compile time that it has the service's signature.
#define KERNEL_INSTALL(table, NAME, impl) \
  (table).install(host::slot::NAME,      \
                  reinterpret_cast<host::ServiceEntry>(static_cast<host::fn::NAME>(impl)))

// Logs "not supported" for a service, once per service name, and answers its result.
void report_not_supported(const host::ServiceSlot& slot);

template <typename R>
R not_supported(const host::ServiceSlot& slot) {
  report_not_supported(slot);
  if constexpr (std::is_same_v<R, void>) {
    return;
  } else if constexpr (std::is_pointer_v<R>) {
    return nullptr;
  } else if constexpr (std::is_floating_point_v<R>) {
    return R(0);
  } else {
    return static_cast<R>(host::status::not_supported);
  }
}

}  // namespace kernel
