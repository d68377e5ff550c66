// The PostScript driver's colour lists and its colour device entries: load (shared or
// batch), query, release and change, over the lists the PDF driver shares (clrlist.h). A
// device without colour shows every colour as a grey.
#include "drivers/postscript/pslclr.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "common/wzstr.h"
#include "drivers/postscript/clrlist.h"
#include "host/services.h"

namespace psl {
namespace {

constexpr char definition_tag[8] = {'P', 'S', 'L', '_', 'C', 'D', 'E', 'F'};

// The code text over a blank-filled field. A colour device's longest text (three
// 5-character numbers and " RGB ", 22 characters) fits the field whole.
void set_code(ColourRecord* record, const char* text) {
  std::memset(record->code, ' ', sizeof record->code);
  std::memcpy(record->code, text, std::min(std::strlen(text), sizeof record->code));
  std::memcpy(record->definition_tag, definition_tag, 8);
  record->code_length = static_cast<int16_t>(wzstrip(record->code, sizeof record->code) + 1);
}

PrinterBlock* block_of(void* handle) { return printer_block(colour_lists::easel_of(handle)); }

// A component as the page reads it: three decimals, without the zeros that end them ("0.5",
// "1", "0.627"), followed by a blank. Answers the end of what it wrote.
char* put_component(char* at, uint16_t value) {
  char digits[16];
  int32_t n = xpsstr(digits, sizeof digits, "%.*f", 3, value / 65535.0);
  while (n > 1 && digits[n - 1] == '0') --n;
  if (n > 0 && digits[n - 1] == '.') --n;
  std::memcpy(at, digits, static_cast<size_t>(n));
  at[n] = ' ';
  return at + n + 1;
}

}  // namespace

// Sets the actual components and the code for a colour or a grey device from the requested
// components. A colour whose three components read the same is a grey of the prolog's G,
// which sets them as RGB does: a cell's rules and text alternate between two such colours.
void show(ColourRecord* record, int32_t colour) {
  char text[40];
  char* at = text;
  const host::RgbRecord& r = record->requested;
  if (colour) {
    record->actual = r;
    char* green = put_component(at, r.red);
    char* blue = put_component(green, r.green);
    char* end = put_component(blue, r.blue);
    const auto red_text = std::string_view(text, static_cast<size_t>(green - text));
    const bool grey = red_text == std::string_view(green, static_cast<size_t>(blue - green)) &&
                      red_text == std::string_view(blue, static_cast<size_t>(end - blue));
    at = grey ? green : end;
    std::memcpy(at, grey ? "G " : "RGB ", grey ? 3 : 5);
  } else {
    const uint16_t g = colour_lists::shown_grey(r);
    record->actual = {g, g, g};
    std::memcpy(put_component(at, g), "SG ", 4);
  }
  set_code(record, text);
}

void set_permanent(ColourRecord* record, bool foreground, int32_t colour) {
  if (foreground)
    set_code(record, colour ? "0 G " : "0 SG ");
  else
    set_code(record, colour ? "1 G " : "1 SG ");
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
