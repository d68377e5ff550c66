// GENDOC.TCELL: the cell's text gathered into a gen string, its place and spans from the
// table, its lines broken and measured, and the widths it reports to its columns and the
// heights it reports to its row. Its edges and rules are gentcrules.cpp's.
#include "gendoc/gentcell.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <type_traits>
#include <string>
#include <vector>

#include "common/attrs.h"
#include "common/classarg.h"
#include "common/classload.h"
#include "common/fontrec.h"
#include "common/genfmt.h"
#include "common/genpanel.h"
#include "common/styleslots.h"
#include "common/wobmth.h"
#include "gendoc/genenv.h"
#include "gendoc/genshare.h"
#include "gendoc/gentbl.h"
#include "gendoc/gentcline.h"
#include "gendoc/gentcpart.h"
#include "host/services.h"

namespace kel::gendoc {

// The cell's routines and helpers; the class's other files share some of them through
// gendoc/gentcpart.h.
namespace tcell {

using host::AttributeItem;
using host::Object;
using host::Status;
namespace ca = cell_attr;
namespace ce = cell_edge;

constexpr int32_t good_break = 5;              // a blank's break score

uint64_t made_count = 0;

Status send(Object* object, int32_t selector, ItemList items) {
  return send_attributes(object, selector, items);
}

std::string_view slot_text(const AttributeItem* slots, int32_t slot) {
  if (!slots || slots[slot].type != host::type::string) return {};
  return item_text(slots[slot]);
}

const FontRecord* font_of(const CellFields& f) {
  const AttributeItem* slots = slots_of(f);
  if (slots && slots[slot::font].type && slots[slot::font].value.address)
    return static_cast<const FontRecord*>(slots[slot::font].value.address);
  return f.print_context ? f.print_context->default_font : nullptr;
}

// The vertical justification letter: VJUST, else "B" in the head and "T" elsewhere.
char vertical_letter(const CellFields& f) {
  if (const int32_t v = slot_int(slots_of(f), cell_slot::vertical)) return static_cast<char>(v);
  return f.row_set == row_set::head ? 'B' : 'T';
}

// The horizontal letter: JUST, else the first column's, else "L".
char horizontal_letter(const CellFields& f) {
  if (const int32_t j = slot_int(slots_of(f), slot::justification)) return static_cast<char>(j);
  if (f.first_column && f.first_column->justification) return f.first_column->justification;
  return 'L';
}

bool starts_with_style(const GenString& text) {
  return text.length >= gen::style_switch_size &&
         std::memcmp(text.data, gen::style_switch_prefix, sizeof gen::style_switch_prefix) == 0;
}

// ---- new, delete, bind, release

Status cell_new(void* info, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  Status status = parent_new(info, class_argument, count, list);
  if (host::failed(status)) return status;
  auto* self = static_cast<Object*>(list[0].value.address);
  return start_new(fields(self, class_argument), list + 1, count - 1);
}

// The holds on the cell's style objects, let go.
Status drop_styles(CellFields& f) {
  Object* style = f.style;
  Object* environment = f.environment;
  f.style = f.environment = nullptr;
  const Status status = release(style);
  const Status released = release(environment);
  return host::failed(status) ? status : released;
}

// What a cell holds besides its table: its text, its nested table and, unless it is kept as a
// spare, its style objects.
Status drop_contents(Object* self, CellFields& f, bool keep_styles = false) {
  Status returned = host::status::ok;
  const auto note = [&](Status s) {
    if (host::failed(s) && !host::failed(returned)) returned = s;
  };
  free_gen_string(self->pool, &f.text);
  free_gen_string(self->pool, &f.as_is_text);
  for (KeptLines& k : f.kept_lines) release_kept_text(k, self->pool);
  if (Object* nested = f.nested_table) {
    f.nested_table = nullptr;
    note(send(nested, cell_selector::table_end, {int_item(ca::release_nested, 1)}));
    note(release(nested));
  }
  if (!keep_styles) note(drop_styles(f));
  return returned;
}

Status cell_delete(void* object, void* class_argument, int32_t, int32_t count,
                   AttributeItem* list) {
  CellFields& f = fields(object, class_argument);
  auto* self = static_cast<Object*>(object);
  TableFields* const keeper = spare_keeper(self, f);
  Object* table = f.table;
  f.table = nullptr;
  Status returned = release(table);
  // A spare keeps its holds on its style objects: the table's next cells are mostly started
  // with the same ones, which then need no release here and no bind at the start.
  const Status dropped = drop_contents(self, f, keeper != nullptr);
  if (!host::failed(returned)) returned = dropped;
  if (keeper && !host::failed(returned)) {
    keep_spare(*keeper, self, f);
    return returned;
  }
  if (keeper) drop_styles(f);
  const Status status = parent_delete(object, class_argument, count, list);
  return host::failed(returned) ? returned : status;
}

Status cell_bind(void* object, void* class_argument, int32_t, int32_t, AttributeItem*) {
  ++fields(object, class_argument).reference_count;
  return host::status::ok;
}

Status cell_release(void* object, void* class_argument, int32_t, int32_t count,
                    AttributeItem* list) {
  CellFields& f = fields(object, class_argument);
  if (f.reference_count-- != 1) return host::status::ok;
  auto* self = static_cast<Object*>(object);
  return host::call_slot(self->class_node->delete_slot, self, host::selector::delete_object, count,
                         list);
}

// ---- text

Status cell_cell_start(void* object, void* class_argument, int32_t, int32_t count,
                       AttributeItem* list) {
  CellFields& f = fields(object, class_argument);
  auto* self = static_cast<Object*>(object);
  // Some thirty items are read: the list is walked once, or not at all where the subclass
  // calling here offers its pick of the same items.
  AttributeItem* const rest_list = count > 1 ? list + 1 : nullptr;
  const int32_t rest_count = count > 1 ? count - 1 : 0;
  using Pick = ItemPick<cell_start_codes>;
  const OfferedPick offered = f.offered;
  f.offered = {};
  const Pick rest = Pick::offered(offered, rest_list, rest_count) ? Pick(offered)
                                                                  : Pick(rest_list, rest_count);
  Object* const style = rest.find_object<ca::style>();
  Object* const own_environment = rest.find_object<ca::environment>();
  Object* const environment = own_environment ? own_environment : style;
  // The holds on the last cell's style objects go, but for an object this cell holds in the
  // same place again (its release and bind would leave it as it is); a fresh cell starts from
  // nothing but what it keeps for life.
  const bool same_style = style && f.style == style;
  const bool same_environment = environment && f.environment == environment;
  Object* old_style = same_style ? nullptr : f.style;
  Object* old_environment = same_environment ? nullptr : f.environment;
  f.style = f.environment = nullptr;
  // A start that fails leaves the cell holding none of them.
  const auto give_up = [&](Status failed) {
    if (same_style) release(style);
    if (same_environment) release(environment);
    return failed;
  };
  Status status = release(old_style);
  if (!host::failed(status)) status = release(old_environment);
  if (host::failed(status)) return give_up(status);
  // A cell just made, or a spare just started again, holds nothing and is clear already: only
  // its write stamp stands elsewhere than a clearing leaves it.
  if (f.fresh && f.made_clear && f.clear_stamp == f.write_stamp) {
    f.write_stamp = 0;
    f.made_clear = 0;
    f.clear_stamp = 0;
  } else if (f.fresh) {
    status = drop_contents(self, f);
    if (host::failed(status)) return give_up(status);
    // Everything but what a cell keeps for life starts from zero, cleared in place rather
    // than through a cleared copy: the fields run to some hundreds of bytes.
    static_assert(std::is_trivially_copyable_v<CellFields>);
    const host::HostWords host = f.host;
    PrintContext* const print_context = f.print_context;
    const int32_t reference_count = f.reference_count;
    Object* const document = f.document;
    Object* const table = f.table;
    void* const owner = f.owner;
    std::memset(static_cast<void*>(&f), 0, sizeof f);
    f.host = host;
    f.print_context = print_context;
    f.reference_count = reference_count;
    f.document = document;
    f.table = table;
    f.owner = owner;
  }
  f.fresh = 1;
  f.row_set = -1;

  if (const AttributeItem* first = rest.find<ca::first_column>())
    f.first_column = static_cast<ColumnLayout*>(item_object(*first));
  if (const AttributeItem* from = rest.find<ca::skipped_from>())
    f.skipped_from = static_cast<ColumnLayout*>(item_object(*from));
  if (const AttributeItem* next = rest.find<ca::next_column>())
    f.next_column = static_cast<ColumnLayout*>(item_object(*next));
  f.column_span = rest.find_int<ca::span>(f.column_span);
  f.skipped = rest.find_int<ca::skipped>(f.skipped);
  f.row_span = rest.find_int<ca::row_span>(f.row_span);
  f.edge_bits = static_cast<uint32_t>(rest.find_int<ca::edges>(0) | rest.find_int<ca::edges_too>(0));
  f.measured_as = rest.find_int<ca::measured_as>(f.measured_as);
  f.before = rest.find_object<ca::before>();
  f.after = rest.find_object<ca::after>();

  f.style = style;
  if (!same_style && host::failed(status = bind(f.style))) return status;
  f.environment = environment;
  if (!same_environment && host::failed(status = bind(f.environment))) return status;
  // Where the GENDOC.ENVIRONMENT part lies in an environment of the last class met: a start
  // reads the resolved slots there.
  static PartPlace environment_place{};
  if (EnvironmentFields* e = placed_part<EnvironmentFields>(environment_place, f.environment,
                                                            "GENDOC", "ENVIRONMENT")) {
    f.environment_slots = e->resolved;
  } else if (f.environment) {
    ItemList slots{result_item(ca::resolved_slots, host::type::fixed_array)};
    status = get_attributes(f.environment, slots);
    if (host::failed(status)) return status;
    f.environment_slots = item_items(slots[0]);
  }
  if (const AttributeItem* slots = rest.find<ca::resolved_slots>()) {
    f.slots = item_items(*slots);
  } else if (f.style) {
    ItemList slots{result_item(ca::resolved_slots, host::type::fixed_array)};
    if (host::failed(status = get_attributes(f.style, slots))) return status;
    f.slots = item_items(slots[0]);
  }
  if (!f.print_context) return status;

  f.control = static_cast<char>(rest.find_int<ca::control>(0));
  f.fixed_pitch = rest.find_int<ca::fixed_pitch>(0) != 0;
  f.size.wrap_width = rest.find_int<ca::width>(f.size.wrap_width);
  f.size.specified_above = rest.find_int<ca::height_above>(0);
  f.size.specified_below = rest.find_int<ca::height_below>(0);
  f.keep = rest.find_int<ca::keep>(f.keep);
  f.border_override = rest.find_int<ca::border_override>(0);
  if (const AttributeItem* scale = rest.find<ca::empty_scale>())
    f.empty_scale = item_double(*scale);
  f.attribute_2443 = rest.find_int<ca::attribute_2443>(0);
  f.attribute_2550 = rest.find_int<ca::attribute_2550>(0);
  if (Object* nested = rest.find_object<ca::nested_table>()) {
    if (host::failed(status = bind(nested))) return status;
    f.nested_table = nested;
  }
  const AttributeItem* const as_is = rest.find<ca::as_is_text>();
  const bool laid_out_as_is = slot_int(slots_of(f), cell_slot::as_is) != 0;
  if (const AttributeItem* text = rest.find<ca::text>()) {
    int32_t flags = 0;
    if (rest.find_int<ca::no_break_blanks>(0) || slot_int(slots_of(f), cell_slot::no_break_space))
      flags |= gen::protect_blanks;
    if (rest.find_int<ca::escapes>(0)) flags |= gen::percent_escapes;
    std::string_view t = item_text(*text);
    // A cell laid out as is shows the text as given, its leading blanks kept, where the
    // caller hands it beside the one without them; its blanks are not broken at, so they are
    // protected (a reader would otherwise stretch or drop them at a line's start).
    if (as_is && laid_out_as_is) {
      t = item_text(*as_is);
      flags |= gen::protect_blanks;
    }
    if (set_gen_string(f.print_context, self->pool, &f.text, t.data(),
                       static_cast<int32_t>(t.size()), rest.find_int<ca::separator>(gen::no_split),
                       flags) < 0)
      return host::status::no_memory;
  }
  // The text as given is kept only for a cell that may be laid out as is: its slots say so, or
  // its text opens with a style switch, whose slots replace the cell's at its end.
  if (as_is && (laid_out_as_is || (f.text.data && starts_with_style(f.text)))) {
    const std::string_view t = item_text(*as_is);
    if (set_gen_string(nullptr, self->pool, &f.as_is_text, t.data(), static_cast<int32_t>(t.size()),
                       gen::no_split, gen::raw_append) < 0)
      return host::status::no_memory;
  }
  return status;
}

Status cell_put_string(void* object, void* class_argument, int32_t, int32_t count,
                       AttributeItem* list) {
  CellFields& f = fields(object, class_argument);
  auto* self = static_cast<Object*>(object);
  if (count < 1) return host::status::bad_request;
  const std::string_view text = item_text(list[0]);
  const int32_t flags = find_int(list, count, ca::protect_blanks, 0) ? gen::protect_blanks : 0;
  if (append_gen_string(f.print_context, self->pool, &f.text, text.data(),
                        static_cast<int32_t>(text.size()),
                        find_int(list, count, ca::separator, gen::no_split), flags) < 0)
    return host::status::no_memory;
  if (!find_int(list, count, ca::line_end, 0)) return host::status::ok;
  constexpr char line_end[] = {gen::escape, gen::line_break};
  if (append_gen_string(nullptr, self->pool, &f.text, line_end, 2, gen::no_split,
                        gen::raw_append) < 0)
    return host::status::no_memory;
  return host::status::ok;
}

Status cell_cell_end(void* object, void* class_argument, int32_t, int32_t, AttributeItem*) {
  CellFields& f = fields(object, class_argument);
  auto* self = static_cast<Object*>(object);
  PrintContext* context = f.print_context;
  if (!context) return host::status::ok;
  GenString& t = f.text;
  // 1.
  const bool styled = t.data && starts_with_style(t);
  if (styled) {
    if (AttributeItem* items = style_switch_items(&context->handles, t.data)) f.slots = items;
  }
  // 2.
  if (!slot_int(slots_of(f), cell_slot::as_is) && t.data) {
    const int32_t from = styled ? gen::style_switch_size : 0;
    int32_t start = from;
    while (start < t.length && t.data[start] == ' ') ++start;
    int32_t end = t.length;
    while (end > start && t.data[end - 1] == ' ') --end;
    std::memmove(t.data + from, t.data + start, static_cast<size_t>(end - start));
    t.length = from + end - start;
  }
  // 3.
  const AttributeItem* slots = slots_of(f);
  if (const std::string_view pre = slot_text(slots, cell_slot::before_text); !pre.empty()) {
    const int32_t old_length = t.length;
    if (append_gen_string(context, self->pool, &t, pre.data(), static_cast<int32_t>(pre.size()),
                          gen::no_split, gen::insert_at_front) < 0)
      return host::status::no_memory;
    // The style switch that opened the text opens it again.
    const int32_t inserted = t.length - old_length;
    if (styled && inserted > 0)
      std::rotate(t.data, t.data + inserted, t.data + inserted + gen::style_switch_size);
  }
  if (const std::string_view post = slot_text(slots, cell_slot::after_text); !post.empty()) {
    if (append_gen_string(context, self->pool, &t, post.data(), static_cast<int32_t>(post.size()),
                          gen::no_split, 0) < 0)
      return host::status::no_memory;
  }
  return host::status::ok;
}

// What measure and position read of their items, each read in one walk.
constexpr int16_t measure_codes[] = {ca::row_set, ca::remeasure, ca::column_pass, ca::fit_mode,
                                     ca::rules_value};
constexpr int16_t position_codes[] = {ca::row_set, ca::height_above, ca::height_below};

// ---- measuring

// The lines of a text at a width: the widest line, the widest unbreakable piece, the heights
// above the first baseline and below it, and the baselines from the top.
struct Lines {
  int32_t width = 0;
  int32_t minimum = 0;
  int32_t above = 0;
  int32_t below = 0;
  int32_t first_baseline = 0;
  int32_t last_baseline = 0;
  int32_t last_descent = 0;
};

// Line-breaking modes: the text as is, body cells, other cells.
int32_t break_mode(const CellFields& f) {
  if (slot_int(slots_of(f), cell_slot::as_is)) return break_flag::no_soft;
  const bool body = f.measured_as > 0 || (f.measured_as == 0 && f.row_set == row_set::body);
  return body ? break_flag::blanks_five : 0;
}

const GenString& text_of(const CellFields& f) {
  if (slot_int(slots_of(f), cell_slot::as_is) && f.as_is_text.length > 0) return f.as_is_text;
  return f.text;
}

// A text whose lines read nothing of the print context but its fonts, scales and margin: no
// escapes or sign bytes.
bool plain_text(const GenString& text) {
  for (int32_t i = 0; i < text.length; ++i) {
    const char ch = text.data[i];
    if (ch == gen::escape || ch == 1 || ch == 2 || ch == 4) return false;
  }
  return true;
}

// The longest text whose line's fit is measured without a width.
constexpr int32_t fit_room = 256;

// The kept lines, when they were made from this text with these inputs.
bool take_kept_lines(const KeptLines& k, const PrintContext* c, const GenString& text,
                     const FontRecord* font, const AttributeItem* style, char just, char vertical,
                     int32_t mode, int32_t wrap, bool layout, Lines* out) {
  if (!k.kept || k.text_length != text.length || k.wrap != wrap || k.layout != layout ||
      k.break_mode != mode || k.font != font || (font && k.font_id != font->device_font_id) ||
      k.style != style || k.justification != just ||
      k.vertical_just != vertical || k.margin != c->margin_x_measuring ||
      k.page_height != c->page_height || k.x_scale != c->x_scale || k.y_scale != c->y_scale ||
      k.easel != c->easel ||
      std::memcmp(k.kept_text(), text.data, static_cast<size_t>(text.length)) != 0)
    return false;
  *out = Lines{k.lines[0], k.lines[1], k.lines[2], k.lines[3], k.lines[4], k.lines[5], k.lines[6]};
  return true;
}

Status make_lines(CellFields& f, host::PoolObject* pool, int32_t wrap, bool layout, Lines* out) {
  PrintContext* c = f.print_context;
  *out = Lines{};
  c->alignment_offset = 0;
  const GenString& text = text_of(f);
  const FontRecord* font = font_of(f);
  auto* style = const_cast<AttributeItem*>(slots_of(f));
  const char just = horizontal_letter(f);
  const int32_t mode = break_mode(f);
  const char vertical = vertical_letter(f);
  KeptLines& kept = f.kept_lines[layout ? 1 : 0];
  ++made_count;
  // Only a plain text is kept: one that its kept lines hold is not looked through again.
  const bool may_keep = c->line_count == 0 && text.length > 0;
  bool taken = may_keep && take_kept_lines(kept, c, text, font, style, just, vertical, mode, wrap,
                                          layout, out);
  const bool keepable = taken || (may_keep && plain_text(text));
  // The layout's line is the column pass's where the text was one line that fits the wrap.
  if (!taken && keepable && layout) {
    if (host::failed(take_column_line(f, pool, text, font, style, just, vertical, mode, wrap, &taken)))
      return host::status::no_memory;
    const int32_t* l = kept.lines;
    if (taken) *out = Lines{l[0], l[1], l[2], l[3], l[4], l[5], l[6]};
  }
  // The column pass's lines are another cell's where its column pass broke the same text from
  // the same.
  if (!taken && keepable && !layout && wrap == 0) {
    if (host::failed(take_memo_lines(f, pool, text, font, style, just, vertical, mode, &taken)))
      return host::status::no_memory;
    const int32_t* l = kept.lines;
    if (taken) *out = Lines{l[0], l[1], l[2], l[3], l[4], l[5], l[6]};
  }
  if (taken) {
    // What measuring the text would have left in the context.
    c->x_shift = 0;
    c->y_shift = 0;
    return host::status::ok;
  }
  kept.kept = false;
  const int32_t margin = c->margin_x_measuring;
  int32_t position = 0;
  bool first = true;
  LineMetrics previous{};
  // A line that starts inside a run measured whole for the widest (a run without breaks cut
  // into lines) holds no wider piece of it: its rest is not measured again. Not where an
  // accent (bytes CC and CD of UTF-8) may join the letter before it, so that the rest of a
  // run may measure wider than the run.
  const auto holds = [&](unsigned char byte) {
    return std::memchr(text.data, byte, static_cast<size_t>(text.length)) != nullptr;
  };
  const bool escape_free = (keepable || plain_text(text)) && !holds(0xCC) && !holds(0xCD);
  bool inside_measured = false;
  // The first line: its skipped blanks, bytes and fit; how many lines there were.
  struct {
    int32_t skipped, length, fit;
  } line{};
  int32_t lines_found = 0;
  while (position < text.length) {
    if (text.length - position >= gen::style_switch_size &&
        std::memcmp(text.data + position, gen::style_switch_prefix,
                    sizeof gen::style_switch_prefix) == 0) {
      if (AttributeItem* items = style_switch_items(&c->handles, text.data + position))
        style = items;
    }
    const int32_t from = position;
    int32_t skipped = 0;
    // A kept text's line is measured for its fit without a width too, so that the layout
    // and the drawing take it at theirs; not a long one, whose fit would cost the square of
    // its length (and which a cell's column most often wraps).
    int32_t flags = mode | (inside_measured ? break_flag::rest_of_segment : 0) |
                    (keepable && wrap <= 0 && text.length <= fit_room ? break_flag::report_fit : 0);
    LineMetrics m{};
    const int32_t n = next_line(c, &text, wrap, style, &position, &skipped, &m, &flags);
    if (n < 0 || host::failed(m.status)) return -1;
    if (first) line = {skipped, n, m.fit};
    ++lines_found;
    inside_measured = escape_free && (flags & break_flag::ends_in_segment);
    if (position <= from) break;
    // A line of a fixed pitch is as high as its font's, a character that another face draws
    // included: it fits in the line rather than spreading the lines apart.
    if (f.fixed_pitch && font) {
      m.ascent = font->ascent;
      m.descent = font->descent;
    }
    // A line height asked for by the text replaces the line's own.
    if (c->line_count > 0 && font) {
      const auto height = static_cast<int32_t>(c->line_count * (font->ascent + font->descent));
      m.descent = font->descent;
      m.ascent = height - m.descent;
      c->line_count = 0;
    }
    if (m.width == 0) m.width = 1;
    if (first) {
      if (layout && c->alignment_offset != 0 && just != 'L') {
        const int32_t free = std::max(wrap - m.width, 0);
        if (just == 'R' || just == 'D') c->alignment_offset += free;
        else if (just == 'C') c->alignment_offset += free / 2;
      }
      out->width = m.width;
      out->minimum = m.widest;
      out->above = m.ascent;
      out->below = m.descent;
      out->first_baseline = out->last_baseline = m.ascent;
      first = false;
    } else {
      const int32_t leading =
          font ? std::max(font->line_height - previous.descent - m.ascent, 0) : 0;
      out->width = std::max(out->width, m.width);
      out->minimum = std::max(out->minimum, m.widest);
      out->below += leading + m.ascent + m.descent;
      out->last_baseline += leading + previous.descent + m.ascent;
    }
    out->last_descent = m.descent;
    previous = m;
    if (c->page_height > 0 && out->above + out->below > c->page_height) break;
  }
  // A bottom-justified cell hangs from its last line.
  if (vertical == 'B' && !first) {
    const int32_t total = out->above + out->below;
    out->below = out->last_descent;
    out->above = total - out->below;
  }
  if (keepable) {
    const KeptLines made{.layout = layout,
                         .justification = just,
                         .vertical_just = vertical,
                         .wrap = wrap,
                         .break_mode = mode,
                         .margin = margin,
                         .page_height = c->page_height,
                         .x_scale = c->x_scale,
                         .y_scale = c->y_scale,
                         .easel = c->easel,
                         .font = font,
                         .font_id = font ? font->device_font_id : 0,
                         .style = style,
                         .lines = {out->width, out->minimum, out->above, out->below,
                                   out->first_baseline, out->last_baseline, out->last_descent},
                         .one_line = lines_found == 1 && position >= text.length,
                         .line_skipped = line.skipped,
                         .line_length = line.length,
                         .fit = line.fit};
    if (host::failed(keep_lines(kept, made, pool, text))) return host::status::no_memory;
    note_memo_lines(f, kept);
  }
  return host::status::ok;
}

// RTF leaves a cell's lines to its reader: of a body value its column pass reads only the width
// (the value is not broken where its column can be as wide as it, so its minimum is its width).
// A value of printable ASCII is one line, measured once; its widest piece between breaks is no
// wider than the line (from a measuring margin not below 0), as the measuring fonts' widths only
// add up (no kerning).
bool width_only(const CellFields& f, int32_t mode) {
  const PrintContext* c = f.print_context;
  if (!(c->flags & print_flags::rtf_measuring) || c->line_count != 0 || mode >= 2 ||
      f.row_set != row_set::body || c->margin_x_measuring < 0)
    return false;
  const GenString& text = text_of(f);
  const int32_t w = f.column_span == 1 && f.first_column ? f.first_column->display_width : 0;
  if (w > 0 && text.length > w) return false;
  for (int32_t i = 0; i < text.length; ++i) {
    const auto ch = static_cast<unsigned char>(text.data[i]);
    if (ch < 0x20 || ch > 0x7E) return false;
  }
  return true;
}

// The width make_lines finds for such a value without a wrap width: its one line, from its
// first character that is not a leading blank.
Status line_width(CellFields& f, Lines* out) {
  PrintContext* c = f.print_context;
  *out = Lines{};
  c->alignment_offset = 0;
  ++made_count;
  const GenString& text = text_of(f);
  int32_t from = 0;
  if (!(break_mode(f) & break_flag::no_soft))
    while (from < text.length && text.data[from] == ' ') ++from;
  LineMetrics m{};
  if (host::failed(measure_line(c, text.data + from, text.length - from,
                                const_cast<AttributeItem*>(slots_of(f)), &m)))
    return -1;
  out->width = out->minimum = std::max(m.width, 1);
  return host::status::ok;
}

int32_t scaled(int32_t value, int32_t percentage) {
  return static_cast<int32_t>(std::lround(value * (100.0 + percentage) / 100.0));
}

// The width of the first line of a head or foot label cut to its column's display width.
Status label_width(CellFields& f, Object* self, int32_t w, int32_t* width) {
  PrintContext* c = f.print_context;
  const GenString& text = text_of(f);
  const char* end = text.data + text.length;
  int32_t n = w;
  if (!(f.edge_bits & ce::label_cut)) {
    while (n > 0) {
      int32_t advance = 0;
      int32_t flags = 0;
      if (ok_break(c, text.data, text.data + n, end, &advance, &flags) >= good_break) break;
      --n;
    }
    if (n == 0) n = w;
  }
  GenString prefix{};
  if (set_gen_string(nullptr, self->pool, &prefix, text.data, n, gen::no_split,
                     gen::raw_append) < 0)
    return host::status::no_memory;
  int32_t position = 0;
  int32_t skipped = 0;
  int32_t flags = break_mode(f);
  LineMetrics m{};
  const int32_t got = next_line(c, &prefix, f.size.wrap_width, const_cast<AttributeItem*>(slots_of(f)),
                                &position, &skipped, &m, &flags);
  free_gen_string(self->pool, &prefix);
  if (got < 0 || host::failed(m.status)) return -1;
  *width = m.width;
  return host::status::ok;
}

// The tallest font of the environment's cells.
void note_tallest(CellFields& f, const FontRecord* font) {
  if (!f.environment_slots || !font) return;
  AttributeItem& tallest = f.environment_slots[env_item::tallest_font];
  const auto* known = static_cast<const FontRecord*>(tallest.value.address);
  if (!known || font->line_height > known->line_height)
    tallest = address_item(0, const_cast<FontRecord*>(font));
}

// The cell's columns widened to its width and minimum (a cell width set replaces them); the
// width the cell reports.
int32_t widen_columns(CellFields& f, int32_t width, int32_t minimum) {
  const AttributeItem* slots = slots_of(f);
  if (const int32_t cell_width = slot_int(slots, cell_slot::cell_width)) {
    for_each_column(f, [&](ColumnLayout* col) { col->natural_width = col->minimum_width = 0; });
    width = minimum = cell_width - 2 * slot_int(slots, slot::cell_padding);
  }
  const int32_t span = std::max(f.column_span, 1);
  const bool as_is = slot_int(slots, cell_slot::as_is) != 0;
  for_each_column(f, [&](ColumnLayout* col) {
    col->natural_width = std::max(col->natural_width, width / span);
    col->minimum_width = std::max(col->minimum_width, minimum / span);
    if (as_is) col->floor_width = std::max(col->floor_width, minimum / span);
  });
  return width;
}

Status cell_measure(void* object, void* class_argument, int32_t, int32_t count,
                    AttributeItem* list) {
  CellFields& f = fields(object, class_argument);
  mark_cell_written(f);
  auto* self = static_cast<Object*>(object);
  PrintContext* c = f.print_context;
  const ItemPick<measure_codes> given(list, count);
  const int32_t set = given.find_int<ca::row_set>(f.row_set);
  const int32_t remeasure = given.find_int<ca::remeasure>(1);
  const bool column_pass = given.find_int<ca::column_pass>(0) != 0;
  const int32_t mode = given.find_int<ca::fit_mode>(0);
  const int32_t rules_value = given.find_int<ca::rules_value>(0);
  load_copy(f, set);
  if (set >= 0) f.row_set = set;
  // 9. The column pass reports its width without keeping it: the layout pass wraps.
  f.widened = 0;
  ++f.measures;
  const auto finish = [&](int32_t reported) -> Status {
    f.reported_width = reported;
    store_copy(f, set);
    answer_size(list, count, &f.size);
    return give_style_width(f.style, reported);
  };
  if (!c) return finish(f.size.width);
  // 1.
  bool in_panel = !f.first_column;
  bool all_texts = f.first_column != nullptr;
  for_each_column(f, [&](ColumnLayout* col) {
    if (!col->excluded) in_panel = true;
    if (!col->width_text) all_texts = false;
  });
  if (!in_panel) {
    f.size.width = f.size.minimum_width = f.size.height_above = f.size.height_below = 0;
    return finish(f.size.width);
  }
  if (all_texts && column_pass) return finish(f.size.width);
  // 2.
  if (mode > 1 || mode < 0 || c->remeasure)
    f.size.width = f.size.minimum_width = f.size.height_above = f.size.height_below = 0;
  if (mode < -2 || c->remeasure > 1) {
    f.size.x_offset = f.size.y_offset = f.size.wrap_width = 0;
    f.size.further[0] = 0;
  }
  // 3.
  Decorations d{};
  Status status = host::status::ok;
  if (!column_pass) {
    if (f.edge_bits & ce::changed) {
      f.edge_bits &= ~ce::changed;
    } else if (f.size.width && (f.size.height_above || f.size.height_below)) {
      // measured_as_is (gentcell.h) does what this does, for a caller that would send it.
      return finish(f.size.width);
    }
    // The row's measure has most often just sent the same set_rules: where this class's own
    // would be sent, it is done in place (and left out where its record stands).
    static kept_measure::MeasuredClass own_rules;
    if (kept_measure::measured_fields(self, own_rules) == &f) {
      RulesSlotWords seen;
      bool applied = false;
      status = rules_in_place(f, set, rules_value, false, seen, &d, &applied);
      if (host::failed(status)) return status;
    } else {
      status = send(self, cell_selector::set_rules,
                    {int_item(ca::rules_value, rules_value), int_item(ca::row_set, set)});
      if (host::failed(status)) return status;
      d = fit_decorations(f);
    }
  }
  // 4, 5.
  const FontRecord* font = font_of(f);
  const bool hidden = (f.edge_bits & ce::hidden) != 0;
  Lines lines{};
  if (f.nested_table) {
    ItemList asked{result_item(ca::size_record, host::type::address),
                   int_item(ca::remeasure, remeasure), int_item(ca::fit_mode, mode)};
    status = send_attributes(f.nested_table, cell_selector::measure, asked);
    if (host::failed(status)) return status;
    if (const auto* size = static_cast<const TableSize*>(item_object(asked[0]))) {
      lines.width = size->width;
      lines.minimum = size->minimum_width;
      lines.above = lines.first_baseline = lines.last_baseline = size->height_above;
      lines.below = size->height_below;
    }
  } else if (text_of(f).length == 0 || hidden) {
    const int32_t height = font ? static_cast<int32_t>(font->line_height * f.empty_scale) : 0;
    lines.above = lines.first_baseline = lines.last_baseline = height;
  } else {
    const int32_t wrap = column_pass ? 0 : f.size.wrap_width;
    if (column_pass && (c->flags & print_flags::rtf_measuring) && width_only(f, mode)) {
      if (host::failed(status = line_width(f, &lines))) return status;
    } else if (host::failed(status = make_lines(f, self->pool, wrap, !column_pass, &lines))) {
      return status;
    }
    // A shrinking fit mode wraps the text once more; the widths stay those of the first
    // making, the heights are those of the text as it will be laid out.
    if (mode >= 2 && lines.minimum != lines.width) {
      Lines narrower{};
      const int32_t w = mode == 2 ? (lines.width + lines.minimum) / 2 : lines.minimum;
      if (host::failed(status = make_lines(f, self->pool, std::max(w, 1), !column_pass, &narrower)))
        return status;
      narrower.width = lines.width;
      narrower.minimum = lines.minimum;
      lines = narrower;
    }
  }
  // 6.
  if (!slot_text(slots_of(f), cell_slot::flyover).empty()) lines.width += c->flyover_mark_width;
  if (!hidden && f.empty_scale == 0 && font && !f.nested_table) {
    if (lines.above < font->ascent) {
      const int32_t raise = font->ascent - lines.above;
      lines.above += raise;
      lines.first_baseline += raise;
      lines.last_baseline += raise;
    }
    lines.below = std::max(lines.below, font->descent);
  }
  const AttributeItem* slots = slots_of(f);
  const int32_t padding = slot_int(slots, slot::cell_padding);
  const int32_t cell_width = slot_int(slots, cell_slot::cell_width);
  const int32_t percentage = c->size_percentage;
  if (!column_pass) {
    // 7.
    const int32_t specified = f.size.specified_above + f.size.specified_below;
    if (specified > 0) {
      if (remeasure == 0) {
        lines.above = f.size.specified_above;
        lines.below = f.size.specified_below;
        lines.width = f.size.wrap_width;
      } else if (lines.above + lines.below > specified) {
        lines.below = std::max(specified - lines.above, 0);
        lines.above = specified - lines.below;
      }
    }
    if (percentage) {
      for (int32_t* v : {&lines.width, &lines.minimum, &lines.above, &lines.below,
                         &lines.first_baseline, &lines.last_baseline})
        *v = scaled(*v, percentage);
    }
    if (cell_width) lines.width = lines.minimum = std::max(cell_width - 2 * padding, 1);
    if (const int32_t cell_height = slot_int(slots, cell_slot::cell_height)) {
      const int32_t h = std::max(cell_height - 2 * padding, 1);
      const int32_t total = lines.above + lines.below;
      int32_t raise = 0;
      if (h > total) {
        const char v = vertical_letter(f);
        if (v == 'M' || v == 'C') raise = (h - total) / 2;
        else if (v == 'B') raise = h - total;
      }
      lines.above += raise;
      lines.first_baseline += raise;
      lines.last_baseline += raise;
      lines.below = h - lines.above;
      if (lines.below < 0) {
        lines.above = h;
        lines.below = 0;
      }
    }
    if (lines.width != 0) {
      lines.width += d.left + d.right;
      lines.minimum += d.left + d.right;
    }
    if (d.top && lines.above + lines.below == 0) lines.below = c->y_resolution / 75;
    lines.above += d.top;
    lines.below += d.bottom;
    lines.first_baseline += d.top;
    lines.last_baseline += d.top;
    if (f.size.width == 0) {
      f.size.width = lines.width;
      f.size.minimum_width = lines.minimum;
    }
    if (f.size.height_above == 0 && f.size.height_below == 0) {
      f.size.height_above = lines.above;
      f.size.height_below = lines.below;
      f.size.first_baseline = lines.first_baseline;
      f.size.last_baseline = lines.last_baseline;
    }
    f.size.vertical_just = vertical_letter(f);
    f.positioned = 0;
    return finish(f.size.width);
  }
  // 8.
  note_tallest(f, font);
  int32_t width = lines.width;
  int32_t minimum = lines.minimum;
  const int32_t w = f.column_span == 1 && f.first_column ? f.first_column->display_width : 0;
  if (f.row_set == row_set::body) {
    if (w > 0 && text_of(f).length > w) {
      // A value longer than its column's width in characters wraps as a heading does: the
      // cell asks for its first line of at most w characters, and no word is cut.
      int32_t first_line = 0;
      if (host::failed(status = label_width(f, self, w, &first_line))) return status;
      width = first_line;
    } else {
      // A value is not broken where its column can be as wide as it: the column shrinks no
      // further than its values (the layout still limits that to a share of the page), and
      // a table that does not fit then is cut into panels.
      minimum = std::max(minimum, width);
    }
  } else {
    const bool cut = (f.edge_bits & ce::label_cut) != 0;
    if (w > 2 || (cut && w != 0)) {
      if (text_of(f).length > w) {
        int32_t first_line = 0;
        if (host::failed(status = label_width(f, self, w, &first_line))) return status;
        width = first_line;
        if (cut) minimum = std::min(minimum, first_line);
      }
    } else {
      width = 0;
    }
  }
  if (percentage) {
    width = scaled(width, percentage);
    minimum = scaled(minimum, percentage);
  }
  f.widened = 1;
  f.widened_width = width;
  f.widened_minimum = minimum;
  return finish(widen_columns(f, width, minimum));
}

Status cell_position(void* object, void* class_argument, int32_t, int32_t count,
                     AttributeItem* list) {
  CellFields& f = fields(object, class_argument);
  mark_cell_written(f);
  const ItemPick<position_codes> given(list, count);
  const int32_t set = given.find_int<ca::row_set>(f.row_set);
  load_copy(f, set);
  f.size.height_above = given.find_int<ca::height_above>(f.size.height_above);
  f.size.height_below = given.find_int<ca::height_below>(f.size.height_below);
  f.size.y_offset = f.size.height_above;
  f.positioned = 1;
  store_copy(f, set);
  return host::status::ok;
}

// get_set_table: the nested table; a new one is told it is nested.
Status cell_get_set_table(void* object, void* class_argument, int32_t op, int32_t,
                          AttributeItem* item) {
  CellFields& f = fields(object, class_argument);
  if (op == host::selector::get) {
    item->value.address = f.nested_table;
    return host::status::ok;
  }
  auto* table = static_cast<Object*>(item_object(*item));
  if (table == f.nested_table) return host::status::ok;
  Status status = bind(table);
  if (host::failed(status)) return status;
  if (table) {
    ItemList nested{int_item(table_attr::nested_flag, 1)};
    if (host::failed(status = set_attributes(table, nested))) {
      release(table);
      return status;
    }
  }
  Object* old = f.nested_table;
  f.nested_table = table;
  return release(old);
}

using kel::Registration;
constexpr MethodRegistration methods[] = {
    {host::selector::new_object, &cell_new, host::registration::class_method},
    {host::selector::delete_object, &cell_delete},
    {host::selector::bind, &cell_bind},
    {host::selector::release, &cell_release},
    {cell_selector::cell_start, &cell_cell_start},
    {cell_selector::cell_end, &cell_cell_end},
    {cell_selector::render, nullptr, host::registration::instance_method, Registration::declared},
    {cell_selector::set_edges, &cell_set_edges},
    {cell_selector::put_string, &cell_put_string},
    {cell_selector::set_rules, &cell_set_rules},
    {cell_selector::measure, &cell_measure},
    {cell_selector::position, &cell_position},
    {cell_selector::handle_overfull, &cell_handle_overfull},
    {ca::nested_table, &cell_get_set_table, host::registration::accessor},
};

constexpr size_t size_words = offsetof(CellFields, size);
constexpr host::AttributeTableEntry attributes[] = {
    field(host::attr::print_context, offsetof(CellFields, print_context), host::type::address),
    field(ca::first_column, offsetof(CellFields, first_column), host::type::address),
    field(ca::skipped_from, offsetof(CellFields, skipped_from), host::type::address),
    field(ca::next_column, offsetof(CellFields, next_column), host::type::address),
    field(ca::span, offsetof(CellFields, column_span), host::type::int32),
    field(ca::skipped, offsetof(CellFields, skipped), host::type::int32),
    field(ca::row_span, offsetof(CellFields, row_span), host::type::int32),
    field(ca::style, offsetof(CellFields, style), host::type::object),
    field(ca::resolved_slots, offsetof(CellFields, slots), host::type::address),
    field(ca::edges, offsetof(CellFields, edge_bits), host::type::int32),
    field(ca::keep, offsetof(CellFields, keep), host::type::int32),
    field(ca::environment, offsetof(CellFields, environment), host::type::object),
    field(ca::environment_slots, offsetof(CellFields, environment_slots), host::type::address),
    field(ca::document, offsetof(CellFields, document), host::type::object),
    field(ca::width, size_words + offsetof(CellSize, width), host::type::int32),
    field(ca::height_above, size_words + offsetof(CellSize, height_above), host::type::int32),
    field(ca::height_below, size_words + offsetof(CellSize, height_below), host::type::int32),
    field(ca::x_offset, size_words + offsetof(CellSize, x_offset), host::type::int32),
    field(ca::y_offset, size_words + offsetof(CellSize, y_offset), host::type::int32),
    field(ca::wrap_width, size_words + offsetof(CellSize, wrap_width), host::type::int32),
    field(ca::border_override, offsetof(CellFields, border_override), host::type::int32),
    field(ca::before, offsetof(CellFields, before), host::type::object),
    field(ca::after, offsetof(CellFields, after), host::type::object),
    field(ca::empty_scale, offsetof(CellFields, empty_scale), host::type::real),
    field(ca::control, offsetof(CellFields, control), host::type::character),
    field(ca::table, offsetof(CellFields, table), host::type::object),
    field(ca::positioned, offsetof(CellFields, positioned), host::type::int32),
    field(ca::attribute_2443, offsetof(CellFields, attribute_2443), host::type::int32),
    field(ca::fresh, offsetof(CellFields, fresh), host::type::int32),
    field(ca::row_set, offsetof(CellFields, row_set), host::type::int32),
    field(ca::attribute_2550, offsetof(CellFields, attribute_2550), host::type::int32),
    field(ca::measured_as, offsetof(CellFields, measured_as), host::type::int32),
    field(ca::repeat, offsetof(CellFields, repeat), host::type::int32),
    field(ca::per_set, offsetof(CellFields, per_set), host::type::int32),
    {.code = ca::nested_table, .offset = -1, .flags = host::attribute_flags::ordinary,
     .type = host::type::object},
};

}  // namespace tcell

using namespace tcell;

}  // namespace kel::gendoc

host::Status gentcell(host::ClassLoadRequest* request) {
  using namespace kel::gendoc;
  return kel::load_class(request, {.name_space = "GENDOC",
                                   .class_name = "TCELL",
                                   .parent = "ZUN.ZUN",
                                   .module_names = module_names,
                                   .class_flags = 3,
                                   .instance_size = sizeof(CellFields),
                                   .methods = methods,
                                   .attributes = attributes,
                                   .write_stamp = offsetof(CellFields, write_stamp),
                                   .write_watch = offsetof(CellFields, watch)});
}
