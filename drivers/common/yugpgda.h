// Device attributes and geometry of the printer drivers: the printable page of the chosen
// printer and paper (resolution, paper size, margins after the printer's limits, page size
// in pixels), and three geometry helpers of the drawing entries.
#pragma once
#include <cstdint>

#include "drivers/common/yugpagg.h"
#include "host/printing.h"

// What yugpgda fills; margins and paper in the page's own orientation (a landscape page's
// width is the paper's long side).
struct DeviceAttributes {
  int32_t page_width;    // printable width, pixels
  int32_t page_height;
  double x_resolution;   // dots per millimetre across the page
  double y_resolution;
  double top_margin;     // millimetres
  double bottom_margin;
  double left_margin;
  double right_margin;
  host::CountedText<256> paper_name;
  int32_t colour_depth;  // ADVANCED "Color Depth"; 1 when missing
  uint16_t margin_flags; // margins the fitting replaced: 1 top, 2 left, 4 right, 8 bottom
};

namespace margin_flag {
constexpr uint16_t top = 1;
constexpr uint16_t left = 2;
constexpr uint16_t right = 4;
constexpr uint16_t bottom = 8;
}  // namespace margin_flag

// Fills the attributes from the session's printer options and the printer's registry. A
// printer key that cannot be opened fails, and so do a paper and a resolution no page can
// have (logged here, and answered as already reported).
host::Status yugpgda(void* handle, DeviceAttributes* attributes);

// A printer's status at the start of a document's drawing: mode 3, lines 1 wide with round
// caps and joins.
void reset_device_status(host::DeviceStatus& status);

// A printer's device information from its attributes a (already turned to the page's
// orientation), opened with flags at the size asked for (0 or less: the page's); its colour
// count is left to the driver.
void describe_device(host::DeviceInfo& info, const DeviceAttributes& a, int32_t width, int32_t height, int32_t flags,
                     int32_t device_class);

// The device information of a PostScript or PDF printer opened with flags, from its
// attributes a (already turned to the page's orientation) and the size asked for (0 or less:
// the page's); and its status reset (reset_device_status).
void describe_page_device(host::Easel* easel, const DeviceAttributes& a, int32_t width, int32_t height, int32_t flags);

// Millimetres per unit of the units value named below the parent key: "cm" 10, "pt"
// 25.4 / 72, "mm" 1 (compared over the value's own length, so an empty value is "cm"), and
// 25.4 (inches) for anything else or nothing.
double getunits2mm(host::TaskContext* context, void* parent, const char* path, int32_t path_length,
                   const char* name, int32_t name_length);

// Replaces the larger margin by its candidate first, then the other when the two still pass
// the extent; answers the flags of the margins replaced.
uint16_t ResetMargins(double extent, double* a, double ca, uint16_t fa, double* b, double cb,
                      uint16_t fb);

// The corners of a text box rotated by angle (1/64 degree). The extent's three words hold in
// their low 16 bits the height above the baseline, the depth below it and the width.
void yugptxq(const int32_t* extent, int32_t angle, int16_t* points);

// The polygon of an elliptic arc into the aggregate record's point buffer (allocated here
// from the task context's pool; the record holds none before). Flags 0x10 put the centre
// first, 0x20 last.
host::Status genarcpoints(GeometricAggregate* aggregate, host::TaskContext* context, int32_t cx,
                          int32_t cy, int32_t rx, int32_t ry, int32_t start, int32_t sweep,
                          int32_t flags);
