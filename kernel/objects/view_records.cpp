// The view parents the markup and data-set views name, and the building of the records they
// read. Whatever the host builds for a view is allocated from the view's own pool, so that it
// is gone with the view; the view parents' own methods do nothing beyond new.
#include "kernel/objects/view_records.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <type_traits>
#include <utility>

#include "host/codes.h"
#include "host/oda.h"
#include "kernel/objects/hostclasses.h"
#include "kernel/core/kernel.h"
#include "kernel/objects/objects.h"
#include "kernel/core/encodings.h"

namespace kernel {

namespace {

using host::AttributeItem;
using host::Object;
using host::Status;

// Codes the method tables below bind. Only the table view does work at setup; the other views
// answer it with ok.
constexpr int32_t setup = 733;
constexpr int32_t process_data = 766;
constexpr int32_t pre_table = 967;  // the destinations' views answer it where they add a step

// What every view's host part begins with.
struct CommonWords {
  uint8_t** trace;
  Object** agent;
  Object** style_template;  // null: the view has none
};

// The view parts are separate types that share these words, so their addresses are collected here
// and view_new can fill them with one piece of code. A part without a style_template member is
// recognised at compile time and gets null.
template <typename Part>
CommonWords common_words(Part& part) {
  if constexpr (requires { part.style_template; }) {
    return {&part.trace, &part.agent, &part.style_template};
  } else {
    return {&part.trace, &part.agent, nullptr};
  }
}

// The last item of a code in the creation list after its result item.
const AttributeItem* find_last(int32_t count, AttributeItem* list, int16_t code) {
  // The first item is skipped because it receives the new object. Each match replaces the one
  // before, so the last item of a code counts.
  const AttributeItem* found = nullptr;
  host::walk_items(list + 1, count - 1, [&](const AttributeItem& item) {
    if (item.code == code) found = &item;
    return true;
  });
  return found;
}

// Creation for all four views: the parent class makes the object, then the words the host keeps in
// its part are filled in from the creation items.
template <typename Part>
Status view_new(void* info, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  Status status = parent_new(info, class_argument, count, list);
  if (host::failed(status)) return status;
  auto* request = static_cast<host::ClassLoadRequest*>(class_argument);
  // The part is looked up through the class this method was registered for, so it is found in
  // objects of classes below it as well.
  auto* part = reinterpret_cast<Part*>(class_fields(list[0].value.address, request->class_info->node));
  if (!part) return status;
  const CommonWords words = common_words(*part);
  *words.trace = &current().host_classes().trace_switch();
  if (const AttributeItem* agent = find_last(count, list, host::attr::output_agent))
    *words.agent = static_cast<Object*>(agent->value.address);
  if (const AttributeItem* style = find_last(count, list, host::attr::style);
      style && words.style_template) {
    *words.style_template = static_cast<Object*>(style->value.address);
  }
  // The batch view's line record lies within its part; the pointer to it is set here, so it is
  // valid before the first set_batch_line.
  if constexpr (std::is_same_v<Part, host::BatchViewPart>) part->line_record = &part->line_storage;
  return status;
}

// The host's share of setup and process_data: the records are built before the view runs.
// pre_table is answered too, so that a view whose destination adds nothing before its table
// goes on.
Status answer_nothing(void*, void*, int32_t, int32_t, AttributeItem*) { return host::status::ok; }

// Further codes the views answer; hand_over is the only one of these three that does any work.
constexpr int32_t hand_over = 775;
constexpr int32_t end_output = 428;
constexpr int32_t keep_open = 777;

// Picks the class name from the part type at compile time, so one template method can serve all
// four views. Null when the object is not of that class.
template <typename Part>
Part* host_part(void* object) {
  std::string_view name;
  if constexpr (std::is_same_v<Part, host::TableViewPart>) name = "TABLE_VIEW";
  if constexpr (std::is_same_v<Part, host::TreeViewPart>) name = "TREE_VIEW";
  if constexpr (std::is_same_v<Part, host::BatchViewPart>) name = "BATCH_VIEW";
  if constexpr (std::is_same_v<Part, host::GrsegViewPart>) name = "GRSEG_VIEW";
  return reinterpret_cast<Part*>(
      class_fields(object, current().objects().find_class("ZUN", name)));
}

// 775, from the agent that made a data-set view: {776 agent} {505 output object} {129 an item
// list holding the request, or empty}. The host keeps them for the view's setup; the output
// object's path record and formatter become the view's unless the host gave others.
template <typename Part>
Status data_hand_over(void* object, void*, int32_t, int32_t count, AttributeItem* list) {
  Part* part = host_part<Part>(object);
  if (!part) return host::status::bad_request;
  // The part is the object's own memory, so what is stored here lasts until the view goes or
  // another hand-over replaces it.
  host::DataViewWords& v = part->data.view;
  for (int32_t i = 0; list && i < count; ++i) {
    const AttributeItem& item = list[i];
    if (item.code == 776) part->agent = static_cast<Object*>(item.value.address);
    if (item.code == 505) {
      auto* output = static_cast<host::OutputObject*>(item.value.address);
      v.output = output;
      if (output) {
        // The path is replaced each time an output object is named, while the formatter only fills
        // a place that is still empty.
        v.path = output->path;
        if (!v.formatter) v.formatter = output->title_object;
      }
    }
    if (item.code == 129) {
      // Only the first item of the list is kept, and it is copied, so the view does not depend on
      // the caller's list staying in place. An empty list clears what an earlier hand-over left.
      v.handed_count = item.length > 0 && item.pointer ? 1 : 0;
      v.handed = v.handed_count ? static_cast<AttributeItem*>(item.pointer)[0] : AttributeItem{};
    }
  }
  return host::status::ok;
}

// The table's setup for a data-set view (a column record size was asked for): one record of
// that size per column the host was given, in order, each with its own copy of the header
// (the view cleans it in place); the definitions array and list describe the same columns.
Status table_setup(void* object, void*, int32_t, int32_t, AttributeItem*) {
  auto* view = static_cast<Object*>(object);
  host::TableViewPart* part = host_part<host::TableViewPart>(object);
  if (!part) return host::status::bad_request;
  host::DataTableWords& d = part->data;
  // Without a column record size nothing is to be built, and that is a success. A size smaller
  // than the host's own column is refused, since copying the column would write past the record.
  if (d.column_record_size <= 0) return host::status::ok;
  if (d.column_record_size < static_cast<int32_t>(sizeof(host::DataColumn)))
    return host::status::bad_request;
  host::PoolObject* pool = view->pool;
  int32_t count = 0;
  // The columns are counted first because the definitions array is allocated in one piece.
  for (host::DataColumn* g = d.given; g; g = g->next) ++count;
  if (count == 0) return host::status::ok;
  auto* definitions = static_cast<void**>(
      pool->allocate(pool, sizeof(void*) * static_cast<size_t>(count), host::pool_flags::zero_fill));
  if (!definitions) return host::status::no_memory;
  // Both lists are built through a pointer to the place the next element goes, so the first
  // element needs no case of its own.
  host::DataColumn** end = &d.first_column;
  host::ColumnDefinition** definition_end = &d.definition_list;
  int32_t index = 0, shown = 0;
  for (host::DataColumn* g = d.given; g; g = g->next) {
    // The record may be larger than DataColumn; the part beyond it belongs to the view and starts
    // as zeros.
    auto* record = static_cast<host::DataColumn*>(
        pool->allocate(pool, static_cast<size_t>(d.column_record_size), host::pool_flags::zero_fill));
    auto* definition = static_cast<host::ColumnDefinition*>(
        pool->allocate(pool, sizeof(host::ColumnDefinition), host::pool_flags::zero_fill));
    // The header is asked for only when both records were allocated, so one test below covers all
    // three.
    char* header = record && definition
                       ? static_cast<char*>(pool->allocate(pool, static_cast<size_t>(g->header_length) + 1, 0))
                       : nullptr;
    if (!header) return host::status::no_memory;
    *record = *g;
    if (g->header_length > 0) std::memcpy(header, g->header, static_cast<size_t>(g->header_length));
    header[g->header_length] = '\0';
    record->header = header;
    // The copy brought along the link of the given list, which would lead the view from its own
    // records into the host's.
    record->next = nullptr;
    *end = record;
    end = &record->next;
    definition->name = g->name;
    definition->type = g->type;
    definition->length = g->length;
    // Definitions are numbered from 1, while the array below is filled from 0.
    definition->index = index + 1;
    // The definition and the record point at the same value buffer as the given column, so a value
    // written there is seen through all three.
    definition->value = g->value;
    *definition_end = definition;
    definition_end = &definition->next;
    definitions[index++] = record;
    // Hidden columns get a record and a definition like the others but are left out of the
    // variable count: with three columns, one of them hidden, definition_count is 3 and
    // variable_count is 2.
    if (!(g->flags & host::data_column_bits::hidden)) ++shown;
  }
  // The part's array and counts are set only after every column was built.
  d.definitions = definitions;
  d.definition_count = static_cast<int16_t>(count);
  d.further = definitions;
  d.variable_count = shown;
  return host::status::ok;
}

using Method = ObjectSystem::HostMethod;
// In these tables setup, the table step and the output calls have an answer even where nothing is
// to be done, so that a view calling them goes on.
constexpr Method table_methods[] = {
    {host::selector::new_object, &view_new<host::TableViewPart>, host::registration::class_method},
    {setup, &table_setup},
    {pre_table, &answer_nothing},
    {hand_over, &data_hand_over<host::TableViewPart>},
    {end_output, &answer_nothing},
    {keep_open, &answer_nothing},
};
constexpr Method tree_methods[] = {
    {host::selector::new_object, &view_new<host::TreeViewPart>, host::registration::class_method},
    {process_data, &answer_nothing},
    {pre_table, &answer_nothing},
    {setup, &answer_nothing},
    {hand_over, &data_hand_over<host::TreeViewPart>},
    {end_output, &answer_nothing},
    {keep_open, &answer_nothing},
};
constexpr Method batch_methods[] = {
    {host::selector::new_object, &view_new<host::BatchViewPart>, host::registration::class_method},
    {setup, &answer_nothing},
    {hand_over, &data_hand_over<host::BatchViewPart>},
    {end_output, &answer_nothing},
    {keep_open, &answer_nothing},
};
constexpr Method grseg_methods[] = {
    {host::selector::new_object, &view_new<host::GrsegViewPart>, host::registration::class_method},
    {setup, &answer_nothing},
    {hand_over, &data_hand_over<host::GrsegViewPart>},
    {end_output, &answer_nothing},
    {keep_open, &answer_nothing},
};

// Like host_part, but for callers outside the method tables; null when the view is not of the
// named class, which the functions below test.
template <typename Part>
Part* part_of(const Object* view, std::string_view class_name) {
  const host::ClassNode* node = current().objects().find_class("ZUN", class_name);
  return reinterpret_cast<Part*>(class_fields(view, node));
}

// A NUL-terminated copy in the view's pool; null when memory runs out.
char* copy_text(const Object* view, std::string_view text) {
  // The copy lives in the view's pool, so the caller's text may go as soon as the call returns.
  host::PoolObject* pool = view->pool;
  auto* copy = static_cast<char*>(pool->allocate(pool, text.size() + 1, 0));
  if (!copy) return nullptr;
  if (!text.empty()) std::memcpy(copy, text.data(), text.size());
  copy[text.size()] = '\0';
  return copy;
}

template <typename Record>
Record* new_record(const Object* view) {
  // Zero filled, and the callers build on that: links, texts and lengths they do not set are null
  // or 0.
  host::PoolObject* pool = view->pool;
  return static_cast<Record*>(pool->allocate(pool, sizeof(Record), host::pool_flags::zero_fill));
}

// The value text of one piece, replacing the previous row's: written over it where it fits
// (its copy holds its length and a NUL at least), else a new copy.
bool set_value(const Object* view, host::ColumnRecord& piece, std::string_view text) {
  // The length of the present value is taken as the room. After "Hello" the text "Hi" is written
  // in place and the length becomes 2, so a following "Hey" gets a new copy.
  if (piece.value_text && piece.value_length >= 0 &&
      text.size() <= static_cast<size_t>(piece.value_length)) {
    auto* kept = const_cast<char*>(piece.value_text);
    // memmove, because the new text may be a part of the very value it replaces.
    if (!text.empty()) std::memmove(kept, text.data(), text.size());
    kept[text.size()] = '\0';
    piece.value_length = static_cast<int32_t>(text.size());
    return true;
  }
  // The copy is made before the old text is released: when memory runs out the old value stays,
  // and a text that points into the old value is still readable while it is copied.
  char* copy = copy_text(view, text);
  if (!copy) return false;
  if (piece.value_text) view->pool->release(view->pool, const_cast<char*>(piece.value_text), -1, 0);
  piece.value_text = copy;
  piece.value_length = static_cast<int32_t>(text.size());
  return true;
}

// The pieces after piece go back to the pool.
void release_pieces(const Object* view, host::ColumnRecord& piece) {
  // The chain is cut from the piece first, so the piece never points at released memory.
  for (host::ColumnRecord* spare = std::exchange(piece.next_piece, nullptr); spare;) {
    host::ColumnRecord* next = spare->next_piece;
    if (spare->value_text) view->pool->release(view->pool, const_cast<char*>(spare->value_text), -1, 0);
    view->pool->release(view->pool, spare, -1, 0);
    spare = next;
  }
}

// The pieces of one cell: the column itself, then continuation pieces, reused from the row
// before while it had them, made as copies of the column when not; pieces the row does not
// need go back to the pool.
bool set_cell(const Object* view, host::ColumnRecord& column, const std::vector<std::string>* texts) {
  // A cell without texts still has one piece, the column itself, which then gets an empty value.
  const size_t count = texts && !texts->empty() ? texts->size() : 1;
  host::ColumnRecord* piece = &column;
  for (size_t i = 0;; ++i) {
    if (!set_value(view, *piece, texts && i < texts->size() ? std::string_view((*texts)[i]) : ""))
      return false;
    if (i + 1 == count) break;
    if (!piece->next_piece) {
      auto* added = new_record<host::ColumnRecord>(view);
      if (!added) return false;
      *added = column;
      // The copy is no member of the table's lists, so the links it took over from the column are
      // cleared.
      added->next = added->header_next = added->header_previous = added->next_piece = nullptr;
      // The text belongs to the column. Left in place, set_value would write over the column's
      // value or release it.
      added->value_text = nullptr;
      std::fill(std::begin(added->formatted), std::end(added->formatted), host::FormattedText{});
      piece->next_piece = added;
    }
    piece = piece->next_piece;
  }
  // The row before may have had more pieces. A cell of three lines followed by one of two keeps
  // the column and one piece and gives back the third.
  release_pieces(view, *piece);
  return true;
}

}  // namespace

// Each class is defined with the size of its part, which is where part_of and host_part later find
// the words. The first failure ends the loop.
Status define_view_classes(ObjectSystem& objects) {
  constexpr std::string_view base = "BASE.OBJECT";
  const ObjectSystem::HostClass classes[] = {
      {"ZUN", "TABLE_VIEW", base, sizeof(host::TableViewPart), table_methods, {}, {}},
      {"ZUN", "TREE_VIEW", base, sizeof(host::TreeViewPart), tree_methods, {}, {}},
      {"ZUN", "BATCH_VIEW", base, sizeof(host::BatchViewPart), batch_methods, {}, {}},
      {"ZUN", "GRSEG_VIEW", base, sizeof(host::GrsegViewPart), grseg_methods, {}, {}},
  };
  for (const auto& spec : classes) {
    if (Status s = objects.define_host_class(spec); host::failed(s)) return s;
  }
  return host::status::ok;
}

// Null when the view is not a table view. The lookup goes by class name at each call, so callers
// with many rows can keep the part and pass it to set_table_row.
host::TableViewPart* table_view_part(const Object* view) {
  return part_of<host::TableViewPart>(view, "TABLE_VIEW");
}
host::TreeViewPart* tree_view_part(const Object* view) {
  return part_of<host::TreeViewPart>(view, "TREE_VIEW");
}
host::BatchViewPart* batch_view_part(const Object* view) {
  return part_of<host::BatchViewPart>(view, "BATCH_VIEW");
}

host::GrsegViewPart* grseg_view_part(const Object* view) {
  return part_of<host::GrsegViewPart>(view, "GRSEG_VIEW");
}

// Sets the three parts of a graph's name, replacing earlier ones. They are replaced one after the
// other, so when memory runs out the names before the failing one are already new.
Status set_graph_names(Object* view, std::string_view library, std::string_view catalog,
                       std::string_view entry) {
  host::GrsegViewPart* part = grseg_view_part(view);
  if (!part) return host::status::bad_request;
  const std::pair<host::GraphName*, std::string_view> names[] = {
      {&part->library, library}, {&part->catalog, catalog}, {&part->entry, entry}};
  for (const auto& [name, text] : names) {
    // Copied before the old text is released, so a failure leaves this name as it was.
    char* copy = copy_text(view, text);
    if (!copy) return host::status::no_memory;
    if (name->text) view->pool->release(view->pool, const_cast<char*>(name->text), -1, 0);
    name->text = copy;
    name->length = static_cast<int16_t>(text.size());
  }
  return host::status::ok;
}

// Appends a column to the table's two lists, the columns and the headers. Both allocations come
// before the table is touched, so a null answer leaves the table unchanged.
host::ColumnRecord* add_table_column(Object* view, std::string_view header, bool hidden) {
  host::TableViewPart* part = table_view_part(view);
  if (!part) return nullptr;
  // The record carries the header's length in 16 bits: a longer one is not cut, it is refused.
  if (header.size() > INT16_MAX) return nullptr;
  auto* column = new_record<host::ColumnRecord>(view);
  char* text = column ? copy_text(view, header) : nullptr;
  if (!text) return nullptr;
  column->header_text = text;
  column->header_length = static_cast<int16_t>(header.size());
  // An empty header leaves the bit off, so the column is marked as having no header to show.
  if (!header.empty()) column->cell_flags |= host::column_bits::header_shown;
  column->data_value = -1;
  column->justification = 'L';
  // Hidden columns get number 0 and are not counted: shown, hidden, shown gives the numbers 1, 0,
  // 2. A hidden column is still in both lists, so set_table_row expects a cell for it too.
  column->number = hidden ? 0 : ++part->table.column_count;
  host::TableRecord& t = part->table;
  // Only this appends to the two lists: the column it added last ends each while nothing
  // follows it (a table of thousands of columns would otherwise walk both at each column).
  host::ColumnRecord** end = &t.first_column;
  // The shortcut is taken only while the remembered column has nothing after it; otherwise the
  // list is walked from its start.
  if (t.first_column && part->last_column && !part->last_column->next)
    end = &part->last_column->next;
  while (*end) end = &(*end)->next;
  *end = column;
  part->last_column = column;
  host::ColumnRecord* previous = nullptr;
  end = &t.first_header;
  // The header list has its own last column, because its links are separate from those of the
  // column list. It also runs backwards, so the element before the new one has to be known.
  if (t.first_header && part->last_header && !part->last_header->header_next) {
    previous = part->last_header;
    end = &previous->header_next;
  }
  while (*end) {
    previous = *end;
    end = &(*end)->header_next;
  }
  *end = column;
  part->last_header = column;
  column->header_previous = previous;
  return column;
}

// Adds a text that spans from the first to the last of the given columns, above or below the table
// according to place. A text too long for the 16-bit length is refused, as in add_table_column.
host::SpanRecord* add_spanning_text(Object* view, SpanPlace place, std::string_view text,
                                    host::ColumnRecord* first, host::ColumnRecord* last) {
  host::TableViewPart* part = table_view_part(view);
  if (!part || !first || !last || text.size() > INT16_MAX) return nullptr;
  auto* span = new_record<host::SpanRecord>(view);
  char* copy = span ? copy_text(view, text) : nullptr;
  if (!copy) return nullptr;
  span->text = copy;
  span->length = static_cast<int16_t>(text.size());
  span->first = first;
  span->last = last;
  host::TableRecord& t = part->table;
  const bool head = place == SpanPlace::head;
  host::SpanRecord** end = head ? &t.head_spans : &t.foot_spans;
  while (*end) end = &(*end)->next;
  *end = span;
  // Each span is in two lists, linked by next and by next_stacked. Both are appended to, so both
  // keep the order in which the spans were added.
  end = head ? &t.head_stack : &t.foot_stack;
  while (*end) end = &(*end)->next_stacked;
  *end = span;
  return span;
}

// One text per column, hidden columns included, in the order the columns were added. Missing cells
// become empty, so no value of the previous row shows through, and cells beyond the last column
// are ignored.
Status set_table_row(Object* view, host::TableViewPart* part,
                     std::span<const std::string_view> cells) {
  if (!part) return host::status::bad_request;
  size_t index = 0;
  for (host::ColumnRecord* c = part->table.first_column; c; c = c->next, ++index) {
    if (!set_value(view, *c, index < cells.size() ? cells[index] : std::string_view()))
      return host::status::no_memory;
    // The column may still have continuation pieces from a row set through the other overload.
    if (c->next_piece) release_pieces(view, *c);
  }
  part->table.current_row = part->table.first_column;  // the row as its first cell
  // The row gets the number of rows given before it, so the index grows by one with each row.
  part->table.row_index = part->rows_given++;
  return host::status::ok;
}

// Here each cell is a list of texts, one per piece; a missing or empty list gives an empty value.
// If memory runs out, the columns before are already filled, but current_row and the row index are
// not changed.
Status set_table_row(Object* view, std::span<const std::vector<std::string>> cells) {
  host::TableViewPart* part = table_view_part(view);
  if (!part) return host::status::bad_request;
  size_t index = 0;
  for (host::ColumnRecord* c = part->table.first_column; c; c = c->next, ++index) {
    if (!set_cell(view, *c, index < cells.size() ? &cells[index] : nullptr))
      return host::status::no_memory;
  }
  part->table.current_row = part->table.first_column;  // the row as its first cell
  part->table.row_index = part->rows_given++;
  return host::status::ok;
}

// A null current row tells that no further row follows. The columns and their last values stay.
void end_table_rows(Object* view) {
  if (host::TableViewPart* part = table_view_part(view)) part->table.current_row = nullptr;
}

// The controls are held as the value of a column record that is in neither of the table's lists,
// so it is not counted and gets no cell of a row.
Status set_row_control(Object* view, std::string_view controls) {
  host::TableViewPart* part = table_view_part(view);
  if (!part) return host::status::bad_request;
  auto* column = new_record<host::ColumnRecord>(view);
  if (!column || !set_value(view, *column, controls)) return host::status::no_memory;
  column->data_value = -1;
  part->table.row_control = column;
  return host::status::ok;
}

// The title is stored in the part itself, so it is cut to the room there instead of being
// allocated. No NUL is added; title_length tells where it ends.
Status set_tree_title(Object* view, std::string_view title) {
  host::TreeViewPart* part = tree_view_part(view);
  if (!part) return host::status::bad_request;
  const size_t length = character_cut(title, static_cast<size_t>(host::tree_title_size));
  std::memcpy(part->tree.title, title.data(), length);
  part->tree.title_length = static_cast<int32_t>(length);
  return host::status::ok;
}

// Appends an entry with a name and a value. Each allocation is tried only when the one before
// succeeded, so the last pointer tells whether all three did, and nothing is linked before that.
host::TreeEntry* add_tree_entry(Object* view, std::string_view name, std::string_view value) {
  host::TreeViewPart* part = tree_view_part(view);
  if (!part) return nullptr;
  auto* entry = new_record<host::TreeEntry>(view);
  char* name_copy = entry ? copy_text(view, name) : nullptr;
  char* value_copy = name_copy ? copy_text(view, value) : nullptr;
  if (!value_copy) return nullptr;
  entry->name = name_copy;
  entry->name_length = static_cast<int32_t>(name.size());
  entry->value = value_copy;
  entry->value_length = static_cast<int32_t>(value.size());
  host::TreeEntry** end = &part->tree.first;
  while (*end) end = &(*end)->next;
  *end = entry;
  return entry;
}

// Adds a further line to an entry. The line is an entry without a name, hung on next_line instead
// of next, so it does not appear among the tree's entries.
host::TreeEntry* add_tree_line(Object* view, host::TreeEntry* entry, std::string_view line) {
  if (!entry || !tree_view_part(view)) return nullptr;
  auto* added = new_record<host::TreeEntry>(view);
  char* copy = added ? copy_text(view, line) : nullptr;
  if (!copy) return nullptr;
  added->value = copy;
  added->value_length = static_cast<int32_t>(line.size());
  host::TreeEntry** end = &entry->next_line;
  while (*end) end = &(*end)->next_line;
  *end = added;
  return added;
}

// Replaces the line the batch view is to write next. Both the plain view's words and those of the
// data-set view are set from the one copy.
Status set_batch_line(Object* view, char kind, std::string_view line) {
  host::BatchViewPart* part = batch_view_part(view);
  if (!part) return host::status::bad_request;
  char* copy = copy_text(view, line);
  if (!copy) return host::status::no_memory;
  // Released only after the new copy exists, so a failure leaves the previous line in place.
  if (part->line) view->pool->release(view->pool, const_cast<char*>(part->line), -1, 0);
  part->line = copy;
  part->line_record = &part->line_storage;
  part->line_storage.length = static_cast<int32_t>(line.size());
  part->kind = kind;
  // The data-set views read the line's kind letter as its control character, and the text
  // after the carriage control.
  part->data.control_character = kind;
  // The first character is the carriage control, so the text starts one further on: "1ABC" has
  // length 4 in the line record, but the text is "ABC" with a current length of 3. An empty line
  // has no character to skip.
  part->data.line_text = line.empty() ? copy : copy + 1;
  // The text column exists only after set_listing_columns, so for a data-set view that has to come
  // before the first line.
  if (part->data.text) part->data.text->current_length = static_cast<int32_t>(line.empty() ? 0 : line.size() - 1);
  return host::status::ok;
}

// Adds a column to the given list, from which table_setup later builds the view's records; a
// column added after setup is therefore not among them.
host::DataColumn* add_data_column(Object* view, const DataColumnSpec& spec) {
  host::TableViewPart* part = table_view_part(view);
  if (!part || spec.header.size() > INT16_MAX || spec.length < 0) return nullptr;
  auto* column = new_record<host::DataColumn>(view);
  char* header = column ? copy_text(view, spec.header) : nullptr;
  // At least the size of a double, so that a number can be stored whatever length was asked for:
  // length 3 gets 8 bytes, length 20 gets 20.
  const size_t room = std::max<size_t>(static_cast<size_t>(spec.length), sizeof(double));
  auto* value = header ? static_cast<char*>(view->pool->allocate(view->pool, room, host::pool_flags::zero_fill))
                       : nullptr;
  if (!value) return nullptr;
  HostClasses& texts = current().host_classes();
  column->header = header;
  column->header_length = static_cast<int16_t>(spec.header.size());
  column->value = value;
  // Null, not an empty text, stands for a name or label that was not given.
  column->name = spec.name.empty() ? nullptr : texts.intern(spec.name);
  column->label = spec.label.empty() ? nullptr : texts.intern(spec.label);
  column->type = spec.type;
  column->length = spec.length;
  column->width = spec.width;
  column->format_kind = spec.format_kind;
  column->split = spec.split;
  // The format is a fixed field filled up with blanks and without a NUL; a longer format is cut to
  // the field.
  std::memset(column->format, ' ', sizeof column->format);
  if (!spec.format.empty())
    std::memcpy(column->format, spec.format.data(), std::min(spec.format.size(), sizeof column->format));
  if (spec.hidden) column->flags |= host::data_column_bits::hidden;
  // Values of these types start as blanks over their length. The others keep the zeros of the
  // allocation.
  if (column->type == 1 || column->type == 20 || column->type == 66)
    std::memset(value, ' ', static_cast<size_t>(spec.length));
  host::DataColumn** end = &part->data.given;
  while (*end) end = &(*end)->next;
  *end = column;
  return column;
}

// The table's name and label come from the intern call, so no copy in the view's pool is made for
// them.
host::Status set_data_table(Object* view, std::string_view name, std::string_view label) {
  host::TableViewPart* part = table_view_part(view);
  if (!part) return host::status::bad_request;
  HostClasses& texts = current().host_classes();
  part->data.name = texts.intern(name);
  part->data.label = label.empty() ? nullptr : texts.intern(label);
  return host::status::ok;
}

// Each of the four parts keeps these words in its own place, so the classes are tried in turn.
// Null means the object is none of these views.
host::DataViewWords* data_view_words(const Object* view) {
  if (host::TableViewPart* p = table_view_part(view)) return &p->data.view;
  if (host::TreeViewPart* p = tree_view_part(view)) return &p->data.view;
  if (host::BatchViewPart* p = batch_view_part(view)) return &p->data.view;
  if (host::GrsegViewPart* p = grseg_view_part(view)) return &p->data.view;
  return nullptr;
}

namespace {

// A new node of the tree view's tree, appended below parent (null: the top level).
host::DataTreeNode* append_tree_node(Object* view, host::DataTreeNode* parent) {
  // Siblings are linked by next and the first of them hangs on the parent's child, so nodes must
  // be added in the order they are to be read. The new node is returned, to serve as the parent of
  // further ones.
  host::TreeViewPart* part = tree_view_part(view);
  if (!part) return nullptr;
  auto* node = new_record<host::DataTreeNode>(view);
  if (!node) return nullptr;
  host::DataTreeNode** end = parent ? &parent->child : &part->data.tree.first;
  while (*end) end = &(*end)->next;
  *end = node;
  return node;
}

}  // namespace

// The type word tells which of number and text holds the value; this overload sets the number and
// leaves the text null.
host::DataTreeNode* add_data_tree_node(Object* view, host::DataTreeNode* parent, double number) {
  host::DataTreeNode* node = append_tree_node(view, parent);
  if (!node) return nullptr;
  node->type = host::data_node::number;
  node->number = number;
  return node;
}

// The text is interned, so the node carries only the pointer to it.
host::DataTreeNode* add_data_tree_node(Object* view, host::DataTreeNode* parent,
                                       std::string_view text) {
  host::DataTreeNode* node = append_tree_node(view, parent);
  if (!node) return nullptr;
  node->type = host::data_node::text;
  node->text = current().host_classes().intern(text);
  return node;
}

// Describes a listing as two columns, the control character and the line text. Both are allocated
// before the part is changed, so running out of memory leaves earlier columns in place.
host::Status set_listing_columns(Object* view, const ListingColumnSpec& control,
                                 const ListingColumnSpec& text, std::string_view label) {
  host::BatchViewPart* part = batch_view_part(view);
  if (!part) return host::status::bad_request;
  auto* first = new_record<host::ListingColumn>(view);
  auto* second = first ? new_record<host::ListingColumn>(view) : nullptr;
  if (!second) return host::status::no_memory;
  HostClasses& texts = current().host_classes();
  auto fill = [&](host::ListingColumn& c, const ListingColumnSpec& spec, int32_t type) {
    c.name = texts.intern(spec.name);
    c.label = spec.label.empty() ? nullptr : texts.intern(spec.label);
    c.format = texts.intern(spec.format);
    c.type = type;
    c.length = spec.length;
    c.width = spec.width;
  };
  fill(*first, control, 1);
  fill(*second, text, 20);
  first->next = second;
  part->data.control = first;
  // set_batch_line writes the current length into this column at each line.
  part->data.text = second;
  part->data.label = label.empty() ? nullptr : texts.intern(label);
  return host::status::ok;
}

}  // namespace kernel
