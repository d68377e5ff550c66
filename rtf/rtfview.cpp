// The RTF views. The markup views and the host's graph view do nearly all the work; the RTF
// ones add little: the tree view counts its object in the document, the graph view hands its
// graph to the document as a picture, the batch view asks for plain tables, and the report
// view writes a page's heading as the first row of the page's table, and the frequency view
// writes the heading rows of a cross-tabulation.
#include <algorithm>
#include <span>
#include <string>
#include <string_view>

#include "common/attrs.h"
#include "common/classarg.h"
#include "common/classload.h"
#include "common/genpanel.h"
#include "common/wobmth.h"
#include "common/wzstr.h"
#include "host/services.h"
#include "host/views.h"
#include "markup/mrkrep.h"
#include "markup/mrkview.h"
#include "rtf/rtfdoc.h"
#include "rtf/rtftbl.h"

namespace kel::rtf {

using host::AttributeItem;
using host::Object;
using host::Status;

namespace {

namespace vsel {
// These are message selectors. Three of the views register the same pre_table, and each reads its
// own list: the tree view ignores it, the report view needs five items and the frequency view two.
constexpr int32_t format_row = 767;
constexpr int32_t pre_table = 967;
constexpr int32_t head_start = 829;
}  // namespace vsel

namespace vattr {
// These number the items of attribute lists, not messages. The width is int16_t, while the
// selectors above are int32_t, which helps to keep the two kinds of number apart.
constexpr int16_t document = 765;
constexpr int16_t object_count = 886;
constexpr int16_t graph_titles = 554;
constexpr int16_t graph_footnotes = 1792;
constexpr int16_t first_name = 305;
constexpr int16_t second_name = 306;
constexpr int16_t third_name = 1787;
constexpr int16_t no_titles = 1794;
constexpr int16_t no_footnotes = 1795;
constexpr int16_t graph_1793 = 1793;
constexpr int16_t style = 380;
constexpr int16_t heading_columns = 1612;
constexpr int16_t skip = 371;
constexpr int16_t parent_style = 1830;
constexpr int16_t default_justification = 2343;
constexpr int16_t column_span = 842;
constexpr int16_t edges_too = 2378;
}  // namespace vattr

// A null flag pointer means no tracing, and otherwise only bit 0 of the byte counts. The text goes
// through "%s", so a percent sign in it is not taken as a format.
void trace(const uint8_t* on, void* class_argument, int32_t selector, const char* what) {
  if (on && (*on & 1)) zuntrce(class_info(class_argument), 0, selector, "%s", what);
}

Status send(Object* object, int32_t selector, ItemList items = {}) {
  return send_attributes(object, selector, items);
}

// ---- the table view: the first column stays as the stub when the table flags no ID column,
// so that every panel of a table too wide for the page repeats it.

Status table_colspecs(void* object, void* class_argument, int32_t selector, int32_t count,
                      AttributeItem* list) {
  // The parent runs first, with the same selector and list. If it fails, the method ends here and
  // the document's columns are left alone.
  const Status status =
      wobmth(static_cast<Object*>(object),
             static_cast<const host::ClassLoadRequest*>(class_argument)->parent_class, selector,
             count, list);
  if (host::failed(status)) return status;
  auto* f = chain_part<markup::TableViewFields>(object, "MARKUP", "TABLE_VIEW");
  // When the object has no markup table part, a null document is passed on, and the answer to that
  // case is left to the called function.
  const Status kept = keep_first_column_as_stub(f ? f->document : nullptr);
  // A failure of the stub step wins. Otherwise the caller gets the parent's own status, not the
  // stub step's.
  return host::failed(kept) ? kept : status;
}

// ---- the tree view: one object more in the document

Status tree_pre_table(void* object, void* class_argument, int32_t selector, int32_t,
                      AttributeItem*) {
  auto* h = chain_part<host::TreeViewPart>(object, "ZUN", "TREE_VIEW");
  if (!h) return host::status::bad_request;
  // The view doesn't hold the document itself: it asks its agent for it, and the answer is written
  // into this one-item list.
  ItemList agent{result_item(vattr::document, host::type::object)};
  Status status = get_attributes(h->agent, agent);
  // A failed read leaves the pointer null, so the counter is not touched and the failure is what
  // the method returns. An agent that answers without a document is no error: the count is
  // skipped.
  Object* document = host::failed(status) ? nullptr : static_cast<Object*>(item_object(agent[0]));
  if (document) {
    ItemList counter{result_item(vattr::object_count, host::type::int32)};
    status = get_attributes(document, counter);
    if (!host::failed(status)) {
      // The count is kept in the document, so it is read, raised by one and set back: 4 becomes 5.
      // If the read failed, nothing is set, since counter would hold no usable number.
      ItemList next{int_item(vattr::object_count, item_int(counter[0]) + 1)};
      status = set_attributes(document, next);
    }
  }
  trace(h->trace, class_argument, selector, "Exited.");
  return status;
}

// ---- the graph view: the graph to the document

struct GraphOwn {
  // Each graph view keeps this block for itself. It exists because the loader rtfgsgvl passes its
  // size, so a field added here is covered by the same sizeof.
  Object* document;
};

Status graph_format_row(void* object, void* class_argument, int32_t selector, int32_t,
                        AttributeItem*) {
  auto* h = chain_part<host::GrsegViewPart>(object, "ZUN", "GRSEG_VIEW");
  if (!h) return host::status::ok;
  // instance_data finds the block by object and class argument, so the class must be loaded with a
  // non-zero instance size for this line to be valid.
  GraphOwn& own = instance_data<GraphOwn>(object, class_argument);
  trace(h->trace, class_argument, selector, "Entered.");
  // The order matters: the items are read back below by index, 0 for the document, 1 for the
  // titles and 2 for the footnotes.
  ItemList read{result_item(vattr::document, host::type::object),
                result_item(vattr::graph_titles, host::type::int32),
                result_item(vattr::graph_footnotes, host::type::int32)};
  if (!host::failed(get_attributes(h->agent, read))) {
    own.document = static_cast<Object*>(item_object(read[0]));
    // A name with a null text becomes an empty string of length 0, so the length stored beside a
    // null pointer is not used.
    const auto name = [](int16_t code, const host::GraphName& n) {
      return string_item(code, n.text ? n.text : "", n.text ? n.length : 0);
    };
    // The agent's settings say whether titles and footnotes are wanted, while the document is told
    // the opposite, so both are turned round: a graph_titles of 0 sends no_titles as 1, and any
    // other value sends 0.
    ItemList graph{name(vattr::first_name, h->library), name(vattr::second_name, h->catalog),
                   name(vattr::third_name, h->entry),
                   item_form::scalar(vattr::no_titles, host::type::answered_string,
                                     item_int(read[1]) == 0 ? 1 : 0),
                   item_form::scalar(vattr::no_footnotes, host::type::answered_string,
                                     item_int(read[2]) == 0 ? 1 : 0),
                   item_form::scalar(vattr::graph_1793, host::type::answered_string, 0)};
    // The document's answer is not looked at. The method returns ok whether or not the graph was
    // taken, and also when there is no document.
    if (own.document) send_attributes(own.document, sel::grseg, graph);
  }
  trace(h->trace, class_argument, selector, "Exited.");
  return host::status::ok;
}

// ---- the batch view: plain tables

Status batch_new(void* info, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  // The first item is where the new object comes back, so it is typed as an object before the
  // parent is called and read as one afterwards.
  list[0].type = host::type::object;
  const Status status = parent_new(info, class_argument, count, list);
  if (host::failed(status)) return status;
  // The setting can only be made once the parent has built the object, because it lives in the
  // markup part of the new view. A missing object or part leaves the parent's status as it is.
  if (auto* view = static_cast<Object*>(item_object(list[0]))) {
    if (auto* f = chain_part<markup::BatchViewFields>(view, "MARKUP", "BATCH_VIEW"))
      f->row_per_line = 1;
  }
  return status;
}

// ---- the report view: the page heading as a heading row

Status report_pre_table(void* object, void* class_argument, int32_t, int32_t count,
                        AttributeItem* list) {
  auto* f = chain_part<markup::report::ReportViewFields>(object, "MARKUP", "REPORT_VIEW");
  auto* h = chain_part<host::ReportViewPart>(object, "REPORT", "CELL_VIEW");
  // Five items are the least this method can work with, because list[4], the style, is the highest
  // one read.
  if (!f || !h || count < 5) return host::status::bad_request;
  // 1.
  list[0] = int_item(attr::positional, 0);
  // The first item is the answer to the caller and was overwritten just above; the inputs start at
  // index 1. The heading is a view into the caller's text and not a copy, so that text must last
  // until the cell is sent below.
  const int32_t suppressed = item_int(list[1]);
  const std::string_view heading = item_text(list[2]);
  auto* style = static_cast<host::ReportStyle*>(item_object(list[4]));
  // 2.
  ItemList start{string_item(vattr::style, style ? std::string_view(style->name, static_cast<size_t>(
                                                                                 style->name_length))
                                                 : std::string_view()),
                 int_item(vattr::heading_columns, f->row_depth)};
  // The skip item is sent only when a new body starts: 0 on page 1, and 4 from page 2 on. In other
  // cases the item is left out altogether, which is not the same as sending 0.
  if (f->new_body) start.add(int_item(vattr::skip, h->page_number > 1 ? 4 : 0));
  // Without a style the table still starts, with an empty style name and a null parent.
  start.add(object_item(vattr::parent_style, style ? style->element : nullptr));
  send_attributes(f->document, sel::table_start, start);
  // 3.
  if (f->page_heading && suppressed == 0) {
    // The head is opened before the row, so that the row falls inside it. This branch needs both a
    // page heading in the view and a zero in the caller's second item.
    send(f->document, vsel::head_start);
    // The answer changes from 0 to 1 only here, so the caller can tell that a heading row was
    // written.
    list[0] = int_item(attr::positional, 1);
    send(f->document, sel::row_start);
    // Several items share the positional code, so only their place in the list tells them apart:
    // keep the order and the null items. The span covers the full table width: a row depth of 2
    // with 5 data columns gives 7.
    ItemList cell{object_item(attr::positional, nullptr),
                  string_item(attr::positional, heading),
                  address_item(attr::positional, f->page_style),
                  char_item(vattr::default_justification, 'L'),
                  int_item(vattr::column_span, f->row_depth + h->data_columns),
                  int_item(vattr::edges_too, 0x7000008),
                  object_item(attr::positional, nullptr)};
    // The cell goes to the view itself and not to the document, so it passes through the view's
    // own format_cell handling, while the row's start and end go straight to the document.
    send_attributes(static_cast<Object*>(object), sel::format_cell, cell);
    send(f->document, sel::row_end);
  }
  // 4.
  return host::status::ok;
}

// ---- the frequency view: a cross-tabulation's heading

namespace freq {
// The int16_t constants number list items. The int32_t ones are mixed: cell_start, cell_end,
// head_end and put_string are selectors, message_set is a set with the five message numbers after
// it, and room is the size of the text buffer in bytes.
constexpr int16_t keep = 619;
constexpr int16_t text = 153;
constexpr int16_t column_span = 842;
constexpr int16_t row_span = 843;
constexpr int16_t just = 273;
constexpr int16_t vjust = 1005;
constexpr int16_t no_break_space = 1780;
constexpr int16_t raw = 818;
constexpr int32_t cell_start = 846;
constexpr int32_t cell_end = 847;
constexpr int32_t head_end = 830;
constexpr int32_t put_string = 820;
constexpr int32_t message_set = 159;
constexpr int32_t title = 77;
constexpr int32_t controlling = 79;
constexpr int32_t empty = 123;
constexpr int32_t numbered_title = 142;
constexpr int32_t total = 143;
constexpr int32_t room = 512;
}  // namespace freq

}  // namespace

// Counts the digits before the decimal point by dividing by ten until the value falls below 1: 123
// goes to 12.3, 1.23 and 0.123, which gives 3. Anything below 1, negatives and NaN included, gives
// 0.
int32_t fresize3(double x) {
  int32_t n = 0;
  while (x >= 1 && n <= 98) {
    x /= 10;
    ++n;
  }
  // The loop gives up at 99, which is also where an infinite value ends, and such a number is
  // answered with 0 instead of a width.
  return n > 98 ? 0 : n;
}

namespace {

// A failed read and a null text both come back as an empty view, so callers can put the result in
// a cell without a test. The view points at the host's text and owns nothing.
std::string_view host_text(int32_t set, int32_t number) {
  const char* text = nullptr;
  int32_t length = 0;
  if (host::failed(wkread(set, number, &text, &length)) || !text) return {};
  return {text, static_cast<size_t>(length)};
}

// The index counts from 0. A negative one gives an empty text, which covers a stored number of 0
// after the caller takes 1 off; the upper end is not tested, so the caller must stay within the
// variable's values.
std::string_view value_text(const host::FreqVariable& v, int32_t index) {
  if (!v.values || index < 0) return {};
  const host::FreqValue& value = v.values[index];
  return value.text ? std::string_view(value.text, static_cast<size_t>(std::max<int16_t>(value.length, 0)))
                    : std::string_view();
}

Status freq_pre_table(void* object, void* class_argument, int32_t, int32_t count,
                      AttributeItem* list) {
  auto* part = chain_part<host::FreqViewPart>(object, "MARKUP", "FREQ_VIEW");
  if (!part || !part->description.variables || count < 2) return host::status::bad_request;
  Object* d = part->document;
  const std::string_view legend = item_text(list[0]);
  auto* style = static_cast<Object*>(item_object(list[1]));
  // 1.
  const host::CrossTabulation t = part->description;
  // The row and column variables are picked by index from one array, which also holds the
  // controlling variables used in step 3.
  const host::FreqVariable& row = t.variables[t.row_variable];
  const host::FreqVariable& column = t.variables[t.column_variable];
  const std::string_view row_name(row.name, static_cast<size_t>(row.name_length));
  const std::string_view column_name(column.name, static_cast<size_t>(column.name_length));
  // Builds a fresh style item for each cell from the caller's second item. The table as a whole
  // takes its style from the view part instead.
  const auto heading = [&] { return object_item(vattr::style, style); };
  // The 2 added to the data columns stands for the row heading on the left and the total on the
  // right; the same sum gives the full-width spans below.
  Status status = send(d, sel::table_start,
                       {object_item(vattr::style, part->table_style),
                        int_item(freq::keep, t.table_columns + 2)});
  // Null options count as no legend. The result matters only in step 4, where it helps decide
  // whether an empty table is cut short.
  const bool legend_on =
      t.options && (t.options[host::legend_option_byte] & host::legend_option_bit) != 0;
  if (host::failed(status) || host::failed(status = send(d, vsel::head_start))) return status;
  char buffer[freq::room];
  // 2.
  if (t.title_switch) {
    int32_t n = 0;
    // With more than two variables there are several tables, so the title also takes the table
    // number, preceded by its digit count: for table 12 the arguments are 2 and 12. Names are
    // passed as a length and then a pointer.
    if (t.variable_count > 2)
      n = xpmrstr(part->text_context, buffer, freq::room, freq::message_set, freq::numbered_title,
                  fresize3(t.table_number), t.table_number, row.name_length, row.name,
                  column.name_length, column.name);
    else
      n = xpmrstr(part->text_context, buffer, freq::room, freq::message_set, freq::title,
                  row.name_length, row.name, column.name_length, column.name);
    // The formatter's result is held between 0 and the buffer size before it becomes a length, so
    // a negative answer gives an empty text. The same is done after each formatting call below.
    const std::string_view title(buffer, static_cast<size_t>(std::clamp(n, 0, freq::room)));
    if (host::failed(status = send(d, sel::row_start)) ||
        host::failed(status = send(d, freq::cell_start,
                                   {string_item(freq::text, title), heading(),
                                    int_item(freq::column_span, t.column_count + 2),
                                    char_item(freq::just, 'C')})) ||
        host::failed(status = send(d, freq::cell_end)) ||
        host::failed(status = send(d, sel::row_end)))
      return status;
  }
  // 3.
  if (t.title_switch && t.variable_count > 2) {
    // The cell is opened with the fixed message and left open, so that the loop can add one piece
    // for each controlling variable before cell_end closes it.
    if (host::failed(status = send(d, sel::row_start)) ||
        host::failed(status = send(d, freq::cell_start,
                                   {string_item(freq::text, host_text(freq::message_set,
                                                                      freq::controlling)),
                                    int_item(freq::column_span, t.column_count + 2), heading(),
                                    int_item(freq::no_break_space, 1), char_item(freq::just, 'C')})))
      return status;
    for (int32_t k = 0; k < t.controlling_count; ++k) {
      const host::FreqVariable& v = t.variables[t.controlling[k]];
      // The current values start at entry 1 and count from 1, hence both shifts: for k = 0, entry
      // 1 is read, and a 3 there means values[2].
      const std::string_view value = value_text(v, t.current_values[k + 1] - 1);
      // A negative width would turn into a huge size in the string constructor, so it is raised to
      // 0, which gives an empty field.
      const int32_t width = std::max(t.value_field_width, 0);
      std::string field(static_cast<size_t>(width), ' ');
      // Overwrites the blanks without changing the field's length: "North" in a width of 8 keeps
      // three blanks after it, and in a width of 3 it is cut to "Nor".
      field.replace(0, std::min(value.size(), field.size()), value.substr(0, field.size()));
      int32_t trimmed = 0, offset = 0;
      wzstjls(field.data(), width, 'N', &trimmed, &offset);
      // Only the part that wzstjls reported, by its offset and length, is printed after the equals
      // sign. The leading blank separates this piece from the one before it.
      const int32_t n = xpsnstr(buffer, freq::room, " %*s=%*s", static_cast<int32_t>(v.name_length),
                                v.name, trimmed, field.data() + offset);
      const std::string_view piece(buffer, static_cast<size_t>(std::clamp(n, 0, freq::room)));
      // The buffer is filled again for the next variable while the cell is still open, so this
      // relies on put_string being done with the text when it returns.
      if (host::failed(status = send(d, freq::put_string,
                                     {string_item(attr::positional, piece), heading(),
                                      int_item(freq::no_break_space, 1), char_item(freq::just, 'C')})))
        return status;
    }
    if (host::failed(status = send(d, freq::cell_end)) ||
        host::failed(status = send(d, sel::row_end)))
      return status;
  }
  // 4.
  if (part->total_count == 0 && !t.empty_table_switch && (t.missing_count == 0 || !legend_on)) {
    // An empty table gets this one full-width line in place of the column headings. It is not used
    // when the empty table switch is on, or when there are missing values and a legend: the full
    // heading follows then, even with a total of 0.
    const std::string_view what = host_text(freq::message_set, freq::empty);
    const int32_t n = xpsnstr(buffer, freq::room, "%*s = 0", static_cast<int32_t>(what.size()),
                              what.data());
    const std::string_view line(buffer, static_cast<size_t>(std::clamp(n, 0, freq::room)));
    if (host::failed(status = send(d, sel::row_start)) ||
        host::failed(status = send(d, sel::format_cell,
                                   {string_item(freq::text, line), heading(),
                                    char_item(freq::just, 'C'), int_item(freq::no_break_space, 1),
                                    int_item(freq::column_span, t.column_count + 2)})))
      return status;
    return send(d, sel::row_end);
  }
  // 5.
  if (host::failed(status = send(d, sel::row_start))) return status;
  // A labelled row variable takes an open cell, with the name first and the label in brackets
  // after it. Without a label a single format_cell does the same job.
  if (row.label_length > 0) {
    if (host::failed(status = send(d, freq::cell_start,
                                   {string_item(freq::text, row_name), char_item(freq::just, 'C'),
                                    heading(), char_item(freq::vjust, 'B')})))
      return status;
    // The label is sent in pieces and not through the buffer, so the 512-byte limit doesn't apply
    // to it.
    for (std::string_view piece :
         {std::string_view("("), std::string_view(row.label, static_cast<size_t>(row.label_length)),
          std::string_view(")")}) {
      if (host::failed(status = send(d, freq::put_string, {string_item(attr::positional, piece)})))
        return status;
    }
    if (host::failed(status = send(d, freq::cell_end))) return status;
  } else if (host::failed(status = send(d, sel::format_cell,
                                        {string_item(freq::text, row_name),
                                         char_item(freq::just, 'C'), heading(),
                                         char_item(freq::vjust, 'B')}))) {
    return status;
  }
  // The column variable's heading is formatted as one text, such as sex(Gender), and is therefore
  // limited to the buffer's size. Without a label the brackets are dropped too.
  const int32_t n = column.label_length > 0
                        ? xpsnstr(buffer, freq::room, "%*s(%*s)",
                                  static_cast<int32_t>(column.name_length), column.name,
                                  static_cast<int32_t>(column.label_length), column.label)
                        : xpsnstr(buffer, freq::room, "%*s",
                                  static_cast<int32_t>(column.name_length), column.name);
  const std::string_view column_heading(buffer, static_cast<size_t>(std::clamp(n, 0, freq::room)));
  // This row and the next form one grid. With 3 columns, the first has the row name, a heading
  // spanning 3 and the total, 5 columns in all. The total spans two rows, so the second row sends
  // only the legend and 3 values; a cell for the total there would be one too many.
  if (host::failed(status = send(d, sel::format_cell,
                                 {string_item(freq::text, column_heading),
                                  char_item(freq::just, 'C'), heading(),
                                  int_item(freq::column_span, t.column_count),
                                  char_item(freq::vjust, 'B')})) ||
      host::failed(status = send(d, sel::format_cell,
                                 {string_item(freq::text, host_text(freq::message_set, freq::total)),
                                  heading(), char_item(freq::just, 'R'),
                                  char_item(freq::vjust, 'B'), int_item(freq::row_span, 2)})) ||
      host::failed(status = send(d, sel::row_end)))
    return status;
  // 6.
  if (host::failed(status = send(d, sel::row_start)) ||
      host::failed(status = send(d, sel::format_cell,
                                 {string_item(freq::text, legend), int_item(freq::raw, 1),
                                  char_item(freq::vjust, 'T'), char_item(freq::just, 'L'),
                                  int_item(freq::no_break_space, 1), heading()})))
    return status;
  for (int32_t k = 0; k < t.column_count; ++k) {
    // When the columns are a later part of the variable's values, first_column moves the index:
    // with 4, the cells show values[4], values[5] and so on. The switch turns this off and starts
    // at values[0].
    const int32_t index = t.no_offset_switch ? k : k + t.first_column;
    if (host::failed(status = send(d, sel::format_cell,
                                   {string_item(freq::text, value_text(column, index)), heading(),
                                    char_item(freq::just, 'R'), char_item(freq::vjust, 'B')})))
      return status;
  }
  if (host::failed(status = send(d, sel::row_end))) return status;
  // The head is closed only after its last row has ended, and the status of this message is the
  // method's answer.
  return send(d, freq::head_end);
}

// The name is padded with blanks to eight characters; keep the padding if it is changed.
constexpr const char* module_names[] = {"KELRTF  "};

constexpr MethodRegistration table_methods[] = {
    {markup::view_selector::colspecs, &table_colspecs}};
constexpr MethodRegistration tree_methods[] = {{vsel::pre_table, &tree_pre_table}};
constexpr MethodRegistration graph_methods[] = {{vsel::format_row, &graph_format_row}};
// Registered as a class method because it runs to create the view: there is no object yet, and the
// first argument is the class information.
constexpr MethodRegistration batch_methods[] = {
    {sel::new_object, &batch_new, host::registration::class_method}};
constexpr MethodRegistration report_methods[] = {{vsel::pre_table, &report_pre_table}};
constexpr MethodRegistration freq_methods[] = {{vsel::pre_table, &freq_pre_table}};

}  // namespace

// Joins what the loaders below have in common. A class without methods names no module, and the
// own_block flag is set only when an instance size is given, so a class with fields of its own
// must pass one.
Status view_class(host::ClassLoadRequest* request, std::string_view class_name,
                  const char* parent_name, std::span<const MethodRegistration> methods,
                  int32_t instance_size = 0) {
  return load_class(request, {.name_space = "RTF",
                              .class_name = class_name,
                              .parent = parent_name,
                              .module_names = methods.empty() ? std::span<const char* const>()
                                                              : module_names,
                              .class_flags = 1 | (instance_size ? host::class_flags::own_block : 0),
                              .instance_size = instance_size,
                              .methods = methods});
}

}  // namespace kel::rtf

using kel::rtf::view_class;

// Each loader ties an RTF class to its parent and its method table. A method left out of the table
// is not registered for the RTF class.
host::Status rtftbvl(host::ClassLoadRequest* request) {
  return view_class(request, "TABLE_VIEW", "MARKUP.TABLE_VIEW", kel::rtf::table_methods);
}
host::Status rtftrel(host::ClassLoadRequest* request) {
  return view_class(request, "TREE_VIEW", "MARKUP.TREE_VIEW", kel::rtf::tree_methods);
}
// An empty method list makes a class that differs from its parent in name only; the print and rep
// views are loaded the same way.
host::Status rtfbyv(host::ClassLoadRequest* request) {
  return view_class(request, "BY_VIEW", "MARKUP.BY_VIEW", {});
}
// The only class here whose parent is the host's own view and not a markup one, and the only one
// with an instance block.
host::Status rtfgsgvl(host::ClassLoadRequest* request) {
  return view_class(request, "GRSEG_VIEW", "ZUN.GRSEG_VIEW", kel::rtf::graph_methods,
                    sizeof(kel::rtf::GraphOwn));
}
host::Status rtfbchvl(host::ClassLoadRequest* request) {
  return view_class(request, "BATCH_VIEW", "MARKUP.BATCH_VIEW", kel::rtf::batch_methods);
}
host::Status rtfrptv(host::ClassLoadRequest* request) {
  return view_class(request, "REPORT_VIEW", "MARKUP.REPORT_VIEW", kel::rtf::report_methods);
}
host::Status rtfprtv(host::ClassLoadRequest* request) {
  return view_class(request, "PRINT_VIEW", "MARKUP.PRINT_VIEW", {});
}
host::Status rtfrepv(host::ClassLoadRequest* request) {
  return view_class(request, "REP_VIEW", "MARKUP.REP_VIEW", {});
}
host::Status rtffrev(host::ClassLoadRequest* request) {
  return view_class(request, "FREQ_VIEW", "MARKUP.FREQ_VIEW", kel::rtf::freq_methods);
}
