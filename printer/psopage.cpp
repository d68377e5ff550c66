// The printed page cycle of PRINTER.DOCUMENT: opening a page record with its page number and
// date, starting its content, drawing it so far or finally in two render passes, breaking it
// when the placement forces a break, dropping a page that holds only page texts, and the
// device calls each sheet receives on the drawing easel.
#include <algorithm>
#include <cstring>
#include <vector>

#include "common/classarg.h"
#include "common/genfmt.h"
#include "common/genutil.h"
#include "common/ggzutil.h"
#include "common/wobmth.h"
#include "gendoc/gentcell.h"
#include "host/services.h"
#include "printer/psodoc.h"
#include "printer/psopage.h"

namespace kel::printer {

using host::AttributeItem;
using host::Object;
using host::Status;

namespace {

constexpr int32_t page_numbers_option = 4246;
constexpr int32_t page_date_option = 4140;
constexpr int32_t record_capacity = 50;
// This width is the buffer size, the limit handed to xptitfm and the upper end of the clamp, so a
// date text cannot be read past the buffer whatever length comes back.
constexpr int32_t date_width = 80;
// Upper bound for one prologue line with its terminator. A line added below has to fit, because
// flush_page formats it into a buffer of this size.
constexpr int32_t prologue_room = 255;
// PostScript that flush_page sends line by line. The first line makes pdfmark clear its operands
// where the interpreter does not know it, and the second lets << and >> act as [ and ] on language
// level 1.
constexpr const char* prologue[] = {
    "/pdfmark where {pop} {userdict /pdfmark /cleartomark load put} ifelse",
    "/languagelevel where {pop languagelevel}{1} ifelse 2 lt {  userdict (<<) cvn ([) load put  "
    "userdict (>>) cvn (]) load put } if",
};

Object* document_of(PrintContext* c) { return c->document; }
Object* agent_of(PrintContext* c) { return c->output_agent; }

// Null for a missing record as well as for an empty one, so callers either test the answer or
// check the count first.
Object* last_object(const PageRecord* record) {
  if (!record || record->objects.count == 0) return nullptr;
  return static_cast<Object*>(record->objects.items[record->objects.count - 1]);
}

// new_page to the agent with 2128 = 1 (and the extra item), or to the document without items.
Status new_page_of_agent(PrintContext* c, const AttributeItem* extra = nullptr) {
  if (Object* agent = agent_of(c)) {
    ItemList items{int_item(pattr::page_break, 1)};
    if (extra) items.add(*extra);
    return send_attributes(agent, psel::new_page, items);
  }
  // The extra item is dropped on this path. The no-carry flag still takes effect, since
  // page_started reads it from the page state and not from an item.
  return send_items(document_of(c), psel::new_page, {});
}

// The record takes each number before its counter moves on, so the open page has page_number ==
// next_page_number - 1, which finish_record tests. A failed allocation uses up no numbers.
Status open_record(PrintContext* c) {
  PageState& p = c->page;
  auto* record = static_cast<PageRecord*>(gen_alloc(c, sizeof(PageRecord), 0));
  if (!record) return host::status::no_memory;
  record->page_number = p.next_page_number++;
  record->sheet_number = p.next_sheet_number++;
  init_gen_objs(&record->objects, record_capacity, c->pool);
  p.page = record;
  return host::status::ok;
}

// Undoes one open_record for a page that is not printed: with page 7 open the next number is 8,
// and after this call the next record is page 7 again.
void give_numbers_back(PageState& p) {
  --p.next_page_number;
  --p.next_sheet_number;
}

// The page number or date caption: format_caption with its text, position, JUST "L" and style.
Status page_text(Object* document, const char* text, int32_t length, char position,
                 const char* style) {
  return send_items(document, psel::format_caption,
                    {string_item(pattr::text, text, length), char_item(pattr::caption_position, position),
                     char_item(pattr::just, 'L'), string_item(pattr::style, style)});
}

// Step 6 of start_page: the page texts of a newly opened record.
Status make_page_texts(PrintContext* c) {
  PageState& p = c->page;
  Object* document = document_of(c);
  // 6.1.
  double numbers = 0;
  // A failed option lookup counts as "no page numbers" here, whereas for the date below a failure
  // ends the step with that status.
  if (xyrngef(page_numbers_option, nullptr, 0, &numbers, 0, task_context()) == 0 && numbers != 0) {
    char text[12];
    const int32_t n = xpsstr(text, sizeof text, "%d", p.page->page_number);
    Status status = page_text(document, text, n, 'N', "PageNo");
    if (host::failed(status)) return status;
    if (Object* cell = p.captions[caption_slot::page_number].object) {
      void* record = size_record(cell, 1, &status);
      if (host::failed(status)) return status;
      auto* size = static_cast<gendoc::CellSize*>(record);
      if (!size) return host::status::ok;
      // The override group keeps the number's size: a measure that clears the first group
      // (the placement narrowing a line beside the number) gives the same size back.
      size->wrap_width = size->width;
      size->specified_above = size->height_above;
      size->specified_below = size->height_below;
      p.number_width = size->width;
      p.number_ascent = size->height_above;
      p.number_descent = size->height_below;
      const FontRecord* font = object_font(c, cell);
      // The gap is two widths of the digit zero, or nothing when the cell has no font. The date
      // further down gets three.
      p.number_gap = 2 * (font ? font->zero_width : 0);
      // Sets the number flush right: with 6000 available and a number 200 wide, x becomes 5800.
      // reset_page_state must already have set available_width for the new page.
      if (status = set_int(cell, pattr::x, p.available_width - p.number_width); host::failed(status))
        return status;
    }
  }
  // 6.2.
  double dates = 0;
  if (Status status = xyrngef(page_date_option, nullptr, 0, &dates, 0, task_context()); status != 0)
    return status;
  if (dates != 0) {
    char text[date_width];
    int32_t length = 0;
    xptitfm(task_context(), text, &length, 0, date_width, 0, 1, 0, 0);
    Status status = page_text(document, text, std::clamp(length, 0, date_width), 'D', "BodyDate");
    if (host::failed(status)) return status;
    if (Object* cell = p.captions[caption_slot::date].object) {
      void* record = size_record(cell, 1, &status);
      if (host::failed(status)) return status;
      // The size record is read as plain words here: 0 is the width, 2 the ascent and 3 the
      // descent. They must be copied to the page state before the fill below clears them.
      if (auto* words = static_cast<int32_t*>(record)) {
        p.date_width = words[0];
        p.date_ascent = words[2];
        p.date_descent = words[3];
        std::fill(words, words + 4, 0);  // measured again when placed
      }
      const FontRecord* font = object_font(c, cell);
      p.date_gap = 3 * (font ? font->zero_width : 0);
    }
  }
  return host::status::ok;
}

// Step 4 of start_page: finishes the current record. Answers 1 in *ended when start_page ends
// here with the same record (a column or across-column move, or a dropped page in a column).
Status finish_record(PrintContext* c, int32_t no_column_move, bool* ended) {
  // The outcomes are tried in order: a page with page texts only is dropped, then a move to the
  // next across column, then to the next page column, and last the page is rendered and freed. The
  // two moves set *ended, which makes start_page skip its column setup and the new record.
  PageState& p = c->page;
  Object* document = document_of(c);
  *ended = false;
  Status status = host::status::ok;
  // 4.1.
  p.bottom_caption = 1;
  // Left out during an implicit break: implicit_new_page has already taken its carried objects off
  // the record and places them itself once the new page is open.
  if (!p.in_implicit_new_page && host::failed(status = place_(c, nullptr, 0))) return status;
  // 4.2. Only page texts on it.
  if (p.placed == 0 && p.page->page_number == p.next_page_number - 1) {
    // Part of this page may already be on the sheet through draw_sofar, so it has to be wiped
    // there as well as emptied from the record.
    if (p.page_drawn && host::failed(status = erase_page(c))) return status;
    if (host::failed(status = empty_page(c, p.page))) return status;
    if (p.produced_table && host::failed(status = set_int(p.produced_table, pattr::produced_rows, 0)))
      return status;
    // From the second column on, earlier columns are already drawn under this page number, so the
    // record stays and the column starts again at its top.
    if (p.column > 1) {
      p.y = p.column_top;
      p.last_above = MeasureRecord{};
      *ended = true;
      return send_items(document, psel::page_started, {});
    }
    // The numbers go back before start_page opens the next record, which therefore takes the same
    // page and sheet number as the dropped one.
    give_numbers_back(p);
    return free_page(c, p.page);
  }
  // 4.3.
  if (p.produced_table && p.page->objects.count && p.placed) {
    p.page_top = 1;
    // The table gets its closing section (mode 2) just when the page ends in one of its own
    // objects. The last object is fetched again afterwards, because producing and placing can have
    // added to the record.
    if (get_object(last_object(p.page), pattr::table) == p.produced_table) {
      if (host::failed(status = produce(c, p.produced_table, 2))) return status;
      if (host::failed(status = place_(c, nullptr, 0))) return status;
      if (Object* last = last_object(p.page)) {
        status = send_items(p.produced_table, psel::page_edge,
                            {object_item(pattr::position, last), int_item(pattr::position, 8)});
        if (host::failed(status)) return status;
      }
    }
    // The bottom caption is held back when the block being carried begins with the title of the
    // same thing, as noted in carried_title_of by implicit_new_page.
    const CaptionSlot& bottom = p.captions[caption_slot::bottom];
    if (bottom.object &&
        (!p.carried_title_of || p.carried_title_of != get_object(bottom.object, pattr::title_of))) {
      p.in_page_started = 1;
      status = do_caption(c, caption_slot::bottom);
      if (!host::failed(status)) status = place_(c, nullptr, 0);
      // Cleared before the status is tested, so that a failed caption does not leave the flag
      // standing.
      p.in_page_started = 0;
      if (host::failed(status)) return status;
    }
  }
  // 4.4. The next across column.
  if (p.across_width && p.across_x + 2 * p.across_width + p.across_gap <= p.available_width) {
    if (host::failed(status = draw_sofar(c))) return status;
    // The test above asks for room for the present column, the gap and one more whole column. With
    // x 0, width 1900, gap 150 and 6000 available, 3950 fits and x moves to 2050.
    p.across_x += p.across_width + p.across_gap;
    // y grows downwards, so the maximum is the lowest point reached by the across columns so far;
    // it has to be taken before y returns to the top.
    p.across_lowest = std::max(p.across_lowest, p.y);
    p.y = p.first_top;
    p.last_above = MeasureRecord{};
    *ended = true;
    return send_items(document, psel::page_started, {});
  }
  // 4.5. The next page column.
  if (p.column != 0 && p.column < p.columns && no_column_move == 0) {
    // The finished column is drawn before column_x moves, since the shift would otherwise apply to
    // its objects too. Drawing also empties the record for the next column.
    if (host::failed(status = draw_sofar(c))) return status;
    ++p.column;
    p.column_x += p.column_width + p.column_gap;
    p.y = p.column_top;
    p.last_above = MeasureRecord{};
    *ended = true;
    return send_items(document, psel::page_started, {});
  }
  // 4.6.
  p.carried_title_of = nullptr;
  // A page whose record is empty still counts as printed when part of it was drawn earlier. With
  // nothing placed and nothing drawn, its numbers are reused.
  if (p.placed || p.page_drawn) {
    status = render_page(c, p.page);
  } else {
    give_numbers_back(p);
  }
  // The record is freed even when rendering failed, and the rendering failure is the status that
  // goes back.
  const Status freed = free_page(c, p.page);
  return host::failed(status) ? status : freed;
}

// Runs after the column setup of start_page, which has put page_width back to the full width that
// available_width copies here. Columns, caption slots and the carried list are left alone, so that
// carried objects survive the change of page.
void reset_page_state(PrintContext* c) {
  PageState& p = c->page;
  p.first_row = 1;
  p.page_opening = 1;
  p.y = 0;
  p.bottom_y = p.bottom_limit = c->page_height;
  p.pending = p.previous = p.last_bottom = nullptr;
  p.last_above = p.last_below = MeasureRecord{};
  p.placed = 0;
  p.page_top = 1;
  p.row_controls = 0;
  p.page_drawn = 0;
  p.line_height_above = p.line_height_below = 0;
  p.space_before = p.second_space = 0.0;
  p.space_before_seen = p.second_space_seen = 0;
  p.byline_placed = 0;
  p.count_placed = 0;
  p.sectioned = 0;
  p.same_baseline = 0;
  p.across_x = p.across_lowest = 0;
  p.available_width = c->page_width;
}

}  // namespace

// ---- start_page (1047)

Status doc_start_page(void* object, void* class_argument, int32_t, int32_t count,
                      AttributeItem* list) {
  auto* self = static_cast<Object*>(object);
  gendoc::DocumentFields& g = generic(self, class_argument);
  if (g.failed) return rc_quiet;
  PrintContext* c = g.print_context;
  PageState& p = c->page;
  // Making captions sends messages to the document that can change its current cell, so the cell
  // is put back at the end of the cycle.
  Object* cell_on_entry = g.current_cell;
  // 1.
  int32_t keep = find_int(list, count, pattr::keep, 0);
  const int32_t page_break = find_int(list, count, pattr::page_break, 0);
  const int32_t no_column_move = find_int(list, count, pattr::no_column_move, 0);
  Status status = host::status::ok;
  // 2.
  if (page_break == 2) {
    // implicit_new_page answers -1 when nothing is placed yet. Its answer is not passed on, so a
    // forced break on such a page simply does nothing.
    if (p.page) {
      implicit_new_page(c, 1);
      return host::status::ok;
    }
    status = new_page_of_agent(c);
    return host::failed(status) ? method_tail(g, status) : host::status::ok;
  }
  // 3.
  if (p.table_breaks) keep = 1;
  p.placement_mode = 2;
  bool ended = false;
  // 4.
  if (p.page) status = finish_record(c, no_column_move, &ended);
  if (!host::failed(status) && !ended) {
    // 5.
    if (p.requested_columns || p.columns) {
      if (p.requested_columns != p.columns) {
        // full_width is taken just when no columns are in force, because page_width is narrowed to
        // one column while they are.
        if (p.columns == 0) p.full_width = c->page_width;
        p.columns = p.requested_columns;
        // The gap is half of x_resolution. With a full width of 6000, resolution 300 and two
        // columns, the gap is 150, a column is (6000 - 150) / 2 = 2925 wide and the second starts
        // at 3075.
        p.column_gap = c->x_resolution / 2;
        if (p.columns > 0)
          p.column_width = (p.full_width - p.column_gap * (p.columns - 1)) / p.columns;
      }
      // Column 0 means the line with date and number, which spans the full width. page_started
      // moves to column 1 after drawing it.
      p.column = 0;
      p.column_x = 0;
      p.available_width = c->page_width = p.full_width;
      // A single column is the same as none, so the count goes back to 0 and the column branches
      // elsewhere stay out of play.
      if (p.columns == 1) p.columns = p.requested_columns = 0;
    }
    // 6.
    p.bottom_caption = 0;
    // With keep, which table_breaks also forces, the old record is finished and no new one is
    // opened here.
    if (!keep) {
      status = open_record(c);
      if (!host::failed(status)) {
        // The reset must come before the page texts: they need the new available_width, and
        // clearing the state afterwards would undo what making them set.
        reset_page_state(c);
        status = make_page_texts(c);
      }
    }
  }
  // 7.
  for_each_item(list, count, [&](AttributeItem& item) {
    // Answers go back through the caller's own items. doc_newpage reads keep this way to learn
    // whether to send page_started.
    if (item.code == pattr::keep) put_int(item, keep);
    if (item.code == pattr::page_column) put_int(item, p.column);
  });
  if (keep) p.page_top = 0;
  g.current_cell = cell_on_entry;
  p.bottom_caption = 0;
  return method_tail(g, status);
}

// ---- page_started (1704)

Status doc_page_started(void* object, void* class_argument, int32_t, int32_t count,
                        AttributeItem* list) {
  // Handles two different calls that doc_newpage sends in a row. With a page_line item it lays out
  // the line with date and page number and enters the first column; without one it places carried
  // titles, the captions and head of a continued table, and then opens the page for body objects.
  auto* self = static_cast<Object*>(object);
  gendoc::DocumentFields& g = generic(self, class_argument);
  if (g.failed) return rc_quiet;
  PrintContext* c = g.print_context;
  PageState& p = c->page;
  Status status = host::status::ok;
  if (find_int(list, count, pattr::page_line, 0) != 0) {
    // 1.
    const bool date = p.captions[caption_slot::date].object;
    if (date || p.captions[caption_slot::page_number].object) {
      status = do_caption(c, date ? caption_slot::date : caption_slot::page_number);
      if (!host::failed(status)) status = send_items(self, psel::vspace, {});
    }
    // 2, 3.
    if (!host::failed(status)) status = place_(c, nullptr, 0);
    p.first_top = -1;
    // 4.
    if (!host::failed(status) && p.columns) {
      // The page line is drawn now, while page_width still spans the sheet. Afterwards the record
      // is empty and the width is that of one column.
      status = draw_sofar(c);
      p.column = 1;
      p.column_top = -1;
      p.available_width = c->page_width = p.column_width;
    }
    // 5.
    p.in_page_started = 0;
    p.sectioned = 0;
    return method_tail(g, status);
  }
  // 1.
  p.page_top = 1;
  p.placement_mode = 2;
  p.in_page_started = 1;
  bool carried_placed = false;
  // 2.
  if (!p.no_carry) {
    // Takes just the leading carried objects marked carried_first, which belong ahead of the
    // table's captions. The first unmarked one ends the loop, and the rest are placed by
    // implicit_new_page after the page has started.
    while (!host::failed(status) && p.carried.count > 0) {
      auto* first = static_cast<Object*>(p.carried.items[0]);
      if (!get_int(first, pattr::carried_first, 0)) break;
      carried_placed = true;
      p.placement_mode = 1;
      p.page_opening = 0;
      status = get_int(first, pattr::placement_mode, 0) == 2 ? release(first) : place_(c, first, 0);
      // Dropping the head of the list moves the loop on and keeps implicit_new_page from placing
      // the same object a second time.
      lose_gen_objs(&p.carried, 0, 1);
    }
    p.placement_mode = 2;
    p.page_opening = 1;
    if (!host::failed(status) && p.produced_table) {
      // A table that continues on this page repeats its captions before its head section (mode 0)
      // is produced, so they come out above the rows.
      for (int32_t slot : {caption_slot::byline, caption_slot::top, caption_slot::left,
                           caption_slot::right}) {
        if (host::failed(status = do_caption(c, slot))) break;
      }
      if (!host::failed(status)) status = produce(c, p.produced_table, 0);
    }
  }
  // 3, 4.
  if (!host::failed(status) && p.pending) status = set_int(p.pending, pattr::keep_next, never_split);
  // The pending object was just given never_split. In implicit_new_page, a run of keeping objects
  // that reaches back to such an object is given up, so the opening lines of a page are not
  // carried on to the next.
  if (!host::failed(status)) status = place_(c, nullptr, 0);
  // 5.
  p.placed = carried_placed ? 1 : 0;
  p.page_top = -1;
  if (p.across_width) p.available_width = p.across_width;
  p.page_opening = 0;
  p.placement_mode = 0;
  // 6.
  p.in_page_started = 0;
  p.sectioned = 0;
  return method_tail(g, status);
}

// ---- new_page (948) and flush (355)

Status doc_newpage(void* object, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  auto* self = static_cast<Object*>(object);
  // 1.
  const int32_t keep = count > 1 ? find_int(list + 1, count - 1, pattr::keep, 0) : 0;
  // 2.
  ItemList start{int_item(pattr::keep, keep)};
  // The order matters: start_page finishes the old record and opens the new one, the parent class
  // then gets its newpage, and page_started fills the top of the page last.
  Status status = send_attributes(self, psel::start_page, start);
  // Read after the call, because start_page may have changed keep from 0 to 1 when table_breaks is
  // set.
  const int32_t kept = item_int(start[0]);
  // 3.
  ItemList passed{continuation_item(list, count)};
  status = wobmth(self, static_cast<const host::ClassLoadRequest*>(class_argument)->parent_class,
                  psel::newpage, passed.count(), passed.data());
  // 4.
  if (kept == 0) {
    status = send_items(self, psel::page_started, {int_item(pattr::page_line, 1)});
    status = send_items(self, psel::page_started, {});
  }
  return status;
}

Status doc_flush(void* object, void* class_argument, int32_t, int32_t, AttributeItem*) {
  auto* self = static_cast<Object*>(object);
  gendoc::DocumentFields& g = generic(self, class_argument);
  if (g.failed) return rc_quiet;
  PrintContext* c = g.print_context;
  if (!c) return host::status::ok;
  PageState& p = c->page;
  Status status = host::status::ok;
  // 1.
  if (p.page) status = place_(c, nullptr, 0);
  if (host::failed(status) || !p.page) return method_tail(g, status);
  // 2.
  bool needed = false;
  // Decides whether what follows still has enough room below the last object. A stronger keep_next
  // asks for more lines: above 5 two, above 50 three, above 2000 four. With line height 240 and
  // room 700, a value of 1000 breaks the page (700 < 720), while 10 does not (700 >= 480).
  if (p.immediate_render == 0 && p.placed && !p.in_implicit_new_page && p.page->objects.count) {
    const int32_t k = get_int(last_object(p.page), pattr::keep_next, 0);
    const int32_t room = p.bottom_limit - p.y;
    const FontRecord* font = g.current_slots && g.current_slots[pslot::font].value.address
                                 ? static_cast<const FontRecord*>(g.current_slots[pslot::font].value.address)
                                 : c->default_font;
    const int32_t h = font ? font->line_height : 0;
    needed = (k > 5 && room < 2 * h) || (k > 50 && room < 3 * h) || (k > 2000 && room < 4 * h);
  }
  // 3.
  status = needed ? implicit_new_page(c, 1) : draw_sofar(c);
  return method_tail(g, status);
}

// ---- breaks

Status implicit_new_page(PrintContext* c, int32_t flags) {
  // Works in three stages: a backward scan finds the block at the page end that must stay with
  // what follows, the block is taken off the record, and after the new page or column is opened it
  // is placed again there. The raised in_implicit_new_page keeps finish_record and doc_flush from
  // interfering meanwhile.
  PageState& p = c->page;
  PageRecord* page = p.page;
  // 1.
  if (p.placed == 0 || !page) return -1;
  // 2.
  p.in_implicit_new_page = 1;
  p.page_top = 1;
  p.carried_title_of = nullptr;
  // 3.
  int32_t k = 0, longest = 0, block_start = -1;
  bool stopped_at_first = false;
  if (!p.keep_together_off) {
    // A quarter of the way down from the block start: with start 1000 and limit 9000 it is 3000. A
    // run that reaches an object starting above this line is given up as too long to carry.
    const int32_t threshold = p.block_start_y + (p.bottom_limit - p.block_start_y) / 4;
    // level is the keep value an object needs to join the run. lowest and second hold the two
    // smallest values met, and second becomes the next level when a run fails.
    int32_t level = 1, lowest = never_split, second = never_split;
    int32_t i = page->objects.count - 1;
    bool first_test = true;
    while (i >= 0) {
      auto* o = static_cast<Object*>(page->objects.items[i]);
      const int32_t keep_raw = get_int(o, pattr::keep_next, 0);
      Object* title_of = get_object(o, pattr::title_of);
      const int32_t start_mark = get_int(o, pattr::block_start, 0);
      const int32_t top = get_int(o, pattr::top_y, 0);
      // 3.1.
      if (start_mark && k == 0) {
        // True when the last object itself starts a block, so that nothing before it can be split
        // off. Step 6 then considers going on with the same page on another sheet.
        stopped_at_first = first_test;
        break;
      }
      first_test = false;
      // 3.2.
      const int32_t keep = std::min(keep_raw, 1000);
      // second must be tried before lowest changes. Keeps of 30, 10 and 20 leave lowest 10 and
      // second 20: the 10 pushes 30 into second, and the 20 then replaces it.
      if (lowest < keep && keep < second) second = keep;
      if (keep < lowest) {
        second = lowest;
        lowest = keep;
      }
      // 3.3.
      if (keep < level) break;
      // 3.4.
      level = std::max(level, keep);
      // The object joins the run before the limits are checked, so k includes it and block_start
      // points to the topmost object so far. The run found is kept when an object with a smaller
      // keep ends the loop above.
      ++k;
      block_start = i;
      if (!p.carried_title_of) p.carried_title_of = title_of;
      // 3.5.
      if (keep_raw != never_split && keep >= k && top >= threshold && !start_mark) {
        // A keep value also limits the run's length. Two last objects with keep 1 show it: the
        // first gives k = 1 and goes on, the second gives k = 2, which exceeds 1, so the run
        // fails.
        --i;
        continue;
      }
      // 3.6.
      const bool over = level >= second || keep_raw == never_split;
      // The scan starts again from the page end with a stricter level, so weakly kept objects no
      // longer join. longest remembers that a run existed, which lets flag 2 carry at least the
      // last object.
      if (!over) level = second;
      longest = std::max(longest, k);
      k = 0;
      block_start = -1;
      p.carried_title_of = nullptr;
      if (over) break;
      i = page->objects.count - 1;
      first_test = true;
    }
    if (i < 0 && k == 0) block_start = -1;
  }
  // 4.
  if ((flags & 2) && k == 0 && longest != 0) {
    k = 1;
    block_start = page->objects.count - 1;
  }
  // 5.
  if (k == 0 && (flags & 1)) p.no_carry = 1;
  Status status = host::status::ok;
  // 6.
  Object* last = last_object(page);
  // A block start that must keep with what follows cannot move without taking its block along, so
  // the logical page goes on instead, on another sheet or in the next column.
  if (stopped_at_first && last && get_int(last, pattr::keep_next, 0) == 1000) {
    status = break_physical_page(c);
  } else {
    // 7.
    if (k != 0 && block_start >= 0) {
      // The list is set up on first use and emptied later by its count alone.
      if (!p.carried.items) init_gen_objs(&p.carried, k, c->pool);
      p.carried.count = 0;
      for (int32_t i = block_start; i < page->objects.count; ++i) {
        auto* o = static_cast<Object*>(page->objects.items[i]);
        add_gen_obj(&p.carried, o);
        set_int(o, pattr::on_page, -1);
      }
      // The count is cut without releasing anything, so the moved objects are not released when
      // the old record is drawn and emptied.
      page->objects.count = block_start;
      if (Object* remaining = last_object(page)) {
        // y returns to the foot of the last object left, so a bottom caption follows it directly:
        // baseline 3000 and descent 60 give 3060.
        const int32_t baseline = get_int(remaining, pattr::y, 0);
        MeasureRecord r;
        measure(remaining, 1, &r);
        p.y = baseline + r.descent;
        p.last_above = r;
      }
    }
    // 8.
    const bool across_fits =
        p.across_width && p.across_x + 2 * p.across_width + p.across_gap <= p.available_width;
    // A column move or a table break goes straight to start_page. A real page change goes through
    // the output agent when there is one.
    if (p.table_breaks || across_fits || (p.column != 0 && p.column < p.columns)) {
      status = send_items(c->document, psel::start_page, {});
    } else {
      const AttributeItem no_carry = int_item(pattr::no_carry, p.no_carry);
      status = new_page_of_agent(c, &no_carry);
    }
    // 9.
    if (!host::failed(status) && k != 0) {
      // Objects already placed by page_started have left the list, so this covers the remainder.
      // Those with placement mode 2 are released instead of being placed again.
      p.placement_mode = 1;
      for (int32_t i = 0; i < p.carried.count && !host::failed(status); ++i) {
        if (p.table_breaks) continue;
        auto* o = static_cast<Object*>(p.carried.items[i]);
        status = get_int(o, pattr::placement_mode, 0) == 2 ? release(o) : place_(c, o, 0);
      }
      p.placement_mode = 0;
      p.carried.count = 0;
    }
  }
  // 10.
  p.in_implicit_new_page = 0;
  // Without flag 1 the no-carry flag is left as it was, because in that case this call did not set
  // it.
  if (flags & 1) p.no_carry = 0;
  return status;
}

// An object belongs to the group when its keep_next exceeds the number of objects after it. Keeps
// of 3, 2 and 1 from the end give 2: 3 > 0 and 2 > 1 hold, 1 > 2 does not.
int32_t trailing_keepers(const PageState& p) {
  if (!p.page || p.placed == 0) return -1;
  const ObjectList& objects = p.page->objects;
  int32_t n = 0;
  for (int32_t i = objects.count - 1; i >= 0; --i, ++n) {
    auto* o = static_cast<Object*>(objects.items[i]);
    if (get_int(o, pattr::keep_next, 0) <= n) break;
    // Tested after the keep value, so a block start that does not itself keep with what follows
    // just ends the count.
    if (get_int(o, pattr::block_start, 0)) return -1;
  }
  return n;
}

Status new_page_carrying(PrintContext* c, int32_t count) {
  PageState& p = c->page;
  PageRecord* page = p.page;
  if (!page) return host::status::ok;
  // The objects come off the page, which ends where the last one left stands.
  count = std::clamp(count, 0, page->objects.count);
  // A local list is used instead of p.carried, since the break below runs the page cycle, which
  // works on that list.
  std::vector<Object*> carried;
  for (int32_t i = page->objects.count - count; i < page->objects.count; ++i) {
    auto* o = static_cast<Object*>(page->objects.items[i]);
    carried.push_back(o);
    set_int(o, pattr::on_page, -1);
  }
  page->objects.count -= count;
  if (Object* remaining = last_object(page); remaining && count > 0) {
    MeasureRecord r;
    measure(remaining, 1, &r);
    p.y = get_int(remaining, pattr::y, 0) + r.descent;
    p.last_above = r;
  }
  // The new page opens with its titles only: the table places its own captions and head
  // after what is carried. The space asked for after the carried objects stays after them.
  const double space = p.space_before;
  const int32_t space_seen = p.space_before_seen;
  // Raised just for this one break, it makes page_started skip carried objects, the table's
  // captions and its head.
  p.no_carry = 1;
  Status status = new_page_of_agent(c);
  p.no_carry = 0;
  p.placement_mode = 1;
  for (Object* o : carried) {
    // After a failure the remaining objects are on no page and in no other list here, so they are
    // released instead of placed.
    if (host::failed(status)) {
      release(o);
      continue;
    }
    status = get_int(o, pattr::placement_mode, 0) == 2 ? release(o) : place_(c, o, 0);
  }
  p.placement_mode = 0;
  if (!carried.empty()) {
    p.space_before = space;
    p.space_before_seen = space_seen;
  }
  return status;
}

// The record stays open with its page number, and what is on it is drawn and emptied first. Since
// a new sheet takes a fresh sheet number, sheet numbers can run ahead of page numbers.
Status break_physical_page(PrintContext* c) {
  PageState& p = c->page;
  // 1.
  Status status = draw_sofar(c);
  if (host::failed(status)) return status;
  // 2.
  if (p.columns && p.column < p.columns) {
    ++p.column;
    p.column_x += p.column_width + p.column_gap;
  } else {
    if (host::failed(status = end_sheet(c))) return status;
    p.page->sheet_number = p.next_sheet_number++;
    if (c->colour_on && !c->grey_shade_mode && host::failed(status = erase_page(c))) return status;
  }
  // 3.
  char text[12];
  const int32_t n = xpsstr(text, sizeof text, "%d", p.page->page_number);
  status = send_items(c->document, psel::format_caption,
                      {string_item(pattr::text, text, n),
                       char_item(pattr::caption_position, 'E'),
                       string_item(pattr::style, "ExtendedPage")});
  if (host::failed(status)) return status;
  // 4.
  CaptionSlot& slot = p.captions[caption_slot::extended_page];
  if (Object* cell = slot.object) {
    MeasureRecord r;
    if (host::failed(status = measure(cell, 0, &r))) return status;
    // The caption is positioned by hand: a baseline at its ascent puts its top at 0. With ascent
    // 180 and descent 60, y then becomes 480, which leaves one caption height free below it.
    if (host::failed(status = set_int(cell, pattr::y, r.ascent))) return status;
    add_gen_obj(&p.page->objects, cell);
    set_int(cell, pattr::on_page, p.page->page_number);
    // The record now holds the cell and will release it, so the slot must not keep pointing to it.
    slot = CaptionSlot{};
    // 5.
    p.y = 2 * (r.ascent + r.descent);
  }
  p.bottom_y = p.bottom_limit = c->page_height;
  p.count_placed = 0;
  return host::status::ok;
}

// ---- drawing

// The next sheet holds nothing that release must count until a page is rendered on it.
Status end_sheet(PrintContext* c) {
  // A sheet counts as written after the device has accepted the flush; on failure the mark and the
  // count stay as they were.
  if (Status status = yugflsh(c->drawing_easel); host::failed(status)) return status;
  c->page.sheet_marked = 0;
  ++c->pages_written;
  c->page_state = 1;
  return host::status::ok;
}

Status render_page(PrintContext* c, PageRecord* record) {
  PageState& p = c->page;
  // 1.
  if (!record) return host::status::ok;
  // 2.
  if (p.sheet_marked || p.prologue_pending) {
    // An earlier complete page is still on the sheet, or the prologue is still due. Partial
    // drawings clear sheet_marked, so the next render of the same page adds to the sheet instead
    // of ending it.
    if (Status status = flush_page(c); host::failed(status)) return status;
  }
  p.prologue_pending = 0;
  // 3.
  for (int32_t i = 0; i < record->objects.count; ++i) {
    auto* o = static_cast<Object*>(record->objects.items[i]);
    if (Status status = set_int(o, pattr::page_number, record->page_number); host::failed(status))
      return status;
  }
  // 4.
  for (int32_t pass = 1; pass <= 2; ++pass) {
    // The whole record goes through pass 1 before pass 2 begins, so what objects draw in the
    // second pass comes after everything from the first, whatever their order.
    p.render_pass = pass;
    for (int32_t i = 0; i < record->objects.count; ++i) {
      auto* o = static_cast<Object*>(record->objects.items[i]);
      if (Status status = send_items(o, psel::render, {}); host::failed(status)) return status;
    }
  }
  // 5.
  p.sheet_marked = 1;
  p.page_drawn = 1;
  ++p.rendered_pages;
  c->page_state = 0;  // the sheet holds a page that release counts unless a flush ends it
  return host::status::ok;
}

Status render_page_sofar(PrintContext* c, PageRecord* record) {
  const Status status = render_page(c, record);
  // Takes back the mark that render_page leaves for a complete page, while page_drawn stays set so
  // that finish_record knows ink is on the sheet.
  c->page.sheet_marked = 0;
  --c->page.rendered_pages;
  return status;
}

Status draw_sofar(PrintContext* c) {
  // A failed drawing leaves the objects in the record. They are released after they have been
  // drawn, as rendering needs them.
  if (Status status = render_page_sofar(c, c->page.page); host::failed(status)) return status;
  return c->page.page ? empty_page(c, c->page.page) : host::status::ok;
}

Status flush_page(PrintContext* c) {
  // From the second column on, the sheet already carries earlier columns of the same page, so it
  // is neither ended nor erased.
  PageState& p = c->page;
  // 1.
  if (p.column > 1) return host::status::ok;
  // 2.
  if (p.sheet_marked) {
    if (Status status = end_sheet(c); host::failed(status)) return status;
  }
  // 3.
  if (c->colour_on && !c->grey_shade_mode) {
    if (Status status = erase_page(c); host::failed(status)) return status;
  }
  // 4.
  if (c->pdfmarks_on && !(c->flags & print_flags::pdf)) {
    for (const char* line : prologue) {
      char text[prologue_room];
      const int32_t n = xpsstr(text, prologue_room, "%s", line);
      if (Status status = yugtext(c->drawing_easel, 0, 0, text, -n); host::failed(status))
        return status;
    }
  }
  return host::status::ok;
}

Status erase_page(PrintContext* c) {
  PageState& p = c->page;
  // 1.
  c->current_colour = nullptr;
  Status status = host::status::ok;
  // 2.
  if (p.column <= 1) {
    // The device is cleared in columns 0 and 1 alone. In a later column that would wipe its
    // neighbours, so there just the column's own rectangle is filled.
    const int32_t background = p.page_background ? p.page_background[0] : 0;
    if (host::failed(status = yugback(c->drawing_easel, background))) return status;
    if (host::failed(status = yugeras(c->drawing_easel, 0))) return status;
  }
  // 3.
  if (host::failed(status = set_color(c, p.page_background))) return status;
  // 4.
  if (p.column > 1) {
    // page_width is one column's width at this point, and the fill runs from the column top down,
    // which spares the page line above.
    status = yugrect(c->drawing_easel, p.column_x + c->page_x_origin,
                     p.column_top + c->page_y_origin, c->page_width,
                     c->page_height - p.column_top, 1);
  } else {
    const int32_t* extra = c->page_side_style_offsets;  // left, right, top, bottom
    // The fill reaches over the margins too, hence the negative start: page width 6000 with
    // margins of 300 on both sides and no extra offsets gives 6600.
    status = yugrect(c->drawing_easel, -c->left_margin, -c->top_margin,
                     c->page_width + c->left_margin + c->right_margin + extra[0] + extra[1],
                     c->page_height + c->top_margin + c->bottom_margin + extra[2] + extra[3], 1);
  }
  if (host::failed(status)) return status;
  // 5.
  return set_color(c, p.page_foreground);
}

Status empty_page(PrintContext* c, PageRecord* record) {
  Status first = host::status::ok;
  for (int32_t i = 0; i < record->objects.count; ++i) {
    auto* o = static_cast<Object*>(record->objects.items[i]);
    Status status = set_int(o, pattr::on_page, 0);
    if (!host::failed(status)) status = release(o);
    // A failure does not stop the loop, so the other objects are still released; the first failure
    // is the one reported.
    if (host::failed(status) && !host::failed(first)) first = status;
  }
  record->objects.count = 0;
  // previous may point to one of the objects just released, so it is cleared with them.
  c->page.previous = nullptr;
  return first;
}

Status free_page(PrintContext* c, PageRecord* record) {
  // The objects go before the list that holds them, and the list before the record. Callers must
  // not use the record afterwards, and the page state drops its pointer if this was the current
  // page.
  empty_page(c, record);
  term_gen_objs(&record->objects);
  gen_free(c, record);
  if (c->page.page == record) c->page.page = nullptr;
  return host::status::ok;
}

Status produce(PrintContext* c, Object* table, int32_t mode) {
  PageState& p = c->page;
  Object* document = c->document;
  ItemList asked{result_item(gendoc::doc_attr::current_table, host::type::object),
                 result_item(gendoc::doc_attr::current_cell, host::type::object)};
  // The table is produced with itself as the document's current table and no current cell. The old
  // pair is saved here and put back before the status is returned, so it is restored after a
  // failure too.
  get_attributes(document, asked);
  Object* saved_table = static_cast<Object*>(item_object(asked[0]));
  Object* saved_cell = static_cast<Object*>(item_object(asked[1]));
  Object* saved_produced = p.produced_table;
  // An outer table being produced keeps its place: a table produced inside it does not replace
  // produced_table.
  if (!p.produced_table) p.produced_table = table;
  const int32_t top_before = p.page_top;
  if ((mode == 0 || mode == 2) && p.page_top <= 0) p.page_top = -1;
  ItemList set{object_item(gendoc::doc_attr::current_table, table),
               object_item(gendoc::doc_attr::current_cell, nullptr)};
  set_attributes(document, set);
  const Status status = send_items(table, psel::produce, {int_item(pattr::section, mode)});
  ItemList back{object_item(gendoc::doc_attr::current_table, saved_table),
                object_item(gendoc::doc_attr::current_cell, saved_cell)};
  set_attributes(document, back);
  p.produced_table = saved_produced;
  // If the page was not at its top before, the -1 set for a head or closing section is taken back
  // to 0. A positive page_top is left as producing made it.
  if (top_before <= 0) p.page_top = 0;
  return status;
}

}  // namespace kel::printer
