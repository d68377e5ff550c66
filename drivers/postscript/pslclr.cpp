// The PostScript driver's colour lists and its colour device entries: load (shared or
// batch), query, release and change, over the lists the PDF driver shares (clrlist.h). A
// device without colour shows every colour as a grey.
#include "drivers/postscript/pslclr.h"

#include <algorithm>
#include <cstring>

#include "common/wzstr.h"
#include "drivers/postscript/clrlist.h"
#include "host/services.h"

namespace psl {
namespace {

constexpr char definition_tag[8] = {'P', 'S', 'L', '_', 'C', 'D', 'E', 'F'};

// The code text over a blank-filled field. A colour device's text (three 7-character
// numbers and " RGB ", 28 characters) fits the field whole.
void set_code(ColourRecord* record, const char* text) {
  std::memset(record->code, ' ', sizeof record->code);
  std::memcpy(record->code, text, std::min(std::strlen(text), sizeof record->code));
  std::memcpy(record->definition_tag, definition_tag, 8);
  record->code_length = static_cast<int16_t>(wzstrip(record->code, sizeof record->code) + 1);
}

PrinterBlock* block_of(void* handle) { return printer_block(colour_lists::easel_of(handle)); }

}  // namespace

// Sets the actual components and the code for a colour or a grey device from the requested
// components.
void show(ColourRecord* record, int32_t colour) {
  char text[40];
  const host::RgbRecord& r = record->requested;
  if (colour) {
    record->actual = r;
    xpsstr(text, sizeof text, "%-*.*f %-*.*f %-*.*f RGB ", 7, 3, r.red / 65535.0, 7, 3,
           r.green / 65535.0, 7, 3, r.blue / 65535.0);
  } else {
    const uint16_t g = colour_lists::shown_grey(r);
    record->actual = {g, g, g};
    xpsstr(text, sizeof text, "%-*.*f SG ", 7, 3, g / 65535.0);
  }
  set_code(record, text);
}

void set_permanent(ColourRecord* record, bool foreground, int32_t colour) {
  if (foreground)
    set_code(record, colour ? "0 0 0 RGB " : "0 SG ");
  else
    set_code(record, colour ? "1 1 1 RGB " : "1 SG ");
}

host::Status InitializeColorList(host::TaskContext* context, PrinterBlock* block, int32_t colour) {
  return colour_lists::initialize<PrinterBlock, ColourRecord>(context, block, colour);
}

host::Status LoadColors(ColourRecord* record, host::DeviceColourRequest* request, int32_t colour,
                        ResourceList* list) {
  return colour_lists::load(record, request, colour, list);
}

void TerminateColorList(PrinterBlock* block) { colour_lists::terminate<PrinterBlock, ColourRecord>(block); }

host::Status yugdlcl(void* handle, host::DeviceColourRequest* requests, int32_t count) {
  return colour_lists::load_entry<PrinterBlock, ColourRecord>(
      block_of(handle), colour_lists::easel_of(handle)->options.colour, requests, count);
}

host::Status yugdqcl(void* handle, int32_t colour, uint16_t* components) {
  return colour_lists::query_entry<PrinterBlock, ColourRecord>(block_of(handle), colour, components);
}

host::Status yugdrcl(void* handle, host::DeviceColourRequest* requests, int32_t count) {
  return colour_lists::release_entry<PrinterBlock, ColourRecord>(handle, block_of(handle), requests, count);
}

host::Status yugdmcl(void* handle, host::DeviceColourRequest* requests, int32_t count) {
  return colour_lists::change_entry<PrinterBlock, ColourRecord>(
      block_of(handle), colour_lists::easel_of(handle)->options.colour, requests, count);
}

}  // namespace psl
