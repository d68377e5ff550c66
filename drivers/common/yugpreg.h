// Printer registry access of the printer drivers: a backslash-separated key path opened one
// name at a time, a printer's key or one of its subkeys, and one value or a list of values
// read from it. Every key answered open is the caller's to close with yaaclos.
#pragma once
#include <cstdint>
#include <string_view>

#include "host/gcb.h"
#include "host/printing.h"
#include "host/status.h"

// Registry paths are joined with backslashes into at most this many characters.
constexpr int32_t yugp_path_room = 254;

// One value to read: on entry length is the buffer's room, on return the value's length.
struct RegistryValueItem {
  const char* name;
  int32_t name_length;
  int32_t type;    // answered by the registry
  void* buffer;
  int32_t length;
};

// Opens each backslash-separated name of the path below the key opened before it (the first
// below parent; null is the root), closing each key once the next is open. The result is the
// status of the last open; on failure nothing stays open and *key is null.
host::Status yugpregistryopen(host::TaskContext* context, void* parent, const char* path,
                              int32_t length, void** key);

// Opens CORE\PRINTING\PRINTERS\<printer>, and below it the subkey when subkey_length > 0.
// A path longer than yugp_path_room is refused as a key that does not exist.
host::Status yugporg(host::TaskContext* context, const char* printer, int32_t printer_length,
                     void** key, const char* subkey, int32_t subkey_length);

// Reads the item's one value of the printer's subkey into the item's buffer.
host::Status yugpvrg(host::TaskContext* context, const char* printer, int32_t printer_length,
                     RegistryValueItem* item, const char* subkey, int32_t subkey_length);

// Reads count values of the printer's subkey, each into a buffer allocated to fit from the
// task context's pool (null when the value is missing or empty). The caller frees every
// buffer. The result is no_memory when any buffer could not be had, else the status of the
// last value's read, or the open's failure.
host::Status yugpgrg(host::TaskContext* context, const char* printer, int32_t printer_length,
                     RegistryValueItem* items, int32_t count, const char* subkey,
                     int32_t subkey_length);

// The values of a printer's subkey (ADVANCED unless another is named), read in one yugpgrg
// query when made; their buffers are the task context's until the reader goes.
class PrinterValues {
 public:
  static constexpr int most = 16;

  PrinterValues(host::TaskContext* context, const host::PrinterName& printer, const std::string_view* names,
                int count, std::string_view subkey = "ADVANCED");
  ~PrinterValues();
  PrinterValues(const PrinterValues&) = delete;
  PrinterValues& operator=(const PrinterValues&) = delete;

  // no_memory when a value could not be read for want of memory (the caller fails: the value
  // is not merely missing); otherwise 0, missing values and keys included.
  host::Status status() const { return status_; }
  const RegistryValueItem& operator[](int i) const { return items_[i]; }
  // The value was found and holds at least one byte.
  bool present(int i) const { return items_[i].buffer && items_[i].length > 0; }
  std::string_view text(int i) const;
  // The value's first four bytes as a number; absent when it is missing or shorter.
  int32_t integer(int i, int32_t absent) const;
  // A "Color Space" value that asks for grey: its first nine characters are "Grayscale".
  bool grayscale(int i) const;

 private:
  host::TaskContext* context_;
  RegistryValueItem items_[most] = {};
  int count_;
  host::Status status_ = 0;
};

// The rotation in degrees that the printer's PRINTER SETUP\ORIENTATION key gives the easel's
// orientation (its value "Portrait", "Landscape", "ReversePortrait" or "ReverseLandscape");
// 0 when the key or the value is missing.
int32_t registry_rotation(host::Easel* easel);
