// HTML.FONT, HTML.COLOR, HTML.ENVIRONMENT and HTML.ENV_MGR: the markup base's element kinds
// under the HTML namespace, so that an HTML document makes its fonts, colours, environments
// and environment manager by class name; the environment's resolve gives a plain font size
// of the HTML scale 1 to 7 its CSS keyword when styles go to a style sheet.
// Choice of this build: resolve answers the parent's failure, so that later output never
// reads slots that were only half resolved.
#include <bit>
#include <cmath>
#include <cstring>

#include "common/classarg.h"
#include "common/classload.h"
#include "common/sizevalue.h"
#include "common/wobmth.h"
#include "host/styles.h"
#include "html/htmdoc.h"
#include "markup/mrkenv.h"

namespace kel::html {

namespace {

using host::AttributeItem;
using host::Status;

constexpr std::string_view fontSize[] = {"xx-small", "x-small", "small",   "medium",
                                         "large",    "x-large", "xx-large"};

// Missing values carry 0xFFFF in the two high bytes; a number that is not a number is
// missing too.
bool number_present(double value) {
  const auto bits = std::bit_cast<uint64_t>(value);
  return (bits >> 48) != 0xFFFF && !std::isnan(value);
}

Status environment_resolve(void* object, void* class_argument, int32_t selector, int32_t count,
                           AttributeItem* list) {
  // 1.
  const Status status = wobmth(object, static_cast<host::ClassLoadRequest*>(class_argument)->parent_class,
                               selector, count, list);
  if (host::failed(status)) return status;
  gendoc::EnvironmentFields& f = markup::generic_environment(object);
  const auto& own = parent_data<markup::MarkupEnvironmentFields>(object, class_argument);
  // 2.
  f.resolved[0] = f.specified[0];
  // 3.
  const AttributeItem& size = f.specified[slot::font_size];
  AttributeItem& resolved = f.resolved[slot::font_size];
  const int16_t code = host::style::slots[slot::font_size].code;
  if (size.type == 0) {
    resolved = string_item(code, "", 0);
    return host::status::ok;
  }
  const auto* value = static_cast<const SizeValue*>(size.value.address);
  if (!value || !number_present(value->value) || value->unit != 0) return host::status::ok;
  if (own.style_mapping == 0 && f.no_defaults == 0) return host::status::ok;
  const double n = std::clamp(value->value, 1.0, 7.0) - 1;
  resolved = string_item(code, fontSize[static_cast<size_t>(std::trunc(n))]);
  // 4.
  return host::status::ok;
}

using kel::MethodRegistration;
// Entries left to the parent: in the method table, with no routine registered.
constexpr MethodRegistration forwarded(int32_t selector) {
  return {selector, nullptr, host::registration::instance_method, Registration::forwarding};
}
constexpr MethodRegistration environment_methods[] = {
    {gendoc::env_selector::resolve, &environment_resolve},
    forwarded(host::selector::bind),
    forwarded(host::selector::release),
    forwarded(2349),
    forwarded(870),  // overlay
};

constexpr const char* module_names[] = {"KELHTM  "};

}  // namespace

}  // namespace kel::html

host::Status htmfont(host::ClassLoadRequest* request) {
  return kel::load_class(request, {.name_space = "HTML",
                                   .class_name = "FONT",
                                   .parent = "MARKUP.FONT",
                                   .module_names = {},
                                   .class_flags = 1});
}

host::Status htmclr(host::ClassLoadRequest* request) {
  return kel::load_class(request, {.name_space = "HTML",
                                   .class_name = "COLOR",
                                   .parent = "MARKUP.COLOR",
                                   .module_names = {},
                                   .class_flags = 1});
}

host::Status htmenv(host::ClassLoadRequest* request) {
  using namespace kel::html;
  return kel::load_class(request, {.name_space = "HTML",
                                   .class_name = "ENVIRONMENT",
                                   .parent = "MARKUP.ENVIRONMENT",
                                   .module_names = module_names,
                                   .class_flags = 1,
                                   .methods = environment_methods});
}

host::Status htmenvm(host::ClassLoadRequest* request) {
  return kel::load_class(request, {.name_space = "HTML",
                                   .class_name = "ENV_MGR",
                                   .parent = "MARKUP.ENV_MGR",
                                   .module_names = {},
                                   .class_flags = 1});
}
