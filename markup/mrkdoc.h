// MARKUP.DOCUMENT, the document of the markup destinations: its output stream, put block and
// buffers, deferred sections with insertion points, and the text cleaner. Here are its
// instance data, selectors and attribute codes, and the routines its source files share
// (mrkdoc.cpp the stream and buffers, mrkdocs.cpp sections, mrkdocc.cpp cleaning).
#pragma once
#include <cstdint>

#include "common/handles.h"
#include "common/putit.h"
#include "gendoc/gendoc.h"
#include "host/objects.h"

namespace kel::markup {

namespace doc_selector {
constexpr int32_t export_interface = 263;
constexpr int32_t flush = 355;
constexpr int32_t end_run = 438;
constexpr int32_t close = 494;
constexpr int32_t open = 708;
constexpr int32_t break_line = 807;  // left to the subclasses
constexpr int32_t no_clean = 818;    // declared; the subclasses answer it
constexpr int32_t put_string = 820;
constexpr int32_t format_text = 838;  // left to the subclasses
constexpr int32_t get_split = 848;
constexpr int32_t get_space = 849;  // declared; the subclasses answer it
constexpr int32_t flush_buf = 850;
constexpr int32_t write = 899;
constexpr int32_t new_section = 902;
constexpr int32_t flush_section = 904;
constexpr int32_t copy_section = 906;
constexpr int32_t start_insertion = 911;
constexpr int32_t end_insertion = 912;
constexpr int32_t insertion_point = 913;
constexpr int32_t resolve_references = 914;
constexpr int32_t clean_string = 915;
constexpr int32_t split_string = 918;
constexpr int32_t append_2_clean = 919;
constexpr int32_t get_special_chars = 925;  // sent to the subclass
constexpr int32_t paragraph = 996;          // left to the subclasses
constexpr int32_t charmap = 2557;
constexpr int32_t format_function = 2696;  // sent to the subclass
constexpr int32_t goto_insertion = 2765;
constexpr int32_t goto_end = 2766;
}  // namespace doc_selector

namespace doc_attr {
// Served from the instance data.
constexpr int16_t path = 527;
constexpr int16_t open_flag = 708;
constexpr int16_t pool = 885;  // declared without a field
constexpr int16_t object_counter = 886;
constexpr int16_t no_head = 887;
constexpr int16_t no_end = 888;
constexpr int16_t put_block = 1777;
constexpr int16_t target_kind = 1973;
constexpr int16_t file_name = 2023;
constexpr int16_t object_server = 2396;
constexpr int16_t author = 2608;
constexpr int16_t operator_text = 2611;
// Items of open and of the stream's creation.
constexpr int16_t content_type = 103;
constexpr int16_t name = 138;
constexpr int16_t output_agent = 443;
constexpr int16_t fileref = 526;
constexpr int16_t open_556 = 556;
constexpr int16_t open_557 = 557;
constexpr int16_t open_596 = 596;
constexpr int16_t record_separator = 897;
constexpr int16_t translate_table = 898;
constexpr int16_t open_979 = 979;
constexpr int16_t catalog_entry = 1866;
constexpr int16_t location_text = 1870;
constexpr int16_t style_mapping = 1879;
constexpr int16_t location_kind = 1880;
constexpr int16_t encoding = 2578;
// write, put_string and flush_buf.
constexpr int16_t buffer = 504;
constexpr int16_t byte_count = 937;
constexpr int16_t split_character = 396;
constexpr int16_t line_end = 821;
constexpr int16_t raw = 1779;
constexpr int16_t protect_blanks = 1780;
constexpr int16_t flush_all = 2534;
constexpr int16_t whole_lines = 547;  // new_section's flush_buf: not read, so whole lines only
// Sections.
constexpr int16_t keep = 518;
constexpr int16_t held = 576;
constexpr int16_t start_point = 903;
constexpr int16_t force = 905;
constexpr int16_t target_stream = 907;
constexpr int16_t reference = 908;
constexpr int16_t target_section = 909;
constexpr int16_t target_key = 910;
constexpr int16_t remove_position = 209;
// Cleaning.
constexpr int16_t width = 278;
constexpr int16_t restart = 442;
constexpr int16_t blank_mode = 916;
constexpr int16_t directives = 917;
constexpr int16_t function_name = 112;
constexpr int16_t span_end = 458;
constexpr int16_t function_out = 2698;
}  // namespace doc_attr

// One replacement text of a special character.
struct Substitution {
  char text[20];
  int32_t length;
};

// The three words get_special_chars fills (from the document's pool; freed by delete).
struct SpecialCharacters {
  int32_t count;
  char* characters;
  Substitution* substitutions;
};

constexpr int32_t output_capacity = 4096;
constexpr int32_t clean_capacity = 2048;
constexpr int32_t alternate_capacity = 4096;
constexpr int32_t break_text_room = 16;

// The class has no block of its own (class flags 0x803): its instance data starts where the
// generic document's does and carries those fields first.
struct MarkupDocumentFields {
  gendoc::DocumentFields generic;
  host::Object* stream;           // null while closed
  host::Object* sections;         // "collection"."List" of open sections, oldest first
  host::Object* current_section;  // receives writes while sections exist
  int32_t reserved;
  int64_t section_counter;  // sections made since open; the last one's key is section_key(it)
  PutBlock put;
  PutBlock* put_address;        // attribute 1777
  int32_t object_counter;       // attribute 886
  host::StringField path;       // attribute 527: the stream's name
  host::StringField file_name;  // attribute 2023
  SpecialCharacters special;
  int32_t break_length;
  int32_t no_head;             // 887: open item 556
  int32_t no_end;              // 888: open item 557
  int32_t clean_mode;          // kept by subclasses at document start
  int32_t http_header;         // open item 596
  int32_t open;                // 708
  int32_t object_server;       // 2396
  int32_t target_kind;         // 1973: 526, 527 or 1866
  uint8_t character_map[256];  // 0 or the 1-based index of the byte's substitution
  char break_text[break_text_room];
  host::StringField author;         // 2608
  host::StringField operator_text;  // 2611
  // The stream's record separator, copied so that the put block's line end outlives the
  // stream that named it (a pool block, or null).
  char* separator;
  // Handles of the resolved style items that inline style switches carry in cleaned text.
  HandleTable handles;
};

// Routines registered by the document that live in the section and cleaning files.
namespace detail {
using Routine = host::Status(void*, void*, int32_t, int32_t, host::AttributeItem*);
Routine new_section, flush_section, copy_section, start_insertion, goto_insertion, goto_end,
    end_insertion, insertion_point, resolve_references;
Routine clean_string, split_string, append_2_clean, get_split;
}  // namespace detail

}  // namespace kel::markup

host::Status mrkdoc(host::ClassLoadRequest* request);  // "markup"."document"
