// The font metrics catalog: where the printer keeps its fonts' metrics ("Metrics Catalog",
// LIBRARY.CATALOG, by default KELHELP.coreprn) and which member holds a font code's.
#include "drivers/common/yugpomc.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "drivers/common/yugpreg.h"
#include "host/services.h"

namespace {

// Opens one font's metrics member and serves its records. The open routine reads two registry
// values, the catalog's place and the member's name, opens the catalog and then the member in it,
// and sizes one buffer by the member's record length. The block it answers carries both handles,
// the buffer and the context whose pool they came from. Reads go through that one buffer, so each
// record overwrites the one before; closing undoes the steps in reverse.
constexpr char eye_catcher[8] = {'y', 'u', 'g', 'C', 'I', 'O', 'C', 'B'};
constexpr uint32_t zero_filled = 6;  // pool flags
constexpr uint32_t free_flags = 4;
constexpr int32_t location_room = 40;
constexpr int32_t member_room = 32;
constexpr char default_library[] = "KELHELP ";
constexpr char default_catalog[] = "coreprn";

// A text value of the printer's subkey, at most room characters; empty when missing.
host::Status printer_text(host::TaskContext* context, const FontKey* key, const std::string& subkey,
                          const char* name, int32_t room, std::string* value) {
  std::string buffer(static_cast<size_t>(room), '\0');
  // The item's length goes in as the buffer's room and comes back as the value's length, which the
  // assignment below relies on.
  RegistryValueItem item{name, static_cast<int32_t>(std::strlen(name)), 0, buffer.data(), room};
  const std::string printer(counted_text(key->printer));
  host::Status s = yugpvrg(context, printer.data(), static_cast<int32_t>(printer.size()), &item,
                           subkey.data(), static_cast<int32_t>(subkey.size()));
  value->clear();
  if (!host::failed(s)) value->assign(buffer.data(), static_cast<size_t>(item.length));
  return s;
}

// The catalog of the "Metrics Catalog" value: the library before the first full stop
// (KELHELP when there is none or nothing before it), the catalog after it.
void GetFontMetricsLocation(host::TaskContext* context, const FontKey* key,
                            host::CatalogOpenBlock* block) {
  std::string location;
  // The status is dropped on purpose of the defaults: a failed read leaves the text empty, which
  // ends as KELHELP and coreprn.
  printer_text(context, key, "ADVANCED", "Metrics Catalog", location_room, &location);
  const size_t stop = location.find('.');
  std::memcpy(block->library, default_library, sizeof block->library);
  std::string_view catalog = location;
  if (stop != std::string::npos) {
    // "MYLIB.METRICS" gives library MYLIB, blank-padded, and catalog METRICS; ".METRICS" keeps
    // KELHELP; "METRICS" has no stop and is wholly the catalog name.
    if (stop > 0) {
      std::memset(block->library, ' ', sizeof block->library);
      std::memcpy(block->library, location.data(), std::min<size_t>(stop, sizeof block->library));
    }
    catalog.remove_prefix(stop + 1);
  }
  // Also reached by "MYLIB.", where nothing follows the stop: the library is kept and only the
  // catalog falls back.
  if (catalog.empty()) catalog = default_catalog;
  catalog = catalog.substr(0, sizeof block->name);
  block->name_length = static_cast<int16_t>(catalog.size());
  std::memcpy(block->name, catalog.data(), catalog.size());
  block->mode = host::catalog_mode::read;
  block->owner_context = context;
}

// Unlike the location, the member name has no default, so the read's status goes back to the
// caller and a missing value fails the open.
host::Status GetFontMetricsName(host::TaskContext* context, const FontKey* key, std::string* name) {
  const std::string code = "PRINTER SETUP\\FONTS\\" + std::string(counted_text(key->typeface)) + "\\CODE\\" +
                           std::string(counted_text(key->font_code));
  return printer_text(context, key, code, "Metrics", member_room, name);
}

void release(host::PoolObject* pool, void* block) {
  if (block) pool->release(pool, block, 0, free_flags);
}

}  // namespace

// Acquires block, catalog, member and buffer in that order; each failure gives back just what was
// acquired before it, and *out is set only at the end.
host::Status yugpomc(const FontKey* key, MetricsCatalogBlock** out, host::TaskContext* context,
                     const char* member_type) {
  *out = nullptr;
  host::PoolObject* pool = context->pool;
  auto* block = static_cast<MetricsCatalogBlock*>(
      pool->allocate(pool, sizeof(MetricsCatalogBlock), zero_filled));
  if (!block) return host::status::no_memory;
  std::memcpy(block->eye_catcher, eye_catcher, sizeof eye_catcher);
  block->context = context;

  host::CatalogOpenBlock location{};
  GetFontMetricsLocation(context, key, &location);
  host::Status status = ylopen(&location, &block->catalog);
  if (host::failed(status)) {
    release(pool, block);
    return status;
  }
  std::string name;
  host::EntryBlock entry{};
  status = GetFontMetricsName(context, key, &name);
  // A failed name read skips the member open and falls into the shared cleanup below, which has
  // only the catalog and the block to undo.
  if (!host::failed(status)) {
    entry.catalog = block->catalog;
    entry.name_length = static_cast<int16_t>(name.size());
    std::memcpy(entry.name, name.data(), name.size());
    // Copied by the field's size, not up to a NUL, so the caller must pass the type padded with
    // blanks to full width.
    std::memcpy(entry.type, member_type, sizeof entry.type);
    entry.flags = 1;
    entry.mode = host::member_mode::read;
    status = ylmopen(&entry, &block->member);
  }
  if (host::failed(status)) {
    ylclose(block->catalog, 0);
    release(pool, block);
    return status;
  }
  block->record_length = entry.record_length;
  block->member_word = entry.flags;
  // At least one byte is asked for, so a record length of 0 does not turn into an empty request.
  block->buffer = static_cast<char*>(
      pool->allocate(pool, static_cast<size_t>(std::max<int32_t>(entry.record_length, 1)), zero_filled));
  if (!block->buffer) {
    ylmclos(block->member, 0);
    ylclose(block->catalog, 0);
    release(pool, block);
    return host::status::no_memory;
  }
  *out = block;
  return status;
}

host::Status yugprmc(MetricsCatalogBlock* block, const char** record, int32_t* length) {
  host::RecordBlock r{};
  r.record = block->buffer;
  r.length = block->record_length;
  const host::Status status = ylmread(block->member, &r);
  // Only a status of exactly 0 counts as a record; any other clears the length and the pointer, so
  // stale buffer contents are not handed out.
  block->last_length = status == 0 ? r.length : 0;
  *record = status == 0 ? block->buffer : nullptr;
  *length = block->last_length;
  return status;
}

host::Status yugpcmc(MetricsCatalogBlock* block) {
  ylmclos(block->member, 0);
  ylclose(block->catalog, 0);
  // Fetched before the releases, because the pool is reached through the block that is about to
  // go.
  host::PoolObject* pool = block->context->pool;
  release(pool, block->buffer);
  release(pool, block);
  return 0;
}
