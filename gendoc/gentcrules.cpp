// GENDOC.TCELL's edges and rules: the edges a row passes down (and the column marks they
// leave), the rules the cell draws on each side and the space they take, its wrap width in its
// columns; and the record of its last set_rules, by which an unchanged one is left out.
#include <cstddef>
#include <cstring>

#include "common/attrs.h"
#include "common/classarg.h"
#include "common/genpanel.h"
#include "common/styleslots.h"
#include "common/wobmth.h"
#include "gendoc/genenv.h"
#include "gendoc/gentbl.h"
#include "gendoc/gentcpart.h"
#include "host/objreset.h"
#include "host/services.h"

namespace kel::gendoc::tcell {

using host::AttributeItem;
using host::Object;
using host::Status;
namespace ca = cell_attr;
namespace ce = cell_edge;

namespace {

constexpr uint32_t side_left = 0x1;
constexpr uint32_t side_right = 0x2;
constexpr uint32_t side_top = 0x4;
constexpr uint32_t side_bottom = 0x8;
constexpr uint32_t page_top = 0x400000;
constexpr uint32_t page_bottom = 0x800000;
constexpr uint32_t spacing_only = 0x10000000;  // rules result: no decorations but padding

// What set_rules reads of its items, in one walk.
constexpr int16_t rules_codes[] = {ca::row_set, ca::rules_value, ca::column_pass};

}  // namespace

namespace {

// slot_int of an array known to be there; its sizes are most often plain integers.
int32_t word_of(const AttributeItem& item) {
  if (item.type == host::type::int32) return static_cast<int32_t>(item.value.integer);
  return item.type ? item_int(item) : 0;
}

}  // namespace

void rules_slot_words(const AttributeItem* own, const AttributeItem* table, int32_t* words) {
  if (own) {
    words[0] = word_of(own[cell_slot::cell_width]);
    words[1] = word_of(own[cell_slot::cell_height]);
    words[2] = word_of(own[slot::cell_padding]);
  } else {
    words[0] = words[1] = words[2] = 0;
  }
  if (table) {
    words[3] = word_of(table[slot::cell_spacing]);
    words[4] = word_of(table[slot::border_width]);
    words[5] = word_of(table[slot::cell_padding]);
    words[6] = word_of(table[slot::rules]);
  } else {
    words[3] = words[4] = words[5] = words[6] = 0;
  }
}

namespace {

// Whether a set_edges selector (2360) takes this cell in.
bool selected(const CellFields& f, int32_t selector) {
  if (selector < 2) return true;
  if (selector == 2) return f.column_span <= 1;
  const auto letter = static_cast<char>(slot_int(slots_of(f), cell_slot::vertical));
  const auto wanted = static_cast<char>(selector);
  if (letter == wanted) return true;
  if (wanted == 'C' && letter == 'M') return true;
  return wanted == 'T' && letter == 0;
}

}  // namespace

EdgeRequest edge_request(AttributeItem* list, int32_t count) {
  EdgeRequest r;
  // One walk answers every all_answered item and finds the last of each code read.
  const AttributeItem* end_at_once = nullptr;
  const AttributeItem* clear_item = nullptr;
  const AttributeItem* page_edge_test = nullptr;
  const AttributeItem* selector_test = nullptr;
  for_each_item(list, count, [&](AttributeItem& item) {
    switch (item.code) {
      case ca::all_answered:
        put_int(item, 0);
        break;
      case ca::end_at_once:
        end_at_once = &item;
        break;
      case ca::clear:
        clear_item = &item;
        break;
      case ca::page_edge_test:
        page_edge_test = &item;
        break;
      case ca::selector_test:
        selector_test = &item;
        break;
      default:
        break;
    }
  });
  r.none = end_at_once && item_int(*end_at_once);
  r.bits = count > 0 ? static_cast<uint32_t>(item_int(list[0])) : 0;
  r.clear = clear_item && item_int(*clear_item) != 0;
  r.page_edge_test = page_edge_test && item_int(*page_edge_test);
  r.selector = selector_test ? item_int(*selector_test) : 0;
  return r;
}

void apply_edges(CellFields& f, const EdgeRequest& r) {
  if (r.none) return;
  uint32_t bits = r.bits;
  // 1.
  if (r.page_edge_test) {
    if (!(f.edge_bits & page_top)) bits &= ~side_top;
    if (!(f.edge_bits & page_bottom)) bits &= ~side_bottom;
  }
  if (!r.clear) {
    if ((bits & page_top) && (bits & side_top) && (f.edge_bits & side_top))
      bits &= ~(page_top | side_top);
    if ((bits & page_bottom) && (bits & side_bottom) && (f.edge_bits & side_bottom))
      bits &= ~(page_bottom | side_bottom);
  }
  // 2.
  if (!selected(f, r.selector)) return;
  // 3.
  const uint32_t old = f.edge_bits;
  const uint32_t now = r.clear ? old & ~bits : old | bits;
  // The row sends its page edges to every cell at each page, mostly to no change: a cell
  // written only where they change keeps its write stamp, and so what was kept of it stands.
  if (now != old) {
    f.edge_bits = now | ce::changed;
    mark_cell_written(f);
  }
  if (r.clear || !f.first_column) return;
  const auto mark = [&f](ColumnLayout* c, uint32_t flag) {
    if (c->flags & flag) return;
    c->flags |= flag;
    if (f.print_context) ++f.print_context->columns_written;
  };
  if (bits & side_left) mark(f.first_column, column_flag::first);
  if (bits & side_right) {
    ColumnLayout* last = f.first_column;
    for (int32_t i = 1; i < f.column_span && last->next_in_table; ++i) last = last->next_in_table;
    // Columns a row span from above still covers belong to this cell's edge.
    while (last->next_in_table && last->next_in_table->remaining_span > 0 &&
           last->next_in_table->remaining_span < last->next_in_table->row_span)
      last = last->next_in_table;
    mark(last, column_flag::last);
  }
}

Status cell_set_edges(void* object, void* class_argument, int32_t, int32_t count,
                      AttributeItem* list) {
  apply_edges(fields(object, class_argument), edge_request(list, count));
  return host::status::ok;
}

namespace {

// The decorations of the cell from the style words set_rules reads (rules_slot_words): the
// padding (none where only spacing is drawn and the cell has no width or height of its own),
// and on each side its rule (the border width, or the override, where the cell is at the
// table's edge; else the spacing) and the spacing asked for besides. The rules' widths and
// the padding are the table's, as the cell draws them: a cell measured with its own (unset)
// spacing would be drawn narrower than its text.
Decorations decorations_of(const CellFields& f, const int32_t* words) {
  const uint32_t rules = f.size.rules;
  const int32_t padding = (rules & spacing_only) && !words[0] && !words[1] ? 0 : words[5];
  const int32_t spacing = words[3];
  const int32_t border = words[4];
  const auto side = [&](uint32_t rule_bit, uint32_t edge_bit, uint32_t spacing_bit) {
    int32_t space = 0;
    if (rules & rule_bit) {
      if (f.border_override) space += f.border_override;
      else if (f.edge_bits & edge_bit) space += border;
      else space += spacing;
    }
    if (rules & spacing_bit) space += spacing;
    return padding + space;
  };
  return {side(rule_bit::left, side_left, rule_bit::no_left),
          side(rule_bit::right, side_right, rule_bit::no_right) + reader_slack(f.print_context),
          side(rule_bit::top, side_top, rule_bit::no_top),
          side(rule_bit::bottom, side_bottom, rule_bit::no_bottom)};
}

// fit_decorations with the style words read.
Decorations fit_decorations(CellFields& f, const int32_t* words) {
  const int32_t b = room_of(f);
  Decorations d = decorations_of(f, words);
  if (d.left + d.right < b) {
    f.size.wrap_width = b - d.left - d.right;
  } else {
    d.right = b - d.left;
    if (d.right < 0) {
      d.left = b;
      d.right = 0;
    }
    f.size.wrap_width = 1;
  }
  if (const int32_t v = words[0]) {
    const int32_t w = v - 2 * words[2];
    f.size.wrap_width = w > 0 ? w : 1;
  }
  f.left_decoration = d.left;
  return d;
}

}  // namespace

Decorations fit_decorations(CellFields& f) {
  int32_t words[std::extent_v<decltype(RulesRecord::slot_words)>];
  const AttributeItem* own = slots_of(f);
  rules_slot_words(own, f.environment_slots ? f.environment_slots : own, words);
  return fit_decorations(f, words);
}

Status rules_in_place(CellFields& f, int32_t set, int32_t rules_value, bool column_pass,
                      RulesSlotWords& seen, Decorations* given, bool* applied) {
  *applied = false;
  // Sent again with nothing it reads changed, it would write what it wrote: left out.
  if (rules_stand(f, set, rules_value, column_pass, seen)) {
    const RulesRecord& r = f.rules_record;
    *given = column_pass ? Decorations{} : r.decorations;
    return host::status::ok;
  }
  *applied = true;
  return apply_rules(f, set, rules_value, column_pass, given);
}

Status apply_rules(CellFields& f, int32_t set, int32_t rules_value, bool column_pass,
                   Decorations* given) {
  mark_cell_written(f);
  const uint32_t made = ++f.rules_record.made;
  f.rules_record.kept = false;
  // 1.
  if (has_copy(f, set)) {
    load_copy(f, set);
    if (f.repeat && set == row_set::body) {
      f.edge_bits |= ce::repeated;
      if (f.attribute_2550 == 0) f.attribute_2550 = 2;
    }
  }
  if (set >= 0) f.row_set = set;
  // 2. The style words are read once, for the rules, the decorations and the record.
  const uint32_t flags = f.edge_bits | column_flags(f);
  const AttributeItem* own = slots_of(f);
  int32_t words[std::extent_v<decltype(RulesRecord::slot_words)>];
  rules_slot_words(own, f.environment_slots ? f.environment_slots : own, words);
  const auto table_rules = static_cast<uint32_t>(words[6]);
  f.size.rules = ::get_rules(flags, table_rules, static_cast<uint32_t>(rules_value));
  f.edge_bits = flags;
  // 3, 4.
  Decorations d{};
  if (!column_pass) {
    d = fit_decorations(f, words);
    if (f.nested_table) {
      ItemList width{int_item(table_attr::width, f.size.wrap_width)};
      const Status status = set_attributes(f.nested_table, width);
      if (host::failed(status)) return status;
    }
  }
  // 5.
  store_copy(f, set);
  *given = d;
  if (!recorded(f)) return host::status::ok;
  RulesRecord& r = f.rules_record;
  r = RulesRecord{.kept = true,
                  .column_pass = column_pass,
                  .row_set_given = set,
                  .rules_value = rules_value,
                  .row_set = f.row_set,
                  .edge_bits = f.edge_bits,
                  .rules = f.size.rules,
                  .wrap_width = f.size.wrap_width,
                  .left_decoration = f.left_decoration,
                  .decorations = d,
                  .border_override = f.border_override,
                  .column_flags = column_flags(f),
                  .room = room_of(f),
                  .slack = reader_slack(f.print_context),
                  .slots = f.slots,
                  .environment_slots = f.environment_slots,
                  .slot_words = {},
                  .made = made};
  std::memcpy(r.slot_words, words, sizeof words);
  return host::status::ok;
}

Status cell_set_rules(void* object, void* class_argument, int32_t, int32_t count,
                      AttributeItem* list) {
  CellFields& f = fields(object, class_argument);
  const ItemPick<rules_codes> given(list, count);
  RulesSlotWords seen;
  Decorations d{};
  bool applied = false;
  const Status status =
      rules_in_place(f, given.find_int<ca::row_set>(f.row_set), given.find_int<ca::rules_value>(0),
                     given.find_int<ca::column_pass>(0) != 0, seen, &d, &applied);
  if (host::failed(status)) return status;
  for_each_item(list, count, [&](AttributeItem& item) {
    if (item.code == ca::left_decoration) put_int(item, d.left);
    else if (item.code == ca::right_decoration) put_int(item, d.right);
  });
  answer_size(list, count, &f.size);
  return host::status::ok;
}

}  // namespace kel::gendoc::tcell
