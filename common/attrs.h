// Attribute-list helpers: items built, read and answered by type, lists built in order, and
// look-ups that follow code 174 continuations with the later item winning. Module code
// reaches item fields only through these.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "host/codes.h"
#include "host/objects.h"

namespace kel {

// Items, one per form.
host::AttributeItem char_item(int16_t code, char value);
host::AttributeItem short_item(int16_t code, int16_t value);
host::AttributeItem int_item(int16_t code, int32_t value);
host::AttributeItem value_item(int16_t code, int32_t value);  // type 4: a length or count
host::AttributeItem double_item(int16_t code, double value);
host::AttributeItem object_item(int16_t code, void* object);
host::AttributeItem address_item(int16_t code, void* address);
host::AttributeItem pointer_item(int16_t code, void* pointer);  // type 17: pool or host pointer
// A text of length characters; a negative length means NUL-terminated.
host::AttributeItem string_item(int16_t code, const char* text, int32_t length);
host::AttributeItem string_item(int16_t code, std::string_view text);
host::AttributeItem list_item(int16_t code, host::AttributeItem* items, int32_t count);
// An array by (count, pointer): type 11, 21, 26 or 67.
host::AttributeItem array_item(int16_t code, int16_t type, void* elements, int32_t count);
host::AttributeItem continuation_item(host::AttributeItem* items, int32_t count);
// An empty item of the given type, for the answering routine to fill.
host::AttributeItem result_item(int16_t code, int16_t type);

// Reading. Integer forms convert to one another; a double is truncated.
int32_t item_int(const host::AttributeItem& item);
double item_double(const host::AttributeItem& item);  // an integer form converts
void* item_object(const host::AttributeItem& item);   // objects, addresses, host pointers
// The text of a type 13 or 20 item; a negative length means NUL-terminated, no text is empty.
std::string_view item_text(const host::AttributeItem& item);
host::AttributeItem* item_items(const host::AttributeItem& item);  // lists, arrays, continuations
int32_t item_count(const host::AttributeItem& item);
// The pointer field taken as an integer (type 13 items carry a flag there).
intptr_t item_pointer_word(const host::AttributeItem& item);

// Answering into an item the caller gave; its code and type stay as they are.
void put_int(host::AttributeItem& item, int32_t value);
void put_double(host::AttributeItem& item, double value);
void put_object(host::AttributeItem& item, void* object);
void put_text(host::AttributeItem& item, const char* text, int32_t length);
void put_items(host::AttributeItem& item, void* items, int32_t count);

// The last item with this code, following continuations; null when there is none.
host::AttributeItem* find_item(host::AttributeItem* list, int32_t count, int16_t code);
// The value of the last item with this code as an integer or an object; `absent` or null
// when there is none.
int32_t find_int(host::AttributeItem* list, int32_t count, int16_t code, int32_t absent);
host::Object* find_object(host::AttributeItem* list, int32_t count, int16_t code);
// Every item in walk order, following continuations.
template <typename Visit>
void for_each_item(host::AttributeItem* list, int32_t count, Visit visit) {
  host::walk_items(list, count, [&](host::AttributeItem& item) {
    visit(item);
    return true;
  });
}

// A list built in order, passed on as (count(), data()).
class ItemList {
 public:
  ItemList() = default;
  ItemList(std::initializer_list<host::AttributeItem> items) : items_(items) {}
  ItemList& add(const host::AttributeItem& item) {
    items_.push_back(item);
    return *this;
  }
  host::AttributeItem* data() { return items_.data(); }
  int32_t count() const { return static_cast<int32_t>(items_.size()); }
  host::AttributeItem& operator[](size_t index) { return items_[index]; }

 private:
  std::vector<host::AttributeItem> items_;
};

// The object's get or set slot with the list; bad_request for a null object.
host::Status get_attributes(host::Object* object, ItemList& items);
host::Status set_attributes(host::Object* object, ItemList& items);
// Sends selector with the items to the object's own class chain.
host::Status send_attributes(host::Object* object, int32_t selector, ItemList& items);
// A reference taken (bind, 489) or given back (release, 855); nothing for a null object.
host::Status bind(host::Object* object);
host::Status release(host::Object* object);

}  // namespace kel
