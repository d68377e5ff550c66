// MARKUP.ENVIRONMENT: the style environment of the markup destinations, which resolves the
// specified style slots into the texts markup writers put in tags and style sheets. The
// helpers below are shared with the environments that derive from it in other modules.
#pragma once
#include <cstdint>
#include <cstring>
#include <string_view>

#include "common/attrs.h"
#include "common/wobmth.h"
#include "gendoc/genenv.h"
#include "host/objects.h"
#include "host/services.h"
#include "host/styles.h"

namespace kel::markup {

// format_value on the formatting object: a size's own text in the environment's value pool.
namespace format_attr {
constexpr int32_t format_value = 644;
constexpr int16_t pool = 645;
constexpr int16_t unit_length = 649;
constexpr int16_t reference = 507;
}  // namespace format_attr

// MARKUP.ENVIRONMENT's instance data. The class has no block of its own (class flags 1), so
// its data starts where GENDOC.ENVIRONMENT's does and carries those fields first.
struct MarkupEnvironmentFields {
  gendoc::EnvironmentFields generic;
  int32_t style_mapping;  // 1879
};

// The generic part of any environment at or below GENDOC.ENVIRONMENT, whatever module
// defined the routine that asks.
inline gendoc::EnvironmentFields& generic_environment(void* object) {
  const host::ClassNode* node = static_cast<host::Object*>(object)->class_node;
  while (node->parent) {
    const host::ClassInfo* info = node->info;
    if (std::string_view(info->name_space, static_cast<size_t>(info->namespace_length)) ==
            "GENDOC" &&
        std::string_view(info->class_name, static_cast<size_t>(info->class_name_length)) ==
            "ENVIRONMENT")
      break;
    node = node->parent;
  }
  return *reinterpret_cast<gendoc::EnvironmentFields*>(static_cast<uint8_t*>(object) +
                                                       node->info->instance_offset);
}

// The formatting object: the string manager the environment was made with (866).
inline host::Object* formatting_object(const gendoc::EnvironmentFields& f) {
  return static_cast<host::Object*>(f.owner_link.owner);
}

// The raw text of a colour value of kind 'c'. Its name handle is the number the formatting
// object (a string manager) gave the name's text, which fits the record's 32-bit word.
inline host::Status colour_name(const gendoc::EnvironmentFields& f, int32_t name_handle,
                                const char** text, int32_t* length) {
  host::Object* manager = formatting_object(f);
  return zunsraw(manager, zunrstr(manager, name_handle), text, length);
}

// An empty text in a resolved slot.
inline host::AttributeItem empty_text(int16_t code) { return string_item(code, "", 0); }

// The scale of slot 40: a double, or one a specified item points at; 1.0 without one.
inline double slot_scale(const host::AttributeItem& s) {
  if (s.type == host::type::real) return s.value.real;
  if (s.type == host::type::address || s.type == host::type::address_6)
    return s.value.address ? *static_cast<const double*>(s.value.address) : 1.0;
  return item_double(s);
}

// A copy of text in the environment's value pool, so the resolved slot outlives the
// formatter's scratch text.
inline host::Status value_pool_copy(gendoc::EnvironmentFields& f, std::string_view text,
                                    const char** copy) {
  host::PoolObject* pool = gendoc::value_pool(f);
  if (!pool) return host::status::no_such_pool;
  void* block = nullptr;
  int32_t length = static_cast<int32_t>(text.size()) + 1;
  const host::Status status =
      zunsmem(reinterpret_cast<void*>(pool->allocate), pool, &block, &length, 0);
  if (host::failed(status)) return status;
  if (!text.empty()) std::memcpy(block, text.data(), text.size());
  *copy = static_cast<const char*>(block);
  return status;
}

}  // namespace kel::markup

host::Status mrkenv(host::ClassLoadRequest* request);
