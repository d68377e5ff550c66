// The PostScript driver's colour lists: a record per loaded colour holding the requested and
// the shown components and the PostScript that selects the colour, registered in the
// driver's resource list under the handle its clients use. Equal shared requests share a
// record; batch loads make one each; FOREGRND and BACKGRND live from open to close.
#pragma once
#include <cstdint>

#include "drivers/common/yugpdev.h"
#include "drivers/common/yugprsc.h"
#include "drivers/postscript/pslctl.h"
#include "host/printing.h"

namespace psl {

struct ColourRecord : ::ColourRecord {
  char definition_tag[8];  // "PSL_CDEF"
  int16_t code_length;     // the code's length without trailing blanks, plus 1
  char code[32];           // blank-filled: "0 0 0 RGB ", "0.300   SG " ...
  int32_t handle;          // the identifier in the resource list; -1 when it could not be had
};

// The record's actual components and code for a colour (1) or grey (0) device, and the codes
// of FOREGRND or BACKGRND: what the shared colour lists (clrlist.h) ask of a record.
void show(ColourRecord* record, int32_t colour);
void set_permanent(ColourRecord* record, bool foreground, int32_t colour);

// Makes FOREGRND and BACKGRND as the shared list's newest and oldest records and registers
// them. colour: the easel's colour flag.
host::Status InitializeColorList(host::TaskContext* context, PrinterBlock* block, int32_t colour);

// Fills a record from a request for a colour or a grey device and registers it; the request
// takes the handle and its status.
host::Status LoadColors(ColourRecord* record, host::DeviceColourRequest* request, int32_t colour,
                        ResourceList* list);

// Frees every colour record of the block and its resource list (the device close).
void TerminateColorList(PrinterBlock* block);

// The colour device entries.
host::Status yugdlcl(void* handle, host::DeviceColourRequest* requests, int32_t count);
host::Status yugdqcl(void* handle, int32_t colour, uint16_t* components);
host::Status yugdrcl(void* handle, host::DeviceColourRequest* requests, int32_t count);
host::Status yugdmcl(void* handle, host::DeviceColourRequest* requests, int32_t count);

}  // namespace psl
