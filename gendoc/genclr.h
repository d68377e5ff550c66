// GENDOC.COLOR, the parent of the destinations' colour classes: it keeps the print context;
// the destination class makes the device colour record (attribute 627). Also get_color_f,
// which gives the print context its default colours through the environment manager.
#pragma once
#include <cstdint>

#include "common/prtctx.h"
#include "host/objects.h"
#include "host/output.h"

namespace kel::gendoc {

struct ColorFields {
  host::HostWords host;  // filled by ZUN.ZUN; not used here
  PrintContext* print_context;
};

// The device colour record of a colour: the explicit red, green and blue, or the device's
// colour of that id, looked up through the manager's get_color. Null when no colour object
// or no record came back. A record of a device colour (not explicit) gets word 5 set to 1.
int32_t* get_color_f(PrintContext* context, int32_t colour_id, host::Object* manager, int32_t red,
                     int32_t green, int32_t blue, int32_t explicit_colour);

}  // namespace kel::gendoc

host::Status genclr(host::ClassLoadRequest* request);
