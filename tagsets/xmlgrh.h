// Graphs and pictures in a tagset document: the routines XML.DOCUMENT registers for stored
// graph segments (grseg), live graph objects (create_graph) and single pictures (image), and
// ggwbout, which collects the clickable regions of a graph while it plays for an image map.
#pragma once
#include "common/hotspots.h"
#include <cstdint>

#include "host/graphics.h"
#include "host/objects.h"

namespace xml::graph {

namespace selector {
constexpr int32_t grseg = 1786;
constexpr int32_t image = 809;
constexpr int32_t create_graph = 1644;
constexpr int32_t map_start = 992;
constexpr int32_t map_end = 993;
constexpr int32_t area = 994;
constexpr int32_t make_link = 1992;  // the owner agent's: a file name as a link
}  // namespace selector

namespace attr {
constexpr int16_t library = 305;
constexpr int16_t catalog = 306;
constexpr int16_t entry = 1787;
constexpr int16_t dotted_name = 1791;
constexpr int16_t no_border = 1793;
constexpr int16_t no_titles = 1794;
constexpr int16_t no_footnotes = 1795;
constexpr int16_t device = 771;
constexpr int16_t hot_spots = 773;      // grseg: the collector; image: the map name
constexpr int16_t file_name = 772;      // grseg: the name buffer; map_start: the map name
constexpr int16_t extension = 774;
constexpr int16_t output_text = 1012;
constexpr int16_t output_kind = 1882;
constexpr int16_t other_output_text = 1870;
constexpr int16_t other_output_kind = 1880;
constexpr int16_t link_309 = 309;
constexpr int16_t link_1993 = 1993;
constexpr int16_t path_name = 527;
constexpr int16_t path = 784;           // PATH
constexpr int16_t own_style = 2541;
constexpr int16_t style = 380;
constexpr int16_t type = 103;           // TYPE
constexpr int16_t name = 138;           // NAME
constexpr int16_t value = 287;          // VALUE
constexpr int16_t url = 551;            // URL
constexpr int16_t base_name = 1023;     // BASENAME, the document's base name
constexpr int16_t nobase = 811;         // NOBASE
constexpr int16_t anchor = 978;         // the document's anchor text
constexpr int16_t empty = 2712;         // EMPTY: start and finish in one call
constexpr int16_t phase = 458;          // nonzero: the event's finish
constexpr int16_t function_name = 112;
constexpr int16_t shape = 1583;
constexpr int16_t coordinate_count = 1584;
constexpr int16_t coordinates = 1585;
constexpr int16_t area_link = 995;
constexpr int16_t class_id = 1030;
constexpr int16_t parameter = 1031;     // a parameter's name; its value is the next item
constexpr int16_t codebase = 1586;
constexpr int16_t activex_146 = 146;
constexpr int16_t code = 1646;
constexpr int16_t archive = 1645;
constexpr int16_t attribute_pairs = 621;
constexpr int16_t parameter_pairs = 1893;
constexpr int16_t graph_number = 1015;
}  // namespace attr

// One collected region; the newest is first in the collector's list.
using Region = kel::HotSpotRecord;

// An entry of the owner's attribute and parameter pair lists (621, 1893): the list's count is
// of texts, two per pair.
struct Pair {
  int32_t name_length;
  const char* name;
  int32_t value_length;
  const char* value;
};

// The graphics kernel's call for each region; 0, or 0x80000000 when the pool has no room.
host::Status ggwbout(host::HotSpotData* data);

// XML.DOCUMENT's routines; the class argument is its class-load request.
host::Status grseg(void* object, void* class_argument, int32_t selector, int32_t count,
                   host::AttributeItem* list);
host::Status create_graph(void* object, void* class_argument, int32_t selector, int32_t count,
                          host::AttributeItem* list);
host::Status image(void* object, void* class_argument, int32_t selector, int32_t count,
                   host::AttributeItem* list);

// The font size of a graph title's text from its height and unit code: 2, 4, 25 and 32 give
// the height cut toward zero, 3 gives 7, 6 gives (height - 8) / 2 cut toward zero, any other 1.
int32_t get_font_size(double height, int8_t unit);

}  // namespace xml::graph
