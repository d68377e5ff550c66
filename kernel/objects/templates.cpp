// The template store object, TEMPLATE.TEMPLATE and zungstl. TEMPLATE.TEMPLATE serves what
// the template classes of the modules leave to the host: restore (the host part: a
// tagset's attributes, parent and events; an event reads its own stream), export_interface
// (a tagset's attributes), parse (tagset source compiled into the store) and delete (a
// tagset takes its events and its parent with it).
#include "kernel/objects/templates.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "host/contents.h"
#include "host/files.h"

#include "host/services.h"
#include "kernel/objects/hostclasses.h"
#include "kernel/core/kernel.h"
#include "kernel/core/memory.h"
#include "kernel/core/options.h"
#include "kernel/core/printing.h"
#include "kernel/objects/objects.h"
#include "kernel/core/services.h"
#include "kernel/core/tasks.h"
#include "kernel/files/registry.h"

namespace kernel {

namespace {

using host::AttributeItem;
using host::Status;

Templates& templates() { return current().templates(); }

template <typename Entry>
Entry service(const host::ServiceSlot& slot) {
  return reinterpret_cast<Entry>(current().services().entry(slot));
}

Status template_restore(void* object, void*, int32_t, int32_t, AttributeItem*) {
  host::TemplatePart* part = templates().part_of(object);
  if (!part) return host::status::bad_request;
  if (!(part->flags & host::template_flags::tagset)) return host::status::ok;
  return templates().tagset_kind().restore_parts(static_cast<host::Object*>(object));
}

Status template_export(void* object, void*, int32_t, int32_t count, AttributeItem* list) {
  host::TemplatePart* part = templates().part_of(object);
  if (!part) return host::status::bad_request;
  if (!(part->flags & host::template_flags::tagset)) return host::status::ok;
  return templates().tagset_kind().export_interface(static_cast<host::Object*>(object), count, list);
}

// Item 0 the source text; 2023 the file name its errors name.
Status template_parse(void*, void*, int32_t, int32_t count, AttributeItem* list) {
  std::string_view source;
  std::string_view file = "(source)";
  bool have_source = false;
  host::walk_items(list, count, [&](AttributeItem& item) {
    const auto* text = static_cast<const char*>(item.pointer);
    const std::string_view value = text && item.length > 0
                                       ? std::string_view(text, static_cast<size_t>(item.length))
                                       : std::string_view();
    if (item.type != host::type::string) return true;
    if (item.code == host::attr::positional && !have_source) {
      source = value;
      have_source = true;
    } else if (item.code == host::attr::file_name) {
      file = value;
    }
    return true;
  });
  if (!have_source) return host::status::bad_request;
  return templates().tagset_kind().parse(source, file);
}

Status template_delete(void* object, void* class_argument, int32_t, int32_t count,
                       AttributeItem* list) {
  auto* request = static_cast<host::ClassLoadRequest*>(class_argument);
  ObjectSystem& objects = current().objects();
  if (host::TemplatePart* part = templates().part_of(object)) {
    for (int32_t i = 0; i < part->member_count; ++i) {
      if (part->members[i].object) objects.destroy(part->members[i].object);
    }
    part->member_count = 0;
    if (part->parent) objects.destroy(part->parent);
    part->parent = nullptr;
  }
  return host::call_slot(request->parent_class->delete_slot, object, host::selector::delete_object,
                         count, list);
}

constexpr ObjectSystem::HostMethod template_methods[] = {
    {host::selector::delete_object, &template_delete},
    {host::template_selector::restore, &template_restore},
    {host::template_selector::export_interface, &template_export},
    {host::template_selector::parse, &template_parse},
};

void* k_zungstl(void* container, void*, int32_t, const char* name, int32_t length) {
  if (!name || length < 0) return nullptr;
  return templates().lookup(container, std::string_view(name, static_cast<size_t>(length)));
}

// The output layer starts: its control block names the store object.
int32_t k_zuntini(int32_t) {
  current().host_classes().output_context().layer_context = templates().store();
  return host::status::ok;
}

constexpr int32_t html_style_preference = 6;
constexpr int32_t colour_preference = 96;

// A registry text value without its trailing NULs; empty when absent or not a text.
std::string_view registry_text(std::string_view key_path, std::string_view name) {
  Registry& registry = current().registry();
  Registry::Key* key = registry.find(registry.root(), key_path);
  const Registry::Value* value = key ? registry.value(key, name) : nullptr;
  if (!value || value->type != host::registry_type::text) return {};
  std::string_view text = value->data;
  while (!text.empty() && text.back() == '\0') text.remove_suffix(1);
  return text;
}

// Whether printed output is in colour: the COLORPRINTING option when the job set it;
// otherwise the printer's registry entry, a printer of a colour visual type printing in colour.
// The printer is the one the printer path names while a printed document opens, else the
// registry's default printer.
bool colour_printing() {
  Kernel& k = current();
  if (const Options::Option* o = k.options().find("COLORPRINTING"))
    return o->kind == Options::Kind::boolean ? o->flag : Options::text_of(*o) != "0";
  std::string printer;
  if (const Options::Option* path = k.options().find("PRINTERPATH"))
    printer = parse_printer_path(path->text).printer;
  if (printer.empty()) printer = registry_text("CORE\\PRINTING", "Default Printer");
  if (printer.empty()) return false;
  const std::string_view visual =
      registry_text("CORE\\PRINTING\\PRINTERS\\" + printer + "\\ADVANCED", "Visual Type");
  static constexpr std::string_view colour_types[] = {"Direct Color", "True Color",
                                                      "Pseudo Color", "Static Color"};
  return std::find(std::begin(colour_types), std::end(colour_types), visual) !=
         std::end(colour_types);
}

// The HTML destination's style is the registry's choice, and the colour preference the
// printer's or the job's (a text, "1" for colour, "0" for black and white); no part of the
// system sets the other output-layer preferences. A text value is answered without its
// trailing NULs; one that does not fit, or a value of another type, is no preference.
int32_t k_zunpref(int32_t item, char* buffer, int32_t capacity, int32_t* length) {
  if (length) *length = 0;
  if (item == colour_preference && length) {
    if (!buffer || capacity < 1) return host::status::ok;
    buffer[0] = colour_printing() ? '1' : '0';
    *length = 1;
    return host::status::ok;
  }
  if (item != html_style_preference || !length) return host::status::ok;
  Registry& registry = current().registry();
  Registry::Key* key = registry.find(registry.root(), "ZUN\\PREFERENCES\\HTML");
  const Registry::Value* value = key ? registry.value(key, "Selected Style") : nullptr;
  if (!value || value->type != host::registry_type::text) return host::status::ok;
  std::string_view text = value->data;
  while (!text.empty() && text.back() == '\0') text.remove_suffix(1);
  if (!buffer || static_cast<int32_t>(text.size()) > capacity) return host::status::ok;
  std::memcpy(buffer, text.data(), text.size());
  *length = static_cast<int32_t>(text.size());
  return host::status::ok;
}

// An entry's path: the names from its procedure's entry down to it, joined by the separator,
// NUL-ended in memory of the caller's pool (which the caller gives back). Answers 0, or
// 0x80000803 when the pool has no room; no entry gives an empty path.
int32_t k_zunforp(void* entry, void* pool, int32_t, int32_t separator, int32_t, int32_t,
                  char** path, int32_t* path_length) {
  if (!path || !path_length) return host::status::bad_request;
  *path = nullptr;
  *path_length = 0;
  std::vector<const host::ContentsEntry*> chain;
  for (auto* e = static_cast<const host::ContentsEntry*>(entry); e; e = e->parent) {
    chain.push_back(e);
    if (chain.size() > 4096) return host::status::bad_request;  // a parent chain that loops
  }
  std::string joined;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (!joined.empty() || it != chain.rbegin()) joined.push_back(static_cast<char>(separator));
    joined.append(host::entry_text(*it), static_cast<size_t>(std::max((*it)->name_length, 0)));
  }
  auto* p = static_cast<host::PoolObject*>(pool);
  if (!p || !p->allocate) return host::status::bad_request;
  auto* text = static_cast<char*>(p->allocate(p, static_cast<int32_t>(joined.size() + 1), 0));
  if (!text) return host::status::no_memory;
  std::memcpy(text, joined.data(), joined.size());
  text[joined.size()] = '\0';
  *path = text;
  *path_length = static_cast<int32_t>(joined.size());
  return host::status::ok;
}

void* k_zunggcb(int32_t) {
  host::OutputContext& block = current().host_classes().output_context();
  return block.layer_context ? &block : nullptr;
}

}  // namespace

Templates::Templates() = default;

// The kinds go in the reverse of their making.
Templates::~Templates() {
  while (!kinds_.empty()) kinds_.pop_back();
}

host::Status Templates::define(ObjectSystem& objects) {
  if (Status s = objects.define_host_class(
          {"TEMPLATE", "TEMPLATE", "", sizeof(host::TemplatePart), template_methods, {}, {}});
      host::failed(s)) {
    return s;
  }
  template_class_ = objects.find_class("TEMPLATE", "TEMPLATE");
  if (Status s = objects.define_host_class({"TEMPLATE", "STORE", "ZUN.OUTPUT_LAYER", 0, {}, {}, {}});
      host::failed(s)) {
    return s;
  }
  for (const auto& kind : kinds_) {
    if (Status s = kind->define(objects); host::failed(s)) return s;
  }
  return host::status::ok;
}

void Templates::install(ServiceTable& table) {
  KERNEL_INSTALL(table, zungstl, &k_zungstl);
  KERNEL_INSTALL(table, zuntini, &k_zuntini);
  KERNEL_INSTALL(table, zunggcb, &k_zunggcb);
  KERNEL_INSTALL(table, zunpref, &k_zunpref);
  KERNEL_INSTALL(table, zunforp, &k_zunforp);
}

host::PoolObject* Templates::pool() {
  if (!pool_) pool_ = current().memory().create_pool(nullptr, current().tasks().session_context());
  return pool_;
}

host::Object* Templates::store() {
  if (store_ && current().objects().is_object(store_)) return store_;
  AttributeItem owner{};
  owner.code = host::attr::owner_context;
  owner.type = host::type::host_pointer;
  owner.value.address = pool();
  if (host::failed(current().objects().create("TEMPLATE", "STORE", 1, &owner, &store_)))
    store_ = nullptr;
  return store_;
}

host::Object* Templates::lookup(void* container, std::string_view name) {
  if (!container) return nullptr;
  if (container == store_) {
    for (const auto& kind : kinds_) {
      if (host::Object* found = kind->find(name)) return found;
    }
    return nullptr;
  }
  for (const auto& kind : kinds_) {
    host::Object* found = nullptr;
    if (kind->member(container, name, &found)) return found;
  }
  return nullptr;
}

host::TemplatePart* Templates::part_of(void* object) const {
  if (!template_class_ || !current().objects().is_object(object)) return nullptr;
  for (const host::ClassNode* n = static_cast<host::Object*>(object)->class_node; n;
       n = n->parent) {
    if (n == template_class_) return &host::template_part(object, template_class_);
  }
  return nullptr;
}

std::string_view reference_text(void* reference) {
  const char* text = nullptr;
  int32_t length = 0;
  if (host::failed(
          service<host::fn::zunsraw>(host::slot::zunsraw)(nullptr, reference, &text, &length)) ||
      !text || length <= 0) {
    return {};
  }
  return {text, static_cast<size_t>(length)};
}

void* restore_reference(host::Object* string_manager, int32_t id) {
  return service<host::fn::zunrstr>(host::slot::zunrstr)(string_manager, id);
}

}  // namespace kernel
