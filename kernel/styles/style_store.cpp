// Style files and the style templates made from them. A style file is JSON (comments
// allowed):
//   {"templates": {"Styles.Name": {"Element": {"parent": "Other", "font_size": "10pt", ...}}}}
// A file is checked whole before anything of it is stored, so a bad file changes nothing.
// The template objects handed out share the store's elements; deleting one leaves them.
#include "kernel/styles/style_store.h"

#include <algorithm>
#include <cctype>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "common/csstext.h"
#include "host/styles.h"
#include "kernel/objects/hostclasses.h"
#include "kernel/core/kernel.h"
#include "kernel/core/link_text.h"
#include "kernel/core/log.h"
#include "kernel/core/nearest.h"
#include "kernel/core/shipped_files.h"
#include "kernel/objects/objects.h"
#include "kernel/files/source_file.h"
#include "kernel/styles/style_element.h"
#include "kernel/styles/style_json.h"
#include "kernel/styles/style_values.h"

namespace kernel {

namespace {

using host::AttributeItem;
using host::Status;
using nlohmann::ordered_json;

constexpr char parent_key[] = "parent";
constexpr int16_t url_keyword = 551;  // URL
constexpr int16_t html_class_keyword = 1859;  // HTMLCLASS

std::string key_of(std::string_view name) {
  std::string key(name);
  for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return key;
}

// A JSON pointer's token: '~' and '/' escaped.
std::string pointer_token(const std::string& name) {
  std::string out;
  for (char c : name) {
    if (c == '~') {
      out += "~0";
    } else if (c == '/') {
      out += "~1";
    } else {
      out += c;
    }
  }
  return out;
}

// A setting's JSON value as the text an inline style would give: texts as they are,
// numbers as written, true and false as on and off.
bool setting_text(const ordered_json& value, std::string& text) {
  if (value.is_string()) {
    text = value.get<std::string>();
  } else if (value.is_boolean()) {
    text = value.get<bool>() ? "on" : "off";
  } else if (value.is_number()) {
    text = value.dump();
  } else {
    return false;
  }
  return true;
}

bool fail(JobError& e, const std::string& file, const std::string& place, const std::string& what) {
  e = {file, place, what};
  return false;
}

// The elements the destinations and the report views ask a style for by name.
constexpr const char* destination_elements[] = {
    "Container", "Cell", "Banner", "Content", "Body", "Frame", "layoutContainer", "Graph",
    "Batch", "UserText", "PageNo", "BodyDate", "ExtendedPage", "SysTitleAndFooterContainer",
    "TitleAndNoteContainer", "SystemTitle", "SystemFooter", "ProcTitle", "ProcTitleFixed",
    "BylineContainer", "ByLine", "Table", "Header", "HeaderEmpty", "RowHeader", "Data",
    "BeforeCaption", "AfterCaption", "Note", "NoteBanner", "NoteContent", "WarnBanner",
    "WarnContent", "ErrorBanner", "ErrorContent", "FatalBanner", "FatalContent", "Contents",
    "ContentsDate", "ContentTitle", "ContentFolder", "ByContentFolder", "ContentItem",
    "ContentProcLabel", "ContentProcName", "Pages", "PagesDate", "PagesTitle", "PagesItem",
    "PagesProcLabel", "PagesProcName", "StartUpFunction", "ShutdownFunction", "FolderAction",
};

bool asked_for(const std::string& key) {
  static const std::unordered_set<std::string> keys = [] {
    std::unordered_set<std::string> made;
    for (const char* name : destination_elements) made.insert(key_of(name));
    return made;
  }();
  return keys.count(key) != 0;
}

// A template as its file gives it.
struct FileTemplate {
  std::string name;
  std::string at;      // its place in the file: /templates/NAME
  std::string parent;  // its parent template's name as written; empty for none
  std::vector<std::shared_ptr<const StyleElementSpec>> own;
};

// One setting of an element checked: its keyword and the value's form, set and link.
bool read_setting(const std::string& keyword, const ordered_json& value, const std::string& file,
                  const std::string& at, StyleElementSpec& spec, JobError& error) {
  const int16_t code = find_style_keyword(keyword);
  if (code == 0)
    return fail(error, file, at,
                "\"parent\" or a style keyword" + did_you_mean(keyword, style_keyword_names()));
  std::string text;
  StyleValue read;
  if (!setting_text(value, text) || !read_style_value(code, text, read))
    return fail(error, file, at, style_value_expected(code));
  std::string nearest;
  if (!style_word_allowed(code, text, &nearest))
    return fail(error, file, at,
                style_value_expected(code) + ", not \"" + text + "\"" +
                    (nearest.empty() ? "" : " (did you mean " + nearest + "?)"));
  // A style's URL becomes a link of every destination that writes the element.
  if (code == url_keyword) {
    const std::string fault = link_fault(text);
    if (!fault.empty()) return fail(error, file, at, fault);
  }
  spec.settings.emplace_back(code, std::move(text));
  return true;
}

// A template's own elements (its "parent" left out) checked and read; the first break fills
// error.
bool read_elements(const ordered_json& elements, const std::string& file, FileTemplate& t,
                   JobError& error) {
  std::unordered_set<std::string> names;
  for (const auto& [element, settings] : elements.items()) {
    if (element == parent_key) continue;
    const std::string element_at = t.at + "/" + pointer_token(element);
    if (element.empty() || !names.insert(key_of(element)).second)
      return fail(error, file, element_at,
                  "an element name not empty and not used before in the template");
    if (!settings.is_object())
      return fail(error, file, element_at, "an object of style settings by keyword");
    auto spec = std::make_shared<StyleElementSpec>();
    spec->name = element;
    for (const auto& [keyword, value] : settings.items()) {
      const std::string setting_at = element_at + "/" + pointer_token(keyword);
      if (keyword != parent_key) {
        if (!read_setting(keyword, value, file, setting_at, *spec, error)) return false;
        continue;
      }
      if (!value.is_string() || value.get<std::string>().empty())
        return fail(error, file, setting_at, "the name of an element of the template");
      spec->parent = value.get<std::string>();
    }
    t.own.push_back(std::move(spec));
  }
  return true;
}

// The class an element's htmlclass gives, or the nearest parent's that gives one; empty
// when none does, or the nearest gives an empty one: the element's name is its class then.
// The parents are known to end.
std::string class_of(const StyleElementList& list, const std::vector<size_t>& parent,
                     const std::string& name) {
  for (size_t e = list.index.at(key_of(name)); e < list.elements.size(); e = parent[e]) {
    const auto& settings = list.elements[e]->settings;
    for (auto it = settings.rbegin(); it != settings.rend(); ++it) {
      StyleValue read;
      if (it->first == html_class_keyword && read_style_value(it->first, it->second, read))
        return read.text;
    }
  }
  return {};
}

// The elements of a whole template, its parent template's included, checked where the
// template's own change them: each parent names an element the template holds; following
// parents from any element never comes back to it; and, when a job is checked (known names),
// each own element is one a destination asks for or one another element names as its
// parent, in the template or anywhere in its file (any other is a misspelling whose styling
// would be lost). Each element is visited a bounded number of times.
bool check_element_list(const FileTemplate& t, const StyleElementList& list,
                        const std::unordered_set<std::string>* named_in_file,
                        const std::string& file, JobError& error) {
  const size_t count = list.elements.size();
  std::vector<size_t> parent(count, count);  // position of each element's parent; count: none
  std::unordered_set<std::string> named;     // upper-case names that some element names
  for (size_t i = 0; i < count; ++i) {
    const StyleElementSpec& spec = *list.elements[i];
    if (spec.parent.empty()) continue;
    const std::string key = key_of(spec.parent);
    auto found = list.index.find(key);
    if (found == list.index.end()) {
      std::vector<std::string> names;
      for (const auto& e : list.elements) names.push_back(e->name);
      return fail(error, file, t.at + "/" + pointer_token(spec.name) + "/parent",
                  "the name of an element of the template, not \"" + spec.parent + "\"" +
                      did_you_mean(spec.parent, names));
    }
    parent[i] = found->second;
    named.insert(key);
  }
  for (const auto& spec : t.own) {
    if (!named_in_file) break;
    const std::string key = key_of(spec->name);
    if (asked_for(key) || named.count(key) || named_in_file->count(key)) continue;
    const std::vector<std::string> known(std::begin(destination_elements),
                                         std::end(destination_elements));
    return fail(error, file, t.at + "/" + pointer_token(spec->name),
                "the name of an element a destination asks for, or of one that another "
                "element names as its parent, not \"" +
                    spec->name + "\"" + did_you_mean(spec->name, known));
  }
  // Every element has one parent at most: walk from each element not yet seen, marking the
  // path, until an element seen before; one on the path itself closes a cycle.
  enum : uint8_t { unseen, on_path, done };
  std::vector<uint8_t> state(count, unseen);
  std::vector<size_t> path;
  for (size_t start = 0; start < count; ++start) {
    path.clear();
    size_t e = start;
    while (e < count && state[e] == unseen) {
      state[e] = on_path;
      path.push_back(e);
      e = parent[e];
    }
    if (e < count && state[e] == on_path) {
      std::string cycle;
      for (auto it = std::find(path.begin(), path.end(), e); it != path.end(); ++it)
        cycle += list.elements[*it]->name + " -> ";
      return fail(error, file, t.at,
                  "element parents without a cycle, not " + cycle + list.elements[e]->name);
    }
    for (size_t p : path) state[p] = done;
  }
  // HTML gives an element the class its htmlclass names (or a parent's), else the element's
  // own name, and writes each class into a style sheet: a name that becomes a class is one
  // CSS can name.
  for (const auto& spec : t.own) {
    if (kel::css::identifier(spec->name) || !class_of(list, parent, spec->name).empty()) continue;
    return fail(error, file, t.at + "/" + pointer_token(spec->name),
                "an element name that CSS can name as a class (letters, digits, '-' and '_', not "
                "starting with a digit), or an htmlclass for the element, not \"" +
                    spec->name + "\"");
  }
  return true;
}

// Resolves every template of a checked file in file order: each with its elements, those
// of its parent template included. A parent template is one of the same file or, failing
// that, one read before (earlier).
class Resolver {
 public:
  Resolver(const std::vector<FileTemplate>& templates, const std::string& file,
           const KnownTemplates& earlier, bool known_names, JobError& error)
      : templates_(templates), file_(file), earlier_(earlier), known_names_(known_names),
        error_(error) {
    for (size_t i = 0; i < templates_.size(); ++i) {
      by_key_[key_of(templates_[i].name)] = i;
      for (const auto& spec : templates_[i].own)
        if (!spec->parent.empty()) named_.insert(key_of(spec->parent));
    }
  }

  bool run(ResolvedTemplates& resolved) {
    for (size_t i = 0; i < templates_.size(); ++i) {
      const ResolvedTemplate* done = nullptr;
      if (!resolve(i, done)) return false;
      resolved.push_back(*done);
    }
    return true;
  }

 private:
  // Follows the chain of parents within the file from template i up to a template resolved
  // before, one of earlier's or one without a parent, then resolves it from the top down.
  bool resolve(size_t i, const ResolvedTemplate*& result) {
    std::vector<size_t> chain;  // template i first
    std::unordered_set<size_t> seen;
    const ResolvedTemplate* base = nullptr;  // what the chain's last template inherits
    for (size_t step = i;;) {
      const FileTemplate& t = templates_[step];
      if (auto it = done_.find(key_of(t.name)); it != done_.end()) {
        base = &it->second;
        break;
      }
      if (!seen.insert(step).second)
        return fail(error_, file_, templates_[i].at,
                    "parent templates without a cycle through " + t.name);
      chain.push_back(step);
      if (t.parent.empty()) break;
      const std::string parent = key_of(t.parent);
      if (auto in_file = by_key_.find(parent); in_file != by_key_.end()) {
        step = in_file->second;
        continue;
      }
      auto found = earlier_.find(parent);
      if (found == earlier_.end()) {
        std::vector<std::string> names;
        for (const FileTemplate& other : templates_) names.push_back(other.name);
        for (const auto& [key, other] : earlier_) names.push_back(other.name);
        return fail(error_, file_, t.at + "/parent",
                    "the name of a template of the file or of one read before it, not \"" +
                        t.parent + "\"" + did_you_mean(t.parent, names));
      }
      base = &found->second;
      break;
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      ResolvedTemplate made;
      if (!inherit(templates_[*it], base, made)) return false;
      base = &(done_[key_of(made.name)] = std::move(made));
    }
    result = base;
    return true;
  }

  // A template's elements over its parent template's: an element of the template's own
  // replaces the parent's of the same name in its place; the others follow in file order.
  // A template without elements of its own shares its parent's list.
  bool inherit(const FileTemplate& t, const ResolvedTemplate* base, ResolvedTemplate& made) {
    made.name = t.name;
    if (t.own.empty()) {
      made.list = base ? base->list : std::make_shared<const StyleElementList>();
      return true;
    }
    auto list = base ? std::make_shared<StyleElementList>(*base->list)
                     : std::make_shared<StyleElementList>();
    for (const auto& spec : t.own) {
      const auto [at, added] = list->index.try_emplace(key_of(spec->name), list->elements.size());
      if (added) {
        list->elements.push_back(spec);
      } else {
        list->elements[at->second] = spec;
      }
    }
    if (!check_element_list(t, *list, known_names_ ? &named_ : nullptr, file_, error_))
      return false;
    made.list = std::move(list);
    return true;
  }

  const std::vector<FileTemplate>& templates_;
  const std::string& file_;
  const KnownTemplates& earlier_;
  const bool known_names_;
  JobError& error_;
  std::unordered_map<std::string, size_t> by_key_;  // the file's templates by upper-case name
  std::unordered_set<std::string> named_;           // elements the file names as parents
  std::unordered_map<std::string, ResolvedTemplate> done_;
};

// Every rule of the file's form, with the rule of known element names when a job is checked;
// the first break fills error. On success resolved holds each template with its inherited
// elements.
bool check_document(const ordered_json& document, const std::string& file,
                    const KnownTemplates& earlier, bool known_names, ResolvedTemplates& resolved,
                    JobError& error) {
  if (!document.is_object() || document.size() != 1 || !document.contains("templates"))
    return fail(error, file, "", "an object with the one key \"templates\"");
  const ordered_json& templates = document["templates"];
  if (!templates.is_object())
    return fail(error, file, "/templates", "an object of templates by name");
  std::unordered_set<std::string> template_names;
  std::vector<FileTemplate> read;
  for (const auto& [name, elements] : templates.items()) {
    FileTemplate t;
    t.name = name;
    t.at = "/templates/" + pointer_token(name);
    if (name.empty() || !template_names.insert(key_of(name)).second)
      return fail(error, file, t.at, "a template name not empty and not used before in the file");
    if (!elements.is_object())
      return fail(error, file, t.at, "an object of style elements by name");
    if (auto parent = elements.find(parent_key); parent != elements.end()) {
      if (!parent->is_string() || parent->get<std::string>().empty())
        return fail(error, file, t.at + "/parent", "the name of the parent template");
      t.parent = parent->get<std::string>();
    }
    if (!read_elements(elements, file, t, error)) return false;
    read.push_back(std::move(t));
  }
  return Resolver(read, file, earlier, known_names, error).run(resolved);
}

bool parse_document(std::string_view text, const std::string& file, const KnownTemplates& earlier,
                    bool known_names, ResolvedTemplates& resolved, JobError& error) {
  ordered_json document;
  std::string place, expected;
  if (!read_style_json(text, document, place, expected)) return fail(error, file, place, expected);
  return check_document(document, file, earlier, known_names, resolved, error);
}

// The shipped style file is parsed when the job is checked and again when the store loads
// it, both times with no earlier templates: the second parse of the same text takes the
// first's result.
bool parse_first_document(std::string_view text, const std::string& file, ResolvedTemplates& resolved,
                          JobError& error) {
  static std::string last_text, last_file;
  static ResolvedTemplates last_resolved;
  if (!last_file.empty() && file == last_file && text == last_text) {
    resolved = last_resolved;
    return true;
  }
  if (!parse_document(text, file, KnownTemplates{}, false, resolved, error)) return false;
  last_text = text;
  last_file = file;
  last_resolved = resolved;
  return true;
}

StyleStore& store() { return current().templates().styles(); }

// 1900: {0, type 26, result}.
Status styles_elements(void* object, void*, int32_t, int32_t count, AttributeItem* list) {
  return store().elements(static_cast<host::Object*>(object), count, list);
}

// The elements are the store's: the template part is emptied of them before
// TEMPLATE.TEMPLATE's delete, which deletes the members it holds.
Status styles_delete(void* object, void* class_argument, int32_t, int32_t count,
                     AttributeItem* list) {
  auto* template_object = static_cast<host::Object*>(object);
  store().forget(template_object);
  if (host::TemplatePart* part = current().templates().part_of(object)) part->member_count = 0;
  auto* request = static_cast<host::ClassLoadRequest*>(class_argument);
  return host::call_slot(request->parent_class->delete_slot, template_object,
                         host::selector::delete_object, count, list);
}

constexpr ObjectSystem::HostMethod styles_methods[] = {
    {host::selector::delete_object, &styles_delete},
    {host::style::elements, &styles_elements},
};

AttributeItem owner_item(host::PoolObject* pool) {
  AttributeItem item{};
  item.code = host::attr::owner_context;
  item.type = host::type::host_pointer;
  item.value.address = pool;
  return item;
}

}  // namespace

Status StyleStore::define(ObjectSystem& objects) {
  const Status status = objects.define_host_class(
      {"TEMPLATE", "STYLES", "TEMPLATE.TEMPLATE", 0, styles_methods, {}, {}});
  class_ = objects.find_class("TEMPLATE", "STYLES");
  return status;
}

Status StyleStore::load_file(const std::string& path, JobError* error) {
  if (Status s = load_default(); host::failed(s)) return s;
  std::string text, reason;
  if (!read_source_file(path, text, reason)) {
    current().log().message(990, 10, path.c_str(), reason.c_str());
    if (error) *error = JobError{path, "", "a readable style file (" + reason + ")"};
    return host::status::quiet_failure;
  }
  return load(text, path, error);
}

Status StyleStore::load(std::string_view json_text, std::string_view file_name, JobError* error) {
  if (Status s = load_default(); host::failed(s)) return s;
  ResolvedTemplates resolved;
  JobError e;
  const std::string file(file_name);
  const bool first = by_name_.empty() && file == shipped_files().styles;
  if (first ? !parse_first_document(json_text, file, resolved, e)
            : !parse_document(json_text, file, resolved_, false, resolved, e)) {
    current().log().message(990, 42, e.file.c_str(), (e.place.empty() ? "/" : e.place).c_str(),
                            e.expected.c_str());
    if (error) *error = e;
    return host::status::quiet_failure;
  }
  return build(resolved);
}

bool StyleStore::check_file(const std::string& path, JobError& error, CheckedTemplates* earlier,
                            std::vector<std::string>* templates) {
  CheckedTemplates own;
  CheckedTemplates& known = earlier ? *earlier : own;
  // The shipped templates come first.
  const std::string& shipped = shipped_files().styles;
  if (known.empty() && path != shipped && !check_file(shipped, error, &known)) return false;
  std::string text, reason;
  if (!read_source_file(path, text, reason))
    return fail(error, path, "", "a readable style file (" + reason + ")");
  ResolvedTemplates resolved;
  if (known.empty() && path == shipped ? !parse_first_document(text, path, resolved, error)
                                       : !parse_document(text, path, known, true, resolved, error))
    return false;
  for (ResolvedTemplate& t : resolved) {
    if (templates) templates->push_back(t.name);
    std::string key = key_of(t.name);
    known[std::move(key)] = std::move(t);
  }
  return true;
}

Status StyleStore::load_default() {
  if (!default_loaded_) {
    default_loaded_ = true;
    default_status_ = load_file(shipped_files().styles);
  }
  return default_status_;
}

Status StyleStore::build(const ResolvedTemplates& resolved) {
  for (const ResolvedTemplate& t : resolved) {
    auto record = std::make_unique<Record>();
    record->resolved = t;
    // A template whose list another shares has the same members.
    if (auto made = members_.find(t.list.get()); made != members_.end()) {
      record->members = made->second.second;
    } else {
      auto members = std::make_shared<Members>();
      if (Status s = make_members(*t.list, *members); host::failed(s)) return s;
      members_[t.list.get()] = {t.list, members};
      record->members = std::move(members);
    }
    const std::string key = key_of(t.name);
    by_name_[key] = record.get();
    resolved_[key] = t;
    records_.push_back(std::move(record));
  }
  return host::status::ok;
}

// The element objects of a list: one for each element, made once for each element spec and
// parent object, so that an element whose parents a template does not change is the one of
// the template it comes from. Parents are made before their children, without recursion.
Status StyleStore::make_members(const StyleElementList& list, Members& members) {
  ObjectSystem& objects = current().objects();
  HostClasses& texts = current().host_classes();
  const size_t count = list.elements.size();
  members.elements.assign(count, nullptr);
  members.names.assign(count, nullptr);
  std::vector<size_t> path;
  for (size_t start = 0; start < count; ++start) {
    path.clear();
    // Up the parents to one made already, or to the top.
    for (size_t e = start; e < count && !members.elements[e];) {
      path.push_back(e);
      const std::string& parent = list.elements[e]->parent;
      e = parent.empty() ? count : list.index.at(key_of(parent));
    }
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
      const auto& spec = list.elements[*it];
      host::Object* parent =
          spec->parent.empty() ? nullptr : members.elements[list.index.at(key_of(spec->parent))];
      void* name = const_cast<TextRecord*>(texts.intern(spec->name));
      auto made = made_.find({spec.get(), parent});
      if (made == made_.end()) {
        AttributeItem owner = owner_item(templates_.pool());
        host::Object* element = nullptr;
        if (Status s = objects.create("template", "style", 1, &owner, &element); host::failed(s))
          return s;
        for (const auto& [code, text] : spec->settings)
          if (Status s = add_style_setting(element, code, text); host::failed(s)) return s;
        set_style_identity(element, name, parent);
        made = made_.emplace(std::make_pair(spec.get(), parent), MadeElement{spec, element}).first;
      }
      members.elements[*it] = made->second.object;
      members.names[*it] = name;
    }
  }
  return host::status::ok;
}

host::Object* StyleStore::find(std::string_view name) {
  if (host::failed(load_default())) return nullptr;
  auto it = by_name_.find(key_of(name));
  if (it == by_name_.end()) return nullptr;
  const Record* record = it->second;
  // A template its user deleted is made again.
  if (auto made = objects_.find(record);
      made != objects_.end() && current().objects().is_object(made->second)) {
    return made->second;
  }

  ObjectSystem& objects = current().objects();
  AttributeItem owner = owner_item(templates_.pool());
  host::Object* object = nullptr;
  if (host::failed(objects.create("TEMPLATE", "STYLES", 1, &owner, &object))) return nullptr;
  host::TemplatePart& part = *templates_.part_of(object);
  if (templates_.trace()) part.flags |= host::template_flags::trace;
  part.name = const_cast<TextRecord*>(current().host_classes().intern(record->resolved.name));
  part.stored = record;
  const Members& members = *record->members;
  const size_t count = members.elements.size();
  if (count) {
    part.members = static_cast<host::TemplateMember*>(object->pool->allocate(
        object->pool, count * sizeof(host::TemplateMember), host::pool_flags::zero_fill));
    if (!part.members) {
      objects.destroy(object);
      return nullptr;
    }
    for (size_t i = 0; i < count; ++i)
      part.members[part.member_count++] = {members.names[i], members.elements[i]};
  }
  objects_[record] = object;
  return object;
}

bool StyleStore::member(void* container, std::string_view name, host::Object** found) {
  *found = nullptr;
  const Record* record = record_of(static_cast<host::Object*>(container));
  if (!record) return false;
  // The members stand in the order of the template's element list.
  const host::TemplatePart& part = *templates_.part_of(container);
  const StyleElementList& list = *record->resolved.list;
  const std::string key = key_of(name);
  if (static_cast<size_t>(part.member_count) == list.elements.size()) {
    auto at = list.index.find(key);
    if (at != list.index.end()) *found = part.members[at->second].object;
    return true;
  }
  for (int32_t i = 0; i < part.member_count; ++i) {
    if (key_of(reference_text(part.members[i].name)) != key) continue;
    *found = part.members[i].object;
    break;
  }
  return true;
}

Status StyleStore::elements(host::Object* object, int32_t count, AttributeItem* list) {
  const Record* record = record_of(object);
  AttributeItem* result = nullptr;
  host::walk_items(list, count, [&](AttributeItem& item) {
    if (item.code != host::attr::positional) return true;
    result = &item;
    return false;
  });
  if (!record || !result) return host::status::bad_request;
  const host::TemplatePart& part = *templates_.part_of(object);
  host::PoolObject* pool = current().gcb()->temporary_pool;
  const auto bytes = sizeof(host::Object*) * static_cast<size_t>(std::max(part.member_count, 1));
  auto* array =
      static_cast<host::Object**>(pool->allocate(pool, bytes, host::pool_flags::zero_fill));
  if (!array) return host::status::no_memory;
  for (int32_t i = 0; i < part.member_count; ++i) array[i] = part.members[i].object;
  result->type = host::type::object_array;
  result->length = part.member_count;
  result->pointer = array;
  return host::status::ok;
}

void StyleStore::forget(host::Object* object) {
  for (auto it = objects_.begin(); it != objects_.end(); ++it) {
    if (it->second != object) continue;
    objects_.erase(it);
    return;
  }
}

const StyleStore::Record* StyleStore::record_of(const host::Object* object) const {
  if (!class_ || !current().objects().is_object(object)) return nullptr;
  for (const host::ClassNode* n = object->class_node; n; n = n->parent) {
    if (n != class_) continue;
    return static_cast<const Record*>(
        templates_.part_of(const_cast<host::Object*>(object))->stored);
  }
  return nullptr;
}

}  // namespace kernel
