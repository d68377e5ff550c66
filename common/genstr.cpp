// Gen strings and the expansion of inline escapes. An append counts the room its escapes may
// need, grows the string once, builds the new bytes and places them at the end or the
// front; an expansion longer than its reservation grows the string again before it is
// placed, so a failure of either growth leaves the string as it was.
#include "common/genstr.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "common/attrs.h"
#include "common/classarg.h"
#include "common/prtctx.h"
#include "common/wobmth.h"
#include "host/codes.h"
#include "host/services.h"

using host::AttributeItem;
using host::Object;
using host::PoolObject;
using host::Status;
using kel::GenString;
using kel::HandleTable;
using kel::PrintContext;
namespace gen = kel::gen;

namespace {

// Room reserved per escape while counting.
constexpr int32_t style_room = 4;
constexpr int32_t message_room = 44;
constexpr int32_t function_room = 100;
constexpr int32_t inline_capacity = 16;
constexpr int32_t growth_slack = 25;
constexpr uint32_t block_flags = 4;
// A function result is expanded again through the print context; a result that keeps
// producing functions stops being expanded at this depth.
constexpr int function_depth_limit = 8;

// Selectors and attributes the expanders send and read.
namespace sel {
constexpr int32_t env_start = host::selector::env_start;
constexpr int32_t env_end = host::selector::env_end;
constexpr int32_t cell_start = host::selector::cell_start;
constexpr int32_t set_style = host::selector::set_style;
constexpr int32_t bind = host::selector::bind;
constexpr int32_t format_function = 2696;
constexpr int32_t read_style_text = 1825;
}  // namespace sel
namespace attr {
constexpr int16_t function_name = 112;
constexpr int16_t event_selector = 132;
constexpr int16_t attribute_148 = 148;
constexpr int16_t string_manager = 284;
constexpr int16_t page_width = 278;
constexpr int16_t environment_manager = 802;
constexpr int16_t resolved_slots = 852;
constexpr int16_t current_environment = 853;
constexpr int16_t specified_slots = 864;
constexpr int16_t owner = 866;
constexpr int16_t manager = 867;
constexpr int16_t override_slots = 1830;
constexpr int16_t copy_slots = 1842;
constexpr int16_t no_resolve = 1843;
constexpr int16_t attribute_1976 = 1976;
constexpr int16_t default_justification = 2343;
constexpr int16_t current_resolved_slots = 2479;
constexpr int16_t inline_environment = 2694;
constexpr int16_t inline_items = 2695;
constexpr int16_t function_argument = 2697;
constexpr int16_t function_result = 2698;
}  // namespace attr

constexpr int32_t slot_count = 75;
constexpr int32_t justification_slot = 49;
constexpr int32_t banner_text_slot = 1;
constexpr int32_t element_slot = 7;  // the resolved items' eighth item keeps the style element

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_word(char c) { return is_letter(c) || is_digit(c) || c == '_'; }

// ---- storage

void make_usable(GenString* s) {
  if (s->data) return;
  s->length = 0;
  s->capacity = inline_capacity;
  s->data = s->inline_buffer;
}

// Room for need bytes: the inline buffer up to 16, else a pool block of need + 25.
bool reserve(PoolObject* pool, GenString* s, int64_t need) {
  make_usable(s);
  if (need <= s->capacity) return true;
  if (!pool || need + growth_slack > INT32_MAX) return false;
  const auto capacity = static_cast<int32_t>(need + growth_slack);
  char* block;
  if (s->data == s->inline_buffer) {
    block = static_cast<char*>(pool->allocate(pool, static_cast<size_t>(capacity), block_flags));
    if (!block) return false;
    if (s->length) std::memcpy(block, s->inline_buffer, static_cast<size_t>(s->length));
  } else {
    block = static_cast<char*>(xmrealc(pool, s->data, static_cast<size_t>(s->capacity),
                                       static_cast<size_t>(capacity), block_flags));
    if (!block) return false;
  }
  s->data = block;
  s->capacity = capacity;
  return true;
}

void place(GenString* s, std::string_view bytes, bool at_front) {
  if (bytes.empty()) return;
  if (at_front) {
    std::memmove(s->data + bytes.size(), s->data, static_cast<size_t>(s->length));
    std::memcpy(s->data, bytes.data(), bytes.size());
  } else {
    std::memcpy(s->data + s->length, bytes.data(), bytes.size());
  }
  s->length += static_cast<int32_t>(bytes.size());
}

void clear(GenString* s) { s->length = 0; }

std::string_view view(const GenString& s) {
  return s.data ? std::string_view(s.data, static_cast<size_t>(s.length)) : std::string_view();
}

// Takes over src's bytes (src is left cleared).
void move_into(GenString* dst, GenString* src) {
  *dst = *src;
  if (src->data == src->inline_buffer) dst->data = dst->inline_buffer;
  *src = GenString{};
}

bool append_bytes(PoolObject* pool, GenString* s, std::string_view bytes) {
  if (!reserve(pool, s, int64_t{s->length} + static_cast<int64_t>(bytes.size()))) return false;
  place(s, bytes, false);
  return true;
}

bool append_style_switch(PoolObject* pool, GenString* out, HandleTable* handles,
                         AttributeItem* items) {
  const uint32_t handle = kel::handle_of(handles, items);
  if (handle == 0) return false;
  char form[gen::style_switch_size];
  std::memcpy(form, gen::style_switch_prefix, sizeof gen::style_switch_prefix);
  std::memcpy(form + sizeof gen::style_switch_prefix, &handle, sizeof handle);
  return append_bytes(pool, out, std::string_view(form, sizeof form));
}

// ---- sending

void destroy(Object* object) {
  if (object) host::call_slot(object->class_node->delete_slot, object, host::selector::delete_object, 0, nullptr);
}

std::string_view namespace_of(const Object* object) {
  const host::ClassInfo* info = object->class_node->info;
  return std::string_view(info->name_space, static_cast<size_t>(info->namespace_length));
}

// Creates namespace.class through the factory; the caller's items follow the class items.
Status create(Object* near, std::string_view name_space, std::string_view class_name,
              kel::ItemList& extra, Object** created) {
  *created = nullptr;
  kel::ItemList items{kel::string_item(host::attr::class_namespace, name_space),
                      kel::string_item(host::attr::class_name, class_name),
                      kel::result_item(host::attr::created_object, host::type::object),
                      kel::continuation_item(extra.data(), extra.count())};
  Status status = wobmth(kel::factory_of_object(near), nullptr, host::selector::create,
                         items.count(), items.data());
  if (host::failed(status)) return status;
  *created = static_cast<Object*>(kel::item_object(items[2]));
  return *created ? status : host::status::no_class;
}

// ---- escapes in the text

bool is_escape_char(int32_t escape, char c) {
  return escape >= 0 && static_cast<uint8_t>(c) == static_cast<uint8_t>(escape);
}

// The escape character, or byte 3 unless byte 3 is a literal (escape -1).
bool is_intro(int32_t escape, char c) {
  return is_escape_char(escape, c) || (c == gen::escape && escape != gen::escape_none_doubled);
}

// A message code after the character at text[0]: z, digit z, - digit z, or - z.
bool is_message_code(const char* text, int32_t length) {
  int32_t i = 1;
  if (i < length && text[i] == '-') ++i;
  if (i < length && is_digit(text[i])) ++i;
  return i < length && text[i] == 'z';
}

// The counting form: the longest message code needs four characters from the escape on.
bool counts_as_message_code(const char* text, int32_t length) {
  if (length < 4) return false;
  return text[1] == 'z' || (is_digit(text[1]) && text[2] == 'z') ||
         (text[1] == '-' && is_digit(text[2]) && text[3] == 'z');
}

int64_t count_room(const char* text, int32_t length, int32_t escape, bool has_split, char split,
                   bool protect, bool percent) {
  int64_t count = length;
  for (int32_t i = 0; i < length; ++i) {
    const char c = text[i];
    const char next = i + 1 < length ? text[i + 1] : '\0';
    if ((has_split && c == split) || c == '\n' || (c == '\r' && next != '\n')) {
      count += 1;
    } else if (protect && (c == ' ' || c == '\t')) {
      count += 1;
    } else if (escape == gen::escape_none_doubled && c == gen::escape) {
      count += 1;
    } else if (is_intro(escape, c) || (percent && c == '%')) {
      if (is_intro(escape, c) && next == 'S') {
        count += style_room;
      } else if (counts_as_message_code(text + i, length - i)) {
        count += message_room;
      } else if (is_intro(escape, c) && next == '{') {
        count += function_room;
      } else if (is_escape_char(escape, c)) {
        count += 1;
      }
    }
  }
  return count;
}

// Builds what one append writes; expansions are made by the get_* routines.
std::string expand(PrintContext* context, PoolObject* pool, const char* text, int32_t length,
                   bool has_split, char split, bool protect, bool percent) {
  const int32_t escape = context->escape_character;
  Object* document = context->document;
  auto* string_manager = static_cast<Object*>(context->string_manager_link.owner);
  std::string out;
  bool after_escape = false;
  for (int32_t i = 0; i < length; ++i) {
    const char c = text[i];
    const bool intro = is_intro(escape, c);
    if (after_escape && (is_escape_char(escape, c) || c == gen::escape || (percent && c == '%'))) {
      out += c;
      after_escape = false;
      continue;
    }
    after_escape = false;
    if (has_split && c == split) {
      if (!out.empty()) out += {gen::escape, gen::line_break};
      continue;
    }
    // A line end of the text (LF, CR LF or CR alone) breaks the line; a tab is a blank.
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < length && text[i + 1] == '\n') ++i;
      out += {gen::escape, gen::line_break};
      continue;
    }
    if (protect && (c == ' ' || c == '\t')) {
      out += {gen::escape, gen::protected_blank};
      continue;
    }
    if (escape == gen::escape_none_doubled && c == gen::escape) {
      out += {gen::escape, gen::escape};
      continue;
    }
    if (!intro && !(percent && c == '%')) {
      out += c == '\t' ? ' ' : c;
      continue;
    }
    const char next = i + 1 < length ? text[i + 1] : '\0';
    GenString expansion{};
    int32_t consumed = 0;
    if (intro && next == 'S') {
      consumed = get_style(text + i, length - i, &expansion, document, string_manager, pool, context);
    } else if (is_message_code(text + i, length - i)) {
      consumed = get_zcode(text + i, length - i, &expansion, document, pool, i == 0, &context->handles);
    } else if (intro && next == '{') {
      consumed = get_func(text + i, length - i, &expansion, document, pool, context);
    } else if (intro && next == gen::raw) {
      const char* destination = kel::destination_name(context);
      consumed = get_raw(text + i, length - i, &expansion, pool, destination,
                         static_cast<int32_t>(std::strlen(destination)));
    }
    if (consumed > 0) {
      out.append(view(expansion));
      free_gen_string(pool, &expansion);
      i += consumed;
      continue;
    }
    free_gen_string(pool, &expansion);
    out += gen::escape;
    after_escape = true;
  }
  // Line breaks that end the text are dropped.
  while (out.size() >= 2 && out[out.size() - 2] == gen::escape && out.back() == gen::line_break) {
    out.resize(out.size() - 2);
  }
  return out;
}

// ---- style queries

// The resolved items of a style by name, started and ended as the environment of a cell.
AttributeItem* open_named_style(Object* document, std::string_view name, char justification) {
  kel::ItemList start{kel::string_item(host::attr::style, name),
                      kel::int_item(attr::event_selector, sel::cell_start),
                      kel::char_item(attr::default_justification, justification),
                      kel::result_item(attr::resolved_slots, host::type::item_list),
                      kel::result_item(attr::current_environment, host::type::object)};
  if (host::failed(kel::send_attributes(document, sel::env_start, start))) return nullptr;
  auto* environment = static_cast<Object*>(kel::item_object(start[4]));
  if (environment) {
    kel::ItemList none;
    kel::send_attributes(environment, sel::bind, none);
  }
  kel::ItemList end{kel::int_item(attr::event_selector, sel::cell_start)};
  kel::send_attributes(document, sel::env_end, end);
  return kel::item_items(start[3]);
}

}  // namespace

namespace kel {

uint32_t style_switch_handle(const char* form) {
  uint32_t handle;
  std::memcpy(&handle, form + sizeof gen::style_switch_prefix, sizeof handle);
  return handle;
}

AttributeItem* style_switch_items(const HandleTable* table, const char* form) {
  return static_cast<AttributeItem*>(address_of(table, style_switch_handle(form)));
}

}  // namespace kel

int32_t set_gen_string(PrintContext* context, PoolObject* pool, GenString* string, const char* text,
                       int32_t length, int32_t split, int32_t flags) {
  if (!string) return -1;
  make_usable(string);
  const int32_t old_length = string->length;
  string->length = 0;
  const int32_t result = append_gen_string(context, pool, string, text, length, split, flags);
  if (result != 0) string->length = old_length;
  return result;
}

int32_t append_gen_string(PrintContext* context, PoolObject* pool, GenString* string,
                          const char* text, int32_t length, int32_t split, int32_t flags) {
  if (!string) return -1;
  make_usable(string);
  if (!text) length = 0;
  if (length < 0) length = static_cast<int32_t>(std::strlen(text));
  const bool at_front = flags & gen::insert_at_front;

  // 1. Raw, and every append without a print context: the bytes as they are.
  if ((flags & gen::raw_append) || !context) {
    if (!reserve(pool, string, int64_t{string->length} + length)) return -1;
    place(string, std::string_view(text ? text : "", static_cast<size_t>(length)), at_front);
    return 0;
  }
  if (split == gen::split_from_text) {
    split = gen::no_split;
    if (length > 0 && !is_word(text[0]) && text[0] != ' ' && text[0] != '-') {
      split = static_cast<uint8_t>(text[0]);
      ++text;
      --length;
    }
  }
  const bool has_split = split >= -128 && split <= 255;
  const char split_char = static_cast<char>(split);
  bool protect = flags & gen::protect_blanks;
  if (has_split) {
    protect = protect || split_char != '\0' ||
              std::memchr(text, '\0', static_cast<size_t>(length)) != nullptr;
  }
  const bool percent = flags & gen::percent_escapes;
  const int32_t escape = context->escape_character;

  // Most texts hold no byte that an append changes (a control byte, the escape, the split
  // character, a blank to protect, a '%' to read): one look at each byte finds that, and the
  // text goes into the string as it is.
  const auto changed = [&](char c) {
    return static_cast<uint8_t>(c) < 0x20 || is_escape_char(escape, c) ||
           (has_split && c == split_char) || (protect && c == ' ') || (percent && c == '%');
  };
  if (std::none_of(text, text + length, changed)) {
    if (!reserve(pool, string, int64_t{string->length} + length)) return -1;
    place(string, std::string_view(text, static_cast<size_t>(length)), at_front);
    return 0;
  }

  // 2, 3. Count the room and grow once.
  const int64_t count =
      count_room(text, length, escape, has_split, split_char, protect, percent);
  if (!reserve(pool, string, string->length + count)) return -1;

  // 4, 5. The new bytes: a text that needs no expansion goes into the string as it is, without
  // a copy of its own; line breaks that end it are dropped.
  const auto layout_character = [](char c) { return c == '\n' || c == '\r' || c == '\t'; };
  if (count == length && !percent && std::none_of(text, text + length, layout_character)) {
    std::string_view bytes(text, static_cast<size_t>(length));
    while (bytes.size() >= 2 && bytes[bytes.size() - 2] == gen::escape &&
           bytes.back() == gen::line_break) {
      bytes.remove_suffix(2);
    }
    place(string, bytes, at_front);
    return 0;
  }
  const std::string bytes =
      expand(context, pool, text, length, has_split, split_char, protect, percent);

  // 6, 7. An expansion beyond its reservation grows the string first.
  if (!reserve(pool, string, int64_t{string->length} + static_cast<int64_t>(bytes.size()))) {
    return -1;
  }
  place(string, bytes, at_front);
  return 0;
}

void free_gen_string(PoolObject* pool, GenString* string) {
  if (!string) return;
  if (string->data) {
    for (int32_t i = 0; i + 2 < string->length; ++i) {
      if (std::memcmp(string->data + i, gen::style_switch_prefix, sizeof gen::style_switch_prefix) == 0) {
        string->data[i] = '%';
      }
    }
    if (string->data != string->inline_buffer && pool) {
      pool->release(pool, string->data, string->capacity, block_flags);
    }
  }
  *string = GenString{};
}

int32_t get_style(const char* text, int32_t length, GenString* out, Object* document,
                  Object* string_manager, PoolObject* pool, PrintContext* context,
                  HandleTable* handles) {
  make_usable(out);
  clear(out);
  // 1. Only S and '=' after the escape character.
  if (length < 3 || text[1] != 'S' || text[2] != '=') return 0;
  const int32_t rest = length - 1;  // what a failing query consumes
  if (!handles && context) handles = &context->handles;

  // 4. The style text: a name, then a braced part up to the first '}'.
  int32_t i = 3;
  while (i < length && is_word(text[i])) ++i;
  int32_t brace_start = -1, brace_length = 0;
  if (i < length && text[i] == '{') {
    brace_start = i + 1;
    const char* close = static_cast<const char*>(
        std::memchr(text + brace_start, '}', static_cast<size_t>(length - brace_start)));
    const int32_t end = close ? static_cast<int32_t>(close - text) : length;
    brace_length = end - brace_start;
    i = close ? end + 1 : length;
  }
  const int32_t consumed = i - 1;

  // 2. The document's and the current environment's state.
  kel::ItemList state{kel::result_item(attr::current_environment, host::type::object),
                      kel::result_item(attr::environment_manager, host::type::object),
                      kel::result_item(attr::inline_environment, host::type::object),
                      kel::result_item(attr::inline_items, host::type::address)};
  if (!handles || host::failed(kel::get_attributes(document, state))) return rest;
  auto* environment = static_cast<Object*>(kel::item_object(state[0]));
  Object* manager = static_cast<Object*>(kel::item_object(state[1]));
  auto* inline_environment = static_cast<Object*>(kel::item_object(state[2]));
  auto* inline_items = static_cast<AttributeItem*>(kel::item_object(state[3]));
  kel::ItemList slots{kel::result_item(attr::specified_slots, host::type::item_list),
                      kel::result_item(attr::resolved_slots, host::type::item_list)};
  if (!environment || host::failed(kel::get_attributes(environment, slots))) return rest;
  AttributeItem* specified = kel::item_items(slots[0]);
  AttributeItem* resolved = kel::item_items(slots[1]);

  // 3. The document's inline environment, made on first use.
  if (!inline_environment) {
    kel::ItemList made{kel::result_item(attr::specified_slots, host::type::item_list),
                       kel::object_item(attr::manager, manager),
                       kel::object_item(attr::owner, string_manager),
                       kel::int_item(attr::no_resolve, 1),
                       kel::int_item(host::attr::style_mapping, 1)};
    if (host::failed(create(document, namespace_of(document), "environment", made, &inline_environment))) {
      return rest;
    }
    inline_items = kel::item_items(made[0]);
    kel::ItemList given{kel::object_item(attr::inline_environment, inline_environment),
                        kel::address_item(attr::inline_items, inline_items)};
    if (host::failed(kel::set_attributes(document, given))) return rest;
  }

  // 5. An empty brace pair (or none) binds the current environment again.
  Object* element = nullptr;
  if (brace_length == 0) {
    kel::ItemList none;
    if (host::failed(kel::send_attributes(environment, sel::bind, none))) return rest;
  } else {
    element = parse_style(text + brace_start, brace_length, document, string_manager);
    if (!element) return consumed;
    kel::ItemList style{kel::object_item(host::attr::positional, element)};
    if (host::failed(kel::send_attributes(inline_environment, sel::set_style, style))) {
      destroy(element);
      return rest;
    }
    kel::ItemList made{kel::result_item(attr::resolved_slots, host::type::item_list),
                       kel::pointer_item(host::attr::owner_context, pool),
                       kel::address_item(host::attr::print_context, context),
                       kel::object_item(attr::manager, manager),
                       kel::object_item(attr::owner, string_manager),
                       kel::int_item(attr::page_width, context ? context->page_width : 0),
                       kel::list_item(attr::copy_slots, specified, slot_count),
                       kel::list_item(attr::override_slots, inline_items, slot_count),
                       kel::int_item(attr::no_resolve, 0),
                       kel::int_item(host::attr::style_mapping, 1)};
    Object* styled = nullptr;
    if (host::failed(create(document, namespace_of(document), "environment", made, &styled))) {
      destroy(element);
      return rest;
    }
    resolved = kel::item_items(made[0]);
  }

  // 6. The switch, and the element kept with the items it styled. With a print context
  // nothing reads it there again, so it goes at once and leaves no address behind.
  if (!resolved || !append_style_switch(pool, out, handles, resolved)) {
    clear(out);
    destroy(element);
    return rest;
  }
  if (element) {
    if (context) {
      destroy(element);
    } else {
      resolved[element_slot].type = host::type::object;
      resolved[element_slot].value.address = element;
    }
  }
  return consumed;
}

int32_t get_zcode(const char* text, int32_t length, GenString* out, Object* document,
                  PoolObject* pool, bool at_start, HandleTable* handles) {
  make_usable(out);
  clear(out);
  if (!is_message_code(text, length)) return 0;
  int32_t i = 1;
  if (text[i] == '-') ++i;
  int level = -1;
  if (is_digit(text[i])) level = text[i++] - '0';
  const int32_t consumed = i;  // through the 'z'

  // 1. The banner and content styles of the message kind.
  struct Kind {
    int level;
    const char* banner;
    const char* content;
  };
  static constexpr Kind kinds[] = {{2, "WarnBanner", "WarnContent"},
                                   {3, "NoteBanner", "NoteContent"},
                                   {4, "FatalBanner", "FatalContent"}};
  const char* banner = "ErrorBanner";
  const char* content = "ErrorContent";
  for (const Kind& k : kinds) {
    if (k.level == level) {
      banner = k.banner;
      content = k.content;
    }
  }
  if (!handles) return consumed;

  // 2. The banner in the current justification, its text unless the escape opens the text,
  // a blank and the margin mark.
  char justification = 0;
  kel::ItemList current{kel::result_item(attr::current_resolved_slots, host::type::address)};
  if (!host::failed(kel::get_attributes(document, current))) {
    if (auto* slots = static_cast<AttributeItem*>(kel::item_object(current[0]))) {
      justification = static_cast<char>(kel::item_int(slots[justification_slot]));
    }
  }
  AttributeItem* banner_items = open_named_style(document, banner, justification);
  if (!banner_items || !append_style_switch(pool, out, handles, banner_items)) {
    clear(out);
    return consumed;
  }
  if (!at_start) append_bytes(pool, out, kel::item_text(banner_items[banner_text_slot]));
  const char margin[] = {' ', gen::escape, gen::margin_mark};
  append_bytes(pool, out, std::string_view(margin, sizeof margin));

  // 3. The content style, left-justified.
  if (AttributeItem* content_items = open_named_style(document, content, 'L')) {
    append_style_switch(pool, out, handles, content_items);
  }
  return consumed;
}

int32_t get_func(const char* text, int32_t length, GenString* out, Object* document,
                 PoolObject* pool, PrintContext* context) {
  static int depth = 0;
  make_usable(out);
  clear(out);
  if (length < 2 || text[1] != '{') return 0;
  const int32_t escape = context ? context->escape_character : gen::escape_none;
  int32_t i = 2;
  while (i < length && is_word(text[i])) ++i;
  const std::string_view name(text + 2, static_cast<size_t>(i - 2));
  while (i < length && text[i] == ' ') ++i;
  // The argument runs to the first '}', or to just after a nested '{'; a raw escape inside it
  // is passed over to its closing quote.
  const int32_t argument_start = i;
  int32_t argument_end = length, consumed_end = length;
  while (i < length) {
    if (text[i] == '}') {
      argument_end = i;
      consumed_end = i + 1;
      break;
    }
    if (text[i] == '{') {
      argument_end = consumed_end = i + 1;
      break;
    }
    if (is_intro(escape, text[i]) && i + 1 < length && text[i + 1] == gen::raw) {
      int32_t j = i + 2;
      if (j < length && text[j] == '/') {
        ++j;
        while (j < length && is_letter(text[j])) ++j;
      }
      if (j < length && (text[j] == '"' || text[j] == '\'')) {
        const char* close = static_cast<const char*>(
            std::memchr(text + j + 1, text[j], static_cast<size_t>(length - j - 1)));
        if (close) {
          i = static_cast<int32_t>(close - text) + 1;
          continue;
        }
      }
    }
    ++i;
  }
  const int32_t consumed = consumed_end - 1;

  kel::ItemList call{kel::string_item(attr::function_name, name),
                     kel::string_item(attr::function_argument, text + argument_start,
                                      argument_end - argument_start),
                     kel::address_item(attr::function_result, out)};
  if (host::failed(kel::send_attributes(document, sel::format_function, call))) {
    clear(out);
    return consumed;
  }
  // A result that holds escapes is appended again so that they are expanded.
  if (context && depth < function_depth_limit && std::memchr(out->data, gen::escape, static_cast<size_t>(out->length))) {
    GenString expanded{};
    ++depth;
    const int32_t status = set_gen_string(context, pool, &expanded, out->data, out->length, gen::no_split, 0);
    --depth;
    if (status == 0) {
      free_gen_string(pool, out);
      move_into(out, &expanded);
    } else {
      free_gen_string(pool, &expanded);
    }
  }
  return consumed;
}

int32_t get_raw(const char* text, int32_t length, GenString* out, PoolObject* pool,
                const char* destination, int32_t destination_length) {
  make_usable(out);
  clear(out);
  if (length < 2 || text[1] != gen::raw) return 0;
  int32_t i = 2;
  std::string_view name;
  bool named = false;
  if (i < length && text[i] == '/') {
    int32_t j = i + 1;
    while (j < length && is_letter(text[j])) ++j;
    name = std::string_view(text + i + 1, static_cast<size_t>(j - i - 1));
    named = true;
    i = j;
  }
  if (i >= length || (text[i] != '"' && text[i] != '\'')) return 0;
  const char quote = text[i];
  const int32_t start = i + 1;
  const char* close = static_cast<const char*>(
      std::memchr(text + start, quote, static_cast<size_t>(length - start)));
  if (!close) return 0;
  const int32_t end = static_cast<int32_t>(close - text);
  const int32_t consumed = end;  // through the closing quote
  if (named) {
    const std::string_view current(destination ? destination : "",
                                   destination ? static_cast<size_t>(destination_length) : 0);
    if (name != current) return consumed;
  }
  const std::string_view raw(text + start, static_cast<size_t>(end - start));
  const std::string form = std::string(1, gen::escape) + std::to_string(raw.size()) + gen::raw +
                           std::string(raw);
  // A pool failure leaves nothing to copy: the raw text is dropped like a foreign one.
  if (!append_bytes(pool, out, form)) clear(out);
  return consumed;
}

Object* parse_style(const char* text, int32_t length, Object* document, Object* string_manager) {
  if (!document) return nullptr;
  if (length < 0) length = static_cast<int32_t>(std::strlen(text));
  PoolObject* pool = document->pool;
  void* tokenizer = nullptr;
  Object* element = nullptr;
  Status status = xtrakcp(pool, &tokenizer);
  if (!host::failed(status)) status = xttpshi(tokenizer);
  if (!host::failed(status)) status = xttpsh(tokenizer, text, length);
  if (!host::failed(status)) {
    kel::ItemList made{kel::pointer_item(host::attr::owner_context, pool),
                       kel::object_item(attr::string_manager, string_manager),
                       kel::int_item(attr::attribute_148, -1),
                       kel::int_item(attr::attribute_1976, 1)};
    status = create(document, "template", "style", made, &element);
  }
  if (!host::failed(status)) {
    kel::ItemList read{kel::pointer_item(host::attr::positional, tokenizer),
                       kel::string_item(host::attr::positional, "}")};
    status = kel::send_attributes(element, sel::read_style_text, read);
  }
  if (tokenizer) xtrakdp(tokenizer);
  if (host::failed(status)) {
    xpmlog(580, 526, length, text);
    destroy(element);
    return nullptr;
  }
  return element;
}
