// The report view's heading trees: the row and column headings kept as trees of report nodes
// (MARKUP.REPORT_NODE, defined here). process_level merges each cell's headings into them and
// counts the cells each heading spans; when a page is written the column tree becomes the
// head rows of its table, and afterwards everything below the trees' skeletons goes.
#include <cstring>
#include <string_view>

#include "common/classarg.h"
#include "common/classload.h"
#include "common/wobmth.h"
#include "common/wzstr.h"
#include "host/hostclasses.h"
#include "host/pool_requests.h"
#include "host/services.h"
#include "markup/mrkrep.h"
#include "markup/mrkview.h"

namespace kel::markup::report {

using host::AttributeItem;
using host::Object;
using host::ReportElement;
using host::ReportStyle;
using host::Status;
namespace ev = host::table_event;
namespace re = host::report_element;
namespace tr = host::tree;
namespace ti = host::tree_iterator;

namespace {

// A null element is no heading, so callers pass crossing entries unchecked. Elements whose subkind
// lies past statistic get no heading record.
bool heading_member(const ReportElement* e) {
  return e && e->kind == re::member && e->subkind <= re::statistic;
}
// A missing label, a failed lookup, a null text and a text that strips to length zero all count as
// blank, so a lookup error shows up as a blank heading and not as a failure.
bool blank_label(const View& v, const void* label) {
  const char* text = nullptr;
  int32_t length = 0;
  if (!label || zungstr(v.h.text_context, const_cast<void*>(label), &text, &length) < 0 || !text)
    return true;
  return wzstrip(text, length) == 0;
}


Status add_dependent(Object* target, Object* node) {
  ItemList items{object_item(0, node), int_item(attr::depth, 100)};
  return send_to(target, tr::add_dependent, items);
}

// The delete_subtree item makes one call remove the node together with everything below it.
Status delete_node(Object* node) {
  AttributeItem whole = int_item(attr::delete_subtree, 1);
  return host::call_slot(node->class_node->delete_slot, node, host::selector::delete_object, 1,
                         &whole);
}

// ---- depths of a record sequence (set_breadth_spans)

struct Spans {
  // Cursors shared by the whole recursion. `element` walks the crossing from entry 0 and `record`
  // walks the heading records. Both must advance in the order update_headings built the records,
  // or depths land on the wrong headings. `levels` counts the records that take a level, and
  // `carry` holds the shortfall already handed out further down.
  const host::ReportCrossing* crossing;
  HeadingRecord* records;
  int32_t record_count;
  bool rows;
  int32_t record = 0;
  int32_t element = 0;
  int32_t carry = 0;
  int32_t levels = 0;
};

// Anything but a group counts as level 0, so at any level from 0 up a member sets the running
// carry aside.
int16_t element_level(const ReportElement* e) { return e->kind == re::group ? e->group_level : 0; }

void set_breadth_spans(Spans& st, int32_t level) {
  // The count is itself a valid index, because entry 0 stands before the entries 1 to count; hence
  // the test is > and not >=.
  if (st.element > st.crossing->count) return;
  const ReportElement* e = st.crossing->elements[st.element++];
  if (!e) return;
  int32_t saved = 0;
  // An element at or above the caller's level starts with a clean carry, so shortfalls from
  // earlier siblings don't reduce its own. The saved amount is added back at the end for the
  // enclosing group.
  if (element_level(e) <= level) {
    saved = st.carry;
    st.carry = 0;
  }
  const int32_t noted_levels = st.levels;
  // The record next in line on entry is the group's first heading, and it is the one that takes up
  // the group's missing levels. It is null once the records have run out.
  HeadingRecord* noted = st.record < st.record_count ? &st.records[st.record] : nullptr;
  if (e->kind == re::group) {
    if (e->members) set_breadth_spans(st, e->group_level);
    // A group that must fill group_levels 3 but holds one labelled member gains 1 level with carry
    // 0, so the shortfall is 2. The first heading's depth grows by 2, and its column cell later
    // spans 2 + 1 = 3 rows.
    const int32_t shortfall = e->group_levels - ((st.levels - noted_levels) + st.carry);
    if (noted) noted->depth += shortfall;
    st.carry += shortfall;
  } else if (heading_member(e)) {
    // A blank column heading takes no level. In rows a blank heading still takes one unless it
    // belongs to a class element, whose value record is counted below.
    if (st.record < st.record_count &&
        (!st.records[st.record].blank || (st.rows && e->subkind != re::class_element)))
      ++st.levels;
    ++st.record;
    // A class element with a value index has two records, so the cursor must step over the second
    // as well.
    if (e->subkind == re::class_element && e->value_index > 0) {
      ++st.levels;
      ++st.record;
    }
  }
  // Following siblings are handled by recursion at the same level, before the saved carry returns,
  // so they see only what was handed out since this element began.
  if (e->followed) set_breadth_spans(st, level);
  st.carry += saved;
}

// The group position of member j: its place in the chain of a group just before it.
int32_t group_position(const host::ReportCrossing* x, int32_t j) {
  // Only the entry directly before j is looked at. A member that follows another member therefore
  // gets 0, as does one that isn't in the group's chain; positions found count from 1.
  const ReportElement* before = x->elements[j - 1];
  if (!before || before->kind != re::group) return 0;
  int32_t place = 1;
  for (const host::ReportMember* m = before->members; m; m = m->next, ++place)
    if (m->element == x->elements[j]) return place;
  return 0;
}

// Fillers match nothing, since the walk passes through them instead. Class values are equal by
// value, other headings by the identity of their element.
bool matches(const HeadingRecord& node, const HeadingRecord& record) {
  if (node.kind == heading::filler || node.kind != record.kind) return false;
  if (node.kind == heading::class_value) return node.value == record.value;
  return node.element == record.element;
}

// update_headings: one crossing's headings merged into a tree below start.
Status update_headings(const View& v, const host::ReportCrossing* x, Object* start, bool rows,
                       int32_t row_value, const int32_t* values) {
  // A class element can yield two records, so the work area is taken to hold twice
  // heading_entries.
  ReportViewFields& f = v.f;
  const int32_t room = 2 * f.heading_entries;
  // The clearing matters: depths are built up by adding, and blank, flags and the unset fields
  // rely on starting at zero.
  std::memset(f.work_area, 0, sizeof(HeadingRecord) * static_cast<size_t>(std::max(room, 0)));
  // 1. The records.
  int32_t n = 0;
  int32_t blanks = 0;
  // Headings start at entry 1; entry 0 describes the crossing as a whole and is read below for its
  // level count.
  for (int32_t j = 1; j <= x->count; ++j) {
    ReportElement* e = x->elements[j];
    if (!heading_member(e)) continue;
    const bool with_value = e->subkind == re::class_element && e->value_index > 0;
    // Checked before either record is written, so an element with a value is never left half
    // recorded.
    if (n + (with_value ? 2 : 1) > room) return host::status::bad_request;
    HeadingRecord& r = f.work_area[n++];
    r.kind = heading::element;
    r.element = e;
    r.style = e->style;
    r.value = j;
    r.row_value = row_value;
    r.breadth = 1;
    r.group_position = group_position(x, j);
    if (!blank_label(v, e->label)) {
      r.label = e->label;
    } else {
      // The class label stands in for the missing one, but the record stays marked blank, and it
      // is that mark which the depth and head row code tests.
      r.label = e->class_label;
      r.blank = 1;
      r.flags |= heading::label_from_class;
      ++blanks;
    }
    if (!with_value) continue;
    r.value_index = e->value_index;
    // In rows a class element's heading gives way to its value, so it counts as blank although it
    // has a label.
    if (rows && !r.blank) {
      r.blank = 1;
      ++blanks;
    }
    HeadingRecord& c = f.work_area[n++];
    c.kind = heading::class_value;
    c.element = e;
    c.style = e->value_style;
    c.value_index = e->value_index;
    // Value indices count from 1: index 1 reads values[0].
    c.value = values[e->value_index - 1];
    c.row_value = row_value;
    c.breadth = 1;
  }
  // 2. Match the records against the tree.
  Object* deepest = nullptr;
  Object* filler = nullptr;
  Object* node = node_object(start, tr::first_child);
  int32_t matched = 0;
  // The position, counted from 1, that the first new node would take among its siblings; -1 is
  // used when the siblings have run out.
  int32_t place = 1;
  while (matched < n) {
    if (!node) {
      // The children of a filler didn't match, so the search resumes once with the filler's next
      // sibling. The filler is forgotten first, which keeps the walk from coming back to it.
      if (filler) {
        node = node_object(filler, tr::next_sibling);
        filler = nullptr;
        if (node) continue;
      }
      place = -1;
      break;
    }
    const HeadingRecord* r = node_record(node);
    if (!r) return host::status::bad_request;
    // Fillers only take up head rows, so the walk goes down through them without using up a
    // record. In a run of fillers the topmost is remembered, as its siblings are the alternatives.
    if (r->kind == heading::filler) {
      if (!filler) filler = node;
      node = node_object(node, tr::first_child);
      place = 1;
      continue;
    }
    // A match uses up one record and moves one level down, where the next record is sought from
    // the first child.
    if (matches(*r, f.work_area[matched])) {
      deepest = node;
      node = node_object(node, tr::first_child);
      ++matched;
      place = 1;
      filler = nullptr;
      continue;
    }
    // Class values are kept in ascending order among siblings. With 1 and 4 in the tree and 3
    // arriving, the walk stops at 4 with place 2, so 3 goes between them.
    if (f.work_area[matched].kind == heading::class_value && f.work_area[matched].value < r->value &&
        r->kind == heading::class_value)
      break;
    node = node_object(node, tr::next_sibling);
    ++place;
  }
  // 3. A new cell below the matched headings widens them.
  if (matched == n) return host::status::ok;
  {
    // Climbs from the deepest match until each of the `matched` headings has gained one cell,
    // passing over fillers. A crossing already wholly in the tree has returned before this, so
    // repeating it widens nothing.
    int32_t raised = 0;
    for (Object* up = deepest; up && raised < matched; up = node_object(up, tr::parent)) {
      HeadingRecord* r = node_record(up);
      if (!r || r->kind == heading::filler) continue;
      ++r->breadth;
      ++raised;
    }
  }
  // 4. Room for the new records and, in columns, the filler slots.
  const ReportElement* whole = x->elements[0];
  const ReportElement* first = x->count >= 1 ? x->elements[1] : nullptr;
  const int32_t g = whole ? whole->level_count : 0;
  const int32_t fl = first ? first->level_count : 0;
  // Levels that no visible heading fills: with 4 levels, 3 records and 1 of them blank, 4 + 1 - 3
  // = 2 fillers. Rows get none.
  const int32_t fillers = rows ? 0 : std::max(g + blanks - n, 0);
  const int32_t unmatched = n - matched;
  HeadingRecord* slots = nullptr;
  // The extra slot keeps the request above zero. The records go into slots of their own because
  // the work area is cleared for the next crossing.
  Status s = allocate_array(v, static_cast<size_t>(fillers + unmatched + 1), &slots);
  if (host::failed(s)) return s;
  // 5. Copy them, after computing the depths unless the crossing's levels are its records.
  int32_t used = 0;
  // When each record that isn't blank is exactly one level there is nothing to spread, and the
  // depths stay at the zero set by the clearing.
  if (!(fl + blanks == n && g == fl)) {
    Spans st{x, f.work_area, n, rows};
    set_breadth_spans(st, 0);
    // The new branch hangs directly from the last matched heading, so it needs its own run of
    // fillers for that heading's extra rows before the first new record.
    if (!rows && matched > 0) used += std::max(f.work_area[matched - 1].depth, 0);
  }
  const int32_t most = fillers + unmatched + 1;
  // Each column record is followed by as many untouched slots as its depth, and these become
  // fillers. With depth 2 the record takes slot 0 and the next one slot 3. A negative depth leaves
  // no gap.
  for (int32_t i = matched; i < n; ++i) {
    if (used >= most) return host::status::bad_request;
    slots[used++] = f.work_area[i];
    if (!rows) used += std::max(f.work_area[i].depth, 0);
  }
  // The gap after the last record may run past the array, so the count is cut back to what was
  // allocated.
  used = std::min(used, most);
  // 6. The slots become a chain of nodes.
  Object* parent = deepest ? deepest : start;
  // Tracks the nearest real heading above, skipping fillers, so that a dependency links two
  // headings and not a heading and its padding.
  Object* dependent_of = deepest;
  for (int32_t i = 0; i < used; ++i) {
    HeadingRecord& r = slots[i];
    // The whole chain serves the one new cell, so each node starts at 1; later cells raise it in
    // step 3.
    r.breadth = 1;
    Object* made = nullptr;
    // Only the top of the chain has siblings to be ordered among; every further node is the sole
    // child of the one just made.
    if (s = make_node(v, parent, &r, i == 0 ? place : -1, &made); host::failed(s)) return s;
    if (!rows && r.kind != heading::filler && r.style &&
        (r.style->flags & host::report_style_bits::with_heading) && dependent_of) {
      if (s = add_dependent(dependent_of, made); host::failed(s)) return s;
    }
    if (r.kind != heading::filler) dependent_of = made;
    parent = made;
  }
  return host::status::ok;
}

// The column heading text of a node: a class value's through output_class_level, an
// element heading's label through format_value.
Status heading_text(const View& v, Object* node, const HeadingRecord& r, char* buffer,
                    int32_t size, std::string_view* text) {
  if (r.kind == heading::class_value) {
    ItemList items{object_item(0, node), string_item(attr::class_text, buffer, size)};
    if (Status s = send_self(v, sel::output_class_level, items); host::failed(s)) return s;
    *text = item_text(items[1]);
    return host::status::ok;
  }
  return format_label(v, r.label, buffer, size, text);
}

}  // namespace

// 1634: a root (place 3) or a child (238) on a heading record.
Status make_node(const View& v, Object* parent, HeadingRecord* record, int32_t place,
                 Object** made) {
  // The record is handed over by address, and node_record is how the rest of the code gets back to
  // it. A root is made from the view's node template instead of a parent.
  ItemList items{int_item(0, parent ? node_op::add_child : node_op::make_root),
                 object_item(0, parent ? parent : v.f.node_template),
                 result_item(0, host::type::object),
                 address_item(attr::record, record)};
  if (parent) {
    items.add(int_item(attr::place, place));
  } else {
    items.add(int_item(attr::root_place, 0));
  }
  items.add(pointer_item(attr::owner_pool, v.h.pool));
  const Status s = send_self(v, sel::node_operation, items);
  *made = static_cast<Object*>(item_object(items[2]));
  // Success without a node is turned into an error, so callers may use the result after checking
  // the status alone.
  if (!host::failed(s) && !*made) return host::status::bad_request;
  return s;
}

// ---- the heading depth and the skeletons

Status heading_depth(const View& v, Object* dimension, bool rows, int16_t* depth) {
  *depth = 0;
  ItemList made{string_item(host::attr::class_namespace, "Report"),
                string_item(host::attr::class_name, "CrossingGen"),
                result_item(host::attr::created_object, host::type::object),
                object_item(0, dimension)};
  Status s = wobmth(factory_of_object(v.object), nullptr, host::selector::create, made.count(),
                    made.data());
  if (host::failed(s)) return s;
  auto* generator = static_cast<Object*>(item_object(made[2]));
  if (!generator) return host::status::no_class;
  int32_t most = 0;
  for (;;) {
    ItemList next{int_item(0, 0), result_item(attr::crossing, host::type::address)};
    // A failure leaves the loop instead of returning, because the generator must still be deleted
    // below.
    if (s = send_to(generator, sel::next_crossing, next); host::failed(s)) break;
    if (item_int(next[0]) != 0) break;
    const auto* x = static_cast<const host::ReportCrossing*>(item_object(next[1]));
    if (!x) continue;
    int32_t count = 0;
    for (int32_t j = 1; j <= x->count; ++j) {
      const ReportElement* e = x->elements[j];
      if (!heading_member(e)) continue;
      // Columns skip blank headings but give a class value a level of its own; in rows the value
      // shares its element's level. A labelled class element with a value plus a labelled
      // statistic makes 3 levels in columns and 2 in rows.
      if (!blank_label(v, e->label) || rows) ++count;
      if (!rows && e->subkind == re::class_element && e->value_index > 0) ++count;
    }
    most = std::max(most, count);
  }
  const Status gone = host::call_slot(generator->class_node->delete_slot, generator,
                                      host::selector::delete_object, 0, nullptr);
  // An error from the walk takes precedence over the deletion's status, and the depth then stays
  // 0.
  if (host::failed(s)) return s;
  *depth = static_cast<int16_t>(most);
  return gone;
}

Status init_heading_tree(const View& v, Object* dimension, int32_t indices, const int16_t* sharing,
                         Object** root, Object** nodes) {
  ItemList size{result_item(0, host::type::int32)};
  Status s = send_to(dimension, sel::index_count, size);
  if (host::failed(s)) return s;
  // Taking the larger of the two counts guarantees a record for each index, with one more for the
  // root.
  const int32_t m = std::max(item_int(size[0]), indices);
  HeadingRecord* records = nullptr;
  if (s = allocate_array(v, static_cast<size_t>(m + 1), &records); host::failed(s)) return s;
  if (s = make_node(v, nullptr, &records[0], 0, root); host::failed(s)) return s;
  int32_t next = 1;
  Object* last = nullptr;
  for (int32_t i = 0; i < indices; ++i) {
    // A nonzero sharing entry reuses the node before it: {0, 1, 0} gives nodes a, a, b. If the
    // first entry is nonzero its node stays null, and process_level then starts from the root.
    if (!sharing || sharing[i] == 0) {
      if (s = make_node(v, *root, &records[next++], -1, &last); host::failed(s)) return s;
    }
    nodes[i] = last;
  }
  return host::status::ok;
}

Status cleanup_headings(const View& v, Object* root) {
  (void)v;
  // The skeleton nodes stay and only their records are emptied, so the node pointers handed out by
  // init_heading_tree can be used for the next page.
  if (HeadingRecord* r = node_record(root)) *r = HeadingRecord{};
  for (Object* child = node_object(root, tr::first_child); child;
       child = node_object(child, tr::next_sibling)) {
    if (HeadingRecord* r = node_record(child)) *r = HeadingRecord{};
    // The first child is fetched anew each time, since the previous one has just been deleted.
    while (Object* grandchild = node_object(child, tr::first_child)) {
      if (Status s = delete_node(grandchild); host::failed(s)) return s;
    }
  }
  return host::status::ok;
}

// ---- process_level

Status report_process_level(void* object, void* class_argument, int32_t selector, int32_t count,
                            AttributeItem* list) {
  const View v = view_of(object, class_argument);
  ViewTrace trace(v.h.trace, class_argument, selector);
  if (count < 2 || !list || v.h.crossing_count < 1 || v.h.descriptor_columns < 1)
    return host::status::bad_request;
  const auto* descriptor = static_cast<const host::CellDescriptor*>(item_object(list[0]));
  const auto* values = static_cast<const int32_t*>(item_object(list[1]));
  // The cell's place comes from pointer arithmetic, so the descriptor must be an entry of the
  // view's own array. With 5 columns, entry 7 is row 1, column 2.
  const auto k = static_cast<int32_t>(descriptor - v.h.descriptors);
  if (k < 0 || k >= v.h.descriptor_count) return host::status::bad_request;
  const int32_t row = k / v.h.descriptor_columns;
  const int32_t column = k % v.h.descriptor_columns;
  // A report without a row dimension has no row tree: its cells' headings go into the column
  // tree alone, even when a page dimension makes the row crossing's place the page's.
  if (v.h.row_dimension && v.f.row_root && v.h.crossing_count >= 2) {
    if (row >= v.h.row_indices) return host::status::bad_request;
    // One array holds both skeletons: the column nodes first, then the row nodes.
    Object* start = v.f.nodes[v.h.column_indices + row];
    Status s = update_headings(v, v.h.crossings[v.h.crossing_count - 2], start ? start : v.f.row_root,
                               true, row, values);
    if (host::failed(s)) return s;
  }
  if (column >= v.h.column_indices) return host::status::bad_request;
  Object* start = v.f.nodes[column];
  // The last crossing is the column one, the one before it the row one. Column records carry -1 as
  // their row value, as they belong to no single row.
  return update_headings(v, v.h.crossings[v.h.crossing_count - 1],
                         start ? start : v.f.column_root, false, -1, values);
}

// ---- the head rows

Status column_heading_rows(const View& v, bool* head_started, bool* row_open) {
  ReportViewFields& f = v.f;
  Object* document = f.document;
  // Level order brings all headings of one head row together, which lets rows be written one after
  // another as the level changes.
  ItemList start{object_item(0, f.column_root), int_item(ti::order, ti::level_order)};
  Status s = send_to(f.iterator, ti::start, start);
  if (host::failed(s)) return s;
  HeadingRecord** per_column = f.column_headings;
  int32_t previous_level = -1;
  Object* previous_parent = nullptr;
  int32_t sibling = 0;
  int32_t j = 0;
  // Starts at 1 because the first row is opened on demand by `open`, not by a change of level.
  int32_t head_rows = 1;
  const auto open = [&]() -> Status {
    // Head and row start only when a cell is about to be written. The flags belong to the caller,
    // who finds the last row still open on return and has to end it.
    if (!*head_started) {
      if (Status st = send_event(document, ev::head_start); host::failed(st)) return st;
      *head_started = true;
    }
    if (!*row_open) {
      if (Status st = send_event(document, ev::row_start); host::failed(st)) return st;
      *row_open = true;
    }
    return host::status::ok;
  };
  const auto level_change = [&](int32_t level) -> Status {
    // No row is added beyond column_depth; deeper levels go on in the last row.
    if (level != previous_level && previous_level >= 0 && head_rows < f.column_depth) {
      if (*row_open) {
        if (Status st = send_event(document, ev::row_end); host::failed(st)) return st;
      }
      if (Status st = send_event(document, ev::row_start); host::failed(st)) return st;
      *row_open = true;
      ++head_rows;
    }
    previous_level = level;
    return host::status::ok;
  };
  for (;;) {
    ItemList where{result_item(ti::ended, host::type::int32), result_item(ti::current, host::type::object)};
    if (s = get_from(f.iterator, where); host::failed(s)) return s;
    if (item_int(where[0]) != 0) break;
    auto* node = static_cast<Object*>(item_object(where[1]));
    HeadingRecord* r = node_record(node);
    if (!r) return host::status::bad_request;
    const int32_t children = node_int(node, tr::child_count);
    Object* parent = node_object(node, tr::parent);
    Object* first_child = node_object(node, tr::first_child);
    const int32_t level = node_int(node, tr::level);
    // Position among the siblings, counted from 1, which the move and remove calls below depend
    // on. It starts over whenever the parent changes.
    sibling = parent == previous_parent ? sibling + 1 : 1;
    previous_parent = parent;
    bool moved = false;
    if (r->kind == heading::element && r->blank) {
      // 2. A blank heading: a cell only when it spans rows; its children take its place.
      if (s = level_change(level); host::failed(s)) return s;
      // With no rows to span, no cell is written, but the node's style is still merged.
      if (r->depth < 1) {
        if (s = update_node(v, node, r->style); host::failed(s)) return s;
      } else {
        if (s = open(); host::failed(s)) return s;
        // The span is depth, not depth + 1 as for a labelled heading, because a blank heading
        // takes no row for itself.
        ItemList cell{object_item(0, node), string_item(0, ""), address_item(0, r->style),
                      int_item(attr::row_span, r->depth), int_item(attr::column_span, r->breadth),
                      char_item(attr::default_justification, 'C'), result_item(0, host::type::object)};
        if (s = send_self(v, sel::format_cell, cell); host::failed(s)) return s;
      }
      if (per_column && j < v.h.data_columns && (children == 0 || head_rows == f.column_depth))
        per_column[j] = r;
      if (children > 0 && parent) {
        // The children go in right behind the blank node, which is then removed. A blank at
        // position 2 with 3 children puts them at 3 to 5, and after the removal they stand at 2 to
        // 4.
        ItemList move{int_item(0, 1), int_item(0, children), object_item(0, parent),
                      int_item(0, sibling + 1)};
        if (s = send_to(node, tr::move_children, move); host::failed(s)) return s;
        ItemList remove{int_item(0, sibling), result_item(0, host::type::address)};
        if (s = send_to(parent, tr::remove_child, remove); host::failed(s)) return s;
        if (first_child) {
          ItemList none;
          // The tree has changed under the iterator, so it is restarted and advanced to the first
          // moved child, which is the next node to handle.
          if (s = send_to(f.iterator, ti::reset, none); host::failed(s)) return s;
          for (;;) {
            ItemList at{result_item(ti::ended, host::type::int32),
                        result_item(ti::current, host::type::object)};
            if (s = get_from(f.iterator, at); host::failed(s)) return s;
            if (item_int(at[0]) != 0 || item_object(at[1]) == first_child) break;
            if (s = send_to(f.iterator, ti::next, none); host::failed(s)) return s;
          }
          moved = true;
        }
      }
      // After a move the first child holds the removed node's position, and the increment at the
      // next node must arrive at that same number.
      --sibling;
    } else if (r->kind != heading::filler) {
      // 3. A class value or a labelled heading.
      if (s = level_change(level); host::failed(s)) return s;
      char buffer[256];
      std::string_view text;
      if (s = heading_text(v, node, *r, buffer, sizeof buffer, &text); host::failed(s)) return s;
      if (s = open(); host::failed(s)) return s;
      ItemList cell{object_item(0, node), string_item(0, text), address_item(0, r->style),
                    int_item(attr::row_span, r->depth + 1), int_item(attr::column_span, r->breadth),
                    char_item(attr::default_justification, 'C'), result_item(0, host::type::object)};
      if (s = send_self(v, sel::format_cell, cell); host::failed(s)) return s;
      if (per_column && j < v.h.data_columns && (children == 0 || head_rows == f.column_depth))
        per_column[j] = r;
    }
    // 5. A leaf closes a data column; a skeleton node without headings has none.
    if (!moved && children == 0 && (r->kind != heading::filler || level > 1)) {
      // A leaf that recorded no heading, such as a filler, takes the nearest ancestor that has a
      // cell; blank headings without depth have none and are passed over.
      if (per_column && j < v.h.data_columns && !per_column[j]) {
        for (Object* up = parent; up; up = node_object(up, tr::parent)) {
          HeadingRecord* u = node_record(up);
          if (!u || u->kind == heading::filler || (u->blank && u->depth <= 0)) continue;
          per_column[j] = u;
          break;
        }
      }
      ++j;
    }
    // The iterator already stands on the first moved child, and advancing it would skip that
    // child.
    if (moved) continue;
    ItemList none;
    if (s = send_to(f.iterator, ti::next, none); host::failed(s)) return s;
  }
  return host::status::ok;
}

// ---- MARKUP.REPORT_NODE

namespace {

struct NodeFields {
  // Set once the styles are merged, so that repeated updates don't merge the given style in again.
  uint8_t updated;
};

// node_update: the node's record takes the given style merged with its own, once.
Status node_update(void* object, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  NodeFields& n = instance_data<NodeFields>(object, class_argument);
  if (n.updated) return host::status::ok;
  if (count < 3 || !list) return host::status::bad_request;
  const std::optional<View> v = view_of_object(static_cast<Object*>(item_object(list[0])));
  if (!v) return host::status::bad_request;
  HeadingRecord* r = node_record(static_cast<Object*>(object));
  if (!r) return host::status::bad_request;
  // The merged style is allocated from the node's own pool, as the node's record goes on pointing
  // to it.
  host::PoolObject* pool = static_cast<Object*>(object)->pool;
  // Its failure has a fallback: the view's memory released, and a second attempt.
  auto* merged = static_cast<ReportStyle*>(pool->allocate(
      pool, sizeof(ReportStyle), host::pool_flags::zero_fill | host::pool_flags::has_fallback));
  if (!merged) {
    wobmth(v->object, nullptr, sel::release_memory, 0, nullptr);
    merged = static_cast<ReportStyle*>(pool->allocate(pool, sizeof(ReportStyle),
                                                      host::pool_flags::zero_fill));
    if (!merged) return host::status::no_memory;
  }
  const auto* given = static_cast<const ReportStyle*>(item_object(list[2]));
  if (Status s = merge_styles(*v, given, r->style, merged); host::failed(s)) return s;
  // The record and the flag change only after the merge has succeeded, so a failed update leaves
  // the old style in place and can be repeated.
  r->style = merged;
  n.updated = 1;
  return host::status::ok;
}

constexpr const char* node_modules[] = {"KELMRK  "};
constexpr MethodRegistration node_methods[] = {
    {tr::node_update, &node_update},
};

}  // namespace

}  // namespace kel::markup::report

host::Status mrkrnode(host::ClassLoadRequest* request) {
  using namespace kel::markup::report;
  // Tree behaviour comes from the parent class; this class adds just the update method and its one
  // flag per instance.
  return kel::load_class(request, {.name_space = "MARKUP",
                                   .class_name = "REPORT_NODE",
                                   .parent = "COLLECTION.TREE",
                                   .module_names = node_modules,
                                   .class_flags = host::class_flags::own_block,
                                   .instance_size = sizeof(NodeFields),
                                   .methods = node_methods});
}
