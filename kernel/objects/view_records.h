// The host's view parents (ZUN.TABLE_VIEW, ZUN.TREE_VIEW, ZUN.BATCH_VIEW, ZUN.GRSEG_VIEW) and
// the plain functions that build the records a view reads: the host calls these before it
// sends the view its setup and rows. Records live in the view's own pool and go with the view.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/views.h"

namespace kernel {

class ObjectSystem;

// Each view parent's new reads {443 the output agent} and {380 the style template} from the
// creation list and points word 0 at the trace switch.
host::Status define_view_classes(ObjectSystem& objects);

// The host part of a view of that kind (or of a class below it); null for anything else.
host::TableViewPart* table_view_part(const host::Object* view);
host::TreeViewPart* tree_view_part(const host::Object* view);
host::BatchViewPart* batch_view_part(const host::Object* view);
host::GrsegViewPart* grseg_view_part(const host::Object* view);

// Table. A column is appended to the column list and the header chain; a shown column gets
// the next column number and counts in the column count, a hidden one gets number 0. Its
// header shows when the text is not empty; data value -1, justification "L", the rest 0, for
// the caller to set in the record. Null when memory runs out, or for a header longer than the
// record's 16-bit length can carry (32,767 bytes).
host::ColumnRecord* add_table_column(host::Object* view, std::string_view header,
                                     bool hidden = false);

enum class SpanPlace { head, foot };
// Appended to the span list and the stacking list of its place; the stacking order is the
// order of the calls, lower rows first. Null as for add_table_column.
host::SpanRecord* add_spanning_text(host::Object* view, SpanPlace place, std::string_view text,
                                    host::ColumnRecord* first, host::ColumnRecord* last);

// The next data row: one entry per column in column-list order (missing entries are empty),
// each the texts of its cell's pieces (none: one empty piece). Continuation pieces are copies
// of their column's record, kept for the next row as far as it needs them. The current row and
// its index (from 0) follow.
host::Status set_table_row(host::Object* view,
                           std::span<const std::vector<std::string>> cells);
// The same for a caller that holds the view's table part (table_view_part(view)), each cell
// of one piece.
host::Status set_table_row(host::Object* view, host::TableViewPart* part,
                           std::span<const std::string_view> cells);
// No current row: the table has ended.
void end_table_rows(host::Object* view);
// The row-control column, whose text holds one control character per row.
host::Status set_row_control(host::Object* view, std::string_view controls);

// Tree. A title longer than the record's buffer is cut there.
host::Status set_tree_title(host::Object* view, std::string_view title);
host::TreeEntry* add_tree_entry(host::Object* view, std::string_view name, std::string_view value);
// A further line of an entry's value.
host::TreeEntry* add_tree_line(host::Object* view, host::TreeEntry* entry, std::string_view line);

// Batch view: the next line, carriage-control character first, and its kind letter.
host::Status set_batch_line(host::Object* view, char kind, std::string_view line);

// Graph view: the library, catalog and entry names of the stored graph it shows, copied into
// the view's pool (a name longer than 32767 characters is not one the host makes).
host::Status set_graph_names(host::Object* view, std::string_view library,
                             std::string_view catalog, std::string_view entry);

// Data-set views. The host part's words they read (the output object, path record, source,
// formatter and the request handed over by 775) are null until set.
host::DataViewWords* data_view_words(const host::Object* view);

// A column as the host gives it to a data-set table view; its records are built at the
// view's setup, of the size the view asks for. Its value buffer (length bytes, at least a
// double's 8) is where the host puts each row's value: a double, or text blank-padded to
// the length.
struct DataColumnSpec {
  std::string_view header;
  std::string_view name;
  std::string_view label;
  int32_t type = 1;          // 1, 20, 66 character; 5 a numeric double
  int32_t length = 0;        // 0: no variable
  int16_t width = 0;
  int32_t format_kind = 0;
  std::string_view format;   // up to 8 characters
  int32_t split = -1;        // -1: none given
  bool hidden = false;
};
host::DataColumn* add_data_column(host::Object* view, const DataColumnSpec& spec);
host::Status set_data_table(host::Object* view, std::string_view name, std::string_view label);

// Nodes of a data-set tree view's tree, appended below parent (null: the top level).
host::DataTreeNode* add_data_tree_node(host::Object* view, host::DataTreeNode* parent, double number);
host::DataTreeNode* add_data_tree_node(host::Object* view, host::DataTreeNode* parent,
                                       std::string_view text);

// The listing's two columns (control character, text) as a data-set batch view reads them.
struct ListingColumnSpec {
  std::string_view name;
  std::string_view label;
  std::string_view format;
  int32_t length = 0;
  int32_t width = -1;
};
host::Status set_listing_columns(host::Object* view, const ListingColumnSpec& control,
                                 const ListingColumnSpec& text, std::string_view label);

}  // namespace kernel
