// Attribute items by type. Scalars live in the value field, texts, lists and arrays in the
// (length, pointer) pair.
#include "common/attrs.h"

#include "common/wobmth.h"

namespace kel {

namespace {
host::AttributeItem make(int16_t code, int16_t type) {
  host::AttributeItem item{};
  item.code = code;
  item.type = type;
  return item;
}

host::AttributeItem scalar(int16_t code, int16_t type, int64_t value) {
  host::AttributeItem item = make(code, type);
  item.value.integer = value;
  return item;
}

host::AttributeItem address(int16_t code, int16_t type, void* value) {
  host::AttributeItem item = make(code, type);
  item.value.address = value;
  return item;
}

host::AttributeItem counted(int16_t code, int16_t type, void* pointer, int32_t count) {
  host::AttributeItem item = make(code, type);
  item.length = count;
  item.pointer = pointer;
  return item;
}
}  // namespace

host::AttributeItem char_item(int16_t code, char value) {
  return scalar(code, host::type::character, static_cast<unsigned char>(value));
}
host::AttributeItem short_item(int16_t code, int16_t value) {
  return scalar(code, host::type::int16, value);
}
host::AttributeItem int_item(int16_t code, int32_t value) {
  return scalar(code, host::type::int32, value);
}
host::AttributeItem value_item(int16_t code, int32_t value) {
  return scalar(code, host::type::value32, value);
}
host::AttributeItem double_item(int16_t code, double value) {
  host::AttributeItem item = make(code, host::type::real);
  item.value.real = value;
  return item;
}
host::AttributeItem object_item(int16_t code, void* object) {
  return address(code, host::type::object, object);
}
host::AttributeItem address_item(int16_t code, void* value) {
  return address(code, host::type::address, value);
}
host::AttributeItem pointer_item(int16_t code, void* pointer) {
  return address(code, host::type::host_pointer, pointer);
}
host::AttributeItem string_item(int16_t code, const char* text, int32_t length) {
  return counted(code, host::type::string, const_cast<char*>(text), length);
}
host::AttributeItem string_item(int16_t code, std::string_view text) {
  return string_item(code, text.data(), static_cast<int32_t>(text.size()));
}
host::AttributeItem list_item(int16_t code, host::AttributeItem* items, int32_t count) {
  return counted(code, host::type::item_list, items, count);
}
host::AttributeItem array_item(int16_t code, int16_t type, void* elements, int32_t count) {
  return counted(code, type, elements, count);
}
host::AttributeItem continuation_item(host::AttributeItem* items, int32_t count) {
  return counted(host::attr::continuation, host::type::item_list, items, count);
}
host::AttributeItem result_item(int16_t code, int16_t type) { return make(code, type); }

int32_t item_int(const host::AttributeItem& item) {
  switch (item.type) {
    case host::type::character:
      return static_cast<unsigned char>(item.value.integer);
    case host::type::int16:
      return static_cast<int16_t>(item.value.integer);
    case host::type::real:
      return static_cast<int32_t>(item.value.real);
    default:
      return static_cast<int32_t>(item.value.integer);
  }
}

double item_double(const host::AttributeItem& item) {
  if (item.type == host::type::real) return item.value.real;
  return item_int(item);
}

void* item_object(const host::AttributeItem& item) { return item.value.address; }

std::string_view item_text(const host::AttributeItem& item) {
  const auto* text = static_cast<const char*>(item.pointer);
  if (!text) return {};
  if (item.length < 0) return std::string_view(text);
  return std::string_view(text, static_cast<size_t>(item.length));
}

host::AttributeItem* item_items(const host::AttributeItem& item) {
  return static_cast<host::AttributeItem*>(item.pointer);
}
int32_t item_count(const host::AttributeItem& item) { return item.length; }
intptr_t item_pointer_word(const host::AttributeItem& item) { return item.pointer_as_integer; }

void put_int(host::AttributeItem& item, int32_t value) {
  if (item.type == host::type::real) {
    item.value.real = value;
  } else {
    item.value.integer =
        item.type == host::type::character ? static_cast<unsigned char>(value) : int64_t{value};
  }
}
void put_double(host::AttributeItem& item, double value) { item.value.real = value; }
void put_object(host::AttributeItem& item, void* object) { item.value.address = object; }
void put_text(host::AttributeItem& item, const char* text, int32_t length) {
  item.length = length;
  item.pointer = const_cast<char*>(text);
}
void put_items(host::AttributeItem& item, void* items, int32_t count) {
  item.length = count;
  item.pointer = items;
}

host::AttributeItem* find_item(host::AttributeItem* list, int32_t count, int16_t code) {
  host::AttributeItem* found = nullptr;
  host::walk_items(list, count, [&](host::AttributeItem& item) {
    if (item.code == code) found = &item;
    return true;
  });
  return found;
}

int32_t find_int(host::AttributeItem* list, int32_t count, int16_t code, int32_t absent) {
  const host::AttributeItem* item = find_item(list, count, code);
  return item ? item_int(*item) : absent;
}

host::Object* find_object(host::AttributeItem* list, int32_t count, int16_t code) {
  const host::AttributeItem* item = find_item(list, count, code);
  return item ? static_cast<host::Object*>(item_object(*item)) : nullptr;
}

host::Status get_attributes(host::Object* object, ItemList& items) {
  if (!object) return host::status::bad_request;
  return host::call_slot(object->class_node->get_slot, object, host::selector::get, items.count(),
                         items.data());
}

host::Status set_attributes(host::Object* object, ItemList& items) {
  if (!object) return host::status::bad_request;
  return host::call_slot(object->class_node->set_slot, object, host::selector::set, items.count(),
                         items.data());
}

host::Status send_attributes(host::Object* object, int32_t selector, ItemList& items) {
  if (!object) return host::status::bad_request;
  return wobmth(object, nullptr, selector, items.count(), items.data());
}

host::Status bind(host::Object* object) {
  if (!object) return host::status::ok;
  ItemList none;
  return send_attributes(object, host::selector::bind, none);
}

host::Status release(host::Object* object) {
  if (!object) return host::status::ok;
  ItemList none;
  return send_attributes(object, host::selector::release, none);
}

}  // namespace kel
