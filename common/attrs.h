// Attribute-list helpers: items built, read and answered by type, lists built in order, and
// look-ups that follow code 174 continuations with the later item winning. Module code
// reaches item fields only through these.
#pragma once
#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <string_view>
#include <vector>

#include "host/codes.h"
#include "host/objects.h"

namespace kel {

// Items, one per form. These and the readers below are inline: every event and every cell
// builds and reads dozens of them.
namespace item_form {
inline host::AttributeItem make(int16_t code, int16_t type) {
  host::AttributeItem item{};
  item.code = code;
  item.type = type;
  return item;
}
inline host::AttributeItem scalar(int16_t code, int16_t type, int64_t value) {
  host::AttributeItem item = make(code, type);
  item.value.integer = value;
  return item;
}
inline host::AttributeItem address(int16_t code, int16_t type, void* value) {
  host::AttributeItem item = make(code, type);
  item.value.address = value;
  return item;
}
inline host::AttributeItem counted(int16_t code, int16_t type, void* pointer, int32_t count) {
  host::AttributeItem item = make(code, type);
  item.length = count;
  item.pointer = pointer;
  return item;
}
}  // namespace item_form

inline host::AttributeItem char_item(int16_t code, char value) {
  return item_form::scalar(code, host::type::character, static_cast<unsigned char>(value));
}
inline host::AttributeItem short_item(int16_t code, int16_t value) {
  return item_form::scalar(code, host::type::int16, value);
}
inline host::AttributeItem int_item(int16_t code, int32_t value) {
  return item_form::scalar(code, host::type::int32, value);
}
// Type 4: a length or count.
inline host::AttributeItem value_item(int16_t code, int32_t value) {
  return item_form::scalar(code, host::type::value32, value);
}
inline host::AttributeItem double_item(int16_t code, double value) {
  host::AttributeItem item = item_form::make(code, host::type::real);
  item.value.real = value;
  return item;
}
inline host::AttributeItem object_item(int16_t code, void* object) {
  return item_form::address(code, host::type::object, object);
}
inline host::AttributeItem address_item(int16_t code, void* value) {
  return item_form::address(code, host::type::address, value);
}
// Type 17: a pool or host pointer.
inline host::AttributeItem pointer_item(int16_t code, void* pointer) {
  return item_form::address(code, host::type::host_pointer, pointer);
}
// A text of length characters; a negative length means NUL-terminated.
inline host::AttributeItem string_item(int16_t code, const char* text, int32_t length) {
  return item_form::counted(code, host::type::string, const_cast<char*>(text), length);
}
inline host::AttributeItem string_item(int16_t code, std::string_view text) {
  return string_item(code, text.data(), static_cast<int32_t>(text.size()));
}
inline host::AttributeItem list_item(int16_t code, host::AttributeItem* items, int32_t count) {
  return item_form::counted(code, host::type::item_list, items, count);
}
// An array by (count, pointer): type 11, 21, 26 or 67.
inline host::AttributeItem array_item(int16_t code, int16_t type, void* elements, int32_t count) {
  return item_form::counted(code, type, elements, count);
}
inline host::AttributeItem continuation_item(host::AttributeItem* items, int32_t count) {
  return item_form::counted(host::attr::continuation, host::type::item_list, items, count);
}
// An empty item of the given type, for the answering routine to fill.
inline host::AttributeItem result_item(int16_t code, int16_t type) {
  return item_form::make(code, type);
}

// Reading. Integer forms convert to one another; a double is truncated.
inline int32_t item_int(const host::AttributeItem& item) {
  // Most integers are the plain kind.
  if (item.type == host::type::int32) return static_cast<int32_t>(item.value.integer);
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
// An integer form converts.
inline double item_double(const host::AttributeItem& item) {
  if (item.type == host::type::real) return item.value.real;
  return item_int(item);
}
// Objects, addresses, host pointers.
inline void* item_object(const host::AttributeItem& item) { return item.value.address; }
// The text of a type 13 or 20 item; a negative length means NUL-terminated, no text is empty.
inline std::string_view item_text(const host::AttributeItem& item) {
  const auto* text = static_cast<const char*>(item.pointer);
  if (!text) return {};
  if (item.length < 0) return std::string_view(text);
  return std::string_view(text, static_cast<size_t>(item.length));
}
// Lists, arrays, continuations.
inline host::AttributeItem* item_items(const host::AttributeItem& item) {
  return static_cast<host::AttributeItem*>(item.pointer);
}
inline int32_t item_count(const host::AttributeItem& item) { return item.length; }
// The pointer field taken as an integer (type 13 items carry a flag there).
inline intptr_t item_pointer_word(const host::AttributeItem& item) {
  return item.pointer_as_integer;
}

// Answering into an item the caller gave; its code and type stay as they are.
inline void put_int(host::AttributeItem& item, int32_t value) {
  if (item.type == host::type::real) {
    item.value.real = value;
  } else {
    item.value.integer =
        item.type == host::type::character ? static_cast<unsigned char>(value) : int64_t{value};
  }
}
inline void put_double(host::AttributeItem& item, double value) { item.value.real = value; }
inline void put_object(host::AttributeItem& item, void* object) { item.value.address = object; }
inline void put_text(host::AttributeItem& item, const char* text, int32_t length) {
  item.length = length;
  item.pointer = const_cast<char*>(text);
}
inline void put_items(host::AttributeItem& item, void* items, int32_t count) {
  item.length = count;
  item.pointer = items;
}

// The last item with this code, following continuations; null when there is none.
host::AttributeItem* find_item(host::AttributeItem* list, int32_t count, int16_t code);
// The value of the last item with this code as an integer or an object; `absent` or null
// when there is none.
int32_t find_int(host::AttributeItem* list, int32_t count, int16_t code, int32_t absent);
host::Object* find_object(host::AttributeItem* list, int32_t count, int16_t code);
// A pick that a routine made of its list for a routine it calls with the same list, which
// would read it again (a subclass's start for its parent's): the first `size` places of the
// maker's set are the codes the reader reads, in the reader's order, which `signature` vouches
// for. It answers for (list, count) only, while its maker runs.
struct OfferedPick {
  uint64_t signature;  // of the reader's codes, as code_signature gives it; 0: none offered
  const host::AttributeItem* list;
  int32_t count;
  host::AttributeItem* const* items;  // the last item of each code, by its place
  // Every item of a code the reader does not read, in walk order, where the maker kept them
  // all (others_count >= 0): a routine passing the list on to the reader finds codes of its
  // own among these alone. -1: not kept.
  host::AttributeItem* const* others;
  int32_t others_count;
};

// An offered pick's other items, where it kept them, each handed to the pick of a routine's
// own codes (none of them a code of the offer's set, or its items would not be among them);
// false where it kept none, and the routine walks the list.
template <typename Pick>
bool take_others(const OfferedPick& offer, Pick& own) {
  if (offer.others_count < 0) return false;
  for (int32_t i = 0; i < offer.others_count; ++i) own.take(*offer.others[i]);
  return true;
}

// A code set's signature, for an offered pick to name the codes its first places hold.
template <size_t N>
constexpr uint64_t code_signature(const int16_t (&codes)[N]) {
  uint64_t h = 0xcbf29ce484222325u ^ N;
  for (int16_t code : codes) h = (h ^ static_cast<uint16_t>(code)) * 0x100000001b3u;
  return h | 1;
}

// The codes of First, then those of Then that First does not list: a subclass's pick that
// offers its parent the parent's codes in their places and reads its own after them.
template <const auto& First, const auto& Then>
constexpr auto joined_codes() {
  constexpr size_t added = [] {
    size_t n = 0;
    for (int16_t code : Then) n += std::find(std::begin(First), std::end(First), code) ==
                                   std::end(First);
    return n;
  }();
  std::array<int16_t, std::size(First) + added> codes{};
  size_t at = 0;
  for (int16_t code : First) codes[at++] = code;
  for (int16_t code : Then) {
    if (std::find(std::begin(First), std::end(First), code) == std::end(First)) codes[at++] = code;
  }
  return codes;
}

// A list read once for a routine that reads many items of it: the last item of each of the
// codes it reads, following continuations, answered as find_item would. Codes is a constexpr
// array of those codes; an item's place among them is found by an index made at compile time,
// so that the walk costs a look-up an item.
template <const auto& Codes>
class ItemPick {
 public:
  // What names this set in an offered pick.
  static constexpr uint64_t signature = [] {
    int16_t codes[std::size(Codes)] = {};
    for (size_t i = 0; i < std::size(Codes); ++i) codes[i] = Codes[i];
    return code_signature(codes);
  }();

  ItemPick(host::AttributeItem* list, int32_t count) {
    host::walk_items(list, count, [&](host::AttributeItem& item) {
      take(item);
      return true;
    });
  }
  // An empty pick, for a walk its maker makes itself and hands each item to take.
  ItemPick() = default;
  // An item of such a walk, kept where its code is one the pick reads.
  void take(host::AttributeItem& item) { take_at(item); }
  // The same, answering the code's place in the set; -1 for a code it does not read.
  int32_t take_at(host::AttributeItem& item) {
    const int32_t place = reads(item.code);
    if (place >= 0) items_[place] = &item;
    return place;
  }
  // An item of a code whose place (as reads answers it) the caller found already.
  void put(int32_t place, host::AttributeItem& item) { items_[place] = &item; }
  // A code's place in the set; -1 for a code it does not read.
  static constexpr int32_t reads(int16_t code) {
    return code < 0 || code > highest ? -1 : index[code];
  }
  // The pick a routine offered for this very list (see OfferedPick); an empty one when it
  // offered none, or one of another list or other codes: check offered() first.
  static bool offered(const OfferedPick& pick, const host::AttributeItem* list, int32_t count) {
    return pick.signature == signature && pick.list == list && pick.count == count && count > 0;
  }
  explicit ItemPick(const OfferedPick& pick) { std::copy_n(pick.items, size, items_); }
  // This pick, made of (list, count), offered to a routine whose pick reads the codes Reader,
  // which must be the first codes of this one's, in the same order.
  template <const auto& Reader>
  OfferedPick offer(const host::AttributeItem* list, int32_t count) const {
    static_assert(
        [] {
          if (std::size(Reader) > size) return false;
          for (size_t i = 0; i < std::size(Reader); ++i) {
            if (Reader[i] != Codes[i]) return false;
          }
          return true;
        }(),
        "the reader's codes are not the first of this pick's");
    return {ItemPick<Reader>::signature, list, count, items_, nullptr, -1};
  }
  // The same with the items of every code the reader does not read, as the maker kept them.
  template <const auto& Reader>
  OfferedPick offer(const host::AttributeItem* list, int32_t count,
                    host::AttributeItem* const* others, int32_t others_count) const {
    OfferedPick pick = offer<Reader>(list, count);
    pick.others = others;
    pick.others_count = others_count;
    return pick;
  }

  template <int16_t Code>
  host::AttributeItem* find() const {
    constexpr int32_t place = Code >= 0 && Code <= highest ? index[Code] : -1;
    static_assert(place >= 0, "a code the pick does not read");
    return items_[place];
  }
  template <int16_t Code>
  int32_t find_int(int32_t absent) const {
    const host::AttributeItem* item = find<Code>();
    return item ? item_int(*item) : absent;
  }
  template <int16_t Code>
  host::Object* find_object() const {
    const host::AttributeItem* item = find<Code>();
    return item ? static_cast<host::Object*>(item_object(*item)) : nullptr;
  }

 private:
  static constexpr size_t size = std::size(Codes);
  static_assert(size > 0 && size < 128, "a pick reads 1 to 127 codes");
  static constexpr int16_t highest = [] {
    int16_t h = 0;
    for (int16_t code : Codes) h = std::max(h, code);
    return h;
  }();
  static constexpr auto index = [] {
    std::array<int8_t, highest + 1> places{};
    places.fill(-1);
    for (size_t i = 0; i < size; ++i) {
      // A negative code, or one listed twice, stops the compilation here.
      if (Codes[i] < 0 || places[Codes[i]] >= 0) throw "a code listed twice, or negative";
      places[Codes[i]] = static_cast<int8_t>(i);
    }
    return places;
  }();
  host::AttributeItem* items_[size] = {};
};

// Every item in walk order, following continuations.
template <typename Visit>
void for_each_item(host::AttributeItem* list, int32_t count, Visit visit) {
  host::walk_items(list, count, [&](host::AttributeItem& item) {
    visit(item);
    return true;
  });
}

// A list built in order, passed on as (count(), data()). Short lists, which are nearly all
// of them, stay in the object itself: most are built for one call on a per-cell path.
class ItemList {
 public:
  ItemList() = default;
  ItemList(std::initializer_list<host::AttributeItem> items) {
    if (items.size() <= inline_capacity) {
      std::copy(items.begin(), items.end(), inline_);
      count_ = items.size();
      return;
    }
    for (const host::AttributeItem& item : items) add(item);
  }
  // Only the items in use are copied: the rest of the inline room was never written.
  ItemList(const ItemList& other) : count_(other.count_), spilled_(other.spilled_) {
    std::copy_n(other.inline_, std::min(count_, inline_capacity), inline_);
  }
  ItemList(ItemList&& other) noexcept : count_(other.count_), spilled_(std::move(other.spilled_)) {
    std::copy_n(other.inline_, std::min(count_, inline_capacity), inline_);
    other.count_ = 0;
  }
  ItemList& operator=(const ItemList& other) {
    if (this == &other) return *this;
    count_ = other.count_;
    spilled_ = other.spilled_;
    std::copy_n(other.inline_, std::min(count_, inline_capacity), inline_);
    return *this;
  }
  ItemList& operator=(ItemList&& other) noexcept {
    if (this == &other) return *this;
    count_ = other.count_;
    spilled_ = std::move(other.spilled_);
    std::copy_n(other.inline_, std::min(count_, inline_capacity), inline_);
    other.count_ = 0;
    other.spilled_.clear();
    return *this;
  }
  ItemList& add(const host::AttributeItem& item) {
    if (count_ < inline_capacity) {
      inline_[count_++] = item;
      return *this;
    }
    if (spilled_.empty()) spilled_.assign(inline_, inline_ + inline_capacity);
    spilled_.push_back(item);
    ++count_;
    return *this;
  }
  host::AttributeItem* data() { return count_ > inline_capacity ? spilled_.data() : inline_; }
  int32_t count() const { return static_cast<int32_t>(count_); }
  host::AttributeItem& operator[](size_t index) { return data()[index]; }

 private:
  static constexpr size_t inline_capacity = 16;
  host::AttributeItem inline_[inline_capacity];
  size_t count_ = 0;
  std::vector<host::AttributeItem> spilled_;  // every item, once past the inline room
};

// The object's get or set slot with the list; bad_request for a null object.
host::Status get_attributes(host::Object* object, ItemList& items);
host::Status set_attributes(host::Object* object, ItemList& items);
// Sends selector with the items to the object's own class chain.
host::Status send_attributes(host::Object* object, int32_t selector, ItemList& items);
// The same with a list of the caller's own, such as an array on its stack.
host::Status send_attributes(host::Object* object, int32_t selector, int32_t count,
                             host::AttributeItem* list);
template <size_t N>
host::Status send_attributes(host::Object* object, int32_t selector, host::AttributeItem (&items)[N]) {
  return send_attributes(object, selector, static_cast<int32_t>(N), items);
}
// Sends selector with no items: a count of 0 and room for none, as an empty ItemList gives,
// without making one. bad_request for a null object.
host::Status send_nothing(host::Object* object, int32_t selector);
// A reference taken (bind, 489) or given back (release, 855); nothing for a null object.
host::Status bind(host::Object* object);
host::Status release(host::Object* object);

}  // namespace kel
