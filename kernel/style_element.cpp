// The style element class and its reading of inline style text (selector 1825). Settings
// live in the element's own pool, so they go with the element.
#include "kernel/style_element.h"

#include <cctype>
#include <cstring>
#include <string>

#include "host/codes.h"
#include "kernel/kernel.h"
#include "kernel/objects.h"
#include "kernel/tokenizer.h"

namespace kernel {

namespace {

// Turns inline text such as `just = c, font_size = 3` into a list of settings held in each
// element. Selector 1825 runs style_read_text, which picks the tokenizer and terminator out of its
// items, then read_style_text, which reads keyword, '=' and value in a loop and passes each pair
// to add_setting. These fields lie at instance_offset inside the object: the class methods take
// the offset from their class argument, while fields_of checks the object first. style_new leaves
// settings, count and capacity alone, so add_setting relies on their starting as zero.
struct StyleFields {
  host::PoolObject* pool;         // 139 at creation
  host::Object* string_manager;   // 284
  int32_t attribute_148;
  int32_t attribute_1976;
  StyleSetting* settings;
  int32_t count;
  int32_t capacity;
};

constexpr int16_t string_manager_attr = 284;
constexpr int16_t attr_148 = 148;
constexpr int16_t attr_1976 = 1976;

// A code of 0 cannot stand in the table, since find_style_keyword answers 0 for an unknown
// keyword.
struct Keyword {
  const char* name;
  int16_t code;
};

// The named style slots and their attribute codes.
constexpr Keyword keywords[] = {
    {"PREHTML", 694},          {"POSTHTML", 695},         {"PREIMAGE", 696},
    {"POSTIMAGE", 697},        {"PRETEXT", 698},          {"POSTTEXT", 699},
    {"PAGEBREAKHTML", 700},    {"HTMLCONTENTTYPE", 703},  {"FRAME", 676},
    {"RULES", 679},            {"BACKGROUNDIMAGE", 678},  {"FONT_FACE", 871},
    {"FLYOVER", 1827},         {"HTMLCLASS", 1859},       {"HTMLID", 1860},
    {"HTMLSTYLE", 1861},       {"TAGATTR", 2297},         {"URL", 551},
    {"HREFTARGET", 2332},      {"BORDERWIDTH", 667},      {"CELLWIDTH", 671},
    {"CELLHEIGHT", 672},       {"CELLSPACING", 673},      {"CELLPADDING", 674},
    {"OUTPUTWIDTH", 675},      {"FRAMESPACING", 683},     {"CONTENTSIZE", 684},
    {"BODYSIZE", 686},         {"FONT_SIZE", 872},        {"LEFTMARGIN", 1799},
    {"RIGHTMARGIN", 1800},     {"TOPMARGIN", 1801},       {"BOTTOMMARGIN", 1802},
    {"LINKCOLOR", 1781},       {"VISITEDLINKCOLOR", 1782}, {"BACKGROUND", 427},
    {"FOREGROUND", 666},       {"BORDERCOLOR", 668},      {"BORDERCOLORDARK", 669},
    {"BORDERCOLORLIGHT", 670}, {"JUST", 273},             {"VJUST", 274},
    {"CONTENTPOSITION", 702},  {"FONT_WEIGHT", 874},      {"FONT_STYLE", 875},
    {"FONT_WIDTH", 873},       {"FRAMEBORDER", 681},      {"PROTECTSPECIALCHARS", 1798},
    {"NOBREAKSPACE", 1780},    {"WATERMARK", 1845},
};

// Both sides of a keyword comparison go through this, so Font_Size, FONTSIZE and font_size all
// become FONTSIZE.
std::string folded(std::string_view name) {
  std::string out;
  for (char c : name) {
    if (c != '_') out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return out;
}

host::ClassNode* style_class() {
  return current().objects().find_class("template", "style");
}

// Finds the style part of an object, or null when it has none. The object check comes before
// class_node is read, and the walk up the parents lets objects of classes below the style class
// pass too.
StyleFields* fields_of(const host::Object* element) {
  host::ClassNode* node = style_class();
  if (!node || !element || !current().objects().is_object(element)) return nullptr;
  for (const host::ClassNode* n = element->class_node; n; n = n->parent) {
    if (n == node) {
      auto* base = reinterpret_cast<const uint8_t*>(element) + node->info->instance_offset;
      return reinterpret_cast<StyleFields*>(const_cast<uint8_t*>(base));
    }
  }
  return nullptr;
}

// Allocates one byte more than the text for the closing zero; null when the pool has no room.
char* pool_copy(host::PoolObject* pool, const std::string& text) {
  auto* copy = static_cast<char*>(pool->allocate(pool, text.size() + 1, 0));
  if (!copy) return nullptr;
  std::memcpy(copy, text.data(), text.size());
  copy[text.size()] = '\0';
  return copy;
}

// Appends a setting even when the slot already has one, so the order of reading is kept. On a
// failed allocation count stays as it was and the earlier settings remain readable.
host::Status add_setting(host::Object* element, StyleFields& f, int16_t code, const std::string& value) {
  host::PoolObject* pool = element->pool;
  if (f.count == f.capacity) {
    // Capacity runs 8, 16, 32 and so on, so the ninth setting is the first one that moves the
    // array.
    const int32_t capacity = f.capacity ? f.capacity * 2 : 8;
    auto* grown = static_cast<StyleSetting*>(
        pool->allocate(pool, sizeof(StyleSetting) * static_cast<size_t>(capacity), 0));
    if (!grown) return host::status::no_memory;
    if (f.count) std::memcpy(grown, f.settings, sizeof(StyleSetting) * static_cast<size_t>(f.count));
    // The old array may go only after its settings are copied. The texts are separate allocations,
    // and the copied pointers still lead to them.
    if (f.settings) pool->release(pool, f.settings, -1, 0);
    f.settings = grown;
    f.capacity = capacity;
  }
  char* text = pool_copy(pool, value);
  if (!text) return host::status::no_memory;
  // The count rises only here, once both the array place and the text exist, so no reader meets a
  // half-made setting.
  f.settings[f.count++] = {code, static_cast<int32_t>(value.size()), text};
  return host::status::ok;
}

std::string token_text(const Token& t) { return std::string(t.text, static_cast<size_t>(t.length)); }

// A string's content with each doubled quote made single.
std::string unquoted(const Token& t) {
  std::string out;
  // With a single quote as the quote, it''s becomes it's: the first quote is copied, the second
  // one is stepped over. A lone quote is copied as it is.
  for (int32_t i = 0; i < t.length; ++i) {
    out += t.text[i];
    if (t.text[i] == t.quote && i + 1 < t.length && t.text[i + 1] == t.quote) ++i;
  }
  return out;
}

bool is_punctuation(const Token& t, char c) {
  return t.kind == Token::Kind::punctuation && t.text[0] == c;
}

// A parenthesised list after its '(' up to the matching ')': its items joined by commas.
host::Status read_list(void* tokenizer, std::string& out) {
  out = "(";
  int depth = 1;
  // True when the last thing written was an item or a closed inner list, so that whatever comes
  // next needs a comma before it. Thus (a b, (c d)) gives (a,b,(c,d)): b gets a comma of its own,
  // while the written comma clears the flag and the inner list gets no second one.
  bool item_open = false;
  for (;;) {
    Token t;
    if (host::Status s = next_token(tokenizer, &t); host::failed(s)) return s;
    // The text may end between settings, but not inside a list, where the ')' is still owed.
    if (t.kind == Token::Kind::end) return host::status::bad_request;
    if (is_punctuation(t, '(')) {
      if (item_open) out += ',';
      out += '(';
      ++depth;
      item_open = false;
    } else if (is_punctuation(t, ')')) {
      out += ')';
      if (--depth == 0) return host::status::ok;
      item_open = true;
    } else if (is_punctuation(t, ',')) {
      item_open = false;
      // A written comma is copied even without an item before it, so (a,,b) keeps its empty place.
      out += ',';
    } else {
      if (item_open) out += ',';
      // Inside a list a string keeps its quotes and its doubled quotes, unlike a string that is a
      // whole value. Without them a comma within the string would look like one between items.
      out += t.kind == Token::Kind::string ? std::string(1, t.quote) + token_text(t) + t.quote
                                           : token_text(t);
      item_open = true;
    }
  }
}

host::Status read_style_text(host::Object* element, StyleFields& f, void* tokenizer,
                             std::string_view terminator) {
  for (;;) {
    Token t;
    if (host::Status s = next_token(tokenizer, &t); host::failed(s)) return s;
    if (t.kind == Token::Kind::end) return host::status::ok;
    // Tested only where a keyword could start, so a value or list item equal to the terminator
    // does not end the reading. A quoted string does not end it either. The terminator itself has
    // been consumed when this returns.
    if (t.kind != Token::Kind::string && std::string_view(t.text, t.length) == terminator) {
      return host::status::ok;
    }
    // Commas are skipped wherever a keyword may start, so leading, repeated and trailing ones are
    // accepted.
    if (is_punctuation(t, ',')) continue;
    if (t.kind != Token::Kind::name) return host::status::bad_request;
    const int16_t code = find_style_keyword(std::string_view(t.text, t.length));
    // One unknown keyword stops the whole reading with an error; the settings added before it stay
    // in the element.
    if (code == 0) return host::status::bad_request;
    if (host::Status s = next_token(tokenizer, &t); host::failed(s)) return s;
    if (!is_punctuation(t, '=')) return host::status::bad_request;
    if (host::Status s = next_token(tokenizer, &t); host::failed(s)) return s;
    std::string value;
    if (t.kind == Token::Kind::name || t.kind == Token::Kind::number) {
      value = token_text(t);
    } else if (t.kind == Token::Kind::string) {
      value = unquoted(t);
    } else if (is_punctuation(t, '(')) {
      if (host::Status s = read_list(tokenizer, value); host::failed(s)) return s;
    } else {
      return host::status::bad_request;
    }
    if (host::Status s = add_setting(element, f, code, value); host::failed(s)) return s;
  }
}

host::Status style_new(void* info, void* class_argument, int32_t, int32_t count,
                       host::AttributeItem* list) {
  auto* request = static_cast<host::ClassLoadRequest*>(class_argument);
  // The parent class makes the object and leaves its address in the first item, so this must
  // succeed before the fields can be located.
  host::Status status = host::call_slot(request->parent_class->new_slot, info,
                                        host::selector::new_object, count, list);
  if (host::failed(status)) return status;
  auto* element = static_cast<host::Object*>(list[0].value.address);
  auto& f = *reinterpret_cast<StyleFields*>(reinterpret_cast<uint8_t*>(element) +
                                            request->class_info->instance_offset);
  // Item 0 now holds the new object; the creation attributes follow it. Codes not listed here are
  // passed over.
  host::walk_items(list + 1, count - 1, [&](host::AttributeItem& item) {
    switch (item.code) {
      case host::attr::owner_context: f.pool = static_cast<host::PoolObject*>(item.value.address); break;
      case string_manager_attr: f.string_manager = static_cast<host::Object*>(item.value.address); break;
      case attr_148: f.attribute_148 = static_cast<int32_t>(item.value.integer); break;
      case attr_1976: f.attribute_1976 = static_cast<int32_t>(item.value.integer); break;
      default: break;
    }
    return true;
  });
  return status;
}

host::Status style_read_text(void* object, void* class_argument, int32_t, int32_t count,
                             host::AttributeItem* list) {
  auto* element = static_cast<host::Object*>(object);
  auto* request = static_cast<host::ClassLoadRequest*>(class_argument);
  auto& f = *reinterpret_cast<StyleFields*>(reinterpret_cast<uint8_t*>(element) +
                                            request->class_info->instance_offset);
  void* tokenizer = nullptr;
  std::string_view terminator = "}";
  host::walk_items(list, count, [&](host::AttributeItem& item) {
    if (item.code != host::attr::positional) return true;
    if (item.type == host::type::host_pointer) tokenizer = item.value.address;
    // A null or empty terminator leaves the default "}" in force. The view points into the
    // caller's text, which has to stay in place during the reading.
    if (item.type == host::type::string && item.pointer && item.length > 0) {
      terminator = std::string_view(static_cast<const char*>(item.pointer), item.length);
    }
    return true;
  });
  if (!tokenizer) return host::status::bad_request;
  return read_style_text(element, f, tokenizer, terminator);
}

// style_new is registered as a class method because no element exists yet when it runs; read_text
// works on an existing element.
constexpr ObjectSystem::HostMethod methods[] = {
    {host::selector::new_object, &style_new, host::registration::class_method},
    {style_selector::read_text, &style_read_text},
};

}  // namespace

int16_t find_style_keyword(std::string_view keyword) {
  const std::string key = folded(keyword);
  // The table names are folded as well, since they hold underscores: FONT_FACE would otherwise
  // never equal the key FONTFACE.
  for (const Keyword& k : keywords)
    if (folded(k.name) == key) return k.code;
  return 0;
}

host::Status define_style_element(ObjectSystem& objects) {
  return objects.define_host_class({"template", "style", "", sizeof(StyleFields), methods, {}, {}});
}

// The span looks straight into the element's array. Adding a setting may move that array, so do
// not hold the span across a further reading.
std::span<const StyleSetting> style_settings(const host::Object* element) {
  StyleFields* f = fields_of(element);
  if (!f || !f->settings) return {};
  return {f->settings, static_cast<size_t>(f->count)};
}

}  // namespace kernel
