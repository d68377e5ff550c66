// The image services requests of a true-colour image: prepare, attach, "TYPE=CMAP", convert.
#include "drivers/common/yugpimg.h"

#include "host/services.h"

// Turns a true-colour image into a colour-mapped one: yugploadimage resolves the module's entry
// point and calls it for the services object, which yugpmapimage then starts and drives through
// its requests.
host::ImageServices* yugploadimage(void** module) {
  void* entry = nullptr;
  if (host::failed(wiloadv(module, host::image_services_module, 0x4000, 1, 0, 1)) ||
      host::failed(viidb2g(*module, &entry)) || !entry)
    return nullptr;
  return reinterpret_cast<host::ImageServicesEntry>(entry)(0, 0);
}

host::Status yugpmapimage(host::ImageRecord** image, host::ImageServices** services, void** module) {
  host::ImageServices* s = yugploadimage(module);
  // This return leaves *services as the caller set it; after it the object is handed over before
  // the start, so the caller can end it whatever fails later.
  if (!s) return image_services_failed;
  *services = s;
  s->flags |= host::image_services_started;
  if (host::failed(s->start(s, s->argument))) return image_services_failed;
  void* argument[1] = {*image};
  static char colour_map[] = "TYPE=CMAP";
  void* text[1] = {colour_map};
  // The order matters and the first failure skips the rest. The image requests share the slot
  // argument[0], where the result is picked up, so *image stays unchanged on failure.
  if (host::failed(s->operate(s, host::image_operation::prepare, 1, argument)) ||
      host::failed(s->operate(s, host::image_operation::attach, 1, argument)) ||
      host::failed(s->operate(s, host::image_operation::options, 1, text)) ||
      host::failed(s->operate(s, host::image_operation::convert, 1, argument)) || !argument[0])
    return image_services_failed;
  *image = static_cast<host::ImageRecord*>(argument[0]);
  return 0;
}
