// The document events of GENDOC.DOCUMENT: style environments started and ended around each
// element, tables created in the document's own namespace and fed their events, captions
// and associations, graphs. Registered by the document's loader (gendoc/gendoc.cpp).
#pragma once
#include <cstdint>

#include "host/objects.h"

namespace kel::gendoc {

// Makes the manager's answer the current environment. Answers quiet_failure, without asking the
// manager, once the document has failed.
host::Status doc_env_start(void* object, void* class_argument, int32_t selector, int32_t count,
                           host::AttributeItem* list);
// Takes the same list as the start; the event item must name the element's start event.
host::Status doc_env_end(void* object, void* class_argument, int32_t selector, int32_t count,
                         host::AttributeItem* list);
// A whole paragraph in one event: start, then end, with the same attributes.
host::Status doc_format_paragraph(void* object, void* class_argument, int32_t selector,
                                  int32_t count, host::AttributeItem* list);
// Only starts the style environment; no object is created for a paragraph.
host::Status doc_paragraph_start(void* object, void* class_argument, int32_t selector,
                                 int32_t count, host::AttributeItem* list);
host::Status doc_paragraph_end(void* object, void* class_argument, int32_t selector,
                               int32_t count, host::AttributeItem* list);
// May be sent while another table is open; the outer table is set aside until the matching
// doc_table_end.
host::Status doc_table_start(void* object, void* class_argument, int32_t selector, int32_t count,
                             host::AttributeItem* list);
// Ends the innermost open table and makes the one around it current again, or none.
host::Status doc_table_end(void* object, void* class_argument, int32_t selector, int32_t count,
                           host::AttributeItem* list);
// colspec_start, colspec, colspec_end, row_start, row_end, modify_row: to the current table.
host::Status doc_forward(void* object, void* class_argument, int32_t selector, int32_t count,
                         host::AttributeItem* list);
// head_start to foot_end: to the current table, answering 0.
host::Status doc_section(void* object, void* class_argument, int32_t selector, int32_t count,
                         host::AttributeItem* list);
// Needs an open table, which creates the cell and answers it.
host::Status doc_cell_start(void* object, void* class_argument, int32_t selector, int32_t count,
                            host::AttributeItem* list);
// Answers bad_request when no table is open.
host::Status doc_cell_end(void* object, void* class_argument, int32_t selector, int32_t count,
                          host::AttributeItem* list);
host::Status doc_format_cell(void* object, void* class_argument, int32_t selector, int32_t count,
                             host::AttributeItem* list);
// Marks the document as inside an association until doc_association_end.
host::Status doc_association_start(void* object, void* class_argument, int32_t selector,
                                   int32_t count, host::AttributeItem* list);
// Also clears the mark left by a finished caption.
host::Status doc_association_end(void* object, void* class_argument, int32_t selector,
                                 int32_t count, host::AttributeItem* list);
// Records the caption's position and repeat setting; unlike the other element starts, it starts no
// environment.
host::Status doc_caption_start(void* object, void* class_argument, int32_t selector,
                               int32_t count, host::AttributeItem* list);
// Ignores its list and only changes the caption flags.
host::Status doc_caption_end(void* object, void* class_argument, int32_t selector, int32_t count,
                             host::AttributeItem* list);
// A whole caption in one event; caption_zero items in the caller's list are overwritten with 0.
host::Status doc_format_caption(void* object, void* class_argument, int32_t selector,
                                int32_t count, host::AttributeItem* list);
// Expects the graph reference as the first item and its number as the second.
host::Status doc_graph_start(void* object, void* class_argument, int32_t selector, int32_t count,
                             host::AttributeItem* list);
// Ends and releases the current graph, if there is one, then ends its environment; the list goes
// to the environment, not to the graph.
host::Status doc_graph_end(void* object, void* class_argument, int32_t selector, int32_t count,
                           host::AttributeItem* list);

}  // namespace kel::gendoc
