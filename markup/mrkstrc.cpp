// The catalog-entry stream, loaded for "zun"."stream_catalog": markup written into an entry of
// a host catalog, one record per output line. Its definition block carries the names of the
// object-server stream; the host keys the class by the request, so both live side by side.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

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

constexpr int16_t line_record_type = 1;
constexpr int32_t writer_flags = 1;

// The two handles are filled by open_entry while the stream is being created and go back to null
// in catalog_close, which tests each one on its own. An instance can therefore hold an open
// catalog without an entry, as it does when the entry fails to open.
struct CatalogFields {
  int32_t reserved_0;
  host::StringField name;      // 138: entry name and type
  host::StringField location;  // 784: library and catalog
  void* catalog;               // null when closed
  void* entry;                 // null when closed
  host::RecordBlock record;    // handed to xlmwrit
  char reserved_1[8];
  kel::GenString pending;  // an unfinished line
  int32_t failed;          // a failure was reported; see report_once
};

CatalogFields& fields_of(void* object, void* class_argument) {
  return kel::instance_data<CatalogFields>(object, class_argument);
}

// The two parts of a dotted name: "library.catalog", "entry.type". A name of one part
// leaves the first empty.
Status split_name(std::string_view text, std::string& work, std::string_view& first,
                  std::string_view& second) {
  // One byte more than the text, so even an empty name hands znamdiv a buffer of at least one
  // byte.
  work.assign(text.size() + 1, '\0');
  host::NamePart parts[2] = {};
  const Status status = znamdiv(2, text.data(), static_cast<int32_t>(text.size()), work.data(), 2,
                                &parts[0], &parts[1]);
  if (host::failed(status)) return status;
  // A negative length is taken as 0; cast to size_t as it stands it would become a huge view.
  first = std::string_view(parts[0].text, static_cast<size_t>(std::max(parts[0].length, 0)));
  second = std::string_view(parts[1].text, static_cast<size_t>(std::max(parts[1].length, 0)));
  return 0;
}

// A name of up to 32 characters, blank-padded, with its 16-bit length.
void fill_name(int16_t& length, char (&name)[32], std::string_view text) {
  // The cut to 32 comes before the narrowing to 16 bits, so the length fits. A 40-character name
  // keeps its first 32 characters and gets length 32; a name of 5 gets length 5 and 27 blanks.
  length = static_cast<int16_t>(std::min(text.size(), sizeof name));
  vzmp(text.data(), length, name, sizeof name);
}

// Both names are split before anything is opened, so a name that cannot be split leaves no handle
// behind. If the entry fails to open after the catalog did, f.catalog stays set: the caller's
// discard leads through catalog_delete to catalog_close, which closes it.
Status open_entry(CatalogFields& f, std::string_view location, std::string_view name,
                  void* context) {
  // 5.
  std::string location_work, name_work;
  // The library and catalog views are still read after the second split, so each split has a work
  // string of its own.
  std::string_view library, catalog, entry, type;
  Status status = split_name(location, location_work, library, catalog);
  if (!host::failed(status)) status = split_name(name, name_work, entry, type);
  if (host::failed(status)) return status;
  // 6.
  host::CatalogOpenBlock catalog_block{};
  vzmp(library.data(), static_cast<int32_t>(library.size()), catalog_block.library,
       sizeof catalog_block.library);
  fill_name(catalog_block.name_length, catalog_block.name, catalog);
  catalog_block.mode = host::catalog_mode::create;
  catalog_block.owner_context = context;
  status = xlopen(&catalog_block, &f.catalog);
  if (host::failed(status)) {
    // catalog_close goes by this pointer, so whatever the failed open left in it must not be taken
    // for a handle.
    f.catalog = nullptr;
    return status;
  }
  host::EntryBlock entry_block{};
  // The entry is opened through the catalog's handle, which is why the catalog comes first here
  // and last in catalog_close.
  entry_block.catalog = f.catalog;
  fill_name(entry_block.name_length, entry_block.name, entry);
  vzmp(type.data(), static_cast<int32_t>(type.size()), entry_block.type, sizeof entry_block.type);
  entry_block.flags = writer_flags;
  entry_block.mode = host::member_mode::write;
  status = xlmopen(&entry_block, &f.entry);
  if (host::failed(status)) f.entry = nullptr;
  return status;
}

// The location is settled before the parent makes the object, so a refusal there has nothing to
// undo. Once parent_new has succeeded, every failure must pass through discard, which also closes
// what open_entry opened.
Status catalog_new(void* info, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  // 1. The entry name comes as 138 or 1866, whichever comes later.
  const AttributeItem* name_item = nullptr;
  // Item 0 receives the new object, so the search starts at item 1; with a count of 1 or less
  // there is nothing to search.
  if (count > 1) {
    kel::for_each_item(list + 1, count - 1, [&](AttributeItem& item) {
      if (item.code == host::attr::name || item.code == host::attr::catalog_entry)
        name_item = &item;
    });
  }
  const std::string_view name = name_item ? kel::item_text(*name_item) : std::string_view();
  const AttributeItem* agent_item = creation_item(count, list, host::attr::output_agent);
  auto* agent = agent_item ? static_cast<Object*>(kel::item_object(*agent_item)) : nullptr;
  const AttributeItem* location_item = creation_item(count, list, attr::location);
  std::string_view location;
  int32_t kind = 0;
  // 2.
  kel::ItemList from_agent{kel::result_item(attr::location_text, host::type::string),
                           kel::result_item(attr::location_kind, host::type::int32)};
  // A location given by the creator wins and the agent is not asked. With neither, or when the
  // agent's get fails, kind stays 0 and the creation is refused below.
  if (location_item) {
    location = kel::item_text(*location_item);
    kind = host::attr::catalog_entry;
  } else if (agent && !host::failed(kel::get_attributes(agent, from_agent))) {
    location = kel::item_text(from_agent[0]);
    kind = kel::item_int(from_agent[1]);
  }
  // 3.
  if (kind != host::attr::catalog_entry) {
    const auto length = static_cast<int32_t>(name.size());
    wrmksub(2, static_cast<const void*>(&length), int32_t{4}, name.data(), length);
    return wrong_entry_type;
  }
  // 4.
  Status status = parent_new(info, class_argument, count, list);
  if (host::failed(status)) return status;
  auto* self = static_cast<Object*>(list[0].value.address);
  CatalogFields& f = fields_of(self, class_argument);
  // catalog_write splits at a fixed line feed and does not read this attribute; setting it keeps
  // what the stream tells about itself in step with that.
  status = set_text(self, host::attr::record_separator, "\n");
  if (host::failed(status)) {
    xprrlog(0, status);
    discard(self, list);
    return status;
  }
  // 5, 6.
  status = open_entry(f, location, name, owner_context(agent ? agent : self));
  if (host::failed(status)) {
    discard(self, list);
    return status;
  }
  // 7.
  kel::ItemList given{kel::string_item(attr::location, location),
                      kel::string_item(host::attr::name, name)};
  // Set only once the entry is open. A failure here still discards the stream, and with it the
  // open entry and catalog.
  status = kel::set_attributes(self, given);
  if (host::failed(status)) {
    xprrlog(0, status);
    discard(self, list);
  }
  return status;
}

// The block points at the line's bytes without copying them. They lie in the writer's buffer, the
// pending text or scratch, so the block is refilled for each record and its pointer means nothing
// after the call.
Status write_record(CatalogFields& f, std::string_view line) {
  f.record = host::RecordBlock{};
  f.record.record = const_cast<char*>(line.data());
  f.record.length = static_cast<int32_t>(line.size());
  f.record.type = line_record_type;
  return xlmwrit(f.entry, &f.record);
}

// Lines may span writes: "ab\ncd" writes the record "ab" and keeps "cd" pending, and a following
// "ef\n" writes "cdef". Pending bytes are kept untranslated and pass through the table once, when
// their line goes out here or in catalog_close.
Status catalog_write(void* object, void* class_argument, int32_t, int32_t count,
                     AttributeItem* list) {
  auto* self = static_cast<Object*>(object);
  CatalogFields& f = fields_of(object, class_argument);
  if (f.failed) return host::status::already_reported;
  const auto [data, length] = transfer_items(list, count);
  if (length <= 0) return 0;
  // 1.
  const uint8_t* table = translate_table(self);
  std::string scratch;
  // 2, 3.
  const Status status = split_lines(
      self->pool, f.pending, data, length, '\n',
      [&](std::string_view line) { return write_record(f, translated(line, table, scratch)); });
  return report_once(f.failed, status);
}

// A last line without a line feed is written as the entry's last record, not lost. After a
// failure the close answers it: the entry is not whole.
Status catalog_close(void* object, void* class_argument, int32_t, int32_t, AttributeItem*) {
  auto* self = static_cast<Object*>(object);
  CatalogFields& f = fields_of(object, class_argument);
  Status status = 0;
  // Text that ended in a line feed leaves nothing pending, so no empty record is added at the end.
  // The test of the entry lets a close after a close pass.
  if (f.entry && f.pending.length > 0 && !f.failed) {
    std::string scratch;
    const std::string_view line(f.pending.data, static_cast<size_t>(f.pending.length));
    status =
        report_once(f.failed, write_record(f, translated(line, translate_table(self), scratch)));
  }
  f.pending.length = 0;
  if (f.entry) {
    // Both handles are closed even when an earlier step failed, the entry before the catalog it
    // was opened through; status keeps the first failure.
    const Status closed = report_once(f.failed, xlmclos(f.entry, 0));
    if (!host::failed(status)) status = closed;
  }
  if (f.catalog) {
    const Status closed = report_once(f.failed, xlclose(f.catalog, 0));
    if (!host::failed(status)) status = closed;
  }
  // catalog_delete closes again after an explicit close; the nulls make that second pass skip both
  // handles.
  f.entry = nullptr;
  f.catalog = nullptr;
  // The failed mark is not reset, so a later close, and the delete that runs it, answer the
  // failure again.
  return f.failed ? host::status::already_reported : status;
}

// The pending text is freed from the object's pool before the parent's delete, after which neither
// self nor its fields may be used. That delete runs even when the close failed, and the close's
// failure is the one answered.
Status catalog_delete(void* object, void* class_argument, int32_t, int32_t, AttributeItem*) {
  auto* self = static_cast<Object*>(object);
  CatalogFields& f = fields_of(object, class_argument);
  const Status status = catalog_close(object, class_argument, sel::close, 0, nullptr);
  free_gen_string(self->pool, &f.pending);
  const Status parent = parent_delete(object, class_argument);
  return host::failed(status) ? status : parent;
}

// Open answers 0 without doing anything because catalog_new has already opened the entry.
constexpr kel::MethodRegistration catalog_methods[] = {
    {host::selector::new_object, &catalog_new, host::registration::class_method},
    {sel::open, &answer_zero},
    {sel::write, &catalog_write},
    {sel::read, &refuse_request},
    {sel::close, &catalog_close},
    {host::selector::delete_object, &catalog_delete},
    {sel::seek, &refuse_request},
    {sel::setsize, &refuse_setsize},
    {sel::copy, &refuse_request},
};

constexpr host::AttributeTableEntry catalog_attributes[] = {
    owned_string(host::attr::name, offsetof(CatalogFields, name)),
    owned_string(attr::location, offsetof(CatalogFields, location)),
};

// The same two fields as in catalog_attributes, here by offset alone; keep the two tables in step
// when an owned string is added.
constexpr host::OwnedStringEntry catalog_owned_strings[] = {
    owned_entry(offsetof(CatalogFields, name)),
    owned_entry(offsetof(CatalogFields, location)),
};

}  // namespace

}  // namespace kel::stream

host::Status mrkstrcld(host::ClassLoadRequest* request) {
  using namespace kel::stream;
  return kel::load_class(request, {.name_space = "ZUN",
                                   .class_name = "STREAM_OBJECTSERVER",
                                   .parent = "ZUN.STREAM",
                                   .module_names = module_names,
                                   .class_flags = stream_class_flags,
                                   .instance_size = sizeof(CatalogFields),
                                   .methods = catalog_methods,
                                   .attributes = catalog_attributes,
                                   .owned_strings = catalog_owned_strings});
}
