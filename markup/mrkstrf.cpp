// ZUN.STREAM_FLATFILE: a host file named by a fileref or a path, optionally inside a location
// (a directory by fileref or path). Written bytes go out as a byte stream in pieces, or, when
// the separator is the single byte 1, as records split at that byte.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "common/classarg.h"
#include "common/classload.h"
#include "common/wzstr.h"
#include "host/files.h"
#include "host/services.h"
#include "markup/mrkstr.h"

namespace kel::stream {

namespace {

using host::AttributeItem;
using host::Object;
using host::Status;

constexpr char blanks[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
constexpr char record_separator_byte = 1;
constexpr int32_t record_mode_length = -20000;
constexpr int32_t stream_mode_length = -8192;
constexpr int32_t host_open_flags = 0x21090;
constexpr int32_t record_file_kind = 1;
constexpr int32_t stream_file_kind = 2;
constexpr int32_t opened_info_items = 309;
constexpr uint32_t position_flags = 4;

struct OpenMode {
  char letter;  // upper case; the lower case letter too
  int32_t flags;
};
constexpr OpenMode open_modes[] = {
    {'I', host::file_mode::input},
    {'O', host::file_mode::output},
    {'U', host::file_mode::update},
};

struct FlatFileFields {
  host::FileHandle* file;  // null when closed
  void* directory;         // a directory handle: never set, members open by fileref
  char fileref[8];         // blank-padded; 8 blanks when none
  char location_fileref[8];
  int32_t position_size;
  void* position;               // pool block the host positions through
  int32_t write_size;           // the largest write and read request
  int32_t fileref_given;        // the creator named the fileref: it is never deassigned here
  host::StringField name;       // 138
  host::StringField file_name;  // 2023
  host::StringField location;   // 784
  int32_t location_kind;        // 1880: 526 when the location is a fileref
  int32_t record_mode;
  char separator;
  kel::GenString pending;  // an unfinished record
  kel::GenString surplus;  // bytes a read was answered beyond its request
  int32_t failed;          // a failure was reported; see report_once
};

FlatFileFields& fields_of(void* object, void* class_argument) {
  return kel::instance_data<FlatFileFields>(object, class_argument);
}

bool is_blank(const char (&fileref)[8]) { return std::memcmp(fileref, blanks, 8) == 0; }

// Named by the stream itself (a path location): deassigned when the file closes.
bool location_assigned_here(const FlatFileFields& f) {
  return f.location_kind != host::attr::fileref && !is_blank(f.location_fileref);
}

int32_t mode_flags(char mode) {
  for (const OpenMode& m : open_modes) {
    if (mode == m.letter || mode == m.letter + ('a' - 'A')) return m.flags;
  }
  return 0;
}

Status write_bytes(host::FileHandle* file, std::string_view bytes) {
  return file->entries->write(file->argument, bytes.data(), static_cast<int32_t>(bytes.size()), 0);
}

// The filerefs this stream assigned go again and their fields are blanked; a fileref the
// creator named stays. Answers the first failure.
Status release_filerefs(Object* self, FlatFileFields& f) {
  Status status = 0;
  if (!f.fileref_given) {
    if (!is_blank(f.fileref)) status = xxrdasg(f.fileref, owner_context(self));
    std::memcpy(f.fileref, blanks, 8);
  }
  if (location_assigned_here(f)) {
    const Status s = xxrdasg(f.location_fileref, owner_context(self));
    if (!host::failed(status)) status = s;
  }
  std::memcpy(f.location_fileref, blanks, 8);
  return status;
}

// Steps 1-4 of close: what an open file holds goes, and so do the filerefs this stream
// assigned.
Status close_file(Object* self, FlatFileFields& f) {
  // 1.
  if (f.position) vmfree_handler(self->pool, f.position, -1, position_flags);
  f.position = nullptr;
  // 2.
  if (!f.file) {
    if (!f.failed) xpmlog(message::set, message::close_not_open);
    return host::status::already_reported;
  }
  // 3. The location's fileref goes too when this stream assigned it for a path.
  Status status = xxclose(f.file);
  if (const Status s = release_filerefs(self, f); !host::failed(status)) status = s;
  // After a failed write the file is not whole: its close does not claim success.
  status = f.failed ? host::status::already_reported : report_once(f.failed, status);
  // 4.
  f.file = nullptr;
  f.directory = nullptr;
  std::memcpy(f.fileref, blanks, 8);
  f.fileref_given = 0;
  kel::ItemList cleared{kel::string_item(host::attr::name, ""),
                        kel::string_item(attr::cleared_text, ""), kel::double_item(attr::size, 0)};
  kel::set_attributes(self, cleared);
  return status;
}

Status flatfile_new(void* info, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  Status status = parent_new(info, class_argument, count, list);
  if (host::failed(status)) return status;
  auto* self = static_cast<Object*>(list[0].value.address);
  FlatFileFields& f = fields_of(self, class_argument);
  const AttributeItem* name = creation_item(count, list, host::attr::name);
  const AttributeItem* fileref = creation_item(count, list, host::attr::fileref);
  const AttributeItem* location = creation_item(count, list, attr::location_text);
  const AttributeItem* kind = creation_item(count, list, attr::location_kind);

  status =
      set_text(self, attr::location, location ? kel::item_text(*location) : std::string_view());
  f.location_kind = kind ? kel::item_int(*kind) : 0;
  if (name && !host::failed(status))
    status = set_text(self, host::attr::name, kel::item_text(*name));
  std::memcpy(f.location_fileref, blanks, 8);
  std::memcpy(f.fileref, blanks, 8);
  if (fileref) {
    const std::string_view text = kel::item_text(*fileref);
    vzmp(text.data(), static_cast<int32_t>(text.size()), f.fileref, 8);
    f.fileref_given = 1;
  }
  if (host::failed(status)) {
    xprrlog(0, status);
    discard(self, list);
  }
  return status;
}

Status flatfile_open(void* object, void* class_argument, int32_t, int32_t count,
                     AttributeItem* list) {
  auto* self = static_cast<Object*>(object);
  FlatFileFields& f = fields_of(object, class_argument);
  // 1.
  const char mode = count > 0 ? static_cast<char>(kel::item_int(list[0])) : '\0';
  const int32_t flags = mode_flags(mode);
  if (!flags) {
    xpmlog(message::set, message::bad_open_mode, static_cast<int>(mode));
    return host::status::already_reported;
  }
  // 2.
  kel::ItemList own{kel::result_item(host::attr::record_separator, host::type::string),
                    kel::result_item(host::attr::encoding, host::type::string),
                    kel::result_item(host::attr::name, host::type::string),
                    kel::result_item(attr::location, host::type::string)};
  if (Status status = kel::get_attributes(self, own); host::failed(status)) return status;
  const std::string_view separator = kel::item_text(own[0]);
  std::string_view encoding = kel::item_text(own[1]);
  const std::string_view name = kel::item_text(own[2]);
  const std::string_view location = kel::item_text(own[3]);
  f.record_mode = separator.size() == 1 && separator[0] == record_separator_byte;
  f.separator = f.record_mode ? separator[0] : '\0';
  f.pending.length = 0;
  f.surplus.length = 0;
  f.failed = 0;
  // 3.
  int32_t record_length = f.record_mode ? record_mode_length : stream_mode_length;
  if (const AttributeItem* item = kel::find_item(list, count, attr::record_length)) {
    record_length = kel::item_int(*item);
  }
  // 4.
  void* context = owner_context(self);
  Status status = 0;
  if (!location.empty() && !name.empty()) {
    if (f.location_kind == host::attr::fileref) {
      vzmp(location.data(), static_cast<int32_t>(location.size()), f.location_fileref, 8);
    } else {
      status = xxrasgn(f.location_fileref, context, nullptr, location.data(),
                       static_cast<int32_t>(location.size()), nullptr);
      if (host::failed(status)) {
        std::memcpy(f.location_fileref, blanks, 8);
        return status;
      }
    }
    status = xxrasgl(f.fileref, context, blanks, f.location_fileref, wzstrip(f.location_fileref, 8),
                     name.data(), static_cast<int32_t>(name.size()), 1, 0, blanks);
  } else if (!name.empty()) {
    status = xxrasgn(f.fileref, context, nullptr, name.data(), static_cast<int32_t>(name.size()),
                     nullptr);
  }
  if (host::failed(status)) {
    // The host has said why the name cannot be used; closing the stream adds nothing.
    f.failed = 1;
    release_filerefs(self, f);
    return status;
  }
  // 5.
  if (encoding.empty()) {
    if (const AttributeItem* item = kel::find_item(list, count, host::attr::encoding)) {
      encoding = kel::item_text(*item);
    }
  }
  int32_t encoding_id = 0;
  if (!encoding.empty()) {
    status = wztxcei(0, encoding.data(), static_cast<int32_t>(encoding.size()), &encoding_id);
    if (!host::failed(status)) status = set_text(self, host::attr::encoding, encoding);
    if (host::failed(status)) {
      release_filerefs(self, f);
      return status;
    }
  }
  // 6.
  host::FileOpenBlock block{};
  block.mode = flags | host_open_flags | (encoding_id ? host::file_mode::encoding : 0);
  block.record_format = f.record_mode ? host::record_format::record : host::record_format::stream;
  block.record_length = record_length;
  block.file_kind = f.record_mode ? record_file_kind : stream_file_kind;
  block.encoding_id = encoding_id;
  status = xxropen(&f.file, f.fileref, context, &block);
  if (host::failed(status)) {
    // The host has said why the file cannot be opened; closing the stream adds nothing.
    f.failed = 1;
    f.file = nullptr;
    release_filerefs(self, f);
    return status;
  }
  // 7.
  host::FileInfo info{};
  status = xxrinfo(f.file, f.fileref, context, opened_info_items, 0, &info);
  if (!host::failed(status)) {
    const std::string_view opened(info.name, static_cast<size_t>(std::max(info.name_length, 0)));
    kel::ItemList given{kel::double_item(attr::size, info.size),
                        kel::string_item(host::attr::file_name, opened)};
    if (name.empty()) given.add(kel::string_item(host::attr::name, opened));
    status = kel::set_attributes(self, given);
  }
  if (!host::failed(status)) {
    f.write_size = info.write_size;
    f.position_size = info.position_size;
    f.position = vmalloc_handler(self->pool, static_cast<size_t>(std::max(f.position_size, 1)),
                                 position_flags);
    if (!f.position) status = no_position_record;
  }
  if (host::failed(status)) {
    // What failed is answered; the file opened for nothing is closed again.
    close_file(self, f);
    f.failed = 0;
  }
  return status;
}

Status flatfile_write(void* object, void* class_argument, int32_t, int32_t count,
                      AttributeItem* list) {
  // 1.
  if (count != 2) {
    xpmlog(message::set, message::write_items, count);
    return host::status::already_reported;
  }
  auto* self = static_cast<Object*>(object);
  FlatFileFields& f = fields_of(object, class_argument);
  if (f.failed) return host::status::already_reported;
  if (!f.file) return report_once(f.failed, host::status::bad_file_handle);
  const auto [data, length] = transfer_items(list, count);
  if (length <= 0) return 0;
  // 2.
  const uint8_t* table = translate_table(self);
  std::string scratch;
  // 4. Records, split at the separator byte.
  if (f.record_mode) {
    Status status =
        split_lines(self->pool, f.pending, data, length, f.separator, [&](std::string_view record) {
          return write_bytes(f.file, translated(record, table, scratch));
        });
    return report_once(f.failed, status);
  }
  // 3. A byte stream, in pieces of at most the write size.
  const int32_t piece = f.write_size > 0 ? f.write_size : length;
  for (int32_t at = 0; at < length; at += piece) {
    const std::string_view bytes(data + at, static_cast<size_t>(std::min(piece, length - at)));
    Status status = write_bytes(f.file, translated(bytes, table, scratch));
    if (host::failed(status)) return report_once(f.failed, status);
  }
  return 0;
}

// The first n surplus bytes go to out and leave the surplus.
void take_surplus(FlatFileFields& f, char* out, int32_t n) {
  std::memcpy(out, f.surplus.data, static_cast<size_t>(n));
  std::memmove(f.surplus.data, f.surplus.data + n, static_cast<size_t>(f.surplus.length - n));
  f.surplus.length -= n;
}

Status flatfile_read(void* object, void* class_argument, int32_t, int32_t count,
                     AttributeItem* list) {
  // 1.
  if (count != 3) {
    xpmlog(message::set, message::read_items, count);
    return host::status::already_reported;
  }
  FlatFileFields& f = fields_of(object, class_argument);
  auto [buffer, wanted] = transfer_items(list, count);
  answer_read(list, count, 0);
  if (!f.file) {
    xprrlog(0, host::status::bad_file_handle);
    return host::status::already_reported;
  }
  // 2. A record longer than asked for is answered whole; what was not asked for is kept
  // for the next read. (Moving the file position back into the record instead would need
  // positions inside records, which files of records here do not have.)
  auto* self = static_cast<Object*>(object);
  int32_t total = 0;
  Status last = 0;
  while (wanted > 0 && last != host::status::end_of_file) {
    if (f.surplus.length > 0) {
      const int32_t n = std::min(wanted, f.surplus.length);
      take_surplus(f, buffer + total, n);
      total += n;
      wanted -= n;
      continue;
    }
    const int32_t ask = f.write_size > 0 ? std::min(wanted, f.write_size) : wanted;
    const char* bytes = nullptr;
    int32_t got = ask;
    last = f.file->entries->read(f.file->argument, &bytes, &got, 0);
    if (last == host::status::end_of_file) break;
    if (!host::failed(last) && got > ask) {
      if (set_gen_string(nullptr, self->pool, &f.surplus, bytes + ask, got - ask, 0,
                         kel::gen::raw_append) != 0) {
        last = host::status::no_memory;
      }
      got = ask;
    }
    if (host::failed(last)) {
      answer_read(list, count, total);
      xprrlog(0, last);
      return host::status::already_reported;
    }
    if (got > 0) std::memcpy(buffer + total, bytes, static_cast<size_t>(got));
    total += got;
    wanted -= got;
  }
  // 3.
  answer_read(list, count, total);
  return last;
}

Status flatfile_seek(void* object, void* class_argument, int32_t, int32_t count,
                     AttributeItem* list) {
  if (count != 1) {
    xpmlog(message::set, message::seek_items);
    return host::status::already_reported;
  }
  auto* self = static_cast<Object*>(object);
  FlatFileFields& f = fields_of(object, class_argument);
  const int32_t position = kel::item_int(list[0]);
  if (position <= 0) {
    xpmlog(message::set, message::seek_not_positive);
    return host::status::already_reported;
  }
  kel::ItemList size{kel::result_item(attr::size, host::type::real)};
  kel::get_attributes(self, size);
  if (position > kel::item_double(size[0])) {
    xpmlog(message::set, message::seek_past_end);
    return host::status::already_reported;
  }
  f.surplus.length = 0;
  Status status = host::status::bad_file_handle;
  if (f.file && f.position) {
    status = f.file->entries->set_offset(f.file->argument, f.position, position);
    if (!host::failed(status)) status = f.file->entries->apply(f.file->argument, f.position);
  }
  if (!host::failed(status)) return status;
  xprrlog(0, status);
  return host::status::already_reported;
}

Status flatfile_close(void* object, void* class_argument, int32_t, int32_t, AttributeItem*) {
  auto* self = static_cast<Object*>(object);
  FlatFileFields& f = fields_of(object, class_argument);
  // A last record needs no separator after it: it is written now, not lost.
  Status status = 0;
  if (f.file && f.record_mode && f.pending.length > 0 && !f.failed) {
    std::string scratch;
    const std::string_view record(f.pending.data, static_cast<size_t>(f.pending.length));
    status = report_once(f.failed,
                         write_bytes(f.file, translated(record, translate_table(self), scratch)));
  }
  f.pending.length = 0;
  f.surplus.length = 0;
  const Status closed = close_file(self, f);
  return host::failed(status) ? status : closed;
}

Status flatfile_flush(void* object, void* class_argument, int32_t, int32_t, AttributeItem*) {
  FlatFileFields& f = fields_of(object, class_argument);
  if (!f.file) return 0;
  if (f.failed) return host::status::already_reported;
  return report_once(f.failed, xxflush(f.file));
}

// The parent's delete runs even when the close fails: the failure is answered, and the
// stream goes all the same instead of staying behind.
Status flatfile_delete(void* object, void* class_argument, int32_t, int32_t, AttributeItem*) {
  auto* self = static_cast<Object*>(object);
  FlatFileFields& f = fields_of(object, class_argument);
  Status status = 0;
  if (f.file) status = flatfile_close(object, class_argument, sel::close, 0, nullptr);
  free_gen_string(self->pool, &f.pending);
  free_gen_string(self->pool, &f.surplus);
  const Status parent = parent_delete(object, class_argument);
  return host::failed(status) ? status : parent;
}

constexpr kel::MethodRegistration flatfile_methods[] = {
    {host::selector::new_object, &flatfile_new, host::registration::class_method},
    {sel::open, &flatfile_open},
    {sel::write, &flatfile_write},
    {sel::read, &flatfile_read},
    {sel::seek, &flatfile_seek},
    {sel::setsize, &refuse_setsize},
    {sel::copy, &refuse_request},
    {sel::close, &flatfile_close},
    {host::selector::delete_object, &flatfile_delete},
    {sel::flush, &flatfile_flush},
};

constexpr host::AttributeTableEntry flatfile_attributes[] = {
    declared(host::attr::write_count),
    declared(attr::byte_count),
    declared(attr::read_answer),
    owned_string(host::attr::name, offsetof(FlatFileFields, name)),
    owned_string(host::attr::file_name, offsetof(FlatFileFields, file_name)),
    owned_string(attr::location, offsetof(FlatFileFields, location)),
};

constexpr host::OwnedStringEntry flatfile_owned_strings[] = {
    owned_entry(offsetof(FlatFileFields, name)),
    owned_entry(offsetof(FlatFileFields, file_name)),
    owned_entry(offsetof(FlatFileFields, location)),
};

}  // namespace

}  // namespace kel::stream

host::Status mrkstrfld(host::ClassLoadRequest* request) {
  using namespace kel::stream;
  return kel::load_class(request, {.name_space = "ZUN",
                                   .class_name = "STREAM_FLATFILE",
                                   .parent = "ZUN.STREAM",
                                   .module_names = module_names,
                                   .class_flags = stream_class_flags,
                                   .instance_size = sizeof(FlatFileFields),
                                   .methods = flatfile_methods,
                                   .attributes = flatfile_attributes,
                                   .owned_strings = flatfile_owned_strings});
}
