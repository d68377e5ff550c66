// XML.TABLE, XML.TROW and XML.TCELL: the tagset destination's table parts keep the generic
// table's geometry (their parents' routines run first) and turn each table, row and cell
// event into tagset events on their document. Column descriptions, and the row and cell
// descriptions of head rows, go into a deferred section opened at table start and filled
// when the body starts (or at table end when no body came).
// Choices of this build: the table's row number and section handle are instance data of
// XML.TABLE; a parent whose table_start is only declared counts as having done it.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "common/attrs.h"
#include "common/classarg.h"
#include "common/classload.h"
#include "common/ldb64.h"
#include "common/wobmth.h"
#include "host/formats.h"
#include "host/gcb.h"
#include "host/services.h"
#include "host/styles.h"
#include "markup/mrkelem.h"
#include "tagsets/ltxbidi.h"
#include "tagsets/xmldoc.h"
#include "tagsets/xmlvar.h"

namespace xml {

namespace {

using host::AttributeItem;
using host::Object;
using host::Status;
using kel::gendoc::ColumnLayout;
namespace ts = kel::gendoc::table_selector;
namespace ta = kel::gendoc::table_attr;
namespace ev = event;
namespace ms = kel::markup::doc_selector;
namespace ma = kel::markup::doc_attr;

namespace cell_attr {
constexpr int16_t value_type = 103;
constexpr int16_t dname = 268;
constexpr int16_t label = 296;
constexpr int16_t name = 138;
constexpr int16_t text = 153;
constexpr int16_t separator = 396;
constexpr int16_t raw = 818;
constexpr int16_t section = 903;
constexpr int16_t header = 922;
constexpr int16_t row = 2537;
constexpr int16_t raw_value = 2539;
constexpr int16_t raw_width = 2543;
constexpr int16_t value = 287;
constexpr int16_t missing = 2211;
constexpr int16_t start_event = 309;
constexpr int16_t width = 278;
constexpr int16_t justification = 273;
constexpr int16_t as_is_text = 2796;  // the text with its leading blanks
}  // namespace cell_attr

constexpr int32_t numeric_type = 5;
constexpr int32_t base64_room = 100;
constexpr int32_t as_is_slot = 63;  // the text is laid out as is
constexpr int32_t no_break_space_slot = 64;

#define TRY(expression)                                        \
  do {                                                         \
    if (Status s_ = (expression); host::failed(s_)) return s_; \
  } while (0)

AttributeItem empty_call() { return kel::int_item(attr::passes, 1); }
AttributeItem finish() { return kel::int_item(attr::phase, 1); }
AttributeItem own_style() { return kel::int_item(attr::own_style, 1); }
AttributeItem started() { return kel::int_item(cell_attr::start_event, 1); }

template <typename Fields>
Fields& parent_part(void* object, void* class_argument) {
  const host::ClassNode* parent = static_cast<host::ClassLoadRequest*>(class_argument)->parent_class;
  return *reinterpret_cast<Fields*>(static_cast<uint8_t*>(object) + parent->info->instance_offset);
}

Status super(void* object, void* class_argument, int32_t selector, int32_t count,
             AttributeItem* list) {
  return wobmth(static_cast<Object*>(object),
                static_cast<host::ClassLoadRequest*>(class_argument)->parent_class, selector, count,
                list);
}

// An int32 in decimal, kept where it is made (a cell makes five of them).
class Decimal {
 public:
  Decimal() = default;
  explicit Decimal(int32_t n)
      : length_(static_cast<size_t>(std::to_chars(text_, text_ + sizeof text_, n).ptr - text_)) {}
  operator std::string_view() const { return {text_, length_}; }

 private:
  char text_[12] = {};
  size_t length_ = 0;
};

Decimal decimal(int32_t n) { return Decimal(n); }

// ---- the table

struct TableFields {
  int32_t row_number;    // 0 at table start, +1 per row
  int32_t section;       // the deferred section's start point; 0 when closed
  int32_t rowspec_open;  // the current row's "rowspec" started
};

struct Table {
  Object* self;
  TableFields& f;
  kel::markup::MarkupTableFields& m;
  Object* document() const { return m.put ? m.put->document : nullptr; }
};

Table table_of(void* object, void* class_argument) {
  return {static_cast<Object*>(object), kel::instance_data<TableFields>(object, class_argument),
          parent_part<kel::markup::MarkupTableFields>(object, class_argument)};
}

// Rows and cells keep the insertion point for what follows them; the column block is the
// last to use it.
Status start_insertion(Object* document, int32_t section, int32_t keep = 1) {
  kel::ItemList items{kel::value_item(host::attr::positional, section), kel::int_item(ma::keep, keep)};
  return kel::send_attributes(document, ms::start_insertion, items);
}

Status end_insertion(Object* document) {
  kel::ItemList none;
  return kel::send_attributes(document, ms::end_insertion, none);
}

// The column block: stub columns form the first group.
Status column_block(Table& t) {
  Object* doc = t.document();
  const kel::gendoc::ColumnTable& columns = t.m.generic.columns;
  TRY(start_insertion(doc, t.f.section, 0));
  TRY(raise(doc, ev::colspecs,
            {kel::string_item(doc_attr::colcount, decimal(columns.column_count)), own_style()}));
  TRY(raise(doc, ev::colgroup, {own_style()}));
  bool first = true;
  for (const ColumnLayout* c = columns.first_column; c; c = c->next) {
    if (!first) TRY(raise(doc, ev::colspecsep, {own_style()}));
    first = false;
    const char just = c->justification;
    TRY(raise(doc, ev::colspec_entry,
              {empty_call(), own_style(), kel::string_item(ta::first_number, decimal(c->number)),
               kel::string_item(cell_attr::width, decimal(c->specified_width)),
               kel::int_item(cell_attr::value_type, c->value_type),
               kel::char_item(cell_attr::justification, just)}));
    if (c->number == columns.stub_count && c->next) {
      TRY(raise(doc, ev::colgroup, {own_style(), finish()}));
      TRY(raise(doc, ev::colgroup, {own_style()}));
    }
  }
  TRY(raise(doc, ev::colgroup, {own_style(), finish()}));
  TRY(raise(doc, ev::colspecs, {own_style(), finish()}));
  TRY(end_insertion(doc));
  t.f.section = 0;
  return host::status::ok;
}

// The columns from the cursor on that a row span from above still covers.
bool covered(const ColumnLayout* c) { return c && c->remaining_span > 0; }
// The fills of the columns from `from` up to `to` (null: the end of the row), in the head's
// section and in the row. They walk the covered columns one by one, so each stands for one
// column: a column's own words hold the covering cell's row span, which counted as columns
// would give a two-row cell two fills in every column it covers.
Status section_fills(Object* doc, const ColumnLayout* from, const ColumnLayout* to) {
  for (const ColumnLayout* c = from; c && c != to; c = c->next) {
    if (c->number > 1) TRY(raise(doc, ev::cellspecsep, {empty_call()}));
    TRY(raise(doc, ev::cellspec, {own_style()}));
    TRY(raise(doc, ev::cellspecspan, {empty_call()}));
  }
  return host::status::ok;
}
Status row_fills(Object* doc, const ColumnLayout* from, const ColumnLayout* to) {
  for (const ColumnLayout* c = from; c && c != to; c = c->next) {
    if (c->number > 1) TRY(raise(doc, ev::rowspanfillsep, {empty_call()}));
    TRY(raise(doc, ev::rowspancolspanfill, {empty_call(), kel::string_item(ta::column_span, "1")}));
    TRY(raise(doc, ev::rowspanfill, {empty_call()}));
    TRY(raise(doc, ev::rowspanfill, {empty_call()}));
  }
  return host::status::ok;
}

Status table_new(void* info, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  TRY(kel::parent_new(info, class_argument, count, list));
  auto* self = static_cast<Object*>(kel::item_object(list[0]));
  return wobmth(self, nullptr, ts::table_start, count - 1, list + 1);
}

Status table_start(void* object, void* class_argument, int32_t, int32_t count,
                   AttributeItem* list) {
  Table t = table_of(object, class_argument);
  t.f.row_number = 0;
  t.f.rowspec_open = 0;
  t.f.section = 0;
  const Status parent = super(object, class_argument, ts::table_start, count, list);
  if (host::failed(parent) && parent != host::status::no_method) return parent;
  TRY(raise(t.document(), ev::table,
            {kel::string_item(cell_attr::value_type, "table"), started()}, list, count));
  kel::ItemList items{kel::result_item(ma::start_point, host::type::value32)};
  TRY(kel::send_attributes(t.document(), ms::new_section, items));
  t.f.section = kel::item_int(items[0]);
  return host::status::ok;
}

Status table_end(void* object, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  Table t = table_of(object, class_argument);
  if (t.f.section && t.m.generic.columns.column_count > 0) TRY(column_block(t));
  TRY(raise(t.document(), ev::table, {finish()}));
  return super(object, class_argument, ts::table_end, count, list);
}

// head, body and foot: the parent's method, then the set's event.
template <int32_t Selector, int32_t Event, bool Start>
Status set_event(void* object, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  Table t = table_of(object, class_argument);
  TRY(super(object, class_argument, Selector, count, list));
  if (Start) return raise(t.document(), Event, {own_style(), started()}, list, count);
  return raise(t.document(), Event, {own_style(), finish()});
}

Status body_start(void* object, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  Table t = table_of(object, class_argument);
  TRY(super(object, class_argument, ts::body_start, count, list));
  if (t.f.section && t.m.generic.columns.column_count > 0) TRY(column_block(t));
  return raise(t.document(), ev::table_body, {own_style(), started()}, list, count);
}

Status table_row_start(void* object, void* class_argument, int32_t, int32_t count,
                       AttributeItem* list) {
  Table t = table_of(object, class_argument);
  ++t.f.row_number;
  if (t.f.section) {
    TRY(start_insertion(t.document(), t.f.section));
    t.f.rowspec_open = t.m.generic.columns.column_count > 0;
    if (t.f.rowspec_open) TRY(raise(t.document(), ev::rowspec, {own_style()}));
    TRY(end_insertion(t.document()));
  }
  AttributeItem items[] = {kel::int_item(cell_attr::row, t.f.row_number),
                           kel::int_item(ta::first_column, 1),
                           kel::continuation_item(list, count)};
  return super(object, class_argument, ts::row_start, 3, items);
}

Status table_row_end(void* object, void* class_argument, int32_t, int32_t count,
                     AttributeItem* list) {
  Table t = table_of(object, class_argument);
  Object* doc = t.document();
  const ColumnLayout* cursor = t.m.generic.columns.cursor;
  // 1.
  if (t.f.section) {
    TRY(start_insertion(doc, t.f.section));
    if (covered(cursor)) TRY(section_fills(doc, cursor, nullptr));
    // A table whose columns come with its first row's cells (a listing's) started no
    // "rowspec" for that row: its finish would end what never began.
    if (t.f.rowspec_open) {
      t.f.rowspec_open = 0;
      TRY(raise(doc, ev::rowspec, {own_style(), finish()}));
    }
    TRY(end_insertion(doc));
  }
  // 2.
  if (covered(cursor)) TRY(row_fills(doc, cursor, nullptr));
  return super(object, class_argument, ts::row_end, count, list);
}

Status table_cell_start(void* object, void* class_argument, int32_t, int32_t count,
                        AttributeItem* list) {
  Table t = table_of(object, class_argument);
  AttributeItem items[] = {kel::int_item(cell_attr::row, t.f.row_number),
                           kel::value_item(cell_attr::section, t.f.section),
                           kel::continuation_item(list, count)};
  return super(object, class_argument, ts::cell_start, 3, items);
}

template <int32_t Selector>
Status parent_only(void* object, void* class_argument, int32_t, int32_t count,
                   AttributeItem* list) {
  return super(object, class_argument, Selector, count, list);
}

// ---- the row

int32_t row_set_of(Object* element) {
  kel::ItemList items{kel::result_item(ta::row_set, host::type::int32)};
  if (host::failed(kel::get_attributes(element, items))) return 0;
  return kel::item_int(items[0]);
}

Object* row_document(void* object, void* class_argument) {
  auto& m = parent_part<kel::markup::MarkupRowFields>(object, class_argument);
  return m.put ? m.put->document : nullptr;
}

Status row_start(void* object, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  TRY(super(object, class_argument, ts::row_start, count, list));
  auto& m = parent_part<kel::markup::MarkupRowFields>(object, class_argument);
  return raise(row_document(object, class_argument), ev::row,
               {kel::int_item(ta::row_set, m.generic.row_set)});
}

Status row_end(void* object, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  auto& m = parent_part<kel::markup::MarkupRowFields>(object, class_argument);
  TRY(raise(row_document(object, class_argument), ev::row,
            {finish(), kel::int_item(ta::row_set, m.generic.row_set)}));
  return super(object, class_argument, ts::row_end, count, list);
}

// ---- the cell

struct CellFields {
  int32_t header;  // 922 of cell_start
  // The XML.DOCUMENT part of the document last written to, found once by its class names.
  host::Object* document;
  DocumentFields* document_part;
  // Where the GENDOC.TABLE part lies in a table of the last class met.
  kel::PartPlace table_place;
};

// What a numeric cell sends: the Base64 of its exchange form, or its missing character.
struct RawValue {
  std::string base64;
  std::string missing;
};

RawValue raw_value(const AttributeItem* address, const AttributeItem* width) {
  RawValue r;
  double value = 0;
  if (address && kel::item_object(*address)) {
    const int32_t w = width ? kel::item_int(*width) : 8;
    if (w == 8) {
      std::memcpy(&value, kel::item_object(*address), sizeof value);
    } else {
      wzrftrc(kel::item_object(*address), w, &value);
    }
  } else {
    value = v_global_gcb_anchor->missing->numeric;
  }
  if (host::is_special_missing(value)) {
    const int32_t b = host::missing_code(value);
    r.missing = std::string(1, b == -1 ? '_' : b == -2 ? '.' : static_cast<char>(62 - b));
    return r;
  }
  uint8_t exchange[8] = {};
  wzcedbl(&value, exchange);
  char text[base64_room] = {};
  int32_t length = 0;
  if (encode_base64(exchange, 8, text, base64_room, &length, 0) == 0)
    r.base64.assign(text, static_cast<size_t>(length));
  return r;
}

struct Cell {
  Object* self;
  CellFields& f;
  kel::markup::MarkupCellFields& m;
  Object* document() const { return m.put ? m.put->document : nullptr; }
};

Cell cell_of(void* object, void* class_argument) {
  return {static_cast<Object*>(object), kel::instance_data<CellFields>(object, class_argument),
          parent_part<kel::markup::MarkupCellFields>(object, class_argument)};
}

DocumentFields* document_part(const Cell& c, Object* document) {
  if (document != c.f.document) {
    c.f.document = document;
    c.f.document_part = document_fields(document);
  }
  return c.f.document_part;
}

// The row set of the cell's table, as a get of the table's attribute answers it: read from
// its GENDOC.TABLE part, found by class names once for each class of table met.
int32_t table_row_set(const Cell& c, Object* table) {
  if (!table) return 0;
  if (const auto* part =
          kel::placed_part<kel::gendoc::TableFields>(c.f.table_place, table, "GENDOC", "TABLE"))
    return part->row_set;
  return row_set_of(table);
}

// Whether a text needs the document's splitter: characters it would map or break on, or, in a
// LaTeX document, right-to-left text, whose runs the LaTeX document orders as it cleans.
bool needs_split(const Cell& c, std::string_view text, uint32_t separator, bool protect_blanks) {
  const DocumentFields* xf = document_part(c, c.document());
  if (xf && xf->output_type == output_type::latex && kel::latex::has_right_to_left(text))
    return true;
  const auto* gcb = v_global_gcb_anchor;
  if (gcb && gcb->charset && gcb->charset->double_byte) return true;
  if (separator > 131071) return true;
  const uint8_t* map = c.m.put ? c.m.put->character_map : nullptr;
  for (char ch : text) {
    const auto u = static_cast<uint8_t>(ch);
    if (ch == 0 || u == separator || (map && map[u]) || (ch == ' ' && !protect_blanks)) return true;
  }
  return false;
}

// The items a cell start reads.
// RAWVALUE and MISSING are worked out only for a cell event that reads either.
bool reads_raw_value(const Cell& c, Object* document, int32_t number) {
  DocumentFields* xf = document_part(c, document);
  constexpr uint64_t raw = uint64_t{1} << variable::rawvalue | uint64_t{1} << variable::missing;
  return !xf || (variables_read(xf->events, number) & raw) != 0;
}

constexpr int16_t cell_start_codes[] = {
    cell_attr::value_type, cell_attr::name,   cell_attr::dname,  cell_attr::label,
    cell_attr::text,       cell_attr::separator, cell_attr::raw, cell_attr::section,
    cell_attr::header,     cell_attr::row,    cell_attr::raw_value, cell_attr::raw_width,
};
// Read from the items after the first with the generic cell's, whose start is offered them.
constexpr auto read_codes = kel::joined_codes<kel::gendoc::cell_start_codes, cell_start_codes>();
using ReadPick = kel::ItemPick<read_codes>;

// The last item of each code, from a pick of the items after the first and the first item
// itself (null when the pick covers the whole list).
struct Given {
  const ReadPick& read;
  const AttributeItem* first;
  template <int16_t Code>
  const AttributeItem* find() const {
    if (const AttributeItem* item = read.find<Code>()) return item;
    return first && first->code == Code ? first : nullptr;
  }
  template <int16_t Code>
  int32_t find_int(int32_t absent) const {
    const AttributeItem* item = find<Code>();
    return item ? kel::item_int(*item) : absent;
  }
};

Status cell_start(void* object, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  Cell c = cell_of(object, class_argument);
  // The list is read once, for this start and the generic cell's: the items after the first
  // (which the generic cell passes over) are picked and offered to it. A first item that
  // continues the list elsewhere hides the rest: then the whole list is picked here alone.
  const bool first_continues = count > 0 && list[0].code == host::attr::continuation;
  AttributeItem* const rest_list = count > 1 && !first_continues ? list + 1 : nullptr;
  const int32_t rest_count = count > 1 && !first_continues ? count - 1 : 0;
  const ReadPick read = first_continues ? ReadPick(list, count) : ReadPick(rest_list, rest_count);
  // 1.
  c.m.generic.offered = read.offer<kel::gendoc::cell_start_codes>(rest_list, rest_count);
  const Status parent = super(object, class_argument, ts::cell_start, count, list);
  c.m.generic.offered = {};
  TRY(parent);
  // The last item of each code counts.
  const Given given{read, count > 0 && !first_continues ? &list[0] : nullptr};
  const auto text_of = [](const AttributeItem* item) {
    return item ? kel::item_text(*item) : std::string_view();
  };
  c.f.header = given.find_int<cell_attr::header>(0);
  const int32_t value_type = given.find_int<cell_attr::value_type>(0);
  const std::string_view dname = text_of(given.find<cell_attr::dname>());
  const std::string_view name = text_of(given.find<cell_attr::name>());
  const std::string_view label = text_of(given.find<cell_attr::label>());
  const AttributeItem* text_item = given.find<cell_attr::text>();
  std::string_view text = text_of(text_item);
  // A cell laid out as is shows the text as given, its leading blanks kept.
  if (const AttributeItem* slots = c.m.generic.slots;
      text_item && slots && slots[as_is_slot].type && kel::item_int(slots[as_is_slot]) != 0)
    if (const AttributeItem* as_is = given.find<cell_attr::as_is_text>()) text = text_of(as_is);
  const bool text_given = text_item != nullptr;
  const int32_t separator = given.find_int<cell_attr::separator>(0);
  const int32_t raw = given.find_int<cell_attr::raw>(0);
  const int32_t section = given.find_int<cell_attr::section>(0);
  const int32_t row = given.find_int<cell_attr::row>(0);
  const AttributeItem* raw_address = given.find<cell_attr::raw_value>();
  const AttributeItem* raw_width = given.find<cell_attr::raw_width>();
  const int32_t number = c.f.header ? ev::header : ev::data;
  // 2.
  RawValue rv;
  if (value_type == numeric_type && reads_raw_value(c, c.document(), number))
    rv = raw_value(raw_address, raw_width);
  // 3.
  const kel::gendoc::CellFields& g = c.m.generic;
  const int32_t first = g.first_column ? g.first_column->number : 0;
  const int32_t span = std::max(1, g.column_span);
  const Decimal row_text = decimal(row);
  const Decimal first_text = decimal(first);
  const Decimal last_text = span > 1 ? decimal(first + span - 1) : Decimal();
  const Decimal span_text = span > 1 ? decimal(span) : Decimal();
  const Decimal row_span_text = g.row_span > 1 ? decimal(g.row_span) : Decimal();
  // 4. The value is the text as given (which outlives the call) unless split.
  const bool had_text = !text.empty();
  std::string_view value = text;
  std::string split;
  if (text_given && value.empty()) value = " ";
  Object* doc = c.document();
  if (!value.empty() && value.find_first_not_of(' ') == std::string::npos) {
    kel::ItemList items{kel::string_item(host::attr::positional, value),
                        kel::int_item(ma::width, 0), kel::int_item(ma::restart, 1),
                        kel::int_item(ma::protect_blanks, 1)};
    TRY(kel::send_attributes(doc, ms::clean_string, items));
  } else if (!value.empty() && !raw) {
    const AttributeItem* slots = g.slots;
    const int32_t protect = slots && slots[no_break_space_slot].type
                                ? kel::item_int(slots[no_break_space_slot])
                                : 0;
    if (needs_split(c, value, static_cast<uint32_t>(separator), protect != 0)) {
      kel::ItemList items{kel::string_item(host::attr::positional, value),
                          kel::int_item(ma::split_character, separator),
                          kel::int_item(ma::width, 0), kel::int_item(ma::protect_blanks, protect)};
      TRY(kel::send_attributes(doc, ms::split_string, items));
      split.assign(c.m.put->clean_buffer, static_cast<size_t>(c.m.put->clean_length));
      value = split;
    }
  }
  // 5. The cell's description in the head's section.
  DocumentFields* xf = document_part(c, doc);
  const ColumnLayout* skipped = g.skipped_from;
  const bool fills_before = skipped && skipped != g.first_column && covered(skipped);
  if (section) {
    TRY(start_insertion(doc, section));
    if (fills_before) TRY(section_fills(doc, skipped, g.first_column));
    if (first > 1) TRY(raise(doc, ev::cellspecsep, {empty_call()}));
    TRY(raise(doc, ev::cellspec,
              {empty_call(), kel::int_item(attr::style_text_only, 1),
               kel::string_item(cell_attr::row, row_text),
               kel::string_item(ta::first_number, first_text),
               kel::string_item(ta::last_number, last_text),
               kel::string_item(ta::column_span, span_text),
               kel::string_item(ta::row_span, row_span_text), kel::string_item(cell_attr::name, name),
               kel::string_item(cell_attr::label, label), kel::int_item(ta::row_set, -1),
               kel::int_item(cell_attr::value_type, value_type)}));
    for (int32_t i = 1; i < span; ++i) TRY(raise(doc, ev::cellspecspan, {empty_call()}));
    TRY(end_insertion(doc));
  }
  // 6. Outside the section, as at the row's end: a head row's covered columns get their fills
  // in the row itself too, so a reader that places cells by count keeps them in their columns.
  if (fills_before) TRY(row_fills(doc, skipped, g.first_column));
  // 7.
  const int32_t row_set = table_row_set(c, g.table);
  c.m.generic.row_set = row_set;
  TRY(raise(doc, number,
            {kel::int_item(attr::no_cleaning, 1), kel::string_item(cell_attr::value, value),
             kel::string_item(cell_attr::raw_value, rv.base64),
             kel::string_item(cell_attr::missing, rv.missing),
             kel::string_item(cell_attr::row, row_text),
             kel::string_item(ta::first_number, first_text),
             kel::string_item(ta::last_number, last_text),
             kel::string_item(ta::column_span, span_text),
             kel::string_item(ta::row_span, row_span_text), kel::string_item(cell_attr::dname, dname),
             kel::string_item(cell_attr::name, name), kel::string_item(cell_attr::label, label),
             kel::int_item(ta::row_set, row_set), kel::int_item(cell_attr::value_type, value_type)}));
  if (xf) xf->cell_had_text = had_text ? 1 : 0;
  return host::status::ok;
}

Status cell_end(void* object, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  Cell c = cell_of(object, class_argument);
  Object* doc = c.document();
  const DocumentFields* xf = document_part(c, doc);
  const int32_t row_set = c.m.generic.row_set;
  // 1.
  if (xf && !xf->cell_had_text)
    TRY(raise(doc, ev::cell_is_empty, {empty_call(), kel::int_item(ta::row_set, row_set)}));
  // 2.
  TRY(raise(doc, c.f.header ? ev::header : ev::data,
            {kel::int_item(ta::row_set, row_set), finish()}));
  // 3.
  const int32_t span = c.m.generic.column_span;
  TRY(super(object, class_argument, ts::cell_end, count, list));
  // 4.
  for (int32_t i = 1; i < span; ++i) {
    TRY(raise(doc, ev::colspanfillsep, {empty_call()}));
    TRY(raise(doc, ev::colspanfill, {empty_call()}));
  }
  return host::status::ok;
}

Status class_new(void* info, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  return kel::parent_new(info, class_argument, count, list);
}

Status class_delete(void* object, void* class_argument, int32_t, int32_t count,
                    AttributeItem* list) {
  return kel::parent_delete(object, class_argument, count, list);
}

#undef TRY

using kel::MethodRegistration;
constexpr MethodRegistration table_methods[] = {
    {host::selector::new_object, &table_new, host::registration::class_method},
    {host::selector::delete_object, &class_delete},
    {ts::colspec_start, &parent_only<ts::colspec_start>},
    {ts::colspec, &parent_only<ts::colspec>},
    {ts::colspec_end, &parent_only<ts::colspec_end>},
    {ts::table_start, &table_start},
    {ts::table_end, &table_end},
    {ts::head_start, &set_event<ts::head_start, ev::table_head, true>},
    {ts::head_end, &set_event<ts::head_end, ev::table_head, false>},
    {ts::body_start, &body_start},
    {ts::body_end, &set_event<ts::body_end, ev::table_body, false>},
    {ts::foot_start, &set_event<ts::foot_start, ev::table_foot, true>},
    {ts::foot_end, &set_event<ts::foot_end, ev::table_foot, false>},
    {ts::row_start, &table_row_start},
    {ts::row_end, &table_row_end},
    {ts::cell_start, &table_cell_start},
};
constexpr MethodRegistration row_methods[] = {
    {host::selector::new_object, &class_new, host::registration::class_method},
    {host::selector::delete_object, &class_delete},
    {ts::row_start, &row_start},
    {ts::row_end, &row_end},
};
constexpr MethodRegistration cell_methods[] = {
    {host::selector::new_object, &class_new, host::registration::class_method},
    {host::selector::delete_object, &class_delete},
    {ts::cell_start, &cell_start},
    {ts::cell_end, &cell_end},
};

constexpr const char* kelmrk_names[] = {"KELMRK  "};
constexpr const char* kelxml_names[] = {"KELXML  "};

}  // namespace

}  // namespace xml

host::Status xmltbl(host::ClassLoadRequest* request) {
  using namespace xml;
  return kel::load_class(request, {.name_space = "XML",
                                   .class_name = "TABLE",
                                   .parent = "MARKUP.TABLE",
                                   .module_names = kelmrk_names,
                                   .class_flags = 1 | host::class_flags::own_block,
                                   .instance_size = sizeof(TableFields),
                                   .methods = table_methods});
}

host::Status xmltrow(host::ClassLoadRequest* request) {
  using namespace xml;
  return kel::load_class(request, {.name_space = "XML",
                                   .class_name = "TROW",
                                   .parent = "MARKUP.TROW",
                                   .module_names = kelxml_names,
                                   .class_flags = 1,
                                   .methods = row_methods});
}

host::Status xmltcell(host::ClassLoadRequest* request) {
  using namespace xml;
  return kel::load_class(request, {.name_space = "XML",
                                   .class_name = "TCELL",
                                   .parent = "MARKUP.TCELL",
                                   .module_names = kelxml_names,
                                   .class_flags = 1 | host::class_flags::own_block,
                                   .instance_size = sizeof(CellFields),
                                   .methods = cell_methods});
}
