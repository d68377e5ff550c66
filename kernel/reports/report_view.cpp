// REPORT.CELL_VIEW and the objects a report view reads. run_report lays a report out as the
// view's host part expects it: the crossings of each dimension as element records (element 0
// a group of the crossing's top elements that occupies the dimension's heading depth, groups
// inside with their member chains), the sharing flags of the crossings played from one
// crossing with groups, a cell descriptor per row and column crossing, and per page the data
// rows and columns, their keys and the page's sparse cells in row-major order.
#include "kernel/reports/report_view.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <tuple>

#include "host/codes.h"
#include "host/formats.h"
#include "host/gcb.h"
#include "host/hostclasses.h"
#include "host/services.h"
#include "kernel/core/formats.h"
#include "kernel/core/kernel.h"
#include "kernel/core/log.h"
#include "kernel/core/services.h"
#include "kernel/objects/hostclasses.h"
#include "kernel/objects/objects.h"

namespace kernel {

namespace {

using host::AttributeItem;
using host::Object;
using host::ReportStyle;
using host::Status;
namespace re = host::report_element;

// Selectors and attribute codes the report view sends and reads.
constexpr int32_t setup = 733;
constexpr int32_t output_page = 1636;
constexpr int32_t process_level = 1637;
constexpr int32_t node_operation = 1634;
constexpr int32_t release_memory = 1145;
constexpr int32_t prepare_labels = 1094;
constexpr int32_t index_count = 1095;
constexpr int32_t next_item = 195;
constexpr int32_t value_kind = 2265;
constexpr int32_t class_value = 2681;
constexpr int32_t export_interface = 263;
constexpr int32_t style_by_name = 1128;
constexpr int32_t make_root = 3;
constexpr int32_t add_child = 238;
constexpr int16_t numeric_kind = 5;
constexpr int16_t text_kind = 1;

// A negative length marks a null-terminated text; a null pointer reads as empty.
std::string_view text_of(const AttributeItem& item) {
  const auto* text = static_cast<const char*>(item.pointer);
  if (!text) return {};
  return item.length < 0 ? std::string_view(text) : std::string_view(text, static_cast<size_t>(item.length));
}

// A text answered into the caller's buffer when it brings one, else pointing at kept.
void answer_text(AttributeItem& item, std::string_view text) {
  // The text is cut to the caller's room and gets no terminator; the length tells how much was
  // copied.
  if (item.pointer && item.length > 0) {
    const size_t n = std::min(text.size(), static_cast<size_t>(item.length));
    std::memcpy(item.pointer, text.data(), n);
    item.length = static_cast<int32_t>(n);
    return;
  }
  // Without a buffer the item points at the text itself, so the text has to outlive the caller's
  // use of it.
  item.pointer = const_cast<char*>(text.data());
  item.length = static_cast<int32_t>(text.size());
}

// The result points into the caller's list, so writing through it answers the caller. The callback
// returns true to go on to the next item.
std::vector<AttributeItem*> positionals(int32_t count, AttributeItem* list) {
  std::vector<AttributeItem*> found;
  host::walk_items(list, count, [&](AttributeItem& item) {
    if (item.code == host::attr::positional) found.push_back(&item);
    return true;
  });
  return found;
}

// The walk runs through to the end, so with a repeated code the last item is the one found. Null
// means the code is absent.
AttributeItem* find_code(int32_t count, AttributeItem* list, int16_t code) {
  AttributeItem* found = nullptr;
  host::walk_items(list, count, [&](AttributeItem& item) {
    if (item.code == code) found = &item;
    return true;
  });
  return found;
}

// ---- the run

struct Run;

// The instance data of every object the run hands the view.
struct RunFields {
  // Set by make_run_object. The Run is a local of run_report, which destroys these objects before
  // it returns.
  Run* run;
  int32_t which;  // dimensions: 0 page, 1 row, 2 column
};

// Owns everything the view reads during one report. The records sit in deques because others hold
// pointers to them while more are appended, and a deque leaves existing elements in place when it
// grows at the end. The vectors are handed out by data(), so they must be complete before that and
// must not be resized while the view uses them.
struct Run {
  // References to the caller's arguments, which therefore have to last for the whole run.
  const ReportSpec& spec;
  const ReportStyleLookup& lookup;
  Object* view = nullptr;
  host::ReportViewPart* part = nullptr;
  Object* text_context = nullptr;
  std::vector<Object*> made;  // deleted at the end, after the view
  Object* report = nullptr;
  Object* output_list = nullptr;
  std::deque<host::ReportElement> elements;
  std::deque<host::ReportMember> members;
  // One array per crossing, with the block's element 0 first; ReportCrossing points at its
  // contents.
  std::deque<std::vector<host::ReportElement*>> element_arrays;
  std::vector<host::ReportCrossing> crossings[3];
  // Pointers into crossings[1], collected in play after that vector has stopped growing.
  std::vector<host::ReportCrossing*> row_crossings;
  std::deque<ReportStyle> styles;
  std::map<std::string, ReportStyle*, std::less<>> named;
  // One per statistic, in the order of spec.statistics, so a statistic's index finds its format.
  std::deque<host::ReportFormat> formats;
  // Row by row: the descriptor of row r and column c stands at r * columns + c.
  std::vector<host::CellDescriptor> descriptors;
  std::vector<int16_t> row_sharing, column_sharing;
  // With crossings 0 and 1 played from one written crossing and 2 on its own, this holds 0, 0, 2.
  std::vector<int32_t> blocks[3];  // per crossing: the first crossing whose headings it shares
  // The largest number of elements in a crossing, groups left out, over all three dimensions.
  int32_t most_members = 1;
  const void* box_label = nullptr;
  const void* missing_text = nullptr;
  // The current page.
  std::vector<int32_t> row_map, column_map, row_keys, column_keys, page_values;
  // The page's cells in row-major order; next_sparse is the position iterator_next reads from.
  std::vector<host::SparseCell> sparse;
  size_t next_sparse = 0;
  std::string scratch;

  Run(const ReportSpec& s, const ReportStyleLookup& l) : spec(s), lookup(l) {}

  const std::vector<ReportSpec::Crossing>& dimension(int which) const {
    return which == 0 ? spec.page : which == 1 ? spec.row : spec.column;
  }
  // Finds the style record of a name or makes it on first use, so equal names give the same
  // address. The caller's lookup is asked once per name, and without a lookup the element stays
  // null.
  ReportStyle* style(std::string_view name) {
    if (auto it = named.find(name); it != named.end()) return it->second;
    ReportStyle& s = styles.emplace_back();
    // The record's name field has a fixed size and takes the name cut to it, with its length and
    // no terminator; the map keeps the full name, so longer names stay distinct.
    const size_t n = std::min(name.size(), sizeof s.name);
    std::memcpy(s.name, name.data(), n);
    s.name_length = static_cast<int16_t>(n);
    s.element = lookup ? lookup(name) : nullptr;
    named.emplace(std::string(name), &s);
    return &s;
  }
  const void* reference(std::string_view text) const {
    // Labels go to the view as interned references rather than as text.
    return current().host_classes().intern(text);
  }
  std::string_view label_of(const ReportSpec::Element& e) const {
    switch (e.member) {
      case ReportSpec::Member::class_variable: return spec.classes[e.index].label;
      case ReportSpec::Member::analysis: return spec.analyses[e.index].label;
      case ReportSpec::Member::statistic: return spec.statistics[e.index].label;
      case ReportSpec::Member::group: break;
    }
    return {};
  }
  std::string value_text(size_t variable, int32_t place, bool formatted) {
    const ReportSpec::ClassVariable& c = spec.classes[variable];
    // place counts from 0 in the class's values; outside that range the text is empty.
    if (place < 0 || static_cast<size_t>(place) >= c.size()) return {};
    if (!c.numeric) return c.texts[static_cast<size_t>(place)];
    const double value = c.numbers[static_cast<size_t>(place)];
    if (!formatted) return {};
    std::string field(static_cast<size_t>(c.width), ' ');
    fixed_field(value, c.width, c.decimals, field.data());
    // The number is written into a field of the class's width and its leading blanks are dropped:
    // a field holding "    3.50" gives "3.50". The min covers a field of blanks alone, where the
    // search finds nothing and substr would otherwise throw.
    return field.substr(std::min(field.find_first_not_of(' '), field.size()));
  }
};

// The levels an element's headings take: under the row rule one for each member, under the
// column rule one for a labelled member and one more for a class's values. A group takes
// none of its own: its levels are those of the alternative it stands for.
int32_t element_levels(const ReportSpec& spec, const ReportSpec::Element& e, bool rows) {
  std::string_view label;
  switch (e.member) {
    case ReportSpec::Member::class_variable: label = spec.classes[e.index].label; break;
    case ReportSpec::Member::analysis: label = spec.analyses[e.index].label; break;
    case ReportSpec::Member::statistic: label = spec.statistics[e.index].label; break;
    case ReportSpec::Member::group: return 0;
  }
  // An empty label counts as blank too, since the search finds no character in it.
  const bool blank = label.find_first_not_of(' ') == std::string_view::npos;
  int32_t levels = rows || !blank ? 1 : 0;
  // For a column class the values need a heading of their own under the label: with the label
  // Region it takes 2 levels, with a blank label 1. A blank analysis or statistic takes none in a
  // column, while in a row each of these takes 1.
  if (!rows && e.member == ReportSpec::Member::class_variable) ++levels;
  return levels;
}

// Adds up the elements inside groups as well, because a crossing lists them flat after their
// group.
int32_t crossing_levels(const ReportSpec& spec, const ReportSpec::Crossing& x, bool rows) {
  int32_t levels = 0;
  for (const ReportSpec::Element& e : x) levels += element_levels(spec, e, rows);
  return levels;
}

// An index has to fall inside the list its member kind refers to. A group's index is the number of
// an alternative, which has no list to be checked against.
bool known(const ReportSpec& spec, const ReportSpec::Element& e) {
  switch (e.member) {
    case ReportSpec::Member::class_variable: return e.index < spec.classes.size();
    case ReportSpec::Member::analysis: return e.index < spec.analyses.size();
    case ReportSpec::Member::statistic: return e.index < spec.statistics.size();
    case ReportSpec::Member::group: return true;
  }
  return false;
}

// The place after the element at j and what stands inside it (a group's alternative).
size_t past(const ReportSpec::Crossing& x, size_t j) {
  // What stands inside an element follows it directly at a deeper level. With levels 1, 2, 2, 1
  // the place after element 0 is 3, and after element 1 it is 2.
  size_t k = j + 1;
  while (k < x.size() && x[k].level > x[j].level) ++k;
  return k;
}

// Makes the record of one element. The caller fills in what depends on the whole crossing: the
// level count, the followed flag and a group's levels and chain.
host::ReportElement& make_element(Run& r, const ReportSpec::Element& e, int which) {
  host::ReportElement& m = r.elements.emplace_back();
  if (e.member == ReportSpec::Member::group) {
    // Every group stands at level 1, as element 0 does: a group that follows another at the
    // same level starts a count of its own, so that each group lengthens its own first
    // heading when its alternative is short.
    m.kind = re::group;
    m.group_level = 1;
    return m;
  }
  m.kind = re::member;
  m.subkind = e.member == ReportSpec::Member::class_variable ? re::class_element
              : e.member == ReportSpec::Member::analysis     ? re::analysis
                                                             : re::statistic;
  m.label = r.reference(r.label_of(e));
  if (e.member == ReportSpec::Member::class_variable) {
    m.class_label = r.reference(r.spec.classes[e.index].name);
    // Counted from 1, as state_kind and state_value take it when the view asks about the class.
    m.value_index = static_cast<int16_t>(e.index + 1);
  }
  // Page elements get no heading style here; row and column elements use one style for label and
  // values.
  if (which != 0) m.style = m.value_style = r.style("Header");
  return m;
}

// The crossings of a dimension as element records: element 0 a group of the crossing's top
// elements that occupies the dimension's heading depth, then the crossing's elements. The
// crossings played from one written crossing share their element 0 and the elements of one
// node, and each after the first shares the heading tree of the one before it (its sharing
// flag). A group's member chain holds the first element of each alternative; its levels are
// those of its longest alternative, and an element's level count that of the longest crossing
// it stands in.
Status build_crossings(Run& r, int which) {
  // Works in two passes per crossing: first it finds or makes the records, then it links them,
  // since linking looks ahead to later elements. The groups' chains wait until all crossings are
  // read.
  const auto& list = r.dimension(which);
  const bool rows = which == 1;
  // The depth of the deepest crossing is given to the element 0 of every block, so shorter
  // crossings occupy the same heading space.
  int32_t depth = 0;
  for (const auto& x : list) depth = std::max(depth, crossing_levels(r.spec, x, rows));
  struct Node {
    ReportSpec::Element element;
    host::ReportElement* made;
  };
  // Records by node number, so that an element written once and played in several crossings stays
  // one record. Elements with a negative node number are not entered and get a record each time.
  std::map<int32_t, Node> nodes;
  // The first element of each alternative, ordered by alternative number, so a chain comes out in
  // that order whatever the order of the crossings.
  std::map<host::ReportElement*, std::map<size_t, host::ReportElement*>> alternatives;
  std::vector<int16_t>* sharing = which == 1 ? &r.row_sharing : which == 2 ? &r.column_sharing : nullptr;
  host::ReportElement* whole = nullptr;
  for (size_t i = 0; i < list.size(); ++i) {
    const ReportSpec::Crossing& x = list[i];
    // Crossings belong to one block when they are neighbours and start with the same node. An
    // empty crossing or a negative node number starts a block of its own.
    const bool shares = i > 0 && !x.empty() && x[0].node >= 0 && !list[i - 1].empty() &&
                        list[i - 1][0].node == x[0].node;
    // The block number is the index of its first crossing; cell_key sorts by it.
    r.blocks[which].push_back(shares ? r.blocks[which].back() : static_cast<int32_t>(i));
    // The page dimension has no sharing flags, so sharing is null there. The row and column
    // vectors were sized by play before this call.
    if (sharing && i < sharing->size()) (*sharing)[i] = shares ? 1 : 0;
    // A sharing crossing keeps the element 0 of the one before it.
    if (!shares) {
      whole = &r.elements.emplace_back();
      whole->kind = re::group;
      whole->group_levels = static_cast<int16_t>(depth);
      whole->group_level = 1;
      whole->level_count = static_cast<int16_t>(depth);
    }
    auto& array = r.element_arrays.emplace_back();
    // Element 0 shifts the rest by one: the record of x[j] is array[j + 1] from here on.
    array.push_back(whole);
    const auto own = static_cast<int16_t>(crossing_levels(r.spec, x, rows));
    int32_t members = 0;
    for (const ReportSpec::Element& e : x) {
      const bool group = e.member == ReportSpec::Member::group;
      // A bad element stops the whole build with bad_request.
      if (!known(r.spec, e)) return host::status::bad_request;
      host::ReportElement* m = nullptr;
      // The repeated use of a node must describe the same element. Only a group may differ in its
      // index, since that index says which alternative this crossing plays.
      if (auto it = nodes.find(e.node); e.node >= 0 && it != nodes.end()) {
        const ReportSpec::Element& was = it->second.element;
        if (was.member != e.member || was.level != e.level || (!group && was.index != e.index))
          return host::status::bad_request;
        m = it->second.made;
      } else {
        m = &make_element(r, e, which);
        if (e.node >= 0) nodes.emplace(e.node, Node{e, m});
      }
      // A record shared between crossings ends with the length of the longest one it stands in:
      // crossings of 2 and 3 levels leave 3.
      m->level_count = std::max(m->level_count, own);
      if (!group) ++members;
      array.push_back(m);
    }
    for (size_t j = 0; j < x.size(); ++j) {
      host::ReportElement* m = array[j + 1];
      const size_t next = past(x, j);
      // Skips what stands inside the element and asks whether a neighbour at its own level comes
      // next, so the last element of an alternative is not followed.
      m->followed = next < x.size() && x[next].level == x[j].level ? 1 : 0;
      if (x[j].member != ReportSpec::Member::group) continue;
      int32_t levels = 0;
      for (size_t k = j + 1; k < next; ++k) levels += element_levels(r.spec, x[k], rows);
      // The maximum runs over the crossings that share the group: alternatives of 1 and 3 levels
      // leave 3.
      m->group_levels = std::max<int16_t>(m->group_levels, static_cast<int16_t>(levels));
      // array[j + 2] is the record of x[j + 1], the first element inside the group. A group with
      // nothing inside adds no link, and emplace keeps the first record when an alternative comes
      // up again.
      if (j + 1 < next) alternatives[m].emplace(x[j].index, array[j + 2]);
    }
    // Element 0 is chained once, by the first crossing of its block; the others would add the same
    // top elements again.
    if (!shares) {
      host::ReportMember** link = &whole->members;
      for (size_t j = 0; j < x.size(); ++j) {
        // Elements inside a group are reached through the group's own chain and are left out of
        // this one.
        if (x[j].level != x[0].level) continue;
        *link = &r.members.emplace_back(host::ReportMember{array[j + 1], nullptr});
        link = &(*link)->next;
      }
    }
    r.most_members = std::max(r.most_members, members);
    // The count leaves out element 0, although the array begins with it. The array is complete at
    // this point, so its address stays good.
    r.crossings[which].push_back(host::ReportCrossing{static_cast<int16_t>(x.size()), array.data()});
  }
  // Done last because a later crossing may bring a further alternative of a group made earlier.
  for (auto& [group, firsts] : alternatives) {
    host::ReportMember** link = &group->members;
    for (auto& [alternative, first] : firsts) {
      *link = &r.members.emplace_back(host::ReportMember{first, nullptr});
      link = &(*link)->next;
    }
  }
  return host::status::ok;
}

// Finds the instance data at the offset the class gives it within the object. This holds only for
// methods of classes defined with RunFields; the generator and the view have data of other types.
Run* run_of(void* object, void* class_argument) {
  auto* request = static_cast<host::ClassLoadRequest*>(class_argument);
  return reinterpret_cast<RunFields*>(static_cast<uint8_t*>(object) +
                                      request->class_info->instance_offset)->run;
}
int32_t which_of(void* object, void* class_argument) {
  auto* request = static_cast<host::ClassLoadRequest*>(class_argument);
  return reinterpret_cast<RunFields*>(static_cast<uint8_t*>(object) +
                                      request->class_info->instance_offset)->which;
}

// ---- REPORT.CELL_VIEW

ReportCounters counters;

// The parent's constructor runs first and leaves the new object in list[0]; the caller's own items
// follow it, which is why the search below starts at list + 1 with one item fewer.
Status cell_view_new(void* info, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  Status status = parent_new(info, class_argument, count, list);
  if (host::failed(status)) return status;
  auto* request = static_cast<host::ClassLoadRequest*>(class_argument);
  auto* view = static_cast<Object*>(list[0].value.address);
  auto* part = reinterpret_cast<host::ReportViewPart*>(class_fields(view, request->class_info->node));
  if (!part) return status;
  // The view gets the address of the switch, not its value, so a later change of the switch is
  // seen.
  part->trace = &current().host_classes().trace_switch();
  part->pool = view->pool;
  // The output agent is optional; without the item the field is left as it is.
  if (AttributeItem* agent = find_code(count - 1, list + 1, host::attr::output_agent))
    part->agent = static_cast<Object*>(agent->value.address);
  return status;
}

// Accepts a call that needs no work here, so the sender goes on: the view's setup and a
// dimension's label preparation.
Status answer_nothing(void*, void*, int32_t, int32_t, AttributeItem*) { return host::status::ok; }

// Releases nothing itself; it counts the calls for report_counters.
Status cell_view_release(void*, void*, int32_t, int32_t, AttributeItem*) {
  ++counters.releases;
  return host::status::ok;
}

// 1634: a node of the template's (or the parent's) class on a heading record.
Status cell_view_node(void*, void*, int32_t, int32_t count, AttributeItem* list) {
  // The positional items are the operation, the object whose class is copied, and the place for
  // the answer. For make_root the object only supplies the class; for add_child it also becomes
  // the parent.
  const std::vector<AttributeItem*> p = positionals(count, list);
  if (p.size() < 3) return host::status::bad_request;
  const int32_t op = static_cast<int32_t>(item_integer(*p[0]));
  auto* like = static_cast<Object*>(p[1]->value.address);
  ObjectSystem& objects = current().objects();
  if ((op != make_root && op != add_child) || !objects.is_object(like)) return host::status::bad_request;
  AttributeItem* record = find_code(count, list, host::tree::record);
  AttributeItem* pool = find_code(count, list, host::attr::owner_pool);
  AttributeItem* place = find_code(count, list, host::collection::position);
  AttributeItem items[2] = {};
  int32_t n = 0;
  items[n].code = host::tree::record;
  items[n].type = host::type::address;
  // The record item is sent even when the caller gave none, with a null address. The pool item is
  // left out in that case.
  items[n++].value.address = record ? record->value.address : nullptr;
  if (pool && pool->value.address) {
    items[n].code = host::attr::owner_pool;
    items[n].type = host::type::host_pointer;
    items[n++].value.address = pool->value.address;
  }
  // The class is read from the given object, so a tree built from a template of a derived class
  // has nodes of that class throughout.
  const host::ClassInfo* info = like->class_node->info;
  Object* made = nullptr;
  Status s = objects.create(
      std::string_view(info->name_space, static_cast<size_t>(info->namespace_length)),
      std::string_view(info->class_name, static_cast<size_t>(info->class_name_length)), n, items,
      &made);
  if (host::failed(s)) return s;
  if (op == add_child) {
    AttributeItem insert[2] = {};
    insert[0].type = host::type::object;
    insert[0].value.address = made;
    insert[1].type = host::type::int32;
    // Without a position from the caller -1 is sent.
    insert[1].value.integer = place ? item_integer(*place) : -1;
    s = objects.send(like, nullptr, host::tree::insert_child, 2, insert);
    // A node that could not be inserted has no parent to own it, so it is destroyed here.
    if (host::failed(s)) {
      objects.destroy(made);
      return s;
    }
  }
  // Written on success alone; after a failure the caller's item is unchanged.
  p[2]->value.address = made;
  return host::status::ok;
}

// ---- the crossing generator, the dimensions, the crossing state

struct GeneratorFields {
  // The DIMENSION object being walked; generator_new checks its class, and generator_next reads
  // its RunFields.
  Object* dimension;
  // Index of the crossing to hand out next.
  int32_t next;
};

host::ClassNode* report_class(std::string_view name) {
  return current().objects().find_class("REPORT", name);
}

Status generator_new(void* info, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  Status status = parent_new(info, class_argument, count, list);
  if (host::failed(status)) return status;
  auto* request = static_cast<host::ClassLoadRequest*>(class_argument);
  auto* f = reinterpret_cast<GeneratorFields*>(
      class_fields(list[0].value.address, request->class_info->node));
  // list[0] holds the new object, so the caller's positional items start one further on.
  const std::vector<AttributeItem*> p = positionals(count - 1, list + 1);
  if (!f || p.empty()) return host::status::bad_request;
  f->dimension = static_cast<Object*>(p[0]->value.address);
  // Refuses anything without DIMENSION data, since generator_next finds the run and the
  // dimension's number through it.
  if (!class_fields(f->dimension, report_class("DIMENSION"))) return host::status::bad_request;
  return status;
}

Status generator_next(void* object, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  auto* request = static_cast<host::ClassLoadRequest*>(class_argument);
  auto* f = reinterpret_cast<GeneratorFields*>(static_cast<uint8_t*>(object) +
                                               request->class_info->instance_offset);
  const auto* d = reinterpret_cast<RunFields*>(class_fields(f->dimension, report_class("DIMENSION")));
  const std::vector<AttributeItem*> p = positionals(count, list);
  // This item receives the crossing's address, while the first positional one tells whether the
  // walk has ended.
  AttributeItem* crossing = find_code(count, list, 1076);
  if (!d || p.empty() || !crossing) return host::status::bad_request;
  auto& list_of = d->run->crossings[d->which];
  // next stays put at the end, so further calls keep answering 1 with a null crossing.
  const bool ended = f->next >= static_cast<int32_t>(list_of.size());
  p[0]->value.integer = ended ? 1 : 0;
  // The address points into the run's vector, which is complete before play makes the dimension
  // objects.
  crossing->value.address = ended ? nullptr : &list_of[static_cast<size_t>(f->next++)];
  return host::status::ok;
}

Status dimension_count(void* object, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  const std::vector<AttributeItem*> p = positionals(count, list);
  if (p.empty()) return host::status::bad_request;
  // Counts the crossings of the specification; build_crossings makes one record for each, so the
  // generator hands out the same number.
  p[0]->value.integer =
      static_cast<int32_t>(run_of(object, class_argument)->dimension(which_of(object, class_argument)).size());
  return host::status::ok;
}

Status state_kind(void* object, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  Run* r = run_of(object, class_argument);
  const std::vector<AttributeItem*> p = positionals(count, list);
  AttributeItem* kind = find_code(count, list, host::attr::content_type);
  if (p.empty() || !kind) return host::status::bad_request;
  const int64_t index = item_integer(*p[0]);
  // Class numbers count from 1, matching value_index in the element records; 0 and numbers past
  // the last class are refused.
  if (index < 1 || static_cast<size_t>(index) > r->spec.classes.size()) return host::status::bad_request;
  kind->value.integer = r->spec.classes[static_cast<size_t>(index - 1)].numeric ? numeric_kind : text_kind;
  return host::status::ok;
}

Status state_value(void* object, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  Run* r = run_of(object, class_argument);
  const std::vector<AttributeItem*> p = positionals(count, list);
  if (p.size() < 2) return host::status::bad_request;
  const int64_t index = item_integer(*p[0]);
  if (index < 1 || static_cast<size_t>(index) > r->spec.classes.size()) return host::status::bad_request;
  const auto variable = static_cast<size_t>(index - 1);
  // The class number counts from 1 but the value's place from 0: the items 2 and 0 ask for the
  // first value of the second class.
  const auto place = static_cast<int32_t>(item_integer(*p[1]));
  const ReportSpec::ClassVariable& c = r->spec.classes[variable];
  if (place < 0 || static_cast<size_t>(place) >= c.size()) return host::status::bad_request;
  if (AttributeItem* raw = find_code(count, list, 2660)) {
    // The item's type decides the answer: a real takes the number itself, or 0 for a class of
    // texts, and any other type takes the formatted text.
    if (raw->type == host::type::real) {
      raw->value.real = c.numeric ? c.numbers[static_cast<size_t>(place)] : 0;
    } else {
      r->scratch = r->value_text(variable, place, true);
      answer_text(*raw, r->scratch);
    }
  }
  if (AttributeItem* formatted = find_code(count, list, 2659)) {
    r->scratch = r->value_text(variable, place, true);
    answer_text(*formatted, r->scratch);
  }
  return host::status::ok;
}

// ---- the output object, the report object, the cell iterator

Status output_export(void* object, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  Run* r = run_of(object, class_argument);
  // Answers the codes it knows in the caller's own items and leaves the others untouched, so one
  // call may ask for several things.
  host::walk_items(list, count, [&](AttributeItem& item) {
    switch (item.code) {
      case 1081: item.value.integer = r->most_members; break;
      case 1755: item.value.integer = 0; break;
      case 1135:
      case 630: item.value.address = nullptr; break;
      case 1138: item.value.address = r->style("Data"); break;
      // The list play made, with the report object as its item.
      case 1139: item.value.address = r->output_list; break;
      default: break;
    }
    return true;
  });
  return host::status::ok;
}

// Unknown names are no error: style makes a record for them, so equal requests answer the same
// address.
Status output_style(void* object, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  Run* r = run_of(object, class_argument);
  const std::vector<AttributeItem*> p = positionals(count, list);
  AttributeItem* name = find_code(count, list, host::attr::name);
  if (p.empty() || !name) return host::status::bad_request;
  p[0]->value.address = r->style(text_of(*name));
  return host::status::ok;
}

Status report_read(void* object, void* class_argument, int32_t op, int32_t, AttributeItem* item) {
  // The report's attributes can be read and not set.
  if (op != host::selector::get) return host::status::bad_request;
  Run* r = run_of(object, class_argument);
  const ReportSpec& s = r->spec;
  switch (item->code) {
    case 954: item->value.integer = s.stacked_rows ? -1 : 0; break;
    case 1100: item->value.integer = s.new_body ? 1 : 0; break;
    case 1101: item->value.integer = s.continued ? 1 : 0; break;
    case 1102: item->value.integer = 0; break;
    case 1103: item->value.integer = s.title_in_box ? 1 : 0; break;
    case 1113: item->value.address = const_cast<void*>(r->box_label); break;
    case 1114: item->value.address = const_cast<void*>(r->missing_text); break;
    case 1116: item->value.address = r->style("Header"); break;
    case 1718: item->value.address = r->style("Data"); break;
    // One flag per crossing in crossing order, 1 where it shares the headings of the one before. A
    // dimension without crossings still has one flag, 0.
    case 2674: item->value.address = r->row_sharing.data(); break;
    case 2675: item->value.address = r->column_sharing.data(); break;
    default: item->value.address = r->style("Table"); break;  // 380
  }
  return host::status::ok;
}

// Hands out the page's cells in row-major order and null after the last. run_page has already
// taken the first one as the current cell, so the view's first call gets the second.
Status iterator_next(void* object, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  Run* r = run_of(object, class_argument);
  const std::vector<AttributeItem*> p = positionals(count, list);
  if (p.empty()) return host::status::bad_request;
  p[0]->value.address = r->next_sparse < r->sparse.size() ? &r->sparse[r->next_sparse++] : nullptr;
  return host::status::ok;
}

constexpr auto class_method = host::registration::class_method;
constexpr auto accessor = host::registration::accessor;

// The constructor is registered as a class method, since it runs before there is an instance to
// send to.
constexpr ObjectSystem::HostMethod cell_view_methods[] = {
    {host::selector::new_object, &cell_view_new, class_method},
    {setup, &answer_nothing},
    {node_operation, &cell_view_node},
    {release_memory, &cell_view_release},
};
constexpr ObjectSystem::HostMethod generator_methods[] = {
    {host::selector::new_object, &generator_new, class_method},
    {next_item, &generator_next},
};
constexpr ObjectSystem::HostMethod dimension_methods[] = {
    {prepare_labels, &answer_nothing},
    {index_count, &dimension_count},
};
constexpr ObjectSystem::HostMethod state_methods[] = {
    {value_kind, &state_kind},
    {class_value, &state_value},
};
constexpr ObjectSystem::HostMethod output_methods[] = {
    {export_interface, &output_export},
    {style_by_name, &output_style},
};
// All codes lead to report_read, which tells them apart by the item's code. A code added to its
// switch needs an entry here as well, and one added here alone would be answered with the Table
// style.
constexpr ObjectSystem::HostMethod report_methods[] = {
    {954, &report_read, accessor},  {1100, &report_read, accessor}, {1101, &report_read, accessor},
    {1102, &report_read, accessor}, {1103, &report_read, accessor}, {1113, &report_read, accessor},
    {1114, &report_read, accessor}, {1116, &report_read, accessor}, {1718, &report_read, accessor},
    {2674, &report_read, accessor}, {2675, &report_read, accessor}, {380, &report_read, accessor},
};
constexpr ObjectSystem::HostMethod iterator_methods[] = {
    {next_item, &iterator_next},
};

// ---- services

void* k_zunmsg(int32_t set, int32_t number) {
  // The message text is answered as an interned reference, the same form the labels take.
  const std::string& text = current().log().message_text(set, number);
  return const_cast<void*>(static_cast<const void*>(current().host_classes().intern(text)));
}

// Does no work beyond counting the call for report_counters.
Status k_xobmksb(void*, int32_t) {
  ++counters.mksb_calls;
  return host::status::ok;
}

// ---- the run's objects and pages

Status make_run_object(Run& r, std::string_view class_name, int32_t which, Object** made) {
  *made = nullptr;
  ObjectSystem& objects = current().objects();
  Status s = objects.create("REPORT", class_name, 0, nullptr, made);
  if (host::failed(s)) return s;
  // Entered before the fields are set, so run_report destroys the object even when the check below
  // fails.
  r.made.push_back(*made);
  auto* f = reinterpret_cast<RunFields*>(class_fields(*made, report_class(class_name)));
  if (!f) return host::status::bad_request;
  f->run = &r;
  // Only the dimension objects' methods read this number; the other objects are made with 0.
  f->which = which;
  return host::status::ok;
}

// A page's, data row's or data column's key: the block of its crossing (the first of the
// crossings played from one written crossing), the path through the crossing (a class's value
// place, a group's alternative, in the crossing's order) and the crossing. Keys sort as the
// heading trees lay their headings out: the crossings of one block by their values and
// alternatives together, a class's values by their places.
struct Key {
  // The defaults are also the key of a dimension the report lacks, which puts all cells in one
  // line of crossing 0.
  int32_t block = 0;
  std::vector<int32_t> path;
  int32_t crossing = 0;
  bool operator<(const Key& other) const {
    // The path comes before the crossing. For a class crossed with a group of two alternatives,
    // crossings 0 and 1 give the paths 0 0, 0 1, 1 0, 1 1: both alternatives stand under the first
    // value before the second value begins. Comparing the crossing first would part them.
    return std::tie(block, path, crossing) < std::tie(other.block, other.path, other.crossing);
  }
};

Key cell_key(const Run& r, int which, int32_t crossing, const ReportSpec::Cell& cell) {
  const auto& dimension = r.dimension(which);
  // Without the dimension, or with a negative crossing, every cell gets the same default key.
  if (dimension.empty() || crossing < 0) return {};
  Key key{r.blocks[which][static_cast<size_t>(crossing)], {}, crossing};
  for (const ReportSpec::Element& e : dimension[static_cast<size_t>(crossing)]) {
    // Analyses and statistics add nothing to the path, as they have no value that differs between
    // cells of one crossing.
    if (e.member == ReportSpec::Member::class_variable) key.path.push_back(cell.values[e.index]);
    if (e.member == ReportSpec::Member::group) key.path.push_back(static_cast<int32_t>(e.index));
  }
  return key;
}

// The items are taken by value: they last for the call, and anything the receiver writes into them
// is lost, so this suits messages without answers.
Status send(Object* object, int32_t selector, std::vector<AttributeItem> items) {
  return current().objects().send(object, nullptr, selector, static_cast<int32_t>(items.size()),
                                  items.data());
}

// Fills the address member of the value; a caller that needs a number sets it afterwards, as play
// does for the block size.
AttributeItem address(int16_t code, int16_t type, void* value) {
  AttributeItem item{};
  item.code = code;
  item.type = type;
  item.value.address = value;
  return item;
}

// The view learns a cell's headings: the cell's row crossing and values from row, its
// column crossing and values from column.
Status report_cell(Run& r, const ReportSpec::Cell& row, const ReportSpec::Cell& column,
                   std::vector<int32_t>& values) {
  const ReportSpec& spec = r.spec;
  host::ReportViewPart& h = *r.part;
  // The crossings are listed in the order page, row, column, with absent dimensions left out and
  // no gap. The column crossing is taken without a test, so a cell needs one.
  h.crossing_count = 0;
  if (!spec.page.empty()) h.crossings[h.crossing_count++] = &r.crossings[0][static_cast<size_t>(row.page)];
  if (!spec.row.empty()) h.crossings[h.crossing_count++] = &r.crossings[1][static_cast<size_t>(row.row)];
  h.crossings[h.crossing_count++] = &r.crossings[2][static_cast<size_t>(column.column)];
  // Starts from the row cell's values and then replaces those of the column's classes. With one
  // row class and one column class, a row cell of 2, 0 and a column cell of 0, 3 give 2, 3.
  // Negative places are raised to 0.
  for (size_t i = 0; i < values.size(); ++i) values[i] = std::max(row.values[i], 0);
  for (const ReportSpec::Element& e : spec.column[static_cast<size_t>(column.column)])
    if (e.member == ReportSpec::Member::class_variable) values[e.index] = std::max(column.values[e.index], 0);
  // Matches the order in which play fills the descriptors: with 3 columns, row 1 and column 2 give
  // 5. A report without rows has row -1 here, which counts as 0.
  const size_t k = static_cast<size_t>(std::max(row.row, 0)) * spec.column.size() +
                   static_cast<size_t>(column.column);
  return send(r.view, process_level,
              {address(0, host::type::address, &r.descriptors[k]),
               address(0, host::type::address, values.data())});
}

Status run_page(Run& r, const std::vector<const ReportSpec::Cell*>& cells, const Key& page_key,
                int32_t number, int32_t count) {
  const ReportSpec& spec = r.spec;
  host::ReportViewPart& h = *r.part;
  // The page's values, data rows and data columns (each with the first cell that has it).
  std::fill(r.page_values.begin(), r.page_values.end(), 0);
  // Cells of one page have the same page key and so the same values of its classes, so the first
  // cell speaks for all. Classes outside the page crossing stay 0.
  if (!spec.page.empty() && !cells.empty()) {
    for (const ReportSpec::Element& e : spec.page[static_cast<size_t>(page_key.crossing)])
      if (e.member == ReportSpec::Member::class_variable) r.page_values[e.index] = cells.front()->values[e.index];
  }
  struct Line {
    // The line's place on the page, known once all keys are in the map.
    int32_t ordinal;
    const ReportSpec::Cell* first;
  };
  std::map<Key, Line> rows, columns;
  for (const ReportSpec::Cell* c : cells) {
    // emplace leaves an existing entry alone, so a line keeps the first cell that has its key.
    rows.emplace(cell_key(r, 1, c->row, *c), Line{0, c});
    columns.emplace(cell_key(r, 2, c->column, *c), Line{0, c});
  }
  r.row_map.clear();
  r.column_map.clear();
  // The map runs in key order, so the ordinals follow the order of the headings. row_map gives the
  // crossing of each data row: rows from crossings 0, 1, 0 give 0, 1, 0.
  for (auto& [key, line] : rows) {
    line.ordinal = static_cast<int32_t>(r.row_map.size());
    r.row_map.push_back(key.crossing);
  }
  for (auto& [key, line] : columns) {
    line.ordinal = static_cast<int32_t>(r.column_map.size());
    r.column_map.push_back(key.crossing);
  }
  r.row_keys.resize(r.row_map.size());
  r.column_keys.resize(r.column_map.size());
  // The keys are the ordinals themselves, 0 up to the count less one, and the cells below refer to
  // their lines by them.
  for (size_t i = 0; i < r.row_keys.size(); ++i) r.row_keys[i] = static_cast<int32_t>(i);
  for (size_t i = 0; i < r.column_keys.size(); ++i) r.column_keys[i] = static_cast<int32_t>(i);
  r.sparse.clear();
  // The maps hold every key by now, so the lookups find entries and add none.
  for (const ReportSpec::Cell* c : cells)
    r.sparse.push_back({c->value, rows[cell_key(r, 1, c->row, *c)].ordinal,
                        columns[cell_key(r, 2, c->column, *c)].ordinal});
  // Row-major order is what the walk with iterator_next relies on. The stable sort keeps cells
  // with equal keys in the order of the specification.
  std::stable_sort(r.sparse.begin(), r.sparse.end(), [](const auto& a, const auto& b) {
    return std::tie(a.row_key, a.column_key) < std::tie(b.row_key, b.column_key);
  });
  r.next_sparse = 0;
  // Set again for each page, because refilling the vectors may have moved their contents.
  h.row_map = r.row_map.data();
  h.column_map = r.column_map.data();
  h.row_keys = r.row_keys.data();
  h.row_key_count = static_cast<int32_t>(r.row_keys.size());
  h.column_keys = r.column_keys.data();
  h.column_key_count = static_cast<int32_t>(r.column_keys.size());
  h.data_rows = static_cast<int32_t>(r.row_map.size());
  h.data_columns = static_cast<int32_t>(r.column_map.size());
  h.page_number = number;
  h.page_count = count;
  h.page_values = r.page_values.data();
  // The headings: first every data column and then every data row, in key order, so that
  // the headings a tree adds beside others it already has (the crossings of one block) stand
  // in the order of the data columns and rows; then every cell, whose headings are there.
  std::vector<int32_t> values(spec.classes.size());
  // A page without cells has no first row or column to pair with and sends no headings.
  if (!cells.empty()) {
    const ReportSpec::Cell& first_row = *rows.begin()->second.first;
    const ReportSpec::Cell& first_column = *columns.begin()->second.first;
    // A heading call needs a full pair, so the columns are sent with the first row and the rows
    // with the first column.
    for (const auto& [key, line] : columns) {
      if (Status s = report_cell(r, first_row, *line.first, values); host::failed(s)) return s;
    }
    for (const auto& [key, line] : rows) {
      if (Status s = report_cell(r, *line.first, first_column, values); host::failed(s)) return s;
    }
  }
  for (const ReportSpec::Cell* c : cells) {
    if (Status s = report_cell(r, *c, *c, values); host::failed(s)) return s;
  }
  // For the page itself just the page crossing counts, so it replaces the crossings left by the
  // last cell.
  if (!spec.page.empty()) {
    h.crossing_count = 0;
    h.crossings[h.crossing_count++] = &r.crossings[0][static_cast<size_t>(page_key.crossing)];
  }
  // The walk starts afresh, whatever was read during the heading calls; the first cell is taken
  // here and iterator_next goes on from the second.
  r.next_sparse = 0;
  h.current_cell = nullptr;
  if (!r.sparse.empty()) h.current_cell = &r.sparse[r.next_sparse++];
  return send(r.view, output_page, {});
}

Status play(Run& r) {
  const ReportSpec& spec = r.spec;
  ObjectSystem& objects = current().objects();
  host::ReportViewPart& h = *r.part;
  // The text context: a string manager in the view's pool.
  {
    AttributeItem items[2] = {address(host::attr::owner_context, host::type::host_pointer, r.view->pool),
                              address(host::string_manager::block_size, host::type::value32, nullptr)};
    // The number goes in separately because address fills only the pointer member.
    items[1].value.integer = 8192;
    Status s = objects.create("zun", "string_manager", 2, items, &r.text_context);
    if (host::failed(s)) return s;
    r.made.push_back(r.text_context);
  }
  // A report without rows still has one line of descriptors, which report_cell reaches as row 0.
  const size_t row_indices = std::max<size_t>(spec.row.size(), 1);
  // The flags must have their full size before build_crossings, which writes into them by index
  // and does not extend them.
  r.row_sharing.assign(row_indices, 0);
  r.column_sharing.assign(std::max<size_t>(spec.column.size(), 1), 0);
  for (int which = 0; which < 3; ++which) {
    if (Status s = build_crossings(r, which); host::failed(s)) return s;
  }
  // Taken after the crossings are built, when their vector no longer moves.
  for (auto& x : r.crossings[1]) r.row_crossings.push_back(&x);
  // A report without a box label leaves null here, which differs from one with an empty label.
  if (spec.has_box_label) r.box_label = r.reference(spec.box_label);
  r.missing_text = r.reference(spec.missing_text);
  // A descriptor per row and column crossing.
  for (const ReportSpec::Statistic& s : spec.statistics) {
    host::ReportFormat& f = r.formats.emplace_back();
    f.width = static_cast<int16_t>(s.width);
    f.decimals = static_cast<int16_t>(s.decimals);
  }
  // A cell style with flags is a record of its own: the default data style is never
  // combined with a heading's.
  ReportStyle* cell_style = r.style("Data");
  if (spec.cell_style_flags) {
    // A copy, so setting the flags leaves the shared Data record as it was. It is not entered
    // among the named styles, so a request for Data does not find it.
    cell_style = &r.styles.emplace_back(*cell_style);
    cell_style->flags = spec.cell_style_flags;
  }
  for (size_t row = 0; row < row_indices; ++row) {
    for (size_t column = 0; column < spec.column.size(); ++column) {
      // An absent dimension is passed as -1, which cell_statistic skips.
      const size_t statistic = cell_statistic(spec, spec.page.empty() ? -1 : 0,
                                              spec.row.empty() ? -1 : static_cast<int32_t>(row),
                                              static_cast<int32_t>(column));
      host::CellDescriptor d{};
      // With no statistics in the specification the kind is 0 and the format null.
      d.kind = statistic < spec.statistics.size() ? spec.statistics[statistic].kind : 0;
      d.format = statistic < r.formats.size() ? &r.formats[statistic] : nullptr;
      d.style = cell_style;
      d.style_source = spec.cell_style_source;
      r.descriptors.push_back(d);
    }
  }
  // At least one entry, so the view gets a pointer to real storage even without classes.
  r.page_values.assign(std::max<size_t>(spec.classes.size(), 1), 0);
  // The objects the view reads.
  Object* dimensions[3] = {};
  for (int which = 0; which < 3; ++which) {
    // An absent dimension gets no object, and its pointer in the view's part stays null.
    if (r.dimension(which).empty()) continue;
    if (Status s = make_run_object(r, "DIMENSION", which, &dimensions[which]); host::failed(s)) return s;
  }
  Object* state = nullptr;
  Object* output = nullptr;
  Object* iterator = nullptr;
  // The report and the objects around it share the same instance data. The report object is kept
  // in the run because the output list below needs it.
  for (auto [name, into] : {std::pair{"CROSSING_STATE", &state}, std::pair{"OUTPUT", &output},
                            std::pair{"REPORT", &r.report}, std::pair{"CELL_ITERATOR", &iterator}}) {
    if (Status s = make_run_object(r, name, 0, into); host::failed(s)) return s;
  }
  {
    // The list through which the output object presents the report, answered by output_export.
    AttributeItem items[1] = {address(host::attr::owner_context, host::type::host_pointer, r.view->pool)};
    Status s = objects.create("collection", "List", 1, items, &r.output_list);
    if (host::failed(s)) return s;
    r.made.push_back(r.output_list);
    if (s = send(r.output_list, host::collection::add_item, {address(0, host::type::object, r.report)});
        host::failed(s)) {
      return s;
    }
  }
  h.crossing_state = state;
  h.output = output;
  h.text_context = r.text_context;
  h.report = r.report;
  h.page_dimension = dimensions[0];
  h.row_dimension = dimensions[1];
  h.column_dimension = dimensions[2];
  // The same number that output_export answers for code 1081.
  h.level_count = r.most_members;
  h.descriptors = r.descriptors.data();
  h.descriptor_count = static_cast<int32_t>(r.descriptors.size());
  h.descriptor_columns = static_cast<int32_t>(spec.column.size());
  h.row_indices = spec.row.empty() ? 0 : static_cast<int32_t>(spec.row.size());
  h.column_indices = static_cast<int32_t>(spec.column.size());
  h.row_crossings = r.row_crossings.data();
  h.cell_iterator = iterator;
  h.page_values = r.page_values.data();
  // Sent after the part is filled in, so the view finds its dimensions, descriptors and objects in
  // place.
  if (Status s = send(r.view, setup, {}); host::failed(s)) return s;
  // The pages, by page crossing and the values of its classes.
  std::map<Key, std::vector<const ReportSpec::Cell*>> pages;
  // Cells with the same page crossing and page values fall into one page, and within it they keep
  // the order of the specification. The map puts the pages in key order.
  for (const ReportSpec::Cell& c : spec.cells) pages[cell_key(r, 0, c.page, c)].push_back(&c);
  // A report with neither cells nor a page dimension still puts out one empty page; with a page
  // dimension and no cells there is none.
  if (pages.empty() && spec.page.empty()) pages[Key{}];
  int32_t number = 0;
  for (const auto& [key, cells] : pages) {
    // Pages are numbered from 1, and the total is known because all pages were gathered first.
    if (Status s = run_page(r, cells, key, ++number, static_cast<int32_t>(pages.size()));
        host::failed(s)) {
      return s;
    }
  }
  return host::status::ok;
}

}  // namespace

// Finds the statistic that governs a cell: a column's statistic goes before a row's, and a row's
// before a page's. Statistic 2 in the column and 1 in the row give 2. Within a crossing the last
// one counts. A negative or too large crossing number is skipped, and 0 is the answer when no
// crossing names a statistic.
size_t cell_statistic(const ReportSpec& spec, int32_t page, int32_t row, int32_t column) {
  const auto last_statistic = [](const ReportSpec::Crossing& x, size_t* found) {
    bool any = false;
    for (const ReportSpec::Element& e : x) {
      if (e.member != ReportSpec::Member::statistic) continue;
      *found = e.index;
      any = true;
    }
    return any;
  };
  size_t found = 0;
  if (column >= 0 && static_cast<size_t>(column) < spec.column.size() &&
      last_statistic(spec.column[static_cast<size_t>(column)], &found))
    return found;
  if (row >= 0 && static_cast<size_t>(row) < spec.row.size() &&
      last_statistic(spec.row[static_cast<size_t>(row)], &found))
    return found;
  if (page >= 0 && static_cast<size_t>(page) < spec.page.size() &&
      last_statistic(spec.page[static_cast<size_t>(page)], &found))
    return found;
  return 0;
}

ReportCounters& report_counters() { return counters; }

// The part belongs to the view object; run_report treats a null answer as a view of the wrong
// kind.
host::ReportViewPart* report_view_part(const Object* view) {
  return reinterpret_cast<host::ReportViewPart*>(
      class_fields(view, current().objects().find_class("REPORT", "CELL_VIEW")));
}

// Registers the classes with the size of the instance data their methods read, so the type given
// here and the cast in the methods have to agree. The first failure stops the loop, and classes
// defined before it stay defined.
Status define_report_classes(ObjectSystem& objects) {
  constexpr std::string_view base = "BASE.OBJECT";
  const ObjectSystem::HostClass classes[] = {
      {"REPORT", "CELL_VIEW", base, sizeof(host::ReportViewPart), cell_view_methods, {}, {}},
      {"Report", "CrossingGen", base, sizeof(GeneratorFields), generator_methods, {}, {}},
      {"REPORT", "DIMENSION", base, sizeof(RunFields), dimension_methods, {}, {}},
      {"REPORT", "CROSSING_STATE", base, sizeof(RunFields), state_methods, {}, {}},
      {"REPORT", "OUTPUT", base, sizeof(RunFields), output_methods, {}, {}},
      {"REPORT", "REPORT", base, sizeof(RunFields), report_methods, {}, {}},
      {"REPORT", "CELL_ITERATOR", base, sizeof(RunFields), iterator_methods, {}, {}},
  };
  for (const auto& spec : classes) {
    if (Status s = objects.define_host_class(spec); host::failed(s)) return s;
  }
  return host::status::ok;
}

void install_report_services(ServiceTable& table) {
  KERNEL_INSTALL(table, zunmsg, &k_zunmsg);
  KERNEL_INSTALL(table, xobmksb, &k_xobmksb);
}

// Plays the report and uses the view up: it is destroyed whether the run succeeds or not, so the
// caller must not touch it afterwards.
Status run_report(Object* view, const ReportSpec& spec, const ReportStyleLookup& styles) {
  ObjectSystem& objects = current().objects();
  // The view and the run's objects hold pointers into this local, which is why they are all
  // destroyed before it goes out of scope.
  Run r(spec, styles);
  r.view = view;
  r.part = report_view_part(view);
  Status status = r.part ? play(r) : host::status::bad_request;
  // The view goes first, since it points at the objects destroyed after it.
  const Status gone = objects.destroy(view);
  // A failure of the run is reported ahead of one from destroying the view.
  if (!host::failed(status)) status = gone;
  for (auto it = r.made.rbegin(); it != r.made.rend(); ++it) {
    // Goes from the last made to the first. The test skips an object that is already gone, as one
    // may be when the destruction of another took it along.
    if (objects.is_object(*it)) objects.destroy(*it);
  }
  return status;
}

}  // namespace kernel
