// The device manager's small helpers: registry keys that close themselves, host options,
// and the task contexts the printer options belong to.
#include <cstring>

#include "host/services.h"
#include "printing/xug.h"

namespace xug {

// Wraps registry reads, host option reads and task context lookups in small helpers. A RegistryKey
// holds at most one open key: opening closes the earlier one first, and a failed open leaves the
// object empty. The registry readers pass the host's status on, while the option readers turn a
// failed call into 0.
host::Status RegistryKey::open(void* parent, const char* path, int32_t length) {
  close();
  if (length < 0) length = static_cast<int32_t>(std::strlen(path));
  void* key = nullptr;
  host::Status s = xaaopen(context_, parent, path, length, &key);
  if (!host::failed(s)) key_ = key;
  return s;
}

void RegistryKey::close() {
  if (key_) xaaclos(context_, key_);
  // Clearing the key makes a second close, such as the destructor's, do nothing.
  key_ = nullptr;
}

host::Status RegistryKey::text(const char* name, char* buffer, int32_t room,
                               int32_t* length) const {
  int32_t type = 0;
  *length = room;
  return yaaqval(context_, key_, name, static_cast<int32_t>(std::strlen(name)), &type, buffer,
                 length, 0, 0);
}

host::Status RegistryKey::real(const char* name, double* value) const {
  int32_t type = 0, length = sizeof *value;
  host::Status s = yaaqval(context_, key_, name, static_cast<int32_t>(std::strlen(name)), &type,
                           value, &length, 0, 0);
  // A value that was read but has another type or size is refused, though the caller's variable
  // may already be written.
  if (!host::failed(s) && (type != host::registry_type::real || length != sizeof *value))
    return host::status::registry_bad_value;
  return s;
}

host::Status RegistryKey::integer(const char* name, int32_t* value) const {
  int32_t type = 0, length = sizeof *value;
  host::Status s = yaaqval(context_, key_, name, static_cast<int32_t>(std::strlen(name)), &type,
                           value, &length, 0, 0);
  if (!host::failed(s) && (type != host::registry_type::integer || length != sizeof *value))
    return host::status::registry_bad_value;
  return s;
}

bool is_system_context(const host::TaskContext* context) {
  return context && v_global_gcb_anchor->system &&
         context == v_global_gcb_anchor->system->system_context;
}

host::TaskContext* current_task_context() { return v_global_gcb_anchor->task->context; }

// One step only: null becomes the current task's context, and a context that names no scope is its
// own.
host::TaskContext* option_scope(host::TaskContext* context) {
  if (!context) context = current_task_context();
  return context->option_scope ? context->option_scope : context;
}

int32_t character_option(int32_t number, char* buffer, int32_t room, host::TaskContext* context) {
  int32_t length = room;
  if (host::failed(xyrcgef(number, nullptr, 0, buffer, &length, 0, context))) return 0;
  // The reported length is capped at the buffer: with room 8 and a reported 12, the answer is 8.
  return length < room ? length : room;
}

int32_t numeric_option(int32_t number, const char* name, host::TaskContext* context, bool* read) {
  double value = 0;
  const int32_t name_length = name ? static_cast<int32_t>(std::strlen(name)) : 0;
  const bool ok = !host::failed(xyrngef(number, name, name_length, &value, 0, context));
  if (read) *read = ok;
  // The fraction is dropped, so 2.9 gives 2; only *read tells a stored 0 from a failure.
  return ok ? static_cast<int32_t>(value) : 0;
}

}  // namespace xug
