// The trace lines of the template classes: "Entered." when a method starts and "Exited."
// when it returns, written through zuntrce while the template's trace switch is on.
#pragma once
#include <cstdint>

#include "common/classarg.h"
#include "host/services.h"
#include "host/templates.h"

class TemplateTrace {
 public:
  TemplateTrace(const host::TemplatePart& part, const void* class_argument, int32_t selector)
      : on_(part.flags & host::template_flags::trace),
        info_(kel::class_info(class_argument)),
        selector_(selector) {
    if (on_) zuntrce(info_, 0, selector_, "%s", "Entered.");
  }
  ~TemplateTrace() {
    if (on_) zuntrce(info_, 0, selector_, "%s", "Exited.");
  }
  TemplateTrace(const TemplateTrace&) = delete;
  TemplateTrace& operator=(const TemplateTrace&) = delete;

 private:
  bool on_;
  host::ClassInfo* info_;
  int32_t selector_;
};
