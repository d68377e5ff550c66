// yugpodk: opens a printer's registry key by name. The device manager and the printer
// drivers each carry it (a static library of its own), so a driver finds its printer's
// settings the way the device manager does.
#pragma once
#include "host/gcb.h"
#include "host/printing.h"

// An empty name is first replaced by the registry's CORE\PRINTING "DEFAULT PRINTER" (the
// name takes its length). Then CORE\PRINTING\PRINTERS\<name> opens into *key: 0 or the
// registry's status.
host::Status yugpodk(host::TaskContext* context, host::PrinterName* name, void** key);
