// Printer options and paper sizes: the task's option block ("YUGP.OPTIONS"), queried and set
// item by item, the easels' copies of it, and the paper sizes and physical margins the
// registry gives in its own units.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <string>

#include "common/wzstr.h"
#include "host/services.h"
#include "host/sysinfo.h"
#include "printing/xug.h"

namespace xug {

namespace po = host::printer_option;
using host::PrinterOptionBlock;
using host::PrinterOptionItem;

namespace {

// Keeps a block of printer options per option scope and answers or changes it by item code, with
// one table saying where and in what form each item lies. GetOptionBlock builds the block with
// defaults at the first request; yugqpop and yugspop then walk an array of items, giving each its
// own status and going on past a failure. Paper sizes are looked up when they are missing or the
// paper name changes, and are kept in millimetres. GetPrintOptions fills an easel's own copy
// through yugqpop, and GetEaselPrintOptions later answers from that copy.
constexpr char options_name[] = "YUGP.OPTIONS";
constexpr int32_t printer_path_option = 4265;
constexpr int32_t path_room = 254;
constexpr double default_width = 203.2;  // millimetres: Letter when the registry has no size
constexpr double default_height = 279.4;

// How an item is kept in the block.
enum class Form { none, word16_as_32, word16, word32, real, text, fileref, record };

struct ItemField {
  Form form;
  size_t offset;
  int32_t room;  // texts
};

#define FIELD(member) offsetof(PrinterOptionBlock, member)
// The position in this table is the item code, so an entry cannot be moved or left out:
// printer_name stands at index 16 and output_fileref at 17. Codes without a field keep a none
// entry to hold their place. The form must match the member's type, because field and text_field
// cast the address without a check.
constexpr ItemField item_fields[] = {
    {Form::word16_as_32, FIELD(orientation), 0},
    {Form::word16, FIELD(explicit_size), 0},
    {Form::text, FIELD(paper_name), 256},
    {Form::real, FIELD(paper_width), 0},
    {Form::real, FIELD(paper_height), 0},
    {Form::text, FIELD(paper_source), 256},
    {Form::text, FIELD(paper_destination), 256},
    {Form::text, FIELD(paper_type), 256},
    {Form::real, FIELD(left_margin), 0},
    {Form::real, FIELD(right_margin), 0},
    {Form::real, FIELD(top_margin), 0},
    {Form::real, FIELD(bottom_margin), 0},
    {Form::word16, FIELD(duplex), 0},
    {Form::word32, FIELD(copies), 0},
    {Form::word16, FIELD(collate), 0},
    {Form::word16, FIELD(colour), 0},
    {Form::text, FIELD(printer_name), 256},
    {Form::fileref, FIELD(output_fileref), 8},
    {Form::word16_as_32, FIELD(binding), 0},
    {Form::none, 0, 0},  // 19 to 22: the physical margins, from the registry
    {Form::none, 0, 0},
    {Form::none, 0, 0},
    {Form::none, 0, 0},
    {Form::text, FIELD(font_specification), 256},
    {Form::text, FIELD(font_typeface), 256},
    {Form::word32, FIELD(font_size), 0},
    {Form::text, FIELD(font_style), 32},
    {Form::text, FIELD(font_weight), 32},
    {Form::text, FIELD(character_set), 32},
    {Form::text, FIELD(font_scope), 256},
    {Form::record, FIELD(font_record), 0},
};
#undef FIELD
constexpr int16_t item_count = static_cast<int16_t>(std::size(item_fields));

// Indexed by code minus left_physical_margin, so the order is that of the four margin codes; each
// word is also the registry value name that PhysicalMargin reads.
constexpr const char* margin_sides[] = {"Left", "Right", "Top", "Bottom"};

// A text field of the block: its 16-bit length, then its characters.
struct Text {
  int16_t* length;
  char* characters;
  int32_t room;
};

Text text_field(PrinterOptionBlock* block, const ItemField& f) {
  auto* base = reinterpret_cast<char*>(block) + f.offset;
  return {reinterpret_cast<int16_t*>(base), base + offsetof(host::CountedText<256>, text), f.room};
}

template <typename T>
T* field(PrinterOptionBlock* block, const ItemField& f) {
  return reinterpret_cast<T*>(reinterpret_cast<char*>(block) + f.offset);
}

// The 16-bit value of an item lies in the first two bytes of its value word.
int16_t item_word16(const PrinterOptionItem& item) {
  int16_t v;
  std::memcpy(&v, &item.value, sizeof v);
  return v;
}
void set_item_word16(PrinterOptionItem& item, int16_t v) { std::memcpy(&item.value, &v, sizeof v); }

bool is_landscape(const PrinterOptionBlock* block) {
  return block->orientation == 1 || block->orientation == 3;
}

// The caller must have held length to t.room, since nothing is checked here. No terminator is
// written, so readers have to go by the stored length; a length of 0 or less leaves the old
// characters in place.
void store_text(Text t, const char* text, int32_t length) {
  *t.length = static_cast<int16_t>(length);
  if (length > 0) std::memcpy(t.characters, text, static_cast<size_t>(length));
}

// What the query and the easel's copy answer alike; false for what each answers its own way.
bool answer_plain(PrinterOptionBlock* block, PrinterOptionItem& item) {
  const ItemField& f = item_fields[item.code];
  switch (f.form) {
    case Form::word16_as_32: set_item_word16(item, static_cast<int16_t>(*field<int32_t>(block, f))); return true;
    case Form::word16: set_item_word16(item, *field<int16_t>(block, f)); return true;
    case Form::word32: item.value = *field<int32_t>(block, f); return true;
    default: return false;
  }
}

}  // namespace

double Units2MM(const char* units) {
  // Reads exactly two characters, so units needs no terminator. The case is ignored, and an
  // unrecognised unit counts as inches: a height of 29.7 becomes 297 under "cm" but 754.38 under
  // an unknown unit.
  const char u[2] = {static_cast<char>(std::toupper(static_cast<unsigned char>(units[0]))),
                     static_cast<char>(std::toupper(static_cast<unsigned char>(units[1])))};
  if (u[0] == 'P' && u[1] == 'T') return 25.4 / 72;
  if (u[0] == 'C' && u[1] == 'M') return 10;
  if (u[0] == 'M' && u[1] == 'M') return 1;
  return 25.4;
}

host::Status GetOptionBlock(host::TaskContext* context, int32_t, PrinterOptionBlock** block) {
  host::TaskContext* scope = option_scope(context);
  void* found = nullptr;
  host::Status s = yytngp(scope, 0, options_name, 12, &found, nullptr);
  *block = static_cast<PrinterOptionBlock*>(found);
  if (!host::same_status(s, host::status::no_named_slot)) return s;
  auto* b = static_cast<PrinterOptionBlock*>(
      scope->pool->allocate(scope->pool, sizeof(PrinterOptionBlock), host::pool_flags::zero_fill));
  if (!b) return host::status::no_memory;
  // The block is registered under the scope before it is filled. If that fails, it is given back
  // to the pool, since no later call could find it.
  if (s = yytnsp(scope, 1, options_name, 12, b); host::failed(s)) {
    scope->pool->release(scope->pool, b, sizeof *b, 0);
    return s;
  }
  SetDefaultOptions(scope, b);
  *block = b;
  return 0;
}

// Paper width and height get no value of their own here; yugqpop takes a size of 0 or less as one
// still to be looked up. An unset output fileref is eight blanks, the same padding yugspop gives a
// short one.
host::Status SetDefaultOptions(host::TaskContext*, PrinterOptionBlock* block) {
  *block = PrinterOptionBlock{};
  store_text(text_field(block, item_fields[po::paper_name]), "Letter", 6);
  store_text(text_field(block, item_fields[po::paper_type]), "Plain", 5);
  block->copies = 1;
  block->colour = 1;
  std::memset(block->output_fileref, ' ', 8);
  return 0;
}

host::Status GetPaperSize(host::TaskContext* context, PrinterOptionBlock* block) {
  // 1. Host printing answers when there is no printer path.
  char path[path_room + 1];
  if (character_option(printer_path_option, path, path_room + 1, context) == 0) {
    PrinterOptionItem items[2] = {};
    items[0].code = po::paper_height;
    items[1].code = po::paper_width;
    items[0].item_size = items[1].item_size = po::item_size;
    if (wugqpop(context, items, 2) == 0) {
      block->paper_height = items[0].real;
      block->paper_width = items[1].real;
      return 0;
    }
  }
  // 2. The system task context has no paper.
  if (is_system_context(context)) {
    block->paper_width = block->paper_height = 0;
    return 0;
  }
  // 3. The paper's key.
  char key_path[path_room];
  const int32_t n = xpsstr(key_path, path_room, "CORE\\PRINTING\\PAPER SIZES\\%*s",
                           static_cast<int32_t>(block->paper_name.length), block->paper_name.text);
  RegistryKey paper(context);
  // The length is held within the buffer whatever xpsstr reports. When the paper's key cannot be
  // opened, the default sizes are stored even though the failure is returned, so yugspop can
  // refuse the name while the block still has sizes to answer with.
  if (host::Status s = paper.open(nullptr, key_path, std::clamp(n, 0, path_room - 1));
      host::failed(s)) {
    block->paper_height = default_height;
    block->paper_width = default_width;
    return s;
  }
  // 4. Its units, height and width.
  char units[2] = {'I', 'N'};
  int32_t length = 0;
  if (host::failed(paper.text("Units", units, 2, &length))) std::memcpy(units, "IN", 2);
  const double factor = Units2MM(units);
  double value = 0;
  // Height and width fall back one by one, so a key with one value still gives that one. The
  // status returned is that of the width read.
  block->paper_height = host::failed(paper.real("Height", &value)) ? default_height : value * factor;
  host::Status s = paper.real("Width", &value);
  block->paper_width = host::failed(s) ? default_width : value * factor;
  return s;
}

double PhysicalMargin(host::TaskContext* context, const PrinterOptionBlock* block,
                      const char* side, int32_t side_length) {
  char key_path[path_room];
  const int32_t n = xpsstr(key_path, path_room,
                           "CORE\\PRINTING\\PRINTERS\\%*s\\PRINTER SETUP\\PAPER SIZES",
                           static_cast<int32_t>(block->printer_name.length),
                           block->printer_name.text);
  RegistryKey sizes(context);
  if (host::failed(sizes.open(nullptr, key_path, std::clamp(n, 0, path_room - 1)))) return 0;
  char units[2];
  int32_t length = 0;
  if (host::failed(sizes.text("Units", units, 2, &length)) || length != 2) return 0;
  const int32_t m = xpsstr(key_path, path_room, "%*s\\MARGINS",
                           static_cast<int32_t>(block->paper_name.length), block->paper_name.text);
  RegistryKey margins(context);
  if (host::failed(margins.open(sizes.get(), key_path, std::clamp(m, 0, path_room - 1)))) return 0;
  const std::string name(side, static_cast<size_t>(side_length));
  double value = 0;
  if (host::failed(margins.real(name.c_str(), &value))) return 0;
  return value * Units2MM(units);
}

host::Status yugqpop(host::TaskContext* context, PrinterOptionItem* items, int32_t count) {
  PrinterOptionBlock* block = nullptr;
  if (host::failed(GetOptionBlock(context, 0, &block)) || !block) {
    for (int32_t i = 0; i < count; ++i) items[i].status = po::buffer_too_small;
    return po::some_item_failed;
  }
  host::Status result = 0;
  for (int32_t i = 0; i < count; ++i) {
    PrinterOptionItem& item = items[i];
    item.status = 0;
    const int16_t code = item.code;
    if (code < 0 || code >= item_count) {
      item.status = po::unknown_item;
      result = po::some_item_failed;
      continue;
    }
    if (answer_plain(block, item)) continue;
    const ItemField& f = item_fields[code];
    switch (code) {
      case po::paper_width:
      case po::paper_height: {
        if (block->paper_width <= 0 && code == po::paper_width) GetPaperSize(context, block);
        if (block->paper_height <= 0 && code == po::paper_height) GetPaperSize(context, block);
        // The stored size is the upright paper's, and a turned page swaps the answer. With 203.2
        // by 279.4 stored and orientation 1, a query for the width gives true != true, hence
        // false, and answers 279.4. An explicit size is answered as it was set, whatever the
        // orientation.
        const bool width = (code == po::paper_width) != (!block->explicit_size && is_landscape(block));
        item.real = width ? block->paper_width : block->paper_height;
        continue;
      }
      case po::left_physical_margin:
      case po::right_physical_margin:
      case po::top_physical_margin:
      case po::bottom_physical_margin: {
        const char* side = margin_sides[code - po::left_physical_margin];
        item.real = PhysicalMargin(context, block, side, static_cast<int32_t>(std::strlen(side)));
        continue;
      }
      default: break;
    }
    if (f.form == Form::real) {
      item.real = *field<double>(block, f);
    } else if (f.form == Form::record) {
      // The record's address is pointer-sized: it travels in the item's pointer field.
      item.buffer = const_cast<host::FontSpecificationRecord*>(block->font_record);
    } else if (f.form == Form::fileref) {
      // item.value is the caller's room here. The name takes eight bytes, blanks included, and
      // length says 8 even when the room was too small.
      if (item.value <= 7) {
        item.status = po::buffer_too_small;
        result = po::some_item_failed;
      } else {
        std::memcpy(item.buffer, block->output_fileref, 8);
      }
      item.length = 8;
    } else if (f.form == Form::text) {
      const Text t = text_field(block, f);
      const int32_t room = item.value;
      const int32_t stored = *t.length;
      const bool font_item = code >= po::font_specification;
      if (code == po::font_scope && stored <= 0) {
        // The keyword form: its characters, as many as the room allows.
        std::memcpy(item.buffer, t.characters, static_cast<size_t>(std::clamp(room, 0, t.room)));
        item.length = stored;
        continue;
      }
      item.length = stored;
      if (font_item && stored <= 0) continue;
      // item.length is already set, so a refused caller learns the room it needs: "Letter" asked
      // with room 4 fails with length 6.
      if (room < stored) {
        item.status = po::buffer_too_small;
        result = po::some_item_failed;
        continue;
      }
      if (stored > 0) std::memcpy(item.buffer, t.characters, static_cast<size_t>(stored));
      if (code == po::paper_name && (block->paper_width <= 0 || block->paper_height <= 0))
        GetPaperSize(context, block);
    }
  }
  return result;
}

namespace {

// Item 16: a printer must have a key, except in the system task context.
host::Status SetPrinterName(host::TaskContext* context, PrinterOptionBlock* block,
                            const PrinterOptionItem& item) {
  const Text t = text_field(block, item_fields[po::printer_name]);
  if (item.length > t.room) return po::value_too_long;
  if (item.length < 1) {
    *t.length = 0;
    return 0;
  }
  const auto* text = static_cast<const char*>(item.buffer);
  if (!is_system_context(context)) {
    char key_path[path_room];
    const int32_t n =
        xpsstr(key_path, path_room, "CORE\\PRINTING\\PRINTERS\\%*s", item.length, text);
    RegistryKey printer(context);
    // A path that fills the buffer may have been cut and could open another printer's key, so it
    // is refused like a missing key.
    if (n >= path_room - 1 || host::failed(printer.open(nullptr, key_path, n)))
      return host::printing_status::printer_without_key;
  }
  store_text(t, text, item.length);
  return 0;
}

host::Status SetFontSpecification(host::TaskContext* context, PrinterOptionBlock* block,
                                  const char* text, int32_t length) {
  const Text t = text_field(block, item_fields[po::font_specification]);
  // A longer text is cut to the room rather than refused. With no text the stored specification
  // stays and is parsed again.
  length = std::min(length, t.room);
  if (length > 0) store_text(t, text, length);
  return ParseSysprintFont(context, block);
}

}  // namespace

host::Status yugspop(host::TaskContext* context, PrinterOptionItem* items, int32_t count) {
  // 1. Host printing on the systems that have it hears of every item first.
  host::SystemInformation info{};
  wzosinf(&info);
  // The loop below clears and sets each status again, so what wugspop reports in the items is not
  // kept; its return value is dropped too.
  if (info.type == 3 && (std::memcmp(info.name, "WIN", 3) == 0 || std::memcmp(info.name, "OS2", 3) == 0))
    wugspop(context, items, count);
  // 2. The block.
  PrinterOptionBlock* block = nullptr;
  if (host::Status s = GetOptionBlock(context, 0, &block); host::failed(s)) return s;
  // 3. Item by item.
  host::Status result = 0;
  for (int32_t i = 0; i < count; ++i) {
    PrinterOptionItem& item = items[i];
    item.status = 0;
    const int16_t code = item.code;
    const ItemField* f = code >= 0 && code < item_count ? &item_fields[code] : nullptr;
    host::Status status = 0;
    // The physical margins have no field, and the single parts of a font are reached through
    // font_specification or font_record, so setting them by their own codes is refused.
    if (!f || f->form == Form::none || code == po::font_typeface || code == po::font_size ||
        (code > po::font_specification && code < po::font_record)) {
      status = po::unknown_item;
    } else if (f->form == Form::word16_as_32) {
      *field<int32_t>(block, *f) = item_word16(item);
    } else if (f->form == Form::word16) {
      *field<int16_t>(block, *f) = item_word16(item);
    } else if (f->form == Form::word32) {
      *field<int32_t>(block, *f) = item.value;
    } else if (f->form == Form::real) {
      *field<double>(block, *f) = item.real;
    } else if (code == po::printer_name) {
      status = SetPrinterName(context, block, item);
    } else if (code == po::output_fileref) {
      // A short name is padded with blanks to eight, so "PRT" is stored as PRT and five blanks; a
      // longer one leaves the field as it was.
      if (item.length > 8) {
        status = po::value_too_long;
      } else {
        std::memset(block->output_fileref, ' ', 8);
        if (item.length > 0) std::memcpy(block->output_fileref, item.buffer, static_cast<size_t>(item.length));
      }
    } else if (code == po::font_specification) {
      result = SetFontSpecification(context, block, static_cast<const char*>(item.buffer), item.length);
      continue;
    } else if (code == po::font_record) {
      // The block keeps the record's address, not a copy, so the record has to outlive its use
      // here and in later queries. Its text then goes the same way as a plain specification; a
      // null record has the stored text parsed again.
      block->font_record = static_cast<const host::FontSpecificationRecord*>(item.buffer);
      const host::FontSpecificationRecord* r = block->font_record;
      result = SetFontSpecification(context, block, r ? r->text : nullptr, r ? r->length : 0);
      continue;
    } else {  // paper name, source, destination, type
      const Text t = text_field(block, *f);
      if (item.length > t.room) {
        status = po::value_too_long;
      } else {
        store_text(t, static_cast<const char*>(item.buffer), std::max(item.length, 0));
        // Each new paper name replaces both sizes, so order within the array matters: a
        // paper_width item after the name wins, one before it is overwritten. The name stays
        // stored even when its size cannot be found and the item is refused.
        if (code == po::paper_name && host::failed(GetPaperSize(context, block)))
          status = po::value_too_long;
      }
    }
    if (status != 0) {
      item.status = status;
      result = po::some_item_failed;
    }
  }
  return result;
}

// Answers from the easel's copy without looking up a paper size; only the physical margins still
// come from the registry. The sizes are not turned here, because yugqpop turned them before
// GetPrintOptions stored them.
host::Status GetEaselPrintOptions(host::Easel* easel, PrinterOptionItem* items, int32_t count) {
  PrinterOptionBlock* block = &easel->options;
  host::Status result = 0;
  for (int32_t i = 0; i < count; ++i) {
    PrinterOptionItem& item = items[i];
    item.status = 0;
    const int16_t code = item.code;
    if (code < 0 || code >= item_count) {
      item.status = po::unknown_item;
      result = po::some_item_failed;
      continue;
    }
    if (answer_plain(block, item)) continue;
    const ItemField& f = item_fields[code];
    if (code >= po::left_physical_margin && code <= po::bottom_physical_margin) {
      const char* side = margin_sides[code - po::left_physical_margin];
      item.real =
          PhysicalMargin(easel->context, block, side, static_cast<int32_t>(std::strlen(side)));
    } else if (f.form == Form::real) {
      item.real = *field<double>(block, f);
    } else if (f.form == Form::record) {
      // GetPrintOptions leaves the font record out of the copy, so there is no address to give and
      // the answer is 0.
      item.value = 0;
    } else if (f.form == Form::fileref) {
      if (item.value <= 7) {
        item.status = host::printing_status::easel_buffer_too_small;
        result = po::some_item_failed;
      } else {
        std::memcpy(item.buffer, block->output_fileref, 8);
      }
      item.length = 8;
    } else {
      const Text t = text_field(block, f);
      const int32_t room = item.value;
      const int32_t stored = *t.length;
      item.length = stored;
      if (stored <= 0) continue;
      if (room < stored) {
        item.status = code <= po::font_specification ? host::printing_status::easel_buffer_too_small
                                                     : po::buffer_too_small;
        result = po::some_item_failed;
        continue;
      }
      std::memcpy(item.buffer, t.characters, static_cast<size_t>(stored));
    }
  }
  return result;
}

host::Status GetPrintOptions(host::Easel* easel) {
  PrinterOptionBlock* copy = &easel->options;
  // 26 places are exact: the 31 codes less the four physical margins and the font record. A new
  // entry in item_fields that is queried here needs one more.
  PrinterOptionItem items[26] = {};
  int32_t n = 0;
  for (int16_t code = 0; code < item_count; ++code) {
    if ((code >= po::left_physical_margin && code <= po::bottom_physical_margin) ||
        code == po::font_record)
      continue;
    PrinterOptionItem& item = items[n++];
    item.code = code;
    item.item_size = po::item_size;
    const ItemField& f = item_fields[code];
    if (f.form == Form::text) {
      // Texts are written by yugqpop straight into the copy; the loop after the query just adds
      // their lengths.
      const Text t = text_field(copy, f);
      item.value = t.room;
      item.buffer = t.characters;
    } else if (f.form == Form::fileref) {
      item.value = 8;
      item.buffer = copy->output_fileref;
    }
  }
  host::Status s = yugqpop(easel->context, items, n);
  for (int32_t i = 0; i < n; ++i) {
    const PrinterOptionItem& item = items[i];
    const ItemField& f = item_fields[item.code];
    switch (f.form) {
      case Form::word16_as_32: *field<int32_t>(copy, f) = item_word16(item); break;
      case Form::word16: *field<int16_t>(copy, f) = item_word16(item); break;
      case Form::word32: *field<int32_t>(copy, f) = item.value; break;
      case Form::real: *field<double>(copy, f) = item.real; break;
      case Form::text:
        if (item.status == 0) *text_field(copy, f).length = static_cast<int16_t>(item.length);
        break;
      default: break;
    }
  }
  return s;
}

}  // namespace xug
