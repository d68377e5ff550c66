// Member streams: anonymous collections of named members, each member a sequence of words
// and counted byte runs kept in a temporary file, so a long document does not grow in
// memory. A collection goes when it is closed or when the kernel ends.
#pragma once
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "host/status.h"

namespace kernel {

class ServiceTable;

class MemberStreams {
 public:
  struct Member;
  struct Collection;

  MemberStreams();
  ~MemberStreams();
  void install(ServiceTable& table);
  // Closes and removes every collection still open. Runs at the kernel's end.
  void end();
  size_t open_collections() const { return collections_.size(); }

  host::Status open(void* collection, void** handle, const char* name, int32_t length,
                    int32_t kind, int32_t mode);
  host::Status close(void* handle);
  host::Status write(void* handle, const char* format, va_list args);
  host::Status read(void* handle, const char* format, va_list args);

  // Failure switch for tests: every member write fails (as a full disk would) while on.
  void fail_writes(bool on) { fail_writes_ = on; }

 private:
  Member* member(void* handle);
  std::map<Collection*, std::unique_ptr<Collection>> collections_;
  int32_t next_collection_ = 0;
  bool fail_writes_ = false;
};

}  // namespace kernel
