// PRINTER.TABLE (psotbl.cpp, with its panel placing in psotpnl.cpp): what the table's routines
// share. A table keeps every row and cell until it is produced: its rows are positioned,
// measured and handed to the document's placement, which breaks the pages.
#pragma once
#include <cstdint>

#include "common/attrs.h"
#include "common/fontrec.h"
#include "common/prtctx.h"
#include "gendoc/gentbl.h"
#include "host/objects.h"

namespace kel::printer {

// Produce modes (858 of a produce request).
namespace produce_mode {
constexpr int32_t head = 0;
constexpr int32_t body = 1;
constexpr int32_t foot = 2;
constexpr int32_t whole = 3;
constexpr int32_t early = 4;  // a batch of body rows, before the table ends
}  // namespace produce_mode

// The table layout flags that choose how panels are placed.
namespace layout_flag {
constexpr uint32_t full_width = 0x4;   // every panel as wide as the whole table
constexpr uint32_t flow = 0x10;        // each panel takes every body row; pages break as they fall
constexpr uint32_t runs = 0x20;        // panel runs by page
constexpr uint32_t wrapped = 0x80;     // each row's panels directly under one another
constexpr uint32_t full_line = 0x100;  // a full line (not a fifth) between wrapped lines
}  // namespace layout_flag

// What PRINTER.TABLE adds to GENDOC.TABLE.
struct TableOwn {
  int32_t top_pad;        // 1052
  int32_t bottom_pad;     // 1053
  int32_t head_produced;  // 2439: the head is placed in the current production
};

// A table as its routines see it.
struct Table {
  host::Object* self;
  gendoc::TableFields& g;
  TableOwn& own;
  PrintContext* c;
};

// Sets attributes of an object from a list made for the call.
inline host::Status set_items(host::Object* object, ItemList items) {
  return set_attributes(object, items);
}

const FontRecord* table_font(const Table& t);
// A resolved style slot of the table as an integer; 0 when unset.
int32_t table_slot(const Table& t, int32_t slot);
// The height of a section (ascent + descent of its measure record); rows from first, count
// of them (0: to the end), up to limit (0: none), fitted rows out.
host::Status section_height(const Table& t, int32_t section, int32_t fit_mode, int32_t limit,
                            int32_t first, int32_t count, int32_t* height, int32_t* fitted);
// Sends the table's document vspace of that many lines (2165 = 0), or without items.
host::Status table_vspace(PrintContext* c, double lines);
host::Status table_vspace(PrintContext* c);
// The document's start_page with 2128 = 2.
host::Status request_page(PrintContext* c);
// A caption slot, the PREIMAGE or POSTIMAGE of the table, through do_caption / put_image.
host::Status table_image(const Table& t, int32_t slot);

host::Status set_row_pos(const Table& t, int32_t width, int32_t available, int32_t section,
                         int32_t first, int32_t count);
host::Status produce_section(const Table& t, int32_t section, int32_t first, int32_t count);

// Panels (psotpnl.cpp).
host::Status wrapped_row_marks(const Table& t, host::Object* row);
host::Status produce_panels(const Table& t, int32_t mode);

// PRINTER.DOCUMENT's table and graph events (psotevt.cpp), registered with the document's
// methods.
#define KEL_PRINTER_TABLE_EVENT(name)                                                         \
  host::Status name(void* object, void* class_argument, int32_t selector, int32_t count, \
                    host::AttributeItem* list)
KEL_PRINTER_TABLE_EVENT(doc_table_start);
KEL_PRINTER_TABLE_EVENT(doc_table_end);
KEL_PRINTER_TABLE_EVENT(doc_table_row_start);
KEL_PRINTER_TABLE_EVENT(doc_table_row_end);
KEL_PRINTER_TABLE_EVENT(doc_table_head_start);
KEL_PRINTER_TABLE_EVENT(doc_association_start);
KEL_PRINTER_TABLE_EVENT(doc_render_table);
KEL_PRINTER_TABLE_EVENT(doc_render_row);
KEL_PRINTER_TABLE_EVENT(doc_render_section);
KEL_PRINTER_TABLE_EVENT(doc_graph_start);
KEL_PRINTER_TABLE_EVENT(doc_graph_end);
KEL_PRINTER_TABLE_EVENT(doc_grseg);
KEL_PRINTER_TABLE_EVENT(doc_scale_grseg);
KEL_PRINTER_TABLE_EVENT(doc_flush_buf);
#undef KEL_PRINTER_TABLE_EVENT

}  // namespace kel::printer

host::Status psotbl(host::ClassLoadRequest* request);
