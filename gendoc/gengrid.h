// The layout grid, queries, style change and paging of GENDOC.DOCUMENT: regions placed in
// grid coordinates become the cells of a "layoutContainer" table, "ZUN DESTINATIONS",
// "PAGE SIZE" and "PRINTER SIZE" are answered, and the page text is written at new pages.
#pragma once
#include <cstdint>

#include "host/objects.h"

namespace kel::gendoc {

host::Status doc_layout_start(void* object, void* class_argument, int32_t selector, int32_t count,
                              host::AttributeItem* list);
host::Status doc_layout_paragraph(void* object, void* class_argument, int32_t selector,
                                  int32_t count, host::AttributeItem* list);
host::Status doc_layout_image(void* object, void* class_argument, int32_t selector, int32_t count,
                              host::AttributeItem* list);
host::Status doc_layout_end(void* object, void* class_argument, int32_t selector, int32_t count,
                            host::AttributeItem* list);
host::Status doc_query(void* object, void* class_argument, int32_t selector, int32_t count,
                       host::AttributeItem* list);
host::Status doc_change_style(void* object, void* class_argument, int32_t selector, int32_t count,
                              host::AttributeItem* list);
host::Status doc_newpage(void* object, void* class_argument, int32_t selector, int32_t count,
                         host::AttributeItem* list);

}  // namespace kel::gendoc
