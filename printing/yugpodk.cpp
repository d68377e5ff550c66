// The printer key, shared by the device manager and the drivers.
#include "printing/yugpodk.h"

#include "host/services.h"

namespace {
// Opens the key of one printer, first filling an empty name from the registry's default printer.
// Keys opened on the way are closed again; only the printer's own key stays open, in *key.
constexpr char printing_key[] = "CORE\\PRINTING";
constexpr char printers_key[] = "CORE\\PRINTING\\PRINTERS";
constexpr char default_printer[] = "DEFAULT PRINTER";
constexpr int32_t default_room = 255;
}  // namespace

host::Status yugpodk(host::TaskContext* context, host::PrinterName* name, void** key) {
  *key = nullptr;
  if (name->length <= 0) {
    void* printing = nullptr;
    host::Status s = xaaopen(context, nullptr, printing_key, sizeof printing_key - 1, &printing);
    if (host::failed(s)) return s;
    int32_t type = 0, length = default_room;
    // length goes in as the room offered, 255, and comes back as the length the name takes.
    s = yaaqval(context, printing, default_printer, sizeof default_printer - 1, &type, name->text,
                &length, 0, 0);
    // Closed before the status is tested, so a failed read leaves no key open.
    xaaclos(context, printing);
    if (host::failed(s)) return s;
    name->length = static_cast<int16_t>(length);
  }
  void* printers = nullptr;
  host::Status s = xaaopen(context, nullptr, printers_key, sizeof printers_key - 1, &printers);
  if (host::failed(s)) return s;
  s = xaaopen(context, printers, name->text, name->length, key);
  xaaclos(context, printers);
  return s;
}
