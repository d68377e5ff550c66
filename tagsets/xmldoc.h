// XML.DOCUMENT, the document of the tagset destination: a markup document whose every output
// is written by the events of a tagset. Here are its instance data, selectors and attribute
// codes, and what its files share (xmldoc.cpp creation and services, xmldevt.cpp the document
// events, xmltbl.cpp the table, row and cell that raise their events on it).
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "tagsets/ltxchar.h"
#include "common/attrs.h"
#include "host/objects.h"
#include "markup/mrkdoc.h"
#include "tagsets/xmlevt.h"
#include "common/wzstr.h"

namespace xml {

namespace doc_selector {
constexpr int32_t renew = 2358;
constexpr int32_t doc_start = 805;
constexpr int32_t doc_end = 806;
constexpr int32_t top_page = 900;
constexpr int32_t zun_tag = 1896;
constexpr int32_t write_styles = 2049;
constexpr int32_t write_style = 1897;
constexpr int32_t code_start = 2582;
constexpr int32_t contents_start = 1024;
constexpr int32_t list_start = 980;
constexpr int32_t list_end = 982;
constexpr int32_t break_line = 807;
constexpr int32_t list_entry = 983;
constexpr int32_t document_ref = 808;
constexpr int32_t format_text = 838;
constexpr int32_t line = 812;
constexpr int32_t map_start = 992;
constexpr int32_t map_end = 993;
constexpr int32_t area = 994;
constexpr int32_t href = 810;
constexpr int32_t paragraph = 996;
constexpr int32_t format_paragraph = 816;
constexpr int32_t pre_start = 997;
constexpr int32_t pre_end = 998;
constexpr int32_t center_start = 999;
constexpr int32_t center_end = 1000;
constexpr int32_t onload_object_start = 1032;
constexpr int32_t onload_object_end = 1033;
constexpr int32_t fillin_window_onload_block = 1034;
constexpr int32_t association_start = 1630;
constexpr int32_t association_end = 1631;
constexpr int32_t caption_start = 1627;
constexpr int32_t caption_end = 1632;
constexpr int32_t make_link = 1992;  // of the owner agent: a file name or document as a link
}  // namespace doc_selector

namespace doc_attr {
constexpr int16_t tagset_name = 103;  // creation; the output type as an attribute
constexpr int16_t output_type = 103;
constexpr int16_t title = 292;
constexpr int16_t url = 551;
constexpr int16_t resolver = 764;
constexpr int16_t translate_table = 898;
constexpr int16_t indent = 954;
constexpr int16_t base_name_in = 977;
constexpr int16_t anchor = 978;
constexpr int16_t base_name = 1023;
constexpr int16_t split = 396;
constexpr int16_t space = 1780;
constexpr int16_t encoding_name = 2020;
constexpr int16_t resolver_context = 2485;
constexpr int16_t encoding = 2578;
constexpr int16_t empty = 653;
constexpr int16_t version = 613;
constexpr int16_t long_version = 2739;
constexpr int16_t date = 1338;
constexpr int16_t time = 2738;
constexpr int16_t output_type_text = 2752;
constexpr int16_t stacking = 2753;
constexpr int16_t xml_schema = 2768;
constexpr int16_t xml_data_form = 2774;
constexpr int16_t name_table = 2718;
constexpr int16_t name_count = 2721;
constexpr int16_t function_name = 112;
constexpr int16_t function_value = 2697;
constexpr int16_t gen_string = 2698;
// event_out call attributes the document's methods pass.
constexpr int16_t value = 287;
constexpr int16_t name = 138;
constexpr int16_t type = 103;
constexpr int16_t colcount = 2542;
}  // namespace doc_attr

// Output types (attribute 103).
namespace output_type {
constexpr int32_t html = 1;
constexpr int32_t latex = 7;
constexpr int32_t other = 9;
constexpr int32_t csv = 15;
constexpr int32_t er = 16;
constexpr int32_t wml = 17;
}  // namespace output_type

// Messages of set 580 the document logs.
namespace doc_message {
constexpr int32_t tagset_not_found = 506;  // (length, name): the default is tried
constexpr int32_t no_default_tagset = 507;
constexpr int32_t map_mismatch = 515;      // (length, characters, length, replacements)
}  // namespace doc_message

// The project's own note on a LaTeX file: (length, file name, first code point).
namespace latex_message {
constexpr int32_t set = 990;
constexpr int32_t characters_not_shown = 50;
}  // namespace latex_message

// Numbers of the built-in event name table the document and its tables raise.
namespace event {
constexpr int32_t contents = 0;  // also "no event": raised by name instead (xmldevt.cpp)
constexpr int32_t paragraph = 1;
constexpr int32_t anchor = 3;
constexpr int32_t association = 5;
constexpr int32_t auth_oper = 6;
constexpr int32_t body_frame = 7;
constexpr int32_t breakline = 9;
constexpr int32_t caption = 11;
constexpr int32_t cell_is_empty = 14;
constexpr int32_t center = 15;
constexpr int32_t code = 16;
constexpr int32_t code_file = 17;
constexpr int32_t code_head = 18;
constexpr int32_t code_meta = 19;
constexpr int32_t code_title = 20;
constexpr int32_t colgroup = 22;
constexpr int32_t colspanfill = 23;
constexpr int32_t colspec_entry = 24;
constexpr int32_t colspecs = 25;
constexpr int32_t content_frame = 26;
constexpr int32_t contents_body = 27;
constexpr int32_t contents_head = 28;
constexpr int32_t data = 30;
constexpr int32_t doc = 31;
constexpr int32_t doc_body = 32;
constexpr int32_t doc_head = 33;
constexpr int32_t doc_meta = 34;
constexpr int32_t doc_title = 35;
constexpr int32_t dynamic = 36;
constexpr int32_t format = 39;
constexpr int32_t graph_fillin_block = 41;
constexpr int32_t graph_onload = 44;
constexpr int32_t header = 46;
constexpr int32_t hyperlink = 47;
constexpr int32_t javascript = 51;
constexpr int32_t line = 53;
constexpr int32_t list = 54;
constexpr int32_t list_entry = 55;
constexpr int32_t map = 56;
constexpr int32_t row = 64;
constexpr int32_t rowspanfill = 65;
constexpr int32_t shortstyles = 66;
constexpr int32_t shutdown_function = 67;
constexpr int32_t startup_function = 68;
constexpr int32_t style_class = 69;
constexpr int32_t style_inline = 70;
constexpr int32_t styles = 71;
constexpr int32_t stylesheet_link = 73;
constexpr int32_t code_link = 74;
constexpr int32_t table = 77;
constexpr int32_t table_body = 78;
constexpr int32_t table_foot = 79;
constexpr int32_t table_head = 80;
constexpr int32_t top_code = 82;
constexpr int32_t top_file = 83;
constexpr int32_t top_head = 84;
constexpr int32_t top_meta = 85;
constexpr int32_t top_title = 86;
constexpr int32_t verbatim = 87;
constexpr int32_t windowload = 89;
constexpr int32_t rowspanfillsep = 90;
constexpr int32_t rowspancolspanfill = 91;
constexpr int32_t colspanfillsep = 92;
constexpr int32_t rowspec = 93;
constexpr int32_t cellspec = 94;
constexpr int32_t cellspecsep = 95;
constexpr int32_t cellspecspan = 96;
constexpr int32_t colspecsep = 97;
}  // namespace event

// The built-in event names: the event number is the position.
inline constexpr std::string_view zunevtlist[] = {
    "Contents", "Paragraph", "activex_graph", "anchor", "assoc_end_got_capt", "association",
    "auth_oper", "body_frame", "branch", "breakline", "byline", "caption", "caption_end_left",
    "caption_end_top", "cell_is_empty", "center", "code", "code_file", "code_head", "code_meta",
    "code_title", "code_stylesheet_link", "colgroup", "colspanfill", "colspec_entry", "colspecs",
    "content_frame", "contents_body", "contents_head", "contents_title", "data", "doc",
    "doc_body", "doc_head", "doc_meta", "doc_title", "dynamic", "error", "fatal", "format",
    "graph_attribute", "graph_fillin_block", "graph_fxd_attributes", "graph_fxd_parameters",
    "graph_onload", "graph_parameter", "header", "hyperlink", "image", "java_graph",
    "java_unsupported", "javascript", "leaf", "line", "list", "list_entry", "map", "note",
    "zuntag-object", "output", "output_object", "pagebreak", "proc", "proc_title", "row",
    "rowspanfill", "shortstyles", "shutdown_function", "startup_function", "style_class",
    "style_inline", "styles", "stylesheet", "stylesheet_link", "code_link", "system_footer",
    "system_title", "table", "table_body", "table_foot", "table_head", "title", "top_code",
    "top_file", "top_head", "top_meta", "top_title", "verbatim", "warning", "windowload",
    "rowspanfillsep", "rowspancolspanfill", "colspanfillsep", "rowspec", "cellspec",
    "cellspecsep", "cellspecspan", "colspecsep"};
static_assert(std::size(zunevtlist) == 98);

// An entry of a creation event name table (attribute 2718).
struct EventNameEntry {
  const char* name;
  int32_t length;
};

// XML.DOCUMENT's own instance data. The texts are owned strings of the object.
struct DocumentFields {
  host::StringField base_name;      // 1023
  host::StringField anchor;         // 978
  host::StringField url;            // 551
  host::StringField title;          // 292
  host::StringField split;          // 396
  host::StringField space;          // 1780
  host::StringField encoding_name;  // 2020
  host::StringField translate_table;  // 898
  host::StringField encoding;       // 2578
  host::StringField empty;          // 653
  host::StringField version;        // 613
  host::StringField long_version;   // 2739
  host::StringField date;           // 1338
  host::StringField time;           // 2738
  host::StringField output_type_text;  // 2752
  host::StringField xml_schema;     // 2768
  host::StringField xml_data_form;  // 2774
  EventState events;
  int32_t stacking;     // 2753
  int32_t output_type;  // 103
  // Kept for the tagset cell: its "cellspec" event (the default event when absent).
  host::Object* cellspec_event;
  // Switches the markup base leaves to this document.
  int32_t dynamic;            // raise "dynamic" first
  int32_t scale;              // integer part of the environment's SCALE at document start
  int32_t protect_special;    // PROTECTSPECIALCHARS at document start
  int32_t cell_had_text;      // the last cell event had text
  // A LaTeX document's written bytes: a character split between two writes, and the file
  // (stream) whose characters the base fonts lack has been noted in the log.
  kel::latex::CharacterCarry latex_carry;
  host::Object* latex_noted_stream;
  int32_t forbidden_replaced;  // a control character XML does not allow was written as "?"
  // U+FFFE and U+FFFF, which XML does not allow either, are written as U+FFFD: how much of
  // the sequence EF BF BE (or BF) the last write ended in (0 to 2), and whether one was.
  int32_t noncharacter_lead;
  int32_t noncharacter_replaced;
  // The encoding whose missing characters become &#N;: 0 not yet asked, -1 none.
  int32_t reference_encoding;
  // What the event engine is handed, made at the first event and kept (its object is null
  // until then).
  EventDocument event_document;
};

// The instance data a class of the object's chain opens; null when no class of the chain
// has that name.
template <typename Fields>
Fields* class_part(host::Object* object, std::string_view name_space, std::string_view class_name) {
  for (const host::ClassNode* n = object ? object->class_node : nullptr; n; n = n->parent) {
    const host::ClassInfo* info = n->info;
    if (info &&
        wzsteqn(info->name_space, info->namespace_length, name_space.data(),
                static_cast<int32_t>(name_space.size())) == 1 &&
        wzsteqn(info->class_name, info->class_name_length, class_name.data(),
                static_cast<int32_t>(class_name.size())) == 1) {
      return reinterpret_cast<Fields*>(reinterpret_cast<uint8_t*>(object) + info->instance_offset);
    }
  }
  return nullptr;
}

// The XML.DOCUMENT part of a document object; null for an object of another class.
inline DocumentFields* document_fields(host::Object* document) {
  return class_part<DocumentFields>(document, "XML", "DOCUMENT");
}
inline kel::markup::MarkupDocumentFields* markup_fields(host::Object* document) {
  return class_part<kel::markup::MarkupDocumentFields>(document, "MARKUP", "DOCUMENT");
}

// event_out on a document: item 0 the event (number, name or object), then the items given.
host::Status raise(host::Object* document, host::AttributeItem event,
                   std::initializer_list<host::AttributeItem> items = {},
                   host::AttributeItem* call = nullptr, int32_t call_count = 0);
inline host::Status raise(host::Object* document, int32_t number,
                          std::initializer_list<host::AttributeItem> items = {},
                          host::AttributeItem* call = nullptr, int32_t call_count = 0) {
  return raise(document, kel::int_item(host::attr::positional, number), items, call, call_count);
}

}  // namespace xml

namespace xml::detail {
using Routine = host::Status(void*, void*, int32_t, int32_t, host::AttributeItem*);
// The document events (xmldevt.cpp).
Routine doc_start, doc_end, top_page, zun_tag, write_styles, write_style, code_start,
    contents_start, list_start, list_end, break_line, list_entry, document_ref, format_text,
    line, map_start, map_end, area, href, paragraph, format_paragraph, pre_start, pre_end,
    center_start,
    center_end, onload_object_start, onload_object_end, fillin_window_onload_block,
    association_start, association_end, caption_start, caption_end;
}  // namespace xml::detail

host::Status xmldoc(host::ClassLoadRequest* request);    // "xml"."document"
host::Status xmltbl(host::ClassLoadRequest* request);    // "xml"."table"
host::Status xmltrow(host::ClassLoadRequest* request);   // "xml"."trow"
host::Status xmltcell(host::ClassLoadRequest* request);  // "xml"."tcell"
