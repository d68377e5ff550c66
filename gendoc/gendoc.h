// GENDOC.DOCUMENT: the abstract document every laying-out destination derives from. Its
// instance data, selectors and attribute codes, the destination factory's table, and the
// status tail that its methods (and those of the documents below it) end with.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/genstr.h"
#include "common/genutil.h"
#include "common/prtctx.h"
#include "host/codes.h"
#include "host/objects.h"
#include "host/output.h"

namespace kel::gendoc {

// Selectors GENDOC.DOCUMENT registers, with the ones it sends.
namespace doc_selector {
using namespace host::table_event;
constexpr int32_t init = 298;  // class method: the destination factory
constexpr int32_t term = 299;
constexpr int32_t flush = 355;
constexpr int32_t newpage = 372;
constexpr int32_t end_run = 438;
constexpr int32_t close = 494;
constexpr int32_t open = 708;
constexpr int32_t env_start = 803;
constexpr int32_t env_end = 804;
constexpr int32_t doc_start = 805;
constexpr int32_t doc_end = 806;
constexpr int32_t break_line = 807;
constexpr int32_t document_ref = 808;
constexpr int32_t image = 809;
constexpr int32_t href = 810;
constexpr int32_t line = 812;
constexpr int32_t render_table = 813;
constexpr int32_t render_section = 814;
constexpr int32_t render_row = 815;
constexpr int32_t format_paragraph = 816;
constexpr int32_t paragraph_start = 817;
constexpr int32_t paragraph_end = 819;
constexpr int32_t get_split = 848;
constexpr int32_t get_space = 849;
constexpr int32_t flush_buf = 850;
constexpr int32_t release = 855;
constexpr int32_t paragraph = 996;
constexpr int32_t pre_start = 997;
constexpr int32_t pre_end = 998;
constexpr int32_t caption_start = 1627;
constexpr int32_t association_start = 1630;
constexpr int32_t association_end = 1631;
constexpr int32_t caption_end = 1632;
constexpr int32_t grseg = 1786;
constexpr int32_t format_caption = 1831;
constexpr int32_t new_envmgr = 1894;
constexpr int32_t del_envmgr = 1895;
constexpr int32_t scale_grseg = 1971;
constexpr int32_t write_styles = 2049;  // sent to the environment manager
constexpr int32_t create_global = 2240;
constexpr int32_t query = 2330;
constexpr int32_t renew = 2358;
constexpr int32_t event_out = 2535;  // the tagset document's event
constexpr int32_t graph_start = 2546;
constexpr int32_t graph_end = 2547;
constexpr int32_t modify_row = 2548;
constexpr int32_t layout_start = 2747;
constexpr int32_t layout_end = 2748;
constexpr int32_t change_style = 2749;
constexpr int32_t layout_paragraph = 2787;
constexpr int32_t layout_image = 2788;
}  // namespace doc_selector

// Attribute codes of the document: those it serves, and those of its creation and events.
namespace doc_attr {
// Served from the instance data.
constexpr int16_t current_table = 662;
constexpr int16_t graph_size = 773;
constexpr int16_t environment_manager = 802;
constexpr int16_t current_slots_answer = 852;  // in event lists: the resolved slots (75 items)
constexpr int16_t current_environment = 853;
constexpr int16_t print_context = 1062;
constexpr int16_t current_slots = 2479;
constexpr int16_t failure_flag = 2648;
constexpr int16_t inline_environment = 2694;
constexpr int16_t inline_slots = 2695;
constexpr int16_t namespace_text = 2760;
constexpr int16_t current_cell = 2776;
constexpr int16_t subclass_word = 2783;
// Creation and factory.
constexpr int16_t tagset = 103;
constexpr int16_t string_manager = 284;
constexpr int16_t style = 380;
constexpr int16_t empty_dictionaries = 442;  // renew: 0 keeps fonts and colours
constexpr int16_t output_agent = 443;
constexpr int16_t fileref = 526;
constexpr int16_t path = 527;
constexpr int16_t font_dictionary = 626;
constexpr int16_t colour = 627;
constexpr int16_t display_printing = 1045;
constexpr int16_t catalog_entry = 1866;
constexpr int16_t style_sheet_mode = 1879;
constexpr int16_t style_sheet_file = 2047;
constexpr int16_t style_sheet_reference = 2048;
constexpr int16_t colour_dictionary = 2255;
constexpr int16_t pcl = 2261;
constexpr int16_t pdf = 2262;
constexpr int16_t layer_context = 2327;
constexpr int16_t postscript = 2334;
constexpr int16_t colour_off = 2372;
constexpr int16_t destination_key = 2700;
constexpr int16_t printer_kind_default = 2741;
constexpr int16_t handed_text = 2742;
// Events.
constexpr int16_t event_selector = 132;
constexpr int16_t text = 153;
constexpr int16_t created = 144;
constexpr int16_t each_selector = 171;
constexpr int16_t caption_zero = 280;
constexpr int16_t page_text = 292;
constexpr int16_t uncached = 425;
constexpr int16_t stylesheet_event_end = 458;
constexpr int16_t no_page_paragraph = 494;
constexpr int16_t caption_repeat = 576;
constexpr int16_t preimage = 696;
constexpr int16_t column_span = 842;
constexpr int16_t row_span = 843;
constexpr int16_t before = 1048;
constexpr int16_t after = 1049;
constexpr int16_t caption_position = 1628;
constexpr int16_t document = 1776;
constexpr int16_t nested = 2233;
constexpr int16_t graph_reference = 2730;
constexpr int16_t no_container = 2781;
constexpr int16_t graph_number = 2791;
constexpr int16_t no_defaults = 2342;
}  // namespace doc_attr

// A pending region of the layout grid (from the document's pool).
struct RegionNode {
  int32_t start_column;
  int32_t start_row;
  int32_t column_span;
  int32_t row_span;
  int32_t end_column;  // start + span
  int32_t end_row;     // start + span
  RegionNode* next_in_columns;
  RegionNode* next_in_rows;
};

struct LayoutGrid {
  RegionNode* row_list;     // by end row
  RegionNode* column_list;  // by start column
  int32_t rows;
  int32_t columns;
  int32_t unit;  // device units per grid step
  // "%dpx" of the unit; the markup document keeps its encoding name here while no grid is
  // open, and its length in in_layout.
  char unit_text[32];
  int32_t in_layout;
  int32_t no_container;
  int32_t next_column;
  int32_t current_row;
};

struct DocumentFields {
  host::HostWords host;  // filled by ZUN.ZUN; its output context is read
  PrintContext* print_context;  // null until create_global
  host::Object* environment_manager;
  ObjectList object_stack;  // the tables enclosing the current one
  host::Object* current_table;
  host::Object* current_environment;
  host::Object* colour_dictionary;
  host::Object* font_dictionary;
  host::Link style_link;  // {style template, next} in the template's chain
  host::Object* current_cell;
  host::AttributeItem* current_slots;  // 75 resolved items of the current environment
  int16_t in_association;
  int16_t in_caption;
  int16_t after_caption;
  char caption_kind;  // position letter of caption_start (1628)
  int32_t caption_repeat;  // 576 of caption_start, 1 when absent
  host::Object* output_agent;
  int32_t failed;  // set by the status tail: every later method answers quietly
  host::Object* inline_environment;
  host::AttributeItem* inline_slots;
  void* graph_size;  // while a graph is played
  host::Object* current_graph;
  host::StringField namespace_text;  // owned
  int32_t subclass_word;             // 2783
  GenString page_text;
  GenString destination_name;
  host::Object* string_manager;
  host::Object* style_template;  // the factory's look-up; deleted by change_style
  host::Object* layer_context;   // 2327: the output-layer context object
  LayoutGrid grid;
};

// A node of the destination list the output-layer context object answers as attribute 443:
// the next node, the destination's name from byte 8, its length at byte 124.
struct DestinationNode {
  DestinationNode* next;
  char name[116];
  int16_t name_length;
};
static_assert(offsetof(DestinationNode, name) == 8 && offsetof(DestinationNode, name_length) == 124);

// The destination factory's choices: the document's namespace, the tagset (empty: none, or
// the destination name itself for any name not listed), the attribute that says which
// printer, and whether an HTML style sheet is written.
struct Destination {
  std::string_view name;  // compared as blank-padded, case kept
  std::string_view name_space;
  std::string_view tagset;
  int16_t printer_kind;
  bool style_sheet;
};
inline constexpr Destination destinations[] = {
    {"HTML", "xml", "Htmlcss", doc_attr::printer_kind_default, true},
    {"RTF", "rtf", "", doc_attr::printer_kind_default, false},
    {"PRINTER", "printer", "", doc_attr::printer_kind_default, false},
    {"PDF", "printer", "", doc_attr::pdf, false},
    {"PS", "printer", "", doc_attr::postscript, false},
    {"PCL", "printer", "", doc_attr::pcl, false},
    {"DISPLAY", "printer", "", doc_attr::display_printing, false},
};
// Any other destination name: a tagset of that name in this namespace.
inline constexpr std::string_view tagset_namespace = "xml";

// The GENDOC.DOCUMENT part of any document object; null for an object of another family.
DocumentFields* document_fields(host::Object* document);

// The status tail of the document methods. A negative status sets the failure flag (unless
// set_flag is false, as in delete) and is logged once unless already reported; "benign"
// codes (low 22 bits 0x8005, bit 31 clear) become 0, other failures the quiet code.
host::Status status_tail(DocumentFields& f, host::Status s, bool set_flag = true);
host::Status status_tail(host::Object* document, host::Status s);

}  // namespace kel::gendoc

host::Status gendoc(host::ClassLoadRequest* request);
