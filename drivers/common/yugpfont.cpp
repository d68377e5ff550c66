// Printer font keys and font tables from the printer's registry: a font request turned into
// the printer's typeface, font code and character set; the default font; the font table of
// the dgft entry; and copies of font requests with their texts.
#include "drivers/common/yugpfont.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "common/wzstr.h"
#include "drivers/common/yugpreg.h"
#include "host/files.h"
#include "host/services.h"

namespace {

// Table and record blocks are asked for with this flag because the code counts on zeros: a
// FontTable starts with null lists and counts of 0, and a code record's fields read 0 where its
// code is too short to hold them.
constexpr uint32_t zero_filled = 6;  // pool flags
constexpr uint32_t free_flags = 4;
// yugpgft returns this when the printer's FONTS key opens but reports no subkeys.
constexpr host::Status no_typefaces = host::make_status(0x80000000);
constexpr int32_t unknown_charset = 43;  // a font key's character set before one is found
// The same 256 characters a CountedText<256> holds, so a registry text read into a buffer of this
// size fits the field it is then copied to.
constexpr int32_t text_room = 256;

// Family index 1-10 to the value name of ADVANCED\FONT FAMILIES.
constexpr const char* standard_families[] = {"Times", "Helvetica", "Courier", "Symbol", "AvantGardeGothic",
                                             "Bookman", "NewCenturySchoolbook", "Palatino", "Chancery",
                                             "Dingbats"};
// Serves both as the value name looked up under ADVANCED\FONT FAMILIES and as the typeface of last
// resort in the font defaults.
constexpr char courier[] = "Courier";

// The lists of a font table that hold at most so many values, whatever the typeface count.
constexpr int32_t most_weights = 14;
constexpr int32_t most_widths = 9;
constexpr int32_t most_styles = 8;

host::PoolObject* pool_of(host::TaskContext* context) { return context->pool; }

// The copy belongs to the caller, who gives it back with release on the same context. Null means
// the pool had no room; text itself must not be null.
char* duplicate(host::TaskContext* context, const char* text) {
  const size_t n = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(pool_of(context)->allocate(pool_of(context), n, zero_filled));
  if (copy) std::memcpy(copy, text, n);
  return copy;
}

// A null block is ignored, so cleanup paths can release every pointer they might hold without
// testing which ones were filled.
void release(host::TaskContext* context, const void* block) {
  if (block) pool_of(context)->release(pool_of(context), const_cast<void*>(block), 0, free_flags);
}

// A printer's registry key, closed when it goes.
class Key {
 public:
  explicit Key(host::TaskContext* context) : context_(context) {}
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  ~Key() { close(); }

  // The printer's subkey (a backslash-separated path; empty: the printer's own key).
  host::Status open(std::string_view printer, const std::string& subkey) {
    // Closing first lets one Key be used for several subkeys in turn, as yugpgft does for WEIGHTS,
    // STYLES and CHARACTER SETS, without leaking the earlier handle.
    close();
    return yugporg(context_, printer.data(), static_cast<int32_t>(printer.size()), &key_, subkey.data(),
                   static_cast<int32_t>(subkey.size()));
  }
  // A key below another open one.
  host::Status open_below(void* parent, std::string_view name) {
    close();
    host::Status s = xaaopen(context_, parent, name.data(), static_cast<int32_t>(name.size()), &key_);
    // Cleared after a failure so that close() and the destructor do not hand back a handle that
    // was never opened.
    if (host::failed(s)) key_ = nullptr;
    return s;
  }
  void close() {
    if (key_) yaaclos(context_, key_);
    key_ = nullptr;
  }
  void* get() const { return key_; }

  // A 4-byte number; a value of another type counts as none.
  host::Status number(const char* name, int32_t* value) const {
    // The value is read into a local and copied out only once its status, type and length are
    // right. On any failure the caller's variable keeps its content, which is how yugpmky's type
    // stays 0 when the typeface has no "Type".
    int32_t type = 0, length = sizeof(int32_t), v = 0;
    host::Status s = yaaqval(context_, key_, name, static_cast<int32_t>(std::strlen(name)), &type, &v, &length, 0, 0);
    if (host::failed(s)) return s;
    if (type != host::registry_type::integer || length != sizeof(int32_t)) return host::status::registry_bad_value;
    *value = v;
    return s;
  }
  // The name of the index-th subkey.
  host::Status subkey(int32_t index, std::string* name) const {
    char buffer[text_room];
    int32_t length = sizeof buffer;
    host::Status s = yaaekey(context_, key_, index, buffer, &length);
    // The length the registry gives back marks the name's end, so the buffer is not relied on to
    // be terminated.
    if (!host::failed(s)) name->assign(buffer, static_cast<size_t>(length));
    return s;
  }
  // Every 4-byte value, in the key's order.
  std::vector<int32_t> numbers() const {
    std::vector<int32_t> out;
    for (int32_t i = 0;; ++i) {
      char name[text_room];
      int32_t name_length = sizeof name, type = 0, length = sizeof(int32_t), v = 0;
      host::Status s = yaaeval(context_, key_, i, name, &name_length, &type, &v, &length);
      if (s == host::status::registry_no_more || s == host::status::registry_bad_handle) break;
      // Values that are not 4-byte integers are passed over without ending the scan, so one stray
      // text value does not hide the numbers behind it.
      if (!host::failed(s) && type == host::registry_type::integer && length == sizeof(int32_t)) out.push_back(v);
    }
    return out;
  }

 private:
  host::TaskContext* context_;
  void* key_ = nullptr;
};

// Builds the path below the printer's own key: "Courier" with "WEIGHTS" gives PRINTER
// SETUP\FONTS\Courier\WEIGHTS, and without a second part the typeface's key itself.
std::string typeface_path(std::string_view typeface, const char* below = nullptr) {
  std::string path = "PRINTER SETUP\\FONTS\\" + std::string(typeface);
  if (below) path += std::string("\\") + below;
  return path;
}

// The "ID" of the CHARACTER SETS subkey of that name.
host::Status charset_id(host::TaskContext* context, void* sets, std::string_view name, int32_t* id) {
  // The subkey is open only for this one read and closes on return. When it cannot be opened or
  // has no integer "ID", id is left as it was, so callers must test the status before using it.
  Key set(context);
  host::Status s = set.open_below(sets, name);
  if (host::failed(s)) return s;
  return set.number("ID", id);
}

// Reads a code's digits at [at, at + n) (as far as the code goes) as an integer.
int32_t code_number(const host::CountedText<256>& code, int32_t at, int32_t n) {
  // A position past the code's end gives 0, and a field cut short is read from the digits that are
  // there, so nothing beyond the counted text is touched.
  const std::string_view text = counted_text(code);
  if (at >= static_cast<int32_t>(text.size())) return 0;
  n = std::min<int32_t>(n, static_cast<int32_t>(text.size()) - at);
  int32_t used = 0, value = 0;
  zatoi(text.data() + at, n, 1, &used, &value);
  return value;
}

}  // namespace

// Copies the font attributes with a family name of the destination's own. The name is duplicated
// before anything is changed, so running out of memory leaves the destination intact. Its old
// family name is released, so it must be null or a block of this context's pool; an uninitialised
// destination would have a stray pointer freed.
host::Status copyfattr(host::TaskContext* context, const host::FontRequest* source,
                       host::FontRequest* destination) {
  char* family = nullptr;
  if (source->font.family_name && !(family = duplicate(context, source->font.family_name)))
    return host::status::no_memory;
  const char* old = destination->font.family_name;
  destination->font = source->font;
  destination->font.family_name = family;
  release(context, old);
  return 0;
}

// Copies the attributes and the two texts beside them, all or nothing. Both texts are duplicated
// first, then copyfattr does its part, and only after that are the destination's old texts
// released and replaced. On a failure at any step the new copies are given back and the
// destination still holds what it had.
host::Status copyfnt(host::TaskContext* context, const host::FontRequest* source,
                     host::FontRequest* destination) {
  const char* texts[2] = {source->word_15, source->typeface};
  char* copies[2] = {};
  for (int i = 0; i < 2; ++i) {
    if (texts[i] && !(copies[i] = duplicate(context, texts[i]))) {
      // When the first text fails this is null and release ignores it; when the second fails it is
      // the first copy, which nobody else owns yet.
      release(context, copies[0]);
      return host::status::no_memory;
    }
  }
  if (host::Status s = copyfattr(context, source, destination); host::failed(s)) {
    release(context, copies[0]);
    release(context, copies[1]);
    return s;
  }
  release(context, destination->word_15);
  release(context, destination->typeface);
  destination->word_15 = copies[0];
  destination->typeface = copies[1];
  return 0;
}

// Frees the texts a request owns, not the request. The pointers are nulled afterwards, so a second
// call, or a later copy into the same request, releases nothing twice.
void yugpfreefnt(host::TaskContext* context, host::FontRequest* request) {
  release(context, request->font.family_name);
  release(context, request->word_15);
  release(context, request->typeface);
  request->font.family_name = request->word_15 = request->typeface = nullptr;
}

// Builds the name a font has under the typeface's CODE key. Style and weight are always there;
// type adds the rest by its bits: 1 the character set, 2 the orientation digit, 4 the size. Fields
// have fixed widths and their blank padding becomes zeros, so style 1, weight 5, set 43,
// orientation 0 and size 120 under type 7 give "10500004310120". Returns the length.
int32_t yugpfontcode(host::TaskContext*, char* buffer, int32_t capacity, int32_t style, int32_t weight,
                     int32_t charset, int32_t orientation, int32_t size, int32_t type) {
  // Opposite orientations share a digit: 0 and 2 give 1, 1 and 3 give 2, and any other value gives
  // 0.
  const int32_t digit = orientation == 0 || orientation == 2 ? 1 : orientation == 1 || orientation == 3 ? 2 : 0;
  int32_t n = 0;
  switch (type) {
    case 1: n = ypsnstr(buffer, capacity, "%1i%2i%6i", style, weight, charset); break;
    case 2: n = ypsnstr(buffer, capacity, "%1i%2i%1i", style, weight, digit); break;
    case 3: n = ypsnstr(buffer, capacity, "%1i%2i%6i%1i", style, weight, charset, digit); break;
    case 4: n = ypsnstr(buffer, capacity, "%1i%2i%4i", style, weight, size); break;
    case 5: n = ypsnstr(buffer, capacity, "%1i%2i%6i%4i", style, weight, charset, size); break;
    case 6: n = ypsnstr(buffer, capacity, "%1i%2i%1i%4i", style, weight, digit, size); break;
    case 7: n = ypsnstr(buffer, capacity, "%1i%2i%6i%1i%4i", style, weight, charset, digit, size); break;
    default: n = ypsnstr(buffer, capacity, "%1i%2i", style, weight); break;
  }
  // Must come after formatting: the widths pad with blanks, while the code is compared with key
  // names written in digits.
  wzstrnc(buffer, n, '0', ' ');
  return n;
}

// Finds the value under the typeface's subkey nearest to the one requested. With 4, 7 and 10 there
// and 6 requested, the distances are 2, 1 and 4, so 7 is taken. The key's printer and typeface
// must be set beforehand. If the subkey cannot be opened or holds no numbers, code stays the
// requested value, which is why yugpmky can ignore the status.
host::Status GetFontAttribute(host::TaskContext* context, const FontKey* key, const char* subkey,
                              int32_t requested, int32_t* code) {
  *code = requested;
  Key values(context);
  host::Status s = values.open(counted_text(key->printer), typeface_path(counted_text(key->typeface), subkey));
  if (host::failed(s)) return s;
  int64_t nearest = -1;
  for (int32_t v : values.numbers()) {
    // Widened to 64 bits because the difference of two 32-bit values can overflow.
    const int64_t distance = std::abs(int64_t{v} - requested);
    // Strictly nearer values win, so of two equally near ones the first in the key's order stays:
    // with 4 and then 6 there, a request for 5 gives 4.
    if (nearest >= 0 && distance >= nearest) continue;
    nearest = distance;
    *code = v;
  }
  return 0;
}

// Looks up the printer's typeface for a family index. Index 1 asks for the value "Times", 10 for
// "Dingbats", and an index outside 1 to 10, 0 included, for "Courier". On entry length is the
// buffer's room, on success the text's length.
host::Status GetFontName(host::TaskContext* context, void* families, int32_t family, char* buffer,
                         int32_t* length) {
  const char* name = family >= 1 && family <= 10 ? standard_families[family - 1] : courier;
  int32_t type = 0;
  return yaaqval(context, families, name, static_cast<int32_t>(std::strlen(name)), &type, buffer, length, 0, 0);
}

// Splits a code at the fixed positions of the full layout: one digit of style, two of weight, six
// of character set, one of orientation, four of size. "10500004310120" gives 1, 5, 43, 1 and 120.
// Fields a shorter code does not reach are not written, so the record should be zeroed before the
// call, as yugpmky's are.
host::Status ParseFontCode(FontCodeRecord* record) {
  const int32_t length = std::clamp<int32_t>(record->code.length, 0, 256);
  record->style = code_number(record->code, 0, 1);
  record->weight = code_number(record->code, 1, 2);
  if (length > 3) record->charset = code_number(record->code, 3, 6);
  if (length > 9) record->orientation = code_number(record->code, 9, 1);
  if (length > 10) record->size = code_number(record->code, 10, 4);
  return 0;
}

// Picks a replacement for a code the typeface does not have and writes it to code. The first
// record's type decides what is compared, so the records must all come from one typeface. When a
// comparison leaves no candidate the first record is taken; with no records code is not changed.
void GetClosestCode(host::TaskContext*, const FontCodeRecord* records, const host::FontAttributes* attributes,
                    int32_t count, host::CountedText<256>* code) {
  if (count <= 0) return;
  const int32_t type = records[0].type;
  std::vector<const FontCodeRecord*> candidates;
  const FontCodeRecord* choice = nullptr;
  auto gather = [&](auto keep) {
    for (int32_t i = 0; i < count; ++i)
      if (keep(records[i])) candidates.push_back(&records[i]);
  };
  if (type & 1) {
    gather([&](const FontCodeRecord& r) { return r.charset == attributes->charset; });
    if (candidates.empty()) {
      choice = &records[0];
    } else {
      choice = candidates[0];
      if (type & 4) {
        // Within the matching character set the first size not above the request is taken, in the
        // order listed. If all are larger, the set's first record stands.
        for (const FontCodeRecord* c : candidates) {
          if (c->size > attributes->size) continue;
          choice = c;
          break;
        }
      }
    }
  } else if (type & 4) {
    gather([&](const FontCodeRecord& r) { return r.size <= attributes->size; });
    if (candidates.empty()) {
      choice = &records[0];
    } else {
      // The largest size that does not exceed the request, as the list rises.
      choice = candidates[0];
      for (size_t i = 1; i < candidates.size(); ++i)
        if (candidates[i]->size > candidates[i - 1]->size) choice = candidates[i];
    }
  } else if (type == 0) {
    gather([&](const FontCodeRecord& r) { return r.style == attributes->style; });
    if (candidates.empty()) {
      choice = &records[0];
    } else {
      choice = candidates[0];
      // Among the records of the wanted style the first with the same weight wins. If none has it,
      // the style's first record stays: the style counts for more than the weight.
      for (const FontCodeRecord* c : candidates) {
        if (c->weight != attributes->weight) continue;
        choice = c;
        break;
      }
    }
  }
  if (choice) *code = choice->code;
}

// Reads a text value into a counted text. A failed read leaves value alone, so what the caller put
// there before serves as its default.
void GetRegCharValue(host::TaskContext* context, void* key, const char* name, int32_t name_length,
                     host::CountedText<256>* value) {
  char buffer[text_room];
  int32_t type = 0, length = sizeof buffer;
  if (!host::failed(yaaqval(context, key, name, name_length, &type, buffer, &length, 0, 0)))
    set_counted(*value, std::string_view(buffer, static_cast<size_t>(length)));
}

// Gives 1 when the printer has a key for the typeface, 0 when it cannot be opened. The key is
// opened only as a test and closes on return.
int32_t VerifyTypeface(host::TaskContext* context, const host::PrinterName* printer, std::string_view typeface) {
  Key key(context);
  return host::failed(key.open(counted_text(*printer), typeface_path(typeface))) ? 0 : 1;
}

// Fills the defaults from three sources in falling order of precedence: the session's options, the
// printer's DEFAULT SETTINGS, and fixed values. Each later source writes only the fields still
// empty (length 0, or size 0), so the order of the steps is the precedence. Size is in tenths of a
// point, 120 being 12 points.
void yugpgetfontdefaults(host::TaskContext* context, const host::PrinterName* printer, FontDefaults* defaults) {
  namespace po = host::printer_option;
  // 1. Whether the session's font options are meant for this printer.
  *defaults = FontDefaults{};
  const std::string_view name = counted_text(*printer);
  char scope[text_room] = {};
  host::PrinterOptionItem which{};
  which.code = po::font_scope;
  which.item_size = sizeof which;
  // On the way in, value tells how much room the buffer has; the answer's length comes back in
  // length, and its sign says which kind of scope was given.
  which.value = sizeof scope;
  which.buffer = scope;
  yugqpop(context, &which, 1);
  bool apply = true;
  // A positive length is a printer's name, and the options apply only if it equals this one. A
  // negative length marks a keyword of that many characters. Length 0 means no scope was set, and
  // the options apply.
  if (which.length > 0) {
    apply = wzsteqn(scope, std::min<int32_t>(which.length, text_room), name.data(),
                    static_cast<int32_t>(name.size())) == 1;
  } else if (which.length < 0) {
    constexpr char keyword[] = "Default";
    const int32_t n = -which.length;
    // The bound of 7 keeps the comparison within the letters of "Default".
    if (n <= 7 && wzbcup(scope, keyword, n) == 0) {
      // Only for the default printer.
      char printing_default[text_room];
      int32_t type = 0, length = sizeof printing_default;
      void* printing = nullptr;
      // Set before the lookups, so a default printer that cannot be read counts as a different
      // printer and the session's options are left out.
      apply = false;
      if (!host::failed(xaaopen(context, nullptr, "CORE\\PRINTING", 13, &printing))) {
        if (!host::failed(yaaqval(context, printing, "Default Printer", 15, &type, printing_default, &length, 0, 0)))
          apply = length == static_cast<int32_t>(name.size()) &&
                  wzsteqn(printing_default, length, name.data(), length) == 1;
        yaaclos(context, printing);
      }
    }
  }
  // 2. The session's typeface, weight, style, character set and size.
  if (apply) {
    char texts[4][text_room] = {};
    const int16_t codes[4] = {po::font_typeface, po::font_weight, po::font_style, po::character_set};
    host::CountedText<256>* fields[4] = {&defaults->typeface, &defaults->weight, &defaults->style,
                                         &defaults->character_set};
    host::PrinterOptionItem items[5]{};
    for (int i = 0; i < 4; ++i) {
      items[i].code = codes[i];
      items[i].item_size = sizeof items[i];
      items[i].value = text_room;
      items[i].buffer = texts[i];
    }
    // The size is a number and comes back in value itself, so this item has no buffer.
    items[4].code = po::font_size;
    items[4].item_size = sizeof items[4];
    yugqpop(context, items, 5);
    for (int i = 0; i < 4; ++i)
      if (items[i].status == 0 && items[i].length > 0)
        set_counted(*fields[i], std::string_view(texts[i], static_cast<size_t>(std::min(items[i].length, text_room))));
    // A size of 0 from the session counts as not set and is filled by the steps below.
    if (items[4].status == 0) defaults->size = items[4].value;
  }
  // 3. The printer's DEFAULT SETTINGS fill what the session left open.
  if (defaults->typeface.length > 0 && !VerifyTypeface(context, printer, counted_text(defaults->typeface)))
    defaults->typeface.length = 0;
  Key settings(context);
  if (!host::failed(settings.open(name, "DEFAULT SETTINGS"))) {
    const struct {
      host::CountedText<256>* field;
      const char* value;
    } fills[] = {{&defaults->typeface, "Font Typeface"},
                 {&defaults->weight, "Font Weight"},
                 {&defaults->style, "Font Style"},
                 {&defaults->character_set, "Font Character Set"}};
    for (const auto& f : fills)
      if (f.field->length <= 0) GetRegCharValue(context, settings.get(), f.value, static_cast<int32_t>(std::strlen(f.value)), f.field);
    if (defaults->size == 0) {
      // "Font Size" in points: a double, or a whole number.
      char bytes[sizeof(double)];
      int32_t type = 0, length = sizeof bytes;
      if (!host::failed(yaaqval(context, settings.get(), "Font Size", 9, &type, bytes, &length, 0, 0))) {
        double points = 0;
        // An 8-byte real is taken as it is; a 4-byte value is read as a whole number of points.
        // The bytes are copied out because the buffer has no type or alignment of its own.
        if (type == host::registry_type::real && length == sizeof(double)) {
          std::memcpy(&points, bytes, sizeof points);
        } else if (length == sizeof(int32_t)) {
          int32_t whole = 0;
          std::memcpy(&whole, bytes, sizeof whole);
          points = whole;
        }
        // Points become tenths: 12.5 gives 125. The clamp comes before the cast because converting
        // a double outside the int32_t range is undefined.
        defaults->size = static_cast<int32_t>(std::clamp(points * 10, -2147483647.0, 2147483647.0));
      }
    }
  }
  // 4. And Courier Normal Regular Western at 12 points what nothing gave.
  const struct {
    host::CountedText<256>* field;
    const char* text;
  } last[] = {{&defaults->typeface, courier}, {&defaults->weight, "Normal"}, {&defaults->style, "Regular"},
              {&defaults->character_set, "Western"}};
  for (const auto& f : last)
    if (f.field->length <= 0) set_counted(*f.field, f.text);
  if (defaults->size == 0) defaults->size = 120;
}

// Turns the defaults into a complete request: names, size and the typeface's numbers. Both name
// copies are made before the request is touched, so no_memory leaves it unchanged. If the
// typeface's key does not open, the new names and size are already in place and the caller still
// owns them. The request's old names must be null or from this pool.
host::Status yugpdefaultfontinfo(host::TaskContext* context, const host::PrinterName* printer,
                                 host::FontRequest* request) {
  FontDefaults defaults;
  yugpgetfontdefaults(context, printer, &defaults);
  const std::string typeface(counted_text(defaults.typeface));
  char* name = duplicate(context, typeface.c_str());
  char* family = name ? duplicate(context, typeface.c_str()) : nullptr;
  if (!family) {
    release(context, name);
    return host::status::no_memory;
  }
  request->font.size = defaults.size;
  release(context, request->typeface);
  release(context, request->font.family_name);
  request->typeface = name;
  request->font.family_name = family;

  const std::string_view printer_name = counted_text(*printer);
  Key face(context);
  host::Status s = face.open(printer_name, typeface_path(typeface));
  if (host::failed(s)) return s;
  // A value the typeface lacks counts as 0.
  auto number = [&](const Key& key, const char* value_name, int32_t* word) {
    *word = 0;
    // The status goes to the shared s, but the character set lookup at the end overwrites it: a
    // missing number leaves a 0 and does not fail the call.
    s = key.number(value_name, word);
  };
  number(face, "Family", &request->font.family);
  number(face, "Width", &request->font.width);
  number(face, "Spacing", &request->font.flags);
  const struct {
    const char* subkey;
    const host::CountedText<256>* name;
    int32_t* word;
  } named[] = {{"WEIGHTS", &defaults.weight, &request->font.weight},
               {"STYLES", &defaults.style, &request->font.style}};
  for (const auto& n : named) {
    Key key(context);
    *n.word = 0;
    s = key.open_below(face.get(), n.subkey);
    if (!host::failed(s)) number(key, std::string(counted_text(*n.name)).c_str(), n.word);
  }
  Key sets(context);
  request->font.charset = 0;
  s = sets.open_below(face.get(), "CHARACTER SETS");
  if (!host::failed(s)) {
    int32_t id = 0;
    s = charset_id(context, sets.get(), counted_text(defaults.character_set), &id);
    request->font.charset = host::failed(s) ? 0 : id;
  }
  return s;
}

// Resolves a request for one printer into the key of a font it has, with the attributes to match.
// The caller fills key->printer first; typeface, character set and font code are written here, in
// that order, since each lookup depends on the one before. attributes receives its own family
// name, which the caller releases even when a later step fails.
host::Status yugpmky(host::Easel* easel, const host::FontRequest* request, host::FontRequest* attributes,
                     FontKey* key, int32_t orientation) {
  host::TaskContext* context = easel->context;
  const std::string_view printer = counted_text(key->printer);
  // 1. The request's attributes, to be completed.
  if (host::Status s = copyfattr(context, request, attributes); host::failed(s)) return s;

  // 2. The typeface: named, or the printer's for the family.
  if (request->typeface) {
    set_counted(key->typeface, std::string_view(request->typeface).substr(0, 255));
  } else {
    Key families(context);
    host::Status s = families.open(printer, "ADVANCED\\FONT FAMILIES");
    if (host::failed(s)) return s;
    char name[text_room];
    int32_t type = 0, length = 255;
    // Starts as a failure so that a request without a family name goes straight to the family
    // index. The lookups run from the name to the index to "Courier", and the length is reset
    // before each because the query overwrites it.
    s = host::status::registry_no_value;
    if (request->font.family_name)
      s = yaaqval(context, families.get(), request->font.family_name, -1, &type, name, &length, 0, 0);
    if (host::failed(s)) {
      length = 255;
      s = GetFontName(context, families.get(), request->font.family, name, &length);
    }
    if (host::failed(s)) {
      length = 255;
      s = yaaqval(context, families.get(), courier, 7, &type, name, &length, 0, 0);
    }
    if (host::failed(s)) return s;
    set_counted(key->typeface, std::string_view(name, static_cast<size_t>(length)));
  }
  const std::string_view typeface = counted_text(key->typeface);

  // 3. The typeface's type.
  Key face(context);
  if (host::Status s = face.open(printer, typeface_path(typeface)); host::failed(s)) return s;
  // Stays 0 when the typeface has no "Type", which makes the font code style and weight alone.
  int32_t type = 0;
  face.number("Type", &type);

  // 4. The weight and style the typeface has nearest to the request's.
  GetFontAttribute(context, key, "WEIGHTS", request->font.weight, &attributes->font.weight);
  GetFontAttribute(context, key, "STYLES", request->font.style, &attributes->font.style);

  // 5. The character set: the request's, else the printer's default one.
  attributes->font.charset = unknown_charset;
  Key sets(context);
  if (host::Status s = sets.open_below(face.get(), "CHARACTER SETS"); host::failed(s)) return s;
  bool found = false;
  std::string set;
  // Every set with a readable ID is recorded as it is met, and the loop stops at the one asked
  // for, or at the first when the request's set is 0. Without a match the last one recorded stays
  // until the default set below replaces it.
  for (int32_t i = 0; !found && !host::failed(sets.subkey(i, &set)); ++i) {
    int32_t id = 0;
    if (host::failed(charset_id(context, sets.get(), set, &id))) continue;
    set_counted(key->character_set, set);
    attributes->font.charset = id;
    found = request->font.charset == 0 || request->font.charset == id;
  }
  if (!found) {
    host::CountedText<256> wanted{};
    Key settings(context);
    if (!host::failed(settings.open(printer, "DEFAULT SETTINGS")))
      GetRegCharValue(context, settings.get(), "Font Character Set", 18, &wanted);
    const std::string_view text = counted_text(wanted);
    for (int32_t i = 0; !found && !host::failed(sets.subkey(i, &set)); ++i) {
      // A set matches when its whole name begins the configured text, so anything after the name
      // in the setting is ignored. A name longer than the text cannot match.
      if (set.size() > text.size() || text.compare(0, set.size(), set) != 0) continue;
      Key one(context);
      if (host::failed(one.open_below(sets.get(), set))) break;
      int32_t id = 0;
      if (host::failed(one.number("ID", &id))) continue;
      set_counted(key->character_set, set);
      attributes->font.charset = id;
      found = true;
    }
  }

  // 6. The font code of the attributes.
  char code[text_room];
  const int32_t n = yugpfontcode(context, code, sizeof code, attributes->font.style, attributes->font.weight,
                                 attributes->font.charset, orientation, attributes->font.size, type);
  if (n > 0) set_counted(key->font_code, std::string_view(code, static_cast<size_t>(n)));

  // 7. A code the typeface lacks gives way to the closest one it has.
  Key codes(context);
  host::Status s = codes.open_below(face.get(), "CODE");
  if (host::failed(s)) return s;
  Key exact(context);
  // The code exists as a subkey, so it can be used as built and no code list has to be read.
  if (!host::failed(exact.open_below(codes.get(), counted_text(key->font_code)))) return 0;
  int32_t count = 0;
  xaaqkey(context, codes.get(), &count, nullptr, nullptr, nullptr, nullptr, 0, 0);
  auto* records = count > 0 ? static_cast<FontCodeRecord*>(pool_of(context)->allocate(
                                  pool_of(context), sizeof(FontCodeRecord) * static_cast<size_t>(count), zero_filled))
                            : nullptr;
  if (count > 0 && !records) return host::status::no_memory;
  int32_t filled = 0;
  // Bounded by count, the number of records allocated, and also by the listing itself, which may
  // end sooner. filled is what was really read, and only those records are compared.
  for (std::string name; filled < count && !host::failed(s = codes.subkey(filled, &name)); ++filled) {
    records[filled].type = type;
    set_counted(records[filled].code, name);
    ParseFontCode(&records[filled]);
  }
  GetClosestCode(context, records, &attributes->font, filled, &key->font_code);
  release(context, records);
  if (!found) {
    for (int32_t i = 0; !host::failed(s = sets.subkey(i, &set)); ++i) {
      int32_t id = 0;
      if (!host::failed(s = charset_id(context, sets.get(), set, &id))) set_counted(key->character_set, set);
    }
  }
  // Running out of subkeys is how the listings end, so registry_no_more counts as success.
  return host::failed(s) && s != host::status::registry_no_more ? s : 0;
}

// Adds a value once. A value already listed is skipped, and a new one is dropped when the list is
// full, so room must be the size the list was allocated with.
void UpdateFontAttributes(int32_t value, int32_t* list, int32_t* count, int32_t room) {
  for (int32_t i = 0; i < *count; ++i)
    if (list[i] == value) return;
  if (*count < room) list[(*count)++] = value;
}

namespace {

// One typeface's distinct values.
struct TypefaceValues {
  std::vector<int32_t> charsets, weights, widths, styles, families;
};

// Keeps the first appearance of each value, so the lists stay in registry order.
void add(std::vector<int32_t>& list, int32_t value) {
  if (std::find(list.begin(), list.end(), value) == list.end()) list.push_back(value);
}

// A condition of the selection: 0 is none; a met one narrows the typeface's list to it.
bool meets(std::vector<int32_t>& list, int32_t wanted) {
  if (wanted == 0) return true;
  if (std::find(list.begin(), list.end(), wanted) == list.end()) return false;
  // Narrowing means the table reports only what was asked for: weights 4 and 7 with 7 wanted leave
  // 7 alone.
  list.assign(1, wanted);
  return true;
}

// The one source for both the allocation sizes and the limits UpdateFonts fills to; the two have
// to agree or the lists would be overrun.
struct TableRooms {
  int32_t charsets, weights, widths, styles, families;
};

void UpdateFonts(FontTable* table, const TypefaceValues& set, const TableRooms& rooms) {
  for (int32_t v : set.charsets) UpdateFontAttributes(v, table->charsets, &table->charset_count, rooms.charsets);
  for (int32_t v : set.weights) UpdateFontAttributes(v, table->weights, &table->weight_count, rooms.weights);
  for (int32_t v : set.widths) UpdateFontAttributes(v, table->widths, &table->width_count, rooms.widths);
  for (int32_t v : set.styles) UpdateFontAttributes(v, table->styles, &table->style_count, rooms.styles);
  for (int32_t v : set.families) UpdateFontAttributes(v, table->families, &table->family_count, rooms.families);
}

}  // namespace

// Collects the values of the printer's typefaces that meet the selection. The caller owns the
// table and frees it with yugpfft. When no typeface matches, the call still succeeds, with
// typeface_count 0 and names null, so callers must look at the count as well as the status.
host::Status yugpgft(host::Easel* easel, FontTable** out, const host::FontRequest* selection) {
  host::TaskContext* context = easel->context;
  host::PoolObject* pool = pool_of(context);
  *out = nullptr;
  // 1. The conditions.
  const auto condition = [](int32_t v) { return v < 0 ? 0 : v; };
  const int32_t family = condition(selection->font.family), charset = condition(selection->font.charset),
                style = condition(selection->font.style), weight = condition(selection->font.weight),
                width = condition(selection->font.width);
  const char* family_name = selection->font.family_name;

  // 2. The printer's typefaces, and a table with room for them.
  FontKey key{};
  const std::string_view printer(easel->options.printer_name.text,
                                 static_cast<size_t>(std::clamp<int16_t>(easel->options.printer_name.length, 0, 256)));
  set_counted(key.printer, printer);
  Key fonts(context);
  if (host::Status s = fonts.open(printer, "PRINTER SETUP\\FONTS"); host::failed(s)) return s;
  int32_t typefaces = 0;
  xaaqkey(context, fonts.get(), &typefaces, nullptr, nullptr, nullptr, nullptr, 0, 0);
  if (typefaces <= 0) return no_typefaces;
  // With 20 typefaces there is room for 14 weights, 9 widths and 8 styles; with 5 typefaces each
  // list has room for 5.
  const TableRooms rooms{typefaces, std::min(typefaces, most_weights), std::min(typefaces, most_widths),
                         std::min(typefaces, most_styles), typefaces};
  auto list = [&](int32_t room) {
    return static_cast<int32_t*>(pool->allocate(pool, sizeof(int32_t) * static_cast<size_t>(room), zero_filled));
  };
  auto* table = static_cast<FontTable*>(pool->allocate(pool, sizeof(FontTable), zero_filled));
  char* names = nullptr;
  if (table) {
    table->charsets = list(rooms.charsets);
    table->weights = list(rooms.weights);
    table->widths = list(rooms.widths);
    table->styles = list(rooms.styles);
    table->spare = list(typefaces);
    table->families = list(rooms.families);
    // Each name has room for 256 characters and a terminator. The block is kept apart from the
    // table until a typeface matches, and so is released separately.
    names = static_cast<char*>(pool->allocate(pool, static_cast<size_t>(typefaces) * (text_room + 1), zero_filled));
  }
  if (!table || !table->charsets || !table->weights || !table->widths || !table->styles || !table->spare ||
      !table->families || !names) {
    release(context, names);
    // Works on a half-built table, or none: lists that were not allocated are null and are
    // skipped.
    yugpfft(easel, table);
    return host::status::no_memory;
  }

  // 3-5. Each typeface's values; the matching ones go into the table.
  char* next_name = names;
  std::string typeface;
  for (int32_t i = 0; !host::failed(fonts.subkey(i, &typeface)); ++i) {
    // Declared before the keys opened below it, so it is destroyed after them and a parent never
    // closes before its children.
    Key face(context);
    if (host::failed(face.open_below(fonts.get(), typeface))) continue;
    TypefaceValues set;
    int32_t v = 0;
    if (!host::failed(face.number("Family", &v))) add(set.families, v);
    if (!host::failed(face.number("Width", &v))) add(set.widths, v);
    Key below(context);
    if (!host::failed(below.open_below(face.get(), "WEIGHTS")))
      for (int32_t w : below.numbers()) add(set.weights, w);
    if (!host::failed(below.open_below(face.get(), "STYLES")))
      for (int32_t w : below.numbers()) add(set.styles, w);
    if (!host::failed(below.open_below(face.get(), "CHARACTER SETS"))) {
      std::string name;
      for (int32_t j = 0; !host::failed(below.subkey(j, &name)); ++j)
        if (!host::failed(charset_id(context, below.get(), name, &v))) add(set.charsets, v);
    }
    if (!meets(set.charsets, charset) || !meets(set.widths, width) || !meets(set.weights, weight) ||
        !meets(set.styles, style) || !meets(set.families, family))
      continue;
    // The typeface stays when its whole name begins the family name asked for: "Helvetica-Bold"
    // admits the typeface "Helvetica".
    if (family_name && std::strncmp(family_name, typeface.c_str(), typeface.size()) != 0) continue;
    std::memcpy(next_name, typeface.data(), typeface.size());
    // Names are packed one after another, and the terminator comes from the zeroed block:
    // "Courier" takes 8 bytes, so the next name starts at offset 8. A reader walks typeface_count
    // names.
    next_name += typeface.size() + 1;
    UpdateFonts(table, set, rooms);
    ++table->typeface_count;
  }
  // 6. The names when any typeface matched.
  if (table->typeface_count > 0)
    table->names = names;
  else
    release(context, names);
  *out = table;
  return 0;
}

// Frees a table from yugpgft with all its lists. The lists go first because their pointers are
// read from the table. A null table is accepted, as are null lists, such as names when nothing
// matched.
void yugpfft(host::Easel* easel, FontTable* table) {
  if (!table) return;
  host::TaskContext* context = easel->context;
  for (const void* block : {static_cast<const void*>(table->charsets), static_cast<const void*>(table->weights),
                            static_cast<const void*>(table->widths), static_cast<const void*>(table->styles),
                            static_cast<const void*>(table->names), static_cast<const void*>(table->spare),
                            static_cast<const void*>(table->families)})
    release(context, block);
  release(context, table);
}
