// RTF.FONT, RTF.COLOR, RTF.ENVIRONMENT and RTF.ENV_MGR: fonts and colours as table indexes,
// entered into the document's font and colour members when first met, sizes in twips, and
// the pictures of images that styles name.
// Choices of this build: an unset justification resolves to the character 0 as before, and
// every control word takes its letter through justification_letter, which gives 'l' for it.
#include "rtf/rtfenv.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "common/attrs.h"
#include "common/classarg.h"
#include "common/classload.h"
#include "common/fontrec.h"
#include "common/prtctx.h"
#include "common/sizes.h"
#include "common/wobmth.h"
#include "common/wzstr.h"
#include "common/zuntf.h"
#include "gendoc/envmgr.h"
#include "gendoc/genenv.h"
#include "gendoc/genshare.h"
#include "host/hostclasses.h"
#include "host/services.h"
#include "rtf/rtfdoc.h"
#include "rtf/rtftext.h"

namespace kel::rtf {

using host::AttributeItem;
using host::Object;
using host::Status;

char justification_letter(char resolved) {
  if (resolved == 0) return 'l';
  // Letters A to Z move up by 32 places, so 'C' becomes 'c'. Other characters come back unchanged,
  // so a letter that is already lower case may be passed in again.
  return resolved >= 'A' && resolved <= 'Z' ? static_cast<char>(resolved + ('a' - 'A')) : resolved;
}

namespace {

constexpr int16_t font_entry_attribute = 577;
constexpr int32_t kind_font = 1;
constexpr int32_t kind_colour = 2;
// Goes into the word of a resolved colour item when no colour object was found. A colour that has
// an object gets 0 there, which tells a fallback index from a real one.
constexpr uint32_t no_colour_mark = 0x8038;
// 240 twips are 12 points, as a twip is a twentieth of a point. The cap holds for border width and
// cell spacing alone.
constexpr int32_t twips_cap = 240;
constexpr int32_t message_set = 580;
constexpr int32_t not_jpeg = 502;
constexpr int32_t hex_line = 128;

// ---- RTF.COLOR

struct ColourFields {
  // The colour is held by value inside the instance. value_reference points at it and is what the
  // attribute table publishes, so an address read through the attribute is good only while the
  // colour object lives.
  ColourValue value;
  ColourValue* value_reference;  // 1816
  int32_t index;                 // 309: -1 until given
};

// The colour item is looked up in the caller's list from the second item on, since the first one
// carries the new object. That object is read from list[0] after the parent has run, because the
// parent puts it there.
Status colour_new(void* info, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  const AttributeItem* value = count > 1 ? find_item(list + 1, count - 1, attr::colour_value) : nullptr;
  const Status status = parent_new(info, class_argument, count, list);
  if (host::failed(status)) return status;
  auto* self = static_cast<Object*>(item_object(list[0]));
  auto& f = instance_data<ColourFields>(self, class_argument);
  // The value is copied, so the caller's ColourValue may go away after the call.
  if (value && item_object(*value)) f.value = *static_cast<const ColourValue*>(item_object(*value));
  f.value_reference = &f.value;
  f.index = -1;
  return status;
}

// ---- RTF.FONT

struct FontFields {
  // Points at text inside a FontEntry, not at a copy of the font's own. manager_delete frees that
  // text, so the pointer must not be followed after the manager is gone.
  const char* entry;  // 577: into the manager's entry list
};

// ---- RTF.ENV_MGR

struct FontEntry {
  // An entry is one allocation: this header, then the text and its terminator right behind it.
  // Freeing the header therefore frees the text too, and text must not be freed by itself.
  FontEntry* next;
  int16_t length;
  char* text;
  // Kept as a positive number here. The sign that marks an entry as not yet written lives in the
  // font record instead.
  int32_t index;
};

struct ManagerFields {
  // Head of a singly linked list, newest entry first. manager_get_font adds to it and
  // manager_delete empties it.
  FontEntry* entries;
};

gendoc::EnvMgrFields* generic_manager(Object* manager) {
  return chain_part<gendoc::EnvMgrFields>(manager, "GENDOC", "ENV_MGR");
}

// Takes the kind in list[0] and answers in list[1]. Fonts and colours count separately in the
// print context, and the counter is raised before it is read: at 4 it becomes 5 and 5 is returned.
// Without a print context, or for another kind, the answer is 0 and the status is still ok.
Status manager_get_index(void* object, void*, int32_t, int32_t count, AttributeItem* list) {
  if (count < 2) return host::status::bad_request;
  const int32_t kind = item_int(list[0]);
  gendoc::EnvMgrFields* g = generic_manager(static_cast<Object*>(object));
  PrintContext* pc = g ? g->print_context : nullptr;
  int32_t index = 0;
  if (pc && kind == kind_font) index = ++pc->font_index;
  if (pc && kind == kind_colour) index = ++pc->colour_index;
  list[1] = int_item(attr::positional, index);
  return host::status::ok;
}

// Gives the RTF family word and pitch for a family number; \fprq2 is variable pitch, \fprq1 fixed
// and \fprq0 the default. The groups line up with the numbering of typefaces below: 3 is Courier,
// so it gets \fmodern and fixed pitch. Unlisted numbers fall to \fnil.
constexpr std::string_view family_words(int32_t family) {
  switch (family) {
    case 1: case 6: case 7: case 8: return "\\froman\\fprq2";
    case 2: case 5: return "\\fswiss\\fprq2";
    case 3: return "\\fmodern\\fprq1";
    case 4: case 10: return "\\ftech\\fprq2";
    case 9: return "\\fdecor\\fprq2";
    default: return "\\fnil\\fprq0";
  }
}

// Codes start at 1, so position 0 is a filler. manager_get_font checks for 1 to 10 before
// indexing, and that check must follow if the table changes length.
constexpr std::string_view typefaces[] = {
    "",        "Times",  "Helvetica", "Courier", "Symbol", "ITC Avant Garde Gothic",
    "ITC Bookman", "New Century Schoolbook", "Palatino", "ITC Zapf Chancery", "ITC Zapf Dingbats"};

// The parent finds or makes the font object; this method then gives its record a font table index
// and the font its entry text. The sign of the index carries state: 0 is not numbered yet,
// negative is numbered but still to be written to the font member, positive needs no writing.
// Resolver::font writes the entry and turns the sign.
Status manager_get_font(void* object, void* class_argument, int32_t selector, int32_t count,
                        AttributeItem* list) {
  auto* self = static_cast<Object*>(object);
  ManagerFields& f = instance_data<ManagerFields>(self, class_argument);
  // 1.
  host::LanguageInfo language{};
  // Failing to get the language settings is not an error here: fixed defaults take over and the
  // font is still described.
  if (host::failed(wztxgmsl(self->pool, &language))) language = {1033, 1252, 0};
  // 2.
  const auto* request = static_cast<const host::ClassLoadRequest*>(class_argument);
  // Starting at the parent class keeps this override from calling itself. The parent leaves the
  // font object in list[1], which is why a list of fewer than two items ends the work below.
  Status status = wobmth(self, request->parent_class, selector, count, list);
  if (host::failed(status) || count < 2) return status;
  auto* font = static_cast<Object*>(item_object(list[1]));
  if (!font) return status;
  ItemList record_item{result_item(attr::font_record, host::type::address)};
  if (status = get_attributes(font, record_item); host::failed(status)) return status;
  auto* record = static_cast<FontRecord*>(item_object(record_item[0]));
  // A record that already has an index keeps it, so asking for the same font again neither builds
  // a second entry nor uses up another number.
  if (!record || record->font_table_index != 0) return host::status::ok;
  // 3, 4.
  const std::string_view family = family_words(record->family_index);
  std::string_view name;
  // The order matters: a set family_kind gives Arial whatever the other fields say, then a known
  // typeface code decides, and the record's own family name comes last. If none applies the name
  // stays empty.
  if (record->family_kind) {
    name = "Arial";
  } else if (record->typeface_code >= 1 && record->typeface_code <= 10) {
    name = typefaces[record->typeface_code];
  } else if (record->family_name.data) {
    name = std::string_view(record->family_name.data, static_cast<size_t>(record->family_name.length));
  }
  // 5.
  const char* text = nullptr;
  int32_t length = 0;
  // A character set of 0 is written without a code page. For family 2 named Arial the other branch
  // yields \fswiss\fprq2\fcharset0 followed by a blank and Arial. The text has no \f number yet;
  // Resolver::font puts that in front.
  if (language.character_set) {
    constexpr std::string_view format = "%*s\\fcharset%d\\cpg%d %*s";
    status = zunsfmt(self, format.data(), static_cast<int32_t>(format.size()), &text, &length,
                     static_cast<int32_t>(family.size()), family.data(), language.character_set,
                     language.code_page, static_cast<int32_t>(name.size()), name.data());
  } else {
    constexpr std::string_view format = "%*s\\fcharset0 %*s";
    status = zunsfmt(self, format.data(), static_cast<int32_t>(format.size()), &text, &length,
                     static_cast<int32_t>(family.size()), family.data(),
                     static_cast<int32_t>(name.size()), name.data());
  }
  if (host::failed(status)) return status;
  // 6.
  FontEntry* entry = f.entries;
  // Entries are matched by their full text, lengths first so that memcmp compares equal spans. The
  // text holds family, pitch, character set and name but no size or weight, so fonts differing
  // just in those share one entry and one index.
  while (entry && !(entry->length == length && std::memcmp(entry->text, text, static_cast<size_t>(length)) == 0))
    entry = entry->next;
  if (entry) {
    // The positive index says that nothing is to be written for this record: the font that first
    // made the entry has the negative index and brings it into the document.
    record->font_table_index = entry->index;
  } else {
    // Room for the header, the text and one terminating byte: a text of 28 characters asks for 29
    // bytes beyond the header.
    entry = static_cast<FontEntry*>(
        vmalcp_handler(self->pool, sizeof(FontEntry) + static_cast<size_t>(length) + 1, 2));
    if (!entry) return host::status::no_memory;
    entry->length = static_cast<int16_t>(length);
    entry->text = reinterpret_cast<char*>(entry + 1);
    std::memcpy(entry->text, text, static_cast<size_t>(length));
    // The comparison above goes by length, but Resolver::font formats this text with %s and needs
    // the terminator.
    entry->text[length] = '\0';
    entry->next = f.entries;
    f.entries = entry;
    ItemList index{int_item(attr::positional, kind_font), result_item(attr::positional, host::type::int32)};
    if (status = send_attributes(self, sel::get_index, index); host::failed(status)) return status;
    entry->index = item_int(index[1]);
    // The minus sign asks for the entry to be written at first use. Index 5 is stored as -5;
    // Resolver::font then writes the entry with \f5 and stores 5.
    record->font_table_index = -entry->index;
  }
  // 7.
  ItemList set{address_item(font_entry_attribute, entry->text)};
  // The type has to agree with the one font_attributes declares for this attribute; Resolver::font
  // asks for the same type when it reads the text back.
  set[0].type = 6;
  return set_attributes(font, set);
}

// The entries go before the parent's delete, because both the list head and the pool are reached
// through the object that the parent takes down.
Status manager_delete(void* object, void* class_argument, int32_t, int32_t, AttributeItem*) {
  auto* self = static_cast<Object*>(object);
  ManagerFields& f = instance_data<ManagerFields>(self, class_argument);
  for (FontEntry* e = f.entries; e;) {
    // The link is read before the block is freed, as it lies inside that block.
    FontEntry* next = e->next;
    vmfree_handler(self->pool, e, -1, 2);
    e = next;
  }
  f.entries = nullptr;
  parent_delete(object, class_argument);
  return host::status::ok;
}

// ---- RTF.ENVIRONMENT

struct EnvironmentFields {
  PutBlock* put;             // the document's, fetched on first use
  // A picture form is seven bytes: the escape character, 'I', ':' and a four-byte handle. The
  // resolved items point straight at these bytes, so they must live in the instance and not on the
  // stack, and the next resolve of the same slot writes over them.
  char image_escapes[3][7];  // slots 3, 4 and 13
};

enum class Rule : uint8_t { generic, text, image, size, colour, letter, weight, copy, protect, font };

// Picks the way a slot is resolved. Unlisted slots are generic and are copied even when unset,
// while text and copy replace an unset slot with an empty string or 0. A slot added to the style
// table is thus passed through as it is until it gets a case here.
constexpr Rule rule_of(int32_t slot) {
  switch (slot) {
    case 1: case 2: case 13: case 22: return Rule::text;
    case 3: case 4: return Rule::image;
    case 24: case 25: case 26: case 27: case 28: case 29: case 35: case 36: case 37: case 38:
    case 39: case 41: return Rule::size;
    case 42: case 44: case 45: case 46: return Rule::colour;
    case 49: case 51: return Rule::letter;
    case 54: return Rule::weight;
    case 55: case 63: case 64: case 66: return Rule::copy;
    case 61: return Rule::protect;
    case 67: return Rule::font;
    default: return Rule::generic;
  }
}

constexpr int32_t border_width = 24;
constexpr int32_t cell_spacing = 27;
constexpr int32_t background = 44;

// Lives for one environment_resolve call. g and own refer to the instance's own data, so what the
// methods store stays with the environment.
struct Resolver {
  Object* self;
  gendoc::EnvironmentFields& g;
  EnvironmentFields& own;

  // Returns null when there is no print context or document, or when the document does not give
  // its block. That outcome is not remembered, so a later call tries again; a block once found is
  // kept.
  PutBlock* put() {
    if (own.put || !g.print_context || !g.print_context->document) return own.put;
    ItemList items{result_item(1777, host::type::address)};
    if (!host::failed(get_attributes(g.print_context->document, items)))
      own.put = static_cast<PutBlock*>(item_object(items[0]));
    return own.put;
  }
  Object* document() { return g.print_context ? g.print_context->document : nullptr; }

  // Turns a size into whole twips. An unset or empty slot starts from a default: 1 for border
  // width and cell spacing, 0 for the others except slots 36 to 39.
  Status size(int32_t slot, AttributeItem& r) {
    const AttributeItem& s = g.specified[slot];
    SizeValue value{};
    if (s.type && item_object(s)) {
      value = *static_cast<const SizeValue*>(item_object(s));
    } else if (slot == border_width || slot == cell_spacing) {
      value.value = 1.0;
    } else if (slot >= 36 && slot <= 39) {
      // For these four slots an unset size must not look like a given 0, so it starts from a
      // number far below real sizes, one above the smallest 32-bit integer.
      value.value = -2147483647.0;
    }
    const double twips = resolve_size(g.print_context, &value, g.percent_base);
    // Rounds to the nearest twip with halves going up: 19.4 gives 19, 19.5 gives 20 and -2.5 gives
    // -2. A plain cast would cut towards zero.
    int32_t whole = static_cast<int32_t>(std::floor(twips + 0.5));
    // The cap applies after conversion, so it is in twips whatever unit the style used: 300
    // becomes 240.
    if ((slot == border_width || slot == cell_spacing) && whole > twips_cap) whole = twips_cap;
    r = int_item(s.code ? s.code : host::style::slots[slot].code, whole);
    return host::status::ok;
  }

  // The manager supplies the colour object for the slot, and the object remembers its colour table
  // index. An object met for the first time has its entry written here, so resolving a style can
  // write to the document.
  Status colour(int32_t slot, AttributeItem& r) {
    const int16_t code = host::style::slots[slot].code;
    ItemList get{list_item(attr::positional, g.specified, host::style::slot_items),
                 int_item(attr::positional, slot), result_item(attr::positional, host::type::object)};
    // Having no manager is treated like having no colour: the object stays null and the fallback
    // below is used.
    Status status = g.manager ? send_attributes(g.manager, sel::get_color, get) : host::status::ok;
    if (host::failed(status)) return status;
    auto* object = static_cast<Object*>(item_object(get[2]));
    if (!object) {
      r = int_item(code, slot == background ? 8 : 1);
      r.word = static_cast<int32_t>(no_colour_mark);
      return host::status::ok;
    }
    ItemList read{result_item(attr::colour_value, host::type::address),
                  result_item(attr::colour_index, host::type::int32)};
    if (status = get_attributes(object, read); host::failed(status)) return status;
    const auto* value = static_cast<const ColourValue*>(item_object(read[0]));
    int32_t index = item_int(read[1]);
    // The mark for "not in the table yet" is -1 rather than 0, because 0 is an index a colour can
    // really have.
    if (index == -1 && value) {
      // When kind is set and the text after its first character is 000000, the colour takes index
      // 0. No entry is written and no number is drawn for it.
      const bool named_only = value->kind && std::memcmp(value->text + 1, "000000", 6) == 0;
      if (named_only) {
        index = 0;
      } else if (PutBlock* b = put()) {
        // The block is the document's and also serves body text. What waits for the body goes out
        // first, and the entry is flushed to the colour member before body text uses the block
        // again.
        if (status = flush_to(document(), target::body); host::failed(status)) return status;
        const char* entry = nullptr;
        int32_t length = 0;
        // Red 255, green 128 and blue 0 give \red255\green128\blue0; with the semicolon closing
        // the entry.
        constexpr std::string_view format = "\\red%d\\green%d\\blue%d;";
        if (status = zunsfmt(self, format.data(), static_cast<int32_t>(format.size()), &entry,
                             &length, value->red, value->green, value->blue);
            host::failed(status))
          return status;
        b->pieces[0] = text_piece(entry, length, piece::line_end);
        b->piece_count = 1;
        if (status = put_pieces(*b, target::colours); host::failed(status)) return status;
        if (status = flush_to(document(), target::colours); host::failed(status)) return status;
        ItemList next{int_item(attr::positional, kind_colour), result_item(attr::positional, host::type::int32)};
        // RTF finds a colour by its position in the table, so numbers must be drawn in the order
        // in which entries are written. Drawing after the write also means that a failed write
        // uses up no number.
        if (status = send_attributes(g.manager, sel::get_index, next); host::failed(status)) return status;
        index = item_int(next[1]);
      }
      ItemList set{int_item(attr::colour_index, index)};
      // Storing the index on the object keeps other slots and styles with the same colour from
      // writing it twice. If there was no block to write with, -1 goes back in and a later resolve
      // tries again.
      if (status = set_attributes(object, set); host::failed(status)) return status;
    }
    r = int_item(code, index);
    r.word = 0;
    return host::status::ok;
  }

  Status font(AttributeItem& r) {
    // A null record is set first, so the early returns below leave a defined result.
    r = address_item(host::style::slots[host::style::font_slot].code, nullptr);
    if (!g.manager) return host::status::ok;
    ItemList get{list_item(attr::positional, g.specified, host::style::slot_items),
                 result_item(attr::positional, host::type::object)};
    Status status = send_attributes(g.manager, sel::get_font, get);
    if (host::failed(status)) return status;
    auto* object = static_cast<Object*>(item_object(get[1]));
    if (!object) return host::status::ok;
    ItemList read{result_item(attr::font_record, host::type::address),
                  result_item(font_entry_attribute, 6)};
    if (status = get_attributes(object, read); host::failed(status)) return status;
    auto* record = static_cast<FontRecord*>(item_object(read[0]));
    const auto* entry = static_cast<const char*>(item_object(read[1]));
    // Negative means numbered by manager_get_font but not yet in the font member. Without a put
    // block the sign stays, and the next resolve comes back to it.
    if (record && record->font_table_index < 0) {
      PutBlock* b = put();
      if (b) {
        if (status = flush_to(document(), target::body); host::failed(status)) return status;
        // The sign turns before formatting because the \f number is taken from this field.
        record->font_table_index = -record->font_table_index;
        const char* text = nullptr;
        int32_t length = 0;
        // Index 3 with the entry text \fswiss\fprq2\fcharset0 Arial becomes
        // {\f3\fswiss\fprq2\fcharset0 Arial;}. RTF looks fonts up by this number, not by their
        // position in the table.
        constexpr std::string_view format = "{\\f%d%s;}";
        if (status = zunsfmt(self, format.data(), static_cast<int32_t>(format.size()), &text,
                             &length, record->font_table_index, entry ? entry : "");
            host::failed(status))
          return status;
        b->pieces[0] = text_piece(text, length, piece::line_end);
        b->piece_count = 1;
        if (status = put_pieces(*b, target::fonts); host::failed(status)) return status;
        if (status = flush_to(document(), target::fonts); host::failed(status)) return status;
      }
    }
    // The resolved value is the record's address and not the index; a reader takes
    // font_table_index from the record.
    r = address_item(host::style::slots[host::style::font_slot].code, record);
    return host::status::ok;
  }

  Status image(int32_t slot, AttributeItem& r);

  Status slot(int32_t slot) {
    const AttributeItem& s = g.specified[slot];
    AttributeItem& r = g.resolved[slot];
    const int16_t code = host::style::slots[slot].code;
    switch (rule_of(slot)) {
      case Rule::generic:
        r = s;
        return host::status::ok;
      case Rule::text:
        r = s.type ? s : string_item(code, "", 0);
        return host::status::ok;
      case Rule::image:
        return image(slot, r);
      case Rule::size:
        return size(slot, r);
      case Rule::colour:
        return colour(slot, r);
      case Rule::letter: {
        // An item that is not a string holds the letter as a number; the next line takes the first
        // character of a string instead. Unset or empty gives 0, which justification_letter later
        // turns into 'l'.
        char letter = s.type ? static_cast<char>(item_int(s)) : '\0';
        if (s.type == host::type::string) letter = item_text(s).empty() ? '\0' : item_text(s)[0];
        // Raising to upper case must come before the test for 'D', so that "d" becomes 'D' and
        // then 'R' like its upper-case form.
        if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - ('a' - 'A'));
        if (letter == 'D') letter = 'R';
        r = char_item(code, letter);
        return host::status::ok;
      }
      case Rule::weight:
        // Weights above 3 count as bold: 4 gives 1, while 3 or an unset weight gives 0.
        r = int_item(code, s.type && item_int(s) > 3 ? 1 : 0);
        return host::status::ok;
      case Rule::copy:
        r = s.type ? s : int_item(code, 0);
        return host::status::ok;
      case Rule::protect:
        if (s.type) {
          // A given value is moved up by 2, so 0 becomes 2 and 1 becomes 3.
          r = int_item(code, item_int(s) + 2);
        } else {
          r.type = host::type::int32;
        }
        return host::status::ok;
      case Rule::font:
        return font(r);
    }
    return host::status::ok;
  }
};

// A style image: only JPEG files are embedded, as hexadecimal text kept in a memory stream
// per path; anything else is logged once for its path and left out.
Status Resolver::image(int32_t slot, AttributeItem& r) {
  const AttributeItem& s = g.specified[slot];
  const int16_t code = host::style::slots[slot].code;
  // The result starts as empty text, so an image that is skipped or cannot be used resolves to "no
  // picture" without further work.
  r = string_item(code, "", 0);
  if (!s.type) return host::status::ok;
  const std::string_view path = item_text(s);
  // The two prefixes name something other than a path and are passed over without a log line. The
  // length tests come first to keep the comparison inside the path.
  if (path.empty() || (path.size() > 8 && wzbcup(path.data(), "FILEREF:", 8) == 0) ||
      (path.size() > 6 && wzbcup(path.data(), "ENTRY:", 6) == 0))
    return host::status::ok;
  PrintContext* pc = g.print_context;
  if (!pc) return host::status::ok;
  Status status = host::status::ok;
  // The collection and its streams live as long as the print context that holds them: the
  // environment's pool goes at the end of the run, before the document's delete empties them.
  void* owner = pc->pool ? pc->pool->owner_context : self->pool->owner_context;
  if (!pc->image_collection) {
    ItemList items{pointer_item(host::attr::owner_context, owner)};
    if (status = gendoc::create_object(self, "collection", "AssociativeArray", items,
                                       &pc->image_collection);
        host::failed(status))
      return status;
  }
  const auto path_length = static_cast<int32_t>(path.size());
  ItemList look{string_item(attr::positional, path.data(), path_length),
                result_item(attr::positional, host::type::object)};
  status = send_attributes(pc->image_collection, host::collection::get_item, look);
  Object* stream = nullptr;
  // Not present means that this path is met for the first time in this print context. Other lookup
  // failures end the call further down.
  if (host::same_status(status, host::status::not_present)) {
    stream = nullptr;
    char fileref[9] = "        ";
    host::FileHandle* file = nullptr;
    host::FileOpenBlock block{};
    block.mode = 4113;
    block.record_format = 2;
    status = xxrasgn(fileref, self->pool->owner_context, "DISK    ", path.data(), path_length, nullptr);
    if (!host::failed(status)) status = xxropen(&file, fileref, self->pool->owner_context, &block);
    if (host::failed(status)) {
      xprrlog(0, status);
    } else {
      const char* data = nullptr;
      int32_t got = 0;
      Status read = file->entries->read(file->argument, &data, &got, 0);
      const auto* bytes = reinterpret_cast<const uint8_t*>(data);
      // The length tests keep the comparisons inside the bytes read. "JFIF" stands at offset 6 to
      // 9, hence 10 bytes; the shorter test for FF D8 FF also takes JPEG files with another
      // header.
      const bool jpeg = !host::failed(read) && got > 0 &&
                        ((got >= 10 && std::memcmp(data + 6, "JFIF", 4) == 0) ||
                         (got >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF));
      if (!jpeg) {
        xpmlog(message_set, not_jpeg, path_length, path.data());
      } else {
        ItemList made{pointer_item(host::attr::owner_context, owner)};
        status = gendoc::create_object(self, "zun", "stream_memory", made, &stream);
        ItemList open{char_item(1582, 'O')};
        if (!host::failed(status)) status = send_attributes(stream, sel::open, open);
        char hex[hex_line];
        // The block read for the JPEG test is encoded first and the next one is read at the end of
        // the pass, so the file's opening bytes are not lost.
        while (!host::failed(status) && read != host::status::end_of_file && got > 0) {
          for (int32_t i = 0; i < got && !host::failed(status);) {
            // Half a line of bytes fills a line of digits. A block of 150 bytes goes out as 64, 64
            // and 22 bytes, that is 128, 128 and 44 digits.
            const int32_t n = got - i < hex_line / 2 ? got - i : hex_line / 2;
            for (int32_t k = 0; k < n; ++k) wzfmhc(bytes[i + k], hex + 2 * k);
            ItemList write{address_item(attr::buffer, hex), value_item(attr::byte_count, 2 * n)};
            status = send_attributes(stream, sel::write, write);
            i += n;
          }
          read = file->entries->read(file->argument, &data, &got, 0);
          bytes = reinterpret_cast<const uint8_t*>(data);
        }
        ItemList none;
        if (stream) send_attributes(stream, sel::close, none);
        if (host::failed(status)) xprrlog(0, status);
      }
      xxclose(file);
    }
    xxrdasg(fileref, self->pool->owner_context);
    // The stream is entered even when it is null. That is how an unusable path is remembered and
    // not opened or logged again, and the status of the add takes the place of the earlier
    // failure, so a bad image does not fail the style.
    ItemList add{string_item(attr::positional, path.data(), path_length),
                 object_item(attr::positional, stream)};
    if (status = send_attributes(pc->image_collection, host::collection::add_item, add);
        host::failed(status))
      return status;
  } else if (host::failed(status)) {
    return status;
  } else {
    stream = static_cast<Object*>(item_object(look[1]));
  }
  // Null comes from a path that failed just now or at an earlier slot or style.
  if (!stream) return host::status::ok;
  // The two image slots have separate buffers, since one style may carry a picture before and
  // another after the table.
  char* form = own.image_escapes[slot == 3 ? 0 : 1];
  form[0] = gen::escape;
  form[1] = 'I';
  form[2] = ':';
  // The handle stands for the stream's address in four bytes, which a 64-bit pointer would not
  // fit. It is copied with memcpy because form + 3 need not be aligned, and the item's length is
  // given as 7 because handle bytes may be zero.
  const uint32_t handle = handle_of(&pc->handles, stream);
  std::memcpy(form + 3, &handle, sizeof handle);
  r = string_item(code, form, 7);
  return host::status::ok;
}

// Slot 0 is copied as it is, and slots 1 to slot_count follow in ascending order, the last
// included. The first failure stops the work, and resolve_rules is sent only once the slots are
// done, so it sees finished values.
Status environment_resolve(void* object, void* class_argument, int32_t, int32_t, AttributeItem*) {
  auto* self = static_cast<Object*>(object);
  auto* g = chain_part<gendoc::EnvironmentFields>(self, "GENDOC", "ENVIRONMENT");
  if (!g) return host::status::bad_request;
  Resolver resolver{self, *g, instance_data<EnvironmentFields>(self, class_argument)};
  g->resolved[0] = g->specified[0];
  for (int32_t i = 1; i <= host::style::slot_count; ++i)
    if (Status status = resolver.slot(i); host::failed(status)) return status;
  ItemList none;
  return send_attributes(self, gendoc::env_selector::resolve_rules, none);
}

constexpr const char* module_names[] = {"KELRTF  "};

// Registered as a class method because the instance does not exist yet when it is called.
constexpr kel::MethodRegistration colour_methods[] = {
    {host::selector::new_object, &colour_new, host::registration::class_method},
};
// The address attribute is mapped to value_reference, not to value: the table hands out the
// field's content, which has to be a pointer already.
constexpr host::AttributeTableEntry colour_attributes[] = {
    {.code = attr::colour_value, .offset = offsetof(ColourFields, value_reference),
     .flags = host::attribute_flags::ordinary, .type = host::type::address},
    {.code = attr::colour_index, .offset = offsetof(ColourFields, index),
     .flags = host::attribute_flags::ordinary, .type = host::type::int32},
};
constexpr host::AttributeTableEntry font_attributes[] = {
    {.code = font_entry_attribute, .offset = offsetof(FontFields, entry),
     .flags = host::attribute_flags::ordinary, .type = 6},
};
constexpr kel::MethodRegistration environment_methods[] = {
    {gendoc::env_selector::resolve, &environment_resolve},
};
constexpr kel::MethodRegistration manager_methods[] = {
    {host::selector::delete_object, &manager_delete},
    {sel::get_font, &manager_get_font},
    {sel::get_index, &manager_get_index},
};

}  // namespace

}  // namespace kel::rtf

// This class adds a field and no methods; the entry text arrives through set_attributes in
// manager_get_font. instance_size must stay tied to the struct that the attribute offsets are
// taken from.
host::Status rtffont(host::ClassLoadRequest* request) {
  using namespace kel::rtf;
  return kel::load_class(request, {.name_space = "RTF", .class_name = "FONT",
                                   .parent = "MARKUP.FONT", .module_names = module_names,
                                   .class_flags = 1 | host::class_flags::own_block,
                                   .instance_size = sizeof(FontFields),
                                   .attributes = font_attributes});
}

host::Status rtfclr(host::ClassLoadRequest* request) {
  using namespace kel::rtf;
  return kel::load_class(request, {.name_space = "RTF", .class_name = "COLOR",
                                   .parent = "MARKUP.COLOR", .module_names = module_names,
                                   .class_flags = 1 | host::class_flags::own_block,
                                   .instance_size = sizeof(ColourFields),
                                   .methods = colour_methods, .attributes = colour_attributes});
}

host::Status rtfenv(host::ClassLoadRequest* request) {
  using namespace kel::rtf;
  return kel::load_class(request, {.name_space = "RTF", .class_name = "ENVIRONMENT",
                                   .parent = "MARKUP.ENVIRONMENT", .module_names = module_names,
                                   .class_flags = 1 | host::class_flags::own_block,
                                   .instance_size = sizeof(EnvironmentFields),
                                   .methods = environment_methods});
}

// Replaces delete, get_font and get_index. manager_get_font sends get_index to its own object, as
// does Resolver::colour, so this registration is what both depend on.
host::Status rtfenvm(host::ClassLoadRequest* request) {
  using namespace kel::rtf;
  return kel::load_class(request, {.name_space = "RTF", .class_name = "ENV_MGR",
                                   .parent = "MARKUP.ENV_MGR", .module_names = module_names,
                                   .class_flags = 1 | host::class_flags::own_block,
                                   .instance_size = sizeof(ManagerFields),
                                   .methods = manager_methods});
}
