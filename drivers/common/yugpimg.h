// The host's image services as the printer drivers use them: a true-colour image mapped to
// a colour-mapped one by the image services module before the driver draws it.
#pragma once
#include "host/imageservices.h"
#include "host/printing.h"
#include "host/status.h"

// A failure of the image services module or of one of its requests.
inline constexpr host::Status image_services_failed = host::make_status(0x8000080B);

// Loads the image services module, starts its object and asks for a colour-mapped copy of
// *image, which then replaces *image. *services and *module are what the caller ends
// (services->end, widelet) whatever the result; image_services_failed on any failure.
// Loads the image services module and makes its object (not started): null when either
// cannot be had. *module is what the caller releases (widelet) when it is set.
host::ImageServices* yugploadimage(void** module);

host::Status yugpmapimage(host::ImageRecord** image, host::ImageServices** services, void** module);
