// RTF.TCELL: a cell writes its definition (borders, vertical merge and alignment, shading,
// right boundary) in its row's first pass and its paragraph and text in the second; a cell
// spanning rows leaves a merge record in its column's slot, from which the rows below write
// the continuation cells. A held cell (rtfheld.h) is written by the same steps. Lengths are
// twips.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "common/attrs.h"
#include "common/classarg.h"
#include "common/classload.h"
#include "common/fontrec.h"
#include "common/prtctx.h"
#include "common/styleslots.h"
#include "gendoc/gentcell.h"
#include "host/services.h"
#include "markup/mrkelem.h"
#include "markup/mrkstr.h"
#include "rtf/rtfdoc.h"
#include "rtf/rtfenv.h"
#include "rtf/rtfheld.h"
#include "rtf/rtftbl.h"
#include "rtf/rtftext.h"
#include "rtf/rtftpart.h"
#include "rtf/rtfwrite.h"

namespace kel::rtf::tbl {

namespace {

// A cell object with its parent data, kept together because a cell object can be sent messages and
// changed while it is written. A held cell has no object, so the steps below take a null CellSelf
// for it and skip whatever needs one.
struct CellSelf {
  Object* object;
  gendoc::CellFields& g;
  markup::MarkupCellFields& m;
};

// What writing a cell reads of it: a cell object's fields, or a held cell's.
struct CellView {
  gendoc::ColumnLayout* first_column;
  int32_t column_span;
  int32_t row_span;
  const AttributeItem* slots;  // its own resolved slots, else its environment's
  PrintContext* print_context;
  uint32_t edge_bits;
  uint32_t rules;
  char vertical_just;
  // Null when there is no text, and text_length is then 0. The length decides where the text ends:
  // a held cell's text runs straight on into its link.
  const char* text;
  int32_t text_length;
  // A held cell's link; a cell object's is read from it.
  std::string_view link;
  int32_t link_flag;
};

// Takes a snapshot: a later change to g's edges or rules does not reach the view, which is why
// cell_definition copies both again after it changes them.
CellView view_of(const gendoc::CellFields& g) {
  return {g.first_column,
          g.column_span,
          g.row_span,
          g.slots ? g.slots : g.environment_slots,
          g.print_context,
          g.edge_bits,
          g.size.rules,
          static_cast<char>(g.size.vertical_just),
          g.text.data,
          g.text.data ? g.text.length : 0,
          {},
          0};
}

// Text and link share one buffer, the link directly after the text: with text_length 5 and
// link_length 8 the link is bytes 5 to 12. The view points into h, so h must outlive it.
CellView view_of(const HeldCell& h, PrintContext* c) {
  return {h.first_column,
          h.column_span,
          1,
          h.slots,
          c,
          h.edge_bits,
          h.rules,
          h.vertical_just,
          h.text_length ? h.text : nullptr,
          h.text_length,
          {h.text + h.text_length, static_cast<size_t>(h.link_length)},
          h.link_flag};
}
// Column numbers start at 1 and slots at 0, so column 3 has slot 2. A missing column gives -1,
// which callers must rule out before they index with it.
int32_t slot_of(const gendoc::ColumnLayout* column) { return column ? column->number - 1 : -1; }

// Writes the merge records of the slots from `from` to `to` (exclusive) in this pass.
void merged_cells(Writer& out, MergeArray& merges, int32_t from, int32_t to, int32_t pass,
                  bool keepn) {
  // A negative `from` is raised to 0 and an end beyond the array stops at its size. An empty slot
  // advances by one, a record by its span.
  for (int32_t s = std::max(from, 0); s < to && s < static_cast<int32_t>(merges.slots.size());) {
    MergeRecord* record = merges.slots[static_cast<size_t>(s)].get();
    if (!record) {
      ++s;
      continue;
    }
    if (pass == 0) {
      out.add(record->definition, piece::line_end);
    } else {
      // The pieces refer to the record's own strings, so the record must live until they are
      // flushed.
      out.add(record->start, 0);
      if (keepn) out.add("\\keepn", piece::transcode);
      out.add(record->end, piece::line_end);
      // The count goes down in the second pass only, so both passes of a row write the same
      // continuation cells. A cell spanning 3 rows starts at 2; the second row below brings it to
      // 0 and marks the record done, without freeing it here.
      if (--record->remaining <= 0) record->done = true;
    }
    // A record covers all columns of its cell and stands in the first one's slot. A span of 0
    // still moves on by one, without which the loop would not end.
    s += std::max(record->span, 1);
  }
}

// The next column after slot visible in the current panel, as a slot; -1 for none.
int32_t next_visible_slot(const CellView& v, int32_t slot) {
  for (gendoc::ColumnLayout* column = v.first_column; column; column = column->next_in_table)
    if (column->number - 1 > slot && !column->excluded) return column->number - 1;
  return -1;
}

// Writes the continuation cells that follow directly after this cell, up to the first slot without
// a live record, where the row's next own cell belongs. Without them the row would have fewer
// cells than its merges need, and the cells after them would move left.
Status trailing_merges(Writer& out, const CellView& v, MergeArray& merges, int32_t pass,
                       bool keepn) {
  // The first slot after the cell's own columns: a cell in column 2 spanning 2 has slot 1, so the
  // search starts at slot 3, which is column 4.
  int32_t s = slot_of(v.first_column) + std::max(v.column_span, 1);
  // In panel -1 the columns that follow in the table need not be the ones shown next, so an empty
  // slot leads on to the next visible column instead of ending the search at once.
  const bool stub = v.first_column && v.first_column->panel == -1;
  const auto size = static_cast<int32_t>(merges.slots.size());
  while (s >= 0 && s < size) {
    MergeRecord* record = merges.slots[static_cast<size_t>(s)].get();
    if (!record && stub) {
      s = next_visible_slot(v, s);
      if (s < 0) break;
      record = merges.slots[static_cast<size_t>(s)].get();
    }
    // The remaining count is set by the spanning cell's own second pass, so a record whose count
    // has run out, or has not been set yet, adds nothing here.
    if (!record || record->remaining <= 0) break;
    if (out.pending() > pending_room && host::failed(out.flush())) return out.status();
    if (pass == 0) {
      out.add(record->definition, piece::line_end);
    } else {
      out.add(record->start, 0);
      if (keepn) out.add("\\keepn", piece::transcode);
      out.add(record->end, piece::line_end);
      if (--record->remaining <= 0) record->done = true;
    }
    s += std::max(record->span, 1);
  }
  return out.status();
}

// One side of a cell: its RTF border word, the bits of the rules that ask for a border line or a
// rule line there, and the bit that says the cell lies on the table's edge on that side.
struct Side {
  const char* word;
  uint32_t line;
  uint32_t edge;
  uint32_t rule;
};
constexpr Side sides[] = {{"\\clbrdrt", 4, 4, 0x40},
                          {"\\clbrdrb", 8, 8, 0x80},
                          {"\\clbrdrl", 1, 1, 0x10},
                          {"\\clbrdrr", 2, 2, 0x20}};

// A cell spanning rows is always an object (s); a held cell spans one row.
Status cell_definition(CellView& v, CellSelf* s, Writer& out, const CellPass& p, int32_t right,
                       KeptCellText* kept) {
  const AttributeItem* table_slots = p.table_slots;
  MergeArray& merges = *p.merges;
  const AttributeItem* slots = v.slots;
  PrintContext* c = v.print_context;
  // 1.
  if (p.counter == 1) merged_cells(out, merges, 0, slot_of(v.first_column), 0, false);
  // 2.
  MergeRecord* record = nullptr;
  const int32_t slot = slot_of(v.first_column);
  if (s && v.row_span > 1 && slot >= 0 && slot < static_cast<int32_t>(merges.slots.size())) {
    gendoc::CellFields& g = s->g;
    // Replaces and frees whatever record the slot held. The new one is filled in stages: its
    // definition in this pass, its counts, start and end in the second.
    merges.slots[static_cast<size_t>(slot)] = std::make_unique<MergeRecord>();
    record = merges.slots[static_cast<size_t>(slot)].get();
    // Asks the table for the last row the cell reaches. The cell takes over that row's edges, so
    // one that reaches down to the table's bottom is framed there as a border and not as an inner
    // line.
    ItemList find{object_item(tattr::start_row, p.row), int_item(tattr::row_count, g.row_span),
                  result_item(tattr::created, host::type::object)};
    if (Status status = send_attributes(p.table, tsel::find_row, find); host::failed(status))
      return status;
    if (auto* last = static_cast<Object*>(item_object(find[2]))) {
      ItemList edges{result_item(tattr::edges, host::type::int32)};
      if (Status status = get_attributes(last, edges); host::failed(status)) return status;
      g.edge_bits |= static_cast<uint32_t>(item_int(edges[0]));
      gendoc::mark_cell_watched(g);
    }
    if (Status status = send(s->object, tsel::set_rules, {int_item(tattr::rules_value, 8)});
        host::failed(status))
      return status;
    // The view was copied before the edges and rules could change, so both are read again; the
    // borders below would otherwise follow the old values.
    v.edge_bits = g.edge_bits;
    v.rules = g.size.rules;
  }
  // 3.
  if (out.pending() > definition_room && host::failed(out.flush())) return out.status();
  const AttributeItem* body = c ? c->body_style : nullptr;
  // A kept definition is reused only if everything compared here is equal. Slots and body style
  // are compared by address, not by content, and `right` counts because it is written into the
  // definition itself.
  if (kept && kept->has_definition && kept->slots == slots && kept->body == body &&
      kept->rules == v.rules && kept->edge_bits == v.edge_bits && kept->right == right &&
      kept->vertical_just == v.vertical_just) {
    out.add(kept->definition, piece::line_end);
    return out.status();
  }
  // Marks where this cell's pieces begin, so that its text can be taken back from the writer. The
  // position means something only until the next flush, hence the flush count beside it.
  const int32_t definition_from = out.pending();
  const int32_t flushes = out.flushes();
  const int32_t border_width = slot_int(table_slots, cslot::border_width);
  const int32_t cell_spacing = slot_int(table_slots, cslot::cell_spacing);
  const int32_t border_colour = slot_int(table_slots, cslot::border_colour);
  // A marked background is passed over: rule lines take the table's background colour, or the
  // body's where the table's is marked.
  const int32_t rule_colour = !colour_marked(table_slots, cslot::background)
                                  ? slot_int(table_slots, cslot::background)
                                  : slot_int(body, cslot::background);
  // The cell's own background wins, then the table's, then the body's. The result fills the cell
  // and also decides which borders would show against it.
  int32_t cell_colour = slot_int(body, cslot::background);
  if (!colour_marked(slots, cslot::background)) {
    cell_colour = slot_int(slots, cslot::background);
  } else if (!colour_marked(table_slots, cslot::background)) {
    cell_colour = slot_int(table_slots, cslot::background);
  }
  // 4.
  const uint32_t lines = v.rules;
  const uint32_t edges = v.edge_bits;
  for (const Side& side : sides) {
    bool frame = false;
    int32_t width = 0, colour = 0;
    // The cases in order: a border on the table's edge uses the border width, one inside uses the
    // cell spacing, both in the border colour; a rule line uses the spacing in the rule colour.
    // With border width 20 and spacing 10, rules 4 give a top line of 20 if edge bit 4 is set,
    // else 10. A line in the cell's own colour is left out, as it would not be seen.
    if ((lines & side.line) && (edges & side.edge) && border_width != 0 &&
        cell_colour != border_colour) {
      frame = true;
      width = border_width;
      colour = border_colour;
    } else if ((lines & side.line) && !(edges & side.edge) && cell_spacing != 0 &&
               cell_colour != border_colour) {
      frame = true;
      width = cell_spacing;
      colour = border_colour;
    } else if ((lines & side.rule) && cell_spacing != 0 && !(lines & no_rule_lines) &&
               cell_colour != rule_colour) {
      frame = true;
      width = cell_spacing;
      colour = rule_colour;
    }
    if (!frame) continue;
    out.add(side.word, piece::transcode);
    out.add("\\brdrs", piece::transcode);
    out.copy((Words() << "\\brdrw" << width).view(), 0);
    out.copy((Words() << "\\brdrcf" << colour).view(), 0);
  }
  // 5.
  out.add("\\cltxlrtb", piece::transcode);
  if (record) {
    // Taken before \clvmgf is added, since that word belongs to the first cell of a merge alone.
    // The rows below get the same borders, followed by \clvmrg.
    record->definition = out.text_since(definition_from);
    out.add("\\clvmgf", piece::transcode);
  }
  // 6.
  char letter = static_cast<char>(slot_int(slots, cslot::vjust));
  // The style's alignment comes first, then the cell's own, then centred. Lowering the case before
  // the test below lets both "M" and "m" become "c".
  if (!letter) letter = v.vertical_just;
  if (!letter) letter = 'C';
  letter = lower(letter);
  // RTF centres a cell's text down its height with "c": a style's "middle" is that.
  if (letter == 'm') letter = 'c';
  Words tail;
  // \cellx gives the cell's right boundary, not its width, and ends the definition, so it must
  // come last.
  tail << "\\clvertal" << letter << "\\clcbpat" << cell_colour << "\\cellx" << right;
  out.copy(tail.view(), piece::line_end);
  if (record) record->definition.append("\\clvmrg").append(tail.view());
  // If a flush came in between, the start of the definition is no longer pending and cannot be
  // read back; the column's kept text then stays as it was.
  if (kept && out.flushes() == flushes) {
    kept->definition = out.text_since(definition_from);
    kept->has_definition = true;
    kept->slots = slots;
    kept->body = body;
    kept->rules = v.rules;
    kept->edge_bits = v.edge_bits;
    kept->right = right;
    kept->vertical_just = v.vertical_just;
  }
  // 7. (the flush is the caller's)
  return out.status();
}

// A text that fart would write unchanged: printable ASCII without the characters RTF
// reserves or an inline function, and without a leading blank (dropped at a line's start
// unless the text is kept as is). Such a text, most cells' text, joins the cell's other
// pieces instead of being written through fart.
constexpr auto passes_fart = [] {
  // Control bytes, 0x7F and all bytes beyond ASCII stay false, so such text takes the way through
  // fart, which handles escapes, special signs and Unicode.
  std::array<bool, 256> passes{};
  for (int b = 0x20; b < 0x7f; ++b) passes[static_cast<size_t>(b)] = b != '\\' && b != '{' && b != '}' && b != '"';
  return passes;
}();

// The text must not be empty, because its first character is read. The protect mode need not be
// asked: without reserved characters esc_rtf writes the same bytes in every mode.
bool unchanged_by_fart(std::string_view text, int32_t as_is) {
  if (!as_is && text.front() == ' ') return false;
  for (const char ch : text)
    if (!passes_fart[static_cast<unsigned char>(ch)]) return false;
  return true;
}

// Writes the second pass in the order RTF needs: merged cells to the left, paragraph and font
// words with an opening brace, the text, then \cell and the closing brace. The part up to the
// opening brace is the same for like cells of a column and can be kept; the text is written each
// time.
Status cell_contents(const CellView& v, CellSelf* s, PutBlock* put, Writer& out,
                     const CellPass& p, bool keepn, KeptCellText* kept) {
  const AttributeItem* table_slots = p.table_slots;
  MergeArray& merges = *p.merges;
  const AttributeItem* slots = v.slots;
  // 1.
  if (p.counter == 1) {
    merged_cells(out, merges, 0, slot_of(v.first_column), 1, keepn);
    if (host::failed(out.flush())) return out.status();
  }
  // 2.
  const int32_t slot = slot_of(v.first_column);
  MergeRecord* record = slot >= 0 && slot < static_cast<int32_t>(merges.slots.size())
                            ? merges.slots[static_cast<size_t>(slot)].get()
                            : nullptr;
  // For a cell spanning 3 rows, 2 rows below still need a continuation cell. A cell of one row
  // drops the pointer, so a record it finds in its slot stays untouched.
  if (record && v.row_span > 1) {
    record->remaining = v.row_span - 1;
    record->span = v.column_span;
  } else {
    record = nullptr;
  }
  // 4, read first: a start kept for the column is taken by whether the cell links.
  std::string_view link;
  int32_t link_flag = 0;
  std::string link_text;
  if (s) {
    // The cell's own link wins with its flag; if it is empty or cannot be read, the style's URL is
    // used with flag 0. The text is copied because `link` is only a view and must last until
    // url_rtf has run.
    ItemList read{result_item(tattr::link, host::type::string),
                  result_item(tattr::link_flag, host::type::int32)};
    if (!host::failed(get_attributes(s->object, read)) && !item_text(read[0]).empty()) {
      link_text = std::string(item_text(read[0]));
      link_flag = item_int(read[1]);
    } else {
      link_text = std::string(slot_text(slots, cslot::url));
    }
    link = link_text;
  } else if (!v.link.empty()) {
    link = v.link;
    link_flag = v.link_flag;
  } else {
    link = slot_text(slots, cslot::url);
  }
  // Linked text has a colour of its own, which is part of the start; this is why the link must be
  // known before a kept start can be chosen.
  const int32_t colour = slot_int(slots, link.empty() ? cslot::foreground : cslot::link_colour);
  const bool linked = !link.empty();
  if (kept && kept->has_start && kept->start_slots == slots && kept->keepn == keepn &&
      kept->linked == linked) {
    out.add(kept->start, 0);
  } else {
    const int32_t start_from = out.pending();
    const int32_t flushes = out.flushes();
    // 3.
    out.add("\\pard\\plain\\intbl", piece::transcode);
    // \keepn is left out of the record: the rows below may lie in another section, and the merge
    // writers add it by their own row's section.
    if (record) record->start = "\\pard\\plain\\intbl";
    if (keepn) out.add("\\keepn", piece::transcode);
    if (slot_int(slots, cslot::weight)) out.add("\\b", piece::transcode);
    if (slot_int(slots, cslot::font_style)) out.add("\\i", piece::transcode);
    if (slot_int(slots, cslot::underline)) out.add("\\ul", piece::transcode);
    // 5.
    const std::string_view pretext = slot_text(slots, cslot::pretext);
    if (!pretext.empty() && is_rtf(pretext.data(), static_cast<int32_t>(pretext.size())))
      out.add(pretext, 0);
    // 6.
    const FontRecord* font = slot_font(slots);
    const int32_t padding = slot_int(table_slots, cslot::cell_padding);
    Words paragraph;
    // \fs counts half points and the font record tenths of a point, so the size is divided by 5:
    // 10 points are 100 tenths and give \fs20. Without a font, both the font number and the size
    // are 0.
    paragraph << "\\sb" << padding << "\\sa" << padding << "\\q"
              << justification_letter(static_cast<char>(slot_int(slots, cslot::just))) << "\\f"
              << (font ? font->font_table_index : 0) << "\\fs" << (font ? font->size_tenths / 5 : 0)
              << "\\cf" << colour;
    // Copied rather than added, because `paragraph` is gone before the writer is flushed.
    out.copy(paragraph.view(), 0);
    out.add("{", piece::transcode);
    if (kept && out.flushes() == flushes) {
      kept->start = out.text_since(start_from);
      kept->has_start = true;
      kept->start_slots = slots;
      kept->keepn = keepn;
      kept->linked = linked;
    }
  }
  // 7, 8.
  std::string joined;  // pieces point into it until the last flush
  // An inhibited cell skips only its text. Its paragraph and \cell are still written, so the row
  // keeps one cell for each definition.
  if (!(v.edge_bits & text_inhibited)) {
    // The cell's own text as it is, unless a pre- or post-image joins it.
    const std::string_view preimage = slot_text(slots, cslot::preimage);
    const std::string_view postimage = slot_text(slots, cslot::postimage);
    std::string_view text = v.text ? std::string_view(v.text, static_cast<size_t>(v.text_length))
                                   : std::string_view();
    if (!preimage.empty() || !postimage.empty()) {
      joined.append(preimage).append(text).append(postimage);
      text = joined;
    }
    const int32_t as_is = text.empty() ? 0 : slot_int(slots, cslot::as_is);
    if (!text.empty() && link.empty() && unchanged_by_fart(text, as_is)) {
      out.add(text, 0);
    } else if (!text.empty()) {
      // fart and url_rtf write through the put block at once, and their append starts its piece
      // list afresh. What is pending must go out first, or the text would come before its own
      // paragraph start.
      if (host::failed(out.flush())) return out.status();
      const int32_t mode = slot_int(slots, cslot::protect);
      const Status status =
          link.empty() ? fart(put, text.data(), static_cast<int32_t>(text.size()), as_is, mode)
                       : url_rtf(put, text.data(), static_cast<int32_t>(text.size()), link.data(),
                                 static_cast<int32_t>(link.size()), link_flag, as_is, mode);
      if (host::failed(status)) return status;
    }
  }
  // 9.
  out.add("\\cell}", piece::line_end | piece::transcode);
  // Follows the closing brace, so it stands outside the cell's group. Text that does not look like
  // RTF is dropped, as it would show up as stray text.
  const std::string_view posttext = slot_text(slots, cslot::posttext);
  if (!posttext.empty() && is_rtf(posttext.data(), static_cast<int32_t>(posttext.size())))
    out.add(posttext, 0);
  if (record) record->end = "{\\cell}";
  // Pieces of a joined text point into it: they go before it does.
  return joined.empty() ? out.status() : out.flush();
}

// Steps 4 on of a cell's render, its visible columns found.
Status write_cell(CellView& v, CellSelf* s, PutBlock* put, const CellPass& p,
                  const Visible& visible) {
  // 4.
  const int32_t columns_part = visible.first->x + visible.width;
  // Visible columns that end at 0 take up no room, so nothing is written; \cellx0 would define a
  // cell without width.
  if (columns_part == 0) return 1;
  // The boundary is counted from the row's left: offset 100, first visible column at 1440 and a
  // visible width of 720 give \cellx2260.
  const int32_t right = p.x_offset + columns_part;
  // 5.
  const bool keepn = p.section != row_set::body;
  const int32_t slot = slot_of(v.first_column);
  // Null when no texts are kept or the slot lies outside them; the cell is then written in full
  // and nothing is kept from it.
  KeptCellText* kept = p.texts && slot >= 0 && slot < static_cast<int32_t>(p.texts->columns.size())
                           ? &p.texts->columns[static_cast<size_t>(slot)]
                           : nullptr;
  // A held cell adds its pieces to its row's; a cell object flushes its own.
  Writer own(put);
  // With a writer passed in, pieces stay pending after this call, so the caller must flush it, and
  // a held cell's text must stay in place until then.
  Writer& out = p.out ? *p.out : own;
  Status status = p.pass == 0 ? cell_definition(v, s, out, p, right, kept)
                              : cell_contents(v, s, put, out, p, keepn, kept);
  if (host::failed(status)) return status;
  if (host::failed(status = trailing_merges(out, v, *p.merges, p.pass, keepn))) return status;
  return p.out ? status : out.flush();
}

}  // namespace

// Runs once per pass for each cell. The list is read by position and must hold every item of
// cell_item. The answer is 1 when none of the cell's columns is visible in the panel, and a
// missing put block or merge array is refused.
Status cell_render(void* object, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  auto& m = parent_data<markup::MarkupCellFields>(object, class_argument);
  CellSelf s{static_cast<Object*>(object), m.generic, m};
  gendoc::CellFields& g = s.g;
  if (!m.put || count < cell_item::count) return host::status::bad_request;
  // The values fill CellPass in the order of its members, so the two orders must change together.
  // Only the size of the counter is used, and 1 marks the row's first cell.
  const CellPass p{item_int(list[cell_item::section]),
                   item_int(list[cell_item::pass]),
                   std::abs(item_int(list[cell_item::counter])),
                   static_cast<const AttributeItem*>(item_object(list[cell_item::table_slots])),
                   static_cast<MergeArray*>(item_object(list[cell_item::merges])),
                   item_int(list[cell_item::x_offset]),
                   static_cast<Object*>(item_object(list[cell_item::table])),
                   static_cast<Object*>(item_object(list[cell_item::row]))};
  if (!p.merges) return host::status::bad_request;
  // 1. An inhibited cell still writes its definition and an empty paragraph: a row whose
  // cells do not match its definitions is not one a reader takes.
  // 2.
  const Visible v = visible_columns(g.first_column, g.column_span);
  if (!v.first) return 1;
  // 3.
  if (p.pass == 0 && g.first_column &&
      (g.first_column->natural_width > g.first_column->total_width || g.column_span > 1)) {
    // Sent in the first pass only, so it happens once per row, for a column whose natural width
    // exceeds its total width or a cell spanning columns.
    if (Status status = send(s.object, tsel::handle_overfull); host::failed(status)) return status;
  }
  // Taken after the overfull handling, so that the view holds the fields as that step leaves them.
  CellView view = view_of(g);
  return write_cell(view, &s, m.put, p, v);
}

// The counterpart of cell_render for a cell without an object: no messages are sent, and the view
// gives it a row span of 1, so it never starts a merge record. The context may be null.
Status held_cell_render(HeldCell& h, PrintContext* c, PutBlock* put, const CellPass& p) {
  // 2.
  const Visible v = visible_columns(h.first_column, h.column_span);
  if (!v.first) return 1;
  // 3. A held cell has no protected blanks for the overfull handling to open: all it would do
  // is start the line breaking's alignment afresh.
  if (p.pass == 0 &&
      (h.first_column->natural_width > h.first_column->total_width || h.column_span > 1) && c)
    c->alignment_offset = 0;
  CellView view = view_of(h, c);
  return write_cell(view, nullptr, put, p, v);
}

// A shorter way for the commonest held cells: it adds the column's kept start, the unchanged text
// and the cell's end. It looks at neither the pass nor the merge records, so it serves only the
// second pass of a row that has no continuation cells to write.
Status held_cell_text(HeldCell& h, const CellPass& p) {
  // Tells the caller to write the cell with held_cell_render instead. Each return of it comes
  // before the first piece is added, so nothing is written twice.
  constexpr Status general = 2;
  // 2, and step 4 of write_cell.
  const Visible v = visible_columns(h.first_column, h.column_span);
  if (!v.first || v.first->x + v.width == 0) return 1;
  const int32_t slot = slot_of(h.first_column);
  // A shared writer is required, because the pieces are left pending for the caller to flush.
  if (!p.texts || !p.out || slot < 0 || slot >= static_cast<int32_t>(p.texts->columns.size()))
    return general;
  // The start must have been kept by an earlier cell of this column in the second pass; until then
  // every cell takes the general way.
  const KeptCellText& kept = p.texts->columns[static_cast<size_t>(slot)];
  const AttributeItem* slots = h.slots;
  // The kept start, where neither the cell nor the kept one links (made from the same slots, the
  // kept one would link by their URL too).
  if (!kept.has_start || kept.start_slots != slots || kept.keepn != (p.section != row_set::body) ||
      kept.linked || h.link_length)
    return general;
  std::string_view text;
  if (!(h.edge_bits & text_inhibited)) {
    if (!slot_text(slots, cslot::preimage).empty() || !slot_text(slots, cslot::postimage).empty())
      return general;
    // An empty text is valid and still gives a cell, made of the start and the end alone.
    text = std::string_view(h.text_length ? h.text : "", static_cast<size_t>(h.text_length));
    if (!text.empty() && !unchanged_by_fart(text, slot_int(slots, cslot::as_is))) return general;
  }
  // 3 to 9 of cell_contents, as it writes them for such a cell.
  Writer& out = *p.out;
  // These pieces must stay the same as those of cell_contents, since cells of one column may be
  // written either way.
  out.add(kept.start, 0);
  if (!text.empty()) out.add(text, 0);
  out.add("\\cell}", piece::line_end | piece::transcode);
  const std::string_view posttext = slot_text(slots, cslot::posttext);
  if (!posttext.empty() && is_rtf(posttext.data(), static_cast<int32_t>(posttext.size())))
    out.add(posttext, 0);
  return out.status();
}

namespace {

constexpr MethodRegistration cell_methods[] = {{tsel::render, &cell_render}};

using kel::stream::field;
using kel::stream::owned_entry;
using kel::stream::owned_string;
constexpr host::AttributeTableEntry cell_attributes[] = {
    owned_string(tattr::link, offsetof(CellOwn, link)),
    field(tattr::link_flag, offsetof(CellOwn, link_flag), host::type::int32),
};
// The link is listed here as well as among the attributes, at the same offset, so that the host
// treats the string as the object's own.
constexpr host::OwnedStringEntry cell_owned[] = {owned_entry(offsetof(CellOwn, link))};

constexpr const char* module_names[] = {"KELRTF  "};

}  // namespace

}  // namespace kel::rtf::tbl

using namespace kel::rtf;
using namespace kel::rtf::tbl;

host::Status rtftcell(host::ClassLoadRequest* request) {
  // Only rendering and the two link fields are added to MARKUP.TCELL. The fields lie in this
  // class's own block, while cell_render is given the parent's data, so cell_contents reads the
  // link through the attributes.
  return kel::load_class(request, {.name_space = "RTF",
                                   .class_name = "TCELL",
                                   .parent = "MARKUP.TCELL",
                                   .module_names = module_names,
                                   .class_flags = 0x801 | host::class_flags::own_block,
                                   .instance_size = sizeof(CellOwn),
                                   .methods = cell_methods,
                                   .attributes = cell_attributes,
                                   .owned_strings = cell_owned});
}
