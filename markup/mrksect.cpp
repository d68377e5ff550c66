// MARKUP.SECTION: a chain of memory streams, written at the current one; insertion points
// are empty streams placed in the chain under a number, made current again by get_insert;
// copy appends the whole chain, in chain order, to a target stream.
#include "markup/mrksect.h"

#include <cstddef>
#include <limits>

#include "common/attrs.h"
#include "common/classarg.h"
#include "common/classload.h"
#include "gendoc/genshare.h"
#include "host/hostclasses.h"
#include "markup/mrkstr.h"

namespace kel::markup {

namespace {

using host::AttributeItem;
using host::Object;
using host::Status;
namespace c = host::collection;
namespace sa = section_attr;

// The section lets parts of a document be written out of order and read back in order. Writes go
// to the current stream, so setup, new_stream or insertion_point must succeed before the first
// write. position is shared state: add_stream inserts after it and advances it, get_insert sets it
// back to the place of the stream it reopens, and end_insert changes the current stream alone. The
// chain owns the streams, while points and current merely refer to them. copy does not test for
// open points itself, so a caller that cares asks copyable or flushable first.
SectionFields& fields_of(void* object, void* class_argument) {
  return kel::instance_data<SectionFields>(object, class_argument);
}

// Goes through the delete slot of the object's own class, so that class decides what is released.
// The pointer is dead afterwards and the caller has to drop or clear it.
Status destroy(Object* object) {
  return host::call_slot(object->class_node->delete_slot, object, host::selector::delete_object, 0,
                         nullptr);
}

Status make_object(Object* self, std::string_view name_space, std::string_view class_name,
                   Object** created) {
  // The new object gets the owner context of the section's own pool, so both belong to the same
  // owner.
  ItemList items{pointer_item(host::attr::owner_context, self->pool->owner_context)};
  return gendoc::create_object(self, name_space, class_name, items, created);
}

// The number of entries of a collection, through its get slot.
Status entries(Object* collection, int32_t* count) {
  ItemList items{result_item(c::item_count, host::type::int32)};
  // On failure the count is set to 0, so callers must test the status before they take 0 to mean
  // an empty collection.
  const Status status = get_attributes(collection, items);
  *count = host::failed(status) ? 0 : item_int(items[0]);
  return status;
}

// The chain's stream at a position from 1 (-1: the last).
Status stream_at(const SectionFields& f, int32_t position, Object** stream) {
  // The place in the list matters: the position goes in as items[0] and the element comes back in
  // items[1], which is read below.
  ItemList items{int_item(c::position, position), result_item(c::element, host::type::object)};
  const Status status = send_attributes(f.chain, c::get_item, items);
  *stream = host::failed(status) ? nullptr : static_cast<Object*>(item_object(items[1]));
  return status;
}

// A memory stream opened for writing and placed in the chain after the position, which
// moves past it.
Status add_stream(Object* self, SectionFields& f, Object** made) {
  *made = nullptr;
  Object* stream = nullptr;
  if (Status status = make_object(self, "zun", "stream_memory", &stream); host::failed(status)) {
    return status;
  }
  // The stream is opened before it is added, so the chain never receives one that could not be
  // opened.
  ItemList open{char_item(stream::attr::memory_mode, 'O')};
  Status status = send_attributes(stream, stream::sel::open, open);
  if (!host::failed(status)) {
    // With position 2 the stream goes in as entry 3, ahead of whatever followed entry 2. This is
    // how text gets into the middle of the chain after get_insert.
    ItemList add{object_item(host::attr::positional, stream),
                 int_item(c::position, f.position + 1)};
    status = send_attributes(f.chain, c::add_item, add);
  }
  // A stream that did not reach the chain would not be found by section_delete, so it is destroyed
  // here. The status of the destroy is dropped to keep the first failure as the answer.
  if (host::failed(status)) {
    destroy(stream);
    return status;
  }
  // Moved only after the add has succeeded, so that position keeps naming a real place in the
  // chain.
  ++f.position;
  *made = stream;
  return status;
}

// With an empty list there is nowhere to answer; the value is dropped and the request still
// succeeds.
void answer_short(int32_t count, AttributeItem* list, int16_t value) {
  if (count < 1) return;
  put_int(list[0], value);
}

void answer_flag(int32_t count, AttributeItem* list, bool value) {
  if (count < 1) return;
  put_int(list[0], value ? 1 : 0);
}

// ---- routines

// The key is the creation list's first positional item after the result item (the factory's
// own items come before it); a section that cannot make its collections does not stay
// half-made.
Status section_new(void* info, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  // Stays 0 when no positional item was sent. section_key yields 1 to 32767, so 0 cannot match one
  // of its keys.
  int16_t key = 0;
  for (int32_t i = 1; i < count; ++i) {
    if (list[i].code != host::attr::positional) continue;
    key = static_cast<int16_t>(item_int(list[i]));
    break;
  }
  // The parent creates the instance and leaves it in list[0], so the fields cannot be reached
  // before this call.
  Status status = parent_new(info, class_argument, count, list);
  if (host::failed(status)) return status;
  auto* self = static_cast<Object*>(item_object(list[0]));
  SectionFields& f = fields_of(self, class_argument);
  f.key = key;
  // Each collection is made only if the one before it succeeded. position and last_point are not
  // set here: the class counts on them starting at 0, so that the first stream is entry 1 and the
  // first insertion point is number 1.
  status = make_object(self, "collection", "List", &f.chain);
  if (!host::failed(status))
    status = make_object(self, "collection", "AssociativeArray", &f.points);
  if (!host::failed(status)) status = make_object(self, "collection", "Stack", &f.references);
  // This runs section_delete, which skips null collections, and clears list[0] so the creator is
  // not left with a deleted object.
  if (host::failed(status)) stream::discard(self, list);
  return status;
}

Status section_delete(void* object, void* class_argument, int32_t, int32_t, AttributeItem*) {
  SectionFields& f = fields_of(object, class_argument);
  Status status = host::status::ok;
  // The streams go first, because the chain is the way to reach them. Insertion point streams are
  // in the chain too, so deleting them through points as well would delete them twice.
  if (f.chain) {
    ItemList each{int_item(c::each_selector, host::selector::delete_object)};
    status = send_attributes(f.chain, c::for_each_item, each);
  }
  for (Object** collection : {&f.chain, &f.points, &f.references}) {
    // A failure ends the loop but not the delete: parent_delete still runs, and the earlier
    // failure is what is answered.
    if (host::failed(status)) break;
    if (*collection) status = destroy(*collection);
    *collection = nullptr;
  }
  const Status parent = parent_delete(object, class_argument);
  return host::failed(status) ? status : parent;
}

Status section_setup(void* object, void* class_argument, int32_t, int32_t count,
                     AttributeItem* list) {
  auto* self = static_cast<Object*>(object);
  SectionFields& f = fields_of(object, class_argument);
  // Read before any answer is given, since the answer overwrites list[0], which may be this very
  // item.
  if (const AttributeItem* held = find_item(list, count, sa::held)) f.held = item_int(*held);
  // The presence of the item decides; its value is not looked at.
  if (find_item(list, count, sa::start_point)) {
    // The request goes to the section itself. On a fresh section it leaves an empty stream at 1,
    // the current stream at 2, and the answer 1.
    ItemList point{result_item(host::attr::positional, host::type::int16)};
    const Status status = send_attributes(self, section_selector::insertion_point, point);
    if (!host::failed(status)) answer_short(count, list, static_cast<int16_t>(item_int(point[0])));
    return status;
  }
  ItemList none;
  const Status status = send_attributes(self, section_selector::new_stream, none);
  if (!host::failed(status)) answer_short(count, list, 1);
  return status;
}

Status section_write(void* object, void* class_argument, int32_t, int32_t count,
                     AttributeItem* list) {
  SectionFields& f = fields_of(object, class_argument);
  // Without a current stream the bytes have nowhere to go, so the write is refused instead of
  // being lost silently.
  if (!f.current) return host::status::bad_request;
  const stream::Transfer bytes = stream::transfer_items(list, count);
  // The items are rebuilt with their codes, so the stream sees the same form whether the caller
  // sent coded or positional items.
  ItemList write{address_item(host::attr::write_buffer, bytes.buffer),
                 value_item(host::attr::write_count, bytes.count)};
  return send_attributes(f.current, stream::sel::write, write);
}

Status section_new_stream(void* object, void* class_argument, int32_t, int32_t, AttributeItem*) {
  SectionFields& f = fields_of(object, class_argument);
  Object* stream = nullptr;
  const Status status = add_stream(static_cast<Object*>(object), f, &stream);
  // After a failed add the previous stream stays current and goes on taking the writes.
  if (!host::failed(status)) f.current = stream;
  return status;
}

// An empty stream A under the next number, then a stream B after it that takes the writes.
Status section_insertion_point(void* object, void* class_argument, int32_t, int32_t count,
                               AttributeItem* list) {
  auto* self = static_cast<Object*>(object);
  SectionFields& f = fields_of(object, class_argument);
  // The number must fit the 16 bits a reference has for it. Testing first leaves the chain
  // untouched when the numbers run out after 32767.
  if (f.last_point == std::numeric_limits<int16_t>::max()) return host::status::bad_request;
  Object* gap = nullptr;
  if (Status status = add_stream(self, f, &gap); host::failed(status)) return status;
  const auto number = static_cast<int16_t>(f.last_point + 1);
  // Both items are positional, so their order is what tells the key from the value.
  ItemList add{short_item(host::attr::positional, number),
               object_item(host::attr::positional, gap)};
  // On failure the empty stream stays in the chain and is deleted with it; last_point has not
  // moved, so the number is not used up.
  if (Status status = send_attributes(f.points, c::add_item, add); host::failed(status)) {
    return status;
  }
  // Raised before the second stream is made: the point is already filed under this number, so the
  // number must not be given out again even if the next step fails.
  f.last_point = number;
  // Text after the point needs a stream of its own, or it would mix with what is filled in later.
  // With one stream at 1, the gap becomes 2, this one 3, and position ends at 3.
  Object* after = nullptr;
  if (Status status = add_stream(self, f, &after); host::failed(status)) return status;
  f.current = after;
  answer_short(count, list, number);
  return host::status::ok;
}

Status section_get_insert(void* object, void* class_argument, int32_t, int32_t count,
                          AttributeItem* list) {
  SectionFields& f = fields_of(object, class_argument);
  if (count < 1) return host::status::bad_request;
  const auto number = static_cast<int16_t>(item_int(list[0]));
  const AttributeItem* keep = find_item(list, count, sa::keep);
  ItemList find{short_item(host::attr::positional, number),
                result_item(host::attr::positional, host::type::object)};
  if (Status status = send_attributes(f.points, c::get_item, find); host::failed(status)) {
    return status;
  }
  auto* gap = static_cast<Object*>(item_object(find[1]));
  f.current = gap;
  // points holds the stream but not its place, which shifts when streams are inserted ahead of it,
  // so the chain is searched. If the gap is entry 2, a following new_stream goes in at 3.
  int32_t streams = 0;
  if (Status status = entries(f.chain, &streams); host::failed(status)) return status;
  for (int32_t p = 1; p <= streams; ++p) {
    Object* stream = nullptr;
    if (Status status = stream_at(f, p, &stream); host::failed(status)) return status;
    if (stream != gap) continue;
    f.position = p;
    break;
  }
  // Unless it is kept, the point is closed by removing its number; the stream itself stays in the
  // chain. Open points are what flushable and copyable count.
  if (keep && item_int(*keep) != 0) return host::status::ok;
  ItemList remove{short_item(host::attr::positional, number)};
  return send_attributes(f.points, c::remove_key, remove);
}

Status section_copy(void* object, void* class_argument, int32_t, int32_t count,
                    AttributeItem* list) {
  SectionFields& f = fields_of(object, class_argument);
  if (count < 1) return host::status::bad_request;
  void* target = item_object(list[0]);
  int32_t streams = 0;
  if (Status status = entries(f.chain, &streams); host::failed(status)) return status;
  for (int32_t p = 1; p <= streams; ++p) {
    Object* stream = nullptr;
    if (Status status = stream_at(f, p, &stream); host::failed(status)) return status;
    // append keeps the target open from one stream to the next. A failure partway leaves the
    // streams copied so far in the target.
    ItemList copy{object_item(host::attr::positional, target), int_item(sa::append, 1)};
    if (Status status = send_attributes(stream, stream::sel::copy, copy); host::failed(status)) {
      return status;
    }
  }
  return host::status::ok;
}

Status section_flushable(void* object, void* class_argument, int32_t, int32_t count,
                         AttributeItem* list) {
  SectionFields& f = fields_of(object, class_argument);
  int32_t points = 0;
  int32_t waiting = 0;
  if (Status status = entries(f.points, &points); host::failed(status)) return status;
  if (Status status = entries(f.references, &waiting); host::failed(status)) return status;
  // All three must be clear: no open point, no waiting reference and held at 0. One waiting
  // reference alone makes the answer 0.
  answer_flag(count, list, points == 0 && waiting == 0 && f.held == 0);
  return host::status::ok;
}

Status section_copyable(void* object, void* class_argument, int32_t, int32_t count,
                        AttributeItem* list) {
  SectionFields& f = fields_of(object, class_argument);
  int32_t points = 0;
  if (Status status = entries(f.points, &points); host::failed(status)) return status;
  // Less strict than flushable: a section that is held or has waiting references can still be
  // copied once its points are closed.
  answer_flag(count, list, points == 0);
  return host::status::ok;
}

// An empty stack answers the reference 0, which ends the caller's loop.
Status section_pop_reference(void* object, void* class_argument, int32_t, int32_t count,
                             AttributeItem* list) {
  SectionFields& f = fields_of(object, class_argument);
  if (count < 1) return host::status::bad_request;
  int32_t waiting = 0;
  if (Status status = entries(f.references, &waiting); host::failed(status)) return status;
  int32_t reference = 0;
  // The count is asked first so that pop is not sent to an empty stack. A reference made with a
  // key from section_key is never 0, as its low 16 bits are the key: key 5 and point 2 give
  // 131077.
  if (waiting > 0) {
    ItemList pop{result_item(host::attr::positional, host::type::value32)};
    if (Status status = send_attributes(f.references, c::pop, pop); host::failed(status)) {
      return status;
    }
    reference = item_int(pop[0]);
  }
  // The whole item is replaced, code and type included, not just its value.
  list[0] = value_item(sa::reference, reference);
  return host::status::ok;
}

Status section_push_reference(void* object, void* class_argument, int32_t, int32_t count,
                              AttributeItem* list) {
  SectionFields& f = fields_of(object, class_argument);
  if (count < 1) return host::status::bad_request;
  // The reference is taken from the first item whatever its code. Being on a stack, the last one
  // pushed is the first popped.
  ItemList push{value_item(host::attr::positional, item_int(list[0]))};
  return send_attributes(f.references, c::push, push);
}

// The position stays where get_insert left it.
Status section_end_insert(void* object, void* class_argument, int32_t, int32_t, AttributeItem*) {
  SectionFields& f = fields_of(object, class_argument);
  Object* last = nullptr;
  if (Status status = stream_at(f, -1, &last); host::failed(status)) return status;
  // Writes go on at the chain's end, but a new_stream sent now would still go in right after the
  // filled insertion point.
  f.current = last;
  return host::status::ok;
}

namespace ss = section_selector;
// new_object is a class method because no instance exists yet when it runs.
constexpr kel::MethodRegistration methods[] = {
    {host::selector::new_object, &section_new, host::registration::class_method},
    {host::selector::delete_object, &section_delete},
    {ss::setup, &section_setup},
    {ss::write, &section_write},
    {ss::new_stream, &section_new_stream},
    {ss::insertion_point, &section_insertion_point},
    {ss::get_insert, &section_get_insert},
    {ss::copy, &section_copy},
    {ss::flushable, &section_flushable},
    {ss::copyable, &section_copyable},
    {ss::pop_reference, &section_pop_reference},
    {ss::push_reference, &section_push_reference},
    {ss::end_insert, &section_end_insert},
};

// Each row's type has to match the width of its field in SectionFields: key is 16 bits, held is
// 32.
constexpr host::AttributeTableEntry attributes[] = {
    gendoc::field(sa::held, offsetof(SectionFields, held), host::type::int32),
    gendoc::field(sa::key, offsetof(SectionFields, key), host::type::int16),
    gendoc::field(sa::current_stream, offsetof(SectionFields, current), host::type::object),
};

constexpr const char* module_names[] = {"KELMRK  "};

}  // namespace

}  // namespace kel::markup

host::Status mrksect(host::ClassLoadRequest* request) {
  using namespace kel::markup;
  return kel::load_class(request, {.name_space = "MARKUP",
                                   .class_name = "SECTION",
                                   .parent = "BASE.OBJECT",
                                   .module_names = module_names,
                                   .class_flags = 1,
                                   .instance_size = sizeof(SectionFields),
                                   .methods = methods,
                                   .attributes = attributes});
}
