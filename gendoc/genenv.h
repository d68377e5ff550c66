// GENDOC.ENVIRONMENT: the style of one document element in 67 numbered style slots, the
// specified ones (from the style element, the element's own attributes and an override) and
// the resolved ones (what a destination makes of them: its environment class supplies
// `resolve`). Destination environments derive from it and read these fields.
#pragma once
#include <cstdint>

#include "common/classarg.h"
#include "common/prtctx.h"
#include "host/codes.h"
#include "host/objects.h"
#include "host/output.h"
#include "host/styles.h"

namespace kel::gendoc {

namespace env_selector {
constexpr int32_t reset = 196;
constexpr int32_t bind = host::selector::bind;
constexpr int32_t release = host::selector::release;
constexpr int32_t set_style = host::selector::set_style;
constexpr int32_t overlay = 870;
constexpr int32_t resolve = 878;  // declared here, supplied by the destination's class
constexpr int32_t resolve_rules = 879;
}  // namespace env_selector

namespace env_attr {
constexpr int16_t event_selector = 132;  // the document event that started the element
constexpr int16_t overlay_count = 211;   // overlay's answer: attributes it counted
constexpr int16_t percent_base = 278;
constexpr int16_t resolved = 852;  // 75 resolved slots
constexpr int16_t environment = 853;
constexpr int16_t specified = 864;        // 75 specified slots
constexpr int16_t owner = 866;            // the string manager that gives the value pool
constexpr int16_t manager = 867;          // the environment manager
constexpr int16_t overlay_items = 870;    // the element's attributes
constexpr int16_t override_slots = 1830;  // a second slot array, overlaid last
constexpr int16_t copy_slots = 1842;      // specified slots to start from
constexpr int16_t no_resolve = 1843;
constexpr int16_t defaults_mode = 2235;  // in an overlay list: the items after it are defaults
constexpr int16_t no_defaults = 2342;
constexpr int16_t stale = 2380;  // the manager drops a stale environment from its cache
}  // namespace env_attr

// Items of the slot arrays beyond the 67 slots.
namespace env_item {
constexpr int32_t rules = 68;                    // resolved: {679, int, the frame and rules bits}
constexpr int32_t justification_defaulted = 69;  // specified: the value word is the flag
constexpr int32_t vertical_defaulted = 70;       // specified
constexpr int32_t self = 71;                     // resolved: {0, object, the environment}
constexpr int32_t tallest_font = 72;             // resolved: raised by the cells' column measure
}  // namespace env_item

// Origin words of specified slots.
namespace origin {
constexpr int32_t none = 0;     // not set by an overlay
constexpr int32_t element = 1;  // the element's own attributes (defaults mode)
constexpr int32_t overlay = 2;  // an overlay of slots
}  // namespace origin

// A clear request: an overlaid item whose per-item word, masked, is this empties its slot.
constexpr uint32_t clear_request = 0x8038;

// Frame and rules bits of resolve_rules.
namespace rules_bits {
constexpr int32_t frame_left = 1;
constexpr int32_t frame_right = 2;
constexpr int32_t frame_above = 4;
constexpr int32_t frame_below = 8;
constexpr int32_t rules_cols = 0x2000;
constexpr int32_t rules_rows = 0x4000;
constexpr int32_t rules_groups = 0x8000;
constexpr int32_t rules_any = 0xE000;
constexpr int32_t spacing_made = 0x20000;
}  // namespace rules_bits

struct EnvironmentFields {
  host::HostWords host;  // filled by ZUN.ZUN; not used here
  PrintContext* print_context;
  host::AttributeItem specified[host::style::slot_items];
  host::AttributeItem resolved[host::style::slot_items];
  int32_t reference_count;
  host::Link owner_link;  // in the chain of the string manager that gave the value pool
  int32_t percent_base;   // 278
  int32_t spare;
  host::Object* manager;
  int32_t event_selector;
  int32_t no_defaults;
  int32_t stale;
};

// The value pool of an environment's strings and values (specified item 0).
inline host::PoolObject* value_pool(const EnvironmentFields& f) {
  return static_cast<host::PoolObject*>(f.specified[0].value.address);
}

// Holds on environments whose bind and release are this class's own, counted in their fields
// without a send: the environment manager takes and lets go of one at every element. The class
// met last is kept, with whether its routines are these.
struct CountedEnvironments {
  KeptClass met;
  void* owner = nullptr;  // the class argument of this class's routines, null: not counted here
};
EnvironmentFields* counted_environment_class(host::Object* environment, CountedEnvironments& kept);
inline EnvironmentFields* counted_environment(host::Object* environment,
                                              CountedEnvironments& kept) {
  if (environment && kept.met.holds(environment->class_node))
    return kept.owner ? &instance_data<EnvironmentFields>(environment, kept.owner) : nullptr;
  return counted_environment_class(environment, kept);
}
// A bind, counted in place where it may be.
host::Status hold_environment(host::Object* environment, CountedEnvironments& kept);
// A release, counted in place where it is not the last hold (the last one's release deletes).
host::Status let_go_environment(host::Object* environment, CountedEnvironments& kept);

// The letter an automatic justification ('A') stands for: 'L' when the CENTER option reads
// 0, else 'C'; *status is the option read's (a failed read gives 'C').
char automatic_justification(host::Status* status);

}  // namespace kel::gendoc

host::Status genenv(host::ClassLoadRequest* request);
