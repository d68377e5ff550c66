// The recording fake of the host display.
#include "tests/support/fake_display.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <type_traits>

#include "kernel/core/kernel.h"
#include "kernel/core/services.h"
#include "kernel/objects/modules.h"

namespace testing_support {

namespace {

// Stands in for the host display by filling a table of service entries and exporting it as the
// current kernel's display interface. A generic recorder serves the slots by default, and
// hand-written functions replace it where a caller needs a handle, a record or a settable status.
// Service entries are plain function pointers with no object argument, so they reach the fake's
// state through this pointer. It is set by the constructor, and a service that reads it must run
// while a fake lives.
FakeDisplay* active = nullptr;

template <typename T>
std::string number_text(T v) {
  if constexpr (std::is_pointer_v<T>) {
    return pointer_text(v);
  } else {
    return std::to_string(static_cast<long long>(v));
  }
}

template <typename... A>
void record(const char* name, A... args) {
  // The fold over the comma operator runs left to right, so arguments keep their call order:
  // wuggpre with 1, 2, 30, 40, 0 and a null scope gives "wuggpre 1 2 30 40 0 0x0".
  std::string line = name;
  ((line += " " + number_text(args)), ...);
  active->calls.push_back(line);
}

template <typename Fn, const host::ServiceSlot& Slot>
struct Recorder;
// Splitting the function type into R and A gives call() the service's exact signature, so one
// template fits every fixed-argument slot. Services that return a pointer answer null, since 2000
// + slot would be no valid address.
template <typename R, typename... A, const host::ServiceSlot& Slot>
struct Recorder<R (*)(A...), Slot> {
  static R call(A... args) {
    record(Slot.name, args...);
    if constexpr (std::is_pointer_v<R>) {
      return nullptr;
    } else {
      return FakeDisplay::answer(Slot);
    }
  }
};

FakeDisplay::HostEasel* host_easel(void* handle) { return static_cast<FakeDisplay::HostEasel*>(handle); }

host::Status opened(void** handle) {
  *handle = nullptr;
  // A failing status leaves the handle null and makes no easel; a nonzero status that does not
  // count as failed still hands one out and is returned unchanged.
  if (host::failed(active->open_status)) return active->open_status;
  *handle = active->open_easel();
  return active->open_status;
}

host::Status wuggpre(void** handle, int32_t x, int32_t y, int32_t width, int32_t height,
                     int32_t flags, host::TaskContext* scope) {
  record("wuggpre", x, y, width, height, flags, scope);
  return opened(handle);
}
host::Status wuggesl(void* owner, void** handle, intptr_t w1, intptr_t w2, intptr_t w3,
                     intptr_t w4, intptr_t w5, intptr_t w6, intptr_t w7) {
  record("wuggesl", owner, w1, w2, w3, w4, w5, w6, w7);
  return opened(handle);
}
host::Status wuggose(void** handle, intptr_t w1, intptr_t w2, host::TaskContext* scope) {
  record("wuggose", w1, w2, scope);
  return opened(handle);
}
host::Status wuggcle(void** handle, intptr_t w1, intptr_t w2, intptr_t w3, intptr_t w4,
                     intptr_t w5, intptr_t w6, host::TaskContext* scope) {
  record("wuggcle", w1, w2, w3, w4, w5, w6, scope);
  return opened(handle);
}
host::Status wugfesl(void* handle) {
  // Closing only records: the easel record stays allocated until the fake is destroyed.
  record("wugfesl", handle);
  return active->close_status;
}
host::DeviceInfo* wuginfo(void* handle) {
  record("wuginfo", handle);
  return &host_easel(handle)->info;
}
host::DeviceStatus* wugstat(void* handle) {
  record("wugstat", handle);
  return &host_easel(handle)->status;
}

host::Status made_aggregate(void** aggregate) {
  // Each aggregate holds its own index, 0 for the first, and is handed out whatever
  // aggregate_status says. Being allocated singly, it keeps its address when the vector grows.
  active->aggregates.push_back(std::make_unique<int32_t>(static_cast<int32_t>(active->aggregates.size())));
  *aggregate = active->aggregates.back().get();
  return active->aggregate_status;
}
host::Status wugbagg(void** aggregate, intptr_t w1, intptr_t w2, host::TaskContext* scope) {
  record("wugbagg", aggregate, w1, w2, scope);
  return made_aggregate(aggregate);
}
host::Status wugmagg(void** aggregate, intptr_t w1, intptr_t w2, intptr_t w3, host::TaskContext* scope) {
  record("wugmagg", aggregate, w1, w2, w3, scope);
  return made_aggregate(aggregate);
}
host::Status wugjagg(void** aggregate, void* first, void* second, host::TaskContext* scope) {
  record("wugjagg", aggregate, first, second, scope);
  return made_aggregate(aggregate);
}

// Writes three bytes to entry, and only for a listed colour; otherwise entry is untouched. These
// calls leave no line in calls.
int32_t wuggdmc(int32_t number, void* entry) {
  auto it = active->display_colours.find(number);
  if (it == active->display_colours.end()) return host::status::not_supported;
  std::copy(it->second.begin(), it->second.end(), static_cast<uint8_t*>(entry));
  return 0;
}

template <typename Fn>
host::ServiceEntry as_entry(Fn fn) {
  return reinterpret_cast<host::ServiceEntry>(fn);
}

}  // namespace

std::string pointer_text(const void* p) {
  char b[32];
  std::snprintf(b, sizeof b, "0x%" PRIxPTR, reinterpret_cast<uintptr_t>(p));
  return b;
}

FakeDisplay::FakeDisplay() {
  active = this;
  host::ServiceEntry* t = table_.data() + host::export_table_header_words;
#define HOST_SERVICE(V, S, NAME, RET, PARAMS, ARGS) \
  if constexpr (V == host::display_vector)          \
    t[S] = as_entry(&Recorder<host::fn::NAME, host::slot::NAME>::call);
// Variadic services expand to nothing here, so their slots stay null unless assigned below.
#define HOST_SERVICE_VA(V, S, NAME, RET, PARAMS, ARGS, LAST)
#include "host/services.def"
#undef HOST_SERVICE
#undef HOST_SERVICE_VA
  // These assignments must follow the generic fill, which would otherwise overwrite them. The
  // static_cast makes the compiler check each signature before as_entry erases the type.
  t[host::slot::wuggpre.slot] = as_entry(static_cast<host::fn::wuggpre>(&wuggpre));
  t[host::slot::wuggesl.slot] = as_entry(static_cast<host::fn::wuggesl>(&wuggesl));
  t[host::slot::wuggose.slot] = as_entry(static_cast<host::fn::wuggose>(&wuggose));
  t[host::slot::wuggcle.slot] = as_entry(static_cast<host::fn::wuggcle>(&wuggcle));
  t[host::slot::wugfesl.slot] = as_entry(static_cast<host::fn::wugfesl>(&wugfesl));
  t[host::slot::wuginfo.slot] = as_entry(static_cast<host::fn::wuginfo>(&wuginfo));
  t[host::slot::wugstat.slot] = as_entry(static_cast<host::fn::wugstat>(&wugstat));
  t[host::slot::wugbagg.slot] = as_entry(static_cast<host::fn::wugbagg>(&wugbagg));
  t[host::slot::wugmagg.slot] = as_entry(static_cast<host::fn::wugmagg>(&wugmagg));
  t[host::slot::wugjagg.slot] = as_entry(static_cast<host::fn::wugjagg>(&wugjagg));
  kernel::ServiceTable& services = kernel::current().services();
  // wuggdmc is replaced in the kernel's own service table, so its entry is saved before the
  // install for the destructor to put back.
  kernel_wuggdmc_ = services.entry(host::slot::wuggdmc);
  KERNEL_INSTALL(services, wuggdmc, &wuggdmc);
  kernel::current().modules().export_interface(host::display_interface_id, table_.data(), nullptr);
}

FakeDisplay::~FakeDisplay() {
  // The kernel may already be gone when the fake is destroyed, and then there is nothing to
  // restore.
  if (kernel::has_current()) {
    kernel::current().modules().withdraw_interface(host::display_interface_id);
    kernel::current().services().install(host::slot::wuggdmc, kernel_wuggdmc_);
  }
  if (active == this) active = nullptr;
}

FakeDisplay::HostEasel* FakeDisplay::open_easel() {
  easels_.push_back(std::make_unique<HostEasel>());
  return easels_.back().get();
}

}  // namespace testing_support
