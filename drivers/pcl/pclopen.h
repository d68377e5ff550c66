// The PCL driver's device open and close, its colour list (records with pen indexes) and
// its default font list.
#pragma once
#include <cstdint>

#include "drivers/pcl/pclctl.h"
#include "host/printing.h"

namespace pcl {

host::Status yuggpre(void** handle_pointer, int32_t x, int32_t y, int32_t width, int32_t height, int32_t flags,
                     host::TaskContext* context);
host::Status yugfesl(void* handle);

host::Status InitializeColorList(host::TaskContext* context, PrinterBlock* block, int32_t colour);
host::Status InitializeFontList(host::TaskContext* context, PrinterBlock* block, const host::PrinterName* printer);

host::Status yugdlcl(void* handle, host::DeviceColourRequest* requests, int32_t count);
host::Status yugdqcl(void* handle, int32_t colour, uint16_t* components);
host::Status yugdrcl(void* handle, host::DeviceColourRequest* requests, int32_t count);
host::Status yugdmcl(void* handle, host::DeviceColourRequest* requests, int32_t count);

// The value of an ADVANCED text: the first keyword that the text's characters begin, else
// other (an empty text matches the first keyword).
int32_t keyword_value(const char* text, int32_t length, const char* const* keywords, const int32_t* values,
                      int32_t count, int32_t other);

}  // namespace pcl
