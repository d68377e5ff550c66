// The PCL driver's page journal: while a page is cut into several bands, the drawing calls of
// band 1 are appended to a temporary host file and replayed into every further band at the
// page end. Records are a 16-bit opcode and the call's arguments in the machine's byte order.
#pragma once
#include <cstdint>

#include "drivers/pcl/pclctl.h"
#include "host/files.h"

namespace pcl {

// Journal opcodes: the drawing entries', then the driver's own records.
namespace journal_op {
constexpr int16_t colour = 8;
constexpr int16_t dot = 14;
constexpr int16_t move = 15;
constexpr int16_t draw = 16;
constexpr int16_t line = 17;
constexpr int16_t rect = 18;
constexpr int16_t arc = 19;
constexpr int16_t pie = 20;
// x byte, first row, rows, bytes a row, then the rows as they go into the bitmap.
constexpr int16_t bitmap_rows = 21;
// The line type of yugstyl, and the dash pattern carried across the segments of a polyline
// (1 on, 0 off): later bands draw lines in the pattern band 1 drew them in.
constexpr int16_t line_type = 22;
constexpr int16_t dash_continue = 23;
// The drawing origin of yugorgn (x, y), and the clip rectangles as the device keeps them
// (count, then x0, y0, x1, y1 of 16 bits each): later bands draw with the origin and clip
// band 1 drew with, not those of the page's end.
constexpr int16_t origin = 24;
constexpr int16_t clip = 25;
}  // namespace journal_op

// An item of a journal record: types 2, 9, 12 and 15 are written as 32-bit integers, 18 as a
// 16-bit integer, 24 as the length bytes at data, any other type as one byte.
struct JournalItem {
  int32_t type;
  int32_t value;
  const void* data = nullptr;
  int32_t length = 0;
};

namespace journal_mode {
constexpr int32_t write = 4114;  // opened for writing, emptied
constexpr int32_t read = 4113;   // opened for reading from the start
}  // namespace journal_mode

// Writes one record of length bytes; a record whose buffer cannot be had is dropped.
void yugpwje(host::FileHandle* journal, const JournalItem* items, int32_t count, int32_t length);
// Replays the journal into the current band.
void yugprje(void* handle);

// True while the entries of the device record append their calls to the journal: a page of
// several bands, band 1 current and the journal open.
bool journaling(const PclDevice* device);
// Appends a record of the opcode and 32-bit arguments while journaling.
void journal(PclDevice* device, int16_t opcode, std::initializer_list<int32_t> arguments);
// Appends the pen value of the drawing state (16 bits) while journaling.
void journal_pen(PclDevice* device);
// Appends the device's clip rectangles while journaling.
void journal_clip(PclDevice* device);
// Opens the journal in the mode; the open's failure leaves none open.
host::Status open_journal(PclDevice* device, int32_t mode);
void close_journal(PclDevice* device);

}  // namespace pcl
