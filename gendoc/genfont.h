// GENDOC.FONT: a device font for the font slots of a style (face list, size, style, weight,
// width), found through the printing-graphics services with a fall-back through the family
// list and then to the default family, and measured (line height, character widths). Without
// style slots it is the print context's default font. Also char_width.
#pragma once
#include <cstdint>

#include "common/fontrec.h"
#include "common/prtctx.h"
#include "host/objects.h"
#include "host/output.h"

namespace kel::gendoc {

struct FontFields {
  host::HostWords host;  // filled by ZUN.ZUN; not used here
  PrintContext* print_context;
  FontRecord record;
};

// The width of one character in device units; *status gets the device query's status, and
// the record's widest excess grows to the character's.
int32_t char_width(PrintContext* context, FontRecord* font, char character, host::Status* status);

}  // namespace kel::gendoc

host::Status genfont(host::ClassLoadRequest* request);
