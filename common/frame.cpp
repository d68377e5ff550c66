// mcn_main's body and the class-load router of the destination modules' mains.
#include "common/frame.h"

#include "common/wzstr.h"
#include "host/services.h"

namespace kel {

const host::ImageInformation* enter_module(host::GlobalControlBlock* gcb_anchor, void* pidb_anchor,
                                           const host::ImageInformation* image) {
  v_global_gcb_anchor = gcb_anchor;
  v_global_pidb_anchor = pidb_anchor;
  // The hook takes no arguments, so both anchors are stored before it runs.
  himodcn();
  return image;
}

namespace {
bool same_name(std::string_view name, const char* text, int32_t length) {
  // Only an answer of 1 counts as equal; the lengths go along because a string_view need not end
  // in a NUL.
  return wzsteqn(name.data(), static_cast<int32_t>(name.size()), text, length) == 1;
}
}  // namespace

host::Status route_class(int32_t flag, void* argument, std::span<const ClassRoute> routes,
                         std::string_view module_name) {
  if (flag == 0) return host::status::ok;
  // The argument is the address of a request pointer, read only once flag is nonzero.
  auto* request = *static_cast<host::ClassLoadRequest**>(argument);
  for (const ClassRoute& route : routes) {
    // The first match wins, so a route with an empty namespace hides later ones for the same
    // class.
    if (!route.name_space.empty() &&
        !same_name(route.name_space, request->name_space, request->namespace_length)) {
      continue;
    }
    if (!same_name(route.class_name, request->class_name, request->class_name_length)) continue;
    // The loader's status is final: a failure tries no further route.
    return route.loader(request);
  }
  wrmksub(2, request->class_name, request->class_name_length, module_name.data(),
          static_cast<int32_t>(module_name.size()));
  return host::status::no_class;
}

}  // namespace kel
