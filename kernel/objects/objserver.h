// The object server: what the host publishes before it runs a request whose output goes to
// the object server instead of files, a communication block under "__ZUQ_COMM" and a
// service handle under "__DOSM_SERVICE". The block's callback keeps every text it is handed.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/objserver.h"

namespace kernel {

class Memory;
class Tasks;

class ObjectServer {
 public:
  ObjectServer(Memory& memory, Tasks& tasks);
  ObjectServer(const ObjectServer&) = delete;
  ObjectServer& operator=(const ObjectServer&) = delete;

  // A new block (use count 0) in the server's pool, named in the task context, and the
  // service handle named in the system context. The streams free the block when the last of
  // them goes; the server never touches it after handing it out.
  host::Status publish();
  host::ObjectServerBlock* published() const { return block_; }
  // The pool that holds the blocks, so that a test can see them freed.
  host::PoolObject* pool() const { return pool_; }
  void* service() { return &service_; }

  // The texts the callback took, in order.
  const std::vector<std::string>& texts() const { return texts_; }
  // What the callback answers from now on; a failure takes no text. 0 unless a test asks.
  void set_answer(host::Status answer) { answer_ = answer; }

  // The callback: refuses a block or service it did not hand out.
  host::Status receive(host::ObjectServerBlock* block, void* service, const char* text);

 private:
  Memory& memory_;
  Tasks& tasks_;
  host::PoolObject* pool_;
  host::ObjectServerOwner owner_{};
  int32_t service_ = 0;  // its address is the handle
  host::ObjectServerBlock* block_ = nullptr;
  std::vector<host::ObjectServerBlock*> handed_out_;
  std::vector<std::string> texts_;
  host::Status answer_ = 0;
};

}  // namespace kernel
