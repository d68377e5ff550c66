// HTML.DOCUMENT, the document of the HTML destination, and what its files share: selectors
// and attribute codes, the style slots it reads, its own instance data after the markup
// document's, the piece writer every writer of the module builds its groups with, and the
// look-ups of the agent it asks for texts and references.
// (htmdoc.cpp the class, creation and skeleton; htmcont.cpp contents and code files;
// htmlist.cpp lists, links and tags; htmstyl.cpp styles, fonts and text; htmtbl.cpp tables.)
#pragma once
#include <cstdint>
#include <forward_list>
#include <optional>
#include <string>
#include <string_view>

#include "common/attrs.h"
#include "common/putit.h"
#include "host/objects.h"
#include "markup/mrkdoc.h"

namespace kel::html {

namespace sel {
constexpr int32_t new_object = 3;
constexpr int32_t flush = 355;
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
constexpr int32_t no_clean = 818;
constexpr int32_t table_start = 823;
constexpr int32_t table_end = 825;
constexpr int32_t row_start = 835;
constexpr int32_t row_end = 837;
constexpr int32_t format_text = 838;
constexpr int32_t format_cell = 839;
constexpr int32_t cell_start = 846;
constexpr int32_t cell_end = 847;
constexpr int32_t get_split = 848;
constexpr int32_t get_space = 849;
constexpr int32_t flush_buf = 850;
constexpr int32_t top_page = 900;
constexpr int32_t clean_string = 915;
constexpr int32_t split_string = 918;
constexpr int32_t get_special_chars = 925;
constexpr int32_t list_start = 980;
constexpr int32_t list_end = 982;
constexpr int32_t list_entry = 983;
constexpr int32_t map_start = 992;
constexpr int32_t map_end = 993;
constexpr int32_t area = 994;
constexpr int32_t paragraph = 996;
constexpr int32_t format_paragraph = 816;
constexpr int32_t pre_start = 997;
constexpr int32_t pre_end = 998;
constexpr int32_t center_start = 999;
constexpr int32_t center_end = 1000;
constexpr int32_t font_start = 1001;
constexpr int32_t font_end = 1004;
constexpr int32_t contents_start = 1024;
constexpr int32_t put_style_item = 1027;
constexpr int32_t put_pre_post_style_items = 1028;
constexpr int32_t onload_object_start = 1032;
constexpr int32_t onload_object_end = 1033;
constexpr int32_t fillin_window_onload_block = 1034;
constexpr int32_t caption_start = 1627;
constexpr int32_t association_start = 1630;
constexpr int32_t association_end = 1631;
constexpr int32_t caption_end = 1632;
constexpr int32_t create_graph = 1644;
constexpr int32_t grseg = 1786;
constexpr int32_t zun_tag = 1896;
constexpr int32_t write_style = 1897;
constexpr int32_t full_href = 1992;  // of the agent
constexpr int32_t write_styles = 2049;
constexpr int32_t charmap = 2557;
constexpr int32_t code_start = 2582;
constexpr int32_t format_function = 2696;
constexpr int32_t format_text_start = 2770;
constexpr int32_t format_text_end = 2771;
constexpr int32_t set_onload = 2792;  // of the agent
constexpr int32_t get_onload = 2793;  // of the agent
}  // namespace sel

namespace attr {
constexpr int16_t position = 0;
constexpr int16_t id_wanted = 102;  // zun_tag: int; href: the anchor name
constexpr int16_t function = 112;
constexpr int16_t event_selector = 132;
constexpr int16_t class_request = 146;
constexpr int16_t text = 153;
constexpr int16_t continuation = 174;
constexpr int16_t width = 278;
constexpr int16_t title = 292;
constexpr int16_t relative = 309;
constexpr int16_t style = 380;
constexpr int16_t rule_size = 381;
constexpr int16_t split_character = 396;
constexpr int16_t uncached = 425;
constexpr int16_t restart = 442;
constexpr int16_t span_end = 458;
constexpr int16_t path = 527;
constexpr int16_t url = 551;
constexpr int16_t href_555 = 555;
constexpr int16_t no_head = 556;
constexpr int16_t no_end = 557;
constexpr int16_t http_header = 596;
constexpr int16_t rules = 679;
constexpr int16_t frame = 676;
constexpr int16_t agent_body = 765;
constexpr int16_t tag_path = 784;
constexpr int16_t target = 789;
constexpr int16_t link_switch = 810;
constexpr int16_t as_is = 811;
constexpr int16_t no_cleaning = 818;
constexpr int16_t piece_flags = 821;
constexpr int16_t translate_table = 898;
constexpr int16_t directives = 917;
constexpr int16_t header = 922;
constexpr int16_t base_name_in = 977;
constexpr int16_t anchor = 978;
constexpr int16_t entry_anchor = 990;
constexpr int16_t entry_url = 991;
constexpr int16_t base_name = 1023;
constexpr int16_t nowrap = 1605;
constexpr int16_t document = 1776;
constexpr int16_t protect_blanks = 1780;
constexpr int16_t meta_text = 1877;
constexpr int16_t head_text = 1878;
constexpr int16_t style_sheet_mode = 1879;
constexpr int16_t charset = 2020;
constexpr int16_t href_2030 = 2030;
constexpr int16_t style_sheet_file = 2047;
constexpr int16_t style_sheet_url = 2048;
constexpr int16_t code_file = 2139;
constexpr int16_t no_defaults = 2342;
constexpr int16_t tag_tagging = 2396;
constexpr int16_t shutdown = 2463;
constexpr int16_t code_url = 2651;
constexpr int16_t function_argument = 2697;
constexpr int16_t function_out = 2698;
constexpr int16_t open_link = 2783;
}  // namespace attr

// Style slots of the resolved items (75 items; item n is slot n).
namespace slot {
constexpr int32_t prehtml = 1;
constexpr int32_t posthtml = 2;
constexpr int32_t preimage = 3;
constexpr int32_t postimage = 4;
constexpr int32_t pretext = 5;
constexpr int32_t posttext = 6;
constexpr int32_t content_type = 8;
constexpr int32_t doctype = 9;
constexpr int32_t frame = 10;
constexpr int32_t rules = 11;
constexpr int32_t bullet = 12;
constexpr int32_t background_image = 13;
constexpr int32_t font_face = 14;
constexpr int32_t flyover = 15;
constexpr int32_t html_class = 16;
constexpr int32_t html_id = 17;
constexpr int32_t html_style = 18;
constexpr int32_t head_extra = 19;  // style attribute 1862
constexpr int32_t tagattr = 21;
constexpr int32_t url = 22;
constexpr int32_t href_target = 23;
constexpr int32_t border_width = 24;
constexpr int32_t cell_width = 25;
constexpr int32_t cell_height = 26;
constexpr int32_t cell_spacing = 27;
constexpr int32_t cell_padding = 28;
constexpr int32_t output_width = 29;
constexpr int32_t frame_spacing = 31;
constexpr int32_t content_size = 32;
constexpr int32_t body_size = 33;
constexpr int32_t font_size = 34;
constexpr int32_t height = 35;
constexpr int32_t left_margin = 36;
constexpr int32_t right_margin = 37;
constexpr int32_t top_margin = 38;
constexpr int32_t bottom_margin = 39;
constexpr int32_t clean_multiplier = 40;
constexpr int32_t link_color = 42;
constexpr int32_t visited_link_color = 43;
constexpr int32_t background = 44;
constexpr int32_t foreground = 45;
constexpr int32_t border_color = 46;
constexpr int32_t border_color_dark = 47;
constexpr int32_t border_color_light = 48;
constexpr int32_t just = 49;
constexpr int32_t vjust = 51;
constexpr int32_t content_position = 53;
constexpr int32_t font_weight = 54;
constexpr int32_t font_style = 55;
constexpr int32_t list_entry_anchor = 57;
constexpr int32_t frame_border = 58;
constexpr int32_t content_scrollbar = 59;
constexpr int32_t body_scrollbar = 60;
constexpr int32_t protect_special = 61;
constexpr int32_t list_entry_double_space = 62;
constexpr int32_t preformatted = 63;
constexpr int32_t no_break_space = 64;
constexpr int32_t watermark = 65;
constexpr int32_t underline = 66;
constexpr int32_t cell_style_cache = 73;
constexpr int32_t cell_font_end_cache = 74;
}  // namespace slot

// Style attribute codes the document names as positional values.
constexpr int32_t prehtml_code = 694;
constexpr int32_t posthtml_code = 695;

constexpr int32_t font_stack_room = 50;
constexpr int32_t href_room = 512;

// Font-stack flags of one font_start.
namespace font_flag {
constexpr int32_t bold = 1;
constexpr int32_t italic = 2;
constexpr int32_t font = 4;
constexpr int32_t underline = 8;
}  // namespace font_flag

// HTML.DOCUMENT's own instance data, after MARKUP.DOCUMENT's. The texts are owned strings.
struct DocumentFields {
  host::StringField reference_base;  // 1023
  host::StringField anchor;          // 978
  host::StringField url;             // 551
  int32_t whole_file;                // the file was written whole: doc_end adds nothing
  host::StringField title;           // 292
  int32_t font_depth;
  int32_t font_stack[font_stack_room];
  int32_t controls_replaced;  // a control character was written as "?" (noted once)
};

// A document as its routines see it.
struct Doc {
  host::Object* self;
  host::ClassNode* parent;  // MARKUP.DOCUMENT, for calls to the parent's routines
  DocumentFields& f;
  markup::MarkupDocumentFields& m;

  PutBlock& put() const { return m.put; }
  host::AttributeItem* slots() const { return m.generic.current_slots; }
  bool style_sheet() const { return m.put.style_mapping != 0; }
  host::Object* agent() const { return m.generic.output_agent; }
};
// From a routine of HTML.DOCUMENT.
Doc doc_of(void* object, void* class_argument);
// From any object of HTML.DOCUMENT's chain (a table element's document); none otherwise.
std::optional<Doc> find_doc(host::Object* document);

// Slot readers. A text slot is set when its text is not empty.
std::string_view slot_text(const host::AttributeItem* slots, int32_t n);
int32_t slot_int(const host::AttributeItem* slots, int32_t n);
// The first character of a letter or text slot, lower-cased; 0 when unset.
char slot_letter(const host::AttributeItem* slots, int32_t n);
// The JUST slot emptied (code 0, character type, value 0).
void clear_just(host::AttributeItem* slots);

// A group of pieces for one document, written with putit2. Fixed texts go through the output
// transcoding, values as they stand. The first failure is kept: later pieces are dropped and
// every write answers it, so a routine tests the status once a group is out.
class Writer {
 public:
  explicit Writer(PutBlock& put) : put_(put) {}
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  Writer& fixed(std::string_view text, int32_t flags = 0);
  Writer& value(std::string_view text, int32_t flags = 0);
  Writer& line(std::string_view fixed_text) { return fixed(fixed_text, piece::line_end); }
  Writer& value_line(std::string_view text) { return value(text, piece::line_end); }
  Writer& end_line() { return fixed("", piece::line_end); }
  // A text the writer keeps until the group is out (numbers, joined texts).
  Writer& kept(std::string text, bool transcoded = false, int32_t flags = 0);
  // The same kept text, handed back for a caller that writes it in its own way.
  std::string_view keep(std::string text) {
    kept_.push_front(std::move(text));
    return kept_.front();
  }
  Writer& number(int64_t n);
  // An attribute value with '&', '"' and '<' written as entities.
  Writer& escaped(std::string_view text);
  // label (which starts with a blank and ends in '='), then the value in double quotes.
  Writer& quoted(std::string_view label, std::string_view text);
  Writer& quoted_if(std::string_view label, std::string_view text) {
    return text.empty() ? *this : quoted(label, text);
  }
  // label followed directly by the value.
  Writer& unquoted_if(std::string_view label, std::string_view text) {
    return text.empty() ? *this : fixed(label).value(text);
  }
  Writer& piece(const host::AttributeItem& item);

  // Writes the pending pieces; answers the first failure of this writer.
  host::Status write();
  host::Status status() const { return status_; }

 private:
  PutBlock& put_;
  host::Status status_ = host::status::ok;
  // Made only when a text is kept: most groups keep none.
  std::forward_list<std::string> kept_;
};

// The agent's answers.
std::string agent_text(host::Object* agent, int16_t code, host::Status* status);
int32_t agent_int(host::Object* agent, int16_t code, host::Status* status);
host::Object* agent_object(host::Object* agent, int16_t code, host::Status* status);
// full_href of the agent for a path text or a document: the reference text.
host::Status full_href(host::Object* agent, std::string_view path, host::Object* document,
                       std::string* reference);

// The head texts every head reads from the agent and the charset they give.
struct HeadTexts {
  std::string meta, head, charset, translate, sheet_url, sheet_file;
  bool has_charset = false;
};
host::Status read_head_texts(const Doc& d, HeadTexts& h, bool sheet_too);
// The META element of a head.
void write_meta(Writer& w, const HeadTexts& h, std::string_view content_type);
// The style sheet of a head: inline, linked or none.
host::Status write_sheet_reference(const Doc& d, const HeadTexts& h);
// "<!-- Generated by ... -->" as a line.
void write_generator(Writer& w, bool generic);
// GENERIC's value.
bool generic_on();

// Style environments and the document's own methods.
host::Status env_start(const Doc& d, ItemList& items);
host::Status env_end(const Doc& d, int32_t event = 0);
host::Status send_self(const Doc& d, int32_t selector, ItemList& items);
host::Status send_self(const Doc& d, int32_t selector);
host::Status send_position(const Doc& d, int32_t selector, int32_t value);
host::Status flush_document(const Doc& d);

}  // namespace kel::html

namespace kel::html::detail {
using Routine = host::Status(void*, void*, int32_t, int32_t, host::AttributeItem*);
// htmcont.cpp
Routine contents_start, code_start;
// htmlist.cpp
Routine list_start, list_end, list_entry, zun_tag, document_ref, href, break_line, line,
    paragraph, format_paragraph, pre_start, pre_end, center_start, center_end, format_function,
    no_clean;
// htmstyl.cpp
Routine write_styles, write_style, font_start, font_end, format_text, format_text_start,
    format_text_end, put_style_item, put_pre_post_style_items, get_split, get_space,
    get_special_chars;
// htmgrf.cpp
Routine image, map_start, map_end, area, grseg, create_graph, fillin_window_onload_block,
    onload_object_start, onload_object_end;
// htmtbl.cpp
Routine format_cell, association_start, association_end, caption_start, caption_end;
}  // namespace kel::html::detail

host::Status htmdoc(host::ClassLoadRequest* request);    // "html"."document"
host::Status htmtbl(host::ClassLoadRequest* request);    // "html"."table"
host::Status htmtrow(host::ClassLoadRequest* request);   // "html"."trow"
host::Status htmtcell(host::ClassLoadRequest* request);  // "html"."tcell"
host::Status htmfont(host::ClassLoadRequest* request);   // "html"."font"
host::Status htmclr(host::ClassLoadRequest* request);    // "html"."color"
host::Status htmenv(host::ClassLoadRequest* request);    // "html"."environment"
host::Status htmenvm(host::ClassLoadRequest* request);   // "html"."env_mgr"
host::Status htmtbvl(host::ClassLoadRequest* request);   // "html"."table_view"
host::Status htmtrel(host::ClassLoadRequest* request);   // "html"."tree_view"
host::Status htmbyv(host::ClassLoadRequest* request);    // "html"."by_view"
host::Status htmrptv(host::ClassLoadRequest* request);   // "html"."report_view"
host::Status htmbchv(host::ClassLoadRequest* request);   // "html"."batch_view"
host::Status htmgsgvl(host::ClassLoadRequest* request);  // "html"."grseg_view"
host::Status htmrepv(host::ClassLoadRequest* request);   // "html"."rep_view"
host::Status htmfrev(host::ClassLoadRequest* request);   // "html"."freq_view"
