// The markup streams: ZUN.STREAM and the four streams under it (flat file, memory, object
// server, catalog entry). Here are their selectors and attribute codes, the loaders kelmrk
// routes to, and what the stream files share: sends to the stream itself, the line splitter
// and translation through the stream's table.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/attrs.h"
#include "common/classarg.h"
#include "common/genstr.h"
#include "host/objects.h"

namespace kel::stream {

// Selectors the streams answer.
namespace sel {
constexpr int32_t open = 708;
constexpr int32_t write = 899;
constexpr int32_t read = 136;
constexpr int32_t seek = 941;
constexpr int32_t setsize = 942;
constexpr int32_t copy = 168;
constexpr int32_t close = 494;
constexpr int32_t flush = 355;
}  // namespace sel

// Attribute codes of the streams besides the shared ones of host/codes.h.
namespace attr {
constexpr int16_t cleared_text = 269;  // a text a flat file clears when it closes
constexpr int16_t attached = 233;      // an object a caller may attach
constexpr int16_t size = 381;          // bytes written (memory) or file size (flat file)
constexpr int16_t location = 784;      // a directory or a library and catalog
constexpr int16_t byte_count = 938;
constexpr int16_t read_answer = 939;    // bytes a read answered
constexpr int16_t record_length = 940;  // of a flat file's open
constexpr int16_t append = 943;         // of a memory stream's copy: the target stays open
constexpr int16_t memory_mode = 1582;   // 'I' or 'O', of a memory stream's open
constexpr int16_t location_text = 1870;
constexpr int16_t location_kind = 1880;  // 526 a fileref, 1866 a library and catalog
}  // namespace attr

// Statuses of the streams' own.
constexpr host::Status no_position_record = host::make_status(0x8000801E);
constexpr host::Status wrong_entry_type = host::make_status(0x801220E8);

// Messages of set 580 (texts are the host's).
namespace message {
constexpr int32_t set = 580;
constexpr int32_t no_copy = 79;
constexpr int32_t no_setsize = 80;
constexpr int32_t close_not_open = 81;
constexpr int32_t bad_open_mode = 82;  // (the character)
constexpr int32_t read_items = 84;     // (the item count)
constexpr int32_t seek_items = 85;
constexpr int32_t write_items = 86;  // (the item count)
constexpr int32_t seek_not_positive = 87;
constexpr int32_t seek_past_end = 88;
constexpr int32_t trantab_option = 239;  // (length, table name)
}  // namespace message

// What the stream classes' definitions share.
inline constexpr const char* module_names[] = {"KELMRK  "};
constexpr int32_t stream_class_flags =
    host::class_flags::own_block | host::class_flags::owned_strings;

constexpr host::AttributeTableEntry owned_string(int16_t code, size_t offset) {
  return {.code = code,
          .offset = static_cast<int32_t>(offset),
          .flags = host::attribute_flags::owned_string,
          .type = host::type::string};
}
constexpr host::AttributeTableEntry field(int16_t code, size_t offset, int16_t type) {
  return {.code = code,
          .offset = static_cast<int32_t>(offset),
          .flags = host::attribute_flags::ordinary,
          .type = type};
}
// An attribute the class declares without a field (the byte counts 937-939).
constexpr host::AttributeTableEntry declared(int16_t code) {
  return {.code = code,
          .offset = -1,
          .flags = host::attribute_flags::ordinary,
          .type = host::type::value32};
}
constexpr host::OwnedStringEntry owned_entry(size_t offset) {
  return {host::attribute_flags::owned_string_entry, static_cast<int32_t>(offset)};
}

// The item after the result item of a new, by code (later items win, continuations
// followed); null when the creator did not give it.
host::AttributeItem* creation_item(int32_t count, host::AttributeItem* list, int16_t code);
// A half-made stream goes through its own delete slot, and leaves no object in item 0.
void discard(host::Object* object, host::AttributeItem* list);

// The buffer and byte count of a write or read: items 504 and 937, else the first two
// items. Without a buffer there are no bytes.
struct Transfer {
  char* buffer;
  int32_t count;
};
Transfer transfer_items(host::AttributeItem* list, int32_t count);
// A read's answer {939, type 4, bytes read}, into the item 939 or else the third.
void answer_read(host::AttributeItem* list, int32_t count, int32_t bytes);

// Routines several streams register: an answer of 0 that does nothing; the refusal of a
// request the stream cannot serve (copy, and read and seek where it cannot), message
// 580/79; the refusal of setsize, message 580/80.
host::Status answer_zero(void*, void*, int32_t, int32_t, host::AttributeItem*);
host::Status refuse_request(void*, void*, int32_t, int32_t, host::AttributeItem*);
host::Status refuse_setsize(void*, void*, int32_t, int32_t, host::AttributeItem*);

// Gets and sets on the stream itself through its get and set slots.
host::Status set_text(host::Object* object, int16_t code, std::string_view text);
// The stream's translate table (attribute 898), null when it has none.
const uint8_t* translate_table(host::Object* object);

// The scope of named slots and options: the task context. The kernel makes each object's
// pool its own owner context, which is no scope of named slots.
host::TaskContext* task_scope();
// The owner context of the object's pool, which file and catalog services are handed.
void* owner_context(const host::Object* object);

// A write that fails is reported once: the first failure is logged and marks the stream
// failed; it and every later one answer 0x80008020, so that nothing after it claims success.
host::Status report_once(int32_t& failed, host::Status status);

// The bytes through the table: the text itself without a table, else a translated copy in
// scratch, so that the caller's buffer stays as it was.
std::string_view translated(std::string_view text, const uint8_t* table, std::string& scratch);

// Splits written bytes into lines at each separator byte. Each complete line, the pending
// bytes joined with those before the separator, goes to emit(line) and the pending bytes
// are emptied; the first failure stops. Bytes after the last separator join the pending
// bytes. Answers 0, emit's failure, or 0x80000803 when the pending bytes cannot grow.
template <typename Emit>
host::Status split_lines(host::PoolObject* pool, kel::GenString& pending, const char* data,
                         int32_t count, char separator, Emit emit) {
  std::string_view rest(data, count > 0 ? static_cast<size_t>(count) : 0);
  for (size_t at = rest.find(separator); at != std::string_view::npos; at = rest.find(separator)) {
    host::Status status;
    if (pending.length > 0) {
      if (append_gen_string(nullptr, pool, &pending, rest.data(), static_cast<int32_t>(at), 0,
                            kel::gen::raw_append) != 0) {
        return host::status::no_memory;
      }
      status = emit(std::string_view(pending.data, static_cast<size_t>(pending.length)));
      pending.length = 0;
    } else {
      status = emit(rest.substr(0, at));
    }
    if (host::failed(status)) return status;
    rest.remove_prefix(at + 1);
  }
  if (rest.empty()) return 0;
  if (append_gen_string(nullptr, pool, &pending, rest.data(), static_cast<int32_t>(rest.size()), 0,
                        kel::gen::raw_append) != 0) {
    return host::status::no_memory;
  }
  return 0;
}

}  // namespace kel::stream

// The loaders kelmrk's main routes "zun" requests to.
host::Status mrkstrld(host::ClassLoadRequest* request);   // "stream"
host::Status mrkstrmld(host::ClassLoadRequest* request);  // "stream_memory"
host::Status mrkstrfld(host::ClassLoadRequest* request);  // "stream_flatfile"
host::Status mrkstrold(host::ClassLoadRequest* request);  // "stream_objectserver"
host::Status mrkstrcld(host::ClassLoadRequest* request);  // "stream_catalog"
