// The markup document's sections and insertion points: while sections are open, flush_buf
// writes into the current one; sections reach the stream oldest first, each once nothing
// waits in it (or when forced), and a section copied while it still has an open insertion
// point waits as a reference until it can be copied.
// Choices of this build: keys come round again after 32767 sections rather than the document
// refusing its 32768th section (a table makes one), so only the sections open at once are
// bounded; when flush_section writes and deletes the current section, the newest section
// left (or none) becomes current, so that no write goes to a deleted section; a section whose
// insertion point takes a copy (copy_section, resolve_references) goes on writing where it
// wrote before, so that its later text follows its earlier text.
#include "common/attrs.h"
#include "common/classarg.h"
#include "gendoc/genshare.h"
#include "host/hostclasses.h"
#include "markup/mrkdoc.h"
#include "markup/mrksect.h"

namespace kel::markup {

namespace {

using host::AttributeItem;
using host::Object;
using host::Status;
namespace c = host::collection;
namespace da = doc_attr;
namespace ds = doc_selector;
namespace ss = section_selector;

MarkupDocumentFields& fields_of(void* object, void* class_argument) {
  return kel::instance_data<MarkupDocumentFields>(object, class_argument);
}

Status destroy(Object* object) {
  return host::call_slot(object->class_node->delete_slot, object, host::selector::delete_object, 0,
                         nullptr);
}

// What every section routine but new_section and resolve_references does first: the buffered
// bytes, an unfinished line too, go to the old write target.
Status flush_first(Object* self) {
  ItemList all{int_item(da::flush_all, 1)};
  return send_attributes(self, ds::flush_buf, all);
}

Status section_count(const MarkupDocumentFields& f, int32_t* count) {
  ItemList items{result_item(c::item_count, host::type::int32)};
  const Status status = get_attributes(f.sections, items);
  *count = host::failed(status) ? 0 : item_int(items[0]);
  return status;
}

// The section list's entry at a position from 1 (-1: the last); null when there is none.
Object* section_at(const MarkupDocumentFields& f, int32_t position) {
  ItemList items{int_item(host::attr::positional, position),
                 result_item(host::attr::positional, host::type::object)};
  if (host::failed(send_attributes(f.sections, c::get_item, items))) return nullptr;
  return static_cast<Object*>(item_object(items[1]));
}

// The newest section stands at the position equal to the count and has the counter's key;
// keys follow the order the sections were made in, round from most_section_keys to 1, so the
// section with key k stands as many places before the newest as k comes before its key.
Object* section_from_key(const MarkupDocumentFields& f, int32_t key) {
  if (key < 1 || key > most_section_keys || f.section_counter < 1) return nullptr;
  int32_t count = 0;
  if (host::failed(section_count(f, &count))) return nullptr;
  const int32_t behind =
      (section_key(f.section_counter) - key + most_section_keys) % most_section_keys;
  const int32_t position = count - behind;
  if (position < 1 || position > count) return nullptr;
  return section_at(f, position);
}

int16_t key_of(Object* section) {
  ItemList items{result_item(section_attr::key, host::type::int16)};
  if (host::failed(get_attributes(section, items))) return 0;
  return static_cast<int16_t>(item_int(items[0]));
}

Object* current_stream_of(Object* section) {
  ItemList items{result_item(section_attr::current_stream, host::type::object)};
  if (host::failed(get_attributes(section, items))) return nullptr;
  return static_cast<Object*>(item_object(items[0]));
}

// A yes-or-no question to a section (flushable, copyable).
Status ask(Object* section, int32_t selector, bool* answer) {
  ItemList items{result_item(host::attr::positional, host::type::int32)};
  const Status status = send_attributes(section, selector, items);
  *answer = !host::failed(status) && item_int(items[0]) != 0;
  return status;
}

// An insertion point in the section, answered as its number.
Status make_point(Object* section, int16_t* point) {
  ItemList items{result_item(host::attr::positional, host::type::int16)};
  const Status status = send_attributes(section, ss::insertion_point, items);
  *point = static_cast<int16_t>(item_int(items[0]));
  return status;
}

Status get_insert(Object* section, int16_t point, int32_t keep) {
  ItemList items{short_item(host::attr::positional, point), int_item(da::keep, keep)};
  return send_attributes(section, ss::get_insert, items);
}

Status copy_into(Object* section, int16_t code, Object* target) {
  ItemList items{object_item(code, target)};
  return send_attributes(section, ss::copy, items);
}

Status resolve(Object* self, Object* section, int32_t force) {
  ItemList items{object_item(host::attr::positional, section), int_item(da::force, force)};
  return send_attributes(self, ds::resolve_references, items);
}

Status flush_from(Object* self, Object* section, int32_t force = 0) {
  ItemList items{object_item(host::attr::positional, section), int_item(da::force, force)};
  return send_attributes(self, ds::flush_section, items);
}

void current_to_newest(MarkupDocumentFields& f) {
  int32_t count = 0;
  section_count(f, &count);
  f.current_section = count > 0 ? section_at(f, -1) : nullptr;
}

int32_t force_of(AttributeItem* list, int32_t count) {
  const AttributeItem* force = find_item(list, count, da::force);
  return force ? item_int(*force) : 0;
}

Status go_to(void* object, void* class_argument, int32_t count, AttributeItem* list, int32_t keep) {
  auto* self = static_cast<Object*>(object);
  MarkupDocumentFields& f = fields_of(object, class_argument);
  if (Status status = flush_first(self); host::failed(status)) return status;
  if (count < 1) return host::status::bad_request;
  const Reference r = breakup_reference(item_int(list[0]));
  Object* section = section_from_key(f, r.key);
  if (!section) return host::status::not_present;
  if (Status status = get_insert(section, r.point, keep); host::failed(status)) return status;
  f.current_section = section;
  return host::status::ok;
}

}  // namespace

namespace detail {

Status new_section(void* object, void* class_argument, int32_t, int32_t count,
                   AttributeItem* list) {
  auto* self = static_cast<Object*>(object);
  MarkupDocumentFields& f = fields_of(object, class_argument);
  ItemList lines{int_item(da::whole_lines, 1)};
  if (Status status = send_attributes(self, ds::flush_buf, lines); host::failed(status)) {
    return status;
  }
  // 1.
  AttributeItem* held = find_item(list, count, da::held);
  AttributeItem* start_point = find_item(list, count, da::start_point);
  // 2. Keys come round again after most_section_keys sections: as many may be open at once.
  int32_t open = 0;
  if (Status status = section_count(f, &open); host::failed(status)) return status;
  if (open >= most_section_keys) return host::status::bad_request;
  const int16_t key = section_key(f.section_counter + 1);
  Object* section = nullptr;
  ItemList create{int_item(host::attr::positional, key),
                  pointer_item(host::attr::owner_context, self->pool->owner_context)};
  if (Status status = gendoc::create_object(self, "markup", "section", create, &section);
      host::failed(status)) {
    return status;
  }
  // 3, 4.
  ItemList setup{result_item(host::attr::positional, host::type::int16),
                 int_item(da::held, held ? 1 : 0)};
  Status status = send_attributes(section, ss::setup, setup);
  if (!host::failed(status)) {
    ItemList add{object_item(host::attr::positional, section)};
    status = send_attributes(f.sections, c::add_item, add);
  }
  if (host::failed(status)) {
    destroy(section);
    return status;
  }
  f.section_counter += 1;
  f.current_section = section;
  // 5.
  if (start_point) {
    int16_t point = 0;
    if (status = make_point(section, &point); host::failed(status)) return status;
    *start_point = value_item(da::start_point, make_reference(key_of(section), point));
  }
  // 6.
  if (held) *held = short_item(da::held, key);
  return host::status::ok;
}

Status flush_section(void* object, void* class_argument, int32_t, int32_t count,
                     AttributeItem* list) {
  auto* self = static_cast<Object*>(object);
  MarkupDocumentFields& f = fields_of(object, class_argument);
  Status status = flush_first(self);
  if (host::failed(status)) return status;
  // 1.
  if (count < 1) return host::status::bad_request;
  auto* section = static_cast<Object*>(item_object(list[0]));
  const int32_t force = force_of(list, count);
  if (!section || section_at(f, 1) != section) return status;
  // 2.
  for (;;) {
    bool flushable = false;
    if (status = ask(section, ss::flushable, &flushable); host::failed(status)) return status;
    if (!flushable && !force) return status;
    if (status = copy_into(section, da::target_stream, f.stream); host::failed(status)) {
      return status;
    }
    if (status = destroy(section); host::failed(status)) return status;
    ItemList remove{int_item(da::remove_position, 1)};
    if (status = send_attributes(f.sections, c::remove_item_at, remove); host::failed(status)) {
      return status;
    }
    if (f.current_section == section) current_to_newest(f);
    int32_t left = 0;
    if (status = section_count(f, &left); host::failed(status) || left == 0) return status;
    section = section_at(f, 1);
    if (status = resolve(self, section, force); host::failed(status)) return status;
  }
}

Status copy_section(void* object, void* class_argument, int32_t, int32_t count,
                    AttributeItem* list) {
  auto* self = static_cast<Object*>(object);
  MarkupDocumentFields& f = fields_of(object, class_argument);
  if (Status status = flush_first(self); host::failed(status)) return status;
  if (count < 1) return host::status::bad_request;
  // 1.
  Object* copied = section_from_key(f, static_cast<int16_t>(item_int(list[0])));
  if (!copied) return host::status::not_present;
  bool copyable = false;
  if (Status status = ask(copied, ss::copyable, &copyable); host::failed(status)) return status;
  // 2.
  Object* target = f.current_section ? current_stream_of(f.current_section) : nullptr;
  Object* insertion_section = f.current_section;
  int32_t insertion_key = 0;  // 0: the insertion section's own key
  int32_t reference = 0;      // built or given in this step
  Object* filled = nullptr;   // a section whose insertion point takes the copy
  Object* writing = nullptr;  // where that section wrote before
  // 3.
  Status status = host::status::ok;
  for (int32_t i = 1; i < count && !host::failed(status); ++i) {
    AttributeItem& item = list[i];
    switch (item.code) {
      case da::target_stream:
        target = static_cast<Object*>(item_object(item));
        break;
      case da::target_section:
        insertion_section = static_cast<Object*>(item_object(item));
        target = insertion_section ? current_stream_of(insertion_section) : nullptr;
        break;
      case da::target_key:
        insertion_key = item_int(item);
        insertion_section = section_from_key(f, insertion_key);
        target = insertion_section ? current_stream_of(insertion_section) : nullptr;
        break;
      case da::reference: {
        const Reference r = breakup_reference(item_int(item));
        insertion_section = section_from_key(f, r.key);
        if (!insertion_section) {
          status = host::status::not_present;
          break;
        }
        if (copyable) {
          writing = current_stream_of(insertion_section);
          status = get_insert(insertion_section, r.point, 0);
          target = current_stream_of(insertion_section);
          filled = insertion_section;
        } else {
          insertion_key = r.key;
          reference = make_reference(r.key, r.point);
        }
        break;
      }
      default:
        break;
    }
  }
  if (host::failed(status)) return status;
  // 4.
  if (copyable) {
    status = copy_into(copied, da::target_stream, target);
    if (filled && !host::failed(status)) {
      ItemList restore{object_item(section_attr::current_stream, writing)};
      status = set_attributes(filled, restore);
    }
  } else {
    if (reference == 0) {
      if (!insertion_section) return host::status::bad_request;
      const int16_t key =
          insertion_key ? static_cast<int16_t>(insertion_key) : key_of(insertion_section);
      int16_t point = 0;
      if (status = make_point(insertion_section, &point); host::failed(status)) return status;
      reference = make_reference(key, point);
    }
    ItemList push{value_item(host::attr::positional, reference)};
    status = send_attributes(copied, ss::push_reference, push);
  }
  if (host::failed(status)) return status;
  // 5.
  return flush_from(self, copied);
}

Status start_insertion(void* object, void* class_argument, int32_t, int32_t count,
                       AttributeItem* list) {
  const AttributeItem* keep = find_item(list, count, da::keep);
  return go_to(object, class_argument, count, list, keep ? item_int(*keep) : 0);
}

Status goto_insertion(void* object, void* class_argument, int32_t, int32_t count,
                      AttributeItem* list) {
  return go_to(object, class_argument, count, list, 1);
}

Status goto_end(void* object, void* class_argument, int32_t, int32_t, AttributeItem*) {
  MarkupDocumentFields& f = fields_of(object, class_argument);
  if (Status status = flush_first(static_cast<Object*>(object)); host::failed(status)) {
    return status;
  }
  current_to_newest(f);
  return host::status::ok;
}

Status end_insertion(void* object, void* class_argument, int32_t, int32_t, AttributeItem*) {
  auto* self = static_cast<Object*>(object);
  MarkupDocumentFields& f = fields_of(object, class_argument);
  Status status = flush_first(self);
  if (host::failed(status)) return status;
  Object* section = f.current_section;
  if (!section) return host::status::bad_request;
  ItemList none;
  if (status = send_attributes(section, ss::end_insert, none); host::failed(status)) return status;
  if (status = resolve(self, section, 0); host::failed(status)) return status;
  if (status = flush_from(self, section); host::failed(status)) return status;
  current_to_newest(f);
  return host::status::ok;
}

Status insertion_point(void* object, void* class_argument, int32_t, int32_t count,
                       AttributeItem* list) {
  MarkupDocumentFields& f = fields_of(object, class_argument);
  if (Status status = flush_first(static_cast<Object*>(object)); host::failed(status)) {
    return status;
  }
  if (!f.current_section || count < 1) return host::status::bad_request;
  int16_t point = 0;
  if (Status status = make_point(f.current_section, &point); host::failed(status)) return status;
  list[0].type = host::type::value32;
  put_int(list[0], make_reference(key_of(f.current_section), point));
  return host::status::ok;
}

Status resolve_references(void* object, void* class_argument, int32_t, int32_t count,
                          AttributeItem* list) {
  MarkupDocumentFields& f = fields_of(object, class_argument);
  if (count < 1) return host::status::bad_request;
  auto* section = static_cast<Object*>(item_object(list[0]));
  bool copyable = false;
  if (Status status = ask(section, ss::copyable, &copyable); host::failed(status)) return status;
  if (!copyable && !force_of(list, count)) return host::status::ok;
  for (;;) {
    ItemList pop{result_item(host::attr::positional, host::type::value32)};
    if (Status status = send_attributes(section, ss::pop_reference, pop); host::failed(status)) {
      return status;
    }
    const int32_t reference = item_int(pop[0]);
    if (reference == 0) return host::status::ok;
    const Reference r = breakup_reference(reference);
    Object* waiting = section_from_key(f, r.key);
    if (!waiting) return host::status::not_present;
    // The waiting section writes where it wrote before once the copy is in its point.
    Object* writing = current_stream_of(waiting);
    if (Status status = get_insert(waiting, r.point, 0); host::failed(status)) return status;
    if (Status status = copy_into(section, host::attr::positional, current_stream_of(waiting));
        host::failed(status)) {
      return status;
    }
    ItemList restore{object_item(section_attr::current_stream, writing)};
    if (Status status = set_attributes(waiting, restore); host::failed(status)) return status;
  }
}

}  // namespace detail

}  // namespace kel::markup
