// Reading a core font's member of KELHELP.coreprn with the AFM reader, straight from the
// kernel's catalogs, and giving back what a reading left in the record.
#pragma once
#include <cstring>
#include <string>
#include <vector>

#include "common/wzstr.h"
#include "drivers/postscript/readps.h"
#include "host/files.h"
#include "kernel/files/catalogs.h"

namespace testing_support {

struct CatalogMember {
  kernel::Catalogs* catalogs;
  void* member;
  std::vector<char> buffer = std::vector<char>(4096);
};

inline host::Status read_catalog(void* member, char** record, int32_t* length) {
  auto* m = static_cast<CatalogMember*>(member);
  host::RecordBlock block{};
  block.record = m->buffer.data();
  block.length = static_cast<int32_t>(m->buffer.size());
  host::Status status = m->catalogs->read(m->member, &block);
  *record = status == 0 ? m->buffer.data() : nullptr;
  *length = status == 0 ? block.length : 0;
  return status;
}

// Frees the tables and names a reading left in the record, as the device close does.
inline void release_read_blocks(psl::FontRecord& font) {
  for (void** block : {reinterpret_cast<void**>(&font.width_table), reinterpret_cast<void**>(&font.metrics_table),
                       reinterpret_cast<void**>(&font.key_request.typeface),
                       reinterpret_cast<void**>(&font.key_request.family_name)}) {
    if (*block) vmfree_handler(font.task_context->pool, *block, 0, 4);
    *block = nullptr;
  }
}

// Reads the member into the font record (its task context, size and dots per point set).
// whole: the member was read to its last record.
inline host::Status read_shipped(kernel::Catalogs& catalogs, const std::string& name, psl::FontRecord* font,
                                 bool* whole) {
  void* catalog = nullptr;
  host::Status status = catalogs.open_catalog("KELHELP", "coreprn", host::catalog_mode::read, &catalog);
  if (status != 0) return status;
  host::EntryBlock block{};
  block.catalog = catalog;
  block.name_length = static_cast<int16_t>(name.size());
  std::memset(block.name, ' ', sizeof block.name);
  std::memcpy(block.name, name.data(), std::min(name.size(), sizeof block.name));
  std::memcpy(block.type, "PSL     ", 8);
  block.mode = host::member_mode::read;
  CatalogMember member{&catalogs, nullptr};
  status = catalogs.open_member(&block, &member.member, false);
  if (status == 0) {
    font->metrics_member = &member;
    status = psl::readps(font, &read_catalog);
    font->metrics_member = nullptr;
    char* rest = nullptr;
    int32_t length = 0;
    *whole = read_catalog(&member, &rest, &length) == host::status::end_of_records;
    catalogs.close_member(member.member);
  }
  catalogs.close_catalog(catalog);
  return status;
}

}  // namespace testing_support
