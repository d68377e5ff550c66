// PCL raster row compression: run length (method 1), TIFF PackBits (method 2) and delta row
// (method 3). Each compressor answers the compressed length, or 0 when the compressed form
// would not be shorter than the row, and then the caller sends the row another way.
#pragma once
#include <cstdint>

namespace pcl {

// Pairs of (repeat count - 1, byte). out holds n bytes.
int32_t yugprle(const uint8_t* row, uint8_t* out, int32_t n);
// Literal runs (count - 1, count bytes) and repeat runs (1 - count, byte), 1 to 128 bytes
// each. out holds n bytes.
int32_t yugppck(const uint8_t* row, uint8_t* out, int32_t n);
// The runs of bytes that differ from the seed row, as commands of at most 8 bytes with the
// offset from the previous command's end; the seed takes every run written, and the whole
// row when every byte differs. out holds n bytes.
int32_t yugpdrc(const uint8_t* row, uint8_t* out, uint8_t* seed, int32_t n);
// One delta-row command byte for count bytes at the offset, with the offset's extension
// bytes. Answers the bytes written (at most 2 + offset / 255).
int32_t yugpcmd(uint8_t* out, int32_t count, int32_t offset);

}  // namespace pcl
