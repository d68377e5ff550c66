// MARKUP.FONT, MARKUP.COLOR and MARKUP.ENV_MGR: classes without fields or routines of their
// own, defined once under their generic parents; a second request for one defines nothing.
#include "markup/mrkelem.h"

#include "common/classload.h"

namespace {

// The namespace carriers: class flags 1, no module name, no table.
host::Status load_carrier(host::ClassLoadRequest* request, std::string_view class_name,
                          const char* parent) {
  return kel::load_class(request, {.name_space = "MARKUP",
                                   .class_name = class_name,
                                   .parent = parent,
                                   .module_names = {},
                                   .class_flags = 1});
}

}  // namespace

host::Status mrkfont(host::ClassLoadRequest* request) {
  return load_carrier(request, "FONT", "GENDOC.FONT");
}

host::Status mrkclr(host::ClassLoadRequest* request) {
  return load_carrier(request, "COLOR", "GENDOC.COLOR");
}

host::Status mrkenvm(host::ClassLoadRequest* request) {
  return load_carrier(request, "ENV_MGR", "GENDOC.ENV_MGR");
}
