// pdfmark items built as the printer destination builds them, for the pdfmark tests and the
// consumer writer. Texts stay the caller's: literals, or strings that outlive the request.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "common/pdfmark.h"

namespace testing_support {

inline kel::PdfmarkItem pdfmark_item(const char* key, int32_t kind) {
  kel::PdfmarkItem i{};
  i.key = key;
  i.key_length = key ? static_cast<int32_t>(std::string_view(key).size()) : 0;
  i.kind = kind;
  return i;
}
inline kel::PdfmarkItem pdfmark_integer(const char* key, int32_t v) {
  kel::PdfmarkItem i = pdfmark_item(key, kel::pdfmark_value::integer);
  i.integer = v;
  return i;
}
inline kel::PdfmarkItem pdfmark_text(const char* key, std::string_view t,
                                     int32_t kind = kel::pdfmark_value::text) {
  kel::PdfmarkItem i = pdfmark_item(key, kind);
  i.text = t.data();
  i.length = static_cast<int32_t>(t.size());
  return i;
}
inline kel::PdfmarkItem pdfmark_rectangle(const char* key, int32_t x, int32_t y, int32_t width,
                                          int32_t height) {
  kel::PdfmarkItem i = pdfmark_item(key, kel::pdfmark_value::rectangle);
  i.x = x;
  i.y = y;
  i.width = width;
  i.height = height;
  return i;
}
inline kel::PdfmarkItem pdfmark_group(const char* key, const std::vector<kel::PdfmarkItem>& items) {
  kel::PdfmarkItem i = pdfmark_item(key, kel::pdfmark_value::group);
  i.items = items.data();
  i.count = static_cast<int32_t>(items.size());
  return i;
}

}  // namespace testing_support
