// A GENDOC.TCELL's lines beside their making (gentcell.cpp): the layout's taken from the
// column pass's, as a text the column pass broke into one line that fits the layout's wrap
// width is the same line there (gentcline.h); and an overfull line's protected blanks given up.
#include "gendoc/gentcline.h"

#include <cstring>

#include "common/genfmt.h"
#include "gendoc/gentcpart.h"
#include "host/services.h"

namespace kel::gendoc::tcell {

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
  KeptLines& kept = f.kept_lines[1];
  KeptLines made = column;
  made.kept = false;
  made.layout = true;
  made.wrap = wrap;
  made.text_length = 0;
  made.long_text = kept.long_text;
  made.long_room = kept.long_room;
  made.stamp = ++stamp_count;
  kept = made;
  if (host::failed(keep_text(kept, pool, text))) return host::status::no_memory;
  kept.kept = true;
  *taken = true;
  return host::status::ok;
}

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
    if (position <= from) break;
    if (n >= 0) continue;
    const int32_t start = from + skipped;
    int32_t end = start;
    while (end < text.length && text.data[end] != ' ' &&
           !(text.data[end] == gen::escape && end + 1 < text.length &&
             text.data[end + 1] == gen::line_break))
      ++end;
    bool opened = false;
    for (int32_t i = start; i + 1 < end; ++i) {
      if (text.data[i] != gen::escape || text.data[i + 1] != gen::protected_blank) continue;
      text.data[i] = ' ';
      std::memmove(text.data + i + 1, text.data + i + 2, static_cast<size_t>(text.length - i - 2));
      --text.length;
      --end;
      opened = true;
    }
    if (opened) position = from;
  }
  return host::status::ok;
}

}  // namespace kel::gendoc::tcell
