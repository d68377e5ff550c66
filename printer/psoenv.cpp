// The printer destination's style classes: PRINTER.ENVIRONMENT resolves a style environment
// into values ready for drawing (device units, device colour records, justification letters,
// the font record), PRINTER.ENV_MGR numbers images, PRINTER.FONT is the generic font, and
// PRINTER.COLOR defines each colour on the printer easel and keeps its grey shade.
#include <cctype>
#include <cmath>
#include <cstring>
#include <string_view>

#include "common/classarg.h"
#include "common/classload.h"
#include "common/genstr.h"
#include "common/genutil.h"
#include "common/handles.h"
#include "common/sizes.h"
#include "common/sizevalue.h"
#include "common/wzstr.h"
#include "common/wobmth.h"
#include "common/zuntf.h"
#include "gendoc/genclr.h"
#include "gendoc/envmgr.h"
#include "gendoc/genenv.h"
#include "host/imageservices.h"
#include "host/services.h"
#include "host/styles.h"
#include "printer/psoenv.h"
#include "printer/psopage.h"

namespace kel::printer {

using host::AttributeItem;
using host::Object;
using host::Status;

namespace {

namespace st = host::style;

constexpr int32_t resolve_rules = 879;
constexpr int32_t get_color = 883;
constexpr int32_t get_font = 884;
constexpr int16_t device_colour = 627;
constexpr int16_t font_record = 626;
constexpr int16_t colour_value = 1816;
constexpr int16_t image_number = 2585;
// Goes into the word of a resolved colour item that has no device record, which sets it apart from
// an item that carries a record address.
constexpr int32_t no_colour_value = 32824;
constexpr int32_t slot_items = st::slot_items;
constexpr int32_t ensure_image = 2583;
constexpr int32_t image_set = 580;
constexpr int32_t image_unreadable = 500;
constexpr int32_t default_unreadable = 501;
constexpr int32_t services_unloaded = 503;
constexpr int32_t operation_failed = 543;
constexpr Status no_record = host::make_status(0x80000803);
constexpr std::string_view default_image = "ENTRY:KELHELP.C0C0C.MSGQUEST";
constexpr uint32_t record_flags = 4;

// An item whose type is 0 was left unset. env_resolve then falls back to the default for the kind
// of slot.
bool specified(const AttributeItem& item) { return item.type != 0; }

// What a size slot takes when it is unspecified.
double default_size(int32_t slot) {
  // The default is in the same form as a given size and still passes through resolve_size. Slots
  // 36 to 39 start from -2147483647 instead of 0, so at this point an unset one differs from a
  // size given as zero.
  if (slot == 24 || slot == 27) return 1.0;
  if (slot >= 36 && slot <= 39) return -2147483647.0;
  return 0.0;
}

// Slots 30 to 34 and 40 are left out on purpose of the test: env_resolve does not convert them as
// sizes. A slot added here must not also satisfy colour_slot, because the size branch is tested
// first and would win.
bool size_slot(int32_t slot) {
  return (slot >= 24 && slot <= 29) || (slot >= 35 && slot <= 39) || slot == 41;
}
bool colour_slot(int32_t slot) { return slot == 42 || (slot >= 44 && slot <= 48); }

// The answers come back in the result items of the caller's own list, which is why it is taken by
// reference and read by position afterwards.
Status ask(Object* object, int32_t selector, ItemList& items) {
  return send_attributes(object, selector, items);
}

// ---- PRINTER.ENVIRONMENT

// What PRINTER.ENVIRONMENT adds: the image placement records it made, and the inline image
// escapes of PREIMAGE, POSTIMAGE and BACKGROUNDIMAGE.
struct EnvironmentOwn {
  ObjectList images;  // created on first use
  // One row for each of the three image slots, picked by escape_index. Seven bytes hold the
  // three-byte marker and the four-byte handle with no terminator, so the length has to travel
  // with the text.
  char escapes[3][7];
};

// Whatever is not 3 or 4 lands in row 2. env_resolve calls resolve_image for slots 3, 4 and 13, so
// row 2 belongs to slot 13; a fourth image slot would need a row of its own.
int32_t escape_index(int32_t slot) { return slot == 3 ? 0 : slot == 4 ? 1 : 2; }

// The context keeps the module as an untyped pointer that is null until the manager has loaded it,
// so callers test c->image_module before they use the result.
host::ImageServices* image_module(const PrintContext* c) {
  return static_cast<host::ImageServices*>(c->image_module);
}

// The arguments are passed as an array of bare pointers, and answers are written through them.
// There is room for two, the largest number used by the calls below; an operation with more needs
// a bigger array first.
Status image_operation(PrintContext* c, int32_t operation, std::initializer_list<void*> arguments) {
  host::ImageServices* s = image_module(c);
  void* words[2] = {};
  int32_t n = 0;
  for (void* a : arguments) words[n++] = a;
  return s->operate(s, operation, n, words);
}

// The request does two things in mgr_ensure_image: it takes the next number, and it loads the
// image module if the context has none yet. That is why resolve_image asks for a number before it
// looks at c->image_module.
Status number_image(Object* manager, double* number) {
  ItemList items{result_item(image_number, host::type::int32)};
  if (Status status = ask(manager, ensure_image, items); host::failed(status)) return status;
  *number = item_int(items[0]);
  return host::status::ok;
}

// The failed-image set's bit of an image text: each distinct failing text is told once.
bool first_failure(PrintContext* c, std::string_view text) {
  // Characters are read as signed, so bytes above 127 lower the sum instead of raising it.
  const auto at = [&](size_t i) { return static_cast<int32_t>(static_cast<signed char>(text[i])); };
  const auto length = static_cast<int32_t>(text.size());
  int32_t h = length;
  // For the text "AB" the sum is 2 + 2*65 + 128*66 = 8580. Folding adds 8580 >> 8 = 33, giving
  // 8613, and the low eight bits are 165. That is bit 5 of byte 20, mask 0x04. Texts that fold to
  // the same number share a bit and count as one.
  if (length > 0) h += 2 * at(0) + 128 * at(text.size() - 1);
  if (length > 3) h += 8 * at(1) + 16 * at(2) + 32 * at(3);
  // The mask leaves 0 to 255 even when signed characters made the sum negative, so the byte index
  // below stays within 0 to 31.
  h = (h + (h >> 8)) & 255;
  uint8_t& byte = c->failed_images[h / 8];
  const uint8_t bit = static_cast<uint8_t>(0x80 >> (h % 8));
  const bool first = !(byte & bit);
  byte |= bit;
  return first;
}

// Only the text is upper-cased, so the prefix has to be given in capitals.
bool starts_with_nocase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  return true;
}

// Steps 5 and 6: the file name of an image text (a fileref's or catalog entry's made by
// zlnammk), given to the image module to read.
Status read_image(PrintContext* c, host::PoolObject* pool, std::string_view text) {
  std::string_view prefix;
  // The text must be longer than the prefix, so a bare "FILEREF:" with nothing behind it is
  // treated as an ordinary file name.
  if (text.size() > 8 && starts_with_nocase(text, "FILEREF:")) prefix = text.substr(0, 8);
  else if (text.size() > 6 && starts_with_nocase(text, "ENTRY:")) prefix = text.substr(0, 6);
  char* made = nullptr;
  std::string_view name = text;
  if (!prefix.empty()) {
    const std::string_view rest = text.substr(prefix.size());
    // A dot in the remainder selects kind 5, otherwise 3. "ENTRY:KELHELP.C0C0C.MSGQUEST" leaves
    // "KELHELP.C0C0C.MSGQUEST" and gives 5, while "FILEREF:PICS" leaves "PICS" and gives 3.
    const int32_t kind = rest.find('.') != std::string_view::npos ? 5 : 3;
    // The extra one-byte append closes the text, because zlnammk receives it as a bare pointer
    // without a length. The same is done below for the name passed to the image module.
    if (set_gen_string(nullptr, pool, &c->image_text, rest.data(), static_cast<int32_t>(rest.size()),
                       gen::no_split, gen::raw_append) < 0 ||
        append_gen_string(nullptr, pool, &c->image_text, "", 1, gen::no_split, gen::raw_append) < 0)
      return host::status::no_memory;
    const char* texts[1] = {c->image_text.data};
    int32_t length = 0;
    made = zlnammk(c->image_module, pool, kind, 1, texts, &length);
    if (!made) return host::status::bad_request;
    name = std::string_view(made, static_cast<size_t>(length));
  }
  // c->image_text is reused: it first held the argument for zlnammk and now takes the finished
  // file name. When a name was made, the view points into that memory, so it can be released only
  // after this copy.
  Status status = set_gen_string(nullptr, pool, &c->image_text, name.data(), static_cast<int32_t>(name.size()),
                                 gen::no_split, gen::raw_append);
  if (status >= 0) status = append_gen_string(nullptr, pool, &c->image_text, "", 1, gen::no_split, gen::raw_append);
  if (made) vmfree_handler(pool, made, -1, record_flags);
  // The copy's status is looked at after the release, so the made name is freed on the failing
  // path too.
  if (status < 0) return host::status::no_memory;
  return image_operation(c, host::image_operation::read, {c->image_text.data});
}

// The image steps of an image slot: the resolved item becomes an inline image escape, or
// stays an empty text when the image cannot be had (a message tells why).
Status resolve_image(gendoc::EnvironmentFields& f, EnvironmentOwn& own, int32_t slot, AttributeItem& out) {
  PrintContext* c = f.print_context;
  host::PoolObject* pool = c->pool;
  // 1.
  auto* record = static_cast<ImagePlacement*>(vmalcp_handler(pool, sizeof(ImagePlacement), record_flags));
  if (!record) return no_record;
  // The zeroes matter later: a record whose image is never read keeps width and height 0, and
  // draw_image skips such a record.
  std::memset(record, 0, sizeof *record);
  // Until add_gen_obj succeeds nothing else owns the record, so both failure paths free it here.
  // Once it is in the list env_delete frees it, and the later returns can simply leave it there.
  if (!own.images.items && init_gen_objs(&own.images, 4, pool) < 0) {
    vmfree_handler(pool, record, -1, record_flags);
    return no_record;
  }
  if (add_gen_obj(&own.images, record) < 0) {
    vmfree_handler(pool, record, -1, record_flags);
    return no_record;
  }
  // 2.
  if (Status status = number_image(f.manager, &record->number); host::failed(status)) return status;
  // 3.
  if (!c->image_module) return host::status::ok;
  // The context's own record is numbered once, while image_record is still null. If the manager's
  // counter stood at 4, this slot's record takes 5, own_image takes 6 and the next image slot
  // takes 7.
  if (!c->image_record) {
    if (Status status = number_image(f.manager, &c->own_image.number); host::failed(status)) return status;
    c->image_record = &c->own_image;
  }
  // 4.
  if (host::failed(image_operation(c, host::image_operation::select, {&record->number}))) {
    xpmlog(image_set, operation_failed);
    return host::status::ok;
  }
  // 5, 6, 7.
  std::string_view text = item_text(f.specified[slot]);
  // At most two rounds are made: the given text, then the default image. If the default fails as
  // well, or was the text given, the loop ends with status ok and an empty text, so a bad image
  // does not stop the environment from resolving.
  while (host::failed(read_image(c, pool, text))) {
    // The bit is set before the texts are compared, so a failing default image is also logged once
    // and not for each slot that falls back to it.
    const bool first = first_failure(c, text);
    if (text == default_image) {
      if (first) xpmlog(image_set, default_unreadable);
      return host::status::ok;
    }
    if (first) xpmlog(image_set, image_unreadable, static_cast<int32_t>(text.size()), text.data());
    text = default_image;
  }
  // 8.
  double width = 0, height = 0;
  if (host::failed(image_operation(c, host::image_operation::dimension, {const_cast<char*>("WIDTH"), &width})) ||
      host::failed(image_operation(c, host::image_operation::dimension, {const_cast<char*>("HEIGHT"), &height}))) {
    xpmlog(image_set, operation_failed);
    return host::status::ok;
  }
  // The doubled size is both what the record keeps for drawing and what the scale operation
  // receives. An image that reports 120 by 80 is placed as 240 by 160. A refused scale is logged,
  // and the escape is still made.
  width *= 2;
  height *= 2;
  record->width = record->width_2 = static_cast<int32_t>(width);
  record->height = record->height_2 = record->height_3 = static_cast<int32_t>(height);
  if (host::failed(image_operation(c, host::image_operation::scale, {&width, &height})))
    xpmlog(image_set, operation_failed);
  // 9.
  char* escape = own.escapes[escape_index(slot)];
  // A handle is written in place of the record's address because four bytes are what the escape
  // has room for. Its bytes can take any value, zero included, so readers must go by the length of
  // 7 and not look for an end mark.
  const uint32_t handle = handle_of(&c->handles, record);
  escape[0] = 3;
  escape[1] = 'I';
  escape[2] = ':';
  std::memcpy(escape + 3, &handle, sizeof handle);
  // The attribute code is taken from out itself, so the caller must have put an item with the
  // right code there first, as env_resolve does.
  out = string_item(out.code, escape, 7);
  return host::status::ok;
}

Status env_resolve(void* object, void* class_argument, int32_t, int32_t, AttributeItem*) {
  auto* self = static_cast<Object*>(object);
  auto& f = parent_data<gendoc::EnvironmentFields>(self, class_argument);
  EnvironmentOwn& own = instance_data<EnvironmentOwn>(self, class_argument);
  PrintContext* c = f.print_context;
  // Results go to f.resolved and the specified items are left as they were, so the manager can be
  // handed the full specified list again for later slots. Slot 0 is not visited.
  for (int32_t slot = 1; slot < slot_items; ++slot) {
    AttributeItem& in = f.specified[slot];
    AttributeItem& out = f.resolved[slot];
    // Slots past the style table have no entry to take a code from, so the code already in the
    // resolved item is kept.
    const int16_t code = slot <= st::slot_count ? st::slots[slot].code : out.code;
    if (slot == 1 || slot == 2 || slot == 15 || slot == 22) {
      // 1.
      out = specified(in) ? in : string_item(code, nullptr, 0);
    } else if (slot == 63 || slot == 64) {
      // 2.
      out = specified(in) ? in : int_item(code, 0);
    } else if (size_slot(slot)) {
      // 3.
      SizeValue value{};
      // The default stands unless a real number was given: a null address, a NaN and a missing
      // value are treated as unspecified. The given size is copied whole, so its unit comes along
      // with its number.
      value.value = default_size(slot);
      if (specified(in) && in.value.address) {
        const auto* given = static_cast<const SizeValue*>(in.value.address);
        if (!std::isnan(given->value) && !wzmis(given->value)) value = *given;
      }
      const double units = resolve_size(c, &value, f.percent_base);
      // Adding a half and taking the floor rounds halves upward on both sides of zero: 2.5 becomes
      // 3, and -2.5 becomes -2. A plain cast would cut toward zero.
      out = int_item(code, static_cast<int32_t>(std::floor(units + 0.5)));
    } else if (colour_slot(slot)) {
      // 4.
      ItemList items{list_item(0, f.specified, slot_items), int_item(0, slot),
                     result_item(0, host::type::object)};
      if (Status status = ask(f.manager, get_color, items); host::failed(status)) return status;
      void* record = nullptr;
      if (auto* colour = static_cast<Object*>(item_object(items[2]))) {
        ItemList asked{result_item(device_colour, host::type::address)};
        if (Status status = get_attributes(colour, asked); host::failed(status)) return status;
        record = item_object(asked[0]);
      }
      out = address_item(code, record);
      if (!record) out.word = no_colour_value;
    } else if (slot == 49 || slot == 51) {
      // 5.
      const std::string_view text = specified(in) && in.type == host::type::string ? item_text(in)
                                                                                    : std::string_view{};
      // A character item gives its letter directly and a string gives its first one, so "center"
      // ends up as C. With neither, the letter is 0. The cast to uint8_t keeps the table index
      // from going negative for bytes above 127.
      char letter = specified(in) && in.type == host::type::character ? static_cast<char>(in.value.integer)
                                                                         : (text.empty() ? 0 : text[0]);
      letter = static_cast<char>(v_global_gcb_anchor->upper_case[static_cast<uint8_t>(letter)]);
      out = char_item(code, letter);
    } else if (slot == st::slot_count) {
      // 6.
      ItemList items{list_item(0, f.specified, slot_items), result_item(0, host::type::object)};
      if (Status status = ask(f.manager, get_font, items); host::failed(status)) return status;
      void* record = nullptr;
      if (auto* font = static_cast<Object*>(item_object(items[1]))) {
        ItemList asked{result_item(font_record, host::type::address)};
        if (Status status = get_attributes(font, asked); host::failed(status)) return status;
        record = item_object(asked[0]);
      }
      out = address_item(code, record);
    } else if (slot == 3 || slot == 4 || slot == 13) {
      // 7.
      out = string_item(code, nullptr, 0);
      // The empty text set just above is the answer whenever resolve_image gives up with status
      // ok, so it must be in place before the call. Without a print context images are not
      // attempted.
      if (specified(in) && in.type == host::type::string && in.length > 0 && c) {
        if (Status status = resolve_image(f, own, slot, out); host::failed(status)) return status;
      }
    }
  }
  // 9.
  return send_nothing(self, resolve_rules);
}

Status env_delete(void* object, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  EnvironmentOwn& own = instance_data<EnvironmentOwn>(object, class_argument);
  // The list holds bare pointers, so the records go first, then the list, and the parent's delete
  // comes last because the fields used here belong to the object it removes. A handle inside an
  // escape refers to one of these records, so text that carries it has to be drawn before this.
  for (int32_t i = 0; i < own.images.count; ++i)
    if (own.images.items[i]) vmfree_handler(own.images.pool, own.images.items[i], -1, record_flags);
  term_gen_objs(&own.images);
  return parent_delete(object, class_argument, count, list);
}

// ---- PRINTER.ENV_MGR

struct EnvMgrFields {
  // The last number given out. It is raised before it is answered, so two requests to one manager
  // do not get the same number.
  int32_t image_counter;
  void* module;  // the loaded KELZIMG, let go of with the image module
};

// Loads the image module into the print context; a failure leaves it without one.
void load_image_module(PrintContext* c, EnvMgrFields& f) {
  void* entry = nullptr;
  host::ImageServices* s = nullptr;
  // Load, entry point and services are tried in turn, and each needs the one before it. A start
  // that returns nonzero is followed by end, and then the module itself is let go. The context's
  // pointer stays null on failure, so the next image request tries, and logs, again.
  if (!host::failed(wiloadv(&f.module, host::image_services_module, 0x4000, 1, 0, 1)) &&
      !host::failed(viidb2g(f.module, &entry)) && entry)
    s = reinterpret_cast<host::ImageServicesEntry>(entry)(0, 0);
  if (s) {
    s->flags |= host::image_services_started;
    if (s->start(s, s->argument) == 0) {
      c->image_module = s;
      return;
    }
    s->end(s);
  }
  if (f.module) widelet(f.module, 0);
  f.module = nullptr;
  xpmlog(image_set, services_unloaded);
}

Status mgr_ensure_image(void* object, void* class_argument, int32_t, int32_t count,
                        AttributeItem* list) {
  EnvMgrFields& f = instance_data<EnvMgrFields>(object, class_argument);
  // 1.
  ++f.image_counter;
  // 2.
  PrintContext* c = parent_data<gendoc::EnvMgrFields>(object, class_argument).print_context;
  // The number is given even when the module cannot be loaded; resolve_image then finds no module
  // and leaves the slot's text empty.
  if (c && !c->image_module) load_image_module(c, f);
  // 3.
  for_each_item(list, count, [&](AttributeItem& item) {
    if (item.code == image_number) item = int_item(image_number, f.image_counter);
  });
  return host::status::ok;
}

Status mgr_delete(void* object, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  EnvMgrFields& f = instance_data<EnvMgrFields>(object, class_argument);
  PrintContext* c = parent_data<gendoc::EnvMgrFields>(object, class_argument).print_context;
  // The services must be ended while their module is still loaded, so this precedes widelet.
  // Clearing image_record makes resolve_image number the context's own record afresh if a module
  // is loaded again.
  if (c && c->image_module) {
    host::ImageServices* s = image_module(c);
    s->end(s);
    c->image_module = nullptr;
    c->image_record = nullptr;
  }
  if (f.module) widelet(f.module, 0);
  f.module = nullptr;
  return parent_delete(object, class_argument, count, list);
}

// ---- PRINTER.COLOR

Status colour_new(void* info, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  Status status = parent_new(info, class_argument, count, list);
  if (host::failed(status)) return status;
  // The parent's new has put the created object into the first item, which is why the search for
  // the colour value starts at the second.
  auto* self = static_cast<Object*>(list[0].value.address);
  ColourFields& f = instance_data<ColourFields>(self, class_argument);
  // The creator must pass a colour_value item. Its pointer may be null, and then the colour gets
  // neither a request nor a shade.
  const auto* value = static_cast<const ColourValue*>(item_object(*find_item(list + 1, count - 1, colour_value)));
  PrintContext* c = parent_data<gendoc::ColorFields>(self, class_argument).print_context;
  // 1.
  if (!value) return status;
  // Kind 'c' is kept as a name only. The raw mark makes colour_get answer null, so environments
  // using this colour resolve to no_colour_value.
  if (value->kind == 'c') {
    f.raw = 1;
    return status;
  }
  // 2.
  f.request.red = static_cast<uint16_t>(value->red * 257);
  f.request.green = static_cast<uint16_t>(value->green * 257);
  f.request.blue = static_cast<uint16_t>(value->blue * 257);
  f.request.mode = 2;
  // The easel is asked only when colour is on and grey shades are off. The defined mark records a
  // success, so colour_delete releases just what was defined. A refusal is returned to the
  // creator, although the shade is still worked out.
  if (c && c->colour_on && !c->grey_shade_mode) {
    status = yugdlcl(c->easel, &f.request, 1);
    if (!host::failed(status)) f.defined = 1;
  }
  // 3.
  f.shade = colour_shade(value->red, value->green, value->blue, &f.near_white);
  return status;
}

Status colour_delete(void* object, void* class_argument, int32_t, int32_t count, AttributeItem* list) {
  auto* self = static_cast<Object*>(object);
  ColourFields& f = instance_data<ColourFields>(self, class_argument);
  PrintContext* c = parent_data<gendoc::ColorFields>(self, class_argument).print_context;
  if (f.defined && c) yugdrcl(c->easel, &f.request, 1);
  f.defined = 0;
  // The parent's status is dropped and ok is returned whatever it was.
  parent_delete(object, class_argument, count, list);
  return host::status::ok;
}

Status colour_get(void* object, void* class_argument, int32_t, int32_t, AttributeItem* item) {
  ColourFields& f = instance_data<ColourFields>(object, class_argument);
  item->type = host::type::address;
  // The address points into the object's own fields, so it is good only as long as the colour
  // object lives.
  item->value.address = f.raw ? nullptr : &f.request;
  return host::status::ok;
}

constexpr const char* module_names[] = {"KELPSO  "};

constexpr MethodRegistration environment_methods[] = {
    {gendoc::env_selector::resolve, &env_resolve},
    {host::selector::delete_object, &env_delete},
};
constexpr MethodRegistration manager_methods[] = {
    {ensure_image, &mgr_ensure_image},
    {host::selector::delete_object, &mgr_delete},
};
// new runs as a class method because no object exists yet, and device_colour is registered as an
// accessor, which is why colour_get fills a single item instead of searching a list.
constexpr MethodRegistration colour_methods[] = {
    {host::selector::new_object, &colour_new, host::registration::class_method},
    {host::selector::delete_object, &colour_delete},
    {device_colour, &colour_get, host::registration::accessor},
};

}  // namespace

Status draw_image(PrintContext* c, ImagePlacement* image, int32_t x, int32_t y) {
  // Records of images that could not be read still have zero sizes and end here without a message,
  // since resolve_image has already logged the reason.
  if (!c->image_module || image->width < 1 || image->height < 1) return host::status::ok;
  void* picture[1] = {nullptr};
  host::ImageServices* s = image_module(c);
  // Another image may have been selected since this one was read, so it is selected again before
  // its picture is asked for. A failure is logged and answered with ok, so the rest of the page
  // goes on.
  if (host::failed(image_operation(c, host::image_operation::select, {&image->number})) ||
      host::failed(s->operate(s, host::image_operation::picture, 1, picture)) || !picture[0]) {
    xpmlog(image_set, operation_failed);
    return host::status::ok;
  }
  auto* record = static_cast<host::ImageRecord*>(picture[0]);
  const int32_t columns = record->row_stride;
  // The row count is derived from the pixels: 4800 pixels with a stride of 80 make 60 rows. The
  // test keeps a stride of 0 out of the division.
  const int32_t rows = columns > 0 ? record->pixel_count / columns : 0;
  // From here on yuguime must follow, whether sizing and writing succeed or not, so there is no
  // early return until it has run. The first error wins over the one from ending.
  Status status = yugbime(c->drawing_easel, record);
  if (host::failed(status)) return status;
  status = yugsime(record, image->width, image->height, 0, 0);
  if (!host::failed(status))
    status = yugwime(reinterpret_cast<intptr_t>(record), 0, 0, c->drawing_easel, x, y - image->height,
                     columns, rows, 0);
  const Status ended = yuguime(record);
  return host::failed(status) ? status : ended;
}

int32_t colour_shade(int32_t red, int32_t green, int32_t blue, int16_t* near_white) {
  // Red 200, green 100, blue 50 give 23 + 23 + 2 = 48, which selects style 50. White gives 30 + 59
  // + 11 = 100, so it returns 0 and counts as near white; from 87 to 98 the style is also 0 but
  // the near-white mark stays off. Callers that do not need the mark pass null.
  const int32_t p = 30 * red / 255 + 59 * green / 255 + 11 * blue / 255;
  if (near_white) *near_white = p > 98 ? 1 : 0;
  if (p < 12) return 1;
  if (p < 37) return 75;
  if (p < 62) return 50;
  if (p < 87) return 25;
  return 0;
}

}  // namespace kel::printer

host::Status psoenv(host::ClassLoadRequest* request) {
  using namespace kel::printer;
  // instance_size covers the fields this class adds. The generic parent's fields are reached
  // through parent_data, so the two structures can change separately.
  return kel::load_class(request, {.name_space = "PRINTER",
                                   .class_name = "ENVIRONMENT",
                                   .parent = "GENDOC.ENVIRONMENT",
                                   .module_names = module_names,
                                   .class_flags = 1 | host::class_flags::own_block,
                                   .instance_size = sizeof(EnvironmentOwn),
                                   .methods = environment_methods});
}

host::Status psoemgr(host::ClassLoadRequest* request) {
  using namespace kel::printer;
  return kel::load_class(request, {.name_space = "PRINTER",
                                   .class_name = "ENV_MGR",
                                   .parent = "GENDOC.ENV_MGR",
                                   .module_names = module_names,
                                   .class_flags = 1 | host::class_flags::own_block,
                                   .instance_size = sizeof(EnvMgrFields),
                                   .methods = manager_methods});
}

host::Status psofont(host::ClassLoadRequest* request) {
  // With no methods, module or fields of its own, this class behaves entirely as GENDOC.FONT.
  return kel::load_class(request, {.name_space = "PRINTER", .class_name = "FONT", .parent = "GENDOC.FONT"});
}

host::Status psoclr(host::ClassLoadRequest* request) {
  using namespace kel::printer;
  return kel::load_class(request, {.name_space = "PRINTER",
                                   .class_name = "COLOR",
                                   .parent = "GENDOC.COLOR",
                                   .module_names = module_names,
                                   .class_flags = 1 | host::class_flags::own_block,
                                   .instance_size = sizeof(ColourFields),
                                   .methods = colour_methods});
}
