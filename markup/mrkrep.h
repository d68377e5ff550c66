// MARKUP.REPORT_VIEW writes a crossing report as one markup table per page, and
// MARKUP.REPORT_NODE is the node of its heading trees. Here are the view's selectors, the
// attribute codes of its items, its instance data (read by the destinations' report views),
// the heading record of its nodes, and the routines its three source files share.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

#include "common/attrs.h"
#include "host/objects.h"
#include "host/views.h"

namespace kel::markup::report {

// The view's own selectors, and those it sends to its parent's objects.
namespace sel {
constexpr int32_t format_cell = 839;
constexpr int32_t pre_table = 967;
constexpr int32_t output_class_level = 1215;
constexpr int32_t output_page = 1636;
constexpr int32_t process_level = 1637;
constexpr int32_t format_caption = 1831;
constexpr int32_t format_data_row = 2389;
constexpr int32_t format_row_dim = 2390;
constexpr int32_t format_row_header = 2391;
constexpr int32_t setup = 733;
// Answered by the parent view.
constexpr int32_t node_operation = 1634;    // {0 3} makes a root, {0 238} adds a child
constexpr int32_t release_memory = 1145;
// The parent's objects.
constexpr int32_t export_interface = 263;   // the output object: attribute sets
constexpr int32_t style_by_name = 1128;     // the output object: a style record by name
constexpr int32_t format_value = 644;       // the text context
constexpr int32_t prepare_labels = 1094;    // a dimension
constexpr int32_t index_count = 1095;       // a dimension
constexpr int32_t next_crossing = 195;      // the crossing generator; the cell iterator
constexpr int32_t value_kind = 2265;        // the crossing state object
constexpr int32_t class_value = 2681;       // the crossing state object
constexpr int32_t follow_value = 1826;      // a style element
constexpr int32_t derive = 1848;            // a style element
constexpr int32_t take_over = 258;          // a style element
// The agent and its contents list.
constexpr int32_t new_body = 947;
constexpr int32_t new_page = 948;
constexpr int32_t add_object = 953;
constexpr int32_t list_start = 980;
constexpr int32_t list_end = 982;
// The document.
constexpr int32_t association_start = 1630;
constexpr int32_t association_end = 1631;
}  // namespace sel

namespace node_op {
constexpr int32_t make_root = 3;
constexpr int32_t add_child = 238;
}  // namespace node_op

// Attribute codes of the view's items and of its parent's answers.
namespace attr {
constexpr int16_t result_kind = 103;
constexpr int16_t order = 103;
constexpr int16_t owner_pool = 118;
constexpr int16_t depth = 126;
constexpr int16_t update_items = 129;
constexpr int16_t style_name = 138;
constexpr int16_t owner_context = 139;
constexpr int16_t text = 153;
constexpr int16_t item_count = 158;
constexpr int16_t root_place = 162;
constexpr int16_t delete_subtree = 169;
constexpr int16_t each_routine = 172;
constexpr int16_t current = 185;
constexpr int16_t ended = 188;
constexpr int16_t place = 209;
constexpr int16_t record = 232;
constexpr int16_t contents = 295;
constexpr int16_t skip = 371;
constexpr int16_t style = 380;
constexpr int16_t reference = 507;
constexpr int16_t caption_repeat = 576;
constexpr int16_t class_text = 577;
constexpr int16_t keep = 619;
constexpr int16_t object_630 = 630;
constexpr int16_t formatted = 646;
constexpr int16_t document = 765;
constexpr int16_t column_span = 842;
constexpr int16_t row_span = 843;
constexpr int16_t row_layout = 954;
constexpr int16_t add_kind = 1022;
constexpr int16_t crossing = 1076;
constexpr int16_t heading_entries = 1081;
constexpr int16_t new_body = 1100;
constexpr int16_t continued = 1101;
constexpr int16_t report_1102 = 1102;
constexpr int16_t title_in_box = 1103;
constexpr int16_t box_label = 1113;
constexpr int16_t missing_text = 1114;
constexpr int16_t box_style = 1116;
constexpr int16_t object_1135 = 1135;
constexpr int16_t default_style = 1138;
constexpr int16_t output_list = 1139;
constexpr int16_t heading_rows = 1612;
constexpr int16_t caption_position = 1628;
constexpr int16_t missing_style = 1718;
constexpr int16_t attribute_1755 = 1755;
constexpr int16_t parent_style = 1830;
constexpr int16_t default_justification = 2343;
constexpr int16_t other_parent_style = 2348;
constexpr int16_t cell_written = 2392;
constexpr int16_t default_vertical = 2634;
constexpr int16_t formatted_value = 2659;
constexpr int16_t raw_value = 2660;
constexpr int16_t row_sharing = 2674;
constexpr int16_t column_sharing = 2675;
}  // namespace attr

// Kinds of a heading record.
namespace heading {
constexpr int32_t filler = 0;
constexpr int32_t class_value = 1;
constexpr int32_t element = 2;
constexpr uint8_t label_from_class = 0x01;  // flags: the element's label was blank
constexpr uint8_t stacked = 0x02;
constexpr int16_t filler_value_index = 0x7FFF;
}  // namespace heading

// The data of one report node.
struct HeadingRecord {
  int32_t kind;
  host::ReportElement* element;
  int32_t depth;               // levels spanned beyond its own
  int32_t breadth;             // cells spanned
  int16_t value_index;
  host::ReportStyle* style;    // a class value's: its element's value style
  int32_t value;               // element headings: the position in the crossing
  int32_t row_value;           // -1 for column headings
  const void* label;           // text reference
  int32_t group_position;
  uint8_t blank;
  uint8_t flags;
};

// MARKUP.REPORT_VIEW's own instance data, in the order the destinations' views read it.
struct ReportViewFields {
  host::Object* row_root;
  host::Object* column_root;
  HeadingRecord* work_area;            // two records per heading entry
  host::Object* document;
  int16_t* row_sharing;
  int16_t* column_sharing;
  int16_t column_depth;                // D_col
  int16_t row_depth;                   // D_row
  host::Object* node_template;
  host::Object* derived_styles;        // made on first use
  int16_t heading_entries;             // report output's 1081
  int16_t attribute_1755;
  int16_t row_layout;                  // the report's 954
  host::Object* object_630;
  host::Object* object_1135;
  host::Object* iterator;
  host::Object* stack;
  uint8_t new_body;                    // the report's 1100: pages as bodies, {371 4}
  uint8_t set_up;                      // 1 after setup
  const void* continuation_text;       // message (207, 53)
  int32_t cursor_dense;                // the cell cursor:
  int32_t cursor_row;
  int32_t cursor_column;
  int32_t cursor_last_key;
  int32_t cursor_cells;
  int32_t cursor_data_row;
  host::ReportStyle* default_style;    // the output's 1138
  host::ReportStyle* missing_style;    // the report's 1718
  host::ReportStyle* page_style;       // the page heading's
  const void* missing_text;            // the report's 1114
  host::Object** row_headings;         // per data row: its heading node
  HeadingRecord** column_headings;     // per data column: its heading record
  HeadingRecord* row_heading;          // the current row's
  host::Object** nodes;                // Ncol column nodes, then Nrow row nodes
  int32_t* group_positions;            // per level
  uint8_t spanning_heading;            // set by subclasses; 0 here
  uint8_t page_heading;                // the report has a page dimension
  int16_t level_count;                 // L
};

// Shared by the view's files (mrkvrep.cpp, mrkvrept.cpp, mrkvrepb.cpp).
struct View {
  void* object;
  void* class_argument;
  host::ReportViewPart& h;
  ReportViewFields& f;
};
View view_of(void* object, void* class_argument);
// The same for a view reached without its routine's class argument (from a node).
std::optional<View> view_of_object(host::Object* object);

// The view's memory pool: the host part's, else the object's own.
inline host::PoolObject* view_pool(const View& v) {
  return v.h.pool ? v.h.pool : static_cast<host::Object*>(v.object)->pool;
}
// Zero-filled from the view's pool; on failure selector 1145 to the view and once more.
host::Status allocate(const View& v, size_t size, void** block);
template <typename T>
host::Status allocate_array(const View& v, size_t count, T** block) {
  void* b = nullptr;
  const host::Status s = allocate(v, sizeof(T) * (count ? count : 1), &b);
  *block = static_cast<T*>(b);
  return s;
}
host::Status send_self(const View& v, int32_t selector, ItemList& items);
host::Status send_to(host::Object* object, int32_t selector, ItemList& items);
host::Status get_from(host::Object* object, ItemList& items);

// Node reads.
HeadingRecord* node_record(host::Object* node);
host::Object* node_object(host::Object* node, int16_t code);
int32_t node_int(host::Object* node, int16_t code);
// A text reference formatted through the text context's format_value into buffer.
host::Status format_label(const View& v, const void* label, char* buffer, int32_t size,
                          std::string_view* text);
// node_update through the tree: the node's record takes style (Part of the heading trees).
host::Status update_node(const View& v, host::Object* node, host::ReportStyle* style);

// The heading trees (mrkvrept.cpp).
// 1634: a root (no parent) or a child of parent at place (-1 last) on a heading record.
host::Status make_node(const View& v, host::Object* parent, HeadingRecord* record, int32_t place,
                       host::Object** made);
host::Status heading_depth(const View& v, host::Object* dimension, bool rows, int16_t* depth);
host::Status init_heading_tree(const View& v, host::Object* dimension, int32_t indices,
                               const int16_t* sharing, host::Object** root, host::Object** nodes);
host::Status cleanup_headings(const View& v, host::Object* root);
host::Status column_heading_rows(const View& v, bool* head_started, bool* row_open);

// The registered routines of the other two files.
host::Status report_process_level(void* object, void* class_argument, int32_t selector,
                                  int32_t count, host::AttributeItem* list);
host::Status report_format_row_dim(void* object, void* class_argument, int32_t selector,
                                   int32_t count, host::AttributeItem* list);
host::Status report_format_row_header(void* object, void* class_argument, int32_t selector,
                                      int32_t count, host::AttributeItem* list);
host::Status report_format_data_row(void* object, void* class_argument, int32_t selector,
                                    int32_t count, host::AttributeItem* list);
host::Status report_output_class_level(void* object, void* class_argument, int32_t selector,
                                       int32_t count, host::AttributeItem* list);

// The body (mrkvrepb.cpp).
host::Status munge_row_headings(const View& v, host::Object** per_row);
host::Status single_data_row(const View& v);
host::Status merge_styles(const View& v, const host::ReportStyle* first,
                          const host::ReportStyle* second, host::ReportStyle* out);
// The agent's contents list (295), or null when it has none.
host::Status contents_list(const View& v, host::Object** list);

}  // namespace kel::markup::report

host::Status mrkrptv(host::ClassLoadRequest* request);
host::Status mrkrnode(host::ClassLoadRequest* request);
