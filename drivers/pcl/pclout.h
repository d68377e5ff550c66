// The PCL job header and the raster writers: the job's opening bytes and page set-up
// (pcl_init), cursor moves (pcl_cmv), the colour palette (pcl_lclr) and foreground
// (pcl_sclr), and a band of the page bitmap sent as compressed raster rows (pcl_scan).
#pragma once
#include <cstdint>
#include <string_view>

#include "drivers/pcl/pclctl.h"
#include "host/printing.h"

namespace pcl {

// Kinds of pcl_cmv.
namespace cursor {
constexpr int32_t absolute = 3;  // ESC*p<x>x<y>Y
constexpr int32_t raster_y = 8;  // ESC*b<y>Y, a count of raster rows
}  // namespace cursor

// A command of one value (the prefix, ESC and its characters; the value; the letter) as its
// bytes, packed whole and not converted.
void pack_command(OutputControlBlock* out, std::string_view prefix, int32_t value, char letter);
// A command of one value as every command is written: through the command transcoder when
// the output is in the session encoding, else packed whole.
void pcl_command(OutputControlBlock* out, std::string_view prefix, int32_t value, char letter);
// The job header; no_memory when the printer's own duplex command could not be read.
host::Status pcl_init(host::Easel* easel, PclDevice* device);
// The raster resolution of the job header: 200 at 200 dpi, else dpi rounded up to 75s.
int32_t raster_resolution(int32_t dpi);
// A distance in device dots as PCL units of the job header's unit of measure.
int32_t pcl_units(const PclDevice* device, int32_t dots);
void pcl_cmv(PclDevice* device, int32_t x, int32_t y, int32_t kind);
// Whether commands go as their bytes stand (no command transcoder): then a group of them may
// be made at once and packed whole, as the commands one by one would pack them.
bool pcl_plain_commands(const OutputControlBlock* out);
// The bytes of the cursor's absolute move to (x, y) dots, ESC*p<x>x<y>Y, made in out
// (cursor_room bytes); their length.
inline constexpr int32_t cursor_room = 32;
int32_t pcl_cursor_bytes(const PclDevice* device, int32_t x, int32_t y, char* out);
void pcl_sclr(PclDevice* device, int32_t colour);
void pcl_lclr(PclDevice* device, const ColourRecord* first);
void pcl_scan(PclDevice* device);
// The raster size of the page: ESC*r<width>s<height>T.
void pcl_raster_size(PclDevice* device);
// An indexed image (8-bit indexes, row_stride pixels a row, row_bytes apart) as a PCL raster
// image with its own palette at (x, y) dots; false when its row buffers cannot be had.
bool pcl_image(PclDevice* device, const host::ImageRecord& image, int32_t x, int32_t y);

// The row's length without trailing bytes that have none of the mask's bits.
int32_t optimiz(const uint8_t* row, int32_t length, uint8_t mask);
// Output bit 7, 6, ... for each pixel of the row whose value has the plane mask's bit.
void scanrow(const uint8_t* row, uint8_t plane_mask, uint8_t* out, int32_t count, int32_t bits_per_pixel);
// -1 when the mode is the one last announced, else records it and answers it.
int32_t setcompressmode(RowBuffers* rows, int32_t mode);

}  // namespace pcl
