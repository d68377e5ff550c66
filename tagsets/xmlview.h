// The tagset destination's views: the markup views under the "xml" namespace, the table and
// tree views that count their output objects on the document, and XML.GRSEG_VIEW, which hands
// each stored graph to the tagset document. Their attribute codes and loaders are here.
#pragma once
#include <cstdint>

#include "host/objects.h"
#include "markup/mrkview.h"

namespace xml::view {

// Attributes the views read from the agent and the document.
namespace attr {
constexpr int16_t contents_document = 295;  // agent
constexpr int16_t pages_document = 1007;    // agent
constexpr int16_t document = 765;           // agent
constexpr int16_t graph_titles_inside = 554;     // agent: graph titles stay in the graph
constexpr int16_t graph_footnotes_inside = 1792;  // agent: graph footnotes stay in the graph
constexpr int16_t stacking = 2753;          // document
constexpr int16_t document_527 = 527;       // document: read beside the count
constexpr int16_t output_count = 886;       // document: tables, trees, graphs and batch output
// grseg's items.
constexpr int16_t library = 305;
constexpr int16_t catalog = 306;
constexpr int16_t entry = 1787;
constexpr int16_t no_border = 1793;
constexpr int16_t no_titles = 1794;
constexpr int16_t no_footnotes = 1795;
}  // namespace attr

constexpr int32_t grseg = 1786;  // the document's

// XML.TABLE_VIEW's instance data: it shares MARKUP.TABLE_VIEW's block and extends it.
struct TableViewFields {
  kel::markup::TableViewFields markup;
  host::Object* contents_document;
  host::Object* pages_document;
};

// XML.GRSEG_VIEW's own block, after the host's part.
struct GrsegViewFields {
  host::Object* document;
};

}  // namespace xml::view

host::Status xmltbvl(host::ClassLoadRequest* request);   // "xml"."table_view"
host::Status xmltrel(host::ClassLoadRequest* request);   // "xml"."tree_view"
host::Status xmlbyv(host::ClassLoadRequest* request);    // "xml"."by_view"
host::Status xmlrptv(host::ClassLoadRequest* request);   // "xml"."report_view"
host::Status xmlbchv(host::ClassLoadRequest* request);   // "xml"."batch_view"
host::Status xmlgsgvl(host::ClassLoadRequest* request);  // "xml"."grseg_view"
host::Status xmlrepv(host::ClassLoadRequest* request);   // "xml"."rep_view"
host::Status xmlfrev(host::ClassLoadRequest* request);   // "xml"."freq_view"
host::Status xmlprtv(host::ClassLoadRequest* request);   // "xml"."print_view"
