// Task contexts with their named slots and named locations, task resources with their
// termination routines, and task exit routines.
//
// Scopes: the system context, the session context and the task context, whose enclosing
// (outer) scope is the session. A name is set in one scope. A get of kind 0 looks in the
// given scope and then in each enclosing one, and answers the scope that held the name; a
// get of any other kind looks in the given scope only. Named pointers and named locations
// are separate name spaces.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/gcb.h"
#include "host/records.h"

namespace kernel {

class ServiceTable;
class Memory;

class Tasks {
 public:
  enum class Space { pointer, location };

  explicit Tasks(Memory& memory);
  ~Tasks();
  void attach(host::GlobalControlBlock& gcb);
  void install(ServiceTable& table);

  host::TaskContext* system_context() { return system_.get(); }
  host::TaskContext* session_context() { return session_.get(); }
  host::TaskContext* task_context() { return task_.get(); }

  host::Status set(Space space, host::TaskContext* scope, int32_t kind, const std::string& name,
                   void* value);
  host::Status get(Space space, host::TaskContext* scope, int32_t kind, const std::string& name,
                   void** value, host::TaskContext** owner);
  host::Status remove(host::TaskContext* scope, const std::string& name);

  host::Status create_resource(host::TaskContext* scope, host::RoutineRecord* termination,
                               void** resource);
  host::Status set_resource(void* resource, void* value);
  host::Status add_exit(host::RoutineRecord* routine, void* argument);

  // Ends the task: exit routines run (last registered first), then the termination routine
  // of every resource that holds a value (last created first). Runs once.
  void end();

 private:
  struct Named {
    int32_t kind;
    void* value;
  };
  struct Scope {
    std::map<std::string, Named> pointers, locations;
  };
  // The value comes first: a module reads it through host::TaskResource.
  struct Resource {
    void* value;
    host::TaskContext* scope;
    host::RoutineRecord* termination;
  };
  struct Exit {
    host::RoutineRecord* routine;
    void* argument;
  };
  Scope& scope_of(host::TaskContext* context) { return scopes_[context]; }

  Memory& memory_;
  std::unique_ptr<host::TaskContext> system_, session_, task_;
  host::TaskBlock block_{};
  host::ScratchStack scratch_{};
  std::map<host::TaskContext*, Scope> scopes_;
  std::vector<std::unique_ptr<Resource>> resources_;
  std::vector<Exit> exits_;
  bool ended_ = false;
};

}  // namespace kernel
