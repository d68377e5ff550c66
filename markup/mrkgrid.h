// The header grid of MARKUP.TABLE_VIEW: the routines that stack column headings and spanning
// texts into a grid of cells and write it as head or foot rows, and the two single-row
// header writers. The table view's loader registers them.
#pragma once
#include <cstdint>

#include "host/objects.h"

namespace kel::markup {

host::Status stack_titles(void* object, void* class_argument, int32_t selector, int32_t count,
                          host::AttributeItem* list);
host::Status stack_col_titles(void* object, void* class_argument, int32_t selector,
                              int32_t count, host::AttributeItem* list);
host::Status stack_span_text(void* object, void* class_argument, int32_t selector, int32_t count,
                             host::AttributeItem* list);
host::Status print_titles(void* object, void* class_argument, int32_t selector, int32_t count,
                          host::AttributeItem* list);
host::Status fill_holes(void* object, void* class_argument, int32_t selector, int32_t count,
                        host::AttributeItem* list);
host::Status span_text(void* object, void* class_argument, int32_t selector, int32_t count,
                       host::AttributeItem* list);
host::Status column_titles(void* object, void* class_argument, int32_t selector, int32_t count,
                           host::AttributeItem* list);

}  // namespace kel::markup
