// Preferences and encoding names, over the registry and encoding services. Both routines
// take their work space from the task scratch stack and release it to the mark they took on
// entry, on every path.
#include "common/zunnls.h"

#include <cstring>
#include <string>

#include "host/files.h"
#include "host/services.h"

namespace {
constexpr char preferences_key[] = "ZUN\\PREFERENCES\\";  // 16 characters
constexpr int32_t canonical_form = 6;
constexpr int32_t encoding_name_room = 31;
constexpr int32_t registry_read_flags = 32;

// The task scratch stack: a mark is the current chunk's next free byte (null without one).
class ScratchMark {
 public:
  ScratchMark() : stack_(v_global_gcb_anchor->task->scratch) {
    mark_ = stack_->chunk ? stack_->chunk->next_free : nullptr;
  }
  ~ScratchMark() {
    host::ScratchChunk* chunk = stack_->chunk;
    uint8_t* end = chunk ? chunk->data() + chunk->data_size : nullptr;
    if (chunk && mark_ >= chunk->data() && mark_ <= end) {
      chunk->next_free = mark_;
      chunk->bytes_left = end - mark_;
    } else {
      stack_->release(stack_, mark_);
    }
  }
  ScratchMark(const ScratchMark&) = delete;
  ScratchMark& operator=(const ScratchMark&) = delete;

  // n bytes from the current chunk when it has them, else from the stack's allocate entry.
  void* take(size_t n) {
    host::ScratchChunk* chunk = stack_->chunk;
    if (chunk && chunk->bytes_left >= static_cast<int64_t>(n)) {
      stack_->last_block = chunk->next_free;
      chunk->next_free += n;
      chunk->bytes_left -= static_cast<int64_t>(n);
      return stack_->last_block;
    }
    return stack_->allocate(stack_, n, 0);
  }

 private:
  host::ScratchStack* stack_;
  uint8_t* mark_;
};

// Closes an opened registry key on every path.
class OpenKey {
 public:
  explicit OpenKey(void* context) : context_(context) {}
  ~OpenKey() {
    if (key_) xaaclos(context_, key_);
  }
  OpenKey(const OpenKey&) = delete;
  OpenKey& operator=(const OpenKey&) = delete;
  void** address() { return &key_; }
  void* key() const { return key_; }

 private:
  void* context_;
  void* key_ = nullptr;
};
}  // namespace

void zunnlsg(void* context, const char* name_space, const char* value_name, char* buffer,
             int32_t* length) {
  int32_t capacity = *length;
  *length = 0;
  ScratchMark mark;
  if (!name_space) {
    zunnlse(context, nullptr, 0, buffer, length);
    return;
  }
  std::string key = std::string(preferences_key) + name_space;
  OpenKey open(context);
  if (host::failed(xaaopen(context, nullptr, key.data(), static_cast<int32_t>(key.size()), open.address())))
    return;
  int32_t longest = 0;
  if (host::failed(xaaqkey(context, open.key(), nullptr, nullptr, nullptr, nullptr, &longest, 0, 0)))
    return;
  size_t room = (static_cast<size_t>(longest) + 3) & ~size_t{3};
  void* value = mark.take(room);
  if (!value && room) return;
  int32_t type = 0;
  int32_t value_length = longest;
  std::string name = value_name ? value_name : "";
  if (host::failed(xaaqval(context, open.key(), name.data(), static_cast<int32_t>(name.size()), &type,
                           value, &value_length, registry_read_flags, 0)))
    return;
  // A preference is a text: the bytes of a number would be written as they lie in memory.
  if (type != host::registry_type::text) {
    xpslog("%zThe registry value %s of key %s is not a text; it is not used.", name.c_str(),
           key.c_str());
    return;
  }
  int32_t n = value_length < capacity ? value_length : capacity;
  if (n > 0) std::memcpy(buffer, value, n);
  *length = n < 0 ? 0 : n;
}

void zunnlse(void*, const char* name, int32_t name_length, char* buffer, int32_t* length) {
  *length = 0;
  ScratchMark mark;
  int32_t id = 0;
  if (name_length != 0) {
    if (host::failed(wztxcei(0, name, name_length, &id))) id = 0;
  } else {
    id = v_global_gcb_anchor->encoding->current_id;
  }
  if (id == 0) return;
  char canonical[encoding_name_room + 1];
  int32_t n = encoding_name_room;
  if (host::failed(wztxcnm(id, canonical_form, canonical, &n)) || n <= 0) return;
  std::memcpy(buffer, canonical, n);
  *length = n;
}
