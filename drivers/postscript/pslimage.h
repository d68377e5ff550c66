// The PostScript driver's images: bitmaps with the image operator, indexed images through a
// colour map with colorimage (or as greys on a device without colour), true-colour images
// after the host's image services have mapped them; hexadecimal samples, run-length encoded
// when the printer's "Image Encoding" asks for it.
#pragma once
#include <cstdint>

#include "host/printing.h"

namespace psl {

host::Status yugbime(void* handle, host::ImageRecord* image);
host::Status yuguime(host::ImageRecord* image);
// Draws the source rectangle (columns sx.., rows sy..) of the image with its top left at the
// device point x, y; the ninth word is not read.
host::Status yugwime(intptr_t image, intptr_t sx, intptr_t sy, void* handle, intptr_t x, intptr_t y,
                     intptr_t width, intptr_t height, intptr_t);

// The run-length form that the document's readrlestring decodes: runs of a repeated byte
// (256 - count, byte) and literal runs (count - 1, bytes), at most 128 bytes each; with
// pad_run, n not a multiple of 8 is followed by a run of 255 bytes that pads it. out holds
// n + n / 128 + 4 bytes. Answers the bytes written.
int32_t run_length_encode(const uint8_t* samples, int32_t n, uint8_t* out, bool pad_run = true);

}  // namespace psl
