// What the tests of the generic table, row and cell share: the kelmrk kernel with the fake
// easel and a print context made by hand around one of its easels (glyphs 25 wide, 30 above
// the baseline, 10 below), the three classes' fields, and tables driven by their events.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "common/genstr.h"
#include "common/handles.h"
#include "gendoc/gentbl.h"
#include "gendoc/gentcell.h"
#include "gendoc/gentrow.h"
#include "tests/gendoc/gendoc_fixture.h"
#include "tests/support/fake_easel.h"

namespace gendoc_tests {

namespace ts = g::table_selector;
namespace ta = g::table_attr;

template <typename Fields>
Fields& class_fields(void* object, const char* class_name) {
  const host::ClassNode* node = kernel::current().objects().find_class("GENDOC", class_name);
  return *reinterpret_cast<Fields*>(static_cast<uint8_t*>(object) + node->info->instance_offset);
}
inline g::TableFields& table_fields(void* table) {
  return class_fields<g::TableFields>(table, "TABLE");
}
inline g::RowFields& row_fields(void* row) { return class_fields<g::RowFields>(row, "TROW"); }
inline g::CellFields& cell_fields(void* cell) { return class_fields<g::CellFields>(cell, "TCELL"); }

class TableTest : public GendocTest {
 protected:
  static constexpr int32_t line_height = 50;
  static constexpr int32_t ascent = 30;
  static constexpr int32_t descent = 10;
  static constexpr int32_t advance = 25;

  TableTest() {
    void* handle = nullptr;
    EXPECT_EQ(yuggpre(&handle, -1, -1, -1, -1, 0, nullptr), 0);
    context = std::make_unique<kel::PrintContext>();
    context->easel = context->drawing_easel = handle;
    context->pool = k.gcb()->session_pool;
    context->handles.pool = context->pool;
    context->x_scale = context->y_scale = 1.0;
    context->x_resolution = context->y_resolution = 300;
    context->page_height = 3300;
    context->page_width_drawing = 2000;
    context->escape_character = kel::gen::escape_none;
    font.device_font_id = 1;
    font.line_height = line_height;
    font.ascent = ascent;
    font.descent = descent;
    font.blank_width = advance;
    font.zero_width = advance;
    context->default_font = &font;
  }
  ~TableTest() override { kel::free_handles(&context->handles); }

  // A table of the generic layout; with_context: measuring through the print context.
  Object* table(bool with_context, ItemList items = {}) {
    if (with_context) items.add(kel::address_item(host::attr::print_context, context.get()));
    Object* t = make("gendoc", "table", std::move(items));
    EXPECT_EQ(last_status, 0);
    return t;
  }
  void columns(Object* t, int n) {
    for (int i = 0; i < n; ++i)
      EXPECT_EQ(send(t, ts::colspec, {kel::int_item(0, 0), kel::string_item(0, "L")}), 0);
    EXPECT_EQ(send(t, ts::colspec_end), 0);
  }
  // Keeps the rows and cells of every set as new objects.
  static void keep_rows(Object* t) {
    table_fields(t).row_set_flags |= g::row_set_flag::keep_head | g::row_set_flag::keep_body |
                                     g::row_set_flag::keep_foot;
  }
  // row_start; the row comes back.
  Object* row(Object* t, ItemList items = {}) {
    items.add(kel::result_item(host::attr::created_object, host::type::object));
    last_status = send(t, ts::row_start, std::move(items));
    return static_cast<Object*>(kel::item_object(last[static_cast<size_t>(last.count() - 1)]));
  }
  // cell_start, a text and cell_end; the cell comes back.
  Object* cell(Object* t, const std::string& text, ItemList items = {}) {
    items.add(kel::string_item(host::attr::text, text));
    last_status = send(t, ts::cell_start, std::move(items));
    if (host::failed(last_status)) return nullptr;
    Object* c = table_fields(t).current_cell;
    EXPECT_EQ(send(t, ts::cell_end), 0);
    return c;
  }

  kel::FontRecord font{};
  testing_support::FakeEasel easel;
  std::unique_ptr<kel::PrintContext> context;
};

}  // namespace gendoc_tests
