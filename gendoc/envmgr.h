// GENDOC.ENV_MGR: gives each document element its style environment, built from the style
// element's slots, the element's own attributes and an override source's slots; keeps the
// current environment on a stack that follows the nesting of the elements, caches recent
// environments, writes a style template's style sheet and answers the font and colour
// look-ups of the destinations. Destination managers derive from it.
#pragma once
#include <cstdint>

#include "common/classarg.h"
#include "common/prtctx.h"
#include "host/codes.h"
#include "host/objects.h"
#include "host/output.h"

namespace kel::gendoc {

namespace mgr_selector {
constexpr int32_t env_start = host::selector::env_start;
constexpr int32_t env_end = host::selector::env_end;
constexpr int32_t write_styles = 2049;
constexpr int32_t get_color = 883;
constexpr int32_t get_font = 884;
constexpr int32_t end_run = 438;
constexpr int32_t write_style = 1897;  // sent to the target document for each style
}  // namespace mgr_selector

namespace mgr_attr {
constexpr int16_t do_not_cache = 425;
constexpr int16_t string_manager = 284;
constexpr int16_t font_dictionary = 626;
constexpr int16_t colour_dictionary = 2255;
constexpr int16_t override_source = 1830;
constexpr int16_t override_uncached = 2348;
constexpr int16_t font_slots = 542;     // a font's creation: the resolved slots
constexpr int16_t colour_value = 1816;  // a colour's creation: the colour value
constexpr int16_t device_colour = 627;  // a colour object's device colour record
}  // namespace mgr_attr

constexpr int32_t cache_size = 20;
constexpr int32_t stack_size = 100;

struct CacheEntry {
  host::Object* style_element;
  host::Link* link_node;  // in the override source's chain, or null
  int32_t attribute_count;
  host::Object* environment;
  host::AttributeItem* specified;
  host::AttributeItem* resolved;
};

// A push past the fixed stack: kept in the manager's pool, newest first.
struct OverflowSlot {
  host::Link link;  // {environment, next} in the environment's chain
  OverflowSlot* below;
};

// An environment the manager made, kept by a link in the environment's own chain: the link's
// owner word is cleared when the environment goes, so the manager knows which still live.
struct MadeEnvironment {
  host::Link link;  // {environment, next}
  MadeEnvironment* next;
};

struct EnvMgrFields {
  host::HostWords host;  // filled by ZUN.ZUN; not used here
  PrintContext* print_context;
  host::Object* string_manager;
  host::Object* style_template;
  host::Object* base_style_element;
  host::Object* base_environment;
  host::AttributeItem* base_slots;
  host::Link override_link;  // in the chain of the current override source
  host::Object* override_environment;
  host::AttributeItem* override_slots;
  host::Object* current_environment;
  host::AttributeItem* current_resolved;
  host::Object* font_dictionary;
  host::Object* colour_dictionary;
  CacheEntry cache[cache_size];  // entry 0 the most recently used
  int32_t cache_count;
  host::Link link_nodes[cache_size];
  int32_t style_mapping;         // 1879
  int32_t text_colour_holder;    // a one-word colour record: the device's default text colour id
  host::Link stack[stack_size];  // {environment, next}: each a link in its environment's chain
  int32_t depth;                 // may pass stack_size: the rest are overflow slots
  uint8_t unfound[32];           // one bit per hash of a style name not found
  host::Object* output_agent;
  OverflowSlot* overflow;
  int32_t string_manager_owned;  // made here rather than taken from the output agent
  MadeEnvironment* made;         // the environments made for elements that may still live
  // Where the GENDOC.ENVIRONMENT part lies in an environment of the last class met, so that
  // its stale flag and resolved slots are read without a get per start and end.
  PartPlace environment_place;
  // The list the last start or end walked whole, and how many items of the current
  // environment (853) and of its resolved slots (852) it held: the document that sent it learns
  // whether its own walk for the caller's items of those codes would find any.
  const host::AttributeItem* walked_list;
  int32_t walked_count;
  int32_t walked_answers;
};

// The hash of a style name that the unfound-style set is kept by (0-255): characters taken
// as signed bytes, arithmetic in 32-bit signed integers.
constexpr int32_t style_name_hash(const char* name, int32_t length) {
  if (!name || length <= 0) return 0;
  const auto at = [&](int32_t i) {
    return static_cast<int32_t>(static_cast<signed char>(name[i]));
  };
  int32_t h = length + 2 * at(0) + 128 * at(length - 1);
  if (length > 3) h += 8 * at(1) + 16 * at(2) + 32 * at(3);
  return (h + (h >> 8)) & 255;
}

}  // namespace kel::gendoc

host::Status envmgr(host::ClassLoadRequest* request);
