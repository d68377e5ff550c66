// Graphs in documents: the replay of a stored graph into a file or a printer easel (grseg,
// a GENDOC.DOCUMENT method every document class inherits) with its helpers, and GENDOC.GRAPH,
// the placement object that graph_start creates.
#pragma once
#include <cstdint>

#include "common/classarg.h"
#include "common/prtctx.h"
#include "gendoc/gendoc.h"
#include "host/graphics.h"
#include "host/objects.h"

namespace kel::gendoc {

// Items of grseg.
namespace graph_attr {
constexpr int16_t library = 305;
constexpr int16_t catalog = 306;
constexpr int16_t entry = 1787;
constexpr int16_t dotted_name = 1791;
constexpr int16_t device = 771;
constexpr int16_t output_text = 1012;
constexpr int16_t fileref = 526;
constexpr int16_t output_kind = 1882;
constexpr int16_t hot_spots = 773;  // a host::HotSpotCollector
constexpr int16_t easel = 1856;
constexpr int16_t no_titles = 1794;
constexpr int16_t no_footnotes = 1795;
constexpr int16_t no_border = 1793;
constexpr int16_t extension = 774;
constexpr int16_t file_name = 772;
constexpr int16_t directory = 1014;
// Output kinds.
constexpr int32_t to_path = 527;
constexpr int32_t to_fileref = 526;
constexpr int32_t to_catalog = 1866;
// GENDOC.GRAPH's own.
constexpr int16_t attribute_339 = 339;
constexpr int16_t attribute_508 = 508;
constexpr int16_t resolved_slots = 1823;
}  // namespace graph_attr

// What verifyDevice answers.
namespace device_kind {
constexpr int32_t none = -1;
constexpr int32_t other = 0;
constexpr int32_t gif = 1;
constexpr int32_t jpeg = 2;
constexpr int32_t png = 3;
constexpr int32_t printer = 4;
constexpr int32_t metafile = 6;
}  // namespace device_kind

// The graph device kind of a device name (8 characters, blank-padded); with none, failure
// (when given) tells a device that could not be read for want of memory.
int32_t verifyDevice(const char* name8, host::Status* failure = nullptr);

// Reads the entry of the open catalog into the graph state's tree: header, system fonts,
// colour table (through the device's colours) and elements. 0, or -1 after a message.
int32_t read_grseg(void* catalog, host::PoolObject* pool, const char* entry8,
                   host::GraphPlayBlock* play);
void add_sysfont(const host::SystemFontRecord& record);
// Marks the border elements of the state's tree deleted; nonzero when one was marked.
int32_t del_border(host::PoolObject* pool);
// flags: 1 titles, 2 footnotes.
void delete_titles_footnotes(host::PoolObject* pool, int32_t flags);

// The steps of grseg on a document's fields; the status before the document's tail.
host::Status play_grseg(host::Object* document, DocumentFields& f, int32_t count,
                        host::AttributeItem* list);

// grseg (1786) as GENDOC.DOCUMENT registers it: the steps above, then the document's tail.
inline host::Status doc_grseg(void* object, void* class_argument, int32_t, int32_t count,
                              host::AttributeItem* list) {
  DocumentFields& f = instance_data<DocumentFields>(object, class_argument);
  if (f.failed) return host::status::quiet_failure;
  return status_tail(f, play_grseg(static_cast<host::Object*>(object), f, count, list));
}

// GENDOC.GRAPH's instance data.
struct GraphFields {
  host::HostWords host;  // filled by ZUN.ZUN
  PrintContext* print_context;
  host::Object* environment;
  host::AttributeItem* resolved;  // 852, served as 1823
  int32_t attribute_508;
  int32_t attribute_339;
  void* reference;  // 2730: the host's text reference of the graph
  int32_t number;   // 2791
};

// render: the placeholder rectangle of a graph on the printer's page.
host::Status render_graph(GraphFields& f);

}  // namespace kel::gendoc

host::Status gengrh(host::ClassLoadRequest* request);
