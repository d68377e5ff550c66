// The style element class: its reading of inline style text (selector 1825) and its filling
// of style slots (665). Settings and the values made from them live in the element's own
// pool, so they go with the element.
#include "kernel/styles/style_element.h"

#include <cctype>
#include <cstddef>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/codes.h"
#include "host/styles.h"
#include "kernel/core/kernel.h"
#include "kernel/objects/objects.h"
#include "kernel/styles/style_values.h"
#include "kernel/core/tokenizer.h"

namespace kernel {

namespace {

// Keeps the settings of a style element and lays them over a caller's slots. Settings read from
// text, added directly or taken over from another element all go through add_setting, which stores
// the text in settings and the item made from it in values, at the same index. Filling uses values
// alone and works from the farthest parent down to the element, so the nearer element wins. A
// derived element copies no settings but points to its parent, which has to stay alive for its
// settings to be seen. Functions given an arbitrary object reach these fields through fields_of.
struct StyleFields {
  // Passed on by style_derive when its caller names no pool. Settings themselves are allocated
  // from the object's own pool member.
  host::PoolObject* pool;         // 139 at creation
  host::Object* string_manager;   // 284
  int32_t attribute_148;
  int32_t attribute_1976;
  StyleSetting* settings;
  // Counts the entries of both settings and values; capacity likewise holds for both, so the two
  // arrays must grow together.
  int32_t count;
  int32_t capacity;
  host::AttributeItem* values;  // beside settings: the slot item each one makes
  // Set by set_style_identity and readable as an attribute through the offset in the attributes
  // table. A derived element shares the same reference.
  void* name;                   // 138: text reference of a template element's name
  // Null ends the chain. The link is a plain pointer, and nothing here releases the parent.
  host::Object* parent;         // the element whose settings come first
};

constexpr int16_t string_manager_attr = 284;
constexpr int16_t attr_148 = 148;
constexpr int16_t attr_1976 = 1976;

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
    {"NOBREAKSPACE", 1780},    {"WATERMARK", 1845},      {"HTMLDOCTYPE", 704},
    {"BULLET", 984},           {"LISTENTRYANCHOR", 691},  {"CONTENTSCROLLBAR", 685},
    {"BODYSCROLLBAR", 687},    {"LISTENTRYDBLSPACE", 689}, {"ASIS", 1779},
};

host::ClassNode* style_class() {
  return current().objects().find_class("template", "style");
}

// Answers null for a null address, for something that is not an object and for an object outside
// the style class. Loops along the parent elements use that null as their end.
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

char* pool_copy(host::PoolObject* pool, const std::string& text) {
  auto* copy = static_cast<char*>(pool->allocate(pool, text.size() + 1, 0));
  if (!copy) return nullptr;
  std::memcpy(copy, text.data(), text.size());
  copy[text.size()] = '\0';
  return copy;
}

// Adds one setting in both its forms, after the existing ones. When any step fails, count is
// unchanged and the element reads as before.
host::Status add_setting(host::Object* element, StyleFields& f, int16_t code, const std::string& value) {
  host::PoolObject* pool = element->pool;
  host::AttributeItem made{};
  // The value is made first, so text that its slot cannot accept is refused before the arrays are
  // touched.
  if (host::Status s = make_style_value(pool, code, value, made); host::failed(s)) return s;
  if (f.count == f.capacity) {
    const int32_t capacity = f.capacity ? f.capacity * 2 : 8;
    auto* grown = static_cast<StyleSetting*>(
        pool->allocate(pool, sizeof(StyleSetting) * static_cast<size_t>(capacity), 0));
    auto* grown_values = static_cast<host::AttributeItem*>(
        pool->allocate(pool, sizeof(host::AttributeItem) * static_cast<size_t>(capacity), 0));
    // Both arrays grow or neither does. If only one allocation succeeded it is given back, and the
    // old pair stays in use with the old capacity.
    if (!grown || !grown_values) {
      if (grown) pool->release(pool, grown, -1, 0);
      if (grown_values) pool->release(pool, grown_values, -1, 0);
      return host::status::no_memory;
    }
    if (f.count) {
      std::memcpy(grown, f.settings, sizeof(StyleSetting) * static_cast<size_t>(f.count));
      std::memcpy(grown_values, f.values,
                  sizeof(host::AttributeItem) * static_cast<size_t>(f.count));
    }
    // Released only after the copy above. Spans handed out by style_settings point into the old
    // array and end their use here.
    if (f.settings) pool->release(pool, f.settings, -1, 0);
    if (f.values) pool->release(pool, f.values, -1, 0);
    f.settings = grown;
    f.values = grown_values;
    f.capacity = capacity;
  }
  char* text = pool_copy(pool, value);
  if (!text) return host::status::no_memory;
  // Written at the index that the next line uses before raising count, which keeps values[i] the
  // item made from settings[i].
  f.values[f.count] = made;
  f.settings[f.count++] = {code, static_cast<int32_t>(value.size()), text};
  return host::status::ok;
}

std::string token_text(const Token& t) { return std::string(t.text, static_cast<size_t>(t.length)); }

// A string's content with each doubled quote made single.
std::string unquoted(const Token& t) {
  std::string out;
  for (int32_t i = 0; i < t.length; ++i) {
    out += t.text[i];
    // Steps over the second quote of a pair, so with a double quote as the quote, a""b gives a"b.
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
  // Tells whether a comma is owed before the next item. Blanks and commas between items thus end
  // up alike: (a b) and (a, b) both give (a,b).
  bool item_open = false;
  for (;;) {
    Token t;
    if (host::Status s = next_token(tokenizer, &t); host::failed(s)) return s;
    if (t.kind == Token::Kind::end) return host::status::bad_request;
    if (is_punctuation(t, '(')) {
      if (item_open) out += ',';
      out += '(';
      ++depth;
      item_open = false;
    } else if (is_punctuation(t, ')')) {
      out += ')';
      if (--depth == 0) return host::status::ok;
      // A closed inner list counts as an item: in (a (b c) d) the d needs a comma before it,
      // giving (a,(b,c),d).
      item_open = true;
    } else if (is_punctuation(t, ',')) {
      item_open = false;
      out += ',';
    } else {
      if (item_open) out += ',';
      // The quotes go back around a string, and doubled quotes inside it stay doubled, so the list
      // text can be split into its items again.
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
    // The terminator counts only where a keyword may start, and not as a quoted string. It is
    // consumed, so the tokenizer stands after it on return.
    if (t.kind != Token::Kind::string && std::string_view(t.text, t.length) == terminator) {
      return host::status::ok;
    }
    if (is_punctuation(t, ',')) continue;
    if (t.kind != Token::Kind::name) return host::status::bad_request;
    const int16_t code = find_style_keyword(std::string_view(t.text, t.length));
    // An error here or further down leaves the settings already read in place; there is no going
    // back to the state before the call.
    if (code == 0) return host::status::bad_request;
    if (host::Status s = next_token(tokenizer, &t); host::failed(s)) return s;
    if (!is_punctuation(t, '=')) return host::status::bad_request;
    if (host::Status s = next_token(tokenizer, &t); host::failed(s)) return s;
    std::string value;
    if (t.kind == Token::Kind::name || t.kind == Token::Kind::number) {
      value = token_text(t);
    } else if (t.kind == Token::Kind::string) {
      // A string standing alone as the value loses its quotes, while the strings within a list
      // keep theirs.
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
  // The parent's creation comes first, because it puts the object into list[0], from which the
  // fields are located.
  host::Status status = host::call_slot(request->parent_class->new_slot, info,
                                        host::selector::new_object, count, list);
  if (host::failed(status)) return status;
  auto* element = static_cast<host::Object*>(list[0].value.address);
  auto& f = *reinterpret_cast<StyleFields*>(reinterpret_cast<uint8_t*>(element) +
                                            request->class_info->instance_offset);
  // Only these four fields are filled here. The name and parent are set afterwards by
  // set_style_identity.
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
    // An empty terminator is ignored and "}" stays. The view borrows the caller's text for the
    // length of the reading.
    if (item.type == host::type::string && item.pointer && item.length > 0) {
      terminator = std::string_view(static_cast<const char*>(item.pointer), item.length);
    }
    return true;
  });
  if (!tokenizer) return host::status::bad_request;
  return read_style_text(element, f, tokenizer, terminator);
}

// One element's own settings into items 1-67 of slots, later settings over earlier ones.
void apply_settings(const StyleFields& f, host::AttributeItem* slots) {
  for (int32_t i = 0; i < f.count; ++i) {
    const host::AttributeItem& value = f.values[i];
    const int32_t slot = host::style::slot_of(value.code);
    // 0 means that the code has no slot: the setting remains visible in style_settings but fills
    // nothing.
    if (slot == 0) continue;
    host::AttributeItem& target = slots[slot];
    // Saved before the whole item is overwritten. A code the caller already put in the slot is
    // kept; an empty one gets the slot table's code.
    const int16_t code = target.code ? target.code : host::style::slots[slot].code;
    // Copies the item only. Whatever it points to stays in the element's pool, so the slots must
    // not be used after the element is gone.
    target = value;
    target.code = code;
    // Marks the slot as given; style_fill writes 1 into the same member for an attribute that no
    // setting supplies.
    target.word = 0;
  }
}

// Serves three forms of request, tried in this order: a first item that points to a slot array, a
// list long enough to be the slot array itself, and a short list that asks for single attributes
// by code.
host::Status style_fill(void* object, void*, int32_t, int32_t count, host::AttributeItem* list) {
  if (count < 1 || !list) return host::status::bad_request;
  auto* element = static_cast<host::Object*>(object);
  if (list[0].type == host::type::item_list) {
    auto* slots = static_cast<host::AttributeItem*>(list[0].pointer);
    // Slot numbers start at 1, so the array needs one item more than there are slots.
    if (!slots || list[0].length < host::style::slot_count + 1) return host::status::bad_request;
    // Further styles in the list are laid down first, in their order, and this element last. If a
    // listed style and this element both give a slot, this element's value stands.
    host::walk_items(list + 1, count - 1, [&](host::AttributeItem& item) {
      if (item.code == host::attr::style && is_style_element(item.value.address))
        fill_style_slots(static_cast<host::Object*>(item.value.address), slots);
      return true;
    });
    fill_style_slots(element, slots);
    return host::status::ok;
  }
  // Here the position in the list is the slot number, so the items are filled in place.
  if (count >= host::style::slot_items) {
    fill_style_slots(element, list);
    return host::status::ok;
  }
  // Filled apart from the caller's list, whose items stand in any order. Zeroed, so a type of 0
  // afterwards means that neither the element nor its parents gave the slot.
  host::AttributeItem given[host::style::slot_count + 1] = {};
  fill_style_slots(element, given);
  // Item 0 is no request in this form and is left untouched.
  host::walk_items(list + 1, count - 1, [&](host::AttributeItem& item) {
    const int32_t slot = host::style::slot_of(item.code);
    if (slot == 0 || given[slot].type == 0) {
      item.word = 1;
      item.value.address = nullptr;
      return true;
    }
    // The asked-for code is put back after the copy, since the copied item carries the code from
    // the slot table.
    const int16_t code = item.code;
    item = given[slot];
    item.code = code;
    item.word = 0;
    return true;
  });
  return host::status::ok;
}

// derive: a new element in the given pool whose settings start from this one's.
host::Status style_derive(void* object, void*, int32_t, int32_t count, host::AttributeItem* list) {
  auto* element = static_cast<host::Object*>(object);
  StyleFields* f = fields_of(element);
  host::AttributeItem* result = nullptr;
  host::PoolObject* pool = nullptr;
  host::walk_items(list, count, [&](host::AttributeItem& item) {
    // The first positional item receives the new element; later ones are ignored.
    if (item.code == host::attr::positional && !result) result = &item;
    if (item.code == host::attr::owner_pool) pool = static_cast<host::PoolObject*>(item.value.address);
    return true;
  });
  if (!f || !result) return host::status::bad_request;
  // Room for the most that is used: three items with a pool given, two without.
  host::AttributeItem items[3] = {};
  int32_t n = 0;
  if (pool) {
    items[n].code = host::attr::owner_pool;
    items[n].type = host::type::host_pointer;
    items[n++].value.address = pool;
  }
  items[n].code = host::attr::owner_context;
  items[n].type = host::type::host_pointer;
  // A pool named by the caller serves as both owner pool and owner context. Otherwise only the
  // context is passed, taken from this element's creation.
  items[n++].value.address = pool ? pool : f->pool;
  items[n].code = string_manager_attr;
  items[n].type = host::type::object;
  items[n++].value.address = f->string_manager;
  host::Object* copy = nullptr;
  host::Status s = current().objects().create("template", "style", n, items, &copy);
  if (host::failed(s)) return s;
  // This link is what hands the settings on: the new element has none of its own yet, and filling
  // reaches this one through the parent. Settings added to this element later therefore show in
  // the new one too.
  set_style_identity(copy, f->name, element);
  result->value.address = copy;
  return host::status::ok;
}

// take_over: the other element's settings join this one's where this one gives none.
host::Status style_take_over(void* object, void*, int32_t, int32_t count, host::AttributeItem* list) {
  auto* element = static_cast<host::Object*>(object);
  host::Object* other = nullptr;
  host::walk_items(list, count, [&](host::AttributeItem& item) {
    if (item.code == host::attr::positional && !other) other = static_cast<host::Object*>(item.value.address);
    return true;
  });
  StyleFields* f = fields_of(element);
  if (!f || !is_style_element(other)) return host::status::bad_request;
  // Includes what this element inherits, so a slot given by a parent counts as given. It is taken
  // once, before anything is added, and must not be refreshed in the loop below.
  host::AttributeItem given[host::style::slot_count + 1] = {};
  fill_style_slots(element, given);
  std::vector<const StyleFields*> chain;
  // Collects the other element and its parents, nearest first. The limit also ends a chain that
  // runs in a circle.
  for (const StyleFields* o = fields_of(other); o && chain.size() < most_style_levels; o = fields_of(o->parent))
    chain.push_back(o);
  // Farthest parent first, so nearer settings are added later and win. If the parent says just = l
  // and the element just = c, both are added and c holds, because the slot was still free in the
  // earlier snapshot.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    for (int32_t i = 0; i < (*it)->count; ++i) {
      const StyleSetting& setting = (*it)->settings[i];
      const int32_t slot = host::style::slot_of(setting.code);
      if (slot == 0 || given[slot].type != 0) continue;
      // The value is made anew from its text in this element's pool, so it does not depend on the
      // other element staying alive. A failure keeps the settings added so far.
      host::Status s = add_setting(element, *f, setting.code, std::string(setting.text, setting.length));
      if (host::failed(s)) return s;
    }
  }
  return host::status::ok;
}

// Lets follow_value succeed while leaving the caller's list unchanged.
host::Status answer_nothing(void*, void*, int32_t, int32_t, host::AttributeItem*) {
  return host::status::ok;
}

constexpr ObjectSystem::HostMethod methods[] = {
    {host::selector::new_object, &style_new, host::registration::class_method},
    {style_selector::read_text, &style_read_text},
    {style_selector::fill_slots, &style_fill},
    {style_selector::take_over, &style_take_over},
    {style_selector::follow_value, &answer_nothing},
    {style_selector::derive, &style_derive},
};

// Opens the name field to ordinary attribute access by its offset, so moving the field within
// StyleFields needs no change here.
constexpr host::AttributeTableEntry attributes[] = {
    {.code = host::style::element_name,
     .offset = offsetof(StyleFields, name),
     .flags = host::attribute_flags::ordinary,
     .type = host::type::text_reference},
};

}  // namespace

int16_t find_style_keyword(std::string_view keyword) {
  // A name without its case and its underscores.
  auto folded = [](std::string_view name) {
    std::string out;
    for (char c : name)
      if (c != '_') out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
  };
  // Built on the first call and kept. The keys are folded like the keyword looked up: Font_Face
  // becomes FONTFACE and finds 871. Should two names fold alike, emplace keeps the one that stands
  // first in the table.
  static const std::unordered_map<std::string, int16_t> codes = [&] {
    std::unordered_map<std::string, int16_t> by_name;
    for (const Keyword& k : keywords) by_name.emplace(folded(k.name), k.code);
    return by_name;
  }();
  auto it = codes.find(folded(keyword));
  return it == codes.end() ? 0 : it->second;
}

// Gives the names in table order, in lower case but with their underscores; each one is accepted
// by find_style_keyword, which ignores both.
std::vector<std::string> style_keyword_names() {
  std::vector<std::string> names;
  for (const Keyword& k : keywords) {
    std::string name(k.name);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    names.push_back(std::move(name));
  }
  return names;
}

host::Status define_style_element(ObjectSystem& objects) {
  return objects.define_host_class(
      {"template", "style", "", sizeof(StyleFields), methods, attributes, {}});
}

// Takes an untyped address because it tests item values; null gives false.
bool is_style_element(const void* object) {
  return fields_of(static_cast<const host::Object*>(object)) != nullptr;
}

// Shows the element's own settings only, without those of its parents. Any added setting may move
// the array under the span.
std::span<const StyleSetting> style_settings(const host::Object* element) {
  StyleFields* f = fields_of(element);
  if (!f || !f->settings) return {};
  return {f->settings, static_cast<size_t>(f->count)};
}

// Takes the value text as it stands, without the tokenizer: quotes around it would become part of
// the value, and a list must bring its parentheses.
host::Status add_style_setting(host::Object* element, int16_t code, std::string_view text) {
  StyleFields* f = fields_of(element);
  if (!f) return host::status::bad_request;
  return add_setting(element, *f, code, std::string(text));
}

// Replaces both fields together, so a null parent cuts the element off from its chain. Does
// nothing for an object that is not a style element.
void set_style_identity(host::Object* element, void* name, host::Object* parent) {
  StyleFields* f = fields_of(element);
  if (!f) return;
  f->name = name;
  f->parent = parent;
}

host::Object* style_parent(const host::Object* element) {
  const StyleFields* f = fields_of(element);
  return f ? f->parent : nullptr;
}

// Lays the element's settings, inherited ones included, over the slots. Slots that no level gives
// keep what they held, which lets style_fill lay several styles over one another.
void fill_style_slots(const host::Object* element, host::AttributeItem* slots) {
  const StyleFields* chain[most_style_levels] = {};
  int levels = 0;
  // Goes from the element up to its farthest parent, while the loop after it applies the levels in
  // reverse. The limit keeps the array within bounds and ends a circular chain; parents beyond it
  // are left out.
  for (const StyleFields* f = fields_of(element); f && levels < most_style_levels;
       f = fields_of(f->parent)) {
    chain[levels++] = f;
  }
  while (levels > 0) apply_settings(*chain[--levels], slots);
}

}  // namespace kernel
