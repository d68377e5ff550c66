// The member stream services (xysopen, xysclos, xyswrit, xysread) over temporary files: a
// collection is a set of members by name; a member's file holds what was written to it, in
// the order written, until its collection closes.
#include "kernel/files/member_streams.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "kernel/core/kernel.h"
#include "kernel/core/log.h"
#include "kernel/core/services.h"
#include "kernel/files/files.h"

namespace kernel {

namespace {
constexpr int32_t message_set = 990;
constexpr int32_t write_failed = 13;  // (path, reason)
constexpr int32_t kind_collection = 1;
constexpr int32_t kind_member = 16;
constexpr int32_t mode_read = 1;
constexpr int32_t mode_write = 2;
constexpr size_t read_ahead_after_run = 4096;
}  // namespace

// A member's file is written and read back a block of file_stream_block bytes at a time (a
// long document's body is megabytes): words and short runs gather in the block, and a long
// run goes to the system with the block before it in one call, or comes from it straight into
// the reader's buffer, never copied on its way.
struct MemberStreams::Member {
  Collection* owner;
  std::string path;
  int fd = -1;  // -1 while closed
  int32_t mode = 0;
  std::string block;  // written and not yet handed to the system
  std::unique_ptr<char[]> ahead;  // read ahead: ahead_size bytes, the next at block_at
  size_t ahead_size = 0;
  size_t block_at = 0;

  bool open_file(int flags) {
    fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
    block.clear();
    block_at = ahead_size = 0;
    if (fd >= 0 && (flags & O_CREAT) && block.capacity() < file_stream_block)
      block.reserve(file_stream_block);
    return fd >= 0;
  }

  // Hands the block, and then the run when one is given, to the system; false when a write
  // fails.
  bool hand_over(const char* run = nullptr, size_t length = 0) {
    iovec parts[2] = {{block.data(), block.size()}, {const_cast<char*>(run), length}};
    int count = run && length ? 2 : 1;
    iovec* part = parts;
    for (;;) {
      while (count > 0 && part->iov_len == 0) {
        ++part;
        --count;
      }
      if (count == 0) break;
      const ssize_t n = ::writev(fd, part, count);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      // A short write: what is left of the parts goes in the next call.
      for (size_t left = static_cast<size_t>(n); left > 0;) {
        if (part->iov_len == 0) {
          ++part;
          --count;
          continue;
        }
        const size_t step = std::min(left, part->iov_len);
        part->iov_base = static_cast<char*>(part->iov_base) + step;
        part->iov_len -= step;
        left -= step;
      }
    }
    block.clear();
    return true;
  }

  bool put(const void* bytes, size_t length) {
    if (length >= file_stream_block / 2) return hand_over(static_cast<const char*>(bytes), length);
    if (block.size() + length > file_stream_block && !hand_over()) return false;
    block.append(static_cast<const char*>(bytes), length);
    return true;
  }

  // Reads length bytes into out; false when the file ends (or fails) first.
  bool take(void* out, size_t length) {
    auto* to = static_cast<char*>(out);
    // Read ahead into a block never cleared: a page is touched only when bytes come into it.
    if (!ahead) ahead.reset(new char[file_stream_block]);
    for (;;) {
      const size_t step = std::min(length, ahead_size - block_at);
      std::memcpy(to, ahead.get() + block_at, step);
      to += step;
      length -= step;
      block_at += step;
      if (length == 0) return true;
      // The rest straight into the reader's buffer, and what follows behind it: a whole block
      // after a short read, a page after a long one (the next long run is read the same way,
      // not copied from the block).
      block_at = ahead_size = 0;
      iovec parts[2] = {{to, length},
                        {ahead.get(), length >= file_stream_block / 2 ? read_ahead_after_run
                                                                      : file_stream_block}};
      const ssize_t n = ::readv(fd, parts, 2);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      const size_t got = static_cast<size_t>(n);
      if (got < length) {
        to += got;
        length -= got;
        continue;
      }
      ahead_size = got - length;
      return true;
    }
  }

  // Closes the file, handing over what a written one still holds; false when that fails.
  bool close_file() {
    bool done = mode != mode_write || hand_over();
    if (::close(fd) != 0) done = false;
    fd = -1;
    block.clear();
    block_at = ahead_size = 0;
    return done;
  }
};

struct MemberStreams::Collection {
  int32_t number;
  int32_t files = 0;
  bool failure_logged = false;  // a failed write is logged once for the collection
  std::map<std::string, std::unique_ptr<Member>> members;
};

MemberStreams::MemberStreams() = default;
MemberStreams::~MemberStreams() { end(); }

void MemberStreams::end() {
  while (!collections_.empty()) close(collections_.begin()->first);
}

MemberStreams::Member* MemberStreams::member(void* handle) {
  for (auto& [collection, owned] : collections_)
    for (auto& [name, m] : owned->members)
      if (m.get() == handle) return m.get();
  return nullptr;
}

host::Status MemberStreams::open(void* collection, void** handle, const char* name,
                                 int32_t length, int32_t kind, int32_t mode) {
  if (!handle) return host::status::bad_request;
  *handle = nullptr;
  if (kind == kind_collection) {
    auto made = std::make_unique<Collection>();
    made->number = ++next_collection_;
    Collection* c = made.get();
    collections_.emplace(c, std::move(made));
    *handle = c;
    return host::status::ok;
  }
  auto found = collections_.find(static_cast<Collection*>(collection));
  if (kind != kind_member || found == collections_.end() || !name || length <= 0 ||
      (mode != mode_read && mode != mode_write))
    return host::status::bad_request;
  Collection& c = *found->second;
  const std::string key(name, static_cast<size_t>(length));
  auto it = c.members.find(key);
  if (mode == mode_read) {
    if (it == c.members.end() || it->second->fd >= 0) return host::status::file_not_opened;
    Member& m = *it->second;
    if (!m.open_file(O_RDONLY)) return host::status::file_not_opened;
    m.mode = mode_read;
    *handle = &m;
    return host::status::ok;
  }
  if (it != c.members.end() && it->second->fd >= 0) return host::status::file_not_opened;
  if (it == c.members.end()) {
    const std::string& directory = current().files().temporary_directory();
    if (directory.empty()) return host::status::file_not_opened;
    auto m = std::make_unique<Member>();
    m->owner = &c;
    m->path = directory + "/members" + std::to_string(c.number) + "_" +
              std::to_string(++c.files) + ".tmp";
    it = c.members.emplace(key, std::move(m)).first;
  }
  Member& m = *it->second;
  if (!m.open_file(O_RDWR | O_CREAT | O_TRUNC)) return host::status::file_not_opened;
  m.mode = mode_write;
  *handle = &m;
  return host::status::ok;
}

host::Status MemberStreams::close(void* handle) {
  if (auto found = collections_.find(static_cast<Collection*>(handle));
      found != collections_.end()) {
    host::Status status = host::status::ok;
    for (auto& [name, m] : found->second->members) {
      if (m->fd >= 0 && !m->close_file()) status = host::status::file_io;
      std::error_code ec;
      std::filesystem::remove(m->path, ec);
    }
    collections_.erase(found);
    return status;
  }
  Member* m = member(handle);
  if (!m || m->fd < 0) return host::status::bad_file_handle;
  return m->close_file() ? host::status::ok : host::status::file_io;
}

host::Status MemberStreams::write(void* handle, const char* format, va_list args) {
  Member* m = member(handle);
  if (!m || m->fd < 0 || m->mode != mode_write || !format) return host::status::bad_request;
  bool written = !fail_writes_;
  for (const char* f = format; *f; ++f) {
    if (*f == 'i') {
      const int32_t word = va_arg(args, int32_t);
      written = written && m->put(&word, sizeof word);
    } else if (f[0] == '*' && f[1] == 'c') {
      ++f;
      const int32_t count = va_arg(args, int32_t);
      const char* bytes = va_arg(args, const char*);
      if (count < 0 || (count > 0 && !bytes)) return host::status::bad_request;
      written = written && m->put(&count, sizeof count) && m->put(bytes, static_cast<size_t>(count));
    } else {
      return host::status::bad_request;
    }
  }
  if (written) return host::status::ok;
  if (!m->owner->failure_logged) {
    m->owner->failure_logged = true;
    current().log().message(message_set, write_failed, m->path.c_str(),
                            fail_writes_ ? "no space left on device" : std::strerror(errno));
  }
  return host::status::file_io;
}

host::Status MemberStreams::read(void* handle, const char* format, va_list args) {
  Member* m = member(handle);
  if (!m || m->fd < 0 || m->mode != mode_read || !format) return host::status::bad_request;
  for (const char* f = format; *f; ++f) {
    if (*f == 'i') {
      auto* word = va_arg(args, int32_t*);
      if (!word) return host::status::bad_request;
      if (!m->take(word, sizeof *word)) return host::status::end_of_file;
    } else if (f[0] == '*' && f[1] == 'c') {
      ++f;
      const int32_t count = va_arg(args, int32_t);
      char* bytes = va_arg(args, char*);
      if (count < 0 || (count > 0 && !bytes)) return host::status::bad_request;
      if (count > 0 && !m->take(bytes, static_cast<size_t>(count))) return host::status::end_of_file;
    } else {
      return host::status::bad_request;
    }
  }
  return host::status::ok;
}

namespace {
MemberStreams& streams() { return current().files().member_streams(); }

host::Status k_xysopen(void* collection, void** handle, const char* name, int32_t length,
                       int32_t, int32_t kind, int32_t mode, void*) {
  return streams().open(collection, handle, name, length, kind, mode);
}
host::Status k_xysclos(void* handle, int32_t) { return streams().close(handle); }
host::Status k_xyswrit(void* handle, const char* format, va_list args) {
  return streams().write(handle, format, args);
}
host::Status k_xysread(void* handle, const char* format, va_list args) {
  return streams().read(handle, format, args);
}
}  // namespace

void MemberStreams::install(ServiceTable& table) {
  KERNEL_INSTALL(table, xysopen, &k_xysopen);
  KERNEL_INSTALL(table, xysclos, &k_xysclos);
  KERNEL_INSTALL(table, xyswrit, &k_xyswrit);
  KERNEL_INSTALL(table, xysread, &k_xysread);
}

}  // namespace kernel
