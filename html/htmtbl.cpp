// HTML.TABLE, HTML.TROW and HTML.TCELL: the TABLE, TR and TD tags with their attributes, the
// cell value cleaned when it needs it, and the cell's style or font text kept in spare items
// of its environment's resolved slots so that cells of one environment write it once; and
// HTML.DOCUMENT's format_cell, associations and captions, which build tables of other events.
// Choice of this build: a cell value is written uncleaned (attribute 818) only while the
// agent writes the author's own texts; a data value is cleaned whatever it asks.
#include <algorithm>
#include <charconv>
#include <cstring>
#include <functional>
#include <optional>

#include "common/classarg.h"
#include "common/classload.h"
#include "common/wobmth.h"
#include "host/services.h"
#include "html/htmdoc.h"
#include "markup/mrkelem.h"
#include "markup/mrkoda.h"

namespace kel::html {

namespace {

using host::AttributeItem;
using host::Object;
using host::Status;

// Leaves the enclosing function with the first failed status. The do-while makes it a single
// statement, so that it can follow an if without braces, as in cell_start. In a lambda it would
// leave just the lambda.
#define TRY(call)                                     \
  do {                                                \
    if (const Status s_ = (call); host::failed(s_)) { \
      return s_;                                      \
    }                                                 \
  } while (0)

// Sends an event on to the parent class named in the class argument, so that the method of this
// class is not entered again.
Status super(void* object, void* class_argument, int32_t selector, int32_t count,
             AttributeItem* list) {
  return wobmth(static_cast<Object*>(object),
                static_cast<host::ClassLoadRequest*>(class_argument)->parent_class, selector, count,
                list);
}

// For events to which HTML adds nothing. The selector is a template argument and gives each event
// a function of its own to register; the one passed in is ignored.
template <int32_t Selector>
Status parent_only(void* object, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  return super(object, class_argument, Selector, count, list);
}

// Fits parent_new to the signature of a method, which has a selector as well.
Status class_new(void* info, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  return parent_new(info, class_argument, count, list);
}

Status class_delete(void* object, void* class_argument, int32_t, int32_t count,
                    AttributeItem* list) {
  return parent_delete(object, class_argument, count, list);
}

// The document of an element, from the put block it writes through.
std::optional<Doc> element_doc(const PutBlock* put) {
  // Without a put block there is no document. Table and cell events then answer bad_request, while
  // section and row events need just the put block itself and skip their tag.
  return put ? find_doc(put->document) : std::nullopt;
}

// ---- the table

Status table_new(void* info, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  TRY(parent_new(info, class_argument, count, list));
  // parent_new leaves the new object in the first item of the list.
  auto* self = static_cast<Object*>(item_object(list[0]));
  // Creating a table also starts it: the same items go on to table_start, which writes the opening
  // tag.
  return wobmth(self, nullptr, sel::table_start, count, list);
}

// Writes from the outside in: centring, font tags, the items before the element, the author's HTML
// and then the TABLE tag. table_end undoes this in reverse order, so the two must be changed
// together.
Status table_start(void* object, void* class_argument, int32_t, int32_t, AttributeItem*) {
  auto& t = instance_data<markup::MarkupTableFields>(object, class_argument);
  const std::optional<Doc> d = element_doc(t.put);
  if (!d) return host::status::bad_request;
  const AttributeItem* slots = t.generic.columns.slots;
  Writer w(d->put());
  // 1.
  if (slot_letter(slots, slot::just) == 'c') {
    w.line("<CENTER>");
    // The methods called next write through writers of their own, so this line must be out before
    // them.
    TRY(w.write());
  }
  // 2.-4.
  TRY(send_self(*d, sel::font_start));
  TRY(send_position(*d, sel::put_pre_post_style_items, 1));
  // An empty slot writes nothing, so no test is needed here.
  TRY(send_position(*d, sel::put_style_item, prehtml_code));
  // 5.
  w.line(" ").fixed("<TABLE ");
  // 6.
  if (!slot_text(slots, slot::tagattr).empty()) w.fixed(" ").value(slot_text(slots, slot::tagattr));
  // These attributes are written in both modes. An empty slot leaves its attribute out.
  w.unquoted_if(" cellspacing=", slot_text(slots, slot::cell_spacing))
      .unquoted_if(" cellpadding=", slot_text(slots, slot::cell_padding))
      .quoted_if(" bordercolorlight=", slot_text(slots, slot::border_color_light))
      .quoted_if(" bordercolordark=", slot_text(slots, slot::border_color_dark))
      .quoted_if(" class=", slot_text(slots, slot::html_class))
      .quoted_if(" id=", slot_text(slots, slot::html_id))
      .unquoted_if(" rules=", slot_text(slots, slot::rules))
      .unquoted_if(" frame=", slot_text(slots, slot::frame));
  // 7.
  if (d->style_sheet()) {
    TRY(w.write());
    // Position 1 asks for the style attribute. No class request goes along, because the class has
    // just been written above.
    TRY(send_position(*d, sel::write_style, 1));
  } else {
    // Without a style sheet, plain HTML attributes carry what the style attribute would say.
    w.unquoted_if(" border=", slot_text(slots, slot::border_width))
        .unquoted_if(" width=", slot_text(slots, slot::output_width))
        .quoted_if(" background=", slot_text(slots, slot::background_image))
        .quoted_if(" bgcolor=", slot_text(slots, slot::background))
        .quoted_if(" bordercolor=", slot_text(slots, slot::border_color))
        .quoted_if(" style=", slot_text(slots, slot::html_style));
  }
  // 8.
  w.line(">");
  return w.write();
}

// The mirror of table_start: the end tag, the author's HTML, the items after the element, the font
// tags and the centring.
Status table_end(void* object, void* class_argument, int32_t selector, int32_t count,
                 AttributeItem* list) {
  auto& t = instance_data<markup::MarkupTableFields>(object, class_argument);
  const std::optional<Doc> d = element_doc(t.put);
  if (!d) return host::status::bad_request;
  Writer w(d->put());
  w.line("</TABLE>");
  // The end tag has to be out before the methods below write their parts.
  TRY(w.write());
  TRY(send_position(*d, sel::put_style_item, posthtml_code));
  TRY(send_position(*d, sel::put_pre_post_style_items, 0));
  TRY(send_self(*d, sel::font_end));
  // The same test as in table_start, so the CENTER tags pair up as long as the slot keeps its
  // value.
  if (slot_letter(t.generic.columns.slots, slot::just) == 'c') {
    w.line("</CENTER>");
    TRY(w.write());
  }
  // The parent comes last, after this table's slots have been used for the last time.
  return super(object, class_argument, selector, count, list);
}

// A section event: the parent first, then its tag as a line.
template <int32_t Selector>
Status section_event(void* object, void* class_argument, int32_t, int32_t count,
                     AttributeItem* list) {
  constexpr std::string_view tags[] = {"<thead>", "</thead>", "<tbody>",
                                       "</tbody>", "<tfoot>", "</tfoot>"};
  TRY(super(object, class_argument, Selector, count, list));
  auto& t = instance_data<markup::MarkupTableFields>(object, class_argument);
  if (!t.put) return host::status::ok;
  Writer w(*t.put);
  // Relies on the six section selectors being consecutive, in the order of the tags, from
  // table_end + 4 on: table_end + 4 gives index 0, "<thead>", and table_end + 7 gives index 3,
  // "</tbody>".
  w.line(tags[Selector - sel::table_end - 4]);
  return w.write();
}

// ---- the row

Status row_start(void* object, void* class_argument, int32_t selector, int32_t count,
                 AttributeItem* list) {
  // The parent handles the start first and the fields are read afterwards; row_end works the other
  // way round.
  TRY(super(object, class_argument, selector, count, list));
  auto& r = instance_data<markup::MarkupRowFields>(object, class_argument);
  if (!r.put) return host::status::ok;
  Writer w(*r.put);
  w.line("<TR>");
  return w.write();
}

// The end tag is written while the row's fields are still in use, and the parent ends the row
// after it.
Status row_end(void* object, void* class_argument, int32_t selector, int32_t count,
               AttributeItem* list) {
  auto& r = instance_data<markup::MarkupRowFields>(object, class_argument);
  if (r.put) {
    Writer w(*r.put);
    w.line("</TR>");
    TRY(w.write());
  }
  return super(object, class_argument, selector, count, list);
}

// ---- the cell

// A minus sign that keeps a number together: at the start, after blanks only, after a word
// of one to three characters or after "E", and followed (blanks aside) by a digit.
bool minus_keeps_together(std::string_view text) {
  // Just the first minus sign of the text is looked at.
  const size_t i = text.find('-');
  if (i == std::string_view::npos) return false;
  const size_t after = text.find_first_not_of(' ', i + 1);
  // A sign with nothing but blanks behind it, or with something other than a digit, does not
  // count: "A-B" and "5 -" give false.
  if (after == std::string_view::npos || text[after] < '0' || text[after] > '9') return false;
  if (i == 0 || text.find_first_not_of(' ') == i) return true;
  // An exponent: "1.5E-3" stays together however long the part before the sign is. The sign is not
  // at index 0 here, so the character before it exists.
  if (text[i - 1] == 'E') return true;
  const size_t blank = text.rfind(' ', i - 1);
  // Counts the characters between the last blank and the sign. "AB-5" has a word of 2 and is kept
  // together, "2020-05" has one of 4 and is not, and "AB -5" has one of 0 and is not either.
  const size_t word = blank == std::string_view::npos ? i : i - blank - 1;
  return word >= 1 && word <= 3;
}

// What a cell reads from its own items.
struct CellItems {
  std::string_view text;
  // Tells an empty text, which cell_value turns into a blank, from no text at all, for which no
  // value is written.
  bool has_text = false;
  const AttributeItem* as_is_text = nullptr;  // the text with its leading blanks
  int32_t split = 0;
  int32_t as_is = 0;
  int32_t flags = 0;
  int32_t percent = 0;
  int32_t nowrap = 0;
};

// Gathers the items in one pass and ignores codes it does not know; of two items with the same
// code, the one visited last counts. Text and pointer refer to the caller's list, so the result
// must not outlive it.
CellItems read_cell_items(AttributeItem* list, int32_t count) {
  CellItems c;
  for_each_item(list, count, [&](AttributeItem& item) {
    switch (item.code) {
      case attr::text: c.text = item_text(item); c.has_text = true; break;
      case kel::gendoc::cell_attr::as_is_text: c.as_is_text = &item; break;
      case attr::split_character: c.split = item_int(item); break;
      case attr::no_cleaning: c.as_is = item_int(item); break;
      case attr::piece_flags: c.flags = item_int(item); break;
      case attr::directives: c.percent = item_int(item); break;
      case attr::nowrap: c.nowrap = item_int(item); break;
      default: break;
    }
  });
  return c;
}

// How a cell treats blanks: whether it is laid out as is, and whether blanks must not break.
struct CellState {
  bool preformatted;
  int32_t no_break_blanks;
};

// A positive value means preformatted with protected blanks, and -1 means protected blanks alone.
// With any other value the no_break_space slot decides: 2 gives {true, 1}, -1 gives {false, 1},
// and 0 gives {false, slot value}.
CellState cell_state(const AttributeItem* slots) {
  const int32_t p = slot_int(slots, slot::preformatted);
  int32_t blanks = slot_int(slots, slot::no_break_space);
  if (p == -1 || p > 0) blanks = 1;
  return {p > 0, blanks};
}

// The width in characters that the cell's text wraps at, 0 for none. A column of width 0 is
// as wide as its values make it, so a cell spanning such a column has no width either: a
// footer spanning the whole table is not wrapped at the width of the one column that has one.
int32_t cell_width(const gendoc::CellFields& g) {
  const gendoc::ColumnLayout* column = g.first_column;
  if (!column) return 0;
  int32_t width = 0;
  // Runs over the spanned columns and stops early where the list of columns ends; a span below 1
  // counts as 1. Widths 10 and 12 give 22, widths 10 and 0 give 0.
  for (int32_t i = 0; column && i < std::max(g.column_span, 1); ++i, column = column->next) {
    if (column->display_width <= 0) return 0;
    width += column->display_width;
  }
  return width;
}

// The print context comes first, and its character is taken whatever it is. In the output context
// 0 means that none is set, and the answer falls to escape_none.
int32_t escape_of(const Doc& d) {
  const gendoc::DocumentFields& g = d.m.generic;
  if (g.print_context) return g.print_context->escape_character;
  if (g.host.output_context && g.host.output_context->escape_character != 0)
    return g.host.output_context->escape_character;
  return gen::escape_none;
}

// Looks through the value once to see whether anything in it calls for cleaning, so that a plain
// value is written without the cost of a split_string call. The first reason found ends the
// search.
bool needs_cleaning(const Doc& d, std::string_view text, int32_t split, bool percent,
                    bool blank_breaks, bool no_break_blanks) {
  // The cast makes a negative split a very large number, so it too leads to cleaning.
  if (static_cast<uint32_t>(split) > 0x1FFFF) return true;
  // With a double-byte character set a single byte need not be a character, so the test below
  // could not judge it.
  if (v_global_gcb_anchor && v_global_gcb_anchor->charset &&
      v_global_gcb_anchor->charset->double_byte != 0)
    return true;
  const int32_t escape = escape_of(d);
  const uint8_t* map = d.put().character_map;
  for (char ch : text) {
    // A plain char may be signed; the map needs an index from 0 to 255.
    const auto u = static_cast<uint8_t>(ch);
    if (ch == '\0') return true;
    if (static_cast<int32_t>(u) == split || (percent && ch == '%') || u == 3) return true;
    if (escape >= 0 && static_cast<int32_t>(u) == escape) return true;
    // blank_breaks is set for a text longer than its width allows: with width 20 and a clean_unit
    // of 2, that is more than (20 + 3) * 2 = 46 bytes. Any blank is then a place where the text
    // might be broken.
    if (ch == ' ' && blank_breaks) return true;
    // The map may mark the blank as special, but this counts just when blanks are to be protected.
    if (map && map[u] && (ch != ' ' || no_break_blanks)) return true;
  }
  return false;
}

// Shows the put block's buffer without copying it. cell_value copies the text at once, because the
// buffer is used again by the next cleaning.
std::string_view clean_buffer(const Doc& d) {
  const PutBlock& b = d.put();
  return {b.clean_buffer ? b.clean_buffer : "", static_cast<size_t>(std::max(b.clean_length, 0))};
}

// Without an agent the answer is false, and the value goes through the test for cleaning.
bool author_text(const Doc& d) {
  const markup::OdaFields* agent = markup::oda_fields(d.agent());
  return agent && agent->author_text != 0;
}

// Steps 3.1-3.5: the value as the cell writes it.
Status cell_value(const Doc& d, const CellItems& c, int32_t width, const CellState& state,
                  std::string& value, bool* nowrap) {
  std::string_view text = c.text;
  // 1.
  const bool blank_breaks =
      width != 0 && static_cast<int64_t>(text.size()) >
                        static_cast<int64_t>(width + 3) * std::max(d.put().clean_unit, 0);
  // 2.
  if (text.empty()) text = " ";
  // 3.
  if (minus_keeps_together(text)) *nowrap = true;
  // 4.
  if (text.find_first_not_of(' ') == std::string_view::npos) {
    // A value of blanks alone asks for protected blanks whatever the cell's state says, since HTML
    // would show ordinary ones as nothing.
    ItemList items{string_item(attr::position, text), int_item(attr::width, width),
                   int_item(attr::restart, 1), int_item(attr::protect_blanks, 1)};
    TRY(send_self(d, sel::clean_string, items));
    value = clean_buffer(d);
    return host::status::ok;
  }
  // 5.
  value = text;
  // The value already holds the text as given, so returning here or just below writes it
  // unchanged.
  if (c.as_is && author_text(d)) return host::status::ok;
  if (!needs_cleaning(d, text, c.split, c.percent != 0, blank_breaks, state.no_break_blanks != 0))
    return host::status::ok;
  ItemList items{string_item(attr::position, text), int_item(attr::split_character, c.split),
                 int_item(attr::width, width), int_item(attr::protect_blanks, state.no_break_blanks),
                 int_item(attr::directives, c.percent)};
  TRY(send_self(d, sel::split_string, items));
  value = clean_buffer(d);
  return host::status::ok;
}

// The cache items: a copy of the text in the environment's memory, or length -1 for "none".
void cache(AttributeItem* slots, int32_t n, std::string_view text, bool empty_means_none) {
  // An empty text is kept as length -1 when it is a lasting answer, and as length 0 when the next
  // cell has to ask again.
  if (text.empty()) {
    slots[n] = string_item(0, nullptr, empty_means_none ? -1 : 0);
    return;
  }
  // Slot 0 carries the object that owns the environment's memory. The copy is taken from there
  // because the slots outlive this cell and are used by later ones.
  auto* owner = static_cast<host::PoolObject*>(slots[0].value.address);
  void* block = nullptr;
  int32_t length = static_cast<int32_t>(text.size());
  if (!owner || host::failed(zunsmem(reinterpret_cast<void*>(owner->allocate), owner, &block,
                                      &length, 0)) || !block) {
    // Not kept: the next cell asks again, but memory ran out, and that is said.
    slots[n] = string_item(0, nullptr, 0);
    xmemmsg(0);
    return;
  }
  std::memcpy(block, text.data(), text.size());
  // The copy has no zero byte at its end; the length stored with it says how far it goes.
  slots[n] = string_item(0, static_cast<const char*>(block), static_cast<int32_t>(text.size()));
}

// A length of -1 also counts as cached and means "nothing to write", so whoever writes the item
// has to look at the length too.
bool cached(const AttributeItem* slots, int32_t n) {
  return slots[n].type == host::type::string && slots[n].length != 0;
}

// Runs a call that writes through the put block and answers what it added to the output,
// when the output was not flushed meanwhile.
Status written_by(const Doc& d, Writer& w, const std::function<Status()>& call,
                  std::optional<std::string>* added) {
  // Pieces gathered earlier must be out before the position is taken, or they would be counted as
  // part of what the call added.
  TRY(w.write());
  PutBlock& b = d.put();
  const int32_t position = b.output_length;
  // After a flush the position no longer says where the added text begins, so the count is
  // compared as well.
  const int32_t flushes = b.flush_count;
  TRY(call());
  if (b.flush_count == flushes && b.output_length >= position) {
    *added = std::string(b.output_buffer + position, static_cast<size_t>(b.output_length - position));
  } else {
    // The text itself has been written all the same; the caller merely has nothing to keep.
    added->reset();
  }
  return host::status::ok;
}

// The ALIGN and VALIGN attributes of a cell, one constant text for each pair of letters.
std::string_view alignment_text(char h, char v) {
  static constexpr std::string_view texts[4][4] = {
      {"", " VALIGN=TOP", " VALIGN=BOTTOM", " VALIGN=CENTER"},
      {" ALIGN=LEFT", " ALIGN=LEFT VALIGN=TOP", " ALIGN=LEFT VALIGN=BOTTOM",
       " ALIGN=LEFT VALIGN=CENTER"},
      {" ALIGN=RIGHT", " ALIGN=RIGHT VALIGN=TOP", " ALIGN=RIGHT VALIGN=BOTTOM",
       " ALIGN=RIGHT VALIGN=CENTER"},
      {" ALIGN=CENTER", " ALIGN=CENTER VALIGN=TOP", " ALIGN=CENTER VALIGN=BOTTOM",
       " ALIGN=CENTER VALIGN=CENTER"},
  };
  // Index 0 stands for "no alignment", and the order must match the table. The letters 'd' and 't'
  // give row 2 and column 1, " ALIGN=RIGHT VALIGN=TOP".
  const int across = h == 'l' ? 1 : (h == 'r' || h == 'd') ? 2 : h == 'c' ? 3 : 0;
  const int down = v == 't' ? 1 : v == 'b' ? 2 : v == 'c' ? 3 : 0;
  return texts[across][down];
}

// Opens a cell and writes its value, and leaves the cell open for cell_end. The value is made
// ready first, then come the TD tag with its attributes, the style or the font tags, the link, the
// items before the value and the value.
Status cell_start(void* object, void* class_argument, int32_t selector, int32_t count,
                  AttributeItem* list) {
  // The parent runs first, because the slots, spans and columns used below are read from the
  // fields it shares.
  TRY(super(object, class_argument, selector, count, list));
  auto& m = instance_data<markup::MarkupCellFields>(object, class_argument);
  const std::optional<Doc> d = element_doc(m.put);
  if (!d) return host::status::bad_request;
  CellItems c = read_cell_items(list, count);
  AttributeItem* slots = m.generic.slots;
  // 1.
  const char h = slot_letter(slots, slot::just);
  const char v = slot_letter(slots, slot::vjust);
  const CellState state = cell_state(slots);
  // A cell laid out as is shows the text as given, its leading blanks kept.
  if (state.preformatted && c.has_text && c.as_is_text) c.text = item_text(*c.as_is_text);
  // 2.
  const int32_t width = cell_width(m.generic);
  // 3.
  std::string value;
  // The value is prepared before any part of the tag is written: it can still ask for nowrap,
  // which belongs in the tag, and a failure leaves no half-written cell.
  bool nowrap = c.nowrap != 0;
  if (c.has_text) TRY(cell_value(*d, c, width, state, value, &nowrap));
  // 4.
  Writer w(d->put());
  w.fixed(" <TD");
  // A span of 1 is what HTML assumes anyway, so it is left out.
  if (m.generic.column_span > 1) w.fixed(" COLSPAN=").number(m.generic.column_span);
  if (m.generic.row_span > 1) w.fixed(" ROWSPAN=").number(m.generic.row_span);
  if (!slot_text(slots, slot::tagattr).empty()) w.fixed(" ").value(slot_text(slots, slot::tagattr));
  w.quoted_if(" title=", slot_text(slots, slot::flyover))
      .quoted_if(" id=", slot_text(slots, slot::html_id))
      .unquoted_if(" rules=", slot_text(slots, slot::rules))
      .unquoted_if(" frame=", slot_text(slots, slot::frame));
  if (d->style_sheet()) {
    // 5.
    if (slots && cached(slots, slot::cell_style_cache)) {
      // A length of -1 says that this environment has no style text. Nothing is written then, and
      // write_style is not asked again.
      if (slots[slot::cell_style_cache].length > 0) w.value(item_text(slots[slot::cell_style_cache]));
    } else if (slots) {
      std::optional<std::string> added;
      TRY(written_by(*d, w, [&] {
        // The class request makes write_style put out the class attribute as well, so this branch
        // does not write it. The kept text holds both.
        ItemList items{int_item(attr::position, 1), int_item(attr::class_request, 1)};
        return send_self(*d, sel::write_style, items);
      }, &added));
      // With true, an empty answer is kept as "none". After a flush nothing is kept, and the next
      // cell asks again.
      if (added) cache(slots, slot::cell_style_cache, *added, true);
    }
  } else {
    // 6.
    w.quoted_if(" class=", slot_text(slots, slot::html_class));
    const std::string_view alignment = alignment_text(h, v);
    if (!alignment.empty()) w.fixed(alignment);
    w.unquoted_if(" HEIGHT=", slot_text(slots, slot::cell_height))
        .unquoted_if(" WIDTH=", slot_text(slots, slot::cell_width))
        .quoted_if(" bgcolor=", slot_text(slots, slot::background))
        .quoted_if(" background=", slot_text(slots, slot::background_image))
        .quoted_if(" bordercolor=", slot_text(slots, slot::border_color))
        .quoted_if(" bordercolorlight=", slot_text(slots, slot::border_color_light))
        .quoted_if(" bordercolordark=", slot_text(slots, slot::border_color_dark))
        .quoted_if(" style=", slot_text(slots, slot::html_style));
  }
  // 7.
  if (nowrap) w.fixed(" nowrap");
  w.fixed(">");
  // The PRE tag is opened inside the cell; cell_end closes it after the same test of the slots.
  if (state.preformatted) w.line("<PRE>");
  // 8.
  if (!d->style_sheet() && slots) {
    // Without a style sheet this slot holds the text of font_start. A cell served from the cache
    // does not touch the font stack, so its end must come from the cache as well; cell_end keeps
    // the two in step.
    if (cached(slots, slot::cell_style_cache)) {
      w.value(item_text(slots[slot::cell_style_cache]));
    } else {
      std::optional<std::string> added;
      TRY(written_by(*d, w, [&] { return send_self(*d, sel::font_start); }, &added));
      if (added) {
        // With false, an empty text does not count as cached. The next cell calls font_start
        // again, and its push still meets the pop of font_end.
        cache(slots, slot::cell_style_cache, *added, false);
      } else {
        // An emptied start text also keeps cell_end from storing an end text without its partner.
        slots[slot::cell_style_cache] = string_item(0, nullptr, 0);
      }
    }
  }
  // 9.
  const std::string_view url = slot_text(slots, slot::url);
  if (!url.empty()) {
    w.quoted("<a href=", url).quoted_if(" Target=", slot_text(slots, slot::href_target));
    w.fixed(">");
  }
  // 10.
  d->m.generic.subclass_word = static_cast<int32_t>(url.size());
  // 11.
  w.piece(text_piece("", 0, piece::clear_content));
  // The empty piece above clears the content mark, so that what is written from here on counts as
  // the cell's content; cell_end looks at the mark to see whether the cell stayed empty.
  w.value(slot_text(slots, slot::pretext));
  if (!slot_text(slots, slot::preimage).empty()) {
    // The image goes out through another method, so the text before it has to be written first.
    TRY(w.write());
    ItemList image{string_item(attr::position, slot_text(slots, slot::preimage)),
                   int_item(attr::as_is, 1)};
    TRY(send_self(*d, sel::image, image));
  }
  w.value(slot_text(slots, slot::prehtml));
  // 12.
  if (!value.empty()) w.value(value, c.flags);
  return w.write();
}

// Completes the cell left open by cell_start: a non-breaking blank if the cell stayed empty, the
// items after the value, then the ends of link, font and cell. Items still to come count as
// content, so they prevent the filler too.
Status cell_end(void* object, void* class_argument, int32_t selector, int32_t count,
                AttributeItem* list) {
  auto& m = instance_data<markup::MarkupCellFields>(object, class_argument);
  const std::optional<Doc> d = element_doc(m.put);
  if (!d) return host::status::bad_request;
  AttributeItem* slots = m.generic.slots;
  Writer w(d->put());
  // 1.
  const bool content = d->put().line_has_content || !slot_text(slots, slot::posthtml).empty() ||
                       !slot_text(slots, slot::postimage).empty() ||
                       !slot_text(slots, slot::posttext).empty();
  // 2.
  if (!content) w.fixed("&nbsp;");
  // 3.
  w.value(slot_text(slots, slot::posthtml));
  if (!slot_text(slots, slot::postimage).empty()) {
    // As in cell_start, the gathered text must precede the image.
    TRY(w.write());
    ItemList image{string_item(attr::position, slot_text(slots, slot::postimage)),
                   int_item(attr::as_is, 1)};
    TRY(send_self(*d, sel::image, image));
  }
  w.value(slot_text(slots, slot::posttext));
  // 4.
  ItemList open_link{result_item(attr::open_link, host::type::int32)};
  // The document is asked now instead of looking at the cell's link slot, because a format_text
  // inside the cell may have closed the link already.
  TRY(get_attributes(d->self, open_link));
  if (item_int(open_link[0]) != 0) w.fixed("</a>");
  // 5.
  if (!d->style_sheet() && slots) {
    // An end text is in the cache just when a start text was there as it was stored. So the
    // font_end call, which pops the font stack, is left out together with the push.
    if (cached(slots, slot::cell_font_end_cache)) {
      w.value(item_text(slots[slot::cell_font_end_cache]));
    } else {
      std::optional<std::string> added;
      TRY(written_by(*d, w, [&] { return send_self(*d, sel::font_end); }, &added));
      // Both texts are kept or neither. A kept start with a missing end would make the next cell
      // skip the push and still pop, so the start is given up when the end could not be captured.
      if (added && cached(slots, slot::cell_style_cache)) {
        cache(slots, slot::cell_font_end_cache, *added, false);
      } else {
        slots[slot::cell_style_cache] = string_item(0, nullptr, 0);
      }
    }
  }
  // 6.
  if (cell_state(slots).preformatted) w.line("</PRE>");
  w.line("</TD>");
  TRY(w.write());
  // The parent ends the cell after the last use of the slots.
  return super(object, class_argument, selector, count, list);
}

using kel::MethodRegistration;
// new_object is registered as a class method, because no object exists yet when it is called. The
// column specification events go straight on to the parent.
constexpr MethodRegistration table_methods[] = {
    {sel::new_object, &table_new, host::registration::class_method},
    {host::selector::delete_object, &class_delete},
    {host::table_event::colspec_start, &parent_only<host::table_event::colspec_start>},
    {host::table_event::colspec, &parent_only<host::table_event::colspec>},
    {host::table_event::colspec_end, &parent_only<host::table_event::colspec_end>},
    {sel::table_start, &table_start},
    {sel::table_end, &table_end},
    {host::table_event::head_start, &section_event<host::table_event::head_start>},
    {host::table_event::head_end, &section_event<host::table_event::head_end>},
    {host::table_event::body_start, &section_event<host::table_event::body_start>},
    {host::table_event::body_end, &section_event<host::table_event::body_end>},
    {host::table_event::foot_start, &section_event<host::table_event::foot_start>},
    {host::table_event::foot_end, &section_event<host::table_event::foot_end>},
};
// Unlike a table, a row writes nothing when it is created; its tag waits for row_start. The same
// holds for cells.
constexpr MethodRegistration row_methods[] = {
    {sel::new_object, &class_new, host::registration::class_method},
    {host::selector::delete_object, &class_delete},
    {sel::row_start, &row_start},
    {sel::row_end, &row_end},
};
constexpr MethodRegistration cell_methods[] = {
    {sel::new_object, &class_new, host::registration::class_method},
    {host::selector::delete_object, &class_delete},
    {sel::cell_start, &cell_start},
    {sel::cell_end, &cell_end},
};

// The name is padded with blanks to 8 characters. The three classes below share this list.
constexpr const char* module_names[] = {"KELMRK  "};

}  // namespace

// ---- the document's table events

namespace detail {

// A whole cell in one call. The start gets the complete list of the caller, while the end is told
// just whether the cell is a header, with 0 when nothing was said.
Status format_cell(void* object, void* class_argument, int32_t, int32_t count,
                   AttributeItem* list) {
  const Doc d = doc_of(object, class_argument);
  TRY(wobmth(d.self, nullptr, sel::cell_start, count, list));
  ItemList end{int_item(attr::header, find_int(list, count, attr::header, 0))};
  return send_self(d, sel::cell_end, end);
}

// Builds a table without lines to hold a caption and its content side by side or one above the
// other. The row opened here stays open until association_end.
Status association_start(void* object, void* class_argument, int32_t selector, int32_t count,
                         AttributeItem* list) {
  const Doc d = doc_of(object, class_argument);
  TRY(wobmth(d.self, d.parent, selector, count, list));
  // These two values ask HTML for no rules and no outer frame. The caller's own items follow them
  // through the continuation.
  ItemList table{string_item(attr::rules, "none"), string_item(attr::frame, "void"),
                 continuation_item(list, count)};
  TRY(send_self(d, sel::table_start, table));
  return send_self(d, sel::row_start);
}

// Opens a cell for the caption after the parent has handled the event. For position 'B' no cell is
// opened, neither here nor in caption_end.
Status caption_start(void* object, void* class_argument, int32_t selector, int32_t count,
                     AttributeItem* list) {
  const Doc d = doc_of(object, class_argument);
  TRY(wobmth(d.self, d.parent, selector, count, list));
  if (d.m.generic.caption_kind == 'B') return host::status::ok;
  return wobmth(d.self, nullptr, sel::cell_start, count, list);
}

Status caption_end(void* object, void* class_argument, int32_t selector, int32_t count,
                   AttributeItem* list) {
  const Doc d = doc_of(object, class_argument);
  gendoc::DocumentFields& g = d.m.generic;
  // The position and the old mark are copied before the parent runs, since the parent works on the
  // same fields.
  const bool done_before = g.after_caption != 0;
  const char position = g.caption_kind;
  // A caption on top closes its cell and its row, and the content gets a cell in a new row.
  if (position == 'T') {
    TRY(send_self(d, sel::cell_end));
    TRY(send_self(d, sel::row_end));
    TRY(send_self(d, sel::row_start));
    TRY(wobmth(d.self, nullptr, sel::cell_start, count, list));
  } else if (position == 'L') {
    // A caption on the left closes just its cell; the content goes into the next cell of the same
    // row.
    TRY(send_self(d, sel::cell_end));
    TRY(wobmth(d.self, nullptr, sel::cell_start, count, list));
  }
  TRY(wobmth(d.self, d.parent, selector, count, list));
  // association_end takes after_caption as the sign of an open cell. For 'B' none was opened, so a
  // mark that was not there before the parent ran is taken back.
  if (position == 'B' && !done_before) g.after_caption = 0;
  return host::status::ok;
}

// Closes what association_start and caption_end left open: the cell if there is one, then the row
// and the table. The marks are read before the parent is called, which comes last.
Status association_end(void* object, void* class_argument, int32_t selector, int32_t count,
                       AttributeItem* list) {
  const Doc d = doc_of(object, class_argument);
  const gendoc::DocumentFields& g = d.m.generic;
  if (g.in_association) {
    if (g.after_caption) TRY(send_self(d, sel::cell_end));
    TRY(send_self(d, sel::row_end));
    TRY(send_self(d, sel::table_end));
  }
  return wobmth(d.self, d.parent, selector, count, list);
}

}  // namespace detail

#undef TRY

}  // namespace kel::html

// Loads the class with MARKUP.TABLE as parent, the class that super() and parent_only() pass
// events on to.
host::Status htmtbl(host::ClassLoadRequest* request) {
  using namespace kel::html;
  return kel::load_class(request, {.name_space = "HTML",
                                   .class_name = "TABLE",
                                   .parent = "MARKUP.TABLE",
                                   .module_names = module_names,
                                   .class_flags = 1,
                                   .methods = table_methods});
}

// The row class differs from the table class in its name, its parent and its shorter list of
// methods.
host::Status htmtrow(host::ClassLoadRequest* request) {
  using namespace kel::html;
  return kel::load_class(request, {.name_space = "HTML",
                                   .class_name = "TROW",
                                   .parent = "MARKUP.TROW",
                                   .module_names = module_names,
                                   .class_flags = 1,
                                   .methods = row_methods});
}

// The cell class; its parent's cell_start runs before the one here, and its cell_end after.
host::Status htmtcell(host::ClassLoadRequest* request) {
  using namespace kel::html;
  return kel::load_class(request, {.name_space = "HTML",
                                   .class_name = "TCELL",
                                   .parent = "MARKUP.TCELL",
                                   .module_names = module_names,
                                   .class_flags = 1,
                                   .methods = cell_methods});
}
