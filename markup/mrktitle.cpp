// MARKUP.ODA's titles: the title and footnote lines of one output object (title, new_title)
// and the host's TITLE and FOOTNOTE statements laid out as justified rows (system_titles).
// Both come out as small tables or paragraphs of ordinary document events.
#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <span>
#include <string_view>
#include <vector>

#include "common/attrs.h"
#include "common/classarg.h"
#include "common/sizevalue.h"
#include "common/wzstr.h"
#include "gendoc/gendoc.h"
#include "host/oda.h"
#include "host/services.h"
#include "host/styles.h"
#include "markup/mrkoda.h"

namespace kel::markup {

namespace {

using host::AttributeItem;
using host::Object;
using host::Status;
namespace sel = oda_selector;
namespace at = oda_attr;
namespace doc = gendoc::doc_selector;
namespace oattr = host::output_attr;

// Table and cell attributes the title tables carry.
namespace title_attr {
constexpr int16_t width_text = 278;
constexpr int16_t link = 551;
constexpr int16_t foreground = 666;
constexpr int16_t width = 671;
constexpr int16_t cell_spacing = 673;
constexpr int16_t cell_padding = 674;
constexpr int16_t frame = 676;
constexpr int16_t rules = 679;
constexpr int16_t column_span = 842;
constexpr int16_t empty_text = 844;
constexpr int16_t filler = 845;
constexpr int16_t font_face = 871;
constexpr int16_t height = 872;
constexpr int16_t font_weight = 874;
constexpr int16_t font_style = 875;
constexpr int16_t keep_text = 922;
constexpr int16_t vertical_justification = 1005;
constexpr int16_t empty_1006 = 1006;
constexpr int16_t border = 1026;
constexpr int16_t underline = 2394;
constexpr int16_t background = 427;
constexpr int16_t resolved = 852;
}  // namespace title_attr
namespace ta = title_attr;

// Another name for the fill_slots selector; system_titles sends it to a style element to ask for
// its height.
constexpr int32_t element_height = host::style::fill_slots;
// Index into the resolved style list that the environment start answers; system_titles reads the
// default justification from it.
constexpr int32_t just_slot = 49;

OdaFrame frame_of(void* object, void* class_argument, int32_t selector) {
  return {static_cast<Object*>(object), &instance_data<OdaFields>(object, class_argument),
          class_info(class_argument), selector};
}

// Carries a plain word in the pointer field of an item typed as an answered string;
// write_title_line passes 0 this way for lines_given.
AttributeItem flag_item(int16_t code, intptr_t word) {
  AttributeItem item = result_item(code, host::type::answered_string);
  item.pointer_as_integer = word;
  return item;
}

AttributeItem empty_text(int16_t code) { return string_item(code, "", 0); }

// Takes its items by value, so answers written into them are gone when it returns. Code that reads
// an answer keeps a named list and calls send_attributes itself.
Status send(Object* object, int32_t selector, ItemList items = {}) {
  return send_attributes(object, selector, items);
}

// ---- title and new_title

struct TitleItems {
  bool print_now = false;
  intptr_t page_writes = 0;  // 292
  int32_t page_value = 0;    // 2460
  int32_t titles = 0;        // 2418
  int32_t footnotes = 0;     // 2419
};

// Starts at index 2 because the first two items are positional: the title object and the lines.
// Unknown codes are passed over, and a repeated code keeps its last value.
TitleItems read_title_items(int32_t count, AttributeItem* list) {
  TitleItems t;
  for (int32_t i = 2; i < count; ++i) {
    const AttributeItem& item = list[i];
    switch (item.code) {
      case at::print_now: t.print_now = item_pointer_word(item) != 0; break;
      case at::page_writes_titles: t.page_writes = item_pointer_word(item); break;
      case at::page_value: t.page_value = item_int(item); break;
      case at::titles: t.titles = item_int(item); break;
      case at::footnotes: t.footnotes = item_int(item); break;
      default: break;
    }
  }
  return t;
}

// Passes the request on to the agent with the title object and lines spelled out, so that
// oda_new_title, when it handles the message, uses these in place of the ones it has stored.
Status send_new_title(Object* agent, Object* title_object, AttributeItem& lines,
                      const TitleItems& t, int32_t page_writes) {
  // The value is placed by hand in an item typed int32; page_writes arrives as a pointer-sized
  // word and oda_title has already narrowed it.
  AttributeItem page_item = result_item(at::page_writes_titles, host::type::int32);
  page_item.value.integer = page_writes;
  return send(agent, sel::new_title,
              {object_item(at::title_object, title_object),
               array_item(at::title_lines, host::type::object_array, item_items(lines),
                          item_count(lines)),
               int_item(at::print_now, 1), page_item, int_item(at::page_value, t.page_value),
               int_item(at::titles, t.titles), int_item(at::footnotes, t.footnotes)});
}

struct Severity {
  std::string_view prefix;
  int32_t message;
};
// Text prefixes and the message number whose text is shown in front of the line. Two prefixes
// share message 95. No prefix is the beginning of another, so the order of the entries does not
// affect the match.
constexpr Severity severities[] = {
    {"%z", 95}, {"%1z", 95}, {"%2z", 97}, {"%3z", 96}, {"%4z", 98},
};

// Finds the prefix a text starts with, or null for ordinary text. Two characters or fewer never
// match, so a bare "%z" is printed as it stands. The result points into the static table.
const Severity* severity_of(std::string_view text) {
  if (text.size() <= 2) return nullptr;
  for (const Severity& s : severities) {
    const auto length = static_cast<int32_t>(s.prefix.size());
    if (static_cast<int32_t>(text.size()) >= length &&
        wzstcom(text.data(), length, s.prefix.data(), length) == 0) {
      return &s;
    }
  }
  return nullptr;
}

// Zero means no justification was given and stays zero instead of going through the table. The
// cast keeps the index within 0 to 255.
char upper_letter(int32_t letter) {
  if (!letter) return 0;
  return static_cast<char>(v_global_gcb_anchor->upper_case[static_cast<uint8_t>(letter)]);
}

// One line of new_title: the cell with the formatted text, or a nested table with the
// severity's text in front when the text starts with a severity prefix.
Status write_title_line(Object* document, Object* title_object, Object* line) {
  // The list below takes a copy of this item, which is why the answer is read from ask[4] and not
  // from here.
  AttributeItem reference = result_item(oattr::text_reference, host::type::text_reference);
  int32_t record[3] = {};
  ItemList ask{array_item(host::attr::positional, host::type::object_array, nullptr, 0),
               pointer_item(host::attr::positional, record),
               result_item(oattr::justification, host::type::character),
               result_item(oattr::second_justification, host::type::character), reference};
  // Three steps: the line object answers its text reference and two justification letters, the
  // title object formats the reference into text, and the text is then written as one table row.
  if (Status s = send_attributes(line, host::output_selector::export_interface, ask);
      host::failed(s)) {
    return s;
  }
  AttributeItem value = result_item(oattr::value, host::type::text_reference);
  value.value.address = item_object(ask[4]);
  ItemList format{value, flag_item(oattr::lines_given, 0),
                  result_item(oattr::formatted, host::type::string)};
  if (Status s = send_attributes(title_object, host::output_selector::format_value, format);
      host::failed(s)) {
    return s;
  }
  const std::string_view text = item_text(format[2]);
  const char letter_1 = upper_letter(item_int(ask[2]));
  const char letter_2 = upper_letter(item_int(ask[3]));
  const Severity* severity = severity_of(text);

  if (Status s = send(document, doc::row_start); host::failed(s)) return s;
  if (Status s = send(document, doc::cell_start,
                      {empty_text(host::attr::positional), empty_text(ta::empty_text),
                       string_item(ta::vertical_justification, "top"),
                       char_item(oattr::justification, letter_1),
                       char_item(oattr::second_justification, letter_2)});
      host::failed(s)) {
    return s;
  }
  // For "%2zCheck the input" the prefix matches message 97: the message text goes into the first
  // nested cell and "Check the input", cut after the three prefix characters, into the second. A
  // nested table keeps the two side by side inside the one outer cell.
  if (severity) {
    const char* message = nullptr;
    int32_t message_length = 0;
    if (Status s = wkread(oda_message::severity_set, severity->message, &message, &message_length);
        host::failed(s)) {
      return s;
    }
    const std::string_view rest = text.substr(severity->prefix.size());
    // The lambda gives the nested table's sends a single result, so the closing cell and row below
    // are shared with the plain-text branch.
    const Status s = [&]() -> Status {
      if (Status r = send(document, doc::table_start,
                          {int_item(ta::cell_padding, 3), int_item(ta::border, 0),
                           string_item(ta::frame, "void"), string_item(ta::rules, "none"),
                           int_item(ta::cell_spacing, 3)});
          host::failed(r)) {
        return r;
      }
      if (Status r = send(document, doc::row_start); host::failed(r)) return r;
      if (Status r = send(document, doc::format_cell,
                          {string_item(host::attr::text, message, message_length),
                           string_item(host::attr::style, "ProcTitle"), empty_text(ta::empty_1006),
                           string_item(ta::vertical_justification, "top"),
                           int_item(ta::keep_text, 1)});
          host::failed(r)) {
        return r;
      }
      if (Status r = send(document, doc::format_cell,
                          {string_item(host::attr::text, rest), empty_text(ta::empty_text)});
          host::failed(r)) {
        return r;
      }
      if (Status r = send(document, doc::row_end); host::failed(r)) return r;
      return send(document, doc::table_end);
    }();
    if (host::failed(s)) return s;
  } else if (Status s = send(document, doc::put_string, {string_item(host::attr::positional, text)});
             host::failed(s)) {
    return s;
  }
  if (Status s = send(document, doc::cell_end); host::failed(s)) return s;
  return send(document, doc::row_end);
}

}  // namespace

// Either stores the titles for later or prints them now, opening a page first if one is pending.
// The page flags and the stored lines in OdaFields link this call to oda_new_title.
Status oda_title(void* object, void* class_argument, int32_t selector, int32_t count,
                 AttributeItem* list) {
  const OdaFrame frame = frame_of(object, class_argument, selector);
  return framed(frame, [&]() -> Status {
    OdaFields& f = *frame.fields;
    if (count < 2) return host::status::bad_request;
    const TitleItems t = read_title_items(count, list);
    auto* title_object = static_cast<Object*>(item_object(list[0]));
    AttributeItem& lines = list[1];
    // Not printing yet: the object pointers are stored, not the texts, so the line objects must
    // live until oda_new_title uses them. A null array stores no lines, and a count above
    // max_stored_titles is cut. Slots beyond n are cleared so that no pointer from an earlier
    // request remains.
    if (!t.print_now) {
      auto** given = static_cast<Object**>(lines.pointer);
      const int32_t n = given ? std::min(std::max(item_count(lines), 0), max_stored_titles) : 0;
      f.title_object = title_object;
      for (int32_t i = 0; i < max_stored_titles; ++i) f.title_lines[i] = i < n ? given[i] : nullptr;
      f.title_count = n;
      return host::status::ok;
    }
    // With no page pending the titles go straight onto the current page.
    if (!f.page_pending) {
      return send_new_title(frame.agent, title_object, lines, t, static_cast<int32_t>(t.page_writes));
    }
    ItemList page{int_item(at::begin_page, 1)};
    // The first page has nothing before it to finish, so it sends finish_page 0 together with the
    // label of the top entry; a later page sends 1.
    if (f.first_page) {
      const char* label = "";
      int32_t length = 0;
      entry_label(f.top_entry, &label, &length);
      page.add(int_item(at::finish_page, 0));
      page.add(string_item(host::attr::name, label, length));
      page.add(int_item(at::first_of_procedure, 1));
    } else {
      page.add(int_item(at::finish_page, 1));
    }
    page.add(int_item(at::page_value, t.page_value));
    if (Status s = send_attributes(frame.agent, sel::new_page, page); host::failed(s)) return s;
    // Cleared after the page was opened successfully; if new_page fails, both flags stay set and
    // the next printing request tries the page again.
    f.page_pending = 0;
    f.first_page = 0;
    // A nonzero page_writes means the titles are left to the page request, and sending them here
    // as well would print them twice.
    if (t.page_writes) return host::status::ok;
    return send_new_title(frame.agent, title_object, lines, t, 0);
  });
}

// Writes the lines as one borderless table of full width, a row per line. Title object and lines
// come from the items if given and otherwise from what oda_title stored.
Status oda_new_title(void* object, void* class_argument, int32_t selector, int32_t count,
                     AttributeItem* list) {
  const OdaFrame frame = frame_of(object, class_argument, selector);
  return framed(frame, [&]() -> Status {
    OdaFields& f = *frame.fields;
    Object* title_object = f.title_object;
    Object** lines = f.title_lines;
    int32_t line_count = f.title_count;
    if (const AttributeItem* item = find_item(list, count, at::title_object))
      title_object = static_cast<Object*>(item_object(*item));
    // An item that is present wins even when its array is null: the count then becomes 0, and the
    // stored lines are not used as a substitute.
    if (const AttributeItem* item = find_item(list, count, at::title_lines)) {
      lines = static_cast<Object**>(item->pointer);
      line_count = lines ? item_count(*item) : 0;
    }
    Object* document = f.document;
    if (Status s = send(document, doc::table_start,
                        {int_item(ta::cell_padding, 3), string_item(ta::width_text, "100%"),
                         int_item(ta::border, 0), string_item(ta::frame, "void"),
                         string_item(ta::rules, "none"), int_item(ta::cell_spacing, 5)});
        host::failed(s)) {
      return s;
    }
    int32_t written = 0;
    // Null entries are skipped without counting towards the limit, so with max_stored_titles real
    // lines after two nulls, all of them are still written.
    for (int32_t i = 0; i < line_count && written < max_stored_titles; ++i) {
      if (!lines[i]) continue;
      if (Status s = write_title_line(document, title_object, lines[i]); host::failed(s)) return s;
      ++written;
    }
    if (Status s = send(document, doc::table_end); host::failed(s)) return s;
    // Stored lines are used up once the table is complete; a later call without a lines item then
    // writes an empty table.
    f.title_count = 0;
    return host::status::ok;
  });
}

// ---- system_titles

namespace {

// State of one system_titles run. segment() moves from "nothing open" through table, row and cell,
// and the three open flags record what has still to be closed. In paragraph mode neither table nor
// row is opened, and cell_open stands for an open paragraph.
struct SystemTitles {
  Object* document;
  std::string_view style;
  int32_t bottom_up;
  bool paragraph_mode;
  // Columns of the table grid: 1, 2 or 4. system_titles settles it once for the whole list before
  // the first segment, because each row has to fit the same grid.
  int32_t columns = 1;
  // Percentages and column spans by position, worked out anew by measure_row at the start of a
  // row; pick copies one pair into width and span.
  int32_t widths[3] = {100, 100, 100};  // left, centre, right
  int32_t spans[3] = {1, 1, 1};
  int32_t width = 100;
  int32_t span = 1;
  // Items carry the address of these records, so the records live in the object, which outlasts
  // the sends. The value of width_record is rewritten for each segment.
  SizeValue width_record{100, size_unit::percent, nullptr};
  SizeValue filler_record{33, size_unit::percent, nullptr};
  bool table_started = false;
  bool row_open = false;
  bool cell_open = false;
  // Grid columns the current row has taken up, counting spans. Fewer than columns at the end of
  // the row calls for a filler cell.
  int32_t cells_used = 0;
  // Percentage of the width withheld from the titles. system_titles resets it to 0 after the first
  // segment, so it narrows just the row that is written first.
  int32_t reserved = 0;

  Status filler() {
    return send(document, doc::format_cell,
                {string_item(host::attr::style, style), address_item(ta::width, &filler_record),
                 int_item(ta::filler, 1)});
  }

  // Shared by the gap between title lines and the start of each row.
  Status close_row() {
    // Order matters: the cell ends first, then the filler goes in while the row is still open,
    // then the row ends. With nothing open the call sends nothing, so it can be made before the
    // first row.
    if (cell_open) {
      if (Status s = send(document, paragraph_mode ? doc::paragraph_end : doc::cell_end);
          host::failed(s)) {
        return s;
      }
    }
    cell_open = false;
    if (row_open) {
      if (cells_used < columns) {
        if (Status s = filler(); host::failed(s)) return s;
      }
      if (Status s = send(document, doc::row_end); host::failed(s)) return s;
    }
    row_open = false;
    return host::status::ok;
  }

  // Step 10c: the parts of the row that starts at this segment decide the widths and spans.
  void measure_row(const TitleSegment* first) {
    int32_t parts = 1;
    bool centred = first->justification == 'C';
    for (const TitleSegment* s = first; s->next && s->next->row == first->row; s = s->next) {
      if (s->next->justification != s->justification) ++parts;
      if (s->next->justification == 'C') centred = true;
    }
    // With 10 percent reserved, one part gets 90, two uncentred parts get 50 - 11/2 = 45 each, and
    // three parts get 33 - 3 = 30, 34 - 12/3 = 30 and 30. With nothing reserved these are 100, 50
    // and 50, and 33, 34 and 33.
    const int32_t r = reserved;
    if (parts == 1) {
      for (int32_t i = 0; i < 3; ++i) {
        widths[i] = 100 - r;
        spans[i] = columns;
      }
    } else if (parts == 2 && centred) {
      // A centre part with one neighbour is laid out as if both sides were there, so it stays in
      // the middle. In a four-column grid it spans the two inner columns, and a filler takes the
      // absent side.
      widths[0] = widths[2] = 33 - r / 3;
      widths[1] = 34 - (r + 2) / 3;
      spans[0] = spans[2] = 1;
      spans[1] = columns == 4 ? 2 : 1;
    } else if (parts == 2) {
      widths[0] = widths[2] = 50 - (r + 1) / 2;
      spans[0] = spans[2] = columns == 4 ? 2 : 1;
    } else {
      widths[0] = widths[2] = 33 - r / 3;
      widths[1] = 34 - (r + 2) / 3;
      spans[0] = 1;
      spans[1] = 2;
      spans[2] = 1;
    }
  }

  // A letter other than L, C or R keeps the width and span of the segment before it.
  void pick(char letter) {
    const int32_t i = letter == 'L' ? 0 : letter == 'C' ? 1 : letter == 'R' ? 2 : -1;
    if (i < 0) return;
    width = widths[i];
    span = spans[i];
  }

  // Collects the attributes a segment really sets, leaving the rest to the style. The items point
  // into the segment and width_record, so both must stay unchanged until the send.
  void style_items(TitleSegment& s, ItemList& items) {
    width_record.value = width;
    // Full width is left out as it needs no statement, and a paragraph gets no width item at all.
    if (width != 100 && !paragraph_mode) items.add(address_item(ta::width, &width_record));
    if (span > 1) items.add(int_item(ta::column_span, span));
    if (s.font_length > 0) {
      items.add(string_item(ta::font_face, s.font, s.font_length));
      // A segment that names a font but is not bold or italic says so explicitly, so that the
      // style's own weight and slant do not show through.
      if (!s.bold) items.add(int_item(ta::font_weight, 0));
      if (!s.italic) items.add(int_item(ta::font_style, 0));
    }
    if (s.colour_set) items.add(address_item(ta::foreground, &s.colour));
    // A continuation that merely inherited its height does not repeat it; the cell it continues
    // has set the height already.
    if (s.height_set && !(s.state == segment_state::continuation && s.height_inherited))
      items.add(address_item(ta::height, &s.height));
    if (s.bold) items.add(int_item(ta::font_weight, 5));
    if (s.italic) items.add(int_item(ta::font_style, 1));
    if (s.u_value) items.add(int_item(ta::underline, 1));
    if (s.background_set) items.add(address_item(ta::background, &s.background));
    if (s.justification) items.add(char_item(oattr::justification, s.justification));
    if (s.link_length > 0) items.add(string_item(ta::link, s.link, s.link_length));
  }

  // Called from segment() when the first row is due, so a run in paragraph mode never opens a
  // table.
  Status start_table() {
    ItemList table{string_item(host::attr::style, "SysTitleAndFooterContainer")};
    if (reserved) table.add(char_item(oattr::justification, 'L'));
    if (Status s = send_attributes(document, doc::table_start, table); host::failed(s)) return s;
    table_started = true;
    if (Status s = send(document, doc::colspec_start); host::failed(s)) return s;
    static constexpr std::string_view one[] = {"100%"};
    static constexpr std::string_view two[] = {"50%", "50%"};
    // The inner columns are 17 each so that both layouts fit: a centre over two of them has 34
    // between sides of 33, and a left and right part over two columns each have 33 + 17 = 50.
    static constexpr std::string_view four[] = {"33%", "17%", "17%", "33%"};
    const std::span<const std::string_view> widths_text =
        columns == 4 ? std::span<const std::string_view>(four)
        : columns == 2 ? std::span<const std::string_view>(two)
                       : std::span<const std::string_view>(one);
    for (std::string_view w : widths_text) {
      if (Status s = send(document, doc::colspec,
                          {string_item(host::attr::positional, w),
                           char_item(host::attr::positional, 'C'),
                           int_item(host::attr::positional, 20)});
          host::failed(s)) {
        return s;
      }
    }
    return send(document, doc::colspec_end);
  }

  // Writes one segment according to its state: the first cell of a row closes the previous row and
  // opens a new one, a continuation adds text to the open cell, and the remaining case opens the
  // next cell of the same row. measure_row must have run for the row beforehand.
  Status segment(TitleSegment& s) {
    pick(s.justification);
    ItemList style;
    style_items(s, style);
    // Chains the style list onto the items of the send, so style has to stay in scope until the
    // cell or text has been sent.
    const AttributeItem more = continuation_item(style.data(), style.count());
    // A negative length is taken as empty; converted directly to size_t it would become an
    // enormous one.
    const std::string_view text(s.text, static_cast<size_t>(std::max(s.text_length, 0)));
    if (s.state == segment_state::first_cell) {
      if (Status r = close_row(); host::failed(r)) return r;
      // Reset after close_row, not before, because close_row uses the old count to decide whether
      // the previous row needs a filler.
      cells_used = 0;
      if (!table_started && !paragraph_mode) {
        if (Status r = start_table(); host::failed(r)) return r;
      }
      if (!paragraph_mode) {
        if (Status r = send(document, doc::row_start, {int_item(at::bottom_up, bottom_up)});
            host::failed(r)) {
          return r;
        }
        row_open = true;
      }
      // A centred part that opens a four-column row needs its left column filled first: filler 1 +
      // centre 2 = 3, and the right part or the closing filler makes 4. A centred part alone in
      // its row spans 4 and needs no filler.
      if (columns == 4 && s.justification == 'C' && span <= 3) {
        if (Status r = filler(); host::failed(r)) return r;
        ++cells_used;
      }
      const Status r =
          paragraph_mode
              ? send(document, doc::paragraph_start,
                     {int_item(at::bottom_up, bottom_up), string_item(host::attr::text, text),
                      string_item(host::attr::style, this->style), more})
              : send(document, doc::cell_start,
                     {string_item(host::attr::text, text),
                      string_item(host::attr::style, this->style), more});
      if (host::failed(r)) return r;
      cell_open = true;
      cells_used += span;
      return r;
    }
    if (s.state == segment_state::continuation) {
      // With no cell open there is nothing to continue, so the segment is passed over and reported
      // as ok.
      if (!cell_open) return host::status::ok;
      return send(document, doc::format_text,
                  {string_item(host::attr::positional, text),
                   string_item(host::attr::style, this->style), more});
    }
    if (cell_open) {
      if (Status r = send(document, doc::cell_end); host::failed(r)) return r;
    }
    const Status r = send(document, doc::cell_start,
                          {string_item(host::attr::style, this->style),
                           string_item(host::attr::text, text), more});
    if (host::failed(r)) return r;
    cell_open = true;
    cells_used += span;
    return r;
  }
};

// Step 9: the segments in writing order. Bottom-up, every segment learns its predecessor
// and the rows go last to first, each left to right.
std::vector<TitleSegment*> writing_order(TitleList* list, bool bottom_up) {
  std::vector<TitleSegment*> order;
  TitleSegment* previous = nullptr;
  for (TitleSegment* s = list->first; s; s = s->next) {
    if (bottom_up) s->previous = previous;
    previous = s;
    order.push_back(s);
  }
  if (!bottom_up) return order;
  std::vector<TitleSegment*> reversed;
  // Takes rows off the back: start moves down to the first segment with the same row number, the
  // row is appended in its own order, and the next round ends where this row began.
  for (size_t end = order.size(); end > 0;) {
    size_t start = end - 1;
    while (start > 0 && order[start - 1]->row == order[end - 1]->row) --start;
    reversed.insert(reversed.end(), order.begin() + static_cast<std::ptrdiff_t>(start),
                    order.begin() + static_cast<std::ptrdiff_t>(end));
    end = start;
  }
  return reversed;
}

// Overwrites the written item in the caller's list with 0 or 1. A caller that did not pass the
// item gets no answer.
void mark_written(int32_t count, AttributeItem* list, int32_t written) {
  for_each_item(list, count, [&](AttributeItem& item) {
    if (item.code == at::written) item = int_item(at::written, written);
  });
}

// Lays out one kind of statement: frees the old list, asks the style for justification and height,
// builds a new list from the host's statements, chooses the grid, and sends the segments in
// writing order. Kind 0 is titles, other values are footnotes.
Status system_titles(Object* agent, OdaFields& f, int32_t count, AttributeItem* list) {
  const int32_t kind = count > 0 ? item_int(list[0]) : 0;
  auto value_of = [&](int16_t code) {
    const AttributeItem* item = find_item(list, count, code);
    return item ? item_int(*item) : 0;
  };
  const int32_t bottom_up = value_of(at::bottom_up);
  int32_t paragraph = value_of(at::paragraph_mode);
  const int32_t reserved = value_of(at::reserved_width);
  // Taken from the caller's request, before paragraph may be forced to 0 further down; the
  // separating paragraphs depend on this value and not on the layout finally used.
  const bool table_mode = paragraph == 0;
  // A reference to the field itself, so the list built below is stored in OdaFields and freed by
  // the next run of the same kind.
  TitleList*& held = kind == 0 ? f.title_list : f.footnote_list;
  if (held) zunfretf(&held, nullptr);

  const std::string_view style = kind == 0 ? "SystemTitle" : "SystemFooter";
  Object* document = f.document;
  ItemList environment{string_item(host::attr::style, style),
                       list_item(ta::resolved, nullptr, 0)};
  // The environment is opened and closed around no content, purely to have the style resolved: the
  // start answers the slot list, and the justification is read from it before the end is sent.
  Status status = send_attributes(document, doc::env_start, environment);
  if (host::failed(status)) return status;
  char justification = 0;
  const AttributeItem* slots = item_items(environment[1]);
  // The slot is read if the list is long enough to hold index 49 and the slot has a type;
  // otherwise justification stays 0.
  if (slots && item_count(environment[1]) > just_slot && slots[just_slot].type)
    justification = static_cast<char>(item_int(slots[just_slot]));
  if (status = send(document, doc::env_end); host::failed(status)) return status;

  // The style's height is optional: without a template, an element or an answer it stays null and
  // the titles are still built.
  void* height = nullptr;
  if (f.style_template) {
    auto* element = static_cast<Object*>(zungstl(f.style_template, nullptr, 0, style.data(),
                                                 static_cast<int32_t>(style.size())));
    if (element) {
      ItemList ask{pointer_item(host::attr::positional, nullptr),
                   result_item(ta::height, host::type::address)};
      if (!host::failed(send_attributes(element, element_height, ask))) height = item_object(ask[1]);
    }
  }
  status = zungettf(kind, &held, nullptr, justification, height);
  // After a failure the field is set to null so that the next run does not free an invalid list. A
  // successful call may also give no list, and then nothing is written, the status is returned,
  // and the written answer stays 0.
  if (host::failed(status)) held = nullptr;
  if (!held) return status;
  (kind == 0 ? f.title_list_built : f.footnote_list_built) = 1;

  // The separating paragraph stands between the titles and the body of the output: ahead of
  // footnotes, and after titles at the end of the function.
  if (kind != 0 && table_mode) {
    if (status = send(document, doc::paragraph); host::failed(status)) return status;
  }
  SystemTitles t{document, style, bottom_up, false};
  // A centre part beside a left or right one needs four columns, left and right without a centre
  // need two, and everything else fits in one. The cell counts cover the whole list, so a single
  // mixed row decides the grid for all rows.
  if (held->most_cells > 1) {
    if (held->centre_cells) {
      if (held->left_cells || held->right_cells) t.columns = 4;
    } else if (held->left_cells && held->right_cells) {
      t.columns = 2;
    }
  }
  // Several columns need a table, and so does a right-hand title beside reserved width; either
  // overrides a request for paragraph mode.
  if ((kind == 0 && held->right_cells && reserved) || t.columns >= 2) paragraph = 0;
  t.paragraph_mode = paragraph != 0;
  t.reserved = kind == 0 ? reserved : 0;

  int32_t previous_line = -1;
  for (TitleSegment* s : writing_order(held, bottom_up != 0)) {
    if (t.paragraph_mode && previous_line >= 0 && std::abs(s->line - previous_line) > 1) {
      if (status = t.close_row(); host::failed(status)) return status;
      for (int32_t gap = std::abs(s->line - previous_line) - 1; gap > 0; --gap) {
        status = send(document, doc::format_paragraph,
                      {int_item(at::bottom_up, bottom_up), int_item(ta::cell_spacing, 0),
                       int_item(ta::cell_padding, 0), string_item(ta::rules, "NONE"),
                       string_item(ta::frame, "VOID")});
        if (host::failed(status)) return status;
      }
    }
    previous_line = s->line;
    // Measured once per row, before segment() picks the widths of its first cell; later cells of
    // the row reuse the result.
    if (s->state == segment_state::first_cell) t.measure_row(s);
    if (status = t.segment(*s); host::failed(status)) return status;
    t.reserved = 0;
  }
  // The last row has no successor to close it, so the open parts are ended here from the inside
  // out: cell or paragraph, filler, row, table.
  if (t.cell_open) {
    const bool paragraph_end = t.paragraph_mode && t.columns == 1;
    if (status = send(document, paragraph_end ? doc::paragraph_end : doc::cell_end);
        host::failed(status)) {
      return status;
    }
    t.cell_open = false;
  }
  if (t.row_open) {
    if (t.cells_used < t.columns) {
      if (status = t.filler(); host::failed(status)) return status;
    }
    if (status = send(document, doc::row_end); host::failed(status)) return status;
  }
  if (t.table_started) {
    if (status = send(document, doc::table_end); host::failed(status)) return status;
  }
  if (kind == 0 && table_mode) {
    if (status = send(document, doc::paragraph); host::failed(status)) return status;
  }
  // Reached when everything has been sent; each earlier return leaves the 0 that oda_system_titles
  // put there.
  mark_written(count, list, 1);
  return status;
}

}  // namespace

// Entry point around system_titles: it clears the written answer before the work starts and traces
// entry and exit when the lowest bit of the host's first byte is set. The bit is tested again on
// the way out, and the status is returned unchanged.
Status oda_system_titles(void* object, void* class_argument, int32_t selector, int32_t count,
                         AttributeItem* list) {
  OdaFields& f = instance_data<OdaFields>(object, class_argument);
  host::ClassInfo* info = class_info(class_argument);
  if (*static_cast<const uint8_t*>(f.host.word_0) & 1)
    zuntrce(info, 0, selector, "%s", "Entered.");
  mark_written(count, list, 0);
  const Status status = system_titles(static_cast<Object*>(object), f, count, list);
  if (*static_cast<const uint8_t*>(f.host.word_0) & 1) zuntrce(info, 0, selector, "%s", "Exited.");
  return status;
}

}  // namespace kel::markup
