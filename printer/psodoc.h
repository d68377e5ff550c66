// PRINTER.DOCUMENT: the document of the printer destination. What its routines share: the
// selectors and attribute codes of the class and of the objects it places, its own instance
// data after GENDOC.DOCUMENT's, the method tail, and the page machinery as plain functions on
// the print context (page cycle psopage.cpp, placement psoplace.cpp, text psopara.cpp).
#pragma once
#include <cstdint>
#include <string_view>

#include "common/attrs.h"
#include "common/classarg.h"
#include "common/pagestate.h"
#include "common/prtctx.h"
#include "gendoc/gendoc.h"
#include "host/objects.h"

namespace kel::printer {

namespace psel {
constexpr int32_t new_object = 3;
constexpr int32_t delete_object = 4;
constexpr int32_t flush = 355;
constexpr int32_t newpage = 372;  // GENDOC's new page
constexpr int32_t render = 788;
constexpr int32_t env_start = 803;
constexpr int32_t env_end = 804;
constexpr int32_t doc_start = 805;
constexpr int32_t doc_end = 806;
constexpr int32_t break_line = 807;
constexpr int32_t image = 809;
constexpr int32_t line = 812;
constexpr int32_t format_paragraph = 816;
constexpr int32_t paragraph_start = 817;
constexpr int32_t paragraph_end = 819;
constexpr int32_t put_string = 820;
constexpr int32_t format_text = 838;
constexpr int32_t cell_start = 846;
constexpr int32_t cell_end = 847;
constexpr int32_t get_split = 848;
constexpr int32_t get_space = 849;
constexpr int32_t release = 855;
constexpr int32_t page_edge = 856;
constexpr int32_t set_edges = 861;
constexpr int32_t bind = 489;
constexpr int32_t new_page = 948;
constexpr int32_t start_page = 1047;
constexpr int32_t measure = 1054;
constexpr int32_t produce = 1057;
constexpr int32_t caption_start = 1627;
constexpr int32_t caption_end = 1632;
constexpr int32_t page_started = 1704;
constexpr int32_t format_caption = 1831;
constexpr int32_t vspace = 2164;
constexpr int32_t create_global = 2240;
constexpr int32_t renew = 2358;
constexpr int32_t format_function = 2696;
}  // namespace psel

// Attributes of the document's events and of the objects it places.
namespace pattr {
constexpr int16_t position = 0;
constexpr int16_t event_selector = 132;
constexpr int16_t owner = 139;
constexpr int16_t name_space = 143;
constexpr int16_t created = 144;
constexpr int16_t class_name = 146;
constexpr int16_t text = 153;
constexpr int16_t just = 273;
constexpr int16_t space_after = 280;
constexpr int16_t space_before_lines = 371;
constexpr int16_t style = 380;
constexpr int16_t rule_width = 381;
constexpr int16_t page_number = 435;
constexpr int16_t output_agent = 443;
constexpr int16_t keep = 494;
constexpr int16_t file_name = 527;
constexpr int16_t same_line = 575;
constexpr int16_t caption_repeat = 576;
constexpr int16_t control = 600;
constexpr int16_t lines_together = 619;
constexpr int16_t table = 662;
constexpr int16_t keep_next = 836;
constexpr int16_t resolved = 852;
constexpr int16_t environment = 853;
constexpr int16_t edges = 857;
constexpr int16_t section = 858;
constexpr int16_t object_counter = 886;
constexpr int16_t before = 1048;
constexpr int16_t after = 1049;
constexpr int16_t x = 1050;
constexpr int16_t y = 1051;
constexpr int16_t pad_above = 1052;
constexpr int16_t pad_below = 1053;
constexpr int16_t size_record = 1055;
constexpr int16_t rule = 1059;
constexpr int16_t remeasure = 1060;
constexpr int16_t print_context = 1062;
// Bottom-up: vspace's space goes to the second pending space; a row or cell is stacked from
// the page bottom.
constexpr int16_t bottom_up = 1587;
constexpr int16_t caption_position = 1628;
constexpr int16_t taken = 1702;
constexpr int16_t at_once = 1703;
constexpr int16_t placement_mode_of_paragraph = 1810;
constexpr int16_t slots = 1823;
constexpr int16_t page_break = 2128;
constexpr int16_t space_before = 2164;
constexpr int16_t space_flag = 2165;
constexpr int16_t title_of = 2166;
constexpr int16_t placement_mode = 2173;
constexpr int16_t top_y = 2174;
constexpr int16_t on_page = 2234;
constexpr int16_t page_line = 2259;
constexpr int16_t page_column = 2280;
constexpr int16_t across_x = 2281;
constexpr int16_t block_start = 2320;
constexpr int16_t creation_flags = 2264;
constexpr int16_t renewing = 2358;
constexpr int16_t produced_rows = 2439;
constexpr int16_t carried_first = 2457;
constexpr int16_t no_carry = 2458;
constexpr int16_t function_name = 112;
constexpr int16_t function_argument = 2697;
constexpr int16_t function_result = 2698;
constexpr int16_t no_column_move = 2726;
}  // namespace pattr

// Style slots read by the document.
namespace pslot {
constexpr int32_t preimage = 3;
constexpr int32_t postimage = 4;
constexpr int32_t border_width = 24;
constexpr int32_t background = 44;
constexpr int32_t just = 49;
constexpr int32_t font = 67;
}  // namespace pslot

// Status names of the printer destination.
constexpr uint32_t rc_mask = 0x803FFFFF;
constexpr host::Status rc_quiet = host::make_status(0x8012213F);
constexpr host::Status rc_reported = host::make_status(0x80008020);
constexpr uint32_t rc_benign = 0x8005;
constexpr int32_t never_split = 2147483647;
constexpr int32_t caption_keep = 5001;
// A measure-record flag of the page machinery: the object is stacked from the page bottom.
constexpr uint32_t bottom_anchored = 0x1;

// The document's own fields, after GENDOC.DOCUMENT's.
struct DocumentFields {
  host::Object* container;  // the row or paragraph cell that encloses what is being built
  int32_t object_counter;   // 886
};

// The GENDOC part of a printer document, from a routine's class argument.
inline gendoc::DocumentFields& generic(void* object, const void* class_argument) {
  return parent_data<gendoc::DocumentFields>(object, class_argument);
}

// The method tail: a failure sets the error flag and is logged once (never -1 nor an already
// reported code); benign codes answer 0 and failures the quiet code.
host::Status method_tail(gendoc::DocumentFields& g, host::Status status);

// Objects, by message.
host::Status send_items(host::Object* object, int32_t selector, ItemList items);
host::Status set_int(host::Object* object, int16_t code, int32_t value);
int32_t get_int(host::Object* object, int16_t code, int32_t absent = 0);
host::Object* get_object(host::Object* object, int16_t code);
// Measures an object (1054 with 1060 = remeasure) into a measure record: a row answers one,
// a cell its size record, whose first four words are read.
host::Status measure(host::Object* object, int32_t remeasure, MeasureRecord* out);
// The object's size record itself, as measure answers it (null when none came back).
void* size_record(host::Object* object, int32_t remeasure, host::Status* status);
// The font of an object's resolved style slots (1823), or the context's default font.
FontRecord* object_font(PrintContext* c, host::Object* object);
// Creates class_name of the printer namespace through the object's factory.
host::Status create(host::Object* near, std::string_view class_name, ItemList& items,
                    host::Object** created);

}  // namespace kel::printer

host::Status psodoc(host::ClassLoadRequest* request);
