// The printer destination's style classes (psoenv.cpp): environment, environment manager,
// font and colour, with the colour's own fields and its grey shade.
#pragma once
#include <cstdint>

#include "common/prtctx.h"
#include "host/objects.h"
#include "host/printing.h"

namespace kel::printer {

// PRINTER.COLOR's fields: the colour request the driver answers (its address is the device
// colour record of attribute 627), then the fill style used in grey-shade mode.
struct ColourFields {
  host::DeviceColourRequest request;
  int32_t shade;  // yugrect style: 1 solid, 75, 50, 25, 0
  int16_t near_white;
  int16_t raw;  // a colour name the printer does not define
  int32_t device_word;  // set by the generic layout for a device's own colour
  int16_t defined;  // defined on the easel by new
};
static_assert(sizeof(host::DeviceColourRequest) == 12);

// The fill style of a colour's brightness 30r/255 + 59g/255 + 11b/255 (each term rounded down
// by itself): below 12 solid (1), then 75, 50, 25, and 0 from 87; near white above 98.
int32_t colour_shade(int32_t red, int32_t green, int32_t blue, int16_t* near_white);

// The printer document's image renderer: the image of an inline image escape, from the image
// module, through the device manager's image entries, its bottom left corner at (x, y) and
// its size the placement record's.
host::Status draw_image(PrintContext* c, ImagePlacement* image, int32_t x, int32_t y);

}  // namespace kel::printer

host::Status psoenv(host::ClassLoadRequest* request);
host::Status psoemgr(host::ClassLoadRequest* request);
host::Status psofont(host::ClassLoadRequest* request);
host::Status psoclr(host::ClassLoadRequest* request);
