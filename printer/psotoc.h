// PRINTER.DOCUMENT's contents tree, destinations and links (psotoc.cpp): the routines the
// document registers, and those its placement and end call.
#pragma once
#include <cstdint>

#include "common/prtctx.h"
#include "host/objects.h"

namespace kel::printer {

// Gives the last contents node, and the nodes before it that have not landed, the current
// page and this rectangle (with a DEST pdfmark each when pdfmarks are on); with_pending, the
// pending node too.
host::Status land_contents(PrintContext* c, int32_t x, int32_t y, int32_t width, int32_t height,
                           bool with_pending);
host::Status put_toc_pdfmark(PrintContext* c, ContentsNode* node);
host::Status put_toc_printed(PrintContext* c, ContentsNode* node);
// Steps 2 and 3 of doc_end: the outlines, the document's view and information, the printed
// contents. The writers' failures are not looked at; the new page's is returned.
host::Status contents_at_end(PrintContext* c);

#define KEL_PRINTER_CONTENTS_ROUTINE(name)                                                    \
  host::Status name(void* object, void* class_argument, int32_t selector, int32_t count, \
                    host::AttributeItem* list)
KEL_PRINTER_CONTENTS_ROUTINE(doc_toc);
KEL_PRINTER_CONTENTS_ROUTINE(doc_document_ref);
KEL_PRINTER_CONTENTS_ROUTINE(doc_href);
#undef KEL_PRINTER_CONTENTS_ROUTINE

}  // namespace kel::printer
