// The host part of the output-object views (ZUN.TABLE_VIEW, ZUN.TREE_VIEW, ZUN.BATCH_VIEW,
// ZUN.GRSEG_VIEW) and the records the views read in it: the table, its columns and spanning
// texts, the tree with its entries, the batch line and the stored graph's names. The host
// fills them; views only read them.
#pragma once
#include <cstdint>

#include "host/datasets.h"
#include "host/objects.h"

namespace host {

struct ColumnRecord;

// A text the view formats once per column piece and keeps in it.
struct FormattedText {
  int16_t length;
  const char* text;  // null until formatted
};

// Bits of the column record's flag bytes, by the byte they live in.
namespace column_bits {
constexpr uint8_t header_blank_kept = 0x01;      // header_flags: header cell 1779 is -1
constexpr uint8_t header_letter_default = 0x20;  // header_letter_flags
constexpr uint8_t cell_922 = 0x01;               // cell_flags: cells carry {922 1}
constexpr uint8_t header_shown = 0x02;           // cell_flags
constexpr uint8_t keep_centred = 0x02;           // centre_flags
constexpr uint8_t keep_blanks = 0x01;            // blank_flags
constexpr uint8_t letter_default = 0x20;         // letter_flags
}  // namespace column_bits

// One column of a table, and each continuation piece of its cells (a piece uses only its
// value text, blank flag, data value and formatted texts). Original byte offsets beside.
struct ColumnRecord {
  int16_t header_length;            // 0x06
  const char* header_text;          // 0x08
  ColumnRecord* header_next;        // 0x0c: header chain
  ColumnRecord* header_previous;    // 0x10
  ColumnRecord* next_piece;         // 0x18: next piece of the same cell
  ColumnRecord* next;               // 0x24: column list
  void* data_pointer;               // 0x4c: handed on as 2539
  const char* value_text;           // 0x50: the current row's value
  Object* format_object;            // 0x64: 339 of colspec
  Object* data_style;               // 0x68
  Object* header_style;             // 0x70
  Object* data_parent_style;        // 0x74, or null
  Object* header_parent_style;      // 0x7c
  Object* header_object;            // 0x84: answers export_interface; 2266 of colspec
  const void* text_references[3];   // 0x88, 0x8c, 0x90: formatted for 138, 296, 268
  int32_t kind;                     // 0xbc: 2 to 5 are numeric
  int32_t value_2543;               // 0xc0
  int32_t width_a;                  // 0xc8
  int32_t width_d;                  // 0xd8: 277 of colspec
  int32_t data_value;               // 0xdc: 396 of data cells, -1 none
  int32_t header_value;             // 0xe4: 396 of the header cell
  int32_t value_length;             // 0xe8
  int32_t number;                   // 0xfc: from 1; 0 the column is not shown
  int32_t value_2196;               // 0x114: 0 none
  int32_t width_b;                  // 0x120
  int32_t width_c;                  // 0x124
  int32_t data_parent_as_2348;      // 0x130
  int32_t header_parent_as_2348;    // 0x134
  int32_t header_value_zero;        // 0x138: the header cell's 396 is 0
  char justification;               // 0x144
  char vertical_justification;      // 0x145: 0 none
  char header_justification;        // 0x147: 0 none
  uint8_t header_flags;             // 0x14e
  uint8_t header_letter_flags;      // 0x151
  uint8_t cell_flags;               // 0x155
  uint8_t centre_flags;             // 0x157
  uint8_t blank_flags;              // 0x15a
  uint8_t letter_flags;             // 0x15d
  FormattedText formatted[3];       // 0x176, 0x17e, 0x186: for 138, 296, 268
};

namespace span_bits {
constexpr uint8_t blank_kept = 0x01;  // blank_flags: 1779 is -1
constexpr uint8_t marks_head_row = 0x40;  // row_flags: a head text over all columns
constexpr uint8_t marks_foot_row = 0x80;  // row_flags: the same for a foot text
}  // namespace span_bits

// A spanning header or footer text over a run of columns.
struct SpanRecord {
  int16_t length;                   // 0x02: 0 the record is skipped
  const char* text;                 // 0x04
  SpanRecord* next;                 // 0x08: span list
  SpanRecord* next_stacked;         // 0x0c: stacking list
  ColumnRecord* first;              // 0x10
  ColumnRecord* last;               // 0x14
  Object* justification_object;     // 0x18: answers export_interface with 274
  Object* style;                    // 0x1c
  Object* parent_style;             // 0x20
  int32_t value;                    // 0x38: 396
  int32_t value_zero;               // 0x3c: 396 is 0
  int32_t parent_as_2348;           // 0x48
  char justification;               // 0x4d: 0 none
  uint8_t blank_flags;              // 0x54
  uint8_t row_flags;                // 0x55
};

namespace table_options {
// Bit 1 of the option word's third byte.
constexpr int32_t keep_centred = 0x20000;
}  // namespace table_options

// The table, at the view's word 35.
struct TableRecord {
  ColumnRecord* first_column;       // 0x28: column list
  ColumnRecord* first_header;       // 0x34: header chain
  SpanRecord* head_spans;           // 0x3c
  SpanRecord* head_stack;           // 0x40
  SpanRecord* foot_spans;           // 0x44
  SpanRecord* foot_stack;           // 0x48
  void* current_row;                // 0x4c: null when there is none
  ColumnRecord* row_control;        // 0x50: its value text holds a character per row
  Object* style;                    // 0x5c
  Object* parent_style;             // 0x60
  int32_t row_index;                // 0x6c: from 0
  int32_t column_count;             // 0x84: the shown columns
  int32_t setup_mark;               // 0x98, the view's word 73: set to 396 by the view
  int32_t unstacked;                // 0xd4: 1 set by a tagset view whose document does not stack
  int32_t options;                  // 0xd8, the view's word 89: table_options
  int32_t flags;                    // 0xdc: 0x800 and 0x80000 read by the generic table
};

// ---- What the data-set views read in the same host parts, beside the markup views' words.

// What every data-set view reads of its host part: the output object and its path record
// (kept by 775), the source object (get slot: 313, 330, 331, 335; selector 301), the formatter
// (format_value, owner of the text references), and the item list 775 handed over, which the
// host passes back as setup's first item.
struct OutputObject;
struct DataViewWords {
  OutputObject* output;
  PathRecord* path;                 // the output object's path record, or null
  Object* source;
  Object* formatter;
  AttributeItem handed;             // the item that holds the request (none: handed_count 0)
  int32_t handed_count;
};

namespace data_column_bits {
constexpr uint8_t hidden = 0x40;
}  // namespace data_column_bits

// A column of a table as a data-set view reads it. The host builds one record per column at
// the view's setup, of the size the view asked for; a view keeps its own per-column fields
// after this part.
struct DataColumn {
  int16_t header_length;
  char* header;                     // the view cleans it in place
  DataColumn* next;
  void* value;                      // the row's value: a double, or text of the column's length
  Object* template_object;          // answers 263, or null; the view clears it
  int16_t cell_count;               // the cell list passed with 263
  void* cells;
  const void* second_name;          // text references, or null
  const void* label;
  const void* name;
  void* matched;                    // a classic view's matched column definition
  int32_t type;                     // 1, 20, 66 character; 5 a numeric double
  int16_t width;
  int32_t format_kind;              // 98 D; above 32 BEST; below 0 E; else the own format
  int32_t split;                    // a byte; -1: none given
  int32_t length;                   // of the value in bytes; 0: no variable
  char format[8];
  uint8_t flags;                    // data_column_bits
};

// A column definition of an existing data set (the source object's attribute 331).
struct ColumnDefinition {
  ColumnDefinition* next;
  const void* name;                 // text reference
  const void* identifier;           // text reference, or null
  int32_t type;                     // 1, 20, 66 character
  int32_t length;                   // types 1 and 20
  int32_t reference_length;         // type 66
  int32_t index;                    // from 1
  void* value;
};

// The table's data-set words in ZUN.TABLE_VIEW.
struct DataTableWords {
  DataViewWords view;
  int32_t column_record_size;       // set by the view before the host's setup
  int32_t switches[2];              // set to 1 by the view
  Object* template_object;          // answers 263
  const void* name;                 // text references; the label may be null
  const void* label;
  DataColumn* first_column;         // built by setup
  int16_t definition_count;         // the column definitions as an object array
  void** definitions;
  ColumnDefinition* definition_list;  // by setup, or from attribute 331
  void* further;                    // the view goes on only when both are set after setup
  int32_t definition_size;          // attribute 335
  void* source_answer;              // selector 301's answer
  int32_t variable_count;           // the columns that become variables
  void* row_buffer;                 // a classic view's row buffer (never set here)
  DataColumn* given;                // the columns the host was given, in order
};

// A node of a tree a data-set tree view writes.
namespace data_node {
constexpr int16_t number = 5;
constexpr int16_t text = 66;
}  // namespace data_node
struct DataTreeNode {
  DataTreeNode* next;
  DataTreeNode* child;
  int16_t type;                     // data_node
  double number;
  const void* text;                 // text reference
};
struct DataTree {
  DataTreeNode* first;
};

struct DataTreeWords {
  DataViewWords view;
  int32_t kind;                     // 'E' equations, 'F' functions; 0 taken as 'F'
  int32_t has_format;
  char format[8];
  const int32_t* format_size;       // width, decimals
  DataTree tree;
};

// One column of a listing: the line's control character or its text.
struct ListingColumn {
  ListingColumn* next;
  const void* name;                 // text references
  const void* label;
  const void* format;
  int32_t type;                     // 1 the control column, 20 the text column
  int32_t length;
  int32_t width;                    // -1: none
  int32_t current_length;           // of the current line's text
};

struct DataBatchWords {
  DataViewWords view;
  ListingColumn* control;
  ListingColumn* text;
  char control_character;           // of the current line
  const char* line_text;
  const void* label;                // the listing's label, or null
  void* source_answer;              // selector 301's answer (a classic view appending)
};

struct DataGraphWords {
  DataViewWords view;
  uint8_t data_set_view;            // set by the view before the host's setup
};

// The host part of a table view.
struct TableViewPart {
  uint8_t* trace;                   // word 0: bit 0 traces
  Object* table_object;             // word 5: 339 of table_start
  Object* formatter;                // word 6: answers format_value (644)
  Object* style_template;           // word 8
  void* format_context;             // word 29: 645 of format_value
  Object* agent;                    // word 30
  TableRecord table;                // words 35 on
  int32_t rows_given;               // the host's own: data rows handed to the view so far
  DataTableWords data;
  // The host's own: the last column added to each of table's two lists (null: walk to it).
  ColumnRecord* last_column;
  ColumnRecord* last_header;
};

// One name and value of a tree; the value's continuation lines are entries too.
struct TreeEntry {
  TreeEntry* next;                  // 0x00
  TreeEntry* next_line;             // 0x04
  int32_t name_length;              // 0x08
  const char* name;                 // 0x10
  int32_t value_length;             // 0x14
  const char* value;                // 0x1c
};

constexpr int32_t tree_title_size = 256;

struct TreeRecord {
  char title[tree_title_size];      // 0x000
  int32_t title_length;             // 0x100: 0 no title
  Object* style;                    // 0x114
  Object* parent_style;             // 0x118
  TreeEntry* first;                 // 0x138
};

struct TreeViewPart {
  uint8_t* trace;                   // word 0
  Object* style_template;           // word 8
  Object* agent;                    // word 30
  TreeRecord tree;                  // word 35
  DataTreeWords data;
};

struct LineRecord {
  int32_t length;                   // word 6: the line with its carriage-control character
};

struct BatchViewPart {
  uint8_t* trace;                   // word 0
  Object* agent;                    // word 30
  LineRecord* line_record;          // word 38
  const char* line;                 // word 39: carriage control, then the text
  char kind;                        // word 42: the line kind letter
  LineRecord line_storage;          // the host's own: where line_record points
  DataBatchWords data;
};

// A text of the graph view's host part: a 16-bit length and the characters.
struct GraphName {
  int16_t length;
  const char* text;
};

// The host part of a graph view: the stored graph the view shows.
struct GrsegViewPart {
  uint8_t* trace;                   // word 0
  Object* agent;                    // word 30
  GraphName library;                // words 35-36
  GraphName catalog;                // words 37-38
  GraphName entry;                  // words 39-40
  DataGraphWords data;
};

}  // namespace host

namespace host {

// ---- Cross-tabulation reports (REPORT.CELL_VIEW and the records its views read)

// Bits of a report style record's flags byte.
namespace report_style_bits {
constexpr uint8_t follows_value = 0x01;  // the element overrides and follows the cell value
constexpr uint8_t with_heading = 0x02;   // combined with the heading's style
}  // namespace report_style_bits

// A style record: 48 bytes where the host was 32-bit.
constexpr int32_t report_style_name_size = 32;
struct ReportStyle {
  int16_t name_length;
  char name[report_style_name_size];
  Object* element;  // a style element, or null
  uint8_t flags;    // report_style_bits
};

struct ReportElement;
// A group's member chain.
struct ReportMember {
  ReportElement* element;
  ReportMember* next;
};

namespace report_element {
constexpr int32_t group = 1;
constexpr int32_t member = 2;
// Subkinds of a member; larger ones are skipped by the views.
constexpr int32_t class_element = 1;
constexpr int32_t analysis = 2;
constexpr int32_t statistic = 3;
}  // namespace report_element

// One element of a crossing: element 0 stands for the crossing, 1 to n are its members.
struct ReportElement {
  int32_t kind;                 // report_element
  int32_t subkind;
  const void* class_label;      // class elements: the class's own label (text reference)
  int16_t value_index;          // class elements: from 1; 0 the class has no value here
  ReportStyle* style;
  ReportStyle* value_style;     // class elements: the style of their values
  const void* label;            // text reference
  int16_t level_count;          // read from elements 0 and 1
  int16_t group_levels;         // groups: the number of levels the group occupies
  int16_t group_level;          // groups: the level of their members
  int32_t followed;             // another element follows at the same level
  ReportMember* members;        // groups: the member chain
};

struct ReportCrossing {
  int16_t count;                // n
  ReportElement** elements;     // n + 1
};

// A statistic's format: the formatted text is written into text.
constexpr int32_t report_text_size = 64;
struct ReportFormat {
  int16_t width;
  int16_t decimals;
  void* handle;                 // a host format; null the default numeric format
  char text[report_text_size];
};

namespace statistic_kind {
constexpr int32_t count = 1;          // 1 and 2 are written without decimals
constexpr int32_t count_2 = 2;
constexpr int32_t p_value = 21;       // 21 and 22 are p-values
constexpr int32_t p_value_2 = 22;
}  // namespace statistic_kind

// A cell descriptor: one per descriptor row (row crossing) and column (column crossing).
struct CellDescriptor {
  int32_t kind;                 // statistic_kind
  ReportFormat* format;
  ReportStyle* style;
  uint8_t style_source;         // 1 the column heading, 2 the row heading, 3 the page heading
  int32_t keep_decimals;        // nonzero: kinds 1 and 2 keep their decimals
};

// A cell that has a value on the current page, in row-major order of the keys.
struct SparseCell {
  double value;
  int32_t row_key;
  int32_t column_key;
};

// The host part of a report view: what REPORT.CELL_VIEW computes and the views read.
struct ReportViewPart {
  uint8_t* trace;
  Object* agent;                       // the output agent
  Object* crossing_state;              // answers 2265 and 2681 about class values
  Object* output;                      // answers 263 and 1128
  Object* text_context;                // answers format_value; zungstr's and zunstxt's context
  Object* report;                      // answers the report's attributes
  Object* page_dimension;              // null: none
  Object* row_dimension;               // null: none
  Object* column_dimension;
  int32_t level_count;                 // L: the per-level array's size
  CellDescriptor* descriptors;
  int32_t descriptor_count;
  int32_t descriptor_columns;          // Ncol: descriptors per descriptor row
  int32_t* row_map;                    // data row -> descriptor row
  int32_t* column_map;                 // data column -> descriptor column
  int32_t row_indices;                 // Nrow
  int32_t column_indices;              // = Ncol
  ReportCrossing* crossings[3];        // the current cell's, of the dimensions present:
  int32_t crossing_count;              // page, row, column
  ReportCrossing** row_crossings;      // by row value
  int32_t page_number;                 // from 1
  int32_t page_count;
  PoolObject* pool;
  int32_t* row_keys;                   // sorted
  int32_t row_key_count;
  int32_t* column_keys;                // sorted
  int32_t column_key_count;
  int32_t data_rows;
  int32_t data_columns;
  Object* cell_iterator;               // answers 195 with the next sparse cell
  SparseCell* current_cell;            // null: none left
  int32_t* page_values;                // the current page's class values, by value index - 1
};

// ---- Frequency tables (MARKUP.FREQ_VIEW: the host's cross-tabulations)

// A formatted class value of a crossed variable.
struct FreqValue {
  int16_t length;
  const char* text;
};

struct FreqVariable {
  int16_t name_length;
  int16_t label_length;          // 0: no label
  const char* name;
  const char* label;
  const FreqValue* values;       // by value index from 0
};

// The description of one cross-tabulation table, which the view copies before use.
struct CrossTabulation {
  const FreqVariable* variables;
  const uint8_t* options;        // byte 60, bit 3 (0x08): the legend switch
  char* value_field;             // work room of value_field_width bytes
  uint8_t title_switch;          // write the table's title row
  uint8_t empty_table_switch;    // never write the empty-table line
  uint8_t no_offset_switch;      // column values count from 0, not from first_column
  const int16_t* controlling;    // variable indexes of the controlling variables
  int32_t table_number;          // among the tables of the request, from 1
  int32_t controlling_count;
  int32_t variable_count;        // above 2: there are controlling variables
  int32_t value_field_width;
  const int32_t* current_values; // entry k + 1: the 1-based value index of controlling k
  int32_t first_column;          // the index of the first column value
  int32_t column_variable;
  int32_t row_variable;
  int32_t column_count;          // data columns
  int32_t table_columns;         // the table's columns less 2
  double missing_count;
};

constexpr int32_t legend_option_byte = 60;
constexpr uint8_t legend_option_bit = 0x08;

// What the frequency view's parent keeps for its destination subclasses.
struct FreqViewPart {
  Object* document;
  Object* table_style;
  double total_count;            // the table's total frequency
  Object* text_context;          // the host's formatting context
  CrossTabulation description;
};

}  // namespace host
