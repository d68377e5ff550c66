// XML.ODA: the class, its constructor and presentation, which reads the destination's options
// into file lists and opens the body, contents, code, frame and style-sheet documents; and the
// helpers the agent's other files share. Body files and the lifecycle are in xmlodab.cpp.
#include "common/notices.h"
#include "tagsets/xmloda.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "common/classarg.h"
#include "common/classload.h"
#include "common/wobmth.h"
#include "common/wzstr.h"
#include "host/hostclasses.h"
#include "host/services.h"

namespace kel::xml_oda {

using host::AttributeItem;
using host::Object;
using host::Status;

// ---- shared helpers

void trace(const Object* agent, int32_t selector, const char* text) {
  // The agent is const here only for the callers' sake: the field lookup takes a plain pointer,
  // and nothing is written through it. An object without these fields leaves no trace line and
  // raises no error.
  const XmlOdaFields* f = xml_oda_fields(const_cast<Object*>(agent));
  if (f) kel::notice::trace(f->markup.host, agent->class_node->info, selector, text);
}

bool notices_on(const XmlOdaFields& f) { return kel::notice::notices_on(f.markup.host); }

// The list is taken by value, for messages whose answer is the status alone. A caller who needs a
// result item back, as delete_deferred_styles does for get_item, keeps its own list and calls
// send_attributes on it.
Status send(Object* object, int32_t selector, ItemList items) {
  return send_attributes(object, selector, items);
}

// Builds a fresh list with the event number as its first, positional item and the caller's items
// after it in their order. For example, a number with {finish 1} goes out as two items, the number
// first.
Status raise_event(Object* document, int32_t number, ItemList items) {
  ItemList list{int_item(host::attr::positional, number)};
  for (int32_t i = 0; i < items.count(); ++i) list.add(items[static_cast<size_t>(i)]);
  return send_attributes(document, selector::event_out, list);
}

// Clears the text before asking, so a failed read leaves an empty string and never an older value.
// The answer is copied into the caller's string, which therefore does not depend on the item list
// that goes away on return.
Status read_text(Object* document, int16_t code, std::string* text) {
  text->clear();
  ItemList items{result_item(code, host::type::string)};
  if (Status s = get_attributes(document, items); host::failed(s)) return s;
  *text = std::string(item_text(items[0]));
  return host::status::ok;
}

// As read_text: the value is zero unless the read succeeds, so a caller that goes on after a
// failure sees 0.
Status read_int(Object* document, int16_t code, int32_t* value) {
  *value = 0;
  ItemList items{result_item(code, host::type::int32)};
  if (Status s = get_attributes(document, items); host::failed(s)) return s;
  *value = item_int(items[0]);
  return host::status::ok;
}

Status set_text(Object* agent, int16_t code, std::string_view text) {
  ItemList items{string_item(code, text)};
  return set_attributes(agent, items);
}

// Calls the class's delete slot directly, with no items. Null is accepted, which the Deleter
// structs and the style clean-up below rely on. The caller's pointer is not cleared, so a field
// that held the object has to be nulled by the caller.
void delete_object(Object* object) {
  if (!object) return;
  host::call_slot(object->class_node->delete_slot, object, host::selector::delete_object, 0,
                  nullptr);
}

// Moves the anchor on only when none is waiting. With anchor_pending 0 the message carries advance
// 1; with anchor_pending 1 it carries advance 0, so the waiting anchor serves the new body. Either
// way one is pending afterwards, but only if the message succeeded: a failure leaves the flag as
// it was.
Status make_ref_for_new_body(Object* agent, XmlOdaFields& f) {
  Status s = send(agent, selector::make_ref, {int_item(attr::advance, f.anchor_pending ? 0 : 1)});
  if (host::failed(s)) return s;
  f.anchor_pending = 1;
  return s;
}

// The name is as long as its parts: a long stem is never cut into another file's name.
bool body_file_name(std::string_view stem, int32_t number, std::string_view extension,
                    std::string* name) {
  // Stem "body", number 3 and extension ".xml" give "body3.xml". The number is written in plain
  // decimal without padding, so -1 would put "-1" in the name. On a false return the name is left
  // empty, not partly built.
  name->clear();
  if (stem.size() > 0x7FFFFFF || extension.size() > 0x7FFFFFF) return false;
  const std::string digits = std::to_string(number);
  name->reserve(stem.size() + digits.size() + extension.size());
  name->append(stem).append(digits).append(extension);
  return true;
}

// Works in three passes: collect the templates from the list, empty the list, then delete. Until
// the list has been emptied nothing is deleted, so a failure on the way returns with every
// template still alive and the caller free to keep using the held one.
Status delete_deferred_styles(XmlOdaFields& f, Object* held) {
  std::vector<Object*> styles;
  if (f.deferred_styles) {
    ItemList count{result_item(host::collection::item_count, host::type::int32)};
    if (Status s = get_attributes(f.deferred_styles, count); host::failed(s)) return s;
    // Positions in the collection start at 1, so the last one read equals the count. The count is
    // taken once, before the loop, which does not change the collection.
    for (int32_t i = 1; i <= item_int(count[0]); ++i) {
      ItemList get{int_item(host::collection::position, i),
                   result_item(host::collection::element, host::type::object)};
      if (Status s = send_attributes(f.deferred_styles, host::collection::get_item, get);
          host::failed(s)) {
        return s;
      }
      styles.push_back(static_cast<Object*>(item_object(get[1])));
    }
    // Deleted templates leave the list, so nothing deletes them again.
    if (Status s = send(f.deferred_styles, host::collection::remove_all_items); host::failed(s))
      return s;
  }
  // The held template goes through the same duplicate check as the listed ones. It may be null, in
  // which case the loop below passes over it.
  styles.push_back(held);
  // The store answers a name with the template it made before, so one template can stand in
  // the list more than once and be the held one too: each is deleted once.
  for (size_t i = 0; i < styles.size(); ++i) {
    // Looks for the same pointer among the entries before i. With A, B, A in the list and B held,
    // the entries are A, B, A, B: positions 0 and 1 are deleted, 2 and 3 are found earlier and
    // skipped. Only pointers are compared, so an already deleted template is not touched again.
    if (!styles[i] || std::find(styles.begin(), styles.begin() + static_cast<std::ptrdiff_t>(i),
                                styles[i]) != styles.begin() + static_cast<std::ptrdiff_t>(i)) {
      continue;
    }
    delete_object(styles[i]);
  }
  return host::status::ok;
}

namespace {

std::string_view field_text(const host::StringField& field) {
  // An empty text still points somewhere: receivers copy it without checking.
  if (!field.text || field.length <= 0) return "";
  return {field.text, static_cast<size_t>(field.length)};
}

// Null when the host has no output context; find_style passes the result on as it is.
Object* layer_context(const XmlOdaFields& f) {
  const host::OutputContext* context = f.markup.host.output_context;
  return context ? context->layer_context : nullptr;
}

// ---- new

Status oda_new(void* info, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  // The parent's constructor has to run first: the agent is read from list[0] after it, and only
  // then are there fields to fill.
  if (Status s = parent_new(info, class_argument, count, list); host::failed(s)) return s;
  auto* agent = static_cast<Object*>(list[0].value.address);
  XmlOdaFields& f = instance_data<XmlOdaFields>(agent, class_argument);
  // Both graph settings start at 1 and stay so until an option changes them. The body number
  // starts at -1, the same value split_name gives for a name without a usable number.
  f.graph_titles_in = 1;
  f.graph_footnotes_in = 1;
  f.body_number = -1;
  // The list that will hold replaced style templates still in use, created in the agent's own
  // pool. Its position in the items matters: the created object comes back in items[2]. If it
  // cannot be made, the constructor returns that failure.
  ItemList items{string_item(host::attr::class_namespace, "collection"),
                 string_item(host::attr::class_name, "list"),
                 result_item(host::attr::created_object, host::type::object),
                 address_item(host::attr::owner_context, agent->pool)};
  Status s = wobmth(factory_of_object(agent), nullptr, host::selector::create, items.count(),
                    items.data());
  if (host::failed(s)) return s;
  f.deferred_styles = static_cast<Object*>(item_object(items[2]));
  return host::status::ok;
}

// ---- presentation

constexpr size_t file_list_room = 11;

// The values index Presentation's lists and named arrays, which have nine places for these nine
// values. A new kind needs both arrays enlarged.
enum class FileList { none, body, contents, frame, code, style_sheet, path, graph_path, events };

// A file option: the list it opens and the code the item is stored under.
struct FileOption {
  // One row tells read_options what to do with a file option: set the agent's name attribute if
  // there is one, make the list current, then store the item under the code the new document
  // expects.
  int16_t code;
  FileList list;
  int16_t stored_as;
  int16_t name_field;  // the agent's attribute set to the name; 0 none
};
// Each file has three codes, for a path, a fileref and a catalog entry. Option 971, for example,
// sets frame_name, opens the frame list and is stored there as a path. The contents rows have no
// name attribute, so open_contents takes the name from the front of its list instead.
constexpr FileOption file_options[] = {
    {973, FileList::contents, host::attr::path, 0},
    {974, FileList::contents, host::attr::fileref, 0},
    {1867, FileList::contents, host::attr::catalog_entry, 0},
    {971, FileList::frame, host::attr::path, attr::frame_name},
    {972, FileList::frame, host::attr::fileref, attr::frame_name},
    {1869, FileList::frame, host::attr::catalog_entry, attr::frame_name},
    {2070, FileList::code, host::attr::path, attr::code_name},
    {2071, FileList::code, host::attr::fileref, attr::code_name},
    {2072, FileList::code, host::attr::catalog_entry, attr::code_name},
    {1874, FileList::style_sheet, host::attr::path, attr::style_sheet_name},
    {1875, FileList::style_sheet, host::attr::fileref, attr::style_sheet_name},
    {1876, FileList::style_sheet, host::attr::catalog_entry, attr::style_sheet_name},
};

// A path option: stored under its own code, followed by its kind.
struct PathOption {
  // Unlike a file option, one of these becomes two stored items, the text and then its kind,
  // because the list is set on the agent itself, where path and kind are separate attributes.
  int16_t code;
  FileList list;
  int16_t stored_as;
  int16_t kind_code;
  int32_t kind;
};
// Option 1871, for example, puts attr::path with the given text and attr::path_kind with the
// fileref code into the path list. The three codes of a list differ only in that kind.
constexpr PathOption path_options[] = {
    {1870, FileList::path, attr::path, attr::path_kind, host::attr::path},
    {1871, FileList::path, attr::path, attr::path_kind, host::attr::fileref},
    {1872, FileList::path, attr::path, attr::path_kind, host::attr::catalog_entry},
    {1012, FileList::graph_path, attr::graph_path, attr::graph_path_kind, host::attr::path},
    {1013, FileList::graph_path, attr::graph_path, attr::graph_path_kind, host::attr::fileref},
    {1873, FileList::graph_path, attr::graph_path, attr::graph_path_kind,
     host::attr::catalog_entry},
};

// Options stored in the current list as they stand.
constexpr int16_t stored_options[] = {292, 296, 577, 596, 772, 789, 845};
// Options set as the agent's attribute of the same code.
constexpr int16_t set_options[] = {621, 771, 897, 1030, 1586, 1645, 1877, 1878, 1893, 2608, 2611};
// Set, but declared by no class of this system: the host decides what becomes of them.
constexpr int16_t host_decides[] = {1586, attr::code_url_set};

// Serves both option tables, since each row type has a code member. The first match wins. The cast
// on the null return gives both returns the same pointer type, which the deduced return type
// requires.
template <typename Table, typename Code>
const auto* find_option(const Table& table, Code code) {
  for (const auto& entry : table)
    if (entry.code == code) return &entry;
  return static_cast<decltype(&table[0])>(nullptr);
}

bool in(std::span<const int16_t> codes, int16_t code) {
  for (int16_t c : codes)
    if (c == code) return true;
  return false;
}

// What one presentation call gathers from its options before any file is opened. The string views
// own no text: they point at the text of the caller's options, so this object must not outlive the
// call.
struct Presentation {
  std::vector<AttributeItem> lists[9];
  FileList current = FileList::none;
  bool named[9] = {};
  std::string_view style_name;
  bool style_given = false;
  bool start_flag = false;
  bool finish_flag = false;
  std::string_view option_977;
  std::string_view label;
  std::string_view mark;
  bool mark_given = false;
  bool encoding_given = false;
  bool charset_given = false;

  // The enumerator is used as an index without a check; its range is that of FileList.
  std::vector<AttributeItem>& list(FileList which) { return lists[static_cast<int>(which)]; }
  bool is_named(FileList which) const { return named[static_cast<int>(which)]; }
  // Into the current list; dropped without a list or without room.
  void store(const AttributeItem& item) {
    if (current == FileList::none) return;
    std::vector<AttributeItem>& l = list(current);
    if (l.size() < file_list_room) l.push_back(item);
  }
  // Makes a list current and remembers that its file was asked for. Items already there stay, so
  // naming the same file twice leaves both names in the list with the first at the front. The
  // named flag, not the list's size, is what present tests for the files.
  void open(FileList which) {
    current = which;
    named[static_cast<int>(which)] = true;
  }
};

// Sets one item on the agent. For the codes in host_decides the status is dropped, so an agent
// that does not know them cannot end the reading of the options.
Status set_item(Object* agent, const AttributeItem& item) {
  ItemList one{item};
  Status s = set_attributes(agent, one);
  if (in(host_decides, item.code)) return host::status::ok;
  return s;
}

// Stem, extension and number of a name split by zunext.
struct SplitName {
  std::string stem;
  std::string extension;
  int32_t number = -1;
};
// Copies the parts out, so the result does not depend on the name that was split. If the split
// fails, the whole name becomes the stem, the extension stays empty and the number is -1. The mode
// is 0 for body file names and 1 for body URLs.
SplitName split_name(int32_t mode, std::string_view name) {
  SplitName out;
  const char* stem = nullptr;
  const char* suffix = nullptr;
  int32_t stem_length = 0;
  int32_t suffix_length = 0;
  if (host::failed(zunext(mode, name.data(), static_cast<int32_t>(name.size()), &out.number, &stem,
                          &stem_length, &suffix, &suffix_length))) {
    out.stem = std::string(name);
    out.number = -1;
    return out;
  }
  if (stem && stem_length > 0) out.stem.assign(stem, static_cast<size_t>(stem_length));
  if (suffix && suffix_length > 0) out.extension.assign(suffix, static_cast<size_t>(suffix_length));
  return out;
}

// Goes through the options in the order given, because position carries meaning: a file option
// makes its list current, and the options after it belong to that file. A URL after the body's
// name is the body's, the same URL after a contents option goes to the contents document, and one
// before any file is dropped.
Status read_options(Object* agent, XmlOdaFields& f, int32_t count, AttributeItem* list,
                    Presentation& p) {
  // Starts at 1 because item 0 is not an option: oda_presentation takes the presentation record
  // from it.
  for (int32_t i = 1; i < count; ++i) {
    // A copy, because several branches change the item's code before storing it; the caller's list
    // keeps its own codes.
    AttributeItem item = list[i];
    const int16_t code = item.code;
    if (code == host::attr::fileref || code == host::attr::path ||
        code == host::attr::catalog_entry) {
      const std::string_view name = item_text(item);
      // An empty body name counts as not given at all: the body is not marked as named, and the
      // current list stays the one before, so following options still go there.
      if (name.empty()) continue;
      p.open(FileList::body);
      p.store(item);
      // A fileref is not a file name that can be numbered, so stem, extension and body number keep
      // the values they had.
      if (code == host::attr::fileref) continue;
      // The name is split here so that later bodies can be named from it: the stem and extension
      // go to the agent's attributes, the number to body_number.
      const SplitName split = split_name(0, name);
      if (Status s = set_text(agent, attr::body_stem, split.stem); host::failed(s)) return s;
      if (Status s = set_text(agent, attr::body_extension, split.extension); host::failed(s))
        return s;
      f.body_number = split.number;
      continue;
    }
    // The agent's name attribute is set before the list is opened; the code is changed only on the
    // copy that is stored.
    if (const FileOption* o = find_option(file_options, code)) {
      if (o->name_field) {
        if (Status s = set_text(agent, o->name_field, item_text(item)); host::failed(s)) return s;
      }
      p.open(o->list);
      item.code = o->stored_as;
      p.store(item);
      continue;
    }
    if (const PathOption* o = find_option(path_options, code)) {
      p.open(o->list);
      item.code = o->stored_as;
      p.store(item);
      // The kind follows its text in the same list, and both are set together in step 2 of
      // present. Each takes one of the list's eleven places.
      p.store(int_item(o->kind_code, o->kind));
      continue;
    }
    if (in(stored_options, code)) {
      p.store(item);
      continue;
    }
    // These go to the agent at once, whichever list is current, and do not change the current
    // list.
    if (in(set_options, code)) {
      if (Status s = set_item(agent, item); host::failed(s)) return s;
      continue;
    }
    switch (code) {
      case attr::event:
        // Makes the events list current without marking it as named; raise_end_events looks at
        // whether the list is empty instead. From here a style option belongs to the event, until
        // another file option changes the list.
        p.current = FileList::events;
        p.store(item);
        break;
      case attr::url:
        if (p.current == FileList::none) break;
        // The two path lists are set on the agent, where the URL has an attribute of its own for
        // each, so the item is renamed before it is stored.
        if (p.current == FileList::graph_path) item.code = attr::graph_path_url;
        if (p.current == FileList::path) item.code = attr::path_url;
        p.store(item);
        // Besides being stored for the document, the URL is kept on the agent for three kinds of
        // file: whole for the style sheet and the code file, split into stem and extension for the
        // body. The number found in a body URL is not used; body_number comes from the file name
        // alone.
        if (p.current == FileList::style_sheet) {
          if (Status s = set_text(agent, attr::style_sheet_url, item_text(item)); host::failed(s))
            return s;
        } else if (p.current == FileList::code) {
          if (Status s = set_item(agent, string_item(attr::code_url_set, item_text(item)));
              host::failed(s)) {
            return s;
          }
        } else if (p.current == FileList::body) {
          const SplitName split = split_name(1, item_text(item));
          if (Status s = set_text(agent, attr::url_stem, split.stem); host::failed(s)) return s;
          if (Status s = set_text(agent, attr::url_extension, split.extension); host::failed(s))
            return s;
        }
        break;
      case 268:
        item.code = host::attr::name;
        p.store(item);
        break;
      case 556:
      case 557:
        // Kept out of the two path lists, which are set on the agent rather than handed to a new
        // document.
        if (p.current != FileList::path && p.current != FileList::graph_path) p.store(item);
        break;
      case host::attr::style:
        // Within an event, the style is the event's own. Elsewhere it is the style of the whole
        // presentation, whichever file it follows, and the last one given wins. An empty name
        // still counts as given, and find_style_template then goes straight to the default.
        if (p.current == FileList::events) {
          p.store(item);
        } else {
          p.style_name = item_text(item);
          p.style_given = true;
        }
        break;
      case attr::event_start:
        p.start_flag = true;
        break;
      case attr::event_finish:
        p.finish_flag = true;
        break;
      case attr::tagset_name:
        if (Status s = set_text(agent, attr::tagset_name, item_text(item)); host::failed(s))
          return s;
        break;
      case attr::option_977:
        p.option_977 = item_text(item);
        break;
      case attr::label:
        // Kept twice: on the agent, and as a view for the log messages that note each file.
        p.label = item_text(item);
        if (Status s = set_text(agent, attr::label, p.label); host::failed(s)) return s;
        break;
      case attr::mark:
        p.mark = item_text(item);
        p.mark_given = true;
        break;
      case attr::graph_titles_in:
        f.graph_titles_in = item_int(item);
        break;
      case 1642:
        f.graph_footnotes_in = item_int(item);
        break;
      case attr::anchor_base:
        // Stored as given_anchor, not under the option's own code; anchor_base is a separate
        // attribute of the agent.
        if (Status s = set_text(agent, attr::given_anchor, item_text(item)); host::failed(s))
          return s;
        break;
      case attr::new_file_mode:
        // The parent's field and this class's are one setting: new_body compares the one,
        // term and setup read the other.
        f.new_file_mode = item_int(item);
        f.markup.value_559 = f.new_file_mode;
        break;
      case attr::style_mapping:
        f.style_mapping = item_int(item);
        break;
      case host::attr::encoding:
        if (Status s = set_item(agent, item); host::failed(s)) return s;
        // Remembered so that present can empty the charset when an encoding came without one. This
        // is decided after the whole list is read, so it does not matter which of the two comes
        // first.
        p.encoding_given = true;
        break;
      case markup::oda_attr::charset: {
        const std::string_view text = item_text(item);
        // A charset given as empty is stored as one blank, which keeps it apart from the truly
        // empty text set when no charset was given.
        if (Status s = set_text(agent, code, text.empty() ? std::string_view(" ") : text);
            host::failed(s)) {
          return s;
        }
        p.charset_given = true;
        break;
      }
      case host::attr::translate_table:
        if (Status s = set_item(agent, item); host::failed(s)) return s;
        // Here the order counts. A charset given before the table is kept; without one, the
        // charset left from earlier is emptied, and a charset given later in the list still sets
        // it again.
        if (!p.charset_given) {
          if (Status s = set_text(agent, markup::oda_attr::charset, ""); host::failed(s)) return s;
        }
        break;
      default:
        break;
    }
  }
  return host::status::ok;
}

// The items every document is made with, then the file's own list.
Status create_document(Object* agent, XmlOdaFields& f, const Presentation& p,
                       std::vector<AttributeItem>& file_list, bool with_mapping,
                       Object** document) {
  *document = nullptr;
  // The new document takes its name space from the agent's own class. Callers find the result
  // through the document pointer, which is null on any failure, so a body that could not be made
  // leaves the agent without one.
  const host::ClassInfo* info = agent->class_node->info;
  const markup::OdaFields& m = f.markup;
  ItemList items{string_item(host::attr::class_namespace, info->name_space, info->namespace_length),
                 string_item(host::attr::class_name, "document"),
                 result_item(host::attr::created_object, host::type::object),
                 address_item(host::attr::owner_context, agent->pool),
                 string_item(attr::tagset_name, field_text(f.tagset_name)),
                 string_item(attr::option_977, p.option_977),
                 string_item(host::attr::record_separator, field_text(m.record_separator)),
                 string_item(host::attr::encoding, field_text(m.encoding)),
                 string_item(markup::oda_attr::charset, field_text(m.charset)),
                 string_item(attr::author, field_text(f.author)),
                 string_item(attr::operator_text, field_text(f.operator_text))};
  // No name is no table: an empty name would be looked up as a table of its own.
  if (m.translate_table.length > 0)
    items.add(string_item(host::attr::translate_table, field_text(m.translate_table)));
  // The body, contents and code documents are made with the mapping; the frame and the style sheet
  // are made without it.
  if (with_mapping) items.add(int_item(attr::style_mapping, f.style_mapping));
  items.add(object_item(host::attr::output_agent, agent));
  items.add(object_item(host::attr::style, m.style_template));
  // Chains the file's own items on rather than copying them, so the vector must stay unchanged
  // until the create call returns. The style template is passed just above, which is why present
  // settles the style before it creates any file.
  items.add(continuation_item(file_list.data(), static_cast<int32_t>(file_list.size())));
  Status s = wobmth(factory_of_object(agent), nullptr, host::selector::create, items.count(),
                    items.data());
  if (host::failed(s)) return s;
  *document = static_cast<Object*>(item_object(items[2]));
  return s;
}

// For use after the failure check: what remains is zero, which needs no word, or a positive
// status, which is logged while the work goes on.
void log_positive(Status s) {
  if (s > 0) xprrlog(0, s);
}

// Does nothing for a null field. If closing fails, the document is not deleted. Otherwise the
// field is cleared before the delete, so the agent never points at a document that is being
// destroyed.
Status close_and_delete(Object* agent, XmlOdaFields& f, Object** field, int32_t kind) {
  if (!*field) return host::status::ok;
  if (Status s = close_document(agent, f, field, kind); host::failed(s)) return s;
  Object* document = *field;
  *field = nullptr;
  delete_object(document);
  return host::status::ok;
}

// The manager through which find_style looks templates up. It is stored only when the create
// succeeds, so after a failure the field stays null and the next style lookup tries again.
Status make_string_manager(Object* agent, markup::OdaFields& m) {
  ItemList items{string_item(host::attr::class_namespace, "zun"),
                 string_item(host::attr::class_name, "string_manager"),
                 result_item(host::attr::created_object, host::type::object),
                 address_item(host::attr::owner_context, agent->pool)};
  Status s = wobmth(factory_of_object(agent), nullptr, host::selector::create, items.count(),
                    items.data());
  if (host::failed(s)) return s;
  m.string_manager = static_cast<Object*>(item_object(items[2]));
  return host::status::ok;
}

Object* find_style(const XmlOdaFields& f, std::string_view name) {
  return static_cast<Object*>(zungstl(layer_context(f), f.markup.string_manager, 0, name.data(),
                                      static_cast<int32_t>(name.size())));
}

// Step 6: a new style. A template a document still uses is kept until the agent goes;
// otherwise the documents drop their environments and every held template goes now.
Status change_style(XmlOdaFields& f, bool body_open) {
  // The old template is kept if a contents or pages document exists, if new_file_mode is 0, or if
  // the body is open; any one of these is enough. In both branches style_template ends up null,
  // which is the signal for present to look for a new one. A failure returns earlier, with the old
  // template still in place.
  markup::OdaFields& m = f.markup;
  Object* held = m.style_template;
  if (f.contents_document || f.pages_document || f.new_file_mode == 0 || body_open) {
    ItemList add{object_item(host::attr::positional, held)};
    if (Status s = send_attributes(f.deferred_styles, host::collection::add_item, add);
        host::failed(s)) {
      return s;
    }
  } else {
    // The body's environment manager goes first, because the templates are deleted right after it.
    if (m.document) {
      if (Status s = send(m.document, selector::del_envmgr); host::failed(s)) return s;
    }
    if (Status s = delete_deferred_styles(f, held); host::failed(s)) return s;
    // The manager goes after the templates, which it owns; its field is cleared with it, so
    // step 7 makes a new one.
    Object* manager = m.string_manager;
    m.string_manager = nullptr;
    delete_object(manager);
  }
  m.style_template = nullptr;
  return host::status::ok;
}

// Step 7.
Status find_style_template(Object* agent, XmlOdaFields& f, const Presentation& p) {
  // Tries the name as given, then under "Styles.", then "Styles.Default". For "Journal" the
  // lookups are "Journal", "Styles.Journal" and, failing both, the default. Not finding a style is
  // reported in the log but is no failure: the function returns ok even when the default is
  // missing and the template stays null.
  markup::OdaFields& m = f.markup;
  if (!m.string_manager) {
    if (Status s = make_string_manager(agent, m); host::failed(s)) return s;
  }
  if (p.style_given && !p.style_name.empty()) {
    m.style_template = find_style(f, p.style_name);
    if (!m.style_template) {
      // Room for 74 characters and a closing zero. "Styles" and the dot take 7 of them, which
      // leaves 67 for the name.
      constexpr int32_t room = 74;
      char joined[room + 1] = {};
      const int32_t length = wzstcat(joined, room, '.', 2, "Styles", 6, p.style_name.data(),
                                     static_cast<int32_t>(p.style_name.size()));
      m.style_template = find_style(f, std::string_view(joined, static_cast<size_t>(length)));
    }
    // A body document that is still in place is told about the style now. One opened later
    // receives the template when it is created, so it needs no message here.
    if (m.document) {
      if (Status s = send(m.document, selector::new_envmgr,
                          {object_item(host::attr::style, m.style_template),
                           object_item(host::attr::output_agent, agent)});
          host::failed(s)) {
        return s;
      }
    }
    if (m.style_template) return host::status::ok;
    xpmlog(message::set, message::no_style, static_cast<int32_t>(p.style_name.size()),
           p.style_name.data());
  }
  m.style_template = find_style(f, "Styles.Default");
  if (!m.style_template) xpmlog(message::set, message::no_default_style);
  return host::status::ok;
}

// The name a frame links to: the document's URL, or its path when the URL is empty.
Status reference_of(Object* document, std::string* reference) {
  reference->clear();
  // A document that does not exist gives an empty reference and no failure; write_frame then
  // passes an empty text for it.
  if (!document) return host::status::ok;
  if (Status s = read_text(document, attr::url, reference); host::failed(s)) return s;
  if (!reference->empty()) return host::status::ok;
  return read_text(document, host::attr::path, reference);
}

Status write_style_sheet(Object* agent, XmlOdaFields& f, Presentation& p) {
  Object* sheet = nullptr;
  Status s = create_document(agent, f, p, p.list(FileList::style_sheet), false, &sheet);
  if (host::failed(s)) return s;
  // Each file is noted once it is open: one that cannot be opened is named by the error alone.
  xpmlog(message::set, message::style_sheet_file, static_cast<int32_t>(p.label.size()),
         p.label.data(), f.style_sheet_name.length, f.style_sheet_name.text);
  // Deletes the sheet on every way out, the early failures included. On the last line the close
  // message has been sent and its status taken before the destructor runs.
  struct Deleter {
    Object* object;
    ~Deleter() { delete_object(object); }
  } deleter{sheet};
  // The styles are written between two events of the same number: this one opens the sheet, the
  // one with finish 1 ends it.
  if (s = raise_event(sheet, event::stylesheet); host::failed(s)) return s;
  if (s = send(sheet, selector::write_styles, {int_item(host::attr::positional, 0)});
      host::failed(s)) {
    return s;
  }
  if (s = raise_event(sheet, event::stylesheet, {int_item(attr::finish, 1)}); host::failed(s))
    return s;
  return send(sheet, selector::close);
}

Status open_body(Object* agent, XmlOdaFields& f, Presentation& p, bool advance_anchor) {
  markup::OdaFields& m = f.markup;
  // The output marks describe the body being written, so they start again for each new one.
  f.body_has_output = 0;
  f.title_seen = 0;
  f.saved_body_has_output = 0;
  const std::vector<AttributeItem>& body = p.list(FileList::body);
  // The front item is the body's name, because read_options stores the name right after it makes
  // the list current.
  const std::string_view name = body.empty() ? std::string_view() : item_text(body.front());
  Status s = create_document(agent, f, p, p.list(FileList::body), true, &m.document);
  if (host::failed(s)) return s;
  xpmlog(message::set, message::body_named, static_cast<int32_t>(p.label.size()), p.label.data());
  xpmlog(message::set, message::body_file, static_cast<int32_t>(p.label.size()), p.label.data(),
         static_cast<int32_t>(name.size()), name.data());
  if (notices_on(f)) {
    if (s = send_xam_file(m.document, notice::body, notice::opened); host::failed(s)) return s;
  }
  // The anchor is settled before doc_start, the body's first message for its content.
  // advance_anchor is true only when this body replaces another whose anchor had been used up;
  // otherwise the reference is made without moving on.
  if (s = send(agent, selector::make_ref, {int_item(attr::advance, advance_anchor ? 1 : 0)});
      host::failed(s)) {
    return s;
  }
  f.anchor_pending = 1;
  return send(m.document, selector::doc_start, {string_item(host::attr::style, "Body")});
}

// Leaves contents_document open on the agent, unlike the code, frame and style-sheet writers,
// which finish and delete their documents before they return. A later presentation that names
// contents again closes it.
Status open_contents(Object* agent, XmlOdaFields& f, Presentation& p) {
  std::string_view name;
  if (!p.list(FileList::contents).empty()) name = item_text(p.list(FileList::contents).front());
  Status s = create_document(agent, f, p, p.list(FileList::contents), true, &f.contents_document);
  if (host::failed(s)) return s;
  xpmlog(message::set, message::contents_file, static_cast<int32_t>(p.label.size()), p.label.data(),
         static_cast<int32_t>(name.size()), name.data());
  log_positive(s);
  Object* contents = f.contents_document;
  if (notices_on(f)) {
    if (s = send_xam_file(contents, notice::contents, notice::opened); host::failed(s)) return s;
  }
  // Both values are read from the new document before it is started: the first decides whether a
  // title and list are begun at all, the second is passed on as the depth of the list.
  int32_t value_887 = 0;
  int32_t value_888 = 0;
  if (s = read_int(contents, attr::contents_flag_887, &value_887); host::failed(s)) return s;
  if (s = read_int(contents, attr::list_written_888, &value_888); host::failed(s)) return s;
  if (s = send(contents, selector::contents_start, {string_item(host::attr::style, "Contents")});
      host::failed(s)) {
    return s;
  }
  // A non-zero flag ends the opening after contents_start: no title event, no reference and no
  // list.
  if (value_887 != 0) return s;
  if (s = raise_event(contents, event::contents_title,
                      {int_item(attr::start, 1), string_item(host::attr::style, "ContentTitle")});
      host::failed(s)) {
    return s;
  }
  if (s = send(agent, selector::make_ref); host::failed(s)) return s;
  return send(contents, selector::list_start,
              {string_item(host::attr::style, "Contents"), int_item(attr::depth, value_888)});
}

Status write_code(Object* agent, XmlOdaFields& f, Presentation& p) {
  Status s = create_document(agent, f, p, p.list(FileList::code), true, &f.code_document);
  if (host::failed(s)) return s;
  xpmlog(message::set, message::contents_file, static_cast<int32_t>(p.label.size()), p.label.data(),
         f.code_name.length, f.code_name.text);
  log_positive(s);
  // Holds the address of the field, not the document, because the agent's code_document must be
  // emptied as well. The field is cleared before the delete, and this happens on failures too, so
  // the pointer is set only while the code file is being written.
  struct Deleter {
    Object** field;
    ~Deleter() {
      Object* object = *field;
      *field = nullptr;
      delete_object(object);
    }
  } deleter{&f.code_document};
  if (notices_on(f)) {
    if (s = send_xam_file(f.code_document, notice::contents, notice::opened); host::failed(s))
      return s;
  }
  // The order is the life of the document: its content, its end, then the close. The first failure
  // stops the rest, and the deleter above still removes the document.
  for (int32_t selector : {selector::code_start, selector::doc_end, selector::close}) {
    if (s = send(f.code_document, selector); host::failed(s)) return s;
  }
  return s;
}

// Needs the body, contents and pages documents as they now stand, since it reads their names from
// the agent's fields. That is why present writes the frame after opening the body and the
// contents.
Status write_frame(Object* agent, XmlOdaFields& f, Presentation& p) {
  Object* frame = nullptr;
  Status s = create_document(agent, f, p, p.list(FileList::frame), false, &frame);
  if (host::failed(s)) return s;
  xpmlog(message::set, message::frame_file, static_cast<int32_t>(p.label.size()), p.label.data(),
         f.frame_name.length, f.frame_name.text);
  log_positive(s);
  struct Deleter {
    Object* object;
    ~Deleter() { delete_object(object); }
  } deleter{frame};
  if (notices_on(f)) {
    if (s = send_xam_file(frame, notice::frame, notice::opened); host::failed(s)) return s;
  }
  f.frame_written = 1;
  std::string body;
  std::string contents;
  std::string pages;
  if (s = reference_of(f.markup.document, &body); host::failed(s)) return s;
  if (s = reference_of(f.contents_document, &contents); host::failed(s)) return s;
  if (s = reference_of(f.pages_document, &pages); host::failed(s)) return s;
  // The receiver tells the positional items apart by order alone: three reference texts, then the
  // three documents in the same sequence of body, contents, pages. A document that does not exist
  // keeps its place with an empty text and a null object.
  if (s = send(
          frame, selector::top_page,
          {string_item(host::attr::positional, body), string_item(host::attr::positional, contents),
           string_item(host::attr::positional, pages),
           object_item(host::attr::positional, f.markup.document),
           object_item(host::attr::positional, f.contents_document),
           object_item(host::attr::positional, f.pages_document),
           string_item(host::attr::style, "Frame")});
      host::failed(s)) {
    return s;
  }
  if (notices_on(f)) {
    if (s = send_xam_file(frame, notice::frame, notice::closed); host::failed(s)) return s;
  }
  if (s = send(frame, selector::doc_end); host::failed(s)) return s;
  return send(frame, selector::close);
}

// Sends the events list to the body as one message, after adding its closing items. An event with
// only the finish option goes out with finish 1 and end_flag 1; one with neither option gets start
// 1 and end_flag 1. The list is changed in place, so this can run only once per presentation.
Status raise_end_events(XmlOdaFields& f, Presentation& p) {
  std::vector<AttributeItem>& events = p.list(FileList::events);
  if (events.empty()) return host::status::ok;
  if (p.finish_flag && !p.start_flag) events.push_back(int_item(attr::finish, 1));
  if (p.start_flag == p.finish_flag) events.push_back(int_item(attr::start, 1));
  events.push_back(int_item(attr::end_flag, 1));
  return wobmth(f.markup.document, nullptr, selector::event_out,
                static_cast<int32_t>(events.size()), events.data());
}

// Runs the numbered steps in a fixed order: read the options, close what is being replaced, settle
// the style, then open and write the files. A failure in any step returns at once and leaves the
// earlier steps done, so the caller judges the result by whether a body document exists.
Status present(Object* agent, XmlOdaFields& f, int32_t count, AttributeItem* list,
               Presentation& p) {
  markup::OdaFields& m = f.markup;
  Status s = read_options(agent, f, count, list, p);
  if (host::failed(s)) return s;
  // 1.
  f.style_mapping = 1;
  // An encoding on its own must not be paired with a charset left from an earlier presentation, so
  // that one is emptied.
  if (p.encoding_given && !p.charset_given) {
    if (s = set_text(agent, markup::oda_attr::charset, ""); host::failed(s)) return s;
  }
  // 2.
  for (FileList which : {FileList::path, FileList::graph_path}) {
    std::vector<AttributeItem>& items = p.list(which);
    if (items.empty()) continue;
    // The whole list goes to the agent's set slot in one call: path, kind, URL and whatever other
    // options were stored with them.
    s = host::call_slot(agent->class_node->set_slot, agent, host::selector::set,
                        static_cast<int32_t>(items.size()), items.data());
    if (host::failed(s)) return s;
  }
  // 3.
  bool advance_anchor = false;
  // Only a contents file named again is closed here; one opened earlier and not named stays as it
  // is.
  if (p.is_named(FileList::contents)) {
    if (s = close_and_delete(agent, f, &f.contents_document, notice::contents); host::failed(s))
      return s;
  }
  if (m.document && p.is_named(FileList::body)) {
    if (s = close_document(agent, f, &m.document, notice::body); host::failed(s)) return s;
    Object* body = m.document;
    m.document = nullptr;
    delete_object(body);
    // Worked out before open_body sets the flag again. If the old body used its anchor,
    // anchor_pending is 0 and the new body moves on; if the anchor is still waiting, the new body
    // takes it over. Without an old body this stays false.
    advance_anchor = !f.anchor_pending;
  }
  // 4. The body named is noted with the file once it is open (open_body).
  // 5.
  int32_t body_open = 0;
  // A document found here was kept from an earlier presentation, since a named body has just
  // removed the old one. If there is none, body_open stays 0.
  if (m.document) {
    if (s = read_int(m.document, host::attr::open_flag, &body_open); host::failed(s)) return s;
  }
  // 6, 7.
  if (p.style_given && m.style_template) {
    if (s = change_style(f, body_open != 0); host::failed(s)) return s;
  }
  if (!m.style_template) {
    if (s = find_style_template(agent, f, p); host::failed(s)) return s;
  }
  // 8.
  if (m.document && f.new_file_mode == 0 && !body_open && !p.is_named(FileList::body)) {
    if (s = send(agent, selector::new_body, {int_item(host::attr::positional, 0)}); host::failed(s))
      return s;
  }
  // 9.
  if (p.is_named(FileList::style_sheet)) {
    if (s = write_style_sheet(agent, f, p); host::failed(s)) return s;
  }
  // 10, 11.
  if (p.is_named(FileList::body)) {
    if (s = open_body(agent, f, p, advance_anchor); host::failed(s)) return s;
  }
  // Without a body the contents, code and frame files are not written, even if they were named.
  // The status may well be ok here; oda_presentation notices the missing body and reports it.
  if (!m.document) return s;
  // 12.
  int32_t kind = 0;
  // Asked of the document itself, so it can only be done once the body is open. A body on a
  // fileref turns the new-file mode off, in both fields that hold the setting.
  if (Status r = read_int(m.document, attr::document_kind, &kind); host::failed(r)) return r;
  if (kind == host::attr::fileref && f.new_file_mode != 0) {
    xpmlog(message::set, message::fileref_one_body);
    f.new_file_mode = 0;
    m.value_559 = 0;
  }
  // 13-15.
  if (p.is_named(FileList::contents)) {
    if (s = open_contents(agent, f, p); host::failed(s)) return s;
  }
  if (p.is_named(FileList::code)) {
    if (s = write_code(agent, f, p); host::failed(s)) return s;
  }
  if (p.is_named(FileList::frame)) {
    if (s = write_frame(agent, f, p); host::failed(s)) return s;
  }
  // 17.
  if (p.mark_given && !p.mark.empty()) {
    // The mark goes out twice: as a notice line when notices are on, and always as the body's
    // "mark" event.
    if (notices_on(f)) {
      if (s = send_xam_line(m.document, p.mark, 0, notice::line); host::failed(s)) return s;
    }
    ItemList items{string_item(host::attr::positional, "mark"),
                   string_item(attr::text_287, p.mark)};
    if (s = send_attributes(m.document, selector::event_out, items); host::failed(s)) return s;
  }
  // 18.
  return raise_end_events(f, p);
}

Status oda_presentation(void* object, void*, int32_t selector, int32_t count, AttributeItem* list) {
  auto* agent = static_cast<Object*>(object);
  XmlOdaFields& f = *xml_oda_fields(agent);
  markup::OdaFields& m = f.markup;
  trace(agent, selector, "Entered.");
  // The page counts belong to one presentation and start again with each. option_771 is emptied
  // before the options are read, so a text from an earlier presentation does not carry over.
  m.page_count = 0;
  m.labelled_pages = 0;
  Status s = set_text(agent, attr::option_771, "");
  if (!host::failed(s) && count > 0) {
    // Item 0 carries the address of the caller's record, an array of 32-bit integers whose fifth
    // entry is set here. A null address is accepted and kept.
    f.presentation_record = static_cast<int32_t*>(item_object(list[0]));
    if (f.presentation_record) f.presentation_record[4] = 1;
  }
  m.presented = 1;
  // Lives here and not in present because the label is needed again for the no_body message after
  // present has returned.
  Presentation p;
  if (!host::failed(s)) s = present(agent, f, count, list, p);
  // The destination's user text opens the body, as a paragraph of its own.
  if (!host::failed(s) && m.document) {
    // Looked up in the original list, since read_options does not keep it. It is sent only after
    // present has succeeded, so the body is already started; an empty text adds no paragraph.
    if (const AttributeItem* text = kel::find_item(list, count, markup::oda_attr::user_text);
        text && !item_text(*text).empty())
      s = send(m.document, selector::format_paragraph,
               {string_item(host::attr::text, item_text(*text)),
                string_item(host::attr::style, "UserText")});
  }
  // 19.
  trace(agent, selector, "Exited.");
  // With a body in place the status goes back unchanged, whether good or bad. Without one the
  // result is quiet_failure in every case, and the lines below only decide what is logged.
  if (m.document) return s;
  // A failure was said where it arose (a body file that cannot be opened is named there, with
  // its reason); a destination left without a body for no such reason says so.
  if (host::failed(s)) {
    // These two statuses mean the failure has already been told, so logging them would repeat it.
    if (!host::same_status(s, host::status::quiet_failure) &&
        !host::same_status(s, host::status::already_reported))
      xprrlog(0, s);
    return host::status::quiet_failure;
  }
  if (s != 0) xprrlog(0, s);
  xpmlog(message::set, message::no_body, static_cast<int32_t>(p.label.size()), p.label.data());
  return host::status::quiet_failure;
}

// ---- the class

using kel::Registration;
// Ties each selector to its function. The constructor alone is registered as a class method, as
// there is no instance yet when it is called; the others work on an existing agent.
constexpr MethodRegistration oda_methods[] = {
    {selector::new_object, &oda_new, host::registration::class_method},
    {selector::end_run, &xmloda_end_run},
    {selector::add_output, &xmloda_add_output},
    {selector::init, &xmloda_init},
    {selector::term, &xmloda_term},
    {selector::new_body, &xmloda_new_body},
    {selector::set_anchor, &xmloda_set_anchor},
    {selector::presentation, &oda_presentation},
    {selector::new_title, &xmloda_new_title},
    {selector::graph_titles, &xmloda_graph_titles},
    {selector::system_titles, &xmloda_system_titles},
    {selector::delete_object, &xmloda_delete},
    {selector::title, &xmloda_title},
    {selector::byline, &xmloda_byline},
    {selector::make_ref, &xmloda_make_ref},
    {selector::full_href, &xmloda_full_href},
    {selector::make_dir, &xmloda_make_dir},
    {selector::end_dir, &xmloda_end_dir},
    {selector::setup, &xmloda_setup},
    {selector::end_output, &xmloda_end_output},
    {selector::new_page, &xmloda_new_page},
    {selector::add_object, &xmloda_add_object},
    {selector::end_object, &xmloda_end_object},
};

// One row for a plain member. The offset counts from the start of XmlOdaFields, and the type has
// to match the member, because a row holds nothing else about it.
constexpr host::AttributeTableEntry field(int16_t code, size_t offset, int16_t type) {
  return {.code = code,
          .offset = static_cast<int32_t>(offset),
          .flags = host::attribute_flags::ordinary,
          .type = type};
}
// One row for a text the agent owns. A member listed this way has to appear in owned_offsets too.
constexpr host::AttributeTableEntry owned(int16_t code, size_t offset) {
  return {.code = code,
          .offset = static_cast<int32_t>(offset),
          .flags = host::attribute_flags::owned_string,
          .type = host::type::string};
}

#define AT(member) offsetof(XmlOdaFields, member)
// Makes the members reachable by attribute code. This is what lets set_text and set_item store
// options by code alone, and why create_document can read the same texts from the fields directly.
constexpr host::AttributeTableEntry oda_attributes[] = {
    field(attr::contents_document, AT(contents_document), host::type::object),
    field(attr::pages_document, AT(pages_document), host::type::object),
    owned(attr::option_771, AT(text_771)),
    owned(attr::tagset_name, AT(tagset_name)),
    owned(attr::anchor_base, AT(anchor_base)),
    owned(attr::given_anchor, AT(given_anchor)),
    owned(attr::body_stem, AT(body_stem)),
    owned(attr::body_extension, AT(body_extension)),
    owned(attr::url_stem, AT(url_stem)),
    owned(attr::url_extension, AT(url_extension)),
    owned(attr::style_sheet_name, AT(style_sheet_name)),
    owned(attr::style_sheet_url, AT(style_sheet_url)),
    owned(attr::frame_name, AT(frame_name)),
    owned(attr::code_name, AT(code_name)),
    owned(attr::code_url, AT(code_url)),
    owned(attr::option_1645, AT(text_1645)),
    field(attr::option_621, AT(address_621), host::type::address),
    field(attr::option_1893, AT(address_1893), host::type::address),
    owned(attr::option_1030, AT(text_1030)),
    owned(attr::path, AT(path)),
    field(attr::path_kind, AT(path_kind), host::type::int32),
    owned(attr::path_url, AT(path_url)),
    owned(attr::graph_path, AT(graph_path)),
    field(attr::graph_path_kind, AT(graph_path_kind), host::type::int32),
    owned(attr::graph_path_url, AT(graph_path_url)),
    field(attr::graph_titles_in, AT(graph_titles_in), host::type::int32),
    field(attr::graph_footnotes_in, AT(graph_footnotes_in), host::type::int32),
    field(attr::option_1015, AT(value_1015), host::type::int32),
    field(attr::option_1016, AT(value_1016), host::type::int32),
    owned(attr::option_1017, AT(text_1017)),
    field(attr::new_file_mode, AT(new_file_mode), host::type::int32),
    field(attr::style_mapping, AT(style_mapping), host::type::int32),
    owned(attr::author, AT(author)),
    owned(attr::operator_text, AT(operator_text)),
    owned(attr::label, AT(label)),
    // The documents' environment managers take their string manager from their agent.
    field(284, AT(markup.string_manager), host::type::object),
};

// The members declared with owned() above, 23 in both places and in the same order. A new owned
// text has to be added to both.
constexpr size_t owned_offsets[] = {
    AT(text_771),         AT(tagset_name),     AT(anchor_base),    AT(given_anchor),
    AT(body_stem),        AT(body_extension),  AT(url_stem),       AT(url_extension),
    AT(style_sheet_name), AT(style_sheet_url), AT(frame_name),     AT(code_name),
    AT(code_url),         AT(text_1645),       AT(text_1030),      AT(path),
    AT(path_url),         AT(graph_path),      AT(graph_path_url), AT(text_1017),
    AT(author),           AT(operator_text),   AT(label),
};
#undef AT

// Built at compile time from the offsets, so its size follows owned_offsets and the two cannot
// differ in length.
constexpr auto owned_table = [] {
  std::array<host::OwnedStringEntry, std::size(owned_offsets)> out{};
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = {host::attribute_flags::owned_string_entry, static_cast<int32_t>(owned_offsets[i])};
  return out;
}();

// The name is filled with blanks to eight characters.
constexpr const char* module_names[] = {"KELMRK  "};

}  // namespace
}  // namespace kel::xml_oda

// Hands the loader the description of XML.ODA as a child of MARKUP.ODA. The instance size is that
// of the whole XmlOdaFields, which contains the parent's fields as its markup member.
host::Status xmloda(host::ClassLoadRequest* request) {
  using namespace kel::xml_oda;
  return kel::load_class(request, {.name_space = "XML",
                                   .class_name = "ODA",
                                   .parent = "MARKUP.ODA",
                                   .module_names = module_names,
                                   .class_flags = 0x801,
                                   .instance_size = sizeof(XmlOdaFields),
                                   .methods = oda_methods,
                                   .attributes = oda_attributes,
                                   .owned_strings = owned_table});
}
