// The PDF driver's colour lists and colour entries: the shared lists of the PostScript
// driver (clrlist.h) over PDF records, whose two codes select a colour for filling ("rg",
// "g") and for stroking ("RG", "G").
#include "drivers/pdf/pdfclr.h"

#include <algorithm>
#include <cstring>

#include "common/wzstr.h"
#include "drivers/postscript/clrlist.h"
#include "host/services.h"

namespace pdf {
namespace {

constexpr char definition_tag[8] = {'P', 'D', 'F', '_', 'C', 'D', 'E', 'F'};

void set_field(char (&field)[32], const char* text) {
  std::memset(field, ' ', sizeof field);
  std::memcpy(field, text, std::min(std::strlen(text), sizeof field));
}

// The two codes over their blank-filled fields; both lengths come from the fill code.
void set_codes(ColourRecord* record, const char* fill, const char* stroke) {
  set_field(record->fill_code, fill);
  set_field(record->stroke_code, stroke);
  std::memcpy(record->definition_tag, definition_tag, 8);
  record->fill_code_length = static_cast<int16_t>(wzstrip(record->fill_code, sizeof record->fill_code) + 1);
  record->stroke_code_length = record->fill_code_length;
}

DriverBlock* block_of(void* handle) { return driver_block(easel_of(handle)); }

}  // namespace

void show(ColourRecord* record, int32_t colour) {
  // Three 7-character fields, their blanks and the operator: 27 characters, which the
  // 32-character fields hold whole.
  char fill[40], stroke[40];
  const host::RgbRecord& r = record->requested;
  if (colour) {
    record->actual = r;
    const double red = r.red / 65535.0, green = r.green / 65535.0, blue = r.blue / 65535.0;
    xpsstr(fill, sizeof fill, "%-*.*f %-*.*f %-*.*f rg ", 7, 3, red, 7, 3, green, 7, 3, blue);
    xpsstr(stroke, sizeof stroke, "%-*.*f %-*.*f %-*.*f RG ", 7, 3, red, 7, 3, green, 7, 3, blue);
  } else {
    // Every colour is computed as a grey, also an equal one.
    const uint16_t g = yugpgrey(r.red, r.green, r.blue);
    record->actual = {g, g, g};
    xpsstr(fill, 12, "%-*.*f g ", 7, 3, g / 65535.0);
    xpsstr(stroke, 12, "%-*.*f G ", 7, 3, g / 65535.0);
  }
  set_codes(record, fill, stroke);
}

void set_permanent(ColourRecord* record, bool foreground, int32_t colour) {
  if (foreground)
    colour ? set_codes(record, "0 0 0 rg ", "0 0 0 RG ") : set_codes(record, "0 g ", "0 G ");
  else
    colour ? set_codes(record, "1 1 1 rg ", "1 1 1 RG ") : set_codes(record, "1 g ", "1 G ");
}

host::Status InitializeColorList(host::TaskContext* context, DriverBlock* block, int32_t colour) {
  return colour_lists::initialize<DriverBlock, ColourRecord>(context, block, colour);
}

void TerminateColorList(DriverBlock* block) { colour_lists::terminate<DriverBlock, ColourRecord>(block); }

host::Status yugdlcl(void* handle, host::DeviceColourRequest* requests, int32_t count) {
  return colour_lists::load_entry<DriverBlock, ColourRecord>(block_of(handle), easel_of(handle)->options.colour,
                                                             requests, count);
}

host::Status yugdqcl(void* handle, int32_t colour, uint16_t* components) {
  return colour_lists::query_entry<DriverBlock, ColourRecord>(block_of(handle), colour, components);
}

host::Status yugdrcl(void* handle, host::DeviceColourRequest* requests, int32_t count) {
  return colour_lists::release_entry<DriverBlock, ColourRecord>(handle, block_of(handle), requests, count);
}

host::Status yugdmcl(void* handle, host::DeviceColourRequest* requests, int32_t count) {
  return colour_lists::change_entry<DriverBlock, ColourRecord>(block_of(handle), easel_of(handle)->options.colour,
                                                               requests, count);
}

}  // namespace pdf
