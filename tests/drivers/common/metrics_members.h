// Metrics members for the font tests: members written into a catalog through the host's
// catalog services, and a font key naming a printer, typeface and font code.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "drivers/common/yugpfont.h"
#include "host/files.h"
#include "host/services.h"

namespace driver_tests {

inline void blank_padded(char* field, size_t size, const std::string& text) {
  std::memset(field, ' ', size);
  std::memcpy(field, text.data(), std::min(size, text.size()));
}

// Writes (or replaces) a "PSL" member of LIBRARY.CATALOG, a record per text.
inline void write_member(const std::string& library, const std::string& catalog, const std::string& name,
                         const std::vector<std::string>& records) {
  host::CatalogOpenBlock open{};
  blank_padded(open.library, sizeof open.library, library);
  open.name_length = static_cast<int16_t>(catalog.size());
  blank_padded(open.name, sizeof open.name, catalog);
  open.mode = host::catalog_mode::create;
  void* c = nullptr;
  ASSERT_EQ(xlopen(&open, &c), 0);
  host::EntryBlock entry{};
  entry.catalog = c;
  entry.name_length = static_cast<int16_t>(name.size());
  blank_padded(entry.name, sizeof entry.name, name);
  blank_padded(entry.type, sizeof entry.type, "PSL");
  entry.mode = host::member_mode::write;
  void* m = nullptr;
  ASSERT_EQ(xlmopen(&entry, &m), 0);
  for (const std::string& r : records) {
    host::RecordBlock record{};
    record.record = const_cast<char*>(r.data());
    record.length = static_cast<int32_t>(r.size());
    record.type = 1;
    ASSERT_EQ(xlmwrit(m, &record), 0);
  }
  ASSERT_EQ(xlmclos(m, 0), 0);
  ASSERT_EQ(xlclose(c, 0), 0);
}

inline FontKey font_key(const std::string& printer, const std::string& typeface, const std::string& code) {
  FontKey k{};
  set_counted(k.printer, printer);
  set_counted(k.typeface, typeface);
  set_counted(k.font_code, code);
  return k;
}

}  // namespace driver_tests
