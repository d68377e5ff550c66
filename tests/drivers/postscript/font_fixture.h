// A PostScript easel at 300 dpi with its font list as the device open leaves it: the default
// font of the printer (the shipped POSTSCRIPT unless the test names another) made and its
// metrics read from the shipped core fonts' members, in a catalog root of the test's own.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "drivers/postscript/pslfont.h"
#include "kernel/files/catalogs.h"
#include "tests/drivers/postscript/psl_fixture.h"
#include "tests/kernel/temp_dir.h"

namespace driver_tests {

class PostscriptFonts : public PostscriptEasel {
 protected:
  PostscriptFonts() { k.catalogs().set_root(root.path()); }
  ~PostscriptFonts() override {
    if (block) psl::TerminateFontList(block.get());
  }

  // The block, its default font and its metrics; the status of the first step that failed.
  host::Status open_fonts(const std::string& printer = "POSTSCRIPT") {
    if (!open(1)) return host::status::no_memory;
    set_counted(easel->options.printer_name, printer);
    const double dots_per_mm = 300 / 25.4;
    easel->info.x_dots_per_mm = easel->info.y_dots_per_mm = dots_per_mm;
    block->document.dots_per_point = 25.4 * dots_per_mm / 72;
    block->document.default_ascent = psl::fallback_ascent;
    block->document.default_descent = psl::fallback_descent;
    block->document.default_width = psl::fallback_width;
    if (host::Status s = psl::InitializeFontList(task(), block.get(), &easel->options.printer_name); host::failed(s))
      return s;
    return psl::LoadDefaultFont(easel.get(), block.get());
  }
  psl::FontRecord* default_font() { return block->default_font; }
  // The record of a client's id.
  psl::FontRecord* record(int32_t id) {
    for (psl::FontRecord* f = block->default_font; f; f = f->next)
      if (f->id == id) return f;
    return nullptr;
  }
  // A request for a typeface (word 16) at a size, the attributes the generic layout sends.
  static host::FontRequest named(const char* typeface, int32_t size, int32_t weight = 4, int32_t style = 1) {
    host::FontRequest r{};
    r.typeface = typeface;
    r.font.family = -1;
    r.font.charset = 1;
    r.font.size = size;
    r.font.style = style;
    r.font.weight = weight;
    return r;
  }
  // The record's id for a request; 0 when the entry failed.
  int32_t get(host::FontRequest request, host::Status* status = nullptr) {
    int32_t id = -1;
    const host::Status s = psl::yugdgtf(handle(), &id, &request);
    if (status) *status = s;
    return id;
  }
  host::TextExtents extents(int32_t id, const std::string& text) {
    host::TextExtents e{-9, -9, -9};
    EXPECT_EQ(psl::yugdtxs(handle(), id, text.data(), static_cast<int32_t>(text.size()), &e), 0);
    return e;
  }

  testing_support::TempDir root;
};

}  // namespace driver_tests
