// Object pointer lists, font families, the visited tree, special signs and image paragraphs.
#include "common/genutil.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "common/attrs.h"
#include "common/wobmth.h"
#include "common/wzstr.h"
#include "host/services.h"

namespace {

constexpr uint32_t pool_flags = 4;

// ---- font families

struct Family {
  int32_t result;
  const char* name;
  int32_t least_length;  // characters compared when abbreviations are allowed
  int32_t offset;        // the name's character they are compared from; -1: abbreviations only
  int32_t exact_length;  // the text must have exactly this many characters; 0 any
};
constexpr Family families[] = {
    {1, "times roman", 5, 0, 0},
    {-2, "arial", 5, -1, 0},
    {-2, "helv", 4, -1, 4},
    {2, "helvetica", 4, 0, 0},
    {3, "courier", 5, 0, 0},
    {4, "symbol", 5, 0, 0},
    {5, "ITC avant Garde Gothic", 5, 4, 0},
    {6, "ITC bookman", 5, 4, 0},
    {7, "new century schoolbook", 5, 0, 0},
    {8, "palatino", 5, 0, 0},
    {9, "ITC Zaph chancery", 5, 9, 0},
    {10, "ITC Zaph dingbats", 5, 9, 0},
};

// ---- image paragraphs

constexpr int32_t image_spacing_selector = 2164;
constexpr int16_t image_spacing = 2164;
constexpr int16_t image_spacing_flag = 2165;
constexpr int32_t format_paragraph_selector = 816;
constexpr int16_t paragraph_split = 396;
constexpr int16_t paragraph_kind = 2801;
constexpr int32_t image_paragraph = 8;

constexpr int32_t encoding_29 = 29;

}  // namespace

int32_t init_gen_objs(kel::ObjectList* list, int32_t capacity, host::PoolObject* pool) {
  list->pool = pool;
  list->count = 0;
  list->items = nullptr;
  list->capacity = std::max(capacity, 0);
  if (list->capacity == 0) return 0;
  list->items = static_cast<void**>(
      vmalloc_handler(pool, sizeof(void*) * static_cast<size_t>(capacity), pool_flags));
  // The list still works (it grows from nothing), but memory ran out: that is said, so that
  // the run does not end as if nothing had failed.
  if (!list->items) {
    list->capacity = 0;
    xmemmsg(0);
  }
  return 0;
}

int32_t add_gen_obj(kel::ObjectList* list, void* pointer) {
  if (list->count + 1 > list->capacity) {
    const int32_t capacity = list->capacity * 2 + 25;
    auto* grown = static_cast<void**>(
        xmrealc(list->pool, list->items, sizeof(void*) * static_cast<size_t>(list->capacity),
                sizeof(void*) * static_cast<size_t>(capacity), pool_flags));
    // The old array and its pointers stay as they were.
    if (!grown) {
      xmemmsg(0);
      return host::status::no_memory;
    }
    list->items = grown;
    list->capacity = capacity;
  }
  list->items[list->count++] = pointer;
  return list->count;
}

int32_t lose_gen_objs(kel::ObjectList* list, int32_t index, int32_t n) {
  if (index < 0 || index >= list->count || n <= 0) return list->count;
  n = std::min(n, list->count - index);
  std::memmove(list->items + index, list->items + index + n,
               sizeof(void*) * static_cast<size_t>(list->count - index - n));
  list->count -= n;
  return list->count;
}

void* pop_gen_obj(kel::ObjectList* list) {
  if (list->count <= 0) return nullptr;
  return list->items[--list->count];
}

int32_t find_gen_obj(const kel::ObjectList* list, const void* pointer) {
  // A table's row sets run to hundreds of rows, each looked through as a row goes: four
  // entries a step, then the one of them that holds it.
  void* const* const items = list->items;
  const int32_t count = list->count;
  int32_t i = 0;
  for (; i + 4 <= count; i += 4)
    if (items[i] == pointer || items[i + 1] == pointer || items[i + 2] == pointer ||
        items[i + 3] == pointer)
      break;
  for (; i < count; ++i)
    if (items[i] == pointer) return i;
  return -1;
}

int32_t zero_gen_obj(kel::ObjectList* list, const void* pointer) {
  const int32_t i = find_gen_obj(list, pointer);
  if (i >= 0) list->items[i] = nullptr;
  return i;
}

void term_gen_objs(kel::ObjectList* list) {
  if (list->items) vmfree_handler(list->pool, list->items, -1, pool_flags);
  list->items = nullptr;
  list->count = 0;
  list->capacity = 0;
}

int32_t match(const char* text, int32_t length, const char* name, int32_t least_length,
              int32_t offset, int32_t abbreviations) {
  if (!abbreviations) {
    return offset != -1 && length == wzstlen(name) && wzbcup(text, name, length) == 0 ? 1 : 0;
  }
  if (length < least_length) return 0;
  return wzbcup(text, name + std::max(offset, 0), least_length) == 0 ? 1 : 0;
}

int32_t get_fam(const char* text, int32_t length, int32_t abbreviations) {
  for (const auto& f : families) {
    if (f.exact_length && (length != f.exact_length || !abbreviations)) continue;
    if (match(text, length, f.name, f.least_length, f.offset, abbreviations)) return f.result;
  }
  return -1;
}

int32_t have_visited_dir(const host::ContentsEntry* entry, host::PoolObject* pool,
                         host::LookupNode** tree) {
  constexpr int32_t key_offset = offsetof(kel::VisitedNode, identity);
  constexpr int32_t key_length = sizeof(int32_t);
  const int32_t identity = entry->identity;
  if (ztrefnd(*tree, &identity, key_length, key_offset)) return 1;
  if (!pool) return 0;
  auto* node =
      static_cast<kel::VisitedNode*>(vmalloc_handler(pool, sizeof(kel::VisitedNode), pool_flags));
  // The folder is still made, but it is not remembered and may be made again: memory ran out,
  // and that is said, so that the run does not end as if nothing had failed.
  if (!node) {
    xmemmsg(0);
    return 0;
  }
  std::memset(static_cast<void*>(node), 0, sizeof *node);
  node->identity = identity;
  ztrebld(tree, &node->links, key_length, key_offset);
  return 0;
}

void fix_ascii(char* character) {
  int32_t length = 1;
  char transcoded = *character;
  if (host::failed(wztxcod(encoding_29, v_global_gcb_anchor->encoding->current_id, character, 1,
                           &transcoded, &length)) ||
      length != 1)
    return;
  *character = transcoded;
}

host::Status put_image(kel::PrintContext* context, const char* text, int32_t length) {
  host::Object* document = context->document;
  kel::ItemList spacing{kel::double_item(image_spacing, 0.2), kel::int_item(image_spacing_flag, 0)};
  host::Status s =
      wobmth(document, nullptr, image_spacing_selector, spacing.count(), spacing.data());
  if (host::failed(s)) return s;
  kel::ItemList paragraph{kel::string_item(host::attr::text, text, length),
                          kel::int_item(paragraph_split, kel::gen::no_split),
                          kel::int_item(paragraph_kind, image_paragraph)};
  return wobmth(document, nullptr, format_paragraph_selector, paragraph.count(), paragraph.data());
}
