// Style files and the style templates made from them. A style file is JSON (comments
// allowed):
//   {"templates": {"Styles.Name": {"Element": {"parent": "Other", "font_size": "10pt", ...}}}}
// A file is checked whole before anything of it is stored, so a bad file changes nothing.
// The template objects handed out share the store's elements; deleting one leaves them.
#include "kernel/styles/style_store.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "host/styles.h"
#include "kernel/objects/hostclasses.h"
#include "kernel/core/kernel.h"
#include "kernel/core/link_text.h"
#include "kernel/core/log.h"
#include "kernel/core/shipped_files.h"
#include "kernel/objects/objects.h"
#include "kernel/files/source_file.h"
#include "kernel/styles/style_element.h"
#include "kernel/styles/style_values.h"

namespace kernel {

namespace {

using host::AttributeItem;
using host::Status;
using nlohmann::ordered_json;

constexpr char parent_key[] = "parent";
constexpr int16_t url_keyword = 551;  // URL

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

// A template's own elements (its "parent" left out) checked; the first break fills error.
bool check_elements(const ordered_json& elements, const std::string& file, const std::string& at,
                    JobError& error) {
  std::set<std::string> names;
  for (const auto& [element, settings] : elements.items()) {
    if (element == parent_key) continue;
    const std::string element_at = at + "/" + pointer_token(element);
    if (element.empty() || !names.insert(key_of(element)).second)
      return fail(error, file, element_at,
                  "an element name not empty and not used before in the template");
    if (!settings.is_object())
      return fail(error, file, element_at, "an object of style settings by keyword");
    for (const auto& [keyword, value] : settings.items()) {
      const std::string setting_at = element_at + "/" + pointer_token(keyword);
      if (keyword == parent_key) {
        if (!value.is_string() || value.get<std::string>().empty())
          return fail(error, file, setting_at, "the name of an element of the template");
        continue;
      }
      const int16_t code = find_style_keyword(keyword);
      if (code == 0) return fail(error, file, setting_at, "\"parent\" or a style keyword");
      std::string text;
      StyleValue read;
      if (!setting_text(value, text) || !read_style_value(code, text, read))
        return fail(error, file, setting_at, style_value_expected(code));
      // A style's URL becomes a link of every destination that writes the element.
      if (code == url_keyword) {
        const std::string fault = link_fault(text);
        if (!fault.empty()) return fail(error, file, setting_at, fault);
      }
    }
  }
  return true;
}

// The parent elements of a whole template, its parent template's included: each names an
// element the template holds, and following them from any element never comes back to it.
bool check_element_parents(const ordered_json& elements, const std::string& file,
                           const std::string& at, JobError& error) {
  std::map<std::string, std::string> parents;  // upper-case element name -> its parent's
  for (const auto& [element, settings] : elements.items()) {
    std::string& parent = parents[key_of(element)];
    if (settings.contains(parent_key)) parent = key_of(settings[parent_key].get<std::string>());
  }
  for (const auto& [element, parent] : parents) {
    if (parent.empty()) continue;
    if (!parents.count(parent))
      return fail(error, file, at, "a parent of " + element + " that the template holds");
    std::string step = parent;
    for (size_t n = 0; !step.empty(); ++n) {
      if (step == element || n > parents.size())
        return fail(error, file, at, "parents without a cycle through " + element);
      step = parents[step];
    }
  }
  return true;
}

// A template's elements over its parent template's: an element of the template's own
// replaces the parent's of the same name in its place; the others follow in file order.
ordered_json inherit(const ordered_json& own, const ordered_json& parent) {
  ordered_json merged = ordered_json::object();
  std::map<std::string, std::string> own_names;  // upper-case -> as written
  for (const auto& [element, settings] : own.items())
    if (element != parent_key) own_names[key_of(element)] = element;
  std::set<std::string> placed;
  for (const auto& [element, settings] : parent.items()) {
    auto mine = own_names.find(key_of(element));
    if (mine == own_names.end()) {
      merged[element] = settings;
      continue;
    }
    merged[mine->second] = own[mine->second];
    placed.insert(mine->first);
  }
  for (const auto& [element, settings] : own.items())
    if (element != parent_key && !placed.count(key_of(element))) merged[element] = settings;
  return merged;
}

// Resolves every template of a checked file in file order: each with its elements, those
// of its parent template included. A parent template is one of the same file or, failing
// that, one that earlier answers (a stored template).
class Resolver {
 public:
  Resolver(const ordered_json& templates, const std::string& file, const EarlierTemplate& earlier,
           JobError& error)
      : templates_(templates), file_(file), earlier_(earlier), error_(error) {}

  bool run(std::vector<std::pair<std::string, ordered_json>>& resolved) {
    for (const auto& [name, elements] : templates_.items()) {
      const ordered_json* done = nullptr;
      if (!resolve(name, done)) return false;
      resolved.emplace_back(name, *done);
    }
    return true;
  }

 private:
  // Follows the chain of parents within the file from name up to a template resolved
  // before, one of earlier's or one without a parent, then resolves it from the top down.
  bool resolve(const std::string& name, const ordered_json*& result) {
    std::vector<std::string> chain;  // names as written, name first
    std::set<std::string> seen;      // upper-case
    const ordered_json* base = nullptr;  // what the chain's last template inherits
    for (std::string step = name;;) {
      if (auto it = done_.find(key_of(step)); it != done_.end()) {
        base = &it->second;
        break;
      }
      const std::string at = "/templates/" + pointer_token(step);
      if (!seen.insert(key_of(step)).second)
        return fail(error_, file_, "/templates/" + pointer_token(name),
                    "parent templates without a cycle through " + step);
      chain.push_back(step);
      const ordered_json& own = templates_[step];
      if (!own.contains(parent_key)) break;
      const std::string parent = own[parent_key].get<std::string>();
      std::string in_file;
      for (const auto& [other, unused] : templates_.items())
        if (key_of(other) == key_of(parent)) in_file = other;
      if (in_file.empty()) {
        base = earlier_(parent);
        if (!base)
          return fail(error_, file_, at + "/parent",
                      "the name of a template of the file or of one read before it, not \"" +
                          parent + "\"");
        break;
      }
      step = in_file;
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      const ordered_json& own = templates_[*it];
      ordered_json elements = base ? inherit(own, *base) : own;
      if (!check_element_parents(elements, file_, "/templates/" + pointer_token(*it), error_))
        return false;
      base = &(done_[key_of(*it)] = std::move(elements));
    }
    result = base;
    return true;
  }

  const ordered_json& templates_;
  const std::string& file_;
  const EarlierTemplate& earlier_;
  JobError& error_;
  std::map<std::string, ordered_json> done_;
};

// Every rule of the file's form; the first break fills error. On success resolved holds
// each template with its inherited elements.
bool check_document(const ordered_json& document, const std::string& file,
                    const EarlierTemplate& earlier, ResolvedTemplates& resolved,
                    JobError& error) {
  if (!document.is_object() || document.size() != 1 || !document.contains("templates"))
    return fail(error, file, "", "an object with the one key \"templates\"");
  const ordered_json& templates = document["templates"];
  if (!templates.is_object())
    return fail(error, file, "/templates", "an object of templates by name");
  std::set<std::string> template_names;
  for (const auto& [name, elements] : templates.items()) {
    const std::string at = "/templates/" + pointer_token(name);
    if (name.empty() || !template_names.insert(key_of(name)).second)
      return fail(error, file, at, "a template name not empty and not used before in the file");
    if (!elements.is_object()) return fail(error, file, at, "an object of style elements by name");
    if (elements.contains(parent_key) &&
        (!elements[parent_key].is_string() || elements[parent_key].get<std::string>().empty()))
      return fail(error, file, at + "/parent", "the name of the parent template");
    if (!check_elements(elements, file, at, error)) return false;
  }
  return Resolver(templates, file, earlier, error).run(resolved);
}

bool parse_document(std::string_view text, const std::string& file,
                    const EarlierTemplate& earlier, ResolvedTemplates& resolved,
                    JobError& error) {
  ordered_json document;
  try {
    document = ordered_json::parse(text.begin(), text.end(), nullptr, true, true);
  } catch (const ordered_json::parse_error& e) {
    return fail(error, file, "byte " + std::to_string(e.byte), "valid JSON");
  } catch (const ordered_json::exception& e) {
    // A number beyond a double's range (1e999).
    return fail(error, file, "", std::string("valid JSON (") + e.what() + ")");
  }
  return check_document(document, file, earlier, resolved, error);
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
  const EarlierTemplate none = [](const std::string&) -> const ordered_json* { return nullptr; };
  if (!parse_document(text, file, none, resolved, error)) return false;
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
  const EarlierTemplate stored = [this](const std::string& name) -> const ordered_json* {
    auto it = by_name_.find(key_of(name));
    return it == by_name_.end() ? nullptr : &it->second->settings;
  };
  const std::string file(file_name);
  const bool first = by_name_.empty() && file == shipped_files().styles;
  if (first ? !parse_first_document(json_text, file, resolved, e)
            : !parse_document(json_text, file, stored, resolved, e)) {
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
  const EarlierTemplate checked = [&known](const std::string& name) -> const ordered_json* {
    auto it = known.find(key_of(name));
    return it == known.end() ? nullptr : &it->second;
  };
  ResolvedTemplates resolved;
  if (known.empty() && path == shipped ? !parse_first_document(text, path, resolved, error)
                                       : !parse_document(text, path, checked, resolved, error))
    return false;
  for (auto& [name, elements] : resolved) {
    if (templates) templates->push_back(name);
    known[key_of(name)] = std::move(elements);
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
  ObjectSystem& objects = current().objects();
  HostClasses& texts = current().host_classes();
  for (const auto& [name, elements] : resolved) {
    auto record = std::make_unique<Record>();
    record->name = name;
    record->settings = elements;
    std::map<std::string, host::Object*> by_name;
    for (const auto& [element_name, settings] : elements.items()) {
      AttributeItem owner = owner_item(templates_.pool());
      host::Object* element = nullptr;
      if (Status s = objects.create("template", "style", 1, &owner, &element); host::failed(s))
        return s;
      record->elements.push_back(element);
      by_name[key_of(element_name)] = element;
      for (const auto& [keyword, value] : settings.items()) {
        if (keyword == parent_key) continue;
        std::string text;
        setting_text(value, text);
        if (Status s = add_style_setting(element, find_style_keyword(keyword), text);
            host::failed(s)) {
          return s;
        }
      }
    }
    for (const auto& [element_name, settings] : elements.items()) {
      host::Object* parent = nullptr;
      if (settings.contains(parent_key))
        parent = by_name[key_of(settings[parent_key].get<std::string>())];
      void* reference = const_cast<TextRecord*>(texts.intern(element_name));
      set_style_identity(record->elements[record->names.size()], reference, parent);
      record->names.push_back(reference);
    }
    by_name_[key_of(name)] = record.get();
    records_.push_back(std::move(record));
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
  part.name = const_cast<TextRecord*>(current().host_classes().intern(record->name));
  part.stored = record;
  const size_t count = record->elements.size();
  if (count) {
    part.members = static_cast<host::TemplateMember*>(object->pool->allocate(
        object->pool, count * sizeof(host::TemplateMember), host::pool_flags::zero_fill));
    if (!part.members) {
      objects.destroy(object);
      return nullptr;
    }
    for (size_t i = 0; i < count; ++i)
      part.members[part.member_count++] = {record->names[i], record->elements[i]};
  }
  objects_[record] = object;
  return object;
}

bool StyleStore::member(void* container, std::string_view name, host::Object** found) {
  *found = nullptr;
  const Record* record = record_of(static_cast<host::Object*>(container));
  if (!record) return false;
  const std::string key = key_of(name);
  const host::TemplatePart& part = *templates_.part_of(container);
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
