// The markup views: MARKUP.TABLE_VIEW with its header grid, MARKUP.TREE_VIEW, MARKUP.BY_VIEW
// and MARKUP.BATCH_VIEW. Here are the document events they send, their own selectors and the
// attribute codes of their items, their instance data, and the loaders kelmrk routes to.
#pragma once
#include <cstdint>

#include "common/attrs.h"
#include "common/classarg.h"
#include "host/codes.h"
#include "host/objects.h"
#include "host/views.h"

namespace kel::markup {

// Document events the views send (the document's selectors).
namespace doc_event {
using namespace host::table_event;
constexpr int32_t break_line = 807;
constexpr int32_t flush_buf = host::selector::flush_buf;
constexpr int32_t paragraph = 996;
}  // namespace doc_event

// The views' own selectors, and those they send to the agent and the host's objects.
namespace view_selector {
constexpr int32_t export_interface = 263;  // header objects: the vertical justification
constexpr int32_t format_value = 644;      // the formatter object
constexpr int32_t setup = 733;
constexpr int32_t process_data = 766;
constexpr int32_t format_row = 767;
constexpr int32_t colspecs = 859;
constexpr int32_t new_page = 948;          // to the agent
constexpr int32_t unnamed_952 = 952;
constexpr int32_t startup = 958;
constexpr int32_t stack_titles = 960;
constexpr int32_t stack_col_titles = 961;
constexpr int32_t stack_span_text = 962;
constexpr int32_t print_titles = 963;
constexpr int32_t fill_holes = 964;
constexpr int32_t span_text = 965;
constexpr int32_t column_titles = 966;
constexpr int32_t pre_table = 967;
}  // namespace view_selector

// Attribute codes of the views' items. Names are the codes' roles where the views know them.
namespace view_attr {
constexpr int16_t content_type = host::attr::content_type;  // 103: the column kind
constexpr int16_t table_options = 105;
constexpr int16_t name_text = host::attr::name;  // 138
constexpr int16_t text = host::attr::text;       // 153
constexpr int16_t data_type_text = 268;
constexpr int16_t justification = 273;
constexpr int16_t vertical_justification = 274;
constexpr int16_t width_d = 277;
constexpr int16_t label_text = 296;
constexpr int16_t format_object = 339;
constexpr int16_t skip = 371;
constexpr int16_t style = host::attr::style;  // 380
constexpr int16_t column_count = 391;
constexpr int16_t value_396 = 396;
constexpr int16_t record = 508;
constexpr int16_t reference = 507;
constexpr int16_t row_control = 600;
constexpr int16_t keep = 619;
constexpr int16_t format_context = 645;
constexpr int16_t cell_spacing = 673;
constexpr int16_t rules = 679;
constexpr int16_t document = 765;
constexpr int16_t raw_text = 2796;
constexpr int16_t new_line = 821;
constexpr int16_t width_c = 824;
constexpr int16_t first_column = 840;
constexpr int16_t last_column = 841;
constexpr int16_t column_span = 842;
constexpr int16_t row_span = 843;
constexpr int16_t header_cell = 845;
constexpr int16_t batch_count = 886;
constexpr int16_t escape_flag = 917;
constexpr int16_t cell_922 = 922;
constexpr int16_t stored_titles = 944;
constexpr int16_t begin_page = 949;
constexpr int16_t finish_page = 950;
constexpr int16_t last_flagged = 1612;
constexpr int16_t blanks = 1779;
constexpr int16_t parent_style = 1830;
constexpr int16_t page_2024 = 2024;
constexpr int16_t value_2196 = 2196;
constexpr int16_t header_object = 2266;
constexpr int16_t row_mark = 2275;
constexpr int16_t default_justification = 2343;
constexpr int16_t other_parent_style = 2348;
constexpr int16_t hole = 2378;
constexpr int16_t full_pieces = 2467;
constexpr int16_t data_pointer = 2539;
constexpr int16_t value_2543 = 2543;
constexpr int16_t default_vertical = 2634;
}  // namespace view_attr

// MARKUP.TABLE_VIEW's own instance data, after its host part.
struct TableViewFields {
  int32_t setup_word;       // cleared by setup, nothing else
  int32_t startup_done;
  host::Object* document;   // the agent's 765
  void* subclass_block;     // a subclass may allocate it from the view's pool; delete frees it
  int32_t reserved;
  int32_t data_attributes;  // set by XML.TABLE_VIEW: cells carry the formatted texts
};

// MARKUP.BATCH_VIEW's own instance data.
struct BatchViewFields {
  host::Object* document;
  int32_t row_open;
  int32_t cell_open;
  int32_t table_state;      // 0 none yet, 1 open, -1 closed
  int32_t line_written;
  int32_t eject_pending;
  int32_t row_per_line;     // set by subclasses
};

// The host part of a view whose routine was registered by the class right below it.
template <typename Part>
Part& host_part(void* object, const void* class_argument) {
  return parent_data<Part>(object, class_argument);
}

// "Entered." now and "Exited." when it goes, through zuntrce, while the trace switch is on.
class ViewTrace {
 public:
  ViewTrace(const uint8_t* trace_switch, const void* class_argument, int32_t selector,
            bool entered = true);
  ~ViewTrace();
  ViewTrace(const ViewTrace&) = delete;
  ViewTrace& operator=(const ViewTrace&) = delete;

 private:
  bool on_;
  host::ClassInfo* info_;
  int32_t selector_;
};

// The document an agent holds (its attribute 765), or null with the status of the read.
host::Status agent_document(host::Object* agent, host::Object** document);
// A style element of a style template by name (zungstl); null when there is none.
host::Object* style_element(host::Object* style_template, std::string_view name);
// Sends a document event; a null document answers bad_request.
host::Status send_event(host::Object* document, int32_t selector, ItemList items = {});

}  // namespace kel::markup

host::Status mrktbvl(host::ClassLoadRequest* request);
host::Status mrktrel(host::ClassLoadRequest* request);
host::Status mrkbyv(host::ClassLoadRequest* request);
host::Status mrkbchv(host::ClassLoadRequest* request);
