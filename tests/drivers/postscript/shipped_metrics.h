// Reading a font's metrics member with the AFM reader, opened through the metrics catalog as
// the driver opens it, and giving back what a reading left in the record. The printer
// CORE14 of the tests names each shipped core font's member by its name as a font code.
#pragma once
#include <string>

#include "drivers/common/yugpomc.h"
#include "drivers/postscript/readps.h"
#include "host/services.h"
#include "kernel/printhost/core_metrics.h"
#include "tests/drivers/common/metrics_members.h"

namespace testing_support {

// The registry text of printer CORE14: typeface Core, a code per core font.
inline std::string core_fonts_printer() {
  std::string text;
  for (const kernel::CoreFont& core : kernel::core_fonts())
    text += "[CORE\\PRINTING\\PRINTERS\\CORE14\\PRINTER SETUP\\FONTS\\Core\\CODE\\" + std::string(core.name) +
            "]\n\"Metrics\" = \"" + std::string(core.name) + "\"\n";
  return text;
}

// Frees the tables and names a reading left in the record, as the device close does.
inline void release_read_blocks(psl::FontRecord& font) {
  host::PoolObject* pool = font.task_context->pool;
  for (psl::WidthEntry** table : {&font.width_table, &font.metrics_table}) {
    if (*table) pool->release(pool, *table, 0, 4);
    *table = nullptr;
  }
  yugpfreefnt(font.task_context, &font.key_request);
}

// Reads the key's member into the font record (its task context, size and dots per point
// set). *whole: the member was read to its last record. The open's failure, else readps's.
inline host::Status read_member(psl::FontRecord* font, const FontKey& key, bool* whole = nullptr) {
  host::Status status = yugpomc(&key, &font->metrics_member, font->task_context, "PSL     ");
  if (status != 0) return status;
  status = psl::readps(font);
  const char* rest = nullptr;
  int32_t length = 0;
  if (whole) *whole = yugprmc(font->metrics_member, &rest, &length) == host::status::end_of_records;
  yugpcmc(font->metrics_member);
  font->metrics_member = nullptr;
  return status;
}

}  // namespace testing_support
