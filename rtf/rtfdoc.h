// RTF.DOCUMENT: the document of the RTF destination. It writes each file in four member
// streams of a temporary collection (fonts, colours, styles, body), so that the font and
// colour tables can grow while the body is written, and joins them into the output file at
// the document's end. Here are its instance data, codes, and what its source files share
// (rtfdoc.cpp the document's life, rtfevt.cpp its text events and graphs).
#pragma once
#include <cstdint>

#include "common/classarg.h"
#include "common/prtctx.h"
#include "common/putit.h"
#include "gendoc/gendoc.h"
#include "host/objects.h"
#include "markup/mrkdoc.h"

namespace kel::rtf {

namespace sel {
constexpr int32_t new_object = 3;
constexpr int32_t delete_object = 4;
constexpr int32_t page = 435;
constexpr int32_t bind = 489;
constexpr int32_t close = 494;
constexpr int32_t open = 708;
constexpr int32_t env_start = 803;
constexpr int32_t env_end = 804;
constexpr int32_t doc_start = 805;
constexpr int32_t doc_end = 806;
constexpr int32_t break_line = 807;
constexpr int32_t href = 810;
constexpr int32_t paragraph_start = 817;
constexpr int32_t put_string = 820;
constexpr int32_t table_start = 823;
constexpr int32_t table_end = 825;
constexpr int32_t row_start = 835;
constexpr int32_t row_end = 837;
constexpr int32_t format_text = 838;
constexpr int32_t format_cell = 839;
constexpr int32_t get_split = 848;
constexpr int32_t get_space = 849;
constexpr int32_t flush_buf = 850;
constexpr int32_t get_color = 883;
constexpr int32_t get_font = 884;
constexpr int32_t write = 899;
constexpr int32_t get_special_chars = 925;
constexpr int32_t paragraph = 996;
constexpr int32_t put_pre_post_style_items = 1028;
constexpr int32_t caption_start = 1627;
constexpr int32_t grseg = 1786;
constexpr int32_t create_global = 2240;
constexpr int32_t renew = 2358;
constexpr int32_t get_index = 2504;
constexpr int32_t format_function = 2696;
}  // namespace sel

namespace attr {
constexpr int16_t positional = 0;
constexpr int16_t function_name = 112;
constexpr int16_t next_file = 133;
constexpr int16_t text = 153;
constexpr int16_t continuation = 174;
constexpr int16_t string_pool = 284;
constexpr int16_t title = 292;
constexpr int16_t colour_index = 309;
constexpr int16_t style = 380;
constexpr int16_t empty_dictionaries = 442;
constexpr int16_t output_agent = 443;
constexpr int16_t buffer = 504;
constexpr int16_t fileref = 526;
constexpr int16_t path = 527;
constexpr int16_t font_record = 626;
constexpr int16_t colour = 627;
constexpr int16_t link = 810;
constexpr int16_t link_flag = 811;
constexpr int16_t line_end = 821;
constexpr int16_t resolved = 852;
constexpr int16_t record_separator = 897;
constexpr int16_t translate_table = 898;
constexpr int16_t byte_count = 937;
constexpr int16_t link_prefix = 977;
constexpr int16_t print_context = 1062;
constexpr int16_t skip_next_start = 1324;
constexpr int16_t caption_kind = 1628;
constexpr int16_t colour_value = 1816;
constexpr int16_t catalog_entry = 1866;
constexpr int16_t target_kind = 1973;
constexpr int16_t file_name = 2023;
constexpr int16_t creation_flags = 2264;
constexpr int16_t new_output_2506 = 2506;
constexpr int16_t resolution = 2514;
constexpr int16_t encoding = 2578;
constexpr int16_t author = 2608;
constexpr int16_t operator_text = 2611;
constexpr int16_t document_word = 2633;
constexpr int16_t function_argument = 2697;
constexpr int16_t function_result = 2698;
constexpr int16_t destination_label = 2701;
}  // namespace attr

// The flush targets: which member an overflowing output buffer goes to.
namespace target {
constexpr int32_t fonts = 1;
constexpr int32_t colours = 2;
constexpr int32_t styles = 3;
constexpr int32_t body = 4;
}  // namespace target

constexpr int32_t member_count = 4;

// RTF.DOCUMENT's own fields, after MARKUP.DOCUMENT's.
struct DocumentFields {
  host::StringField link_prefix;    // 977
  host::StringField author;         // 2608
  host::StringField operator_text;  // 2611
  host::StringField title;          // 292
  void* collection;                 // the member collection "WORK."; null when closed
  void* members[member_count];      // fonts, colours, styles, body
  host::Object* string_pool;        // 284: zunsfmt's pool
  int32_t landscape;                // option 4254 has 9 characters
  int32_t skip_next_start;          // 1324
  int32_t protection;               // the document environment's slot 61
  int32_t flags;                    // document_flag bits
  char fileref[8];                  // 526 of open, blank-padded; zeros for none
  // The session's text is UTF-8 (the document declares code page 65001): esc_rtf writes each
  // character beyond ASCII as a Unicode control word, which readers take whatever code page
  // they assume for raw bytes.
  int32_t unicode_text;
};

namespace document_flag {
constexpr int32_t graph_device_set = 0x1;  // new filled in the graph device
// A graph's picture is the last thing written and its paragraph is not ended yet: a section
// break must end it first, or a reader carries the picture over to the next page.
constexpr int32_t picture_open = 0x2;
}  // namespace document_flag

// The RTF document part and the markup part of any object of the RTF document's chain; null
// for another object.
DocumentFields* rtf_document(host::Object* document);
markup::MarkupDocumentFields* markup_document(host::Object* document);

// Writes pieces 0..count-1 of the put block to the flush target, then empties the list.
host::Status put_pieces(PutBlock& block, int32_t target);
// Sends flush_buf to the document for one member (a flush target) of its own.
host::Status flush_to(host::Object* document, int32_t target);
// The output buffer made 64 KiB (from the 4 KiB of a markup document): each time it fills, what
// it holds goes to its member in a write of its own, and a long table's rows fill a few KiB in
// two or three.
host::Status widen_output(PutBlock& block);

// Text events and graphs (rtfevt.cpp).
namespace events {
using Routine = host::Status(void*, void*, int32_t, int32_t, host::AttributeItem*);
Routine break_line, href, paragraph, paragraph_start, put_pre_post_style_items, format_text,
    get_sp, get_special_chars, caption_start, put_string, grseg, format_function;
}  // namespace events

}  // namespace kel::rtf

host::Status rtfdoc(host::ClassLoadRequest* request);
