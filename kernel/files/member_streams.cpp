// The member stream services (xysopen, xysclos, xyswrit, xysread) over temporary files: a
// collection is a set of members by name; a member's file holds what was written to it, in
// the order written, until its collection closes.
#include "kernel/files/member_streams.h"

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
}  // namespace

struct MemberStreams::Member {
  Collection* owner;
  std::string path;
  std::FILE* file = nullptr;  // null while closed
  int32_t mode = 0;
  // The file's stream's buffer (a long document's body is megabytes, written and read back in
  // blocks of file_stream_block bytes).
  std::unique_ptr<char[]> buffer;

  // Opens the file in the C library's mode; false when it does not open.
  bool open_file(const char* how) {
    file = std::fopen(path.c_str(), how);
    if (!file) return false;
    if (!buffer) buffer.reset(new char[file_stream_block]);
    std::setvbuf(file, buffer.get(), _IOFBF, file_stream_block);
    return true;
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
    if (it == c.members.end() || it->second->file) return host::status::file_not_opened;
    Member& m = *it->second;
    if (!m.open_file("rb")) return host::status::file_not_opened;
    m.mode = mode_read;
    *handle = &m;
    return host::status::ok;
  }
  if (it != c.members.end() && it->second->file) return host::status::file_not_opened;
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
  if (!m.open_file("w+b")) return host::status::file_not_opened;
  m.mode = mode_write;
  *handle = &m;
  return host::status::ok;
}

host::Status MemberStreams::close(void* handle) {
  if (auto found = collections_.find(static_cast<Collection*>(handle));
      found != collections_.end()) {
    host::Status status = host::status::ok;
    for (auto& [name, m] : found->second->members) {
      if (m->file && std::fclose(m->file) != 0) status = host::status::file_io;
      m->file = nullptr;
      std::error_code ec;
      std::filesystem::remove(m->path, ec);
    }
    collections_.erase(found);
    return status;
  }
  Member* m = member(handle);
  if (!m || !m->file) return host::status::bad_file_handle;
  const int closed = std::fclose(m->file);
  m->file = nullptr;
  return closed == 0 ? host::status::ok : host::status::file_io;
}

host::Status MemberStreams::write(void* handle, const char* format, va_list args) {
  Member* m = member(handle);
  if (!m || !m->file || m->mode != mode_write || !format) return host::status::bad_request;
  bool written = !fail_writes_;
  for (const char* f = format; *f; ++f) {
    if (*f == 'i') {
      const int32_t word = va_arg(args, int32_t);
      written = written && std::fwrite(&word, sizeof word, 1, m->file) == 1;
    } else if (f[0] == '*' && f[1] == 'c') {
      ++f;
      const int32_t count = va_arg(args, int32_t);
      const char* bytes = va_arg(args, const char*);
      if (count < 0 || (count > 0 && !bytes)) return host::status::bad_request;
      written = written && std::fwrite(&count, sizeof count, 1, m->file) == 1 &&
                (count == 0 || std::fwrite(bytes, 1, static_cast<size_t>(count), m->file) ==
                                   static_cast<size_t>(count));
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
  if (!m || !m->file || m->mode != mode_read || !format) return host::status::bad_request;
  for (const char* f = format; *f; ++f) {
    if (*f == 'i') {
      auto* word = va_arg(args, int32_t*);
      if (!word) return host::status::bad_request;
      if (std::fread(word, sizeof *word, 1, m->file) != 1) return host::status::end_of_file;
    } else if (f[0] == '*' && f[1] == 'c') {
      ++f;
      const int32_t count = va_arg(args, int32_t);
      char* bytes = va_arg(args, char*);
      if (count < 0 || (count > 0 && !bytes)) return host::status::bad_request;
      if (count > 0 &&
          std::fread(bytes, 1, static_cast<size_t>(count), m->file) != static_cast<size_t>(count))
        return host::status::end_of_file;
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
