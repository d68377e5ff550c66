// The placement of the printer document: each call hands over an object and places the one
// handed over by the call before, so that the space between two objects, a shared line and
// the decision to break the page are taken with both in view. Around it: vspace, the spacing
// attributes of elements, the caption slots, and the names of pdfmark destinations.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

#include "common/genpanel.h"
#include "common/genutil.h"
#include "host/services.h"
#include "printer/psodoc.h"
#include "printer/psopage.h"
#include "printer/psotoc.h"

namespace kel::printer {

using host::AttributeItem;
using host::Object;
using host::Status;

namespace {

// The line height of a font, 0 without one.
int32_t line_height(const FontRecord* font) { return font ? font->line_height : 0; }

// floor(max(h, last) * s + 0.5): a space of s lines in device units.
int32_t space_units(int32_t h, int32_t last, double s) {
  // The larger of the two line heights counts: heights 45 and 40 with 1.5 lines give 67.5, rounded
  // to 68. Negative spaces go through the same rounding, so -0.5 lines of 45 give -22.
  return static_cast<int32_t>(std::floor(std::max(h, last) * s + 0.5));
}

bool is_cell(Object* o, Object* slot) { return o && o == slot; }

bool is_row(Object* o) {
  const host::ClassInfo* info = o->class_node->info;
  // The name is taken with its stored length and compared whole, so a longer class name that
  // merely begins with ROW does not match. The object must not be null.
  const std::string_view name(info->class_name, static_cast<size_t>(info->class_name_length));
  return name == "ROW" || name == "TROW";
}

// A body row that no page can hold whole: on this page only its table's titles and head rows
// stand between the block start and it (or it is the block start), so a new page would hold
// it no better. Its titles are the objects other than rows that keep with all that follows.
bool starts_its_page(const PageState& p, Object* q, int32_t section) {
  if (section != 1 || !is_row(q)) return false;
  if (get_int(q, pattr::block_start, 0)) return true;
  Object* table = get_object(q, pattr::table);
  if (!table) return false;
  const int32_t last = p.page ? p.page->objects.count - 1 : -1;
  for (int32_t i = last; i >= 0; --i) {
    auto* o = static_cast<Object*>(p.page->objects.items[i]);
    // An object at index i has last - i objects behind it on the page, and then the row. It must
    // keep with more than that many to reach the row: with last 5 and i 3, keep_next has to be 3
    // or more.
    const bool title = !is_row(o) && get_int(o, pattr::keep_next, 0) > last - i;
    if (get_object(o, pattr::title_of) != table && !title) return false;
    if (get_int(o, pattr::block_start, 0)) return true;
  }
  // The walk ran past the first object without meeting a block start, or the page has no objects.
  // The row is then treated as an ordinary one that may move to a new page.
  return false;
}

}  // namespace

// Tells the missing value from a number by its bits. With the top sixteen bits set the value is a
// NaN, which compares unequal even to itself, so a plain comparison could not find it. Infinities
// have other top bits and are not taken for missing.
int32_t wzmis(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return (bits >> 48) == 0xFFFF ? 1 : 0;
}

// The object handed over becomes pending, and the pending one of the call before is placed as q. A
// null object flushes what is waiting. In flags, 1 places an object without moving the page
// position on, 4 on a null object ends the keeping of the last one, and 8 sets an object flush
// right and gives it the second space. The flags are stored with the object and used when it is
// placed.
Status place_(PrintContext* c, Object* object, int32_t flags) {
  PageState& p = c->page;
  Object* document = c->document;
  Status status = host::status::ok;
  // 1. A byline given before the first page waits for it (step 2): placed with no page, it
  // would be released unseen.
  const auto byline_first = [&] {
    // do_caption sets mode 2 and calls place_ itself. Without the test of the mode, the byline
    // would ask for itself again without end.
    return object && p.placement_mode != 2 && p.captions[caption_slot::byline].object && !p.byline_placed;
  };
  if (p.page && byline_first()) {
    if (host::failed(status = do_caption(c, caption_slot::byline))) return status;
  }
  // 2.
  if (!p.page) {
    // Starting a page can run through methods that change these two fields. They are saved here
    // and put back before the status is checked, and table_breaks is 0 in between.
    const int32_t breaks = p.table_breaks, mode = p.placement_mode;
    p.table_breaks = 0;
    if (c->output_agent) {
      status = send_items(c->output_agent, psel::new_page, {int_item(pattr::page_break, 1)});
    } else {
      status = send_items(document, psel::new_page, {});
    }
    p.table_breaks = breaks;
    p.placement_mode = mode;
    if (host::failed(status)) return status;
    // A page text handed over while no page was open is released here and does not go onto the
    // page just begun.
    if (p.placement_mode == 2) return object ? release(object) : status;
    if (p.page && byline_first()) {
      if (host::failed(status = do_caption(c, caption_slot::byline))) return status;
    }
  }
  // 3.
  if (object) {
    ItemList handed{int_item(pattr::placement_mode, p.placement_mode)};
    // The space collected since the last object now belongs to this one, and the counter is
    // cleared for the next. An object with flag 1 gets the space too but leaves it standing,
    // because the object after it starts at the same height and needs the same space.
    if (flags & 8) {
      handed.add(double_item(pattr::space_before, p.second_space));
      p.second_space = 0;
      p.second_space_seen = 0;
    } else {
      handed.add(double_item(pattr::space_before, p.space_before));
      if (!(flags & 1)) {
        p.space_before = 0;
        p.space_before_seen = 0;
      }
    }
    if (host::failed(status = set_attributes(object, handed))) return status;
  }
  // 4.
  Object* q = p.pending;
  Object* previous = p.previous;
  const int32_t f = p.pending_flags;
  p.previous = q;
  p.pending = object;
  p.pending_flags = flags;
  CaptionSlot& number_slot = p.captions[caption_slot::page_number];
  CaptionSlot& date_slot = p.captions[caption_slot::date];
  // A page number or date handed over again while it is still waiting is placed as q in this call.
  // Leaving it pending as well would place it twice.
  if (q && q == object && (is_cell(q, number_slot.object) || is_cell(q, date_slot.object)))
    p.pending = nullptr;
  // 5.
  if (!object && (flags & 4)) {
    // Reached from doc_vspace for a missing space. The last object is the waiting one or else the
    // last on the page, and it stops keeping with what follows unless it is marked never_split.
    Object* last = q ? q : (p.page && p.page->objects.count
                                ? static_cast<Object*>(p.page->objects.items[p.page->objects.count - 1])
                                : nullptr);
    if (last && get_int(last, pattr::keep_next, 0) != never_split)
      if (host::failed(status = set_int(last, pattr::keep_next, 0))) return status;
  }
  // 6.
  if (!q) return status;
  const int32_t width_on_entry = p.available_width;
  // Step 11.3 may narrow the available width to make room for the page number. Returns from here
  // on go through this function, so that the narrowing lasts for this one object.
  const auto done = [&](Status s) {
    p.available_width = width_on_entry;
    return s;
  };
  // 7.
  ItemList edges{int_item(pattr::position, p.first_row ? 0x400004 : 0),
                 result_item(pattr::taken, host::type::int32), int_item(pattr::at_once, 1)};
  if (host::failed(status = send_attributes(q, psel::set_edges, edges))) return done(status);
  const int32_t taken = item_int(edges[1]);
  // The first-row position is offered to one object after another until one takes it.
  if (p.first_row && taken) p.first_row = 0;
  // 8.
  ItemList read{result_item(pattr::slots, host::type::address),
                result_item(pattr::title_of, host::type::object),
                result_item(pattr::control, host::type::character),
                result_item(pattr::space_before, host::type::real),
                result_item(pattr::section, host::type::int32),
                result_item(pattr::same_line, host::type::int32),
                result_item(pattr::bottom_up, host::type::int32)};
  // The attributes are asked for one at a time, because an object that lacks one of them would
  // make a joint request fail. An attribute that cannot be read keeps its initial item, and for
  // the space the type is checked before the value is used.
  for (int32_t i = 0; i < read.count(); ++i) {
    ItemList one{read[static_cast<size_t>(i)]};
    if (!host::failed(get_attributes(q, one))) read[static_cast<size_t>(i)] = one[0];
  }
  const auto* slots = static_cast<const AttributeItem*>(item_object(read[0]));
  Object* title_of = static_cast<Object*>(item_object(read[1]));
  const char control = static_cast<char>(read[2].value.integer);
  const double s = read[3].type == host::type::real ? item_double(read[3]) : 0.0;
  const int32_t section = item_int(read[4]);
  const int32_t same_line = item_int(read[5]);
  const bool bottom_up = item_int(read[6]) != 0;
  const FontRecord* font = slots && slots[pslot::font].type && slots[pslot::font].value.address
                               ? static_cast<const FontRecord*>(slots[pslot::font].value.address)
                               : c->default_font;
  const char just = slots && slots[pslot::just].type ? static_cast<char>(item_int(slots[pslot::just])) : 0;
  const int32_t h = line_height(font);
  // 9.
  if (p.row_controls || control == '-') {
    if (control >= '1' && control <= '9') {
      // The line height is divided first, so the steps are whole units: h 50 and control 3 move
      // the page down by 8 * 3 = 24, not 25.
      p.y += (h / 6) * (control - '0');
    } else if (control == 'B' || control == 'b') {
      p.y += h;
    } else if (control == '-' && slots) {
      p.y += item_int(slots[pslot::border_width]);
    }
  }
  // Set after the test above, so the object that takes the edges does not have its own control
  // applied, apart from a minus sign. The rows after it do.
  if (taken && !title_of) p.row_controls = 1;
  // 10.
  MeasureRecord r;
  if (host::failed(status = measure(q, 1, &r))) return done(status);
  if (r.width != 0) {
    // The first object with a width on an empty page starts the block. It is measured a second
    // time because the block_start attribute just set can change its size.
    if (p.placed == 0 && !p.page_opening) {
      if (host::failed(status = set_int(q, pattr::block_start, 1))) return done(status);
      p.block_start_y = p.y;
      if (host::failed(status = measure(q, 1, &r))) return done(status);
    }
    p.placed = 1;
  } else if (p.placed <= 0 && r.descent > 0) {
    // While nothing with a width stands on the page, an object that has a descent but no width is
    // left off it. State -2 lets one such object through and turns into -1.
    if (p.placed != -2) return done(status);
    p.placed = -1;
  }
  // A row taller than the page body has shown its first part on earlier pages: what is left
  // is measured here.
  PageState::TallRow& tall = p.tall_row;
  if (q == tall.row) {
    // With a total of 2500 units and 900 already shown, 1600 are left. The part is taken to be the
    // last one until step 15.3 finds that it does not fit either.
    r.ascent = tall.height = tall.total - tall.skip;
    r.descent = 0;
    tall.last = 1;
  }
  int32_t w = r.width, a = r.ascent, d = r.descent;
  const bool bottom = (r.flags & bottom_anchored) || bottom_up;
  // 11.
  int32_t m = 0, g = 0, e = 0;
  bool date_here = false;
  const bool number_on = number_slot.object != nullptr;
  if ((number_on || date_slot.object) && !bottom) {
    // 11.1.
    const int32_t t = std::max(p.number_ascent + p.number_descent, p.date_ascent + p.date_descent);
    // 11.2.
    int32_t right_end;
    // With enough top margin the page number and date go above the body: ascent 30 and descent 10
    // give t = 40 and m = 30 - 80 = -50. A nonzero m marks this case in the steps below, and q's
    // line is then treated as full.
    if (c->page_side_style_offsets[2] > 2 * t) {
      right_end = p.available_width;
      m = std::max(p.number_ascent, p.date_ascent) - 2 * t;
    } else {
      // The right end of q's text, by its justification. With 1000 units available and a width of
      // 400 it is 1000 for R, 700 for C and 400 otherwise.
      right_end = just == 'R'   ? p.available_width
                  : just == 'C' ? p.available_width / 2 + w / 2
                                : w;
    }
    int32_t left = p.available_width;
    // 11.3.
    if (number_on) {
      g = p.available_width - p.number_width;
      const int32_t k = std::max(p.number_gap, 2 * (font ? font->zero_width : 0));
      left = g - k;
      // With room in the right margin the number stands outside the text width and q keeps its
      // full line. Otherwise a line that reaches into the number's gap is measured again with a
      // smaller width. The size record is cleared first, since it was made for the wider line.
      if (c->page_side_style_offsets[1] > k + p.number_width) {
        g = p.available_width + k;
        left = p.available_width;
      } else if (right_end > left) {
        p.available_width = left;
        if (void* record = size_record(q, 1, &status)) std::fill_n(static_cast<int32_t*>(record), 4, 0);
        if (host::failed(status = measure(q, 1, &r))) return done(status);
        w = r.width;
        a = r.ascent;
        d = r.descent;
        if (p.pending == number_slot.object) p.pending = nullptr;
      }
      p.available_width = left;
    }
    // 11.4.
    if (date_slot.object && q != date_slot.object) {
      e = left - p.date_width;
      const int32_t k = std::max(p.date_gap, 3 * (font ? font->zero_width : 0));
      // The date joins the line if it stands in the margin or if q's text ends before the date's
      // gap. Otherwise it stays in its slot for a later object.
      if (m != 0 || right_end < e - k) {
        date_here = true;
        // In the body the line has to be high enough for both, so the date's ascent and descent
        // enter into q's. In the margin q's own size is left alone.
        if (m == 0) {
          if (w != 0) {
            a = std::max(a, p.date_ascent);
            d = std::max(d, p.date_descent);
          } else {
            a = p.date_ascent;
            d = d + p.date_descent;
          }
        }
        if (p.pending == date_slot.object) p.pending = nullptr;
      }
    }
  }
  // 12.
  if (f & 8) {
    if (host::failed(status = set_int(q, pattr::x, p.available_width - w))) return done(status);
  }
  // The date handed over alone (no title shares its line) while the page texts stand in the
  // top margin goes there too, beside the page number, and takes no line of the body.
  const bool date_in_margin = (f & 8) && m != 0;
  int32_t baseline = 0;
  if (bottom) {
    // 13.
    Object* b = p.last_bottom;
    // Objects anchored at the bottom are stacked upwards: bottom_y falls by the space, then by
    // leading, descent and ascent. Those added later therefore stand above the earlier ones, and
    // bottom_limit follows so that the text from above stops a line short of them.
    p.last_bottom = q;
    p.bottom_y -= space_units(h, p.line_height_below, s);
    p.line_height_below = h;
    if (host::failed(status = set_int(q, pattr::top_y, p.bottom_y))) return done(status);
    int32_t l = s == 0 ? get_leading(font, &p.last_below, &r) : 0;
    baseline = p.bottom_y - l - d;
    if (f & 1) {
      if (host::failed(status = set_int(q, pattr::pad_below, l))) return done(status);
    } else {
      p.bottom_y -= l + d + a;
      p.last_below = r;
      if (l != 0 && b) {
        // The leading is shared between the two neighbours, half as padding below q and half above
        // the object under it. An odd unit is lost in the padding: 7 gives 3 and 3.
        l /= 2;
        if (host::failed(status = set_int(q, pattr::pad_below, l))) return done(status);
        if (host::failed(status = set_int(b, pattr::pad_above, l))) return done(status);
      }
    }
    p.bottom_limit = p.bottom_y - h;
  } else if (date_in_margin) {
    baseline = m;
  } else if (same_line) {
    // 14.
    baseline = p.y - p.last_above.descent;
    // p.y is the lower edge of the line before, so taking off its descent gives back its baseline.
    // Neither p.y nor last_above changes, which lets several objects follow on the same line.
    if (host::failed(status = set_int(q, pattr::top_y, baseline - p.last_above.ascent)))
      return done(status);
  } else {
    // 15.1.
    const int32_t space = space_units(h, p.line_height_above, s);
    p.y += space;
    // An object with flag 1 does not count as the line above. The next one still takes its space
    // and leading from the line before both.
    if (!(f & 1)) p.line_height_above = h;
    const int32_t reserve = p.immediate_render > 0
                                ? 0
                                : p.bottom_reserve + p.extra_reserve +
                                      p.captions[caption_slot::bottom].height;
    if (host::failed(status = set_int(q, pattr::top_y, p.y))) return done(status);
    int32_t l = s == 0 ? get_leading(font, &p.last_above, &r) : 0;
    baseline = l + p.y + a;
    if (number_on && m == 0) baseline = std::max(baseline, p.number_ascent);
    // 15.2.
    if (p.same_baseline) {
      // An object with flag 1 leaves its top here for the one that follows: top 120 and an ascent
      // of 30 put the follower's baseline at 150. As 0 means that nothing was left, a top of 0 is
      // stored as -1.
      baseline = (p.same_baseline == -1 ? 0 : p.same_baseline) + a;
      p.same_baseline = 0;
    }
    if (f & 1) {
      p.same_baseline = baseline - a;
      if (p.same_baseline == 0) p.same_baseline = -1;
    }
    // 15.3.
    int32_t kind = 0;
    if (p.page_top == 0 && !number_on && !p.in_page_started && !p.in_implicit_new_page &&
        p.sectioned && baseline + d > p.bottom_limit - reserve) {
      // Kind 1 ends the page through implicit_new_page and is considered before kind 2, the
      // physical break. If implicit_new_page answers -1, step 15.4 falls back to the physical
      // break.
      kind = 1;
    } else if (p.count_placed != 0 &&
               ((baseline + d > p.bottom_limit - reserve && !p.bottom_caption) ||
                baseline + d > p.bottom_limit)) {
      // Needs something placed already, so that an object too tall for an empty page is placed
      // there and not moved on forever. With a limit of 1000 and a reserve of 80, a line ending at
      // 950 breaks the page, unless bottom_caption is set and the bare limit counts.
      kind = 2;
    }
    // A row that no page holds whole shows what fits here; the page is ended as any page
    // that a table goes on from (titles, head rows, footnotes and number on the next), and
    // the rest of the row is placed again there.
    const int32_t room = p.bottom_limit - reserve - (p.y + l);
    if (kind && room >= std::max(h, 1) && a + d > room && starts_its_page(p, q, section)) {
      // The total is recorded with the first part. On later pages the row is already known, and a
      // and d hold what is left, so they must not overwrite it.
      if (tall.row != q) {
        tall = PageState::TallRow{};
        tall.row = q;
        tall.total = a + d;
      }
      tall.height = room;
      tall.last = 0;
      if (p.first_top < 0) p.first_top = l + p.y;
      if (p.column_top < 0) p.column_top = l + p.y;
      baseline = l + p.y + room;
      p.y = baseline;
      p.last_above = r;
      // To what follows, the part looks like a line that ends exactly at p.y.
      p.last_above.ascent = room;
      p.last_above.descent = 0;
      p.placed = 1;
      p.sectioned = 1;
      if (p.page_top == -1) p.page_top = 0;
      if (p.across_width == 0) p.across_x = 0;
      ItemList at{int_item(pattr::y, baseline), int_item(pattr::across_x, p.across_x),
                  int_item(pattr::on_page, p.page->page_number)};
      if (host::failed(status = set_attributes(q, at))) return done(status);
      add_gen_obj(&p.page->objects, q);
      ++p.count_placed;
      // The page releases the row when it is drawn; the next page places it again.
      if (host::failed(status = send_items(q, host::selector::bind, {}))) return done(status);
      // The row and the object handed over now live on in this call's variables alone. Anything
      // placed while the page ends finds nothing pending and cannot place them a second time.
      p.pending = nullptr;
      p.previous = nullptr;
      p.pending_flags = 0;
      // Nothing is carried: the row keeps with nothing while its page ends.
      const int32_t keep = get_int(q, pattr::keep_next, 0);
      if (host::failed(status = set_int(q, pattr::keep_next, 0))) return done(status);
      status = implicit_new_page(c, 0);
      // The keep value is put back even if ending the page failed, and the page's failure is the
      // one reported first.
      const Status kept = set_int(q, pattr::keep_next, keep);
      if (host::failed(status) || host::failed(status = kept)) return done(status);
      // The lines the page drew tell where the next part starts; a row whose lines made no
      // headway shows the next page's worth below the last part.
      const bool going_on = tall.row == q;
      if (going_on) {
        // With 900 units shown from skip 0, a next of 870 makes the following part start at 870.
        // If next has not moved beyond skip, the part starts at 900.
        tall.skip = tall.next > tall.skip ? tall.next : tall.skip + tall.height;
        // Text beyond the measured height (measured no further than a page) makes the row
        // longer, with a quarter line under its last line.
        tall.total = std::max(tall.total, tall.end + h / 4);
      }
      // Either nothing of the row is left or another row has taken over the record. The reference
      // bound above is released, and the call finishes with the object it was given.
      if (!going_on || tall.skip >= tall.total) {
        if (going_on) tall = PageState::TallRow{};
        status = release(q);
        if (!host::failed(status)) status = object ? place_(c, object, flags) : place_(c, nullptr, 0);
        return done(status);
      }
      p.placement_mode = 1;
      // This hands the row over again as pending. The next call, with the object or with null,
      // then places it, and may come back here for a further part.
      status = place_(c, q, f);
      if (!host::failed(status)) status = object ? place_(c, object, flags) : place_(c, nullptr, 0);
      if (!host::failed(status)) p.placement_mode = 0;
      return done(status);
    }
    // 15.4.
    if (kind) {
      p.pending = nullptr;
      p.previous = nullptr;
      p.pending_flags = 0;
      int32_t broke = 0;
      if (kind == 1) broke = implicit_new_page(c, object ? 0 : 2);
      if (kind == 2 || broke == -1) {
        if (host::failed(status = break_physical_page(c))) return done(status);
      } else if (broke != 0) {
        return done(broke);
      }
      // With table_breaks set, q and the object given are not placed again from here.
      if (kind == 1 && p.table_breaks) return done(host::status::ok);
      // q and the given object go onto the new page in placement mode 1; page texts that an
      // implicit new page leaves behind are dropped.
      p.placement_mode = 1;
      const auto again = [&](Object* o, int32_t o_flags) {
        if (kind == 1 && get_int(o, pattr::placement_mode, 0) == 2 && !p.keep_together_off)
          return release(o);
        return place_(c, o, o_flags);
      };
      // The order on the new page is that of the old one: q becomes pending, and the object after
      // it, or a null one, pushes it out. Mode 1 is taken back to 0 if both calls succeed.
      status = again(q, f);
      if (!host::failed(status)) status = object ? again(object, flags) : place_(c, nullptr, 0);
      if (!host::failed(status)) p.placement_mode = 0;
      return done(status);
    }
    // 15.5.
    if (section != 0) p.sectioned = 1;
    if (p.page_top == -1) p.page_top = 0;
    if (f & 1) {
      // 15.6.
      if (host::failed(status = set_int(q, pattr::pad_above, l))) return done(status);
      // The space is taken back, so the next object starts at the same height. The leading is kept
      // as padding above q.
      p.y -= space;
    } else {
      // 15.7.
      if (p.first_top < 0) p.first_top = l + p.y;
      if (p.column_top < 0) p.column_top = l + p.y;
      // Moves to the lower edge of q: from 100, with leading 4, ascent 30 and descent 10, to 144.
      // The padding set below splits the leading between the neighbours but does not move this
      // position.
      p.y += l + a + d;
      // 15.8.
      if (l != 0 && previous) {
        const uint32_t before_flags = p.last_above.flags;
        if (!(before_flags & 8) || !(r.flags & 4) || (before_flags & 0x200000)) {
          l /= 2;
          if (host::failed(status = set_int(q, pattr::pad_above, l))) return done(status);
          if (host::failed(status = set_int(previous, pattr::pad_below, l))) return done(status);
        }
      } else if (l != 0 && !previous && p.immediate_render < 0 && (p.last_above.flags & 8) &&
                 !(r.flags & 4) && p.last_above.width && r.width) {
        if (host::failed(status = set_int(q, pattr::pad_above, l))) return done(status);
      }
      // 15.9.
      p.last_above = r;
    }
  }
  // 16.
  if (p.across_width == 0) p.across_x = 0;
  if (host::failed(status = set_int(q, pattr::y, baseline))) return done(status);
  if (host::failed(status = set_int(q, pattr::across_x, p.across_x))) return done(status);
  // 17. Contents entries not yet landed land here (psotoc.cpp).
  const bool byline = q == p.captions[caption_slot::byline].object;
  if ((p.last_node && !p.last_node->sheet_number) || byline) {
    int32_t top = baseline - a, height = a + d;
    if (get_int(q, pattr::block_start, 0)) {
      // A block start reaches up to the top of the page: top 60 and height 40 become top 0 and
      // height 100.
      height += top;
      top = 0;
    }
    status = land_contents(c, p.column_x + p.across_x, top,
                           p.across_width ? p.across_width : p.available_width, height, byline);
    if (host::failed(status)) return done(status);
  }
  // 18.
  if (q != number_slot.object) {
    // An object that already carries a page number is not listed a second time, and the reference
    // held here is released. The cell in the page number slot is left out of this step, since step
    // 19 enters it in the list.
    if (get_int(q, pattr::on_page, 0) > 0) {
      status = release(q);
    } else {
      add_gen_obj(&p.page->objects, q);
      ++p.count_placed;
      status = set_int(q, pattr::on_page, p.page->page_number);
    }
    if (host::failed(status)) return done(status);
  }
  // 19.
  if (m != 0) baseline = m;
  if (number_slot.object && !bottom) {
    Object* number = number_slot.object;
    ItemList at{int_item(pattr::y, baseline), int_item(pattr::x, g),
                int_item(pattr::on_page, p.page->page_number)};
    if (host::failed(status = set_attributes(number, at))) return done(status);
    add_gen_obj(&p.page->objects, number);
    // The page's object list has the cell now. Clearing the slot without a release hands it over
    // and keeps it from being placed again.
    number_slot = CaptionSlot{};
  }
  if (date_here) {
    Object* date = date_slot.object;
    MeasureRecord dr;
    if (host::failed(status = measure(date, 1, &dr))) return done(status);
    ItemList at{int_item(pattr::y, baseline), int_item(pattr::x, e),
                int_item(pattr::on_page, p.page->page_number)};
    if (host::failed(status = set_attributes(date, at))) return done(status);
    add_gen_obj(&p.page->objects, date);
    date_slot = CaptionSlot{};
  }
  // 20.
  if (!object && p.immediate_render != 0 && !p.first_row) status = draw_sofar(c);
  // 21.
  return done(status);
}

// ---- vspace (2164)

Status doc_vspace(void* object, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  gendoc::DocumentFields& g = generic(object, class_argument);
  if (g.failed) return rc_quiet;
  PrintContext* c = g.print_context;
  PageState& p = c->page;
  // 1.
  if (p.placed == -2) return method_tail(g, host::status::ok);
  // 2.
  const AttributeItem* given = find_item(list, count, pattr::space_before);
  const double lines = given ? item_double(*given) : 1.0;
  const int32_t second = find_int(list, count, pattr::bottom_up, 0);
  // The flag defaults to 1, so a space given without one shuts out later requests until place_
  // hands the space to an object. A space given with flag 0 can still be replaced by a larger one.
  const int32_t flag = find_int(list, count, pattr::space_flag, 1);
  // 3.
  if (p.space_before_seen) return method_tail(g, host::status::ok);
  // 4.
  if (wzmis(lines)) return method_tail(g, place_(c, nullptr, 4));
  // 5.
  double& space = second ? p.second_space : p.space_before;
  int32_t& seen = second ? p.second_space_seen : p.space_before_seen;
  // Spaces are not added up; the larger size wins, whatever its sign. After 1.5 lines with flag 0,
  // a request for -2 replaces it and a request for 1 changes nothing.
  if (std::fabs(lines) > std::fabs(space)) {
    space = lines;
    seen = flag;
  }
  return method_tail(g, host::status::ok);
}

// ---- spacing of elements

Status handle_space(PrintContext* c, AttributeItem* list, int32_t count, int32_t which) {
  // Serves both ends of an element: which 8 asks for the space after it, another value handles the
  // space before and the lines to be kept together. The latter may start a new page, so it has to
  // run before the element's own cell is made.
  PageState& p = c->page;
  Object* document = c->document;
  // 1.
  const int32_t before = find_int(list, count, pattr::space_before_lines, 0);
  const int32_t after = find_int(list, count, pattr::space_after, 0);
  int32_t together = find_int(list, count, pattr::lines_together, 0);
  // Inside an open cell no page can be started, so the wish to keep lines together is ignored
  // there.
  if (get_object(document, gendoc::doc_attr::current_cell)) together = 0;
  // 2.
  if (which == 8) {
    if (after == 0) return host::status::ok;
    return send_items(document, psel::vspace, {double_item(pattr::space_before, after)});
  }
  // 3.
  const double lines = together + std::max(p.space_before - before, 0.0);
  // The line count above is taken before this vspace call, which may change p.space_before. With 3
  // lines together, 2 lines of space collected and 1 asked for, 3 + 1 = 4 lines must fit.
  Status status = host::status::ok;
  if (before != 0) status = send_items(document, psel::vspace, {double_item(pattr::space_before, before)});
  if (host::failed(status) || together == 0) return status;
  // The waiting object is placed first, because p.y does not include it and the test below would
  // find too much room.
  if (host::failed(status = place_(c, nullptr, 0))) return status;
  const int32_t resolution = c->size_resolution;
  // Extra room for each line that grows with the resolution: at 300 units, u is 14 and v is 2. A
  // line height of 40 then counts as 40 + 28 + 2 = 70, and four lines need 280.
  const int32_t u = 7 * resolution / 150, v = resolution / 150;
  ItemList asked{result_item(gendoc::doc_attr::current_slots, host::type::address)};
  get_attributes(document, asked);
  const auto* slots = static_cast<const AttributeItem*>(item_object(asked[0]));
  const FontRecord* font = slots && slots[pslot::font].value.address
                               ? static_cast<const FontRecord*>(slots[pslot::font].value.address)
                               : c->default_font;
  const int32_t h = line_height(font);
  if (p.y + (h + 2 * u + v) * lines > p.bottom_limit - p.bottom_reserve - u - v)
    status = implicit_new_page(c, 1);
  // An answer of -1 is not a failure here: the element simply goes on where it is.
  return status == -1 ? host::status::ok : status;
}

// ---- caption slots

Status do_caption(PrintContext* c, int32_t index) {
  PageState& p = c->page;
  CaptionSlot& slot = p.captions[index];
  // 1.
  if (!slot.object) return host::status::ok;
  // 2.
  const int32_t mode = p.placement_mode;
  // Mode 2 marks the caption as a page text. place_ copies it to the object, and it also keeps the
  // byline from being requested again during the call. The former mode is restored at the end,
  // also after a failure.
  p.placement_mode = 2;
  Status status = host::status::ok;
  // 3.
  if (index == caption_slot::byline)
    status = send_items(c->document, psel::vspace, {double_item(pattr::space_before, 1.5)});
  // 4.
  Object* caption = slot.object;
  if (!host::failed(status)) {
    const int32_t flags = index == caption_slot::left || index == caption_slot::right ? 1
                          : index == caption_slot::date                                ? 8
                                                                                       : 0;
    status = place_(c, caption, flags);
  }
  if (!host::failed(status) && index == caption_slot::byline) {
    status = send_items(c->document, psel::vspace, {double_item(pattr::space_before, 0.75)});
    p.byline_placed = 1;
  }
  // 5.
  if (!host::failed(status)) {
    // An unkept caption leaves its slot without a release, as its reference went to the placement.
    // A kept one is bound, so that the slot still has its own when the page lets go of the object.
    // The comparison covers a slot that place_ has meanwhile emptied.
    if (!slot.keep) slot = CaptionSlot{};
    if (slot.object == caption) status = bind(caption);
  }
  // 6.
  p.placement_mode = mode;
  return status;
}

// ---- destination names: "dest", "dest1" ... "dest9", "dest10" ...

Status increment_anchor(PrintContext* c) {
  GenString& name = c->anchor_base;
  int32_t i = name.length - 1;
  bool changed = false;
  while (i >= 0 && name.data[i] >= '0' && name.data[i] <= '9') {
    if (name.data[i] < '9') {
      ++name.data[i];
      changed = true;
      break;
    }
    // A nine turns to zero and the carry goes to the digit on its left: dest19 becomes dest10 and
    // then dest20.
    name.data[i] = '0';
    --i;
  }
  if (changed) return host::status::ok;
  // When the loop ends without a change, i stands just before the trailing digits, or at -1 if the
  // name has nothing else. So dest99 goes through dest00 and dest10 to dest100, while a name
  // without digits at its end gets a 1 appended.
  if (i < name.length - 1) {
    // A run of nines turned to zeros: its first becomes 1 and a 0 goes on the end.
    name.data[i + 1] = '1';
    append_gen_string(nullptr, c->pool, &name, "0", 1, gen::no_split, gen::raw_append);
  } else {
    append_gen_string(nullptr, c->pool, &name, "1", 1, gen::no_split, gen::raw_append);
  }
  return host::status::ok;
}

}  // namespace kel::printer
