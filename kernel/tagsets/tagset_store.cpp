// Compiled tagsets and the TEMPLATE.TAGSET objects restored from them. A tagset's string
// table is loaded, in order, into a string manager of its own, so that string id n of its
// streams restores to its n-th text; the texts themselves are interned kernel-wide, so a
// name gives the same reference in every tagset.
#include "kernel/tagsets/tagset_store.h"

#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "host/services.h"
#include "kernel/core/kernel.h"
#include "kernel/core/log.h"
#include "kernel/core/memory.h"
#include "kernel/objects/modules.h"
#include "kernel/objects/objects.h"
#include "kernel/core/services.h"
#include "kernel/core/shipped_files.h"
#include "kernel/files/source_file.h"

namespace kernel {

namespace {

using host::AttributeItem;
using host::Status;

// A tagset's parents are few; a longer chain is a damaged store.
constexpr int most_parent_levels = host::most_tagset_ancestors;

std::string key_of(std::string_view name) {
  std::string key(name);
  for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return key;
}

AttributeItem owner_item(host::PoolObject* pool) {
  AttributeItem item{};
  item.code = host::attr::owner_context;
  item.type = host::type::host_pointer;
  item.value.address = pool;
  return item;
}

AttributeItem reference_item(int16_t code, void* reference) {
  AttributeItem item{};
  item.code = code;
  item.type = host::type::text_reference;
  item.value.address = reference;
  return item;
}

// The loader the tagset module exports for TEMPLATE.TAGSET: its main does not route it.
using TagsetLoader = Status (*)(host::ClassLoadRequest* request);
constexpr char tagset_module[] = "kelxml";
constexpr char tagset_loader[] = "zuntagl";

}  // namespace

Status TagsetStore::compile(std::string_view source, std::string_view file_name,
                            CompileError* error) {
  return compile_ranked(source, file_name, other_source, error);
}

Status TagsetStore::compile_ranked(std::string_view source, std::string_view file_name, int rank,
                                   CompileError* error) {
  CompileResult result =
      compile_tagsets(source, file_name, [this](std::string_view name) { return compiled(name); });
  if (result.error) {
    const CompileError& e = *result.error;
    current().log().message(990, 40, e.file.c_str(), e.line, e.column, e.expected.c_str());
    if (error) *error = e;
    return host::status::quiet_failure;
  }
  bool replaced = false;
  for (CompiledTagset& t : result.tagsets) {
    records_.push_back(std::make_unique<CompiledTagset>(std::move(t)));
    const Named named{records_.back().get(), rank};
    auto [it, added] = by_name_.try_emplace(key_of(records_.back()->name), named);
    if (added) continue;
    // A shipped file compiled late gives way to whatever came after it in the order.
    if (it->second.rank > rank) continue;
    it->second = named;
    replaced = true;
  }
  // A tagset restored before may hold a parent just replaced: later look-ups restore anew.
  // Objects already handed out stay as they are.
  if (replaced || rank == other_source) restored_.clear();
  return host::status::ok;
}

Status TagsetStore::compile_file(const std::string& path, CompileError* error) {
  std::string text, reason;
  if (!read_source_file(path, text, reason)) {
    current().log().message(990, 10, path.c_str(), reason.c_str());
    if (error) *error = CompileError{path, 0, 0, "a readable tagset file (" + reason + ")"};
    return host::status::quiet_failure;
  }
  return compile(text, path, error);
}

Status TagsetStore::load_shipped(CompileError* error) {
  if (shipped_loaded_) return host::status::ok;
  shipped_loaded_ = true;
  namespace fs = std::filesystem;
  std::vector<std::string> files;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(shipped_files().tagsets, ec)) {
    if (entry.path().extension() == ".tpl") files.push_back(entry.path().string());
  }
  // Every other tagset may name the default one as its parent, so it goes first.
  std::sort(files.begin(), files.end(), [](const std::string& a, const std::string& b) {
    const bool a_default = fs::path(a).filename() == "default.tpl";
    const bool b_default = fs::path(b).filename() == "default.tpl";
    return a_default != b_default ? a_default : a < b;
  });
  for (std::string& path : files) shipped_.push_back({std::move(path), {}, {}, false, false});
  shipped_left_ = shipped_.size();
  (void)error;  // a shipped file is compiled when first needed; its error is logged then
  return host::status::ok;
}

void TagsetStore::compile_shipped_naming(std::string_view name) {
  if (shipped_left_ == 0) return;
  std::string key = key_of(name);
  if (key.empty() || !looked_for_.insert(key).second) return;
  for (size_t i = 0; i < shipped_.size(); ++i) {
    ShippedFile& file = shipped_[i];
    if (file.compiled) continue;
    if (!file.read) {
      std::string reason;
      file.read = true;
      if (!read_source_file(file.path, file.text, reason)) {
        current().log().message(990, 10, file.path.c_str(), reason.c_str());
        file.compiled = true;
        --shipped_left_;
        continue;
      }
      file.upper = file.text;
      for (char& c : file.upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    if (file.upper.find(key) == std::string::npos) continue;
    // Marked first: its compile looks up its parents, which may compile other files.
    file.compiled = true;
    --shipped_left_;
    const std::string text = std::move(file.text);
    file.text = std::string();
    file.upper = std::string();
    compile_ranked(text, file.path, static_cast<int>(i), nullptr);
  }
}

const CompiledTagset* TagsetStore::compiled(std::string_view name) const {
  // Compiling the shipped files a look-up needs changes no tagset the store answered before.
  const_cast<TagsetStore*>(this)->compile_shipped_naming(name);
  auto it = by_name_.find(key_of(name));
  return it == by_name_.end() ? nullptr : it->second.tagset;
}

host::Object* TagsetStore::find(std::string_view name) {
  const CompiledTagset* record = compiled(name);
  if (!record) return nullptr;
  if (auto it = restored_.find(record); it != restored_.end()) return it->second;
  host::Object* object = nullptr;
  // The look-up answers only whether it found the tagset: memory that ran out on the way,
  // where nothing said so, is said here.
  Log& log = current().log();
  const int64_t errors = log.errors();
  const int64_t failures = current().memory().failure_count();
  if (host::failed(restore(*record, false, &object))) {
    if (current().memory().failure_count() != failures && log.errors() == errors)
      log.status(host::status::no_memory);
    return nullptr;
  }
  restored_[record] = object;
  return object;
}

bool TagsetStore::member(void* container, std::string_view name, host::Object** found) {
  *found = nullptr;
  host::TemplatePart* part = templates_.part_of(container);
  if (!part || !(part->flags & host::template_flags::tagset)) return false;
  for (int level = 0; part && level <= most_parent_levels; ++level) {
    for (int32_t i = 0; i < part->member_count; ++i) {
      if (!same_name(reference_text(part->members[i].name), name)) continue;
      *found = part->members[i].object;
      return true;
    }
    part = part->parent ? templates_.part_of(part->parent) : nullptr;
  }
  return true;
}

Status TagsetStore::load_tagset_class() {
  ObjectSystem& objects = current().objects();
  if (objects.find_class("TEMPLATE", "TAGSET")) return host::status::ok;
  Modules::Module* module = nullptr;
  if (Status s = current().modules().load(tagset_module, &module); host::failed(s)) return s;
  auto loader = reinterpret_cast<TagsetLoader>(dlsym(module->library, tagset_loader));
  if (!loader) return host::status::no_class;
  return loader(objects.make_request("TEMPLATE", "TAGSET"));
}

host::Object* TagsetStore::string_manager(const CompiledTagset& tagset) {
  if (auto it = managers_.find(&tagset); it != managers_.end()) return it->second;
  AttributeItem owner = owner_item(templates_.pool());
  host::Object* manager = nullptr;
  if (host::failed(current().objects().create("zun", "string_manager", 1, &owner, &manager)))
    return nullptr;
  auto zunstxt =
      reinterpret_cast<host::fn::zunstxt>(current().services().entry(host::slot::zunstxt));
  // A text the manager could not keep (its list could not grow) would shift every id after
  // it onto the wrong text: such a manager is given up.
  for (const std::string& text : tagset.strings) {
    if (!zunstxt(manager, text.data(), static_cast<int32_t>(text.size()))) {
      current().objects().destroy(manager);
      return nullptr;
    }
  }
  managers_[&tagset] = manager;
  return manager;
}

// restore (184) with its four items: the cursor over the stream, the address of the word
// holding the string manager, the store, and code 233 when the events are left unresolved.
Status TagsetStore::send_restore(host::Object* object, std::span<const uint8_t> stream,
                                 host::Object* manager, bool leave_unresolved) {
  host::StreamCursor cursor{0, stream.data(), static_cast<int32_t>(stream.size())};
  host::Object* manager_word = manager;
  AttributeItem items[4] = {};
  items[0].type = host::type::address;
  items[0].value.address = &cursor;
  items[1].type = host::type::address;
  items[1].value.address = &manager_word;
  items[2].type = host::type::object;
  items[2].value.address = templates_.store();
  items[3].code = leave_unresolved ? host::template_attr::leave_unresolved : host::attr::positional;
  items[3].type = host::type::int32;
  return current().objects().send(object, nullptr, host::template_selector::restore, 4, items);
}

Status TagsetStore::restore(const CompiledTagset& tagset, bool leave_unresolved,
                            host::Object** object) {
  *object = nullptr;
  if (Status s = load_tagset_class(); host::failed(s)) return s;
  host::Object* manager = string_manager(tagset);
  if (!manager) return host::status::no_memory;
  ObjectSystem& objects = current().objects();
  AttributeItem owner = owner_item(templates_.pool());
  host::Object* made = nullptr;
  if (Status s = objects.create("TEMPLATE", "TAGSET", 1, &owner, &made); host::failed(s)) return s;

  host::TemplatePart& part = *templates_.part_of(made);
  part.flags |= host::template_flags::tagset;
  if (templates_.trace()) part.flags |= host::template_flags::trace;
  part.name = restore_reference(manager, tagset.name_id);
  part.string_manager = manager;
  part.stored = &tagset;

  const Status status = send_restore(made, {}, manager, leave_unresolved);
  if (host::failed(status)) {
    objects.destroy(made);
    return status;
  }
  *object = made;
  return status;
}

Status TagsetStore::restore_parts(host::Object* object) {
  host::TemplatePart& part = *templates_.part_of(object);
  const auto& tagset = *static_cast<const CompiledTagset*>(part.stored);
  host::PoolObject* pool = object->pool;

  // Stored attributes: those this tagset sets; the others are its parent's.
  const struct {
    int16_t code;
    int32_t id;
  } texts[] = {
      {host::template_attr::default_event, tagset.default_event_id},
      {host::template_attr::output_type, tagset.output_type_id},
      {host::template_attr::space, tagset.space_id},
      {host::template_attr::split, tagset.split_id},
      {host::template_attr::map, tagset.map_id},
      {host::template_attr::map_substitutions, tagset.map_substitutions_id},
  };
  const size_t most = std::size(texts) + 1;
  part.attributes = static_cast<AttributeItem*>(
      pool->allocate(pool, most * sizeof(AttributeItem), host::pool_flags::zero_fill));
  if (!part.attributes) return host::status::no_memory;
  part.attribute_count = 0;
  for (const auto& t : texts) {
    if (t.id)
      part.attributes[part.attribute_count++] =
          reference_item(t.code, restore_reference(part.string_manager, t.id));
  }
  if (tagset.indent) {
    AttributeItem& indent = part.attributes[part.attribute_count++];
    indent.code = host::template_attr::indent;
    indent.type = host::type::int32;
    indent.value.integer = *tagset.indent;
  }
  if (tagset.stacked_columns) {
    part.flags |= host::template_flags::stacked_columns_given;
    if (*tagset.stacked_columns) part.flags |= host::template_flags::stacked_columns;
  }

  // The parent, restored for this tagset alone; its events are resolved with this
  // tagset's (the TAGSET class's own restore does that).
  if (!tagset.parent.empty()) {
    const CompiledTagset* parent = compiled(tagset.parent);
    if (!parent) {
      current().log().message(990, 41, tagset.name.c_str(), tagset.parent.c_str());
      return host::status::quiet_failure;
    }
    host::Object* restored = nullptr;
    if (Status s = restore(*parent, true, &restored); host::failed(s)) return s;
    part.parent = restored;
  }

  // The events, each restored from its compiled stream.
  if (tagset.events.empty()) return host::status::ok;
  part.members = static_cast<host::TemplateMember*>(pool->allocate(
      pool, tagset.events.size() * sizeof(host::TemplateMember), host::pool_flags::zero_fill));
  if (!part.members) return host::status::no_memory;
  for (const CompiledEvent& event : tagset.events) {
    host::Object* made = nullptr;
    const Status s = restore_event(object, event, &made);
    if (made) part.members[part.member_count++] = {templates_.part_of(made)->name, made};
    if (host::failed(s)) return s;
  }
  return host::status::ok;
}

Status TagsetStore::restore_event(host::Object* tagset, const CompiledEvent& event,
                                  host::Object** object) {
  ObjectSystem& objects = current().objects();
  AttributeItem pool_item = owner_item(templates_.pool());
  if (Status s = objects.create("TEMPLATE", "EVENT", 1, &pool_item, object); host::failed(s))
    return s;
  host::Object* made = *object;
  host::TemplatePart& owner = *templates_.part_of(tagset);
  host::TemplatePart& part = *templates_.part_of(made);
  if (templates_.trace()) part.flags |= host::template_flags::trace;
  part.name = restore_reference(owner.string_manager, event.name_id);
  part.string_manager = owner.string_manager;
  part.stored = &event;
  const struct {
    int16_t code;
    int32_t id;
  } texts[] = {{host::template_attr::style, event.style_id},
               {host::template_attr::target, event.target_id}};
  part.attributes = static_cast<AttributeItem*>(made->pool->allocate(
      made->pool, std::size(texts) * sizeof(AttributeItem), host::pool_flags::zero_fill));
  if (!part.attributes) return host::status::no_memory;
  for (const auto& t : texts) {
    if (t.id)
      part.attributes[part.attribute_count++] =
          reference_item(t.code, restore_reference(owner.string_manager, t.id));
  }

  return send_restore(made, event.stream, owner.string_manager, false);
}

Status TagsetStore::export_interface(host::Object* object, int32_t count, AttributeItem* list) {
  // The tagset itself, then its parents: the first that sets an attribute answers it.
  std::vector<host::TemplatePart*> chain;
  for (host::TemplatePart* p = templates_.part_of(object); p && chain.size() <= most_parent_levels;
       p = p->parent ? templates_.part_of(p->parent) : nullptr) {
    chain.push_back(p);
  }
  int32_t position = 0;
  host::walk_items(list, count, [&](AttributeItem& item) {
    const int32_t at = position++;
    if (at == 1 && item.type == host::type::host_pointer && item.value.address) {
      uint8_t flags = 0;
      for (host::TemplatePart* p : chain) {
        if (!(p->flags & host::template_flags::stacked_columns_given)) continue;
        if (p->flags & host::template_flags::stacked_columns) flags |= 1;
        break;
      }
      *static_cast<uint8_t*>(item.value.address) = flags;
      return true;
    }
    if (item.code == host::attr::positional) return true;
    for (host::TemplatePart* p : chain) {
      const AttributeItem* stored = host::stored_attribute(*p, item.code);
      if (!stored) continue;
      if (item.type == host::type::int32) {
        item.value.integer = stored->value.integer;
      } else {
        item.value.address = stored->value.address;
      }
      return true;
    }
    if (item.type == host::type::int32) {
      item.value.integer = 0;
    } else {
      item.value.address = nullptr;
    }
    return true;
  });
  return host::status::ok;
}

}  // namespace kernel
