// XML.ODA, the tagset destination's output agent: its instance data (which begins with
// MARKUP.ODA's, whose block it shares), its selectors and codes, and the routines its files
// share: events raised through a document, output notices, document closing, anchors.
#pragma once
#include <cstdint>
#include <cstring>
#include <string_view>

#include "common/attrs.h"
#include "host/objects.h"
#include "markup/mrkoda.h"

namespace kel::xml_oda {

// The agent's fields after MARKUP.ODA's, in one block with them.
struct XmlOdaFields {
  markup::OdaFields markup;
  host::Object* code_document;         // only inside presentation
  host::Object* contents_document;     // 295
  host::Object* pages_document;        // 1007
  host::StringField body_stem;         // 1008
  host::StringField style_sheet_name;  // 2047
  host::StringField style_sheet_url;   // 2048
  host::StringField code_name;         // 2139
  host::StringField code_url;          // 2651
  host::StringField frame_name;        // 971
  host::StringField body_extension;    // 1009
  int32_t body_number;                 // -1: none
  host::StringField url_stem;          // 1010
  host::StringField url_extension;     // 1011
  host::StringField text_771;
  int32_t value_1016;
  host::StringField text_1017;
  host::StringField text_1645;
  host::StringField text_1030;
  void* address_621;
  void* address_1893;
  host::StringField path;            // 1870
  host::StringField path_url;        // 1881
  host::StringField graph_path;      // 1012
  host::StringField graph_path_url;  // 1014
  int32_t path_kind;                 // 1880: 527, 526 or 1866
  int32_t graph_path_kind;           // 1882
  int32_t graph_titles_in;           // 554
  int32_t graph_footnotes_in;        // 1792
  int32_t graph_view_kind;           // 0 other, 1 grseg_view, 2 graph_view
  host::StringField anchor_base;     // 555
  host::StringField given_anchor;    // 2024
  int32_t anchor_counter;
  int32_t value_1015;
  int32_t new_file_mode;          // 559
  int32_t style_mapping;          // 1879
  host::Object* deferred_styles;  // "collection"."list" of templates documents still use
  int32_t frame_written;
  int32_t contents_depth;
  host::StringField tagset_name;  // 103
  int32_t anchor_pending;
  int32_t body_has_output;
  int32_t title_seen;
  int32_t saved_body_has_output;
  int32_t output_set_up;
  host::StringField author;         // 2608
  host::StringField operator_text;  // 2611
  void* visited_tree;
  int32_t* presentation_record;  // item 0 of presentation; word 4 set to 1
  host::StringField label;       // 2701: kept so that the notices of later body files name it
  int32_t output_start_waits;    // add_output left the start to the page that opens a new file
  // The output object's label, name and contents label as add_output formatted them, for
  // the "output" event's start.
  char output_texts[3][132];
  int32_t output_text_lengths[3];
};

// The agent's fields, found by the class name so that the tests reach them too; null for an
// object that is not an XML.ODA or below it.
inline XmlOdaFields* xml_oda_fields(void* object) {
  if (!object) return nullptr;
  for (const host::ClassNode* n = static_cast<host::Object*>(object)->class_node; n;
       n = n->parent) {
    const host::ClassInfo* info = n->info;
    if (info->namespace_length == 3 && info->class_name_length == 3 &&
        std::memcmp(info->name_space, "XML", 3) == 0 &&
        std::memcmp(info->class_name, "ODA", 3) == 0) {
      return reinterpret_cast<XmlOdaFields*>(static_cast<uint8_t*>(object) + info->instance_offset);
    }
  }
  return nullptr;
}

namespace selector {
constexpr int32_t new_object = 3;
constexpr int32_t delete_object = 4;
constexpr int32_t title = 292;
constexpr int32_t init = 298;
constexpr int32_t term = 299;
constexpr int32_t add_output = 422;
constexpr int32_t end_output = 428;
constexpr int32_t page = 435;
constexpr int32_t end_run = 438;
constexpr int32_t new_title = 439;
constexpr int32_t byline = 444;
constexpr int32_t close = 494;
constexpr int32_t presentation = 525;
constexpr int32_t end_dir = 530;
constexpr int32_t open = 708;
constexpr int32_t setup = 733;
constexpr int32_t system_titles = 779;
constexpr int32_t make_dir = 780;
constexpr int32_t doc_start = 805;
constexpr int32_t format_paragraph = 816;
constexpr int32_t doc_end = 806;
constexpr int32_t flush_buf = 850;
constexpr int32_t top_page = 900;
constexpr int32_t new_body = 947;
constexpr int32_t new_page = 948;
constexpr int32_t add_object = 953;
constexpr int32_t end_object = 957;
constexpr int32_t list_start = 980;
constexpr int32_t list_end = 982;
constexpr int32_t set_anchor = 1018;
constexpr int32_t graph_titles = 1019;
constexpr int32_t make_ref = 1020;
constexpr int32_t contents_start = 1024;
constexpr int32_t new_envmgr = 1894;
constexpr int32_t del_envmgr = 1895;
constexpr int32_t full_href = 1992;
constexpr int32_t write_styles = 2049;
constexpr int32_t event_out = 2535;
constexpr int32_t code_start = 2582;
}  // namespace selector

namespace attr {
constexpr int16_t contents_document = 295;
constexpr int16_t pages_document = 1007;
constexpr int16_t option_771 = 771;
constexpr int16_t tagset_name = 103;
constexpr int16_t anchor_base = 555;
constexpr int16_t given_anchor = 2024;
constexpr int16_t body_stem = 1008;
constexpr int16_t body_extension = 1009;
constexpr int16_t url_stem = 1010;
constexpr int16_t url_extension = 1011;
constexpr int16_t style_sheet_name = 2047;
constexpr int16_t style_sheet_url = 2048;
constexpr int16_t frame_name = 971;
constexpr int16_t code_name = 2139;
constexpr int16_t code_url = 2651;
constexpr int16_t code_url_set = 2140;
constexpr int16_t option_1645 = 1645;
constexpr int16_t option_621 = 621;
constexpr int16_t option_1893 = 1893;
constexpr int16_t option_1030 = 1030;
constexpr int16_t path = 1870;
constexpr int16_t path_kind = 1880;
constexpr int16_t path_url = 1881;
constexpr int16_t graph_path = 1012;
constexpr int16_t graph_path_kind = 1882;
constexpr int16_t graph_path_url = 1014;
constexpr int16_t graph_titles_in = 554;
constexpr int16_t graph_footnotes_in = 1792;
constexpr int16_t option_1015 = 1015;
constexpr int16_t option_1016 = 1016;
constexpr int16_t option_1017 = 1017;
constexpr int16_t new_file_mode = 559;
constexpr int16_t style_mapping = 1879;
constexpr int16_t author = 2608;
constexpr int16_t operator_text = 2611;
// Items of the calls and the documents' attributes.
constexpr int16_t url = 551;
constexpr int16_t document_kind = 1973;  // the code of the item that named the file
constexpr int16_t file_name = 2023;
constexpr int16_t anchor_text = 978;
constexpr int16_t contents_flag_887 = 887;
constexpr int16_t list_written_888 = 888;
constexpr int16_t advance = 195;
constexpr int16_t keep_given = 2025;
constexpr int16_t finish = 458;
constexpr int16_t start = 2712;
constexpr int16_t depth = 2442;
constexpr int16_t end_flag = 2724;
constexpr int16_t option_977 = 977;
constexpr int16_t label = 2701;
constexpr int16_t mark = 558;
constexpr int16_t event = 543;
constexpr int16_t event_start = 440;
constexpr int16_t event_finish = 2723;
constexpr int16_t text_287 = 287;
constexpr int16_t body_document = 765;
constexpr int16_t proc_2541 = 2541;
constexpr int16_t one_body = 1022;
}  // namespace attr

namespace message {
constexpr int32_t set = 580;
constexpr int32_t new_body_failed = 78;
constexpr int32_t no_style = 225;
constexpr int32_t no_default_style = 226;
constexpr int32_t fileref_one_body = 233;
constexpr int32_t frame_file = 508;
constexpr int32_t contents_file = 510;
constexpr int32_t body_file = 511;
constexpr int32_t no_body = 512;
constexpr int32_t style_sheet_file = 513;
constexpr int32_t body_named = 514;
}  // namespace message

// Event numbers of the built-in event list.
namespace event {
constexpr int32_t none = 0;
constexpr int32_t anchor = 3;
constexpr int32_t contents_title = 29;
constexpr int32_t proc = 62;
constexpr int32_t stylesheet = 72;
}  // namespace event

// File kinds of the output notices and the notice events.
namespace notice {
constexpr int32_t body = 1;
constexpr int32_t contents = 2;
constexpr int32_t pages = 3;
constexpr int32_t frame = 4;
constexpr int32_t kind = 256;
constexpr int32_t opened = 16;
constexpr int32_t closed = 32;
constexpr int32_t line = 256;
}  // namespace notice

// ---- shared by the agent's files

// "Entered."/"Exited." when the agent's trace switch is on.
void trace(const host::Object* agent, int32_t selector, const char* text);
// True when the agent sends output notices.
bool notices_on(const XmlOdaFields& f);
// event_out to a document: {0, int, number} and the call attributes.
host::Status raise_event(host::Object* document, int32_t number, ItemList items = {});
// A selector sent to an object with items.
host::Status send(host::Object* object, int32_t selector, ItemList items = {});
// A text attribute of a document; empty when the read fails (status in *status).
host::Status read_text(host::Object* document, int16_t code, std::string* text);
host::Status read_int(host::Object* document, int16_t code, int32_t* value);
// A text set through the agent's own set slot.
host::Status set_text(host::Object* agent, int16_t code, std::string_view text);
// The object's delete slot.
void delete_object(host::Object* object);
// make_ref with {195, 1 when no anchor is pending, else 0}; anchor pending becomes 1.
host::Status make_ref_for_new_body(host::Object* agent, XmlOdaFields& f);
// Every template of the deferred style list and the held one, each once; the list is emptied.
host::Status delete_deferred_styles(XmlOdaFields& f, host::Object* held);
// The body file name from stem, number and extension; false when it cannot be made.
bool body_file_name(std::string_view stem, int32_t number, std::string_view extension,
                    std::string* name);

// Body files, notices and lifecycle (xmlodab.cpp).
host::Status close_document(host::Object* agent, XmlOdaFields& f, host::Object** field,
                            int32_t kind);
host::Status send_xam_file(host::Object* document, int32_t kind, int32_t event);
host::Status send_xam_line(host::Object* document, std::string_view text, int32_t value,
                           int32_t event);
host::Status xmloda_new_body(void* object, void* cls, int32_t selector, int32_t count,
                             host::AttributeItem* list);
host::Status xmloda_init(void* object, void* cls, int32_t selector, int32_t count,
                         host::AttributeItem* list);
host::Status xmloda_term(void* object, void* cls, int32_t selector, int32_t count,
                         host::AttributeItem* list);
host::Status xmloda_end_run(void* object, void* cls, int32_t selector, int32_t count,
                            host::AttributeItem* list);
host::Status xmloda_delete(void* object, void* cls, int32_t selector, int32_t count,
                           host::AttributeItem* list);

// Output objects, pages, titles and contents (xmlodao.cpp).
host::Status xmloda_setup(void* object, void* cls, int32_t selector, int32_t count,
                          host::AttributeItem* list);
host::Status xmloda_add_output(void* object, void* cls, int32_t selector, int32_t count,
                               host::AttributeItem* list);
host::Status xmloda_end_output(void* object, void* cls, int32_t selector, int32_t count,
                               host::AttributeItem* list);
host::Status xmloda_new_page(void* object, void* cls, int32_t selector, int32_t count,
                             host::AttributeItem* list);
host::Status xmloda_byline(void* object, void* cls, int32_t selector, int32_t count,
                           host::AttributeItem* list);
host::Status xmloda_title(void* object, void* cls, int32_t selector, int32_t count,
                          host::AttributeItem* list);
host::Status xmloda_new_title(void* object, void* cls, int32_t selector, int32_t count,
                              host::AttributeItem* list);
host::Status xmloda_system_titles(void* object, void* cls, int32_t selector, int32_t count,
                                  host::AttributeItem* list);
host::Status xmloda_graph_titles(void* object, void* cls, int32_t selector, int32_t count,
                                 host::AttributeItem* list);
host::Status xmloda_make_dir(void* object, void* cls, int32_t selector, int32_t count,
                             host::AttributeItem* list);
host::Status xmloda_end_dir(void* object, void* cls, int32_t selector, int32_t count,
                            host::AttributeItem* list);
host::Status xmloda_add_object(void* object, void* cls, int32_t selector, int32_t count,
                               host::AttributeItem* list);
host::Status xmloda_end_object(void* object, void* cls, int32_t selector, int32_t count,
                               host::AttributeItem* list);

// Anchors and links (xmlodal.cpp).
host::Status xmloda_full_href(void* object, void* cls, int32_t selector, int32_t count,
                              host::AttributeItem* list);
host::Status xmloda_make_ref(void* object, void* cls, int32_t selector, int32_t count,
                             host::AttributeItem* list);
host::Status xmloda_set_anchor(void* object, void* cls, int32_t selector, int32_t count,
                               host::AttributeItem* list);

}  // namespace kel::xml_oda

host::Status xmloda(host::ClassLoadRequest* request);
