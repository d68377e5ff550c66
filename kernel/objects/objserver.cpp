// The object server's communication blocks and the callback that keeps the texts.
#include "kernel/objects/objserver.h"

#include <algorithm>

#include "kernel/core/kernel.h"
#include "kernel/core/memory.h"
#include "kernel/core/tasks.h"

namespace kernel {

namespace {
// The block stores this function's address, so nothing can be captured; the server is found
// through current() on each call.
host::Status callback(host::ObjectServerBlock* block, void* service, const char* text) {
  return current().object_server().receive(block, service, text);
}
}  // namespace

ObjectServer::ObjectServer(Memory& memory, Tasks& tasks)
    : memory_(memory), tasks_(tasks), pool_(memory.create_pool(nullptr, tasks.task_context())) {
  owner_.pool = pool_;
}

host::Status ObjectServer::publish() {
  auto* block = static_cast<host::ObjectServerBlock*>(
      memory_.allocate(pool_, sizeof(host::ObjectServerBlock), host::pool_flags::zero_fill));
  if (!block) return host::status::no_memory;
  *block = host::ObjectServerBlock{};
  // owner_ is a member that already names pool_, so the block's owner pointer holds while this
  // server exists.
  block->owner = &owner_;
  block->callback = &callback;
  block_ = block;
  // Kept for receive to compare with. The entry is never dereferenced, because the streams may
  // have freed the block by then.
  handed_out_.push_back(block);
  tasks_.set(Tasks::Space::pointer, tasks_.task_context(), 0,
             host::object_server::communication_slot, block);
  tasks_.set(Tasks::Space::pointer, tasks_.system_context(), 0, host::object_server::service_slot,
             &service_);
  return 0;
}

host::Status ObjectServer::receive(host::ObjectServerBlock* block, void* service,
                                   const char* text) {
  // Block and service are matched by address alone, which also holds for a block that has been
  // freed.
  if (!text || service != &service_ ||
      std::find(handed_out_.begin(), handed_out_.end(), block) == handed_out_.end()) {
    return host::status::bad_request;
  }
  // A failure set beforehand is returned before the text is stored, so texts_ holds just what was
  // accepted.
  if (host::failed(answer_)) return answer_;
  texts_.emplace_back(text);
  return 0;
}

}  // namespace kernel
