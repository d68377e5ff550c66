// ZUN.ODA, the output-layer context's notices and the records of the output road. ZUN.ODA
// fills the agent's three host words and its own data (the namespace its views are made in,
// the destination's selection list), and answers, with nothing to do, what an agent leaves
// to its host parent, so that an agent without a subclass still runs through a whole run.
// The output-layer context is also the output manager that answers select.
#include "kernel/objects/oda_records.h"

#include <algorithm>
#include <cstddef>
#include <cctype>
#include <cstring>

#include "kernel/core/formats.h"
#include "kernel/objects/hostclasses.h"
#include "kernel/core/kernel.h"
#include "kernel/core/memory.h"
#include "kernel/objects/objects.h"
#include "kernel/core/tasks.h"
#include "kernel/objects/templates.h"
#include "kernel/core/encodings.h"

namespace kernel {

namespace {

using host::AttributeItem;
using host::Object;
using host::Status;
namespace oattr = host::output_attr;

// The selectors an agent sends its host parent: init, term, presentation, format_text,
// new_page, 952, new_body, add_object, end_object, default_style, renew, and 125 (a view
// made).
constexpr int32_t agent_defaults[] = {298, 299, 525, 838, 948, 952, 947, 953, 957, 2269, 2358, 125};

// Reads no items and changes none, so an item that asks for an answer comes back as the caller
// left it.
Status answer_nothing(void*, void*, int32_t, int32_t, AttributeItem*) { return host::status::ok; }

// After the host words: the agent's namespace for its views and its destination's selection
// list, which the output manager keeps by the destination's name.
Status agent_new(void* info, void* class_argument, int32_t selector, int32_t count,
                 AttributeItem* list) {
  // This must come first: list[0] is read below as the new object, which counts on the creation
  // having succeeded.
  if (Status s = host_part_new(info, class_argument, selector, count, list); host::failed(s))
    return s;
  auto* agent = static_cast<Object*>(list[0].value.address);
  host::AgentHostData* data = current().oda_records().agent_data(agent);
  // Without instance data of ZUN.ODA there is nothing to fill, and the creation still counts as a
  // success.
  if (!data) return host::status::ok;
  const auto* created = static_cast<const host::ClassInfo*>(info);
  // The name goes over as pointer and length, not as a copy, so it has to outlive the agent's use
  // of it.
  data->name_space = created->name_space;
  data->namespace_length = created->namespace_length;
  // The class's namespace serves as the destination name here. The list is created empty if it
  // does not exist yet, so the agent holds the same list that a later add_selection for that name
  // fills.
  data->selections = current().oda_records().selection_list(
      std::string_view(created->name_space, static_cast<size_t>(created->namespace_length)));
  return host::status::ok;
}

// 125: the agent made a view (item 0); the host keeps it to drive it.
Status view_made(void*, void*, int32_t, int32_t count, AttributeItem* list) {
  // Item 0 is taken by position, without a look at its code; an empty or null list leaves the view
  // kept before.
  if (list && count > 0) current().oda_records().set_made_view(static_cast<Object*>(list[0].value.address));
  return host::status::ok;
}

// The creation routine is registered as a class method, while the rest take HostMethod's default
// flag, instance method. The indexes follow agent_defaults: 0 to 10 do nothing, and 11, selector
// 125, keeps the view. A selector inserted in the middle of that array would shift these pairs.
constexpr ObjectSystem::HostMethod agent_methods[] = {
    {host::selector::new_object, &agent_new, host::registration::class_method},
    {agent_defaults[0], &answer_nothing},  {agent_defaults[1], &answer_nothing},
    {agent_defaults[2], &answer_nothing},  {agent_defaults[3], &answer_nothing},
    {agent_defaults[4], &answer_nothing},  {agent_defaults[5], &answer_nothing},
    {agent_defaults[6], &answer_nothing},  {agent_defaults[7], &answer_nothing},
    {agent_defaults[8], &answer_nothing},  {agent_defaults[9], &answer_nothing},
    {agent_defaults[10], &answer_nothing}, {agent_defaults[11], &view_made},
};

// A null pointer gives an empty text whatever the length says. The view points into the caller's
// buffer, so it must be copied to outlast the call.
std::string_view text_of(const AttributeItem& item) {
  const auto* text = static_cast<const char*>(item.pointer);
  if (!text) return {};
  // A negative length means the text ends at its null character; a length of 0 is an empty text.
  if (item.length < 0) return text;
  return {text, static_cast<size_t>(item.length)};
}

// An answer into an item the caller typed: a character, a double or an integer form.
void put_integer(AttributeItem& item, int32_t value) {
  // The item's type decides which form is written: 3 goes into a real item as 3.0, and into
  // anything else as the integer 3.
  if (item.type == host::type::real) {
    item.value.real = value;
  } else {
    item.value.integer = value;
  }
}

// Notices are kept, item by item, for whoever runs the job to read.
Status take_notice(void*, void*, int32_t selector, int32_t count, AttributeItem* list) {
  // The notice is built whole and then moved into the records, so it shares no text buffer with
  // the caller's list.
  LayerNotice notice{selector, {}};
  for (int32_t i = 0; list && i < count; ++i) {
    const AttributeItem& item = list[i];
    NoticeItem copy{item.type, 0, nullptr, {}};
    // Text is copied, since the caller's buffer need not last beyond the call.
    if (item.type == host::type::string || item.type == host::type::answered_string) {
      copy.text = std::string(text_of(item));
    } else if (item.type == host::type::real) {
      // The fraction is dropped: 2.7 is kept as 2.
      copy.integer = static_cast<int64_t>(item.value.real);
    } else {
      // For the remaining types both readings of the value are kept, so that the reader can choose
      // integer or address by the item's type and code.
      copy.integer = item.value.integer;
      copy.address = item.value.address;
    }
    notice.items.push_back(std::move(copy));
  }
  current().oda_records().add_notice(std::move(notice));
  return host::status::ok;
}

// select (545): {525 destination} {179 entry} {442 = 1} takes the entry out of the
// destination's selection list; {525 destination} {507 value} {545 = 0} puts a new entry at
// its head for the request that follows. Recorded as the notices are.
Status manager_select(void* object, void* class_argument, int32_t selector, int32_t count,
                      AttributeItem* list) {
  // The list is read to its end before anything is done, so the order of the items does not
  // matter; of two items with the same code the later one counts.
  std::string_view destination;
  host::SelectionEntry* entry = nullptr;
  bool leave = false, fresh = false;
  for (int32_t i = 0; list && i < count; ++i) {
    const AttributeItem& item = list[i];
    if (item.code == oattr::destination) destination = text_of(item);
    if (item.code == oattr::entry) entry = static_cast<host::SelectionEntry*>(item.value.address);
    // A 442 item with a value other than 1 does not ask for removal.
    if (item.code == oattr::leave_list) leave = item_integer(item) == 1;
    // The presence of 507 is enough to ask for a new entry; its value is not used here, though the
    // notice records it.
    if (item.code == oattr::value) fresh = true;
  }
  // Recorded before the lists are changed, so a select that then fails is among the notices too.
  take_notice(object, class_argument, selector, count, list);
  OdaRecords& records = current().oda_records();
  // Removal wins when the list asks for both. An entry that is not in the destination's list comes
  // back as bad_request.
  if (leave && entry) return records.remove_selection(destination, entry);
  // Persistence none is given to the new entry, which add_selection puts before the ones already
  // there.
  if (fresh) return records.add_selection(destination, host::persistence::none) ? 0 : host::status::no_memory;
  return host::status::ok;
}

constexpr ObjectSystem::HostMethod layer_methods[] = {
    {host::output_selector::output_notice, &take_notice},
    {host::output_selector::contents_notice, &take_notice},
    {host::output_selector::select, &manager_select},
};

// ---- the records' instance data

struct SourceFields {
  // Handed out in word 0 of the caller's record, not as an item.
  int32_t flags;
  int32_t skip;
  int32_t keep;
  // Tells a skip of 0, which is answered, from no skip at all, which is marked unanswered;
  // has_keep does the same for keep.
  int32_t has_skip;
  int32_t has_keep;
};

struct LineFields {
  // The justifications are kept as characters and answered as their integer codes.
  char justification;
  char second;
  const void* text;  // text reference
};

struct FormatterFields {
  // A width of 0 or less makes the formatter use 12 and 2 in place of both fields.
  int32_t width;
  int32_t decimals;
};

// ZUN.BY_VIEW: the words its subclasses read first, then the by-line the markup agent reads.
struct ByViewFields {
  // Must stay the first member: by_view_data hands out the start of the instance data as a
  // ByViewHostData.
  host::ByViewHostData host;
  // Set through the attribute table as an owned string, so it is not to be overwritten directly.
  host::StringField by_line;
  host::Object* output;     // kept by 775
  void* request;            // the request handed over by 775, or null
};

// 775: {776 agent} {505 output object} {129 item list: the request, or empty}.
Status by_view_hand_over(void* object, void*, int32_t, int32_t count, AttributeItem* list) {
  // The reference goes straight into the view's instance data, so what is stored below lasts after
  // the call.
  auto& f = *reinterpret_cast<ByViewFields*>(
      class_fields(object, current().objects().find_class("ZUN", "BY_VIEW")));
  for (int32_t i = 0; list && i < count; ++i) {
    const AttributeItem& item = list[i];
    // Each word changes when its item is present; a call without the item leaves the earlier
    // value.
    if (item.code == 776) f.host.agent = static_cast<Object*>(item.value.address);
    if (item.code == 505) f.output = static_cast<Object*>(item.value.address);
    // The item's pointer leads to a nested item list and its length is tested before entry 0 is
    // read. An empty list leaves f.request as it was.
    if (item.code == 129 && item.length > 0 && item.pointer) {
      f.request = static_cast<AttributeItem*>(item.pointer)[0].value.address;
    }
  }
  return host::status::ok;
}

// 733 and 766 are accepted without effect, so a view that has no subclass can still be sent them.
constexpr ObjectSystem::HostMethod by_view_methods[] = {
    {775, &by_view_hand_over},
    {733, &answer_nothing},
    {766, &answer_nothing},
};

// Fields must be the struct whose size the class was defined with in OdaRecords::define, because
// the cast checks nothing. The name is looked up in ZUN on each call.
template <typename Fields>
Fields& fields_of(void* object, std::string_view class_name) {
  return *reinterpret_cast<Fields*>(
      class_fields(object, current().objects().find_class("ZUN", class_name)));
}

// The record export_interface fills is the first positional host pointer.
int32_t* answer_record(int32_t count, AttributeItem* list) {
  // Both code and type have to match, so a positional item of another type is passed over. Null
  // means the caller gave no record.
  for (int32_t i = 0; list && i < count; ++i) {
    if (list[i].code == host::attr::positional && list[i].type == host::type::host_pointer)
      return static_cast<int32_t*>(list[i].value.address);
  }
  return nullptr;
}

// Answers two ways at once: the flags through the positional record, skip and keep in their own
// items.
Status source_export(void* object, void*, int32_t, int32_t count, AttributeItem* list) {
  const auto& f = fields_of<SourceFields>(object, "OUTPUT_SOURCE");
  if (int32_t* record = answer_record(count, list)) record[0] = f.flags;
  for (int32_t i = 0; list && i < count; ++i) {
    AttributeItem& item = list[i];
    // When skip was not given, the test fails and the item runs on to the last branch, where it is
    // marked unanswered. With skip 0 and has_skip 1 it is answered with 0.
    if (item.code == oattr::skip && f.has_skip) {
      put_integer(item, f.skip);
    } else if (item.code == oattr::keep && f.has_keep) {
      // put_integer follows the type the caller typed the item with, so a real item receives a
      // double.
      put_integer(item, f.keep);
    } else if (item.code != host::attr::positional) {
      // Positional items are left alone, since they carry the caller's record and ask for nothing.
      item.word = host::item_unanswered;
    }
  }
  return host::status::ok;
}

Status line_export(void* object, void*, int32_t, int32_t count, AttributeItem* list) {
  const auto& f = fields_of<LineFields>(object, "TITLE_LINE");
  for (int32_t i = 0; list && i < count; ++i) {
    AttributeItem& item = list[i];
    // Positional items are skipped here as well, and a code this class does not know is marked
    // rather than refused, so one call can ask for more than the line holds.
    switch (item.code) {
      case host::attr::positional:
        break;
      case oattr::justification:
        // The cast keeps codes above 127 positive: where char is signed, byte 0xE9 would otherwise
        // be answered as -23 instead of 233.
        put_integer(item, static_cast<uint8_t>(f.justification));
        break;
      case oattr::second_justification:
        put_integer(item, static_cast<uint8_t>(f.second));
        break;
      case oattr::text_reference:
        // The reference itself is handed out, not its characters, so the caller shares the
        // interned text and must not write to it.
        item.value.address = const_cast<void*>(f.text);
        break;
      default:
        item.word = host::item_unanswered;
    }
  }
  return host::status::ok;
}

// Each answer item (646, or 153) takes the text of the 507 before it: a text reference's
// characters, or a number in the formatter's w.d field; 651 limits the texts after it. A
// caller's buffer is filled and its length set; otherwise the text is a copy in the
// formatter's pool.
Status formatter_format(void* object, void*, int32_t, int32_t count, AttributeItem* list) {
  // The walk carries two things from item to item: the last text made and the limit in force.
  // Hence the order of the list matters, and several answer items after one value receive the same
  // text.
  const auto& f = fields_of<FormatterFields>(object, "FORMATTER");
  std::string text;
  size_t limit = std::string::npos;
  for (int32_t i = 0; list && i < count; ++i) {
    AttributeItem& item = list[i];
    // A negative limit counts as 0. The limit touches values that come later; a text already made
    // is not cut again.
    if (item.code == oattr::width_limit) {
      limit = static_cast<size_t>(std::max<int64_t>(item_integer(item), 0));
    } else if (item.code == oattr::value) {
      if (item.type == host::type::text_reference) {
        text = std::string(reference_text(item.value.address));
      } else if (item.type == host::type::real || item.type == host::type::int32 ||
                 item.type == host::type::int16) {
        // Without a width of its own the formatter writes a 12.2 field. Decimals follow the width:
        // width 0 with decimals 4 still gives 2 decimals.
        const int32_t width = f.width > 0 ? f.width : 12;
        const int32_t decimals = f.width > 0 ? f.decimals : 2;
        // Both integer types are widened to double, so that one routine formats all numbers: 5 in
        // the 12.2 field has two decimals like any real.
        const double number = item.type == host::type::real
                                   ? item.value.real
                                   : static_cast<double>(item_integer(item));
        // The string gets its full width first, because fixed_field receives just a bare pointer
        // into it and cannot make it grow.
        text.assign(static_cast<size_t>(width), ' ');
        fixed_field(number, width, decimals, text.data());
      } else {
        // Other types are taken as character data with a pointer and length.
        text = std::string(text_of(item));
      }
      // Before a 651 item the limit is npos, so nothing is cut. The cut length comes from
      // character_cut, not straight from the limit, and may not exceed it, or resize would
      // lengthen the text.
      if (text.size() > limit) text.resize(character_cut(text, limit));
    } else if (item.code == oattr::formatted || item.code == host::attr::text) {
      // On entry the length is the buffer's capacity, on return the text's length: a text of 12 in
      // a buffer of 8 comes back with at most 8. No null character is written, so the caller must
      // go by the length.
      if (item.pointer && item.length > 0) {
        const size_t n = character_cut(text, static_cast<size_t>(item.length));
        std::memcpy(item.pointer, text.data(), n);
        item.length = static_cast<int32_t>(n);
        continue;
      }
      // The copy belongs to the formatter's pool, and nothing here frees it. The extra byte holds
      // the null character and makes even an empty text a real allocation; the length leaves it
      // out.
      auto* pool = static_cast<Object*>(object)->pool;
      auto* copy = static_cast<char*>(current().memory().allocate(pool, text.size() + 1, 0));
      // Answer items handled before this one keep their texts when the call fails.
      if (!copy) return host::status::no_memory;
      std::memcpy(copy, text.data(), text.size());
      copy[text.size()] = '\0';
      item.pointer = copy;
      item.length = static_cast<int32_t>(text.size());
    }
  }
  return host::status::ok;
}

constexpr ObjectSystem::HostMethod source_methods[] = {
    {host::output_selector::export_interface, &source_export}};
constexpr ObjectSystem::HostMethod line_methods[] = {
    {host::output_selector::export_interface, &line_export}};
constexpr ObjectSystem::HostMethod formatter_methods[] = {
    {host::output_selector::format_value, &formatter_format}};

// A data-set view's source: what its get slot answers (313 the object's state, 330 and 331 the
// column definitions of the data set it appends to and their count, 335 a record's size) and
// selector 301, whose answer (102) is the source itself.
struct DataSourceFields {
  // These fields have no get method of their own in this class; the attribute table below maps
  // each code to its offset, so a change of layout or type must be made in both.
  int32_t state;
  int32_t count;
  void* list;
  int32_t size;
};

constexpr host::AttributeTableEntry data_source_attributes[] = {
    {.code = 313, .offset = offsetof(DataSourceFields, state),
     .flags = host::attribute_flags::ordinary, .type = host::type::int32},
    {.code = 330, .offset = offsetof(DataSourceFields, count),
     .flags = host::attribute_flags::ordinary, .type = host::type::int32},
    {.code = 331, .offset = offsetof(DataSourceFields, list),
     .flags = host::attribute_flags::ordinary, .type = host::type::address},
    {.code = 335, .offset = offsetof(DataSourceFields, size),
     .flags = host::attribute_flags::ordinary, .type = host::type::int32},
};

// No code but 102 is touched; other items are neither answered nor marked unanswered.
Status data_source_rows(void* object, void*, int32_t, int32_t count, AttributeItem* list) {
  for (int32_t i = 0; list && i < count; ++i)
    if (list[i].code == 102) list[i].value.address = object;
  return host::status::ok;
}

// A data-set view's template: 263 answers 103 with the data set's type (a text reference,
// or none) and leaves a column's name (288) to the column.
struct DataTemplateFields {
  // An interned text reference, or null when the data set has no type.
  const void* type;
};

Status data_template_answer(void* object, void*, int32_t, int32_t count, AttributeItem* list) {
  const auto& f = *reinterpret_cast<DataTemplateFields*>(
      class_fields(object, current().objects().find_class("ZUN", "DATA_TEMPLATE")));
  // With no type, 103 is answered with a null address. A 288 item passes through unchanged,
  // unmarked, so that the column can still supply the name.
  for (int32_t i = 0; list && i < count; ++i)
    if (list[i].code == 103) list[i].value.address = const_cast<void*>(f.type);
  return host::status::ok;
}

constexpr ObjectSystem::HostMethod data_source_methods[] = {{301, &data_source_rows}};
constexpr ObjectSystem::HostMethod data_template_methods[] = {{263, &data_template_answer}};

// The count of 768 lies inside the nested host struct, so its offset is the sum of two: that of
// host in ByViewFields and that of variable_count in host.
constexpr host::AttributeTableEntry by_view_attributes[] = {
    {.code = oattr::byline,
     .offset = offsetof(ByViewFields, by_line),
     .flags = host::attribute_flags::owned_string,
     .type = host::type::string},
    // The number of by-variables: the variables the view adds to a data set.
    {.code = 768,
     .offset = offsetof(ByViewFields, host) + offsetof(host::ByViewHostData, variable_count),
     .flags = host::attribute_flags::ordinary,
     .type = host::type::int32},
};
// Names the field again for the owned-string clean-up, which frees its text and clears it; the
// attribute entry above serves set and get.
constexpr host::OwnedStringEntry by_view_owned[] = {
    {host::attribute_flags::owned_string_entry, offsetof(ByViewFields, by_line)}};

}  // namespace

// Each entry ties a class to the struct its routines cast to, through the size given here. The
// method, attribute and string tables are constants of static lifetime, so the spans stay good
// after this returns.
host::Status OdaRecords::define(ObjectSystem& objects) {
  const ObjectSystem::HostClass classes[] = {
      {"ZUN", "ODA", "BASE.OBJECT", sizeof(host::AgentHostData), agent_methods, {}, {}},
      {"ZUN", "OUTPUT_LAYER", "BASE.OBJECT", 0, layer_methods, {}, {}},
      {"ZUN", "OUTPUT_SOURCE", "BASE.OBJECT", sizeof(SourceFields), source_methods, {}, {}},
      {"ZUN", "TITLE_LINE", "BASE.OBJECT", sizeof(LineFields), line_methods, {}, {}},
      {"ZUN", "FORMATTER", "BASE.OBJECT", sizeof(FormatterFields), formatter_methods, {}, {}},
      {"ZUN", "BY_VIEW", "BASE.OBJECT", sizeof(ByViewFields), by_view_methods, by_view_attributes,
       by_view_owned},
      {"ZUN", "DATA_SOURCE", "BASE.OBJECT", sizeof(DataSourceFields), data_source_methods,
       data_source_attributes, {}},
      {"ZUN", "DATA_TEMPLATE", "BASE.OBJECT", sizeof(DataTemplateFields), data_template_methods,
       {}, {}},
  };
  for (const auto& spec : classes) {
    // The views' host part may define the by-group view with its own instance data; the
    // agent needs only its attribute 444.
    if (objects.find_class(spec.name_space, spec.class_name)) continue;
    // A failure stops the loop but leaves the classes defined so far; a repeated call skips those
    // and goes on from the one that failed.
    if (Status s = objects.define_host_class(spec); host::failed(s)) return s;
  }
  return host::status::ok;
}

// Valid for views of ZUN.BY_VIEW or a class below it, whose instance data begins with the host
// words.
host::ByViewHostData* OdaRecords::by_view_data(host::Object* view) {
  return reinterpret_cast<host::ByViewHostData*>(
      class_fields(view, current().objects().find_class("ZUN", "BY_VIEW")));
}

host::AgentHostData* OdaRecords::agent_data(host::Object* agent) {
  return reinterpret_cast<host::AgentHostData*>(
      class_fields(agent, current().objects().find_class("ZUN", "ODA")));
}

// Destinations are matched without regard to case: "abc" and "Abc" both become "ABC".
std::string OdaRecords::destination_key(std::string_view destination) {
  std::string key(destination);
  // toupper is undefined for negative values other than EOF, so a char above 127 has to pass
  // through unsigned char.
  for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return key;
}

host::SelectionList* OdaRecords::selection_list(std::string_view destination) {
  // The subscript creates an empty slot for a new name and the next line fills it, so this never
  // returns null. The list sits on the heap behind the pointer, which keeps addresses held by
  // agents good when the map grows.
  auto& slot = selections_[destination_key(destination)];
  if (!slot) slot = std::make_unique<host::SelectionList>();
  return slot.get();
}

host::SelectionEntry* OdaRecords::add_selection(std::string_view destination, int32_t persistence,
                                                host::PathRecord* path) {
  host::SelectionList* list = selection_list(destination);
  // Entries are linked and returned by address, so entries_ must not move its elements when it
  // grows.
  host::SelectionEntry& entry = entries_.emplace_back();
  // With A, B in the list, adding C gives C, A, B; the old first entry is linked before the head
  // is changed.
  entry.next = list->first;
  entry.path = path;
  entry.persistence = persistence;
  list->first = &entry;
  return &entry;
}

// The counterpart of add_selection: with A, B in the list, adding C gives A, B, C.
host::SelectionEntry* OdaRecords::append_selection(std::string_view destination,
                                                   int32_t persistence, host::PathRecord* path) {
  host::SelectionList* list = selection_list(destination);
  host::SelectionEntry& entry = entries_.emplace_back();
  entry.path = path;
  entry.persistence = persistence;
  // Walking the links rather than the entries makes an empty list no special case: the link is
  // then the head itself.
  host::SelectionEntry** link = &list->first;
  while (*link) link = &(*link)->next;
  *link = &entry;
  return &entry;
}

host::Status OdaRecords::remove_selection(std::string_view destination, host::SelectionEntry* entry) {
  host::SelectionList* list = selection_list(destination);
  // link is the place that points at the entry, either the head or a predecessor's next, so both
  // are unlinked by the same assignment.
  for (host::SelectionEntry** link = &list->first; *link; link = &(*link)->next) {
    if (*link != entry) continue;
    *link = entry->next;
    // The entry stays in entries_ after it is unlinked, so a caller's pointer to it does not
    // dangle.
    entry->next = nullptr;
    // A current left on the removed entry would lead a reader into a list that no longer holds it.
    if (list->current == entry) list->current = nullptr;
    return host::status::ok;
  }
  return host::status::bad_request;
}

host::PoolObject* OdaRecords::pool() {
  // Made on first use under the session context and then shared by all records; a null result is
  // not remembered as final, and the next call tries again.
  if (!pool_) pool_ = current().memory().create_pool(nullptr, current().tasks().session_context());
  return pool_;
}

Object* OdaRecords::make(std::string_view class_name) {
  AttributeItem owner{};
  // The owner item names the pool the new object is to come from, which puts the objects beside
  // the entries and arrays allocated here.
  owner.code = host::attr::owner_context;
  owner.type = host::type::host_pointer;
  owner.value.address = pool();
  Object* object = nullptr;
  if (host::failed(current().objects().create("ZUN", class_name, 1, &owner, &object))) return nullptr;
  return object;
}

Object* OdaRecords::make_source(int32_t flags, std::optional<int32_t> skip,
                                std::optional<int32_t> keep) {
  Object* object = make("OUTPUT_SOURCE");
  if (!object) return nullptr;
  auto& f = fields_of<SourceFields>(object, "OUTPUT_SOURCE");
  // The order is that of SourceFields. A skip of 0 with no keep is stored as 0, 0 with has_skip 1
  // and has_keep 0.
  f = {flags, skip.value_or(0), keep.value_or(0), skip.has_value(), keep.has_value()};
  return object;
}

Object* OdaRecords::make_title_line(char justification, char second, std::string_view text) {
  Object* object = make("TITLE_LINE");
  if (!object) return nullptr;
  // The text is interned and kept as a reference, so the caller's characters may go after the
  // call.
  fields_of<LineFields>(object, "TITLE_LINE") = {justification, second,
                                                  current().host_classes().intern(text)};
  return object;
}

Object* OdaRecords::make_formatter(int32_t width, int32_t decimals) {
  Object* object = make("FORMATTER");
  if (!object) return nullptr;
  fields_of<FormatterFields>(object, "FORMATTER") = {width, decimals};
  return object;
}

Object* OdaRecords::make_data_source(int32_t state, int32_t record_size, void* definitions,
                                     int32_t count) {
  Object* object = make("DATA_SOURCE");
  if (!object) return nullptr;
  // The field order differs from the parameter order: count comes before the definitions. The
  // definitions are kept by address, so the caller must keep them alive as long as the source is
  // asked for them.
  fields_of<DataSourceFields>(object, "DATA_SOURCE") = {state, count, definitions, record_size};
  return object;
}

Object* OdaRecords::make_data_template(std::string_view type) {
  Object* object = make("DATA_TEMPLATE");
  if (!object) return nullptr;
  // An empty type is stored as null, which the template's 263 then answers as no type.
  fields_of<DataTemplateFields>(object, "DATA_TEMPLATE").type =
      type.empty() ? nullptr : current().host_classes().intern(type);
  return object;
}

Object* OdaRecords::make_by_view(std::string_view byline) {
  Object* object = make("BY_VIEW");
  if (!object) return nullptr;
  AttributeItem item{};
  item.code = oattr::byline;
  item.type = host::type::string;
  item.length = static_cast<int32_t>(byline.size());
  item.pointer = const_cast<char*>(byline.data());
  // The by-line goes through the set slot and not straight into the field, because it is an owned
  // string whose storage the attribute code manages.
  if (host::failed(host::call_slot(object->class_node->set_slot, object, host::selector::set, 1,
                                   &item))) {
    // A view without its by-line is destroyed, so the caller gets either a complete view or null.
    current().objects().destroy(object);
    return nullptr;
  }
  return object;
}

host::ContentsEntry* OdaRecords::make_contents_entry(std::string_view name, std::string_view label,
                                                     host::ContentsEntry* parent, int32_t flags) {
  // Both texts lie in the entry itself, each with its null character: name "ab" and label "xyz"
  // need 2 + 1 + 3 + 1 = 7 bytes from text on. The allocation below takes at least the full
  // struct, which short texts might not reach.
  const size_t size = offsetof(host::ContentsEntry, text) + name.size() + 1 + label.size() + 1;
  auto* entry = static_cast<host::ContentsEntry*>(
      current().memory().allocate(pool(), std::max(size, sizeof(host::ContentsEntry)),
                                  host::pool_flags::zero_fill));
  if (!entry) return nullptr;
  entry->parent = parent;
  entry->name_length = static_cast<int32_t>(name.size());
  entry->label_length = static_cast<int32_t>(label.size());
  // A label that is not empty adds the procedure_label flag to whatever the caller passed.
  entry->flags = flags | (label.empty() ? 0 : host::contents_flags::procedure_label);
  char* text = host::entry_text(entry);
  // The null characters are not written, as the zero-filled block supplies them. For "ab" and
  // "xyz" the name takes bytes 0 and 1, and the label starts at 3.
  std::memcpy(text, name.data(), name.size());
  std::memcpy(text + name.size() + 1, label.data(), label.size());
  return entry;
}

host::OutputObject* OdaRecords::make_output_object(const OutputObjectSpec& spec) {
  Memory& memory = current().memory();
  // Null stands for an empty list and for a failed allocation alike; the check after the copies
  // tells them apart by the count. The arrays copy the pointers, not the objects.
  auto copy = [&](const std::vector<Object*>& objects) -> Object** {
    if (objects.empty()) return nullptr;
    auto* array = static_cast<Object**>(memory.allocate(pool(), sizeof(Object*) * objects.size(), 0));
    if (array) std::memcpy(array, objects.data(), sizeof(Object*) * objects.size());
    return array;
  };
  auto* object = static_cast<host::OutputObject*>(
      memory.allocate(pool(), sizeof(host::OutputObject), host::pool_flags::zero_fill));
  if (!object) return nullptr;
  // Source, title object, contents and path are kept as the pointers given, so they must outlive
  // the record.
  object->source = spec.source;
  object->title_object = spec.title_object;
  object->objects = copy(spec.objects);
  object->object_count = static_cast<uint16_t>(spec.objects.size());
  object->title_lines = copy(spec.titles);
  object->title_count = static_cast<int16_t>(spec.titles.size());
  object->footnote_lines = copy(spec.footnotes);
  object->footnote_count = static_cast<int16_t>(spec.footnotes.size());
  // A list that could not be copied would leave a count without its entries: no record then.
  if ((object->object_count && !object->objects) || (object->title_count && !object->title_lines) ||
      (object->footnote_count && !object->footnote_lines))
    return nullptr;
  object->contents = spec.contents;
  HostClasses& texts = current().host_classes();
  object->name = texts.intern(spec.name);
  object->label = texts.intern(spec.label);
  object->contents_label = texts.intern(spec.contents_label);
  // An empty view kind becomes null, whereas name and labels are interned even when empty.
  object->view_kind = spec.view_kind.empty() ? nullptr : texts.intern(spec.view_kind);
  object->path = spec.path;
  return object;
}

}  // namespace kernel
