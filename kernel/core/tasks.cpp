// Task contexts, named slots and locations, task resources and exit routines.
#include "kernel/core/tasks.h"

#include <algorithm>
#include <cstring>

#include "kernel/core/kernel.h"
#include "kernel/core/memory.h"
#include "kernel/core/scratch.h"
#include "kernel/core/services.h"

namespace kernel {

// Builds the three contexts, each with a pool of its own. Only the task is given an outer link
// here, so a kind 0 lookup that starts at the task goes on to the session; the system context has
// to be passed explicitly.
Tasks::Tasks(Memory& memory) : memory_(memory) {
  system_ = std::make_unique<host::TaskContext>();
  session_ = std::make_unique<host::TaskContext>();
  task_ = std::make_unique<host::TaskContext>();
  system_->pool = memory_.create_pool(nullptr, system_.get());
  session_->pool = memory_.create_pool(nullptr, session_.get());
  task_->pool = memory_.create_pool(nullptr, task_.get());
  task_->outer = session_.get();
  // Each scope keeps its own printer options and device block.
  system_->option_scope = system_.get();
  session_->option_scope = session_.get();
  task_->option_scope = task_.get();
  block_.host_task = 1;  // the task is its own host task
  // The block points at members of this object, and attach hands out the block's own address, so a
  // control block must not use its task pointer once this Tasks is gone.
  block_.context = task_.get();
  block_.scratch = &scratch_;
  init_scratch(scratch_);
}

// end() comes first because the routines it calls may still need the scopes, resources and scratch
// stack. It does nothing if the task was already ended.
Tasks::~Tasks() {
  end();
  free_scratch(scratch_);
}

void Tasks::attach(host::GlobalControlBlock& gcb) { gcb.task = &block_; }

// A null scope means the task. The name alone is the key within a space, so setting it again
// replaces both value and kind.
host::Status Tasks::set(Space space, host::TaskContext* scope, int32_t kind, const std::string& name,
                        void* value) {
  if (!scope) scope = task_.get();
  Scope& s = scope_of(scope);
  (space == Space::pointer ? s.pointers : s.locations)[name] = Named{kind, value};
  return 0;
}

host::Status Tasks::get(Space space, host::TaskContext* scope, int32_t kind, const std::string& name,
                        void** value, host::TaskContext** owner) {
  if (!scope) scope = task_.get();
  // With a null scope and a name held only by the session, kind 0 misses in the task, follows
  // outer and answers the session as owner; kind 1 stops after the task.
  for (host::TaskContext* c = scope; c; c = kind == 0 ? c->outer : nullptr) {
    // Uses find rather than scope_of, which would add an empty entry for each context merely
    // looked at.
    auto sit = scopes_.find(c);
    if (sit == scopes_.end()) continue;
    auto& names = space == Space::pointer ? sit->second.pointers : sit->second.locations;
    auto it = names.find(name);
    if (it == names.end()) continue;
    if (value) *value = it->second.value;
    if (owner) *owner = c;
    return 0;
  }
  // A miss nulls the value but leaves owner untouched, so callers must check the status before
  // reading owner.
  if (value) *value = nullptr;
  return host::status::no_named_slot;
}

host::Status Tasks::remove(host::TaskContext* scope, const std::string& name) {
  if (!scope) scope = task_.get();
  Scope& s = scope_of(scope);
  // Erases the name from both spaces, in this scope only; n is 0, 1 or 2, and one hit is enough
  // for success.
  size_t n = s.pointers.erase(name) + s.locations.erase(name);
  return n ? 0 : host::status::no_named_slot;
}

host::Status Tasks::create_resource(host::TaskContext* scope, host::RoutineRecord* termination,
                                    void** resource) {
  // The handle given out is the Resource's address. Holding each through a unique_ptr keeps that
  // address valid when the vector grows. The termination record is kept by pointer and read in
  // end(), so it must last until then.
  resources_.push_back(std::make_unique<Resource>(Resource{nullptr, scope, termination}));
  *resource = resources_.back().get();
  return 0;
}

host::Status Tasks::set_resource(void* resource, void* value) {
  // Compares addresses before writing, so an unknown or null handle yields a status instead of a
  // stray store.
  for (auto& r : resources_) {
    if (r.get() != resource) continue;
    r->value = value;
    return 0;
  }
  return host::status::no_such_resource;
}

host::Status Tasks::add_exit(host::RoutineRecord* routine, void* argument) {
  // Rejected here because end() dereferences the record without a check.
  if (!routine) return host::status::no_such_resource;
  exits_.push_back({routine, argument});
  return 0;
}

void Tasks::end() {
  if (ended_) return;
  // Set before any routine runs, so a routine that leads back into end() returns at once.
  ended_ = true;
  for (auto it = exits_.rbegin(); it != exits_.rend(); ++it)
    reinterpret_cast<host::TerminationRoutine>(it->routine->code)(it->argument);
  for (auto it = resources_.rbegin(); it != resources_.rend(); ++it) {
    Resource& r = **it;
    // A resource without a termination routine is skipped; otherwise the routine gets the value as
    // it stands, null if none was set.
    if (r.termination && r.termination->code)
      reinterpret_cast<host::TerminationRoutine>(r.termination->code)(r.value);
  }
}

namespace {
// A negative length means null-terminated text: ("ABCDEF", 3) gives "ABC", ("ABC", -1) gives
// "ABC". A null name becomes the empty string.
std::string name_of(const char* name, int32_t length) {
  if (!name) return {};
  return length < 0 ? std::string(name) : std::string(name, length);
}

host::Status k_xytnsl(host::TaskContext* scope, int32_t kind, const char* name, int32_t length, void* value) {
  return current().tasks().set(Tasks::Space::location, scope, kind, name_of(name, length), value);
}
host::Status k_xytnsp(host::TaskContext* scope, int32_t kind, const char* name, int32_t length, void* pointer) {
  return current().tasks().set(Tasks::Space::pointer, scope, kind, name_of(name, length), pointer);
}
host::Status k_xytngl(host::TaskContext* scope, int32_t kind, const char* name, int32_t length, void** value,
                      host::TaskContext** owner) {
  return current().tasks().get(Tasks::Space::location, scope, kind, name_of(name, length), value, owner);
}
host::Status k_xytngp(host::TaskContext* scope, int32_t kind, const char* name, int32_t length, void** pointer,
                      host::TaskContext** owner) {
  return current().tasks().get(Tasks::Space::pointer, scope, kind, name_of(name, length), pointer, owner);
}
host::Status k_xytnr(host::TaskContext* scope, const char* name, int32_t length) {
  return current().tasks().remove(scope, name_of(name, length));
}
// The third parameter is ignored, and the last two arguments swap places in the call to
// create_resource.
host::Status k_wtrscrt(host::TaskContext* scope, void** resource, int32_t, host::RoutineRecord* termination) {
  return current().tasks().create_resource(scope, termination, resource);
}
host::Status k_wtrsset(void* resource, void* value) { return current().tasks().set_resource(resource, value); }
host::Status k_xytexit(host::RoutineRecord* routine, void* argument) {
  return current().tasks().add_exit(routine, argument);
}
// Item 1: the task information record, cut to the buffer. The kernel runs one batch task
// (mode 0).
host::Status k_wtinfo(int32_t item, void* buffer, int32_t length) {
  if (item != 1 || !buffer || length <= 0) return host::status::not_supported;
  host::TaskInformation info{};
  info.mode = 0;
  // Blanks go in first, so the seven letters copied next are blank-padded, not null-terminated.
  std::memset(info.name, ' ', sizeof info.name);
  std::memcpy(info.name, "KELHOST", 7);
  // A short buffer gets only the leading bytes; length is known to be positive here, so its
  // conversion to size_t cannot wrap.
  std::memcpy(buffer, &info, std::min<size_t>(length, sizeof info));
  return 0;
}
// No interruption is ever pending.
host::Status k_wtpoll(int32_t) { return 0; }
}  // namespace

void Tasks::install(ServiceTable& table) {
  KERNEL_INSTALL(table, xytnsl, &k_xytnsl);
  KERNEL_INSTALL(table, xytnsp, &k_xytnsp);
  KERNEL_INSTALL(table, xytngl, &k_xytngl);
  KERNEL_INSTALL(table, xytngp, &k_xytngp);
  // The yy names share the xy functions, so a pointer set through one is found through the other.
  KERNEL_INSTALL(table, yytnsp, &k_xytnsp);
  KERNEL_INSTALL(table, yytngp, &k_xytngp);
  KERNEL_INSTALL(table, xytnr, &k_xytnr);
  KERNEL_INSTALL(table, wtrscrt, &k_wtrscrt);
  KERNEL_INSTALL(table, wtrsset, &k_wtrsset);
  KERNEL_INSTALL(table, xytexit, &k_xytexit);
  KERNEL_INSTALL(table, wtinfo, &k_wtinfo);
  KERNEL_INSTALL(table, wtpoll, &k_wtpoll);
}

}  // namespace kernel
