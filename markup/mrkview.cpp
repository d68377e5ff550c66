// MARKUP.TABLE_VIEW: one table output object as document table events. The table starts at
// the first data row (column specifications, then the header grid of mrkgrid.cpp), each row
// becomes a document row of the shown columns' cells, and deletion writes the footer rows.
#include "markup/mrkview.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "common/classload.h"
#include "common/wobmth.h"
#include "host/services.h"
#include "markup/mrkgrid.h"

namespace kel::markup {

using host::AttributeItem;
using host::ColumnRecord;
using host::Object;
using host::Status;
namespace ev = doc_event;
namespace sel = view_selector;
namespace va = view_attr;

// A null switch means no tracing; otherwise its lowest bit decides. Passing entered as false drops
// just the entry message, and the destructor still reports the exit. As a local object it covers
// every return path of a method.
ViewTrace::ViewTrace(const uint8_t* trace_switch, const void* class_argument, int32_t selector,
                     bool entered)
    : on_(trace_switch && (*trace_switch & 1)),
      info_(class_info(class_argument)),
      selector_(selector) {
  if (on_ && entered) zuntrce(info_, 0, selector_, "%s", "Entered.");
}

ViewTrace::~ViewTrace() {
  if (on_) zuntrce(info_, 0, selector_, "%s", "Exited.");
}

// On failure the caller's pointer is set to null, not left as it was. view_delete relies on this
// to tell that there is no document to flush.
Status agent_document(Object* agent, Object** document) {
  ItemList items{result_item(va::document, host::type::object)};
  const Status status = get_attributes(agent, items);
  *document = host::failed(status) ? nullptr : static_cast<Object*>(item_object(items[0]));
  return status;
}

// The length is passed along with the name, so the view needs no terminating null.
Object* style_element(Object* style_template, std::string_view name) {
  return static_cast<Object*>(
      zungstl(style_template, nullptr, 0, name.data(), static_cast<int32_t>(name.size())));
}

Status send_event(Object* document, int32_t selector, ItemList items) {
  return send_attributes(document, selector, items);
}

namespace {

TableViewFields& fields(void* object, void* class_argument) {
  return instance_data<TableViewFields>(object, class_argument);
}
host::TableViewPart& part(void* object, void* class_argument) {
  return host_part<host::TableViewPart>(object, class_argument);
}
host::ClassNode* parent_node(void* class_argument) {
  return static_cast<host::ClassLoadRequest*>(class_argument)->parent_class;
}

// Passes no class node, where view_setup names the parent's node to reach the parent's method. The
// view's own steps, such as startup and stack_titles, are sent through here and not called
// directly.
Status send_self(void* object, int32_t selector, ItemList items = {}) {
  return wobmth(object, nullptr, selector, items.count(), items.data());
}

// Kinds 2 to 5 inclusive count as numeric; 1 and 6 do not.
bool numeric_kind(int32_t kind) { return kind >= 2 && kind <= 5; }

// Clearing startup_done is what makes the first data row open the table. The document is fetched
// before the parent's setup is called, so a failure there returns without running the parent's.
Status view_setup(void* object, void* class_argument, int32_t selector, int32_t count,
                  AttributeItem* list) {
  host::TableViewPart& h = part(object, class_argument);
  ViewTrace trace(h.trace, class_argument, selector);
  TableViewFields& f = fields(object, class_argument);
  f.setup_word = 0;
  f.startup_done = 0;
  h.table.setup_mark = 396;
  if (Status s = agent_document(h.agent, &f.document); host::failed(s)) return s;
  return wobmth(object, parent_node(class_argument), selector, count, list);
}

// Sent by view_format_row ahead of the first row. The order is that of the document: table start,
// column specifications, header titles, body start. The body and table opened here are closed by
// view_delete.
Status view_startup(void* object, void* class_argument, int32_t selector, int32_t,
                    AttributeItem*) {
  host::TableViewPart& h = part(object, class_argument);
  ViewTrace trace(h.trace, class_argument, selector);
  TableViewFields& f = fields(object, class_argument);
  if (Status s = send_self(object, sel::pre_table); host::failed(s)) return s;
  ItemList counts{result_item(va::skip, host::type::int32), result_item(va::keep, host::type::int32)};
  if (Status s = get_attributes(h.agent, counts); host::failed(s)) return s;
  const int32_t skip = item_int(counts[0]);
  const int32_t keep = item_int(counts[1]);
  // Skip and keep are used up by this table: with a skip of 2 on the agent, 2 goes into
  // table_start and the agent is left with 0, so the amount is not applied again to the next
  // output.
  ItemList cleared{int_item(va::skip, 0), int_item(va::keep, 0)};
  if (Status s = set_attributes(h.agent, cleared); host::failed(s)) return s;
  const host::TableRecord& t = h.table;
  Status s = send_event(f.document, ev::table_start,
                        {object_item(va::style, t.style),
                         object_item(va::parent_style, t.parent_style),
                         address_item(va::table_options, &h.table.options),
                         int_item(va::skip, skip), int_item(va::keep, keep),
                         object_item(va::format_object, h.table_object),
                         address_item(va::record, &h.table)});
  if (host::failed(s)) return s;
  if (s = send_self(object, sel::colspecs); host::failed(s)) return s;
  // Argument 1 asks for the titles above the body; view_delete sends the same selector with 2 for
  // those below it.
  if (s = send_self(object, sel::stack_titles, {int_item(0, 1)}); host::failed(s)) return s;
  return send_event(f.document, ev::body_start);
}

// Takes two passes over the columns, because colspec_start must already carry the position of the
// last flagged column before any column is sent.
Status view_colspecs(void* object, void* class_argument, int32_t selector, int32_t,
                     AttributeItem*) {
  host::TableViewPart& h = part(object, class_argument);
  ViewTrace trace(h.trace, class_argument, selector);
  TableViewFields& f = fields(object, class_argument);
  int32_t last_flagged = 0;
  int32_t position = 0;
  // A column numbered 0 is not shown: its cells are never sent, so it gets no column either,
  // else every row would stop one column short of the table.
  for (const ColumnRecord* c = h.table.first_column; c; c = c->next) {
    if (c->number == 0) continue;
    ++position;
    // The position counts shown columns, not records: with column numbers 1, 0, 2 and the flag on
    // the third record, last_flagged is 2. It stays 0 when no shown column has the flag.
    if (c->cell_flags & host::column_bits::cell_922) last_flagged = position;
  }
  Status s = send_event(f.document, ev::colspec_start, {int_item(va::last_flagged, last_flagged)});
  if (host::failed(s)) return s;
  const bool table_keeps_centred = h.table.options & host::table_options::keep_centred;
  for (ColumnRecord* c = h.table.first_column; c; c = c->next) {
    if (c->number == 0) continue;
    int32_t width = 0;
    int32_t width_c = 0;
    int32_t width_d = 0;
    // Pieces stacked in one column share its width, so the widest one counts. Pieces with width_a
    // 8, width_b 10 and width_a 12, width_b 6 give 12.
    for (const ColumnRecord* piece = c; piece; piece = piece->next_piece) {
      width = std::max({width, piece->width_a, piece->width_b});
      width_c = std::max(width_c, piece->width_c);
      width_d = std::max(width_d, piece->width_d);
    }
    // width_c is raised to at least the plain width: with a width of 12 and a largest width_c of
    // 9, 12 is sent.
    width_c = std::max(width, width_c);
    const bool keeps_centred = (c->centre_flags & host::column_bits::keep_centred) ||
                               table_keeps_centred;
    // A centred numeric column becomes right-justified unless the column or the table asks to keep
    // it centred. The change is made in the record itself, so it outlasts this event, and it
    // touches the column's first piece, not the ones stacked under it.
    if (!keeps_centred && numeric_kind(c->kind) && c->justification == 'C') c->justification = 'R';
    s = send_event(f.document, ev::colspec,
                   {int_item(0, width), char_item(0, c->justification), int_item(0, c->kind),
                    int_item(va::width_c, width_c), int_item(va::width_d, width_d),
                    object_item(va::format_object, c->format_object),
                    address_item(va::record, c),
                    object_item(va::header_object, c->header_object)});
    if (host::failed(s)) return s;
  }
  return send_event(f.document, ev::colspec_end, {int_item(va::column_count, h.table.column_count)});
}

// The three formatted texts of a piece, made once and kept in it. Without a formatter object
// there is nothing to make them with, and they stay empty.
Status format_piece(host::TableViewPart& h, ColumnRecord& piece) {
  if (piece.formatted[0].text || !h.formatter) return host::status::ok;
  ItemList items{pointer_item(va::format_context, h.format_context)};
  for (const void* reference : piece.text_references) {
    AttributeItem r = object_item(va::reference, const_cast<void*>(reference));
    // object_item sets an object type, but the formatter is to receive a text reference, so the
    // type is replaced before the item is added.
    r.type = host::type::text_reference;
    items.add(r).add(result_item(va::text, host::type::string));
  }
  Status s = send_attributes(h.formatter, sel::format_value, items);
  if (host::failed(s)) return s;
  for (size_t i = 0; i < 3; ++i) {
    // Item 0 is the context, then reference and result alternate, so the results stand at 2, 4 and
    // 6. Only the pointer is kept, not a copy, so the text must stay in place as long as the piece
    // is used.
    const std::string_view text = item_text(items[2 + 2 * i]);
    piece.formatted[i] = {static_cast<int16_t>(text.size()), text.data()};
  }
  return s;
}

// The most items a piece sends: its two texts and the blanks mark, the seven of its column
// and the six of data attributes.
constexpr int32_t most_cell_items = 16;

// A list the row path builds in place: a row sends some thirty of them, so their items are
// written field by field straight into an array on the stack and handed on as they stand,
// without a list object that would be copied into the call.
class CellItems {
 public:
  void scalar(int16_t code, int16_t type, int64_t value) {
    AttributeItem& item = next(code, type, 0);
    item.value.integer = value;
    item.pointer = nullptr;
  }
  // Going through unsigned char keeps characters above 0x7F positive: 0xC1 is stored as 193, not
  // as -63 where char is signed.
  void character(int16_t code, char value) {
    scalar(code, host::type::character, static_cast<unsigned char>(value));
  }
  void integer(int16_t code, int32_t value) { scalar(code, host::type::int32, value); }
  void address(int16_t code, int16_t type, void* value) {
    AttributeItem& item = next(code, type, 0);
    item.value.address = value;
    item.pointer = nullptr;
  }
  // The text is passed by pointer and length without copying, so it must live until the event has
  // been sent.
  void text(int16_t code, const char* text, int32_t length) {
    AttributeItem& item = next(code, host::type::string, length);
    item.value.integer = 0;
    item.pointer = const_cast<char*>(text);
  }
  void text(int16_t code, std::string_view value) {
    text(code, value.data(), static_cast<int32_t>(value.size()));
  }
  // The list empty again, for the next piece of the row.
  void clear() { count_ = 0; }
  AttributeItem* data() { return items_; }
  int32_t count() const { return count_; }

 private:
  // The index is not checked here, so callers must keep to most_cell_items between two clears. An
  // item added in add_cell_items or write_cell needs that constant raised with it.
  AttributeItem& next(int16_t code, int16_t type, int32_t length) {
    AttributeItem& item = items_[count_++];
    item.code = code;
    item.type = type;
    item.word = 0;
    item.length = length;
    return item;
  }
  // Cleared once: every field of an item is written where it is added, and the bytes no
  // field covers stay as clear as in an item made whole.
  AttributeItem items_[most_cell_items] = {};
  int32_t count_ = 0;
};

// An event without items still hands on a list, as an empty item list would.
Status send_bare(Object* document, int32_t selector) {
  AttributeItem none{};
  return send_attributes(document, selector, 0, &none);
}

// Step 4c of a row: the items every first piece carries, and every piece under 2467.
Status add_cell_items(host::TableViewPart& h, const TableViewFields& f, const ColumnRecord& column,
                      ColumnRecord& piece, CellItems& items) {
  items.address(va::style, host::type::object, piece.data_style);
  // The same letter is sent under one of two codes, depending on whether the record marks it as a
  // default.
  const bool default_letter = piece.letter_flags & host::column_bits::letter_default;
  items.character(default_letter ? va::default_justification : va::justification,
                  piece.justification);
  if (piece.data_parent_style) {
    items.address(piece.data_parent_as_2348 ? va::other_parent_style : va::parent_style,
                  host::type::object, piece.data_parent_style);
  }
  if (piece.data_value != -1) items.integer(va::value_396, column.data_value);
  if (piece.cell_flags & host::column_bits::cell_922) items.integer(va::cell_922, 1);
  if (piece.vertical_justification)
    items.character(va::vertical_justification, piece.vertical_justification);
  if (column.value_2196) items.integer(va::value_2196, column.value_2196);
  // The data attributes are optional, and the formatter is asked for their texts no earlier than
  // here, so a view without them avoids that cost.
  if (!f.data_attributes) return host::status::ok;
  if (Status s = format_piece(h, piece); host::failed(s)) return s;
  // A piece that was not formatted has a null text and is sent as an empty string, not as a null
  // pointer.
  const auto formatted = [&items](int16_t code, const host::FormattedText& text) {
    items.text(code, text.text ? text.text : "", text.length);
  };
  // The formatted array holds name, label and data type in that order, while the items go out as
  // name, data type, label; hence the indexes 0, 2, 1.
  formatted(va::name_text, piece.formatted[0]);
  formatted(va::data_type_text, piece.formatted[2]);
  formatted(va::label_text, piece.formatted[1]);
  items.integer(va::content_type, piece.kind);
  items.address(va::data_pointer, host::type::host_pointer, piece.data_pointer);
  items.integer(va::value_2543, piece.value_2543);
  return host::status::ok;
}

// The first piece opens the cell and carries its text in cell_start. Each further piece follows a
// line break, as put_string or, under full_pieces, as format_text with the full set of items. Two
// plain pieces thus give cell_start, break_line, put_string, cell_end.
Status write_cell(host::TableViewPart& h, const TableViewFields& f, ColumnRecord& column,
                  bool full_pieces, CellItems& items) {
  Status s = host::status::ok;
  const ColumnRecord* last = &column;
  for (ColumnRecord* piece = &column; piece; piece = piece->next_piece) {
    const bool first = piece == &column;
    if (!first && host::failed(s = send_bare(f.document, ev::break_line))) return s;
    // A null value text becomes an empty view whatever length the record gives, so the cell is
    // still written.
    std::string_view text(piece->value_text ? piece->value_text : "",
                          piece->value_text ? static_cast<size_t>(piece->value_length) : 0);
    const bool keep_blanks = piece->blank_flags & host::column_bits::keep_blanks;
    std::string_view trimmed = text;
    // Two versions are sent: raw_text loses its trailing blanks, text the leading ones too. A
    // value of two blanks, "12" and one blank gives raw_text with the two blanks and "12", and
    // text "12". Under keep_blanks both are the whole value.
    if (!keep_blanks) {
      while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
      trimmed = text;
      while (!trimmed.empty() && trimmed.front() == ' ') trimmed.remove_prefix(1);
    }
    items.clear();
    items.text(va::text, trimmed);
    items.text(va::raw_text, text);
    if (keep_blanks) items.integer(va::blanks, -1);
    int32_t event = ev::put_string;
    if (first || full_pieces) {
      if (s = add_cell_items(h, f, column, *piece, items); host::failed(s)) return s;
      event = first ? ev::cell_start : ev::format_text;
    }
    if (s = send_attributes(f.document, event, items.count(), items.data()); host::failed(s))
      return s;
    last = piece;
  }
  // The flag is taken from the last piece, not the first, and the item is sent even when the flag
  // is off, with the value 0.
  AttributeItem end = int_item(va::cell_922, last->cell_flags & host::column_bits::cell_922);
  return send_attributes(f.document, ev::cell_end, 1, &end);
}

// Writes one document row, opening the table first if needed. The row_start and row_end events
// enclose the cells; the first failing event ends the row and its status is returned.
Status view_format_row(void* object, void* class_argument, int32_t selector, int32_t count,
                       AttributeItem* list) {
  host::TableViewPart& h = part(object, class_argument);
  ViewTrace trace(h.trace, class_argument, selector);
  TableViewFields& f = fields(object, class_argument);
  const host::TableRecord& t = h.table;
  // Returning before the startup means that a view without any row or column leaves no table
  // behind, not even an empty one.
  if (!t.current_row || t.column_count == 0) return host::status::ok;
  Status s = host::status::ok;
  if (!f.startup_done) {
    if (s = send_self(object, sel::startup); host::failed(s)) return s;
    // Set only after the startup has succeeded, since view_delete takes it as the sign that body
    // and table are open.
    f.startup_done = 1;
  }
  char control = 0;
  // One string holds the control characters of the rows, indexed from 0 by row_index: in "AB1",
  // row_index 2 picks "1". Without the string, or with an index outside it, the control stays 0.
  if (const ColumnRecord* c = t.row_control;
      c && c->value_text && t.row_index >= 0 && t.row_index < c->value_length) {
    control = c->value_text[t.row_index];
  }
  AttributeItem start = char_item(va::row_control, control);
  if (s = send_attributes(f.document, ev::row_start, 1, &start); host::failed(s)) return s;
  const AttributeItem* full = find_item(list, count, va::full_pieces);
  const bool full_pieces = full && item_int(*full) != 0;
  // One list for the row, each piece's items written over the last one's.
  CellItems items;
  // Follows the header chain, not the next chain that view_colspecs walks, but skips number 0 just
  // as that does, so hidden columns get neither a specification nor a cell.
  for (ColumnRecord* c = t.first_header; c; c = c->header_next) {
    if (c->number == 0) continue;
    if (s = write_cell(h, f, *c, full_pieces, items); host::failed(s)) return s;
  }
  return send_bare(f.document, ev::row_end);
}

// Ends the body, writes the lower titles, closes the table and flushes, stopping these steps at
// the first failure. The parent's delete runs in any case, and the earlier status is returned.
Status view_delete(void* object, void* class_argument, int32_t selector, int32_t count,
                   AttributeItem* list) {
  host::TableViewPart& h = part(object, class_argument);
  ViewTrace trace(h.trace, class_argument, selector);
  TableViewFields& f = fields(object, class_argument);
  Status s = host::status::ok;
  // Without a completed startup no body or table is closed, so a view that got no rows sends just
  // the flush.
  if (f.startup_done) {
    s = send_event(f.document, ev::body_end);
    if (!host::failed(s)) s = send_self(object, sel::stack_titles, {int_item(0, 2)});
    if (!host::failed(s)) s = send_event(f.document, ev::table_end);
  }
  // A view whose setup failed before it had a document has nothing to flush: its delete is
  // no second failure.
  if (!host::failed(s) && f.document) s = send_event(f.document, ev::flush_buf);
  // The block is returned to the object's own pool, which has to happen before the parent's delete
  // ends the object's use. The pointer is then cleared so that it no longer refers to released
  // storage.
  if (!host::failed(s) && f.subclass_block) {
    host::PoolObject* pool = static_cast<Object*>(object)->pool;
    pool->release(pool, f.subclass_block, -1, 0);
    f.subclass_block = nullptr;
  }
  parent_delete(object, class_argument, count, list);
  return s;
}

constexpr const char* module_names[] = {"KELMRK  "};

// The two entries with a null function are marked as declared. One of them, pre_table, is sent by
// view_startup before anything is written, and a failing status from it stops the startup.
constexpr MethodRegistration methods[] = {
    {host::selector::delete_object, &view_delete},
    {sel::setup, &view_setup},
    {sel::startup, &view_startup},
    {sel::format_row, &view_format_row},
    {sel::colspecs, &view_colspecs},
    {sel::stack_titles, &stack_titles},
    {sel::stack_col_titles, &stack_col_titles},
    {sel::stack_span_text, &stack_span_text},
    {sel::print_titles, &print_titles},
    {sel::fill_holes, &fill_holes},
    {sel::span_text, &span_text},
    {sel::column_titles, &column_titles},
    {sel::unnamed_952, nullptr, host::registration::instance_method, Registration::declared},
    {sel::pre_table, nullptr, host::registration::instance_method, Registration::declared},
};

}  // namespace

}  // namespace kel::markup

// The instance size follows TableViewFields, the structure the methods reach through fields(), so
// both change together.
host::Status mrktbvl(host::ClassLoadRequest* request) {
  using namespace kel::markup;
  return kel::load_class(request, {.name_space = "MARKUP",
                                   .class_name = "TABLE_VIEW",
                                   .parent = "ZUN.TABLE_VIEW",
                                   .module_names = module_names,
                                   .class_flags = 3,
                                   .instance_size = sizeof(TableViewFields),
                                   .methods = methods});
}
