// Task contexts, named slots and locations, task resources and exit routines.
#include "kernel/tasks.h"

#include "kernel/kernel.h"
#include "kernel/memory.h"
#include "kernel/services.h"

namespace kernel {

// The task scope is the only one given an outer link. The block built at the end refers to the
// task context and to the scratch stack inside this object.
Tasks::Tasks(Memory& memory) : memory_(memory) {
  system_ = std::make_unique<host::TaskContext>();
  session_ = std::make_unique<host::TaskContext>();
  task_ = std::make_unique<host::TaskContext>();
  system_->pool = memory_.create_pool(nullptr, system_.get());
  session_->pool = memory_.create_pool(nullptr, session_.get());
  task_->pool = memory_.create_pool(nullptr, task_.get());
  task_->outer = session_.get();
  block_.context = task_.get();
  block_.scratch = &scratch_;
}

Tasks::~Tasks() { end(); }

// The control block gets the address of a member, so this object must stay in place and outlive
// every use of gcb.task.
void Tasks::attach(host::GlobalControlBlock& gcb) { gcb.task = &block_; }

void Tasks::end() {
  if (ended_) return;
  ended_ = true;
}

void Tasks::install(ServiceTable& table) {}

}  // namespace kernel
