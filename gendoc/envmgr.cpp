// GENDOC.ENV_MGR: the environment stack, the cache of recent environments, the style name
// look-up with its record of names not found, the style sheet of a style template, the
// print context's default font and colours, and the font and colour dictionaries.
#include "gendoc/envmgr.h"

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "common/attrs.h"
#include "common/classarg.h"
#include "common/classload.h"
#include "common/links.h"
#include "common/sizevalue.h"
#include "common/zuntf.h"
#include "gendoc/genclr.h"
#include "gendoc/genenv.h"
#include "gendoc/genshare.h"
#include "host/hostclasses.h"
#include "host/services.h"
#include "host/styles.h"

namespace kel::gendoc {

namespace {

using host::AttributeItem;
using host::Object;
using host::Status;
namespace st = host::style;
namespace coll = host::collection;

constexpr int32_t string_manager_block = 8192;
constexpr char overflow_line[] = "ZUN: Environment stack overflow";
constexpr char underflow_line[] = "ZUN: Environment stack underflow";
constexpr int32_t message_set = 580;
constexpr int32_t unfound_style_message = 389;

EnvMgrFields& fields(void* object, void* class_argument) {
  return instance_data<EnvMgrFields>(object, class_argument);
}

// The message carries no items. The cache disregards the answer to its bind and release messages,
// while write_one_style passes the answer to env_end on to its caller.
Status send_to(Object* object, int32_t selector) { return send_nothing(object, selector); }

// The environments taken and let go at every element's start and end.
CountedEnvironments counted_environments;

// The GENDOC.ENVIRONMENT part of an environment; null for an object of no such class.
EnvironmentFields* environment_part(EnvMgrFields& f, Object* environment) {
  return placed_part<EnvironmentFields>(f.environment_place, environment, "GENDOC", "ENVIRONMENT");
}

// The environment's stale flag and resolved slots, as its gets answer them: read from its
// fields when it is a GENDOC.ENVIRONMENT.
bool stale(EnvMgrFields& f, Object* environment) {
  // The part's own field spares an attribute request, which matters because cache_hit asks this
  // for each entry it looks at. For an object of another class the flag is asked for as an
  // attribute, and a request that fails counts as not stale, so the entry stays usable.
  if (const EnvironmentFields* part = environment_part(f, environment)) return part->stale != 0;
  ItemList flag{result_item(env_attr::stale, host::type::int32)};
  return !host::failed(get_attributes(environment, flag)) && item_int(flag[0]) != 0;
}

AttributeItem* resolved_slots(EnvMgrFields& f, Object* environment) {
  // Null for no environment lets the callers pass on whatever pop gave them: the current slots
  // then become null together with the current environment.
  if (!environment) return nullptr;
  if (EnvironmentFields* part = environment_part(f, environment)) return part->resolved;
  ItemList slots{result_item(env_attr::resolved, host::type::item_list)};
  if (host::failed(get_attributes(environment, slots))) return nullptr;
  return item_items(slots[0]);
}

// ---- the stack

void push(Object* self, EnvMgrFields& f, Status& status) {
  status = host::status::ok;
  // The depth counts fixed and overflow slots together. With every fixed slot taken, depth equals
  // stack_size, so the next environment goes into an overflow slot and depth becomes stack_size +
  // 1. The caller must have a current environment, since the slot is linked into that
  // environment's chain.
  if (f.depth >= stack_size) {
    // Past the fixed stack the environment is still kept, so that every end finds its own.
    xebug(overflow_line);
    auto* slot = static_cast<OverflowSlot*>(
        self->pool->allocate(self->pool, sizeof(OverflowSlot), host::pool_flags::zero_fill));
    if (!slot) {
      status = host::status::no_memory;
      return;
    }
    // Overflow slots form a list with the newest first, which is the order pop needs to take them
    // off again.
    slot->below = f.overflow;
    f.overflow = slot;
    link_at_head(f.current_environment, &slot->link);
  } else {
    link_at_head(f.current_environment, &f.stack[f.depth]);
  }
  // The depth rises only once the slot is linked. When no overflow slot can be had it stays as it
  // was, and start returns before setting pushed, so the failed push is never popped.
  ++f.depth;
}

// The environment of the top slot (null when it vanished), the slot taken off.
Object* pop(Object* self, EnvMgrFields& f) {
  // The caller must see to it that depth is above 0. Counting down first makes depth the index of
  // the top slot: from 3 it becomes 2 and stack[2] is taken, and from stack_size + 1 it becomes
  // stack_size, which leads to the overflow list.
  --f.depth;
  if (f.depth < stack_size) {
    auto* environment = static_cast<Object*>(f.stack[f.depth].owner);
    // The owner has to be read before this, because an unlinked node no longer names its
    // environment.
    unlink(&f.stack[f.depth]);
    return environment;
  }
  OverflowSlot* slot = f.overflow;
  f.overflow = slot->below;
  auto* environment = static_cast<Object*>(slot->link.owner);
  // The link lies inside the slot, so it must leave the environment's chain before the slot's
  // memory goes back to the pool.
  unlink(&slot->link);
  self->pool->release(self->pool, slot, sizeof(OverflowSlot), 0);
  return environment;
}

// ---- the environments made

void destroy(Object* object);

// Keeps the environment in the list of those made, dropping the entries of environments gone.
Status note_made(Object* self, EnvMgrFields& f, Object* environment) {
  // The walk holds the address of the pointer that leads to each entry, so an entry is cut out the
  // same way at the head as further down. Sweeping at each new environment keeps the list from
  // growing with every element of a long document.
  for (MadeEnvironment** at = &f.made; *at;) {
    MadeEnvironment* entry = *at;
    if (entry->link.owner) {
      at = &entry->next;
      continue;
    }
    *at = entry->next;
    self->pool->release(self->pool, entry, sizeof(MadeEnvironment), 0);
  }
  auto* entry = static_cast<MadeEnvironment*>(
      self->pool->allocate(self->pool, sizeof(MadeEnvironment), host::pool_flags::zero_fill));
  // The environment is then in no list, so delete_made would not find it; start destroys it itself
  // on this answer.
  if (!entry) return host::status::no_memory;
  link_at_head(environment, &entry->link);
  entry->next = f.made;
  f.made = entry;
  return host::status::ok;
}

// At the manager's end no environment it made may outlive it: an element that failed before
// it ended keeps its environment bound, and the environment's link in the string manager's
// chain would outlive the pool that holds it.
void delete_made(EnvMgrFields& f) {
  // The owner is read afresh for each entry, so an environment that is already gone is passed
  // over. The entries themselves are not released here, and the list is merely forgotten, which
  // suits only a manager about to be deleted.
  for (MadeEnvironment* entry = f.made; entry; entry = entry->next) {
    if (auto* environment = static_cast<Object*>(entry->link.owner)) {
      unlink(&entry->link);
      destroy(environment);
    }
  }
  f.made = nullptr;
}

// ---- the cache

void remove_entry(EnvMgrFields& f, int32_t index) {
  // The later entries close up and keep their order, so the cache still runs from the most to the
  // least recently used. With 5 entries and index 1, entries 2, 3 and 4 move to 1, 2 and 3, and
  // place 4 is cleared. The caller must release the environment and unlink its node first, as this
  // only overwrites the entry.
  for (int32_t i = index; i + 1 < f.cache_count; ++i) f.cache[i] = f.cache[i + 1];
  --f.cache_count;
  f.cache[f.cache_count] = {};
}

// The item's type chooses the comparison, so the caller must have found both types equal already,
// as same_attribute does. A character or an int32 is cut to its own width, which keeps the unused
// part of the value word from causing a difference. Addresses compare as pointers: equal contents
// at two places do not match.
bool same_value(const AttributeItem& item, const AttributeItem& slot) {
  switch (item.type) {
    case host::type::character:
      return static_cast<char>(item.value.integer) == static_cast<char>(slot.value.integer);
    case host::type::int32:
      return static_cast<int32_t>(item.value.integer) == static_cast<int32_t>(slot.value.integer);
    case host::type::address:
      return item.value.address == slot.value.address;
    case host::type::string:
      return item_text(item) == item_text(slot);
    default:
      return true;
  }
}

// The items of an element's list that name a style slot, in walk order, found as the start
// reads the list: an element names a few of them among some thirty items, and the cache
// compares them with each entry it looks at.
struct StyleItems {
  static constexpr int32_t most = 24;
  AttributeItem* items[most];
  int32_t count = 0;  // beyond most: the list is walked again for each entry
  void note(AttributeItem& item) {
    if (st::slot_of(item.code) == 0) return;
    // The count goes on past the array because same_attributes holds it against the entry's number
    // of attributes. With 30 style items the first 24 are kept and count is 30, which also tells
    // same_attributes that the array is incomplete.
    if (count < most) items[count] = &item;
    ++count;
  }
};

// One item against an entry's specified slot: given as an attribute (origin 1) with the same
// type and value.
bool same_attribute(const CacheEntry& entry, const AttributeItem& item) {
  const AttributeItem& given = entry.specified[st::slot_of(item.code)];
  return given.word == origin::element && given.type == item.type && same_value(item, given);
}

// The element's attributes against an entry's specified slots: each must be the same, and the
// entry counted as many.
bool same_attributes(const CacheEntry& entry, const StyleItems& styled, int32_t count,
                     AttributeItem* list) {
  // Only the element's own items are compared below, so an entry with further attributes would
  // pass without this check. An entry made with two attributes would otherwise match an element
  // that gives just one of them.
  if (styled.count != entry.attribute_count) return false;
  if (styled.count <= StyleItems::most) {
    for (int32_t i = 0; i < styled.count; ++i) {
      if (!same_attribute(entry, *styled.items[i])) return false;
    }
    return true;
  }
  bool same = true;
  host::walk_items(list, count, [&](AttributeItem& item) {
    if (st::slot_of(item.code) == 0) return true;
    // Items that name no style slot leave the result alone. The first difference answers false,
    // which ends the walk, so a later equal item cannot turn the result back to true.
    same = same_attribute(entry, item);
    return same;
  });
  return same;
}

// Step 4 of env_start: a hit becomes current and moves to the front.
bool cache_hit(EnvMgrFields& f, Object* style_element, Object* source, const StyleItems& styled,
               int32_t count, AttributeItem* list) {
  // The index advances only past an entry that is kept. Removing one moves the next entry into the
  // same place, and it must be looked at too.
  for (int32_t i = 0; i < f.cache_count;) {
    CacheEntry& entry = f.cache[i];
    const bool is_stale = stale(f, entry.environment);
    // An entry is of no more use when its environment has gone stale or when the override source
    // it was made for has vanished, which shows as a link node without an owner. The search clears
    // out such entries on its way, up to the hit.
    if (is_stale || (entry.link_node && !entry.link_node->owner)) {
      send_to(entry.environment, env_selector::release);
      if (is_stale && entry.link_node) unlink(entry.link_node);
      remove_entry(f, i);
      continue;
    }
    const bool same_source =
        source ? entry.link_node && entry.link_node->owner == source : entry.link_node == nullptr;
    if (entry.style_element != style_element || !same_source ||
        !same_attributes(entry, styled, count, list)) {
      ++i;
      continue;
    }
    // The hit is copied first because entry refers to a place in the array that the shift
    // overwrites. For a hit at index 2, entry 1 moves to 2, entry 0 to 1, and the copy goes to 0.
    const CacheEntry hit = entry;
    for (int32_t j = i; j > 0; --j) f.cache[j] = f.cache[j - 1];
    f.cache[0] = hit;
    f.current_environment = hit.environment;
    f.current_resolved = hit.resolved;
    // This start takes its own hold on the shared environment, to be given back by
    // let_go_environment in the matching env_end. Without it, elements sharing one cached
    // environment would let it go more often than they took it.
    hold_environment(hit.environment, counted_environments);
    return true;
  }
  return false;
}

// New entries go in at the front, and cache_hit moves each hit there as well, so the last entry is
// the one unused for longest and the one to give way when the cache is full.
void cache_add(EnvMgrFields& f, Object* style_element, Object* source, int32_t attribute_count,
               Object* environment, AttributeItem* specified, AttributeItem* resolved) {
  // The bind is the cache's own claim on the environment, apart from the element's. It is matched
  // by one release, sent when the entry is pushed out, found unusable or dropped with the whole
  // cache.
  send_to(environment, env_selector::bind);
  if (f.cache_count == cache_size) {
    CacheEntry& last = f.cache[cache_size - 1];
    send_to(last.environment, env_selector::release);
    // The pushed out entry's node is freed here, before the search below, so that the new entry
    // can take it.
    if (last.link_node) unlink(last.link_node);
    f.cache_count = cache_size - 1;
  }
  for (int32_t i = f.cache_count; i > 0; --i) f.cache[i] = f.cache[i - 1];
  host::Link* node = nullptr;
  if (source) {
    // A node without an owner is free. Linking it to the source is what lets cache_hit notice
    // later that the source has vanished.
    for (host::Link& candidate : f.link_nodes) {
      if (candidate.owner) continue;
      node = &candidate;
      break;
    }
    if (node) link_at_head(source, node);
  }
  f.cache[0] = {style_element, node, attribute_count, environment, specified, resolved};
  ++f.cache_count;
}

// Each node leaves its source's chain as its entry goes, so no source is left pointing into the
// manager's fields, and each environment gets the release that matches the bind in cache_add.
void drop_cache(EnvMgrFields& f) {
  for (int32_t i = 0; i < f.cache_count; ++i) {
    send_to(f.cache[i].environment, env_selector::release);
    if (f.cache[i].link_node) unlink(f.cache[i].link_node);
    f.cache[i] = {};
  }
  f.cache_count = 0;
}

// ---- env_start

void note_walk(EnvMgrFields& f, const AttributeItem* list, int32_t count, int32_t answers) {
  // Just the list's address is kept, not its items, so the record means something only while the
  // caller's list exists. A later env_start or env_end replaces it.
  f.walked_list = list;
  f.walked_count = count;
  f.walked_answers = answers;
}

// What a start reads from its list in one walk. The styled items and the two answers are pointers
// into the caller's list: start compares cache entries through the first, and mgr_env_start writes
// through the others after a success.
struct StartItems {
  Object* style_element = nullptr;
  std::string_view style_name;
  int32_t percent_base = 0;
  bool do_not_cache = false;
  Object* source = nullptr;
  int32_t no_defaults = 0;
  AttributeItem* resolved_answer = nullptr;
  AttributeItem* environment_answer = nullptr;
  int32_t answers = 0;  // the items of either code
  StyleItems styled;
};

// Read into the caller's record as it stands, freshly made: a copy of it (its style items
// some two hundred bytes) would cost about what the walk itself does.
void read_start_items(int32_t count, AttributeItem* list, StartItems& s) {
  host::walk_items(list, count, [&](AttributeItem& item) {
    s.styled.note(item);
    switch (item.code) {
      case host::attr::style:
        // A style comes either as a name or as an element. Both are kept when the list has both,
        // and start then looks up the name only if there is no element.
        if (item.type == host::type::string || item.type == host::type::answered_string) {
          s.style_name = item_text(item);
        } else {
          s.style_element = static_cast<Object*>(item_object(item));
        }
        break;
      case env_attr::percent_base:
        s.percent_base = item_int(item);
        break;
      case mgr_attr::do_not_cache:
        // Once set, the flag stays set, so a do_not_cache item of 0 does not undo an earlier
        // override_uncached.
        s.do_not_cache = s.do_not_cache || item_int(item) != 0;
        break;
      case mgr_attr::override_source:
        s.source = static_cast<Object*>(item_object(item));
        break;
      case mgr_attr::override_uncached:
        s.source = static_cast<Object*>(item_object(item));
        s.do_not_cache = true;
        break;
      case env_attr::no_defaults:
        s.no_defaults = item_int(item);
        break;
      case env_attr::resolved:
        if (!s.resolved_answer) s.resolved_answer = &item;
        ++s.answers;
        break;
      case env_attr::environment:
        if (!s.environment_answer) s.environment_answer = &item;
        ++s.answers;
        break;
      default:
        break;
    }
    return true;
  });
}

// Step 3: a style element by name; a name not found is reported once per hash.
Object* find_style(EnvMgrFields& f, std::string_view name) {
  // An empty name is no style: there is nothing to look up or to hash.
  if (name.empty()) return nullptr;
  const auto length = static_cast<int32_t>(name.size());
  auto* element = static_cast<Object*>(zungstl(f.style_template, nullptr, 0, name.data(), length));
  if (element) return element;
  const int32_t h = style_name_hash(name.data(), length);
  // Each hash has one bit, the highest bit of a byte coming first: hash 13 is byte 1, bit 0x80 >>
  // 5 = 0x04. Only the message is held back by it. The look-up above runs each time, so a style
  // that turns up later is still found. Two names with the same hash share a bit, and only the
  // first of them is reported.
  const auto bit = static_cast<uint8_t>(0x80 >> (h & 7));
  if (!(f.unfound[h >> 3] & bit)) {
    xpmlog(message_set, unfound_style_message, length, name.data());
    f.unfound[h >> 3] |= bit;
  }
  return nullptr;
}

// Step 2 puts the old environment on the stack before anything else can fail, and pushed tells
// mgr_env_start whether a failure has to take it off again. The current environment changes only
// at the two successful ends: a cache hit, or a new environment after step 7.
Status start(Object* self, EnvMgrFields& f, int32_t count, AttributeItem* list, StartItems& s,
             bool& pushed) {
  // 1.
  read_start_items(count, list, s);
  note_walk(f, list, count, s.answers);
  if (f.print_context && f.print_context->table_start) s.do_not_cache = true;
  // Cache entries do not record no_defaults, so a start that sets it must neither take an entry
  // nor leave one for a start that does want the defaults.
  const bool use_cache = !s.do_not_cache && s.no_defaults == 0;

  // 2. The current environment goes on the stack.
  if (f.current_environment) {
    // The very first environment has nothing below it, so no slot is taken for it and the depth
    // stays 0.
    Status status;
    push(self, f, status);
    if (host::failed(status)) return status;
    pushed = true;
  }

  // 3, 4.
  if (!s.style_element) s.style_element = find_style(f, s.style_name);
  if (use_cache && cache_hit(f, s.style_element, s.source, s.styled, count, list))
    return host::status::ok;

  // 5. The base environment follows the style element.
  if (!s.style_element || s.style_element != f.base_style_element) {
    ItemList set{object_item(host::attr::positional, s.style_element),
                 int_item(host::attr::style_mapping, f.style_mapping),
                 int_item(env_attr::no_defaults, s.no_defaults)};
    if (Status status = send_attributes(f.base_environment, env_selector::set_style, set);
        host::failed(status))
      return status;
    f.base_style_element = s.style_element;
  }

  // 6. The override environment follows the override source.
  if (s.source && (s.do_not_cache || s.no_defaults || s.source != f.override_link.owner)) {
    ItemList set{object_item(host::attr::positional, s.source),
                 int_item(host::attr::style_mapping, f.style_mapping),
                 int_item(env_attr::no_defaults, s.no_defaults),
                 object_item(host::attr::style, f.style_template)};
    if (Status status = send_attributes(f.override_environment, env_selector::set_style, set);
        host::failed(status)) {
      return status;
    }
    unlink(&f.override_link);
    link_at_head(s.source, &f.override_link);
  }

  // 7. The element's environment from the three layers.
  ItemList items{
      result_item(env_attr::resolved, host::type::item_list),
      result_item(env_attr::specified, host::type::item_list),
      result_item(env_attr::overlay_count, host::type::int32),
      pointer_item(host::attr::owner_context, self->pool),
      address_item(host::attr::print_context, f.print_context),
      object_item(env_attr::manager, self),
      object_item(env_attr::owner, f.string_manager),
      int_item(env_attr::percent_base, s.percent_base),
      list_item(env_attr::copy_slots, f.base_slots, st::slot_items),
      list_item(env_attr::overlay_items, list, count),
      int_item(env_attr::no_defaults, s.no_defaults),
      list_item(env_attr::override_slots, s.source ? f.override_slots : nullptr, st::slot_items),
      int_item(host::attr::style_mapping, f.style_mapping),
      int_item(env_attr::no_resolve, 0)};
  // The first three items are read by position once the environment is made: 0 the resolved slots,
  // 1 the specified slots, 2 the overlay count. They must stay at the head of the list in this
  // order.
  Object* environment = nullptr;
  if (Status status = create_child(self, "environment", items, &environment); host::failed(status))
    return status;
  if (Status status = note_made(self, f, environment); host::failed(status)) {
    destroy(environment);
    return status;
  }
  f.current_environment = environment;
  f.current_resolved = item_items(items[0]);
  if (use_cache) {
    // The overlay count answered by the environment becomes the entry's attribute_count, the
    // number same_attributes later compares with an element's style items.
    cache_add(f, s.style_element, s.source, item_int(items[2]), environment, item_items(items[1]),
              f.current_resolved);
  }
  return host::status::ok;
}

Status mgr_env_start(void* object, void* class_argument, int32_t, int32_t count,
                     AttributeItem* list) {
  auto* self = static_cast<Object*>(object);
  EnvMgrFields& f = fields(self, class_argument);
  bool pushed = false;
  StartItems s;
  const Status status = start(self, f, count, list, s, pushed);
  if (host::failed(status)) {
    // 9. Back to the environment before this start.
    if (pushed) {
      // A slot holds only the environment, so its resolved slots have to be asked for again after
      // the pop.
      f.current_environment = pop(self, f);
      f.current_resolved = resolved_slots(f, f.current_environment);
    }
    // No answer is written after a failure: the caller's resolved and environment items stay as
    // they were passed.
    return status;
  }
  // 8.
  if (s.environment_answer)
    *s.environment_answer = object_item(env_attr::environment, f.current_environment);
  if (s.resolved_answer)
    *s.resolved_answer = list_item(env_attr::resolved, f.current_resolved, st::slot_items);
  return status;
}

// ---- env_end

Status mgr_env_end(void* object, void* class_argument, int32_t, int32_t count,
                   AttributeItem* list) {
  auto* self = static_cast<Object*>(object);
  EnvMgrFields& f = fields(self, class_argument);
  // This gives back the hold of the element that ends, before the environment below it becomes
  // current.
  if (f.current_environment) let_go_environment(f.current_environment, counted_environments);
  f.current_environment = nullptr;
  // Slots whose environment vanished are passed over; the depth never goes below 0.
  if (f.depth > 0) {
    while (!f.current_environment) {
      if (f.depth == 0) {
        // Reached only when there were slots on the stack but the environment of each had
        // vanished.
        xebug(underflow_line);
        break;
      }
      f.current_environment = pop(self, f);
    }
  }
  f.current_resolved = resolved_slots(f, f.current_environment);
  int32_t answers = 0;
  host::walk_items(list, count, [&](AttributeItem& item) {
    if (item.code == env_attr::resolved) {
      item = list_item(env_attr::resolved, f.current_resolved, st::slot_items);
      ++answers;
    } else if (item.code == env_attr::environment) {
      item = object_item(env_attr::environment, f.current_environment);
      ++answers;
    }
    return true;
  });
  note_walk(f, list, count, answers);
  return host::status::ok;
}

// ---- end_run, write_styles

void end_run(EnvMgrFields& f) {
  // With the style element forgotten, the next start sets the base environment again even for the
  // same element, and with the link undone the same holds for an override source. The stack and
  // the current environment are left alone.
  f.base_style_element = nullptr;
  unlink(&f.override_link);
  drop_cache(f);
}

Status mgr_end_run(void* object, void* class_argument, int32_t, int32_t, AttributeItem*) {
  end_run(fields(object, class_argument));
  return host::status::ok;
}

// Each style is written as though it were an element of its own: the target starts an environment
// for it with no_defaults set, writes the style, and ends the environment.
Status write_one_style(EnvMgrFields& f, Object* target, Object* element) {
  ItemList start_items{int_item(env_attr::no_defaults, 1), object_item(host::attr::style, element),
                       result_item(env_attr::resolved, host::type::item_list)};
  if (Status status = send_attributes(target, mgr_selector::env_start, start_items);
      host::failed(status))
    return status;
  constexpr int32_t html_class = 16;
  if (AttributeItem* slots = item_items(start_items[2])) {
    AttributeItem& name_slot = slots[html_class];
    // A destination's resolver may give every text slot an empty text: that names nothing.
    if (!name_slot.type || item_text(name_slot).empty()) {
      ItemList name{result_item(st::element_name, host::type::text_reference)};
      const char* text = nullptr;
      int32_t length = 0;
      if (!host::failed(get_attributes(element, name)))
        zunsraw(f.string_manager, item_object(name[0]), &text, &length);
      // The name goes straight into the slot array that the target answered, not into a copy. If
      // the name cannot be read, text is still null and the slot gets an empty text instead of a
      // null pointer.
      name_slot = string_item(name_slot.code, text ? text : "", text ? length : 0);
    }
  }
  ItemList write{int_item(host::attr::positional, 0)};
  if (Status status = send_attributes(target, mgr_selector::write_style, write);
      host::failed(status))
    return status;
  return send_to(target, mgr_selector::env_end);
}

Status mgr_write_styles(void* object, void* class_argument, int32_t, int32_t count,
                        AttributeItem* list) {
  EnvMgrFields& f = fields(object, class_argument);
  auto* target = count > 0 && list ? static_cast<Object*>(item_object(list[0])) : nullptr;
  // With no target or no style template there is nothing to write, which counts as success.
  if (!target || !f.style_template) return host::status::ok;
  ItemList elements{result_item(host::attr::positional, host::type::object_array)};
  Status status = send_attributes(f.style_template, st::elements, elements);
  if (host::failed(status)) return status;
  auto** array = static_cast<Object**>(elements[0].pointer);
  for (int32_t i = 0; i < elements[0].length && !host::failed(status); ++i)
    status = write_one_style(f, target, array[i]);
  // The array came from the style template but is this method's to give back, to the global
  // temporary pool and not the manager's own. That happens after a failed style too, since the
  // loop only stops.
  if (array) {
    host::PoolObject* pool = v_global_gcb_anchor->temporary_pool;
    pool->release(pool, array, -1, 4);
  }
  return status;
}

// ---- fonts and colours

// The font key: the face, the first 12 bytes of the size (its number and unit), then style,
// weight and width; sized to what it holds.
std::string font_key(const AttributeItem* slots) {
  // Numbers of the slots in an environment's slot array that together decide which font is meant.
  constexpr int32_t face = 14, size = 34, style = 55, weight = 54, width = 56;
  std::string key;
  if (slots[face].type) key.append(item_text(slots[face]));
  if (slots[size].type == host::type::address && slots[size].value.address) {
    const auto* value = static_cast<const SizeValue*>(slots[size].value.address);
    char bytes[12];
    // The number and unit are copied one by one, so other bytes of the SizeValue, padding
    // included, cannot make equal sizes differ. A face name of 5 letters gives a key of 5 + 12 + 3
    // * 4 = 29 bytes.
    std::memcpy(bytes, &value->value, 8);
    std::memcpy(bytes + 8, &value->unit, 4);
    key.append(bytes, sizeof bytes);
  } else if (slots[size].type && slots[size].value.integer) {
    // A size a destination has already resolved: its value word tells sizes apart.
    key.append(reinterpret_cast<const char*>(&slots[size].value), sizeof slots[size].value);
  }
  for (int32_t slot : {style, weight, width}) {
    // A missing slot adds a zero word, which keeps the later words in their places: a weight alone
    // cannot be mistaken for a width alone.
    const int32_t word = slots[slot].type ? static_cast<int32_t>(slots[slot].value.integer) : 0;
    key.append(reinterpret_cast<const char*>(&word), sizeof word);
  }
  return key;
}

// A dictionary's object for the key, or null; a failure other than an absent key is returned.
Status look_up(Object* dictionary, std::string_view key, Object** found) {
  *found = nullptr;
  if (!dictionary) return host::status::bad_request;
  // Keys may hold zero bytes, so the length goes with the pointer here and in remember; a key must
  // not be handled as a zero-ended string.
  ItemList get{string_item(host::attr::positional, key.data(), static_cast<int32_t>(key.size())),
               result_item(host::attr::positional, host::type::object)};
  const Status status = send_attributes(dictionary, coll::get_item, get);
  if (host::same_status(status, host::status::not_present)) return host::status::ok;
  if (host::failed(status)) return status;
  *found = static_cast<Object*>(item_object(get[1]));
  return host::status::ok;
}

Status remember(Object* dictionary, std::string_view key, Object* value) {
  if (!dictionary) return host::status::bad_request;
  ItemList add{string_item(host::attr::positional, key.data(), static_cast<int32_t>(key.size())),
               object_item(host::attr::positional, value)};
  return send_attributes(dictionary, coll::add_item, add);
}

// The first item gives the slot array and the second receives the font. Slots with equal keys
// share one font object through the dictionary, and a new font is made only when the key is
// absent. A font that could not be remembered is not answered.
Status mgr_get_font(void* object, void* class_argument, int32_t, int32_t count,
                    AttributeItem* list) {
  auto* self = static_cast<Object*>(object);
  EnvMgrFields& f = fields(self, class_argument);
  if (count < 2 || !list || !item_items(list[0])) return host::status::bad_request;
  AttributeItem* slots = item_items(list[0]);
  const std::string key = font_key(slots);
  Object* font = nullptr;
  if (Status status = look_up(f.font_dictionary, key, &font); host::failed(status)) return status;
  if (!font) {
    ItemList items{pointer_item(host::attr::owner_context, self->pool),
                   address_item(host::attr::print_context, f.print_context),
                   list_item(mgr_attr::font_slots, slots, st::slot_items)};
    if (Status status = create_child(self, "font", items, &font); host::failed(status))
      return status;
    if (Status status = remember(f.font_dictionary, key, font); host::failed(status)) return status;
  }
  list[1] = object_item(host::attr::positional, font);
  return host::status::ok;
}

Status mgr_get_color(void* object, void* class_argument, int32_t, int32_t count,
                     AttributeItem* list) {
  auto* self = static_cast<Object*>(object);
  EnvMgrFields& f = fields(self, class_argument);
  if (count < 3 || !list || !item_items(list[0])) return host::status::bad_request;
  const int32_t index = item_int(list[1]);
  // The index comes from the caller and is held against the length of the list given with it,
  // before any slot is read.
  if (index < 0 || index >= item_count(list[0])) return host::status::bad_request;
  const AttributeItem& slot = item_items(list[0])[index];
  // The answer is cleared first, so a slot without a colour succeeds with a null object and not
  // with whatever the caller's item held.
  list[2] = object_item(host::attr::positional, nullptr);
  if (!slot.type || !slot.value.address) return host::status::ok;
  auto* colour = static_cast<ColourValue*>(slot.value.address);
  // The key is one byte for each part and one for the kind: red 255, green 128, blue 0 give the
  // bytes FF 80 00, followed by the kind. It is four raw bytes without an end mark, hence the
  // explicit length at both uses.
  const char key[4] = {static_cast<char>(colour->red), static_cast<char>(colour->green),
                       static_cast<char>(colour->blue), colour->kind};
  Object* found = nullptr;
  Status status = look_up(f.colour_dictionary, std::string_view(key, sizeof key), &found);
  if (host::failed(status)) return status;
  if (!found) {
    ItemList items{pointer_item(host::attr::owner_context, self->pool),
                   address_item(host::attr::print_context, f.print_context),
                   address_item(mgr_attr::colour_value, colour)};
    status = create_child(self, "color", items, &found);
    if (!host::failed(status))
      status = remember(f.colour_dictionary, std::string_view(key, sizeof key), found);
  }
  // When the colour was made but could not be remembered, it is still answered, together with the
  // failed status.
  list[2] = object_item(host::attr::positional, found);
  return status;
}

// ---- set_global

Status set_global(Object* self, EnvMgrFields& f, PrintContext* context) {
  // 1, 2. The print context and its default font, under the empty key.
  f.print_context = context;
  ItemList items{pointer_item(host::attr::owner_context, self->pool),
                 address_item(host::attr::print_context, context)};
  Object* font = nullptr;
  if (Status status = create_child(self, "font", items, &font); host::failed(status)) return status;
  if (Status status = remember(f.font_dictionary, std::string_view(), font); host::failed(status))
    return status;
  // A null context still gets its default font above; only the colours, which are stored in the
  // context itself, are left out.
  if (!context) return host::status::ok;

  // 3. The device's default colours.
  if (!context->colour_ids_read) {
    if (const host::DeviceStatus* device = yugstat(context->easel)) {
      context->default_text_colour_id = device->text_colour;
      context->default_background_colour_id = device->background_colour;
    }
    // Set even when the device gave no status, so the device is asked once for each context and
    // the ids then stay as they are.
    context->colour_ids_read = 1;
  }
  // 4, 5.
  if (!context->colour_on || context->grey_shade_mode) {
    // Without colour, or with grey shades, the default text colour is the bare id, held in this
    // manager's own field. The context points into the manager from here on, so that pointer is
    // good only as long as the manager lives.
    f.text_colour_holder = context->default_text_colour_id;
    context->default_text_colour = &f.text_colour_holder;
  } else {
    context->default_text_colour =
        get_color_f(context, context->default_text_colour_id, self, 0, 0, 0, 0);
    context->default_background_colour =
        get_color_f(context, context->default_background_colour_id, self, 0, 0, 0, 0);
  }
  context->blue_colour = get_color_f(context, 0, self, 0, 0, 255, 1);
  return host::status::ok;
}

Status mgr_set_global(void* object, void* class_argument, int32_t op, int32_t,
                      AttributeItem* item) {
  auto* self = static_cast<Object*>(object);
  EnvMgrFields& f = fields(self, class_argument);
  if (!item) return host::status::bad_request;
  // A get fills in only the value and leaves the item's type alone. Any other operation is taken
  // as a set and goes through the whole of set_global, default font included.
  if (op == host::selector::get) {
    item->value.address = f.print_context;
    return host::status::ok;
  }
  return set_global(self, f, static_cast<PrintContext*>(item_object(*item)));
}

// ---- new, delete

Status mgr_new(void* info, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  Status status = parent_new(info, class_argument, count, list);
  if (host::failed(status)) return status;
  // The parent's new has put the finished object into the first item. The items after it are the
  // ones the caller passed for this class.
  auto* self = static_cast<Object*>(list[0].value.address);
  EnvMgrFields& f = fields(self, class_argument);
  AttributeItem* rest = list + 1;
  const int32_t rest_count = count - 1;
  const auto object_of = [&](int16_t code) -> Object* {
    const AttributeItem* item = find_item(rest, rest_count, code);
    return item ? static_cast<Object*>(item_object(*item)) : nullptr;
  };

  // 2. The string manager: the output agent's, or one of the manager's own.
  if (Object* agent = object_of(host::attr::output_agent)) {
    ItemList manager{result_item(mgr_attr::string_manager, host::type::object)};
    if (status = get_attributes(agent, manager); host::failed(status)) return status;
    // An agent's string manager is only borrowed: string_manager_owned stays unset, and mgr_delete
    // leaves the object alone.
    f.string_manager = static_cast<Object*>(item_object(manager[0]));
    f.output_agent = agent;
  } else {
    ItemList items{pointer_item(host::attr::owner_context, self->pool),
                   value_item(host::string_manager::block_size, string_manager_block)};
    if (status = create_object(self, "zun", "string_manager", items, &f.string_manager);
        host::failed(status)) {
      return status;
    }
    f.string_manager_owned = 1;
  }

  // 3.
  f.style_template = object_of(host::attr::style);
  if (const AttributeItem* mapping = find_item(rest, rest_count, host::attr::style_mapping))
    f.style_mapping = item_int(*mapping);
  f.colour_dictionary = object_of(mgr_attr::colour_dictionary);
  f.font_dictionary = object_of(mgr_attr::font_dictionary);

  // 4. The base and the override environment, left unresolved.
  for (auto [environment, slots] : {std::pair{&f.base_environment, &f.base_slots},
                                    std::pair{&f.override_environment, &f.override_slots}}) {
    // The string manager is given to both environments as their owner, so it has to exist by now.
    // Their specified slots are fetched this once, and step 7 of each start passes the same
    // pointers, so set_style has to work on these arrays in place.
    ItemList items{pointer_item(host::attr::owner_context, self->pool),
                   result_item(env_attr::specified, host::type::item_list),
                   object_item(env_attr::manager, self),
                   object_item(env_attr::owner, f.string_manager),
                   int_item(env_attr::no_resolve, 1)};
    if (status = create_child(self, "environment", items, environment); host::failed(status))
      return status;
    *slots = item_items(items[1]);
  }
  return status;
}

void destroy(Object* object) {
  // Null is passed over, so callers can hand in a field without checking it.
  if (object)
    host::call_slot(object->class_node->delete_slot, object, host::selector::delete_object, 0,
                    nullptr);
}

// Whatever an end answers, nothing of the manager's may stay in another object's chain once
// its pool is gone: the stack's slots leave their environments' chains, the cache and the
// override source let go, and every environment it made goes with it.
Status mgr_delete(void* object, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  auto* self = static_cast<Object*>(object);
  EnvMgrFields& f = fields(self, class_argument);
  Status ended = host::status::ok;
  while (f.current_environment) {
    ended = send_nothing(self, mgr_selector::env_end);
    // A failed end may leave the current environment in place, and going on would then loop for
    // ever. The stack's remaining slots are taken off below instead.
    if (host::failed(ended)) break;
  }
  while (f.depth > 0) pop(self, f);
  f.current_environment = nullptr;
  // This must come before delete_made: dropping the cache sends a release to each cached
  // environment, which has to exist still.
  end_run(f);
  delete_made(f);
  destroy(f.base_environment);
  destroy(f.override_environment);
  // The string manager goes after all the environments, as they were made with it as their owner
  // and are linked into its chain.
  if (f.string_manager_owned) destroy(f.string_manager);
  // The parent's delete comes last because the fields used above are part of the object. A failed
  // env_end outranks its status in the answer.
  const Status status = parent_delete(object, class_argument, count, list);
  return host::failed(ended) ? ended : status;
}

using kel::Registration;
// The print context is registered under its attribute code as an accessor, which is how
// mgr_set_global comes to serve both its get and its set.
constexpr MethodRegistration methods[] = {
    {host::selector::new_object, &mgr_new, host::registration::class_method},
    {host::selector::delete_object, &mgr_delete},
    {mgr_selector::env_start, &mgr_env_start},
    {mgr_selector::env_end, &mgr_env_end},
    {mgr_selector::write_styles, &mgr_write_styles},
    {mgr_selector::get_color, &mgr_get_color},
    {mgr_selector::get_font, &mgr_get_font},
    {mgr_selector::end_run, &mgr_end_run},
    {host::attr::print_context, &mgr_set_global, host::registration::accessor},
};

// The print context has no field offset because mgr_set_global answers for it. The other
// attributes name the place in EnvMgrFields where their value is kept.
constexpr host::AttributeTableEntry attributes[] = {
    {.code = host::attr::print_context,
     .offset = -1,
     .flags = host::attribute_flags::reference,
     .type = host::type::address},
    field(host::attr::style, offsetof(EnvMgrFields, style_template), host::type::object),
    field(env_attr::environment, offsetof(EnvMgrFields, current_environment), host::type::object),
    field(env_attr::resolved, offsetof(EnvMgrFields, current_resolved), host::type::item_list,
          st::slot_items),
    field(host::attr::style_mapping, offsetof(EnvMgrFields, style_mapping), host::type::int32),
};

}  // namespace

}  // namespace kel::gendoc

host::Status envmgr(host::ClassLoadRequest* request) {
  using namespace kel::gendoc;
  // The instance size reserves the EnvMgrFields that fields() hands to every method, so it has to
  // follow that type.
  return kel::load_class(request, {.name_space = "GENDOC",
                                   .class_name = "ENV_MGR",
                                   .parent = "ZUN.ZUN",
                                   .module_names = module_names,
                                   .class_flags = 1,
                                   .instance_size = sizeof(EnvMgrFields),
                                   .methods = methods,
                                   .attributes = attributes});
}
