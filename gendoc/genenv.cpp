// GENDOC.ENVIRONMENT: filling the specified slots (reset, a copy, a style element, overlays of
// attribute lists with the justification defaults), the reference count, and the frame and
// rules bits that paged destinations read after their own resolve.
#include "gendoc/genenv.h"

#include <cstddef>
#include <cstring>

#include "common/attrs.h"
#include "common/classarg.h"
#include "common/classload.h"
#include "common/links.h"
#include "common/sizevalue.h"
#include "common/wobmth.h"
#include "gendoc/genshare.h"
#include "host/hostclasses.h"
#include "host/services.h"

namespace kel::gendoc {

namespace {

using host::AttributeItem;
using host::Object;
using host::Status;
namespace st = host::style;

constexpr int32_t centre_option = 4117;  // CENTER
constexpr int32_t centre_option_length = 516;  // what the option read is given as name length
constexpr int32_t value_pool_block = 512;

EnvironmentFields& fields(void* object, void* class_argument) {
  return instance_data<EnvironmentFields>(object, class_argument);
}

// The byte goes through uint8_t before it indexes the table, so a character above 127 cannot
// become a negative index.
char upper(int64_t c) {
  return static_cast<char>(v_global_gcb_anchor->upper_case[static_cast<uint8_t>(c)]);
}

// Reads the value without looking at the item's type, so callers test the type first; an unset
// slot has no character to read.
char slot_char(const AttributeItem& item) { return static_cast<char>(item.value.integer); }

// A resolved length: an integer of device units, or a double a destination left there.
int32_t resolved_value(const AttributeItem& item) {
  // A real is cut towards zero, so 2.9 units count as 2.
  return item.type == host::type::real ? static_cast<int32_t>(item.value.real)
                                       : static_cast<int32_t>(item.value.integer);
}
// The item keeps the type the destination left in it, because resolved_value chooses by that type
// which member of the value to read back.
void set_resolved_value(AttributeItem& item, int32_t value) {
  if (item.type == host::type::real) {
    item.value.real = value;
  } else {
    item.value.integer = value;
  }
}

AttributeItem self_item(Object* self) { return object_item(host::attr::positional, self); }

// Zeroed memory from the environment's value pool (zunsmem is handed the pool's first word).
Status value_memory(EnvironmentFields& f, int32_t length, void** block) {
  // Memory taken here is not freed piece by piece: values that a later overlay replaces stay in
  // the pool until delete hands the whole pool back.
  host::PoolObject* pool = value_pool(f);
  if (!pool) return host::status::no_such_pool;
  return zunsmem(reinterpret_cast<void*>(pool->allocate), pool, block, &length, 0);
}

// ---- new

Status environment_new(void* info, void* class_argument, int32_t, int32_t count,
                       AttributeItem* list) {
  // Item 0 is where the new object's address is answered, so the creator's named items are
  // searched from item 1 on.
  AttributeItem* rest = count > 1 ? list + 1 : nullptr;
  const int32_t rest_count = count > 1 ? count - 1 : 0;
  const AttributeItem* owner_item = find_item(rest, rest_count, env_attr::owner);
  auto* owner = owner_item ? static_cast<Object*>(item_object(*owner_item)) : nullptr;
  // Tested before the parent's new, so a request without an owner fails with no object made.
  if (!owner) return host::status::bad_request;

  // 1. The parent's part.
  Status status = parent_new(info, class_argument, count, list);
  if (host::failed(status)) return status;
  auto* self = static_cast<Object*>(list[0].value.address);
  EnvironmentFields& f = fields(self, class_argument);

  // 2. What the creator gives; the environment enters the string manager's chain.
  const auto integer = [&](int16_t code) {
    // An absent item reads as 0. Leaving out no_defaults therefore keeps the justification
    // defaults on, and leaving out no_resolve lets the resolve run.
    const AttributeItem* item = find_item(rest, rest_count, code);
    return item ? item_int(*item) : 0;
  };
  if (const AttributeItem* context = find_item(rest, rest_count, host::attr::print_context))
    f.print_context = static_cast<PrintContext*>(item_object(*context));
  // The first reference belongs to the creator, whose release deletes the environment if nobody
  // has bound it in between.
  f.reference_count = 1;
  // Delete finds the string manager again through this link, both to give the pool back and to
  // leave the chain.
  link_at_head(owner, &f.owner_link);
  f.percent_base = integer(env_attr::percent_base);
  if (const AttributeItem* manager = find_item(rest, rest_count, env_attr::manager))
    f.manager = static_cast<Object*>(item_object(*manager));
  f.event_selector = integer(env_attr::event_selector);
  f.no_defaults = integer(env_attr::no_defaults);

  // 3. A value pool from the string manager.
  ItemList pool_request{pointer_item(host::attr::positional, nullptr),
                        pointer_item(host::attr::owner_pool, self->pool),
                        value_item(host::string_manager::block_size, value_pool_block)};
  // The null address in item 0 of the request is where the pool is answered; it is kept in a local
  // until the slots have been filled.
  status = send_attributes(owner, host::string_manager::give_value_pool, pool_request);
  if (host::failed(status)) return status;

  // 4, 5. The specified slots: a copy, or reset.
  const AttributeItem* copy = find_item(rest, rest_count, env_attr::copy_slots);
  // A copy item with a null array counts as no copy, and the slots are reset instead.
  if (copy && item_items(*copy)) {
    // Only the items are copied. Text and sizes they point to stay where the source environment
    // put them.
    std::memcpy(f.specified, item_items(*copy), sizeof f.specified);
  } else {
    status = send_nothing(self, env_selector::reset);
    if (host::failed(status)) return status;
  }
  // This has to follow the copy, which overwrites item 0 with the source's pool. Reset starts at
  // item 1, so the pool stored here survives every later reset.
  f.specified[0] = pointer_item(host::attr::positional, item_object(pool_request[0]));
  f.resolved[env_item::self] = self_item(self);

  // 6. The element's own attributes, as defaults.
  if (const AttributeItem* element = find_item(rest, rest_count, env_attr::overlay_items)) {
    // The mode item stands before the element's items because overlay changes mode when it meets
    // it, and items ahead of it would be taken as ordinary overlays.
    ItemList overlay{int_item(env_attr::overlay_count, 0), int_item(env_attr::defaults_mode, 1),
                     continuation_item(item_items(*element), item_count(*element))};
    status = send_attributes(self, env_selector::overlay, overlay);
    if (host::failed(status)) return status;
    // The caller's own item is rewritten with the number of element attributes that had a slot.
    if (AttributeItem* answer = find_item(rest, rest_count, env_attr::overlay_count))
      *answer = int_item(env_attr::overlay_count, item_int(overlay[0]));
  }

  // 7. An override source's slots; a null array is no override.
  const AttributeItem* override_slots = find_item(rest, rest_count, env_attr::override_slots);
  if (override_slots && item_items(*override_slots)) {
    // Runs after the element's attributes, so an override replaces them. No mode item is sent, so
    // the slots it sets are marked origin::overlay and a clear request can empty a slot.
    status =
        wobmth(self, nullptr, env_selector::overlay, st::slot_items, item_items(*override_slots));
    if (host::failed(status)) return status;
  }

  // 8. The destination's resolution.
  if (integer(env_attr::no_resolve) == 0) {
    // Sent to the object itself, so the destination's class answers it. It comes after every
    // overlay, since it works from the finished specified slots.
    status = send_nothing(self, env_selector::resolve);
    if (host::failed(status)) return status;
  }

  // 9. The caller's answers.
  if (AttributeItem* answer = find_item(rest, rest_count, env_attr::resolved))
    *answer = list_item(env_attr::resolved, f.resolved, st::slot_items);
  // Both answers refer to the environment's own arrays, so they show later changes and are good
  // only while the environment lives.
  if (AttributeItem* answer = find_item(rest, rest_count, env_attr::specified))
    *answer = list_item(env_attr::specified, f.specified, st::slot_items);
  return status;
}

// ---- delete

// The value pool goes back and the environment leaves the string manager's chain whatever
// the string manager answers: a link left in the chain would outlive the environment.
Status environment_delete(void* object, void* class_argument, int32_t, int32_t count,
                          AttributeItem* list) {
  EnvironmentFields& f = fields(object, class_argument);
  Status returned = host::status::ok;
  if (auto* owner = static_cast<Object*>(f.owner_link.owner)) {
    // The specified slots' text and sizes lie in this pool, so no slot value may be read after
    // this point.
    ItemList give_back{pointer_item(host::attr::positional, value_pool(f))};
    returned = send_attributes(owner, host::string_manager::take_value_pool, give_back);
  }
  unlink(&f.owner_link);
  // The parent's delete comes last because the link and the slots above lie in the object it takes
  // down.
  const Status status = parent_delete(object, class_argument, count, list);
  // When both steps fail, the string manager's failure is the one reported.
  return host::failed(returned) ? returned : status;
}

// ---- reset, bind, release

Status environment_reset(void* object, void* class_argument, int32_t, int32_t, AttributeItem*) {
  // Sets both arrays to "nothing given": type 0 marks an unset slot. The codes are then written
  // back, because overlay keeps the code it finds in a slot. Item 0 is left alone, and pool memory
  // used by the old values is not returned here.
  EnvironmentFields& f = fields(object, class_argument);
  for (AttributeItem* slots : {f.specified, f.resolved}) {
    std::memset(slots + 1, 0, sizeof(AttributeItem) * (st::slot_items - 1));
    for (int32_t i = 1; i <= st::slot_count; ++i) slots[i].code = st::slots[i].code;
  }
  return host::status::ok;
}

Status environment_bind(void* object, void* class_argument, int32_t, int32_t, AttributeItem*) {
  // Each bind has to be matched by one release, or the count never comes down to the deleting
  // step.
  ++fields(object, class_argument).reference_count;
  return host::status::ok;
}

Status environment_release(void* object, void* class_argument, int32_t, int32_t count,
                           AttributeItem* list) {
  EnvironmentFields& f = fields(object, class_argument);
  // The comparison sees the count before the decrement: from 3 it falls to 2 and nothing more
  // happens, from 1 it falls to 0 and the delete follows.
  if (f.reference_count-- != 1) return host::status::ok;
  auto* self = static_cast<Object*>(object);
  // Goes through the class's delete slot, so a derived class's own delete runs first if it has
  // one. The fields must not be touched after this call.
  return host::call_slot(self->class_node->delete_slot, self, host::selector::delete_object, count,
                         list);
}

}  // namespace

// Decides whether holders may change the count directly instead of sending bind and release. That
// is right only if both selectors still lead to the routines above; for a class that overrides
// either one the answer is null and the messages must be sent.
EnvironmentFields* counted_environment_class(Object* environment, CountedEnvironments& kept) {
  if (!environment || !environment->class_node) return nullptr;
  const host::ClassNode* node = environment->class_node;
  kept.met.take(node);
  const host::DispatchEntry* bound = host::find_method(node, env_selector::bind);
  const host::DispatchEntry* released = host::find_method(node, env_selector::release);
  const auto runs = [](const host::DispatchEntry* e, host::MethodRoutine routine) {
    return e && e->routine && reinterpret_cast<host::MethodRoutine>(e->routine->code) == routine;
  };
  // The owners must agree as well, because the owning class is the class argument by which the
  // instance data, and so the count, is found.
  kept.owner = runs(bound, &environment_bind) && runs(released, &environment_release) &&
                       bound->owner == released->owner
                   ? bound->owner
                   : nullptr;
  return kept.owner ? &fields(environment, kept.owner) : nullptr;
}

// Adds a reference either way: directly when the class uses the plain counting, otherwise by a
// bind message.
Status hold_environment(Object* environment, CountedEnvironments& kept) {
  if (EnvironmentFields* f = counted_environment(environment, kept)) {
    ++f->reference_count;
    return host::status::ok;
  }
  return send_nothing(environment, env_selector::bind);
}

Status let_go_environment(Object* environment, CountedEnvironments& kept) {
  // The last reference is not dropped here. With a count of 1 the release message is sent, since
  // only that path deletes the object; a count of 3 simply becomes 2.
  if (EnvironmentFields* f = counted_environment(environment, kept); f && f->reference_count != 1) {
    --f->reference_count;
    return host::status::ok;
  }
  return send_nothing(environment, env_selector::release);
}

namespace {

// ---- set_style

// The width or height of a pair given alone stands for both; only the value word moves.
void pair_defaults(AttributeItem* slots, int32_t a, int32_t b) {
  // With 120 in one slot and 0 in the other, both end at 120. Two values that are both non-zero,
  // or both 0, are left as they are.
  if (slots[a].value.integer != 0 && slots[b].value.integer == 0) {
    slots[b].value = slots[a].value;
  } else if (slots[a].value.integer == 0 && slots[b].value.integer != 0) {
    slots[a].value = slots[b].value;
  }
}

// Refills an existing environment from another style element. The reset empties the resolved slots
// too and no resolve is sent here, so the caller has to send it before reading resolved values.
Status environment_set_style(void* object, void* class_argument, int32_t, int32_t count,
                             AttributeItem* list) {
  auto* self = static_cast<Object*>(object);
  EnvironmentFields& f = fields(self, class_argument);
  Status status = send_nothing(self, env_selector::reset);
  if (host::failed(status)) return status;
  f.resolved[env_item::self] = self_item(self);
  Object* element = count > 0 && list ? static_cast<Object*>(item_object(list[0])) : nullptr;
  // Without an element the environment is left reset, which counts as success.
  if (!element) return host::status::ok;

  const AttributeItem* second =
      count > 1 ? find_item(list + 1, count - 1, host::attr::style) : nullptr;
  if (second) {
    // A second style goes along as a named item beside the slot array; without one, the shorter
    // call below passes the array alone.
    ItemList fill{list_item(host::attr::positional, f.specified, st::slot_items),
                  object_item(host::attr::style, item_object(*second))};
    status = send_attributes(element, st::fill_slots, fill);
  } else {
    status = wobmth(element, nullptr, st::fill_slots, st::slot_items, f.specified);
  }
  if (host::failed(status)) return status;

  constexpr int32_t cell_width = 25, cell_height = 26, output_width = 29, output_height = 35;
  // Done after the fill, so a value the element gave itself is never replaced by its partner's.
  pair_defaults(f.specified, cell_height, output_height);
  pair_defaults(f.specified, cell_width, output_width);
  return host::status::ok;
}

// ---- overlay

bool is_clear_request(const AttributeItem& item) {
  // The mask keeps bit 31 and the low 22 bits. Two words that differ only in bits 22 to 30 are
  // therefore treated alike.
  return (static_cast<uint32_t>(item.word) & 0x803FFFFFu) == clear_request;
}

// The slot an overlaid item sets: justification and link codes by name, the rest through
// gen_fast_path; 0 for none.
int32_t overlay_slot(int16_t code) {
  switch (code) {
    case 273:
      return 49;
    case 274:
      return 51;
    case 551:
      return 22;
    case 789:
      return 23;
    default:
      return st::slot_of(code);
  }
}

// Overlay works in two passes. The walk puts each item into its slot and notes whether a
// justification was given; only then are the defaults worked out, because they depend on the final
// state of both the justification slot and its default slot, whatever order the items came in.
Status environment_overlay(void* object, void* class_argument, int32_t, int32_t count,
                           AttributeItem* list) {
  EnvironmentFields& f = fields(object, class_argument);
  AttributeItem* s = f.specified;
  // These marks are items of the specified array itself, so an environment made by copying the
  // slots inherits them. A mark of 1 says that the justification now in the slot came from a
  // default and may be replaced by a newer one.
  AttributeItem& justification_defaulted = s[env_item::justification_defaulted];
  AttributeItem& vertical_defaulted = s[env_item::vertical_defaulted];
  constexpr int32_t just = 49, just_default = 50, vjust = 51, vjust_default = 52;

  // 1, 2. Each item into its slot.
  bool defaults_mode = false;
  int32_t counted = 0;
  bool just_given = false, vjust_given = false;
  int32_t just_origin = 0, vjust_origin = 0;
  AttributeItem* result = nullptr;
  Status status = host::status::ok;
  host::walk_items(list, count, [&](AttributeItem& item) {
    if (item.code == env_attr::overlay_count) {
      result = &item;
      return true;
    }
    // The presence of the item switches the mode, its value is not read, and it holds for the
    // items that follow it.
    if (item.code == env_attr::defaults_mode) {
      defaults_mode = true;
      return true;
    }
    const int32_t slot = overlay_slot(item.code);
    // Codes without a slot are passed over and not counted, so callers may hand in lists that also
    // carry other attributes.
    if (slot == 0) return true;
    const int32_t origin = defaults_mode ? origin::element : origin::overlay;
    // A given justification takes the "defaulted" mark off. For slot 49 any code that leads there
    // does so; for slot 51 only code 274 does.
    if (slot == just) {
      justification_defaulted.value.integer = 0;
      just_given = true;
      just_origin = origin;
    } else if (slot == vjust && (item.code == 274)) {
      vertical_defaulted.value.integer = 0;
      vjust_given = true;
      vjust_origin = origin;
    }
    // Counts items that have a slot, even one of type 0 that changes nothing below.
    ++counted;
    AttributeItem& target = s[slot];
    // Kept aside because a clear wipes the whole item, and because the incoming code can differ
    // from the slot's, as 273 does for slot 49.
    const int16_t code = target.code;

    // An integer for a slot that holds no integer is a size without a unit.
    if (item.type == host::type::int32 && (slot < 54 || slot > 66)) {
      // Slots 54 to 66 take integers as they are. Elsewhere an integer 12 becomes a SizeValue of
      // 12.0 in pool memory; the block comes zeroed, so its other members stay 0.
      void* block = nullptr;
      status = value_memory(f, static_cast<int32_t>(sizeof(SizeValue)), &block);
      if (host::failed(status)) return false;
      auto* size = static_cast<SizeValue*>(block);
      size->value = static_cast<double>(item_int(item));
      target = address_item(code, size);
      target.word = origin;
      return true;
    }
    // An element's own attributes cannot clear a slot; only an overlay can.
    const bool clear = !defaults_mode && is_clear_request(item);
    // An item without a value leaves the slot's value and origin as they were.
    if (item.type == 0 && !clear) return true;
    if (clear) {
      // The slot becomes unset, but the lines below give it back its code and record the origin.
      target = {};
    } else if (item.type == host::type::string) {
      // The text is copied into the environment's pool, so the slot does not depend on the
      // caller's memory after the call.
      const std::string_view text = item_text(item);
      void* block = nullptr;
      status = value_memory(f, static_cast<int32_t>(text.size()), &block);
      if (host::failed(status)) return false;
      if (!text.empty()) std::memcpy(block, text.data(), text.size());
      target =
          string_item(code, static_cast<const char*>(block), static_cast<int32_t>(text.size()));
    } else {
      // Other types are taken over as they stand; anything the value points to is not copied.
      target.type = item.type;
      target.value = item.value;
      target.length = item.length;
      target.pointer = item.pointer;
    }
    target.code = code;
    target.word = origin;
    return true;
  });
  // When pool memory runs out, the slots set so far stay set, but no defaults are applied and the
  // count is not answered.
  if (host::failed(status)) return status;

  // 3. Justification defaults.
  Status option_status = host::status::ok;
  if (!f.no_defaults) {
    const bool automatic =
        (s[just].type && upper(s[just].value.integer) == 'A') ||
        (!s[just].type && s[just_default].type && upper(s[just_default].value.integer) == 'A');
    // 'A' stands either in the justification slot itself or, when that is unset, in its default
    // slot. In both cases the letter is replaced by the 'L' or 'C' that automatic_justification
    // answers.
    bool centre_default = automatic;
    bool explicit_just = false;
    if (!automatic) {
      // With slot 49 unset and a default of 'L' in slot 50, slot 49 becomes 'L' and is marked. If
      // a later overlay brings a default of 'R', the mark is still 1 and slot 49 follows to 'R'.
      // Without the mark, the 'L' would pass for a given value and stay.
      if (justification_defaulted.value.integer || !s[just].type || slot_char(s[just]) == 0) {
        justification_defaulted.value.integer = 1;
        if (s[just_default].type && slot_char(s[just_default]) != 0) {
          s[just] = s[just_default];
        } else {
          // Neither a value nor a default: handled like 'A'.
          centre_default = true;
        }
      } else {
        explicit_just = true;
      }
    }
    if (centre_default)
      s[just] = char_item(st::slots[just_default].code, automatic_justification(&option_status));
    // Filling in a default replaced the whole item, and its origin with it. If this overlay did
    // give a justification, such as 'A', the slot gets that item's origin back.
    if (!explicit_just && just_given) s[just].word = just_origin;
    // The vertical justification follows the same rule but has no automatic choice: without a
    // default the slot stays as it is.
    if (vertical_defaulted.value.integer || !s[vjust].type || slot_char(s[vjust]) == 0) {
      vertical_defaulted.value.integer = 1;
      if (s[vjust_default].type && slot_char(s[vjust_default]) != 0) s[vjust] = s[vjust_default];
      if (vjust_given) s[vjust].word = vjust_origin;
    }
  }

  // 4. The count.
  if (result) *result = int_item(env_attr::overlay_count, counted);
  // A failed option read is reported only here, after the slots and the count are complete.
  return option_status;
}

// ---- resolve_rules

int32_t frame_bits(std::string_view frame) {
  // One letter settles most words, in either case. B and V need the second: BOX and BORDER give
  // all of 15 but BELOW one side, and VSIDES gives left and right but VOID nothing. An empty or
  // unknown word gives 0.
  const char first = frame.empty() ? 0 : upper(frame[0]);
  const char second = frame.size() > 1 ? upper(frame[1]) : 0;
  switch (first) {
    case 'A':
      return rules_bits::frame_above;
    case 'B':
      return second == 'O' ? 15 : rules_bits::frame_below;
    case 'H':
      return rules_bits::frame_above | rules_bits::frame_below;
    case 'L':
      return rules_bits::frame_left;
    case 'R':
      return rules_bits::frame_right;
    case 'V':
      return second == 'S' ? rules_bits::frame_left | rules_bits::frame_right : 0;
    default:
      return 0;
  }
}

int32_t rules_of(std::string_view rules) {
  // The first letter is enough. ROWS brings the group rules with it while COLS does not; NONE,
  // like any unknown word, gives 0.
  switch (rules.empty() ? 0 : upper(rules[0])) {
    case 'A':
      return rules_bits::rules_any;
    case 'C':
      return rules_bits::rules_cols;
    case 'G':
      return rules_bits::rules_groups;
    case 'R':
      return rules_bits::rules_rows | rules_bits::rules_groups;
    default:
      return 0;
  }
}

// Turns the frame and rules words into one set of bits in the resolved rules item. It must run
// after the destination's resolve, because it reads the resolved border width and may then change
// that width and the cell spacing.
Status environment_resolve_rules(void* object, void* class_argument, int32_t, int32_t,
                                 AttributeItem*) {
  EnvironmentFields& f = fields(object, class_argument);
  // Without a print context the resolved slots are left untouched.
  if (!f.print_context) return host::status::ok;
  constexpr int32_t frame = 10, rules = 11, border_width = 24, cell_spacing = 27;
  const bool table_start = f.print_context->table_start != 0;
  const AttributeItem* s = f.specified;
  AttributeItem* r = f.resolved;
  // Whether something was given is judged from the specified slots, its size from the resolved
  // ones. A width that merely resolved to 0 is thus told apart from a 0 that was asked for.
  const bool has_frame = s[frame].type != 0;
  const bool has_rules = s[rules].type != 0;
  const bool border_given = s[border_width].type != 0;
  const int32_t width = resolved_value(r[border_width]);

  // 1. Frame.
  int32_t bits = 0;
  if (has_frame) {
    // A given frame word decides alone, even when it yields no bits; the implied full frame is for
    // a table start without one.
    bits = frame_bits(item_text(s[frame]));
  } else if (table_start && (has_rules || (width != 0 && border_given))) {
    bits = 15;
  }
  // 2. Rules.
  if (has_rules) {
    bits |= rules_of(item_text(s[rules]));
  } else if (table_start) {
    // No rules word at a table start: a non-zero given border implies all rules. Otherwise a frame
    // implies them, so BOX with its 15 meets both tests and gets column and row rules.
    if (width != 0 && border_given) {
      bits |= rules_bits::rules_any;
    } else if (has_frame) {
      if (bits & 3) bits |= rules_bits::rules_cols;
      if (bits & 0xC) bits |= rules_bits::rules_rows;
    }
  }
  // 3. A border width of 0 takes every line away.
  if (border_given && width == 0) bits = 0;
  // 4. Spacing and border width.
  if (table_start) {
    if ((bits & rules_bits::rules_any) && resolved_value(r[cell_spacing]) == 0) {
      // Whole-number division: a size_resolution of 600 gives a spacing of 4, and one below 150
      // gives 0. The bit added next records that the spacing was made here and not asked for.
      set_resolved_value(r[cell_spacing], f.print_context->size_resolution / 150);
      bits |= rules_bits::spacing_made;
    }
  } else {
    // Away from a table start, a border width or spacing that was not specified is set to 0,
    // whatever the destination resolved it to.
    if (!border_given) set_resolved_value(r[border_width], 0);
    if (!s[cell_spacing].type) set_resolved_value(r[cell_spacing], 0);
  }
  // 5.
  r[env_item::rules] = int_item(st::slots[rules].code, bits);
  return host::status::ok;
}

using kel::Registration;
// Resolve is declared without a routine: a derived class has to supply it, since new sends it
// unless the creator sets no_resolve.
constexpr MethodRegistration methods[] = {
    {host::selector::new_object, &environment_new, host::registration::class_method},
    {host::selector::delete_object, &environment_delete},
    {env_selector::reset, &environment_reset},
    {env_selector::bind, &environment_bind},
    {env_selector::release, &environment_release},
    {env_selector::set_style, &environment_set_style},
    {env_selector::overlay, &environment_overlay},
    {env_selector::resolve, nullptr, host::registration::instance_method, Registration::declared},
    {env_selector::resolve_rules, &environment_resolve_rules},
};

// A slot array is served in place: a get answers its 75 items.
constexpr host::AttributeTableEntry slots_field(int16_t code, size_t offset) {
  return {.code = code,
          .offset = static_cast<int32_t>(offset),
          .flags = host::attribute_flags::ordinary,
          .type = host::type::fixed_array,
          .count = st::slot_items,
          .element_size = sizeof(AttributeItem)};
}

constexpr host::AttributeTableEntry attributes[] = {
    field(env_attr::stale, offsetof(EnvironmentFields, stale), host::type::int32),
    slots_field(env_attr::specified, offsetof(EnvironmentFields, specified)),
    slots_field(env_attr::resolved, offsetof(EnvironmentFields, resolved)),
    field(env_attr::percent_base, offsetof(EnvironmentFields, percent_base), host::type::int32),
    field(env_attr::event_selector, offsetof(EnvironmentFields, event_selector), host::type::int32),
};

}  // namespace

// Answers 'L' only if the option was read and its whole part is 0; a value of 1 gives 'C'. A
// failed read also gives 'C', with the failure left in status for the caller to pass on.
char automatic_justification(Status* status) {
  double centre = 0;
  *status = xyrngef(centre_option, nullptr, centre_option_length, &centre, 0,
                    v_global_gcb_anchor->task->context);
  return !host::failed(*status) && static_cast<int64_t>(centre) == 0 ? 'L' : 'C';
}

}  // namespace kel::gendoc

host::Status genenv(host::ClassLoadRequest* request) {
  using namespace kel::gendoc;
  // The instance size has to cover EnvironmentFields, because the attribute table's offsets and
  // the methods both reach into that structure.
  return kel::load_class(request, {.name_space = "GENDOC",
                                   .class_name = "ENVIRONMENT",
                                   .parent = "ZUN.ZUN",
                                   .module_names = module_names,
                                   .class_flags = 1,
                                   .instance_size = sizeof(EnvironmentFields),
                                   .methods = methods,
                                   .attributes = attributes});
}
