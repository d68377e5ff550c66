// The host image services module "KELZIMG ": loaded with wiloadv, its entry (viidb2g)
// called with (0, 0) answers a module object of its own. The caller adds the flag 4, starts
// the object with its argument word, sends it operations and ends it, which frees the object
// and every image it made.
#pragma once
#include <cstdint>

#include "host/printing.h"
#include "host/status.h"

namespace host {

struct ImageServices;
using ImageServicesStart = Status (*)(ImageServices* services, intptr_t argument);
using ImageServicesEnd = Status (*)(ImageServices* services);
// arguments holds count words; an operation that answers an image replaces the word.
using ImageServicesOperation = Status (*)(ImageServices* services, int32_t operation, int32_t count,
                                          void** arguments);

struct ImageServices {
  uint32_t flags;     // 4: the caller means to start the object
  intptr_t argument;  // the object's own word, handed back to its start
  ImageServicesStart start;
  ImageServicesEnd end;
  ImageServicesOperation operate;
};

// The entry: (0, 0) answers a new module object, or null.
using ImageServicesEntry = ImageServices* (*)(intptr_t, intptr_t);

constexpr uint32_t image_services_started = 4;
constexpr char image_services_module[] = "KELZIMG ";

// Operations of the colour mapping of a true-colour image (kind 1: row_stride pixels a row,
// three bytes red, green, blue each, pixel_count pixels in all).
namespace image_operation {
constexpr int32_t prepare = 9302;    // the image to work on
constexpr int32_t attach = 9013;     // the same image, as the source of what follows
constexpr int32_t options = 5103;    // a NUL-terminated text; "TYPE=CMAP" asks for a colour map
constexpr int32_t convert = 9301;    // answers a kind 0 copy: 8-bit indices, at most 256 colours
}  // namespace image_operation

// Operations of the printer drivers on the image given to 9302 (any kind but 3) while no
// colour map is asked for. 9301 then answers the image as prepared: one bit a pixel (kind 2,
// row_bytes bytes a row, 1 for light) after 5101, else true colour (kind 1); row_stride is
// its width and pixel_count / row_stride its rows.
namespace image_operation {
constexpr int32_t gamma = 5003;    // the address of a double g: c -> 255 (c / 255)^(1/g), g > 0
constexpr int32_t one_bit = 5101;  // one bit a pixel, light where the grey is at least half
}  // namespace image_operation

// Operations on the images a module object keeps by number (the printer destination's).
// Each answers a negative status when it fails.
namespace image_operation {
constexpr int32_t select = 2020;     // the address of a double: the image of that number
constexpr int32_t read = 4010;       // a NUL-terminated file name: a PNG or JPEG file
constexpr int32_t dimension = 3010;  // "WIDTH" or "HEIGHT", the address of a double (pixels)
constexpr int32_t scale = 5008;      // the addresses of two doubles: width, then height (nearest
                                     // neighbour on an image given to 9302)
constexpr int32_t before_select = 4030;  // accepted; it does nothing
// The project's own: answers the selected image as a true-colour image record (kind 1),
// its destination size the last scale's, valid until the image is read again or the object
// ends.
constexpr int32_t picture = 3020;
}  // namespace image_operation

}  // namespace host
