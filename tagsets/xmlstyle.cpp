// XML.FONT, XML.COLOR, XML.ENV_MGR and their LATEX namesakes carry only their namespace under
// the markup classes; XML.ENVIRONMENT's method table forwards five selectors to its parent
// and registers nothing, so the markup environment's routines answer them.
#include "tagsets/xmlstyle.h"

#include <string_view>

#include "common/classload.h"
#include "gendoc/genenv.h"

namespace {

using kel::MethodRegistration;
using kel::Registration;

// Loads a class that differs from its parent only in its name: no method table is passed on, so a
// call on an object of the class is answered by the parent's routines. The status of the load goes
// back to the caller unchanged.
host::Status load_carrier(host::ClassLoadRequest* request, std::string_view name_space,
                          std::string_view class_name, const char* parent) {
  // The module list is empty on purpose, as the class brings no routine of its own. A class that
  // needs methods has to call load_class itself, as xmlenv does.
  return kel::load_class(request, {.name_space = name_space,
                                   .class_name = class_name,
                                   .parent = parent,
                                   .module_names = {},
                                   .class_flags = 1});
}

// Selector 2349 has a forwarding entry but no routine in any class of the chain.
constexpr int32_t unnamed_forward = 2349;
// Each entry pairs a null routine with the forwarding mark; a selector added here needs both,
// since there is no function to call.
constexpr MethodRegistration environment_forwards[] = {
    {kel::gendoc::env_selector::resolve, nullptr, host::registration::instance_method,
     Registration::forwarding},
    {kel::gendoc::env_selector::bind, nullptr, host::registration::instance_method,
     Registration::forwarding},
    {kel::gendoc::env_selector::release, nullptr, host::registration::instance_method,
     Registration::forwarding},
    {unnamed_forward, nullptr, host::registration::instance_method, Registration::forwarding},
    {kel::gendoc::env_selector::overlay, nullptr, host::registration::instance_method,
     Registration::forwarding},
};
// The name is filled with blanks to eight characters: six letters and two blanks.
constexpr const char* xml_module_names[] = {"KELXML  "};

}  // namespace

host::Status xmlfont(host::ClassLoadRequest* request) {
  return load_carrier(request, "XML", "FONT", "MARKUP.FONT");
}

host::Status xmlclr(host::ClassLoadRequest* request) {
  return load_carrier(request, "XML", "COLOR", "MARKUP.COLOR");
}

// Does not go through load_carrier, which has no way to pass a method table or module names.
host::Status xmlenv(host::ClassLoadRequest* request) {
  return kel::load_class(request, {.name_space = "XML",
                                   .class_name = "ENVIRONMENT",
                                   .parent = "MARKUP.ENVIRONMENT",
                                   .module_names = xml_module_names,
                                   .class_flags = 1,
                                   .methods = environment_forwards});
}

host::Status xmlenvm(host::ClassLoadRequest* request) {
  return load_carrier(request, "XML", "ENV_MGR", "MARKUP.ENV_MGR");
}

// Shares its parent with xmlfont, so a change to MARKUP.FONT reaches both namespaces; only the
// namespace differs.
host::Status ltxfont(host::ClassLoadRequest* request) {
  return load_carrier(request, "LATEX", "FONT", "MARKUP.FONT");
}

host::Status ltxclr(host::ClassLoadRequest* request) {
  return load_carrier(request, "LATEX", "COLOR", "MARKUP.COLOR");
}

host::Status ltxenvm(host::ClassLoadRequest* request) {
  return load_carrier(request, "LATEX", "ENV_MGR", "MARKUP.ENV_MGR");
}
