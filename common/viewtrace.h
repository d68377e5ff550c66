// The trace lines of a view's routine: "Entered." (when asked) as it starts and "Exited." as
// it returns, written through zuntrce while the view's trace switch (bit 0 of the byte its
// first host word addresses) is on.
#pragma once
#include <cstdint>

#include "common/classarg.h"
#include "host/services.h"

namespace kel {

class ViewTrace {
 public:
  ViewTrace(const uint8_t* trace_switch, const void* class_argument, int32_t selector, bool entered)
      : on_(trace_switch && (*trace_switch & 1)),
        info_(class_info(class_argument)),
        selector_(selector) {
    if (on_ && entered) zuntrce(info_, 0, selector_, "%s", "Entered.");
  }
  ~ViewTrace() {
    if (on_) zuntrce(info_, 0, selector_, "%s", "Exited.");
  }
  ViewTrace(const ViewTrace&) = delete;
  ViewTrace& operator=(const ViewTrace&) = delete;

 private:
  bool on_;
  host::ClassInfo* info_;
  int32_t selector_;
};

}  // namespace kel
