// The PCL driver's images: prepared by the host image services (scaled, gamma-corrected and
// reduced to one bit on a monochrome printer, or colour-mapped), then sent as a PCL raster
// image with its own palette, or copied into the page bitmap when they are one bit a pixel.
#pragma once
#include <cstdint>

#include "host/printing.h"

namespace pcl {

// Answers 0, 1 when the image services cannot be had, the status of a failed gamma or
// reduction request, or 0x8000080B when the colour mapping fails.
host::Status yugwime(intptr_t image, intptr_t sx, intptr_t sy, void* handle, intptr_t x, intptr_t y,
                     intptr_t width, intptr_t height, intptr_t);

// The rows of a one-bit image as they go into the bitmap (ink 1): width pixels from source
// column sx of rows sy onwards, every byte but the last inverted and the last the end mask
// XOR its source byte. Answers the bytes a row (0 when nothing is left of the width); rows
// that would read past the source stop the copy, and *count says how many were made.
int32_t one_bit_rows(const host::ImageRecord& image, int32_t sx, int32_t sy, int32_t width, int32_t height,
                     uint8_t* out, int32_t* count);

}  // namespace pcl
