// Task contexts with their named slots and named locations, task resources with their
// termination routines, and task exit routines.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/gcb.h"

namespace kernel {

class ServiceTable;
class Memory;

class Tasks {
 public:
  explicit Tasks(Memory& memory);
  ~Tasks();
  void attach(host::GlobalControlBlock& gcb);
  void install(ServiceTable& table);

  // The scopes: the system context, the session (outer) context and the task context,
  // whose outer scope is the session.
  host::TaskContext* system_context() { return system_.get(); }
  host::TaskContext* session_context() { return session_.get(); }
  host::TaskContext* task_context() { return task_.get(); }

  // Runs the exit routines and the termination routines of every resource, once.
  void end();

 private:
  Memory& memory_;
  std::unique_ptr<host::TaskContext> system_, session_, task_;
  host::TaskBlock block_{};
  host::ScratchStack scratch_{};
  bool ended_ = false;
};

}  // namespace kernel
