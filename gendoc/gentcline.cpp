// A GENDOC.TCELL's lines beside their making (gentcell.cpp): the layout's taken from the
// column pass's, as a text the column pass broke into one line that fits the layout's wrap
// width is the same line there (gentcline.h); and an overfull line's protected blanks given up.
#include "gendoc/gentcline.h"

#include <cstring>

#include "common/genfmt.h"
#include "common/prtctx.h"
#include "gendoc/gentcpart.h"
#include "host/services.h"

namespace kel::gendoc::tcell {

// Three shortcuts around breaking a cell's text. The column pass's lines sit in kept_lines[0] and
// the layout's in kept_lines[1]; take_column_line copies the first to the second when one line
// serves both. Across cells, note_memo_lines files column-pass lines in the print context's memo,
// and take_memo_lines brings them back into kept_lines[0], from where the layout can take them in
// turn. In both takers *taken false with an ok status means the caller still has to break the
// text. cell_handle_overfull stands apart: it edits the text itself, so a later breaking finds
// ordinary blanks.
host::Status take_column_line(CellFields& f, host::PoolObject* pool, const GenString& text,
                              const FontRecord* font, const host::AttributeItem* style,
                              char just, char vertical, int32_t mode, int32_t wrap, bool* taken) {
  *taken = false;
  const KeptLines& column = f.kept_lines[0];
  const PrintContext* c = f.print_context;
  // The layout's record holds what a making of its own would: the same justification,
  // vertical justification and page height as well.
  if (column.layout || column.wrap != 0 || column.justification != just ||
      column.vertical_just != vertical || column.page_height != c->page_height ||
      !kept_one_line(column, c, text, font, style, mode, wrap))
    return host::status::ok;
  // Copied before the change, so the column pass's own record stays as it was. With a fit of 250
  // and a wrap of 300 the line is taken and recorded under wrap 300; with a wrap of 200
  // kept_one_line has already refused it.
  KeptLines made = column;
  made.layout = true;
  made.wrap = wrap;
  if (host::failed(keep_lines(f.kept_lines[1], made, pool, text))) return host::status::no_memory;
  *taken = true;
  return host::status::ok;
}

}  // namespace kel::gendoc::tcell

namespace kel::gendoc {

namespace {

// The hash (FNV-1a over the bytes, seeded with the font's address) only chooses the set. Two texts
// falling in one set do no harm, since take_memo_lines compares every field and the bytes
// themselves.
MemoLine* memo_set(LineMemo& memo, const char* text, int32_t length, const FontRecord* font) {
  uint32_t h = 2166136261u ^ static_cast<uint32_t>(reinterpret_cast<uintptr_t>(font) >> 4);
  for (int32_t i = 0; i < length; ++i) {
    h ^= static_cast<unsigned char>(text[i]);
    h *= 16777619u;
  }
  // The remainder by 128 keeps just the low seven bits, so higher bits are folded in first.
  return memo.lines[(h ^ (h >> 13)) % LineMemo::sets];
}

uint32_t rtf_measuring(const PrintContext* c) { return c->flags & print_flags::rtf_measuring; }

}  // namespace

host::Status take_memo_lines(CellFields& f, host::PoolObject* pool, const GenString& text,
                             const FontRecord* font, const host::AttributeItem* style, char just,
                             char vertical, int32_t mode, bool* taken) {
  *taken = false;
  const PrintContext* c = f.print_context;
  // The memo is first allocated by note_memo_lines, so until a line has been noted there is
  // nothing to find. A text longer than text_room is never noted.
  if (!c->line_memo || text.length > KeptLines::text_room) return host::status::ok;
  MemoLine* set = memo_set(*c->line_memo, text.data, text.length, font);
  const int32_t font_id = font ? font->device_font_id : 0;
  int32_t i = 0;
  for (; i < LineMemo::ways; ++i) {
    const MemoLine& m = set[i];
    // The style is not compared, only the font and the other inputs of the breaking; the record
    // made below carries this cell's own style.
    if (m.used && m.text_length == text.length && m.font == font && m.font_id == font_id &&
        m.break_mode == mode && m.justification == just && m.vertical_just == vertical &&
        m.fixed_pitch == f.fixed_pitch && m.margin == c->margin_x_measuring &&
        m.page_height == c->page_height && m.x_scale == c->x_scale && m.y_scale == c->y_scale &&
        m.easel == c->easel && m.rtf_measuring == rtf_measuring(c) &&
        std::memcmp(m.text, text.data, static_cast<size_t>(text.length)) == 0)
      break;
  }
  if (i == LineMemo::ways) return host::status::ok;
  const MemoLine m = set[i];
  std::memmove(set + 1, set, sizeof *set * static_cast<size_t>(i));
  set[0] = m;
  // Marked as a column pass's record with no wrap, which is what take_column_line requires before
  // it passes the line on to the layout.
  const KeptLines made{.layout = false,
                       .justification = just,
                       .vertical_just = vertical,
                       .wrap = 0,
                       .break_mode = mode,
                       .margin = m.margin,
                       .page_height = m.page_height,
                       .x_scale = m.x_scale,
                       .y_scale = m.y_scale,
                       .easel = m.easel,
                       .font = font,
                       .font_id = font_id,
                       .style = style,
                       .lines = {m.lines[0], m.lines[1], m.lines[2], m.lines[3], m.lines[4],
                                 m.lines[5], m.lines[6]},
                       .one_line = m.one_line,
                       .line_skipped = m.line_skipped,
                       .line_length = m.line_length,
                       .fit = m.fit};
  if (host::failed(tcell::keep_lines(f.kept_lines[0], made, pool, text)))
    return host::status::no_memory;
  *taken = true;
  return host::status::ok;
}

void note_memo_lines(const CellFields& f, const KeptLines& kept) {
  PrintContext* c = f.print_context;
  // Only column-pass lines broken without a width are noted, as take_memo_lines hands them out
  // with wrap 0. The length test also guards the copy into the fixed text array at the end.
  if (!kept.kept || kept.layout || kept.wrap != 0 || kept.text_length > KeptLines::text_room)
    return;
  if (!c->line_memo) {
    void* block = c->pool->allocate(c->pool, sizeof(LineMemo), 0);
    if (!block) return;  // lines not kept here are made again
    // Zeroed so that every line starts with used false and cannot match.
    std::memset(block, 0, sizeof(LineMemo));
    c->line_memo = static_cast<LineMemo*>(block);
  }
  MemoLine* set = memo_set(*c->line_memo, kept.text, kept.text_length, kept.font);
  // Three of the four lines move down one place and the last is overwritten, leaving the first
  // free for the new one.
  std::memmove(set + 1, set, sizeof *set * (LineMemo::ways - 1));
  MemoLine& m = set[0];
  // Margin, scales and easel come from the kept record, but the fixed pitch and the RTF flag are
  // read from the cell and context as they stand now, so this has to be called before either
  // changes from what the lines were made with.
  m = MemoLine{.used = true,
               .fixed_pitch = f.fixed_pitch,
               .justification = kept.justification,
               .vertical_just = kept.vertical_just,
               .text_length = kept.text_length,
               .text = {},
               .break_mode = kept.break_mode,
               .margin = kept.margin,
               .page_height = kept.page_height,
               .rtf_measuring = rtf_measuring(c),
               .x_scale = kept.x_scale,
               .y_scale = kept.y_scale,
               .easel = kept.easel,
               .font = kept.font,
               .font_id = kept.font_id,
               .lines = {kept.lines[0], kept.lines[1], kept.lines[2], kept.lines[3],
                         kept.lines[4], kept.lines[5], kept.lines[6]},
               .one_line = kept.one_line,
               .line_skipped = kept.line_skipped,
               .line_length = kept.line_length,
               .fit = kept.fit};
  std::memcpy(m.text, kept.text, static_cast<size_t>(kept.text_length));
}

}  // namespace kel::gendoc

namespace kel::gendoc::tcell {

// A line that had to be cut inside a word gives up the protected blanks of the run it was
// cut in (up to the next ordinary blank or line break), so that it can break there.
host::Status cell_handle_overfull(void* object, void* class_argument, int32_t, int32_t,
                                  host::AttributeItem*) {
  CellFields& f = fields(object, class_argument);
  PrintContext* c = f.print_context;
  if (!c) return host::status::ok;
  c->alignment_offset = 0;
  GenString& text = f.text;
  auto* style = const_cast<host::AttributeItem*>(slots_of(f));
  int32_t position = 0;
  while (position < text.length) {
    const int32_t from = position;
    int32_t skipped = 0;
    int32_t flags = break_flag::negate_cut | break_flag::no_widest;
    LineMetrics m{};
    const int32_t n = next_line(c, &text, f.size.wrap_width, style, &position, &skipped, &m, &flags);
    if (host::failed(m.status)) return m.status;
    // No progress means no further line; without this the loop would never end.
    if (position <= from) break;
    // With negate_cut a negative result marks a line cut inside a word; other lines need nothing.
    if (n >= 0) continue;
    // The run is searched from the line's first byte after those skipped at its start.
    const int32_t start = from + skipped;
    int32_t end = start;
    while (end < text.length && text.data[end] != ' ' &&
           !(text.data[end] == gen::escape && end + 1 < text.length &&
             text.data[end + 1] == gen::line_break))
      ++end;
    bool opened = false;
    // The pair must lie wholly inside the run, hence i + 1 < end.
    for (int32_t i = start; i + 1 < end; ++i) {
      if (text.data[i] != gen::escape || text.data[i + 1] != gen::protected_blank) continue;
      text.data[i] = ' ';
      // Two bytes become one: in a six-byte text with the pair at 2 and 3, the last two bytes move
      // from 4 to 3 and the length becomes 5. The run's end moves back with them.
      std::memmove(text.data + i + 1, text.data + i + 2, static_cast<size_t>(text.length - i - 2));
      --text.length;
      --end;
      opened = true;
    }
    // The same line is broken again from its start now that it has blanks to break at. Each retry
    // has removed at least one pair, so the retries end; a run with none left stays cut and the
    // loop goes on to the next line.
    if (opened) position = from;
  }
  return host::status::ok;
}

}  // namespace kel::gendoc::tcell
