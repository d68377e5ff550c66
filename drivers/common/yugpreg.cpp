// Printer registry access: the printers' settings live under CORE\PRINTING\PRINTERS\<name>.
// The registry service opens one key below another; these routines walk a path of names,
// open a printer's keys and read values into buffers that fit them.
#include "drivers/common/yugpreg.h"

#include <algorithm>
#include <cstring>

#include "common/wzstr.h"
#include "host/services.h"

namespace {

// Turns a printer name and an optional subkey into a registry path, opens it level by level and
// reads values below it. yugporg builds the path and yugpregistryopen walks it; yugpvrg reads one
// value into the caller's buffer, while yugpgrg measures each value first and allocates to fit.
// PrinterValues wraps yugpgrg and owns the buffers it answers. The readers close the key they
// opened before they return.
constexpr char printers_key[] = "CORE\\PRINTING\\PRINTERS";
constexpr int32_t printers_key_length = sizeof printers_key - 1;
constexpr char backslash = '\\';
// The value type the printer readers ask for.
constexpr int32_t value_query_flags = 32;

// Position of the next backslash in text[from, length), or length.
int32_t next_backslash(const char* text, int32_t from, int32_t length) {
  // The search starts at from, so its answer is made relative to the whole text again: in "A\BC\D"
  // from 2 it finds 2, and the result is 4.
  int32_t at = wzstpos(text + from, length - from, backslash);
  return at < 0 ? length : from + at;
}

}  // namespace

host::Status yugpregistryopen(host::TaskContext* context, void* parent, const char* path,
                              int32_t length, void** key) {
  *key = nullptr;
  // "CORE\PRINTING" gives 4, so CORE is opened first; an empty path gives -1 and is opened as an
  // empty name.
  int32_t end = length > 0 ? wzstpos(path, length, backslash) : -1;
  // A path without a backslash, or one that begins with it, is opened whole.
  if (end <= 0) end = length;
  void* open = nullptr;
  host::Status s = xaaopen(context, parent, path, end, &open);
  if (host::failed(s)) return s;
  // A single trailing backslash ends the loop without opening an empty name: for "A\" end is 1 and
  // length 2.
  while (end + 1 < length) {
    int32_t start = end + 1;
    end = next_backslash(path, start, length);
    void* below = nullptr;
    s = xaaopen(context, open, path + start, end - start, &below);
    // The upper key is closed before the status is tested, so a failure leaves nothing open. Only
    // keys opened here get closed; the caller's parent is left alone.
    yaaclos(context, open);
    if (host::failed(s)) return s;
    open = below;
  }
  *key = open;
  return s;
}

host::Status yugporg(host::TaskContext* context, const char* printer, int32_t printer_length,
                     void** key, const char* subkey, int32_t subkey_length) {
  *key = nullptr;
  if (printer_length < 0) printer_length = 0;
  if (subkey_length < 0) subkey_length = 0;
  // A cut path would open some other key: refuse it instead.
  int32_t need = printers_key_length + 1 + printer_length + (subkey_length > 0 ? 1 + subkey_length : 0);
  if (need > yugp_path_room) return host::status::registry_no_key;
  char path[yugp_path_room + 1];
  // The number after the separator is how many pieces follow; the two-piece form keeps an absent
  // subkey out of the join.
  int32_t length = subkey_length > 0
      ? wzstcat(path, yugp_path_room, backslash, 3, printers_key, printers_key_length, printer,
                printer_length, subkey, subkey_length)
      : wzstcat(path, yugp_path_room, backslash, 2, printers_key, printers_key_length, printer,
                printer_length);
  if (length <= 0) return host::status::registry_no_key;
  return yugpregistryopen(context, nullptr, path, length, key);
}

// When the key cannot be opened the item is left as it came in, its length still the buffer's
// room, so the caller must test the status before using the length.
host::Status yugpvrg(host::TaskContext* context, const char* printer, int32_t printer_length,
                     RegistryValueItem* item, const char* subkey, int32_t subkey_length) {
  void* key = nullptr;
  host::Status s = yugporg(context, printer, printer_length, &key, subkey, subkey_length);
  if (host::failed(s)) return s;
  s = yaaqval(context, key, item->name, item->name_length, &item->type, item->buffer,
              &item->length, value_query_flags, 0);
  yaaclos(context, key);
  return s;
}

host::Status yugpgrg(host::TaskContext* context, const char* printer, int32_t printer_length,
                     RegistryValueItem* items, int32_t count, const char* subkey,
                     int32_t subkey_length) {
  // Cleared before the open, so that after any failure the caller can run over all the items and
  // free just the buffers that are not null.
  for (int32_t i = 0; i < count; ++i) {
    items[i].buffer = nullptr;
    items[i].length = 0;
  }
  void* key = nullptr;
  host::Status s = yugporg(context, printer, printer_length, &key, subkey, subkey_length);
  if (host::failed(s)) return s;
  // A buffer that could not be had fails the whole read, whatever the later values give:
  // its value would otherwise look merely missing and the printer's default stand for it.
  bool out_of_memory = false;
  for (int32_t i = 0; i < count; ++i) {
    RegistryValueItem& item = items[i];
    // With no buffer this query only measures: value_too_long means there is data and length says
    // how much. Any other status counts as no value.
    s = yaaqval(context, key, item.name, item.name_length, &item.type, nullptr, &item.length,
                value_query_flags, 0);
    if (s != host::status::value_too_long) {
      item.length = 0;
      continue;
    }
    int32_t need = item.length;
    item.buffer = vmalcp_handler(context->pool, static_cast<size_t>(need), 6);
    if (!item.buffer) {
      item.length = 0;
      // The remaining values are still read; the flag keeps a later success from hiding the
      // failure.
      out_of_memory = true;
      continue;
    }
    item.length = need;
    s = yaaqval(context, key, item.name, item.name_length, &item.type, item.buffer, &item.length,
                value_query_flags, 0);
    // The second read can fail although the first one measured the value. Giving the buffer back
    // keeps the rule that a buffer left in an item holds a value that was read.
    if (host::failed(s)) {
      vmfree_handler(context->pool, item.buffer, 0, 4);
      item.buffer = nullptr;
      item.length = 0;
    }
  }
  yaaclos(context, key);
  // When the last value is missing, s tells of that alone, even if earlier ones were read; whether
  // a value is there must be judged by its item.
  return out_of_memory ? host::status::no_memory : s;
}

// Names past the sixteenth are dropped by the clamp. The items keep pointers to the names'
// characters, not copies.
PrinterValues::PrinterValues(host::TaskContext* context, const host::PrinterName& printer,
                             const std::string_view* names, int count, std::string_view subkey)
    : context_(context), count_(std::clamp(count, 0, most)) {
  for (int i = 0; i < count_; ++i) {
    items_[i].name = names[i].data();
    items_[i].name_length = static_cast<int32_t>(names[i].size());
  }
  const host::Status s = yugpgrg(context, printer.text, printer.length, items_, count_,
                                 subkey.data(), static_cast<int32_t>(subkey.size()));
  // Other failures are dropped because a missing key or value shows as an item that is not
  // present.
  if (host::same_status(s, host::status::no_memory)) status_ = s;
}

PrinterValues::~PrinterValues() {
  for (int i = 0; i < count_; ++i)
    if (items_[i].buffer) vmfree_handler(context_->pool, items_[i].buffer, 0, 4);
}

// The view points into the reader's own buffer and must not be used after the reader is destroyed.
std::string_view PrinterValues::text(int i) const {
  if (!present(i)) return {};
  return {static_cast<const char*>(items_[i].buffer), static_cast<size_t>(items_[i].length)};
}

int32_t PrinterValues::integer(int i, int32_t absent) const {
  int32_t v = absent;
  // Copied byte by byte into v, so the buffer needs no alignment; a value of three bytes leaves
  // absent in place, and bytes past the fourth are ignored.
  if (present(i) && items_[i].length >= 4) std::memcpy(&v, items_[i].buffer, 4);
  return v;
}

bool PrinterValues::grayscale(int i) const {
  if (!present(i)) return false;
  char space[10];
  vzmp(static_cast<const char*>(items_[i].buffer), items_[i].length, space, sizeof space);
  return std::memcmp(space, "Grayscale", 9) == 0;
}

int32_t registry_rotation(host::Easel* easel) {
  static constexpr const char* names[4] = {"Portrait", "Landscape", "ReversePortrait", "ReverseLandscape"};
  const host::PrinterName& printer = easel->options.printer_name;
  const int32_t orientation = easel->options.orientation;
  // 1 is Landscape, 2 ReversePortrait and 3 ReverseLandscape; 0 and anything out of range read
  // Portrait.
  const char* name = names[orientation >= 1 && orientation <= 3 ? orientation : 0];
  constexpr std::string_view subkey = "PRINTER SETUP\\ORIENTATION";
  void* key = nullptr;
  if (host::failed(yugporg(easel->context, printer.text, printer.length, &key, subkey.data(),
                           static_cast<int32_t>(subkey.size()))))
    return 0;
  int32_t type = 0, rotation = 0, length = static_cast<int32_t>(sizeof rotation);
  // The number is read straight into rotation, so a failure sets it back to 0 whatever the call
  // may have stored.
  if (host::failed(yaaqval(easel->context, key, name, static_cast<int32_t>(std::strlen(name)), &type, &rotation,
                           &length, 0, 0)))
    rotation = 0;
  yaaclos(easel->context, key);
  return rotation;
}
