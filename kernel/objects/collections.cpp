// The plain containers: "collection"."List" (items by position from 1, -1 the last),
// "collection"."AssociativeArray" (values by key: a text, a number or an address, in the
// order they were first added) and "collection"."Stack". Each keeps its entries in an array
// in its own pool, so that they go with the object; a text key is copied there too.
#include <algorithm>
#include <cstring>

#include "host/hostclasses.h"
#include "kernel/objects/hostclasses.h"
#include "kernel/core/kernel.h"
#include "kernel/objects/objects.h"

namespace kernel {

namespace {

using host::AttributeItem;
using host::Status;
namespace c = host::collection;

// Implements three containers over one layout: an array of key and value entries in the object's
// own pool, with a count and a capacity. A call arrives at one of the routines in the method
// tables, which sorts its items with read_arguments, finds the instance's fields through the class
// argument, and then works through the shared insert, erase and search helpers. Values are stored
// as shallow copies of the caller's item; only text keys get storage of their own, which is given
// back when their entry goes. A lookup that finds nothing clears the caller's result item and
// answers not_present, while missing arguments answer bad_request.
struct Entry {
  AttributeItem key;  // the associative array's only
  AttributeItem value;
};

// Slots 0 to count - 1 are in use, without gaps; the slots from there to capacity are spare room
// for later insertions.
struct CollectionFields {
  Entry* entries;
  int32_t count;
  int32_t capacity;
};

// The fields lie inside the object at the offset recorded for its class, so a routine must pass on
// the very class_argument it was called with.
CollectionFields& fields_of(void* object, void* class_argument) {
  auto* request = static_cast<host::ClassLoadRequest*>(class_argument);
  return *reinterpret_cast<CollectionFields*>(static_cast<uint8_t*>(object) +
                                              request->class_info->instance_offset);
}

host::PoolObject* pool_of(void* object) { return static_cast<host::Object*>(object)->pool; }

// The positional items (code 0) in walk order, and the last item of a code.
struct Arguments {
  // Slots not filled stay null, which the routines test for; a fourth positional item and later
  // ones are ignored.
  AttributeItem* positional[3] = {};
  int32_t positional_count = 0;
  AttributeItem* position = nullptr;  // 209
  AttributeItem* element = nullptr;   // 232
  AttributeItem* selector = nullptr;  // 171
  AttributeItem* routine = nullptr;   // 172
};

// The pointers lead to the walked items themselves, not to copies: that is how an answer written
// through them reaches the caller. When a named code is repeated, the last one counts.
Arguments read_arguments(int32_t count, AttributeItem* list) {
  Arguments a;
  host::walk_items(list, count, [&](AttributeItem& item) {
    switch (item.code) {
      case host::attr::positional:
        if (a.positional_count < 3) a.positional[a.positional_count++] = &item;
        break;
      case c::position: a.position = &item; break;
      case c::element: a.element = &item; break;
      case c::each_selector: a.selector = &item; break;
      case c::each_routine: a.routine = &item; break;
      default: break;
    }
    return true;
  });
  return a;
}

bool is_text(const AttributeItem& item) {
  return item.type == host::type::string || item.type == host::type::answered_string;
}
// Relies on the integer type codes lying together, from character to value32.
bool is_number(const AttributeItem& item) {
  return item.type >= host::type::character && item.type <= host::type::value32;
}

// A negative length means the text ends at its zero byte; a null pointer counts as an empty text
// whatever its length says.
int32_t text_length(const AttributeItem& item) {
  if (!item.pointer) return 0;
  return item.length < 0 ? static_cast<int32_t>(std::strlen(static_cast<const char*>(item.pointer)))
                         : item.length;
}

// Keys are equal when they are of one kind (text, number, real, address) and equal as such.
bool same_key(const AttributeItem& a, const AttributeItem& b) {
  // A text never equals a key of another kind. Lengths are resolved first, so "ab" passed with
  // length -1 matches a stored "ab" of length 2.
  if (is_text(a) || is_text(b)) {
    return is_text(a) && is_text(b) && text_length(a) == text_length(b) &&
           std::memcmp(a.pointer, b.pointer, static_cast<size_t>(text_length(a))) == 0;
  }
  // The two integer types may differ: only the numbers that item_integer reads from them are
  // compared.
  if (is_number(a) || is_number(b)) return is_number(a) && is_number(b) && item_integer(a) == item_integer(b);
  if (a.type == host::type::real || b.type == host::type::real) {
    return a.type == b.type && a.value.real == b.value.real;
  }
  return a.value.address == b.value.address;
}

void answer(AttributeItem& result, const AttributeItem& stored) {
  // A type the caller has set is kept, and the stored value is copied under it unconverted. The
  // pointer is the stored one, so the caller shares the text rather than receiving a copy.
  if (result.type == 0) result.type = stored.type;
  result.value = stored.value;
  result.length = stored.length;
  result.pointer = stored.pointer;
}

void answer_nothing(AttributeItem* result) {
  if (!result) return;
  result->value.integer = 0;
  result->length = 0;
  result->pointer = nullptr;
}

// List and stack entries have an empty key with a null pointer, so nothing is released for them.
// Clearing the key makes a second release of the same entry harmless.
void release_key(host::PoolObject* pool, Entry& e) {
  if (is_text(e.key) && e.key.pointer) pool->release(pool, e.key.pointer, -1, 0);
  e.key = {};
}

// Needs 0 <= index <= count. Room is made before any entry is shifted, since the shift writes one
// slot past the last entry in use.
Status insert_at(void* object, CollectionFields& f, int32_t index, const Entry& entry) {
  if (!make_room(pool_of(object), f.entries, f.count, f.capacity)) return host::status::no_memory;
  // With 4 entries and index 1, the three in slots 1 to 3 move to 2 to 4. At index = count nothing
  // moves and the entry is appended.
  std::memmove(f.entries + index + 1, f.entries + index,
               sizeof(Entry) * static_cast<size_t>(f.count - index));
  f.entries[index] = entry;
  ++f.count;
  return host::status::ok;
}

void erase_at(void* object, CollectionFields& f, int32_t index) {
  // The key has to be released before the shift overwrites the slot that holds its pointer. The
  // value is not released, as the collection does not own what it points to.
  release_key(pool_of(object), f.entries[index]);
  std::memmove(f.entries + index, f.entries + index + 1,
               sizeof(Entry) * static_cast<size_t>(f.count - index - 1));
  --f.count;
}

// A position from 1, or -1 for the last, as an index; -1 when there is no such entry.
int32_t index_of(const CollectionFields& f, const AttributeItem& position) {
  // With 3 entries, positions 1 and 3 give indexes 0 and 2, and -1 gives 2; 0 and 4 give -1, as
  // does every position in an empty list.
  const int64_t p = item_integer(position);
  if (p == -1) return f.count > 0 ? f.count - 1 : -1;
  return p >= 1 && p <= f.count ? static_cast<int32_t>(p - 1) : -1;
}

// A linear search from the front. At most one entry can match, because map_add_item looks here
// before it adds.
int32_t find_key(const CollectionFields& f, const AttributeItem& key) {
  for (int32_t i = 0; i < f.count; ++i) {
    if (same_key(f.entries[i].key, key)) return i;
  }
  return -1;
}

// ---- the routines shared by the three classes

Status item_count(void* object, void* class_argument, int32_t op, int32_t, AttributeItem* item) {
  if (op != host::selector::get) return host::status::bad_request;
  item->value.integer = fields_of(object, class_argument).count;
  return host::status::ok;
}

Status remove_all_items(void* object, void* class_argument, int32_t, int32_t, AttributeItem*) {
  CollectionFields& f = fields_of(object, class_argument);
  // Only the text keys are given back; the entry array keeps its capacity for the next additions.
  for (int32_t i = 0; i < f.count; ++i) release_key(pool_of(object), f.entries[i]);
  f.count = 0;
  return host::status::ok;
}

// Every element in order, visited on a copy of its entry, so that the routine may change the
// collection; elements that are no live object are not sent the selector. The first failure
// is answered after all have been visited.
Status for_each_item(void* object, void* class_argument, int32_t, int32_t count,
                     AttributeItem* list) {
  const Arguments a = read_arguments(count, list);
  if (!a.selector && !a.routine) return host::status::bad_request;
  CollectionFields& f = fields_of(object, class_argument);
  ObjectSystem& objects = current().objects();
  Status first_failure = host::status::ok;
  // The count and the array are read again through f at each turn, so entries appended by a
  // visited element are reached too, even if the array has grown.
  for (int32_t i = 0; i < f.count; ++i) {
    void* element = f.entries[i].value.value.address;
    Status status = host::status::ok;
    // A routine takes precedence when a selector is given as well, and it receives every element's
    // address, whether or not that is an object.
    if (a.routine) {
      status = reinterpret_cast<c::EachRoutine>(a.routine->value.address)(element);
    } else if (objects.is_object(element)) {
      status = objects.send(element, nullptr, static_cast<int32_t>(item_integer(*a.selector)), 0,
                            nullptr);
    }
    if (host::failed(status) && !host::failed(first_failure)) first_failure = status;
  }
  return first_failure;
}

// ---- List

Status list_add_item(void* object, void* class_argument, int32_t, int32_t count,
                     AttributeItem* list) {
  const Arguments a = read_arguments(count, list);
  if (a.positional_count < 1) return host::status::bad_request;
  CollectionFields& f = fields_of(object, class_argument);
  int32_t index = f.count;
  // Without a position, or with -1, the item is appended. With 3 entries, 1 to 4 are accepted: 2
  // inserts before the second entry, and 4 appends.
  if (a.position) {
    const int64_t p = item_integer(*a.position);
    if (p != -1 && (p < 1 || p > f.count + 1)) return host::status::bad_request;
    if (p != -1) index = static_cast<int32_t>(p - 1);
  }
  return insert_at(object, f, index, Entry{{}, *a.positional[0]});
}

Status list_get_item(void* object, void* class_argument, int32_t, int32_t count,
                     AttributeItem* list) {
  const Arguments a = read_arguments(count, list);
  // A named position frees the first positional item to be the result; otherwise the first is the
  // position and the second the result. A named element is preferred as the result in both cases.
  const int32_t next = a.position ? 0 : 1;
  const AttributeItem* position = a.position ? a.position : a.positional[0];
  AttributeItem* result = a.element ? a.element : a.positional[next];
  if (!position || !result) return host::status::bad_request;
  const CollectionFields& f = fields_of(object, class_argument);
  const int32_t index = index_of(f, *position);
  if (index < 0) {
    answer_nothing(result);
    return host::status::not_present;
  }
  answer(*result, f.entries[index].value);
  return host::status::ok;
}

Status list_remove_item_at(void* object, void* class_argument, int32_t, int32_t count,
                           AttributeItem* list) {
  const Arguments a = read_arguments(count, list);
  const AttributeItem* position = a.position ? a.position : a.positional[0];
  if (!position) return host::status::bad_request;
  CollectionFields& f = fields_of(object, class_argument);
  const int32_t index = index_of(f, *position);
  if (index < 0) return host::status::not_present;
  erase_at(object, f, index);
  return host::status::ok;
}

// ---- AssociativeArray

Status map_add_item(void* object, void* class_argument, int32_t, int32_t count,
                    AttributeItem* list) {
  const Arguments a = read_arguments(count, list);
  if (a.positional_count < 2) return host::status::bad_request;
  CollectionFields& f = fields_of(object, class_argument);
  const AttributeItem& key = *a.positional[0];
  // Adding a key already there replaces its value only: the entry keeps its place in the order and
  // its own key copy.
  if (const int32_t index = find_key(f, key); index >= 0) {
    f.entries[index].value = *a.positional[1];
    return host::status::ok;
  }
  Entry entry{key, *a.positional[1]};
  if (is_text(key)) {
    host::PoolObject* pool = pool_of(object);
    const int32_t length = text_length(key);
    // The extra byte means an empty text still asks for one byte rather than none.
    void* copy = pool->allocate(pool, static_cast<size_t>(length) + 1, 0);
    if (!copy) return host::status::no_memory;
    if (length > 0) std::memcpy(copy, key.pointer, static_cast<size_t>(length));
    // The measured length replaces a possible -1, and the copy's pointer the caller's, so the
    // stored key does not depend on the caller's buffer.
    entry.key.length = length;
    entry.key.pointer = copy;
  }
  Status status = insert_at(object, f, f.count, entry);
  // The entry was not stored, so its key copy still belongs to this routine and would otherwise
  // stay allocated until the pool goes.
  if (host::failed(status)) release_key(pool_of(object), entry);
  return status;
}

Status map_get_item(void* object, void* class_argument, int32_t, int32_t count,
                    AttributeItem* list) {
  const Arguments a = read_arguments(count, list);
  if (a.positional_count < 2) return host::status::bad_request;
  const CollectionFields& f = fields_of(object, class_argument);
  const int32_t index = find_key(f, *a.positional[0]);
  if (index < 0) {
    answer_nothing(a.positional[1]);
    return host::status::not_present;
  }
  answer(*a.positional[1], f.entries[index].value);
  return host::status::ok;
}

Status map_remove_key(void* object, void* class_argument, int32_t, int32_t count,
                      AttributeItem* list) {
  const Arguments a = read_arguments(count, list);
  if (a.positional_count < 1) return host::status::bad_request;
  CollectionFields& f = fields_of(object, class_argument);
  const int32_t index = find_key(f, *a.positional[0]);
  if (index < 0) return host::status::not_present;
  // Closing the gap keeps the remaining keys in the order they were first added.
  erase_at(object, f, index);
  return host::status::ok;
}

// ---- Stack

Status stack_push(void* object, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  const Arguments a = read_arguments(count, list);
  if (a.positional_count < 1) return host::status::bad_request;
  CollectionFields& f = fields_of(object, class_argument);
  // The top of the stack is the last entry, so a push shifts nothing.
  return insert_at(object, f, f.count, Entry{{}, *a.positional[0]});
}

Status stack_pop(void* object, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  const Arguments a = read_arguments(count, list);
  if (a.positional_count < 1) return host::status::bad_request;
  CollectionFields& f = fields_of(object, class_argument);
  if (f.count == 0) {
    answer_nothing(a.positional[0]);
    return host::status::not_present;
  }
  // The value is copied out before the count drops; there is no key to release, so lowering the
  // count is all the removal takes.
  answer(*a.positional[0], f.entries[f.count - 1].value);
  --f.count;
  return host::status::ok;
}

constexpr auto accessor = host::registration::accessor;

// The accessor flag goes with item_count, which is called with an operation and a single item to
// fill rather than with an argument list.
constexpr ObjectSystem::HostMethod list_methods[] = {
    {c::item_count, &item_count, accessor},
    {c::add_item, &list_add_item},
    {c::for_each_item, &for_each_item},
    {c::get_item, &list_get_item},
    {c::remove_all_items, &remove_all_items},
    {c::remove_item_at, &list_remove_item_at},
};

constexpr ObjectSystem::HostMethod map_methods[] = {
    {c::item_count, &item_count, accessor},
    {c::add_item, &map_add_item},
    {c::for_each_item, &for_each_item},
    {c::get_item, &map_get_item},
    {c::remove_key, &map_remove_key},
    {c::remove_all_items, &remove_all_items},
};

constexpr ObjectSystem::HostMethod stack_methods[] = {
    {c::item_count, &item_count, accessor},
    {c::push, &stack_push},
    {c::pop, &stack_pop},
};

}  // namespace

// All three classes reserve the same CollectionFields, which is what lets them share routines. The
// first class that fails to be defined ends the loop, and its status is answered.
host::Status define_collections(ObjectSystem& objects) {
  constexpr int32_t size = sizeof(CollectionFields);
  const ObjectSystem::HostClass classes[] = {
      {"collection", "List", "BASE.OBJECT", size, list_methods, {}, {}},
      {"collection", "AssociativeArray", "BASE.OBJECT", size, map_methods, {}, {}},
      {"collection", "Stack", "BASE.OBJECT", size, stack_methods, {}, {}},
  };
  for (const auto& spec : classes) {
    if (Status s = objects.define_host_class(spec); host::failed(s)) return s;
  }
  return host::status::ok;
}

}  // namespace kernel
