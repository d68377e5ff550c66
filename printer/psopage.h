// The page machinery of PRINTER.DOCUMENT as plain functions on the print context, and the
// message routines of the class that live beside them: the page cycle (psopage.cpp), the
// placement (psoplace.cpp), paragraphs, captions and inline functions (psopara.cpp).
#pragma once
#include <cstdint>

#include "common/attrs.h"
#include "common/prtctx.h"
#include "host/objects.h"

namespace kel::printer {

// ---- page cycle
// A page break the placement forces: flags 1 set the no-carry flag when nothing is carried
// (and clear it at the end), 2 carry at least the last object. -1 when nothing was placed.
host::Status implicit_new_page(PrintContext* c, int32_t flags);
// How many objects at the end of the page keep with what follows (a table's titles): 0 when
// the last does not, -1 when they reach back to the page's first object or nothing was
// placed (a new page would hold no more than this one).
int32_t trailing_keepers(const PageState& p);
// Ends the page as a table that moves whole to the next does, and places the last count
// objects of this page again on the next, ahead of the table.
host::Status new_page_carrying(PrintContext* c, int32_t count);
// The same logical page goes on on a new sheet, or in the next page column.
host::Status break_physical_page(PrintContext* c);
host::Status empty_page(PrintContext* c, PageRecord* record);
host::Status free_page(PrintContext* c, PageRecord* record);
host::Status erase_page(PrintContext* c);
host::Status flush_page(PrintContext* c);
// Ends the sheet on the device (yugflsh) and counts it in the print context's pages written.
host::Status end_sheet(PrintContext* c);
host::Status render_page(PrintContext* c, PageRecord* record);
host::Status render_page_sofar(PrintContext* c, PageRecord* record);
// Draws the page so far and empties it.
host::Status draw_sofar(PrintContext* c);
host::Status produce(PrintContext* c, host::Object* table, int32_t mode);

// ---- placement
// flags: 1 the next object shares this one's top, 8 right-aligned (the date), 4 without an
// object cancels the keep-with-next of the last object.
host::Status place_(PrintContext* c, host::Object* object, int32_t flags);
// which: 4 before the element, 8 after it.
host::Status handle_space(PrintContext* c, host::AttributeItem* list, int32_t count,
                          int32_t which);
host::Status do_caption(PrintContext* c, int32_t index);
host::Status increment_anchor(PrintContext* c);
int32_t wzmis(double value);

// ---- message routines of PRINTER.DOCUMENT
#define KEL_PRINTER_ROUTINE(name)                                                            \
  host::Status name(void* object, void* class_argument, int32_t selector, int32_t count, \
                    host::AttributeItem* list)
KEL_PRINTER_ROUTINE(doc_start_page);
KEL_PRINTER_ROUTINE(doc_page_started);
KEL_PRINTER_ROUTINE(doc_newpage);
KEL_PRINTER_ROUTINE(doc_flush);
KEL_PRINTER_ROUTINE(doc_vspace);
KEL_PRINTER_ROUTINE(doc_format_paragraph);
KEL_PRINTER_ROUTINE(doc_paragraph_start);
KEL_PRINTER_ROUTINE(doc_paragraph_end);
KEL_PRINTER_ROUTINE(doc_caption_start);
KEL_PRINTER_ROUTINE(doc_caption_end);
KEL_PRINTER_ROUTINE(doc_put_string);
KEL_PRINTER_ROUTINE(doc_format_text);
KEL_PRINTER_ROUTINE(doc_break_line);
KEL_PRINTER_ROUTINE(doc_get_split);
KEL_PRINTER_ROUTINE(doc_get_space);
KEL_PRINTER_ROUTINE(doc_format_function);
KEL_PRINTER_ROUTINE(doc_image);
KEL_PRINTER_ROUTINE(doc_line);
#undef KEL_PRINTER_ROUTINE

}  // namespace kel::printer
