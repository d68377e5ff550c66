// The PDF driver's colours: records with a fill and a stroke code, on the colour lists the
// PostScript driver shares (drivers/postscript/clrlist.h), and the four colour entries.
#pragma once
#include <cstdint>

#include "drivers/pdf/pdfctl.h"

namespace pdf {

// The record's actual components and codes for a colour (1) or grey (0) device, and the
// codes of FOREGRND or BACKGRND: what the shared colour lists ask of a record.
void show(ColourRecord* record, int32_t colour);
void set_permanent(ColourRecord* record, bool foreground, int32_t colour);

// Makes FOREGRND and BACKGRND and registers them; frees every record at the close.
host::Status InitializeColorList(host::TaskContext* context, DriverBlock* block, int32_t colour);
void TerminateColorList(DriverBlock* block);

host::Status yugdlcl(void* handle, host::DeviceColourRequest* requests, int32_t count);
host::Status yugdqcl(void* handle, int32_t colour, uint16_t* components);
host::Status yugdrcl(void* handle, host::DeviceColourRequest* requests, int32_t count);
host::Status yugdmcl(void* handle, host::DeviceColourRequest* requests, int32_t count);

}  // namespace pdf
