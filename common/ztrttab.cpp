// Reading and writing translate-table entries through the host-file services. The entry is
// closed on every path after a successful open.
#include "common/ztrttab.h"

#include <algorithm>
#include <cstring>

#include "common/wzstr.h"
#include "host/services.h"

namespace {
// Moves 256-byte tables between caller buffers and catalog entries. A name is bounded or trimmed
// to a length, open_block builds the request from it, and an Entry object holds the handle while
// records are read or written. Reading depends on record order: the type of the first record
// decides whether it is the first or the second table, and writing keeps that same order.
constexpr char table_type[8] = {'T', 'R', 'A', 'N', 'T', 'A', 'B', ' '};
constexpr int16_t first_record = 94;
constexpr int16_t second_record = 95;
constexpr int32_t table_size = 256;
constexpr int16_t written_record_length = 512;

// Names the host keeps under another name: tried once more when the first is absent.
struct OtherName {
  const char* name;
  const char* instead;
};
// Matched against the upper-cased name, so these must be upper case. The substitute is not looked
// up here again.
constexpr OtherName other_names[] = {{"NORWEGIA", "DANISH"}, {"FINNISH", "SWEDISH"}};

// The length is copied unchecked and must already be bounded, as name_length does. The name
// carries neither NUL nor padding; name_length in the block tells its end.
host::EntryBlock open_block(const char* name, int16_t length, int32_t mode) {
  host::EntryBlock block{};
  block.name_length = length;
  std::memcpy(block.name, name, length);
  std::memcpy(block.type, table_type, sizeof table_type);
  if (mode == host::member_mode::write) block.record_length = written_record_length;
  block.mode = mode;
  return block;
}

// Sole owner of one handle; a copy would close it twice. open does not close a handle already
// held, so it may be repeated only after an open that gave none.
class Entry {
 public:
  Entry() = default;
  ~Entry() { close(); }
  Entry(const Entry&) = delete;
  Entry& operator=(const Entry&) = delete;
  host::Status open(host::EntryBlock& block) { return xhoopen(0, &block, &handle_); }
  host::Status close() {
    host::Status status = handle_ ? xhoclos(handle_) : 0;
    // Cleared so that the destructor does nothing after an explicit close.
    handle_ = nullptr;
    return status;
  }
  // Reads one record of at most 256 bytes into table.
  host::Status read(uint8_t* table, int16_t* type) {
    host::RecordBlock record{};
    record.record = table;
    record.length = table_size;
    // The type is handed out even when the read fails, so callers must test the status before
    // using it.
    host::Status status = xhoread(handle_, &record);
    *type = record.type;
    return status;
  }
  host::Status write(const uint8_t* table, int16_t type) {
    host::RecordBlock record{};
    record.record = const_cast<uint8_t*>(table);
    record.length = table_size;
    record.type = type;
    return xhowrit(handle_, &record);
  }

 private:
  void* handle_ = nullptr;
};

int16_t name_length(const TranslateTableName* name) {
  // Keeps later copies inside text: a length of -5 becomes 0 and 40 becomes 32.
  return static_cast<int16_t>(std::clamp<int>(name->length, 0, sizeof name->text));
}

TranslateTableName from_name8(const char* name8) {
  TranslateTableName name{};
  // All 8 bytes must be readable, since a NUL does not end the name. "DANISH  " gets length 6.
  name.length = static_cast<int16_t>(wzstrip(name8, 8));
  std::memset(name.text, ' ', sizeof name.text);
  std::memcpy(name.text, name8, name.length);
  return name;
}
}  // namespace

int32_t zgettab(const TranslateTableName* name, uint8_t* first, uint8_t* second) {
  if (!first && !second) return 0;
  int16_t length = name_length(name);
  char upper[sizeof name->text];
  const uint8_t* to_upper = v_global_gcb_anchor->upper_case;
  for (int16_t i = 0; i < length; ++i) upper[i] = static_cast<char>(to_upper[static_cast<uint8_t>(name->text[i])]);

  Entry entry;
  host::EntryBlock block = open_block(upper, length, host::member_mode::read);
  host::Status status = entry.open(block);
  if (host::same_status(status, host::status::no_entry)) {
    for (const auto& other : other_names) {
      // Lengths are compared first, so memcmp reads only the part of upper that was filled.
      if (std::strlen(other.name) != static_cast<size_t>(length) || std::memcmp(upper, other.name, length)) continue;
      block = open_block(other.instead, static_cast<int16_t>(std::strlen(other.instead)), host::member_mode::read);
      status = entry.open(block);
      break;
    }
  }
  if (host::failed(status)) return status;

  // Read into a local buffer because the type is known only afterwards; a second table must not
  // land in the caller's first.
  uint8_t table[table_size] = {};
  int16_t type = 0;
  status = entry.read(table, &type);
  if (host::same_status(status, host::status::end_of_records)) return 2;
  if (status != 0) return status;
  if (type == second_record) {
    if (second) std::memcpy(second, table, table_size);
    return first ? 1 : 0;
  }
  if (first) std::memcpy(first, table, table_size);
  if (!second) return 0;
  status = entry.read(second, &type);
  // Differs from the 2 for an empty entry: the first record was read, and first, if given, is
  // already filled.
  if (host::same_status(status, host::status::end_of_records)) return host::status::end_of_records;
  return status;
}

int32_t zgetttb(const char* name8, uint8_t* first, uint8_t* second) {
  TranslateTableName name = from_name8(name8);
  return zgettab(&name, first, second);
}

int32_t zputtab(const TranslateTableName* name, const uint8_t* first, const uint8_t* second) {
  Entry entry;
  host::EntryBlock block = open_block(name->text, name_length(name), host::member_mode::write);
  host::Status status = entry.open(block);
  if (host::failed(status)) return status;
  // Drops a nonzero status that did not count as a failed open; otherwise it would suppress the
  // second write when first is null.
  status = 0;
  if (first) status = entry.write(first, first_record);
  if (status == 0 && second) status = entry.write(second, second_record);
  // A close that fails loses what was written, so it counts when the writes succeeded.
  host::Status closed = entry.close();
  // A write error takes precedence over whatever the close answered.
  return status == 0 ? closed : status;
}

int32_t zputttb(const char* name8, const uint8_t* first, const uint8_t* second) {
  TranslateTableName name = from_name8(name8);
  return zputtab(&name, first, second);
}
