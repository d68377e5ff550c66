// "zun"."string_manager" and the text services. A text reference is an interned text of the
// kernel, so equal texts give the same reference wherever they are made, and a reference
// stays valid for the life of the kernel. A string manager gives out value pools (645) and
// takes them back (654), keeps its pooled strings (zunsfmt) in its own pool, and numbers the
// texts made through it so that zunrstr can find them again by number.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

#include "host/hostclasses.h"
#include "host/oda.h"
#include "host/services.h"
#include "host/templates.h"
#include "kernel/core/format.h"
#include "kernel/objects/hostclasses.h"
#include "kernel/core/kernel.h"
#include "kernel/core/memory.h"
#include "kernel/objects/objects.h"
#include "kernel/core/services.h"
#include "kernel/objects/templates.h"
#include "kernel/core/encodings.h"

namespace kernel {

namespace {

using host::AttributeItem;
using host::Status;
namespace sm = host::string_manager;

constexpr int32_t default_block_size = 8192;

struct ManagerFields {
  int32_t block_size;            // 638 at creation
  int32_t text_count;
  int32_t text_capacity;
  const TextRecord** texts;      // numbered from 1, in the order they were first made here
  int32_t pool_count;
  int32_t pool_capacity;
  host::PoolObject** pools;      // value pools given out and not yet taken back
  int32_t string_table_open;     // 2441: 1, and 0 while a template that uses this manager parses
};

host::ClassNode* manager_class() { return current().objects().find_class("zun", "string_manager"); }

// The fields of a string manager; null for anything else.
ManagerFields* manager_of(const void* object) {
  return reinterpret_cast<ManagerFields*>(class_fields(object, manager_class()));
}

// Where a service puts what it makes for an owner: the owner itself when it is a pool, the
// pool of an object, or null.
host::PoolObject* pool_for(void* owner) {
  Kernel& k = current();
  auto* pool = static_cast<host::PoolObject*>(owner);
  if (k.memory().is_pool(pool)) return pool;
  if (k.objects().is_object(owner)) return static_cast<host::Object*>(owner)->pool;
  return nullptr;
}

AttributeItem* first_positional(int32_t count, AttributeItem* list) {
  AttributeItem* found = nullptr;
  host::walk_items(list, count, [&](AttributeItem& item) {
    if (item.code != host::attr::positional) return true;
    found = &item;
    return false;
  });
  return found;
}

AttributeItem* last_of(int32_t count, AttributeItem* list, int16_t code) {
  AttributeItem* found = nullptr;
  host::walk_items(list, count, [&](AttributeItem& item) {
    if (item.code == code) found = &item;
    return true;
  });
  return found;
}

// ---- the class

Status manager_new(void* info, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  Status status = parent_new(info, class_argument, count, list);
  if (host::failed(status)) return status;
  ManagerFields* f = manager_of(list[0].value.address);
  const AttributeItem* size = last_of(count - 1, list + 1, sm::block_size);
  f->block_size = size && size->value.integer > 0 ? static_cast<int32_t>(size->value.integer)
                                                  : default_block_size;
  f->string_table_open = 1;
  return status;
}

// A sub-pool of the owner pool given by 118 (else of the manager's own pool).
Status give_value_pool(void* object, void*, int32_t, int32_t count, AttributeItem* list) {
  AttributeItem* result = first_positional(count, list);
  if (!result) return host::status::bad_request;
  auto* manager = static_cast<host::Object*>(object);
  ManagerFields* f = manager_of(object);
  host::PoolObject* parent = manager->pool;
  if (const AttributeItem* owner = last_of(count, list, host::attr::owner_pool)) {
    parent = static_cast<host::PoolObject*>(owner->value.address);
    if (!current().memory().is_pool(parent)) return host::status::no_such_pool;
  }
  if (!make_room(manager->pool, f->pools, f->pool_count, f->pool_capacity)) {
    return host::status::no_memory;
  }
  host::PoolObject* pool = current().memory().create_pool(parent, parent->owner_context);
  f->pools[f->pool_count++] = pool;
  result->value.address = pool;
  return host::status::ok;
}

Status take_value_pool(void* object, void*, int32_t, int32_t count, AttributeItem* list) {
  const AttributeItem* given = first_positional(count, list);
  if (!given) return host::status::bad_request;
  ManagerFields* f = manager_of(object);
  auto* pool = static_cast<host::PoolObject*>(given->value.address);
  host::PoolObject** end = f->pools + f->pool_count;
  host::PoolObject** it = std::find(f->pools, end, pool);
  if (it == end) return host::status::bad_request;
  std::copy(it + 1, end, it);
  --f->pool_count;
  // A pool whose parent went first is already gone with it.
  if (current().memory().is_pool(pool)) current().memory().delete_pool(pool);
  return host::status::ok;
}

// format_value: the manager formats text references as their characters. Each result item
// (153 or 646) gets the text of the reference (507) before it, copied into the caller's buffer
// when it brings one and cut to it, else pointing at the reference's own characters.
Status manager_format_value(void*, void*, int32_t, int32_t count, AttributeItem* list) {
  namespace oa = host::output_attr;
  std::string_view text;
  bool have = false;
  for (int32_t i = 0; list && i < count; ++i) {
    AttributeItem& item = list[i];
    if (item.code == oa::value && item.type == host::type::text_reference) {
      text = reference_text(item.value.address);
      have = true;
    } else if (have && (item.code == host::attr::text || item.code == oa::formatted)) {
      if (item.pointer && item.length > 0) {
        const size_t n = character_cut(text, static_cast<size_t>(item.length));
        std::memcpy(item.pointer, text.data(), n);
        item.length = static_cast<int32_t>(n);
      } else {
        item.pointer = const_cast<char*>(text.data());
        item.length = static_cast<int32_t>(text.size());
      }
    }
  }
  return have ? host::status::ok : host::status::bad_request;
}

constexpr ObjectSystem::HostMethod manager_methods[] = {
    {host::selector::new_object, &manager_new, host::registration::class_method},
    {sm::give_value_pool, &give_value_pool},
    {sm::take_value_pool, &take_value_pool},
    {host::output_selector::format_value, &manager_format_value},
};

// ---- the services

std::string_view text_of(const char* text, int32_t length) {
  if (!text) return {};
  return length < 0 ? std::string_view(text) : std::string_view(text, static_cast<size_t>(length));
}

void* k_zunstxt(void* context, const char* text, int32_t length) {
  HostClasses& h = current().host_classes();
  const TextRecord* record = h.intern(text_of(text, length));
  if (ManagerFields* f = manager_of(context)) {
    const TextRecord** end = f->texts + f->text_count;
    auto* manager = static_cast<host::Object*>(context);
    if (std::find(f->texts, end, record) == end) {
      // A text the manager cannot number is no reference of its: the caller hears of it.
      if (!make_room(manager->pool, f->texts, f->text_count, f->text_capacity)) return nullptr;
      f->texts[f->text_count++] = record;
    }
  }
  return const_cast<TextRecord*>(record);
}

void* k_zunrstr(void* manager, int32_t id) {
  const ManagerFields* f = manager_of(manager);
  if (!f || id < 1 || id > f->text_count) return nullptr;
  return const_cast<TextRecord*>(f->texts[id - 1]);
}

// The characters of a reference; no reference is the empty text.
host::Status characters(void* reference, const char** text, int32_t* length) {
  if (!text || !length) return host::status::bad_request;
  *text = "";
  *length = 0;
  if (!reference) return host::status::ok;
  if (!current().host_classes().is_reference(reference)) return host::status::bad_request;
  const auto* record = static_cast<const TextRecord*>(reference);
  *text = record->text.c_str();
  *length = static_cast<int32_t>(record->text.size());
  return host::status::ok;
}

int32_t k_zunsraw(void*, void* reference, const char** text, int32_t* length) {
  return characters(reference, text, length);
}

int32_t k_zungstr(void*, void* reference, const char** text, int32_t* length) {
  return characters(reference, text, length);
}

// length bytes, zeroed, from the owner's memory.
int32_t k_zunsmem(void*, void* owner, void** block, int32_t* length, int32_t) {
  if (!block || !length || *length < 0) return host::status::bad_request;
  host::PoolObject* pool = pool_for(owner);
  if (!pool) return host::status::no_such_pool;
  *block = pool->allocate(pool, static_cast<size_t>(std::max(*length, 1)), host::pool_flags::zero_fill);
  return *block ? host::status::ok : host::status::no_memory;
}

// A text made by the host formatter, NUL-terminated, in the string pool's memory.
int32_t k_zunsfmt(void* string_pool, const char* format, int32_t format_length, const char** text,
                  int32_t* length, va_list args) {
  if (!format || !text || !length) return host::status::bad_request;
  host::PoolObject* pool = pool_for(string_pool);
  if (!pool) return host::status::no_such_pool;
  const std::string pattern(text_of(format, format_length));
  std::string out;
  format_text(out, pattern.c_str(), args);
  auto* copy = static_cast<char*>(pool->allocate(pool, out.size() + 1, 0));
  if (!copy) return host::status::no_memory;
  std::memcpy(copy, out.c_str(), out.size() + 1);
  *text = copy;
  *length = static_cast<int32_t>(out.size());
  return host::status::ok;
}

}  // namespace

constexpr host::AttributeTableEntry manager_attributes[] = {
    {.code = host::template_attr::string_table_open,
     .offset = offsetof(ManagerFields, string_table_open),
     .flags = host::attribute_flags::ordinary,
     .type = host::type::int32},
};

host::Status define_string_manager(ObjectSystem& objects) {
  return objects.define_host_class({"zun", "string_manager", "BASE.OBJECT", sizeof(ManagerFields),
                                    manager_methods, manager_attributes, {}});
}

void install_text_services(ServiceTable& table) {
  KERNEL_INSTALL(table, zunstxt, &k_zunstxt);
  KERNEL_INSTALL(table, zunrstr, &k_zunrstr);
  KERNEL_INSTALL(table, zunsraw, &k_zunsraw);
  KERNEL_INSTALL(table, zungstr, &k_zungstr);
  KERNEL_INSTALL(table, zunsmem, &k_zunsmem);
  KERNEL_INSTALL(table, zunsfmt, &k_zunsfmt);
}

}  // namespace kernel
