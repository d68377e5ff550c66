// GENDOC.TABLE, the table object of the generic document layout: its column layout records
// and the geometry they carry (gendoc/gencols.h), its style, width and offsets. Destination
// tables derive from it.
#pragma once
#include <cstdint>

#include "common/prtctx.h"
#include "gendoc/gencols.h"
#include "host/objects.h"
#include "host/output.h"

namespace kel::gendoc {

namespace table_selector {
constexpr int32_t colspec_start = 826;
constexpr int32_t colspec = 827;
constexpr int32_t colspec_end = 828;
constexpr int32_t set_x = 2635;
}  // namespace table_selector

namespace table_attr {
constexpr int16_t column_count = 391;
constexpr int16_t stub_count = 1612;
constexpr int16_t table_flags = 799;
constexpr int16_t width = 824;
constexpr int16_t resolved_slots = 852;
constexpr int16_t manager = 853;
constexpr int16_t document = 1776;
constexpr int16_t nested = 2233;
constexpr int16_t block_count = 2280;
constexpr int16_t before = 1048;
constexpr int16_t after = 1049;
constexpr int16_t x_offset = 1050;
constexpr int16_t break_level = 277;
constexpr int16_t format_object = 339;
constexpr int16_t view_column = 508;
constexpr int16_t extra_value = 2266;
}  // namespace table_attr

struct TableFields {
  host::HostWords host;  // filled by ZUN.ZUN
  PrintContext* print_context;  // may be null
  ColumnTable columns;  // columns, cursor, sub-pool, stubs, flags, resolved slots, widths, panels
  uint32_t creation_width;
  host::Object* manager;        // the environment manager
  int32_t reference_count;
  host::Object* document;
  int32_t x_offset;
  host::Object* before;
  host::Object* after;
  host::Object* self;
};

}  // namespace kel::gendoc

host::Status gentbl(host::ClassLoadRequest* request);
