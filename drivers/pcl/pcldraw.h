// The PCL driver's page control and drawing entries: origin, erase, page end, colour, line
// style, clipping, dots, moves, lines and rectangles. Everything is drawn into the page
// bitmap of the current band; rectangles may go as PCL rectangle commands as well.
#pragma once
#include <cstdint>

#include "drivers/pcl/pclctl.h"
#include "host/printing.h"

namespace pcl {

// The printer control block of an easel handle, or null.
PrinterBlock* printer_block_of(void* handle);

host::Status yuggeom(void* handle, int32_t, int32_t, int32_t, int32_t);
host::Status yugorgn(void* handle, int32_t x, int32_t y);
host::Status yugmode(void* handle, int32_t mode);
host::Status yugstyl(void* handle, int32_t width, int32_t type, int32_t cap, int32_t join);
host::Status yugsclr(void* handle, int32_t colour);
host::Status yugclip(void* handle, const int16_t* rectangles, int32_t count);
// Makes the rectangles (x0, y0, x1, y1 in origin-relative dots) the device's clip; none
// clears it. 0x80000803 when they cannot be kept (the device is then unclipped).
host::Status set_clip(PclDevice* device, const int16_t* rectangles, int32_t count);
host::Status yugeras(void* handle, int32_t);
host::Status yugflsh(void* handle);
// Sends every band of the page as raster rows and makes band 1 current again.
void send_bands(PclDevice* d);
host::Status yugdot(void* handle, int32_t x, int32_t y);
host::Status yugmove(void* handle, int32_t x, int32_t y);
host::Status yugdraw(void* handle, int32_t x, int32_t y);
host::Status yugline(void* handle, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
host::Status yugrect(void* handle, int32_t x, int32_t y, int32_t width, int32_t height, int32_t style);

// Copying areas is not supported: clears page blank of the target easel and answers 2059.
host::Status yugpblt(void* source, intptr_t x1, intptr_t y1, void* handle, intptr_t x2, intptr_t y2, intptr_t,
                     intptr_t);
// Marks the image begun on the easel: a reference to itself, the easel handle, kind 2.
host::Status yugbime(void* handle, host::ImageRecord* image);

// Fills the rectangle (dots) white in the bitmap and, in band 1, sends it as a PCL
// rectangle of the pattern (0 current colour, 1 white, 2 shading) and value.
void pcl_rect(PclDevice* device, int32_t x, int32_t y, int32_t width, int32_t height, int32_t pattern,
              int32_t value);

}  // namespace pcl
