// The printer device block ("YUGP.DEVICE") and print initialisation: which printer a task
// prints to, and what a query-only easel on it says of resolution, page, colours and the
// registry's rotation and visual-type flags.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>

#include "host/services.h"
#include "printing/xug.h"
#include "printing/yugpodk.h"

namespace xug {

namespace po = host::printer_option;
namespace flags = host::device_flags;

namespace {

constexpr char device_name[] = "YUGP.DEVICE";
constexpr int32_t printer_path_option = 4265;
constexpr int32_t paper_option = 4260;
constexpr int32_t orientation_option = 4254;
constexpr int32_t printing_mode_option = 4340;
constexpr char menu_switch[] = "CPRINTMENUSWITCH";
constexpr int32_t path_room = 254;
constexpr int32_t paper_room = 255;
constexpr int32_t orientation_room = 32;

// The orientation option's words, in the order of the orientation item's values.
constexpr std::string_view orientations[] = {"PORTRAIT", "LANDSCAPE", "REVERSEPORTRAIT",
                                             "REVERSELANDSCAPE"};

// The orientation item's value for the option's text (any case); -1 for another text.
int32_t orientation_value(std::string_view text) {
  for (int32_t i = 0; i < 4; ++i) {
    const std::string_view name = orientations[i];
    // The sizes are compared first, since std::equal takes only the start of the second range.
    // "landscape" gives 1, but the same word with a trailing blank gives -1.
    if (text.size() == name.size() &&
        std::equal(text.begin(), text.end(), name.begin(), [](char a, char b) {
          return std::toupper(static_cast<unsigned char>(a)) == b;
        }))
      return i;
  }
  return -1;
}

// Ties a "Visual Type" word to its bit in the device block; `colour` selects the colour class
// whatever the depth.
struct VisualType {
  std::string_view name;
  uint32_t bit;
  bool colour;
};
// yuggpdb takes the first name that starts with the registry's text, so order matters: "Static"
// alone means Static Color, and "Static G" is needed to reach Static Gray.
constexpr VisualType visual_types[] = {
    {"Direct Color", flags::direct_color, true}, {"True Color", flags::true_color, true},
    {"Pseudo Color", flags::pseudo_color, true}, {"Gray Scale", flags::gray_scale, false},
    {"Static Color", flags::static_color, true}, {"Static Gray", flags::static_gray, false},
};
constexpr uint32_t colour_class = 0x8;
constexpr uint32_t grey_class = 0x10;
constexpr uint32_t bilevel_class = 0x4;

// Host bits that send print initialisation to the registry's default printer.
constexpr int32_t batch_bit = 8;
constexpr int32_t selection_bit = 18;

}  // namespace

// Reads the default printer's name and opens its key. On success the caller owns the key: yugpini
// closes it itself, and yuggpdb hands it to a RegistryKey. The name's length is set only once the
// text has been read.
host::Status GetDefaultPrinter(host::TaskContext* context, host::PrinterName* name, void** key) {
  *key = nullptr;
  RegistryKey printing(context);
  int32_t length = 0;
  host::Status s = printing.open(nullptr, "CORE\\PRINTING");
  if (!host::failed(s)) s = printing.text("Default Printer", name->text, 256, &length);
  printing.close();
  if (host::failed(s)) return s;
  name->length = static_cast<int16_t>(length);
  return yugpodk(context, name, key);
}

// First makes sure the task has a printer, then that its option scope has a device block. With a
// printer path the printer's key must open. Without one, mode 0 asks the host, mode 1 goes
// straight to the fallback, and another mode passes without a check. The block is left zeroed for
// yuggpdb to fill.
host::Status yugpini(host::TaskContext* context, int32_t word_1, int32_t word_2) {
  // 1, 2.
  if (!context) context = current_task_context();
  char path[path_room];
  const int32_t path_length = character_option(printer_path_option, path, path_room, context);
  const int32_t mode = numeric_option(printing_mode_option, nullptr, context);
  host::Status result = 0;
  // The path only chooses the branch; the name to check is read back from the printer_name item
  // after the paper and orientation options have been applied.
  if (path_length > 0) {
    // 3. The paper option, then the printer must have a key.
    char paper[paper_room];
    const int32_t paper_length = character_option(paper_option, paper, paper_room, context);
    if (paper_length > 0) {
      host::PrinterOptionItem item{};
      item.code = po::paper_name;
      item.item_size = po::item_size;
      item.length = paper_length;
      item.buffer = paper;
      yugspop(context, &item, 1);
    }
    // The orientation option likewise, so that a printed page turns as the session asks.
    char orientation[orientation_room];
    const int32_t orientation_length =
        character_option(orientation_option, orientation, orientation_room, context);
    // Text that is not one of the four words gives -1, and the task's orientation is left as it
    // was.
    if (const int32_t value =
            orientation_value(std::string_view(orientation, static_cast<size_t>(orientation_length)));
        value >= 0) {
      host::PrinterOptionItem item{};
      item.code = po::orientation;
      item.item_size = po::item_size;
      item.value = value;
      yugspop(context, &item, 1);
    }
    host::PrinterName name{};
    host::PrinterOptionItem item{};
    item.code = po::printer_name;
    item.item_size = po::item_size;
    item.value = po::name_room;
    item.buffer = name.text;
    yugqpop(context, &item, 1);
    // If the item can't be read the length is 0, so whatever is in the buffer is not taken for a
    // name.
    name.length = static_cast<int16_t>(item.status == 0 ? item.length : 0);
    void* key = nullptr;
    result = yugpodk(context, &name, &key);
    // Only whether the key opens matters here, so it is closed at once and the status is kept in
    // result.
    if (key) xaaclos(context, key);
  } else {
    // 4. Host printing, or the default printer, or the host's printer selection.
    bool fall_back = mode == 1;
    if (mode == 0) {
      result = wugpini(context, word_1, word_2);
      // Two attempts come before the fallback: yufopen runs only if wugpini fails, and the
      // fallback only if both do.
      if (host::failed(result)) result = yufopen(context);
      fall_back = host::failed(result);
    }
    if (fall_back) {
      // With the batch bit on or the selection bit off the registry's default printer is used;
      // otherwise the selection interface is loaded and called.
      if (ywcgbit(batch_bit) != 0 || ywcgbit(selection_bit) == 0) {
        host::PrinterName name{};
        void* key = nullptr;
        result = GetDefaultPrinter(context, &name, &key);
        if (key) xaaclos(context, key);
      } else {
        result = wiinstl(host::printer_selection_interface_id, "KELZPRNT", 2);
        if (!host::failed(result)) {
          yuropen(context, 0);
          result = zprsprt(0);
          // Closes what yuropen opened whatever zprsprt returned; result keeps that outcome.
          yurclos(context);
        }
      }
    }
  }
  // 5.
  if (result != 0) return result;
  // 6. The scope's device block.
  host::TaskContext* scope = option_scope(context);
  void* block = nullptr;
  host::Status s = yytngp(scope, 2, device_name, 11, &block, nullptr);
  // Only a missing slot leads to a new block. When one exists its status is returned here, so
  // repeated calls keep the same block.
  if (!host::same_status(s, host::status::no_named_slot)) return s;
  // The block comes from the scope's pool, not the calling task's, to match the context in which
  // it is registered.
  block = scope->pool->allocate(scope->pool, sizeof(host::PrinterDeviceBlock),
                                host::pool_flags::zero_fill);
  if (!block) return host::status::no_memory;
  return yytnsp(scope, 1, device_name, 11, block);
}

// Gathers the registry's flags first, then finds or makes the block, then opens a query-only easel
// and copies what it reports. The block belongs to the context that holds it, not to the caller,
// and *out is set before the easel is opened, so it can be filled in even when an error is
// returned.
host::Status yuggpdb(host::PrinterDeviceBlock** out) {
  // 1. The task's printer.
  host::TaskContext* context = current_task_context();
  host::PrinterName name{};
  host::PrinterOptionItem item{};
  item.code = po::printer_name;
  item.item_size = po::item_size;
  item.value = po::name_room;
  item.buffer = name.text;
  yugqpop(option_scope(context), &item, 1);
  name.length = static_cast<int16_t>(item.status == 0 ? item.length : 0);

  // 2. Its key, or the host's answer.
  RegistryKey printer(context);
  void* key = nullptr;
  if (name.length > 0) {
    yugpodk(context, &name, &key);
  } else {
    const int32_t mode = numeric_option(printing_mode_option, nullptr, context);
    bool read = false;
    const int32_t menu = numeric_option(0, menu_switch, context, &read);
    // In mode 0, or when the menu switch was read as 0, the host supplies the whole answer and no
    // block of ours is made.
    if (mode == 0 || (read && menu == 0)) return wuggpdb(out);
    GetDefaultPrinter(context, &name, &key);
  }
  printer.adopt(key);

  // 3. The registry's flags.
  bool baseline = false, glyph = false;
  char visual[12];
  int32_t visual_length = 0;
  // If no key could be opened, both rotation flags stay off and the visual type takes its default
  // below.
  if (printer) {
    RegistryKey advanced(context);
    advanced.open(printer.get(), "ADVANCED");
    int32_t on = 0;
    baseline = advanced && !host::failed(advanced.integer("Baseline Rotation", &on)) && on == 1;
    on = 0;
    glyph = advanced && !host::failed(advanced.integer("Glyph Rotation", &on)) && on == 1;
    if (!advanced || host::failed(advanced.text("Visual Type", visual, 12, &visual_length)))
      visual_length = 0;
  }
  printer.close();
  if (visual_length == 0) {
    // Eleven characters and no terminator; from here on visual_length alone says where the text
    // ends.
    std::memcpy(visual, "Static Gray", 11);
    visual_length = 11;
  }

  // 4. The block, made by print initialisation when there is none yet.
  host::TaskContext* holder = nullptr;
  void* found = nullptr;
  host::Status s = yytngp(context, 0, device_name, 11, &found, &holder);
  if (host::same_status(s, host::status::no_named_slot)) {
    if (s = yugpini(context, 0, 0); s != 0) return s;
    s = yytngp(context, 0, device_name, 11, &found, &holder);
  }
  if (host::failed(s)) return s;
  auto* block = static_cast<host::PrinterDeviceBlock*>(found);
  *out = block;

  // 5. A query-only easel on the printer.
  void* easel = nullptr;
  // The easel opens in the context where the block was found, which may differ from the caller's.
  // Being query-only, it assigns no output fileref and asks for no preview.
  s = yuggpre(&easel, -1, -1, -1, -1, host::easel_open::query_only, holder);
  // Set before the status is tested, so the block counts as filled even when the open fails.
  block->filled = 1;
  if (s != 0) {
    if (easel) yugfesl(easel);
    return s;
  }

  // 6. What the easel says.
  const host::DeviceInfo* info = static_cast<host::DeviceInfo*>(
      reinterpret_cast<host::fn::yuginfo>(easel_of(easel)->device_entries[host::device_entry::info])(easel));
  std::memcpy(block->eye_catcher, "KELPRINT", 8);
  block->text_rows = block->text_rows_again = info->text_rows;
  block->text_columns = block->text_columns_again = info->text_columns;
  // The cell size is the page divided by the text grid; a device that reports no columns or rows
  // gets 0 instead of a division by zero.
  block->cell_width = info->text_columns > 0 ? info->page_width / info->text_columns : 0;
  block->cell_height = info->text_rows > 0 ? info->page_height / info->text_rows : 0;
  block->x_dots_per_mm = info->x_dots_per_mm;
  block->y_dots_per_mm = info->y_dots_per_mm;
  // A depth of 8 gives 256 colours and 24 gives 16777216. A negative depth, or one of 31 and more,
  // gives 0, because 1 << 31 does not fit a signed 32-bit count.
  block->colour_count = info->colour_depth >= 0 && info->colour_depth < 31 ? 1 << info->colour_depth : 0;
  if (baseline) block->flags |= flags::baseline_rotation;
  if (glyph) block->flags |= flags::glyph_rotation;
  const std::string_view type(visual, static_cast<size_t>(visual_length));
  for (const VisualType& v : visual_types) {
    if (type.size() > v.name.size() || v.name.substr(0, type.size()) != type) continue;
    block->flags |= v.bit;
    // A colour type gets 0x8 at any depth. A grey one goes by depth: the default Static Gray gets
    // 0x10 at depth 8 and 0x4 at depth 1.
    block->flags |= v.colour ? colour_class : info->colour_depth > 1 ? grey_class : bilevel_class;
    break;
  }
  // 7.
  return yugfesl(easel);
}

}  // namespace xug
