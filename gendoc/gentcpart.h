// What GENDOC.TCELL's routines share among its files (gentcell.cpp, gentcrules.cpp,
// gentckept.cpp, gentcline.cpp, gentcspare.cpp): the resolved slots a cell reads, its fields,
// columns and style, its edges and rules, and the count of lines made.
#pragma once
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

#include "common/classarg.h"
#include "common/genpanel.h"
#include "gendoc/gentcell.h"

namespace kel::gendoc {
struct TableFields;
}

namespace kel::gendoc::tcell {

// Resolved slots the cell reads.
namespace cell_slot {
constexpr int32_t before_text = 1;
constexpr int32_t after_text = 2;
constexpr int32_t flyover = 15;
constexpr int32_t cell_width = 25;
constexpr int32_t cell_height = 26;
constexpr int32_t vertical = 51;
constexpr int32_t as_is = 63;
constexpr int32_t no_break_space = 64;
}  // namespace cell_slot

// Lines made at all.
extern uint64_t made_count;

inline CellFields& fields(void* object, void* class_argument) {
  return instance_data<CellFields>(object, class_argument);
}
// The cell's own slots, else its environment's.
inline const host::AttributeItem* slots_of(const CellFields& f) {
  return f.slots ? f.slots : f.environment_slots;
}
inline int32_t slot_int(const host::AttributeItem* slots, int32_t slot) {
  if (!slots || !slots[slot].type) return 0;
  return item_int(slots[slot]);
}
std::string_view slot_text(const host::AttributeItem* slots, int32_t slot);
const FontRecord* font_of(const CellFields& f);
// The text the cell's lines are made from.
const GenString& text_of(const CellFields& f);
// The spanned columns, from the first.
template <typename Visit>
void for_each_column(const CellFields& f, Visit visit) {
  ColumnLayout* c = f.first_column;
  for (int32_t i = 0; c && i < (f.column_span > 1 ? f.column_span : 1); ++i, c = c->next_in_table)
    visit(c);
}

// Per-set copies: one size record and edge word per row set.
inline bool has_copy(const CellFields& f, int32_t set) {
  return f.per_set && set >= row_set::head && set <= row_set::foot;
}
inline void load_copy(CellFields& f, int32_t set) {
  if (!has_copy(f, set)) return;
  f.size = f.saved[set];
  f.edge_bits = f.saved_edges[set];
}
inline void store_copy(CellFields& f, int32_t set) {
  if (!has_copy(f, set)) return;
  const bool one = f.repeat && set == row_set::body;
  for (int32_t s = 0; s < row_set::count; ++s) {
    if (one && s != set) continue;
    f.saved[s] = f.size;
    f.saved_edges[s] = f.edge_bits;
  }
}

// The size record answered to every size_record item of the list.
inline void answer_size(host::AttributeItem* list, int32_t count, CellSize* size) {
  for_each_item(list, count, [&](host::AttributeItem& item) {
    if (item.code != cell_attr::size_record) return;
    item.type = host::type::address;
    item.value.address = size;
  });
}

// The decorations of the cell and its wrap width in the columns it spans in this panel.
Decorations fit_decorations(CellFields& f);

// The style words a cell's set_rules reads, last read from these slots: the cells of a table
// share their slots, so a row reads them once for many cells (and again after any cell is
// sent a set_rules, which may write them).
struct RulesSlotWords {
  bool known = false;
  const host::AttributeItem* own = nullptr;
  const host::AttributeItem* table = nullptr;
  int32_t words[std::extent_v<decltype(RulesRecord::slot_words)>];
};
// The style words set_rules reads: of the cell's own slots the width, height and padding, of
// the table's the spacing, border width, padding and rules.
void rules_slot_words(const host::AttributeItem* own, const host::AttributeItem* table,
                      int32_t* words);

// The marks of the columns the cell spans, as set_rules joins them to its edges: the first
// column's alone for a cell of one column, else those of its columns in the panel.
inline uint32_t column_flags(const CellFields& f) {
  if (f.column_span <= 1) return f.first_column ? f.first_column->flags : 0;
  uint32_t flags = 0;
  for_each_column(f, [&](ColumnLayout* c) {
    if (!c->excluded) flags |= c->flags;
  });
  return flags;
}

// The width of the columns the cell spans in this panel; the page's where none stands in it.
inline int32_t room_of(const CellFields& f) {
  int32_t b = 0;
  bool any = false;
  for_each_column(f, [&](ColumnLayout* c) {
    if (c->excluded) return;
    b += c->total_width;
    any = true;
  });
  if (!any && f.print_context) b = f.print_context->page_width_drawing;
  return b;
}

// A cell whose set_rules writes only what its record holds: no copies per row set, no nested
// table (whose width it sets).
inline bool recorded(const CellFields& f) { return !f.per_set && !f.nested_table; }

// A set_rules with these items would write nothing the cell's last one did not (its record
// stands): it may be left out, the cell's rules and decorations taken as they stand. Asked of
// every cell at each of a row's measures (of a table cut into panels, of every cell outside
// the panel too): inline, the words that most often tell them apart first.
inline bool rules_stand(const CellFields& f, int32_t set, int32_t rules_value, bool column_pass,
                        RulesSlotWords& seen) {
  const RulesRecord& r = f.rules_record;
  // A column pass writes a part of what the same set_rules outside one writes (not the
  // decorations): it stands on the record of either.
  if (!r.kept || r.edge_bits != f.edge_bits || r.rules != f.size.rules ||
      r.rules_value != rules_value || (r.column_pass && !column_pass) || r.row_set_given != set ||
      r.row_set != f.row_set || r.border_override != f.border_override || r.slots != f.slots ||
      r.environment_slots != f.environment_slots || !recorded(f) ||
      r.column_flags != column_flags(f))
    return false;
  // A column pass reads nothing of the cell's decorations and writes none of them.
  if (!column_pass && (r.wrap_width != f.size.wrap_width ||
                       r.left_decoration != f.left_decoration ||
                       r.slack != reader_slack(f.print_context) || r.room != room_of(f)))
    return false;
  const host::AttributeItem* own = slots_of(f);
  const host::AttributeItem* table = f.environment_slots ? f.environment_slots : own;
  if (!seen.known || seen.own != own || seen.table != table) {
    seen.known = true;
    seen.own = own;
    seen.table = table;
    rules_slot_words(own, table, seen.words);
  }
  // The seven words compared as whole machine words.
  static_assert(sizeof seen.words == sizeof r.slot_words && sizeof seen.words <= 32);
  uint64_t a[4] = {}, b[4] = {};
  std::memcpy(a, seen.words, sizeof seen.words);
  std::memcpy(b, r.slot_words, sizeof r.slot_words);
  return ((a[0] ^ b[0]) | (a[1] ^ b[1]) | (a[2] ^ b[2]) | (a[3] ^ b[3])) == 0;
}
// What set_rules does with these items, done in place for a cell of this class's own
// set_rules (left out where its record stands): *given is left with the decorations it
// answers, all four sides; *applied tells whether it wrote anything.
host::Status rules_in_place(CellFields& f, int32_t set, int32_t rules_value, bool column_pass,
                            RulesSlotWords& seen, Decorations* given, bool* applied);
// The same without asking whether the record stands (the caller found it does not).
host::Status apply_rules(CellFields& f, int32_t set, int32_t rules_value, bool column_pass,
                         Decorations* given);

// The tallest font of the environment's cells.
void note_tallest(CellFields& f, const FontRecord* font);
// The cell's columns widened to its width and minimum; the width the cell reports.
int32_t widen_columns(CellFields& f, int32_t width, int32_t minimum);

// The text kept with a cell's lines (a long one in a block of the pool), and that block let go.
host::Status keep_text(KeptLines& k, host::PoolObject* pool, const GenString& text);
void release_kept_text(KeptLines& k, host::PoolObject* pool);
// A new making of lines kept in k: what made holds, with the text beside it
// (k's own block of a long text held across makings). Fails only for want of memory to keep
// the text, and leaves k unkept then.
host::Status keep_lines(KeptLines& k, const KeptLines& made, host::PoolObject* pool,
                        const GenString& text);
// The layout's lines kept from the column pass's one line, where it is the layout's line too
// (*taken); fails only for want of memory to keep the text.
host::Status take_column_line(CellFields& f, host::PoolObject* pool, const GenString& text,
                              const FontRecord* font, const host::AttributeItem* style,
                              char just, char vertical, int32_t mode, int32_t wrap, bool* taken);

host::Status cell_new(void* info, void* class_argument, int32_t selector, int32_t count,
                      host::AttributeItem* list);
host::Status cell_delete(void* object, void* class_argument, int32_t selector, int32_t count,
                         host::AttributeItem* list);

// A new cell's fields from its creation items (those after the result item): its print
// context, document, table (bound) and where it was made.
host::Status start_new(CellFields& f, host::AttributeItem* items, int32_t count);
// The table that keeps this cell as a spare when it is deleted now (see gentcspare.cpp); null
// when it goes.
TableFields* spare_keeper(host::Object* self, const CellFields& f);
// A deleted cell, its table released and its contents dropped, kept by the table.
void keep_spare(TableFields& keeper, host::Object* self, CellFields& f);

host::Status cell_bind(void* object, void* class_argument, int32_t selector, int32_t count,
                       host::AttributeItem* list);
host::Status cell_release(void* object, void* class_argument, int32_t selector, int32_t count,
                          host::AttributeItem* list);
host::Status cell_set_edges(void* object, void* class_argument, int32_t selector, int32_t count,
                            host::AttributeItem* list);
// What a set_edges's items ask of every cell they are sent to (each all_answered item is
// answered 0 as they are read), and a cell's set_edges done with them: a row passes the same
// items to each of its cells.
struct EdgeRequest {
  uint32_t bits = 0;
  bool none = false;  // end_at_once: nothing is done
  bool clear = false;
  bool page_edge_test = false;
  int32_t selector = 0;
};
EdgeRequest edge_request(host::AttributeItem* list, int32_t count);
void apply_edges(CellFields& f, const EdgeRequest& r);
host::Status cell_set_rules(void* object, void* class_argument, int32_t selector, int32_t count,
                            host::AttributeItem* list);
host::Status cell_measure(void* object, void* class_argument, int32_t selector, int32_t count,
                          host::AttributeItem* list);
host::Status cell_handle_overfull(void* object, void* class_argument, int32_t selector,
                                  int32_t count, host::AttributeItem* list);
host::Status cell_position(void* object, void* class_argument, int32_t selector, int32_t count,
                           host::AttributeItem* list);

}  // namespace kel::gendoc::tcell
